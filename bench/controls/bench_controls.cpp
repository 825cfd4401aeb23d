// Creating, showing, repainting and freeing a form-sized tree of 500 controls (250 windowed,
// 250 window-less), against the same tree of plain Win32 windows whose parent draws the
// window-less rectangles in a plain WM_PAINT. Both run in this process, interleaved, and the
// medians are compared.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "controls.h"
#include "rw_bench.h"
#include "rw_gui_test.h"

namespace {

using namespace rwbench;

// 25 columns by 20 rows give the 500 cells; the client area becomes 1000 by 640.
constexpr int kColumns = 25, kRows = 20, kCell = 40, kCellH = 32;
constexpr int kWidth = kColumns * kCell, kHeight = kRows * kCellH;

// Cells are numbered row by row, with a margin of 2 on each side. I = 27 is column 2, row 1 and
// gives 82, 34, 118, 62, a rectangle of 36 by 28.
RECT CellRect(int I) {
  int c = I % kColumns, r = I / kColumns;
  return RECT{c * kCell + 2, r * kCellH + 2, c * kCell + kCell - 2, r * kCellH + kCellH - 2};
}
// Each channel stays within 40 to 239, so no cell is as light as the white background. I = 10
// gives 210, 150, 170.
COLORREF CellColor(int I) { return RGB(40 + (I * 37) % 200, 40 + (I * 91) % 200, 40 + (I * 53) % 200); }

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// ---------------------------------------------------------------------------------------
class TBenchForm : public TTestTopWindow {
  RW_CLASS(TBenchForm, TTestTopWindow)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    FControlStyle << csAcceptsControls;
    // The form starts hidden, so the tree is built before Show makes it visible.
    FVisible = false;
  }
};

// Both in milliseconds. Tree runs from before the creation to after the freeing and so contains
// Repaint.
struct TTimes {
  double Tree = 0, Repaint = 0;
};

TTimes RunOurs() {
  TTimes t;
  double t0 = NowMs();
  TBenchForm* form = Create<TBenchForm>(nullptr);
  form->SetBounds(20, 20, kWidth, kHeight);
  form->SetColor(clWhite);
  // Holds back aligning while the children are added; EnableAlign below must match it.
  form->DisableAlign();
  for (int i = 0; i < kColumns * kRows; ++i) {
    RECT r = CellRect(i);
    // Even cells get a window and odd ones do not, the same split as in RunPlain, so both sides
    // draw the same picture.
    TControl* c = (i % 2 == 0) ? static_cast<TControl*>(Create<TTestWindowFill>(form))
                               : static_cast<TControl*>(Create<TTestFill>(form));
    c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    c->SetColor(TColor(CellColor(i)));
    // The parent is set last, so the control joins the tree with its bounds and colour in place.
    c->SetParent(form);
  }
  form->EnableAlign();
  form->Show();
  double r0 = NowMs();
  // RDW_UPDATENOW has the form and its children painted before the call returns, and GdiFlush
  // sends out batched drawing, so the clock covers the work and not just the request.
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
  t.Repaint = NowMs() - r0;
  Free(form);
  // Messages left over from the freeing are handled inside the measured time, as in RunPlain.
  Pump();
  t.Tree = NowMs() - t0;
  return t;
}

// ---------------------------------------------------------------------------------------
// The peer: the same tree as plain windows.
struct TPlainTop {
  HBRUSH Background = nullptr;
  // One brush per cell: child windows paint with the even ones, the top window with the odd ones.
  HBRUSH Brushes[kColumns * kRows] = {};
};

// The peer's windows erase nothing; Paint(dc, client rectangle) draws the whole of a paint.
template <class F>
LRESULT PlainProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam, F&& Paint) {
  switch (Msg) {
    case WM_ERASEBKGND:
      // Claims the background as erased, so each pixel is filled in WM_PAINT instead of being
      // cleared first.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(W, &ps);
      RECT cr;
      GetClientRect(W, &cr);
      Paint(dc, cr);
      EndPaint(W, &ps);
      return 0;
    }
  }
  return DefWindowProcW(W, Msg, WParam, LParam);
}

// Paint needs the TPlainTop pointer in the window's user data. RunPlain stores it while the window
// is still hidden, before a paint can ask for it.
LRESULT CALLBACK PlainTopProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return PlainProc(W, Msg, WParam, LParam, [W](HDC dc, const RECT& cr) {
    auto* top = reinterpret_cast<TPlainTop*>(GetWindowLongPtrW(W, GWLP_USERDATA));
    FillRect(dc, &cr, top->Background);
    for (int i = 1; i < kColumns * kRows; i += 2) {
      RECT r = CellRect(i);
      // Cells outside the area being repainted are skipped.
      if (RectVisible(dc, &r)) FillRect(dc, &r, top->Brushes[i]);
    }
  });
}

LRESULT CALLBACK PlainChildProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return PlainProc(W, Msg, WParam, LParam, [W](HDC dc, const RECT& cr) {
    FillRect(dc, &cr, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(W, GWLP_USERDATA)));
  });
}

TTimes RunPlain() {
  // Window classes last for the whole process, so later rounds skip the registration; the warm-up
  // round pays for it.
  static bool registered = false;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpfnWndProc = &PlainTopProc;
    wc.lpszClassName = L"BenchPlainTop";
    RegisterClassW(&wc);
    wc.lpfnWndProc = &PlainChildProc;
    wc.lpszClassName = L"BenchPlainChild";
    RegisterClassW(&wc);
    registered = true;
  }
  TTimes t;
  double t0 = NowMs();
  // The window keeps a pointer to this local, so it must be destroyed before the function returns.
  TPlainTop top;
  top.Background = CreateSolidBrush(RGB(255, 255, 255));
  for (int i = 0; i < kColumns * kRows; ++i) top.Brushes[i] = CreateSolidBrush(CellColor(i));
  // WS_CLIPCHILDREN keeps the parent's background fill off the child windows.
  HWND w = CreateWindowExW(WS_EX_CONTROLPARENT, L"BenchPlainTop", L"", WS_POPUP | WS_CLIPCHILDREN, 20, 20, kWidth,
                           kHeight, nullptr, nullptr, inst, nullptr);
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&top));
  for (int i = 0; i < kColumns * kRows; i += 2) {
    RECT r = CellRect(i);
    HWND c = CreateWindowExW(0, L"BenchPlainChild", L"", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, w, nullptr, inst, nullptr);
    // The child has WS_VISIBLE, but its parent is still hidden, so the brush is in place before
    // the first paint.
    SetWindowLongPtrW(c, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(top.Brushes[i]));
  }
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  double r0 = NowMs();
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
  t.Repaint = NowMs() - r0;
  DestroyWindow(w);
  // The brushes go after the windows that paint with them.
  DeleteObject(top.Background);
  for (HBRUSH b : top.Brushes)
    if (b) DeleteObject(b);
  Pump();
  t.Tree = NowMs() - t0;
  return t;
}

}  // namespace

RW_REGISTER(TBenchForm) {}

int main() {
  // Warm-up: classes registered, code and caches touched.
  RunOurs();
  RunPlain();
  std::vector<double> oursTree, oursPaint, plainTree, plainPaint;
  // The two sides alternate, so a slow spell of the machine tends to hit both; 15 rounds give each
  // median a true middle value.
  for (int i = 0; i < 15; ++i) {
    TTimes a = RunOurs();
    TTimes b = RunPlain();
    oursTree.push_back(a.Tree);
    oursPaint.push_back(a.Repaint);
    plainTree.push_back(b.Tree);
    plainPaint.push_back(b.Repaint);
  }
  double ot = Median(oursTree), pt = Median(plainTree), op = Median(oursPaint), pp = Median(plainPaint);
  Report("controls", "tree-500", ot, "win32", pt);
  Report("controls", "repaint-500", op, "win32", pp);
  return 0;
}

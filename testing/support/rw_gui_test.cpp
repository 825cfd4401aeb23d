/*
 * Gives GUI tests controls with predictable pixels, ways to capture them and ways to feed them
 * input. Captures end with GdiFlush, so that batched drawing has reached the bitmap before a test
 * reads its memory. Posted input goes straight to a window's message queue and real input through
 * the system's, so neither takes effect until messages are pumped. Pump is the shared step behind
 * that, and CaptureAsShown and PumpUntil call it themselves.
 */
#include "rw_gui_test.h"

#include <vector>

#include "forms.h"

RW_REGISTER(TTestTopWindow) {}
RW_REGISTER(TTestFill) {}
RW_REGISTER(TTestWindowFill) {}

void TTestTopWindow::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Replaces the style the inherited call filled in, so this has to come after it.
  Params.Style = WS_POPUP | WS_CLIPCHILDREN;
  Params.WndParent = nullptr;
}

void TTestFill::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(RECT{0, 0, Width(), Height()});
}

void TTestWindowFill::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(RECT{0, 0, Width(), Height()});
}

uint32_t PixelOf(TColor Color) { return RgbOf(ColorToRGB(Color)); }

void PaintInto(TControl* Control, TTestDib& Dib) {
  // The saved state brings the old clip region back; otherwise each call would narrow the clip for
  // the next one.
  const int saved = SaveDC(Dib.DC());
  IntersectClipRect(Dib.DC(), 0, 0, Control->Width(), Control->Height());
  Control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
  RestoreDC(Dib.DC(), saved);
  GdiFlush();
}

void PaintWindowInto(TWinControl* Control, TTestDib& Dib) {
  Control->PaintTo(Dib.DC(), 0, 0);
  GdiFlush();
}

void CaptureAsShown(HWND Wnd, TTestDib& Dib) {
  Pump();
  // Without RDW_INVALIDATE this only carries out paints already pending, so a missing invalidation
  // stays visible to the test.
  RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetWindowDC(Wnd);
  BitBlt(Dib.DC(), 0, 0, Dib.Width(), Dib.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(Wnd, dc);
  GdiFlush();
}

void CaptureWindow(HWND Wnd, TTestDib& Dib) {
  RedrawWindow(Wnd, nullptr, nullptr,
               RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  CaptureAsShown(Wnd, Dib);
}

namespace {
// A windowed control takes the mouse itself; a window-less one through its parent.
HWND MouseTarget(TControl* Control, int& X, int& Y) {
  // X and Y stay untouched here; below they are shifted into the parent's client area, so a
  // window-less control needs a parent.
  if (auto* w = dynamic_cast<TWinControl*>(Control)) return w->Handle();
  X += Control->Left();
  Y += Control->Top();
  return Control->Parent()->Handle();
}
}  // namespace

void PostClick(TControl* Control, int X, int Y) {
  HWND target = MouseTarget(Control, X, Y);
  PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(X, Y));
  PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
}

void ClickScreen(POINT At, int Clicks) {
  SetCursorPos(At.x, At.y);
  std::vector<INPUT> in;
  for (int i = 0; i < Clicks; ++i)
    for (DWORD f : {DWORD(MOUSEEVENTF_LEFTDOWN), DWORD(MOUSEEVENTF_LEFTUP)}) {
      INPUT m{};
      m.type = INPUT_MOUSE;
      m.mi.dwFlags = f;
      in.push_back(m);
    }
  // One call for the whole batch keeps other input from landing between the presses and releases.
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

void MovePointer(POINT At) {
  SetCursorPos(At.x, At.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &in, sizeof(INPUT));
}

POINT CentreOf(TControl* Control) {
  return Control->ClientToScreen(Point(Control->Width() / 2, Control->Height() / 2));
}

void SendKey(WORD Key, std::initializer_list<WORD> Held) {
  std::vector<INPUT> in;
  auto add = [&](WORD K, DWORD Flags) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = K;
    i.ki.dwFlags = Flags;
    in.push_back(i);
  };
  for (WORD h : Held) add(h, 0);
  add(Key, 0);
  add(Key, KEYEVENTF_KEYUP);
  for (auto h = Held.end(); h != Held.begin();) add(*--h, KEYEVENTF_KEYUP);
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

void PostDrag(TControl* Control, int X0, int Y0, int X1, int Y1) {
  HWND target = MouseTarget(Control, X0, Y0);
  // Called only to shift the end point; the window is the same. With Left 10, an X1 of 50 becomes
  // 60.
  MouseTarget(Control, X1, Y1);
  PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(X0, Y0));
  PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X0, Y0));
  PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((X0 + X1) / 2, (Y0 + Y1) / 2));
  PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X1, Y1));
  PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(X1, Y1));
}

void Pump() {
  for (int i = 0; i < 3; ++i) {
    if (Application)
      Application->ProcessMessages();
    else
      ProcessMessages();
  }
}

bool PumpUntil(const std::function<bool()>& Done, int Ms) {
  const DWORD end = GetTickCount() + DWORD(Ms);
  while (!Done()) {
    // The signed difference survives the tick counter's wrap: started 256 ticks before it with Ms
    // 3000, end is 2744 and the difference starts at -3000.
    if (int(GetTickCount() - end) > 0) return Done();
    Pump();
    // Wakes on input or after 10 ms, so a condition that changes without a message is still
    // noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

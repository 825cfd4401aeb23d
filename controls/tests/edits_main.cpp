#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "edits_support.h"

TDib::TDib(int W, int H, uint32_t Fill) : FW(W), FH(H) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  FBmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  FBits = static_cast<uint32_t*>(bits);
  FDC = CreateCompatibleDC(nullptr);
  FOld = SelectObject(FDC, FBmp);
  for (int i = 0; i < W * H; ++i) FBits[i] = Fill;
}

TDib::~TDib() {
  SelectObject(FDC, FOld);
  DeleteDC(FDC);
  DeleteObject(FBmp);
}

uint32_t Rgb(TColor Color) {
  COLORREF c = ColorToRGB(Color);
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void CaptureWindow(HWND Wnd, TDib& Dib) {
  RedrawWindow(Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetWindowDC(Wnd);
  BitBlt(Dib.DC(), 0, 0, Dib.Width(), Dib.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(Wnd, dc);
  GdiFlush();
}

void CaptureAsShown(HWND Wnd, TDib& Dib) {
  Pump();
  RedrawWindow(Wnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetWindowDC(Wnd);
  BitBlt(Dib.DC(), 0, 0, Dib.Width(), Dib.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(Wnd, dc);
  GdiFlush();
}

bool Near(uint32_t A, uint32_t B, int Tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = int((A >> s) & 0xFF) - int((B >> s) & 0xFF);
    if (d < -Tolerance || d > Tolerance) return false;
  }
  return true;
}

void TSolidHost::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}
RW_REGISTER(TSolidHost) {}

void TEditTestForm::CMDialogKey(TWMKey& Message) {
  if (Message.CharCode == VK_ESCAPE) ++Escapes;
  RW_INHERITED(Message);
}
RW_REGISTER(TEditTestForm) { b.message(CM_DIALOGKEY, &TEditTestForm::CMDialogKey); }

TEditTestForm* EditFixture::Form = nullptr;
TSolidHost* EditFixture::Host = nullptr;

// One form for a whole suite: hiding a top-level window costs Wine about two seconds.
void EditFixture::SetUpTestSuite() {
  Form = CreateNew<TEditTestForm>(nullptr);
  Form->SetShowAnimate(false);
  Form->SetBounds(60, 60, 440, 280);
  Form->Show();
  Pump();
}

void EditFixture::TearDownTestSuite() {
  Free(Form);
  Form = nullptr;
}

void EditFixture::SetUp() {
  Host = Create<TSolidHost>(Form);
  Host->SetParent(Form);
  Host->SetBounds(10, 10, 400, 200);
  Host->SetColor(kHostColor);
  Host->HandleNeeded();
  Pump();
}

// The host takes this test's controls with it.
void EditFixture::TearDown() {
  Free(Host);
  Host = nullptr;
  Pump();
}

void TypeChars(HWND Wnd, const wchar_t* Text) {
  for (const wchar_t* p = Text; *p; ++p) SendMessageW(Wnd, WM_CHAR, *p, 1);
}

void KeyDown(HWND Wnd, WORD Key, bool Alt) {
  LPARAM data = 1 | (Alt ? (1 << 29) : 0);
  SendMessageW(Wnd, Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, data);
  SendMessageW(Wnd, Alt ? WM_SYSKEYUP : WM_KEYUP, Key, data | (1u << 30) | (1u << 31));
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

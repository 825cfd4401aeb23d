#include "stdctrls_support.h"

void THostWindow::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(Rect(0, 0, Width(), Height()));
}

RW_REGISTER(THostWindow) {}

namespace {
// The window keys go to: the focused one, or (when another program's window took the
// activation on the shared test display) the control the layer last saw focused.
HWND KeyTarget() {
  if (HWND f = GetFocus()) return f;
  TWinControl* c = FocusedControl();
  return c && c->HandleAllocated() ? c->Handle() : nullptr;
}
}  // namespace

void PressKey(WORD Key, bool Alt) {
  HWND w = KeyTarget();
  LPARAM data = 1 | (LPARAM(MapVirtualKeyW(Key, MAPVK_VK_TO_VSC)) << 16);
  if (Alt) {
    // The character of an Alt key press as the system makes it.
    PostMessageW(w, WM_SYSCHAR, Key >= 'A' && Key <= 'Z' ? Key + 32 : Key, data | 0x20000000);
    Pump();
    return;
  }
  PostMessageW(w, WM_KEYDOWN, Key, data);
  Pump();
  PostMessageW(KeyTarget(), WM_KEYUP, Key, data | 0xC0000000);
  Pump();
}

void TypeText(const std::wstring& Text) {
  for (wchar_t c : Text) {
    PostMessageW(KeyTarget(), WM_CHAR, c, 1);
    Pump();
  }
}

void ClickAt(HWND Wnd, int X, int Y) {
  SendMessageW(Wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
  SendMessageW(Wnd, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
  Pump();
}

void StdCtrlsTest::SetUp() {
  SetCursorPos(5, 5);  // away from the test windows
  FLive = TObject::LiveInstances();
  Host = Create<THostWindow>(nullptr);
  Host->SetBounds(100, 100, 500, 400);
  Host->Show();
  Pump();
  ASSERT_TRUE(Host->HandleAllocated());
  SetForegroundWindow(Host->Handle());
  SetActiveWindow(Host->Handle());
}

void StdCtrlsTest::TearDown() {
  Free(Host);
  Pump();
  EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
}

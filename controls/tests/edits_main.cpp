/*
 * Holds what the edit tests share: the form and host they run on, simulated keys, a pixel
 * comparison and the program's entry point. A suite creates one form and shows it once; each test
 * then gets a fresh host on it, and freeing that host removes the test's controls. Keys are sent
 * straight to a window, so they skip the message loop and its dialog-key handling.
 */
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "edits_support.h"

bool Near(uint32_t A, uint32_t B, int Tolerance) {
  // Compares the three colour bytes and leaves out the top one, which carries no colour.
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
  // Counted before the inherited handler runs, so the count does not depend on what that handler
  // does with the key.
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
  // The low bits are a repeat count of 1 and bit 29 says Alt is held. The key-up message adds bits
  // 30 and 31: the key was down and is now being released.
  LPARAM data = 1 | (Alt ? (1 << 29) : 0);
  SendMessageW(Wnd, Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, data);
  SendMessageW(Wnd, Alt ? WM_SYSKEYUP : WM_KEYUP, Key, data | (1u << 30) | (1u << 31));
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

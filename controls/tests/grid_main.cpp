/*
 * Gives the grid tests their fixture and their program entry. One form serves a whole suite, while
 * each test gets a fresh view on it and a trail object that receives the view's events. The input
 * helpers send window messages straight to the view, so its handlers have run when a helper
 * returns; whatever they post needs a pump before it can be checked.
 */
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "grid_support.h"

// 0x80 is the key-down bit. This changes the calling thread's key table, which GetKeyState reads,
// and not the keyboard itself, so it lasts until it is set back.
void HoldKeys(bool Shift, bool Ctrl) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = keys[VK_LSHIFT] = Shift ? 0x80 : 0;
  keys[VK_CONTROL] = keys[VK_LCONTROL] = Ctrl ? 0x80 : 0;
  SetKeyboardState(keys);
}

TSkinForm* TGridTest::Form = nullptr;

void TGridTest::SetUpTestSuite() { Form = ShowSkinForm(40, 40, 640, 520); }

void TGridTest::TearDownTestSuite() {
  Free(Form);
  Form = nullptr;
  Pump();
}

void TGridTest::SetUp() {
  View = Create<TQzImageView>(Form);
  View->SetParent(Form);
  View->SetBounds(10, 10, 500, 400);
  Trail = Create<TGridTrail>();
  View->OnItemFocusChanged = Bind(Trail, &TGridTrail::FocusChanged);
  View->OnClickItem = Bind(Trail, &TGridTrail::Clicked);
  View->OnDBLCLKItem = Bind(Trail, &TGridTrail::DoubleClicked);
  View->OnCaptionChanged = Bind(Trail, &TGridTrail::CaptionChanged);
  View->OnModifyCaptionEvent = Bind(Trail, &TGridTrail::ModifyCaption);
  Pump();
  HoldKeys(false, false);
}

// Keys and capture are let go first, so a test that stopped in the middle of a drag leaves nothing
// to the next. The view goes before Trail because its events are bound to it.
void TGridTest::TearDown() {
  HoldKeys(false, false);
  if (GetCapture()) ReleaseCapture();
  Free(View);
  View = nullptr;
  Free(Trail);
  Pump();
}

TImageItem* TGridTest::NewItem(const UnicodeString& Caption) {
  auto* item = Create<TImageItem>(View);
  item->SetBounds(-1000, -1000, item->Width(), item->Height());
  item->CheckFileExists = false;
  item->SetCaption(Caption);
  return item;
}

// Captions continue from the current count: 20 more after 20 start at "Clip 20". The focus count
// is cleared so tests see only their own changes.
void TGridTest::AddItems(int Count) {
  for (int i = 0; i < Count; ++i) View->AddItem(NewItem(L"Clip " + IntToStr(View->GetCount())));
  FocusEvents() = 0;
}

TPoint TGridTest::Center(int I) {
  TImageItem* c = Item(I);
  // Above the caption, in the picture area.
  return TPoint{c->Left() + c->Width() / 2, c->Top() + c->Height() / 3};
}

// The real cursor moves too, so code that asks for the cursor position agrees with the message.
void TGridTest::Mouse(UINT Msg, TPoint P, WPARAM Keys) {
  TPoint s = View->ClientToScreen(P);
  SetCursorPos(s.x, s.y);
  SendMessageW(View->Handle(), Msg, Keys, MAKELPARAM(P.x, P.y));
}

void TGridTest::Click(TPoint P, WPARAM Keys) {
  Mouse(WM_LBUTTONDOWN, P, Keys | MK_LBUTTON);
  Mouse(WM_LBUTTONUP, P, Keys);
}

// The key-up value sets bits 30 and 31, the key was down and is being released, with a repeat
// count of 1.
void TGridTest::Key(UINT Msg, WORD Vk) { SendMessageW(View->Handle(), Msg, Vk, Msg == WM_KEYUP ? 0xC0000001 : 1); }

std::vector<int> TGridTest::Selected() {
  std::vector<int> r;
  for (TImageItem* c : View->GetSelectedItems()) r.push_back(c->GetIndex());
  return r;
}

RW_REGISTER(TGridTrail) {}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

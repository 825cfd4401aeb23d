// Masked input: the overwrite caret, literals kept in place, deletion as blanking, Escape,
// the check on leaving, paste, and a plain edit when no mask is set.
#include "QzMaskEdit.h"
#include "edits_support.h"

namespace {

// Makes the protected SetCursor callable, so tests can place the overwrite caret without sending
// keys.
class TPeekMaskEdit : public TQzCustomMaskEdit {
  RW_CLASS(TPeekMaskEdit, TQzCustomMaskEdit)
public:
  using TQzCustomMaskEdit::SetCursor;
};

// The overwrite caret's position: the start of a one-character selection, or the caret of
// an empty one.
int Caret(TCustomEdit* E) { return E->SelStart(); }

void PutClipboard(HWND Owner, const wchar_t* Text) {
  ASSERT_TRUE(OpenClipboard(Owner));
  EmptyClipboard();
  // The terminating zero is part of CF_UNICODETEXT, so "12x4" takes 5 characters or 10 bytes.
  size_t bytes = (wcslen(Text) + 1) * sizeof(wchar_t);
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(g), Text, bytes);
  GlobalUnlock(g);
  // From here the system owns the memory block, so it must not be freed.
  SetClipboardData(CF_UNICODETEXT, g);
  CloseClipboard();
}

class MaskEdit : public EditFixture {
protected:
  // Hides the fixture's template of the same name, which is why the call below names EditFixture
  // explicitly. The mask is set once the window exists.
  TPeekMaskEdit* Make(const wchar_t* Mask) {
    auto* e = EditFixture::Make<TPeekMaskEdit>(20, 20, 160, 24);
    e->SetEditMask(Mask);
    return e;
  }
};

// The fields after the semicolons keep the literals in the text (1) and give the blank character
// (0). An unfilled position therefore reads as a digit, and every text comes out 8 characters
// long.
TEST_F(MaskEdit, TimeMaskKeepsEightCharactersWithSeparatorsAndZeroBlanks) {
  auto* e = Make(L"!00:00:00;1;0");
  // The colon in a mask stands for the time separator, so the expected character is read from the
  // settings.
  const wchar_t sep = FormatSettings.TimeSeparator;
  for (const wchar_t* text : {L"", L"12", L"123456", L"12:34:56"}) {
    e->SetText(text);
    UnicodeString t = e->EditText();
    ASSERT_EQ(t.size(), 8u) << text;
    EXPECT_EQ(t[2], sep);
    EXPECT_EQ(t[5], sep);
  }
  e->SetText(L"");
  EXPECT_EQ(e->EditText(), UnicodeString(L"00") + sep + L"00" + sep + L"00");
  EXPECT_EQ(e->MaxChars(), 8);
  EXPECT_EQ(e->MaxLength(), 8);
}

TEST_F(MaskEdit, KeysOverATimeText) {
  // Every case starts from 12:34:56. Deleting at 3 blanks the "3" to "0" and keeps the length.
  // Typing 7 over positions 3 to 5 puts it at 3, blanks 4 and leaves the caret there, giving
  // 12:70:56. Typing 9 at 1 moves on past the literal at 2, so the caret ends on 3.
  struct Case {
    const char* Name;
    int Start, Stop;  // Stop < 0: the overwrite caret on Start
    WORD Key;         // a key going down, or 0
    wchar_t Char;     // a character typed, or 0
    const wchar_t* Text;
    int CaretAfter;
  } cases[] = {
      {"delete blanks the character under the caret", 3, -1, VK_DELETE, 0, L"12:04:56", 3},
      {"backspace blanks the one before", 4, -1, VK_BACK, 8, L"12:04:56", 3},
      {"typing over a selection", 3, 5, 0, L'7', L"12:70:56", 4},
      {"a letter on a digit is refused", 0, -1, 0, L'a', L"12:34:56", 0},
      {"the separator jumps past the first literal", 0, -1, 0, L':', L"12:34:56", 3},
      {"a digit overwrites and skips the literal", 1, -1, 0, L'9', L"19:34:56", 3},
      {"up does nothing", 3, -1, VK_UP, 0, L"12:34:56", 3},
      {"down does nothing", 3, -1, VK_DOWN, 0, L"12:34:56", 3},
      {"left skips the literal back", 3, -1, VK_LEFT, 0, L"12:34:56", 1},
      {"right skips the literal", 1, -1, VK_RIGHT, 0, L"12:34:56", 3},
      {"home", 5, -1, VK_HOME, 0, L"12:34:56", 0},
      {"end", 0, -1, VK_END, 0, L"12:34:56", 8},
      {"backspace at the start does nothing", 0, -1, VK_BACK, 8, L"12:34:56", 0},
  };
  auto* e = Make(L"!00:00:00;1;0");
  e->SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Resets the text, so that no case depends on the one before it.
    e->SetEditText(L"12:34:56");
    if (c.Stop < 0)
      e->SetCursor(c.Start);
    else
      SendMessageW(e->Handle(), EM_SETSEL, c.Start, c.Stop);
    // A real Backspace produces both a key message and a character. The cases for it fill both
    // fields, and the key goes first.
    if (c.Key) KeyDown(e->Handle(), c.Key);
    if (c.Char) SendMessageW(e->Handle(), WM_CHAR, c.Char, 1);
    EXPECT_EQ(e->EditText(), c.Text);
    EXPECT_EQ(Caret(e), c.CaretAfter);
    EXPECT_LE(e->SelLength(), 1) << "the caret covers at most one character";
  }
}

// Key with Shift held, as the thread's keyboard state shows it to the window.
void ShiftKey(HWND Wnd, WORD Key) {
  // The window is called on this same thread, so it sees the altered keyboard state while handling
  // the key. The old state is put back afterwards, or later tests would run with Shift held.
  BYTE old[256], st[256];
  GetKeyboardState(old);
  memcpy(st, old, sizeof(st));
  st[VK_SHIFT] = st[VK_LSHIFT] = 0x80;
  SetKeyboardState(st);
  KeyDown(Wnd, Key);
  SetKeyboardState(old);
}

// The overwrite caret is already a selection of one character, so the first Shift+Right makes two
// and Shift+Left returns to one, with the start staying at 3.
TEST_F(MaskEdit, ShiftArrowsGrowAndShrinkTheSelectionFromTheCaret) {
  auto* e = Make(L"!00:00:00;1;0");
  e->SetFocus();
  e->SetEditText(L"12:34:56");
  e->SetCursor(3);
  ShiftKey(e->Handle(), VK_RIGHT);
  EXPECT_EQ(e->SelStart(), 3);
  EXPECT_EQ(e->SelLength(), 2) << "the caret's character and the next";
  ShiftKey(e->Handle(), VK_LEFT);
  EXPECT_EQ(e->SelStart(), 3);
  EXPECT_EQ(e->SelLength(), 1) << "back to the overwrite caret";
  ShiftKey(e->Handle(), VK_RIGHT);
  TypeChars(e->Handle(), L"7");
  EXPECT_EQ(e->EditText(), L"12:70:56");
  EXPECT_EQ(e->SelStart(), 4);
}

TEST_F(MaskEdit, EscapeGivesBackTheEnteredTextAndIsWantedOnlyAfterChanges) {
  auto* e = Make(L"!00:00:00;1;0");
  e->SetEditText(L"01:02:03");
  // The edit is entered after its text is set, so 01:02:03 is the text that Escape has to give
  // back.
  Host->SetFocus();
  e->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return e->Focused(); }));
  EXPECT_EQ(e->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 0) << "unchanged: Escape goes to the dialog";
  e->SetCursor(0);
  TypeChars(e->Handle(), L"99");
  EXPECT_EQ(e->EditText(), L"99:02:03");
  EXPECT_EQ(e->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 1) << "changed: the edit keeps Escape";
  // Through the message loop, as the keyboard sends it.
  const int escapes = Form->Escapes;
  // Posted and not sent, because dialog keys are recognised in the message loop, which a sent
  // message never passes through.
  PostMessageW(e->Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(e->Handle(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
  EXPECT_TRUE(PumpUntil([&] { return e->EditText() == L"01:02:03"; }));
  EXPECT_FALSE(e->Modified());
  EXPECT_EQ(Form->Escapes, escapes) << "the changed edit keeps Escape from the dialog";
  PostMessageW(e->Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(e->Handle(), WM_KEYUP, VK_ESCAPE, 0xC0010001);
  EXPECT_TRUE(PumpUntil([&] { return Form->Escapes == escapes + 1; })) << "unchanged: Escape reaches the dialog";
}

TEST_F(MaskEdit, LeavingWithAnUnfilledRequiredPositionRaisesAndComesBack) {
  auto* e = Make(L"00/00;1;_");
  EXPECT_EQ(e->EditText(), L"__/__");
  e->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return e->Focused(); }));
  e->SetCursor(0);
  TypeChars(e->Handle(), L"1");
  ASSERT_TRUE(e->Modified());
  try {
    e->Perform(CM_EXIT, 0, 0);
    // This records a failure without throwing, so the handler below cannot swallow it.
    ADD_FAILURE() << "leaving must raise";
  } catch (const EDBEditError& x) {
    EXPECT_EQ(UnicodeString(x.Message()), SMaskEditErr);
  }
  EXPECT_TRUE(e->Focused());
  EXPECT_EQ(Caret(e), 1) << "the caret is put on the first unfilled position";
  // The caret is on 1, so 2 fills that position, the slash is passed over, and 3 and 4 complete
  // 12/34.
  TypeChars(e->Handle(), L"234");
  EXPECT_EQ(e->EditText(), L"12/34");
  EXPECT_NO_THROW(e->Perform(CM_EXIT, 0, 0));
}

// "1" and "2" fill the hours and the literal is passed over. The "x" is refused but still uses up
// position 3 as a blank, so "4" lands on position 4: 12:04:00.
TEST_F(MaskEdit, PasteFillsFromTheCaretOverTheLiterals) {
  auto* e = Make(L"!00:00:00;1;0");
  e->SetFocus();
  e->SetCursor(0);
  PutClipboard(e->Handle(), L"12x4");
  SendMessageW(e->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(e->EditText(), L"12:04:00") << "refused characters become the blank";
}

// Delete at position 0 really removes the "a" here, where a masked edit would blank it. Taking the
// mask away later also lifts its length limit, 0 meaning none.
TEST_F(MaskEdit, WithoutAMaskKeysBehaveAsInThePlainEdit) {
  auto* e = Make(L"");
  EXPECT_FALSE(e->IsMasked());
  TypeChars(e->Handle(), L"abc");
  EXPECT_EQ(e->Text(), L"abc");
  SendMessageW(e->Handle(), EM_SETSEL, 0, 0);
  KeyDown(e->Handle(), VK_DELETE);
  EXPECT_EQ(e->Text(), L"bc");
  e->SetEditMask(L"!00:00:00;1;0");
  EXPECT_EQ(e->EditText().size(), 8u);
  e->SetEditMask(L"");
  EXPECT_EQ(e->MaxLength(), 0);
}

}  // namespace

RW_REGISTER(TPeekMaskEdit) {}

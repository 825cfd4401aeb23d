// Edits, memos, labels, combo boxes, panels and images through real window messages.
#include <windowsx.h>

#include "stdctrls_support.h"

namespace {

// Counts events bound to controls.
class TEventLog : public TObject {
  RW_CLASS(TEventLog, TObject)
public:
  std::vector<std::wstring> Log;
  // Changes counts calls of whichever event a test binds to Change, so in one combo box test it
  // stands for OnEnter rather than OnChange.
  int Changes = 0, Selects = 0, DropDowns = 0, KeyPresses = 0;
  // DrawnItems and DrawnStates grow together, one entry each per DrawItem call, so back() of both
  // describes the same, latest drawing.
  std::vector<int> DrawnItems;
  std::vector<TOwnerDrawState> DrawnStates;
  void Change(TObject*) { ++Changes; }
  void Select(TObject*) { ++Selects; }
  void DropDown(TObject*) { ++DropDowns; }
  // Key comes in by reference, so zeroing it tells the control to drop the character. The call is
  // counted first, so a swallowed key still counts: typing "axb" gives three key presses but the
  // text "ab".
  void KeyPress(TObject*, wchar_t& Key) {
    ++KeyPresses;
    if (Key == L'x') Key = 0;  // swallowed
  }
  void DrawItem(TWinControl*, int Index, TRect, TOwnerDrawState State) {
    DrawnItems.push_back(Index);
    DrawnStates.push_back(State);
  }
};

}  // namespace
// The unnamed namespace is closed before this macro and reopened after it, so the macro expands at
// global scope while the class name stays visible to it. The other registrations are placed the
// same way.
RW_REGISTER(TEventLog) {}
namespace {

// Adds no behaviour of its own, so what the edit tests observe is that of TCustomEdit.
class TTestEdit : public TCustomEdit {
  RW_CLASS(TTestEdit, TCustomEdit)
};
class TTestMemo : public TCustomMemo {
  RW_CLASS(TTestMemo, TCustomMemo)
};
class TTestLabel : public TCustomLabel {
  RW_CLASS(TTestLabel, TCustomLabel)
public:
  // Counts measuring calls as well as painting ones, so a test that wants paints must zero it
  // first and check LastFlags for DT_CALCRECT.
  int Draws = 0;
  int LastFlags = 0;

protected:
  // Records the call and then passes it on, with Rect still by reference, so the label measures
  // and paints as usual and a rectangle changed by the base reaches the caller.
  void DoDrawText(TRect& Rect, int Flags) override {
    ++Draws;
    LastFlags = Flags;
    inherited::DoDrawText(Rect, Flags);
  }
};
class TTestCombo : public TCustomComboBox {
  RW_CLASS(TTestCombo, TCustomComboBox)
};
class TTestPanel : public TCustomPanel {
  RW_CLASS(TTestPanel, TCustomPanel)
};

}  // namespace
RW_REGISTER(TTestEdit) {}
RW_REGISTER(TTestMemo) {}
RW_REGISTER(TTestLabel) {}
RW_REGISTER(TTestCombo) {}
RW_REGISTER(TTestPanel) {}
namespace {

// ---------------------------------------------------------------------------------------
// Edits.
TEST_F(StdCtrlsTest, EditTypingChangesTextAndTellsEachChange) {
  auto* edit = Add<TTestEdit>(10, 10, 200, 24);
  TEventLog log;
  edit->OnChange = Bind(&log, &TEventLog::Change);
  edit->SetFocus();
  // The typed text below is expected in the focused window, so the test stops here if the focus
  // did not arrive.
  ASSERT_EQ(GetFocus(), edit->Handle());
  EXPECT_FALSE(edit->Modified());
  TypeText(L"abc");
  EXPECT_EQ(edit->Text(), L"abc");
  // One event per character, not one per TypeText call.
  EXPECT_EQ(log.Changes, 3);
  EXPECT_TRUE(edit->Modified());
  // Setting the text from the program clears the window's modified flag and tells once.
  edit->SetText(L"xyz");
  EXPECT_EQ(log.Changes, 4);
  EXPECT_FALSE(edit->Modified());
}

TEST_F(StdCtrlsTest, EditSelectionReadsAndReplaces) {
  auto* edit = Add<TTestEdit>(10, 10, 200, 24);
  edit->SetText(L"Hello world");
  // Positions count from zero: in "Hello world" the w is at 6, and five characters reach the end.
  // The start is set before the length, because setting the start leaves an empty selection there.
  edit->SetSelStart(6);
  edit->SetSelLength(5);
  EXPECT_EQ(edit->SelStart(), 6);
  EXPECT_EQ(edit->SelLength(), 5);
  EXPECT_EQ(edit->SelText(), L"world");
  edit->SetSelText(L"there");
  EXPECT_EQ(edit->Text(), L"Hello there");
  edit->SelectAll();
  // "Hello there" has 6 + 5 = 11 characters.
  EXPECT_EQ(edit->SelLength(), 11);
  // Typing replaces the selection.
  edit->SetFocus();
  // The selection is set after the focus, because gaining the focus selects the whole text by
  // default and "J" would then replace all of it instead of just "Hello".
  edit->SetSelStart(0);
  edit->SetSelLength(5);
  TypeText(L"J");
  EXPECT_EQ(edit->Text(), L"J there");
}

TEST_F(StdCtrlsTest, EditFocusSelectsAllWithAutoSelect) {
  // Gives the focus somewhere else to be, so that each SetFocus on the edit under test is a real
  // gain of focus.
  auto* other = Add<TTestEdit>(10, 50, 100, 24);
  auto* edit = Add<TTestEdit>(10, 10, 200, 24);
  edit->SetText(L"select me");
  other->SetFocus();
  edit->SetFocus();
  // "select me" has 9 characters, so the whole text is selected.
  EXPECT_EQ(edit->SelLength(), 9);
  edit->SetAutoSelect(false);
  // Drops the selection left from the first focus, so that a length of zero at the end shows that
  // regaining the focus selected nothing.
  edit->SetSelStart(0);
  other->SetFocus();
  edit->SetFocus();
  EXPECT_EQ(edit->SelLength(), 0);
}

TEST_F(StdCtrlsTest, EditLimitsReadOnlyAndPasswordReachTheWindow) {
  auto* edit = Add<TTestEdit>(10, 10, 200, 24);
  // The limit is in place before typing: of "12345" the window takes "123" and refuses the rest.
  edit->SetMaxLength(3);
  edit->SetFocus();
  TypeText(L"12345");
  EXPECT_EQ(edit->Text(), L"123");
  edit->SetReadOnly(true);
  TypeText(L"9");
  EXPECT_EQ(edit->Text(), L"123");
  // Reads the style from the live window, which shows that the property reached Windows and is not
  // just stored in the control.
  EXPECT_TRUE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_READONLY);
  edit->SetPasswordChar(L'*');
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
  // The text stays readable to the program.
  EXPECT_EQ(edit->Text(), L"123");
}

TEST_F(StdCtrlsTest, EditRecreateKeepsTextSelectionModifiedAndPassword) {
  auto* edit = Add<TTestEdit>(10, 10, 200, 24);
  edit->SetPasswordChar(L'#');
  edit->SetMaxLength(20);
  edit->SetFocus();
  // The text is typed rather than set, because SetText would leave the modified flag clear and
  // there would be nothing to carry over.
  TypeText(L"secret");
  edit->SetSelStart(1);
  edit->SetSelLength(3);
  HWND before = edit->Handle();
  edit->SetHideSelection(false);  // a style change: the window is made again
  // Without a new window the checks below would prove nothing about re-creation, so the test stops
  // here. The old handle is of no use from this point on.
  ASSERT_NE(edit->Handle(), before);
  EXPECT_EQ(edit->Text(), L"secret");
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'#');
  EXPECT_TRUE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_NOHIDESEL);
  // A new edit window starts with its own default limit, so the 20 must have been sent to it
  // again.
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 20);
}

TEST_F(StdCtrlsTest, EditAndComboWindowsPaintInTheControlsColour) {
  auto* edit = Add<TTestEdit>(10, 10, 200, 24);
  edit->SetColor(clYellow);
  auto* combo = Add<TTestCombo>(10, 50, 150, 24);
  combo->SetColor(clAqua);
  // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC and an editable one with
  // WM_CTLCOLOREDIT, so this case covers the other message.
  auto* ro = Add<TTestEdit>(10, 90, 200, 24);
  ro->SetReadOnly(true);
  ro->SetColor(clFuchsia);
  // The handles are collected after the setters have run, since a property change can replace a
  // window. For the combo box it is the inner edit window that is tested, as that is what fills
  // most of its field.
  struct {
    HWND Wnd;
    TColor Color;
  } const cases[] = {{edit->Handle(), clYellow}, {combo->EditHandle(), clAqua}, {ro->Handle(), clFuchsia}};
  for (const auto& c : cases) {
    RECT r;
    GetClientRect(c.Wnd, &r);
    TTestDib dib(r.right, r.bottom);
    // Asks the window to draw into the given bitmap, background included, so the result does not
    // depend on what is visible on the screen.
    SendMessageW(c.Wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dib.DC()), PRF_CLIENT | PRF_ERASEBKGND);
    // The edits hold no text, so a point near the right end at half height shows plain background.
    EXPECT_EQ(dib.At(r.right - 3, r.bottom / 2), PixelOf(c.Color));
  }
}

TEST_F(StdCtrlsTest, EditWithoutWindowTellsChangesAndAutoSizesToTheFont) {
  // Create gives the control no parent, so it has no window until SetParent below.
  TTestEdit* edit = Create<TTestEdit>(Host);
  TEventLog log;
  edit->OnChange = Bind(&log, &TEventLog::Change);
  edit->SetText(L"before");
  // With no window there is no EN_CHANGE message to react to, so the control has to raise the
  // event itself.
  EXPECT_EQ(log.Changes, 1);
  EXPECT_FALSE(edit->HandleAllocated());
  int h = edit->Height();
  edit->Font()->SetSize(20);
  // The height has to follow from the font alone, as there is still no window to ask.
  EXPECT_GT(edit->Height(), h);
  edit->SetParent(Host);
  // The text set earlier must still be there once the control has its parent.
  EXPECT_EQ(edit->Text(), L"before");
}

// ---------------------------------------------------------------------------------------
// Memos.
TEST_F(StdCtrlsTest, MemoLinesFollowTheText) {
  auto* memo = Add<TTestMemo>(10, 10, 200, 100);
  memo->Lines()->Add(L"one");
  memo->Lines()->Add(L"two");
  memo->Lines()->Insert(1, L"between");
  // Lines are joined by a carriage return and line feed, with none after the last line. Inserting
  // at 1 moved "two" to index 2.
  EXPECT_EQ(memo->Text(), L"one\r\nbetween\r\ntwo");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  memo->Lines()->Delete(0);
  EXPECT_EQ(memo->Lines()->Strings(0), L"between");
  // A lone line feed and a lone carriage return each end a line. Both come back as the full pair,
  // which the edit window needs to break a line.
  memo->Lines()->SetText(L"a\nb\rc");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Text(), L"a\r\nb\r\nc");
  // Three lines have the indexes 0 to 2, so 3 is the first one outside.
  ExpectRaises<EStringListError>([&] { memo->Lines()->Strings(3); }, L"List index out of bounds (3)");
}

TEST_F(StdCtrlsTest, MemoEnterAndTabFollowWantReturnsAndWantTabs) {
  auto* memo = Add<TTestMemo>(10, 10, 200, 100);
  // Gives Tab a control to move on to at the end of the test.
  auto* next = Add<TTestEdit>(10, 150, 100, 24);
  memo->SetFocus();
  TypeText(L"a");
  PressKey(VK_RETURN);
  TypeText(L"b");
  EXPECT_EQ(memo->Lines()->Count(), 2) << "Enter starts a line with WantReturns";
  memo->SetWantReturns(false);
  PressKey(VK_RETURN);
  // The count stays at the 2 reached before, so the key added no line.
  EXPECT_EQ(memo->Lines()->Count(), 2) << "Enter is not typed without WantReturns";
  memo->SetWantTabs(true);
  PressKey(VK_TAB);
  // With WantTabs the key does two things differently: the focus stays in the memo and a tab
  // character enters the text. Both are checked.
  EXPECT_EQ(GetFocus(), memo->Handle());
  EXPECT_NE(memo->Text().find(L'\t'), std::wstring::npos);
  memo->SetWantTabs(false);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), next->Handle()) << "Tab moves on without WantTabs";
}

TEST_F(StdCtrlsTest, MemoRecreateKeepsLines) {
  auto* memo = Add<TTestMemo>(10, 10, 200, 100);
  memo->Lines()->SetText(L"first\r\nsecond");
  HWND before = memo->Handle();
  // Adding the scroll bar makes the window again, and the lines have to be carried from the old
  // window to the new one.
  memo->SetScrollBars(ssVertical);
  ASSERT_NE(memo->Handle(), before);
  EXPECT_TRUE(GetWindowLongW(memo->Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), L"second");
}

// ---------------------------------------------------------------------------------------
// Labels.
TEST_F(StdCtrlsTest, LabelAutoSizeFitsTheMeasuredText) {
  auto* label = Create<TTestLabel>(Host);
  label->SetBounds(300, 20, 10, 10);
  label->SetParent(Host);
  label->SetCaption(L"A caption of some length");
  // Measures the same text with the label's own font on the screen's device context, which gives
  // the expected size independently of the label's code.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font()->Handle());
  RECT r{0, 0, 0, 0};
  std::wstring text = L"A caption of some length";
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_EXPANDTABS);
  // The old font goes back before the context is released, since the label's font must not stay
  // selected in a context that is handed back to the system.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(label->Width(), r.right);
  EXPECT_EQ(label->Height(), r.bottom);
  // Shows that the size came through DoDrawText, so a class overriding that method also decides
  // how large the label gets.
  EXPECT_TRUE(label->LastFlags & DT_CALCRECT);
  // Right-aligned labels keep their right edge.
  int right = label->Left() + label->Width();
  label->SetAlignment(taRightJustify);
  label->SetCaption(L"Short");
  EXPECT_EQ(label->Left() + label->Width(), right);
  // r.right is still the width of the longer caption. The label got narrower while its right edge
  // stayed, so its left edge must have moved.
  EXPECT_LT(label->Width(), r.right);
  // An empty caption still measures one line.
  label->SetCaption(L"");
  EXPECT_GT(label->Height(), 0);
}

TEST_F(StdCtrlsTest, LabelPaintsThroughDoDrawTextOnItsColour) {
  auto* label = Create<TTestLabel>(Host);
  // Turned off before the bounds are set; otherwise the label would shrink to its one letter and
  // no longer cover the point tested below.
  label->SetAutoSize(false);
  label->SetBounds(20, 20, 120, 40);
  label->SetColor(clRed);
  label->SetCaption(L"x");
  label->SetParent(Host);
  TTestDib dib(500, 400);
  // Measuring may already have raised the count, so it starts afresh for the paint.
  label->Draws = 0;
  Host->PaintTo(dib.DC(), 0, 0);
  EXPECT_GE(label->Draws, 1);
  EXPECT_FALSE(label->LastFlags & DT_CALCRECT);
  // The label covers x 20 to 139 and y 20 to 59, so (130, 55) lies inside it near the far corner,
  // clear of the letter at the left.
  EXPECT_EQ(dib.At(130, 55), PixelOf(clRed)) << "an opaque label fills its colour";
  label->SetTransparent(true);
  // Wipes the red of the first paint, so white at the same point can only come from the second
  // one.
  dib.Fill(0);
  Host->PaintTo(dib.DC(), 0, 0);
  EXPECT_EQ(dib.At(130, 55), PixelOf(clWhite)) << "a transparent label shows its parent";
}

TEST_F(StdCtrlsTest, LabelAcceleratorFocusesItsControl) {
  auto* first = Add<TTestEdit>(10, 10, 100, 24);
  auto* target = Add<TTestEdit>(10, 100, 100, 24);
  auto* label = Create<TTestLabel>(Host);
  label->SetBounds(10, 70, 80, 20);
  label->SetCaption(L"&Name");
  label->SetFocusControl(target);
  label->SetParent(Host);
  first->SetFocus();
  PressKey('N', true);  // Alt+N through CN_SYSCHAR and CM_DIALOGCHAR
  EXPECT_EQ(GetFocus(), target->Handle());
  first->SetFocus();
  PressKey('Q', true);
  EXPECT_EQ(GetFocus(), first->Handle()) << "another letter does nothing";
  // The focus control going away clears the reference.
  Free(target);
  EXPECT_EQ(label->FocusControl(), nullptr);
  // Nothing is checked after this key. It shows that the accelerator of a label whose control is
  // gone can still be pressed without following the old pointer.
  PressKey('N', true);
}

TEST(Accelerators, HotkeysOfCaptions) {
  // A doubled ampersand is a literal one and marks no key. In "&&&x" the first two give "&" and
  // the third marks x, so the text shown is "&x". An ampersand at the end marks nothing and is
  // dropped.
  struct {
    const wchar_t* Text;
    wchar_t Hotkey;
    const wchar_t* Stripped;
  } const cases[] = {{L"&File", L'F', L"File"}, {L"Save &as", L'a', L"Save as"}, {L"Fish && Chips", 0, L"Fish & Chips"},
                     {L"&&&x", L'x', L"&x"},   {L"trailing&", 0, L"trailing"},  {L"", 0, L""}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetHotkey(c.Text), c.Hotkey) << testing::PrintToString(std::wstring(c.Text));
    EXPECT_EQ(StripHotkey(c.Text), c.Stripped);
  }
  // GetHotkey returns the letter as it is written, but matching a key ignores case in both
  // directions.
  EXPECT_TRUE(IsAccel(L'f', L"&File"));
  EXPECT_TRUE(IsAccel(L'F', L"&file"));
  EXPECT_FALSE(IsAccel(L'i', L"&File"));
}

// ---------------------------------------------------------------------------------------
// Combo boxes.
TEST_F(StdCtrlsTest, ComboItemsAndIndexSurviveCreationAndRecreation) {
  TTestCombo* combo = Create<TTestCombo>(Host);
  // There is no window yet, so the items, the object and the index are held by the control and
  // handed over when the parent is set.
  combo->Items()->Add(L"Red");
  combo->Items()->Add(L"Green");
  combo->Items()->Add(L"Blue");
  TObject marker;
  combo->Items()->SetObjects(2, &marker);
  combo->SetItemIndex(1);
  EXPECT_FALSE(combo->HandleAllocated());
  combo->SetBounds(10, 10, 150, 24);
  combo->SetParent(Host);
  ASSERT_TRUE(combo->HandleAllocated());
  // Asks the window itself, not the string list, so it shows that the items really were passed on.
  EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), L"Green");
  HWND before = combo->Handle();
  combo->SetStyle(csDropDownList);
  ASSERT_NE(combo->Handle(), before);
  EXPECT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(combo->Items()->Strings(2), L"Blue");
  // The object pointers must move to the new window along with the strings.
  EXPECT_EQ(combo->Items()->Objects(2), &marker);
  EXPECT_EQ(combo->ItemIndex(), 1);
  ExpectRaises<EStringListError>([&] { combo->Items()->Objects(3); }, L"List index out of bounds (3)");
  // Updates keep the selected index.
  combo->Items()->BeginUpdate();
  // The list becomes Black, Red, Green, Blue. The index stays 1 and so now names Red instead of
  // Green: the number is kept, not the item.
  combo->Items()->Insert(0, L"Black");
  combo->Items()->EndUpdate();
  EXPECT_EQ(combo->ItemIndex(), 1);
  // WM_SETREDRAW with false takes the visible style off a window, so an update that left drawing
  // switched off would show here.
  EXPECT_TRUE(IsWindowVisible(combo->Handle()));
}

TEST_F(StdCtrlsTest, ComboDropDownAndChoiceByKeys) {
  auto* combo = Add<TTestCombo>(10, 10, 150, 24);
  combo->SetStyle(csDropDownList);
  for (const wchar_t* s : {L"One", L"Two", L"Three"}) combo->Items()->Add(s);
  TEventLog log;
  combo->OnChange = Bind(&log, &TEventLog::Change);
  combo->OnDropDown = Bind(&log, &TEventLog::DropDown);
  combo->SetFocus();
  combo->SetDroppedDown(true);
  Pump();
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(log.DropDowns, 1);
  // Nothing is selected at first, so the first Down reaches index 0 and the second index 1. Enter
  // then closes the list with "Two" chosen.
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), L"Two");
  EXPECT_GE(log.Changes, 1) << "a choice without OnSelect tells OnChange";
  // With OnSelect, choices go there.
  combo->OnSelect = Bind(&log, &TEventLog::Select);
  // The list is closed now, and Down moves the choice directly from 1 to 2.
  PressKey(VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(log.Selects, 1);
}

TEST_F(StdCtrlsTest, ComboEditChildKeysReachTheControlsEvents) {
  auto* combo = Add<TTestCombo>(10, 10, 150, 24);
  ASSERT_NE(combo->EditHandle(), nullptr);
  TEventLog log;
  combo->OnChange = Bind(&log, &TEventLog::Change);
  combo->OnKeyPress = Bind(&log, &TEventLog::KeyPress);
  combo->SetFocus();
  // Focusing the combo box puts the keyboard focus on its inner edit window, so keys arrive there
  // and must be forwarded to the control's events.
  EXPECT_EQ(GetFocus(), combo->EditHandle());
  TypeText(L"axb");
  EXPECT_EQ(combo->Text(), L"ab") << "a key the event swallowed is not typed";
  EXPECT_EQ(log.KeyPresses, 3);
  // The swallowed x never changed the text, so just a and b count.
  EXPECT_EQ(log.Changes, 2);
  // The subclassed child survives a re-creation.
  combo->SetSorted(true);
  ASSERT_NE(combo->EditHandle(), nullptr);
  // The focused child went away with the old window, so the focus is set again before typing.
  combo->SetFocus();
  TypeText(L"c");
  EXPECT_EQ(log.KeyPresses, 4);
}

TEST_F(StdCtrlsTest, ComboFocusedThroughItsEditIsTheFocusedControl) {
  auto* before = Add<TTestEdit>(10, 60, 100, 24);
  auto* combo = Add<TTestCombo>(10, 10, 150, 24);
  TEventLog log;
  combo->OnEnter = Bind(&log, &TEventLog::Change);
  before->SetFocus();
  ASSERT_EQ(FocusedControl(), before);
  // A click into the edit child focuses the child directly.
  ClickAt(combo->EditHandle(), 5, 5);
  EXPECT_EQ(GetFocus(), combo->EditHandle());
  EXPECT_EQ(FocusedControl(), combo);
  // Entering through the child is reported once, not once for the child and again for the combo
  // box.
  EXPECT_EQ(log.Changes, 1);
  PressKey(VK_TAB);
  EXPECT_EQ(GetFocus(), before->Handle()) << "Tab leaves the combo box for the next control";
}

TEST_F(StdCtrlsTest, ComboOwnerDrawsThroughReflectedMessages) {
  auto* combo = Add<TTestCombo>(10, 10, 150, 24);
  combo->SetStyle(csOwnerDrawFixed);
  combo->SetItemHeight(18);
  for (const wchar_t* s : {L"One", L"Two"}) combo->Items()->Add(s);
  combo->SetItemIndex(1);
  TEventLog log;
  // Bound after the items and the index are set, so the log starts with the drawings made from
  // here on.
  combo->OnDrawItem = Bind(&log, &TEventLog::DrawItem);
  RedrawWindow(combo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  // back() on an empty vector is undefined, so the test must stop here if nothing was drawn.
  ASSERT_FALSE(log.DrawnItems.empty());
  // The list is closed, so what is drawn is the chosen item 1 in the field itself, which
  // odComboBoxEdit marks.
  EXPECT_EQ(log.DrawnItems.back(), 1);
  EXPECT_TRUE(log.DrawnStates.back().Contains(odComboBoxEdit));
  EXPECT_EQ(combo->ItemHeight(), 18);
}

// ---------------------------------------------------------------------------------------
// Panels and images.
TEST_F(StdCtrlsTest, PanelClientAreaLeavesBorderAndBevels) {
  auto* panel = Add<TTestPanel>(10, 10, 200, 100);
  panel->SetBevelInner(bvLowered);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(3);
  panel->SetColor(clLime);
  auto* child = Add<TTestPanel>(0, 0, 10, 10, panel);
  child->SetAlign(alClient);
  // Each side loses the outer bevel of 2, the border of 3 and the inner bevel of 2, together 7.
  // Across both sides that is 14, which leaves the child 186 by 86.
  EXPECT_EQ(child->BoundsRect().left, 7);
  EXPECT_EQ(child->BoundsRect().top, 7);
  EXPECT_EQ(child->Width(), 200 - 14);
  EXPECT_EQ(child->Height(), 100 - 14);
  // The alignment is released first, as an aligned child takes its place from the panel. The child
  // then moves out of the way of the point at (20, 20).
  child->SetAlign(alNone);
  child->SetBounds(150, 60, 10, 10);
  TTestDib dib(200, 100);
  panel->PaintTo(dib.DC(), 0, 0);
  // The light edge is at the top left and the dark one at the bottom right, in the last pixel of
  // the 200 by 100 panel.
  EXPECT_EQ(dib.At(0, 0), PixelOf(clBtnHighlight)) << "raised outer bevel";
  EXPECT_EQ(dib.At(199, 99), PixelOf(clBtnShadow));
  EXPECT_EQ(dib.At(20, 20), PixelOf(clLime));
}

TEST_F(StdCtrlsTest, ImageDestinationFollowsStretchProportionalAndCenter) {
  TImage* image = Create<TImage>(Host);
  image->SetBounds(0, 0, 100, 50);
  image->SetParent(Host);
  TBitmap* bmp = image->Picture()->Bitmap();
  bmp->SetPixelFormat(pf32bit);
  bmp->SetSize(40, 20);
  bmp->Canvas()->Brush()->SetColor(clBlue);
  bmp->Canvas()->FillRect(Rect(0, 0, 40, 20));
  // The picture is 40 by 20 in bounds of 100 by 50. Centred, it starts at (100 - 40) / 2 = 30 and
  // (50 - 20) / 2 = 15. Both shapes are 2 to 1, so a proportional stretch fills the bounds just
  // like a plain one.
  struct {
    bool Stretch, Proportional, Center;
    TRect Dest;
  } const cases[] = {
      {false, false, false, {0, 0, 40, 20}},  {false, false, true, {30, 15, 70, 35}},
      {true, false, false, {0, 0, 100, 50}},  {true, true, false, {0, 0, 100, 50}},
      {true, true, true, {0, 0, 100, 50}},
  };
  for (const auto& c : cases) {
    image->SetStretch(c.Stretch);
    image->SetProportional(c.Proportional);
    image->SetCenter(c.Center);
    TRect d = image->DestRect();
    EXPECT_TRUE(EqualRect(&d, &c.Dest)) << c.Stretch << c.Proportional << c.Center << " gave " << d.left << ","
                                        << d.top << "," << d.right << "," << d.bottom;
  }
  // Proportional stretching of a tall picture keeps its shape inside the bounds.
  bmp->SetSize(10, 40);
  image->SetCenter(true);
  TRect d = image->DestRect();
  EXPECT_EQ(d.bottom - d.top, 50);
  // Stretch and Proportional are still on from the last case. The height grows from 40 to 50, a
  // factor of 1.25, and the width of 10 becomes 12.5, cut to 12.
  EXPECT_EQ(d.right - d.left, 12);
  // Painted pixels: centred picture at its size.
  bmp->SetSize(40, 20);
  // The bitmap was 10 by 40 in between, so it is filled again to be blue over its whole size.
  bmp->Canvas()->FillRect(Rect(0, 0, 40, 20));
  image->SetStretch(false);
  image->SetProportional(false);
  TTestDib dib(500, 400);
  Host->PaintTo(dib.DC(), 0, 0);
  // Center is still on, so the picture lies at (30, 15) to (70, 35). The point (50, 25) is its
  // middle, while (5, 5) is inside the image control but outside the picture and shows the host.
  EXPECT_EQ(dib.At(50, 25), PixelOf(clBlue));
  EXPECT_EQ(dib.At(5, 5), PixelOf(clWhite));
}

}  // namespace

// Inline renames (accept, cancel, refused names), slow caption clicks, hints and drag out.
#include <fstream>

#include "WideFileUtils.h"
#include "grid_support.h"

namespace {

// A clock the test moves by hand. It takes effect only once FakeTicks is put into
// TImageItem::TickSource.
DWORD gFakeTicks = 0;
DWORD FakeTicks() { return gFakeTicks; }

// Starts with "Clip 0" to "Clip 19" and cell 1 selected and focused. Begin, EditorKey and Type all
// work on the editor of cell 1, so a test that renames another cell has to reach that cell's
// editor itself.
class TGridRenameTest : public TGridTest {
protected:
  void SetUp() override {
    TGridTest::SetUp();
    AddItems(20);
    View->SelectRange(1, 1);
    View->SetFocusedItem(Item(1));
  }
  void TearDown() override {
    // TickSource is shared by all cells, so it is reset here, where a failed assertion in a test
    // cannot skip it.
    TImageItem::TickSource = nullptr;
    TGridTest::TearDown();
  }
  TCustomEdit* Editor() { return Item(1)->Editor(); }
  void Begin() {
    View->RenameFocusedItem();
    ASSERT_TRUE(View->IsEditing());
    ASSERT_TRUE(Editor()->Visible());
  }
  // Sent straight to the editor's window procedure, past the message loop.
  void EditorKey(WORD Vk) { SendMessageW(Editor()->Handle(), WM_KEYDOWN, Vk, 1); }
  void Type(wchar_t C) { SendMessageW(Editor()->Handle(), WM_CHAR, C, 1); }
  // A point inside the caption of cell I, in the view's client coordinates.
  TPoint CaptionPoint(int I) {
    // The caption rectangle is relative to the cell, so the cell's own position is added to get
    // view coordinates.
    TRect r = Item(I)->CaptionRect();
    return TPoint{Item(I)->Left() + (r.left + r.right) / 2, Item(I)->Top() + (r.top + r.bottom) / 2};
  }
};

}  // namespace

TEST_F(TGridRenameTest, EnterCommitsAndNotifiesTwiceUnchangedOnce) {
  Begin();
  EXPECT_EQ(Editor()->Text(), L"Clip 1");
  EXPECT_EQ(Editor()->SelLength(), 0);
  EXPECT_EQ(Editor()->SelStart(), 0);
  EXPECT_TRUE(Editor()->Focused());
  Editor()->SetText(L"Intro");
  EditorKey(VK_RETURN);
  EXPECT_FALSE(View->IsEditing());
  EXPECT_EQ(Item(1)->Caption(), L"Intro");
  EXPECT_EQ(Trail->Asked, (std::vector<UnicodeString>{L"Clip 1>Intro"}));
  // A changed name accepted with Enter is announced twice, and an unchanged one once, as checked
  // below. The handler that may refuse is asked only about a change.
  EXPECT_EQ(Trail->Captions, (std::vector<UnicodeString>{L"Intro", L"Intro"}));
  EXPECT_TRUE(View->Focused());

  Trail->Captions.clear();
  Trail->Asked.clear();
  Begin();
  EditorKey(VK_RETURN);
  EXPECT_EQ(Item(1)->Caption(), L"Intro");
  EXPECT_TRUE(Trail->Asked.empty());
  EXPECT_EQ(Trail->Captions.size(), 1u);
}

TEST_F(TGridRenameTest, EnterThroughTheMessageLoopCommits) {
  Begin();
  Editor()->SetText(L"Looped");
  // Posted, not sent, so Enter goes through the message loop, where it could be taken as a dialog
  // key before the editor gets it.
  PostMessageW(Editor()->Handle(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(PumpUntil([&] { return !View->IsEditing(); }));
  EXPECT_EQ(Item(1)->Caption(), L"Looped");
}

TEST_F(TGridRenameTest, EscapeKeepsTheCaptionAndTellsNobody) {
  Begin();
  Editor()->SetText(L"Other");
  EditorKey(VK_ESCAPE);
  EXPECT_FALSE(View->IsEditing());
  EXPECT_EQ(Item(1)->Caption(), L"Clip 1");
  EXPECT_TRUE(Trail->Asked.empty());
  EXPECT_TRUE(Trail->Captions.empty());
  EXPECT_TRUE(View->Focused());
}

TEST_F(TGridRenameTest, RefusedNamesKeepTheOldCaption) {
  struct Case {
    const wchar_t* Text;
    bool Allow;
    bool Asked;
  } cases[] = {
      {L"   ", true, false},      // blank
      {L"", true, false},         // empty
      {L"Clip 1", true, false},   // unchanged
      {L"Better", false, true},   // the handler refuses
      {L"clip 1", true, true},    // letter case only: asked, not applied
  };
  // Every case leaves "Clip 1" in place, which the next one relies on as its starting caption.
  for (const Case& c : cases) {
    Trail->Asked.clear();
    Trail->Captions.clear();
    Trail->Allow = c.Allow;
    Begin();
    Editor()->SetText(c.Text);
    // Ends the rename without a key. An unchanged name gives no notice this way, while Enter gives
    // one, so that single notice belongs to the key and not to EndRename.
    Item(1)->EndRename();
    EXPECT_FALSE(View->IsEditing()) << c.Text;
    EXPECT_EQ(Item(1)->Caption(), L"Clip 1") << c.Text;
    EXPECT_EQ(Trail->Asked.size(), c.Asked ? 1u : 0u) << c.Text;
    EXPECT_TRUE(Trail->Captions.empty()) << c.Text;
  }
}

TEST_F(TGridRenameTest, NamesTheFileSystemCannotHoldAreCleaned) {
  Begin();
  EXPECT_TRUE(IsBlockedChar(L':'));
  EXPECT_FALSE(IsBlockedChar(L'\x00e9'));
  Editor()->SetText(L"");
  // Nine of the eleven characters are blocked and dropped as they are typed, which leaves "ab".
  for (wchar_t c : UnicodeString(L"a\\/:*?\"<>|b")) Type(c);
  EXPECT_EQ(Editor()->Text(), L"ab");
  // Pasted text is cleaned after the fact.
  Editor()->SetSelStart(1);
  // With the caret between a and b, "x:y?z" goes in and loses its colon and question mark: a + xyz
  // + b.
  Editor()->SetSelText(L"x:y?z");
  EXPECT_EQ(Editor()->Text(), L"axyzb");
  Editor()->SetText(L"a:b");
  EXPECT_EQ(Editor()->Text(), L"ab");
  // Blocked characters are removed, not replaced, and separators are among them, so a full path
  // collapses into one name.
  EXPECT_EQ(SanitizeFileName(L"C:\\clips\\<new>|\"?*/"), L"Cclipsnew");
  EditorKey(VK_RETURN);
  EXPECT_EQ(Item(1)->Caption(), L"ab");
  // The editor is still there after Enter has closed the rename, so its properties can be read.
  EXPECT_EQ(Editor()->MaxLength(), 200);
}

TEST_F(TGridRenameTest, FocusMovingAwayCommitsAndStaysWhereItWent) {
  Begin();
  Editor()->SetText(L"Moved");
  View->SetFocus();
  EXPECT_FALSE(View->IsEditing());
  EXPECT_EQ(Item(1)->Caption(), L"Moved");

  auto* other = Create<TCustomEdit>(Form);
  other->SetParent(Form);
  other->SetBounds(520, 200, 100, 22);
  Pump();
  Begin();
  Editor()->SetText(L"Elsewhere");
  // Enter and Escape hand the focus back to the view; a rename ended by focus moving to another
  // control must not pull it back.
  other->SetFocus();
  EXPECT_FALSE(View->IsEditing());
  EXPECT_EQ(Item(1)->Caption(), L"Elsewhere");
  EXPECT_TRUE(other->Focused()) << "the rename ended because the user went there";
  // The form is shared by the whole suite, so an extra control has to be freed by the test that
  // made it.
  Free(other);
}

TEST_F(TGridRenameTest, WheelCommitsThenScrolls) {
  // Sixty cells make the content taller than the view, so there is room to scroll.
  AddItems(40);
  Begin();
  Editor()->SetText(L"Wheeled");
  // The wheel delta is the signed high word: -120 travels as 65416 and is read back as -120, one
  // notch down, which moves the view by 50 pixels.
  SendMessageW(View->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  EXPECT_FALSE(View->IsEditing());
  EXPECT_EQ(Item(1)->Caption(), L"Wheeled");
  EXPECT_EQ(View->VertScrollBar()->Position(), 50);
}

TEST_F(TGridRenameTest, ReadOnlyAndMissingFilesNeverRename) {
  View->SetReadOnly(true);
  View->RenameFocusedItem();
  EXPECT_FALSE(View->IsEditing());
  // Switched off again so that the refusals below can come only from the file check.
  View->SetReadOnly(false);

  Item(1)->CheckFileExists = true;
  Item(1)->SetFilePath(WideAppFilePath(L"no-such-clip.avi"));
  View->RenameFocusedItem();
  EXPECT_FALSE(View->IsEditing());
  // A folder is not a file either.
  Item(1)->SetFilePath(WideAppFilePath(L"Skin"));
  View->RenameFocusedItem();
  EXPECT_FALSE(View->IsEditing());

  // The counterpart: with a real file on disk and the check still on, the same call opens the
  // editor.
  UnicodeString path = WideAppFilePath(L"grid-rename-clip.avi");
  { std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << "x"; }
  Item(1)->SetFilePath(path);
  View->RenameFocusedItem();
  EXPECT_TRUE(View->IsEditing());
  EditorKey(VK_ESCAPE);
  DeleteFileW(path.c_str());
}

// The steps are taken from the system's double-click time, so the test holds for any setting. With
// 500 ms the clicks fall at 100000, 100250 and 100750: the second is too soon, the third comes a
// full double-click time after it and opens the editor.
TEST_F(TGridRenameTest, OnlyASlowSecondClickOnTheCaptionRenames) {
  TImageItem::TickSource = &FakeTicks;
  UINT dbl = GetDoubleClickTime();
  gFakeTicks = 100000;
  Click(CaptionPoint(3));
  EXPECT_EQ(Item(3)->ClickTick(), 100000u);
  gFakeTicks += dbl / 2;
  Click(CaptionPoint(3));
  EXPECT_FALSE(View->IsEditing());
  gFakeTicks += dbl;
  Click(CaptionPoint(3));
  EXPECT_TRUE(View->IsEditing());
  EXPECT_TRUE(Item(3)->IsEditing());
  Item(3)->EndRename();
  // Ending the rename clears the remembered click, so an old click cannot pair with the next one.
  EXPECT_EQ(Item(3)->ClickTick(), 0u);
  // A click on the picture is no caption click.
  gFakeTicks += 10 * dbl;
  Click(Center(4));
  EXPECT_EQ(Item(4)->ClickTick(), 0u);
}

TEST_F(TGridRenameTest, ClicksReachTheViewAsPostedEvents) {
  ClickItem(2);
  EXPECT_EQ(Trail->Clicks, 0) << "posted: after the mouse message";
  // The event arrives only when messages are pumped. Waiting for it here also keeps it apart from
  // the double click that follows.
  EXPECT_TRUE(PumpUntil([&] { return Trail->Clicks == 1; }));
  Mouse(WM_LBUTTONDBLCLK, Center(2), MK_LBUTTON);
  EXPECT_TRUE(PumpUntil([&] { return Trail->DoubleClicks == 1; }));
}

// ---------------------------------------------------------------------------------------
// Hints

TEST_F(TGridRenameTest, HintShowsPathTypeAndRoundedDuration) {
  // Halves round to the even second: 1500 ms and 2500 ms both show 2 seconds. Hours are not
  // wrapped at 24 or cut to two digits, so 360000000 ms shows as 100:00:00.
  struct Case {
    int64_t Ms;
    const wchar_t* Shown;
  } cases[] = {{0, L"00:00:00"},        {1500, L"00:00:02"},      {2500, L"00:00:02"}, {59499, L"00:00:59"},
               {3723000, L"01:02:03"}, {360000000, L"100:00:00"}};
  TImageItem* c = Item(5);
  c->SetFilePath(L"D:\\Media\\beach.mp4");
  c->MediaType = L"MPEG-4";
  for (const Case& k : cases) {
    c->Duration = k.Ms;
    THintInfo info;
    c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.HintStr, UnicodeString(L"D:\\Media\\beach.mp4\n\rType: MPEG-4\n\rDuration: ") + k.Shown) << k.Ms;
  }
}

TEST_F(TGridRenameTest, HintIsLeftAloneWhenOffOrDuringTheRubberBand) {
  TImageItem* c = Item(5);
  c->SetFilePath(L"clip.avi");
  View->SetShowItemHint(false);
  THintInfo info;
  // A marker text: if it survives the message, the cell has not touched the hint.
  info.HintStr = L"kept";
  c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, L"kept");
  View->SetShowItemHint(true);
  // Press and move start a rubber band, and the hint is asked for while it is still active; the
  // release at the end closes it.
  Mouse(WM_LBUTTONDOWN, TPoint{4, 4}, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, TPoint{60, 60}, MK_LBUTTON);
  ASSERT_TRUE(View->IsRubberBandActive());
  c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, L"kept");
  Mouse(WM_LBUTTONUP, TPoint{60, 60});
}

// ---------------------------------------------------------------------------------------
// Drag out

namespace {
// Accepts any drag and records how often something was dropped and which control it came from.
class TDropTarget : public TCustomControl {
  RW_CLASS(TDropTarget, TCustomControl)
public:
  void DragOver(TObject*, int, int, TDragState, bool& Accept) override { Accept = true; }
  void DragDrop(TObject* Source, int, int) override {
    ++Drops;
    From = dynamic_cast<TControl*>(Source);  // the dragged control itself
  }
  int Drops = 0;
  TControl* From = nullptr;
};
}  // namespace
RW_REGISTER(TDropTarget) {}

TEST_F(TGridRenameTest, DraggingTheSelectionOutDropsTheGridAndKeepsTheSelection) {
  auto* target = Create<TDropTarget>(Form);
  target->SetParent(Form);
  target->SetBounds(520, 10, 100, 100);
  Pump();
  View->SelectRange(2, 4);
  View->SetFocusedItem(Item(2));
  // The press lands on a cell inside the selection, which must keep all three cells selected
  // instead of reducing to the pressed one.
  TPoint p = Center(3);
  Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
  // Each axis is measured by itself: (5, 5) is about 7 pixels away and still no drag, while (6, 0)
  // starts one.
  Mouse(WM_MOUSEMOVE, TPoint{p.x + 5, p.y + 5}, MK_LBUTTON);
  EXPECT_FALSE(IsDragging()) << "five pixels are still a click";
  Mouse(WM_MOUSEMOVE, TPoint{p.x + 6, p.y}, MK_LBUTTON);
  ASSERT_TRUE(IsDragging());
  EXPECT_TRUE(View->IsDraggingItems());
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4}));
  // The drag loop's window holds the mouse now (screen coordinates).
  TPoint s = target->ClientToScreen(TPoint{50, 50});
  SetCursorPos(s.x, s.y);
  // The move brings the drag over the target before the release drops there. Both messages carry
  // screen coordinates, unlike those sent by Mouse.
  SendMessageW(DragCaptureWindow(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(s.x, s.y));
  SendMessageW(DragCaptureWindow(), WM_LBUTTONUP, 0, MAKELPARAM(s.x, s.y));
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(target->Drops, 1);
  // The source is the whole view, not the cell that was pressed, so a target has to ask the view
  // for its selected items.
  EXPECT_EQ(target->From, View);
  EXPECT_FALSE(View->IsDraggingItems());
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4}));
  // The press is over: a later move with the button up starts nothing.
  Mouse(WM_MOUSEMOVE, TPoint{p.x + 40, p.y}, 0);
  EXPECT_FALSE(IsDragging());
  Free(target);
}

// Layout, adding and removing cells, and the selection rules of the mouse and the keys.
#include "grid_support.h"

// ---------------------------------------------------------------------------------------
// Geometry

TEST_F(TGridTest, ColumnsComeFromTheWholeWidth) {
  // The count is the width divided by cell plus spacing, rounded down and held to at least 1. At
  // 80 + 10 = 90 a column, 1000 gives 11, 180 gives exactly 2 and 179 drops to 1, while 89 and 40
  // would give 0 and are raised to 1.
  struct Case {
    int Width, Cell, Spacing, Columns;
  } cases[] = {{1000, 80, 10, 11}, {89, 80, 10, 1}, {40, 80, 10, 1}, {180, 80, 10, 2}, {179, 80, 10, 1}};
  for (const Case& c : cases) {
    View->SetWidth(c.Width);
    View->SetRowSpacing(c.Spacing);
    View->SetImageItemWidth(c.Cell);
    EXPECT_EQ(View->Columns(), c.Columns) << c.Width;
  }
}

// With 11 columns, cell i sits in row i / 11 and column i % 11. Cell 1 starts at 10 + 80 + 10 =
// 100, and cell 11 opens row 1 at 10 + 60 + 10 = 80.
TEST_F(TGridTest, CellsSitInRowsWithSpacingAsMargins) {
  View->SetWidth(1000);
  View->SetImageItemHeight(60);
  AddItems(13);
  ASSERT_EQ(View->Columns(), 11);
  EXPECT_EQ(Item(0)->Left(), 10);
  EXPECT_EQ(Item(0)->Top(), 10);
  EXPECT_EQ(Item(1)->Left(), 100);
  EXPECT_EQ(Item(11)->Left(), 10);
  EXPECT_EQ(Item(11)->Top(), 80);
  EXPECT_EQ(Item(12)->Width(), 80);
  EXPECT_EQ(Item(12)->Height(), 60);
  EXPECT_EQ(Item(4)->Editor()->Name(), L"ImageItemEdit4");
}

TEST_F(TGridTest, CellsMakeNoEditorOrWindowUntilARenameStarts) {
  // A library of thousands of cells must not cost a hidden editor window each.
  AddItems(20);
  // Inserting, changing the width and changing a caption all touch existing cells, and none of
  // them may create an editor on the way.
  View->InsertItem(3, NewItem(L"inserted"));
  View->SetWidth(300);
  Item(4)->SetCaption(L"changed");
  Pump();
  // HasEditor has to be asked before Editor(), because Editor() makes the editor on demand and
  // would spoil the check for that cell.
  for (int i = 0; i < View->GetCount(); ++i) EXPECT_FALSE(Item(i)->HasEditor()) << i;
  View->SetFocusedItem(Item(5));
  View->RenameFocusedItem();
  ASSERT_TRUE(View->IsEditing());
  ASSERT_TRUE(Item(5)->HasEditor());
  EXPECT_TRUE(Item(5)->Editor()->HandleAllocated());
  EXPECT_TRUE(IsWindowVisible(Item(5)->Editor()->Handle()));
  EXPECT_FALSE(Item(6)->HasEditor());
  SendMessageW(Item(5)->Editor()->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(View->IsEditing());
  // Asked for, an editor is made without a window.
  EXPECT_FALSE(Item(7)->Editor()->HandleAllocated());
}

// ---------------------------------------------------------------------------------------
// Adding, inserting, deleting

TEST_F(TGridTest, AddingSelectsTheItemAndFocusesOnlyTheFirst) {
  // A null item is refused with -1 and takes no index, so the next cell still gets 0. The focus
  // notification is raised by the second add as well, although the focus stays on cell 0: the
  // count is 2 while FocusedIndex() is unchanged.
  EXPECT_EQ(View->AddItem(nullptr), -1);
  EXPECT_EQ(View->AddItem(NewItem(L"a")), 0);
  EXPECT_EQ(FocusEvents(), 1);
  EXPECT_EQ(FocusedIndex(), 0);
  EXPECT_EQ(View->AddItem(NewItem(L"b")), 1);
  EXPECT_EQ(FocusEvents(), 2);
  EXPECT_EQ(FocusedIndex(), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
}

TEST_F(TGridTest, InsertingBeforeTheFocusMovesItToTheNewCell) {
  AddItems(6);
  View->SetFocusedItem(Item(3));
  // Zeroed because focusing cell 3 may already have counted; what follows must come from the
  // insertion alone.
  FocusEvents() = 0;
  TImageItem* first = NewItem(L"first");
  View->InsertItem(0, first);
  EXPECT_EQ(View->FocusedItem(), first);
  EXPECT_EQ(FocusEvents(), 1);
  EXPECT_EQ(first->GetIndex(), 0);
  EXPECT_EQ(Item(4)->Caption(), L"Clip 3");
  EXPECT_EQ(Item(4)->GetIndex(), 4);
  EXPECT_EQ(Item(1)->Left(), View->RowSpacing() + View->ImageItemWidth() + View->RowSpacing());

  // The other side of the rule: an insertion at 5, behind the focus at 2, neither moves the focus
  // nor raises a notification.
  View->SetFocusedItem(Item(2));
  FocusEvents() = 0;
  View->InsertItem(5, NewItem(L"later"));
  EXPECT_EQ(FocusedIndex(), 2);
  EXPECT_EQ(FocusEvents(), 0);
  // The selection set follows the shifted indexes.
  EXPECT_EQ(View->GetFirstSelected(), Item(0));
  // Adding and inserting both select the new cell, so the 6 original cells and the 2 inserted ones
  // are all selected, at indexes 0 to 7.
  EXPECT_EQ(int(Selected().size()), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Selected()[i], i);
}

TEST_F(TGridTest, DeletingSelectsAndFocusesTheFirstAndScrollsToTheTop) {
  AddItems(200);
  // SelectRange replaces the selection left by adding the cells, which is why the count further
  // down starts from 11 cells and not from 200.
  View->SelectRange(50, 60);
  View->VertScrollBar()->SetPosition(900);
  // Asserted first, since a position that never left 0 would make the later check for 0
  // meaningless.
  ASSERT_EQ(View->VertScrollBar()->Position(), 900);
  FocusEvents() = 0;
  View->DeleteItem(55);
  EXPECT_EQ(View->GetCount(), 199);
  EXPECT_EQ(View->VertScrollBar()->Position(), 0);
  EXPECT_EQ(FocusedIndex(), 0);
  EXPECT_TRUE(Item(0)->IsSelected());
  // One deletion raises two focus notifications, and so does deleting the last remaining cell
  // below. Code that listens to the event must expect it twice.
  EXPECT_EQ(FocusEvents(), 2);
  EXPECT_EQ(Item(0)->Top(), View->ColSpacing());
  // The cells behind the deleted one move down by one index but keep their captions, so the former
  // cell 56 now answers to 55.
  EXPECT_EQ(Item(55)->Caption(), L"Clip 56");
  EXPECT_EQ(Item(55)->GetIndex(), 55);
  EXPECT_EQ(int(Selected().size()), 11);  // 50..60 less one, plus the first

  // With 199 cells the valid indexes are 0 to 198. Both -1 and 199 are out of range and leave the
  // count alone.
  View->DeleteItem(-1);
  View->DeleteItem(199);
  EXPECT_EQ(View->GetCount(), 199);
  while (View->GetCount() > 1) View->DeleteLastItem();
  FocusEvents() = 0;
  // Once the grid is empty there is no first cell to select or focus, so both are null, yet the
  // two notifications still arrive.
  View->DeleteItem(0);
  EXPECT_EQ(View->FocusedItem(), nullptr);
  EXPECT_EQ(FocusEvents(), 2);
  EXPECT_EQ(View->GetFirstSelected(), nullptr);
}

TEST_F(TGridTest, ACellFreedDirectlyLeavesTheGrid) {
  AddItems(3);
  TImageItem* middle = Item(1);
  // The cell is freed without going through DeleteItem, so its destruction has to take it out of
  // the grid's list and selection. The cells behind it close up: the old cell 2 becomes cell 1 and
  // stays selected.
  Free(middle);
  EXPECT_EQ(View->GetCount(), 2);
  EXPECT_EQ(Item(1)->Caption(), L"Clip 2");
  EXPECT_EQ(Item(1)->GetIndex(), 1);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
}

// ---------------------------------------------------------------------------------------
// Mouse selection

TEST_F(TGridTest, PlainClickSelectsOnlyTheCell) {
  AddItems(10);
  ClickItem(4);
  EXPECT_EQ(Selected(), (std::vector<int>{4}));
  EXPECT_EQ(FocusedIndex(), 4);
  EXPECT_GE(FocusEvents(), 1);
  // The release must give the mouse capture back, or later mouse messages would keep going to the
  // grid.
  EXPECT_EQ(GetCapture(), nullptr);
}

// The focused cell is the fixed end of a Shift range, and the focus then goes to the lower end.
// From focus 7, Shift on 12 selects 7 to 12 and the focus stays on 7; Shift on 2 then selects 2 to
// 7, replacing the earlier range, and moves the focus to 2.
TEST_F(TGridTest, ControlTogglesAndShiftSelectsARangeFocusingItsLowerEnd) {
  AddItems(20);
  ClickItem(3);
  ClickItem(7, MK_CONTROL);
  EXPECT_EQ(Selected(), (std::vector<int>{3, 7}));
  ClickItem(3, MK_CONTROL);
  EXPECT_EQ(Selected(), (std::vector<int>{7}));
  EXPECT_EQ(FocusedIndex(), 7);
  ClickItem(12, MK_SHIFT);
  EXPECT_EQ(Selected(), (std::vector<int>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(FocusedIndex(), 7);
  ClickItem(2, MK_SHIFT);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(FocusedIndex(), 2);
}

TEST_F(TGridTest, WithoutMultipleSelectionShiftAndControlOnlyMoveTheFocus) {
  View->SetMultiSelAble(false);
  AddItems(10);
  ClickItem(5);
  FocusEvents() = 0;
  ClickItem(8, MK_SHIFT);
  ClickItem(2, MK_CONTROL);
  // Cell 5 keeps both selection and focus through the two modified clicks, although together they
  // raise two focus notifications.
  EXPECT_EQ(Selected(), (std::vector<int>{5}));
  EXPECT_EQ(FocusedIndex(), 5);
  EXPECT_EQ(FocusEvents(), 2);
}

TEST_F(TGridTest, ClickOnOneOfSeveralSelectedDecidesOnRelease) {
  AddItems(10);
  View->SelectRange(2, 5);
  View->SetFocusedItem(Item(2));
  // Press and release are sent separately because the state between them matters. The press on an
  // already selected cell leaves 2 to 5 selected, and the release reduces them to cell 4.
  Mouse(WM_LBUTTONDOWN, Center(4), MK_LBUTTON);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5}));
  Mouse(WM_LBUTTONUP, Center(4), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{4}));
  EXPECT_EQ(FocusedIndex(), 4);
}

TEST_F(TGridTest, ClickOnEmptySpaceClearsSelectionAndFocus) {
  AddItems(3);
  // The three cells end at x = 270 and y = 70, so this point lies clear of them.
  Click(TPoint{450, 350});
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(View->FocusedItem(), nullptr);
  // With nothing focused a press focuses and adds the cell, leaving the rest; the
  // release then keeps only the pressed one of the several selected.
  Item(0)->SetSelected(true);
  Mouse(WM_LBUTTONDOWN, Center(2), MK_LBUTTON);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
  EXPECT_EQ(FocusedIndex(), 2);
  Mouse(WM_LBUTTONUP, Center(2), 0);
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
}

TEST_F(TGridTest, RubberBandSelectsTheCellsItTouches) {
  AddItems(30);  // 5 columns of 80 + 10 in a 500-pixel view
  ASSERT_EQ(View->Columns(), 5);
  // Cells begin at 10, 10, so 5, 5 is in the margin. The press therefore hits empty space, clears
  // the selection and gives the band its fixed corner.
  TPoint start{5, 5};
  Mouse(WM_LBUTTONDOWN, start, MK_LBUTTON);
  EXPECT_TRUE(Selected().empty());
  FocusEvents() = 0;
  // To the middle of cell 6 (row 1, column 1).
  Mouse(WM_MOUSEMOVE, Center(6), MK_LBUTTON);
  EXPECT_TRUE(View->IsRubberBandActive());
  // The centre of cell 6 is 140, 110, so the band covers 5 to 140 across and 5 to 110 down. That
  // reaches columns 0 and 1 of rows 0 and 1. The focus goes to the lowest touched index, with one
  // notification.
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 5, 6}));
  EXPECT_EQ(FocusedIndex(), 0);
  EXPECT_EQ(FocusEvents(), 1);
  // Back inside the first margin: nothing touched.
  Mouse(WM_MOUSEMOVE, TPoint{8, 8}, MK_LBUTTON);
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(View->FocusedItem(), nullptr);
  // The selection is worked out afresh from the band's present extent, so it can grow again after
  // shrinking to nothing. At 230, 180 it covers three columns of three rows, nine cells, and the
  // release keeps them.
  Mouse(WM_MOUSEMOVE, TPoint{Center(2).x, Center(12).y}, MK_LBUTTON);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 5, 6, 7, 10, 11, 12}));
  Mouse(WM_LBUTTONUP, TPoint{Center(2).x, Center(12).y}, 0);
  EXPECT_FALSE(View->IsRubberBandActive());
  EXPECT_EQ(int(Selected().size()), 9);
}

TEST_F(TGridTest, RubberBandNeedsMultipleSelection) {
  View->SetMultiSelAble(false);
  AddItems(10);
  Mouse(WM_LBUTTONDOWN, TPoint{5, 5}, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, Center(6), MK_LBUTTON);
  // The same gesture as in the test above, but with multiple selection off: the press still clears
  // the selection and the move starts no band.
  EXPECT_FALSE(View->IsRubberBandActive());
  EXPECT_TRUE(Selected().empty());
  Mouse(WM_LBUTTONUP, Center(6), 0);
}

TEST_F(TGridTest, RightClickRules) {
  AddItems(10);
  View->SelectRange(1, 3);
  View->SetFocusedItem(Item(1));
  // Sent without a press, because the rules run on the release. A selected cell keeps the whole
  // selection and only takes the focus, an unselected one becomes the sole selection, and empty
  // space clears both.
  Mouse(WM_RBUTTONUP, Center(2));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(FocusedIndex(), 2);
  Mouse(WM_RBUTTONUP, Center(7));
  EXPECT_EQ(Selected(), (std::vector<int>{7}));
  EXPECT_EQ(FocusedIndex(), 7);
  Mouse(WM_RBUTTONUP, TPoint{450, 350});
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(View->FocusedItem(), nullptr);
}

TEST_F(TGridTest, SelectAllAndClearSelection) {
  AddItems(12);
  // Without a focused cell, SelectAll has to choose one; it takes the first and raises a single
  // notification.
  View->SetFocusedItem(nullptr);
  View->VertScrollBar()->SetPosition(40);
  FocusEvents() = 0;
  View->SelectAll();
  EXPECT_EQ(int(Selected().size()), 12);
  EXPECT_EQ(FocusedIndex(), 0);
  EXPECT_EQ(View->VertScrollBar()->Position(), 0);
  EXPECT_EQ(FocusEvents(), 1);
  View->ClearSelection();
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(View->FocusedItem(), nullptr);
  EXPECT_EQ(FocusEvents(), 2);
}

// ---------------------------------------------------------------------------------------
// Keyboard

TEST_F(TGridTest, CtrlASelectsAllOnlyWithMultipleSelection) {
  AddItems(6);
  View->SelectRange(2, 2);
  HoldKeys(false, true);
  Key(WM_KEYDOWN, 'A');
  EXPECT_EQ(int(Selected().size()), 6);
  // Each condition is taken away in turn. Ctrl stays held while multiple selection is off, then
  // multiple selection is back on with Ctrl released, and in both cases cell 2 must stay the only
  // one selected.
  View->SelectRange(2, 2);
  View->SetMultiSelAble(false);
  Key(WM_KEYDOWN, 'A');
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
  HoldKeys(false, false);
  View->SetMultiSelAble(true);
  Key(WM_KEYDOWN, 'A');
  EXPECT_EQ(Selected(), (std::vector<int>{2}));
}

TEST_F(TGridTest, ArrowsMoveTheFocusOnReleaseAndStopAtTheEdges) {
  AddItems(12);  // 5 columns: rows 0-4, 5-9, 10-11
  struct Case {
    int From;
    WORD Vk;
    int To;
  } cases[] = {
      {0, VK_LEFT, 0},   {3, VK_LEFT, 2},   {11, VK_RIGHT, 11}, {4, VK_RIGHT, 5}, {3, VK_UP, 3},
      {7, VK_UP, 2},     {7, VK_DOWN, 7},   {6, VK_DOWN, 11},   {11, VK_UP, 6},  {0, VK_DOWN, 5},
  };
  // The steps are 1 for left and right and 5 for up and down, and a target outside 0 to 11 is
  // refused. So right from 4 wraps to 5 in the next row, down from 6 reaches 11, and down from 7
  // would be 12 and stays put.
  for (const Case& c : cases) {
    View->SelectRange(0, 11);
    // Set after SelectRange, so that the starting focus is the case's own whatever the range
    // selection did to it.
    View->SetFocusedItem(Item(c.From));
    Key(WM_KEYDOWN, c.Vk);
    EXPECT_EQ(FocusedIndex(), c.From) << "moves only on release";
    FocusEvents() = 0;
    Key(WM_KEYUP, c.Vk);
    EXPECT_EQ(FocusedIndex(), c.To) << c.From << " key " << c.Vk;
    // Every other cell is deselected, moved or not.
    EXPECT_EQ(Selected(), (std::vector<int>{c.To})) << c.From << " key " << c.Vk;
    EXPECT_EQ(FocusEvents(), c.From == c.To ? 0 : 1);
  }
}

TEST_F(TGridTest, ArrowDownPastTheBottomScrollsByOneCell) {
  AddItems(40);  // 8 rows of 70 pixels in a 400-pixel view
  View->SetFocusedItem(Item(22));
  View->SelectRange(22, 22);
  ASSERT_EQ(View->VertScrollBar()->Position(), 0);
  Key(WM_KEYDOWN, VK_DOWN);
  Key(WM_KEYUP, VK_DOWN);
  ASSERT_EQ(FocusedIndex(), 27);  // top 360 > 400 - 60
  // Cell 27 in row 5 would end at 360 + 60 = 420, below the 400-pixel view. The grid scrolls by
  // one cell height, 60, not by the 70-pixel row step, which brings the top to 300.
  EXPECT_EQ(View->VertScrollBar()->Position(), 60);
  EXPECT_EQ(Item(27)->Top(), 300);
  // The release alone moves the focus, so no key-down is needed: 27, 22, 17, 12, 7, 2. At position
  // 60 cell 7 still starts at 20, but cell 2 would start at -50, so the view has to scroll back.
  Key(WM_KEYUP, VK_UP);
  Key(WM_KEYUP, VK_UP);
  Key(WM_KEYUP, VK_UP);
  Key(WM_KEYUP, VK_UP);
  Key(WM_KEYUP, VK_UP);
  EXPECT_EQ(FocusedIndex(), 2);
  EXPECT_EQ(View->VertScrollBar()->Position(), 0);
}

// ---------------------------------------------------------------------------------------
// Scrolling

TEST_F(TGridTest, WheelAndPageScrollMoveEveryCell) {
  AddItems(300);
  int top = Item(150)->Top();
  // The wheel delta is the signed high word of wParam, and a negative one scrolls down. One notch
  // is 50 pixels.
  SendMessageW(View->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
  EXPECT_EQ(View->VertScrollBar()->Position(), 50);
  EXPECT_EQ(Item(150)->Top(), top - 50);
  SendMessageW(View->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  // The second notch up would give -50 and is held at 0.
  SendMessageW(View->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(View->VertScrollBar()->Position(), 0);
  SendMessageW(View->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  int page = View->ClientHeight();
  EXPECT_EQ(View->VertScrollBar()->Position(), page);
  EXPECT_EQ(Item(150)->Top(), top - page);
  // Cell 299 is in row 59, since 299 / 5 = 59, and each row takes 70 pixels.
  EXPECT_EQ(Item(299)->Top(), View->ColSpacing() + 59 * 70 - page);
  // The cell under a point is found after the scroll.
  TPoint p = Center(150);
  EXPECT_EQ(View->ItemAt(TPoint{p.x, p.y}), Item(150));
  SendMessageW(View->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(View->VertScrollBar()->Position(), View->VertScrollBar()->Range() - page);
  EXPECT_EQ(Item(299)->Top() + 60, page);  // the range ends at the last cell's bottom
  // A click must reach the right cell at the far end too. Cell 297 is in the last row, which is in
  // view once scrolled to the bottom.
  ClickItem(297);
  EXPECT_EQ(Selected(), (std::vector<int>{297}));
}

TEST_F(TGridTest, CellsNeverAddedGoWithTheGrid) {
  AddItems(2);
  // Made but not handed to AddItem, so the count stays at 2. The grid still owns them and has to
  // free them along with its added cells.
  NewItem(L"never added");
  NewItem(L"nor this");
  EXPECT_EQ(View->GetCount(), 2);
  Free(View);  // frees the loose cells and their editors without touching freed ones
  View = nullptr;
}

TEST_F(TGridTest, ArrowsThroughTheMessageLoopStayWithTheGrid) {
  // A second control that can take the focus; without one the form would have nowhere to move it
  // and the check would prove nothing.
  auto* other = Create<TCustomEdit>(Form);
  other->SetParent(Form);
  other->SetBounds(520, 200, 100, 22);
  AddItems(10);
  View->SetFocus();
  Pump();
  ASSERT_TRUE(View->Focused());
  View->SelectRange(2, 2);
  View->SetFocusedItem(Item(2));
  // Posted, not sent, because a sent message goes straight to the window procedure and skips the
  // message loop, where a form may claim arrow keys for moving between controls.
  PostMessageW(View->Handle(), WM_KEYDOWN, VK_RIGHT, 1);
  PostMessageW(View->Handle(), WM_KEYUP, VK_RIGHT, 0xC0000001);
  EXPECT_TRUE(PumpUntil([&] { return FocusedIndex() == 3; }));
  EXPECT_TRUE(View->Focused()) << "the form did not move the focus on to the next control";
  Free(other);
}

TEST_F(TGridTest, TheCellUnderThePointerIsHot) {
  AddItems(400);
  SendMessageW(View->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  // Finds the first cell that starts inside the view after the scroll. Zero can stand for "not
  // found yet" because cell 0 has been scrolled above the view. With a 400-pixel page, row 6
  // starts at 10 + 420 - 400 = 30, so a is 30 and b is its neighbour 31.
  int a = 0, b = 0;
  for (int i = 0; i < View->GetCount(); ++i)
    if (Item(i)->Top() > 0 && !a) a = i;
  b = a + 1;
  Mouse(WM_MOUSEMOVE, Center(a));
  EXPECT_TRUE(Item(a)->IsHot());
  Mouse(WM_MOUSEMOVE, Center(b));
  EXPECT_TRUE(Item(b)->IsHot());
  EXPECT_FALSE(Item(a)->IsHot());
  // Counted over all cells, so a cell left hot by an earlier move would show up as well.
  int hot = 0;
  for (TImageItem* c : View->Items()) hot += c->IsHot();
  EXPECT_EQ(hot, 1);
  Mouse(WM_MOUSEMOVE, TPoint{View->ClientWidth() - 3, 3});
  SendMessageW(View->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(Item(b)->IsHot());
}

// The profile picker on a test form with the shipped catalogue (and a small file of user
// formats): layout and hit tests, opening with the mouse, hover, keys at the edges, the
// recent list, deleting, reloading and where the pane opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "Langs.h"
#include "ProfilePicker.h"
#include "SkinForm.h"
#include "WideFileUtils.h"
#include "rw_png.h"
#include "rw_test.h"
#include "rw_skin_test.h"
#include "ve_entry.h"

namespace {

// The tests open a TOvProfileEdit's TProfilePane and pick, refuse, delete and reload formats in
// it, partly with real mouse and key input and partly by direct calls. One form serves the whole
// PickerTest suite, while each test gets a new edit, a new event recorder and freshly loaded
// lists, so choices and recent entries do not carry over. Positions come from the pane's own
// rectangles and go through ClientToScreen before a click. Real input arrives through the message
// queue, so its effects are awaited with PumpUntil. The last test builds an edit from a form file
// instead.
const char kUserFormats[] = R"(<Formats>
  <FormatInfo id="501" FourCC="MP4"><name>My phone</name><description>Small MP4 for my phone</description>
    <EncParam><VideoEncoder>H264</VideoEncoder><AudioEncoder>AAC</AudioEncoder></EncParam></FormatInfo>
  <FormatInfo id="502" FourCC="MP4"><name>My tablet</name>
    <EncParam><VideoEncoder>H264</VideoEncoder><AudioEncoder>AAC</AudioEncoder></EncParam></FormatInfo>
  <FormatInfo id="503" FourCC="XYZ"><name>Nobody writes this</name></FormatInfo>
</Formats>)";

// GetTempPathW answers a path that ends in a backslash, so the name is simply appended. The stream
// is a temporary that closes at the end of its statement, so the file is complete before the path
// is returned.
std::wstring TempFile(const wchar_t* Name, const char* Text) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + Name;
  std::ofstream(path.c_str(), std::ios::binary) << Text;
  return path;
}

// Records what the edit reports, so that a test can tell a choice that was made from one that was
// refused.
struct TPickerEvents : TObject {
  RW_CLASS(TPickerEvents, TObject)
  int Chosen = 0, Changes = 0;
  // Kept only to compare addresses: the item is freed after the event, so these pointers must not
  // be read through later.
  std::vector<TProfileItem*> Deleted;
  bool Veto = false;
  void Selected(TObject*) { ++Chosen; }
  void Changed(TObject*) { ++Changes; }
  void Delete(TObject*, TProfileCategory*, TProfileItem* Item) { Deleted.push_back(Item); }
  // Allow is written on every call, so clearing Veto is enough to let choices through again.
  void CanChange(TObject*, TProfileItem*, bool& Allow) { Allow = !Veto; }
};
RW_REGISTER(TPickerEvents) {}

class TPickerForm : public TSkinForm {
  RW_CLASS(TPickerForm, TSkinForm)
};
RW_REGISTER(TPickerForm) {}

// The result is in the same coordinates as R. A rectangle of the pane gives client coordinates,
// which need ClientToScreen before a click.
TPoint Center(const TRect& R) { return TPoint{(R.left + R.right) / 2, (R.top + R.bottom) / 2}; }

class PickerTest : public ::testing::Test {
protected:
  // Creating and showing a window is done once for the suite. Tests that move the form must put it
  // back.
  static void SetUpTestSuite() {
    Form = CreateNew<TPickerForm>(nullptr);
    // Without the animation the form is in its final state as soon as it is shown, so pointer
    // positions are right from the start.
    Form->SetShowAnimate(false);
    Form->SetBounds(40, 40, 520, 200);
    Form->Show();
    Pump();
  }
  static void TearDownTestSuite() {
    Free(Form);
    Form = nullptr;
  }

  // The recorder is created before the edit that is bound to it, and the lists are loaded last,
  // after the image skins are set. The form then comes to the front, because real clicks go to
  // whatever window is on top.
  void SetUp() override {
    Events = Create<TPickerEvents>();
    Edit = Create<TOvProfileEdit>(Form);
    Edit->SetParent(Form);
    Edit->SetSkinName(L"ComboBox");
    Edit->SetBounds(20, 20, 300, 24);
    Edit->SetPopupDirection(wpdDown);
    Edit->OnSelectItem = Bind(Events, &TPickerEvents::Selected);
    Edit->OnProfileChange = Bind(Events, &TPickerEvents::Changed);
    Edit->OnDeleteItem = Bind(Events, &TPickerEvents::Delete);
    Edit->OnCanChange = Bind(Events, &TPickerEvents::CanChange);
    // Borrowed from the edit: the fixture never frees the pane itself.
    Pane = Edit->Pane();
    Pane->SetCateImagesSkin(L"ProfileMenuIcons");
    Pane->SetItemImagesSkin(L"ProfileIcons");
    UserFile = TempFile(L"picker-user-formats.dat", kUserFormats);
    Load();
    Form->BringToFront();
    SetForegroundWindow(Form->Handle());
    Pump();
  }
  // An open pane is closed first, and the edit goes before the recorder that its handlers point
  // to. The pointer is parked in the corner so that it hovers over nothing in the next test.
  void TearDown() override {
    if (Pane->IsOpen()) Pane->ClosePane();
    Free(Edit);
    Free(Events);
    DeleteFileW(UserFile.c_str());
    SetCursorPos(1, 1);
    Pump();
  }

  // Also called in the middle of a test to reload. The built-in catalogue and the user formats are
  // loaded in one call.
  void Load() {
    Pane->LoadProfileFiles(WideAppFilePath(ProfileFileName), WideAppFilePath(FormatFileName), UserFile);
  }
  int CategoryIndex(uint8_t Type) { return Pane->CateList()->IndexOfType(Type); }
  TProfileCategory* Category(uint8_t Type) { return Pane->CateList()->Items(CategoryIndex(Type)); }
  TProfileCategory* Recent() { return Category(pctRecent); }
  // Works out a row from the column's top and the common row height. At a height of 26, row 2
  // covers 52 to 78 below the top. It does not allow for a scrolled column.
  TRect CategoryRow(int Index) {
    const TRect c = Pane->CategoryRect();
    const int h = Pane->CategoryRowHeight();
    return TRect{c.left, c.top + Index * h, c.right, c.top + (Index + 1) * h};
  }
  void OpenWithMouse() {
    ClickScreen(CentreOf(Edit));
    // A failed ASSERT here leaves only this helper, so the calling test still runs on.
    ASSERT_TRUE(PumpUntil([&] { return Pane->IsOpen(); }));
    // Away from the pane, so that no hover changes what the test sets up.
    SetCursorPos(1, 1);
    Pump();
  }
  // Chooses item Index of the open category with the keys, as a user does.
  void ChooseWithKeys(int Index) {
    // A successful choice closes the pane, so it is opened again when needed. The hot item is set
    // after that, since Return acts on the hot item.
    if (!Pane->IsOpen()) Edit->DropDown();
    Pane->SetHotItem(Index);
    Pane->PaneKeyDown(VK_RETURN);
  }
  // Every item a category refers to is alive in one of the pane's lists.
  void ExpectNoStaleItems() {
    for (int i = 0; i < Pane->CateList()->Count(); ++i) {
      TProfileCategory* c = Pane->CateList()->Items(i);
      for (int k = 0; k < c->Items->Count(); ++k) {
        TProfileItem* it = c->Items->Items(k);
        EXPECT_TRUE(Pane->FormatItems()->IndexOf(it) >= 0 || Pane->UserItems()->IndexOf(it) >= 0)
            << "category " << i << " entry " << k;
      }
    }
  }

  static TPickerForm* Form;
  TPickerEvents* Events = nullptr;
  TOvProfileEdit* Edit = nullptr;
  TProfilePane* Pane = nullptr;
  std::wstring UserFile;
};

TPickerForm* PickerTest::Form = nullptr;

}  // namespace

TEST_F(PickerTest, TheLayoutFollowsTheLabelsAndHitTestsFindRowsAndItems) {
  ASSERT_TRUE(Pane->HandleAllocated());
  // Later expectations count on these six categories, all of them visible without scrolling.
  ASSERT_EQ(Pane->CateList()->Count(), 6);
  EXPECT_GE(Pane->CategoryRowHeight(), 16 + 10) << "the tallest label (the icon) plus the spacing";
  EXPECT_GE(Pane->Height(), 212);
  EXPECT_LE(Pane->Width(), 640);
  const TRect col = Pane->CategoryRect(), items = Pane->ItemsRect();
  EXPECT_EQ(col.left, 4);
  EXPECT_EQ(items.left, Pane->CategoryColumnWidth() + 4);
  EXPECT_EQ(Pane->VisibleCategoryRows(), 6);
  // Users see a format's row with its icon, bold name and wrapped description.
  Pane->SetCurrentCategory(CategoryIndex(pctAll));
  TProfileCategory* all = Pane->OpenCategory();
  // With the category column shown, the all-formats list holds the built-in formats only. The form
  // file test at the end shows the other case.
  ASSERT_EQ(all->Items->Count(), Pane->FormatItems()->Count());
  EXPECT_GT(Pane->ContentHeight(), items.bottom - items.top) << "the all-formats list scrolls";
  // An item keeps a separate layout for each category type, so the one read must belong to the
  // category that is open.
  const TProfileItemLayout& l = all->Items->Items(0)->Layouts[pctAll];
  EXPECT_GT(l.TitleHeight, 0);
  // The 35 pixel icon plus a spacing of 6 above and below gives at least 47.
  EXPECT_GE(l.Height, 35 + 2 * 6);

  // The last two points lie outside the pane on the left and in the gap just right of the category
  // column.
  struct Case {
    TPoint At;
    int Answer, HotCategory, HotItem;
  } cases[] = {
      {Center(CategoryRow(2)), phtCategory, 2, -1},
      {Center(Pane->ItemRect(0)), phtItem, -1, 0},
      {Center(Pane->ItemRect(2)), phtItem, -1, 2},
      {TPoint{-5, 10}, phtNone, -1, -1},
      {TPoint{col.right + 1, 1}, phtPane, -1, -1},
  };
  for (const Case& c : cases) {
    // Packs the point into one number for the failure message: 30, 65 becomes 300065.
    SCOPED_TRACE(c.At.x * 10000 + c.At.y);
    const int before = Pane->HotCategory();
    EXPECT_EQ(Pane->PaneHitTest(c.At.x, c.At.y, true), c.Answer);
    // Here -1 means unchanged. Only a hit on a category row moves the hot category, so after the
    // first case it stays 2, whereas the hot item is cleared by every miss.
    EXPECT_EQ(Pane->HotCategory(), c.HotCategory >= 0 ? c.HotCategory : before);
    EXPECT_EQ(Pane->HotItem(), c.HotItem);
  }
  // The large-icon grid: cells of icon + 2 spacings, numbered by rows.
  Pane->SetViewStyle(vsLargeIcon);
  const TRect a = Pane->ItemsRect();
  const int w = 35 + 12, cols = (a.right - a.left) / w;
  ASSERT_GT(cols, 1);
  // Item cols + 1 is the second cell of the second row, so its left edge is one cell, 47 pixels,
  // from the start. Numbering by columns would put it elsewhere.
  const TRect second = Pane->ItemRect(cols + 1);
  EXPECT_EQ(second.left, a.left + w);
  EXPECT_EQ(Pane->PaneHitTest(second.left + 2, second.top + 2, true), phtItem);
  EXPECT_EQ(Pane->HotItem(), cols + 1);
}

TEST_F(PickerTest, AClickOpensThePaneUnderTheEditAndAClickOutsideClosesIt) {
  OpenWithMouse();
  const TRect er = Edit->BoundsRect();
  // The edit's bottom left corner in screen coordinates, which the pane's top left corner must
  // meet exactly.
  const TPoint below = Edit->Parent()->ClientToScreen(TPoint{er.left, er.bottom});
  RECT pr;
  GetWindowRect(Pane->Handle(), &pr);
  EXPECT_EQ(pr.left, below.x);
  EXPECT_EQ(pr.top, below.y);
  // The pane holds the mouse capture while it is open. This is how it gets to see the click
  // outside its own window, further down.
  EXPECT_EQ(GetCapture(), Pane->Handle());
  EXPECT_TRUE(GetWindowLongW(Pane->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  ClickScreen(TPoint{pr.right + 30, pr.bottom + 30});
  EXPECT_TRUE(PumpUntil([&] { return !Pane->IsOpen(); }));
  EXPECT_FALSE(IsWindowVisible(Pane->Handle()));
}

TEST_F(PickerTest, HoverOpensACategoryAfterAPauseAndAClickAtOnce) {
  OpenWithMouse();
  const int video = Pane->CateList()->IndexOfId(1), web = Pane->CateList()->IndexOfId(3);
  Pane->SetCurrentCategory(video);
  MovePointer(Pane->ClientToScreen(Center(CategoryRow(web))));
  EXPECT_TRUE(PumpUntil([&] { return Pane->HotCategory() == web; }));
  // The hot row changes at once while the open category waits, so this has to be checked right
  // after the hot row is seen.
  EXPECT_EQ(Pane->CurrentCategory(), video) << "not before the pause";
  EXPECT_TRUE(PumpUntil([&] { return Pane->CurrentCategory() == web; }, 3000));
  // Over the items the open category stays highlighted.
  MovePointer(Pane->ClientToScreen(Center(Pane->ItemRect(0))));
  EXPECT_TRUE(PumpUntil([&] { return Pane->HotItem() == 0; }));
  EXPECT_EQ(Pane->HotCategory(), web);
  ClickScreen(Pane->ClientToScreen(Center(CategoryRow(video))));
  // The limit is 200 ms, against 3000 for the hover above: a click opens the category without
  // waiting for the pause.
  EXPECT_TRUE(PumpUntil([&] { return Pane->CurrentCategory() == video; }, 200));
  EXPECT_TRUE(Pane->IsOpen());
  // A click on a format chooses it and closes the pane.
  ClickScreen(Pane->ClientToScreen(Center(Pane->ItemRect(1))));
  EXPECT_TRUE(PumpUntil([&] { return !Pane->IsOpen(); }));
  EXPECT_EQ(Events->Chosen, 1);
  EXPECT_EQ(Edit->Text(), Pane->GetSelectedProfile()->Name);
  EXPECT_EQ(Pane->GetSelectedProfile(), Category(pctNormal)->Items->Items(1));
}

TEST_F(PickerTest, KeysStopAtTheEdges) {
  Edit->DropDown();
  Pane->SetCurrentCategory(0);
  // Without a hot item Up and Down walk the categories and stop at both ends.
  Pane->PaneKeyDown(VK_UP);
  EXPECT_EQ(Pane->CurrentCategory(), 0);
  // Ten presses are more than the six categories, so the surplus ones test the lower end.
  for (int i = 0; i < 10; ++i) Pane->PaneKeyDown(VK_DOWN);
  EXPECT_EQ(Pane->CurrentCategory(), Pane->CateList()->Count() - 1);
  Pane->SetCurrentCategory(CategoryIndex(pctAll));
  Pane->PaneKeyDown(VK_RIGHT);
  EXPECT_EQ(Pane->HotItem(), 0);
  Pane->PaneKeyDown(VK_UP);
  EXPECT_EQ(Pane->HotItem(), 0) << "no wrap";
  const int last = Pane->OpenCategory()->Items->Count() - 1;
  // The hot item starts at 0, so the first presses reach the last item and the five extra ones
  // must leave it there.
  for (int i = 0; i < last + 5; ++i) Pane->PaneKeyDown(VK_DOWN);
  EXPECT_EQ(Pane->HotItem(), last);
  // The last item is scrolled fully into view.
  const TRect r = Pane->ItemRect(last), a = Pane->ItemsRect();
  // Both edges are checked, since a row that is only partly in view would pass one of them.
  EXPECT_LE(r.bottom, a.bottom);
  EXPECT_GE(r.top, a.top);
  EXPECT_GT(Pane->ItemScrollY(), 0);
  // Left goes back from the items to the categories, which shows as no hot item.
  Pane->PaneKeyDown(VK_LEFT);
  EXPECT_EQ(Pane->HotItem(), -1);
  Pane->PaneKeyDown(VK_ESCAPE);
  EXPECT_FALSE(Pane->IsOpen());
  // Walking the lists and closing with Escape reports no choice.
  EXPECT_EQ(Events->Chosen, 0);
}

TEST_F(PickerTest, TheEditHandsItsKeysToThePane) {
  Edit->SetFocus();
  Pump();
  // The keys go to the focused edit as real input, not to PaneKeyDown, so this covers the way from
  // the edit to the pane.
  const auto key = [&](WORD Key) {
    SendKey(Key);
    Pump();
  };
  // Return has two meanings: on a closed pane it opens it, and below, with a hot item, it chooses.
  key(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return Pane->IsOpen(); }));
  Pane->SetCurrentCategory(CategoryIndex(pctAll));
  key(VK_RIGHT);
  key(VK_DOWN);
  // Right makes item 0 hot and Down moves on to item 1.
  EXPECT_TRUE(PumpUntil([&] { return Pane->HotItem() == 1; }));
  key(VK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return !Pane->IsOpen(); }));
  EXPECT_EQ(Events->Chosen, 1);
  EXPECT_EQ(Pane->GetSelectedProfile(), Pane->OpenCategory()->Items->Items(1));
  EXPECT_EQ(Edit->Text(), Pane->GetSelectedProfile()->Name);
}

TEST_F(PickerTest, AChoiceGoesToTheFrontOfTheRecentListWhichKeepsTen) {
  Edit->DropDown();
  Pane->SetCurrentCategory(CategoryIndex(pctAll));
  TProfileItemList* all = Pane->OpenCategory()->Items;
  // The eleven distinct choices below need indexes 0 to 10.
  ASSERT_GE(all->Count(), 12);
  // Choosing 3, then 5, then 3 gives 3, then 5 3, then 3 5: an entry already in the list moves to
  // the front and is not doubled. Choosing the front one again changes nothing.
  struct Step {
    int Choose;
    std::vector<int> Want;  // the recent list, as indexes of the all-formats list
  } steps[] = {
      {3, {3}}, {5, {5, 3}}, {3, {3, 5}}, {3, {3, 5}},
  };
  for (const Step& s : steps) {
    ChooseWithKeys(s.Choose);
    // The choice closed the pane, so it is reopened and the all-formats category set again before
    // the next index is used.
    Edit->DropDown();
    Pane->SetCurrentCategory(CategoryIndex(pctAll));
    std::vector<int> got;
    // Turns the item pointers into positions in the all-formats list, so that they can be compared
    // with Want.
    for (int i = 0; i < Recent()->Items->Count(); ++i) got.push_back(all->IndexOf(Recent()->Items->Items(i)));
    EXPECT_EQ(got, s.Want) << "after choosing " << s.Choose;
  }
  // Eleven distinct choices: the oldest drops out.
  for (int i = 0; i < 11; ++i) {
    ChooseWithKeys(i);
    Edit->DropDown();
    Pane->SetCurrentCategory(CategoryIndex(pctAll));
  }
  // Choices 0 to 10 leave 10, 9 and so on down to 1. Item 0 falls off the end, and the earlier 3
  // and 5 have moved up instead of taking extra places.
  ASSERT_EQ(Recent()->Items->Count(), TProfilePane::kRecentLimit);
  EXPECT_EQ(Recent()->Items->Items(0), all->Items(10));
  EXPECT_EQ(Recent()->Items->Items(9), all->Items(1));
  EXPECT_EQ(Recent()->Items->IndexOf(all->Items(0)), -1);
  // Choosing from the recent list keeps its place selected.
  Pane->SetCurrentCategory(CategoryIndex(pctRecent));
  ChooseWithKeys(4);
  // The recent list read 10, 9, 8, 7, 6, so its index 4 is item 6. The list is reordered under the
  // selection, which must follow the item to index 0.
  EXPECT_EQ(Recent()->Items->Items(0), all->Items(6));
  EXPECT_EQ(Pane->SelectedIndex(), 0);
}

TEST_F(PickerTest, ADisabledOrRefusedFormatIsNotChosen) {
  Edit->DropDown();
  Pane->SetCurrentCategory(CategoryIndex(pctCustom));
  TProfileItemList* custom = Pane->OpenCategory()->Items;
  // The three user formats in file order: two use MP4, and the third has a container name that
  // leaves it disabled.
  ASSERT_EQ(custom->Count(), 3);
  EXPECT_TRUE(custom->Items(0)->Enabled);
  EXPECT_FALSE(custom->Items(2)->Enabled) << "a container the engine does not write";
  ChooseWithKeys(2);
  EXPECT_EQ(Events->Chosen, 0);
  // The identifier is still 0, so the refused Return selected nothing.
  EXPECT_EQ(Pane->SelectedID(), 0);
  // The item clicked next is enabled, so only the handler's answer stands in the way.
  Events->Veto = true;
  Edit->DropDown();
  ClickScreen(Pane->ClientToScreen(Center(Pane->ItemRect(0))));
  Pump();
  EXPECT_TRUE(PumpUntil([&] { return Pane->HotItem() == 0; }));
  EXPECT_TRUE(Pane->IsOpen()) << "a refused choice keeps the pane open";
  EXPECT_EQ(Events->Chosen, 0);
  Events->Veto = false;
  ChooseWithKeys(0);
  EXPECT_EQ(Events->Chosen, 1);
  // The same item that was refused is accepted once the veto is lifted, which shows that the
  // refusal left nothing behind.
  EXPECT_EQ(Pane->SelectedID(), 501);
}

TEST_F(PickerTest, DeletingACustomFormatThatIsAlsoRecentTakesItOutEverywhere) {
  Edit->DropDown();
  Pane->SetCurrentCategory(CategoryIndex(pctCustom));
  ChooseWithKeys(0);  // "My phone": now recent and selected
  Edit->DropDown();
  Pane->SetCurrentCategory(CategoryIndex(pctCustom));
  // The pointer is taken before the delete and afterwards only compared.
  TProfileItem* phone = Pane->OpenCategory()->Items->Items(0);
  ASSERT_EQ(Recent()->Items->IndexOf(phone), 0);
  ASSERT_EQ(Pane->SelectedIndex(), 0);
  // The delete button shows on the hot row; a click on it deletes.
  Pane->SetHotItem(0);
  ASSERT_TRUE(Pane->DeleteButton()->Visible());
  // The button's rectangle is in the pane's client coordinates, since the button sits on the pane.
  const TRect b = Pane->DeleteButton()->BoundsRect();
  ClickScreen(Pane->ClientToScreen(Center(b)));
  ASSERT_TRUE(PumpUntil([&] { return Events->Deleted.size() == 1; }));
  EXPECT_EQ(Events->Deleted[0], phone);
  EXPECT_TRUE(Pane->IsOpen());
  EXPECT_EQ(Pane->UserItems()->Count(), 2);
  // The deleted format was the only recent one, so the list must be empty. A leftover entry would
  // point to freed memory.
  EXPECT_EQ(Recent()->Items->Count(), 0);
  ExpectNoStaleItems();
  EXPECT_EQ(Pane->SelectedID(), 502) << "the next one of the category";
  // The recent list paints without the freed format.
  Pane->SetCurrentCategory(CategoryIndex(pctRecent));
  Pane->Repaint();
  // Emptying the category selects the first built-in format.
  Pane->SetCurrentCategory(CategoryIndex(pctCustom));
  // Index 0 is used both times because the list shrinks from two to one to none. Selecting the
  // item first means that each delete also has to find a new selection.
  for (int i = 0; i < 2; ++i) {
    Pane->SetSelectedIndex(0);
    Pane->SetHotItem(0);
    Pane->DeleteHotItem();
  }
  EXPECT_EQ(Pane->UserItems()->Count(), 0);
  EXPECT_EQ(Pane->SelectedID(), Pane->FormatItems()->Items(0)->EffectiveId());
  // A recent entry that is deleted stays in its own list.
  TProfileItem* first = Pane->FormatItems()->Items(0);
  Pane->AddToRecent(first);
  Pane->SetCurrentCategory(CategoryIndex(pctRecent));
  Pane->SetHotItem(0);
  Pane->DeleteHotItem();
  // Deleting in the recent category only removes the reference. The format itself stays first in
  // the built-in list.
  EXPECT_EQ(Recent()->Items->Count(), 0);
  EXPECT_EQ(Pane->FormatItems()->IndexOf(first), 0);
}

TEST_F(PickerTest, AReloadEmptiesEveryCategorySoNoneKeepsFreedItems) {
  Edit->DropDown();
  Pane->SetCurrentCategory(CategoryIndex(pctAll));
  ChooseWithKeys(2);
  Pane->SetCurrentCategory(CategoryIndex(pctCustom));
  ChooseWithKeys(1);
  // One entry comes from the built-in formats and one from the user's, so the reload frees items
  // of both kinds that the recent list refers to.
  ASSERT_EQ(Recent()->Items->Count(), 2);
  // The open category is another one: the reload must not leave the others behind.
  Pane->SetCurrentCategory(CategoryIndex(pctNormal));
  Load();
  EXPECT_EQ(Recent()->Items->Count(), 0);
  // The two categories are filled again from the new lists before the check, which would otherwise
  // look at empty ones.
  for (uint8_t t : {pctAll, pctCustom}) {
    Category(t)->FillItems();
  }
  ExpectNoStaleItems();
  // Each list is now reloaded directly, without the pane's own load call, and the categories must
  // not keep the old items then either.
  Pane->FormatItems()->LoadFromFile(WideAppFilePath(FormatFileName), true);
  ExpectNoStaleItems();
  Pane->UserItems()->LoadFromFile(UserFile, true);
  ExpectNoStaleItems();
}

TEST_F(PickerTest, TheWheelScrollsTheItemsUnderIt) {
  OpenWithMouse();
  Pane->SetCurrentCategory(CategoryIndex(pctAll));
  const TPoint over = Pane->ClientToScreen(Center(Pane->ItemsRect()));
  // The wheel is tested by pointer position, so the pointer has to rest over the items before the
  // input is sent.
  SetCursorPos(over.x, over.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  // A negative delta turns the wheel towards the user and scrolls down. The field is unsigned,
  // hence the cast. One notch moves 120 pixels.
  in.mi.mouseData = DWORD(-WHEEL_DELTA);
  SendInput(1, &in, sizeof(INPUT));
  EXPECT_TRUE(PumpUntil([&] { return Pane->ItemScrollY() == 120; }));
  // Two notches up from 120 would end at -120, so reaching 0 shows that the scroll stops at the
  // top.
  in.mi.mouseData = DWORD(2 * WHEEL_DELTA);
  SendInput(1, &in, sizeof(INPUT));
  EXPECT_TRUE(PumpUntil([&] { return Pane->ItemScrollY() == 0; }));
  EXPECT_TRUE(Pane->IsOpen());
  // The scroll bar's down arrow takes its press while the pane holds the mouse: one line.
  TRect horz, vert, grip;
  TNCScrollBar::GetScrollBarRects(Pane->Handle(), horz, vert, grip);
  ASSERT_GT(vert.bottom - vert.top, 0);
  RECT wr;
  GetWindowRect(Pane->Handle(), &wr);
  // The scroll bar rectangles are relative to the window and not to its client area, so they are
  // added to the window's corner. Four pixels above the bottom is inside the arrow.
  ClickScreen(TPoint{wr.left + (vert.left + vert.right) / 2, wr.top + vert.bottom - 4});
  EXPECT_TRUE(PumpUntil([&] { return Pane->ItemScrollY() == Pane->ItemHeight(); }));
  EXPECT_TRUE(Pane->IsOpen());
  // The scroll bar's press takes the mouse for a moment. The pane must get the capture back, or a
  // click outside would no longer reach it.
  EXPECT_TRUE(PumpUntil([&] { return GetCapture() == Pane->Handle(); }));
}

TEST_F(PickerTest, ThePaneOpensWhereItFitsInTheWorkArea) {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int w = Pane->Width(), h = Pane->Height();
  // Too far right moves the pane to work.right - w, too low moves it up to work.bottom - h, and a
  // start left of or above the work area is pulled to its edge.
  struct Case {
    int Left, Top;
    LONG WantLeft, WantTop;
  } cases[] = {
      {work.right - 50, 100, work.right - w, 100},
      {-300, work.bottom - 10, work.left, work.bottom - h},
      {100, work.top - 40, 100, work.top},
  };
  for (const Case& c : cases) {
    // The height comes before the width in this call.
    Pane->Popup(c.Left, c.Top, h, w);
    RECT r;
    GetWindowRect(Pane->Handle(), &r);
    EXPECT_EQ(r.left, c.WantLeft) << c.Left;
    EXPECT_EQ(r.top, c.WantTop) << c.Top;
    Pane->ClosePane();
  }
  // Near the bottom an edit that drops down opens the pane above itself; wpdUp always does.
  for (auto [top, dir, above] : {std::tuple{int(work.bottom) - 120, wpdDown, true}, std::tuple{20, wpdUp, true},
                                 std::tuple{20, wpdDown, false}}) {
    // The edit sits 20 pixels down in the form, so this puts it at about the wanted height.
    Form->SetTop(top - 20);
    Pump();
    Edit->SetPopupDirection(dir);
    Edit->DropDown();
    RECT r, e;
    GetWindowRect(Pane->Handle(), &r);
    GetWindowRect(Edit->Handle(), &e);
    // Above an edit near the top there is not enough room, so the pane starts at the top of the
    // work area and its bottom is work.top + h. With room, its bottom meets the edit's top.
    if (above) EXPECT_EQ(r.bottom, std::max(e.top, LONG(work.top) + h)) << top;
    else EXPECT_EQ(r.top, e.bottom) << top;
    Pane->ClosePane();
  }
  // The form is shared by the suite, so its place is restored.
  Form->SetTop(40);
}

TEST_F(PickerTest, TheOpenPaneOverItsEdit) {
  Pane->SelectProfileID(Pane->FormatItems()->Items(1)->EffectiveId());
  // The format was selected by a direct call, so the edit is told to update its text and icon
  // before they are checked.
  Edit->UpdateProfileText(nullptr);
  EXPECT_FALSE(Edit->IconName().empty());
  EXPECT_GT(Edit->IconWidth(), 0);
  OpenWithMouse();
  Pane->SetHotItem(2);
  Pane->Repaint();
  Pump();
  RECT fr, pr;
  GetWindowRect(Form->Handle(), &fr);
  GetWindowRect(Pane->Handle(), &pr);
  RECT all;
  UnionRect(&all, &fr, &pr);
  // A margin of 8 pixels on each side, so the picture also shows what is around both windows.
  InflateRect(&all, 8, 8);
  std::vector<uint32_t> px = rwpng::CaptureScreen(all);
  ASSERT_FALSE(px.empty());
  const std::wstring path = rwpng::ArtifactDir() + L"\\picker-open.png";
  EXPECT_TRUE(rwpng::Save(path, px.data(), all.right - all.left, all.bottom - all.top));
  // The selected row is filled with the active colour, the hot one with the focus colour.
  const TRect sel = Pane->ItemRect(Pane->SelectedIndex());
  ASSERT_GE(Pane->SelectedIndex(), 0);
  // A point close to the row's right edge and just under its top shows the fill and not the icon
  // or the text.
  const TPoint s = Pane->ClientToScreen(TPoint{sel.right - 3, sel.top + 2});
  // The pixels lie row by row from the corner of the captured area: y times the width plus x. The
  // mask drops the top byte, which is no part of the colour.
  const uint32_t at = px[size_t(s.y - all.top) * size_t(all.right - all.left) + size_t(s.x - all.left)] & 0xFFFFFF;
  EXPECT_EQ(at, 0x6D7888u) << "0x88786D as BGR pixels";
}

namespace {
class TPickerProbeForm : public TSkinForm {
  RW_CLASS(TPickerProbeForm, TSkinForm)
public:
  TOvProfileEdit* peProfile = nullptr;
};
// The field is registered by name so that loading the form file can fill it in. It stays null
// otherwise, which the test checks first.
RW_REGISTER(TPickerProbeForm) { b.field(L"peProfile", &TPickerProbeForm::peProfile); }
}  // namespace

// Everything checked before the drop down comes from the form file, as the test sets none of it.
// The pane has no parent either before or while it is shown, so the form's edges cannot clip it.
TEST(PickerForm, AFormFileGivesTheEditItsPaneWhichStaysATopLevelWindow) {
  auto* f = Create<TPickerProbeForm>(static_cast<TComponent*>(nullptr));
  ASSERT_NE(f->peProfile, nullptr);
  TProfilePane* pane = f->peProfile->Pane();
  EXPECT_EQ(pane->Name(), L"ProfilePane1");
  EXPECT_EQ(pane->Parent(), nullptr);
  EXPECT_FALSE(pane->GetShowCategory());
  EXPECT_EQ(pane->ViewStyle(), vsLargeIcon);
  EXPECT_EQ(pane->ItemIconWidth(), 76);
  EXPECT_EQ(f->peProfile->PopupDirection(), wpdDown);
  EXPECT_TRUE(f->peProfile->ReadOnly());
  EXPECT_TRUE(f->peProfile->ButtonMode());
  // Without categories the all-formats list is the open one, user formats included.
  pane->LoadDefaultProfileFiles();
  EXPECT_EQ(pane->OpenCategory(), pane->AllCategory());
  // With the category column hidden, the user formats would have no place of their own, so they
  // are counted into this list.
  EXPECT_EQ(pane->OpenCategory()->Items->Count(), pane->FormatItems()->Count() + pane->UserItems()->Count());
  f->peProfile->DropDown();
  EXPECT_TRUE(IsWindowVisible(pane->Handle()));
  EXPECT_EQ(GetParent(pane->Handle()), nullptr);
  // The large icons show the hot format's description as the hint, over its cell.
  THintInfo info;
  EXPECT_NE(pane->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0) << "no hot format, no hint";
  pane->SetHotItem(3);
  TProfileItem* hot = pane->OpenCategory()->Items->Items(3);
  ASSERT_FALSE(hot->Description.empty());
  EXPECT_EQ(pane->Hint(), hot->Description);
  // For this message 0 lets the hint be shown and any other answer suppresses it, so the two calls
  // differ only in the hot item set between them.
  EXPECT_EQ(pane->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, hot->Description);
  const TRect cell = pane->ItemRect(3);
  // The hint belongs to this one cell: leaving its rectangle ends it. The hint's top is at the
  // cell's bottom edge in screen coordinates.
  EXPECT_TRUE(EqualRect(&info.CursorRect, &cell));
  EXPECT_EQ(info.HintPos.y, pane->ClientToScreen(TPoint{cell.left, cell.bottom}).y);
  pane->ClosePane();
  Free(f);
}

int main(int argc, char** argv) {
#ifndef RW_NO_MEDIA_ENGINE
  // Runs before any test loads the catalogue, because whether a format is enabled depends on what
  // the engine can write. Builds without the engine leave it out.
  FCInitPlugins();
#endif
  TSkinTestSetup setup;
  // The item icons that SetUp asks for by the name ProfileIcons are in this extra skin file, so it
  // has to be listed before RunSkinTests starts.
  setup.ExtraSkinFiles = {L"ProfileIcons.xml"};
  // The catalogue asks the language manager for translations; it lives for the process.
  setup.BeforeTearDown = [] { FreeLanguageMgr(); };
  return RunSkinTests(argc, argv, setup);
}

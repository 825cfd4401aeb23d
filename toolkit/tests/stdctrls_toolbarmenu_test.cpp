// The tool bar's menu mode: buttons from a main menu, drop-downs opened by Alt+letter,
// sliding between menus with Left and Right, choosing with the keys.
#include "menus.h"
#include "stdctrls_support.h"

namespace {

class TMenuLog : public TObject {
  RW_CLASS(TMenuLog, TObject)
public:
  std::vector<std::wstring> Clicked;
  void Click(TObject* Sender) { Clicked.push_back(static_cast<TMenuItem*>(Sender)->Caption()); }
};

}  // namespace
RW_REGISTER(TMenuLog) {}
namespace {

// Keys posted from a timer while the bar's menu loop runs: at each step the open menu's
// button is recorded, then that step's keys go in (key 0 followed by n: the mouse moves
// over button n). A step may name the menu it leads to; its keys go in again when a busy
// shared display lost them. Past the steps (or the deadline) Escape closes whatever is
// open, so a test never hangs in the loop.
struct TMenuStep {
  std::vector<WORD> Keys;
  const wchar_t* Leads = nullptr;
};
struct TMenuScript {
  TToolBar* Bar = nullptr;
  std::vector<TMenuStep> Steps;
  std::vector<std::wstring> Trail;
  size_t Step = 0;
  int Pending = -1;
  int Wait = 0;
  int Ticks = 0;
};
TMenuScript* gScript = nullptr;

void PostKeyTo(HWND W, WORD Key) {
  LPARAM data = 1 | (LPARAM(MapVirtualKeyW(Key, MAPVK_VK_TO_VSC)) << 16);
  PostMessageW(W, WM_KEYDOWN, Key, data);
  PostMessageW(W, WM_KEYUP, Key, data | 0xC0000000);
}

void PostStep(TMenuScript* s, const std::vector<WORD>& Keys) {
  HWND w = s->Bar->Handle();
  for (size_t i = 0; i < Keys.size(); ++i) {
    if (Keys[i] == 0 && i + 1 < Keys.size()) {
      TRect r = s->Bar->Buttons(Keys[i + 1])->BoundsRect();
      POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      POINT p = c;
      ClientToScreen(w, &p);
      SetCursorPos(p.x, p.y);
      PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
      ++i;
      continue;
    }
    PostKeyTo(w, Keys[i]);
  }
}

void CALLBACK ScriptTick(HWND, UINT, UINT_PTR, DWORD) {
  TMenuScript* s = gScript;
  if (!s) return;
  ++s->Ticks;
  TToolButton* open = s->Bar->DroppedButton();
  if (!open) return;
  if (s->Ticks > 150) {
    PostKeyTo(s->Bar->Handle(), VK_ESCAPE);
    return;
  }
  if (s->Pending >= 0) {
    const TMenuStep& st = s->Steps[size_t(s->Pending)];
    if (st.Leads && open->Caption() != st.Leads) {
      if (++s->Wait % 8 == 0) PostStep(s, st.Keys);
      return;
    }
    s->Pending = -1;
  }
  if (s->Step < s->Steps.size()) {
    s->Trail.push_back(open->Caption());
    PostStep(s, s->Steps[s->Step].Keys);
    s->Pending = int(s->Step);
    s->Wait = 0;
    ++s->Step;
  } else {
    PostKeyTo(s->Bar->Handle(), VK_ESCAPE);
  }
}

class ToolBarMenuTest : public StdCtrlsTest {
protected:
  void SetUp() override {
    StdCtrlsTest::SetUp();
    Menu = Create<TMainMenu>(Host);
    File = AddItem(Menu->Items(), L"&File");
    AddItem(File, L"&New");
    AddItem(File, L"&Open");
    TMenuItem* recent = AddItem(File, L"&Recent");
    AddItem(recent, L"a.txt");
    Edit = AddItem(Menu->Items(), L"&Edit");
    AddItem(Edit, L"&Undo");
    TMenuItem* view = AddItem(Menu->Items(), L"&View");
    AddItem(view, L"&Zoom");
    Bar = Create<TToolBar>(Host);
    Bar->SetShowCaptions(true);
    Bar->SetButtonWidth(45);
    Bar->SetButtonHeight(21);
    Bar->SetParent(Host);
    Bar->SetMenu(Menu);
    Focus = Create<TCustomEdit>(Host);
    Focus->SetBounds(10, 200, 100, 24);
    Focus->SetParent(Host);
    Focus->SetFocus();
  }
  void TearDown() override {
    gScript = nullptr;
    StdCtrlsTest::TearDown();
  }
  TMenuItem* AddItem(TMenuItem* Parent, const wchar_t* Caption) {
    TMenuItem* i = Create<TMenuItem>(Host);
    i->SetCaption(Caption);
    i->OnClick = Bind(&Log, &TMenuLog::Click);
    Parent->Add(i);
    return i;
  }
  // Alt+Letter with Script driving the menu loop it opens.
  void Run(wchar_t Letter, TMenuScript& Script) {
    Script.Bar = Bar;
    // The keys go to the focused control; a closed menu may have left the focus elsewhere.
    Pump();
    Focus->SetFocus();
    ASSERT_EQ(GetFocus(), Focus->Handle());
    gScript = &Script;
    UINT_PTR timer = SetTimer(nullptr, 0, 40, &ScriptTick);
    PressKey(WORD(Letter), true);
    Pump();
    KillTimer(nullptr, timer);
    gScript = nullptr;
  }
  // A real click on button Index with Script driving the menu loop it opens.
  void RunClicked(int Index, TMenuScript& Script) {
    Script.Bar = Bar;
    Pump();
    TRect r = Bar->Buttons(Index)->BoundsRect();
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(Bar->Handle(), &p);
    SetCursorPos(p.x, p.y);
    Pump();
    gScript = &Script;
    UINT_PTR timer = SetTimer(nullptr, 0, 40, &ScriptTick);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    // The click's menu loop runs inside the pump; it ends when the script closes the menu.
    for (int i = 0; i < 200 && (Script.Step < Script.Steps.size() || Bar->DroppedButton()); ++i) {
      Pump();
      Sleep(20);
    }
    KillTimer(nullptr, timer);
    gScript = nullptr;
    SetCursorPos(5, 5);
  }
  TMainMenu* Menu = nullptr;
  TMenuItem* File = nullptr;
  TMenuItem* Edit = nullptr;
  TToolBar* Bar = nullptr;
  TCustomEdit* Focus = nullptr;
  TMenuLog Log;
};

TEST_F(ToolBarMenuTest, TopLevelItemsBecomeButtons) {
  ASSERT_EQ(Bar->ButtonCount(), 3);
  EXPECT_EQ(Bar->Buttons(0)->Caption(), L"&File");
  EXPECT_EQ(Bar->Buttons(1)->MenuItem(), Edit);
  EXPECT_EQ(SendMessageW(Bar->Handle(), TB_BUTTONCOUNT, 0, 0), 3);
  // Dropping the menu takes its buttons away.
  Bar->SetMenu(nullptr);
  EXPECT_EQ(Bar->ButtonCount(), 0);
}

TEST_F(ToolBarMenuTest, AltLetterOpensAndArrowsSlideBetweenMenus) {
  TMenuScript script;
  script.Steps = {{{VK_RIGHT}, L"&Edit"}, {{VK_RIGHT}, L"&View"}, {{VK_LEFT}, L"&Edit"}, {{VK_DOWN, VK_RETURN}}};
  Run(L'F', script);
  std::vector<std::wstring> expected = {L"&File", L"&Edit", L"&View", L"&Edit"};
  EXPECT_EQ(script.Trail, expected);
  ASSERT_EQ(Log.Clicked.size(), 1u);
  EXPECT_EQ(Log.Clicked[0], L"&Undo") << "the chosen item of the menu open last runs";
  EXPECT_EQ(Bar->DroppedButton(), nullptr);
}

TEST_F(ToolBarMenuTest, AMenuOpenedByAClickSlidesWithTheArrowsToo) {
  TMenuScript script;
  script.Steps = {{{VK_RIGHT}, L"&Edit"}, {{VK_RIGHT}, L"&View"}, {{VK_DOWN, VK_RETURN}}};
  RunClicked(0, script);
  std::vector<std::wstring> expected = {L"&File", L"&Edit", L"&View"};
  EXPECT_EQ(script.Trail, expected);
  ASSERT_EQ(Log.Clicked.size(), 1u);
  EXPECT_EQ(Log.Clicked[0], L"&Zoom");
  EXPECT_EQ(Bar->DroppedButton(), nullptr);
}

TEST_F(ToolBarMenuTest, SlidingWrapsAndEscapeClosesWithoutChoosing) {
  TMenuScript script;
  script.Steps = {{{VK_LEFT}, L"&File"}, {{VK_ESCAPE}}};
  Run(L'E', script);
  std::vector<std::wstring> expected = {L"&Edit", L"&File"};
  EXPECT_EQ(script.Trail, expected);
  EXPECT_TRUE(Log.Clicked.empty());
  EXPECT_EQ(Bar->DroppedButton(), nullptr);
  // Left from the first menu wraps to the last.
  TMenuScript wrap;
  wrap.Steps = {{{VK_LEFT}, L"&View"}, {{VK_DOWN, VK_RETURN}}};
  Run(L'F', wrap);
  std::vector<std::wstring> wrapped = {L"&File", L"&View"};
  EXPECT_EQ(wrap.Trail, wrapped);
  ASSERT_EQ(Log.Clicked.size(), 1u);
  EXPECT_EQ(Log.Clicked[0], L"&Zoom");
}

TEST_F(ToolBarMenuTest, RightOpensASubMenuInsteadOfSliding) {
  TMenuScript script;
  // Up highlights the last item (a sub-menu); Right opens it; Enter takes its first item.
  script.Steps = {{{VK_UP}}, {{VK_RIGHT}}, {{VK_RETURN}}};
  Run(L'F', script);
  std::vector<std::wstring> expected = {L"&File", L"&File", L"&File"};
  EXPECT_EQ(script.Trail, expected);
  ASSERT_EQ(Log.Clicked.size(), 1u);
  EXPECT_EQ(Log.Clicked[0], L"a.txt");
}

TEST_F(ToolBarMenuTest, TheMouseOverAnotherButtonSlidesToItsMenu) {
  TMenuScript script;
  script.Steps = {{{0, 2}, L"&View"}, {{VK_DOWN, VK_RETURN}}};
  Run(L'F', script);
  std::vector<std::wstring> expected = {L"&File", L"&View"};
  EXPECT_EQ(script.Trail, expected);
  ASSERT_EQ(Log.Clicked.size(), 1u);
  EXPECT_EQ(Log.Clicked[0], L"&Zoom");
  SetCursorPos(5, 5);
}

TEST_F(ToolBarMenuTest, PublishedPropertiesReachTheControls) {
  // What form files set: the bar's menu and events, a combo's style, a memo's lines.
  TToolBar* other = Create<TToolBar>(Host);
  other->SetParent(Host);
  SetObjectProp(other, GetPropInfo(other, L"Menu"), Menu);
  EXPECT_EQ(other->ButtonCount(), 3);
  EXPECT_NE(GetPropInfo(other, L"OnAdvancedCustomDrawButton"), nullptr);
  auto* combo = Add<TCustomComboBox>(10, 250, 120, 24);
  SetEnumProp(combo, GetPropInfo(combo, L"Style"), L"csDropDownList");
  EXPECT_EQ(combo->Style(), csDropDownList);
  auto* memo = Add<TCustomMemo>(200, 250, 120, 60);
  EXPECT_EQ(GetObjectProp(memo, GetPropInfo(memo, L"Lines")), memo->Lines());
  for (const wchar_t* name : {L"OnChange", L"OnSelect", L"OnDrawItem", L"Items", L"ItemIndex"})
    EXPECT_NE(GetPropInfo(combo, name), nullptr) << testing::PrintToString(std::wstring(name));
}

}  // namespace

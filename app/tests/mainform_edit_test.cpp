// The main window's editing: media to the timeline and one step back per Ctrl+Z, keys
// inside the rename editor, the split button's re-entry guard, the state of both popup
// menus, and the compact layout of an 800-pixel screen.
#include <gtest/gtest.h>

#include "CommandManager.h"
#include "MainFrm.h"
#include "MediaResourceModule.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "QzImageView.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"
#include "TimeLineControl.h"
#include "mainform_support.h"
#include "menus.h"
#include "rw_png.h"

namespace {

// An event handler from a lambda (events bind members of objects).
struct THook : TObject {
  std::function<void(TObject*)> Fn;
  void Run(TObject* Sender) { Fn(Sender); }
};

class MainFormEditTest : public MainFormTest {
protected:
  void ShowBig() {
    Form->SetBounds(0, 0, 1280, 1024);
    Form->Show();
    SetForegroundWindow(Form->Handle());
    Pump();
  }
  // Media in the library, through the import the window runs for dropped files.
  bool Import(std::initializer_list<const wchar_t*> Names) {
    TStringList files;
    for (auto* n : Names) files.Add(MediaFile(n).c_str());
    Form->AddMediaFiles(&files);
    size_t want = Names.size();
    return PumpUntil([&] { return Form->ivMedia->Items().size() == want && !ShowProgressWindow; }, 20000);
  }
  int TimelineClips() { return int(Form->FTimeLineControl->TracksManager()->AllClips().size()); }
  void Shot(const wchar_t* Name) {
    Pump();
    RedrawWindow(Form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    EXPECT_FALSE(rwpng::SaveWindowShot(Form->Handle(), Name).empty());
  }
};

TEST_F(MainFormEditTest, AddToTimelinePutsClipsOnItAndEachShortcutActsOnceAndNeverInsideTheRenameEditor) {
  if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  ShowBig();
  ASSERT_TRUE(Import({L"clip4s.avi", L"tone3s.wav", L"clip5s.avi"}));
  Form->ivMedia->SelectAll();
  Form->UpdateMediaMenu();
  ASSERT_TRUE(Form->miMediaAddToTimeLine->Enabled());
  Form->miMediaAddToTimeLine->Click();
  // Two videos with their sound and one sound file.
  ASSERT_EQ(VideoClips(), 2);
  int clips = TimelineClips();
  EXPECT_GE(clips, 3);
  EXPECT_TRUE(Form->FTimeLineControl->HasClips());
  Form->vtbZoom->SetPosition(100);
  Shot(L"mainwindow-full.png");

  // The rename editor has the keys: Ctrl+V pastes no clips, Delete removes neither media
  // nor the timeline's selection, Ctrl+Z undoes nothing.
  Form->FTimeLineControl->TracksManager()->SelectAll();
  Form->FTimeLineControl->CopySelection();
  ASSERT_TRUE(Form->FTimeLineControl->CanPaste());
  // Back in the library the user picks the item again (the tracks' focus took the selection).
  Form->ivMedia->SetFocus();
  Form->ivMedia->SetFocusedItem(Form->ivMedia->Items()[0]);
  Form->MediaModule->BeginRename();
  ASSERT_TRUE(Form->ivMedia->IsEditing());
  int steps = Form->UndoManager->GetUndoCount();
  SendKey('V', {VK_CONTROL});
  SendKey(VK_DELETE);
  SendKey('Z', {VK_CONTROL});
  PumpUntil([] { return false; }, 400);
  EXPECT_TRUE(Form->ivMedia->IsEditing());
  EXPECT_EQ(Form->ivMedia->Items().size(), 3u);
  EXPECT_EQ(TimelineClips(), clips);
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), steps);
  SendKey(VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !Form->ivMedia->IsEditing(); }));

  // Outside it, one Ctrl+Z is one step: the clips go, the library stays; Ctrl+Y brings them.
  Form->FTimeLineControl->SetFocus();
  SendKey('Z', {VK_CONTROL});
  ASSERT_TRUE(PumpUntil([&] { return VideoClips() == 0; }));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(TimelineClips(), 0);
  EXPECT_EQ(Form->ivMedia->Items().size(), 3u);
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), steps - 1);
  SendKey('Y', {VK_CONTROL});
  ASSERT_TRUE(PumpUntil([&] { return VideoClips() == 2; }));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(TimelineClips(), clips);
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), steps);
  EXPECT_EQ(Form->UndoManager->GetRedoCount(), 0);
  Form->Hide();
}

TEST_F(MainFormEditTest, TheSplitButtonTakesNoSecondClickWhileItsSplitRunsAndComesBackAfterAFailure) {
  if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  ShowBig();
  AddClip(MediaFile(L"clip4s.avi"), 0);
  TQzTimeLineControl* t = Form->FTimeLineControl;
  t->RebuildFromService(0);
  // Clips are chosen in the tracks, which puts the preview in timeline mode (outside it an
  // edit clears the timeline's selection first).
  t->SetFocus();
  t->TracksManager()->SelectAll();
  t->SetPosition(2000);
  ASSERT_TRUE(t->CanSplit());
  int begins = 0;
  bool enabledInside = true;
  THook begin, refuse;
  begin.Fn = [&](TObject* S) {
    ++begins;
    enabledInside = Form->btnSplit->Enabled();
    // A second click while the split runs.
    ClickScreen(CentreOf(Form->btnSplit));
    PumpUntil([] { return false; }, 300);
    Form->BeginCommandGroup(S);
  };
  t->SetOnBeginGroup(Bind(&begin, &THook::Run));
  ClickScreen(CentreOf(Form->btnSplit));
  ASSERT_TRUE(PumpUntil([&] { return VideoClips() == 2; }));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(begins, 1);
  EXPECT_FALSE(enabledInside);
  EXPECT_EQ(VideoClips(), 2);
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), 1);
  EXPECT_TRUE(Form->btnSplit->Enabled());

  // An operation that raises leaves the button usable.
  refuse.Fn = [](TObject*) { throw Exception(L"refused"); };
  t->SetOnBeginGroup(Bind(&refuse, &THook::Run));
  t->SetOnEndGroup(TNotifyEvent());
  t->TracksManager()->SelectAll();
  t->SetPosition(1000);
  ASSERT_TRUE(t->CanSplit());
  EXPECT_THROW(Form->btnSplitClick(Form->btnSplit), Exception);
  EXPECT_TRUE(Form->btnSplit->Enabled());
  t->SetOnBeginGroup(Bind(Form, &TMainForm::BeginCommandGroup));
  t->SetOnEndGroup(Bind(Form, &TMainForm::EndCommandGroup));
  Form->Hide();
}

// The page tabs: a click on the transition tab brings that page to the front and swaps the
// tab faces; Ctrl+Z goes back to the media page with its faces.
TEST_F(MainFormEditTest, APageSwitchIsOneStepThatUndoTakesBack) {
  ShowBig();
  // The page nearer the top of the z-order is the one a user sees.
  auto front = [&](TWinControl* Page) {
    HWND media = Form->pnlMedia->Handle(), trans = Form->pnlTransitions->Handle();
    HWND w = GetWindow(media, GW_HWNDFIRST);
    while (w && w != media && w != trans) w = GetWindow(w, GW_HWNDNEXT);
    return w == Page->Handle() && Page->Visible();
  };
  // The page behind stays shown; the front page's tab shows its up face, the other its down.
  auto expectFaces = [&](bool TransitionsInFront) {
    EXPECT_TRUE((TransitionsInFront ? Form->pnlMedia : Form->pnlTransitions)->Visible());
    EXPECT_EQ(Form->BtnTransitionsUp->Visible(), TransitionsInFront);
    EXPECT_EQ(Form->BtnTransitionsDown->Visible(), !TransitionsInFront);
    EXPECT_EQ(Form->btnMediaDown->Visible(), TransitionsInFront);
    EXPECT_EQ(Form->btnMediaUp->Visible(), !TransitionsInFront);
  };
  ASSERT_TRUE(front(Form->pnlMedia));
  ASSERT_TRUE(Form->BtnTransitionsDown->Visible());
  ClickScreen(CentreOf(Form->BtnTransitionsDown));
  ASSERT_TRUE(PumpUntil([&] { return front(Form->pnlTransitions); }));
  expectFaces(true);
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), 1);

  SendKey('Z', {VK_CONTROL});
  ASSERT_TRUE(PumpUntil([&] { return front(Form->pnlMedia); }));
  expectFaces(false);
  Form->Hide();
}

TEST_F(MainFormEditTest, BothPopupsShowAndEnableTheirItemsByWhatIsUnderThePointerAndSelected) {
  if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  ShowBig();
  TScratch dir;
  std::wstring gone = dir / L"gone.avi";
  ASSERT_TRUE(CopyFileW(MediaFile(L"clip1s.avi").c_str(), gone.c_str(), FALSE));
  TQzImageView* iv = Form->ivMedia;
  TMainForm* f = Form;
  auto shown = [](TMenuItem* M) { return M->Visible() ? (M->Enabled() ? 'E' : 'd') : '-'; };
  // Add to timeline, rename, remove, property, add files, remove all.
  auto media = [&] {
    f->UpdateMediaMenu();
    std::string s;
    for (TMenuItem* m : {f->miMediaAddToTimeLine, f->miMediaRename, f->miMediaRemove, f->miMediaProperty,
                         f->miMediaAddFiles, f->miMediaRemoveAll})
      s += shown(m);
    return s;
  };
  EXPECT_EQ(media(), "----Ed");
  TStringList files;
  files.Add(MediaFile(L"clip4s.avi").c_str());
  files.Add(gone.c_str());
  Form->AddMediaFiles(&files);
  ASSERT_TRUE(PumpUntil([&] { return iv->Items().size() == 2 && !ShowProgressWindow; }, 20000));
  ASSERT_TRUE(DeleteFileW(gone.c_str()));
  struct {
    std::vector<int> Selected;
    const char* Want;
  } mediaCases[] = {{{}, "----EE"}, {{0, 0}, "EEEE--"}, {{1, 1}, "ddEd--"}, {{0, 1}, "EdEd--"}};
  for (auto& c : mediaCases) {
    iv->ClearSelection();
    if (!c.Selected.empty()) iv->SelectRange(c.Selected[0], c.Selected[1]);
    EXPECT_EQ(media(), c.Want) << c.Selected.size() << " selected";
  }

  // The timeline: clips at 0 and 8 s with a gap between them.
  AddClip(MediaFile(L"clip4s.avi"), 0);
  AddClip(MediaFile(L"clip4s.avi"), 8000);
  TQzTimeLineControl* t = Form->FTimeLineControl;
  t->RebuildFromService(0);
  // The finest zoom: 80 pixels for 5 s.
  Form->vtbZoom->SetPosition(100);
  TTracksManager* m = t->TracksManager();
  // Cut, copy, paste, delete, split, link, unlink, properties, edit, play; gap; all transitions.
  auto timeline = [&] {
    f->THPopMenuPopup(f->THPopMenu);
    std::string s;
    for (TMenuItem* i : {f->mitlCut, f->mitlCopy, f->mitlSpate, f->mitlDel, f->mitlSplit, f->mitlLink,
                         f->mitlUnlink, f->mitlattr, f->miEditClip, f->miPlayTimLine})
      s += shown(i);
    s += shown(f->mitlDelSpace);
    s += shown(f->miDelAllTrans);
    s += shown(f->mitlSepTrans);
    return s;
  };
  TBaseTrack* video = m->VideoTrack();
  auto onVideoRow = [&](int64_t Ms) {
    TPoint p =
        m->ClientToScreen(Point(int(m->MsToPixels(Ms)) - m->ScrollX(), video->Top() + video->Height() / 2));
    return POINT{p.x, p.y};
  };
  SetCursorPos(CentreOf(Form->pnlView).x, CentreOf(Form->pnlView).y);
  EXPECT_EQ(timeline(), "-------------");
  // One clip chosen by a click; nothing copied yet, the position line elsewhere.
  ClickScreen(onVideoRow(1000));
  ASSERT_TRUE(PumpUntil([&] { return t->CanDelete(); }));
  m->SetPosition(20000);
  EXPECT_EQ(timeline(), "EEdEdddEEE---");
  t->CopySelection();
  m->SetPosition(1000);
  EXPECT_EQ(timeline(), "EEEEEddEEE---");
  // The gap between the clips.
  ClickScreen(onVideoRow(6000));
  ASSERT_TRUE(PumpUntil([&] { return t->IsGapHit(); }));
  EXPECT_EQ(timeline(), "----------E--");
  // A transition chosen by a click on its strip: delete, edit and remove-all only.
  AddClip(MediaFile(L"clip4s.avi"), 4000);
  t->RebuildFromService(0);
  UnicodeString name;
  TIntf<IInterface> resource;
  ASSERT_TRUE(Form->PickRandomTransition(name, resource));
  ASSERT_TRUE(t->ApplyTransitionToAll(name, resource.Get()));
  TTransClip* trans = nullptr;
  for (TBaseClip* c : m->AllClips())
    if (auto* v = dynamic_cast<TVideoClip*>(c); v && v->Transition() && !trans) trans = v->Transition();
  ASSERT_NE(trans, nullptr);
  const TRect strip = trans->StripRect();
  // Away from the trim handle at the strip's left.
  TPoint at = trans->HostClip()->ClientToScreen(TPoint{strip.right - 3, (strip.top + strip.bottom) / 2});
  ClickScreen(POINT{at.x, at.y});
  ASSERT_TRUE(PumpUntil([&] { return t->IsTransitionSelected(); }));
  EXPECT_EQ(timeline(), "---E----E--EE");
  Form->Hide();
}

TEST(MainFormLayout, AnEightHundredPixelScreenGivesTheCompactLayoutAndOthersTheDesignedOne) {
  MainFormHooks.ScreenWidth = [] { return 1024; };
  auto* normal = Create<TMainForm>(static_cast<TComponent*>(nullptr));
  MainFormHooks.ScreenWidth = [] { return 800; };
  auto* compact = Create<TMainForm>(static_cast<TComponent*>(nullptr));
  MainFormHooks.ScreenWidth = nullptr;
  EXPECT_EQ(normal->ClientWidth(), 975);
  EXPECT_EQ(normal->ClientHeight(), 636);
  EXPECT_EQ(normal->Constraints().MinWidth, 900);
  EXPECT_EQ(normal->Constraints().MinHeight, 650);
  EXPECT_EQ(compact->Width(), 800);
  EXPECT_EQ(compact->Height(), 570);
  EXPECT_EQ(compact->Constraints().MinWidth, 800);
  EXPECT_EQ(compact->Constraints().MinHeight, 570);
  struct {
    const char* Name;
    TControl* (*Of)(TMainForm*);
    int Left, Top, Width, Height;
  } moves[] = {
      {"lblPlayingFileName", [](TMainForm* F) -> TControl* { return F->lblPlayingFileName; }, -10, 0, -170,
       0},
      {"btnMediaUp", [](TMainForm* F) -> TControl* { return F->btnMediaUp; }, 0, -40, 0, 0},
      {"BtnTransitionsUp", [](TMainForm* F) -> TControl* { return F->BtnTransitionsUp; }, 0, -60, 0, 0},
      {"pnlTransitions", [](TMainForm* F) -> TControl* { return F->pnlTransitions; }, 0, 0, 0, -60},
      {"pnlView", [](TMainForm* F) -> TControl* { return F->pnlView; }, 10, 0, -200, -60},
      {"pnlAudio", [](TMainForm* F) -> TControl* { return F->pnlAudio; }, 10, 0, -200, -60},
      {"btnShare", [](TMainForm* F) -> TControl* { return F->btnShare; }, -180, 0, 0, 0},
      {"btnFullScreen", [](TMainForm* F) -> TControl* { return F->btnFullScreen; }, -26, -60, 0, 0},
      {"vtbVol", [](TMainForm* F) -> TControl* { return F->vtbVol; }, -123, -61, -42, 0},
      {"vtbZoom", [](TMainForm* F) -> TControl* { return F->vtbZoom; }, -180, -61, 5, 0},
      {"btnEnlarge", [](TMainForm* F) -> TControl* { return F->btnEnlarge; }, -175, -60, 0, 0},
  };
  for (auto& m : moves) {
    TControl *n = m.Of(normal), *c = m.Of(compact);
    EXPECT_EQ(c->Left() - n->Left(), m.Left) << m.Name;
    EXPECT_EQ(c->Top() - n->Top(), m.Top) << m.Name;
    EXPECT_EQ(c->Width() - n->Width(), m.Width) << m.Name;
    EXPECT_EQ(c->Height() - n->Height(), m.Height) << m.Name;
  }
  // The timeline moves up and reaches down to the window's bottom.
  EXPECT_EQ(compact->FTimeLineControl->Top(), normal->FTimeLineControl->Top() - 60);
  EXPECT_EQ(compact->FTimeLineControl->Width(), normal->FTimeLineControl->Width() - 180);
  EXPECT_EQ(compact->FTimeLineControl->Top() + compact->FTimeLineControl->Height(),
            compact->ClientHeight() - 2);
  // Nothing of the layout leaves the compact window.
  for (int i = 0; i < compact->ControlCount(); ++i) {
    TControl* c = compact->Controls(i);
    EXPECT_LE(c->Left() + c->Width(), compact->ClientWidth()) << c->Name().c_str();
    EXPECT_LE(c->Top() + c->Height(), compact->ClientHeight()) << c->Name().c_str();
  }
  // The bottom-right corner sizes the window, except while it is maximised.
  normal->Show();
  auto corner = [&] {
    return SendMessageW(
        normal->Handle(), WM_NCHITTEST, 0,
        MAKELPARAM(normal->Left() + normal->Width() - 5, normal->Top() + normal->Height() - 5));
  };
  EXPECT_EQ(corner(), HTBOTTOMRIGHT);
  ShowWindow(normal->Handle(), SW_MAXIMIZE);
  Pump();
  EXPECT_EQ(corner(), HTNOWHERE);
  ShowWindow(normal->Handle(), SW_RESTORE);
  normal->Hide();
  // Growing the window later moves what follows its right and bottom edges.
  int shareRight = normal->ClientWidth() - normal->btnShare->Left();
  normal->SetBounds(0, 0, 1280, 1024);
  EXPECT_EQ(normal->ClientWidth() - normal->btnShare->Left(), shareRight);
  EXPECT_EQ(normal->FTimeLineControl->Top() + normal->FTimeLineControl->Height(), normal->ClientHeight() - 2);
  compact->SetBounds(0, 0, 800, 570);
  compact->Show();
  SetForegroundWindow(compact->Handle());
  Pump();
  RedrawWindow(compact->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  EXPECT_FALSE(rwpng::SaveWindowShot(compact->Handle(), L"mainwindow-compact.png").empty());
  compact->Hide();
  Free(compact);
  Free(normal);
}

}  // namespace

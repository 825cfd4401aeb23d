// Editing on the timeline control as the user does it: real window messages and keys on a form
// hosting the control, the result read back as the engine's project text.
#include <array>
#include <sstream>

#include "QzImageView.h"
#include "rw_png.h"
#include "timeline_support.h"

// The main window's side of a library drag: the records of the dragged media.
class TDragHub : public TObject {
  RW_CLASS(TDragHub, TObject)
public:
  // Has to be set before the first query comes in, since Query goes straight through it.
  TQzTimeLineControl* Control = nullptr;
  std::vector<TDragAddFile> Files;
  int Queries = 0;
  // Called when a drag asks whether the control will take it. The count lets a test see that a
  // drag asks once on entering and not again while it moves about inside.
  void Query(TObject*, int X, int Y, bool& Accept) {
    ++Queries;
    Accept = Control->BeginDragFiles(TPoint{X, Y}, Files);
  }
};

RW_REGISTER(TDragHub) {}

namespace {

// One clip line of the project text with the "LINK" that follows it.
struct TClipLine {
  std::wstring Track;
  // -1 marks a value that was not read, so a line that failed to parse cannot look like a clip at
  // 0. Link stays 0 for a clip without a link.
  int64_t Pos = -1, In = -1, Out = -1;
  long Link = 0;
};

// Reads the text line by line and carries state along: a track line names the track for the clips
// after it, and a link line belongs to the clip read last. The result keeps the order of the text,
// which the tests use as an index.
std::vector<TClipLine> ClipLines(const WideString& Text) {
  std::vector<TClipLine> out;
  std::wistringstream in{std::wstring(Text)};
  std::wstring line, track;
  while (std::getline(in, line)) {
    // getline splits at the line feed only, so the carriage return would otherwise end up in the
    // track name and no row would match.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.rfind(L"track ", 0) == 0) track = line.substr(6);
    else if (line.rfind(L"clip ", 0) == 0) {
      TClipLine c;
      c.Track = track;
      swscanf(line.c_str() + line.find(L"pos="), L"pos=%lld in=%lld out=%lld", &c.Pos, &c.In, &c.Out);
      out.push_back(c);
    } else if (line.rfind(L"prop LINK=", 0) == 0 && !out.empty()) {
      // Ten is the length of the prefix "prop LINK=", after which the number starts.
      out.back().Link = std::wcstol(line.c_str() + 10, nullptr, 10);
    }
  }
  return out;
}

class Editing : public TimelineOnScreen {
protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which builds the form and what stands on it.
    WithControl = true;
    TimelineOnScreen::SetUp();
    if (!HasEngine()) GTEST_SKIP() << "no engine or media (run through fixtures.py)";
    A4 = Open(L"clip4s.avi");
    A6 = Open(L"clip6s.avi");
    A5 = Open(L"clip5s.avi");
    ASSERT_TRUE(A4 && A6 && A5);
    // Typed keys go to the foreground window, so without this the keyboard tests would depend on
    // what else is open.
    SetForegroundWindow(Form->Handle());
  }
  static TDragAddFile File(const TIntf<IInterface>& R, int64_t Ms) {
    TDragAddFile f;
    f.Name = L"clip";
    f.VideoMs = f.AudioMs = Ms;
    // Kind 2 brings a video clip and its linked audio clip, so one file yields one clip in each of
    // two rows.
    f.Kind = 2;
    f.Resource = R;
    return f;
  }
  void AddThree() {
    // The three pairs cover 0 to 4000, 4000 to 10000 and 10000 to 15000 ms. At 62.5 ms a pixel
    // that is 0 to 64, 64 to 160 and 160 to 240 px, which the pixel positions in the tests rest
    // on.
    ASSERT_TRUE(Control->AddFiles({File(A4, 4000), File(A6, 6000), File(A5, 5000)}));
    Pump();
  }
  std::vector<TClipLine> Clips() { return ClipLines(Text()); }
  std::vector<TClipLine> Row(const wchar_t* Track) {
    std::vector<TClipLine> r;
    for (const TClipLine& c : Clips())
      if (c.Track == Track) r.push_back(c);
    return r;
  }
  // A press, moves in steps of 4 px and a release on the area, as posted mouse messages.
  void Drag(int X0, int Y, int X1, bool Release = true) {
    // The messages are posted and handled together in the Pump at the end. With Release false the
    // button stays down, and the test ends the gesture in its own way.
    const HWND w = Manager->Handle();
    PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(X0, Y));
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X0, Y));
    const int step = X1 > X0 ? 4 : -4;
    for (int x = X0; x != X1;) {
      // The last step is shortened to land exactly on X1. From 30 to 40 the moves go to 34, 38 and
      // 40; without this the loop would step past the end and never stop.
      x = std::abs(X1 - x) < 4 ? X1 : x + step;
      PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, Y));
    }
    if (Release) PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(X1, Y));
    Pump();
    Sleep(0);
  }
  void Click(int X, int Y) {
    PostMessageW(Manager->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
    PostMessageW(Manager->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
    Pump();
  }
  // Both heights are measured from the top of the row, so the clicks stay inside it if the layout
  // above changes.
  int VideoY() const { return Manager->VideoTrack()->Top() + 40; }
  int AudioY() const { return Manager->AudioTrack1()->Top() + 20; }
  TIntf<IInterface> A4, A6, A5;
};

void ExpectRow(const std::vector<TClipLine>& Row, std::vector<std::array<int64_t, 3>> Want, const char* What) {
  // A wrong number of clips ends the check here, before the loop would index past the end of Row.
  ASSERT_EQ(Row.size(), Want.size()) << What;
  for (size_t i = 0; i < Want.size(); ++i) {
    EXPECT_EQ(Row[i].Pos, Want[i][0]) << What << " clip " << i;
    EXPECT_EQ(Row[i].In, Want[i][1]) << What << " clip " << i;
    EXPECT_EQ(Row[i].Out, Want[i][2]) << What << " clip " << i;
  }
}

TEST_F(Editing, TheControlIsHeadAndTracksAndKnowsWhatIsEditable) {
  EXPECT_EQ(GetClass(L"TQzTimeLineControl"), TQzTimeLineControl::StaticClass());
  Control->SetBounds(10, 40, 700, 180);
  EXPECT_EQ(Control->Head()->Width(), 60);
  // The head takes the first 60 px of the 700 and the tracks get the remaining 640.
  EXPECT_EQ(Manager->Left(), 60);
  EXPECT_EQ(Manager->Width(), 640);
  EXPECT_EQ(Control->Head()->VideoHeight, Manager->GetVideoTrackHeight());
  // Filled beforehand, so the test can see that a failed GetEditClip empties the name.
  UnicodeString name = L"x";
  TIntf<IInterface> clip;
  EXPECT_FALSE(Control->GetEditClip(name, clip));
  EXPECT_TRUE(name.empty());
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  // Both clips of the pair and the video row are selected: one editable clip.
  EXPECT_TRUE(Control->CanEditClip());
  EXPECT_TRUE(Control->GetEditClip(name, clip));
  EXPECT_TRUE(Control->Head()->VideoSelected);
  Manager->DeselectTracks();
  EXPECT_FALSE(Control->CanEditClip());  // a clip, but no row
  EXPECT_TRUE(Control->CanUnlink());
  EXPECT_FALSE(Control->CanLink());
  Control->UnlinkSelection();
  // One step for adding the pair and one for unlinking it.
  EXPECT_EQ(Undo->GetUndoCount(), 2);
  for (TBaseClip* c : Manager->AllClips()) EXPECT_EQ(c->LinkedClip(), nullptr);
  Undo->Undo();
  for (TBaseClip* c : Manager->AllClips()) EXPECT_NE(c->LinkedClip(), nullptr);
}

TEST_F(Editing, LinkingAnotherPairUndoesToTheOldLinks) {
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000), File(A5, 5000)}));
  // The first video clip with the second audio clip.
  std::vector<TBaseClip*> v = Manager->VideoTrack()->Items()->List(), a = Manager->AudioTrack1()->Items()->List();
  // The files just added are selected, so the selection is emptied before the cross pair is
  // picked.
  Manager->ClearSelection();
  v[0]->SetSelected(true);
  a[1]->SetSelected(true);
  ASSERT_TRUE(Control->CanLink());
  Control->LinkSelection();
  EXPECT_EQ(v[0]->LinkedClip(), a[1]);
  EXPECT_EQ(a[0]->LinkedClip(), nullptr);
  EXPECT_EQ(v[1]->LinkedClip(), nullptr);
  // The old partners carry no stale pair number.
  const auto lines = Clips();
  int link = 0;
  v[0]->GetLink(link);
  for (const TClipLine& c : lines) {
    if (c.Link != link) continue;
    EXPECT_TRUE(c.Pos == 0 || c.Pos == 4000) << c.Pos;
  }
  Undo->Undo();
  EXPECT_EQ(v[0]->LinkedClip(), a[0]);
  EXPECT_EQ(v[1]->LinkedClip(), a[1]);
  const auto after = Clips();
  ASSERT_EQ(after.size(), 4u);
  // The text lists the video row before the audio row: entries 0 and 1 are the video clips, and 2
  // and 3 their partners.
  EXPECT_EQ(after[0].Link, after[2].Link);
  EXPECT_EQ(after[1].Link, after[3].Link);
  EXPECT_NE(after[0].Link, after[1].Link);
}

TEST_F(Editing, AtCoarseZoomClipsThatTouchOnScreenOnlyAreNotCut) {
  Control->SetZoom(0);  // 3750 ms a pixel: 4 s clips are 2 px wide and overlap on screen
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  Control->SetPosition(5000);
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  TBaseClip* first = Manager->VideoTrack()->Items()->Items(0);
  TBaseClip* second = Manager->VideoTrack()->Items()->Items(1);
  // The second clip starts at 5000 / 3750, about pixel 1, while the first is drawn 2 px wide. They
  // overlap on screen although a second of time lies between them.
  ASSERT_GT(first->Left() + first->Width(), second->Left());
  ExpectRow(Row(L"video"), {{0, 0, 4000}, {5000, 0, 4000}}, "video");
  ExpectRow(Row(L"audio 1"), {{0, 0, 4000}, {5000, 0, 4000}}, "audio");
  // Where times do overlap, the new clip still cuts.
  Control->SetPosition(3000);
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  // The new clip covers 3000 to 7000. The first clip ends at 3000 now, and the second, from 5000
  // to 9000, loses its first 2000 ms and starts at 7000 with in point 2000.
  ExpectRow(Row(L"video"), {{0, 0, 3000}, {3000, 0, 4000}, {7000, 2000, 4000}}, "video after");
  Control->SetZoom(100);
}

TEST_F(Editing, EachAutoScrollTimerHasItsOwnFlagAndTheWheelScrollsOneLine) {
  Manager->StartAutoScroll(0);
  Manager->StartAutoScroll(1);
  EXPECT_TRUE(Manager->AutoScrolling(0));
  EXPECT_TRUE(Manager->AutoScrolling(1));
  Manager->StopAutoScroll(1);
  EXPECT_TRUE(Manager->AutoScrolling(0));  // one stop does not leave the other running unflagged
  EXPECT_FALSE(Manager->AutoScrolling(1));
  Manager->StopAutoScroll(0);
  EXPECT_FALSE(Manager->AutoScrolling(0));
  // A clip at 60 s starts at 960 px, well outside the visible area, so there is something to
  // scroll to.
  Control->SetPosition(60000);
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  Manager->HorzScrollBar()->SetPosition(0);
  ASSERT_GT(Manager->HorzScrollBar()->Range(), Manager->ClientWidth());
  Click(300, VideoY());  // the wheel goes to the focused control
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Manager->Handle(); }));
  POINT p{100, 100};
  ClientToScreen(Manager->Handle(), &p);
  // Three notches down in one message, yet the view moves by a single line of 8 px. The message
  // carries screen coordinates, hence the conversion above.
  SendMessageW(Manager->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-360)), MAKELPARAM(p.x, p.y));
  Pump();
  // Rows that overflow vertically scroll first; else the timeline scrolls sideways.
  const bool vertical = Manager->VertScrollBar()->Range() > Manager->ClientHeight();
  EXPECT_EQ(vertical ? Manager->VertScrollBar()->Position() : Manager->ScrollX(), 8);
  EXPECT_EQ(vertical ? Manager->ScrollX() : Manager->VertScrollBar()->Position(), 0);
}

TEST_F(Editing, TransitionsOnEveryClipAndTheirLengthAreOneStepEach) {
  AddThree();
  TIntf<IInterface> trans = FirstTransition();
  ASSERT_TRUE(trans);
  const WideString plain = Text();
  const int steps = Undo->GetUndoCount();
  Control->ApplyTransitionToAll(L"fade", trans.Get());
  EXPECT_EQ(Undo->GetUndoCount(), steps + 1);
  std::vector<TTransClip*> all;
  for (TBaseClip* c : Manager->VideoTrack()->Items()->List()) {
    auto* v = dynamic_cast<TVideoClip*>(c);
    ASSERT_TRUE(v && v->Transition());
    all.push_back(v->Transition());
  }
  const WideString with = Text();
  // A negative length is refused and must leave the project as it was.
  EXPECT_FALSE(Control->SetTransitionDuration(all[0]->EngineClip(), true, -1));
  EXPECT_EQ(Text(), with);
  // A null clip stands for all transitions, and the change to the three of them is still one step.
  EXPECT_TRUE(Control->SetTransitionDuration(nullptr, true, 500));
  for (TTransClip* t : all) EXPECT_EQ(t->Duration(), 500);
  EXPECT_EQ(Undo->GetUndoCount(), steps + 2);
  Undo->Undo();
  EXPECT_EQ(Text(), with);
  Undo->Undo();
  EXPECT_EQ(Text(), plain);
}

TEST_F(Editing, AddFilesPlacesLinkedPairsEndToEndAsOneUndoStep) {
  const WideString empty = Text();
  AddThree();
  const auto v = Row(L"video"), a = Row(L"audio 1");
  ExpectRow(v, {{0, 0, 4000}, {4000, 0, 6000}, {10000, 0, 5000}}, "video");
  ExpectRow(a, {{0, 0, 4000}, {4000, 0, 6000}, {10000, 0, 5000}}, "audio");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_GT(v[i].Link, 0);
    EXPECT_EQ(v[i].Link, a[i].Link);
    if (i) {
      EXPECT_NE(v[i].Link, v[i - 1].Link);
    }
  }
  // Six clips and three links were made, and a single undo takes them all away.
  EXPECT_EQ(Undo->GetUndoCount(), 1);
  Undo->Undo();
  EXPECT_EQ(Text(), empty);
  EXPECT_FALSE(Manager->HasClips());
}

TEST_F(Editing, SplitAtThePositionLeavesTwoLinkedPairs) {
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  Click(30, VideoY());
  // 2000 ms lies in the middle of the clip that the click at pixel 30 has selected.
  Control->SetPosition(2000);
  Pump();
  ASSERT_TRUE(Control->CanSplit());
  Control->SplitAtPosition();
  const auto v = Row(L"video"), a = Row(L"audio 1");
  // Both halves still use the same media: the left one ends at source time 2000 and the right one
  // begins there. Each half is linked with its own partner, so the two pairs need different
  // numbers.
  ExpectRow(v, {{0, 0, 2000}, {2000, 2000, 4000}}, "video");
  ExpectRow(a, {{0, 0, 2000}, {2000, 2000, 4000}}, "audio");
  EXPECT_GT(v[0].Link, 0);
  EXPECT_GT(v[1].Link, 0);
  EXPECT_EQ(v[0].Link, a[0].Link);
  EXPECT_EQ(v[1].Link, a[1].Link);
  EXPECT_NE(v[0].Link, v[1].Link);
  const int steps = Undo->GetUndoCount();
  // Cutting two rows and linking both halves must be one step, so a single undo restores the whole
  // clip.
  Undo->Undo();
  EXPECT_EQ(Undo->GetUndoCount(), steps - 1);
  ExpectRow(Row(L"video"), {{0, 0, 4000}}, "after undo");
}

TEST_F(Editing, CopyThenPasteMakesANewPairWithANewLink) {
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  Click(30, VideoY());
  ASSERT_TRUE(Control->CanCopy());
  Control->CopySelection();
  ASSERT_TRUE(Control->CanPaste());
  Control->SetPosition(20000);
  Control->Paste();
  const auto v = Row(L"video"), a = Row(L"audio 1");
  ExpectRow(v, {{0, 0, 4000}, {20000, 0, 4000}}, "video");
  ExpectRow(a, {{0, 0, 4000}, {20000, 0, 4000}}, "audio");
  EXPECT_GT(v[1].Link, 0);
  EXPECT_EQ(v[1].Link, a[1].Link);
  // Sharing the number of the original would tie four clips together.
  EXPECT_NE(v[1].Link, v[0].Link);
  EXPECT_EQ(Control->GetPosition(), 24000);  // the line stands at the end of the pasted clips
}

TEST_F(Editing, RemoveAllGapsMovesTheFirstClipToZero) {
  Control->SetPosition(5000);
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  ExpectRow(Row(L"video"), {{5000, 0, 4000}}, "before");
  Control->RemoveAllGaps();
  ExpectRow(Row(L"video"), {{0, 0, 4000}}, "video");
  ExpectRow(Row(L"audio 1"), {{0, 0, 4000}}, "audio");
  // Nothing left to close: an empty group, no step.
  const int steps = Undo->GetUndoCount();
  Control->RemoveAllGaps();
  // The group opened for the command must not be recorded when nothing was moved in it.
  EXPECT_EQ(Undo->GetUndoCount(), steps);
}

TEST_F(Editing, RubberBandSelectsClipsAndTheirPartners) {
  AddThree();
  Click(300, VideoY());  // empty row space: nothing selected
  ASSERT_FALSE(Control->CanDelete());
  // From free space right of the clips, leftwards over clips 2 and 3 on the video row only.
  Drag(300, VideoY(), 120);
  std::vector<TControl*> sel;
  Manager->GetSelection(sel);
  ASSERT_EQ(sel.size(), 4u);
  for (TControl* c : sel) EXPECT_GE(static_cast<TBaseClip*>(c)->Position(), 4000);
  EXPECT_TRUE(IsRectEmpty(&static_cast<const RECT&>(Manager->BandRect())));
}

TEST_F(Editing, CtrlADeleteAndOneCtrlZGiveTheTextBack) {
  AddThree();
  const WideString before = Text();
  Click(300, VideoY());
  // Keys reach the area only once it has the focus, and both the focus and the effect of a key
  // arrive through the message queue. That is why the test waits here and after each key.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Manager->Handle(); }));
  TypeKey('A', true);
  ASSERT_TRUE(PumpUntil([&] { return Control->CanDelete(); }));
  TypeKey(VK_DELETE);
  ASSERT_TRUE(PumpUntil([&] { return !Manager->HasClips(); }));
  EXPECT_TRUE(Row(L"video").empty());
  TypeKey('Z', true);
  ASSERT_TRUE(PumpUntil([&] { return Manager->HasClips(); }));
  EXPECT_EQ(Text(), before);
}

TEST_F(Editing, DraggingAClipMovesItsPartnerAndCutsTheNextClip) {
  AddThree();
  // Clip 2 spans 64..160 px; +32 px is 2000 ms.
  Click(300, VideoY());  // the new clips are selected: only clip 2 (and its partner) moves
  Drag(110, VideoY(), 142);
  // Clip 2 now covers 6000 to 12000. Clip 3 stood at 10000 to 15000 and loses the 2000 ms that are
  // covered, so it starts at 12000 with in point 2000.
  ExpectRow(Row(L"video"), {{0, 0, 4000}, {6000, 0, 6000}, {12000, 2000, 5000}}, "video");
  ExpectRow(Row(L"audio 1"), {{0, 0, 4000}, {6000, 0, 6000}, {12000, 2000, 5000}}, "audio");
  const auto v = Row(L"video"), a = Row(L"audio 1");
  EXPECT_EQ(v[1].Link, a[1].Link);
  Undo->Undo();
  ExpectRow(Row(L"video"), {{0, 0, 4000}, {4000, 0, 6000}, {10000, 0, 5000}}, "after undo");
}

TEST_F(Editing, DraggingARightEdgeTrimsBothRows) {
  AddThree();
  // The first clip ends at pixel 64, so 63 is on its right edge. 16 px to the left are 1000 ms,
  // which takes the out point from 4000 to 3000.
  Drag(63, VideoY(), 47);
  ExpectRow(Row(L"video"), {{0, 0, 3000}, {4000, 0, 6000}, {10000, 0, 5000}}, "video");
  ExpectRow(Row(L"audio 1"), {{0, 0, 3000}, {4000, 0, 6000}, {10000, 0, 5000}}, "audio");
  EXPECT_FALSE(Manager->Trimming());
}

// A 6 s clip cut to 4 s at 0 and a 4 s clip at 5000: 1000 ms of room, 2000 ms of media.
class EditingTrim : public Editing {
protected:
  void SetUp() override {
    Editing::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be tested here before
    // the control is used.
    if (IsSkipped()) return;
    ASSERT_TRUE(Control->AddFiles({File(A6, 6000)}));
    // The 6 s clip ends at pixel 96; 32 px to the left take 2000 ms off it.
    Drag(95, VideoY(), 63);
    Control->SetPosition(5000);
    ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
    Pump();
    ExpectRow(Row(L"video"), {{0, 0, 4000}, {5000, 0, 4000}}, "set-up");
  }
};

TEST_F(EditingTrim, TrimStopsExactlyAtTheNextClip) {
  Sleep(600);  // not a double click on the first clip
  // 40 px ask for 2500 ms more, but the neighbour begins after 1000 ms. The media would allow
  // 2000, so it is the neighbour that stops the trim. The edge is dragged in the audio row, and
  // the video row has to follow.
  Drag(63, AudioY(), 103);
  ExpectRow(Row(L"video"), {{0, 0, 5000}, {5000, 0, 4000}}, "video");
  ExpectRow(Row(L"audio 1"), {{0, 0, 5000}, {5000, 0, 4000}}, "audio");
}

TEST_F(EditingTrim, ARefusedRestoreLeavesTheClipShowingWhatTheEngineHolds) {
  Sleep(600);
  TRefusingService* refusing = Create<TRefusingService>(Intf.Get());
  TIntf<ITLService> keep(refusing);
  Manager->SetTLService(keep.Get());
  TBaseClip* clip = Manager->VideoTrack()->Items()->Items(0);
  // The button stays down: the engine clip is open to the end of its media while the trim runs,
  // and the refusal is switched on before the release tries to set the final out point.
  Drag(63, VideoY(), 55, false);
  ASSERT_TRUE(Manager->Trimming());
  refusing->RefuseTrim = true;
  PostMessageW(Manager->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(55, VideoY()));
  ASSERT_TRUE(PumpUntil([&] { return !Manager->Trimming(); }));
  // The engine kept the clip opened to the end of its media: the control says so.
  EXPECT_EQ(Row(L"video")[0].Out, 6000);
  EXPECT_EQ(clip->OutPoint(), 6000);
  refusing->RefuseTrim = false;
  // The manager goes back to the real service before keep, a local reference, goes out of scope.
  Manager->SetTLService(Intf.Get());
}

TEST_F(EditingTrim, LostCaptureCancelsTheTrimAndRestoresTheEngineClip) {
  Sleep(600);
  const WideString before = Text();
  Drag(63, VideoY(), 71, false);
  ASSERT_TRUE(Manager->Trimming());
  EXPECT_NE(Text(), before);  // the engine clip is opened to the end of its media
  ReleaseCapture();
  ASSERT_TRUE(PumpUntil([&] { return !Manager->Trimming(); }));
  EXPECT_EQ(Text(), before);
  // The button comes up after the trim was cancelled; this late release must not finish a trim
  // that no longer exists.
  PostMessageW(Manager->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(71, VideoY()));
  Pump();
  EXPECT_EQ(Text(), before);
}

}  // namespace

namespace {

// Moves the real pointer, unlike the posted messages of Drag, so a drag from one control to
// another goes through the system's own input.
void MouseTo(HWND W, int X, int Y) {
  POINT p{X, Y};
  ClientToScreen(W, &p);
  MovePointer(p);
  Pump();
}

// SendInput acts wherever the pointer is at the moment, so MouseTo has to come first.
void Button(bool Down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof(INPUT));
  Pump();
}

class LibraryDrag : public Editing {
protected:
  void SetUp() override {
    Editing::SetUp();
    if (IsSkipped()) return;
    View = Create<TQzImageView>(Form);
    View->SetParent(Form);
    View->SetBounds(700, 250, 60, 24);
    View->SetDragMode(dmAutomatic);
    Hub.reset(Create<TDragHub>());
    Hub->Control = Control;
    Control->SetOnDragQuery(Bind(Hub.get(), &TDragHub::Query));
    Pump();
  }
  void TearDown() override {
    // View is still null when the set-up was skipped. It is freed before the base TearDown, as it
    // sits on the form that belongs to the base fixture.
    if (View) Free(View);
    Editing::TearDown();
  }
  // Presses on the image view and moves onto the area at (X, Y) in the area's coordinates.
  void StartDragAt(int X, int Y) {
    MouseTo(View->Handle(), 20, 10);
    Button(true);
    const HWND w = Manager->Handle();
    // The first move stays near the press and goes 20 px down, enough to turn the press into a
    // drag before the pointer leaves the view.
    MouseTo(View->Handle(), 20, 30);
    // Comes in from below in four moves, 90, 60, 30 and 0 px under Y, so the area sees a moving
    // pointer and the last move is exactly at (X, Y).
    for (int i = 1; i <= 4; ++i) MouseTo(w, X, Y + (4 - i) * 30);
  }
  TQzImageView* View = nullptr;
  TOwned<TDragHub> Hub;
};

TEST_F(LibraryDrag, FilesLandWhereTheSnappedGhostShowedThem) {
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));  // 0..64 px
  Click(400, VideoY());
  Hub->Files = {File(A5, 5000)};
  StartDragAt(150, VideoY());
  // One file shows two ghosts, one for the video row and one for the audio row.
  ASSERT_TRUE(PumpUntil([&] { return Manager->Ghosts().size() == 2; }));
  EXPECT_EQ(Hub->Queries, 1);
  // Over the clip and back: crossing from the row onto a clip is no leave.
  for (int x : {120, 40, 30, 60, 70}) MouseTo(Manager->Handle(), x, VideoY());
  EXPECT_EQ(Hub->Queries, 1);
  ASSERT_EQ(Manager->Ghosts().size(), 2u);
  // 6 px right of the clip's end the ghost snaps to it, and the black snap line shows.
  EXPECT_TRUE(Manager->SnapVisible());
  // The path above ends at pixel 70 and the clip ends at 64. The ghost's left edge must stand on
  // 64, and the drop must then place the file at 4000 ms, not at the 4375 ms under the pointer.
  EXPECT_EQ(Manager->SnapX(), 64);
  EXPECT_EQ(Manager->Ghosts()[0]->GetRect().left, 64);
  Pump();
  rwpng::SaveWindowShot(Control->Handle(), L"timeline-drag-ghosts.png");
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return Row(L"video").size() == 2; }));
  ExpectRow(Row(L"video"), {{0, 0, 4000}, {4000, 0, 5000}}, "video");
  ExpectRow(Row(L"audio 1"), {{0, 0, 4000}, {4000, 0, 5000}}, "audio");
  EXPECT_TRUE(Manager->Ghosts().empty());
  Undo->Undo();
  ExpectRow(Row(L"video"), {{0, 0, 4000}}, "after undo");
}

TEST_F(LibraryDrag, ACancelledDragLeavesNoGhostBehind) {
  ASSERT_TRUE(Control->AddFiles({File(A4, 4000)}));
  const WideString before = Text();
  Hub->Files = {File(A5, 5000)};
  StartDragAt(150, VideoY());
  ASSERT_TRUE(PumpUntil([&] { return Manager->Ghosts().size() == 2; }));
  ReleaseCapture();  // the drag is cancelled over the area
  // The cancel does not lift the real button. It is released here, over the area, which also shows
  // that a release after the cancel drops nothing.
  Button(false);
  ASSERT_TRUE(PumpUntil([&] { return Manager->Ghosts().empty(); }));
  EXPECT_FALSE(Manager->DropValid());
  EXPECT_EQ(Text(), before);
}

}  // namespace

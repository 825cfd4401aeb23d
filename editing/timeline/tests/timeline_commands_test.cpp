// The timeline's commands through the timeline service over the real engine: a seeded series
// undone and redone with the project text compared byte for byte, trim limits, refusals by
// the engine, links, transitions, and rebuilding the controls from a loaded project.
#include <random>

#include "timeline_support.h"

namespace {

// A video clip at 0 with a transition, the transition pressed at the middle of its head.
struct TPressedHead {
  TVideoClip* Clip = nullptr;
  TTransClip* Trans = nullptr;
  // Duration read before the press, so a test can tell whether the press or a later undo changed
  // it.
  int64_t Before = 0;
  // The pressed point, kept so that moves and the release can be given relative to it.
  int X = 0, Y = 0;
};

// The fixture keeps two ways to the engine: Intf is the real service, and the manager may be
// switched to a refusing one in front of it. Checks made through Intf therefore show what the
// engine holds even while the manager is being refused.
class Commands : public TimelineOnScreen {
protected:
  // A fatal assertion leaves only this helper, not the test that called it, so callers wrap the
  // call in ASSERT_NO_FATAL_FAILURE. On success the transition is still in its trimming state, and
  // the test has to send the matching TransMouseUp.
  void PressHead(TPressedHead& H) {
    H.Clip = dynamic_cast<TVideoClip*>(AddClip(0, Bars, 0, 0));
    ASSERT_TRUE(H.Clip && H.Clip->AddTransition(L"fade", FirstTransition().Get()));
    H.Trans = H.Clip->Transition();
    H.Before = H.Trans->Duration();
    const TRect head = H.Trans->HeadRect();
    H.X = (head.left + head.right) / 2;
    H.Y = (head.top + head.bottom) / 2;
    H.Trans->TransMouseDown(mbLeft, {ssLeft}, H.X, H.Y);
    ASSERT_TRUE(H.Trans->Trimming());
  }
  void SetUp() override {
    TimelineOnScreen::SetUp();
    // The skip returns from SetUp and keeps the test body from running, so the bodies can rely on
    // all three media being open.
    if (!HasEngine()) GTEST_SKIP() << "no engine or media (run through fixtures.py)";
    Bars = Open(L"bars4s.avi");
    Gray = Open(L"clip4s.avi");
    Tone = Open(L"tone3s.wav");
    ASSERT_TRUE(Bars && Gray && Tone);
  }
  // The manager over a service that refuses what the test asks.
  TRefusingService* Refusing() {
    // Made on the first call only; later calls return the same object, so a test can switch a
    // refusal on and off. Clips added before the first call went through the real service, which
    // lets a test build its scene first and refuse afterwards.
    if (!FRefusing) {
      FRefusing = Create<TRefusingService>(Intf.Get());
      // The interface reference is held in the fixture beside the raw pointer, so the service
      // lives as long as the tests may set flags on it.
      FRefusingIntf = TIntf<ITLService>(FRefusing);
      Manager->SetTLService(FRefusingIntf.Get());
    }
    return FRefusing;
  }
  int EngineCount(int Kind, int Index) {
    TIntf<IInterface> track;
    Intf->GetTrack(uint8_t(Kind), Index, track);
    // Starts at -1 so that a failed query cannot pass for an empty track. Transitions are counted
    // too: a video track with one clip and its transition gives 2.
    int n = -1;
    Intf->GetClipCount(track.Get(), n);
    return n;
  }
  TIntf<IInterface> Bars, Gray, Tone;
  TRefusingService* FRefusing = nullptr;
  TIntf<ITLService> FRefusingIntf;
};

TEST_F(Commands, SeededSeriesUndoesAndRedoesToTheSameProjectText) {
  AddClip(0, Bars, 0, 0);
  AddClip(2, Gray, 0, 4000);
  AddClip(1, Tone, 2, 500);
  TIntf<IInterface> trans = FirstTransition();
  ASSERT_TRUE(trans);
  // The fixed seed makes each run draw the same series. The standard fixes the output of mt19937,
  // and the plain remainder in pick avoids the distribution classes, whose results differ between
  // libraries.
  std::mt19937 rng(20261219);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  // texts[0] is the state before the first step and texts[i + 1] the state after names[i], so
  // texts is one longer than names. The undo and redo loops below depend on this offset.
  std::vector<WideString> texts{Text()};
  std::vector<std::string> names;
  for (int step = 0; step < 40; ++step) {
    std::vector<TBaseClip*> clips = Manager->AllClips();
    ASSERT_FALSE(clips.empty());
    TBaseClip* c = clips[size_t(pick(int(clips.size())))];
    auto* v = dynamic_cast<TVideoClip*>(c);
    TBaseCommand* cmd = nullptr;
    std::string name;
    switch (pick(8)) {
      case 0:
        name = "move";
        // Targets run from -1000 to 18999 ms, so some moves ask for a place before the start of
        // the timeline.
        cmd = Create<TMoveClipCommands>(c->Track(), c, c->Position(), int64_t(pick(20000)) - 1000);
        break;
      case 1:
        name = "trim in";
        // The change lies between -1500 and 1499 ms; for the out point below it lies between -2000
        // and 999 ms. Both signs occur, and limits are reached as the clips get shorter or longer.
        cmd = Create<TTrimClipCommands>(c, int64_t(pick(3000)) - 1500, true, uint8_t(1));
        break;
      case 2:
        name = "trim out";
        cmd = Create<TTrimClipCommands>(c, int64_t(pick(3000)) - 2000, false, uint8_t(1));
        break;
      case 3:
        name = "copy";
        cmd = Create<TCopyClipCommands>(c->Track(), c);
        break;
      case 4:
        // With fewer than three clips a delete is passed over, so that the series does not run out
        // of clips to work on. The continue uses up the step without recording anything.
        if (clips.size() < 3) continue;
        name = "delete";
        cmd = Create<TDelClipCommands>(c, c->Track());
        break;
      case 5:
        // Adding needs a video clip without a transition, and the two cases below need one that
        // has it. An unsuitable pick is dropped before a command is made.
        if (!v || v->Transition()) continue;
        name = "add transition";
        cmd = Create<TAddTransCommands>(v, std::string("fade"), trans.Get());
        break;
      case 6:
        if (!v || !v->Transition()) continue;
        name = "trim transition";
        cmd = Create<TTrimTransClipCommands>(v->Transition(), v->Transition()->Duration(), int64_t(pick(2000)) + 200);
        break;
      default:
        if (!v || !v->Transition()) continue;
        name = "delete transition";
        cmd = Create<TDelTransCommands>(v->Transition());
        break;
    }
    const int before = Undo->GetUndoCount();
    // A command that does not take effect is left out of names and texts; otherwise the undo loop
    // would count a step that the history does not have.
    if (!Run(cmd)) continue;
    ASSERT_EQ(Undo->GetUndoCount(), before + 1) << name;
    names.push_back(name);
    texts.push_back(Text());
  }
  // Dropped picks and refused commands shorten the series, so this guards against a run that
  // passes because hardly anything happened.
  ASSERT_GE(names.size(), 20u);
  const int steps = int(names.size());
  // Undo the added clips of the start too: back to an empty program.
  const int all = Undo->GetUndoCount();
  // Undo number i must lead to the text before step steps - 1 - i. With 20 steps the first undo is
  // compared with texts[19] and the last with texts[0].
  for (int i = 0; i < steps; ++i) {
    Undo->Undo();
    EXPECT_EQ(Text(), texts[size_t(steps - 1 - i)]) << "undo of " << names[size_t(steps - 1 - i)] << " (" << i << ")";
  }
  for (int i = 0; i < steps; ++i) {
    Undo->Redo();
    EXPECT_EQ(Text(), texts[size_t(i + 1)]) << "redo of " << names[size_t(i)];
  }
  // The redo loop has brought all steps back, so the count taken before the undo loop is right
  // again, and it includes the three clips added at the start.
  for (int i = 0; i < all; ++i) Undo->Undo();
  EXPECT_FALSE(Manager->HasClips());
  EXPECT_EQ(EngineCount(0, 0), 0);
  EXPECT_EQ(EngineCount(1, 0), 0);
  EXPECT_EQ(EngineCount(1, 1), 0);
}

TEST_F(Commands, TrimsStayInsideTheSourceAndOnTheirSideOfTheOtherPoint) {
  TBaseClip* c = AddClip(0, Bars, 0, 2000);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->SourceLength(), 4000);
  struct TCase {
    // The cases build on each other: each starts from the state the one before it left, so their
    // order matters. Delta is the change asked for; the other fields are the state expected
    // afterwards.
    bool IsIn;
    int64_t Delta;
    int64_t In, Out, Position;
  };
  const TCase cases[] = {
      {false, 10000, 0, 4000, 2000},    // out stops at the source's end
      {true, -500, 0, 4000, 2000},      // in stops at 0, the clip does not move
      {true, 1000, 1000, 4000, 3000},   // the right end stays
      {true, 10000, 3999, 4000, 5999},  // in stops just before out
      {false, -10000, 3999, 4000, 5999},  // out stops just after in
      {true, -5000, 0, 4000, 2000},     // moved by the change actually made
  };
  for (const TCase& t : cases) {
    // A trim clamped to no change at all still answers true, as when the in point is already 0 and
    // is asked to go to -500. In the last case 3999 - 5000 stops at 0, a real change of -3999,
    // which takes the position from 5999 to 2000.
    EXPECT_TRUE(t.IsIn ? c->TrimIn(t.Delta) : c->TrimOut(t.Delta));
    EXPECT_EQ(c->InPoint(), t.In) << t.Delta;
    EXPECT_EQ(c->OutPoint(), t.Out) << t.Delta;
    EXPECT_EQ(c->Position(), t.Position) << t.Delta;
    TClipInfo info;
    // The engine is asked as well, so the control and the engine cannot drift apart unseen.
    ASSERT_TRUE(Intf->GetClipInfo(c->Track()->EngineTrack(), c->EngineClip(), info));
    EXPECT_EQ(info.InPoint, t.In);
    EXPECT_EQ(info.OutPoint, t.Out);
    EXPECT_EQ(info.Position, t.Position);
  }
}

TEST_F(Commands, TrimUndoRestoresAbsoluteValuesAfterAClampedTrim) {
  TBaseClip* c = AddClip(0, Bars, 0, 1000);
  // These direct trims leave the clip at in 500, out 3000, position 1500, away from every limit,
  // so that both commands below can be clamped.
  ASSERT_TRUE(c && c->TrimOut(-1000) && c->TrimIn(500));
  const WideString before = Text();
  ASSERT_TRUE(Run(Create<TTrimClipCommands>(c, int64_t(100000), false, uint8_t(1))));
  EXPECT_EQ(c->OutPoint(), 4000);
  ASSERT_TRUE(Run(Create<TTrimClipCommands>(c, int64_t(-100000), true, uint8_t(1))));
  EXPECT_EQ(c->InPoint(), 0);
  EXPECT_EQ(c->Position(), 1000);
  // The out point really moved by 1000, not by 100000. An undo that subtracted the requested
  // change would miss 3000, so the command has to go back to the values it found.
  Undo->Undo();
  Undo->Undo();
  EXPECT_EQ(c->InPoint(), 500);
  EXPECT_EQ(c->OutPoint(), 3000);
  EXPECT_EQ(c->Position(), 1500);
  EXPECT_EQ(Text(), before);
}

TEST_F(Commands, RefusedTrimTakesTheEnginesValuesBack) {
  TBaseClip* c = AddClip(0, Bars, 0, 0);
  ASSERT_TRUE(c);
  Refusing()->RefuseTrim = true;
  // Asked for 2500 and refused: the clip must not keep the value it wanted to set.
  EXPECT_FALSE(c->TrimOut(-1500));
  EXPECT_EQ(c->OutPoint(), 4000);
  EXPECT_FALSE(c->TrimIn(700));
  EXPECT_EQ(c->InPoint(), 0);
  EXPECT_EQ(c->Position(), 0);
}

TEST_F(Commands, ClearKeepsOnScreenWhatTheServiceRefusedToRemove) {
  // Kind 2 adds a linked video and audio clip, so together with the tone there are three clips to
  // keep.
  AddClip(2, Bars, 0, 0);
  AddClip(1, Tone, 2, 0);
  const WideString before = Text();
  Refusing()->RefuseRemove = true;
  EXPECT_FALSE(Manager->Clear());
  EXPECT_EQ(Manager->AllClips().size(), 3u);
  for (TBaseClip* c : Manager->AllClips()) {
    EXPECT_TRUE(c->Visible() && c->Parent() == Manager);
    EXPECT_GE(c->Width(), 2);
  }
  EXPECT_EQ(Text(), before);
  Refusing()->RefuseRemove = false;
  EXPECT_TRUE(Manager->Clear());
  EXPECT_TRUE(Manager->AllClips().empty());
  EXPECT_EQ(EngineCount(0, 0) + EngineCount(1, 0) + EngineCount(1, 1), 0);
  Undo->Clear();
}

TEST_F(Commands, DeleteUndoRefusedByTheEngineLeavesTheClipOff) {
  TBaseClip* c = AddClip(0, Bars, 0, 0);
  ASSERT_TRUE(c);
  // The command is run by hand instead of through the undo list, so the test can see the answer of
  // Unexecute and call it again after the refusal.
  TOwned<TDelClipCommands> del(Create<TDelClipCommands>(c, c->Track()));
  ASSERT_TRUE(del->Execute());
  EXPECT_EQ(c->Parent(), nullptr);
  Refusing()->RefuseInsert = true;
  EXPECT_FALSE(del->Unexecute());
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_FALSE(c->Visible());
  EXPECT_EQ(EngineCount(0, 0), 0);
  Refusing()->RefuseInsert = false;
  EXPECT_TRUE(del->Unexecute());
  EXPECT_EQ(c->Parent(), Manager);
  EXPECT_TRUE(c->Visible());
}

TEST_F(Commands, BatchAddThatPlacesNothingAnswersFalse) {
  const WideString before = Text();
  TClipInfo good, bad;
  good.ClipType = 0;
  good.Resource = Bars;
  bad.ClipType = 0;  // no resource: the engine makes no clip
  TOwned<TBatchAddClipListCommand> some(Create<TBatchAddClipListCommand>(Manager, std::vector<TClipInfo>{good, bad}));
  // One clip that cannot be made fails the whole batch: the good clip must not stay behind either.
  EXPECT_FALSE(some->Execute());
  EXPECT_EQ(Text(), before);
  EXPECT_FALSE(Manager->HasClips());
  Refusing()->RefuseInsert = true;
  TOwned<TBatchAddClipListCommand> refused(Create<TBatchAddClipListCommand>(Manager, std::vector<TClipInfo>{good}));
  EXPECT_FALSE(refused->Execute());
  EXPECT_FALSE(Manager->HasClips());
  Refusing()->RefuseInsert = false;
  // A linked pair end to end after a single clip.
  good.ClipType = 2;
  good.Position = 1000;
  TClipInfo second = good;
  second.ClipType = 0;
  TOwned<TBatchAddClipListCommand> pair(Create<TBatchAddClipListCommand>(Manager, std::vector<TClipInfo>{good, second}));
  ASSERT_TRUE(pair->Execute());
  ASSERT_EQ(pair->Clips().size(), 3u);
  TBaseClip* audio = pair->Clips()[0];
  TBaseClip* video = pair->Clips()[1];
  EXPECT_EQ(video->LinkedClip(), audio);
  EXPECT_EQ(audio->Position(), 1000);
  // Both entries carry Position 1000, yet the second is placed where the pair ends: 1000 + 4000 =
  // 5000. Clips() lists the audio clip of a pair before its video clip.
  EXPECT_EQ(pair->Clips()[2]->Position(), 5000);
  EXPECT_TRUE(pair->Unexecute());
  EXPECT_FALSE(Manager->HasClips());
}

TEST_F(Commands, LinkNumbersArePositiveAndUnique) {
  TBaseClip* v1 = AddClip(0, Bars, 0, 0);
  TBaseClip* a1 = AddClip(1, Bars, 1, 0);
  TBaseClip* v2 = AddClip(0, Gray, 0, 5000);
  TBaseClip* a2 = AddClip(1, Gray, 1, 5000);
  TBaseClip* other = AddClip(1, Tone, 2, 0);
  ASSERT_TRUE(v1 && a1 && v2 && a2 && other);
  EXPECT_FALSE(Run(Create<TLinkClipsCommands>(v1, other)));  // the second audio row stands alone
  ASSERT_TRUE(Run(Create<TLinkClipsCommands>(v1, a1)));
  ASSERT_TRUE(Run(Create<TLinkClipsCommands>(v2, a2)));
  int l1 = 0, l2 = 0, l3 = 0;
  ASSERT_TRUE(v1->GetLink(l1) && a1->GetLink(l3) && v2->GetLink(l2));
  EXPECT_EQ(l1, l3);
  EXPECT_GT(l1, 0);
  EXPECT_GT(l2, 0);
  EXPECT_NE(l1, l2);
  EXPECT_EQ(v1->LinkedClip(), a1);
  ASSERT_TRUE(Run(Create<TUnLinkClipsCommands>(v1, a1)));
  EXPECT_EQ(v1->LinkedClip(), nullptr);
  // Undoing the unlink may give the pair a different number from the first one, so the test asks
  // only that it is positive and not the number of the other pair.
  Undo->Undo();
  int again = 0;
  ASSERT_TRUE(v1->GetLink(again));
  EXPECT_GT(again, 0);
  EXPECT_NE(again, l2);
  EXPECT_EQ(a1->LinkedClip(), v1);
}

TEST_F(Commands, TransitionsTakeNoClicksAndTheirUndoMakesNoCommand) {
  auto* v = dynamic_cast<TVideoClip*>(AddClip(0, Bars, 0, 0));
  ASSERT_TRUE(v);
  TIntf<IInterface> trans = FirstTransition();
  ASSERT_TRUE(Run(Create<TAddTransCommands>(v, std::string("fade"), trans.Get())));
  TTransClip* t = v->Transition();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Parent(), Manager);
  EXPECT_TRUE(IsRectEmpty(&static_cast<const RECT&>(t->BoundsRect())));
  // A transition has no area of its own: setting bounds leaves them empty, so a hit test at its
  // strip finds the host clip.
  t->SetBounds(10, 10, 50, 50);
  EXPECT_TRUE(IsRectEmpty(&static_cast<const RECT&>(t->BoundsRect())));
  const TRect strip = t->StripRect();
  // StripRect is relative to the clip, so the clip's left edge is added to reach the manager's
  // coordinates.
  const TPoint inStrip{v->Left() + (strip.left + strip.right) / 2, v->Top() + 5};
  EXPECT_EQ(Manager->ControlAtPos(inStrip, false), v);
  // The hint lines are separated by CR LF.
  const UnicodeString hint = v->HintText(3, v->Height() - 3);
  EXPECT_NE(hint.find(L"\r\nStartTime: 00:00:00\r\nEndTime: 00:00:04\r\nDuration: 00:00:04"), UnicodeString::npos);
  EXPECT_EQ(hint.find(L"\n\r"), UnicodeString::npos);
  // A transition put back over another one is swapped quietly from inside the undo.
  TOwned<TDelTransCommands> del(Create<TDelTransCommands>(t));
  ASSERT_TRUE(del->Execute());
  ASSERT_TRUE(v->AddTransition(L"second", trans.Get()));
  const int recorded = Undo->GetUndoCount();
  EXPECT_TRUE(del->Unexecute());
  EXPECT_EQ(v->Transition(), t);
  EXPECT_EQ(Undo->GetUndoCount(), recorded);
  // The clip and one transition: the replaced one must also be gone from the engine.
  EXPECT_EQ(EngineCount(0, 0), 2);
}

TEST_F(Commands, RebuildFromALoadedProjectShowsItsClips) {
  auto* v = dynamic_cast<TVideoClip*>(AddClip(2, Bars, 0, 0));
  AddClip(1, Tone, 2, 1000);
  ASSERT_TRUE(v && v->AddTransition(L"fade", FirstTransition().Get()));
  const WideString text = Text();
  Undo->Clear();
  ASSERT_TRUE(Intf->LoadProject(text));
  ASSERT_TRUE(Manager->RebuildFromService());
  EXPECT_EQ(Text(), text);
  ASSERT_EQ(Manager->VideoTrack()->Items()->Count(), 1);
  ASSERT_EQ(Manager->AudioTrack1()->Items()->Count(), 1);
  ASSERT_EQ(Manager->AudioTrack2()->Items()->Count(), 1);
  auto* video = dynamic_cast<TVideoClip*>(Manager->VideoTrack()->Items()->Items(0));
  ASSERT_TRUE(video && video->Transition());
  EXPECT_EQ(video->LinkedClip(), Manager->AudioTrack1()->Items()->Items(0));
  // The scale here is 62.5 ms a pixel: 4000 ms make 64 px, and the tone at 1000 ms starts at 16
  // px.
  EXPECT_EQ(video->Width(), 64);
  EXPECT_TRUE(video->Thumbnail());
  EXPECT_EQ(Manager->AudioTrack2()->Items()->Items(0)->Left(), 16);
  EXPECT_EQ(Manager->DroppedTransitions(), 0);
  // A transition that lies on no clip is taken out of the program.
  TIntf<IInterface> trackV, clip;
  Intf->GetTrack(0, 0, trackV);
  ASSERT_TRUE(Intf->GetClip(trackV.Get(), 0, clip));  // the video clip, at 0
  // Removed directly in the engine, so the transition stays behind without a host. Saving and
  // loading then gives the rebuild a project that holds only this orphan.
  ASSERT_TRUE(Intf->RemoveClip(clip.Get(), trackV.Get()));
  WideString edited;
  ASSERT_TRUE(Intf->SaveProject(edited));
  ASSERT_TRUE(Intf->LoadProject(edited));
  ASSERT_EQ(EngineCount(0, 0), 1);
  ASSERT_TRUE(Manager->RebuildFromService());
  EXPECT_EQ(Manager->VideoTrack()->Items()->Count(), 0);
  EXPECT_EQ(Manager->DroppedTransitions(), 1);
  EXPECT_EQ(EngineCount(0, 0), 0);
}

}  // namespace

namespace {

TEST_F(Commands, APressOnATransitionsHeadWithoutADragIsNoStep) {
  TPressedHead h;
  ASSERT_NO_FATAL_FAILURE(PressHead(h));
  // Counted after the press, so the release alone is under test.
  const int steps = Undo->GetUndoCount();
  h.Trans->TransMouseUp(mbLeft, {}, h.X, h.Y);
  EXPECT_EQ(h.Trans->Duration(), h.Before);
  EXPECT_EQ(Undo->GetUndoCount(), steps);
}

TEST_F(Commands, DraggingATransitionsHeadLengthensItWithinItsHost) {
  TPressedHead h;
  ASSERT_NO_FATAL_FAILURE(PressHead(h));
  TVideoClip* v = h.Clip;
  TTransClip* t = h.Trans;
  const int64_t before = h.Before;
  const int hx = h.X, y = h.Y;
  const int steps = Undo->GetUndoCount();
  // Far more than the clip is wide, so the length must be clamped by the host: 4000 - 100 = 3900
  // ms.
  t->TransMouseMove({ssLeft}, hx - 2000, y);
  EXPECT_FALSE(IsRectEmpty(&static_cast<const RECT&>(v->HighlightRect())));
  t->TransMouseUp(mbLeft, {}, hx - 2000, y);
  // As long as the host allows: the engine keeps a transition 100 ms inside its host.
  EXPECT_EQ(t->Duration(), v->GetLength() - 100);
  EXPECT_TRUE(IsRectEmpty(&static_cast<const RECT&>(v->HighlightRect())));
  ASSERT_EQ(Undo->GetUndoCount(), steps + 1);
  Undo->Undo();
  EXPECT_EQ(t->Duration(), before);
}

}  // namespace

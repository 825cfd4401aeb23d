// Clip placement from times, the ruler's scale and marker, and the rows' gaps: controls made
// from project infos, no engine needed.
#include "timeline_support.h"

// Appends each report to the test's own vector. Out must be set before the handler can fire,
// because On writes through it directly.
class TPositionRecorder : public TObject {
  RW_CLASS(TPositionRecorder, TObject)
public:
  std::vector<std::pair<int, int>>* Out = nullptr;
  void On(int X, int Phase, bool) { Out->push_back({Phase, X}); }
};
RW_REGISTER(TPositionRecorder) {}

namespace {

struct TPlaced {
  int Row;
  int64_t Position, InPoint, OutPoint;
  int Left, Width;  // expected, in content pixels
};

// The constructor clears WithEngine because SetUp, which runs later, reads it to decide whether to
// bind the service.
class Layout : public TimelineOnScreen {
protected:
  Layout() { WithEngine = false; }
  // Builds a clip straight on a row, without a command. OutPoint doubles as the source duration,
  // so the clip runs to the very end of its source.
  TBaseClip* Put(int Row, int64_t Position, int64_t InPoint, int64_t OutPoint) {
    TClipInfo info;
    info.ClipType = Row == 0 ? 0 : 1;
    info.SourceDuration = OutPoint;
    info.Position = Position;
    info.InPoint = InPoint;
    info.OutPoint = OutPoint;
    info.SourceName = L"c";
    TBaseClip* c = Manager->TrackOfKind(Row)->CreateClipFromInfo(NewClipID(), nullptr, info);
    Made.push_back(c);
    return c;
  }
  // Clips in the order Put made them. Clear does not shorten this list, so an entry is good only
  // until the manager is cleared.
  std::vector<TBaseClip*> Made;
};

TEST_F(Layout, PlacesClipsFromTimesTouchingWhereTheyTouch) {
  struct TCase {
    const char* Name;
    int Zoom;
    std::vector<TPlaced> Clips;
  };
  // At zoom 100 one second is 16 px. In the fractions case 1010 ms is 16.16 px and 1990 ms is
  // 31.84 px, so the second clip spans 16 to 48; the third ends at 48 + 15.84 = 63.84, cut to 63,
  // which leaves 15. At zoom 0 a 1000 ms clip would be about 0.27 px, so the 2 px minimum applies.
  const std::vector<TCase> cases = {
      {"80 px per 5 s, three clips end to end", 100,
       {{0, 0, 0, 5000, 0, 80}, {0, 5000, 0, 5000, 80, 80}, {0, 10000, 0, 5000, 160, 80}}},
      {"a 20 ms clip is 2 px wide", 100, {{1, 1000, 0, 20, 16, 2}}},
      {"fractions carry to two decimals", 100,
       {{0, 0, 0, 1010, 0, 16}, {0, 1010, 0, 1990, 16, 32}, {0, 3000, 0, 990, 48, 15}}},
      // A 1 ms clip is drawn 2 px wide: what abuts it starts after those 2 px on its row,
      // while the other row keeps exact pixels; a clip on the third row takes the later.
      {"a clip abutting two rows takes its own row's edge", 100,
       {{0, 0, 0, 1, 0, 2},
        {1, 0, 0, 3000, 0, 48},
        {0, 1, 0, 2999, 2, 47},
        {0, 3000, 0, 1000, 49, 16},
        {1, 3000, 0, 1000, 48, 16},
        {2, 3000, 0, 1000, 49, 16}}},
      {"coarse zoom keeps short clips touching", 0,
       {{0, 0, 0, 1000, 0, 2}, {0, 1000, 0, 1000, 2, 2}, {0, 2000, 0, 300000, 4, 80}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Manager->SetZoom(c.Zoom);
    // The expected lefts are content pixels, which equal Left() only when nothing is scrolled.
    Manager->HorzScrollBar()->SetPosition(0);
    std::vector<TBaseClip*> clips;
    for (const TPlaced& p : c.Clips) clips.push_back(Put(p.Row, p.Position, p.InPoint, p.OutPoint));
    Manager->Relayout();
    for (size_t i = 0; i < clips.size(); ++i) {
      EXPECT_EQ(clips[i]->Left(), c.Clips[i].Left) << "clip " << i;
      EXPECT_EQ(clips[i]->Width(), c.Clips[i].Width) << "clip " << i;
    }
    EXPECT_TRUE(Manager->Clear());
  }
}

// At 5000 ms per tick the clip is 1920 px wide and 100000 ms lies at 1600 px, which a scroll of
// 1200 shows at 400. At 6000 ms per tick the same time lies at 1333 px, so the scroll must become
// 933 to hold the marker at 400.
TEST_F(Layout, ZoomKeepsTheMarkerInPlaceAndWidensTheRows) {
  Put(0, 0, 0, 120000);
  Manager->Relayout();
  Manager->ExtendTracks();
  EXPECT_EQ(Manager->VideoTrack()->Width(), 1920 + Manager->ClientWidth());
  Manager->HorzScrollBar()->SetPosition(1200);
  EXPECT_EQ(Made[0]->Left(), -1200);
  Manager->SetPosition(100000);
  const int before = Manager->Ruler()->MarkerX();
  EXPECT_EQ(before, 400);
  EXPECT_EQ(Manager->PositionX(), 400);
  Manager->SetZoom(99);  // 6000 ms per major tick
  EXPECT_EQ(Manager->MsPerMajorTick(), 6000);
  EXPECT_EQ(Manager->Ruler()->MarkerX(), before);
  EXPECT_EQ(Manager->PositionX(), before);
  EXPECT_EQ(Manager->ScrollX(), 1333 - 400);
  EXPECT_EQ(Made[0]->Width(), 1600);
}

TEST_F(Layout, RulerScaleAndTimeTexts) {
  // Levels outside 0 to 100 clamp: 150 gives the 5000 of level 100, and -1 gives the 300000 of
  // level 0.
  const std::pair<int, int> zooms[] = {{98, 8000}, {99, 6000}, {100, 5000}, {150, 5000}, {0, 300000},
                                       {-1, 300000}, {97, 9000}, {50, 150000}};
  for (auto [level, ms] : zooms) EXPECT_EQ(TTimeRuler::ZoomLevelToMs(level), ms) << level;
  // Milliseconds are cut, not rounded, so 3599999 stays at 59:59, and hours run past 99 without
  // wrapping.
  const std::pair<int64_t, const wchar_t*> times[] = {
      {0, L"00:00:00"}, {5000, L"00:00:05"}, {3599999, L"00:59:59"}, {360000000, L"100:00:00"}};
  for (auto [ms, text] : times) EXPECT_EQ(TTimeRuler::FormatTime(ms), text);
}

TEST_F(Layout, RulerPositionAndMarkerDrag) {
  TTimeRuler* r = Manager->Ruler();
  std::vector<std::pair<int, int>> events;  // (phase, x)
  TOwned<TPositionRecorder> rec(Create<TPositionRecorder>());
  rec->Out = &events;
  r->OnPositionChange = Bind(rec.get(), &TPositionRecorder::On);
  r->SetPosition(10000);
  EXPECT_EQ(r->MarkerX(), r->Left() + 160);
  r->SetPosition(-1);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(r->Position(), 10000);
  // A press on the marker's first column (anchor 0) still drags.
  r->MarkerMouseDown(r->Marker(), mbLeft, {ssLeft}, 0, 5);
  r->SetPosition(0);  // the player's report is ignored while dragging
  EXPECT_EQ(r->Position(), 10000);
  // 16 px is one second at this zoom, so the marker goes from 160 to 176 and the release sets
  // 11000 ms.
  r->MarkerMouseMove(r->Marker(), {ssLeft}, 16, 5);
  EXPECT_EQ(r->MarkerX(), r->Left() + 176);
  r->MarkerMouseUp(r->Marker(), mbLeft, {}, 16, 5);
  EXPECT_EQ(r->Position(), 11000);
  EXPECT_EQ(events.back().first, 2);
  // Puts the manager's handler back, because rec dies with the test body while the ruler lives on
  // until TearDown.
  r->OnPositionChange = Bind(Manager, &TTracksManager::PositionChanged);
}

TEST_F(Layout, RulerPaintsTheSamePictureOneStripAtATime) {
  TTimeRuler* r = Manager->Ruler();
  r->SetWidth(2000);
  const int w = 400, h = r->Height();
  TTestDib whole(w, h), strips(w, h);
  auto paint = [&](TTestDib& dib, RECT clip) {
    // IntersectClipRect can only shrink the clip region, so each call saves and restores the DC;
    // otherwise the second strip would meet the first strip's region and draw nothing.
    const int saved = SaveDC(dib.DC());
    IntersectClipRect(dib.DC(), clip.left, clip.top, clip.right, clip.bottom);
    r->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.DC()), 0);
    RestoreDC(dib.DC(), saved);
  };
  PatBlt(whole.DC(), 0, 0, w, h, WHITENESS);
  PatBlt(strips.DC(), 0, 0, w, h, WHITENESS);
  paint(whole, RECT{0, 0, w, h});
  // 37 is no multiple of the 16 px tick step, so the strips cut the picture at varying offsets
  // from the ticks; the last one is only 30 px wide, from 370 to 400.
  for (int x = 0; x < w; x += 37) paint(strips, RECT{x, 0, std::min(w, x + 37), h});
  GdiFlush();
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) differ += whole.At(x, y) != strips.At(x, y);
  EXPECT_EQ(differ, 0);
  // Ticks in the line colour at 0, 16 and 80 px.
  for (int x : {0, 16, 80}) EXPECT_EQ(whole.At(x, h - 2), Rgb(r->LineColor())) << x;
}

// The clips cover 0 to 32 and 80 to 112 px, so x 50 falls in a gap of 32 to 80. A point on a clip,
// or after the last one, gets an empty rectangle.
TEST_F(Layout, QuickClickBetweenClipsChoosesTheGap) {
  TBaseClip* a = Put(1, 0, 0, 2000);
  TBaseClip* b = Put(1, 5000, 0, 2000);
  Manager->Relayout();
  TBaseTrack* row = Manager->AudioTrack1();
  const TRect gap = row->GapRectAt(50, 10);
  EXPECT_EQ(gap.left, a->Left() + a->Width() - row->Left());
  EXPECT_EQ(gap.right, b->Left() - row->Left());
  EXPECT_EQ(gap.bottom, row->Height());
  const TRect after = row->GapRectAt(b->Left() + b->Width() + 10, 10);
  EXPECT_TRUE(after.right <= after.left);
  const TRect before = row->GapRectAt(0, 10);
  EXPECT_TRUE(before.right <= before.left);
}

TEST_F(Layout, ClearWithoutServiceFreesControlsOnly) {
  // No service bound on this manager: only the controls go.
  Free(Manager);
  // TearDown frees whatever Manager points to, so the replacement goes into the same member.
  Manager = Create<TTracksManager>(Form);
  Manager->SetParent(Form);
  Put(0, 0, 0, 1000);
  Put(2, 0, 0, 1000);
  EXPECT_TRUE(Manager->HasClips());
  EXPECT_TRUE(Manager->Clear());
  EXPECT_FALSE(Manager->HasClips());
  EXPECT_EQ(Manager->VideoTrack()->Items()->Count(), 0);
  WideString t;
  EXPECT_FALSE(Manager->GetProjectText(t));
}

}  // namespace

namespace {

TEST_F(Layout, HeadDrawsRowIconsByTheirSelection) {
  auto* head = Create<TTimeLineHead>(Form);
  head->SetBounds(0, 0, 60, 235);
  head->RulerHeight = 30;
  head->VideoHeight = 85;
  head->Audio1Height = head->Audio2Height = 50;
  auto paint = [&](TTestDib& Dib) {
    Dib.Fill(0x123456);
    head->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
  };
  TTestDib plain(60, 235), selected(60, 235), unskinned(60, 235);
  paint(plain);
  head->VideoSelected = true;
  paint(selected);
  int changed = 0, outside = 0;
  for (int y = 0; y < 235; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool differs = plain.At(x, y) != selected.At(x, y);
      const bool inVideoRow = y >= 30 && y < 115;
      changed += differs && inVideoRow;
      outside += differs && !inVideoRow;
    }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(outside, 0);
  EXPECT_NE(plain.At(30, 5), 0x123456u);
  // Without skin parts nothing is drawn, and nothing fails.
  head->SetSkinName(L"NoSuchHeadSkin");
  paint(unskinned);
  EXPECT_EQ(unskinned.At(30, 5), 0x123456u);
  EXPECT_EQ(unskinned.At(30, 70), 0x123456u);
  // The owning form is shared by the whole run, so the head is freed here and does not stay on it
  // for later tests.
  Free(head);
}

}  // namespace

namespace {

TEST_F(Layout, TrimZonesReachOutsideAndNarrowClipsStillMove) {
  struct TCase {
    int64_t Length;
    int X;
    bool Hit, IsLeft;
  };
  // 5000 ms is 80 px; 500 ms is 8 px, narrow enough that its zones lie outside it.
  const TCase cases[] = {
      {5000, -4, true, true},  {5000, 3, true, true},   {5000, 4, false, false}, {5000, 40, false, false},
      {5000, 76, true, false}, {5000, 83, true, false}, {5000, 84, false, false}, {500, -1, true, true},
      {500, 0, false, false},  {500, 7, false, false},  {500, 8, true, false},   {500, 11, true, false},
  };
  for (const TCase& t : cases) {
    TBaseClip* c = Put(0, 0, 0, t.Length);
    // Starts as the wrong answer, so a hit passes only if HitTrimEdge really writes the side.
    bool isLeft = !t.IsLeft;
    EXPECT_EQ(c->HitTrimEdge(t.X, 10, isLeft), t.Hit) << t.Length << " at " << t.X;
    if (t.Hit) {
      EXPECT_EQ(isLeft, t.IsLeft) << t.Length << " at " << t.X;
    }
    EXPECT_TRUE(Manager->Clear());
  }
}

TEST_F(Layout, GhostsSnapToTheNearestClipEdge) {
  TBaseClip* still = Put(0, 5000, 0, 5000);  // 80..160 px
  TBaseClip* moved = Put(0, 0, 0, 2000);     // 0..32 px
  Manager->Relayout();
  TOwned<TDragClip> ghost(Create<TDragClip>(Manager, moved));
  int dx = 0, x = 0;
  // Dragged 45 px right its right edge (77) comes within reach of the other clip's left edge.
  ASSERT_TRUE(ghost->Snap(45, dx, x));
  EXPECT_EQ(x, still->Left());
  // The right edge goes from 32 to 80, so the 45 px drag is corrected to 48.
  EXPECT_EQ(dx, still->Left() - 32);
  EXPECT_EQ(ghost->SnapClip(), still);
  // Unmoved, the ghost lies exactly on its own source clip, whose edges do not count as targets.
  // Moved by 300 it covers 300 to 332, far past the other clip's end at 160.
  EXPECT_FALSE(ghost->Snap(0, dx, x));
  EXPECT_FALSE(ghost->Snap(300, dx, x));
  EXPECT_EQ(ghost->SnapClip(), nullptr);
}

}  // namespace

// Stands in for the manager's trim handler during a test, so a press on an edge is logged in order
// of arrival and does not reach ClipTrimEvent.
class TTrimRecorder : public TObject {
  RW_CLASS(TTrimRecorder, TObject)
public:
  void On(TBaseClip* Clip, int, bool IsLeft, uint8_t Phase) {
    Calls.push_back({Clip, IsLeft, Phase});
  }
  struct TCall {
    TBaseClip* Clip;
    bool IsLeft;
    uint8_t Phase;
  };
  std::vector<TCall> Calls;
};
RW_REGISTER(TTrimRecorder) {}

namespace {

TEST_F(Layout, ClicksOnARowChooseGapsAndGrabClipEdgesJustOutside) {
  TBaseClip* a = Put(1, 0, 0, 2000);     // 0..32 px
  TBaseClip* b = Put(1, 5000, 0, 2000);  // 80..112 px
  Manager->Relayout();
  TBaseTrack* row = Manager->AudioTrack1();
  TOwned<TTrimRecorder> trims(Create<TTrimRecorder>());
  row->OnClipTrim = Bind(trims.get(), &TTrimRecorder::On);
  const HWND wnd = Manager->Handle();
  const int y = row->Top() + 10;
  auto click = [&](int X) {
    // Posted, not sent: the messages wait in the queue, so a check after a click has to pump
    // first.
    PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, y));
    PostMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(X, y));
  };
  // A quick click between the clips marks the span between them.
  click(50);
  ASSERT_TRUE(PumpUntil([&] { return !IsRectEmpty(&static_cast<const RECT&>(row->GapRect())); }));
  EXPECT_EQ(row->GapRect().left, a->Left() + a->Width() - row->Left());
  EXPECT_EQ(row->GapRect().right, b->Left() - row->Left());
  EXPECT_EQ(Manager->GapTrack(), row);
  // 3 px right of the first clip's end is still its out point.
  click(a->Left() + a->Width() + 3);
  // x 35 lies inside the gap, yet the out edge at 32 is within reach and wins. Two reports are the
  // least to wait for: phase 0 first and phase 2 last.
  ASSERT_TRUE(PumpUntil([&] { return trims->Calls.size() >= 2; }));
  EXPECT_EQ(trims->Calls[0].Clip, a);
  EXPECT_FALSE(trims->Calls[0].IsLeft);
  EXPECT_EQ(trims->Calls[0].Phase, 0);
  EXPECT_EQ(trims->Calls.back().Phase, 2);
  EXPECT_FALSE(a->MouseIsDown());
  // Has to happen before trims is destroyed at the end of the body, as the row outlives it.
  row->OnClipTrim = Bind(Manager, &TTracksManager::ClipTrimEvent);
}

}  // namespace

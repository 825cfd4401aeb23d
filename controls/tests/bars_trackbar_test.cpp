// The video track bar: values and their limits over a table of ranges (empty and inverted
// ones included), the mouse through real messages, and the drawn states against the
// default skin's pictures.
#include <functional>
#include <string>
#include <vector>

#include "QzSkinEngine.h"
#include "QzTrackBar.h"
#include "bars_support.h"
#include "rw_test.h"
#include "typinfo.h"

namespace {

// Records the bar's events in order.
class TTrail : public TObject {
  RW_CLASS(TTrail, TObject)
public:
  std::vector<std::string> Events;
  int Changing = 0, CutChanging = 0;
  void Attach(TQzVideoTrackBar* B) {
    B->OnChanging = Bind(this, &TTrail::DoChanging);
    B->OnChange = Bind(this, &TTrail::DoChange);
    B->OnTrackButtonDown = Bind(this, &TTrail::DoTrackDown);
    B->OnTrackButtonUp = Bind(this, &TTrail::DoTrackUp);
    B->OnCutButtonDown = Bind(this, &TTrail::DoCutDown);
    B->OnCutButtonUp = Bind(this, &TTrail::DoCutUp);
    B->OnCutRangeChanging = Bind(this, &TTrail::DoCutChanging);
    B->OnCutRangeChange = Bind(this, &TTrail::DoCutChange);
    B->OnMouseDown = Bind(this, &TTrail::DoMouseDown);
    B->OnClick = Bind(this, &TTrail::DoClick);
  }
  std::string Joined() const { return JoinEvents(Events); }
  void Clear() {
    Events.clear();
    Changing = CutChanging = 0;
  }

  void DoChanging(TObject*) {
    ++Changing;
    Events.push_back("changing");
  }
  void DoChange(TObject*) { Events.push_back("change"); }
  void DoTrackDown(TObject*) { Events.push_back("trackdown"); }
  void DoTrackUp(TObject*) { Events.push_back("trackup"); }
  void DoCutDown(TObject*) { Events.push_back("cutdown"); }
  void DoCutUp(TObject*) { Events.push_back("cutup"); }
  void DoCutChanging(TQzVideoTrackBar*, TCutPointer P) {
    ++CutChanging;
    Events.push_back(P == cpCutStart ? "startchanging" : "endchanging");
  }
  void DoCutChange(TQzVideoTrackBar*, TCutPointer P) { Events.push_back(P == cpCutStart ? "startchange" : "endchange"); }
  void DoMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Events.push_back("mousedown"); }
  void DoClick(TObject*) { Events.push_back("click"); }
};

class TrackBarTest : public TBarFixture<TQzVideoTrackBar, TTrail, 10> {
protected:
  void PressRelease(POINT P) {
    MouseDownAt(Bar, P.x, P.y);
    MouseUpAt(Bar, P.x, P.y);
  }
};

TEST_F(TrackBarTest, StartsWithTheDefaultLookAndValues) {
  EXPECT_EQ(Bar->Width(), 360);
  EXPECT_EQ(Bar->Height(), 24);
  EXPECT_EQ(Bar->Min(), 0);
  EXPECT_EQ(Bar->Max(), 100);
  EXPECT_EQ(Bar->Position(), 0);
  EXPECT_EQ(Bar->TickStep(), 1);
  EXPECT_EQ(Bar->TickColor(), clBtnShadow);
  EXPECT_EQ(Bar->CutRangeColor(), clBlue);
  EXPECT_TRUE(Bar->SlideVisible());
  EXPECT_FALSE(Bar->ShowCuts());
  EXPECT_EQ(Bar->SkinName(), L"VideoTrackBar");
  ASSERT_NE(Bar->SkinItem(), nullptr);
  EXPECT_NE(Bar->TrackPart(), nullptr);
  EXPECT_NE(Bar->ThumbPart(), nullptr);
  EXPECT_NE(Bar->CutStartPart(), nullptr);
  EXPECT_NE(Bar->CutEndPart(), nullptr);

  // The slider look has no cut marks; the video look comes back by name and after a reload.
  Bar->SetSkinName(L"AudioTrackBar");
  EXPECT_NE(Bar->ThumbPart(), nullptr);
  EXPECT_EQ(Bar->CutStartPart(), nullptr);
  Bar->SetSkinName(L"VideoTrackBar");
  EXPECT_NE(Bar->CutEndPart(), nullptr);
  Bar->Perform(CM_SKINCHANGED, 0, 0);
  EXPECT_EQ(Bar->ThumbPart(), TSkinItem::GetPartByIndex(SkinEngine->FindSkinItem(L"VideoTrackBar"), 1));
}

// Form files set the published properties by name, in their published order, through the
// same setters (and their limits) as code.
TEST_F(TrackBarTest, PublishedPropertiesGoThroughTheSetters) {
  PPropInfo skin = GetPropInfo(Bar, L"SkinName");
  ASSERT_NE(skin, nullptr);
  EXPECT_FALSE(IsStoredProp(Bar, skin));
  SetOrdProp(Bar, L"Min", 10);
  SetOrdProp(Bar, L"Max", 1000);
  SetOrdProp(Bar, L"Position", 5000);
  EXPECT_EQ(Bar->Position(), 1000);
  EXPECT_EQ(Trail->Changing, 2);
  SetOrdProp(Bar, L"TickStep", -3);
  EXPECT_EQ(Bar->TickStep(), 1);
  SetOrdProp(Bar, L"TickStyle", tkOwnerDraw);
  EXPECT_EQ(Bar->TickStyle(), tkOwnerDraw);
  SetOrdProp(Bar, L"CutRangeColor", clNone);
  EXPECT_EQ(Bar->CutRangeColor(), clNone);
  SetStrProp(Bar, L"SkinName", L"AudioTrackBar");
  EXPECT_TRUE(IsStoredProp(Bar, skin));
  EXPECT_EQ(Bar->CutStartPart(), nullptr);
  for (const wchar_t* name : {L"OnChanging", L"OnChange", L"OnCutRangeChanging", L"OnCutRangeChange", L"OnDrawTick",
                              L"OnTrackButtonDown", L"OnTrackButtonUp", L"OnCutButtonDown", L"OnCutButtonUp",
                              L"ShowCuts", L"ShowTicks", L"SlideVisible", L"CutRangeSlide", L"CutStartPos",
                              L"CutEndPos", L"TickColor", L"Enabled", L"Visible", L"OnMouseDown"})
    EXPECT_NE(GetPropInfo(Bar, name), nullptr) << rwtest_detail::Narrow(name);
}

// Assignments in code, each case on a fresh bar: the values that hold afterwards and the
// events they fired. Inverted and empty ranges included; every case is painted afterwards
// and must keep its marks and thumb on the bar.
struct TValueCase {
  const char* Name;
  std::function<void(TQzVideoTrackBar*)> Steps;
  int Min, Max, Position, CutStart, CutEnd;
  int Changing, CutChanging;
};

TEST_F(TrackBarTest, ValuesHoldTheirLimitsOverATableOfRanges) {
  const std::vector<TValueCase> cases = {
      {"position above Max, twice", [](auto* b) { b->SetPosition(150); b->SetPosition(100); b->SetPosition(150); },
       0, 100, 100, 0, 0, 1, 0},
      {"position below Min", [](auto* b) { b->SetPosition(40); b->SetPosition(-5); }, 0, 100, 0, 0, 0, 2, 0},
      {"cut range slide keeps the position inside",
       [](auto* b) { b->SetCutEndPos(60); b->SetCutStartPos(20); b->SetCutRangeSlide(true); b->SetPosition(10); },
       0, 100, 20, 20, 60, 1, 2},
      {"cut range slide, position past the end",
       [](auto* b) { b->SetCutEndPos(60); b->SetCutStartPos(20); b->SetCutRangeSlide(true); b->SetPosition(90); },
       0, 100, 60, 20, 60, 2, 2},
      {"default cut range with slide pins the position",
       [](auto* b) { b->SetCutRangeSlide(true); b->SetPosition(50); }, 0, 100, 0, 0, 0, 0, 0},
      {"start cannot pass the end", [](auto* b) { b->SetCutEndPos(60); b->SetCutStartPos(80); },
       0, 100, 0, 60, 60, 0, 2},
      {"end cannot pass the start", [](auto* b) { b->SetCutEndPos(60); b->SetCutStartPos(40); b->SetCutEndPos(10); },
       0, 100, 0, 40, 40, 0, 3},
      {"start below Min and end above Max are ignored",
       [](auto* b) { b->SetCutEndPos(50); b->SetCutStartPos(-5); b->SetCutEndPos(150); }, 0, 100, 0, 0, 50, 0, 1},
      {"Max below the cut end moves it without an event, start stays (inverted)",
       [](auto* b) { b->SetCutEndPos(80); b->SetCutStartPos(70); b->SetMax(50); }, 0, 50, 0, 70, 50, 0, 2},
      {"inverted by Max, with slide the position ends at the cut end",
       [](auto* b) { b->SetCutEndPos(80); b->SetCutStartPos(70); b->SetCutRangeSlide(true); b->SetMax(50); },
       0, 50, 50, 70, 50, 2, 2},
      {"Min above the cut end raises the start (inverted), position follows the end",
       [](auto* b) { b->SetCutEndPos(40); b->SetCutRangeSlide(true); b->SetMin(60); }, 60, 100, 40, 60, 40, 1, 1},
      {"Min above Max and Max below Min are ignored", [](auto* b) { b->SetMin(101); b->SetMax(-1); },
       0, 100, 0, 0, 0, 0, 0},
      {"Min raises the position", [](auto* b) { b->SetMin(30); }, 30, 100, 30, 30, 0, 1, 0},
      {"empty range", [](auto* b) { b->SetMax(50); b->SetMin(50); b->SetPosition(10); b->SetPosition(90); },
       50, 50, 50, 50, 0, 1, 0},
      {"empty range at zero", [](auto* b) { b->SetMax(0); b->SetPosition(7); b->SetCutEndPos(5); }, 0, 0, 0, 0, 0, 0,
       0},
      {"negative range", [](auto* b) { b->SetMin(-100); b->SetMax(-20); b->SetPosition(-50); }, -100, -20, -50, 0, -20,
       2, 0},
      {"full integer range", [](auto* b) { b->SetMax(INT_MAX); b->SetMin(INT_MIN); b->SetPosition(INT_MAX); },
       INT_MIN, INT_MAX, INT_MAX, 0, 0, 1, 0},
  };
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* b = Create<TQzVideoTrackBar>(Host);
    b->SetParent(Host);
    TTrail& trail = *Create<TTrail>();
    trail.Attach(b);
    b->SetShowCuts(true);
    b->SetShowTicks(c.Max - int64_t(c.Min) <= 1000);
    c.Steps(b);
    EXPECT_EQ(b->Min(), c.Min);
    EXPECT_EQ(b->Max(), c.Max);
    EXPECT_EQ(b->Position(), c.Position);
    EXPECT_EQ(b->CutStartPos(), c.CutStart);
    EXPECT_EQ(b->CutEndPos(), c.CutEnd);
    EXPECT_EQ(trail.Changing, c.Changing);
    EXPECT_EQ(trail.CutChanging, c.CutChanging);
    // Drawing holds the values on the bar: the marks in order, everything inside.
    TDib dib(b->Width(), b->Height());
    PaintInto(b, dib);
    const RECT t = b->ThumbRect(), s = b->CutStartRect(), e = b->CutEndRect();
    EXPECT_GE(t.left, 0);
    EXPECT_LE(t.right, b->Width());
    EXPECT_GE(s.left, 0);
    EXPECT_LE(e.right, b->Width());
    EXPECT_LE(s.left, e.left);
    // The mouse maps in order over the whole bar, however wide the range.
    EXPECT_LE(b->ThumbPosFromX(b->Width() / 3), b->ThumbPosFromX(2 * b->Width() / 3));
    EXPECT_LE(b->CutPosFromX(b->CutStartPart(), b->Width() / 3), b->CutPosFromX(b->CutStartPart(), b->Width() - 8));
    Free(b);
    Free(&trail);
  }
}

TEST_F(TrackBarTest, GeometryRoundsHalvesToEvenAndMapsTheMouse) {
  const RECT thumb0 = Bar->ThumbRect();
  TSkinItemPos* p = Bar->ThumbPart()->Position.get();
  const int travel = Bar->Width() - p->Width - p->X - p->X2;
  EXPECT_EQ(thumb0.left, p->X);
  EXPECT_EQ(thumb0.top, p->Y);
  EXPECT_EQ(thumb0.right - thumb0.left, p->Width);
  Bar->SetPosition(100);
  EXPECT_EQ(Bar->ThumbRect().left, travel + p->X);
  // 346 pixels over 4 steps: 86.5 and 259.5 round to the even neighbour.
  ASSERT_EQ(travel, 346);
  Bar->SetMax(4);
  Bar->SetPosition(1);
  EXPECT_EQ(Bar->ThumbRect().left, 86);
  Bar->SetPosition(3);
  EXPECT_EQ(Bar->ThumbRect().left, 260);
  Bar->SetMax(100);
  // The thumb's centre follows the mouse; outside the bar the ends.
  EXPECT_EQ(Bar->ThumbPosFromX(-1), 0);
  EXPECT_EQ(Bar->ThumbPosFromX(Bar->Width() + 1), 100);
  EXPECT_EQ(Bar->ThumbPosFromX(p->X + p->Width / 2 + travel / 2), 50);
  EXPECT_EQ(Bar->CutPosFromX(Bar->CutStartPart(), 176), 50);  // 353 pixels of travel
  // An empty range puts the thumb at its inset and the marks at 0.
  Bar->SetMax(0);
  EXPECT_EQ(Bar->ThumbRect().left, p->X);
  EXPECT_EQ(Bar->CutEndRect().left, 0);
}

// A part with no room to travel (as wide as the bar, or wider), or a bar of 2 pixels
// without a thumb, must not divide by zero: every mouse x maps to Min, nothing of the part
// is drawn, and a press on it moves nothing.
TEST_F(TrackBarTest, NoTravelMapsToMinAndDrawsNoThumb) {
  TSkinItemPos* p = Bar->ThumbPart()->Position.get();
  Bar->SetMin(10);
  Bar->SetPosition(60);
  for (int w : {p->Width + p->X + p->X2, p->Width - 3}) {
    SCOPED_TRACE(w);
    Bar->SetWidth(w);
    EXPECT_EQ(Bar->ThumbPosFromX(w / 2), 10);
    const RECT thumb = Bar->ThumbRect();
    EXPECT_TRUE(IsRectEmpty(&thumb));
    TDib withThumb(40, 24), without(40, 24);
    PaintInto(Bar, withThumb);
    Bar->SetSlideVisible(false);
    PaintInto(Bar, without);
    Bar->SetSlideVisible(true);
    EXPECT_EQ(withThumb.Differences(without), 0) << "no thumb is drawn";
    // Above the marks: a press on the track.
    MouseDownAt(Bar, w / 2, 1);
    MouseUpAt(Bar, w / 2, 1);
    EXPECT_EQ(Bar->Position(), 10);
    Bar->SetPosition(60);
  }
  TSkinItemPos* m = Bar->CutStartPart()->Position.get();
  Bar->SetWidth(m->Width + m->X + m->X2);
  EXPECT_EQ(Bar->CutPosFromX(Bar->CutStartPart(), 3), 10);
  Bar->SetSkinName(L"NoSuchTrackBarLook");
  ASSERT_EQ(Bar->ThumbPart(), nullptr);
  Bar->SetWidth(2);
  EXPECT_EQ(Bar->ThumbPosFromX(1), 10);
  TDib dib(4, 24);
  PaintInto(Bar, dib);
}

TEST_F(TrackBarTest, ThumbDragFiresDownChangingUpAndChangeInOrder) {
  const POINT c = Centre(Bar->ThumbRect());
  MouseDownAt(Bar, c.x, c.y);
  EXPECT_TRUE(Bar->Tracking());
  MouseMoveAt(Bar, c.x + 173, c.y);
  EXPECT_EQ(Bar->Position(), 50);
  MouseMoveAt(Bar, c.x + 173, c.y + 3);  // same value: no event
  MouseUpAt(Bar, c.x + 173, c.y);
  EXPECT_FALSE(Bar->Tracking());
  // The click of a release inside the bar comes first.
  EXPECT_EQ(Trail->Joined(), "mousedown trackdown changing click trackup change");

  // A press and release that moved nothing still reports the change.
  Trail->Clear();
  PressRelease(Centre(Bar->ThumbRect()));
  EXPECT_EQ(Trail->Joined(), "mousedown trackdown click trackup change");
}

TEST_F(TrackBarTest, PressOnTheTrackJumpsTheThumbThereAndDragsOn) {
  const int x = 7 + 346 * 3 / 4;  // the thumb's centre at value 75
  MouseDownAt(Bar, x, 12);
  EXPECT_TRUE(Bar->Tracking());
  EXPECT_TRUE(Bar->ThumbHot());
  EXPECT_EQ(Bar->Position(), 75);
  EXPECT_EQ(Trail->Joined(), "mousedown trackdown changing");
  // Past both ends, and a leave notice in between: the drag goes on to the release.
  MouseMoveAt(Bar, -60, 12);
  EXPECT_EQ(Bar->Position(), 0);
  MouseLeave(Bar);
  EXPECT_FALSE(Bar->ThumbHot());
  EXPECT_TRUE(Bar->Tracking());
  MouseMoveAt(Bar, Bar->Width() + 60, 40);
  EXPECT_EQ(Bar->Position(), 100);
  MouseUpAt(Bar, Bar->Width() + 60, 40);
  EXPECT_FALSE(Bar->Tracking());
  EXPECT_EQ(Trail->Joined(), "mousedown trackdown changing changing changing trackup change");
}

TEST_F(TrackBarTest, HiddenThumbStillDragsFromWhereItWouldBe) {
  Bar->SetSlideVisible(false);
  Bar->SetPosition(50);
  Trail->Clear();
  MouseDownAt(Bar, 300, 12);  // on the track, away from the thumb
  EXPECT_FALSE(Bar->Tracking());
  MouseUpAt(Bar, 300, 12);
  EXPECT_EQ(Bar->Position(), 50);
  EXPECT_EQ(Trail->Joined(), "mousedown click");
  const POINT c = Centre(Bar->ThumbRect());
  MouseDownAt(Bar, c.x, c.y);
  EXPECT_TRUE(Bar->Tracking());
  MouseMoveAt(Bar, c.x + 35, c.y);
  EXPECT_EQ(Bar->Position(), 60);
  MouseUpAt(Bar, c.x + 35, c.y);
}

TEST_F(TrackBarTest, MarksDragWithoutCrossingAndReportOnRelease) {
  Bar->SetShowCuts(true);
  Bar->SetCutEndPos(60);
  Bar->SetCutStartPos(20);
  Bar->SetPosition(90);  // the thumb away from the marks
  Trail->Clear();
  const RECT s = Bar->CutStartRect();
  const POINT c = Centre(s);
  MouseMoveAt(Bar, c.x, c.y, false);
  EXPECT_TRUE(Bar->CutStartHot());
  MouseDownAt(Bar, c.x, c.y);
  EXPECT_TRUE(Bar->CutStartDown());
  EXPECT_EQ(Bar->SavedCutStart(), 20);
  // Past the end mark: it stops there.
  MouseMoveAt(Bar, c.x + 200, c.y);
  EXPECT_EQ(Bar->CutStartPos(), 60);
  // Off the left end: exactly Min.
  MouseMoveAt(Bar, -5, c.y);
  EXPECT_EQ(Bar->CutStartPos(), 0);
  MouseUpAt(Bar, -5, c.y);
  EXPECT_FALSE(Bar->CutStartDown());
  EXPECT_EQ(Trail->Joined(), "mousedown cutdown startchanging startchanging startchange cutup");

  // The end mark: past the right end gives Max; back to where it started gives no change.
  Trail->Clear();
  const int endLeft = Bar->CutEndRect().left;
  const POINT e = Centre(Bar->CutEndRect());
  MouseDownAt(Bar, e.x, e.y);
  EXPECT_TRUE(Bar->CutEndDown());
  MouseMoveAt(Bar, Bar->Width() + 10, e.y);
  EXPECT_EQ(Bar->CutEndPos(), 100);
  MouseMoveAt(Bar, endLeft, e.y);  // the mark's left edge follows the mouse
  EXPECT_EQ(Bar->CutEndPos(), 60);
  MouseUpAt(Bar, endLeft, e.y);
  EXPECT_EQ(Trail->Joined(), "mousedown cutdown endchanging endchanging click cutup");
}

// ---------------------------------------------------------------------------------------
// Drawn states.

// The bar drawn with the part left out, then the expected state drawn in its place: the
// bar's own picture must equal it.
class TrackBarPaintTest : public TrackBarTest {
protected:
  int DiffAgainst(TSkinItemState* Expected, const RECT& Where, bool Thumb) {
    TDib actual(Bar->Width(), Bar->Height()), expected(Bar->Width(), Bar->Height());
    PaintInto(Bar, actual);
    if (Thumb)
      Bar->SetSlideVisible(false);
    else
      Bar->SetShowCuts(false);
    PaintInto(Bar, expected);
    if (Thumb)
      Bar->SetSlideVisible(true);
    else
      Bar->SetShowCuts(true);
    DrawStateInto(expected, Expected, Where);
    return actual.Differences(expected, Thumb ? nullptr : &Where);
  }
  COLORREF ThumbCentre() {
    TDib d(Bar->Width(), Bar->Height());
    PaintInto(Bar, d);
    const POINT c = Centre(Bar->ThumbRect());
    return d.At(c.x, c.y);
  }
};

TEST_F(TrackBarPaintTest, ThumbStatesNormalHotPressedDisabled) {
  TSkinItemPart* thumb = Bar->ThumbPart();
  Bar->SetPosition(40);
  const POINT c = Centre(Bar->ThumbRect());
  const RECT r = Bar->ThumbRect();
  auto check = [&](int State, const char* What) {
    SCOPED_TRACE(What);
    EXPECT_EQ(DiffAgainst(GetPartState(thumb, State), r, true), 0);
    // The looks differ from each other, so the comparison above tells them apart.
    for (int other = 0; other < 4; ++other)
      if (other != State) {
        EXPECT_GT(DiffAgainst(GetPartState(thumb, other), r, true), 0) << other;
      }
    bool opaque = false;
    const COLORREF src = StatePixel(GetPartState(thumb, State), 7, 7, &opaque);
    if (opaque) {
      EXPECT_EQ(Hex(ThumbCentre()), Hex(src));
    }
  };
  check(0, "normal");
  MouseMoveAt(Bar, c.x, c.y, false);
  ASSERT_TRUE(Bar->ThumbHot());
  check(1, "hot");
  MouseDownAt(Bar, c.x, c.y);
  ASSERT_TRUE(Bar->Tracking());
  check(2, "pressed");
  MouseUpAt(Bar, c.x, c.y);
  MouseLeave(Bar);
  Bar->SetEnabled(false);
  check(3, "disabled");
}

TEST_F(TrackBarPaintTest, TrackFillsUpToThePosition) {
  Bar->SetPosition(50);
  Bar->SetSlideVisible(false);
  TDib d(Bar->Width(), Bar->Height());
  PaintInto(Bar, d);
  TSkinItemPart* track = Bar->TrackPart();
  const int y = track->Position->Y + track->Position->Height / 2;
  const int sy = GetPartState(track, 0)->GetHeight() / 2;
  EXPECT_EQ(Hex(d.At(100, y)), Hex(StatePixel(GetPartState(track, 1), 8, sy)));
  EXPECT_EQ(Hex(d.At(260, y)), Hex(StatePixel(GetPartState(track, 0), 8, sy)));
}

TEST_F(TrackBarPaintTest, MarkStatesAndTheCutRangeLine) {
  Bar->SetShowCuts(true);
  Bar->SetCutEndPos(70);
  Bar->SetCutStartPos(30);
  Bar->SetPosition(100);
  TSkinItemPart* start = Bar->CutStartPart();
  TSkinItemPart* end = Bar->CutEndPart();
  EXPECT_EQ(DiffAgainst(GetPartState(start, 0), Bar->CutStartRect(), false), 0);
  const POINT s = Centre(Bar->CutStartRect());
  MouseMoveAt(Bar, s.x, s.y, false);
  ASSERT_TRUE(Bar->CutStartHot());
  EXPECT_EQ(DiffAgainst(GetPartState(start, 1), Bar->CutStartRect(), false), 0) << "hot";
  MouseLeave(Bar);
  const POINT e = Centre(Bar->CutEndRect());
  MouseDownAt(Bar, e.x, e.y);
  ASSERT_TRUE(Bar->CutEndDown());
  EXPECT_EQ(DiffAgainst(GetPartState(end, 2), Bar->CutEndRect(), false), 0) << "down";
  MouseUpAt(Bar, e.x, e.y);
  MouseLeave(Bar);

  // The line between the marks, at their vertical middle, in the range colour.
  Bar->SetCutRangeColor(clRed);
  const RECT sr = Bar->CutStartRect(), er = Bar->CutEndRect();
  const int ly = sr.top + (sr.bottom - sr.top) / 2, lx = (sr.right + er.left) / 2;
  TDib d(Bar->Width(), Bar->Height());
  PaintInto(Bar, d);
  EXPECT_EQ(Hex(d.At(lx, ly)), Hex(RGB(255, 0, 0)));
  // No line with clNone, nor for the whole span.
  for (int step = 0; step < 2; ++step) {
    if (step == 0) Bar->SetCutRangeColor(clNone);
    if (step == 1) {
      Bar->SetCutRangeColor(clRed);
      Bar->SetCutEndPos(100);
      Bar->SetCutStartPos(0);
    }
    TDib n(Bar->Width(), Bar->Height());
    PaintInto(Bar, n);
    EXPECT_NE(Hex(n.At(lx, ly)), Hex(RGB(255, 0, 0))) << step;
  }

  // Disabled marks take the disabled state.
  Bar->SetCutEndPos(70);
  Bar->SetCutStartPos(30);
  Bar->SetEnabled(false);
  EXPECT_EQ(DiffAgainst(SelectPartStateNoFocus(start, false, false, false), Bar->CutStartRect(), false), 0);
}

// The parent paints the bar at its place exactly as the bar paints itself (sliced skin
// pictures included, which move the window origin of the parent's DC).
TEST_F(TrackBarPaintTest, ParentPaintsTheBarAtItsPlace) {
  Bar->SetShowCuts(true);
  Bar->SetShowTicks(true);
  Bar->SetTickStep(10);
  Bar->SetCutEndPos(80);
  Bar->SetCutStartPos(10);
  Bar->SetPosition(50);
  EXPECT_EQ(DiffParentPaint(Bar), 0);
}

// Ticks above the track at the multiples of the step; owner-drawn ones only where the
// handler says so.
class TTickHandler : public TObject {
  RW_CLASS(TTickHandler, TObject)
public:
  std::vector<int> Asked;
  std::vector<POINT> At;
  int MaxHeight = -1;
  bool Draw(TQzVideoTrackBar*, TPoint Location, int AMaxTickHeight, int Index) {
    Asked.push_back(Index);
    At.push_back(Location);
    MaxHeight = AMaxTickHeight;
    return Index != 5;
  }
};

int TickColumns(TQzVideoTrackBar* Bar, int Row, std::vector<int>* Xs = nullptr) {
  TDib d(Bar->Width(), Bar->Height());
  PaintInto(Bar, d);
  int n = 0;
  for (int x = 0; x < d.Width(); ++x)
    if (d.At(x, Row) == RGB(255, 0, 0)) {
      ++n;
      if (Xs) Xs->push_back(x);
    }
  return n;
}

TEST_F(TrackBarPaintTest, TicksStandardAndOwnerDrawn) {
  Bar->SetShowTicks(true);
  Bar->SetTickColor(clRed);
  Bar->SetMax(10);
  Bar->SetTickStep(5);
  Bar->SetTickStep(0);  // ignored
  EXPECT_EQ(Bar->TickStep(), 5);
  std::vector<int> xs;
  EXPECT_EQ(TickColumns(Bar, 1, &xs), 3);
  // x = X + Trunc(v * (width - X - X2 - 1) / span).
  EXPECT_EQ(xs, (std::vector<int>{0, 179, 359}));

  TTickHandler& h = *Create<TTickHandler>();
  Bar->SetTickStyle(tkOwnerDraw);
  EXPECT_EQ(TickColumns(Bar, 1), 3) << "unassigned: every tick";
  Bar->OnDrawTick = Bind(&h, &TTickHandler::Draw);
  xs.clear();
  EXPECT_EQ(TickColumns(Bar, 1, &xs), 2);
  EXPECT_EQ(xs, (std::vector<int>{0, 359}));
  EXPECT_EQ(h.Asked, (std::vector<int>{0, 5, 10}));
  ASSERT_EQ(h.At.size(), 3u);
  EXPECT_EQ(h.At[1].x, 179);
  EXPECT_EQ(h.At[1].y, 0);
  EXPECT_EQ(h.MaxHeight, Bar->TrackPart()->Position->Y - 1);

  // A range to the top of the integers ends (the count must not wrap around).
  h.Asked.clear();
  Bar->SetMin(INT_MAX - 20);
  Bar->SetMax(INT_MAX);
  Bar->SetMin(INT_MAX - 20);
  TickColumns(Bar, 1);
  EXPECT_EQ(h.Asked.size(), 4u);
  EXPECT_EQ(h.Asked.back(), INT_MAX - 2);
  Free(&h);
}

}  // namespace

RW_REGISTER(TTrail) {}
RW_REGISTER(TTickHandler) {}

// The section bar: values stored as given, drags held inside the scale, presses that jump
// a mark, leave notices that end a drag, and the drawn states against the default skin.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "QzSectionBar.h"
#include "QzSkinEngine.h"
#include "bars_support.h"
#include "rw_test.h"
#include "typinfo.h"

namespace {

// Records the order of the bar's events. The fixture attaches it before the test body runs, so
// values a test sets up are recorded too; tests that look at a later step clear Events first.
class TSecTrail : public TObject {
  RW_CLASS(TSecTrail, TObject)
public:
  std::vector<std::string> Events;
  void Attach(TQzSectionBar* B) {
    B->OnSec1Changing = Bind(this, &TSecTrail::Changing1);
    B->OnSec2Changing = Bind(this, &TSecTrail::Changing2);
    B->OnSec1Changed = Bind(this, &TSecTrail::Changed1);
    B->OnSec2Changed = Bind(this, &TSecTrail::Changed2);
  }
  std::string Joined() const { return JoinEvents(Events); }
  void Changing1(TObject*) { Events.push_back("changing1"); }
  void Changing2(TObject*) { Events.push_back("changing2"); }
  void Changed1(TObject*) { Events.push_back("changed1"); }
  void Changed2(TObject*) { Events.push_back("changed2"); }
};

class SectionBarTest : public TBarFixture<TQzSectionBar, TSecTrail, 20> {
protected:
  // Paints the bar afresh into its own bitmap on each call, so the colour shows the bar's present
  // state without waiting for the window to repaint.
  COLORREF PixelAt(POINT P) {
    TDib d(Bar->Width(), Bar->Height());
    PaintInto(Bar, d);
    return d.At(P.x, P.y);
  }
};

TEST_F(SectionBarTest, StartsWithTheDefaultLookAndStoresCodeValuesAsGiven) {
  EXPECT_EQ(Bar->Width(), 200);
  EXPECT_EQ(Bar->Height(), 16);
  EXPECT_EQ(Bar->Max(), 100);
  EXPECT_EQ(Bar->SkinName(), L"SectionBar");
  EXPECT_TRUE(Bar->Transparent());
  EXPECT_FALSE(Bar->ControlStyle().Contains(csOpaque));
  Bar->SetTransparent(false);
  EXPECT_TRUE(Bar->ControlStyle().Contains(csOpaque));
  Bar->SetTransparent(true);
  EXPECT_FALSE(Bar->ControlStyle().Contains(csOpaque));
  // The tests below use part 0 as the background, 1 and 3 as the two marks and 2 as the fill
  // beside the first mark.
  for (int id = 0; id < 5; ++id) EXPECT_NE(Bar->Part(id), nullptr) << id;

  // The repeated value raises no second event, so the trail ends with one changing1. Neither the
  // scale's ends nor the later, smaller Max pull a value back, and values set from code raise no
  // changed event.
  Bar->SetSec1(150);
  Bar->SetSec1(150);
  EXPECT_EQ(Bar->Sec1(), 150);
  Bar->SetSec2(-20);
  Bar->SetMax(50);
  EXPECT_EQ(Bar->Sec1(), 150);
  EXPECT_EQ(Bar->Sec2(), -20);
  EXPECT_EQ(Trail->Joined(), "changing1 changing2");
}

// Form files set the published properties by name; the values are stored as given.
TEST_F(SectionBarTest, PublishedPropertiesGoThroughTheSetters) {
  SetOrdProp(Bar, L"Max", 40);
  SetOrdProp(Bar, L"Sec1", 70);
  SetOrdProp(Bar, L"Sec2", 5);
  EXPECT_EQ(Bar->Max(), 40);
  EXPECT_EQ(Bar->Sec1(), 70);
  EXPECT_EQ(Bar->Sec2(), 5);
  EXPECT_EQ(Trail->Joined(), "changing1 changing2");
  SetOrdProp(Bar, L"Transparent", 0);
  EXPECT_TRUE(Bar->ControlStyle().Contains(csOpaque));
  PPropInfo skin = GetPropInfo(Bar, L"SkinName");
  ASSERT_NE(skin, nullptr);
  // The default name is not stored with a form; any other name must be, or it would be lost on
  // reloading.
  EXPECT_FALSE(IsStoredProp(Bar, skin));
  SetStrProp(Bar, L"SkinName", L"ProgressBar");
  EXPECT_TRUE(IsStoredProp(Bar, skin));
  for (const wchar_t* name : {L"OnSec1Changed", L"OnSec2Changed", L"OnSec1Changing", L"OnSec2Changing", L"Enabled",
                              L"DragCursor", L"OnMouseDown", L"OnMouseMove", L"OnMouseUp"})
    EXPECT_NE(GetPropInfo(Bar, name), nullptr) << rwtest_detail::Narrow(name);
}

TEST_F(SectionBarTest, AnotherItemNameUsesItsPartsAndTheDefaultComesBack) {
  TSkinItemPart* before[5];
  // The part pointers themselves are kept, so going back to the default name must find the very
  // same parts, not just similar ones.
  for (int id = 0; id < 5; ++id) before[id] = Bar->Part(id);
  Bar->SetSkinName(L"ProgressBar");
  EXPECT_EQ(Bar->Part(0), SkinEngine->FindSkinPart(L"ProgressBar", 0));
  EXPECT_NE(Bar->Part(0), before[0]);
  Bar->SetSkinName(L"SectionBar");
  for (int id = 0; id < 5; ++id) EXPECT_EQ(Bar->Part(id), before[id]) << id;
  Bar->Perform(CM_SKINCHANGED, 0, 0);
  EXPECT_EQ(Bar->Part(3), SkinEngine->FindSkinPart(L"SectionBar", 3));
}

TEST_F(SectionBarTest, DraggingAMarkStopsAtTheOtherAndAtZero) {
  Bar->SetSec2(30);
  Trail->Events.clear();
  const POINT c = Centre(Bar->Sec1Rect());
  // The press takes hold of the mark without moving it, so the first changing1 comes from the move
  // that follows.
  MouseDownAt(Bar, c.x, c.y);
  EXPECT_TRUE(Bar->Sec1Down());
  EXPECT_EQ(Bar->DragStartX(), c.x);
  // The last pixel still inside the bar; one further would count as leaving and end the drag. Sec2
  // is measured from the right end, so Sec1 stops at 100 - 30 = 70.
  MouseMoveAt(Bar, Bar->Width() - 1, c.y);
  EXPECT_EQ(Bar->Sec1(), 70);
  MouseMoveAt(Bar, 0, c.y);
  EXPECT_EQ(Bar->Sec1(), 0);
  MouseUpAt(Bar, 0, c.y);
  EXPECT_FALSE(Bar->Sec1Down());
  EXPECT_EQ(Trail->Joined(), "changing1 changing1 changed1");

  // The right mark, measured from the right end: 46 pixels left is a quarter of 184.
  Trail->Events.clear();
  const POINT r = Centre(Bar->Sec2Rect());
  MouseDownAt(Bar, r.x, r.y);
  EXPECT_TRUE(Bar->Sec2Down());
  MouseMoveAt(Bar, r.x - 46, r.y);
  EXPECT_EQ(Bar->Sec2(), 55);
  MouseMoveAt(Bar, 0, r.y);
  // The first drag left Sec1 at 0, so the whole scale is free and Sec2 reaches 100 - 0.
  EXPECT_EQ(Bar->Sec2(), 100);
  MouseUpAt(Bar, 0, r.y);
  EXPECT_EQ(Trail->Joined(), "changing2 changing2 changed2");
}

TEST_F(SectionBarTest, PressOnTheBarJumpsTheNearerMark) {
  Bar->SetSec1(10);
  Bar->SetSec2(10);
  Trail->Events.clear();
  // Marks at 18..26 and 174..182: the middle between them is 100.
  MouseDownAt(Bar, 60, 8);
  EXPECT_TRUE(Bar->Sec1Down());
  EXPECT_EQ(Bar->Sec1(), 31);  // 10 + 38 pixels of 184 over a scale of 100
  // The drag starts from the value after the jump, so a following move counts from 31 and not from
  // 10.
  EXPECT_EQ(Bar->DragStartSec1(), 31);
  // One pixel is lost to rounding: 31 of 100 over 184 pixels is 57, which puts the mark at 57..65
  // and its centre at 61.
  EXPECT_LE(std::abs(Centre(Bar->Sec1Rect()).x - 60), 1);
  MouseUpAt(Bar, 60, 8);
  MouseDownAt(Bar, 150, 8);
  EXPECT_TRUE(Bar->Sec2Down());
  // The second mark's centre is at 178, so the press lies 28 pixels to its left: 28 of 184 is 15
  // on the scale, added to 10.
  EXPECT_EQ(Bar->Sec2(), 25);
  EXPECT_EQ(Bar->DragStartSec2(), 25);
  MouseUpAt(Bar, 150, 8);
  EXPECT_EQ(Trail->Joined(), "changing1 changed1 changing2 changed2");

  // A press and release on a mark that moved nothing still reports the change.
  Trail->Events.clear();
  const POINT c = Centre(Bar->Sec1Rect());
  MouseDownAt(Bar, c.x, c.y);
  MouseUpAt(Bar, c.x, c.y);
  EXPECT_EQ(Trail->Joined(), "changed1");
}

TEST_F(SectionBarTest, LeavingDuringADragEndsItWithoutAChangedEvent) {
  const POINT c = Centre(Bar->Sec1Rect());
  MouseDownAt(Bar, c.x, c.y);
  MouseMoveAt(Bar, c.x + 46, c.y);
  EXPECT_EQ(Bar->Sec1(), 25);
  MouseLeave(Bar);
  EXPECT_FALSE(Bar->Sec1Down());
  EXPECT_FALSE(Bar->Sec1Hot());
  // Were the drag still running, 92 pixels, half of 184, would give 50. The value stays at 25 and
  // the release reports nothing.
  MouseMoveAt(Bar, c.x + 92, c.y);
  EXPECT_EQ(Bar->Sec1(), 25);
  MouseUpAt(Bar, c.x + 92, c.y);
  EXPECT_EQ(Trail->Joined(), "changing1");

  // The pointer moving off the bar while it is held gives the same leave.
  Trail->Events.clear();
  const POINT r = Centre(Bar->Sec2Rect());
  MouseDownAt(Bar, r.x, r.y);
  // The bar is 16 pixels high, so 40 below its centre is outside it but still on the host. X is
  // unchanged, so no changing2 comes before the drag ends.
  MouseMoveAt(Bar, r.x, r.y + 40);
  EXPECT_FALSE(Bar->Sec2Down());
  MouseUpAt(Bar, r.x, r.y + 40);
  EXPECT_EQ(Trail->Joined(), "");
}

// Values from code over a table of scales, crossing, negative and empty ones included:
// painting is safe and the marks stay on the bar in order; without a scale a press
// starts nothing.
TEST_F(SectionBarTest, TableOfScalesKeepsTheMarksOnTheBarAndInOrder) {
  // Scale tells whether the marks have room to move. It needs a Max above 0 and a bar wider than
  // its two marks of 8 pixels: a width of 16 leaves 0 pixels, a width of 10 less than none.
  struct TCase {
    int Max, Sec1, Sec2, Width;
    bool Scale;
  };
  const TCase cases[] = {
      {100, 0, 0, 200, true},     {100, 30, 30, 200, true},   {100, 80, 50, 200, true},
      {100, 150, -20, 200, true}, {100, -10, 200, 200, true}, {1, 1, 0, 200, true},
      {INT_MAX, INT_MAX, INT_MIN, 200, true},                 {0, 10, 10, 200, false},
      {-5, 3, 3, 200, false},     {100, 20, 20, 16, false},   {100, 20, 20, 10, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Max) + " " + std::to_string(c.Sec1) + " " + std::to_string(c.Sec2) + " w" +
                 std::to_string(c.Width));
    Bar->SetWidth(c.Width);
    Bar->SetMax(c.Max);
    Bar->SetSec1(c.Sec1);
    Bar->SetSec2(c.Sec2);
    TDib d(220, 16);
    PaintInto(Bar, d);
    const RECT a = Bar->Sec1Rect(), b = Bar->Sec2Rect();
    // Without a scale the mark's rectangle is empty, so there is nothing to take hold of.
    EXPECT_EQ(IsRectEmpty(&a) == 0, c.Scale);
    if (c.Scale) {
      EXPECT_GE(a.left, 0);
      EXPECT_LE(a.right, b.left);
      EXPECT_LE(b.right, c.Width);
    }
    Trail->Events.clear();
    // For the last point, x + 3 lies beyond the right edge, so that move leaves the bar and the
    // release comes after the drag has ended.
    for (int x : {0, c.Width / 4, c.Width / 2, c.Width - 1}) {
      MouseDownAt(Bar, x, 8);
      MouseMoveAt(Bar, x + 3, 8);
      MouseUpAt(Bar, x + 3, 8);
      // A value the mouse set lies on the scale; the other keeps what code gave it.
      const int top = std::max(c.Max, 0);
      EXPECT_TRUE(Bar->Sec1() == c.Sec1 || (Bar->Sec1() >= 0 && Bar->Sec1() <= top)) << x << ": " << Bar->Sec1();
      EXPECT_TRUE(Bar->Sec2() == c.Sec2 || (Bar->Sec2() >= 0 && Bar->Sec2() <= top)) << x << ": " << Bar->Sec2();
      // Puts the case's values back so that each press starts from them. This can itself raise
      // changing events.
      Bar->SetSec1(c.Sec1);
      Bar->SetSec2(c.Sec2);
    }
    if (!c.Scale) {
      // "changing1" does not contain "changed", so the search finds just the events of a finished
      // drag.
      EXPECT_EQ(Trail->Joined().find("changed"), std::string::npos) << Trail->Joined();
    }
    // Clears a mark left hot or down before the next case changes the bar.
    MouseLeave(Bar);
  }
}

TEST_F(SectionBarTest, MarkStatesNormalHotDownDisabled) {
  Bar->SetSec1(20);
  Bar->SetSec2(20);
  TSkinItemPart* mark1 = Bar->Part(1);
  TSkinItemPart* mark2 = Bar->Part(3);
  const POINT c1 = Centre(Bar->Sec1Rect()), c2 = Centre(Bar->Sec2Rect());
  const int sx = mark1->Position->Width / 2, sy = mark1->Position->Height / 2;
  // Compares the centre of a mark on the bar with the centre of the state's own picture. The
  // source pixel must be opaque, since a translucent one would be blended with what lies below and
  // could not match. A failed ASSERT leaves just this lambda, and the test goes on.
  auto expect = [&](POINT At, TSkinItemPart* Part, int State, const char* What) {
    bool opaque = false;
    const COLORREF src = StatePixel(GetPartState(Part, State), sx, sy, &opaque);
    ASSERT_TRUE(opaque) << What;
    EXPECT_EQ(Hex(PixelAt(At)), Hex(src)) << What;
  };
  expect(c1, mark1, 0, "normal");
  // The button is up here; the helper's default would send a move with the left button held.
  MouseMoveAt(Bar, c1.x, c1.y, false);
  ASSERT_TRUE(Bar->Sec1Hot());
  expect(c1, mark1, 1, "hot");
  expect(c2, mark2, 0, "the other stays normal");
  MouseDownAt(Bar, c1.x, c1.y);
  expect(c1, mark1, 2, "down");
  MouseUpAt(Bar, c1.x, c1.y);
  // Ends the hover first, so the disabled state is checked on a bar with no hot mark.
  MouseLeave(Bar);
  Bar->SetEnabled(false);
  expect(c1, mark1, 3, "disabled");
  expect(c2, mark2, 3, "disabled");
}

// Background and fills: state 0 enabled, state 1 disabled, drawn where the bar says.
TEST_F(SectionBarTest, BackgroundAndFillsFollowEnabled) {
  Bar->SetSec1(30);
  Bar->SetSec2(30);
  // Builds the expected pixel by hand in the bar's drawing order, background first and the fill
  // over it, so that translucent parts blend alike.
  auto composite = [&](int State, bool Fill) {
    TDib d(Bar->Width(), Bar->Height());
    TSkinItemState* bg = GetPartState(Bar->Part(0), State);
    DrawStateInto(d, bg, RECT{0, 0, Bar->Width(), bg->GetHeight()});
    // The fill ends under the middle of the mark: 30 of 100 over 184 pixels is 55, plus half of
    // the mark's 8 gives 59.
    if (Fill) DrawStateInto(d, GetPartState(Bar->Part(2), State), RECT{0, 0, 59, Bar->Height()});
    return d.At(Fill ? 20 : 100, 8);
  };
  // With both values at 30 the marks cover 55..63 and 137..145, so 20 lies on the first fill and
  // 100 on bare background.
  const POINT fill{20, 8}, between{100, 8};
  EXPECT_EQ(Hex(PixelAt(between)), Hex(composite(0, false)));
  EXPECT_EQ(Hex(PixelAt(fill)), Hex(composite(0, true)));
  Bar->SetEnabled(false);
  EXPECT_EQ(Hex(PixelAt(between)), Hex(composite(1, false)));
  EXPECT_EQ(Hex(PixelAt(fill)), Hex(composite(1, true)));
  // Guards the checks above: if these pictures looked alike, a bar drawing the wrong state or no
  // fill would pass too.
  EXPECT_NE(composite(0, true), composite(1, true));
  EXPECT_NE(composite(0, true), composite(0, false));
}

TEST_F(SectionBarTest, ParentPaintsTheBarAtItsPlace) {
  Bar->SetSec1(25);
  Bar->SetSec2(40);
  // Zero means the bar draws the same whether its parent paints it at (20, 20) or it paints alone
  // at the origin, so its drawing must not depend on its position.
  EXPECT_EQ(DiffParentPaint(Bar), 0);
}

}  // namespace

RW_REGISTER(TSecTrail) {}

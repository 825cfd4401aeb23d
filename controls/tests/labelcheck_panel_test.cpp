// The skinned panel and the skin image: faces drawn from the skin's state images, the
// panel without a skin item, fill modes, placement rules and auto size.
#include <windows.h>

#include "QzCommon.h"
#include "QzExtCtrls.h"
#include "QzPanel.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "labelcheck_support.h"

namespace {

// Creates panels and images owned by the suite's shared form. Because that form outlives each
// test, a test frees what it made; freeing a panel also frees the controls placed on it, so tests
// with nested controls free the outer one only.
class QzPanelImageTest : public THostFormTest<500, 400> {
protected:
  TQzPanel* NewPanel(TWinControl* Parent, const wchar_t* SkinName = L"Panel") {
    auto* p = Create<TQzPanel>(Form);
    p->SetParent(Parent);
    p->SetSkinName(SkinName);
    return p;
  }
  TQzSkinImage* NewImage(TWinControl* Parent, const wchar_t* SkinName, int W, int H) {
    auto* i = Create<TQzSkinImage>(Form);
    i->SetParent(Parent);
    i->SetBounds(0, 0, W, H);
    i->SetSkinName(SkinName);
    return i;
  }
};

TEST_F(QzPanelImageTest, APanelStartsWithThePanelItemOverItsParent) {
  // Created directly, as NewPanel sets the skin name itself and would hide the default.
  TQzPanel* p = Create<TQzPanel>(Form);
  EXPECT_EQ(p->Width(), 185);
  EXPECT_EQ(p->Height(), 41);
  EXPECT_EQ(p->SkinName(), L"Panel");
  EXPECT_EQ(p->SkinPart(), SkinEngine->FindSkinPart(L"Panel", 0));
  ASSERT_NE(p->SkinPart(), nullptr);
  for (TControlStyleItem s : {csAcceptsControls, csReplicatable, csPannable}) EXPECT_TRUE(p->ControlStyle().Contains(s));
  // The default face is drawn with its alpha channel: over the parent's background.
  EXPECT_TRUE(p->Transparent());
  EXPECT_TRUE(p->DoubleBuffered());
  PPropInfo name = GetPropInfo(p, L"SkinName");
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(IsStoredProp(p, name));
  // "Panel(0)" names part 0 of the same item, which is what plain "Panel" resolves to, so it
  // counts as the default and is not stored either.
  p->SetSkinName(L"Panel(0)");
  EXPECT_FALSE(IsStoredProp(p, name));
  p->SetSkinName(L"pnlMenu");
  EXPECT_TRUE(IsStoredProp(p, name));
  EXPECT_EQ(p->SkinPart(), SkinEngine->FindSkinPart(L"pnlMenu", 0));
  // "NONE" resolves to no part; the tests below use it to get a control without a skin item.
  p->SetSkinName(L"NONE");
  EXPECT_EQ(p->SkinPart(), nullptr);
  Free(p);
}

TEST_F(QzPanelImageTest, TheFaceIsStateZeroOverTheParentsBackground) {
  TQzPanel* p = NewPanel(Form);
  p->SetBounds(10, 10, 200, 80);
  TDib got(200, 80), want(200, 80);
  PaintWindowInto(p, got);
  // The expected picture is built by hand in the order the panel must follow: the parent's
  // background first, then state 0 blended over it. The other way round the background would cover
  // the face.
  PaintParentBackground(p, want.DC());
  DrawStateInto(want, TSkinItemPart::GetPartState(p->SkinPart(), 0), TRect{0, 0, 200, 80});
  EXPECT_EQ(got.Differences(want, TRect{0, 0, 200, 80}), 0);
  // The face is more than the parent's background.
  TDib under(200, 80);
  PaintParentBackground(p, under.DC());
  // GDI may hold drawing calls back in a batch, so it is flushed before the pixels are read
  // straight from memory.
  GdiFlush();
  // Without this the comparison above would also pass if neither picture contained a face.
  EXPECT_GT(got.Differences(under, TRect{0, 0, 200, 80}), 0);
  Free(p);
}

TEST_F(QzPanelImageTest, WithoutASkinItemThePanelShowsItsColourOrItsParent) {
  TQzPanel* host = NewPanel(Form, L"NONE");
  host->SetTransparent(false);
  host->SetParentColor(false);
  host->SetColor(TColor(0x30A020));
  host->SetBounds(10, 100, 300, 120);
  TQzPanel* inner = NewPanel(host, L"NONE");
  inner->SetBounds(10, 10, 120, 60);
  inner->SetParentColor(false);
  inner->SetColor(TColor(0x2020C0));
  inner->SetCaption(L"Never drawn");
  const TRect all{0, 0, 120, 60};
  TDib dib(120, 60);
  inner->SetTransparent(false);
  // Magenta is neither panel's colour, so every pixel left unpainted would lower the count from
  // the full 7200.
  dib.Fill(0xFF00FF);
  PaintWindowInto(inner, dib);
  EXPECT_EQ(dib.Count(PixelOf(inner->Color()), all), 120 * 60) << "its colour, and no caption";
  inner->SetTransparent(true);
  dib.Fill(0xFF00FF);
  PaintWindowInto(inner, dib);
  EXPECT_EQ(dib.Count(PixelOf(host->Color()), all), 120 * 60) << "the parent's colour";
  Free(host);
}

TEST_F(QzPanelImageTest, BorderWidthInsetsAlignedChildren) {
  TQzPanel* p = NewPanel(Form);
  p->SetBounds(0, 0, 200, 100);
  TQzPanel* child = NewPanel(p);
  child->SetAlign(alClient);
  // Set after the child was aligned, so the change itself has to align it again: 200 - 2 * 6 = 188
  // wide and 100 - 2 * 6 = 88 high.
  p->SetBorderWidth(6);
  EXPECT_EQ(child->BoundsRect().left, 6);
  EXPECT_EQ(child->BoundsRect().top, 6);
  EXPECT_EQ(child->Width(), 188);
  EXPECT_EQ(child->Height(), 88);
  Free(p);
}

// A parent painted under a child moves the window origin; its sliced face must move with
// it, so a transparent child shows the part of the face that lies under it.
TEST_F(QzPanelImageTest, ASlicedFaceFollowsAMovedWindowOrigin) {
  TSkinItemState* state = TSkinItem::GetPartStateByIndex(SkinEngine->FindSkinItem(L"Panel"), 0, 0);
  ASSERT_NE(state, nullptr);
  TDib moved(260, 30), shifted(260, 30);
  // With the origin at (8, 8) the logical point (8, 8) falls on pixel (0, 0), so the face drawn at
  // (0, 0, 300, 60) lands on (-8, -8, 292, 52), the very rectangle the second picture uses
  // directly.
  SetWindowOrgEx(moved.DC(), 8, 8, nullptr);
  DrawStateInto(moved, state, TRect{0, 0, 300, 60});
  SetWindowOrgEx(moved.DC(), 0, 0, nullptr);
  DrawStateInto(shifted, state, TRect{-8, -8, 292, 52});
  EXPECT_EQ(moved.Differences(shifted, TRect{0, 0, 260, 30}), 0);
}

TEST_F(QzPanelImageTest, DestRectPlacesTheStateLikeAnImage) {
  // Without a part no fill mode interferes, and the picture size is passed to DestRect by hand.
  TQzSkinImage* img = NewImage(Form, L"NONE", 60, 60);
  struct Case {
    const char* Name;
    int W, H, CW, CH;
    bool Stretch, Proportional, Center;
    TRect Want;
  } cases[] = {
      {"proportional wide, centred", 100, 50, 60, 60, false, true, true, {0, 15, 60, 45}},
      {"proportional wide, at the top", 100, 50, 60, 60, false, true, false, {0, 0, 60, 30}},
      {"proportional tall", 50, 100, 60, 60, false, true, true, {15, 0, 45, 60}},
      {"proportional fits: own size", 20, 10, 60, 60, false, true, true, {20, 25, 40, 35}},
      {"proportional wide, short area", 100, 50, 100, 20, false, true, false, {0, 0, 40, 20}},
      {"stretch", 20, 10, 60, 40, true, false, true, {0, 0, 60, 40}},
      {"stretch proportional grows", 20, 10, 60, 60, true, true, true, {0, 15, 60, 45}},
      {"centred", 20, 10, 60, 40, false, false, true, {20, 15, 40, 25}},
      {"own size at the corner", 20, 10, 60, 40, false, false, false, {0, 0, 20, 10}},
      {"no size: the client", 0, 10, 60, 40, false, false, true, {0, 0, 60, 40}},
  };
  // For 100 x 50 in 60 x 60 the width limits the scale to 0.6, giving 60 x 30 and, centred, a top
  // of (60 - 30) / 2 = 15. In 100 x 20 the height limits it, giving 40 x 20. Proportional alone
  // only shrinks, so 20 x 10 keeps its size; with Stretch it grows three times to 60 x 30. A width
  // of 0 gives the whole client area.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    img->SetBounds(0, 0, c.CW, c.CH);
    img->SetStretch(c.Stretch);
    img->SetProportional(c.Proportional);
    img->SetCenter(c.Center);
    TRect r = img->DestRect(c.W, c.H);
    EXPECT_EQ(r.left, c.Want.left);
    EXPECT_EQ(r.top, c.Want.top);
    EXPECT_EQ(r.right, c.Want.right);
    EXPECT_EQ(r.bottom, c.Want.bottom);
  }
  Free(img);
}

TEST_F(QzPanelImageTest, ACentredPartKeepsItsSizeInTheMiddleAndIsTransparent) {
  TQzSkinImage* img = NewImage(Form, L"SImageSaveProj", 100, 90);
  ASSERT_NE(img->SkinPart(), nullptr);
  EXPECT_EQ(img->SkinPart()->FillMode, 3);
  img->SetStretch(true);
  // Going by way of "NONE" has the part resolved afresh after Stretch was set by hand, so its fill
  // mode must set Center and clear Stretch.
  img->SetSkinName(L"NONE");
  img->SetSkinName(L"SImageSaveProj");
  EXPECT_TRUE(img->Center());
  EXPECT_FALSE(img->Stretch()) << "the part's fill mode wins";
  EXPECT_TRUE(img->Transparent());
  // csOpaque promises that a control fills its whole area, so a transparent image must not carry
  // it or the ground behind it might not be painted.
  EXPECT_FALSE(img->ControlStyle().Contains(csOpaque));
  TSkinItemState* state = TSkinItemPart::GetPartState(img->SkinPart(), 0);
  ASSERT_NE(state, nullptr);
  const int w = state->GetWidth(), h = state->GetHeight();
  // Both pictures start with the same ground, so half-transparent pixels blend to the same colour.
  TDib got(100, 90, 0x336699), want(100, 90, 0x336699);
  PaintInto(img, got);
  // The halves are cut to whole pixels, which the image must do as well: a state of 41 x 30 would
  // start at (29, 30).
  DrawStateInto(want, state, TRect{(100 - w) / 2, (90 - h) / 2, (100 - w) / 2 + w, (90 - h) / 2 + h});
  EXPECT_EQ(got.Differences(want, TRect{0, 0, 100, 90}), 0);
  EXPECT_GT(got.Count(0x336699, TRect{0, 0, 100, 90}), 0) << "the background shows around it";
  EXPECT_NE(img->Animator(), nullptr);
  Free(img);
}

TEST_F(QzPanelImageTest, AStretchedPartFillsTheClient) {
  TQzSkinImage* img = NewImage(Form, L"ImageLine", 120, 2);
  ASSERT_NE(img->SkinPart(), nullptr);
  EXPECT_TRUE(img->Stretch());
  TSkinItemState* state = TSkinItemPart::GetPartState(img->SkinPart(), 0);
  TDib got(120, 2, 0xFFFFFF), want(120, 2, 0xFFFFFF);
  PaintInto(img, got);
  DrawStateInto(want, state, TRect{0, 0, 120, 2});
  EXPECT_EQ(got.Differences(want, TRect{0, 0, 120, 2}), 0);
  EXPECT_EQ(got.Count(0xFFFFFF, TRect{0, 0, 120, 1}), 0) << "the line spans the width";
  img->SetTransparent(false);
  EXPECT_TRUE(img->ControlStyle().Contains(csOpaque));
  Free(img);
}

TEST_F(QzPanelImageTest, AutoSizeTakesTheStateSizeAndNothingWithoutAPart) {
  TQzSkinImage* img = NewImage(Form, L"SImageSaveProj", 10, 10);
  TSkinItemState* state = TSkinItemPart::GetPartState(img->SkinPart(), 0);
  ASSERT_NE(state, nullptr);
  int w = 0, h = 0;
  EXPECT_TRUE(img->CanAutoSize(w, h));
  EXPECT_EQ(w, state->GetWidth());
  EXPECT_EQ(h, state->GetHeight());
  img->SetAlign(alTop);
  // The -1 shows which value is written: aligned to the top, the width belongs to the parent's
  // layout and is left alone.
  w = h = -1;
  EXPECT_TRUE(img->CanAutoSize(w, h));
  EXPECT_EQ(w, -1) << "an image aligned to the top keeps its width";
  EXPECT_EQ(h, state->GetHeight());
  img->SetAlign(alNone);
  img->SetAutoSize(true);
  EXPECT_EQ(img->Width(), state->GetWidth());
  EXPECT_EQ(img->Height(), state->GetHeight());
  img->SetSkinName(L"NONE");
  // The 7 shows that a refusal leaves the passed sizes as they were.
  w = h = 7;
  EXPECT_FALSE(img->CanAutoSize(w, h));
  EXPECT_EQ(w, 7);
  TDib dib(40, 40, 0x123456);
  PaintInto(img, dib);
  EXPECT_EQ(dib.Count(0x123456, TRect{0, 0, 40, 40}), 40 * 40) << "no part: nothing drawn";
  Free(img);
}

TEST_F(QzPanelImageTest, ASkinReloadResolvesThePartsAgain) {
  TQzPanel* p = NewPanel(Form);
  TQzSkinImage* img = NewImage(p, L"ImageLine", 50, 2);
  ASSERT_TRUE(SkinEngine->ReloadSkin());
  // The controls keep pointers to skin parts, so after a reload they must look them up again. The
  // broadcast starts at the form and has to reach the image too, which lies one level deeper on
  // the panel.
  TQzSkinEngine::BroadcastSkinChanged(Form);
  EXPECT_EQ(p->SkinPart(), SkinEngine->FindSkinPart(L"Panel", 0));
  EXPECT_EQ(img->SkinPart(), SkinEngine->FindSkinPart(L"ImageLine", 0));
  EXPECT_NE(img->SkinPart(), nullptr);
  Free(p);
}

}  // namespace

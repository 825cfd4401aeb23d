// The check box: its box in every look against the skin's state images, clicks, Space and
// the accelerator through real messages, the setter that fires nothing, auto size, the focus
// rectangle and its keyboard cue, right-to-left placement, transparency over the parent's
// skin, and the fade between looks.
#include <windows.h>

#include "QzCheckBox.h"
#include "QzCommon.h"
#include "QzPanel.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "themes.h"
#include "labelcheck_support.h"

// Receives the box's OnClick. Besides counting, it reads the box during the call, which shows
// whether the state had already changed when the event fired. Box is borrowed, not owned; while it
// is null, CheckedAtClick is recorded as false.
class TCheckEvents : public TObject {
  RW_CLASS(TCheckEvents, TObject)
public:
  int Clicks = 0;
  bool CheckedAtClick = false;
  TQzCheckBox* Box = nullptr;
  void Clicked(TObject*) {
    ++Clicks;
    CheckedAtClick = Box && Box->Checked();
  }
};
RW_REGISTER(TCheckEvents) {}

namespace {

class QzCheckBoxTest : public THostFormTest<400, 300> {
protected:
  // Font name and height are fixed so that the caption's extent does not depend on the form's
  // font. The window is created at once with HandleNeeded, because the tests send messages to
  // Handle() without necessarily showing the form.
  void SetUp() override {
    Box = Create<TQzCheckBox>(Form);
    Box->SetParent(Form);
    Box->SetLeft(20);
    Box->SetTop(20);
    Box->Font()->SetName(L"Tahoma");
    Box->Font()->SetHeight(-11);
    Box->SetCaption(L"Apply to all transitions");
    Events.Box = Box;
    Box->OnClick = Bind(&Events, &TCheckEvents::Clicked);
    Box->HandleNeeded();
  }
  // Runs before the fixture's members are destroyed, so Box is gone before the Events object its
  // OnClick points to.
  void TearDown() override { Free(Box); }

  // The control's look now, with no fade under way.
  void PaintNow(TDib& Dib) {
    // A change of look starts a fade on the next paint; the one after shows the look itself.
    PaintWindowInto(Box, Dib);
    // Stopping the fade makes the second paint show the final look. The bitmap is refilled in
    // between so that pixels the second paint misses stand out instead of keeping the first
    // paint's values.
    TSkinFadeAnimator::Stop(Box->FadeAnimator());
    Dib.Fill(0xFF00FF);
    PaintWindowInto(Box, Dib);
  }
  // Box's background with State drawn where the box goes.
  void PaintExpected(TDib& Dib, TSkinItemState* State) {
    // Draws only background and state image, with no caption or focus frame, so comparisons
    // against it must be limited to BoxRect().
    Dib.Fill(PixelOf(Box->Color()));
    DrawStateInto(Dib, State, Box->BoxRect());
  }
  // Packs client coordinates into 16-bit halves as mouse messages carry them; negative values
  // survive because the receiver reads each half as signed.
  LPARAM At(int X, int Y) { return MAKELPARAM(X, Y); }

  TQzCheckBox* Box = nullptr;
  TCheckEvents Events;
};

TEST_F(QzCheckBoxTest, ANewBoxIsSizedUntilItsCaptionIsSetThenFitsBoxAndCaption) {
  TQzCheckBox* fresh = Create<TQzCheckBox>(Form);
  EXPECT_EQ(fresh->Width(), 121);
  EXPECT_EQ(fresh->Height(), 17);
  EXPECT_EQ(fresh->SkinName(), L"CheckBox");
  EXPECT_NE(fresh->SkinItem(), nullptr);
  EXPECT_TRUE(fresh->TabStop());
  EXPECT_TRUE(fresh->ParentColor());
  EXPECT_TRUE(fresh->ParentFont());
  Free(fresh);

  // Box (skin or plain 13 x 13), Spacing, the caption's extent plus 1 wide and 2 high.
  HDC dc = GetDC(nullptr);
  // The caption is measured independently with the box's own font. DT_CALCRECT only writes the
  // extent into r and draws nothing.
  TCanvas* probe = Create<TCanvas>();
  probe->SetHandle(dc);
  probe->SetFont(Box->Font());
  probe->RequiredState({csHandleValid, csFontValid});
  UnicodeString caption = Box->Caption();
  TRect r{0, 0, 1000, 100};
  DrawTextW(probe->Handle(), caption.c_str(), int(caption.size()), &r, DT_CALCRECT | DT_EXPANDTABS);
  // The screen DC is detached before the canvas is freed, since it was borrowed with GetDC and
  // must be returned through ReleaseDC.
  probe->SetHandle(nullptr);
  Free(probe);
  ReleaseDC(nullptr, dc);
  const int tw = r.right + 1, th = r.bottom + 2;
  TSkinItemState* skinBox = TSkinItem::GetPartStateByIndex(Box->SkinItem(), 1, 0);
  ASSERT_NE(skinBox, nullptr);
  // The 4 is the default spacing. The height is the larger of caption and box, so a tall skin
  // image is not cut off.
  EXPECT_EQ(Box->Width(), skinBox->GetWidth() + 4 + tw);
  EXPECT_EQ(Box->Height(), std::max(th, skinBox->GetHeight()));

  // A name without a skin item leaves SkinItem() null, and auto size falls back to the plain
  // 13-pixel box at once.
  Box->SetSkinName(L"NONE");
  EXPECT_EQ(Box->SkinItem(), nullptr);
  EXPECT_EQ(Box->Width(), 13 + 4 + tw);
  EXPECT_EQ(Box->Height(), std::max(th, 13));
  Box->SetSpacing(10);
  EXPECT_EQ(Box->Width(), 13 + 10 + tw);
  // With auto size off, the change back to spacing 4 must not resize the control, so the width
  // still reflects the spacing of 10.
  Box->SetAutoSize(false);
  Box->SetSpacing(4);
  EXPECT_EQ(Box->Width(), 13 + 10 + tw);

  PPropInfo name = GetPropInfo(Box, L"SkinName");
  ASSERT_NE(name, nullptr);
  // SkinName is written out only when it differs from its default "CheckBox": stored while it is
  // "NONE", not stored once the default is back.
  EXPECT_TRUE(IsStoredProp(Box, name));
  Box->SetSkinName(L"CheckBox");
  EXPECT_FALSE(IsStoredProp(Box, name));
  EXPECT_NE(Box->SkinItem(), nullptr);
}

TEST_F(QzCheckBoxTest, EachLookDrawsTheSkinsStateImage) {
  struct Case {
    const char* Name;
    bool Checked, Enabled, Hot, Press;
    int Part, State;  // part 0 checked, 1 unchecked; states normal, hot, down, disabled
  } cases[] = {
      {"normal", false, true, false, false, 1, 0},  {"hot", false, true, true, false, 1, 1},
      {"pressed", false, true, true, true, 1, 2},   {"disabled", false, false, false, false, 1, 3},
      {"checked", true, true, false, false, 0, 0},  {"checked hot", true, true, true, false, 0, 1},
      {"checked pressed", true, true, true, true, 0, 2}, {"checked disabled", true, false, false, false, 0, 3},
  };
  // One size serves every row, because neither the caption nor the skin changes inside the loop
  // and the box rectangle stays put.
  TDib got(Box->Width(), Box->Height()), want(Box->Width(), Box->Height()), other(Box->Width(), Box->Height());
  const TRect box = Box->BoxRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Box->SetChecked(c.Checked);
    if (c.Hot) Box->Perform(CM_MOUSEENTER, 0, 0);
    // The pressed rows are also hot, as with a real mouse, and the button is held down while the
    // picture is taken.
    if (c.Press) SendMessageW(Box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
    Box->SetEnabled(c.Enabled);
    EXPECT_EQ(Box->Pressed(), c.Press);
    TSkinItemState* state = TSkinItem::GetPartStateByIndex(Box->SkinItem(), c.Part, c.State);
    ASSERT_NE(state, nullptr);
    PaintNow(got);
    PaintExpected(want, state);
    EXPECT_EQ(got.Differences(want, box), 0);
    // A different look really differs there.
    PaintExpected(other, TSkinItem::GetPartStateByIndex(Box->SkinItem(), 1 - c.Part, c.State));
    // Guards the zero above: if checked and unchecked images were alike, matching the expected
    // picture would not prove that the right part was chosen.
    EXPECT_GT(other.Differences(want, box), 0);
    if (c.Press) {
      // Ends the press and flips the state. The next row is unaffected because it sets Checked
      // itself first.
      SendMessageW(Box->Handle(), WM_LBUTTONUP, 0, At(3, 3));
      EXPECT_EQ(Box->Checked(), !c.Checked);
    }
    // Undoes the row's disabled and hot state, so that the next one starts enabled and not hot.
    Box->SetEnabled(true);
    Box->Perform(CM_MOUSELEAVE, 0, 0);
  }
  // Disabling while pressed never leaves the pressed look.
  SendMessageW(Box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
  ASSERT_TRUE(Box->Pressed());
  Box->SetEnabled(false);
  EXPECT_FALSE(Box->Pressed());
  PaintNow(got);
  // The part is chosen from the current state, since the earlier rows may have left the box
  // checked or not; state 3 is the disabled image.
  PaintExpected(want, TSkinItem::GetPartStateByIndex(Box->SkinItem(), Box->Checked() ? 0 : 1, 3));
  EXPECT_EQ(got.Differences(want, box), 0);
  // No button-up follows this press, so a capture it may have left is dropped here.
  ReleaseCapture();
}

TEST_F(QzCheckBoxTest, WithoutASkinItemTheClassicBoxStillShowsADisabledCheckMark) {
  Box->SetSkinName(L"NONE");
  // The override belongs to the shared theme services, not to this box, so it is saved and put
  // back at the end. Only EXPECT checks lie between, and those carry on after a failure, so the
  // restoring line is still reached.
  TThemeOverride saved = ThemeServices()->Override();
  ThemeServices()->SetOverride(toForceClassic);
  Box->SetEnabled(false);
  TDib checked(Box->Width(), Box->Height()), unchecked(Box->Width(), Box->Height());
  const TRect box = Box->BoxRect();
  EXPECT_EQ(box.right - box.left, 13);
  Box->SetChecked(true);
  PaintNow(checked);
  Box->SetChecked(false);
  PaintNow(unchecked);
  // Both pictures are of a disabled box and differ only in Checked, so the differing pixels are
  // the check mark.
  EXPECT_GT(checked.Differences(unchecked, box), 4);
  ThemeServices()->SetOverride(saved);
}

TEST_F(QzCheckBoxTest, APressReleasedOutsideStillTogglesAndFiresOnClick) {
  SendMessageW(Box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
  // The capture is what brings the release to the box even when the pointer has left it.
  EXPECT_EQ(GetCapture(), Box->Handle());
  EXPECT_TRUE(Box->Pressed());
  EXPECT_EQ(Events.Clicks, 0);
  // The point is outside the client area on both axes. Where the release happens does not matter;
  // that the press began here does, as the release without a press further down shows.
  SendMessageW(Box->Handle(), WM_LBUTTONUP, 0, At(-40, 200));
  EXPECT_FALSE(Box->Pressed());
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
  EXPECT_TRUE(Events.CheckedAtClick) << "the state changes before OnClick";
  // The right button does nothing.
  SendMessageW(Box->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, At(3, 3));
  SendMessageW(Box->Handle(), WM_RBUTTONUP, 0, At(3, 3));
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
  // Nor does a release without a press here (a dialog above closed on the press).
  SendMessageW(Box->Handle(), WM_LBUTTONUP, 0, At(3, 3));
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
  // Nor does a click on a disabled box.
  Box->SetEnabled(false);
  SendMessageW(Box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
  SendMessageW(Box->Handle(), WM_LBUTTONUP, 0, At(3, 3));
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
}

TEST_F(QzCheckBoxTest, ADoubleClickTogglesTwice) {
  // Without CS_DBLCLKS Windows sends the second press as an ordinary WM_LBUTTONDOWN, not as a
  // double-click message, so each of the two clicks toggles.
  EXPECT_EQ(GetClassLongW(Box->Handle(), GCL_STYLE) & CS_DBLCLKS, 0u);
  // SendInput feeds the system's input queue, which delivers to whatever window lies under the
  // cursor. The form therefore has to be in front and the cursor over the box before the input
  // goes in.
  Form->BringToFront();
  SetForegroundWindow(Form->Handle());
  Pump();
  TPoint p = Box->ClientToScreen(TPoint{4, Box->Height() / 2});
  SetCursorPos(p.x, p.y);
  INPUT in[4]{};
  for (int i = 0; i < 4; ++i) {
    in[i].type = INPUT_MOUSE;
    in[i].mi.dwFlags = i % 2 == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  }
  // Returns how many events were inserted; with fewer than four the click count below would say
  // nothing about the box.
  ASSERT_EQ(SendInput(4, in, sizeof(INPUT)), 4u);
  // The input arrives asynchronously, so messages are pumped until both clicks are in. Two toggles
  // from unchecked end at unchecked.
  EXPECT_TRUE(PumpUntil([&] { return Events.Clicks >= 2; }));
  EXPECT_EQ(Events.Clicks, 2);
  EXPECT_FALSE(Box->Checked());
}

TEST_F(QzCheckBoxTest, SpaceShowsThePressedLookAndTogglesOnItsRelease) {
  Box->SetFocus();
  Pump();
  ASSERT_TRUE(Box->Focused());
  // The key-down only sets the pressed look; state and event wait for the key-up.
  PostMessageW(Box->Handle(), WM_KEYDOWN, VK_SPACE, 0x00390001);
  Pump();
  EXPECT_TRUE(Box->Pressed());
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 0);
  PostMessageW(Box->Handle(), WM_KEYUP, VK_SPACE, LPARAM(0xC0390001));
  Pump();
  EXPECT_FALSE(Box->Pressed());
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
  // The release of a Space pressed on another control does not toggle this one.
  PostMessageW(Box->Handle(), WM_KEYUP, VK_SPACE, LPARAM(0xC0390001));
  Pump();
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
}

TEST_F(QzCheckBoxTest, TheAcceleratorTogglesWithoutOnClick) {
  Box->SetCaption(L"&Shut down computer after complete task");
  // The return value tells whether the character was taken: 0 for a letter that is not the
  // accelerator, 1 for the S marked by the ampersand. A match toggles the box and gives it the
  // focus but raises no OnClick.
  EXPECT_EQ(Box->Perform(CM_DIALOGCHAR, L'x', 0), 0);
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Box->Perform(CM_DIALOGCHAR, L'S', 0), 1);
  EXPECT_TRUE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 0);
  EXPECT_TRUE(Box->Focused());
  // The button-clicked notification clicks.
  Box->Perform(CN_COMMAND, MAKEWPARAM(0, 0), 0);
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 1);
}

TEST_F(QzCheckBoxTest, TheSetterFiresNoOnClickAndRepaintsOnlyOnAChange) {
  Pump();
  // Clears any pending update region, so that GetUpdateRect reports just what the setter
  // invalidates. Setting the value it already has must leave the region empty.
  ValidateRect(Box->Handle(), nullptr);
  Box->SetChecked(false);
  EXPECT_FALSE(GetUpdateRect(Box->Handle(), nullptr, FALSE));
  Box->SetChecked(true);
  EXPECT_TRUE(GetUpdateRect(Box->Handle(), nullptr, FALSE));
  EXPECT_TRUE(Box->Checked());
  // Toggle changes the state like the setter does, and the click count must still be 0 afterwards.
  Box->Toggle();
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Events.Clicks, 0);
}

TEST_F(QzCheckBoxTest, TheFocusRectangleFollowsTheKeyboardCue) {
  Box->SetFocus();
  Pump();
  ASSERT_TRUE(Box->Focused());
  TDib focused(Box->Width(), Box->Height()), plain(Box->Width(), Box->Height());
  const TRect box = Box->BoxRect();
  const TRect caption{box.right, 0, Box->Width(), Box->Height()};
  // UIS_CLEAR removes the hide flag and so shows the cue; UIS_SET puts the flag on and hides it.
  // The box keeps the focus throughout, so the two pictures differ by the frame alone.
  SendMessageW(Box->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  EXPECT_FALSE(Box->HideFocus());
  PaintNow(focused);
  SendMessageW(Box->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  EXPECT_TRUE(Box->HideFocus());
  PaintNow(plain);
  // The frame must stay clear of the box itself, hence no difference there.
  EXPECT_EQ(focused.Differences(plain, box), 0);
  // The dotted frame runs along the top and bottom rows, beside the box.
  EXPECT_GT(focused.Differences(plain, TRect{caption.left, 0, caption.right, 1}), 4);
  EXPECT_GT(focused.Differences(plain, TRect{caption.left, Box->Height() - 1, caption.right, Box->Height()}), 4);
  // Without focus there is no frame whatever the cue.
  SendMessageW(Box->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  Form->SetFocus();
  Pump();
  ASSERT_FALSE(Box->Focused());
  PaintNow(focused);
  // An unfocused box with the cue shown must look exactly like a focused one with the cue hidden,
  // over the whole control.
  EXPECT_EQ(focused.Differences(plain, TRect{0, 0, Box->Width(), Box->Height()}), 0);
}

TEST_F(QzCheckBoxTest, TheCaptionIsWhiteOverBlackWithShadowAndEmbossedWhenDisabled) {
  Box->SetParentColor(false);
  // A grey background, so that red, black and white pixels in the caption area can come only from
  // the text. The area starts after the spacing, which keeps the box image out of the counts.
  Box->SetColor(TColor(0x404040));
  Box->Font()->SetColor(clRed);
  TDib dib(Box->Width(), Box->Height());
  const TRect caption{Box->BoxRect().right + Box->Spacing(), 0, Box->Width(), Box->Height()};
  PaintNow(dib);
  EXPECT_GT(dib.Count(0xFF0000, caption), 0);
  Box->SetShadow(true);
  PaintNow(dib);
  // Shadow replaces the font's own colour altogether: no red is left, just white text over black.
  EXPECT_EQ(dib.Count(0xFF0000, caption), 0);
  EXPECT_GT(dib.Count(0xFFFFFF, caption), 0);
  EXPECT_GT(dib.Count(0x000000, caption), 0);
  // Disabled wins over Shadow, which is still on: the black is gone and the text is drawn in the
  // system's shadow and highlight colours.
  Box->SetEnabled(false);
  PaintNow(dib);
  EXPECT_EQ(dib.Count(0xFF0000, caption) + dib.Count(0x000000, caption), 0);
  EXPECT_GT(dib.Count(PixelOf(clBtnShadow), caption), 0);
  EXPECT_GT(dib.Count(PixelOf(clBtnHighlight), caption), 0);
}

TEST_F(QzCheckBoxTest, TheBoxSideFollowsAlignmentAndRightToLeftReading) {
  // Auto size goes off first, or it could undo the 200 x 30 size that the edge positions below
  // rely on.
  Box->SetAutoSize(false);
  Box->SetWidth(200);
  Box->SetHeight(30);
  TRect r = Box->BoxRect();
  EXPECT_EQ(r.left, 0);
  // For example, a box 13 high would sit at (30 - 13) / 2 = 8.
  EXPECT_EQ(r.top, (30 - (r.bottom - r.top)) / 2) << "centred by default";
  Box->SetLayout(tlBottom);
  EXPECT_EQ(Box->BoxRect().bottom, 30);
  Box->SetLayout(tlTop);
  EXPECT_EQ(Box->BoxRect().top, 0);
  // Alignment names the caption's side, so a left-justified caption puts the box at the right
  // edge.
  Box->SetAlignment(taLeftJustify);
  EXPECT_EQ(Box->BoxRect().right, 200);
  Box->SetAlignment(taRightJustify);
  // A process-wide flag, saved and restored around the check. It is switched on so that
  // right-to-left mode can take effect, which moves the box of a right-justified caption from the
  // left edge to the right.
  bool saved = SysLocale.MiddleEast;
  SysLocale.MiddleEast = true;
  Box->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(Box->BoxRect().right, 200);
  Box->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(Box->BoxRect().left, 0);
  SysLocale.MiddleEast = saved;
}

TEST_F(QzCheckBoxTest, TransparentShowsTheParentsSkinAroundBoxAndCaption) {
  TQzPanel* panel = Create<TQzPanel>(Form);
  panel->SetParent(Form);
  panel->SetBounds(10, 100, 300, 60);
  ASSERT_NE(panel->SkinPart(), nullptr);
  Box->SetParent(panel);
  Box->SetBounds(8, 8, 260, 30);
  Box->SetAutoSize(false);
  Box->SetCaption(L"Ab");
  Box->SetParentColor(false);
  Box->SetColor(TColor(0x2020C0));
  const TRect beyond{150, 0, 260, 30};  // right of the short caption
  TDib parent(panel->Width(), panel->Height()), mine(Box->Width(), Box->Height());
  // Hidden while the panel is painted, so that the reference picture holds the panel's face alone.
  Box->SetVisible(false);
  parent.Fill(0xFF00FF);
  PaintWindowInto(panel, parent);
  Box->SetVisible(true);

  PaintNow(mine);
  // The area is 260 - 150 = 110 wide and 30 high, and every pixel of it must have the box's
  // colour.
  EXPECT_EQ(mine.Count(PixelOf(Box->Color()), beyond), 110 * 30) << "opaque: the box's own colour";
  Box->SetTransparent(true);
  EXPECT_TRUE(Box->ParentBackground());
  PaintNow(mine);
  // The same spot is compared in both pictures by adding the box's offset in the panel: 150, 0 in
  // the box is 158, 8 in the panel.
  int differ = 0;
  for (int y = beyond.top; y < beyond.bottom; ++y)
    for (int x = beyond.left; x < beyond.right; ++x)
      if (mine.At(x, y) != parent.At(x + Box->Left(), y + Box->Top())) ++differ;
  EXPECT_EQ(differ, 0);
  // The panel's face under the box is not the box's colour, so the comparison means something.
  EXPECT_NE(parent.At(Box->Left() + 200, Box->Top() + 15), PixelOf(Box->Color()));
  // The box leaves the panel before the panel is freed, so that TearDown still has a live Box to
  // free.
  Box->SetParent(Form);
  Free(panel);
}

TEST_F(QzCheckBoxTest, HoverFadesInAndDisablingStopsTheFade) {
  // Repaint needs a visible window. The first one paints the resting look, which gives the fade
  // something to start from.
  Form->Show();
  Box->Repaint();
  ASSERT_NE(Box->FadeAnimator(), nullptr);
  Box->Perform(CM_MOUSEENTER, 0, 0);
  // The fade begins with the paint after the look has changed, so the repaint has to come before
  // Running() is checked.
  Box->Repaint();
  EXPECT_TRUE(Box->FadeAnimator()->Running());
  EXPECT_TRUE(Box->FadeAnimator()->Hot());
  EXPECT_TRUE(PumpUntil([&] { return !Box->FadeAnimator()->Running(); }));
  Box->Perform(CM_MOUSELEAVE, 0, 0);
  Box->Repaint();
  EXPECT_TRUE(Box->FadeAnimator()->Running());
  EXPECT_TRUE(Box->FadeAnimator()->FadingOut());
  // Disabling must end the running fade-out at once, with no further paint needed.
  Box->SetEnabled(false);
  EXPECT_FALSE(Box->FadeAnimator()->Running());
}

TEST_F(QzCheckBoxTest, ASkinReloadResolvesTheItemAgain) {
  TSkinItem* before = Box->SkinItem();
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(SkinEngine->ReloadSkin());
  // Tells the controls on the form about the reload, so that the box looks up its item again
  // instead of keeping a pointer from before.
  TQzSkinEngine::BroadcastSkinChanged(Form);
  EXPECT_NE(Box->SkinItem(), nullptr);
  EXPECT_EQ(Box->SkinItem(), SkinEngine->FindSkinItem(L"CheckBox"));
  TDib dib(Box->Width(), Box->Height());
  // Nothing is compared here; the paint just has to go through with the newly resolved item.
  PaintNow(dib);
}

}  // namespace

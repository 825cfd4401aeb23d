// Two window-less buttons drawn from the skin engine:
//
// TAssociateSkinButton: a small button that a host control makes, owns and places on
// itself as a sub-component (its properties stream as part of the host, "Host.Button.Left").
// It can repeat its click while held (RepeatClk: once after the double-click time, then
// every 50 ms), can draw a themed push-button face or a caption-button glyph (FrameKind)
// when its skin has no state, and lets the host draw on top through OnPaint. The host sets
// parent, size, events and flags, and frees it.
//
// TQzSkinButton: a skinned speed button (no focus, no window) with caption, glyph, word
// wrap, grouping and latching. Buttons of one parent with the same non-zero GroupIndex
// form a group: setting one Down releases the one that was down. Exclusive buttons latch:
// in a group they act as radio buttons, without one as check buttons.
//
// Skin states: normal 0, hot 1, down 2, disabled 3. Main thread only. Made with
// Create<T>(Owner), freed with Free.
#pragma once

#include <windows.h>

#include "ControlSkinPart.h"
#include "QzButtonGlyph.h"
#include "QzClasses.h"
#include "QzCommon.h"
#include "SkinAnimators.h"
#include "controls.h"

// The caption drawing of both buttons, on Canvas with its font. With DT_CALCRECT in Flags
// Rect becomes the text's extent (an empty caption or a lone "&" measures as one with a
// space added); with WordWrap a caption too tall for Rect loses trailing words until it
// fits, one line at least staying. DT_EXPANDTABS is ignored.
void DrawSkinButtonCaption(TCanvas* Canvas, UnicodeString Text, bool WordWrap, TRect& Rect, int Flags);

// ---------------------------------------------------------------------------------------
class TAssociateSkinButton : public TGraphicControl {
  RW_CLASS(TAssociateSkinButton, TGraphicControl)
public:
  void Init(TComponent* AOwner) override;
  void Assign(TPersistent* Source) override;
  // "ClassName", or the owner's name path, ".", and the class name.
  UnicodeString GetNamePath() override;

  // The item (and part) the face is drawn from; assigning resolves it.
  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  // A part was resolved: the host's OnPaint draws its own marks only while this is false.
  bool HasSkinPart() const { return FSkin.HasPart(); }
  TSkinItemPart* SkinPart() const { return FSkin.Part; }

  // Caption-button glyph without a skin state: 0 none, 1 close, 2 help, 3 maximize,
  // 4 minimize, 5 restore.
  uint8_t FrameKind() const { return FFrameKind; }
  void SetFrameKind(uint8_t Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool ThemedFrame() const { return FThemedFrame; }
  void SetThemedFrame(bool Value);
  // Pixels the caption moves right and down while pressed.
  int DownOffset() const { return FDownOffset; }
  void SetDownOffset(int Value) { FDownOffset = Value; }
  bool RepeatClk() const { return FRepeatClk; }
  void SetRepeatClk(bool Value) { FRepeatClk = Value; }

  bool Hot() const { return FHot; }
  // A mouse button went down on the button and has not come up over it.
  bool Pressed() const { return FPressed; }
  // Made on the first press with RepeatClk; nil before.
  TQzTimer* RepeatTimer() const { return FRepeatTimer; }
  TControlSkinFadeAnimator* FadeAnimator() const { return FFade.get(); }

  // Called after the button has drawn itself.
  TNotifyEvent OnPaint;

protected:
  void Destroy() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ResolveSkin();
  void SetHot(bool Value);
  void SetPressed(bool Value);
  void StopRepeat();

private:
  void RepeatTimerTick(TObject* Sender);

  TControlSkinPart FSkin;
  TOwned<TControlSkinFadeAnimator> FFade;
  uint8_t FFrameKind = 0;
  TAlignment FAlignment = taCenter;
  TVerticalAlignment FVerticalAlignment = taVerticalCenter;
  int FMargin = 4;
  int FDownOffset = 1;
  bool FHot = false;
  bool FPressed = false;
  bool FThemedFrame = false;
  bool FWordWrap = false;
  bool FRepeatClk = false;
  TQzTimer* FRepeatTimer = nullptr;

protected:
  // Message handlers (reached through the class's message table).
  void CMMouseEnter(TCMMouseEnterLeave& Message);
  void CMMouseLeave(TCMMouseEnterLeave& Message);
  void CMSkinChanged(TMessage& Message);
};

// ---------------------------------------------------------------------------------------
// Press state of a speed button; of these only down changes the look.
enum TQzSkinButtonState { sbsUp = 0, sbsDisabled = 1, sbsDown = 2, sbsExclusive = 3 };

class TQzSkinButton : public TGraphicControl {
  RW_CLASS(TQzSkinButton, TGraphicControl)
public:
  void Init(TComponent* AOwner) override;
  // OnClick (or the action) only.
  void Click() override;

  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  UnicodeString GlyphSkinName() const { return FGlyph.Skin.GetSkinName(); }
  void SetGlyphSkinName(const UnicodeString& Value);
  bool HasSkinPart() const { return FSkin.HasPart(); }
  TSkinItemPart* SkinPart() const { return FSkin.Part; }

  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  // Latched down; setting it releases the down button of the group.
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  // Kept equal within a group.
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }
  TQzButtonLayout Layout() const { return FLayout; }
  void SetLayout(TQzButtonLayout Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  // Opaque exactly when false.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Never below -1 (lower values are ignored).
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  int DownOffset() const { return FDownOffset; }
  void SetDownOffset(int Value) { FDownOffset = Value; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TPicture* Glyph() const { return FGlyph.Picture(); }
  void SetGlyph(TPicture* Value) { FGlyph.Assign(Value); }
  // The face covers the client area; otherwise it is drawn at its own size, centred.
  bool StretchSkin() const { return FStretchSkin; }
  // From the glyph part's fill mode; drawing does not consult it.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool ThemedFrame() const { return FThemedFrame; }
  void SetThemedFrame(bool Value);

  bool Hot() const { return FHot; }
  // The left button went down on the enabled button and has not come up.
  bool Dragging() const { return FDragging; }
  TQzSkinButtonState ButtonState() const { return FButtonState; }
  TControlSkinFadeAnimator* FadeAnimator() const { return FFade.get(); }

protected:
  void Destroy() override;
  void Loaded() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ResolveSkin();
  void ResolveGlyphSkin();
  bool NeedsHotRedraw() const;
  void SetHot(bool Value);
  void SetButtonState(TQzSkinButtonState Value);
  void BroadcastPress();
  void DrawGlyph(int X, int Y, bool Down);

private:
  void GlyphChanged(TObject* Sender);
  bool IsInside(int X, int Y);

  int FGroupIndex = 0;
  bool FDown = false;
  bool FDragging = false;
  bool FAllowAllUp = false;
  TQzButtonLayout FLayout = blGlyphLeft;
  int FSpacing = 4;
  bool FTransparent = true;
  int FMargin = 4;
  bool FHot = false;
  TVerticalAlignment FVerticalAlignment = taVerticalCenter;
  bool FExclusive = false;
  int FDownOffset = 1;
  TAlignment FAlignment = taCenter;
  bool FWordWrap = false;
  bool FStretchSkin = false;
  bool FStretch = true;
  bool FThemedFrame = false;
  TQzSkinButtonState FButtonState = sbsUp;
  TControlSkinPart FSkin;
  TQzButtonGlyph FGlyph;
  TOwned<TControlSkinFadeAnimator> FFade;

protected:
  // Message handlers (reached through the class's message table).
  void CMButtonPressed(TMessage& Message);
  void CMMouseEnter(TCMMouseEnterLeave& Message);
  void CMMouseLeave(TCMMouseEnterLeave& Message);
  void CMEnabledChanged(TMessage& Message);
  void CMFontChanged(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMSysColorChange(TMessage& Message);
  void CMDialogChar(TWMKey& Message);
  void CMSkinChanged(TMessage& Message);
};

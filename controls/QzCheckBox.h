// A check box drawn entirely by the program: the box from the skin item SkinName (part 0
// the checked box, part 1 the unchecked one, each with normal, hot, down and disabled
// states), or a themed or classic box without one, and the caption beside it. It has hot,
// pressed, disabled and focus looks, fades between looks, sizes itself to box and caption
// (AutoSize) and shows the parent's background under it when Transparent.
//
// Checked changes through SetChecked only, which fires no OnClick; a click, Space (on its
// release) and CN_COMMAND toggle and fire OnClick (a release counts only after a press on
// the control); the caption's accelerator toggles without
// OnClick. A double click arrives as two clicks. Main thread only.
#pragma once

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "SkinAnimators.h"
#include "SkinModel.h"
#include "controls.h"
#include "stdctrls.h"

// Which side the caption stands on (taLeftJustify or taRightJustify).
using TLeftRight = TAlignment;

class TQzCheckBox : public TSkinFollowing<TCustomControl> {
  RW_CLASS(TQzCheckBox, TSkinFollowing<TCustomControl>)
public:
  void Init(TComponent* AOwner) override;

  // "Name" or "Name(n)".
  UnicodeString SkinName() const { return FSkin.SkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return SkinName() != L"CheckBox"; }
  TSkinItem* SkinItem() const { return FSkin.Item; }

  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  void Toggle() { SetChecked(!FChecked); }
  // The left button or Space is held on the control.
  bool Pressed() const { return FPressed; }
  bool Shadow() const { return FShadow; }
  void SetShadow(bool Value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout Value);
  void SetAutoSize(bool Value) override;
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  // taRightJustify: box at the left, caption to its right; taLeftJustify: the other way.
  TLeftRight Alignment() const { return FAlignment; }
  void SetAlignment(TLeftRight Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool HideFocus() const { return FHideFocus; }
  // The parent-background flag.
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }

  // Where Paint puts the box (client coordinates).
  TRect BoxRect();
  TControlSkinFadeAnimator* FadeAnimator() const { return FFadeAnimator.get(); }
  TControlSkinFrameAnimator* FrameAnimator() const { return FFrameAnimator.get(); }

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void Click() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  virtual void AdjustBounds();
  void SetPressed(bool Value);
  void ResolveSkin() override;
  // Measure: Rect := the box's size at (0, 0); else draws the box into Rect.
  void GetBoxRect(TRect& Rect, bool Measure);
  // With DT_CALCRECT in Format: Rect receives the caption's extent; else draws it.
  void DrawCaption(TRect& Rect, int Format);

private:
  // The box's rectangle in a client rectangle R for a box of BW x BH.
  TRect PlaceBox(const TRect& R, int BW, int BH, TLeftRight Side);
  TLeftRight Side();

  TControlSkinItem FSkin{L"CheckBox"};
  bool FPressed = false;
  bool FChecked = false;
  bool FShadow = false;
  TTextLayout FLayout = tlCenter;
  int FSpacing = 4;
  TLeftRight FAlignment = taRightJustify;
  bool FWordWrap = false;
  bool FHideFocus = false;
  TOwned<TControlSkinFrameAnimator> FFrameAnimator;
  TOwned<TControlSkinFadeAnimator> FFadeAnimator;

protected:
  // Message handlers (reached through the class's message table).
  void CNKeyDown2(TWMKey& Message);
  void CNKeyUp2(TWMKey& Message);
  void CMDialogChar2(TWMKey& Message);
  void CNCommand(TWMCommand& Message);
  void WMSetFocus2(TWMSetFocus& Message);
  void WMKillFocus2(TWMKillFocus& Message);
  void WMUpdateUIState(TMessage& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
  void CMMouseEnter2(TCMMouseEnterLeave& Message);
  void CMMouseLeave2(TCMMouseEnterLeave& Message);
  void CMEnabledChanged3(TMessage& Message);
  void CMFontChanged2(TMessage& Message);
  void CMTextChanged2(TMessage& Message);
  void CMSysColorChange(TMessage& Message);
};

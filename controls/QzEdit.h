// Skinned single-line edits: TQzCustomEdit (a real EDIT window whose border is drawn from a
// skin item and whose client background is composed from the parent and the skin, so that
// the text shows over the skin) and TQzCustomButtonEdit (the same with a push button in the
// non-client area at its right end). TQzEdit and TQzButtonEdit publish them.
//
// Typing, selection, caret and text drawing stay the window's own. The skin item is looked
// up after construction, on a new SkinName and on every CM_SKINCHANGED; the window is made
// again only when the control goes from skinned to unskinned or back.
//
// Part layout of an item: frame 0, button 1, glyph 2; or, when part 0 is a "Button" with
// more than two states (ButtonPartsFirst), button 0, glyph 1, frame 2.
//
// Main thread only. FrameCanvas is bound to whatever DC is being painted and given back
// (also when an exception passes).
#pragma once

#include <windows.h>

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "stdctrls.h"

class TQzCustomEdit : public TSkinFollowing<TCustomEdit> {
  RW_CLASS(TQzCustomEdit, TSkinFollowing<TCustomEdit>)
public:
  void Init(TComponent* AOwner) override;
  void AfterConstruction() override;

  // Name of the skin item ("Edit"); a part suffix "(n)" is dropped on assignment.
  const UnicodeString& SkinName() const { return FSkin.SkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkin.SkinName != L"Edit"; }
  TSkinItem* SkinItem() const { return FSkin.Item; }
  bool ButtonPartsFirst() const { return FButtonPartsFirst; }
  // A skin item is bound, the border is single and 3D.
  bool IsSkinned() const;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool NumberOnly() const { return FNumberOnly; }
  void SetNumberOnly(bool Value);
  // The flat border's colour (BorderStyle single without Ctl3D).
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  // The parent shows through the skin's transparent parts.
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }
  // The control acts as a button: no caret, a focus rectangle, the background always
  // composed.
  bool ButtonLook() const { return FButtonLook; }
  // The left button went down in the edit and has not come up (the frame's down look).
  bool Pressed() const { return FPressed; }
  void SetPressed(bool Value);
  // Border width: 0 without border, 1 flat, 2 with Ctl3D (known after WM_NCCALCSIZE).
  TPoint FrameSize() const { return FFrameSize; }
  TCanvas* FrameCanvas() const { return FFrameCanvas; }
  // The client rectangle in window coordinates; false when the window's rectangle cannot
  // be read.
  bool GetClientRectInWindow(TRect& Rect);
  // Height from the font: text height + 8.
  void AdjustHeight();

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void PaintWindow(HDC DC) override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // Extra content over the frame; Rect is the whole window in window coordinates.
  virtual void PaintFrameExtras(const TRect& Rect);
  // The client area: the window's own painting (and the focus rectangle of ButtonLook).
  virtual void PaintContent();

  void ResolveSkin() override;
  // The frame from the skin (or the themed/classic border) into Rect on FrameCanvas.
  void PaintFrame(const TRect& Rect);
  void DrawDefaultFrame(const TRect& Rect);
  // On FrameCanvas's DC, in window coordinates.
  void PaintEdit(bool DrawFrame, bool DrawContent);
  // The window paints itself into FrameCanvas's DC.
  void PaintDefault();
  // The text drawn by us (printing), Rect in window coordinates.
  void PaintText(const TRect& Rect);
  void SetButtonLook(bool Value) { FButtonLook = Value; }
  // Redraws the non-client area with Flags added to RDW_FRAME | RDW_INVALIDATE.
  void RedrawFrame(UINT Flags = 0);
  int FramePartId() const { return FButtonPartsFirst ? 2 : 0; }
  bool FlatBorder() const { return FBorderStyle == bsSingle && !FCtl3D; }

protected:
  TControlSkinItem FSkin{L"Edit"};
  bool FButtonPartsFirst = false;
  TControlCanvas* FFrameCanvas = nullptr;
  TAlignment FAlignment = taLeftJustify;
  bool FButtonLook = false;
  bool FNumberOnly = false;
  bool FPressed = false;
  TColor FBorderColor = clWindowFrame;
  UnicodeString FPasswordMask;
  TPoint FFrameSize{};

private:
  void ComposeBackground(HDC DC);

protected:
  // Message handlers (reached through the class's message table).
  void CNCtlColorEdit(TWMCtlColor& Message);
  void CNCtlColorStatic(TWMCtlColor& Message);
  void WMEraseBkgnd(TWMEraseBkgnd& Message);
  void WMPaint(TWMPaint& Message);
  void WMNCPaint(TMessage& Message);
  void WMNCCalcSize(TWMNCCalcSize& Message);
  void WMPrint(TMessage& Message);
  void WMSetFocus(TWMSetFocus& Message);
  void WMLButtonUp(TWMMouse& Message);
  void CMFontChanged(TMessage& Message);
  void CMEnabledChanged(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMColorsChanged(TMessage& Message);
  void CMMouseEnterLeave(TCMMouseEnterLeave& Message);
};

// The edit with a push button at its right end, in the non-client area.
class TQzCustomButtonEdit : public TQzCustomEdit {
  RW_CLASS(TQzCustomButtonEdit, TQzCustomEdit)
public:
  void Init(TComponent* AOwner) override;

  bool IsSkinNameStored() const { return true; }
  bool ButtonHot() const { return FButtonHot; }
  void SetButtonHot(bool Value);
  bool ButtonDown() const { return FButtonDown; }
  void SetButtonDown(bool Value);
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  // The whole control acts as the button (turning it on also sets ButtonLook and clears
  // AutoSelect; turning it off leaves both).
  bool ButtonMode() const { return FButtonMode; }
  void SetButtonMode(bool Value);
  const UnicodeString& ButtonCaption() const { return FButtonCaption; }
  void SetButtonCaption(const UnicodeString& Value);
  // The button's rectangle on the screen (InScreen) or in window coordinates.
  TRect GetButtonRect(bool InScreen);

  TNotifyEvent OnButtonClick;
  TMouseEvent OnButtonMouseDown, OnButtonMouseUp;

protected:
  void PaintFrameExtras(const TRect& Rect) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  virtual void ButtonMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void ButtonMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void ButtonClick();
  void PaintButton();
  void DrawButton(const TRect& R);
  void RedrawButton();

protected:
  bool FButtonHot = false;
  bool FButtonDown = false;
  int FButtonWidth = 20;
  bool FButtonMode = false;
  UnicodeString FButtonCaption;

private:
  // The cursor lies in the button (the whole window in ButtonMode).
  bool CursorOverButton();

protected:
  // Message handlers (reached through the class's message table).
  void WMNCCalcSize(TWMNCCalcSize& Message);
  void WMNCHitTest(TWMNCHitTest& Message);
  void WMNCMouseMove(TMessage& Message);
  void WMNCMouseLeave(TMessage& Message);
  void WMMouseLeave(TMessage& Message);
  void WMNCLButtonDown(TMessage& Message);
  void WMNCLButtonUp(TMessage& Message);
  void WMCaptureChanged(TMessage& Message);
  void WMKillFocus(TWMKillFocus& Message);
};

class TQzEdit : public TQzCustomEdit {
  RW_CLASS(TQzEdit, TQzCustomEdit)
};

class TQzButtonEdit : public TQzCustomButtonEdit {
  RW_CLASS(TQzButtonEdit, TQzCustomButtonEdit)
};


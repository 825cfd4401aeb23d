// The program's label, which can act as a hyperlink and carry a second clickable text at
// its right end, and the skin image, a graphic control showing state 0 of a skin part.
#pragma once

#include <windows.h>

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "stdctrls.h"

RW_DECLARE_ENUM(THyperLinkUnderlineType, hlNever, hlAlways, hlCover);

// A label drawing its own copy of the caption. As a link (IsHyperLink) it takes the link
// colours, is underlined as UnderLineType says, and a click without an OnClick handler opens
// HyperLink (or the caption). TrailLabel is drawn TrailSpacing pixels right of the caption
// and answers OnTrailLabelClick. An empty hint shows the caption as tooltip.
class TQzLabel : public TCustomLabel {
  RW_CLASS(TQzLabel, TCustomLabel)
public:
  void Init(TComponent* AOwner) override;

  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  const UnicodeString& HyperLink() const { return FHyperLink; }
  void SetHyperLink(const UnicodeString& Value);
  bool IsHyperLinkStored() const { return FHyperLink != FCaption; }
  bool IsHyperLink() const { return FIsHyperLink; }
  void SetIsHyperLink(bool Value);
  THyperLinkUnderlineType UnderLineType() const { return FUnderLineType; }
  void SetUnderLineType(THyperLinkUnderlineType Value);
  TColor ActiveFontColor() const { return FActiveFontColor; }
  void SetActiveFontColor(TColor Value);
  TColor InactiveFontColor() const { return FInactiveFontColor; }
  void SetInactiveFontColor(TColor Value);
  const UnicodeString& TrailLabel() const { return FTrailLabel; }
  void SetTrailLabel(const UnicodeString& Value);
  int TrailSpacing() const { return FTrailSpacing; }
  void SetTrailSpacing(int Value);
  // Extent of TrailLabel in the canvas font, measured on every draw.
  SIZE TrailSize() const { return FTrailSize; }
  bool Hot() const { return FHot; }
  bool OverTrail() const { return FOverTrail; }

  // Opens an http:, https: or mailto: address with the shell; anything else (a file, a
  // program, another scheme) is refused, since language files can set HyperLink. True when
  // the shell accepted it. The hourglass shows meanwhile.
  bool OpenLink(const UnicodeString& Text);
  static bool IsOpenableLink(const UnicodeString& Text);

  TNotifyEvent OnTrailLabelClick;

protected:
  void Click() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void DoDrawText(TRect& Rect, int Flags) override;
  UnicodeString GetLabelText() override { return FCaption; }

private:
  void ApplyLinkFont(TFont* Font, bool Active);

  UnicodeString FCaption;
  UnicodeString FHyperLink;
  UnicodeString FTrailLabel;
  THyperLinkUnderlineType FUnderLineType = hlCover;
  TColor FActiveFontColor = 204;
  TColor FInactiveFontColor = 0x990000;
  int FTrailSpacing = 10;
  SIZE FTrailSize{0, 0};
  bool FIsHyperLink = false;
  bool FHot = false;
  bool FOverTrail = false;

protected:
  // Message handlers (reached through the class's message table).
  void CMEnabledChanged2(TMessage& Message);
  void CMTextChanged2(TMessage& Message);
  void CMMouseEnter2(TCMMouseEnterLeave& Message);
  void CMMouseLeave2(TCMMouseEnterLeave& Message);
  void CMHintShow2(TCMHintShow& Message);
};

// The shell call behind TQzLabel::OpenLink (WideShellExecute); tests put their own here.
using TQzShellExecuteProc = HINSTANCE (*)(HWND Wnd, const UnicodeString& Operation, const UnicodeString& File,
                                          const UnicodeString& Parameters, const UnicodeString& Directory,
                                          int ShowCmd);
extern TQzShellExecuteProc QzLabelShellExecute;

// State 0 of a skin part (SkinName "Item" or "Item(n)"), stretched, proportional or centred
// like TImage, tiled when the part's fill mode tiles, animated when the state has frames.
class TQzSkinImage : public TSkinResolved<TGraphicControl> {
  RW_CLASS(TQzSkinImage, TSkinResolved<TGraphicControl>)
public:
  void Init(TComponent* AOwner) override;

  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  TSkinItemPart* SkinPart() const { return FSkin.Part; }
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool Value);
  bool Tile() const { return FTile; }
  // Transparent: the parent shows through (not opaque).
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Where a state of W x H is drawn in the client area.
  TRect DestRect(int W, int H);
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;
  TControlSkinFrameAnimator* Animator() const { return FSkin.Animator.get(); }

protected:
  void Destroy() override;
  void Paint() override;
  void ResolveSkin() override;

private:
  TControlSkinPart FSkin;
  bool FCenter = true;
  bool FStretch = false;
  bool FProportional = false;
  bool FTile = false;
  bool FTransparent = true;
};

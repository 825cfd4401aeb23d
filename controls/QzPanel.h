// A container whose face is state 0 of a skin part (SkinName "Item" or "Item(n)", "Panel"
// by default), drawn over the parent's background when the part is transparent. A name
// without a skin item ("NONE") draws no face: the panel shows Color, or the parent's
// background when Transparent. The caption is not drawn.
#pragma once

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "controls.h"

class TQzPanel : public TSkinResolved<TCustomControl> {
  RW_CLASS(TQzPanel, TSkinResolved<TCustomControl>)
public:
  void Init(TComponent* AOwner) override;

  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return SkinName() != L"Panel"; }
  TSkinItemPart* SkinPart() const { return FSkin.Part; }
  // The parent-background flag.
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }
  // Pixels kept free inside the edges for aligned children.
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  void AdjustClientRect(TRect& Rect) override;

protected:
  void Destroy() override;
  void Paint() override;
  void ResolveSkin() override;

private:
  TControlSkinPart FSkin;
  int FBorderWidth = 0;

protected:
  // Message handlers (reached through the class's message table).
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
};

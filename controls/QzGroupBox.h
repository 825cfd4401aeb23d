// A group box whose frame is drawn from a skin part (item "GroupBox" by default), with a
// gap in the frame for the caption, optionally transparent over its parent. Without the
// part it draws the classic etched (Ctl3D) or single frame.
#pragma once

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "controls.h"

class TQzCustomGroupBox : public TSkinFollowing<TCustomControl> {
  RW_CLASS(TQzCustomGroupBox, TSkinFollowing<TCustomControl>)
public:
  void Init(TComponent* AOwner) override;

  // The item name, followed by the part number in parentheses when it is not 0.
  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  // The skin item it draws with unless told otherwise (the published default).
  static constexpr const wchar_t* kDefaultSkinName = L"GroupBox";
  bool IsSkinNameStored() const { return FSkin.SkinName != kDefaultSkinName || FSkin.PartIndex != 0; }
  TSkinItemPart* SkinPart() const { return FSkin.Part; }
  // The parent shows through (the control's ParentBackground).
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  void AdjustClientRect(TRect& Rect) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  void ResolveSkin() override;
  // The height of "0" in the control's font.
  int ZeroHeight();
  TControlSkinPart FSkin;  // names its item in Init
  bool FCtl3D = true;

protected:
  // Message handlers (reached through the class's message table).
  void CMDialogChar(TWMKey& Message);
  void CMTextChanged2(TMessage& Message);
  void CMCtl3DChanged(TMessage& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
  void WMSize2(TWMSize& Message);
};

class TQzGroupBox : public TQzCustomGroupBox {
  RW_CLASS(TQzGroupBox, TQzCustomGroupBox)
};

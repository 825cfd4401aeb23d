// A group box whose frame is drawn from a skin part (item "GroupBox" by default), with a
// gap in the frame for the caption, optionally transparent over its parent. Without the
// part it draws the classic etched (Ctl3D) or single frame.
#pragma once

#include "controls.h"
#include "SkinModel.h"

class TQzCustomGroupBox : public TCustomControl {
  RW_CLASS(TQzCustomGroupBox, TCustomControl)
public:
  void Init(TComponent* AOwner) override;

  // The item name, followed by the part number in parentheses when it is not 0.
  UnicodeString SkinName() const { return FormatSkinName(FSkinName, FSkinId); }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkinName != L"GroupBox" || FSkinId != 0; }
  TSkinItemPart* SkinPart() const { return FSkinPart; }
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
  void ResolveSkin();
  // The height of "0" in the control's font.
  int ZeroHeight();
  TSkinItemPart* FSkinPart = nullptr;
  UnicodeString FSkinName{L"GroupBox"};
  int FSkinId = 0;
  bool FCtl3D = true;

protected:
  // Message handlers (reached through the class's message table).
  void CMDialogChar(TWMKey& Message);
  void CMTextChanged2(TMessage& Message);
  void CMCtl3DChanged(TMessage& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
  void WMSize2(TWMSize& Message);
  void CMSkinChanged(TMessage& Message);
};

class TQzGroupBox : public TQzCustomGroupBox {
  RW_CLASS(TQzGroupBox, TQzCustomGroupBox)
};

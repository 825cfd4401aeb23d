// A memo with skinned non-client scroll bars (the skin engine's "ScrollBar" item) and,
// with BorderStyle bsSingle and Ctl3D off, a flat one-pixel border in BorderColor.
#pragma once

#include "QzNCScrlbr.h"
#include "stdctrls.h"

class TQzCustomMemo : public TCustomMemo {
  RW_CLASS(TQzCustomMemo, TCustomMemo)
public:
  void Init(TComponent* AOwner) override;

  // The memo's own scroll-bar object (owned; it lives as long as the memo).
  TNCScrollBar* ScrollBar() const { return FScrollBar; }
  // Copies Value's settings (skin names, enabled, size grip) into the memo's own object.
  void SetScrollBar(TNCScrollBar* Value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  // Only while the window exists; otherwise nothing.
  void Clear() override;

protected:
  void Destroy() override;
  void CreateWnd() override;

private:
  bool FlatBorder() { return BorderStyle() == bsSingle && !Ctl3D(); }
  TNCScrollBar* FScrollBar = nullptr;
  TColor FBorderColor = clWindowFrame;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint2(TWMPaint& Message);
  void WMPrint(TMessage& Message);
  void CMParentColorChanged2(TMessage& Message);
  void CMSysColorChange(TMessage& Message);
};

class TQzMemo : public TQzCustomMemo {
  RW_CLASS(TQzMemo, TQzCustomMemo)
};

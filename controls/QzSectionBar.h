// The section bar: a window-less horizontal bar editing two lengths on one scale from 0 to
// Max: Sec1 measured from the left end and Sec2 from the right end. Each has a draggable
// mark and a fill between its end of the bar and the middle of its mark.
//
// Skin item (parts by id): 0 background (state 0 enabled, 1 disabled), 1 the Sec1 mark,
// 2 the Sec1 fill, 3 the Sec2 mark, 4 the Sec2 fill (fills: state 0 enabled, 1 disabled).
// The marks' Position gives their top (Y) and size (Width, Height).
//
// Values. Sec1 and Sec2 are stored exactly as assigned in code (no clamping; the changing
// events fire for those too); a drag never lets the two together exceed Max. Drawing and
// hit testing hold the values inside the scale (Sec1 in [0, Max], Sec2 in [0, Max - Sec1]),
// so marks given crossing values in code are never drawn crossed. With Max 0 or less, or a
// bar no wider than its two marks, there is no scale: marks and fills are not drawn and a
// press starts no drag. Main thread only.
#pragma once

#include "ControlLook.h"
#include "SkinModel.h"
#include "controls.h"

class TQzSectionBar : public TSkinResolved<TGraphicControl> {
  RW_CLASS(TQzSectionBar, TSkinResolved<TGraphicControl>)
public:
  void Init(TComponent* AOwner) override;

  const UnicodeString& SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkinName != L"SectionBar"; }
  // Looks the five parts up again and repaints.
  void ResolveSkin() override;

  int Max() const { return FMax; }
  void SetMax(int Value);
  int Sec1() const { return FSec1; }
  void SetSec1(int Value);
  int Sec2() const { return FSec2; }
  void SetSec2(int Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  bool Sec1Hot() const { return FSec1Hot; }
  bool Sec1Down() const { return FSec1Down; }
  bool Sec2Hot() const { return FSec2Hot; }
  bool Sec2Down() const { return FSec2Down; }
  int DragStartX() const { return FDragStartX; }
  int DragStartSec1() const { return FDragStartSec1; }
  int DragStartSec2() const { return FDragStartSec2; }

  // Part Id 0..4 (nil where missing); valid until the next skin reload.
  TSkinItemPart* Part(int Id) const { return Id >= 0 && Id < 5 ? FParts[Id] : nullptr; }
  // Where the marks are drawn and hit (empty without the part or a scale).
  TRect Sec1Rect();
  TRect Sec2Rect();

  TNotifyEvent OnSec1Changed;
  TNotifyEvent OnSec2Changed;
  TNotifyEvent OnSec1Changing;
  TNotifyEvent OnSec2Changing;

protected:
  virtual void DoSec1Changed();
  virtual void DoSec2Changed();
  virtual void DoSec1Changing();
  virtual void DoSec2Changing();
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // Moves a mark's centre under X, within the limits.
  void JumpSec1(int X);
  void JumpSec2(int X);

private:
  int MarkWidth(int Id) const;
  int MarkHeight(int Id) const;
  int MarkTop(int Id) const;
  // Control width less both marks' widths.
  int Travel();
  // A usable scale: Max and the travel both positive.
  bool HasScale();
  // Sec1 and Sec2 held inside the scale.
  int DrawnSec1() const;
  int DrawnSec2() const;
  void SetFlag(bool& Flag, bool Value);

  int FMax = 100;
  int FSec1 = 0;
  int FSec2 = 0;
  UnicodeString FSkinName{L"SectionBar"};
  TSkinItemPart* FParts[5] = {};
  bool FTransparent = true;
  bool FSec1Hot = false;
  bool FSec1Down = false;
  bool FSec2Hot = false;
  bool FSec2Down = false;
  int FDragStartX = 0;
  int FDragStartSec1 = 0;
  int FDragStartSec2 = 0;

protected:
  // Message handlers (reached through the class's message table).
  void WMSize(TWMSize& Message);
  void CMMouseLeave2(TCMMouseEnterLeave& Message);
};

// The video track bar: a window-less horizontal slider drawn from one skin item. The track
// fills up to the position like a progress bar, an optional row of ticks sits beside it, a
// thumb is dragged along it, and an optional cut range is given by two marks (cut start,
// cut end) joined by a coloured line.
//
// Skin item (parts by list position, not by id): 0 the track (state 0 empty, 1 filled),
// 1 the thumb, 2 the cut-start mark, 3 the cut-end mark; each part's Position gives its
// insets (X left, X2 right, Y top, Y2 bottom) and the size of its drawn states.
//
// Values. Position always lies in [Min, Max] (inside the cut range with CutRangeSlide) after
// any assignment; the cut marks never cross while dragged, and a start below Min or an end
// above Max is ignored. Narrowing Min or Max may leave the cut range inverted; drawing and
// hit testing then use the values held inside [Min, Max], so an inverted range is never
// drawn as one. A part with no room to travel (as wide as the bar less its insets, or
// wider) is neither drawn nor hit, and a mouse x on the bar maps to Min.
//
// Events. OnChanging fires on every change of Position, assignments in code included;
// OnTrackButtonDown comes before the first OnChanging of a thumb drag and OnTrackButtonUp
// and OnChange after its last. OnCutRangeChanging fires on every change of a mark;
// OnCutRangeChange on the release of a mark drag that changed it. Main thread only.
#pragma once

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "controls.h"

class TQzVideoTrackBar;

enum TTickStyle { tkStandard, tkOwnerDraw };
RW_ENUM(TTickStyle, tkStandard, tkOwnerDraw);
enum TCutPointer { cpCutStart, cpCutEnd };
RW_ENUM(TCutPointer, cpCutStart, cpCutEnd);

using TCutChangeEvent = TEvent<void(TQzVideoTrackBar* Sender, TCutPointer CutPointer)>;
// Asked per tick with tkOwnerDraw; true draws the standard tick.
using TDrawTickEvent = TEvent<bool(TQzVideoTrackBar* Sender, TPoint Location, int AMaxTickHeight, int Index)>;

class TQzVideoTrackBar : public TSkinFollowing<TGraphicControl> {
  RW_CLASS(TQzVideoTrackBar, TSkinFollowing<TGraphicControl>)
public:
  void Init(TComponent* AOwner) override;

  const UnicodeString& SkinName() const { return FSkin.SkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkin.SkinName != L"VideoTrackBar"; }
  // Looks the item and its four parts up again and repaints.
  void ResolveSkin() override;

  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  int CutStartPos() const { return FCutStartPos; }
  void SetCutStartPos(int Value);
  int CutEndPos() const { return FCutEndPos; }
  void SetCutEndPos(int Value);
  int SavedCutStart() const { return FSavedCutStart; }
  int SavedCutEnd() const { return FSavedCutEnd; }
  bool ShowCuts() const { return FShowCuts; }
  void SetShowCuts(bool Value);
  bool ShowTicks() const { return FShowTicks; }
  void SetShowTicks(bool Value);
  bool SlideVisible() const { return FSlideVisible; }
  void SetSlideVisible(bool Value);
  bool CutRangeSlide() const { return FCutRangeSlide; }
  void SetCutRangeSlide(bool Value);
  TColor CutRangeColor() const { return FCutRangeColor; }
  void SetCutRangeColor(TColor Value);
  TColor TickColor() const { return FTickColor; }
  void SetTickColor(TColor Value);
  int TickStep() const { return FTickStep; }
  void SetTickStep(int Value);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);

  // Mouse and drag state.
  bool ThumbHot() const { return FThumbHot; }
  bool Tracking() const { return FTracking; }
  bool CutStartDown() const { return FCutStartDown; }
  bool CutEndDown() const { return FCutEndDown; }
  bool CutStartHot() const { return FCutStartHot; }
  bool CutEndHot() const { return FCutEndHot; }

  // The skin item and its parts (nil where missing); valid until the next skin reload.
  TSkinItem* SkinItem() const { return FSkin.Item; }
  TSkinItemPart* TrackPart() const { return FTrackPart; }
  TSkinItemPart* ThumbPart() const { return FThumbPart; }
  TSkinItemPart* CutStartPart() const { return FCutStartPart; }
  TSkinItemPart* CutEndPart() const { return FCutEndPart; }

  // Where the thumb and the marks are drawn and hit (empty without the part or room).
  TRect ThumbRect();
  TRect CutStartRect();
  TRect CutEndRect();
  // The value under a mouse x; not clamped (the setters clamp).
  int ThumbPosFromX(int X);
  int CutPosFromX(TSkinItemPart* Part, int X);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;
  TCutChangeEvent OnCutRangeChange;
  TCutChangeEvent OnCutRangeChanging;
  TNotifyEvent OnTrackButtonUp;
  TNotifyEvent OnTrackButtonDown;
  TDrawTickEvent OnDrawTick;
  TNotifyEvent OnCutButtonDown;
  TNotifyEvent OnCutButtonUp;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // True when the tick at value Index is to be drawn.
  bool DoDrawTick(const TPoint& Location, int AMaxTickHeight, int Index);

private:
  void DrawTrack();
  void DrawTicks();
  void DrawThumb();
  void DrawCuts();
  // Position, CutStartPos and CutEndPos held inside [Min, Max], the start not after the end:
  // what the geometry uses.
  int DrawnPosition() const;
  void DrawnCutRange(int& Start, int& End) const;
  TRect PartRect(TSkinItemPart* Part, int Value, bool InsetWhenEmptyRange);
  // Control width less the part's width and insets; 0 or less leaves it no room.
  int Travel(TSkinItemPart* Part);
  void SetFlag(bool& Flag, bool Value);
  // After a cut mark moved: the position is held in the new range, OnCutRangeChanging
  // fires and the bar repaints.
  void CutMoved(TCutPointer Which);

  TSkinItemPart* FTrackPart = nullptr;
  TSkinItemPart* FThumbPart = nullptr;
  TSkinItemPart* FCutStartPart = nullptr;
  TSkinItemPart* FCutEndPart = nullptr;
  TControlSkinItem FSkin{L"VideoTrackBar"};
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FCutStartPos = 0;
  int FCutEndPos = 0;
  int FSavedCutStart = 0;
  int FSavedCutEnd = 0;
  bool FShowCuts = false;
  bool FShowTicks = false;
  bool FThumbHot = false;
  bool FTracking = false;
  bool FCutStartDown = false;
  bool FCutEndDown = false;
  TColor FCutRangeColor = clBlue;
  TColor FTickColor = clBtnShadow;
  int FTickStep = 1;
  TTickStyle FTickStyle = tkStandard;
  bool FCutStartHot = false;
  bool FCutEndHot = false;
  bool FSlideVisible = true;
  bool FCutRangeSlide = false;

protected:
  // Message handlers (reached through the class's message table).
  void CMMouseLeave2(TCMMouseEnterLeave& Message);
};

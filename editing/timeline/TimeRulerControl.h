// The time ruler along the top of the timeline's tracks area: minor and major ticks with a
// time label at every major tick over the skin's background, and the position marker the
// user clicks or drags to set the timeline's position.
//
// The ruler owns the scale (milliseconds per major tick, pixels per minor tick; five minor
// ticks make a major one, so the defaults give 80 px per 5000 ms) and reports every marker
// change and every scale change to its tracks manager, which turns pixels into positions and
// scrolls. The marker (TIndentImage) is a sibling of the ruler: both are children of the
// tracks area. MarkerX in the events is the marker's centre in the area's coordinates.
//
// Painting draws only what the paint rectangle covers, so a two-hour ruler costs the same as
// a one-minute one. Main thread only.
#pragma once

#include <cstdint>

#include "controls.h"
#include "SkinModel.h"

class TTimeRuler;

// The position marker: paints part 1 of the ruler's skin item; its mouse goes to the ruler.
class TIndentImage : public TGraphicControl {
  RW_CLASS(TIndentImage, TGraphicControl)
public:
  void Init(TComponent* AOwner) override;
  TTimeRuler* Ruler() const { return FRuler; }
  void SetRuler(TTimeRuler* Value) { FRuler = Value; }
  // The marker's centre in its parent's coordinates.
  int CenterX() const { return Left() + Width() / 2; }

protected:
  void Paint() override;

private:
  TTimeRuler* FRuler = nullptr;
};

// (MarkerX, ms per major tick, px per minor tick) after the scale changed.
using TScaleChangeEvent = TEvent<void(int MarkerX, int MsPerMajorTick, int MinorTickPixels)>;
// Phase 0 press on the marker, 1 drag or click on the ruler, 2 release or a move by the
// program; SetByProgram: the program moved it (no user gesture).
using TPositionChangeEvent = TEvent<void(int MarkerX, int Phase, bool SetByProgram)>;

class TTimeRuler : public TGraphicControl {
  RW_CLASS(TTimeRuler, TGraphicControl)
public:
  static constexpr const wchar_t* DefaultSkinName = L"TLRulerSkin";
  static constexpr int DefaultMinorTickPixels = 16;
  static constexpr int DefaultMsPerMajorTick = 5000;
  static constexpr TColor DefaultLineColor = 0x009C9292;

  // A windowed owner becomes the parent (the tracks area); the marker is made beside it.
  void Init(TComponent* AOwner) override;

  // Level 98 gives 8000 ms per major tick, 99 6000, 100 5000, any other 300000 - 3000 x Level,
  // kept within 5000..300000.
  static int ZoomLevelToMs(int Level);
  // "hh:mm:ss", hours not limited.
  static UnicodeString FormatTime(int64_t Ms);

  void LoadSkin();
  const UnicodeString& SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  TColor LineColor() const { return FLineColor; }
  void SetLineColor(TColor Value);
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor Value);

  // Ignored while the user drags the marker and for negative values; otherwise places the
  // marker and reports (MarkerX, 2, true).
  void SetPosition(int64_t Ms);
  int64_t Position() const { return FPosition; }
  // Reports the current marker as a move by the program.
  void NotifyPosition();
  void SetZoom(int Level);
  int MsPerMajorTick() const { return FMsPerMajorTick; }
  int MinorTickPixels() const { return FMinorTickPixels; }
  bool Dragging() const { return FDragging; }
  TIndentImage* Marker() const { return FMarker; }
  int MarkerX() const { return FMarker ? FMarker->CenterX() : Left(); }

  TScaleChangeEvent OnScaleChange;
  TPositionChangeEvent OnPositionChange;

  // The marker's mouse (bound to the marker's events).
  void MarkerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void MarkerMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void MarkerMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  void CMSkinChanged(TMessage& Message);
  void SetParent(TWinControl* AParent) override;

  TSkinItemPart* RulerPart() const { return FRulerPart; }
  TSkinItemPart* MarkerPart() const { return FMarkerPart; }

protected:
  void Destroy() override;
  void Loaded() override;
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  void CreateMarker();
  void PlaceMarker();
  // The marker's centre as a position at the current scale.
  int64_t MarkerPosition() const;
  void DrawTicks(const RECT& Clip);
  void FocusParent();

  TSkinItemPart* FRulerPart = nullptr;
  TSkinItemPart* FMarkerPart = nullptr;
  UnicodeString FSkinName{DefaultSkinName};
  int FAnchor = -1;
  TIndentImage* FMarker = nullptr;  // owned through the component list
  int FMinorTickPixels = DefaultMinorTickPixels;
  int FMsPerMajorTick = DefaultMsPerMajorTick;
  TColor FLineColor = DefaultLineColor;
  TColor FTextColor = 0;
  int64_t FPosition = 0;
  bool FDragging = false;
};

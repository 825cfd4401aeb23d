/*
 * Draws the time scale and keeps a marker on it in step with a position in milliseconds. One
 * ratio, FMsPerMajorTick per 5 * FMinorTickPixels, links the two: PlaceMarker turns time into
 * pixels and MarkerPosition turns pixels back into time. A move by the program stores FPosition
 * first and then places the marker; a mouse gesture moves the marker first and reads FPosition
 * from it. Both then report through OnPositionChange. LoadSkin finds the skin parts, and without
 * the ruler part Paint draws nothing.
 */
#include "TimeRulerControl.h"

#include <algorithm>

#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "scrolling.h"
#include "sysutils.h"

RW_REGISTER(TIndentImage) {}

RW_REGISTER(TTimeRuler) { b.message(CM_SKINCHANGED, &TTimeRuler::CMSkinChanged); }

namespace {
// Wider rulers draw their background only this far either side of the visible start.
constexpr int BandHalfWidth = 5000;

// Gives 0 when the parent is missing or does not scroll, since the cast then yields null.
int ParentScrollX(TControl* Control) {
  auto* area = dynamic_cast<TScrollingWinControl*>(Control->Parent());
  return area ? area->HorzScrollBar()->Position() : 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------
void TIndentImage::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  SetBounds(0, 0, 11, 18);
}

void TIndentImage::Paint() {
  // The link is null once the ruler is destroyed; the marker may still be asked to paint after
  // that.
  if (!FRuler) return;
  TSkinItemState* state = GetPartState(FRuler->MarkerPart(), 0);
  if (!state || !state->GetBitmap()) return;
  DrawSkinState(state, Canvas(), ClientRect());
}

// ---------------------------------------------------------------------------------------
void TTimeRuler::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csFramed;
  // The parent comes before CreateMarker, which hands Parent() on to the marker; LoadSkin comes
  // last because it sizes both.
  if (auto* area = dynamic_cast<TWinControl*>(AOwner)) SetParent(area);
  SetBounds(0, 10, 100, 40);
  CreateMarker();
  LoadSkin();
}

void TTimeRuler::Destroy() {
  // The marker lives on the area, which may outlive the ruler.
  if (FMarker) FMarker->SetRuler(nullptr);
  inherited::Destroy();
}

void TTimeRuler::Loaded() {
  inherited::Loaded();
  LoadSkin();
}

void TTimeRuler::CreateMarker() {
  FMarker = Create<TIndentImage>(this);
  FMarker->SetRuler(this);
  FMarker->SetParent(Parent());
  // Half the width left of the ruler's edge puts the marker's centre on time 0.
  FMarker->SetBounds(Left() - FMarker->Width() / 2, Top() + 15, 11, 18);
  FMarker->OnMouseDown = Bind(this, &TTimeRuler::MarkerMouseDown);
  FMarker->OnMouseMove = Bind(this, &TTimeRuler::MarkerMouseMove);
  FMarker->OnMouseUp = Bind(this, &TTimeRuler::MarkerMouseUp);
  FMarker->SetVisible(true);
}

void TTimeRuler::SetParent(TWinControl* AParent) {
  inherited::SetParent(AParent);
  // Null during Init, where the parent is set before the marker exists.
  if (FMarker) FMarker->SetParent(AParent);
}

void TTimeRuler::LoadSkin() {
  FRulerPart = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, 0) : nullptr;
  FMarkerPart = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, 1) : nullptr;
  if (FRulerPart && FMarkerPart) {
    int h = TSkinItemPart::GetHeight(FRulerPart);
    // Set before the marker's bounds, whose top is worked out from Height().
    if (h > 0) SetHeight(h);
    if (FMarker) {
      FMarker->SetParent(Parent());
      int w = TSkinItemPart::GetWidth(FMarkerPart), mh = TSkinItemPart::GetHeight(FMarkerPart);
      if (w <= 0) w = FMarker->Width();
      if (mh <= 0) mh = FMarker->Height();
      FMarker->SetBounds(Left() - w / 2, Height() - mh, w, mh);
      // SetBounds has just put the centre back on time 0; this returns it to FPosition.
      PlaceMarker();
      FMarker->SetVisible(true);
    }
  }
  Invalidate();
  if (FMarker) FMarker->Invalidate();
}

void TTimeRuler::SetSkinName(const UnicodeString& Value) {
  if (Value == FSkinName) return;
  FSkinName = Value;
  LoadSkin();
}

void TTimeRuler::CMSkinChanged(TMessage& Message) {
  DefaultHandler(&Message);
  LoadSkin();
}

void TTimeRuler::Resize() {
  inherited::Resize();
  TSkinItemPart* part = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, 0) : nullptr;
  // Holds the height to the skin part's, so a resize changes just the width.
  if (part && TSkinItemPart::GetHeight(part) > 0) SetHeight(TSkinItemPart::GetHeight(part));
}

void TTimeRuler::SetLineColor(TColor Value) {
  FLineColor = Value;
  Invalidate();
}

void TTimeRuler::SetTextColor(TColor Value) {
  FTextColor = Value;
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Scale and position.

int TTimeRuler::ZoomLevelToMs(int Level) {
  int ms;
  // The formula would give 6000, 3000 and 0 for these three levels, and the last two would both
  // end at the 5000 floor. The fixed values keep the steps apart: 97 gives 9000, then 8000, 6000
  // and 5000.
  if (Level == 98) ms = 8000;
  else if (Level == 99) ms = 6000;
  else if (Level == 100) ms = 5000;
  else ms = int(std::clamp<int64_t>(300000 - int64_t(Level) * 3000, INT32_MIN, INT32_MAX));
  if (ms >= 300000) ms = 300000;
  if (ms <= 5000) ms = 5000;
  return ms;
}

UnicodeString TTimeRuler::FormatTime(int64_t Ms) {
  // Part seconds are dropped, not rounded: 3725999 ms reads 01:02:05.
  if (Ms < 0) Ms = 0;
  const uint64_t hours = uint64_t(Ms / 3600000);
  const unsigned minutes = unsigned((Ms / 1000) % 3600 / 60), seconds = unsigned((Ms / 1000) % 60);
  wchar_t text[40];
  swprintf(text, 40, L"%.2llu:%.2u:%.2u", (unsigned long long)hours, minutes, seconds);
  return text;
}

void TTimeRuler::PlaceMarker() {
  if (!FMarker) return;
  // At the default scale 12500 ms is 2.5 major ticks of 80 px, so 200 px. Dividing as Extended
  // keeps the part of a tick that integer division would lose.
  const int64_t px = Round(Extended(FPosition) / FMsPerMajorTick * (5 * FMinorTickPixels));
  FMarker->SetLeft(int(Left() + px - FMarker->Width() / 2));
}

int64_t TTimeRuler::MarkerPosition() const {
  // The inverse of PlaceMarker, but only as fine as a pixel (62.5 ms at the default scale): 12510
  // ms is placed at 200 px and reads back as 12500. SetPosition therefore keeps the exact value it
  // was given.
  return Round(Extended(MarkerX() - Left()) / (5 * FMinorTickPixels) * FMsPerMajorTick);
}

void TTimeRuler::SetPosition(int64_t Ms) {
  if (FDragging || Ms < 0) return;
  FPosition = Ms;
  PlaceMarker();
  if (OnPositionChange) OnPositionChange(MarkerX(), 2, true);
}

void TTimeRuler::NotifyPosition() {
  if (OnPositionChange) OnPositionChange(MarkerX(), 2, true);
}

void TTimeRuler::SetZoom(int Level) {
  FMsPerMajorTick = ZoomLevelToMs(Level);
  // FPosition stays and the marker moves, before the event reports its new place: 45000 ms sits at
  // 400 px at level 97 and at 720 px at level 100.
  PlaceMarker();
  Invalidate();
  if (OnScaleChange) OnScaleChange(MarkerX(), FMsPerMajorTick, FMinorTickPixels);
}

// ---------------------------------------------------------------------------------------
// Painting.

void TTimeRuler::Paint() {
  if (!FRulerPart) return;
  RECT clip;
  if (GetClipBox(Canvas()->Handle(), &clip) == ERROR) clip = ClientRect();
  TSkinItemState* state = GetPartState(FRulerPart, 0);
  if (state && state->GetBitmap()) {
    RECT r = ClientRect();
    if (Width() > 2 * BandHalfWidth) {
      // A ruler 30000 px wide scrolled to 12000 fills 7000 to 17000.
      const int at = ParentScrollX(this);
      r.left = std::clamp(at - BandHalfWidth, 0, Width());
      r.right = std::clamp(at + BandHalfWidth, 0, Width());
    }
    DrawSkinState(state, Canvas(), r, 0, 0, &clip);
  }
  DrawTicks(clip);
}

void TTimeRuler::DrawTicks(const RECT& Clip) {
  TCanvas* c = Canvas();
  c->Pen()->SetColor(FLineColor);
  c->Font()->SetColor(FTextColor);
  // Keeps the labels from filling their background, so the skin shows through.
  c->Brush()->SetStyle(bsClear);
  const int major = 5 * FMinorTickPixels, h = Height();
  const int markerH = FMarker ? FMarker->Height() : 18;
  // A label reaches right of its tick: start at the last one whose text can show.
  const int64_t lastMs = int64_t(Width() / major) * FMsPerMajorTick;
  // The last label has the most hour digits, so its width stands for the others.
  const int labelWidth = c->TextWidth(FormatTime(lastMs)) + 1;
  // Rounded down to a whole minor tick, or x % major would miss the major ticks. With Clip.left
  // 500 and a label width of 50, 450 becomes 448.
  const int from = std::max(0, int(std::max<int64_t>(0, Clip.left - labelWidth) / FMinorTickPixels) * FMinorTickPixels);
  const int to = std::min(Width(), int(Clip.right));
  for (int x = from; x <= to; x += FMinorTickPixels) {
    if (x % major == 0) {
      c->MoveTo(x, h - 16);
      c->LineTo(x, h - 1);
      c->TextOut(x, h - markerH - 9, FormatTime(int64_t(x / major) * FMsPerMajorTick));
    } else {
      c->MoveTo(x, h - 8);
      c->LineTo(x, h - 1);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Mouse.

void TTimeRuler::FocusParent() {
  if (Parent() && Parent()->CanFocus()) Parent()->SetFocus();
}

void TTimeRuler::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  FocusParent();
  if (!FMarker) return;
  // X counts from the ruler's left edge and the marker lives in the parent's coordinates, hence
  // Left(); the centre lands on the click.
  FMarker->SetLeft(Left() + X - FMarker->Width() / 2);
  FPosition = MarkerPosition();
  if (OnPositionChange) OnPositionChange(MarkerX(), 1, false);
}

void TTimeRuler::MarkerMouseDown(TObject*, TMouseButton, TShiftState, int X, int) {
  FDragging = true;
  // The grab point inside the marker, in the marker's own coordinates.
  FAnchor = X;
  FocusParent();
  if (OnPositionChange) OnPositionChange(MarkerX(), 0, false);
  Invalidate();
}

void TTimeRuler::MarkerMouseMove(TObject*, TShiftState Shift, int X, int) {
  // An anchor of 0 is a press on the marker's first column: it drags like any other.
  if (!Shift.Contains(ssLeft) || FAnchor < 0 || !FMarker) return;
  const int w = FMarker->Width();
  // X is relative to the marker, which moves along, so the difference from the grab point is the
  // step still to make: at 100, grabbed at 4, a mouse at 9 gives 105.
  int left = FMarker->Left() + X - FAnchor;
  // The two limits hold the centre, not the edges, within the ruler, so both ends of the scale can
  // be reached.
  left = std::max(left, Left() - w / 2);
  left = std::min(left, Left() + Width() - w / 2);
  FMarker->SetLeft(left);
  FPosition = MarkerPosition();
  if (OnPositionChange) OnPositionChange(MarkerX(), 1, false);
}

void TTimeRuler::MarkerMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  // Cleared before the event, so a handler that calls SetPosition is not ignored.
  FDragging = false;
  FAnchor = -1;
  FPosition = MarkerPosition();
  if (OnPositionChange) OnPositionChange(MarkerX(), 2, false);
}

/*
 * Keeps timeline clips in step with an editing engine, paints them, and turns mouse input into
 * select, move and trim callbacks. An edit goes to the engine through ITLService, the place or
 * length it reports back is stored, and EditDone then fits the transition and asks the manager for
 * a new layout. A press picks a mouse action that later moves and the release carry on. A
 * transition has no area of its own: its host video clip paints it, forwards the mouse to it and
 * holds it against the clip's end. Handlers may free the clip they are called for, so the press
 * and release code watches for that.
 */
#include "TimeLineClips.h"

#include <objbase.h>

#include <algorithm>
#include <cstring>

#include "Commands.h"
#include "QzCommon.h"
#include "SkinDraw.h"
#include "TimeLineControl.h"
#include "sysutils.h"

RW_REGISTER(TBaseClip) { b.message(CM_HINTSHOW, &TBaseClip::CMHintShow2); }
RW_REGISTER(TVideoClip) {}
RW_REGISTER(TAudioClip) {}
RW_REGISTER(TTransClip) {}

// ---------------------------------------------------------------------------------------
// Cursors.

TCursor TrimLeftCursor = crDefault;
TCursor TrimRightCursor = crDefault;

namespace {
// Pairs InitTimeLineCursors with DoneTimeLineCursors: a second Init loads nothing again, and a
// Done without an Init frees nothing.
bool gTrimCursorsRegistered = false;

// A cursor that fails to load becomes crDefault, the value ReleaseTrimCursor takes to mean there
// is nothing to free.
TCursor LoadTrimCursor(const wchar_t* Name) {
  HCURSOR h = LoadCursorW(GetModuleHandleW(nullptr), Name);
  return h ? RegisterCursor(h) : crDefault;
}

void ReleaseTrimCursor(TCursor& Slot) {
  if (Slot == crDefault) return;
  // The table entry is cleared before the handle is destroyed, so it does not go on naming a dead
  // cursor. The comparison keeps the shared default cursor alive should the slot resolve to it.
  HCURSOR h = GetCursorHandle(Slot);
  SetCursorHandle(Slot, nullptr);
  if (h && h != GetCursorHandle(crDefault)) DestroyCursor(h);
  Slot = crDefault;
}

// A wide clip paints only this far either side of the visible start.
constexpr int BandHalfWidth = 5000;
constexpr DWORD DoubleClickMs = 300;
// A left release this soon after the press counts as a click rather than a drag; see ClipMouseUp.
constexpr DWORD QuickReleaseMs = 150;

// True for the second press of a double click (a press that Counts, within DoubleClickMs
// of the last one), which starts the count over; any other press is remembered.
bool SecondPress(bool Counts, bool& Pressed, DWORD& Last) {
  const DWORD now = GetTickCount();
  // The unsigned subtraction stays right when the tick counter wraps: Last 0xFFFFFFF0 and now 0x10
  // give 32 ms. Pressed is cleared on a hit, so a quick third press starts a new pair instead of
  // making a second double click.
  if (Counts && Pressed && now - Last < DoubleClickMs) {
    Pressed = false;
    return true;
  }
  Last = now;
  Pressed = true;
  return false;
}

void FillSolid(TCanvas* Canvas, const RECT& R, TColor Color) {
  // Callers pass rectangles cut to a band or a clip width, which can come out empty or inverted on
  // narrow clips.
  if (R.right <= R.left || R.bottom <= R.top) return;
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color));
  FillRect(Canvas->Handle(), &R, b);
  DeleteObject(b);
}

void FrameWithPen(TCanvas* Canvas, const RECT& R, int Width, TColor Color) {
  HDC dc = Canvas->Handle();
  HPEN pen = CreatePen(PS_SOLID, Width, ColorToRGB(Color));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush leaves the inside of the frame unpainted. The old pen goes back in before
  // DeleteObject, because a pen must not be deleted while it is selected into a device context.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, R.left, R.top, R.right, R.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

UnicodeString TimeLines(const UnicodeString& Name, int64_t Start, int64_t End, int64_t Length) {
  // CR LF: the hint window breaks lines there.
  const UnicodeString sep = L"\r\n";
  return Name + sep + L"StartTime: " + TBaseClip::FormatTime(Start) + sep + L"EndTime: " + TBaseClip::FormatTime(End) +
         sep + L"Duration: " + TBaseClip::FormatTime(Length);
}
}  // namespace

void InitTimeLineCursors() {
  if (gTrimCursorsRegistered) return;
  TrimLeftCursor = LoadTrimCursor(L"Trim_Left_cur");
  TrimRightCursor = LoadTrimCursor(L"Trim_right_cur");
  gTrimCursorsRegistered = true;
}

void DoneTimeLineCursors() {
  if (!gTrimCursorsRegistered) return;
  ReleaseTrimCursor(TrimLeftCursor);
  ReleaseTrimCursor(TrimRightCursor);
  gTrimCursorsRegistered = false;
}

GUID NewClipID() {
  GUID g{};
  // Without a system GUID the ID is zero except for Data1, which is drawn from Random.
  if (FAILED(CoCreateGuid(&g))) {
    g = GUID{};
    g.Data1 = DWORD(Random(0x7FFFFFFF));
  }
  return g;
}

// ---------------------------------------------------------------------------------------
// TBaseClip

void TBaseClip::Init(TBaseTrack* ATrack, const GUID& ID, const UnicodeString& Name, int64_t Length,
                     IInterface* AEngineClip, IInterface* ASource) {
  inherited::Init(nullptr);
  FTrack = ATrack;
  FClipID = ID;
  FClipName = Name;
  // A negative length counts as 0. The out point starts at the source's end, until SetTimes, a
  // trim or a reload moves it.
  FOutPoint = FSourceLength = std::max<int64_t>(0, Length);
  FEngineClip = TIntf<IInterface>(AEngineClip);
  FSource = TIntf<IInterface>(ASource);
  SetShowHint(true);
  SetHint(Name);
}

TTracksManager* TBaseClip::Manager() const { return FTrack ? FTrack->Manager() : nullptr; }

// Null when the clip has no track, the track no manager or the manager no service, so methods that
// need the engine can test one pointer for all three.
ITLService* TBaseClip::Service() const {
  TTracksManager* m = Manager();
  return m ? m->Service() : nullptr;
}

// Stores the times as given, with no range check and no word to the engine; CloneControl uses it
// on a copy whose engine clip is already a clone.
void TBaseClip::SetTimes(int64_t APosition, int64_t AInPoint, int64_t AOutPoint) {
  FPosition = APosition;
  FInPoint = AInPoint;
  FOutPoint = AOutPoint;
}

int64_t TBaseClip::GetSourceDuration() {
  // With no engine to ask, the length given to Init stands in.
  ITLService* s = Service();
  if (!s) return FSourceLength;
  return FClipKind == 0 ? s->GetVideoDuration(FSource.Get()) : s->GetAudioDuration(FSource.Get());
}

bool TBaseClip::GetLink(int& Id) {
  ITLService* s = Service();
  // With no service this returns true and leaves Id as the caller set it, so Id needs a value
  // beforehand. CopyLinkTo starts it at 0 and tests the service itself.
  if (!s) return true;
  return s->GetClipProperty(FEngineClip.Get(), L"LINK", Id);
}

bool TBaseClip::SetLink(int Id) {
  ITLService* s = Service();
  return s && s->SetClipProperty(FEngineClip.Get(), L"LINK", Id);
}

// Runs after an edit has stored its new times. The transition is fitted first, so that the layout
// that follows works with its final length.
void TBaseClip::EditDone() {
  UpdateTransition();
  if (TTracksManager* m = Manager()) m->Perform(TLM_RELAYOUT, 0, 0);
}

bool TBaseClip::SetPosition(int64_t Ms) {
  ITLService* s = Service();
  if (!s || !FTrack) return false;
  if (Ms < 0) Ms = 0;
  int64_t actual = 0;
  if (!s->MoveClip(FEngineClip.Get(), FTrack->EngineTrack(), Ms, actual, true)) return false;
  // The engine may place the clip elsewhere than asked: a request for 1000 answered with 1200
  // leaves FPosition at 1200. The clip may have passed a neighbour, hence the sort. A refused move
  // changes nothing here.
  FPosition = actual;
  FTrack->Items()->Sort();
  EditDone();
  return true;
}

bool TBaseClip::ReloadFromEngine() {
  ITLService* s = Service();
  if (!s || !FTrack) return false;
  // Seeded with the current times, so that a value the engine does not fill in is written back
  // unchanged.
  TClipInfo info;
  info.Position = FPosition;
  info.InPoint = FInPoint;
  info.OutPoint = FOutPoint;
  if (!s->GetClipInfo(FTrack->EngineTrack(), FEngineClip.Get(), info)) return false;
  FPosition = info.Position;
  FInPoint = info.InPoint;
  FOutPoint = info.OutPoint;
  return true;
}

// The service is not tested here: TrimIn and TrimOut return before the call when the service or
// the track is missing. On success the field takes the engine's value, which may differ from
// Target.
bool TBaseClip::ApplyTrim(bool IsIn, int64_t Target) {
  ITLService* s = Service();
  int64_t& point = IsIn ? FInPoint : FOutPoint;
  const int64_t old = point;
  point = Target;
  int64_t actual = 0;
  if (!s->SetClipTrim(FEngineClip.Get(), IsIn, Target, actual)) {
    // The field must show what the engine holds, not what was asked for.
    if (!ReloadFromEngine()) point = old;
    return false;
  }
  point = actual;
  return true;
}

bool TBaseClip::TrimOut(int64_t DeltaMs, uint8_t) {
  if (!Service() || !FTrack) return false;
  // Never before the in point, never past the source's end.
  const int64_t lo = std::min(FInPoint + 1, FSourceLength);
  const int64_t target = std::clamp(FOutPoint + DeltaMs, lo, std::max(lo, FSourceLength));
  if (!ApplyTrim(false, target)) return false;
  EditDone();
  return true;
}

bool TBaseClip::TrimIn(int64_t DeltaMs, uint8_t) {
  ITLService* s = Service();
  if (!s || !FTrack) return false;
  const int64_t old = FInPoint;
  // The upper bound is held at 0 or more, because std::clamp needs its low bound not to exceed the
  // high one.
  const int64_t target = std::clamp(FInPoint + DeltaMs, int64_t(0), std::max<int64_t>(0, FOutPoint - 1));
  if (!ApplyTrim(true, target)) return false;
  int64_t actual = 0;
  // Moving the clip by what was cut keeps its right edge in place: at position 10000 with in 2000
  // and out 5000, a trim of +500 gives in 2500 and position 10500, and the end stays at 13000. The
  // shift comes from the stored in point, not from DeltaMs, since clamping or the engine may have
  // cut less.
  if (s->MoveClip(FEngineClip.Get(), FTrack->EngineTrack(), FPosition + (FInPoint - old), actual, true)) {
    FPosition = actual;
    FTrack->Items()->Sort();
  }
  // The clip now starts on another frame, so the old picture is out of date.
  UpdateThumbnail();
  EditDone();
  return true;
}

void TBaseClip::Select() { SetSelected(true); }
void TBaseClip::Deselect() { SetSelected(false); }

// Changes the flag and repaints but fires no OnSelect, so a clip can select its linked partner
// without the two calling each other in a loop.
void TBaseClip::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  Invalidate();
}

// In the parent's coordinates, half outside the clip; HitTrimEdge works in the clip's own.
TRect TBaseClip::LeftEdgeRect() const {
  return TRect{Left() - FEdgeWidth, Top(), Left() + FEdgeWidth, Top() + Height()};
}

TRect TBaseClip::RightEdgeRect() const {
  const int r = Left() + Width();
  return TRect{r - FEdgeWidth, Top(), r + FEdgeWidth, Top() + Height()};
}

bool TBaseClip::HitTrimEdge(int X, int Y, bool& IsLeft) {
  TTracksManager* m = Manager();
  if (!m || m->MsPerMajorTick() <= 0) return false;
  const int w = int(m->MsToPixels(GetLength()));
  RECT left, right;
  // On a wide clip the grab zones reach 4 pixels to both sides of an edge. At 8 pixels or less
  // such zones would leave no middle to drag, so they lie wholly outside: with w = 6, x from -4 to
  // -1 is the left edge, 6 to 9 the right, and 0 to 5 still moves the clip. IsLeft is set only on
  // a hit.
  if (w > 8) {
    left = {-4, 0, 4, Height()};
    right = {w - 4, 0, w + 4, Height()};
  } else {
    left = {-4, 0, 0, Height()};
    right = {w, 0, w + 4, Height()};
  }
  const POINT p{X, Y};
  if (PtInRect(&left, p)) {
    IsLeft = true;
    return true;
  }
  if (PtInRect(&right, p)) {
    IsLeft = false;
    return true;
  }
  return false;
}

UnicodeString TBaseClip::FormatTime(int64_t Ms) { return TTimeRuler::FormatTime(Ms); }

int TBaseClip::CompareClipPositions(const TBaseClip* A, const TBaseClip* B) {
  if (!A || !B) return 0;
  // Compared rather than subtracted, since a 64-bit difference might not fit the int result.
  return A->FPosition > B->FPosition ? 1 : A->FPosition < B->FPosition ? -1 : 0;
}

void TBaseClip::FireDblClick() {
  TTracksManager* m = Manager();
  if (m && m->OnClipDblClick) m->OnClipDblClick(this);
}

UnicodeString TBaseClip::HintText(int, int) { return TimeLines(FClipName, FPosition, End(), GetLength()); }

// The text is built when the hint is about to show, so its times are current. The cursor position
// goes along because a video clip answers differently over its transition.
void TBaseClip::CMHintShow2(TCMHintShow& Message) {
  Message.HintInfo->HintStr = HintText(Message.HintInfo->CursorPos.x, Message.HintInfo->CursorPos.y);
}

void TBaseClip::SetCursorNow(TCursor Value) {
  // Setting the control's cursor takes effect when Windows next asks for one, which it does not do
  // while the mouse is captured. The direct call after it changes the pointer at once, also during
  // a drag.
  SetCursor(Value);
  ::SetCursor(GetCursorHandle(Value));
}

// The engine clip is cloned first, and without it no control is made. The copy gets a new ID but
// shares the track, the source, the handlers and the linked clip. The engine's LINK property is
// not copied here; Clone does that through CopyLinkTo.
template <class T>
T* TBaseClip::CloneControl() {
  ITLService* s = Service();
  if (!s) return nullptr;
  TIntf<IInterface> engineClip;
  s->CloneClip(FEngineClip.Get(), engineClip);
  if (!engineClip) return nullptr;
  auto* copy = Create<T>(FTrack, NewClipID(), FClipName, GetSourceDuration(), engineClip.Get(), FSource.Get());
  copy->SetTimes(FPosition, FInPoint, FOutPoint);
  copy->FLinkedClip = FLinkedClip;
  copy->OnSelect = OnSelect;
  copy->OnMove = OnMove;
  copy->OnTrim = OnTrim;
  return copy;
}

void TBaseClip::CopyLinkTo(TBaseClip* Copy) {
  int link = 0;
  if (ITLService* s = Service(); s && GetLink(link)) s->SetClipProperty(Copy->EngineClip(), L"LINK", link);
}

// X and Y arrive in the clip's coordinates and are shifted to the parent's. Accept stays true when
// there is no manager to ask.
void TBaseClip::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  Accept = true;
  if (TTracksManager* m = Manager()) m->DragOver(Source, X + Left(), Y + Top(), State, Accept);
}

void TBaseClip::DragDrop(TObject* Source, int X, int Y) {
  if (TTracksManager* m = Manager()) m->DragDrop(Source, X + Left(), Y + Top());
}

void TBaseClip::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  ClipMouseDown(Button, Shift, X, Y);
}

void TBaseClip::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  ClipMouseMove(Shift, X, Y);
}

void TBaseClip::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  ClipMouseUp(Button, Shift, X, Y);
}

void TBaseClip::ClipMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The second press of a double click leaves before FMouseDown is set, so no drag starts from it
  // and ClipMouseUp ignores its release.
  if (SecondPress(Button == mbLeft, FPressed, FLastPress)) {
    FireDblClick();
    return;
  }
  FMouseDown = true;
  FDownPoint = TPoint{X, Y};
  SetCursorNow(Cursor());
  if (Parent() && Parent()->CanFocus()) Parent()->SetFocus();
  const bool ctrl = Shift.Contains(ssCtrl);
  // OnSelect may free the clip, so no field is touched after it until the watch says the clip is
  // still there.
  TControlWatch watch(this);
  if (!FSelected) {
    // Ctrl with the right button leaves an unselected clip unselected.
    if (!(ctrl && Button == mbRight)) {
      if (FTrack) FTrack->Select();
      FSelected = true;
      if (FLinkedClip) FLinkedClip->Select();
      if (OnSelect) OnSelect(this, ctrl);
      if (watch.Alive()) Invalidate();
    }
  } else if (ctrl && Button == mbLeft) {
    FSelected = false;
    if (FLinkedClip) FLinkedClip->Deselect();
    if (OnSelect) OnSelect(nullptr, true);
    if (watch.Alive()) Invalidate();
  } else if (!ctrl && (Button == mbLeft || Button == mbRight)) {
    // A plain press on a selected clip passes true here. The call with false waits for
    // ClipMouseUp, and comes only if the left button is up again within 150 ms, so a press that
    // turns into a longer drag does not make it.
    if (OnSelect) OnSelect(this, true);
  }
  if (!watch.Alive()) return;
  bool isLeft = false;
  // FMouseAction is 1 for the left edge, 2 for the right and 3 for a move. The last argument of
  // OnTrim and OnMove is the phase: 0 press, 1 drag, 2 release. These calls come last, so a clip
  // freed by them is not touched again.
  if (HitTrimEdge(X, Y, isLeft)) {
    FMouseAction = isLeft ? 1 : 2;
    if (OnTrim) OnTrim(this, 0, isLeft, 0);
  } else {
    FMouseAction = 3;
    const TPoint p{X + Left(), Y + Top()};
    if (OnMove) OnMove(this, p, p, 0);
  }
}

void TBaseClip::ClipMouseMove(TShiftState, int X, int Y) {
  if (!FMouseDown) {
    bool isLeft = false;
    SetCursorNow(HitTrimEdge(X, Y, isLeft) ? (isLeft ? TrimLeftCursor : TrimRightCursor) : crDefault);
    return;
  }
  // Both points in the parent's coordinates; the press was recorded in the clip's own,
  // taken at the clip's place then (trims move the clip).
  const TPoint now{X + Left(), Y + Top()};
  const TPoint down{FDownPoint.x + Left(), FDownPoint.y + Top()};
  switch (FMouseAction) {
    case 1:
    case 2:
      SetCursorNow(FMouseAction == 1 ? TrimLeftCursor : TrimRightCursor);
      // The distance is in pixels and counted from the press, not from the previous move.
      if (OnTrim) OnTrim(this, X - FDownPoint.x, FMouseAction == 1, 1);
      break;
    case 3:
      SetCursorNow(crDefault);
      if (OnMove) OnMove(this, down, now, 1);
      break;
    default: break;
  }
}

void TBaseClip::ClipMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!FMouseDown) return;
  TControlWatch watch(this);
  const TPoint now{X + Left(), Y + Top()};
  const TPoint down{FDownPoint.x + Left(), FDownPoint.y + Top()};
  // The release hands OnTrim a distance of 0, so a handler has to go by what it was given during
  // the drag. OnMove gets both points again.
  switch (FMouseAction) {
    case 1: if (OnTrim) OnTrim(this, 0, true, 2); break;
    case 2: if (OnTrim) OnTrim(this, 0, false, 2); break;
    case 3: if (OnMove) OnMove(this, down, now, 2); break;
    default: break;
  }
  if (!watch.Alive()) return;
  // FLastPress was stamped by SecondPress on the press now being released, so the difference is
  // how long the button was held.
  if (FSelected && !Shift.Contains(ssCtrl) && Button == mbLeft && GetTickCount() - FLastPress < QuickReleaseMs &&
      OnSelect)
    OnSelect(this, false);
  if (!watch.Alive()) return;
  SetCursorNow(crDefault);
  FMouseAction = 0;
  FMouseDown = false;
}

RECT TBaseClip::PaintBand() {
  RECT r = ClientRect();
  // Clips up to 10000 pixels wide paint whole. For a width of 30000 at Left -12000, the visible
  // part starts at 12000 and the band runs from 7000 to 17000. Left and right are in the clip's
  // own coordinates.
  if (Width() > 2 * BandHalfWidth) {
    // The visible part of the area starts at the clip's -Left.
    const int at = -Left();
    r.left = std::clamp(at - BandHalfWidth, 0, Width());
    r.right = std::clamp(at + BandHalfWidth, 0, Width());
  }
  return r;
}

void TBaseClip::PaintBody(int PartId) {
  TTracksManager* m = Manager();
  if (!m) return;
  const RECT band = PaintBand();
  if (TSkinItemState* state = GetPartState(m->SkinPart(PartId), FSelected ? 1 : 0)) DrawSkinState(state, Canvas(), band);
  const int w = Width(), h = Height();
  TCanvas* c = Canvas();
  // The frame goes over the skin. Its horizontal lines keep to the band, while the two upright
  // ones are drawn at the clip's real ends, wherever the band lies.
  if (!FSelected) {
    FillSolid(c, RECT{0, 0, 1, h}, m->ClipBoundInColor());
    FillSolid(c, RECT{band.left, 0, band.right, 1}, m->ClipBoundInColor());
    FillSolid(c, RECT{band.left, h - 2, band.right, h}, m->ClipBoundOutColor());
    FillSolid(c, RECT{w - 2, 0, w, h}, m->ClipBoundOutColor());
  } else {
    FillSolid(c, RECT{0, 0, 2, h}, FFrameColor);
    FillSolid(c, RECT{band.left, 0, band.right, 2}, FFrameColor);
    FillSolid(c, RECT{band.left, h - 2, band.right, h}, FFrameColor);
    FillSolid(c, RECT{w - 2, 0, w, h}, FFrameColor);
  }
}

// ---------------------------------------------------------------------------------------
// TVideoClip

void TVideoClip::Init(TBaseTrack* ATrack, const GUID& ID, const UnicodeString& Name, int64_t Length,
                      IInterface* AEngineClip, IInterface* ASource) {
  inherited::Init(ATrack, ID, Name, Length, AEngineClip, ASource);
  FClipKind = 0;
  TTracksManager* m = Manager();
  TSkinItemState* strip = m ? GetPartState(m->SkinPart(6), 0) : nullptr;
  // 20 stands in when there is no manager, no such skin state or no height in it. TTransClip::Init
  // copies this value, so it has to be set before a transition is made.
  FTransitionHeight = strip && strip->GetHeight() > 0 ? strip->GetHeight() : 20;
}

void TVideoClip::Destroy() {
  FreeThumbnail();
  inherited::Destroy();
}

void TVideoClip::FreeThumbnail() {
  // The field is emptied before the bitmap is freed, so it does not point at a dead object
  // meanwhile.
  if (FThumbnail) Free(std::exchange(FThumbnail, nullptr));
}

void TVideoClip::SetHighlightRect(const TRect& Value) {
  FHighlightRect = Value;
  Invalidate();
}

void TVideoClip::ClearHighlightRect() { SetHighlightRect(TRect{}); }

// Reached through OnTransSelect, which TTransClip::Init binds. It hands the transition, not the
// clip, to the clip's own OnSelect.
void TVideoClip::TransitionSelected(TTransClip* Sender) {
  if (OnSelect) OnSelect(Sender, false);
  Invalidate();
}

// Fails when the clip already has a transition. The engine work comes before the control is made,
// so a refusal leaves FTransition null.
bool TVideoClip::AddTransition(const UnicodeString& Name, IInterface* Resource) {
  ITLService* s = Service();
  if (FTransition || !s || !FTrack) return false;
  TIntf<IInterface> engineClip;
  int64_t length = 0, actual = 0;
  if (!s->CreateClip(2, Resource, engineClip, length)) return false;
  if (!s->InsertClip(engineClip.Get(), FTrack->EngineTrack(), End() - length, actual)) return false;
  // The length follows from where the engine put it: with End() 10000 and length 2000, the request
  // is 8000, and an answer of 8500 makes a transition of 1500.
  FTransition = Create<TTransClip>(this, Resource, engineClip.Get(), End() - actual, Name);
  FTransition->SetParent(Parent());
  if (GetLength() < FTransition->Duration()) FTransition->SetDuration(GetLength());
  Invalidate();
  return true;
}

// Wraps a transition that already has an engine clip, so nothing is inserted. Other clip types are
// ignored.
void TVideoClip::AttachTransition(const TClipInfo& Info, IInterface* AEngineClip) {
  if ((Info.ClipType & 0xFF) != 2) return;
  TTransClip* t = Create<TTransClip>(this, Info.Resource.Get(), AEngineClip, Info.OutPoint - Info.InPoint, Info.SourceName);
  SetTransitionQuiet(t);
  t->SetParent(Parent());
  Invalidate();
}

// Puts the engine clip of the current transition on the track and gives the control its parent.
// RemoveTransition clears FTransition, so the field must be set again before this can do anything.
void TVideoClip::ReinsertTransition() {
  ITLService* s = Service();
  if (!FTransition || !s || !FTrack) return;
  int64_t actual = 0;
  if (!s->InsertClip(FTransition->EngineClip(), FTrack->EngineTrack(), End() - FTransition->Duration(), actual)) return;
  FTransition->SetDuration(End() - actual);
  FTransition->SetParent(Parent());
}

// Takes the transition out of the engine and the view but does not free it; a caller that still
// needs it must keep the pointer, as SetTransitionQuiet does.
void TVideoClip::RemoveTransition() {
  if (!FTransition) return;
  ITLService* s = Service();
  if (s && FTrack) s->RemoveClip(FTransition->EngineClip(), FTrack->EngineTrack());
  FTransition->SetParent(nullptr);
  FTransition = nullptr;
  Invalidate();
}

// Replaces the old transition through a command, which RunCommand can record for undo. With no
// manager the command is run and freed on the spot.
void TVideoClip::SetTransition(TTransClip* Value) {
  if (FTransition && FTransition != Value) {
    TBaseCommand* cmd = Create<TDelTransCommands>(FTransition);
    if (TTracksManager* m = Manager()) m->RunCommand(cmd);
    else {
      cmd->Execute();
      Free(cmd);
    }
  }
  FTransition = Value;
  if (Value) Value->SetHostClip(this);
  Invalidate();
}

// The same replacement without a command. The detached transition goes to the manager, or is freed
// when there is none.
void TVideoClip::SetTransitionQuiet(TTransClip* Value) {
  if (FTransition && FTransition != Value) {
    TTransClip* old = FTransition;
    RemoveTransition();
    if (TTracksManager* m = Manager()) m->KeepDetachedTransition(old);
    else Free(old);
  }
  FTransition = Value;
  if (Value) Value->SetHostClip(this);
  Invalidate();
}

void TVideoClip::UpdateTransition() {
  // Shortens but does not lengthen: a 2000 ms transition on a clip cut to 1500 becomes 1500. It is
  // called even when the length still fits, because SetDuration also moves the transition to the
  // clip's new end.
  if (FTransition) FTransition->SetDuration(std::min(GetLength(), FTransition->Duration()));
}

void TVideoClip::UpdateThumbnail() {
  // Only marks the picture as stale. Paint fetches it, so several trims between two paints cost
  // one fetch.
  FThumbDue = true;
  Invalidate();
}

void TVideoClip::FetchThumbnail() {
  if (!FThumbDue) return;
  ITLService* s = Service();
  if (!s) return;
  // Cleared before the request, so a clip whose picture fails is not asked for again on every
  // paint.
  FThumbDue = false;
  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  if (!s->GetClipThumbnail(70, 45, FEngineClip.Get(), header, bits) || !header || !bits) return;
  // A negative height marks a top-down bitmap. The size uses the magnitude, while the copied
  // header keeps the sign and with it the row order.
  const LONG w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  const WORD bpp = header->biBitCount;
  if (header->biSize < sizeof(BITMAPINFOHEADER) || w <= 0 || w > 1024 || h <= 0 || h > 1024 || (bpp != 24 && bpp != 32))
    return;
  // Rows are padded to 32 bits: copy by the stride, not width x height x bpp / 8.
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  // At 70 pixels and 24 bits a row holds 210 bytes but takes 212, so 45 rows take 9540.
  FThumbHeader.assign(reinterpret_cast<const uint8_t*>(header), reinterpret_cast<const uint8_t*>(header) + sizeof(BITMAPINFOHEADER));
  FThumbBits.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + stride * size_t(h));
  // Dropped only now, after the checks, so a rejected fetch leaves the former picture on show.
  FreeThumbnail();
  if (!Parent()) return;
  BITMAPINFO info{};
  std::memcpy(&info.bmiHeader, FThumbHeader.data(), sizeof(BITMAPINFOHEADER));
  // A longer header was cut to its first part when copied, so its size is stated anew.
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, FThumbBits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (!bmp) return;
  FThumbnail = Create<TBitmap>();
  FThumbnail->SetHandle(bmp);
}

TBaseClip* TVideoClip::Clone(bool WithoutTransition) {
  ITLService* s = Service();
  auto* copy = CloneControl<TVideoClip>();
  if (!copy) return nullptr;
  if (FTransition && !WithoutTransition) {
    TIntf<IInterface> transClip;
    // s needs no test: CloneControl returns null without a service. If the engine cannot clone the
    // transition, the copy goes without one. A cloned transition is neither inserted in the engine
    // nor given a parent here; ReinsertTransition does both.
    s->CloneClip(FTransition->EngineClip(), transClip);
    if (transClip)
      copy->SetTransitionQuiet(Create<TTransClip>(copy, FTransition->Resource(), transClip.Get(), FTransition->Duration(),
                                                  FTransition->TransName()));
  }
  CopyLinkTo(copy);
  return copy;
}

UnicodeString TVideoClip::HintText(int X, int Y) {
  if (FTransition) {
    const TRect r = FTransition->TransRect();
    if (PtInRect(&r, POINT{X, Y}))
      return TimeLines(FTransition->TransName(), End() - FTransition->Duration(), End(), FTransition->Duration());
  }
  return inherited::HintText(X, Y);
}

// A press on the transition does not reach the clip, whose FMouseDown stays false. A press
// elsewhere on the clip deselects the transition.
void TVideoClip::ClipMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FTransition) {
    const TRect r = FTransition->TransRect();
    if (PtInRect(&r, POINT{X, Y})) {
      FTransition->TransMouseDown(Button, Shift, X, Y);
      return;
    }
    FTransition->SetSelectedQuiet(false);
  }
  inherited::ClipMouseDown(Button, Shift, X, Y);
}

// Trimming() is asked first, so a trim goes on when the pointer leaves the strip.
void TVideoClip::ClipMouseMove(TShiftState Shift, int X, int Y) {
  // Moves over the strip belong to the transition, unless the clip itself is being dragged.
  if (FTransition && (FTransition->Trimming() || (!FMouseDown && Y <= FTransitionHeight))) {
    FTransition->TransMouseMove(Shift, X, Y);
    return;
  }
  inherited::ClipMouseMove(Shift, X, Y);
}

void TVideoClip::ClipMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::ClipMouseUp(Button, Shift, X, Y);
  // Called after releases that began on the clip as well; without a trim under way it just resets
  // the cursor and flags.
  if (watch.Alive() && FTransition) FTransition->TransMouseUp(Button, Shift, X, Y);
}

void TVideoClip::Paint() {
  TTracksManager* m = Manager();
  if (!m) return;
  // Too narrow to show one: not fetched (at coarse zoom every clip of a long project is).
  if (Width() > 4) FetchThumbnail();
  PaintBody(3);
  TCanvas* c = Canvas();
  const int w = Width(), h = Height();
  int thumbWidth = 0;
  if (FThumbnail && !FThumbnail->Empty()) {
    thumbWidth = FThumbnail->Width();
    // Centred in the space below the transition strip: height 80, strip 20 and picture 45 give 20
    // + 7 + 1 = 28.
    const int y = FTransitionHeight + (h - FTransitionHeight - FThumbnail->Height()) / 2 + 1;
    const int cw = std::min(thumbWidth, w - 4);
    if (cw > 0) BitBlt(c->Handle(), 2, y, cw, FThumbnail->Height(), FThumbnail->Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  c->Brush()->SetStyle(bsClear);
  const RECT text{thumbWidth + 10, (h - FTransitionHeight) / 2 + 10, w - 5, h - 5};
  if (text.right > text.left) c->TextRect(text, text.left, text.top, FClipName);
  if (FTransition) {
    const TRect strip = FTransition->StripRect();
    const RECT band = PaintBand();
    // Cut to the same band as the body, so a long strip is not painted far out of view.
    RECT r{std::max(strip.left, band.left), strip.top, std::min(strip.right, band.right), strip.bottom};
    if (TSkinItemState* s6 = GetPartState(m->SkinPart(6), FTransition->Selected() ? 1 : 0))
      if (r.right > r.left) DrawSkinState(s6, c, r);
    const TRect head = FTransition->HeadRect();
    if (TSkinItemState* s7 = GetPartState(m->SkinPart(7), 0)) {
      // Half the difference in size centres the skin image in the head; an image larger than the
      // head gets a negative offset and overhangs it evenly.
      const int dx = int(Round(Extended(head.right - head.left - s7->GetWidth()) / 2));
      const int dy = int(Round(Extended(head.bottom - head.top - s7->GetHeight()) / 2));
      DrawSkinStateAt(s7, c, head.left + dx, head.top + dy);
    } else {
      const TRect tr = FTransition->TransRect();
      c->Brush()->SetStyle(bsClear);
      c->TextOut(tr.left + 3, tr.top + 2, FTransition->TransName());
    }
    if (FTransition->Selected()) {
      const TRect tr = FTransition->TransRect();
      FillSolid(c, RECT{tr.left, tr.top, tr.right, tr.top + 1}, FFrameColor);
      FillSolid(c, RECT{tr.left, tr.bottom - 1, tr.right, tr.bottom}, FFrameColor);
      FillSolid(c, RECT{tr.left, tr.top, tr.left + 1, tr.bottom}, FFrameColor);
      FillSolid(c, RECT{tr.right - 1, tr.top, tr.right, tr.bottom}, FFrameColor);
    }
  }
  // Set while a transition is being trimmed and drawn last, on top of the rest. The empty
  // rectangle from ClearHighlightRect draws nothing.
  if (FHighlightRect.right > FHighlightRect.left && FHighlightRect.bottom > FHighlightRect.top)
    FrameWithPen(c, FHighlightRect, 3, 0x00F8F3F3);
}

// ---------------------------------------------------------------------------------------
// TAudioClip

void TAudioClip::Init(TBaseTrack* ATrack, const GUID& ID, const UnicodeString& Name, int64_t Length,
                      IInterface* AEngineClip, IInterface* ASource) {
  inherited::Init(ATrack, ID, Name, Length, AEngineClip, ASource);
  // Set after the inherited Init; GetSourceDuration uses it to ask for the audio length.
  FClipKind = 1;
}

bool TAudioClip::GetFade(int& FadeIn, int& FadeOut) {
  ITLService* s = Service();
  return s && s->GetAudioFade(FEngineClip.Get(), FadeIn, FadeOut);
}

bool TAudioClip::SetFade(int FadeIn, int FadeOut) {
  ITLService* s = Service();
  return s && s->SetAudioFade(FEngineClip.Get(), FadeIn, FadeOut);
}

TBaseClip* TAudioClip::Clone(bool) {
  auto* copy = CloneControl<TAudioClip>();
  if (copy) CopyLinkTo(copy);
  return copy;
}

void TAudioClip::Paint() {
  // Track kinds 1 and 2 select skin parts 4 and 5; on another kind the clip paints nothing.
  if (!FTrack || (FTrack->TrackKind() != 1 && FTrack->TrackKind() != 2)) return;
  PaintBody(FTrack->TrackKind() == 1 ? 4 : 5);
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsClear);
  const RECT text{5, Height() / 2 - 10, Width() - 10, Height() / 2 + 10};
  if (text.right > text.left) c->TextRect(text, text.left, text.top, FClipName);
}

// ---------------------------------------------------------------------------------------
// TTransClip

void TTransClip::Init(TVideoClip* AHost, IInterface* AResource, IInterface* AEngineClip, int64_t ADuration,
                      const UnicodeString& Name) {
  inherited::Init(nullptr);
  FHostClip = AHost;
  FResource = TIntf<IInterface>(AResource);
  FEngineClip = TIntf<IInterface>(AEngineClip);
  FDuration = ADuration;
  FTransName = Name;
  if (AHost) {
    // The strip height is copied once, from the host given here. Without a host there is also no
    // select handler.
    FStripHeight = AHost->TransitionHeight();
    OnTransSelect = Bind(AHost, &TVideoClip::TransitionSelected);
  }
}

// Whatever bounds are asked for, the control stays empty, so the host receives the mouse and does
// the painting.
void TTransClip::SetBounds(int, int, int, int) { inherited::SetBounds(0, 0, 0, 0); }

void TTransClip::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  if (FHostClip) FHostClip->Invalidate();
}

int TTransClip::HostWidth() const { return FHostClip ? FHostClip->Width() : 0; }

int TTransClip::DurationPixels() const {
  TTracksManager* m = FHostClip ? FHostClip->Manager() : nullptr;
  return m ? int(m->MsToPixels(FDuration)) : 0;
}

TRect TTransClip::TransRect() const {
  const int w = HostWidth();
  // Head plus strip, in the host's coordinates. With a host 300 wide, a duration of 50 pixels and
  // a head of 16, the left side is 234, and the inset makes it 235 to 299. A transition wider than
  // the host starts at its left edge.
  TRect r{std::max(0, w - (DurationPixels() + FHeadWidth)), 0, w, FStripHeight};
  InflateRect(&r, -1, -1);
  return r;
}

TRect TTransClip::HeadRect() const {
  const int x = std::max(0, HostWidth() - (DurationPixels() + FHeadWidth));
  TRect r{x, 0, x + FHeadWidth, FStripHeight};
  InflateRect(&r, -1, -1);
  return r;
}

TRect TTransClip::StripRect() const {
  const int w = HostWidth();
  TRect r{std::max(0, w - DurationPixels()), 0, w, FStripHeight};
  InflateRect(&r, -1, -1);
  return r;
}

bool TTransClip::HitHandle(int X, int Y) const {
  TTracksManager* m = FHostClip ? FHostClip->Manager() : nullptr;
  if (!m || m->MsPerMajorTick() <= 0) return false;
  const int x = HostWidth() - (DurationPixels() + FHeadWidth);
  // The grab area is the head plus 4 pixels of the strip: with the numbers above it runs from 234
  // up to, but not including, 254.
  const RECT r{x, 0, x + FHeadWidth + 4, FStripHeight};
  return PtInRect(&r, POINT{X, Y});
}

bool TTransClip::SetDuration(int64_t Ms) {
  if (!FHostClip) return false;
  ITLService* s = FHostClip->Service();
  TBaseTrack* track = FHostClip->Track();
  const int64_t hostLength = FHostClip->GetLength();
  // A transition cannot be longer than its host; a negative host length counts as 0.
  Ms = std::clamp<int64_t>(Ms, 0, std::max<int64_t>(0, hostLength));
  if (!s || !track) return false;
  int64_t length = 0, at = 0;
  if (!s->SetClipTrim(FEngineClip.Get(), false, Ms, length)) return false;
  if (!s->MoveTransition(FEngineClip.Get(), FHostClip->EngineClip(), track->EngineTrack(),
                         FHostClip->End() - length, at, true))
    return false;
  // The engine keeps a transition inside its host: when the move was held back, its length
  // follows, so that it still ends where the host ends.
  const int64_t fits = FHostClip->End() - at;
  // With the host ending at 10000 and a length of 2000, the move asks for 8000. If the engine
  // answers 8500, 1500 fits, and the clip is trimmed a second time to match.
  if (fits > 0 && fits != length) s->SetClipTrim(FEngineClip.Get(), false, fits, length);
  FDuration = fits;
  FHostClip->Invalidate();
  return true;
}

void TTransClip::FireDblClick() {
  TTracksManager* m = FHostClip ? FHostClip->Manager() : nullptr;
  if (m && m->OnClipDblClick) m->OnClipDblClick(this);
}

void TTransClip::TransMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  // Presses of either kind count here, not just the left button's as on a clip.
  if (SecondPress(true, FPressed, FLastPress)) {
    FireDblClick();
    return;
  }
  FMouseDown = true;
  FDownX = X;
  // Set directly, without a repaint; TransitionSelected invalidates the host.
  FSelected = true;
  TControlWatch watch(this);
  if (OnTransSelect) OnTransSelect(this);
  if (watch.Alive() && Button == mbLeft && HitHandle(X, Y)) FTrimming = true;
}

void TTransClip::TransMouseMove(TShiftState, int X, int Y) {
  if (!FHostClip) return;
  const TCursor cursor = FTrimming || HitHandle(X, Y) ? TrimLeftCursor : crDefault;
  FHostClip->SetCursor(cursor);
  ::SetCursor(GetCursorHandle(cursor));
  if (!FTrimming) return;
  TRect r = StripRect();
  // The left edge of the highlight follows the pointer as a preview. FDuration and the engine stay
  // as they are until the release.
  r.left += X - FDownX;
  FHostClip->SetHighlightRect(r);
  if (TTracksManager* m = FHostClip->Manager())
    m->Perform(TLM_AUTOSCROLL, 0, MAKELPARAM(X + FHostClip->Left(), Y + FHostClip->Top()));
}

void TTransClip::TransMouseUp(TMouseButton, TShiftState, int X, int) {
  TTracksManager* m = FHostClip ? FHostClip->Manager() : nullptr;
  if (FTrimming && m) {
    FTrimming = false;
    // Dragging left lengthens the transition: pressed at 240 and released at 200, at 10 ms a
    // pixel, 1000 becomes 1400, capped at the host's length.
    int64_t duration = FDuration + m->PixelsToMs(FDownX - X);
    duration = std::min(duration, FHostClip->GetLength());
    // A press on the head without a drag changes nothing and leaves no undo step.
    if (duration != FDuration) m->RunCommand(Create<TTrimTransClipCommands>(this, FDuration, duration));
    FHostClip->ClearHighlightRect();
    m->Perform(TLM_TRANSDRAGEND, 0, 0);
  }
  // Outside the trim branch, because the host forwards releases that had nothing to do with a
  // trim.
  if (FHostClip) {
    FHostClip->SetCursor(crDefault);
    ::SetCursor(GetCursorHandle(crDefault));
  }
  FMouseDown = false;
  FTrimming = false;
}

/*
 * Connects the rows of a timeline editor to an engine service, and supplies the drag ghost, the
 * head column and the scrolling base control used beside them. Inserting a clip asks the engine
 * first; only if it accepts is the position it reports stored, the row's list sorted and the
 * manager told to lay out again. Clips are children of the manager, not of the row, so a row
 * converts mouse points to manager coordinates, offers them to a clip, and otherwise treats them
 * as an area drag or a click on a gap. Events raised by clips travel back through the row to its
 * own callbacks.
 */
#include "TimeLineTracks.h"

#include <algorithm>

#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "TimeLineControl.h"
#include "sysutils.h"

RW_REGISTER(TTrackItemList) {}
RW_REGISTER(TBaseTrack) {}
RW_REGISTER(TDragClip) {}
// Routes the skin change message to the handler that looks the cached parts up again.
RW_REGISTER(TTimeLineHead) { b.message(CM_SKINCHANGED, &TTimeLineHead::CMSkinChanged); }
RW_REGISTER(TCustomScrollingControl) { b.message(WM_PAINT, &TCustomScrollingControl::WMPaint); }

namespace {
// Half the width, in pixels, of the band a very wide row paints around the scroll offset.
constexpr int BandHalfWidth = 5000;
// A press and release less than this far apart counts as a click; at exactly 300 ms it no longer
// does.
constexpr int64_t QuickClickMs = 300;
// How far a clip's grab zones reach outside it.
constexpr int GrabZone = 4;

// A default TRect counts as empty, which is how a row stores "no gap".
bool Empty(const TRect& R) { return R.right <= R.left || R.bottom <= R.top; }
// Edges are half-open, so rectangles that merely touch do not overlap: 0..10 and 10..20 give
// false.
bool Overlaps(const TRect& A, const TRect& B) {
  return A.left < B.right && B.left < A.right && A.top < B.bottom && B.top < A.bottom;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// TTrackItemList

void TTrackItemList::Init(TBaseTrack* AOwner) {
  inherited::Init();
  FOwner = AOwner;
}

int TTrackItemList::IndexOf(const TBaseClip* Clip) const {
  auto it = std::find(FItems.begin(), FItems.end(), Clip);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

// Appends without keeping order, so callers sort afterwards. A clip already present is not added
// twice; its existing index is returned.
int TTrackItemList::Add(TBaseClip* Clip) {
  const int i = IndexOf(Clip);
  if (i >= 0) return i;
  FItems.push_back(Clip);
  return int(FItems.size()) - 1;
}

// Drops the pointer only and leaves the clip object alive. A clip that is not in the list is
// ignored.
void TTrackItemList::Remove(TBaseClip* Clip) {
  auto it = std::find(FItems.begin(), FItems.end(), Clip);
  if (it != FItems.end()) FItems.erase(it);
}

// Orders clips by CompareClipPositions; clips that compare equal keep their current relative
// order.
void TTrackItemList::Sort() {
  auto less = [](const TBaseClip* a, const TBaseClip* b) { return TBaseClip::CompareClipPositions(a, b) < 0; };
  // Clips mostly arrive in order: checking is linear, sorting only when needed.
  if (!std::is_sorted(FItems.begin(), FItems.end(), less)) std::stable_sort(FItems.begin(), FItems.end(), less);
}

// ---------------------------------------------------------------------------------------
// TBaseTrack

void TBaseTrack::Init(TTracksManager* AManager, uint8_t Kind, IInterface* AEngineTrack) {
  inherited::Init(AManager);
  FManager = AManager;
  FTrackKind = Kind;
  FEngineTrack = TIntf<IInterface>(AEngineTrack);
  // The list must exist before the row gets a parent and can receive input, because the mouse
  // handlers use it without a null check.
  FItems = Create<TTrackItemList>(this);
  SetParent(AManager);
}

void TBaseTrack::Destroy() {
  FreeAndNil(FItems);
  FEngineTrack.Reset();
  inherited::Destroy();
}

// Null when the row has no manager, so callers test the result before using the engine.
ITLService* TBaseTrack::Service() const { return FManager ? FManager->Service() : nullptr; }

// A null value is ignored and the current engine track stays in place.
void TBaseTrack::SetEngineTrack(IInterface* Value) {
  if (Value) FEngineTrack = TIntf<IInterface>(Value);
}

void TBaseTrack::BindClip(TBaseClip* Clip) {
  Clip->SetTrack(this);
  Clip->OnSelect = Bind(this, &TBaseTrack::ClipSelected);
  Clip->OnMove = Bind(this, &TBaseTrack::ClipMoved);
  Clip->OnTrim = Bind(this, &TBaseTrack::ClipTrimmed);
}

// Kind 0 gives a video clip and any other value an audio clip, so callers must limit the kind to 0
// or 1 beforehand. The clip starts with zero width on this row and is not yet in the list.
TBaseClip* TBaseTrack::NewClip(uint8_t Kind, const GUID& ID, const UnicodeString& Name, int64_t Length,
                               IInterface* EngineClip, IInterface* Resource) {
  TBaseClip* clip =
      Kind == 0 ? static_cast<TBaseClip*>(Create<TVideoClip>(this, ID, Name, Length, EngineClip, Resource))
                : Create<TAudioClip>(this, ID, Name, Length, EngineClip, Resource);
  BindClip(clip);
  clip->SetBounds(0, Top(), 0, Height());
  return clip;
}

// Takes the row's top and height but keeps the clip's own left and width. Top() fits as it is
// because row and clip share the manager as parent.
void TBaseTrack::PlaceOnRow(TBaseClip* Clip) {
  Clip->SetBounds(Clip->Left(), Top(), Clip->Width(), Height());
  Clip->SetParent(FManager);
}

// Has the engine create its clip first and wraps it only on success. The result is not yet on the
// row: InsertClipAt or AddClipAt must follow. Returns null without a service, for a kind above 1,
// or if the engine yields no clip.
TBaseClip* TBaseTrack::CreateClip(uint8_t Kind, const GUID& ID, const UnicodeString& Name, IInterface* Resource) {
  ITLService* s = Service();
  if (!s || Kind > 1) return nullptr;
  TIntf<IInterface> engineClip;
  int64_t length = 0;
  if (!s->CreateClip(Kind, Resource, engineClip, length) || !engineClip) return nullptr;
  return NewClip(Kind, ID, Name, length, engineClip.Get(), Resource);
}

// Wraps an engine clip the caller already has, taking its times from Info, and lists it without
// calling the engine's InsertClip.
TBaseClip* TBaseTrack::CreateClipFromInfo(const GUID& ID, IInterface* AEngineClip, const TClipInfo& Info) {
  // Only the low byte selects the kind: 0x0101 gives 1, an audio clip.
  const int type = Info.ClipType & 0xFF;
  if (type != 0 && type != 1) return nullptr;
  TBaseClip* clip =
      NewClip(uint8_t(type), ID, Info.SourceName, Info.SourceDuration, AEngineClip, Info.Resource.Get());
  clip->SetTimes(Info.Position, Info.InPoint, Info.OutPoint);
  clip->SetParent(FManager);
  clip->UpdateThumbnail();
  FItems->Add(clip);
  FItems->Sort();
  return clip;
}

bool TBaseTrack::InsertClipAt(TBaseClip* Clip, int64_t Ms) {
  ITLService* s = Service();
  if (!s || !Clip) return false;
  int64_t actual = 0;
  // The engine may choose a position other than Ms and returns it in actual. If it refuses, the
  // clip and the list are left untouched.
  if (!s->InsertClip(Clip->EngineClip(), EngineTrack(), Ms, actual)) return false;
  Clip->SetTrack(this);
  Clip->SetTimes(actual, Clip->InPoint(), Clip->OutPoint());
  PlaceOnRow(Clip);
  FItems->Add(Clip);
  FItems->Sort();
  Clip->UpdateThumbnail();
  if (FManager) FManager->Perform(TLM_RELAYOUT, 0, 0);
  return true;
}

// Works like InsertClipAt, but also brings a video clip's transition along and makes the clip
// visible again, so it can put back a clip that RemoveTrackClip took off.
bool TBaseTrack::AddClipAt(TBaseClip* Clip, int64_t Ms) {
  if (!Clip) return false;
  Clip->SetTrack(this);
  ITLService* s = Service();
  if (!s) return false;
  auto* video = dynamic_cast<TVideoClip*>(Clip);
  TTransClip* trans = video ? video->Transition() : nullptr;
  // The transition goes in ahead of its clip, ending where the clip currently ends: an end of 9000
  // and a duration of 1000 put it at 8000.
  if (trans) {
    int64_t at = 0;
    s->InsertClip(trans->EngineClip(), EngineTrack(), Clip->End() - trans->Duration(), at);
    trans->SetParent(FManager);
  }
  int64_t actual = 0;
  if (!s->InsertClip(Clip->EngineClip(), EngineTrack(), Ms, actual)) {
    // The clip was refused, so the transition inserted above is taken out again; otherwise it
    // would stay in the engine without its clip.
    if (trans) {
      s->RemoveClip(trans->EngineClip(), EngineTrack());
      trans->SetParent(nullptr);
    }
    return false;
  }
  FItems->Add(Clip);
  // The engine put it at actual; SetPosition moves the transition along with it.
  Clip->SetTimes(actual, Clip->InPoint(), Clip->OutPoint());
  FItems->Sort();
  Clip->SetBounds(Clip->Left(), Top(), Clip->Width(), Height());
  Clip->SetParent(FManager);
  Clip->SetVisible(true);
  Clip->UpdateThumbnail();
  Clip->UpdateTransition();
  if (FManager) FManager->Perform(TLM_RELAYOUT, 0, 0);
  return true;
}

// Takes the clip off the row but keeps the object, hidden and without a parent, so it can be added
// again. If the engine refuses, nothing changes; without a service only the local steps run.
bool TBaseTrack::RemoveTrackClip(TBaseClip* Clip) {
  if (!Clip) return false;
  if (ITLService* s = Service()) {
    if (!s->RemoveClip(Clip->EngineClip(), EngineTrack())) return false;
    if (auto* video = dynamic_cast<TVideoClip*>(Clip))
      if (TTransClip* t = video->Transition()) {
        s->RemoveClip(t->EngineClip(), EngineTrack());
        t->SetParent(nullptr);
      }
  }
  FItems->Remove(Clip);
  Clip->SetVisible(false);
  Clip->SetParent(nullptr);
  FItems->Sort();
  return true;
}

// Stores the position the engine reports, which may differ from the requested Ms.
bool TBaseTrack::MoveClipTo(TBaseClip* Clip, int64_t Ms) {
  ITLService* s = Service();
  if (!s || !Clip) return false;
  int64_t actual = 0;
  if (!s->MoveClip(Clip->EngineClip(), EngineTrack(), Ms, actual, true)) return false;
  return Clip->SetPosition(actual);
}

void TBaseTrack::Deselect() {
  FSelected = false;
  Invalidate();
}

void TBaseTrack::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  Invalidate();
}

void TBaseTrack::ClearGap() {
  FGapRect = TRect{};
  Invalidate();
}

void TBaseTrack::SetGapRect(const TRect& Value) {
  FGapRect = Value;
  Invalidate();
}

// Finds the free stretch around X, given in manager coordinates, and returns it in row
// coordinates, or an empty rectangle if there is none. It does not check that X is off a clip;
// MouseUp calls it only when no clip holds the mouse.
TRect TBaseTrack::GapRectAt(int X, int) {
  if (!FManager) return TRect{};
  const int64_t ms = FManager->PixelsToMs(X);
  // The backward search relies on position order: it stops at the last clip starting before ms,
  // and the next list entry must be its right neighbour.
  FItems->Sort();
  const auto& items = FItems->List();
  TRect gap{};
  bool found = false;
  for (int i = int(items.size()) - 1; i >= 0; --i) {
    if (items[size_t(i)]->Position() >= ms) continue;
    found = true;
    // With no following clip the gap stays empty, so the open space after the last clip is never
    // reported.
    if (i + 1 < int(items.size())) {
      const TBaseClip* a = items[size_t(i)];
      const TBaseClip* b = items[size_t(i) + 1];
      gap = TRect{a->Left() + a->Width(), 0, b->Left(), 0};
    }
    break;
  }
  // Before the first clip the gap starts at time zero, which lies at -ScrollX in manager
  // coordinates.
  if (!found && ms > 0 && !items.empty() && items.front()->Position() > ms)
    gap = TRect{-FManager->ScrollX(), 0, items.front()->Left(), 0};
  // Touching clips leave no gap, and one reaching the row's right end is dropped. Otherwise, with
  // Left() at -200, a gap from 100 to 160 becomes 300 to 360 in the row.
  if (gap.right <= gap.left || gap.right - Left() >= Width()) return TRect{};
  // Into the row's coordinates, over its full height.
  return TRect{gap.left - Left(), 0, gap.right - Left(), Height()};
}

// Point is in manager coordinates, like the clips' bounds. Hidden clips are skipped and the first
// match in list order wins.
TBaseClip* TBaseTrack::ClipNear(const TPoint& Point) {
  const auto& items = FItems->List();
  for (size_t i = 0; i < items.size(); ++i) {
    TBaseClip* c = items[i];
    if (!c->Visible()) continue;
    TRect r = c->BoundsRect();
    r.left -= GrabZone;
    r.right += GrabZone;
    // The left grab zone is given up where it would reach into the previous clip. With that clip
    // ending at 98 and this one starting at 100, the edge goes to 96, overlaps, and returns to
    // 100.
    if (i > 0 && Overlaps(r, items[i - 1]->BoundsRect())) r.left += GrabZone;
    if (i + 1 < items.size() && Overlaps(r, items[i + 1]->BoundsRect())) r.left = r.right - GrabZone;
    if (PtInRect(&r, POINT{Point.x, Point.y})) return c;
  }
  return nullptr;
}

// The clip whose mouse press is still in progress, or null.
TBaseClip* TBaseTrack::CapturingClip() {
  for (TBaseClip* c : FItems->List())
    if (c->MouseIsDown()) return c;
  return nullptr;
}

// A selected clip marks its row as selected too; a null Sender clears that mark.
void TBaseTrack::ClipSelected(TObject* Sender, bool Additive) {
  FSelected = Sender != nullptr;
  if (OnClipSelect) OnClipSelect(this, Sender, Additive);
}

void TBaseTrack::ClipMoved(TBaseClip* Sender, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase) {
  if (OnClipMove) OnClipMove(Sender, this, StartPoint, Point, Phase);
}

void TBaseTrack::ClipTrimmed(TBaseClip* Sender, int Delta, bool IsLeft, uint8_t Phase) {
  if (OnClipTrim) OnClipTrim(Sender, Delta, IsLeft, Phase);
}

// The manager handles drops for all rows, so the point is shifted from row to manager coordinates.
void TBaseTrack::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  if (FManager) FManager->DragOver(Source, X + Left(), Y + Top(), State, Accept);
}

void TBaseTrack::DragDrop(TObject* Source, int X, int Y) {
  if (FManager) FManager->DragDrop(Source, X + Left(), Y + Top());
}

void TBaseTrack::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  const TPoint p = ToManager(X, Y);
  if (TBaseClip* c = ClipNear(p)) {
    c->ClipMouseDown(Button, Shift, p.x - c->Left(), p.y - c->Top());
    return;
  }
  // FGapRect is in row coordinates, so X and Y are tested directly. A press inside the marked gap
  // keeps it; a press elsewhere clears it.
  if (!PtInRect(&FGapRect, POINT{X, Y})) FGapRect = TRect{};
  if (FManager && FManager->CanFocus()) FManager->SetFocus();
  // The selection callback may destroy this row, so the watch is checked before any member is
  // touched again.
  TControlWatch watch(this);
  if (OnClipSelect) OnClipSelect(nullptr, nullptr, false);
  if (!watch.Alive()) return;
  FMouseDown = true;
  FDownPoint = p;
  FLastPress = int64_t(GetTickCount());
  Invalidate();
}

void TBaseTrack::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  const TPoint p = ToManager(X, Y);
  // A clip holding the mouse comes before the one under the pointer, so a drag continues after the
  // pointer leaves the clip.
  TBaseClip* c = CapturingClip();
  if (!c) c = ClipNear(p);
  if (c) {
    c->ClipMouseMove(Shift, p.x - c->Left(), p.y - c->Top());
    return;
  }
  SetCursor(crDefault);
  if (FMouseDown && OnAreaDrag) OnAreaDrag(this, FDownPoint, p, 0);
}

void TBaseTrack::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  const TPoint p = ToManager(X, Y);
  if (TBaseClip* c = CapturingClip()) {
    c->ClipMouseUp(Button, Shift, p.x - c->Left(), p.y - c->Top());
    return;
  }
  FMouseDown = false;
  TControlWatch watch(this);
  // The last argument is the phase: 0 while the area is being dragged, 1 on release.
  if (OnAreaDrag) OnAreaDrag(this, FDownPoint, p, 1);
  if (!watch.Alive()) return;
  if (int64_t(GetTickCount()) - FLastPress < QuickClickMs) {
    // GapRectAt expects X in manager coordinates, hence the added Left().
    FGapRect = GapRectAt(X + Left(), Y);
    if (OnGapClick) OnGapClick(this);
    if (!watch.Alive()) return;
  } else {
    FGapRect = TRect{};
  }
  Invalidate();
  SetCursor(crDefault);
}

void TBaseTrack::Paint() {
  if (!FManager) return;
  // Kind 0 uses skin part 0, kinds 1 and 2 share part 1, and higher kinds get no background.
  const int part = FTrackKind == 0 ? 0 : (FTrackKind <= 2 ? 1 : -1);
  if (part >= 0) {
    RECT r = ClientRect();
    // A row wider than 10000 pixels paints only a band around the scroll offset. At width 40000,
    // offset 12000 gives 7000 to 17000, while offset 2000 is clamped to 0 to 7000.
    if (Width() > 2 * BandHalfWidth) {
      const int at = FManager->ScrollX();
      r.left = std::clamp(at - BandHalfWidth, 0, Width());
      r.right = std::clamp(at + BandHalfWidth, 0, Width());
    }
    RECT clip;
    // If the clip box cannot be read, the drawing call gets a null clip instead of an unset
    // rectangle.
    const bool clipped = GetClipBox(Canvas()->Handle(), &clip) != ERROR;
    if (TSkinItemState* s = GetPartState(FManager->SkinPart(part), 0))
      DrawSkinState(s, Canvas(), r, 0, 0, clipped ? &clip : nullptr);
  }
  if (!Empty(FGapRect)) {
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(TColor(0x00C0C0C0));
    Canvas()->FillRect(FGapRect);
  }
}

// ---------------------------------------------------------------------------------------
// TDragClip

void TDragClip::Init(TTracksManager* AManager, const GUID& ID, uint8_t AGhostKind, TBaseTrack* ATrack,
                     const TRect& Rect, const TDragAddFile& Info) {
  inherited::Init(nullptr);
  FManager = AManager;
  FClipID = ID;
  FGhostKind = AGhostKind;
  FTrack = ATrack;
  FOrigRect = FDragRect = Rect;
  // The ghost takes the length matching its kind: video for 0, audio for 1, and zero for anything
  // else.
  FGhostDuration = AGhostKind == 0 ? Info.VideoMs : AGhostKind == 1 ? Info.AudioMs : 0;
  FFileName = Info.Name;
  FFileKind = Info.Kind;
  FResource = Info.Resource;
}

void TDragClip::Init(TTracksManager* AManager, TBaseClip* AClip) {
  inherited::Init(nullptr);
  FManager = AManager;
  FClip = AClip;
  // With a null clip only the manager is set; the rectangles, track and kind keep their defaults.
  if (AClip) {
    FOrigRect = FDragRect = AClip->BoundsRect();
    FTrack = AClip->Track();
    FClipID = AClip->ClipID();
    FGhostKind = AClip->ClipKind();
    FGhostDuration = AClip->GetLength();
  }
}

// Dx is the total distance from the original rectangle, not a step: calling with 5 and then 8
// leaves the ghost 8 pixels away, not 13.
void TDragClip::OffsetBy(int Dx) {
  FDragRect = FOrigRect;
  OffsetRect(&FDragRect, Dx, 0);
}

// Tests both edges of the moved ghost against snap targets, left edge first. SnapDx and SnapX are
// written only when it returns true.
bool TDragClip::Snap(int Dx, int& SnapDx, int& SnapX) {
  if (Dx == 0 || !FManager) return false;
  TRect moved = FOrigRect;
  OffsetRect(&moved, Dx, 0);
  const int h = FManager->ClientHeight();
  // Each probe is a one-pixel column over the full client height. For an original 100 to 180 and
  // Dx 10 they cover 110 to 111 and 189 to 190.
  const TRect probes[2] = {TRect{moved.left, 0, moved.left + 1, h}, TRect{moved.right - 1, 0, moved.right, h}};
  for (int i = 0; i < 2; ++i) {
    int x = 0;
    TBaseClip* clip = nullptr;
    if (FManager->FindSnapTarget(probes[i], x, clip)) {
      SnapX = x;
      // Measured from the original edge, so the result suits OffsetBy. With the original right
      // edge at 180, a target at 195 gives 15.
      SnapDx = x - (i == 0 ? FOrigRect.left : FOrigRect.right);
      FSnapClip = clip;
      return true;
    }
  }
  FSnapClip = nullptr;
  return false;
}

// ---------------------------------------------------------------------------------------
// TTimeLineHead

void TTimeLineHead::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // An owner that is a window control also becomes the parent; any other owner leaves the head
  // without one.
  if (auto* w = dynamic_cast<TWinControl*>(AOwner)) SetParent(w);
  LoadSkinParts();
}

void TTimeLineHead::Loaded() {
  inherited::Loaded();
  LoadSkinParts();
}

void TTimeLineHead::SetSkinName(const UnicodeString& Value) {
  if (Value == FSkinName) return;
  FSkinName = Value;
  LoadSkinParts();
}

void TTimeLineHead::CMSkinChanged(TMessage& Message) {
  DefaultHandler(&Message);
  LoadSkinParts();
}

void TTimeLineHead::LoadSkinParts() {
  // Without a skin engine every part becomes null.
  auto part = [this](int id) { return SkinEngine ? SkinEngine->FindSkinPart(FSkinName, id) : nullptr; };
  FRulerBack = part(0);
  FTrackBack = part(1);
  FFiller = part(2);
  FVideoIcon = part(3);
  FAudio1Icon = part(4);
  FAudio2Icon = part(5);
  Invalidate();
}

void TTimeLineHead::Paint() {
  TCanvas* c = Canvas();
  c->Lock();
  // Releases the canvas lock on every way out of the method, including an exception.
  auto unlock = ScopeExit([c] { c->Unlock(); });
  const int w = Width();
  auto fill = [&](TSkinItemPart* p, int top, int height) {
    if (TSkinItemState* s = GetPartState(p, 0)) DrawSkinState(s, c, RECT{0, top, w, top + height});
  };
  const int rows[3] = {VideoHeight, Audio1Height, Audio2Height};
  fill(FRulerBack, 0, RulerHeight);
  int top = RulerHeight;
  for (int h : rows) {
    fill(FTrackBack, top, h);
    top += h;
  }
  // Space left below the three rows gets the filler part.
  if (top < Height()) fill(FFiller, top, Height() - top);
  TSkinItemPart* icons[3] = {FVideoIcon, FAudio1Icon, FAudio2Icon};
  const bool selected[3] = {VideoSelected, Audio1Selected, Audio2Selected};
  top = RulerHeight;
  for (int i = 0; i < 3; ++i) {
    // State 1 is the selected look, state 0 the normal one.
    if (TSkinItemState* s = GetPartState(icons[i], selected[i] ? 1 : 0)) {
      const int iw = s->GetWidth(), ih = s->GetHeight();
      RECT r{0, top, w, top + rows[i]};
      // A smaller icon is centred: 20 pixels in a width of 60 give 20 to 40. A larger one is
      // confined to the full cell, and height is treated the same way.
      if (iw < w) {
        r.left = (w - iw) / 2;
        r.right = r.left + iw;
      }
      if (ih < rows[i]) {
        r.top = top + (rows[i] - ih) / 2;
        r.bottom = r.top + ih;
      }
      DrawSkinState(s, c, r);
    }
    top += rows[i];
  }
}

// ---------------------------------------------------------------------------------------
// TCustomScrollingControl

void TCustomScrollingControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCanvas = Create<TControlCanvas>();
  FCanvas->SetControl(this);
}

void TCustomScrollingControl::Destroy() {
  // The canvas is freed after the inherited teardown because PaintWindow uses it without a null
  // check.
  inherited::Destroy();
  FreeAndNil(FCanvas);
}

void TCustomScrollingControl::InvalidateColumn(int X) {
  if (!HandleAllocated()) return;
  // The right edge is exclusive, so X = 50 repaints columns 49 and 50.
  const RECT r{X - 1, 0, X + 1, Height()};
  InvalidateRect(FHandle, &r, FALSE);
}

void TCustomScrollingControl::ScrollBy(int DeltaX, int DeltaY) {
  if (!DeltaX && !DeltaY) return;
  // One repaint for the whole area instead of one per child.
  ShiftChildren(DeltaX, DeltaY);
  Invalidate();
}

void TCustomScrollingControl::WMPaint(TWMPaint& Message) {
  // The flag is set only while the inherited paint handler runs, and the scope guard clears it
  // even if painting throws.
  FControlState << csCustomPaint;
  auto clear = ScopeExit([this] { FControlState >> csCustomPaint; });
  RW_INHERITED(Message);
}

void TCustomScrollingControl::PaintWindow(HDC DC) {
  FCanvas->Lock();
  // The device context belongs to the caller, so the canvas lets go of it before unlocking. The
  // guard is in place before the handle is set, so a failing Paint cannot leave a stale handle
  // behind.
  auto unlock = ScopeExit([this] {
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
  });
  FCanvas->SetHandle(DC);
  Paint();
}

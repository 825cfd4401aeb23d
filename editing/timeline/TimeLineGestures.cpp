// The tracks manager's input: clicks and the rubber band, keys and wheel, auto-scroll, media
// and transitions dragged in from the library with snapping ghosts, and clips moved or
// trimmed with the mouse. Every change goes out as commands (TimeLineEditing.cpp).
#include <algorithm>

#include "Commands.h"
#include "TimeLineControl.h"
#include "sysutils.h"

namespace {
constexpr int NoDropCursor = -13;

// Strict comparisons: rectangles that only share an edge, such as 0 to 10 and 10 to 20, do not
// meet.
bool Meets(const TRect& A, const TRect& B) {
  return A.left < B.right && B.left < A.right && A.top < B.bottom && B.top < A.bottom;
}
bool Empty(const TRect& R) { return R.right <= R.left || R.bottom <= R.top; }
// Repaints R grown by D on each side (what is drawn around it), once the window exists.
void InvalidateAround(TWinControl* C, TRect R, int D, bool Erase = true) {
  if (!C->HandleAllocated()) return;
  InflateRect(&R, D, D);
  InvalidateRect(C->Handle(), &R, Erase);
}
int RightOf(const TControl* C) { return C->Left() + C->Width(); }
bool IsVideo(const TControl* C) { return dynamic_cast<const TVideoClip*>(C) != nullptr; }
bool IsAudio(const TControl* C) { return dynamic_cast<const TAudioClip*>(C) != nullptr; }
GUID FreshGuid() { return NewClipID(); }
}  // namespace


// ---------------------------------------------------------------------------------------
// Clicks, the rubber band, keys, wheel.

void TTracksManager::TrackClick(TBaseTrack* Sender, TObject* Clip, bool Additive) {
  // An additive click keeps the other selected elements and only works out the rows again. A plain
  // click leaves just the clip and its linked partner; with a null Clip it clears the rest of the
  // selection.
  if (Clip) ClearGaps();
  if (FBandEnabled && Additive) {
    DeselectTracks();
    SelectTrackOfSelection(Sender);
    Notify(Sender);
    return;
  }
  auto* clip = dynamic_cast<TBaseClip*>(Clip);
  SelectOnly(Sender, dynamic_cast<TControl*>(Clip), clip ? clip->LinkedClip() : nullptr);
}

// Only one row can show a gap at a time, and RemoveGap works on the row stored here.
void TTracksManager::GapSelected(TBaseTrack* Sender) {
  FGapTrack = Sender;
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2})
    if (row != Sender) row->ClearGap();
}

void TTracksManager::UpdateSelectionRect(TBaseTrack*, const TPoint& Start, const TPoint& Current, uint8_t Phase) {
  ClearGaps();
  if (!FBandEnabled) return;
  // The old frame is repainted before the rectangle changes, otherwise it would stay on the
  // screen. Phase 1 ends the band and leaves the rectangle empty.
  InvalidateAround(this, FBandRect, 1, false);
  if (Phase == 1) {
    FBandRect = TRect{};
    return;
  }
  // Puts the corners in order whichever way the mouse went: from (200, 80) to (50, 20) gives left
  // 50, top 20, right 200, bottom 80.
  FBandRect = TRect{std::min(Start.x, Current.x), std::min(Start.y, Current.y), std::max(Start.x, Current.x),
                    std::max(Start.y, Current.y)};
  SelectInRect();
  InvalidateAround(this, FBandRect, 1, false);
}

void TTracksManager::SelectInRect() {
  std::vector<TBaseClip*> hit;
  for (TControl* c : FControls) {
    if (auto* k = dynamic_cast<TBaseClip*>(c)) {
      if (!k->Visible()) continue;
      const bool in = Meets(k->BoundsRect(), FBandRect);
      k->SetSelected(in);
      if (in) hit.push_back(k);
    } else if (auto* r = dynamic_cast<TBaseTrack*>(c)) {
      r->Deselect();
    }
  }
  // Partners are selected in a second pass. Done inside the first loop, a partner outside the band
  // could be visited later and deselected again.
  for (TBaseClip* k : hit)
    if (k->LinkedClip()) k->LinkedClip()->SetSelected(true);
  Notify(nullptr);
}

void TTracksManager::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // From here on MouseMove stretches the band from this point, until MouseUp ends it with phase 1.
  FBanding = true;
  FBandStart = TPoint{X, Y};
  if (CanFocus()) SetFocus();
}

void TTracksManager::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (FBanding) UpdateSelectionRect(nullptr, FBandStart, TPoint{X, Y}, 0);
}

void TTracksManager::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  FBanding = false;
  UpdateSelectionRect(nullptr, FBandStart, TPoint{X, Y}, 1);
}

void TTracksManager::KeyDown(WORD& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // Key code 65 is the letter A. SelectAll touches clips only, so the gap and the row selection
  // are brought into line afterwards.
  if (Shift.Contains(ssCtrl) && Key == 65) {
    SelectAll();
    ClearGaps();
    ReselectActiveTrack();
  } else if (!Shift.Contains(ssCtrl) && Key == VK_DELETE) {
    // Both calls do nothing when they find nothing to work on, so Delete removes the selected
    // elements, the marked gap, or both.
    DeleteSelection();
    RemoveGap();
  }
}

bool TTracksManager::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (inherited::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // A negative delta scrolls down. The vertical bar has priority; the horizontal one moves only
  // when the rows fit the window's height.
  const WPARAM code = WheelDelta < 0 ? SB_LINEDOWN : SB_LINEUP;
  // One line step per wheel message, whatever its delta.
  if (VertScrollBar()->Range() > ClientHeight()) Perform(WM_VSCROLL, code, 0);
  else if (HorzScrollBar()->Range() > ClientWidth()) Perform(WM_HSCROLL, code, 0);
  return true;
}

// ---------------------------------------------------------------------------------------
// Auto-scroll: timer 0 for outside drags, timer 1 for gestures on clips; each has its flag.

void TTracksManager::StartAutoScroll(int Id) {
  // A timer that is already running is left alone, so this can be called on each mouse move
  // without restarting the 100 ms interval.
  if (Id < 0 || Id > 1 || FAutoScrollingTimer[Id] || !HandleAllocated()) return;
  FAutoScrollingTimer[Id] = true;
  SetTimer(FHandle, UINT_PTR(Id), 100, nullptr);
}

void TTracksManager::StopAutoScroll(int Id) {
  if (Id < 0 || Id > 1 || !FAutoScrollingTimer[Id]) return;
  FAutoScrollingTimer[Id] = false;
  if (HandleAllocated()) KillTimer(FHandle, UINT_PTR(Id));
}

// Only x counts. True means the pointer is beyond the left or right side and scrolling has
// started; the gesture then shows the no-drop cursor and does not move its ghosts or edges.
bool TTracksManager::CheckAutoScroll(const TPoint& Point) {
  if (Point.x >= 0 && Point.x < Width()) {
    StopAutoScroll(1);
    return false;
  }
  FScrollLeft = Point.x < 0;
  StartAutoScroll(1);
  return true;
}

void TTracksManager::WMTimer(TMessage& Message) {
  if (Message.WParam == 0) {
    AutoScrollStep();
    // Timer 0 ends itself once no drag is running, since a drag can finish outside this window.
    // Timer 1 is stopped by the gestures.
    if (!IsDragging()) StopAutoScroll(0);
  } else if (Message.WParam == 1) {
    AutoScrollStep();
  } else {
    DefaultHandler(&Message);
  }
}

void TTracksManager::AutoScrollStep() {
  const int range = HorzScrollBar()->Range();
  if (FScrollLeft) {
    if (ClientWidth() < range) Perform(WM_HSCROLL, SB_LINEUP, 0);
    return;
  }
  if (ClientWidth() < range) Perform(WM_HSCROLL, SB_LINEDOWN, 0);
  // When the right end of the range is in view, the rows and the ruler grow by 100 px, so a drag
  // can go on past the old end. With a client width of 800 and a scroll of 1200, this happens at a
  // range of 2000.
  if (ClientWidth() + ScrollX() >= HorzScrollBar()->Range()) {
    const int w = FVideoTrack->Width() + 100;
    HorzScrollBar()->SetRange(w);
    for (TControl* c : std::initializer_list<TControl*>{FVideoTrack, FAudioTrack1, FAudioTrack2, FRuler}) c->SetWidth(w);
  }
}

void TTracksManager::CMAutoScroll(TMessage& Message) {
  // LOWORD is unsigned, so the value goes through a signed 16-bit type to keep positions left of
  // the window negative: 65526 becomes -10.
  CheckAutoScroll(TPoint{int(int16_t(LOWORD(Message.LParam))), 0});
}

void TTracksManager::CMTransDragEnd(TMessage&) { StopAutoScroll(1); }

void TTracksManager::WMDropFiles(TMessage& Message) {
  DefaultHandler(&Message);
  // Frees the memory of the drop, and therefore comes after the default handling, which may still
  // need it.
  DragFinish(reinterpret_cast<HDROP>(Message.WParam));
}

// ---------------------------------------------------------------------------------------
// Ghosts and snapping.

void TTracksManager::ClearGhosts() {
  // Each ghost's area is repainted while its rectangle is still known.
  for (const auto& g : FGhosts) InvalidateAround(this, g->GetRect(), 1);
  FGhosts.clear();
}

// Tries the timeline start, then the clip edges, then the position line; the first hit wins. X is
// the pixel to snap to. Clip stays null for the start, for the position line and for a selected
// clip, and the drop time then comes from the pixel.
bool TTracksManager::FindSnapTarget(const TRect& Probe, int& X, TBaseClip*& Clip) {
  X = 0;
  Clip = nullptr;
  if (Empty(Probe)) return false;
  if (Meets(Probe, TRect{0, Probe.top, 10, Probe.bottom})) return true;
  for (TControl* child : FControls) {
    auto* c = dynamic_cast<TBaseClip*>(child);
    if (!c || !c->Visible()) continue;
    TBaseClip* l = c->LinkedClip();
    if (Meets(Probe, c->LeftEdgeRect())) {
      X = c->Left();
      // Partners may share a pixel and still differ by some ms. The earlier start is taken, here
      // as the later end is for a right edge, so the dropped clip clears both. Of 2000 and 1995 it
      // takes 1995.
      if (!c->Selected()) Clip = l && l->Left() == c->Left() && l->Position() < c->Position() ? l : c;
      return true;
    }
    if (Meets(Probe, c->RightEdgeRect())) {
      X = RightOf(c);
      if (!c->Selected()) Clip = l && RightOf(l) == RightOf(c) && l->End() > c->End() ? l : c;
      return true;
    }
  }
  if (Meets(Probe, TRect{FPositionX - 5, Probe.top, FPositionX + 5, Probe.bottom})) {
    X = FPositionX;
    return true;
  }
  return false;
}

void TTracksManager::MoveGhosts(int Dx) {
  if (FGhosts.empty()) return;
  // No ghost goes left of the timeline start.
  int m = INT32_MAX;
  // m is the distance of the leftmost ghost from the timeline start, scrolling included. With m =
  // 100, a Dx of -150 is cut to -100, so the whole group stops together.
  for (const auto& g : FGhosts) m = std::min(m, int(g->OrigRect().left) + ScrollX());
  if (Dx + m < 0) Dx = -m;
  bool snapped = false;
  // The first ghost that snaps corrects Dx for the whole group. The loop still goes on: later
  // ghosts are tested with the corrected Dx but no longer change it.
  for (const auto& g : FGhosts) {
    int snapDx = 0, snapX = 0;
    if (g->Snap(Dx, snapDx, snapX) && !snapped) {
      snapped = true;
      Dx = snapDx;
      // The old snap line's column is repainted before FSnapX is overwritten.
      InvalidateColumn(FSnapX);
      FSnapX = snapX;
    }
  }
  FSnapVisible = snapped;
  InvalidateColumn(FSnapX);
  for (const auto& g : FGhosts) {
    InvalidateAround(this, g->GetRect(), 1);
    g->OffsetBy(Dx);
    InvalidateAround(this, g->GetRect(), 1);
  }
}

// Where a ghost of this length lands: exactly on the edge of the clip it snapped to, else at
// the time of its pixel.
int64_t TTracksManager::SnappedPosition(const TDragClip* G, int64_t Length) const {
  const TBaseClip* s = G->SnapClip();
  const TRect r = G->GetRect();
  if (s) {
    // Pixels tell which edges touch, but the time comes from the clip itself, so no rounding gap
    // is left. A ghost of 1500 ms whose right edge meets a clip starting at 2000 lands at 500.
    if (s->Left() == r.left) return s->Position();
    if (RightOf(s) == r.left) return s->End();
    if (s->Left() == r.right) return s->Position() - Length;
    if (RightOf(s) == r.right) return s->End() - Length;
  }
  return Round(Extended(HorzScrollBar()->Position() + r.left) / (FMinorTickPixels * 5) * FMsPerMajorTick);
}

int64_t TTracksManager::GhostDropPosition(const TDragClip* G) const {
  // Never before the timeline start.
  return std::max<int64_t>(0, SnappedPosition(G, G->GhostDuration()));
}

// ---------------------------------------------------------------------------------------
// Dragging media or a transition in from the library.

bool TTracksManager::BeginDragFiles(const TPoint& Point, const std::vector<TDragAddFile>& Files) {
  FDragIsTransition = false;
  auto in = [&](TBaseTrack* r) {
    const RECT b = r->BoundsRect();
    return PtInRect(&b, POINT{Point.x, Point.y}) != FALSE;
  };
  if ((!in(FVideoTrack) && !in(FAudioTrack1) && !in(FAudioTrack2)) || Files.empty()) return false;
  // Kind 2 stands for both a video and an audio part. Looks for any video among the files, and
  // whether all of them are of kind 0.
  bool video = false, allVideo = true;
  for (const TDragAddFile& f : Files) {
    if (f.Kind == 2) {
      video = true;
      allVideo = false;
      break;
    }
    if (f.Kind == 0) video = true;
    else allVideo = false;
  }
  TBaseTrack* target = nullptr;
  if (video) {
    // Files of kind 0 only must enter over the video row. A mix, or a file of kind 2, may enter
    // over the video row or FAudioTrack1, but not over FAudioTrack2.
    if (allVideo ? !in(FVideoTrack) : in(FAudioTrack2)) return false;
    target = FAudioTrack1;
  } else if (in(FAudioTrack2)) {
    target = FAudioTrack2;
  } else if (in(FAudioTrack1)) {
    target = FAudioTrack1;
  } else {
    return false;
  }
  CreateFileGhosts(Files, target, Point);
  return true;
}

void TTracksManager::CreateFileGhosts(const std::vector<TDragAddFile>& Files, TBaseTrack* AudioTarget, const TPoint& Point) {
  for (const TDragAddFile& f : Files) {
    if (!f.Resource) continue;
    // Both ghosts of a kind 2 file share this id and the same left edge.
    const GUID id = FreshGuid();
    int x0 = Point.x;
    // Each file starts to the right of all ghosts so far, so files line up end to end. Entering at
    // 100 with a first file 200 px wide puts the second at 300.
    for (const auto& g : FGhosts) x0 = std::max(x0, int(g->GetRect().right));
    auto ghost = [&](uint8_t kind, TBaseTrack* row, int64_t ms) {
      const TRect r{x0, row->Top(), x0 + int(MsToPixels(ms)), row->Top() + row->Height()};
      FGhosts.emplace_back(Create<TDragClip>(this, id, kind, row, r, f));
    };
    if (f.Kind == 2 || f.Kind == 0) ghost(0, FVideoTrack, f.VideoMs);
    if (f.Kind == 2 || f.Kind == 1) ghost(1, AudioTarget, f.AudioMs);
  }
}

bool TTracksManager::BeginDragTransition(const TPoint& Point, const TDragAddFile& File) {
  ClearGhosts();
  FDragIsTransition = true;
  bool ok = false;
  const RECT rb = FVideoTrack->BoundsRect();
  if (PtInRect(&rb, POINT{Point.x, Point.y}))
    for (TBaseClip* c : FVideoTrack->Items()->List()) {
      const RECT cb = c->BoundsRect();
      if (!c->Visible() || !PtInRect(&cb, POINT{Point.x, Point.y})) continue;
      TDragAddFile f = File;
      // The transition is cut to the length of the clip under the pointer, so its ghost is not
      // longer than that clip.
      f.VideoMs = std::min(f.VideoMs, c->GetLength());
      const TRect r{Point.x, FVideoTrack->Top(), Point.x + int(MsToPixels(f.VideoMs)), FVideoTrack->Top() + FVideoTrack->Height()};
      FGhosts.emplace_back(Create<TDragClip>(this, FreshGuid(), uint8_t(2), FVideoTrack, r, f));
      ok = true;
      break;
    }
  OutputDebugStringW(L"InSertPtInVideoClip(AInsertPos)");
  return ok;
}

void TTracksManager::AlignTransitionGhost(TBaseClip* Clip) {
  if (FGhosts.empty() || !Clip) return;
  TDragClip* g = FGhosts[0].get();
  TRect r = g->GetRect();
  InvalidateAround(this, r, 1);
  const int w = r.right - r.left;
  // Keeps the ghost's width and puts its right edge on the clip's end: a 60 px ghost on a clip
  // ending at 500 covers 440 to 500.
  r.right = RightOf(Clip);
  r.left = r.right - w;
  g->SetRect(r);
  InvalidateAround(this, r, 1);
}

// Handles entering, moving and leaving for drags from outside. OnDragQuery is asked once per entry
// and its answer is kept in FDragAccept, which later moves and leaves hand back without asking
// again.
void TTracksManager::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  inherited::DragOver(Source, X, Y, State, Accept);
  const RECT cr = ClientRect();
  const bool inside = PtInRect(&cr, POINT{X, Y}) != FALSE;
  if (State == dsDragLeave && !IsDragging() && FInsideDrag) {
    // The drag ended without a drop here (cancelled or refused): nothing may stay shown.
    FInsideDrag = false;
    FDropValid = false;
    FSnapVisible = false;
    StopAutoScroll(0);
    ClearGhosts();
    Invalidate();
    return;
  }
  if (!IsDragging() || Source == this) return;
  if (State == dsDragLeave) {
    // Moving from a row onto a clip leaves one child for another: only leaving the area's
    // client rectangle is a leave (the ghosts stay, the owner is not asked again).
    Accept = FDragAccept;
    if (inside) return;
    // Leaving within 50 px of the left or right side, or beyond it, starts scrolling that way.
    // Coming back in, dropping or ending the drag stops it.
    if (X < 50) {
      FScrollLeft = true;
      StartAutoScroll(0);
    } else if (X > Width() - 50) {
      FScrollLeft = false;
      StartAutoScroll(0);
    }
    FSnapVisible = false;
    FDropValid = false;
    FInsideDrag = false;
    Invalidate();
    return;
  }
  if (!inside) return;
  if (State == dsDragEnter && !FInsideDrag) {
    FInsideDrag = true;
    StopAutoScroll(0);
    // Old ghosts go before OnDragQuery is asked, so that ghosts created for this entry start from
    // an empty list. CreateFileGhosts would otherwise line up behind the old ones.
    ClearGhosts();
    FDragEntry = TPoint{X, Y};
    if (OnDragQuery) OnDragQuery(Source, X, Y, FDragAccept);
    Accept = FDragAccept;
    return;
  }
  FInsideDrag = true;
  Accept = FDragAccept;
  if (FDragIsTransition) {
    TBaseClip* clip = nullptr;
    for (TBaseClip* c : FVideoTrack->Items()->List()) {
      const RECT b = c->BoundsRect();
      if (c->Visible() && PtInRect(&b, POINT{X, Y})) clip = c;
    }
    FDropValid = clip != nullptr;
    if (clip) AlignTransitionGhost(clip);
  } else {
    FDropValid = true;
    // The offset is counted from the entry point, not from the last move, so snapping and clamping
    // errors do not add up.
    MoveGhosts(X - FDragEntry.x);
  }
}

void TTracksManager::DragDrop(TObject* Source, int X, int Y) {
  inherited::DragDrop(Source, X, Y);
  FDropValid = false;
  FInsideDrag = false;
  StopAutoScroll(0);
  // The drop reads its data from the ghosts, so they are cleared only afterwards.
  if (FDragIsTransition) DropTransition(X, Y);
  else DropFiles();
  ClearGhosts();
  FSnapVisible = false;
  Invalidate();
}

void TTracksManager::DropFiles() {
  const int64_t p = GetPosition();
  TTracksManagerGroup group(this);
  BeginChange(p);
  auto end = ScopeExit([&] { EndChange(p); });
  std::vector<TClipInfo> infos;
  for (const auto& g : FGhosts) {
    if (g->FileKind() == 2 && g->Track() != FVideoTrack) continue;  // the batch makes the partner
    TClipInfo info;
    info.ClipType = g->FileKind();
    info.TrackKind = g->Track() ? g->Track()->TrackKind() : 0;
    info.SourceName = g->FileName();
    info.SourceDuration = g->GhostDuration();
    // Comes from the snapped ghost, so the new clip lands exactly on the edge it was shown
    // against.
    info.Position = GhostDropPosition(g.get());
    info.InPoint = 0;
    info.OutPoint = g->GhostDuration();
    info.Resource = TIntf<IInterface>(g->Resource());
    infos.push_back(info);
  }
  // Leaving here still closes the bracket, through the ScopeExit above.
  if (infos.empty()) return;
  std::vector<TBaseClip*> clips;
  if (!RunCommand(Create<TBatchAddClipListCommand>(this, infos), [&](TBatchAddClipListCommand* c) { clips = c->Clips(); }))
    return;
  // The audio ghost of a kind 2 file was skipped above, so infos counts files. A single file with
  // both parts passes 1, as PlaceAdded expects.
  PlaceAdded(clips, infos.size());
}

void TTracksManager::DropTransition(int X, int Y) {
  TTracksManagerGroup group(this);
  if (FGhosts.empty()) return;
  TVideoClip* v = nullptr;
  for (TBaseClip* c : FVideoTrack->Items()->List()) {
    const RECT b = c->BoundsRect();
    if (c->Visible() && PtInRect(&b, POINT{X, Y})) v = dynamic_cast<TVideoClip*>(c);
  }
  if (!v) return;
  ClearSelection();
  // Replaces the clip's transition. Transition() is read again after the add command, because the
  // new one is a different object, or null if none was added.
  if (v->Transition()) RunCommand(Create<TDelTransCommands>(v->Transition()));
  RunCommand(Create<TAddTransCommands>(v, StringToAnsi(FGhosts[0]->FileName()), FGhosts[0]->Resource()));
  if (v->Transition()) v->Transition()->SetSelected(true);
  if (CanFocus()) SetFocus();
}

// ---------------------------------------------------------------------------------------
// Moving clips.

void TTracksManager::ClipDragEvent(TBaseClip*, TBaseTrack*, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase) {
  // Phase 0 creates the ghosts, phase 1 moves them, and any other phase is the release.
  if (Phase == 0) {
    ClearGaps();
    CreateMoveGhosts();
    return;
  }
  if (Phase == 1) {
    if (CheckAutoScroll(Point)) {
      ::SetCursor(GetCursorHandle(TCursor(NoDropCursor)));
      // While the pointer is outside, the drop is invalid, so releasing there moves nothing.
      SetDropValid(false);
    } else {
      FDropValid = true;
      MoveGhosts(Point.x - StartPoint.x);
    }
    return;
  }
  // Released at the x where it began: this was a click, so nothing is moved.
  if (Point.x == StartPoint.x) {
    ClearGhosts();
    Invalidate();
    return;
  }
  StopAutoScroll(1);
  FSnapVisible = false;
  InvalidateColumn(FSnapX);
  // Must run before ClearGhosts, since the new positions are read from the ghosts.
  if (FDropValid) CommitMove();
  ClearGhosts();
  Invalidate();
}

void TTracksManager::CreateMoveGhosts() {
  ClearGhosts();
  std::vector<TControl*> sel;
  GetSelection(sel);
  for (TControl* c : sel)
    if (auto* k = dynamic_cast<TBaseClip*>(c)) FGhosts.emplace_back(Create<TDragClip>(this, k));
}

int64_t TTracksManager::SnappedClipPosition(const TDragClip* G) const {
  return SnappedPosition(G, G->Clip() ? G->Clip()->GetLength() : 0);
}

// One shift in ms for all dragged clips, which keeps their distances. A snapped video clip
// decides; a snapped audio clip counts only if no video clip snapped; otherwise the first ghost's
// pixel is used. Needs at least one ghost.
int64_t TTracksManager::MoveDelta() const {
  bool snapped = false;
  int64_t d = 0;
  for (const auto& g : FGhosts) {
    if (!g->SnapClip() || !g->Clip()) continue;
    // A clip at 3000 whose ghost snapped to 5000 gives a shift of 2000 for the whole group.
    d = SnappedClipPosition(g.get()) - g->Clip()->Position();
    snapped = true;
    if (IsVideo(g->Clip())) break;
  }
  if (snapped) return d;
  const TDragClip* g = FGhosts[0].get();
  return Round(Extended(g->GetRect().left + HorzScrollBar()->Position()) * FMsPerMajorTick / (FMinorTickPixels * 5)) -
         (g->Clip() ? g->Clip()->Position() : 0);
}

void TTracksManager::CommitMove() {
  if (FGhosts.empty()) return;
  const int64_t p = GetPosition();
  std::vector<TBaseClip*> moved;
  {
    TTracksManagerGroup group(this);
    BeginChange(p);
    auto end = ScopeExit([&] { EndChange(p); });
    const int64_t d = MoveDelta();
    auto ghostOf = [&](const TBaseClip* c) -> const TDragClip* {
      for (const auto& g : FGhosts)
        if (g->Clip() == c) return g.get();
      return nullptr;
    };
    for (const auto& g : FGhosts) {
      TBaseClip* c = g->Clip();
      if (!c || Empty(g->GetRect())) continue;
      if (IsAudio(c)) {
        // An audio clip moves with its video clip when that one is dragged too; a partner
        // left out of the ghosts does not hold it back.
        bool column = false;
        for (const auto& o : FGhosts)
          if (o->Clip() && IsVideo(o->Clip()) && o->GetRect().left == g->GetRect().left) column = true;
        // FollowMove brings these audio clips along when their video clip is moved, so moving them
        // here too would shift them twice.
        if (column || (c->LinkedClip() && ghostOf(c->LinkedClip()))) continue;
      }
      if (std::find(moved.begin(), moved.end(), c) != moved.end()) continue;
      const int64_t old = c->Position();
      if (RunCommand(Create<TMoveClipCommands>(g->Track(), c, old, old + d))) {
        moved.push_back(c);
        // Passes the position read after the command, so the followers go by where the clip really
        // landed.
        FollowMove(g.get(), old, c->Position(), moved);
      }
    }
    // Selected clips are spared, and the dragged clips are the selected ones, so they do not cut
    // each other. It runs once all of them are in place.
    ApplyOverwrite(moved, false);
  }
  ClearGhosts();
}

void TTracksManager::FollowMove(const TDragClip* G, int64_t Old, int64_t New, std::vector<TBaseClip*>& Moved) {
  TBaseClip* v = G->Clip();
  // The partner keeps its offset, also when an audio clip was dragged without its video.
  TBaseClip* l = v ? v->LinkedClip() : nullptr;
  // Uses the distance really moved: if a video clip went from 2000 to 5000, a partner at 2100 goes
  // to 5100. Clips already in Moved are not moved again.
  if (l && std::find(Moved.begin(), Moved.end(), l) == Moved.end() &&
      RunCommand(Create<TMoveClipCommands>(l->Track(), l, l->Position(), l->Position() + (New - Old))))
    Moved.push_back(l);
  if (!IsVideo(v)) return;
  // Dragged audio clips shown in the same pixel column go with the video clip even without a link.
  // They are set to its new start exactly, not shifted.
  for (const auto& g : FGhosts) {
    TBaseClip* a = g->Clip();
    if (g.get() == G || !IsAudio(a) || a == l || g->GetRect().left != G->GetRect().left) continue;
    if (std::find(Moved.begin(), Moved.end(), a) != Moved.end()) continue;
    if (RunCommand(Create<TMoveClipCommands>(a->Track(), a, a->Position(), New))) Moved.push_back(a);
  }
}

// ---------------------------------------------------------------------------------------
// Trimming an edge.

TTrimLimits TTracksManager::ClipOutLimits(TBaseClip* C) {
  TTrimLimits t;
  const int right = RightOf(C);
  // The nearest visible clip to the right on the same row bounds the edge; without one, the end of
  // the row does.
  const TBaseClip* n = nullptr;
  for (TBaseClip* o : C->Track()->Items()->List())
    if (o != C && o->Visible() && o->Left() >= right && (!n || o->Left() < n->Left())) n = o;
  const int bound = n ? n->Left() : C->Track()->Left() + C->Track()->Width();
  const int64_t boundMs = n ? n->Position() : PixelsToMs(C->Track()->Width());
  const int gapPx = bound - right;
  const int64_t gapMs = boundMs - C->End();
  const int64_t mediaMs = C->GetSourceDuration() - C->OutPoint();
  const int mediaPx = int(MsToPixels(mediaMs));
  // The tighter of free space and unused media wins. With a source of 10000, an out point at 6000
  // and 2500 ms free, 4000 would be left but the limit is 2500. Px and ms come from the same
  // bound, because CommitTrim swaps one for the other.
  if (gapPx < mediaPx) {
    t.MaxPx = gapPx;
    t.MaxMs = gapMs;
  } else {
    t.MaxPx = mediaPx;
    t.MaxMs = mediaMs;
  }
  // A clip shorter than 2 px cannot shrink further: the limits never turn positive.
  t.MinPx = std::min(0, 2 - int(MsToPixels(C->GetLength())));
  // At least 2 px of the clip remain: if 2 px are 40 ms, a clip of 5000 ms can lose 4960.
  t.MinMs = std::min<int64_t>(0, -(C->GetLength() - PixelsToMs(2)));
  return t;
}

TTrimLimits TTracksManager::ClipInLimits(TBaseClip* C) {
  TTrimLimits t;
  const TBaseClip* q = nullptr;
  for (TBaseClip* o : C->Track()->Items()->List())
    if (o != C && o->Visible() && RightOf(o) <= C->Left() && (!q || RightOf(o) > RightOf(q))) q = o;
  // Without a clip to the left the bound is the timeline start, which lies at -ScrollX() in window
  // pixels.
  const int bound = q ? RightOf(q) : -ScrollX();
  const int64_t boundMs = q ? q->End() : 0;
  const int gapPx = bound - C->Left();
  const int64_t gapMs = boundMs - C->Position();
  const int e = -int(MsToPixels(C->InPoint()));
  // Both values are normally zero or negative, so the one nearer zero is tighter: with 50 px of
  // free space and 80 px of trimmed-off start, the limit is -50.
  if (gapPx < e) {
    t.MinPx = e;
    t.MinMs = -C->InPoint();
  } else {
    t.MinPx = gapPx;
    t.MinMs = gapMs;
  }
  t.MaxPx = std::max(0, int(MsToPixels(C->GetLength())) - 2);
  t.MaxMs = std::max<int64_t>(0, C->GetLength() - PixelsToMs(2));
  return t;
}

TTrimLimits TTracksManager::GetTrimLimits(TBaseClip* C, bool IsLeft) {
  TTrimLimits t = IsLeft ? ClipInLimits(C) : ClipOutLimits(C);
  if (TBaseClip* k = C->LinkedClip(); k && k->Track()) {
    const TTrimLimits o = IsLeft ? ClipInLimits(k) : ClipOutLimits(k);
    // The partner is trimmed along, so the narrower range of the two holds. The ms limit is
    // narrowed together with the px limit.
    if (o.MinPx >= t.MinPx) {
      t.MinPx = o.MinPx;
      t.MinMs = std::max(t.MinMs, o.MinMs);
    }
    if (t.MaxPx >= o.MaxPx) {
      t.MaxPx = o.MaxPx;
      t.MaxMs = std::min(t.MaxMs, o.MaxMs);
    }
  }
  return t;
}

// While an edge is dragged the engine clip is opened to its whole media, so that frames beyond the
// present edge can be shown. Closing puts back the control's own points, which opening does not
// change. Audio clips, clips without a row and a missing service need nothing and count as
// success.
bool TTracksManager::OpenClipForTrim(TBaseClip* C, bool IsLeft, bool Open) {
  ITLService* s = Service();
  if (!s || !IsVideo(C) || !C->Track()) return true;
  int64_t actual = 0;
  auto apply = [&]() {
    if (!IsLeft) return s->SetClipTrim(C->EngineClip(), false, Open ? C->GetSourceDuration() : C->OutPoint(), actual);
    if (!s->SetClipTrim(C->EngineClip(), true, Open ? 0 : C->InPoint(), actual)) return false;
    // Opening the start brings back InPoint ms in front, so the clip is moved left by as much and
    // its frames keep their times: position 5000 with an in point of 2000 goes to 3000.
    return s->MoveClip(C->EngineClip(), C->Track()->EngineTrack(), Open ? C->Position() - C->InPoint() : C->Position(),
                       actual, true);
  };
  if (apply()) return true;
  if (Open) return false;
  // The engine must not keep the opened clip (an export would hold the untrimmed media):
  // one more try, then the control takes what the engine really holds.
  if (apply()) return true;
  C->ReloadFromEngine();
  Relayout();
  return false;
}

void TTracksManager::ClearTrimRects() {
  for (const TRect& r : FTrimRects) InvalidateAround(this, r, 3);
  FTrimRects.clear();
}

bool TTracksManager::FindTrimSnapTarget(const TRect& Probe, int& X, TBaseClip*& Clip) {
  X = 0;
  Clip = nullptr;
  if (Empty(Probe)) return false;
  for (TControl* child : FControls) {
    auto* c = dynamic_cast<TBaseClip*>(child);
    if (!c || !c->Visible()) continue;
    if (Meets(Probe, c->LeftEdgeRect())) {
      // Selected clips are no targets here, unlike in FindSnapTarget, and the position line is
      // left out because it follows the edge being trimmed.
      if (c->Selected()) continue;
      X = c->Left();
      Clip = c;
      return true;
    }
    if (Meets(Probe, c->RightEdgeRect())) {
      if (c->Selected()) continue;
      X = RightOf(c);
      Clip = c;
      return true;
    }
  }
  if (Meets(Probe, TRect{0, Probe.top, 10, Probe.bottom})) return true;
  return false;
}

void TTracksManager::SnapTrimEdge(TBaseClip* C, int& Delta, bool IsLeft) {
  const int h = ClientHeight();
  auto probe = [&](const TBaseClip* k) {
    if (!k) return TRect{};
    // The probe is a column one pixel wide at the moved edge, over the full height, so clips on
    // any row can be hit.
    const int x = (IsLeft ? k->Left() : RightOf(k)) + Delta;
    return IsLeft ? TRect{x, 0, x + 1, h} : TRect{x - 1, 0, x, h};
  };
  const TBaseClip* partner = C->LinkedClip();
  for (const TBaseClip* k : {static_cast<const TBaseClip*>(C), partner}) {
    int x = 0;
    TBaseClip* hit = nullptr;
    // Tries the clip first, then its partner. The timeline start comes back without a clip and
    // therefore does not snap.
    if (!k || !FindTrimSnapTarget(probe(k), x, hit) || !hit) continue;
    SetSnapLine(x, true);
    // Delta becomes the distance to the line found: an edge at 400 and a line at 452 give 52. It
    // holds for clip and partner alike.
    Delta = x - (IsLeft ? k->Left() : RightOf(k));
    return;
  }
  FSnapVisible = false;
  InvalidateColumn(FSnapX);
}

void TTracksManager::UpdateTrimRects(TBaseClip* C, int Delta, bool IsLeft) {
  ClearTrimRects();
  SnapTrimEdge(C, Delta, IsLeft);
  // Clamped after snapping, so a snap cannot carry the edge past the limits.
  Delta = std::max(Delta, FTrimLimits.MinPx);
  Delta = std::min(Delta, FTrimLimits.MaxPx);
  // The order matters: FTrimRects[0] belongs to the trimmed clip and [1] to its partner, and
  // CommitTrim relies on that.
  for (const TBaseClip* k : {static_cast<const TBaseClip*>(C), static_cast<const TBaseClip*>(C->LinkedClip())}) {
    if (!k) continue;
    TRect r = k->BoundsRect();
    if (IsLeft) r.left += Delta;
    else r.right += Delta;
    FTrimRects.push_back(r);
    InvalidateAround(this, r, 2);
  }
}

// Phase 0 opens the clip and fixes the limits, phase 1 follows the mouse, and any other phase
// closes the clip and commits. No command is sent before the release; until then only rectangles
// and the preview change.
void TTracksManager::ClipTrimEvent(TBaseClip* Clip, int Delta, bool IsLeft, uint8_t Phase) {
  if (Phase == 0) {
    FTrimming = true;
    FTrimValid = false;
    ClearGaps();
    FTrimClip = Clip;
    FTrimIsLeft = IsLeft;
    if (!Clip) return;
    if (OnPreviewChange) OnPreviewChange(0, 0);
    SelectOnly(Clip->Track(), Clip, Clip->LinkedClip());
    // The limits are taken once, at the start, and hold for the whole gesture.
    FTrimLimits = GetTrimLimits(Clip, IsLeft);
    OpenClipForTrim(Clip, IsLeft, true);
    if (OnPreviewChange) OnPreviewChange(1, GetPosition());
    return;
  }
  // A trim that was cancelled (its capture went) ignores the rest of the gesture.
  if (!FTrimming || Clip != FTrimClip || !Clip) return;
  if (Phase == 1) {
    const int x = Delta + (IsLeft ? Clip->Left() : RightOf(Clip));
    if (CheckAutoScroll(TPoint{x, 0})) {
      // A release out here finds FTrimValid false and leaves the clip untrimmed.
      SetTrimValid(false);
      ::SetCursor(GetCursorHandle(TCursor(NoDropCursor)));
      return;
    }
    SetTrimValid(true);
    UpdateTrimRects(Clip, Delta, IsLeft);
    const TRect& r = FTrimRects[0];
    SetPositionLine(IsLeft ? r.left + 1 : r.right);
    const int64_t t = PixelsToMs(int64_t(FPositionX) + ScrollX());
    FTrimming = false;  // the ruler follows the edge
    if (FRuler) FRuler->SetPosition(t);
    FTrimming = true;
    SetPositionLine(IsLeft ? r.left + 1 : r.right);
    if (OnPositionDrag) OnPositionDrag(1, t);
    return;
  }
  // Cleared first, so that a capture change during the release no longer cancels the trim.
  FTrimming = false;
  FTrimClip = nullptr;
  // The engine gets the untrimmed-edge state back before CommitTrim, so the command starts from
  // the same points the control holds.
  OpenClipForTrim(Clip, IsLeft, false);
  StopAutoScroll(1);
  FSnapVisible = false;
  InvalidateColumn(FSnapX);
  if (FTrimValid) {
    CommitTrim(Clip, IsLeft);
  } else {
    if (CanFocus()) SetFocus();
    if (OnPositionDrag) OnPositionDrag(1, GetPosition());
  }
  FTrimValid = false;
  ClearTrimRects();
  Invalidate();
}

// Ends the gesture without a command. The clip and side were stored at phase 0 because no event
// arguments reach this method.
void TTracksManager::CancelTrim() {
  TBaseClip* clip = FTrimClip;
  FTrimming = false;
  FTrimClip = nullptr;
  if (clip) OpenClipForTrim(clip, FTrimIsLeft, false);
  StopAutoScroll(1);
  FSnapVisible = false;
  FTrimValid = false;
  ClearTrimRects();
  Invalidate();
  if (OnPositionDrag) OnPositionDrag(1, GetPosition());
}

void TTracksManager::WMCaptureChanged2(TMessage& Message) {
  DefaultHandler(&Message);
  // The toolkit may let capture go before the mouse-up reaches the clip: decide later.
  if (FTrimming && HandleAllocated()) PostMessageW(FHandle, TLM_TRIMCHECK, 0, 0);
}

void TTracksManager::CMTrimCheck(TMessage&) {
  // If the mouse-up came in the meantime FTrimming is already false; if this window holds the
  // capture again the trim goes on.
  if (FTrimming && GetCapture() != FHandle) CancelTrim();
}

void TTracksManager::CommitTrim(TBaseClip* C, bool IsLeft) {
  const int64_t p = GetPosition();
  TTracksManagerGroup group(this);
  BeginChange(p);
  auto end = ScopeExit([&] { EndChange(p); });
  // Turns the drawn edge into a change in ms. At a limit the exact ms value is used: if the limit
  // is 50 px and 2013 ms, the clip closes up fully even where 50 px would convert to 2000.
  // Otherwise the edge's pixel is converted.
  auto msFor = [&](const TBaseClip* k, const TRect& r) {
    if (IsLeft) {
      const int d = r.left - k->Left();
      if (d == FTrimLimits.MinPx) return FTrimLimits.MinMs;
      if (d == FTrimLimits.MaxPx) return FTrimLimits.MaxMs;
      return PixelsToMs(int64_t(r.left) + ScrollX()) - k->Position();
    }
    const int d = r.right - RightOf(k);
    if (d == FTrimLimits.MinPx) return FTrimLimits.MinMs;
    if (d == FTrimLimits.MaxPx) return FTrimLimits.MaxMs;
    return PixelsToMs(int64_t(r.right) + ScrollX()) - k->End();
  };
  if (FTrimRects.size() == 1) {
    const TRect r = FTrimRects[0];
    if (Empty(r)) return;
    RunCommand(Create<TTrimClipCommands>(C, msFor(C, r), IsLeft, uint8_t(1)));
    return;
  }
  if (FTrimRects.size() < 2 || !C->LinkedClip()) return;
  TBaseClip* v = IsVideo(C) ? C : C->LinkedClip();
  TBaseClip* a = v == C ? C->LinkedClip() : C;
  const TRect r = v == C ? FTrimRects[0] : FTrimRects[1];
  // The edge is where it was, so no trim command is sent for the pair.
  if (IsLeft ? r.left == v->Left() : r.right == RightOf(v)) return;
  // Kept to measure the real change: if the out point was 6000, +1000 was asked for and the engine
  // made it 6960, the audio clip gets +960.
  const int64_t old = IsLeft ? v->InPoint() : v->OutPoint();
  RunCommand(Create<TTrimClipCommands>(v, msFor(v, r), IsLeft, uint8_t(1)));
  // The audio clip follows what the engine actually did to the video clip.
  RunCommand(Create<TTrimClipCommands>(a, (IsLeft ? v->InPoint() : v->OutPoint()) - old, IsLeft, uint8_t(0)));
}

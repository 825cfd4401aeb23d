/*
 * Keeps three rows of clip controls in step with the engine's tracks, places and paints them under
 * one ruler, and joins that area with a head panel into the published timeline control. Controls
 * are built from the service's clips and transitions on a rebuild; placing them goes through one
 * relayout, which a nesting lock can hold back until a batch of edits is done. The scale is two
 * numbers taken from the ruler, and both the time conversions and the layout read them, so a zoom
 * has to update them before clips are placed again. Painting runs by hand in a fixed order:
 * background, child controls, then overlays.
 */
#include "TimeLineControl.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "Commands.h"
#include "GDIPAPI.h"
#include "GDIPOBJ.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "ControlProps.h"
#include "sysutils.h"

RW_REGISTER(TTracksManager) {
  b.message(WM_PAINT, &TTracksManager::WMPaint2);
  b.message(WM_PRINTCLIENT, &TTracksManager::WMPrintClient2);
  b.message(WM_HSCROLL, &TTracksManager::WMHScroll2);
  b.message(TLM_RELAYOUT, &TTracksManager::CMRelayout);
  b.message(CM_SKINCHANGED, &TTracksManager::CMSkinChanged);
  b.message(WM_TIMER, &TTracksManager::WMTimer);
  b.message(WM_DROPFILES, &TTracksManager::WMDropFiles);
  b.message(TLM_AUTOSCROLL, &TTracksManager::CMAutoScroll);
  b.message(TLM_TRANSDRAGEND, &TTracksManager::CMTransDragEnd);
  b.message(WM_CAPTURECHANGED, &TTracksManager::WMCaptureChanged2);
  b.message(TLM_TRIMCHECK, &TTracksManager::CMTrimCheck);
}

namespace {
// Rows are widened when content comes this close to their end.
constexpr int ExtendMargin = 110;

// Edges are half-open, so rectangles that only touch do not intersect: a clip spanning 0..100 is
// skipped when the area to paint starts at 100.
bool Intersects(const RECT& A, const RECT& B) {
  return A.left < B.right && B.left < A.right && A.top < B.bottom && B.top < A.bottom;
}

// LineTo leaves out its end point, so Bottom itself is not drawn. The old pen goes back before
// DeleteObject because a pen still selected into a DC must not be deleted.
void VerticalLine(HDC DC, int X, int Top, int Bottom, COLORREF Color) {
  HPEN pen = CreatePen(PS_SOLID, 1, Color);
  HGDIOBJ old = SelectObject(DC, pen);
  MoveToEx(DC, X, Top, nullptr);
  LineTo(DC, X, Bottom);
  SelectObject(DC, old);
  DeleteObject(pen);
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Creation and destruction.

void TTracksManager::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  SetName(L"TracksManager");
  FScrollBar = Create<TNCScrollBar>(this, nullptr);
  HorzScrollBar()->SetTracking(true);
  SetDoubleBuffered(true);
  SetAutoScroll(true);
  FRuler = Create<TTimeRuler>(this);
  FRuler->OnPositionChange = Bind(this, &TTracksManager::PositionChanged);
  FRuler->OnScaleChange = Bind(this, &TTracksManager::ScaleChanged);
  FRuler->SetParent(this);
  FRuler->SetBounds(0, 0, 800, 27);
  // MsToPixels and PixelsToMs divide by these two, so they are copied from the ruler here instead
  // of waiting for its first OnScaleChange.
  FMsPerMajorTick = FRuler->MsPerMajorTick();
  FMinorTickPixels = FRuler->MinorTickPixels();
  // Needs the ruler created and placed already, since the rows are stacked from its lower edge.
  CreateTracks();
  LoadSkinParts();
}

// The engine is asked by kind and index, (0,0) for video and (1,0) and (1,1) for audio, while the
// row controls count 0, 1, 2. Without a service the rows get a null engine track, which
// SetTLService fills in later.
void TTracksManager::CreateTracks() {
  TIntf<IInterface> tracks[3];
  if (FService) {
    FService->GetTrack(0, 0, tracks[0]);
    FService->GetTrack(1, 0, tracks[1]);
    FService->GetTrack(1, 1, tracks[2]);
  }
  FVideoTrack = Create<TBaseTrack>(this, uint8_t(0), tracks[0].Get());
  FAudioTrack1 = Create<TBaseTrack>(this, uint8_t(1), tracks[1].Get());
  FAudioTrack2 = Create<TBaseTrack>(this, uint8_t(2), tracks[2].Get());
  const int top = FRuler->Top() + FRuler->Height();
  FVideoTrack->SetBounds(0, top, 800, VideoRowHeight);
  FAudioTrack1->SetBounds(0, top + VideoRowHeight, 800, AudioRowHeight);
  FAudioTrack2->SetBounds(0, top + VideoRowHeight + AudioRowHeight, 800, AudioRowHeight);
  for (TBaseTrack* t : {FVideoTrack, FAudioTrack1, FAudioTrack2}) BindTrack(t);
}

void TTracksManager::BindTrack(TBaseTrack* Track) {
  Track->OnClipSelect = Bind(this, &TTracksManager::TrackClick);
  Track->OnAreaDrag = Bind(this, &TTracksManager::UpdateSelectionRect);
  Track->OnClipTrim = Bind(this, &TTracksManager::ClipTrimEvent);
  Track->OnGapClick = Bind(this, &TTracksManager::GapSelected);
  Track->OnClipMove = Bind(this, &TTracksManager::ClipDragEvent);
}

void TTracksManager::Destroy() {
  // Clipboard clips are owned by the manager but are not on the timeline, so the teardown of the
  // child controls would not reach them.
  for (TBaseClip* c : FClipboard) FreeClipControl(c);
  FClipboard.clear();
  FTrimRects.clear();
  FGhosts.clear();
  // A kept transition that has a parent again is on the timeline and goes with the child controls;
  // freeing it here too would free it twice.
  for (TTransClip* t : FDetachedTransitions)
    if (!t->Parent()) Free(t);
  FDetachedTransitions.clear();
  // The clips go with the area's children; the rows first, so no clip sees a dying row.
  for (TBaseTrack** row : {&FVideoTrack, &FAudioTrack1, &FAudioTrack2}) {
    if (!*row) continue;  // a creation that failed half-way
    for (TBaseClip* c : (*row)->Items()->List()) c->SetTrack(nullptr);
    FreeAndNil(*row);
  }
  FService.Reset();
  FreeAndNil(FScrollBar);
  inherited::Destroy();
}

void TTracksManager::CreateWnd() {
  inherited::CreateWnd();
  // The hook belongs to the window, and a control's window can be created more than once, so it is
  // set at each creation.
  if (FScrollBar) FScrollBar->HookControl(this, true);
}

void TTracksManager::Loaded() {
  inherited::Loaded();
  LoadSkinParts();
}

void TTracksManager::CMSkinChanged(TMessage& Message) {
  DefaultHandler(&Message);
  LoadSkinParts();
}

void TTracksManager::Resize() {
  inherited::Resize();
  // Only a window wider than the ruler changes anything. A ruler that is already wider covers a
  // scrollable range, and shrinking it to the window would cut that range off.
  if (!FRuler || FRuler->Width() >= ClientWidth()) return;
  const int w = ClientWidth();
  FRuler->SetBounds(0, 0, w, 26);
  int top = FRuler->Top() + FRuler->Height();
  const int heights[3] = {VideoRowHeight, AudioRowHeight, AudioRowHeight};
  TBaseTrack* rows[3] = {FVideoTrack, FAudioTrack1, FAudioTrack2};
  for (int i = 0; i < 3; ++i) {
    if (!rows[i]) continue;
    rows[i]->SetBounds(rows[i]->Left(), top, w, heights[i]);
    top += heights[i];
  }
}

// ---------------------------------------------------------------------------------------
// Service and whole-project operations.

void TTracksManager::SetTLService(ITLService* Value) {
  // Null is ignored, so a service once set can be replaced but stays until Destroy. Only the rows'
  // engine tracks change here; the clip controls are renewed by RebuildFromService.
  if (!Value) return;
  FService = TIntf<ITLService>(Value);
  TIntf<IInterface> t;
  FService->GetTrack(0, 0, t);
  FVideoTrack->SetEngineTrack(t.Get());
  FService->GetTrack(1, 0, t);
  FAudioTrack1->SetEngineTrack(t.Get());
  FService->GetTrack(1, 1, t);
  FAudioTrack2->SetEngineTrack(t.Get());
}

TBaseTrack* TTracksManager::TrackOfKind(int Kind) const {
  switch (Kind) {
    case 0: return FVideoTrack;
    case 1: return FAudioTrack1;
    case 2: return FAudioTrack2;
    default: return nullptr;
  }
}

// The transition is a control of its own that the clip only points to, so it is fetched and freed
// while the clip still exists. The row's list is not touched: callers must take the clip out of it
// themselves.
void TTracksManager::FreeClipControl(TBaseClip* Clip) {
  if (auto* v = dynamic_cast<TVideoClip*>(Clip))
    if (TTransClip* t = v->Transition()) {
      t->SetParent(nullptr);
      Free(t);
    }
  Clip->SetParent(nullptr);
  Free(Clip);
}

void TTracksManager::FreeRowControls() {
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2}) {
    // Works on a copy with the row's list already emptied, so the row never lists a control that
    // is being freed.
    const std::vector<TBaseClip*> items = row->Items()->List();
    row->Items()->Clear();
    for (TBaseClip* c : items) FreeClipControl(c);
  }
}

// Throws away the controls and builds them again from the engine. The order matters: transitions
// need their host clips in place, and links need both the video and the audio row filled. Without
// a service it just empties the rows, and it still returns true.
bool TTracksManager::RebuildFromService(int) {
  BeginLayoutUpdate();
  {
    auto layout = ScopeExit([this] { EndLayoutUpdate(); });
    FreeRowControls();
    FDroppedTransitions = 0;
    if (FService) {
      SetTLService(FService.Get());
      for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2}) {
        int count = 0;
        if (!FService->GetClipCount(row->EngineTrack(), count)) continue;
        for (int i = 0; i < count; ++i) {
          TIntf<IInterface> clip;
          TClipInfo info;
          if (!FService->GetClip(row->EngineTrack(), i, clip) || !clip) continue;
          if (!FService->GetClipInfo(row->EngineTrack(), clip.Get(), info)) continue;
          // The low byte of ClipType holds the kind. Kinds 0 and 1 become clips here; kind 2, for
          // example 0x102 & 0xFF, is a transition and waits for AttachLoadedTransitions.
          const int type = info.ClipType & 0xFF;
          if (type != 0 && type != 1) continue;
          // The command is used for its work alone: it is executed directly, not through
          // RunCommand, and is freed at the end of each pass.
          TOwned<TAddProjectClipComand> cmd(Create<TAddProjectClipComand>(row, clip.Get(), info));
          cmd->Execute();
        }
      }
      AttachLoadedTransitions();
      LinkLoadedClips();
    }
    // Must be set before the block closes, because EndLayoutUpdate places the clips only when a
    // layout is due. ExtendTracks below then reads the new bounds.
    FLayoutDue = true;
  }
  ClearGaps();
  DeselectTracks();
  ExtendTracks();
  if (OnSelectionChange) OnSelectionChange(nullptr);
  return true;
}

// Walks the video track a second time for kind 2 and gives each transition to a visible video clip
// that spans its start and has no transition yet. The count of those that found no host is left in
// FDroppedTransitions.
void TTracksManager::AttachLoadedTransitions() {
  int count = 0;
  if (!FService->GetClipCount(FVideoTrack->EngineTrack(), count)) return;
  std::vector<TIntf<IInterface>> hostless;
  const auto& videos = FVideoTrack->Items()->List();  // sorted by position
  for (int i = 0; i < count; ++i) {
    TIntf<IInterface> clip;
    TClipInfo info;
    if (!FService->GetClip(FVideoTrack->EngineTrack(), i, clip) || !clip) continue;
    if (!FService->GetClipInfo(FVideoTrack->EngineTrack(), clip.Get(), info) || (info.ClipType & 0xFF) != 2) continue;
    // The host is the first video clip that holds the transition's start.
    auto it = std::upper_bound(videos.begin(), videos.end(), info.Position,
                               [](int64_t at, const TBaseClip* c) { return at < c->Position(); });
    TVideoClip* host = nullptr;
    // Clips from it onwards start after the transition, so the scan stops there. With clips at
    // 0..5000 and 5000..9000 and a transition at 4000, it points to the second clip, and the first
    // is the host because 4000 < 5000. A clip's end does not count as inside it.
    for (auto j = videos.begin(); j != it; ++j) {
      auto* v = dynamic_cast<TVideoClip*>(*j);
      if (v && v->Visible() && v->Position() <= info.Position && info.Position < v->End() && !v->Transition()) {
        host = v;
        break;
      }
    }
    if (!host) {
      // Only collected here: removing it at once would change the engine track while this loop
      // still walks it by index.
      hostless.push_back(clip);
      continue;
    }
    TOwned<TAddProjectTransComand> cmd(Create<TAddProjectTransComand>(host, clip.Get(), info));
    cmd->Execute();
  }
  // A transition no clip shows would still be saved and exported: the program drops it.
  for (const auto& clip : hostless)
    if (FService->RemoveClip(clip.Get(), FVideoTrack->EngineTrack())) ++FDroppedTransitions;
}

void TTracksManager::LinkLoadedClips() {
  std::unordered_map<int, TBaseClip*> audioByLink;
  for (TBaseClip* a : FAudioTrack1->Items()->List()) {
    // Has to start at 0: without a service GetLink returns true and leaves the number untouched,
    // and 0 then reads as not linked.
    int id = 0;
    if (a->GetLink(id) && id > 0) audioByLink.emplace(id, a);  // the first one keeps the number
  }
  // Matches each video clip with the audio clip that carries the same number and points the two
  // controls at each other. A number with no partner in the first audio row leaves the video clip
  // unlinked.
  for (TBaseClip* v : FVideoTrack->Items()->List()) {
    int id = 0;
    if (!v->GetLink(id) || id <= 0) continue;
    auto it = audioByLink.find(id);
    if (it == audioByLink.end()) continue;
    v->SetLinkedClip(it->second);
    it->second->SetLinkedClip(v);
    v->SetLink(id);
    it->second->SetLink(id);
  }
}

// Empties engine and screen together, and returns false when the engine refused to give up at
// least one clip. Without a service the controls are simply freed.
bool TTracksManager::Clear() {
  bool all = true;
  // While the lock is held a relayout request only marks the layout as due. That is needed here
  // because the row's list still names freed clips until it is rebuilt after the inner loop, and a
  // relayout would walk it.
  BeginLayoutUpdate();
  {
    auto layout = ScopeExit([this] { EndLayoutUpdate(); });
    for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2}) {
      const std::vector<TBaseClip*> items = row->Items()->List();
      std::vector<TBaseClip*> kept;
      for (TBaseClip* c : items) {
        auto* v = dynamic_cast<TVideoClip*>(c);
        TTransClip* t = v ? v->Transition() : nullptr;
        if (FService) {
          // A clip the project still holds stays on screen, with its transition.
          if (t && !FService->RemoveClip(t->EngineClip(), FVideoTrack->EngineTrack())) {
            kept.push_back(c);
            continue;
          }
          if (!FService->RemoveClip(c->EngineClip(), row->EngineTrack())) {
            // The transition has already left the engine track when its host is refused, so it is
            // put back to keep engine and screen alike.
            if (t) v->ReinsertTransition();
            kept.push_back(c);
            continue;
          }
        }
        FreeClipControl(c);
      }
      row->Items()->Clear();
      for (TBaseClip* c : kept) row->Items()->Add(c);
      if (!kept.empty()) {
        all = false;
        FLayoutDue = true;
      }
    }
  }
  ClearGaps();
  DeselectTracks();
  if (OnSelectionChange) OnSelectionChange(nullptr);
  return all;
}

bool TTracksManager::GetProjectText(WideString& Text) { return FService && FService->SaveProject(Text); }

bool TTracksManager::RunCommand(TBaseCommand* Command) {
  return RunCommand(Command, [](TBaseCommand*) {});
}

// Null is ignored and a transition is listed once only, because Destroy frees the entries of this
// list and a second entry would free the same control twice.
void TTracksManager::KeepDetachedTransition(TTransClip* Trans) {
  if (Trans && std::find(FDetachedTransitions.begin(), FDetachedTransitions.end(), Trans) == FDetachedTransitions.end())
    FDetachedTransitions.push_back(Trans);
}

std::vector<TBaseClip*> TTracksManager::AllClips() const {
  // The rows keep their lists in order: merging them is linear, and at equal positions the
  // video row comes first, then the first and the second audio row.
  auto less = [](const TBaseClip* a, const TBaseClip* b) { return TBaseClip::CompareClipPositions(a, b) < 0; };
  std::vector<TBaseClip*> all;
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2}) {
    if (!row) continue;
    // Sorts the row's own list in place; the merge below gives a correct order only when both
    // halves are sorted.
    row->Items()->Sort();
    // Kept as an index, not an iterator, since the insert may reallocate the vector.
    const size_t mid = all.size();
    all.insert(all.end(), row->Items()->List().begin(), row->Items()->List().end());
    std::inplace_merge(all.begin(), all.begin() + std::ptrdiff_t(mid), all.end(), less);
  }
  return all;
}

int TTracksManager::NewLinkNumber() {
  std::unordered_set<int> used;
  // Only the video and the first audio row are searched, the same two rows that LinkLoadedClips
  // pairs by number.
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1})
    for (TBaseClip* c : row->Items()->List()) {
      int id = 0;
      if (c->GetLink(id) && id > 0) used.insert(id);
    }
  // Random plus the tick count, as before, but folded into 1..0x7FFFFFFF and never reused.
  uint32_t n = (uint32_t(Random(10000)) + GetTickCount()) & 0x7FFFFFFFu;
  // Zero means no link, so it is replaced. The step below then walks the range as a ring: 5 gives
  // 6, and 0x7FFFFFFF gives 0 + 1 = 1.
  if (n == 0) n = 1;
  while (used.count(int(n))) n = n % 0x7FFFFFFFu + 1;
  return int(n);
}

// ---------------------------------------------------------------------------------------
// Scale, position and skin.

int64_t TTracksManager::MsToPixels(int64_t Ms) const {
  return Round(Extended(Ms) / FMsPerMajorTick * FMinorTickPixels * 5);
}

// The inverse of MsToPixels only to the nearest pixel: at 50 px per 1000 ms, 2505 ms becomes 125
// px, and 125 px comes back as 2500 ms.
int64_t TTracksManager::PixelsToMs(int64_t Px) const {
  return Round(Extended(Px) / (FMinorTickPixels * 5) * FMsPerMajorTick);
}

void TTracksManager::SetZoom(int Level) {
  if (FRuler) FRuler->SetZoom(Level);
}

// Ignored while a trim runs, so the position cannot move under the gesture. The ruler holds the
// value; GetPosition reads it from there.
void TTracksManager::SetPosition(int64_t Ms) {
  if (!FTrimming && FRuler) FRuler->SetPosition(Ms);
}

int64_t TTracksManager::GetPosition() const { return FRuler ? FRuler->Position() : 0; }

void TTracksManager::SetRulerSkinName(const UnicodeString& Name) {
  if (FRuler) FRuler->SetSkinName(Name);
}

UnicodeString TTracksManager::GetRulerSkinName() const { return FRuler ? FRuler->SkinName() : UnicodeString(); }

void TTracksManager::SetTracksSkinName(const UnicodeString& Name) {
  if (Name == FSkinName) return;
  FSkinName = Name;
  LoadSkinParts();
}

void TTracksManager::SetScrollBarSkin(const UnicodeString& Name) {
  if (FScrollBar) FScrollBar->SetSkinName(Name);
  Invalidate();
}

// Keeps the pointers that the skin engine returns, so it has to run again whenever the skin name
// or the skin itself changes. Without a skin engine all parts are null.
void TTracksManager::LoadSkinParts() {
  for (int i = 0; i < SkinPartCount; ++i) FSkinParts[i] = SkinEngine ? SkinEngine->FindSkinPart(FSkinName, i) : nullptr;
  Invalidate();
}

int TTracksManager::GetRulerHeight() const { return FRuler ? FRuler->Height() : 0; }
int TTracksManager::GetVideoTrackHeight() const { return FVideoTrack ? FVideoTrack->Height() : 0; }
int TTracksManager::GetAudioTrack1Height() const { return FAudioTrack1 ? FAudioTrack1->Height() : 0; }
int TTracksManager::GetAudioTrack2Height() const { return FAudioTrack2 ? FAudioTrack2->Height() : 0; }

// Hidden clips stay in their row's list but do not count here.
bool TTracksManager::HasClips() const {
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2})
    for (TBaseClip* c : row->Items()->List())
      if (c->Visible()) return true;
  return false;
}

bool TTracksManager::IsMouseInTracks() {
  POINT p;
  if (!HandleAllocated() || !GetCursorPos(&p)) return false;
  const TPoint c = ScreenToClient(TPoint{p.x, p.y});
  const RECT r = ClientRect();
  return PtInRect(&r, POINT{c.x, c.y});
}

// ---------------------------------------------------------------------------------------
// Layout.

void TTracksManager::EndLayoutUpdate() {
  auto repaint = ScopeExit([this] { ReleaseChildRepaints(); });
  if (FLayoutLock > 0) --FLayoutLock;
  if (FLayoutLock == 0 && FLayoutDue) Relayout();
}

void TTracksManager::CMRelayout(TMessage&) { Relayout(); }

// Places clips in time order so that clips touching in time also touch on screen. Each clip hands
// its lost pixel fraction to the next: at 50 px per 1000 ms, two clips of 1250 ms need 62.5 px
// each. The first gets 62 and passes on 0.5, the second starts at 62 and gets 63, and the pair
// ends at 125, exactly where 2500 ms lies.
void TTracksManager::Relayout() {
  if (FLayoutLock > 0) {
    FLayoutDue = true;
    return;
  }
  FLayoutDue = false;
  const std::vector<TBaseClip*> clips = AllClips();
  const int scroll = ScrollX();
  const double perMajor = FMsPerMajorTick, minor = FMinorTickPixels;
  auto x = [=](int64_t ms) { return double(ms) / perMajor * minor * 5; };
  // Clip ends by time: the nearest earlier clip ending where a clip starts, on its own row
  // first, else on any row (the later in position order wins, as a scan down would find).
  std::unordered_map<int64_t, TBaseClip*> rowEnds[3];
  std::unordered_map<int64_t, TBaseClip*> anyEnds;
  for (auto* m : {&rowEnds[0], &rowEnds[1], &rowEnds[2], &anyEnds}) m->reserve(clips.size());
  DisableAlign();
  // One repaint for the batch of moves.
  HoldChildRepaints();
  // The align level is lowered by hand, so leaving does not itself start an alignment pass.
  auto align = ScopeExit([this] {
    --FAlignLevel;
    ReleaseChildRepaints();
  });
  for (TBaseClip* c : clips) {
    // The cap at 2 keeps the index inside the three rowEnds maps; a clip without a row is treated
    // as kind 0.
    const int kind = c->Track() ? std::min<int>(c->Track()->TrackKind(), 2) : 0;
    TBaseClip* prev = nullptr;
    if (auto it = rowEnds[kind].find(c->Position()); it != rowEnds[kind].end()) prev = it->second;
    else if (auto jt = anyEnds.find(c->Position()); jt != anyEnds.end()) prev = jt->second;
    int left;
    double v;
    if (prev) {
      // The neighbour's bounds already include the scroll offset. It has been placed by now,
      // because only clips handled earlier in this loop are in the maps.
      left = prev->Left() + prev->Width();
      v = x(c->GetLength()) + prev->LayoutFraction();
    } else {
      const double p = x(c->Position());
      // Bounds are in window coordinates, so the scroll offset is taken off. The fraction cut from
      // the start is added to the width instead, which keeps the right end where its time puts it.
      left = int(Trunc(p)) - scroll;
      v = x(c->GetLength()) + (p - double(Trunc(p)));
    }
    // A very short clip still gets 2 px so that it stays visible. A 20 ms clip at 50 px per 1000
    // ms would be 1 px wide; drawn at 2, it pushes a clip that starts at its end one pixel to the
    // right.
    const int width = v >= 2 ? int(Trunc(v)) : 2;
    c->SetLayoutFraction(double(Trunc(v * 100) % 100) / 100);
    c->SetBounds(left, c->Top(), width, c->Height());
    rowEnds[kind][c->End()] = c;
    anyEnds[c->End()] = c;
  }
}

// Widens the rows when the last visible clip or the position comes within the margin of their end.
// In an 800 px row, content ending at 650 leaves 150 and nothing happens; content ending at 700
// leaves 100, and with an 800 px window the rows grow to 1500.
void TTracksManager::ExtendTracks() {
  int64_t a = 0;
  const int scroll = ScrollX();
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2})
    for (TBaseClip* c : row->Items()->List())
      if (c->Visible()) a = std::max<int64_t>(a, c->Left() + c->Width() + scroll);
  a = std::max(a, MsToPixels(GetPosition()));
  if (FVideoTrack->Width() - a >= ExtendMargin) return;
  const int w = int(std::min<int64_t>(a + ClientWidth(), INT32_MAX));
  for (TControl* c : std::initializer_list<TControl*>{FAudioTrack1, FAudioTrack2, FRuler, FVideoTrack}) c->SetWidth(w);
  HorzScrollBar()->SetRange(w);
}

// Repaints one strip that covers the old and the new line: a move from 100 to 140 invalidates
// 98..142. X is in window coordinates.
void TTracksManager::SetPositionLine(int X) {
  if (X == FPositionX) return;
  if (HandleAllocated()) {
    const RECT r{std::min(FPositionX, X) - 2, 0, std::max(FPositionX, X) + 2, ClientHeight()};
    InvalidateRect(FHandle, &r, FALSE);
  }
  FPositionX = X;
}

void TTracksManager::ClearGaps() {
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2}) row->ClearGap();
}

void TTracksManager::DeselectTracks() {
  for (TBaseTrack* row : {FVideoTrack, FAudioTrack1, FAudioTrack2}) row->SetSelected(false);
}

// The red line follows in either case; Silent only keeps the change from being reported to
// OnPositionDrag.
void TTracksManager::PositionChanged(int X, int Kind, bool Silent) {
  SetPositionLine(X);
  if (!Silent && OnPositionDrag) OnPositionDrag(uint8_t(Kind), GetPosition());
}

// Zooms around the current position, so that its line stays at the same place in the window. At 50
// px per 1000 ms, 10000 ms lies at 500 px and, scrolled by 300, at 200 in the window. At 100 px
// per 1000 ms it lies at 1000 px, so the scroll is set to 1000 - 200 = 800.
void TTracksManager::ScaleChanged(int, int MsPerMajor, int PixelsPerMinor) {
  const int64_t position = GetPosition();
  const int64_t oldPx = MsToPixels(position);
  const int oldScreenX = int(oldPx) + FRuler->Left();
  // The ruler's width as time has to be read at the old scale, before the two numbers change.
  // Converted at the new scale it gives a range that covers the same time: 1500 px at 50 px per
  // 1000 ms is 30000 ms, or 3000 px at twice the scale.
  const int64_t oldSpan = PixelsToMs(FRuler->Width());
  if (HandleAllocated()) {
    const int at = int(oldPx) - ScrollX();
    const RECT r{at - 2, 0, at + 2, ClientHeight()};
    InvalidateRect(FHandle, &r, FALSE);
  }
  if (MsPerMajor == FMsPerMajorTick && PixelsPerMinor == FMinorTickPixels) return;
  FMsPerMajorTick = MsPerMajor;
  FMinorTickPixels = PixelsPerMinor;
  const int64_t newPx = MsToPixels(position);
  Relayout();
  const int range = int(std::clamp<int64_t>(std::max<int64_t>(MsToPixels(oldSpan), ClientWidth()), 0, INT32_MAX));
  HorzScrollBar()->SetRange(range);
  for (TControl* c : std::initializer_list<TControl*>{FVideoTrack, FAudioTrack1, FAudioTrack2, FRuler}) c->SetWidth(range);
  // Rows standing to the right of the scroll offset are brought to it: with a scroll of 300 and a
  // left of 0 they move to -300.
  if (-ScrollX() < FAudioTrack1->Left())
    for (TControl* c : std::initializer_list<TControl*>{FVideoTrack, FAudioTrack1, FAudioTrack2, FRuler})
      c->SetLeft(-ScrollX());
  HorzScrollBar()->SetPosition(int(newPx) - oldScreenX);
  // Reads the ruler's Left only after scrolling, so the line follows the scroll actually made, not
  // the one asked for.
  SetPositionLine(int(newPx) + FRuler->Left());
  if (FGapTrack) {
    FGapTrack->ClearGap();
    FGapTrack = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Overlay state.

void TTracksManager::SetBandRect(const TRect& Value) {
  FBandRect = Value;
  Invalidate();
}

void TTracksManager::SetDropValid(bool Value) {
  FDropValid = Value;
  Invalidate();
}

void TTracksManager::SetTrimValid(bool Value) {
  FTrimValid = Value;
  Invalidate();
}

void TTracksManager::SetSnapLine(int X, bool Visible) {
  // Called for the old column and again for the new one, so the former line is wiped also when the
  // line is being hidden.
  InvalidateColumn(FSnapX);
  FSnapX = X;
  FSnapVisible = Visible;
  InvalidateColumn(FSnapX);
}

// ---------------------------------------------------------------------------------------
// Painting.

void TTracksManager::Paint() {
  TSkinItemState* state = GetPartState(FSkinParts[2], 0);
  if (!state) return;
  RECT clip;
  const bool clipped = GetClipBox(Canvas()->Handle(), &clip) != ERROR;
  DrawSkinState(state, Canvas(), ClientRect(), 0, 0, clipped ? &clip : nullptr);
}

void TTracksManager::WMHScroll2(TWMScroll& Message) {
  Invalidate();
  RW_INHERITED(Message);
  // Comes after the inherited scroll, which moves the ruler; the line's place in the window
  // depends on the ruler's Left.
  if (FRuler) FRuler->NotifyPosition();
}

void TTracksManager::WMPaint2(TWMPaint& Message) {
  // A caller that passes its own DC gets everything painted straight into it, without BeginPaint,
  // which belongs to the window's own paint cycle.
  if (Message.DC) {
    PaintAll(Message.DC);
    return;
  }
  PAINTSTRUCT ps{};
  // Local copies of the handle and the DC let EndPaint run even if the control is destroyed while
  // it paints.
  HWND wnd = FHandle;
  HDC dc = BeginPaint(wnd, &ps);
  auto end = ScopeExit([&] { EndPaint(wnd, &ps); });
  if (!DoubleBuffered()) {
    PaintAll(dc);
    return;
  }
  // Only the paint rectangle is drawn and copied.
  const RECT& r = ps.rcPaint;
  if (r.right <= r.left || r.bottom <= r.top) return;
  RECT cr;
  ::GetClientRect(wnd, &cr);
  HDC mem = CreateCompatibleDC(dc);
  // The bitmap has the size of the whole client area, so window coordinates work in it unshifted.
  // It is made from the window's DC because a fresh memory DC would give a monochrome bitmap.
  HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(1, cr.right), std::max<LONG>(1, cr.bottom));
  HGDIOBJ old = SelectObject(mem, bmp);
  auto release = ScopeExit([&] {
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  });
  IntersectClipRect(mem, r.left, r.top, r.right, r.bottom);
  TControlWatch watch(this);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
  // Erasing runs message handlers that may free this control. After that no member may be touched,
  // and the scope exits use only locals.
  if (!watch.Alive()) return;
  PaintAll(mem);
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
}

void TTracksManager::WMPrintClient2(TMessage& Message) {
  if (Message.Result == 1 || ((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle))) {
    DefaultHandler(&Message);
    return;
  }
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  // The DC belongs to the caller, so its state is restored on leaving.
  const int saved = SaveDC(dc);
  auto restore = ScopeExit([&] { RestoreDC(dc, saved); });
  PaintAll(dc);
}

void TTracksManager::PaintAll(HDC DC) {
  FControlState << csCustomPaint;
  {
    auto clear = ScopeExit([this] { FControlState >> csCustomPaint; });
    PaintWindow(DC);
  }
  PaintChildren(DC);
  PaintOverlays(DC);
}

void TTracksManager::PaintChildren(HDC DC) {
  RECT clip;
  if (GetClipBox(DC, &clip) == ERROR) clip = ClientRect();
  // A plain rectangle test per child: with hundreds of clips only the few in view cost a
  // GDI call.
  for (size_t i = 0; i < FControls.size(); ++i) {
    TControl* c = FControls[i];
    if (!c->Visible()) continue;
    const RECT b = c->BoundsRect();
    if (!Intersects(b, clip)) continue;
    const int saved = SaveDC(DC);
    POINT org;
    GetWindowOrgEx(DC, &org);
    // Shifts the origin so that the child paints from its own 0,0: with the origin at 0 and a
    // child at Left 120, the origin becomes -120 and the child's 0 lands at 120. The clip
    // rectangle set next is therefore in the child's coordinates, and RestoreDC undoes both.
    SetWindowOrgEx(DC, org.x - c->Left(), org.y - c->Top(), nullptr);
    IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
  }
}

void TTracksManager::PaintOverlays(HDC DC) {
  const int h = ClientHeight();
  if (FBandRect.right > FBandRect.left && FBandRect.bottom > FBandRect.top) {
    const TRect& b = FBandRect;
    MoveToEx(DC, b.left, b.top, nullptr);
    LineTo(DC, b.right, b.top);
    LineTo(DC, b.right, b.bottom);
    LineTo(DC, b.left, b.bottom);
    LineTo(DC, b.left, b.top);
  }
  if (FDropValid && !FGhosts.empty()) {
    auto g = TGPGraphics::FromHDC(DC);
    g->SetPageUnit(2);  // pixel
    g->SetTextRenderingHint(4);
    g->SetSmoothingMode(2);
    g->SetInterpolationMode(0);
    g->SetPixelOffsetMode(4);
    const uint32_t state = g->Save();
    TGPSolidBrush brush(MakeARGB(50, 0, 0, 255));
    TGPPen pen(MakeARGB(255, 255, 255, 255), 1.0f);
    for (const auto& ghost : FGhosts) {
      RECT r = ghost->GetRect();
      // Drawn one pixel short at top and bottom; a ghost that is left without any area is skipped.
      r.top += 1;
      r.bottom -= 1;
      if (r.right <= r.left || r.bottom <= r.top) continue;
      g->SetPixelOffsetMode(3);
      // GDI+ takes x, y, width and height.
      const RECT box = RectToGPRect(r);
      g->FillRectangle(&brush, box);
      g->DrawRectangle(&pen, box);
    }
    g->Restore(state);
  }
  if (FTrimValid) {
    HPEN pen = CreatePen(PS_SOLID, 3, ColorToRGB(TColor(0x00F8F3F3)));
    HGDIOBJ oldPen = SelectObject(DC, pen);
    // Rectangle fills with the current brush, so the null brush is what leaves the clips visible
    // inside the frames.
    HGDIOBJ oldBrush = SelectObject(DC, GetStockObject(NULL_BRUSH));
    for (const TRect& r : FTrimRects)
      if (r.right > r.left && r.bottom > r.top) Rectangle(DC, r.left, r.top, r.right, r.bottom);
    SelectObject(DC, oldBrush);
    SelectObject(DC, oldPen);
    DeleteObject(pen);
  }
  if (FSnapVisible) VerticalLine(DC, FSnapX, 0, h, RGB(0, 0, 0));
  const int top = FRuler ? FRuler->Top() + FRuler->Height() : 0;
  // Drawn last so that it stays on top of clips, ghosts and the snap line. It starts below the
  // ruler, while the snap line runs the full height.
  VerticalLine(DC, FPositionX, top, h, RGB(255, 0, 0));
}

// ---------------------------------------------------------------------------------------
// The timeline control.

RW_REGISTER(TCustomTimeLine) {
  b.message(WM_KEYDOWN, &TCustomTimeLine::WMKeyDown2);
  b.message(CM_SKINCHANGED, &TCustomTimeLine::CMSkinChanged2);
}

RW_REGISTER(TQzTimeLineControl) {
  PublishWinControlProps(b);
  b.prop(L"Height", &TQzTimeLineControl::Height, &TQzTimeLineControl::SetHeight).def(100);
  b.prop(L"Width", &TQzTimeLineControl::Width, &TQzTimeLineControl::SetWidth).def(600);
  b.prop(L"ParentBackground", &TQzTimeLineControl::ParentBackground, &TQzTimeLineControl::SetParentBackground);
  b.prop(L"ScrollBarSkin", &TQzTimeLineControl::ScrollBarSkin, &TQzTimeLineControl::SetScrollBarSkin);
  b.prop(L"GraduationLineColor", &TQzTimeLineControl::GraduationLineColor, &TQzTimeLineControl::SetGraduationLineColor)
      .type(TColorTypeInfo());
  b.prop(L"GraduationTextColor", &TQzTimeLineControl::GraduationTextColor, &TQzTimeLineControl::SetGraduationTextColor)
      .type(TColorTypeInfo());
  b.prop(L"ClipBoundInColor", &TQzTimeLineControl::ClipBoundInColor, &TQzTimeLineControl::SetClipBoundInColor)
      .type(TColorTypeInfo());
  b.prop(L"ClipBoundOutColor", &TQzTimeLineControl::ClipBoundOutColor, &TQzTimeLineControl::SetClipBoundOutColor)
      .type(TColorTypeInfo());
  b.prop(L"HeadSkinName", &TQzTimeLineControl::HeadSkinName, &TQzTimeLineControl::SetHeadSkinName)
      .stored(&TQzTimeLineControl::IsHeadSkinNameStored);
  b.prop(L"RulerSkinName", &TQzTimeLineControl::RulerSkinName, &TQzTimeLineControl::SetRulerSkinName)
      .stored(&TQzTimeLineControl::IsRulerSkinNameStored);
  b.prop(L"TracksSkinName", &TQzTimeLineControl::TracksSkinName, &TQzTimeLineControl::SetTracksSkinName)
      .stored(&TQzTimeLineControl::IsTracksSkinNameStored);
}

// Registering the class lets a form being loaded create the control from its class name.
void InitTimeLineControl() { RegisterClass(TQzTimeLineControl::StaticClass()); }
void DoneTimeLineControl() { UnRegisterClass(TQzTimeLineControl::StaticClass()); }

void TCustomTimeLine::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  SetBevelOuter(bvNone);
  SetBounds(Left(), Top(), 860, 204);
  FHead = Create<TTimeLineHead>(this);
  FHead->SetParent(this);
  FHead->SetBounds(0, 0, FHeadWidth, 203);
  FTracksManager = Create<TTracksManager>(this);
  FTracksManager->SetTimeLine(this);
  FTracksManager->SetParent(this);
  FTracksManager->SetBounds(FHeadWidth, 0, 800, 203);
  FTracksManager->OnSelectionChange = Bind(this, &TCustomTimeLine::UpdateHeadSelection);
}

void TCustomTimeLine::Destroy() {
  // Freed ahead of the inherited teardown, so that the manager's own Destroy runs while this
  // control is still whole.
  FreeAndNil(FTracksManager);
  inherited::Destroy();
}

// The argument is not used, and the manager passes null: the state is read from the three rows
// each time.
void TCustomTimeLine::UpdateHeadSelection(TObject*) {
  if (!FHead || !FTracksManager) return;
  FHead->VideoSelected = FTracksManager->VideoTrack()->IsSelected();
  FHead->Audio1Selected = FTracksManager->AudioTrack1()->IsSelected();
  FHead->Audio2Selected = FTracksManager->AudioTrack2()->IsSelected();
  FHead->Invalidate();
}

void TCustomTimeLine::Resize() {
  inherited::Resize();
  // SetBounds in Init can bring a resize here before the two children exist.
  if (!FHead || !FTracksManager) return;
  FHead->SetBounds(0, 0, FHeadWidth, Height());
  FTracksManager->SetBounds(FHeadWidth, 0, Width() - FHeadWidth, Height());
  // Read after the manager has its new bounds, because its own Resize may change the ruler and row
  // heights that the head must line up with.
  FHead->RulerHeight = FTracksManager->GetRulerHeight();
  FHead->VideoHeight = FTracksManager->GetVideoTrackHeight();
  FHead->Audio1Height = FTracksManager->GetAudioTrack1Height();
  FHead->Audio2Height = FTracksManager->GetAudioTrack2Height();
}

// Hands the focus to the manager, which is the control that handles the keys; when the manager
// cannot take it, nothing happens.
void TCustomTimeLine::SetFocus() {
  if (FTracksManager && FTracksManager->CanFocus()) FTracksManager->SetFocus();
}

// Needs a selected row as well as the manager's own consent. The manager must exist, as it is not
// checked here.
bool TCustomTimeLine::CanEditClip() const {
  const TTracksManager* m = FTracksManager;
  const bool row = m->VideoTrack()->IsSelected() || m->AudioTrack1()->IsSelected() || m->AudioTrack2()->IsSelected();
  return row && m->CanEditClip();
}

void TCustomTimeLine::WMKeyDown2(TMessage& Message) {
  // The manager's answer becomes the result of this message, so the sender sees whether the key
  // was used.
  if (FTracksManager) Message.Result = FTracksManager->Perform(Message.Msg, Message.WParam, Message.LParam);
}

void TCustomTimeLine::CMSkinChanged2(TMessage& Message) {
  DefaultHandler(&Message);
  if (FHead) FHead->LoadSkinParts();
}

// During a trim the manager ignores SetPosition, so the view then scrolls to the start while the
// time position stays.
void TQzTimeLineControl::ResetPosition() {
  TracksManager()->HorzScrollBar()->SetPosition(0);
  TracksManager()->SetPosition(0);
  TracksManager()->Invalidate();
}

void TQzTimeLineControl::SetScrollBarSkin(const UnicodeString& Value) {
  FScrollBarSkin = Value;
  TracksManager()->SetScrollBarSkin(Value);
}

// The graduation colours live in the ruler, with no copy here: without a ruler reading gives 0 and
// setting has no effect.
TColor TQzTimeLineControl::GraduationLineColor() const {
  return TracksManager()->Ruler() ? TracksManager()->Ruler()->LineColor() : 0;
}
void TQzTimeLineControl::SetGraduationLineColor(TColor Value) {
  if (TracksManager()->Ruler()) TracksManager()->Ruler()->SetLineColor(Value);
}
TColor TQzTimeLineControl::GraduationTextColor() const {
  return TracksManager()->Ruler() ? TracksManager()->Ruler()->TextColor() : 0;
}
void TQzTimeLineControl::SetGraduationTextColor(TColor Value) {
  if (TracksManager()->Ruler()) TracksManager()->Ruler()->SetTextColor(Value);
}

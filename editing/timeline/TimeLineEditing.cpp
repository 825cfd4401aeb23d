// The tracks manager's editing operations: selection rules, the queries the main window asks,
// and every edit as commands inside one group and one preview bracket.
#include <algorithm>

#include "Commands.h"
#include "TimeLineControl.h"
#include "sysutils.h"

namespace {
bool IsVideo(const TControl* C) { return dynamic_cast<const TVideoClip*>(C) != nullptr; }
bool IsAudio(const TControl* C) { return dynamic_cast<const TAudioClip*>(C) != nullptr; }
// True only when both clips point at each other. A one-sided link gives false, and callers then
// skip the unlink command or clear the pointer directly.
bool Mutual(const TBaseClip* A) { return A && A->LinkedClip() && A->LinkedClip()->LinkedClip() == A; }
}  // namespace

void TTracksManager::BeginChange(int64_t P) { RunCommand(Create<TTrackBeforeChangeCommands>(this, P)); }

// Closes the bracket that BeginChange opened. Callers mostly run it through ScopeExit, so an early
// return still closes the bracket.
void TTracksManager::EndChange(int64_t P) {
  RunCommand(Create<TTrackChangedCommands>(this, P));
  if (OnPositionDrag) OnPositionDrag(1, P);
}

void TTracksManager::Notify(TBaseTrack* Track) {
  if (OnSelectionChange) OnSelectionChange(Track);
}

// ---------------------------------------------------------------------------------------
// Selection.

bool TTracksManager::GetSelection(std::vector<TControl*>& List) const {
  // Appends to List without clearing it, so callers pass an empty vector. The order is that of the
  // child controls, not of time, and hidden elements are passed over.
  for (TControl* c : FControls) {
    if (!c->Visible()) continue;
    if (auto* k = dynamic_cast<TBaseClip*>(c); k && k->Selected()) List.push_back(c);
    else if (auto* t = dynamic_cast<TTransClip*>(c); t && t->Selected()) List.push_back(c);
  }
  return !List.empty();
}

// Looks for one visible selected video clip and one selected clip of another kind. A second clip
// of the same kind nulls its output and ends the scan. The other output may still be set when the
// result is false, so test the result before using either.
bool TTracksManager::GetSelectedPair(TBaseClip*& V, TBaseClip*& A) const {
  V = A = nullptr;
  bool v2 = false, a2 = false;
  for (TControl* c : FControls) {
    auto* k = dynamic_cast<TBaseClip*>(c);
    if (!k || !k->Visible() || !k->Selected()) continue;
    TBaseClip*& slot = IsVideo(k) ? V : A;
    bool& second = IsVideo(k) ? v2 : a2;
    if (slot) {
      slot = nullptr;
      second = true;
      break;
    }
    slot = k;
  }
  if (v2) V = nullptr;
  if (a2) A = nullptr;
  return V && A;
}

bool TTracksManager::GetSelectedClip(TIntf<IInterface>& Clip, TIntf<IInterface>& Source, uint8_t& Kind) const {
  for (TControl* c : FControls) {
    auto* k = dynamic_cast<TBaseClip*>(c);
    // The clip's row must be selected too, which tells the two halves of a linked pair apart. When
    // nothing matches, the outputs keep what the caller put in them.
    if (!k || !k->Visible() || !k->Selected() || !k->Track() || !k->Track()->IsSelected()) continue;
    Clip = TIntf<IInterface>(k->EngineClip());
    Source = TIntf<IInterface>(k->Source());
    Kind = k->ClipKind();
    return true;
  }
  return false;
}

// Clears both outputs first, then fills them only for a single clip, a single transition or a
// linked pair, and only while one of the rows is selected. An element without an engine clip also
// ends as false, because the result tests Clip.
bool TTracksManager::GetEditClip(UnicodeString& Name, TIntf<IInterface>& Clip) const {
  Name = UnicodeString();
  Clip.Reset();
  if (!FVideoTrack->IsSelected() && !FAudioTrack1->IsSelected() && !FAudioTrack2->IsSelected()) return false;
  std::vector<TControl*> sel;
  GetSelection(sel);
  if (sel.size() == 1) {
    if (auto* k = dynamic_cast<TBaseClip*>(sel[0])) {
      Name = k->ClipName();
      Clip = TIntf<IInterface>(k->EngineClip());
    } else if (auto* t = dynamic_cast<TTransClip*>(sel[0])) {
      Name = t->TransName();
      Clip = TIntf<IInterface>(t->EngineClip());
    }
  } else if (sel.size() == 2) {
    auto* a = dynamic_cast<TBaseClip*>(sel[0]);
    auto* b = dynamic_cast<TBaseClip*>(sel[1]);
    if (a && b && a->LinkedClip() == b) {
      // In a pair the selected row decides which half is meant. If both rows are selected the
      // first clip wins, and if neither is, nothing is returned.
      TBaseClip* k = a->Track() && a->Track()->IsSelected() ? a : (b->Track() && b->Track()->IsSelected() ? b : nullptr);
      if (k) {
        Name = k->ClipName();
        Clip = TIntf<IInterface>(k->EngineClip());
      }
    }
  }
  return bool(Clip);
}

void TTracksManager::ClearSelection() {
  for (TControl* c : FControls) {
    if (auto* r = dynamic_cast<TBaseTrack*>(c)) r->Deselect();
    else if (auto* k = dynamic_cast<TBaseClip*>(c)) k->Deselect();
    else if (auto* t = dynamic_cast<TTransClip*>(c)) t->SetSelected(false);
  }
  ClearGaps();
  DeselectTracks();
  // Sent last, so that the listener finds clips, transitions, gaps and rows already cleared.
  Notify(nullptr);
}

// Only takes selection away. Track, Clip and Partner keep the state they have, so whoever calls
// this must have selected them already. A null Clip and Partner leave no visible clip selected.
void TTracksManager::SelectOnly(TBaseTrack* Track, TControl* Clip, TControl* Partner) {
  for (TControl* c : FControls) {
    // Hidden rows and clips are left alone, but a hidden transition still loses its selection.
    if (!c->Visible() && !dynamic_cast<TTransClip*>(c)) continue;
    if (auto* r = dynamic_cast<TBaseTrack*>(c)) {
      if (r != Track) r->Deselect();
    } else if (c != Clip && c != Partner) {
      if (auto* k = dynamic_cast<TBaseClip*>(c)) k->Deselect();
      else if (auto* t = dynamic_cast<TTransClip*>(c)) t->SetSelected(false);
    }
  }
  Notify(Track);
}

void TTracksManager::SelectAll() {
  for (TControl* c : FControls)
    if (auto* k = dynamic_cast<TBaseClip*>(c); k && k->Visible()) k->SetSelected(true);
}

// Sets the row selection to suit the selected elements: the row of a single clip, the video row
// for a transition that has a host clip, one row for a linked pair. Other selections leave the
// rows as they are.
void TTracksManager::SelectTrackOfSelection(TBaseTrack* Track) {
  std::vector<TControl*> sel;
  GetSelection(sel);
  if (sel.size() == 1) {
    if (auto* k = dynamic_cast<TBaseClip*>(sel[0])) {
      if (k->Track()) k->Track()->SetSelected(true);
    } else if (auto* t = dynamic_cast<TTransClip*>(sel[0]); t && t->HostClip()) {
      FVideoTrack->SetSelected(true);
    }
  } else if (sel.size() == 2) {
    auto* a = dynamic_cast<TBaseClip*>(sel[0]);
    auto* b = dynamic_cast<TBaseClip*>(sel[1]);
    if (a && b && a->LinkedClip() == b) {
      // The row passed in wins if it holds either half of the pair; otherwise the video row stands
      // for both.
      TBaseTrack* r = a->Track() == Track ? Track : (b->Track() == Track ? Track : FVideoTrack);
      if (r) r->SetSelected(true);
    }
  }
}

// Remembers the first selected row, drops all row selections and derives them again from the
// elements still selected. The edits call it last because deleting, pasting or splitting changes
// what is selected. Listeners get the remembered row, which may be null.
void TTracksManager::ReselectActiveTrack() {
  TBaseTrack* t = nullptr;
  for (TBaseTrack* r : {FVideoTrack, FAudioTrack1, FAudioTrack2})
    if (r->IsSelected()) {
      t = r;
      break;
    }
  DeselectTracks();
  SelectTrackOfSelection(t);
  Notify(t);
}

// ---------------------------------------------------------------------------------------
// Queries.

bool TTracksManager::CanDelete() const {
  // Counts clips only; a selection of transitions alone gives false.
  for (TControl* c : FControls)
    if (auto* k = dynamic_cast<TBaseClip*>(c); k && k->Visible() && k->Selected()) return true;
  return false;
}

bool TTracksManager::CanEditClip() const {
  std::vector<TControl*> sel;
  GetSelection(sel);
  if (sel.size() == 1) return true;
  if (sel.size() != 2) return false;
  auto* a = dynamic_cast<TBaseClip*>(sel[0]);
  auto* b = dynamic_cast<TBaseClip*>(sel[1]);
  return a && b && a->LinkedClip() == b;
}

bool TTracksManager::CanLink() const {
  TBaseClip *v, *a;
  if (!GetSelectedPair(v, a)) return false;
  // Both clips must lie on rows of kind 0 or 1. A pair already linked both ways is refused, while
  // a one-sided link may still be made whole.
  auto onRow = [](const TBaseClip* c) { return c->Track() && c->Track()->TrackKind() <= 1; };
  return onRow(v) && onRow(a) && !(v->LinkedClip() == a && a->LinkedClip() == v);
}

bool TTracksManager::CanUnlink() const {
  std::vector<TControl*> sel;
  GetSelection(sel);
  if (sel.size() != 2) return false;
  auto* a = dynamic_cast<TBaseClip*>(sel[0]);
  auto* b = dynamic_cast<TBaseClip*>(sel[1]);
  return a && b && a->LinkedClip() == b && b->LinkedClip() == a;
}

bool TTracksManager::CanSplit() {
  // Turns the marker's pixel into time: the distance from the timeline start over the width of
  // five minor ticks gives major ticks. With 10 px per minor tick and 1000 ms per major tick,
  // pixel 125 is 125 / 50 * 1000 = 2500 ms.
  const int64_t t = Round(Extended(FPositionX + ScrollX()) / (FMinorTickPixels * 5) * FMsPerMajorTick);
  for (TControl* c : FControls) {
    auto* k = dynamic_cast<TBaseClip*>(c);
    if (!k || !k->Visible() || !k->Selected()) continue;
    // Compares whole tenths of a second, so a marker in the same tenth as an edge does not count.
    // For a clip from 1020 to 5000, t = 1080 fails (10 < 10) and t = 1100 passes. One such clip is
    // enough.
    if (k->Position() / 100 < t / 100 && t / 100 < k->End() / 100) return true;
  }
  return false;
}

bool TTracksManager::IsGapHit() const {
  // FGapTrack stays set after the gap is closed, so the rectangle has to be tested as well.
  return FGapTrack && !IsRectEmpty(&FGapTrack->GapRect());
}

bool TTracksManager::CanRemoveGap() {
  if (!IsGapHit()) return false;
  // This row closes its gaps alone. The other two close theirs together, so there the opposite row
  // must leave some part of the gap free.
  if (FGapTrack == FAudioTrack2) return true;
  TBaseTrack* other = FGapTrack == FVideoTrack ? FAudioTrack1 : FVideoTrack;
  const TRect g = FGapTrack->GapRect();
  // The gap rectangle is relative to its row, while clips are measured in the manager's
  // coordinates; adding the row's left edge makes them comparable.
  const int left = g.left + FGapTrack->Left(), right = g.right + FGapTrack->Left();
  int covered = 0;
  for (TBaseClip* c : other->Items()->List()) {
    if (!c->Visible()) continue;
    // The part of the gap this clip covers: for a gap from 100 to 300 and a clip from 250 to 400
    // that is 50 px. The gap can close as long as the sum stays below its width.
    const int l = std::max(left, c->Left()), r = std::min(right, c->Left() + c->Width());
    if (r > l) covered += r - l;
  }
  return covered < right - left;
}

bool TTracksManager::IsTransitionSelected() const {
  for (TControl* c : FControls) {
    if (!c->Visible()) continue;
    // The scan ends at the first selected element it meets: a clip answers false, a transition
    // true.
    if (auto* k = dynamic_cast<TBaseClip*>(c); k && k->Selected()) return false;
    if (auto* t = dynamic_cast<TTransClip*>(c); t && t->Selected()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Adding, deleting, the clipboard.

bool TTracksManager::AddFiles(const std::vector<TDragAddFile>& Files) {
  // Declared before the ScopeExit below. Locals are destroyed in reverse order, so EndChange still
  // runs inside the open group.
  TTracksManagerGroup group(this);
  const int64_t p = GetPosition();
  BeginChange(p);
  auto end = ScopeExit([&] { EndChange(p); });
  std::vector<TClipInfo> infos;
  for (const TDragAddFile& f : Files) {
    TClipInfo info;
    info.ClipType = f.Kind;
    // Kind 1 goes to row kind 1 and the rest to row kind 0, including kind 2, whose partner clip
    // the batch makes itself.
    info.TrackKind = f.Kind == 1 ? 1 : 0;
    info.SourceName = f.Name;
    info.SourceDuration = 0;
    info.Position = p;
    info.InPoint = 0;
    info.OutPoint = 0;
    info.Resource = f.Resource;
    infos.push_back(info);
  }
  std::vector<TBaseClip*> clips;
  // The callback takes the new clips out of the command; they are placed only if the command ran.
  const bool ran = RunCommand(Create<TBatchAddClipListCommand>(this, infos),
                              [&](TBatchAddClipListCommand* c) { clips = c->Clips(); });
  if (ran) PlaceAdded(clips, Files.size());
  return true;
}

void TTracksManager::PlaceAdded(const std::vector<TBaseClip*>& Clips, size_t Items) {
  // Runs before the new clips are selected and with IncludeSelected set, so clips that are still
  // selected from before give way as well.
  ApplyOverwrite(Clips, true);
  ClearSelection();
  for (TBaseClip* c : Clips) c->SetSelected(true);
  // Items counts files, not clips. One file can yield two linked clips, and then the video row is
  // selected for the pair.
  if (Items == 1) {
    if (Clips.size() > 1) FVideoTrack->SetSelected(true);
    else if (!Clips.empty() && Clips[0]->Track()) Clips[0]->Track()->SetSelected(true);
    Notify(nullptr);  // the head shows the row
  }
  if (CanFocus()) SetFocus();
}

void TTracksManager::DeleteSelection() {
  std::vector<TControl*> sel;
  GetSelection(sel);
  DeleteElements(sel, false);
}

void TTracksManager::DeleteElements(const std::vector<TControl*>& Elements, bool ClipsOnly) {
  if (Elements.empty()) return;
  {
    // The inner block ends the change bracket and the group before ReselectActiveTrack reads what
    // is left of the selection.
    TTracksManagerGroup group(this);
    const int64_t p = GetPosition();
    BeginChange(p);
    auto end = ScopeExit([&] { EndChange(p); });
    for (TControl* c : Elements) {
      if (auto* k = dynamic_cast<TBaseClip*>(c)) RunCommand(Create<TDelClipCommands>(k, k->Track()));
      else if (auto* t = dynamic_cast<TTransClip*>(c); t && !ClipsOnly) RunCommand(Create<TDelTransCommands>(t));
    }
  }
  ReselectActiveTrack();
}

void TTracksManager::CopySelection() {
  // The clipboard owns its clones, so the old ones are freed before it is refilled. Copying with
  // no clip selected leaves it empty.
  for (TBaseClip* c : FClipboard) FreeClipControl(c);
  FClipboard.clear();
  std::vector<TControl*> sel;
  GetSelection(sel);
  for (TControl* c : sel)
    if (auto* k = dynamic_cast<TBaseClip*>(c))
      if (TBaseClip* clone = k->Clone(false)) {
        // A clone without a parent stays out of the child list that the selection and drawing code
        // walks; its transition is detached for the same reason.
        clone->SetParent(nullptr);
        if (auto* v = dynamic_cast<TVideoClip*>(clone))
          if (v->Transition()) v->Transition()->SetParent(nullptr);
        FClipboard.push_back(clone);
      }
}

void TTracksManager::CutSelection() {
  CopySelection();
  std::vector<TControl*> sel;
  GetSelection(sel);
  DeleteElements(sel, true);  // selected transitions stay
}

void TTracksManager::Paste() {
  TTracksManagerGroup group(this);
  if (FClipboard.empty()) return;
  const int64_t p = GetPosition();
  BeginChange(p);
  // The earliest clipboard clip lands at the current position and the others keep their distance
  // to it. Clips copied at 2000 and 5000 and pasted at 10000 start at 10000 and 13000.
  int64_t base = FClipboard[0]->Position();
  for (TBaseClip* c : FClipboard) base = std::min(base, c->Position());
  int64_t e = p;
  std::vector<TBaseClip*> pasted;
  auto pasteAt = [&](TBaseClip* C, int64_t T) -> TBaseClip* {
    // Pastes a clone of the clipboard clip, so the same clipboard can be pasted again.
    TBaseClip* k = C->Clone(false);
    if (!k) return nullptr;
    k->SetParent(nullptr);
    if (auto* v = dynamic_cast<TVideoClip*>(k))
      if (v->Transition()) v->Transition()->SetParent(nullptr);
    // A pasted clip must not stay tied to a clip outside the paste. The links are rebuilt further
    // down, from the link numbers.
    k->SetLinkedClip(nullptr);
    if (!RunCommand(Create<TPasteClipCommands>(k, C->Track(), T))) return nullptr;
    pasted.push_back(k);
    e = std::max(e, k->End());
    return k;
  };
  {
    // The position ends at the latest end among the pasted clips, so that a following paste
    // continues behind them. e is captured by reference and read only when this runs.
    auto end = ScopeExit([&] {
      EndChange(e);
      if (FRuler) FRuler->SetPosition(e);
    });
    for (TBaseClip* c : FClipboard) {
      if (IsVideo(c)) {
        TBaseClip* k = pasteAt(c, c->Position() + p - base);
        if (k) {
          TBaseClip* partner[2] = {nullptr, nullptr};
          // Audio clips that start together with the video clip go along with it, at most one for
          // each slot. They are pasted at the position the video clip really got, not at the one
          // asked for.
          for (TBaseClip* a : FClipboard)
            if (IsAudio(a) && a->Position() == c->Position() && a->Track())
              partner[a->Track()->TrackKind() == 2 ? 1 : 0] = a;
          for (TBaseClip* a : partner)
            if (a) pasteAt(a, k->Position());
        }
      } else {
        // An audio clip that shares its start with a clipboard video clip is left to the branch
        // above, otherwise it would be pasted twice.
        bool withVideo = false;
        for (TBaseClip* v : FClipboard)
          if (IsVideo(v) && v->Position() == c->Position()) withVideo = true;
        if (!withVideo) pasteAt(c, c->Position() + p - base);
      }
      Relayout();
    }
    // Pairs pasted clips that carry the same positive link number. Each takes the first partner
    // that is still free, and clips already linked are passed over.
    for (TBaseClip* k : pasted) {
      int link = 0;
      if (k->LinkedClip() || !k->GetLink(link) || link <= 0) continue;
      for (TBaseClip* o : pasted) {
        int other = 0;
        if (o == k || o->LinkedClip() || !o->GetLink(other) || other != link) continue;
        RunCommand(Create<TLinkClipsCommands>(k, o));
        break;
      }
    }
    ApplyOverwrite(pasted, true);
  }
  ReselectActiveTrack();
}

// ---------------------------------------------------------------------------------------
// Gaps.

void TTracksManager::RemoveGap() {
  if (!FGapTrack) return;
  TBaseTrack* row = FGapTrack;
  // The rectangle is taken over and emptied before any edit, so a second call finds no gap and
  // does nothing.
  const TRect r = row->GapRect();
  row->SetGapRect(TRect{});
  if (IsRectEmpty(&r)) return;
  const int64_t p = GetPosition();
  const int scroll = ScrollX();
  auto ms = [&](int x) { return PixelsToMs(int64_t(x) + scroll); };
  TTracksManagerGroup group(this);
  BeginChange(p);
  auto end = ScopeExit([&] { EndChange(p); });
  if (row == FAudioTrack2) {
    // A gap that touches the timeline start begins at exactly 0 instead of a converted pixel.
    // Clips behind it move left by its length: with a gap from 2000 to 5000, a clip at 6000 goes
    // to 3000.
    const int64_t s = r.left + scroll == 0 ? 0 : ms(r.left), e = ms(r.right);
    row->Items()->Sort();
    const std::vector<TBaseClip*> items = row->Items()->List();
    for (TBaseClip* c : items)
      if (c->Position() > s) RunCommand(Create<TMoveClipCommands>(row, c, c->Position(), c->Position() - (e - s)));
    return;
  }
  // Widened by one pixel on each side, so that rounding between pixels and ms does not lose the
  // clips bordering the gap.
  const int64_t s = r.left + scroll == 0 ? 0 : ms(r.left - 1), e = ms(r.right + 1);
  FVideoTrack->Items()->Sort();
  FAudioTrack1->Items()->Sort();
  std::vector<TBaseClip*> l = FVideoTrack->Items()->List();
  l.insert(l.end(), FAudioTrack1->Items()->List().begin(), FAudioTrack1->Items()->List().end());
  std::stable_sort(l.begin(), l.end(), [](const TBaseClip* a, const TBaseClip* b) { return a->Position() < b->Position(); });
  std::vector<TBaseClip*> span;
  // The clips that matter for the gap: those covering its start and those starting inside it, its
  // end included.
  for (TBaseClip* c : l)
    if ((c->Position() <= s && c->End() >= s) || (s < c->Position() && c->Position() <= e)) span.push_back(c);
  // 64 bits: a long timeline's shift in ms does not fit 32.
  int64_t cur = s, shift = 0;
  // cur is the end of the time covered so far, and each jump over empty time adds to shift. With s
  // = 1000, a clip from 0 to 1000 stays and one from 3000 to 4000 moves by 2000 to 1000. This
  // relies on the clips being sorted by start.
  for (TBaseClip* c : span) {
    if (c->Position() > cur) {
      shift += c->Position() - cur;
      cur = c->End();
    } else if (c->End() > cur) {
      cur = c->End();
    }
    RunCommand(Create<TMoveClipCommands>(c->Track(), c, c->Position(), c->Position() - shift));
  }
  // Later clips on both rows take the same final shift, so their distances and the alignment of
  // linked pairs are kept.
  for (TBaseClip* c : l)
    if (c->Position() > e) RunCommand(Create<TMoveClipCommands>(c->Track(), c, c->Position(), c->Position() - shift));
}

// Treats the video row and FAudioTrack1 as one sequence, so time covered by either is no gap;
// FAudioTrack2 is not touched. All shifts are worked out before the first move, because the moves
// change the positions they are computed from.
void TTracksManager::RemoveAllGaps() {
  std::vector<TBaseClip*> l = FVideoTrack->Items()->List();
  l.insert(l.end(), FAudioTrack1->Items()->List().begin(), FAudioTrack1->Items()->List().end());
  std::stable_sort(l.begin(), l.end(),
                   [](const TBaseClip* a, const TBaseClip* b) { return TBaseClip::CompareClipPositions(a, b) < 0; });
  if (l.empty()) return;
  std::vector<std::pair<TBaseClip*, int64_t>> recorded;
  int64_t shift = 0;
  if (l[0]->Position() > 0) {
    shift = l[0]->Position();
    recorded.emplace_back(l[0], shift);
  }
  int64_t maxEnd = l[0]->End();
  for (size_t i = 1; i < l.size(); ++i) {
    TBaseClip* c = l[i];
    const TBaseClip* q = l[i - 1];
    // Clips from 1000 to 3000 and from 5000 to 6000: the first gets a shift of 1000, the second
    // 1000 + 2000 = 3000, so they end up at 0 and 2000.
    if (c->Position() > q->End() && c->Position() > maxEnd) shift += c->Position() - std::max(q->End(), maxEnd);
    maxEnd = std::max(maxEnd, c->End());
    recorded.emplace_back(c, shift);
  }
  if (recorded.empty()) return;
  TTracksManagerGroup group(this);
  const int64_t p = GetPosition();
  bool began = false;
  auto end = ScopeExit([&] {
    if (began) EndChange(p);
  });
  for (auto& [c, s] : recorded) {
    if (s == 0) continue;
    // The bracket opens at the first real move, so a timeline without gaps sends no change
    // commands at all.
    if (!began) {
      BeginChange(p);
      began = true;
    }
    RunCommand(Create<TMoveClipCommands>(c->Track(), c, c->Position(), c->Position() - s));
  }
}

// ---------------------------------------------------------------------------------------
// Split, link, unlink.

void TTracksManager::SplitAtPosition() {
  if (!CanSplit()) return;
  const int64_t t = GetPosition();
  const int x = FPositionX;
  TTracksManagerGroup group(this);
  BeginChange(t);
  auto end = ScopeExit([&] { EndChange(t); });
  std::vector<TControl*> sel;
  GetSelection(sel);
  std::vector<TBaseClip*> split, copies, selected;
  for (TControl* c : sel) {
    auto* k = dynamic_cast<TBaseClip*>(c);
    if (!k) continue;
    selected.push_back(k);
    // Exact ms here, finer than the test in CanSplit. A clip that t misses or only touches is not
    // cut, but it stays in selected for the final selection step.
    if (!(k->Position() < t && t < k->End())) continue;
    TBaseClip* copy = nullptr;
    RunCommand(Create<TCopyClipCommands>(k->Track(), k), [&](TCopyClipCommands* c) { copy = c->Copy(); });
    if (copy) {
      copies.push_back(copy);
      split.push_back(k);
    }
  }
  if (copies.empty()) return;
  // Each side is cut at the engine's frame-exact cut of its first video clip: that clip is
  // trimmed to t, the sound clips to where its edge then lies. The originals keep the right
  // parts (their in points move), the copies the left parts (their out points move).
  auto cutSide = [&](const std::vector<TBaseClip*>& clips, bool IsIn) {
    auto edge = [&](TBaseClip* c) { return IsIn ? c->Position() : c->End(); };
    int64_t cut = t;
    auto video = std::find_if(clips.begin(), clips.end(), [](TBaseClip* c) { return IsVideo(c); });
    // Original and copy both still span the whole clip here. For a clip from 2000 to 8000 and t =
    // 5000 the original's start moves by +3000 and the copy's end by -3000. If there is no video
    // clip or its trim fails, cut stays at t.
    if (video != clips.end() &&
        RunCommand(Create<TTrimClipCommands>(*video, t - edge(*video), IsIn, uint8_t(1))))
      cut = edge(*video);
    for (TBaseClip* c : clips)
      if (!IsVideo(c)) RunCommand(Create<TTrimClipCommands>(c, cut - edge(c), IsIn, uint8_t(1)));
  };
  cutSide(split, true);
  cutSide(copies, false);
  // Links.
  std::vector<TBaseClip*> partners;
  bool pairSplit = false;
  // Collects the clips the split ones were linked to, and notes whether one of those was split as
  // well: then there are two halves on each side to pair up.
  for (TBaseClip* c : split)
    if (c->LinkedClip()) {
      partners.push_back(c->LinkedClip());
      if (std::find(split.begin(), split.end(), c->LinkedClip()) != split.end()) pairSplit = true;
    }
  if (pairSplit) {
    std::vector<TBaseClip*> cand;
    for (auto* list : {&split, &copies})
      for (TBaseClip* c : *list)
        if (c->LinkedClip() && std::find(cand.begin(), cand.end(), c) == cand.end()) cand.push_back(c);
    // Left side first, then right. On each side the first two linked parts are joined, after their
    // old mutual links were undone by command.
    for (bool right : {false, true}) {
      std::vector<TBaseClip*> two;
      // Sides are told apart in tenths of a second, which absorbs small offsets of a frame-exact
      // cut: with t = 5000, a part starting at 2000 is left and one at 5040 is right.
      for (TBaseClip* c : cand)
        if ((c->Position() / 100 >= t / 100) == right && two.size() < 2) two.push_back(c);
      if (two.size() < 2) continue;
      for (TBaseClip* c : two)
        if (Mutual(c)) RunCommand(Create<TUnLinkClipsCommands>(c, c->LinkedClip()));
      RunCommand(Create<TLinkClipsCommands>(two[0], two[1]));
    }
  } else {
    for (TBaseClip* q : partners) {
      TBaseClip *o = nullptr, *k = nullptr;
      for (TBaseClip* c : split)
        if (c->LinkedClip() == q) o = c;
      for (TBaseClip* c : copies)
        if (c->LinkedClip() == q) k = c;
      TBaseClip* r = nullptr;
      // An uncut partner goes to the part that starts on the same side of t as it does. With t =
      // 5000, a partner starting at 1000 is linked to the left copy, and the original loses its
      // pointer to it.
      const bool before = q->Position() < t;
      if (o && (o->Position() < t) == before) {
        r = o;
        if (k) k->SetLinkedClip(nullptr);
      } else if (k && (k->Position() < t) == before) {
        r = k;
        if (o) o->SetLinkedClip(nullptr);
      }
      if (!r) continue;
      if (Mutual(q)) RunCommand(Create<TUnLinkClipsCommands>(q, q->LinkedClip()));
      RunCommand(Create<TLinkClipsCommands>(r, q));
    }
  }
  // The left parts end selected.
  std::vector<TBaseClip*> list;
  // Originals are deselected first; then whatever ends at or before the marker pixel is selected.
  // That includes selected clips that lay wholly to the left and were not cut.
  for (TBaseClip* c : selected) {
    if (c->Selected()) RunCommand(Create<TChangeClipStateCommands>(c, false));
    list.push_back(c);
  }
  list.insert(list.end(), copies.begin(), copies.end());
  for (TBaseClip* c : list)
    if (c->Left() + c->Width() <= x) RunCommand(Create<TChangeClipStateCommands>(c, true));
  ReselectActiveTrack();
}

void TTracksManager::LinkSelection() {
  TTracksManagerGroup group(this);
  TBaseClip *v, *a;
  if (!GetSelectedPair(v, a)) return;
  // Old links go through the unlink command, so undo brings them back and no stale "LINK"
  // value pairs the wrong clips after a save and a load.
  for (TBaseClip* c : {v, a}) {
    TBaseClip* old = c->LinkedClip();
    // A link between the two chosen clips themselves is left alone; only links to third clips are
    // undone.
    if (!old || (c == v && old == a) || (c == a && old == v)) continue;
    if (Mutual(c)) RunCommand(Create<TUnLinkClipsCommands>(c, old));
    else c->SetLinkedClip(nullptr);
  }
  RunCommand(Create<TLinkClipsCommands>(v, a));
}

void TTracksManager::UnlinkSelection() {
  TTracksManagerGroup group(this);
  std::vector<TControl*> sel;
  GetSelection(sel);
  // sel was filled before ClearSelection empties the selection below, so further linked pairs are
  // still reached.
  for (TControl* c : sel) {
    auto* k = dynamic_cast<TBaseClip*>(c);
    if (!k || !k->LinkedClip()) continue;
    TBaseClip* partner = k->LinkedClip();
    k->Deselect();
    partner->Deselect();
    ClearSelection();
    Notify(nullptr);
    RunCommand(Create<TUnLinkClipsCommands>(k, partner));
  }
}

// ---------------------------------------------------------------------------------------
// Transitions.

bool TTracksManager::ApplyTransitionToAll(const UnicodeString& Name, IInterface* Resource) {
  const std::string name = StringToAnsi(Name);
  {
    TTracksManagerGroup group(this);
    // Transitions are children too and the commands add and remove them, so the loop walks a copy
    // of the list.
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children) {
      auto* v = dynamic_cast<TVideoClip*>(c);
      if (!v) continue;
      // The old transition goes out by its own command before the new one is added, so undo can
      // restore it.
      if (TTransClip* t = v->Transition()) RunCommand(Create<TDelTransCommands>(t));
      RunCommand(Create<TAddTransCommands>(v, name, Resource));
    }
  }
  ClearSelection();
  return true;
}

void TTracksManager::ApplyRandomTransitionToAll(const TTransitionPicker& Picker) {
  if (!Picker) return;
  {
    TTracksManagerGroup group(this);
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children) {
      auto* v = dynamic_cast<TVideoClip*>(c);
      if (!v) continue;
      UnicodeString name;
      TIntf<IInterface> resource;
      // The picker is asked once per video clip; when it declines, that clip keeps the transition
      // it has.
      if (!Picker(name, resource)) continue;
      if (TTransClip* t = v->Transition()) RunCommand(Create<TDelTransCommands>(t));
      RunCommand(Create<TAddTransCommands>(v, StringToAnsi(name), resource.Get()));
    }
  }
  ClearSelection();
}

void TTracksManager::DeleteAllTransitions() {
  TTracksManagerGroup group(this);
  const std::vector<TBaseClip*> items = FVideoTrack->Items()->List();
  for (TBaseClip* c : items)
    if (auto* v = dynamic_cast<TVideoClip*>(c); v && v->Transition()) RunCommand(Create<TDelTransCommands>(v->Transition()));
}

bool TTracksManager::SetTransitionDuration(IInterface* TransClip, bool ApplyToAll, int64_t Ms) {
  if (Ms < 0) return false;
  if (ApplyToAll) {
    TTracksManagerGroup group(this);
    const std::vector<TControl*> children = FControls;
    for (TControl* c : children)
      if (auto* t = dynamic_cast<TTransClip*>(c)) RunCommand(Create<TTrimTransClipCommands>(t, t->Duration(), Ms));
    return true;
  }
  // For a single change the transition must be selected and also belong to the given engine clip;
  // the first match ends the search.
  for (TControl* c : FControls)
    if (auto* t = dynamic_cast<TTransClip*>(c); t && t->Selected() && t->EngineClip() == TransClip) {
      RunCommand(Create<TTrimTransClipCommands>(t, t->Duration(), Ms));
      break;
    }
  return false;
}

// ---------------------------------------------------------------------------------------
// Overwrite.

void TTracksManager::ApplyOverwrite(const std::vector<TBaseClip*>& Clips, bool IncludeSelected) {
  // Video clips go first: the points where their cuts really fell are kept in map, and the audio
  // cuts then use the same points. The map lasts for one call.
  std::vector<TBoundary> map;
  for (TBaseClip* c : Clips)
    if (IsVideo(c)) OverwriteAround(c, IncludeSelected, map);
  for (TBaseClip* c : Clips)
    if (!IsVideo(c)) OverwriteAround(c, IncludeSelected, map);
}

void TTracksManager::OverwriteAround(TBaseClip* N, bool IncludeSelected, std::vector<TBoundary>& Map) {
  TBaseTrack* row = N->Track();
  if (!row) return;
  const bool video = IsVideo(N);
  // Replaces a requested cut time by the one a video cut really got. If a cut asked for at 5000
  // fell at 4960, an audio cut at 5000 is made at 4960 too. Only an exactly equal request matches.
  auto mapped = [&](int64_t t) {
    if (!video)
      for (const TBoundary& b : Map)
        if (b.Requested == t) return b.Actual;
    return t;
  };
  auto record = [&](int64_t requested, int64_t actual) {
    if (video) Map.push_back(TBoundary{requested, actual});
  };
  std::vector<TBaseClip*> removal;
  // Covered clips are deleted after the loop, on whichever way the method is left. The link is
  // undone first, so that no partner stays linked to a deleted clip.
  auto removeCovered = ScopeExit([&] {
    for (TBaseClip* o : removal) {
      if (o->LinkedClip()) RunCommand(Create<TUnLinkClipsCommands>(o, o->LinkedClip()));
      RunCommand(Create<TDelClipCommands>(o, o->Track()));
    }
  });
  const std::vector<TBaseClip*> items = row->Items()->List();
  for (TBaseClip* o : items) {
    // Without IncludeSelected, selected clips are spared; a move uses this so that clips dragged
    // together do not cut each other.
    if (o == N || !o->Visible() || (o->Selected() && !IncludeSelected)) continue;
    // Times decide: [start, end) in ms.
    const int64_t ns = N->Position(), ne = N->End(), os = o->Position(), oe = o->End();
    // Clips that only touch do not overlap: for 1000 to 2000 and 2000 to 3000 the test is 2000 >=
    // 2000.
    if (std::max(ns, os) >= std::min(ne, oe)) continue;
    if (ns <= os && ne >= oe) {
      removal.push_back(o);
    } else if (ns <= os) {
      // N covers the start of o, so o's start moves to N's end. With N from 1000 to 3000 and o
      // from 2000 to 5000, the trim is +1000.
      const int64_t s = mapped(ne);
      RunCommand(Create<TTrimClipCommands>(o, s - o->Position(), true, uint8_t(1)));
      record(s, o->Position());
    } else if (ne >= oe) {
      // N covers the end of o, so o's end moves back to N's start. With N from 4000 to 6000 and o
      // from 2000 to 5000, the trim is -1000.
      const int64_t s = mapped(ns);
      RunCommand(Create<TTrimClipCommands>(o, s - o->End(), false, uint8_t(1)));
      record(s, o->End());
    } else {
      // N lies inside o: a copy becomes the left piece and o keeps the right one. With o from 0 to
      // 10000 and N from 4000 to 6000, the copy's end moves by -6000 and o's start by +6000.
      TBaseClip* k = nullptr;
      RunCommand(Create<TCopyClipCommands>(row, o), [&](TCopyClipCommands* c) { k = c->Copy(); });
      if (!k) continue;
      // The left piece gives up the link and its number, so that only the right piece stays paired
      // with o's partner.
      k->SetLinkedClip(nullptr);
      k->SetLink(-1);
      const int64_t a = mapped(ns);
      RunCommand(Create<TTrimClipCommands>(k, a - k->End(), false, uint8_t(1)));
      const int64_t z = mapped(ne);
      RunCommand(Create<TTrimClipCommands>(o, z - o->Position(), true, uint8_t(1)));
      record(a, k->End());
      record(z, o->Position());
    }
  }
}

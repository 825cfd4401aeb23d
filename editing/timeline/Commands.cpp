/*
 * Runs timeline edits as undoable steps, with Init storing the operands, Execute doing the edit
 * and Unexecute reversing it. The shared bases carry the common work: placing a clip on a row,
 * placing a transition on a host clip, linking a pair, and holding or showing the preview around a
 * row change. FOwned ties the steps together: it records whether the command or the timeline holds
 * the control, and Destroy frees only what the command holds. Commands that create controls do so
 * on the first Execute and keep the pointers, so a redo reuses the same objects. Missing operands
 * mostly count as success with nothing done, while a refused engine step comes back as false.
 */
#include "Commands.h"

#include <algorithm>

#include "TimeLineControl.h"
#include "sysutils.h"

RW_REGISTER(TTLBaseCommand) {}
RW_REGISTER(TClipPlacingCommand) {}
RW_REGISTER(TTransPlacingCommand) {}
RW_REGISTER(TClipPairCommand) {}
RW_REGISTER(TTrackChangeCommand) {}
RW_REGISTER(TMoveClipCommands) {}
RW_REGISTER(TAddTransCommands) {}
RW_REGISTER(TTrimTransClipCommands) {}
RW_REGISTER(TTrimClipCommands) {}
RW_REGISTER(TCopyClipCommands) {}
RW_REGISTER(TPasteClipCommands) {}
RW_REGISTER(TDelClipCommands) {}
RW_REGISTER(TLinkClipsCommands) {}
RW_REGISTER(TUnLinkClipsCommands) {}
RW_REGISTER(TDelTransCommands) {}
RW_REGISTER(TAddProjectClipComand) {}
RW_REGISTER(TTrackChangedCommands) {}
RW_REGISTER(TTrackBeforeChangeCommands) {}
RW_REGISTER(TAddProjectTransComand) {}
RW_REGISTER(TBatchAddClipListCommand) {}
RW_REGISTER(TChangeClipStateCommands) {}

namespace {
const wchar_t* const TransGoneText = L"Delete TransClip Exception!";

// Both clips' links to each other under one new number.
void LinkPair(TBaseClip* A, TBaseClip* B) {
  // B's manager stands in when A has none; with neither, the link number falls back to 1.
  TTracksManager* m = A->Manager() ? A->Manager() : B->Manager();
  const int number = m ? m->NewLinkNumber() : 1;
  A->SetLinkedClip(B);
  B->SetLinkedClip(A);
  A->SetLink(number);
  B->SetLink(number);
}

void UnlinkPair(TBaseClip* A, TBaseClip* B) {
  A->SetLinkedClip(nullptr);
  B->SetLinkedClip(nullptr);
  // -1 goes with a null linked clip, so the number and the pointer are cleared together.
  A->SetLink(-1);
  B->SetLink(-1);
}

// Kinds 0 and 1 pass and kind 2 fails; a null clip or one without a row fails too, so callers need
// no checks of their own.
bool PairRow(const TBaseClip* C) { return C && C->Track() && C->Track()->TrackKind() <= 1; }
}  // namespace

// ---------------------------------------------------------------------------------------
void TTLBaseCommand::Refresh(TBaseClip* Clip) {
  if (Clip) Refresh(Clip->Manager());
}

void TTLBaseCommand::Refresh(TTracksManager* Manager) {
  // A clip without a manager passes null to this overload, which turns the refresh into a no-op.
  if (Manager) Manager->DeselectTracks();
}

void TTLBaseCommand::FreeClip(TBaseClip* Clip) {
  if (!Clip) return;
  // The transition is reached through the clip, so it has to be freed first. One that still has a
  // parent is not detached and is left alone.
  if (auto* v = dynamic_cast<TVideoClip*>(Clip))
    if (TTransClip* t = v->Transition(); t && !t->Parent()) Free(t);
  Free(Clip);
}

// ---------------------------------------------------------------------------------------
void TClipPlacingCommand::Destroy() {
  // The member is emptied before the free, so FClip does not point at a freed clip while the rest
  // of the teardown runs.
  if (FOwned) FreeClip(std::exchange(FClip, nullptr));
  inherited::Destroy();
}

bool TClipPlacingCommand::PutOnRow(int64_t PositionMs) {
  // On refusal FOwned keeps its value, so a clip the command was holding is still freed by
  // Destroy.
  if (!FTrack->AddClipAt(FClip, PositionMs)) return false;
  FOwned = false;
  return true;
}

bool TClipPlacingCommand::TakeOffRow() {
  if (!FTrack->RemoveTrackClip(FClip)) return false;
  // Ownership follows the clip's real state: it passes to the command only if removal left the
  // clip without a parent, otherwise Destroy would free a control something else still holds.
  FOwned = FClip->Parent() == nullptr;
  return true;
}

// ---------------------------------------------------------------------------------------
void TTransPlacingCommand::Destroy() {
  if (FOwned && FTrans) Free(std::exchange(FTrans, nullptr));
  inherited::Destroy();
}

void TTransPlacingCommand::PutOnHost(TVideoClip* Host) {
  // ReinsertTransition takes no argument and works on what the host holds, so the host must be
  // given the transition first.
  Host->SetTransitionQuiet(FTrans);
  Host->ReinsertTransition();
  FOwned = false;
}

void TTransPlacingCommand::TakeOffHost(TVideoClip* Host) {
  // The check comes before any change, so when it raises, both the host and FOwned are as they
  // were. A host with no transition at all raises as well.
  if (Host->Transition() != FTrans) throw Exception(TransGoneText);
  Host->RemoveTransition();
  FOwned = true;
}

// ---------------------------------------------------------------------------------------
void TClipPairCommand::Init(TBaseClip* A, TBaseClip* B) {
  inherited::Init();
  FA = A;
  FB = B;
}

// Join and Part use both clips without a null check; callers test them first, through CanLink or
// directly.
void TClipPairCommand::Join() {
  LinkPair(FA, FB);
  FB->SetSelected(true);
  FA->SetSelected(true);
}

void TClipPairCommand::Part() {
  UnlinkPair(FA, FB);
  FB->SetSelected(false);
  FA->SetSelected(false);
  Refresh(FA);
}

// ---------------------------------------------------------------------------------------
void TTrackChangeCommand::Init(TTracksManager* AManager, int64_t PositionMs) {
  inherited::Init();
  FManager = AManager;
  FPosition = PositionMs;
}

void TTrackChangeCommand::HoldPreview() {
  // A missing manager or handler is tolerated here, whereas ShowChange relies on its callers
  // having checked FManager.
  if (FManager && FManager->OnPreviewChange) FManager->OnPreviewChange(0, 0);
}

void TTrackChangeCommand::ShowChange() {
  // The rows are extended before the preview handler runs, so the handler sees their new extent.
  FManager->ExtendTracks();
  if (FManager->OnPreviewChange) FManager->OnPreviewChange(2, FPosition);
  // With a gap marked, clearing it on its own row is enough here; without one the whole timeline
  // is invalidated.
  if (FManager->GapTrack())
    FManager->GapTrack()->ClearGap();
  else
    FManager->Invalidate();
}

// ---------------------------------------------------------------------------------------
void TMoveClipCommands::Init(TBaseTrack* ATrack, TBaseClip* AClip, int64_t OldMs, int64_t NewMs) {
  inherited::Init();
  FTrack = ATrack;
  FClip = AClip;
  FOld = OldMs;
  // The explicit template type is needed because 0 is an int and NewMs an int64_t, which std::max
  // could not deduce together.
  FNew = std::max<int64_t>(0, NewMs);
}

// A missing row or clip short-circuits to true, so the command counts as done without touching
// anything.
bool TMoveClipCommands::Execute() { return !FTrack || !FClip || FTrack->MoveClipTo(FClip, FNew); }

bool TMoveClipCommands::Unexecute() {
  if (!FTrack || !FClip) return true;
  const bool ok = FTrack->MoveClipTo(FClip, FOld);
  Refresh(FClip);
  return ok;
}

// ---------------------------------------------------------------------------------------
void TAddTransCommands::Init(TVideoClip* AClip, const std::string& Name, IInterface* Resource) {
  inherited::Init();
  FClip = AClip;
  FName = Name;
  FResource = TIntf<IInterface>(Resource);
}

bool TAddTransCommands::Execute() {
  if (!FClip) return true;
  // FTrans is empty only until the first success. After that the same control goes back on the
  // clip, which keeps the pointer returned by Transition() meaningful across undo and redo.
  if (!FTrans) {
    if (!FClip->AddTransition(UnicodeString(FName.begin(), FName.end()), FResource.Get())) return false;
    FTrans = FClip->Transition();
    if (FClip->Track()) FClip->Track()->SetSelected(true);
  } else {
    PutOnHost(FClip);
    Refresh(FClip);
  }
  FOwned = false;
  return true;
}

bool TAddTransCommands::Unexecute() {
  if (!FClip) return true;
  // This can raise, so it comes before the row's selection is touched.
  TakeOffHost(FClip);
  if (FClip->Track()) FClip->Track()->SetSelected(false);
  Refresh(FClip);
  return true;
}

// ---------------------------------------------------------------------------------------
void TTrimTransClipCommands::Init(TTransClip* ATrans, int64_t OldMs, int64_t NewMs) {
  inherited::Init();
  FTrans = ATrans;
  FOld = OldMs;
  FNew = NewMs;
}

// FNew and FOld are whole durations, not differences, so repeated undo and redo cannot add up.
bool TTrimTransClipCommands::Execute() { return !FTrans || FTrans->SetDuration(FNew); }

bool TTrimTransClipCommands::Unexecute() {
  if (!FTrans) return true;
  const bool ok = FTrans->SetDuration(FOld);
  if (FTrans->HostClip()) Refresh(FTrans->HostClip());
  return ok;
}

// ---------------------------------------------------------------------------------------
void TTrimClipCommands::Init(TBaseClip* AClip, int64_t DeltaMs, bool IsIn, uint8_t PassFlag) {
  inherited::Init();
  FClip = AClip;
  FDelta = DeltaMs;
  FIsIn = IsIn;
  FPassFlag = PassFlag;
}

TTrimClipCommands::TTimes TTrimClipCommands::TimesOf(const TBaseClip* Clip) {
  return TTimes{Clip->Position(), Clip->InPoint(), Clip->OutPoint()};
}

bool TTrimClipCommands::RestoreTimes(TBaseClip* Clip, const TTimes& T) {
  // Each call stands before "&& ok", so a failed step does not stop the later ones from being
  // tried; the result is still false.
  bool ok = true;
  // The trims take differences, so the target is turned into one: with the out point at 9000 and
  // 10000 wanted, TrimOut gets 1000.
  if (Clip->OutPoint() != T.OutPoint) ok = Clip->TrimOut(T.OutPoint - Clip->OutPoint()) && ok;
  if (Clip->InPoint() != T.InPoint) ok = Clip->TrimIn(T.InPoint - Clip->InPoint()) && ok;
  // Position is compared after both trims, so a shift they cause is corrected too. A clip without
  // a row keeps its position.
  if (Clip->Position() != T.Position && Clip->Track()) ok = Clip->Track()->MoveClipTo(Clip, T.Position) && ok;
  return ok;
}

bool TTrimClipCommands::Execute() {
  if (!FClip) return true;
  // Redo returns to the recorded result instead of applying FDelta again, so it does not depend on
  // how the trim would turn out now.
  if (FDone) return RestoreTimes(FClip, FAfter);
  // The snapshot, fades and transition length must be read before the trim, since Unexecute has
  // nothing else to restore them from. If the trim is refused, FDone stays false and a later call
  // takes a new snapshot.
  FBefore = TimesOf(FClip);
  if (auto* a = dynamic_cast<TAudioClip*>(FClip)) FHasFades = a->GetFade(FFadeIn, FFadeOut);
  if (auto* v = dynamic_cast<TVideoClip*>(FClip); v && v->Transition()) {
    FHasTrans = true;
    FTransDuration = v->Transition()->Duration();
  }
  const bool ok = FIsIn ? FClip->TrimIn(FDelta, FPassFlag) : FClip->TrimOut(FDelta, FPassFlag);
  if (!ok) return false;
  FAfter = TimesOf(FClip);
  FDone = true;
  return true;
}

bool TTrimClipCommands::Unexecute() {
  if (!FClip) return true;
  // Times go back first, so the fades and the transition duration are then set against the clip's
  // old length.
  bool ok = RestoreTimes(FClip, FBefore);
  if (auto* a = dynamic_cast<TAudioClip*>(FClip); a && FHasFades) ok = a->SetFade(FFadeIn, FFadeOut) && ok;
  if (auto* v = dynamic_cast<TVideoClip*>(FClip); v && FHasTrans && v->Transition() &&
                                                   v->Transition()->Duration() != FTransDuration)
    v->Transition()->SetDuration(FTransDuration);
  Refresh(FClip);
  return ok;
}

// ---------------------------------------------------------------------------------------
void TCopyClipCommands::Init(TBaseTrack* ATrack, TBaseClip* ASource) {
  inherited::Init();
  FTrack = ATrack;
  FSource = ASource;
}

bool TCopyClipCommands::Execute() {
  if (!FTrack || !FSource) return true;
  // The source is cloned once; after an undo the same clone is put back, so Copy() keeps returning
  // one object.
  if (!FClip) {
    FClip = FSource->Clone(true);
    if (!FClip) return false;
    FOwned = true;
  }
  // The position is read from the source on each run, so the source must still exist at redo, and
  // the copy goes where the source lies at that moment.
  return PutOnRow(FSource->Position());
}

bool TCopyClipCommands::Unexecute() {
  if (!FTrack || !FClip) return true;
  return TakeOffRow();
}

// ---------------------------------------------------------------------------------------
void TPasteClipCommands::Init(TBaseClip* AClip, TBaseTrack* ATrack, int64_t PositionMs) {
  inherited::Init();
  FClip = AClip;
  FTrack = ATrack;
  FPosition = PositionMs;
  // Owned from the start, so a paste that is dropped before or after a refused Execute still frees
  // its clip.
  FOwned = true;
}

bool TPasteClipCommands::Execute() {
  if (!FTrack || !FClip) return true;
  return PutOnRow(FPosition);
}

bool TPasteClipCommands::Unexecute() {
  if (!FTrack || !FClip) return true;
  if (!TakeOffRow()) return false;
  // The manager is taken from the row, because the clip has just left it.
  Refresh(FTrack->Manager());
  return true;
}

// ---------------------------------------------------------------------------------------
void TDelClipCommands::Init(TBaseClip* AClip, TBaseTrack* ATrack) {
  inherited::Init();
  FClip = AClip;
  FTrack = ATrack;
}

bool TDelClipCommands::Execute() {
  if (!FTrack || !FClip) return true;
  return TakeOffRow();
}

bool TDelClipCommands::Unexecute() {
  if (!FTrack || !FClip) return true;
  // Shown again only when the engine holds it again.
  if (!FTrack->InsertClipAt(FClip, FClip->Position())) return false;
  FOwned = false;
  FClip->SetParent(FTrack->Parent());
  FClip->SetVisible(true);
  // The transition stayed attached to the clip while it was off the row, and goes back in only
  // once its clip is there.
  if (auto* v = dynamic_cast<TVideoClip*>(FClip); v && v->Transition()) v->ReinsertTransition();
  Refresh(FTrack->Manager());
  return true;
}

// ---------------------------------------------------------------------------------------
bool TLinkClipsCommands::CanLink() const { return PairRow(FA) && PairRow(FB); }

bool TLinkClipsCommands::Execute() {
  if (!CanLink()) return false;
  Join();
  return true;
}

bool TLinkClipsCommands::Unexecute() {
  // Undo applies the same row test as Execute, so it answers false if either clip is no longer on
  // a row of kind 0 or 1.
  if (!CanLink()) return false;
  Part();
  return true;
}

// ---------------------------------------------------------------------------------------
bool TUnLinkClipsCommands::Execute() {
  if (!FA || !FB) return true;
  Part();
  return true;
}

bool TUnLinkClipsCommands::Unexecute() {
  if (!FA || !FB) return true;
  Join();
  Refresh(FA);
  return true;
}

// ---------------------------------------------------------------------------------------
void TDelTransCommands::Init(TTransClip* ATrans) {
  inherited::Init();
  FTrans = ATrans;
  // The host is remembered here because undo needs it after the transition has been taken off.
  FHost = ATrans ? ATrans->HostClip() : nullptr;
}

bool TDelTransCommands::Execute() {
  if (!FHost || !FTrans) return true;
  if (FHost->Transition() == FTrans) FHost->RemoveTransition();
  FOwned = true;
  if (FHost->Track() && FHost->Track()->IsSelected()) FHost->Track()->Deselect();
  return true;
}

bool TDelTransCommands::Unexecute() {
  if (!FHost || !FTrans) return true;
  PutOnHost(FHost);
  Refresh(FHost);
  return true;
}

// ---------------------------------------------------------------------------------------
void TAddProjectClipComand::Init(TBaseTrack* ATrack, IInterface* AEngineClip, const TClipInfo& AInfo) {
  inherited::Init();
  FTrack = ATrack;
  FEngineClip = TIntf<IInterface>(AEngineClip);
  FInfo = AInfo;
}

bool TAddProjectClipComand::Execute() {
  if (!FTrack) return true;
  if (!FClip) {
    // The row creates and places the clip in one step, so the timeline holds it at once; only a
    // redo goes through PutOnRow.
    FClip = FTrack->CreateClipFromInfo(NewClipID(), FEngineClip.Get(), FInfo);
    if (!FClip) return false;
    FOwned = false;
    return true;
  }
  return PutOnRow(FInfo.Position);
}

bool TAddProjectClipComand::Unexecute() {
  if (!FTrack || !FClip) return true;
  if (!TakeOffRow()) return false;
  Refresh(FTrack->Manager());
  return true;
}

// ---------------------------------------------------------------------------------------
bool TTrackChangedCommands::Execute() {
  if (!FManager) return true;
  ShowChange();
  // The whole timeline repaints, the gap's row included.
  FManager->Invalidate();
  return true;
}

// Execute and Unexecute mirror TTrackBeforeChangeCommands. With one command on each side of an
// edit, undoing in reverse order again holds the preview first and shows the change last.
bool TTrackChangedCommands::Unexecute() {
  HoldPreview();
  return true;
}

bool TTrackBeforeChangeCommands::Execute() {
  HoldPreview();
  return true;
}

bool TTrackBeforeChangeCommands::Unexecute() {
  if (!FManager) return true;
  ShowChange();
  return true;
}

// ---------------------------------------------------------------------------------------
void TAddProjectTransComand::Init(TVideoClip* AClip, IInterface* AEngineClip, const TClipInfo& AInfo) {
  inherited::Init();
  FClip = AClip;
  FEngineClip = TIntf<IInterface>(AEngineClip);
  FInfo = AInfo;
}

bool TAddProjectTransComand::Execute() {
  if (!FClip) return true;
  if (!FTrans) {
    FClip->AttachTransition(FInfo, FEngineClip.Get());
    // Success is judged by whether the clip now holds a transition, since the attach call's
    // outcome is not read.
    FTrans = FClip->Transition();
    if (!FTrans) return false;
  } else {
    PutOnHost(FClip);
  }
  FOwned = false;
  return true;
}

bool TAddProjectTransComand::Unexecute() {
  if (!FClip) return true;
  TakeOffHost(FClip);
  return true;
}

// ---------------------------------------------------------------------------------------
void TBatchAddClipListCommand::Init(TTracksManager* AManager, const std::vector<TClipInfo>& AItems) {
  inherited::Init();
  FManager = AManager;
  FItems = AItems;
}

void TBatchAddClipListCommand::Destroy() {
  // FOwned starts true, so a batch whose first Execute failed frees whatever clips it had made.
  if (FOwned)
    for (TBaseClip* c : FClips) FreeClip(c);
  FClips.clear();
  inherited::Destroy();
}

// Works in two passes: first create a clip for each item, then place them. Nothing is placed
// unless the first pass gave one entry per item.
bool TBatchAddClipListCommand::FirstExecute() {
  std::vector<TBaseClip*> collected;
  // Runs on each way out, so clips already created reach FClips even on failure, where Execute and
  // Destroy can find them.
  auto keep = ScopeExit([&] { FClips.insert(FClips.end(), collected.begin(), collected.end()); });
  for (const TClipInfo& item : FItems) {
    TBaseTrack* row = FManager->TrackOfKind(item.TrackKind);
    // Skipping the item leaves collected one short, which makes the size check below fail the
    // whole batch.
    if (!row) continue;
    IInterface* res = item.Resource.Get();
    // Only the low byte selects the kind: a ClipType of 0x102 is handled as 2.
    switch (item.ClipType & 0xFF) {
      case 0:
      case 1:
        if (TBaseClip* c = row->CreateClip(uint8_t(item.ClipType & 0xFF), NewClipID(), item.SourceName, res))
          collected.push_back(c);
        break;
      case 2: {
        TBaseClip* v = row->CreateClip(0, NewClipID(), item.SourceName, res);
        // The sound half goes to the first audio row, whatever TrackKind the item names.
        TBaseClip* a = FManager->AudioTrack1()->CreateClip(1, NewClipID(), item.SourceName, res);
        if (v && a) {
          LinkPair(a, v);
          // The audio clip bypasses collected, so a linked pair counts as one entry; it is placed
          // later through its video's link.
          FClips.push_back(a);
          collected.push_back(v);
        } else if (v || a) {
          // If only one half could be made, it stands in for the item unlinked, and the count
          // still matches.
          collected.push_back(v ? v : a);
        }
        break;
      }
      default: break;
    }
  }
  // An item adds at most one entry, so equal sizes also mean that collected[i] came from
  // FItems[i], which the next loop relies on.
  if (collected.size() != FItems.size()) return false;
  bool placed = false, started = false;
  int64_t running = 0;
  for (size_t i = 0; i < collected.size(); ++i) {
    TBaseClip* c = collected[i];
    // Only the first clip placed uses its item's Position. If that is 5000 and the clip ends at
    // 7000, the next is asked for at 7000, even on another row. A refused clip does not move the
    // running time, and its linked audio is not tried.
    if (!c->Track()->InsertClipAt(c, started ? running : FItems[i].Position)) continue;
    started = placed = true;
    running = c->End();
    // When the audio half is refused, the pair is unlinked now, because Execute frees the unplaced
    // audio and the video would keep a pointer to it.
    if (auto* v = dynamic_cast<TVideoClip*>(c); v && v->LinkedClip())
      if (!FManager->AudioTrack1()->InsertClipAt(v->LinkedClip(), v->Position())) UnlinkPair(v, v->LinkedClip());
  }
  return placed;
}

bool TBatchAddClipListCommand::Execute() {
  if (!FManager) return true;
  FManager->BeginLayoutUpdate();
  // The scope guard closes the layout update on each return below, so Begin and End stay paired.
  auto layout = ScopeExit([this] { FManager->EndLayoutUpdate(); });
  if (!FDone) {
    FDone = true;
    if (!FirstExecute()) {
      // Nothing the user would see: take off what did get on, keep it all for freeing.
      for (TBaseClip* c : FClips)
        if (c->Parent() && c->Track()) c->Track()->RemoveTrackClip(c);
      return false;
    }
    // Clips that could not be placed were never on screen: they go now.
    std::vector<TBaseClip*> placed;
    for (TBaseClip* c : FClips) {
      // A parent marks a clip that reached its row; one without is freed and dropped from FClips,
      // so redo does not meet it.
      if (c->Parent()) placed.push_back(c);
      else FreeClip(c);
    }
    FClips = std::move(placed);
    FOwned = false;
    return true;
  }
  bool ok = true;
  for (TBaseClip* c : FClips) {
    if (!c->Track()) continue;
    // Redo uses the position each clip kept from before, so the end-to-end calculation is not
    // repeated. Linked audio clips are in FClips themselves and are placed the same way.
    if (!c->Track()->InsertClipAt(c, c->Position())) {
      ok = false;
      continue;
    }
    c->SetVisible(true);
    if (auto* v = dynamic_cast<TVideoClip*>(c); v && v->Transition()) v->ReinsertTransition();
  }
  FOwned = false;
  return ok;
}

bool TBatchAddClipListCommand::Unexecute() {
  if (!FManager) return true;
  bool ok = true;
  for (TBaseClip* c : FClips)
    if (c->Track() && !c->Track()->RemoveTrackClip(c)) ok = false;
  Refresh(FManager);
  FOwned = true;
  return ok;
}

// ---------------------------------------------------------------------------------------
void TChangeClipStateCommands::Init(TBaseClip* AClip, bool AValue) {
  inherited::Init();
  FClip = AClip;
  FValue = AValue;
}

bool TChangeClipStateCommands::Execute() {
  // Unlike most commands here, a missing clip is a failure rather than a silent success.
  if (!FClip) return false;
  FClip->SetSelected(FValue);
  return true;
}

bool TChangeClipStateCommands::Unexecute() {
  if (!FClip) return false;
  // Undo derives the state from FValue instead of a saved one, so it is exact when the clip had
  // the opposite state before Execute.
  FClip->SetSelected(!FValue);
  return true;
}

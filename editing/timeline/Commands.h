// The timeline's commands: every edit of the timeline is one of these, executed at once by
// the tracks manager and handed to the owner's undo manager through its OnCommand event.
//
// Each command works on the timeline's controls (rows, clips, transitions), which drive the
// timeline service, so undoing and redoing keeps the controls and the engine's program in
// step. A command whose engine step is refused answers false (its creator then drops it; an
// undo manager treats a refusal during undo or redo as a programming error and keeps the
// command). No command hands another command to anyone from inside its Execute or Unexecute.
//
// Ownership: a command that takes a control off the timeline holds it ("owned") until it
// puts it back; destroyed while owning, it frees the control (a clip with its detached
// transition). Controls made by a command are made by its first Execute; redo puts the same
// controls back. Trim undo and redo restore absolute in, out and position values.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BaseCommand.h"
#include "ITHService.h"

class TTracksManager;
class TBaseTrack;
class TBaseClip;
class TVideoClip;
class TTransClip;

// The base the main window tests for before undoing (it stops the preview first).
class TTLBaseCommand : public TBaseCommand {
  RW_CLASS(TTLBaseCommand, TBaseCommand)
protected:
  // Clears the rows' selection marks of the manager the clip's row belongs to.
  static void Refresh(TBaseClip* Clip);
  static void Refresh(TTracksManager* Manager);
  // Frees a clip control off the timeline with its detached transition.
  static void FreeClip(TBaseClip* Clip);
};

// A command that takes its clip off its row and puts it back: it owns the clip while it is
// off the timeline.
class TClipPlacingCommand : public TTLBaseCommand {
  RW_CLASS(TClipPlacingCommand, TTLBaseCommand)
protected:
  void Destroy() override;
  // Adds the clip to the row at PositionMs; no longer owned once it is there.
  bool PutOnRow(int64_t PositionMs);
  // Takes the clip off its row; owned from then on.
  bool TakeOffRow();

  TBaseTrack* FTrack = nullptr;
  TBaseClip* FClip = nullptr;
  bool FOwned = false;
};

// A command that takes a transition off its host clip and hands it back: it owns the
// transition while it is off the clip.
class TTransPlacingCommand : public TTLBaseCommand {
  RW_CLASS(TTransPlacingCommand, TTLBaseCommand)
protected:
  void Destroy() override;
  // Hands the transition back to Host.
  void PutOnHost(TVideoClip* Host);
  // Takes the transition off Host; raises "Delete TransClip Exception!" when Host holds
  // another.
  void TakeOffHost(TVideoClip* Host);

  TTransClip* FTrans = nullptr;
  bool FOwned = false;
};

// A command on a pair of clips that are linked to each other or are to be.
class TClipPairCommand : public TTLBaseCommand {
  RW_CLASS(TClipPairCommand, TTLBaseCommand)
public:
  using inherited::Init;
  void Init(TBaseClip* A, TBaseClip* B);

protected:
  // Links the pair under a fresh number and selects both.
  void Join();
  // Unlinks the pair, deselects both and clears the rows' selection marks.
  void Part();

  TBaseClip* FA = nullptr;
  TBaseClip* FB = nullptr;
};

// The two ends of an edit of the rows: HoldPreview before it, ShowChange after it.
class TTrackChangeCommand : public TTLBaseCommand {
  RW_CLASS(TTrackChangeCommand, TTLBaseCommand)
public:
  using inherited::Init;
  void Init(TTracksManager* AManager, int64_t PositionMs);

protected:
  // Tells the preview the rows are about to change.
  void HoldPreview();
  // Extends the rows, shows the preview at the position again and clears the gap mark.
  void ShowChange();

  TTracksManager* FManager = nullptr;
  int64_t FPosition = 0;
};

class TMoveClipCommands : public TTLBaseCommand {
  RW_CLASS(TMoveClipCommands, TTLBaseCommand)
public:
  using inherited::Init;
  // A negative NewMs is stored as 0.
  void Init(TBaseTrack* ATrack, TBaseClip* AClip, int64_t OldMs, int64_t NewMs);
  bool Execute() override;
  bool Unexecute() override;
  int64_t NewPosition() const { return FNew; }

private:
  TBaseTrack* FTrack = nullptr;
  TBaseClip* FClip = nullptr;
  int64_t FOld = 0;
  int64_t FNew = 0;
};

class TAddTransCommands : public TTransPlacingCommand {
  RW_CLASS(TAddTransCommands, TTransPlacingCommand)
public:
  using inherited::Init;
  void Init(TVideoClip* AClip, const std::string& Name, IInterface* Resource);
  bool Execute() override;
  // Raises "Delete TransClip Exception!" when the clip's transition is no longer this one.
  bool Unexecute() override;
  TTransClip* Transition() const { return FTrans; }

private:
  TVideoClip* FClip = nullptr;
  std::string FName;
  TIntf<IInterface> FResource;
};

class TTrimTransClipCommands : public TTLBaseCommand {
  RW_CLASS(TTrimTransClipCommands, TTLBaseCommand)
public:
  using inherited::Init;
  void Init(TTransClip* ATrans, int64_t OldMs, int64_t NewMs);
  bool Execute() override;
  bool Unexecute() override;

private:
  TTransClip* FTrans = nullptr;
  int64_t FOld = 0;
  int64_t FNew = 0;
};

class TTrimClipCommands : public TTLBaseCommand {
  RW_CLASS(TTrimClipCommands, TTLBaseCommand)
public:
  using inherited::Init;
  void Init(TBaseClip* AClip, int64_t DeltaMs, bool IsIn, uint8_t PassFlag);
  bool Execute() override;
  bool Unexecute() override;

private:
  struct TTimes {
    int64_t Position = 0, InPoint = 0, OutPoint = 0;
  };
  static TTimes TimesOf(const TBaseClip* Clip);
  // Trims and moves the clip back to exactly these values.
  static bool RestoreTimes(TBaseClip* Clip, const TTimes& T);

  TBaseClip* FClip = nullptr;
  int64_t FDelta = 0;
  bool FIsIn = false;
  uint8_t FPassFlag = 0;
  int FFadeIn = 0, FFadeOut = 0;
  bool FHasFades = false;
  int64_t FTransDuration = 0;
  bool FHasTrans = false;
  bool FDone = false;  // executed once: redo restores FAfter
  TTimes FBefore, FAfter;
};

class TCopyClipCommands : public TClipPlacingCommand {
  RW_CLASS(TCopyClipCommands, TClipPlacingCommand)
public:
  using inherited::Init;
  void Init(TBaseTrack* ATrack, TBaseClip* ASource);
  bool Execute() override;
  bool Unexecute() override;
  TBaseClip* Copy() const { return FClip; }

private:
  TBaseClip* FSource = nullptr;
};

class TPasteClipCommands : public TClipPlacingCommand {
  RW_CLASS(TPasteClipCommands, TClipPlacingCommand)
public:
  using inherited::Init;
  // The command holds Clip (off the timeline) until it is placed.
  void Init(TBaseClip* AClip, TBaseTrack* ATrack, int64_t PositionMs);
  bool Execute() override;
  bool Unexecute() override;

private:
  int64_t FPosition = 0;
};

class TDelClipCommands : public TClipPlacingCommand {
  RW_CLASS(TDelClipCommands, TClipPlacingCommand)
public:
  using inherited::Init;
  void Init(TBaseClip* AClip, TBaseTrack* ATrack);
  bool Execute() override;
  // False, and the clip stays off the screen, when the engine refuses it back.
  bool Unexecute() override;
};

class TLinkClipsCommands : public TClipPairCommand {
  RW_CLASS(TLinkClipsCommands, TClipPairCommand)
public:
  using inherited::Init;
  // False unless both clips lie on the video or the first audio row.
  bool Execute() override;
  bool Unexecute() override;

private:
  bool CanLink() const;
};

class TUnLinkClipsCommands : public TClipPairCommand {
  RW_CLASS(TUnLinkClipsCommands, TClipPairCommand)
public:
  using inherited::Init;
  bool Execute() override;
  // Links the pair again under a fresh number.
  bool Unexecute() override;
};

class TDelTransCommands : public TTransPlacingCommand {
  RW_CLASS(TDelTransCommands, TTransPlacingCommand)
public:
  using inherited::Init;
  void Init(TTransClip* ATrans);
  bool Execute() override;
  bool Unexecute() override;

private:
  TVideoClip* FHost = nullptr;
};

class TAddProjectClipComand : public TClipPlacingCommand {
  RW_CLASS(TAddProjectClipComand, TClipPlacingCommand)
public:
  using inherited::Init;
  void Init(TBaseTrack* ATrack, IInterface* AEngineClip, const TClipInfo& AInfo);
  bool Execute() override;
  bool Unexecute() override;
  TBaseClip* Clip() const { return FClip; }

private:
  TIntf<IInterface> FEngineClip;
  TClipInfo FInfo;
};

class TTrackChangedCommands : public TTrackChangeCommand {
  RW_CLASS(TTrackChangedCommands, TTrackChangeCommand)
public:
  using inherited::Init;
  bool Execute() override;
  bool Unexecute() override;
};

class TTrackBeforeChangeCommands : public TTrackChangeCommand {
  RW_CLASS(TTrackBeforeChangeCommands, TTrackChangeCommand)
public:
  using inherited::Init;
  bool Execute() override;
  bool Unexecute() override;
};

class TAddProjectTransComand : public TTransPlacingCommand {
  RW_CLASS(TAddProjectTransComand, TTransPlacingCommand)
public:
  using inherited::Init;
  void Init(TVideoClip* AClip, IInterface* AEngineClip, const TClipInfo& AInfo);
  bool Execute() override;
  bool Unexecute() override;

private:
  TVideoClip* FClip = nullptr;
  TIntf<IInterface> FEngineClip;
  TClipInfo FInfo;
};

class TBatchAddClipListCommand : public TTLBaseCommand {
  RW_CLASS(TBatchAddClipListCommand, TTLBaseCommand)
public:
  using inherited::Init;
  // Items: ClipType the kind (0 video, 1 audio, 2 video with linked audio), TrackKind the
  // row, SourceName the name, Position the first start, Resource the media.
  void Init(TTracksManager* AManager, const std::vector<TClipInfo>& AItems);
  // Places the clips end to end; false (nothing placed, no step to record) when not every
  // item gave a clip or the engine placed none of them.
  bool Execute() override;
  bool Unexecute() override;
  const std::vector<TBaseClip*>& Clips() const { return FClips; }

protected:
  void Destroy() override;

private:
  bool FirstExecute();
  TTracksManager* FManager = nullptr;
  std::vector<TClipInfo> FItems;
  std::vector<TBaseClip*> FClips;
  bool FOwned = true;
  bool FDone = false;
};

class TChangeClipStateCommands : public TTLBaseCommand {
  RW_CLASS(TChangeClipStateCommands, TTLBaseCommand)
public:
  using inherited::Init;
  void Init(TBaseClip* AClip, bool AValue);
  bool Execute() override;
  bool Unexecute() override;

private:
  TBaseClip* FClip = nullptr;
  bool FValue = false;
};

// The tracks manager: the scrolling area of the timeline to the right of the head column.
//
// It holds the time ruler at its top, the three rows below it (video, first audio, second
// audio) and, above the rows, every clip and transition control as its own children. It binds
// the rows to the engine's tracks through the timeline service, keeps the ruler's pixel
// scale, places every clip from its times (Relayout), widens the area as content grows,
// paints the overlays that belong to no single clip (rubber band, drag ghosts, trim
// rectangles, snap line, red position line) and rebuilds or clears its controls when a
// project is loaded or a new one started.
//
// Scale: pixels = Round(ms / MsPerMajorTick x MinorTickPixels x 5), 80 px per 5000 ms by
// default; content x = client x + the horizontal scroll position, and the rows and the ruler
// start at content x 0.
//
// Edits leave the area as commands (Commands.h) through OnCommand; the gestures that make
// them (selection, drags, trims, keys) are handled by the handlers bound to the rows' events.
//
// Painting goes through an off-screen bitmap of the paint rectangle; children outside it are
// skipped without a GDI call, and scrolling shifts the children in place, so a timeline of
// 500 clips paints and scrolls like one of ten. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BaseCommand.h"
#include "ITHService.h"
#include "QzNCScrlbr.h"
#include "TimeLineClips.h"
#include "TimeLineTracks.h"
#include "TimeRulerControl.h"
#include "extctrls.h"

class TCustomTimeLine;

// Posted to the area when its mouse capture went during a trim: is the trim still alive?
inline constexpr UINT TLM_TRIMCHECK = 0xB0CC;

// Limits of the trim under way (the trim gesture fills them).
struct TTrimLimits {
  int32_t MinPx = 0, MaxPx = 0;
  int64_t MinMs = 0, MaxMs = 0;
};

using TTLDragQueryEvent = TEvent<void(TObject* Source, int X, int Y, bool& Accept)>;
using TTLCommandEvent = TEvent<void(TBaseCommand* Command)>;
using TTLPreviewChangeEvent = TEvent<void(uint8_t Kind, int64_t Ms)>;
using TTLPositionDragEvent = TEvent<void(uint8_t Kind, int64_t Ms)>;

class TTracksManager : public TCustomScrollingControl {
  RW_CLASS(TTracksManager, TCustomScrollingControl)
public:
  static constexpr const wchar_t* DefaultSkinName = L"TLTracksSkin";
  static constexpr int SkinPartCount = 8;
  static constexpr int VideoRowHeight = 85;
  static constexpr int AudioRowHeight = 50;

  // Owner: the timeline control (may be nil in tests); it places the area.
  void Init(TComponent* AOwner) override;

  // The timeline control that made the area (not owned); it sets itself after creation.
  TCustomTimeLine* TimeLine() const { return FTimeLine; }
  void SetTimeLine(TCustomTimeLine* Value) { FTimeLine = Value; }

  // --- binding and whole-project operations
  // Nil is ignored; the rows take their engine tracks.
  void SetTLService(ITLService* Value);
  ITLService* Service() const { return FService.Get(); }
  // Recreates every clip, transition and link control from the engine's current program.
  // A transition that lies on no video clip is taken out of the program (it would be saved
  // and exported without being seen), counted in DroppedTransitions. Flag is not read.
  bool RebuildFromService(int Flag = 0);
  // Takes every clip and transition off the engine tracks and frees their controls. A clip
  // the service refuses to remove keeps its control (the screen never hides a clip the
  // project still holds), and the answer is then false.
  bool Clear();
  bool GetProjectText(WideString& Text);
  int DroppedTransitions() const { return FDroppedTransitions; }

  // --- scale, position, skin
  void SetZoom(int Level);
  // Ignored while a clip edge is dragged.
  void SetPosition(int64_t Ms);
  int64_t GetPosition() const;
  void SetRulerSkinName(const UnicodeString& Name);
  UnicodeString GetRulerSkinName() const;
  void SetTracksSkinName(const UnicodeString& Name);
  const UnicodeString& SkinName() const { return FSkinName; }
  void SetScrollBarSkin(const UnicodeString& Name);
  void LoadSkinParts();
  TSkinItemPart* SkinPart(int Index) const { return Index >= 0 && Index < SkinPartCount ? FSkinParts[Index] : nullptr; }
  int MsPerMajorTick() const { return FMsPerMajorTick; }
  int MinorTickPixels() const { return FMinorTickPixels; }
  int ScrollX() { return HorzScrollBar()->Position(); }
  int64_t MsToPixels(int64_t Ms) const;
  int64_t PixelsToMs(int64_t Px) const;
  TColor ClipBoundInColor() const { return FClipBoundInColor; }
  TColor ClipBoundOutColor() const { return FClipBoundOutColor; }
  void SetClipBoundInColor(TColor Value) { FClipBoundInColor = Value; Invalidate(); }
  void SetClipBoundOutColor(TColor Value) { FClipBoundOutColor = Value; Invalidate(); }

  int GetRulerHeight() const;
  int GetVideoTrackHeight() const;
  int GetAudioTrack1Height() const;
  int GetAudioTrack2Height() const;
  bool HasClips() const;
  bool IsMouseInTracks();

  // --- layout
  // Places every clip control from its times: clips that touch in time touch on screen, the
  // fraction rounding drops is carried into the next clip, and no clip is narrower than 2 px.
  void Relayout();
  // While held, relayout requests only mark the layout as due; the last release runs it
  // once (a batch of clips costs one layout, not one per clip), and the clips' repaints
  // are asked for as one.
  void BeginLayoutUpdate() {
    ++FLayoutLock;
    HoldChildRepaints();
  }
  void EndLayoutUpdate();
  void ExtendTracks();
  void SetPositionLine(int X);
  int PositionX() const { return FPositionX; }
  void ClearGaps();
  void DeselectTracks();

  // --- state the gestures and the commands share
  TTimeRuler* Ruler() const { return FRuler; }
  TBaseTrack* VideoTrack() const { return FVideoTrack; }
  TBaseTrack* AudioTrack1() const { return FAudioTrack1; }
  TBaseTrack* AudioTrack2() const { return FAudioTrack2; }
  // Kind 0, 1, 2; nil for any other.
  TBaseTrack* TrackOfKind(int Kind) const;
  TBaseTrack* GapTrack() const { return FGapTrack; }
  void SetGapTrack(TBaseTrack* Value) { FGapTrack = Value; }
  bool Trimming() const { return FTrimming; }
  void SetTrimming(bool Value) { FTrimming = Value; }
  TTrimLimits& TrimLimits() { return FTrimLimits; }
  std::vector<TBaseClip*>& Clipboard() { return FClipboard; }
  std::vector<TOwned<TDragClip>>& Ghosts() { return FGhosts; }
  std::vector<TRect>& TrimRects() { return FTrimRects; }
  TRect BandRect() const { return FBandRect; }
  void SetBandRect(const TRect& Value);
  bool BandEnabled() const { return FBandEnabled; }
  void SetBandEnabled(bool Value) { FBandEnabled = Value; }
  bool DropValid() const { return FDropValid; }
  void SetDropValid(bool Value);
  bool TrimValid() const { return FTrimValid; }
  void SetTrimValid(bool Value);
  int SnapX() const { return FSnapX; }
  bool SnapVisible() const { return FSnapVisible; }
  void SetSnapLine(int X, bool Visible);
  // Every clip control on the rows, in position order.
  std::vector<TBaseClip*> AllClips() const;
  // A link number in 1..0x7FFFFFFF that no clip on the rows carries.
  int NewLinkNumber();
  // A transition displaced inside a command: the manager keeps its control until it dies.
  void KeepDetachedTransition(TTransClip* Trans);

  // A probe column (client coordinates) on a clip edge: the edge's x and the clip (nil for
  // a selected clip's edge, which is being dragged).
  virtual bool FindSnapTarget(const TRect& Probe, int& X, TBaseClip*& Clip);

  // --- events (the owner binds them)
  TTLDragQueryEvent OnDragQuery;
  TNotifyEvent OnBeginGroup;
  TNotifyEvent OnEndGroup;
  TTLCommandEvent OnCommand;
  TTLPreviewChangeEvent OnPreviewChange;
  TTLPositionDragEvent OnPositionDrag;
  TNotifyEvent OnClipDblClick;
  TNotifyEvent OnSelectionChange;
  // Runs a command: Execute, then OnCommand when it answered true (the receiver owns it),
  // else it is freed. True when it was executed.
  bool RunCommand(TBaseCommand* Command);
  // The same, with Read(Command) called after a successful Execute, before the command is
  // handed out (or freed when nobody takes it).
  template <class T, class F>
  bool RunCommand(T* Command, F Read) {
    if (!Command) return false;
    bool ok = false;
    try {
      ok = Command->Execute();
      if (ok) Read(Command);
    } catch (...) {
      Free(Command);
      throw;
    }
    if (ok && OnCommand) OnCommand(Command);
    else Free(Command);
    return ok;
  }

  // --- selection (the controls' Selected flags are the selection)
  // Visible selected clips and transitions in child order; true when List is not empty.
  bool GetSelection(std::vector<TControl*>& List) const;
  bool GetSelectedPair(TBaseClip*& V, TBaseClip*& A) const;
  bool GetSelectedClip(TIntf<IInterface>& Clip, TIntf<IInterface>& Source, uint8_t& Kind) const;
  bool GetEditClip(UnicodeString& Name, TIntf<IInterface>& Clip) const;
  void ClearSelection();
  void SelectOnly(TBaseTrack* Track, TControl* Clip, TControl* Partner);
  void SelectAll();
  void SelectTrackOfSelection(TBaseTrack* Track);
  void ReselectActiveTrack();

  // --- queries the main window asks before enabling its actions
  bool CanDelete() const;
  bool CanCopy() const { return CanDelete(); }
  bool CanCut() const { return CanDelete(); }
  bool CanShowProperties() const { return CanDelete(); }
  bool CanEditClip() const;
  bool CanLink() const;
  bool CanUnlink() const;
  bool CanPaste() const { return !FClipboard.empty(); }
  bool CanSplit();
  bool CanRemoveGap();
  bool IsGapHit() const;
  bool IsTransitionSelected() const;

  // --- editing operations: each is one undo group, bracketed by the preview stop and restart
  bool AddFiles(const std::vector<TDragAddFile>& Files);
  void DeleteSelection();
  void CutSelection();
  void CopySelection();
  void Paste();
  void RemoveGap();
  void RemoveAllGaps();
  void SplitAtPosition();
  void LinkSelection();
  void UnlinkSelection();
  bool ApplyTransitionToAll(const UnicodeString& Name, IInterface* Resource);
  using TTransitionPicker = TEvent<bool(UnicodeString& Name, TIntf<IInterface>& Resource)>;
  void ApplyRandomTransitionToAll(const TTransitionPicker& Picker);
  void DeleteAllTransitions();
  bool SetTransitionDuration(IInterface* TransClip, bool ApplyToAll, int64_t Ms);
  // Placed clips cut, split or remove what lies under them on their own rows, decided on
  // milliseconds (at coarse zoom clips touch on screen where their times do not).
  void ApplyOverwrite(const std::vector<TBaseClip*>& Clips, bool IncludeSelected);
  void BeginChange(int64_t P);
  void EndChange(int64_t P);

  // --- outside drags, ghosts and auto-scroll
  bool BeginDragFiles(const TPoint& Point, const std::vector<TDragAddFile>& Files);
  bool BeginDragTransition(const TPoint& Point, const TDragAddFile& File);
  void MoveGhosts(int Dx);
  void StartAutoScroll(int Id);
  void StopAutoScroll(int Id);
  bool CheckAutoScroll(const TPoint& Point);
  bool AutoScrolling(int Id) const { return Id >= 0 && Id < 2 && FAutoScrollingTimer[Id]; }
  void AutoScrollStep();
  void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int X, int Y) override;

  // --- ruler callbacks
  void PositionChanged(int X, int Kind, bool Silent);
  void ScaleChanged(int X, int MsPerMajor, int PixelsPerMinor);

  // --- the rows' events (the gesture handlers)
  virtual void TrackClick(TBaseTrack* Sender, TObject* Clip, bool Additive);
  virtual void UpdateSelectionRect(TBaseTrack* Sender, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase);
  virtual void ClipTrimEvent(TBaseClip* Clip, int Delta, bool IsLeft, uint8_t Phase);
  virtual void GapSelected(TBaseTrack* Sender);
  virtual void ClipDragEvent(TBaseClip* Clip, TBaseTrack* Track, const TPoint& StartPoint, const TPoint& Point,
                             uint8_t Phase);

  // --- messages
  void WMPaint2(TWMPaint& Message);
  void WMPrintClient2(TMessage& Message);
  void WMHScroll2(TWMScroll& Message);
  void CMRelayout(TMessage& Message);
  void CMSkinChanged(TMessage& Message);
  void WMTimer(TMessage& Message);
  void WMDropFiles(TMessage& Message);
  void CMAutoScroll(TMessage& Message);
  void CMTransDragEnd(TMessage& Message);
  void CMTrimCheck(TMessage& Message);
  void WMCaptureChanged2(TMessage& Message);
  // The overlay painting on one DC (the standard paint first).
  void PaintAll(HDC DC);

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateWnd() override;
  void Paint() override;
  void Resize() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  struct TBoundary {
    int64_t Requested, Actual;
  };
  void Notify(TBaseTrack* Track);
  void OverwriteAround(TBaseClip* N, bool IncludeSelected, std::vector<TBoundary>& Map);
  void SelectInRect();
  void DeleteElements(const std::vector<TControl*>& Elements, bool ClipsOnly);
  // After a batch add: overwrite, then the new clips (and for one item its row) selected.
  void PlaceAdded(const std::vector<TBaseClip*>& Clips, size_t Items);
  int64_t SnappedPosition(const TDragClip* G, int64_t Length) const;
  void CreateFileGhosts(const std::vector<TDragAddFile>& Files, TBaseTrack* AudioTarget, const TPoint& Point);
  void ClearGhosts();
  void AlignTransitionGhost(TBaseClip* Clip);
  void DropFiles();
  void DropTransition(int X, int Y);
  int64_t GhostDropPosition(const TDragClip* G) const;
  // Moving and trimming clips.
  void CreateMoveGhosts();
  void CommitMove();
  int64_t MoveDelta() const;
  int64_t SnappedClipPosition(const TDragClip* G) const;
  void FollowMove(const TDragClip* G, int64_t Old, int64_t New, std::vector<TBaseClip*>& Moved);
  TTrimLimits ClipOutLimits(TBaseClip* C);
  TTrimLimits ClipInLimits(TBaseClip* C);
  TTrimLimits GetTrimLimits(TBaseClip* C, bool IsLeft);
  bool OpenClipForTrim(TBaseClip* C, bool IsLeft, bool Open);
  void UpdateTrimRects(TBaseClip* C, int Delta, bool IsLeft);
  void SnapTrimEdge(TBaseClip* C, int& Delta, bool IsLeft);
  bool FindTrimSnapTarget(const TRect& Probe, int& X, TBaseClip*& Clip);
  void ClearTrimRects();
  void CommitTrim(TBaseClip* C, bool IsLeft);
  // Ends a trim whose mouse-up never came: the engine clip gets its edge back.
  void CancelTrim();
  TBaseClip* FTrimClip = nullptr;
  bool FTrimIsLeft = false;
  bool FAutoScrollingTimer[2] = {false, false};
  bool FInsideDrag = false;

  void CreateTracks();
  void BindTrack(TBaseTrack* Track);
  // Graphic children that meet the DC's clip box, bottom to top.
  void PaintChildren(HDC DC);
  void PaintOverlays(HDC DC);
  void FreeClipControl(TBaseClip* Clip);
  void FreeRowControls();
  void LinkLoadedClips();
  void AttachLoadedTransitions();

  TCustomTimeLine* FTimeLine = nullptr;
  TNCScrollBar* FScrollBar = nullptr;
  TSkinItemPart* FSkinParts[SkinPartCount] = {};
  UnicodeString FSkinName{DefaultSkinName};
  TColor FClipBoundInColor = 0x00F0D4B2;
  TColor FClipBoundOutColor = 0x008A8A5E;
  bool FBandEnabled = true;
  int FPositionX = 0;
  TRect FBandRect{};
  std::vector<TOwned<TDragClip>> FGhosts;
  std::vector<TBaseClip*> FClipboard;  // owned: freed when refilled and with the manager
  std::vector<TRect> FTrimRects;
  int FSnapX = 0;
  bool FSnapVisible = false;
  bool FDropValid = false;
  bool FTrimValid = false;
  bool FScrollLeft = false;
  TPoint FDragEntry{};
  bool FDragIsTransition = false;
  TTimeRuler* FRuler = nullptr;
  int FMsPerMajorTick = TTimeRuler::DefaultMsPerMajorTick;
  int FMinorTickPixels = TTimeRuler::DefaultMinorTickPixels;
  TTrimLimits FTrimLimits;
  bool FTrimming = false;
  bool FBanding = false;
  TPoint FBandStart{};
  TBaseTrack* FGapTrack = nullptr;
  bool FDragAccept = true;
  TIntf<ITLService> FService;
  TBaseTrack* FVideoTrack = nullptr;
  TBaseTrack* FAudioTrack1 = nullptr;
  TBaseTrack* FAudioTrack2 = nullptr;
  std::vector<TTransClip*> FDetachedTransitions;  // owned
  int FLayoutLock = 0;
  bool FLayoutDue = false;
  int FDroppedTransitions = 0;
};

// OnBeginGroup now, OnEndGroup on every way out.
struct TTracksManagerGroup {
  explicit TTracksManagerGroup(TTracksManager* M) : FM(M) {
    if (FM->OnBeginGroup) FM->OnBeginGroup(nullptr);
  }
  ~TTracksManagerGroup() {
    if (FM->OnEndGroup) FM->OnEndGroup(nullptr);
  }
  TTracksManager* FM;
};

// The timeline control: the head column at the left and the tracks manager beside it, as one
// control. Nearly every request goes straight to the tracks manager.
class TCustomTimeLine : public TCustomPanel {
  RW_CLASS(TCustomTimeLine, TCustomPanel)
public:
  void Init(TComponent* AOwner) override;
  int HeadWidth() const { return FHeadWidth; }
  TTimeLineHead* Head() const { return FHead; }
  TTracksManager* TracksManager() const { return FTracksManager; }
  void UpdateHeadSelection(TObject* Sender);
  void SetFocus() override;

  bool AddFiles(const std::vector<TDragAddFile>& Files) { return FTracksManager->AddFiles(Files); }
  bool BeginDragFiles(const TPoint& P, const std::vector<TDragAddFile>& Files) {
    return FTracksManager->BeginDragFiles(P, Files);
  }
  bool BeginDragTransition(const TPoint& P, const TDragAddFile& File) { return FTracksManager->BeginDragTransition(P, File); }
  bool ApplyTransitionToAll(const UnicodeString& Name, IInterface* Resource) {
    return FTracksManager->ApplyTransitionToAll(Name, Resource);
  }
  void ApplyRandomTransitionToAll(const TTracksManager::TTransitionPicker& Picker) {
    FTracksManager->ApplyRandomTransitionToAll(Picker);
  }
  bool CanShowProperties() const { return FTracksManager->CanShowProperties(); }
  bool CanDelete() const { return FTracksManager->CanDelete(); }
  bool CanCopy() const { return FTracksManager->CanCopy(); }
  bool CanCut() const { return FTracksManager->CanCut(); }
  bool CanRemoveGap() { return FTracksManager->CanRemoveGap(); }
  // Only with one of the three rows selected.
  bool CanEditClip() const;
  bool CanLink() const { return FTracksManager->CanLink(); }
  bool CanUnlink() const { return FTracksManager->CanUnlink(); }
  bool CanPaste() const { return FTracksManager->CanPaste(); }
  bool CanSplit() { return FTracksManager->CanSplit(); }
  void ClearSelection() { FTracksManager->ClearSelection(); }
  bool Clear() { return FTracksManager->Clear(); }
  void CopySelection() { FTracksManager->CopySelection(); }
  void CutSelection() { FTracksManager->CutSelection(); }
  void DeleteSelection() { FTracksManager->DeleteSelection(); }
  void RemoveAllGaps() { FTracksManager->RemoveAllGaps(); }
  void RemoveGap() { FTracksManager->RemoveGap(); }
  void DeleteAllTransitions() { FTracksManager->DeleteAllTransitions(); }
  void UnlinkSelection() { FTracksManager->UnlinkSelection(); }
  bool GetProjectText(WideString& Text) { return FTracksManager->GetProjectText(Text); }

  void WMKeyDown2(TMessage& Message);
  void CMSkinChanged2(TMessage& Message);

protected:
  void Destroy() override;
  void Resize() override;

private:
  int FHeadWidth = 60;
  TTimeLineHead* FHead = nullptr;
  TTracksManager* FTracksManager = nullptr;
};

// The published timeline control the main window places ("FTimeLineControl").
class TQzTimeLineControl : public TCustomTimeLine {
  RW_CLASS(TQzTimeLineControl, TCustomTimeLine)
public:
  bool GetSelectedClip(TIntf<IInterface>& Clip, TIntf<IInterface>& Source, uint8_t& Kind) const {
    return TracksManager()->GetSelectedClip(Clip, Source, Kind);
  }
  bool GetEditClip(UnicodeString& Name, TIntf<IInterface>& Clip) const { return TracksManager()->GetEditClip(Name, Clip); }
  bool IsTransitionSelected() const { return TracksManager()->IsTransitionSelected(); }
  bool IsGapHit() const { return TracksManager()->IsGapHit(); }
  bool IsMouseInTracks() { return TracksManager()->IsMouseInTracks(); }
  bool HasClips() const { return TracksManager()->HasClips(); }
  void GetTracksName(UnicodeString& Name) const { Name = TracksManager()->Name(); }
  int64_t GetPosition() const { return TracksManager()->GetPosition(); }
  void SetPosition(int64_t Ms) { TracksManager()->SetPosition(Ms); }
  void ResetPosition();
  void SetZoom(int Level) { TracksManager()->SetZoom(Level); }
  bool SetTransitionDuration(IInterface* TransClip, bool ApplyToAll, int64_t Ms) {
    return TracksManager()->SetTransitionDuration(TransClip, ApplyToAll, Ms);
  }
  void LinkSelection() { TracksManager()->LinkSelection(); }
  void Paste() { TracksManager()->Paste(); }
  void SplitAtPosition() { TracksManager()->SplitAtPosition(); }
  bool RebuildFromService(int Flag = 0) { return TracksManager()->RebuildFromService(Flag); }

  ITLService* GetTLService() const { return TracksManager()->Service(); }
  void SetTLService(ITLService* Value) { TracksManager()->SetTLService(Value); }
  UnicodeString ScrollBarSkin() const { return FScrollBarSkin; }
  void SetScrollBarSkin(const UnicodeString& Value);
  TColor GraduationLineColor() const;
  void SetGraduationLineColor(TColor Value);
  TColor GraduationTextColor() const;
  void SetGraduationTextColor(TColor Value);
  TColor ClipBoundInColor() const { return TracksManager()->ClipBoundInColor(); }
  void SetClipBoundInColor(TColor Value) { TracksManager()->SetClipBoundInColor(Value); }
  TColor ClipBoundOutColor() const { return TracksManager()->ClipBoundOutColor(); }
  void SetClipBoundOutColor(TColor Value) { TracksManager()->SetClipBoundOutColor(Value); }
  UnicodeString HeadSkinName() const { return Head()->SkinName(); }
  void SetHeadSkinName(const UnicodeString& Value) { Head()->SetSkinName(Value); }
  UnicodeString RulerSkinName() const { return TracksManager()->GetRulerSkinName(); }
  void SetRulerSkinName(const UnicodeString& Value) { TracksManager()->SetRulerSkinName(Value); }
  UnicodeString TracksSkinName() const { return TracksManager()->SkinName(); }
  void SetTracksSkinName(const UnicodeString& Value) { TracksManager()->SetTracksSkinName(Value); }
  bool IsHeadSkinNameStored() const { return HeadSkinName() != TTimeLineHead::DefaultSkinName; }
  bool IsRulerSkinNameStored() const { return RulerSkinName() != TTimeRuler::DefaultSkinName; }
  bool IsTracksSkinNameStored() const { return TracksSkinName() != TTracksManager::DefaultSkinName; }

  void SetOnDragQuery(const TTLDragQueryEvent& E) { TracksManager()->OnDragQuery = E; }
  void SetOnBeginGroup(const TNotifyEvent& E) { TracksManager()->OnBeginGroup = E; }
  void SetOnEndGroup(const TNotifyEvent& E) { TracksManager()->OnEndGroup = E; }
  void SetOnCommand(const TTLCommandEvent& E) { TracksManager()->OnCommand = E; }
  void SetOnPreviewChange(const TTLPreviewChangeEvent& E) { TracksManager()->OnPreviewChange = E; }
  void SetOnPositionDrag(const TTLPositionDragEvent& E) { TracksManager()->OnPositionDrag = E; }
  void SetOnClipDblClick(const TNotifyEvent& E) { TracksManager()->OnClipDblClick = E; }

private:
  UnicodeString FScrollBarSkin;
};

// Registers the timeline control for the form reader (and takes it back at the end).
void InitTimeLineControl();
void DoneTimeLineControl();
inline constexpr TUnitEntry TimeLineControlUnit{L"TimeLineControl", &InitTimeLineControl, &DoneTimeLineControl};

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

class TCustomTimeLine;

// Limits of the trim under way (the trim gesture fills them).
struct TTrimLimits {
  int32_t MinPx = 0, MaxPx = 0;
  int64_t MinMs = 0, MaxMs = 0;
};

using TTLDragQueryEvent = TEvent<void(TObject* Sender, TObject* Source, bool& Accept)>;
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
  // once (a batch of clips costs one layout, not one per clip).
  void BeginLayoutUpdate() { ++FLayoutLock; }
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
  // The overlay painting on one DC (the standard paint first).
  void PaintAll(HDC DC);

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateWnd() override;
  void Paint() override;
  void Resize() override;

private:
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
  bool FAutoScrolling = false;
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

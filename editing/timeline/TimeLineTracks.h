// The pieces the tracks area is made of: the rows (TBaseTrack) with their sorted clip lists
// (TTrackItemList), the drag ghosts (TDragClip), the head column of track icons beside the
// area (TTimeLineHead) and the area's scrolling base class (TCustomScrollingControl).
//
// Rows and clips are siblings, both children of the tracks manager, clips above rows, so a
// point a clip covers reaches the clip and only free space reaches the row. A row creates the
// clips of its kind, binds their gestures to itself and hands them to the manager, puts clips
// on its engine track and takes them off, forwards presses in the 4-px zones just outside a
// clip to that clip, and turns a quick click on free space into a highlighted gap.
//
// A row's item list does not own its clips (the manager and the commands do). Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "ITHService.h"
#include "SkinModel.h"
#include "TimeLineClips.h"
#include "controls.h"
#include "scrolling.h"

// Media or a transition the main window adds to the timeline or drags onto it.
struct TDragAddFile {
  UnicodeString Name;           // becomes the clip's name
  int64_t VideoMs = 0;          // first video stream's length (a transition: its duration)
  int64_t AudioMs = 0;          // first audio stream's length (a transition: its duration)
  uint8_t Kind = 0;             // 0 video only, 1 audio only, 2 video and audio, 3 transition
  TIntf<IInterface> Resource;   // the engine's media or transition resource
};

// The clips of one row, kept in position order by Sort.
class TTrackItemList : public TObject {
  RW_CLASS(TTrackItemList, TObject)
public:
  void Init(TBaseTrack* AOwner);
  // Appends unless present; the clip's index.
  int Add(TBaseClip* Clip);
  void Remove(TBaseClip* Clip);
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TBaseClip* Items(int Index) const { return FItems[size_t(Index)]; }
  int IndexOf(const TBaseClip* Clip) const;
  // Stable, so clips at one position keep their order.
  void Sort();
  const std::vector<TBaseClip*>& List() const { return FItems; }
  TBaseTrack* Owner() const { return FOwner; }

private:
  TBaseTrack* FOwner = nullptr;
  std::vector<TBaseClip*> FItems;
};

using TTrackClipSelectEvent = TEvent<void(TBaseTrack* Sender, TObject* Clip, bool Additive)>;
using TTrackAreaDragEvent = TEvent<void(TBaseTrack* Sender, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase)>;
using TTrackClipTrimEvent = TEvent<void(TBaseClip* Clip, int Delta, bool IsLeft, uint8_t Phase)>;
using TTrackGapClickEvent = TEvent<void(TBaseTrack* Sender)>;
using TTrackClipMoveEvent =
    TEvent<void(TBaseClip* Clip, TBaseTrack* Track, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase)>;

class TBaseTrack : public TGraphicControl {
  RW_CLASS(TBaseTrack, TGraphicControl)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  // Kind 0 video, 1 first audio, 2 second audio; the parent is Manager.
  void Init(TTracksManager* AManager, uint8_t Kind, IInterface* AEngineTrack);

  TTracksManager* Manager() const { return FManager; }
  uint8_t TrackKind() const { return FTrackKind; }
  IInterface* EngineTrack() const { return FEngineTrack.Get(); }
  // Nil is ignored.
  void SetEngineTrack(IInterface* Value);
  TTrackItemList* Items() const { return FItems; }
  ITLService* Service() const;

  // A new clip of the resource (Kind 0 video, 1 audio), not yet on the engine track or on
  // screen; nil without a service, when it refuses, or for another kind.
  virtual TBaseClip* CreateClip(uint8_t Kind, const GUID& ID, const UnicodeString& Name, IInterface* Resource);
  // The control of a loaded project's clip, on the row and in its list (no engine call).
  virtual TBaseClip* CreateClipFromInfo(const GUID& ID, IInterface* AEngineClip, const TClipInfo& Info);
  // Puts the clip on the engine track at Ms (where the engine answers) and on screen; false
  // when refused, and the clip then stays off.
  bool InsertClipAt(TBaseClip* Clip, int64_t Ms);
  // The same for a clip coming from elsewhere (paste, copy, redo): its transition goes back
  // with it.
  bool AddClipAt(TBaseClip* Clip, int64_t Ms);
  // Takes the clip (and its transition) off the engine track and off screen; false when the
  // engine refused, and the clip then stays.
  bool RemoveTrackClip(TBaseClip* Clip);
  bool MoveClipTo(TBaseClip* Clip, int64_t Ms);

  bool IsSelected() const { return FSelected; }
  void Select() { FSelected = true; }
  void Deselect();
  void SetSelected(bool Value);

  const TRect& GapRect() const { return FGapRect; }
  void ClearGap();
  void SetGapRect(const TRect& Value);
  // The free span under (X, Y) between clips, in the row's coordinates; empty for none.
  TRect GapRectAt(int X, int Y);

  // The clip whose 4-px-widened bounds hold Point (manager coordinates), or nil.
  TBaseClip* ClipNear(const TPoint& Point);
  // The clip of the row whose mouse button is down, or nil.
  TBaseClip* CapturingClip();

  TTrackClipSelectEvent OnClipSelect;
  TTrackAreaDragEvent OnAreaDrag;
  TTrackClipTrimEvent OnClipTrim;
  TTrackGapClickEvent OnGapClick;
  TTrackClipMoveEvent OnClipMove;

  // The clips' events, bound by CreateClip.
  void ClipSelected(TObject* Sender, bool Additive);
  void ClipMoved(TBaseClip* Sender, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase);
  void ClipTrimmed(TBaseClip* Sender, int Delta, bool IsLeft, uint8_t Phase);
  // Binds the three events of a clip made elsewhere (a clone) to this row.
  void BindClip(TBaseClip* Clip);

  void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int X, int Y) override;

protected:
  void Destroy() override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  // A new clip of Kind (0 video, 1 audio) with its events bound, on the row's band.
  TBaseClip* NewClip(uint8_t Kind, const GUID& ID, const UnicodeString& Name, int64_t Length,
                     IInterface* EngineClip, IInterface* Resource);
  // Height, top and parent of the row.
  void PlaceOnRow(TBaseClip* Clip);
  TPoint ToManager(int X, int Y) const { return TPoint{X + Left(), Y + Top()}; }

  TTracksManager* FManager = nullptr;
  uint8_t FTrackKind = 0;
  bool FSelected = false;
  bool FMouseDown = false;
  TPoint FDownPoint{};
  TIntf<IInterface> FEngineTrack;
  TRect FGapRect{};
  int64_t FLastPress = 0;
  TTrackItemList* FItems = nullptr;
};

// A ghost rectangle following the mouse while files or clips are dragged over the rows.
class TDragClip : public TComponent {
  RW_CLASS(TDragClip, TComponent)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  // A ghost of a dropped file: GhostKind 0 video, 1 audio, 2 transition.
  void Init(TTracksManager* AManager, const GUID& ID, uint8_t AGhostKind, TBaseTrack* ATrack, const TRect& Rect,
            const TDragAddFile& Info);
  // A ghost of a clip being moved.
  void Init(TTracksManager* AManager, TBaseClip* AClip);

  const GUID& ClipID() const { return FClipID; }
  TBaseClip* Clip() const { return FClip; }
  TBaseTrack* Track() const { return FTrack; }
  void SetTrack(TBaseTrack* Value) { FTrack = Value; }
  int64_t GhostDuration() const { return FGhostDuration; }
  TBaseClip* SnapClip() const { return FSnapClip; }
  uint8_t GhostKind() const { return FGhostKind; }
  uint8_t FileKind() const { return FFileKind; }
  const UnicodeString& FileName() const { return FFileName; }
  IInterface* Resource() const { return FResource.Get(); }
  const TRect& OrigRect() const { return FOrigRect; }
  TRect GetRect() const { return FDragRect; }
  void SetRect(const TRect& Value) { FDragRect = Value; }
  void OffsetBy(int Dx);
  // The original rectangle moved by Dx snapped to a clip edge (left edge first): SnapDx is
  // the move that lands on SnapX.
  bool Snap(int Dx, int& SnapDx, int& SnapX);

private:
  GUID FClipID{};
  TTracksManager* FManager = nullptr;
  TBaseClip* FClip = nullptr;
  TBaseTrack* FTrack = nullptr;
  int64_t FGhostDuration = 0;
  TBaseClip* FSnapClip = nullptr;
  TRect FOrigRect{};
  TRect FDragRect{};
  UnicodeString FFileName;
  uint8_t FGhostKind = 0;
  uint8_t FFileKind = 0;
  TIntf<IInterface> FResource;
};

// The column of track icons at the timeline's left, skinned by "TLHeadSkin".
class TTimeLineHead : public TGraphicControl {
  RW_CLASS(TTimeLineHead, TGraphicControl)
public:
  static constexpr const wchar_t* DefaultSkinName = L"TLHeadSkin";
  // The parent is the timeline control (a windowed owner).
  void Init(TComponent* AOwner) override;

  const UnicodeString& SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  void LoadSkinParts();
  void CMSkinChanged(TMessage& Message);

  bool VideoSelected = false;
  bool Audio1Selected = false;
  bool Audio2Selected = false;
  int RulerHeight = 26;
  int VideoHeight = 90;
  int Audio1Height = 44;
  int Audio2Height = 44;

protected:
  void Loaded() override;
  void Paint() override;

private:
  UnicodeString FSkinName{DefaultSkinName};
  // Parts 3, 4, 5: the rows' icons; 0 the ruler row, 1 a track row, 2 the filler.
  TSkinItemPart* FVideoIcon = nullptr;
  TSkinItemPart* FAudio1Icon = nullptr;
  TSkinItemPart* FAudio2Icon = nullptr;
  TSkinItemPart* FRulerBack = nullptr;
  TSkinItemPart* FTrackBack = nullptr;
  TSkinItemPart* FFiller = nullptr;
};

// A scrolling window that paints itself: Paint draws on Canvas() during WM_PAINT. Scrolling
// shifts the children in place and repaints once, so its cost does not grow with the number
// of window-less children.
class TCustomScrollingControl : public TScrollingWinControl {
  RW_CLASS(TCustomScrollingControl, TScrollingWinControl)
public:
  void Init(TComponent* AOwner) override;
  TCanvas* Canvas() const { return FCanvas; }
  // Invalidates (X - 1, 0)-(X + 1, Height) without erasing.
  void InvalidateColumn(int X);
  void ScrollBy(int DeltaX, int DeltaY) override;

  void WMPaint(TWMPaint& Message);

protected:
  void Destroy() override;
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;

private:
  TControlCanvas* FCanvas = nullptr;
};

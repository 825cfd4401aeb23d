// Clip controls: the on-screen twins of the engine's clips on the timeline's rows.
//
// TBaseClip holds what every clip needs (times in ms, selection, link partner, the select,
// move, trim-in and trim-out gestures, double click); TVideoClip adds the thumbnail, the hint
// and the transition at its end; TAudioClip the audio look and fade access; TTransClip is the
// transition between a video clip and the next one, drawn by its host and lengthened or
// shortened by dragging its head.
//
// Clips never change the timeline on their own: a gesture only reports to the clip's row
// (OnSelect, OnMove, OnTrim), which hands it to the tracks manager, which makes commands;
// the commands call the operations below, which drive the engine through the manager's
// ITLService and then ask the manager to place every clip again (TLM_RELAYOUT). The two
// exceptions are the transition length drag and SetTransition, which make their own command
// and hand it to the manager's OnCommand.
//
// Ownership: clip and transition controls are owned by whoever holds them off the timeline
// (a command, the clipboard) and by the tracks manager (their parent) while on it. A
// transition's bounds stay empty: it never takes the mouse; its host passes it the gestures.
//
// Every time is in ms; pixels and ms convert with the manager's scale (TTracksManager::
// MsToPixels). Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ITHService.h"
#include "controls.h"

class TBaseClip;
class TBaseTrack;
class TTracksManager;
class TTransClip;
class TBaseCommand;

// Messages a clip sends its tracks manager.
inline constexpr UINT TLM_RELAYOUT = 0xB0C9;       // place every clip control again
inline constexpr UINT TLM_AUTOSCROLL = 0xB0CA;     // a transition drag is at (LOWORD x, HIWORD y)
inline constexpr UINT TLM_TRANSDRAGEND = 0xB0CB;   // a transition drag ended

// Screen-cursor slots of the two trim cursors (crDefault until registered).
extern TCursor TrimLeftCursor;
extern TCursor TrimRightCursor;
// Loads "Trim_Left_cur" and "Trim_right_cur" from the program's module and registers them;
// the finalization gives the slots back and destroys the handles.
void InitTimeLineCursors();
void DoneTimeLineCursors();
inline constexpr TUnitEntry TimeLineCursorsUnit{L"TimeLineCursors", &InitTimeLineCursors, &DoneTimeLineCursors};

// A fresh GUID for a clip control.
GUID NewClipID();

using TClipMoveEvent = TEvent<void(TBaseClip* Sender, const TPoint& StartPoint, const TPoint& Point, uint8_t Phase)>;
using TClipTrimEvent = TEvent<void(TBaseClip* Sender, int Delta, bool IsLeft, uint8_t Phase)>;
using TClipSelectEvent = TEvent<void(TObject* Sender, bool Additive)>;

class TBaseClip : public TGraphicControl {
  RW_CLASS(TBaseClip, TGraphicControl)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  // Position 0, in 0, out = source length = Length; not selected, no link.
  virtual void Init(TBaseTrack* ATrack, const GUID& ID, const UnicodeString& Name, int64_t Length,
                    IInterface* AEngineClip, IInterface* ASource);

  TBaseTrack* Track() const { return FTrack; }
  void SetTrack(TBaseTrack* Value) { FTrack = Value; }
  // The manager of the clip's row, nil off a row.
  TTracksManager* Manager() const;
  ITLService* Service() const;
  const GUID& ClipID() const { return FClipID; }
  IInterface* EngineClip() const { return FEngineClip.Get(); }
  const UnicodeString& ClipName() const { return FClipName; }
  int64_t Position() const { return FPosition; }
  int64_t InPoint() const { return FInPoint; }
  int64_t OutPoint() const { return FOutPoint; }
  int64_t SourceLength() const { return FSourceLength; }
  IInterface* Source() const { return FSource.Get(); }
  TBaseClip* LinkedClip() const { return FLinkedClip; }
  void SetLinkedClip(TBaseClip* Value) { FLinkedClip = Value; }
  bool Selected() const { return FSelected; }
  uint8_t ClipKind() const { return FClipKind; }
  int EdgeWidth() const { return FEdgeWidth; }
  TColor FrameColor() const { return FFrameColor; }
  uint8_t MouseAction() const { return FMouseAction; }
  bool MouseIsDown() const { return FMouseDown; }
  // Written and read by the manager's layout only.
  double LayoutFraction() const { return FLayoutFraction; }
  void SetLayoutFraction(double Value) { FLayoutFraction = Value; }
  // Times as the loaded project gives them (no engine call).
  void SetTimes(int64_t APosition, int64_t AInPoint, int64_t AOutPoint);

  int64_t GetLength() const { return FOutPoint - FInPoint; }
  int64_t End() const { return FPosition + GetLength(); }
  // The source's own duration of the clip's kind; SourceLength off a row or without a service.
  int64_t GetSourceDuration();
  // The engine clip's "LINK"; true (Id untouched) without a service.
  bool GetLink(int& Id);
  bool SetLink(int Id);

  // Moves the clip on its engine track; a negative Ms becomes 0. False when refused.
  bool SetPosition(int64_t Ms);
  // Moves the out (in) point by Delta, kept inside the source and on its side of the other
  // point; a refused trim takes the engine's values back. Trimming the in point moves the
  // clip by the change actually made, so its right end stays. Flag is passed through by the
  // trim gestures and not read here.
  bool TrimOut(int64_t DeltaMs, uint8_t Flag = 0);
  bool TrimIn(int64_t DeltaMs, uint8_t Flag = 0);
  // Re-reads position, in and out from the engine (after a refusal).
  bool ReloadFromEngine();

  void Select();
  void Deselect();
  void SetSelected(bool Value);

  TRect LeftEdgeRect() const;
  TRect RightEdgeRect() const;
  // The grab zones reach 4 px outside the clip (the row forwards presses there).
  bool HitTrimEdge(int X, int Y, bool& IsLeft);
  static UnicodeString FormatTime(int64_t Ms);
  // Sort order by Position; 0 when either is nil.
  static int CompareClipPositions(const TBaseClip* A, const TBaseClip* B);
  void FireDblClick();
  // The hint text (ClipName, start, end, duration lines separated by CR LF).
  virtual UnicodeString HintText(int X, int Y);

  virtual void UpdateTransition() {}
  virtual void UpdateThumbnail() {}
  // A copy on the same row with a fresh engine clip and GUID; nil when the engine refuses.
  virtual TBaseClip* Clone(bool WithoutTransition) { (void)WithoutTransition; return nullptr; }

  // The gestures, in the clip's coordinates; the row calls these for presses in the zones
  // just outside the clip.
  virtual void ClipMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void ClipMouseMove(TShiftState Shift, int X, int Y);
  virtual void ClipMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

  TClipMoveEvent OnMove;
  TClipTrimEvent OnTrim;
  TClipSelectEvent OnSelect;

  void CMHintShow2(TCMHintShow& Message);

  // Drag and drop over a clip goes to the manager in its coordinates.
  void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override;
  void DragDrop(TObject* Source, int X, int Y) override;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // After a successful engine edit: the transition follows, the manager re-places clips.
  void EditDone();
  // The clip and the band of it worth painting (wide clips paint 10000 px around the
  // visible start).
  RECT PaintBand();
  // Background of part PartId (state 1 when selected) and the border or selection frame.
  void PaintBody(int PartId);
  void SetCursorNow(TCursor Cursor);
  // A copy of the same class over a fresh engine clip and GUID, with this clip's times,
  // partner and event bindings; nil when the engine cannot clone the clip.
  template <class T>
  T* CloneControl();
  // The copy's engine clip gets this clip's "LINK" when it can be read.
  void CopyLinkTo(TBaseClip* Copy);

  TBaseTrack* FTrack = nullptr;
  GUID FClipID{};
  TIntf<IInterface> FEngineClip;
  UnicodeString FClipName;
  int64_t FPosition = 0;
  int64_t FInPoint = 0;
  int64_t FOutPoint = 0;
  int64_t FSourceLength = 0;
  TIntf<IInterface> FSource;
  TBaseClip* FLinkedClip = nullptr;
  bool FSelected = false;
  uint8_t FClipKind = 0;
  int FEdgeWidth = 10;
  bool FMouseDown = false;
  TPoint FDownPoint{};
  DWORD FLastPress = 0;
  bool FPressed = false;  // FLastPress is set
  uint8_t FMouseAction = 0;  // 0 none, 1 trim in, 2 trim out, 3 move
  TColor FFrameColor = 0x0099F7FF;
  double FLayoutFraction = 0;

private:
  bool ApplyTrim(bool IsIn, int64_t Target);
};

class TVideoClip : public TBaseClip {
  RW_CLASS(TVideoClip, TBaseClip)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  void Init(TBaseTrack* ATrack, const GUID& ID, const UnicodeString& Name, int64_t Length,
            IInterface* AEngineClip, IInterface* ASource) override;

  TTransClip* Transition() const { return FTransition; }
  int TransitionHeight() const { return FTransitionHeight; }
  const TRect& HighlightRect() const { return FHighlightRect; }
  // Fetched from the engine when first asked for or painted after UpdateThumbnail marked it
  // due: a project of many clips opens without one engine call per clip.
  TBitmap* Thumbnail() {
    FetchThumbnail();
    return FThumbnail;
  }

  // A new engine transition at the clip's end (only when it has none).
  bool AddTransition(const UnicodeString& Name, IInterface* Resource);
  // The control of a loaded project's transition (no engine call).
  void AttachTransition(const TClipInfo& Info, IInterface* AEngineClip);
  // Puts the transition's engine clip back at the clip's end.
  void ReinsertTransition();
  // Takes the transition off the engine track and off the screen; the control is kept by
  // whoever holds it.
  void RemoveTransition();
  // A present transition is first deleted through a command handed to OnCommand.
  void SetTransition(TTransClip* Value);
  // The same from inside a command's Execute or Unexecute: a transition still present is
  // taken off quietly (the manager keeps its control), and no command is made.
  void SetTransitionQuiet(TTransClip* Value);
  void SetHighlightRect(const TRect& Value);
  void ClearHighlightRect();
  // Bound to the transition's OnTransSelect.
  void TransitionSelected(TTransClip* Sender);

  void UpdateTransition() override;
  void UpdateThumbnail() override;
  TBaseClip* Clone(bool WithoutTransition) override;
  UnicodeString HintText(int X, int Y) override;

  void ClipMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ClipMouseMove(TShiftState Shift, int X, int Y) override;
  void ClipMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
  void Destroy() override;
  void Paint() override;

private:
  void FreeThumbnail();
  void FetchThumbnail();

  TTransClip* FTransition = nullptr;
  bool FThumbDue = false;
  int FTransitionHeight = 20;
  TRect FHighlightRect{};
  std::vector<uint8_t> FThumbHeader;  // the engine's 40-byte header
  std::vector<uint8_t> FThumbBits;
  TBitmap* FThumbnail = nullptr;
};

class TAudioClip : public TBaseClip {
  RW_CLASS(TAudioClip, TBaseClip)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  void Init(TBaseTrack* ATrack, const GUID& ID, const UnicodeString& Name, int64_t Length,
            IInterface* AEngineClip, IInterface* ASource) override;
  bool GetFade(int& FadeIn, int& FadeOut);
  bool SetFade(int FadeIn, int FadeOut);
  TBaseClip* Clone(bool WithoutTransition) override;

protected:
  void Paint() override;
};

using TTransSelectEvent = TEvent<void(TTransClip* Sender)>;

class TTransClip : public TGraphicControl {
  RW_CLASS(TTransClip, TGraphicControl)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  void Init(TVideoClip* AHost, IInterface* AResource, IInterface* AEngineClip, int64_t ADuration,
            const UnicodeString& Name);

  TVideoClip* HostClip() const { return FHostClip; }
  void SetHostClip(TVideoClip* Value) { FHostClip = Value; }
  const UnicodeString& TransName() const { return FTransName; }
  IInterface* EngineClip() const { return FEngineClip.Get(); }
  IInterface* Resource() const { return FResource.Get(); }
  int64_t Duration() const { return FDuration; }
  bool Selected() const { return FSelected; }
  // Without a repaint (the host repaints).
  void SetSelectedQuiet(bool Value) { FSelected = Value; }
  void SetSelected(bool Value);
  int HeadWidth() const { return FHeadWidth; }
  bool Trimming() const { return FTrimming; }

  // Kept within 0..the host's length; the transition always ends where its host ends.
  bool SetDuration(int64_t Ms);
  // In the host's coordinates.
  TRect TransRect() const;
  TRect HeadRect() const;
  TRect StripRect() const;
  bool HitHandle(int X, int Y) const;
  void FireDblClick();

  // The host's gestures for the transition, in the host's coordinates.
  void TransMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void TransMouseMove(TShiftState Shift, int X, int Y);
  void TransMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

  TTransSelectEvent OnTransSelect;

  // Bounds stay empty: the transition never takes the mouse itself.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

private:
  int DurationPixels() const;
  int HostWidth() const;

  TVideoClip* FHostClip = nullptr;
  UnicodeString FTransName;
  int FStripHeight = 20;
  TIntf<IInterface> FEngineClip;
  TIntf<IInterface> FResource;
  bool FMouseDown = false;
  bool FSelected = false;
  int64_t FDuration = 0;
  int FDownX = 0;
  DWORD FLastPress = 0;
  bool FPressed = false;
  bool FTrimming = false;
  TColor FFrameColor = 0x0099F7FF;
  int FHeadWidth = 20;
};

// Skinned non-client scroll bars and size grips.
//
// TSkinControl subclasses one window: a toolkit control through its WindowProc
// (HookControl) or a raw window through SetWindowSubclass (HookWindow). Every message goes
// first to BeforeMessage; when that lets it pass, to the previous procedure, then to
// AfterMessage.
//
// TNCScrollBar paints over the window's own WS_HSCROLL/WS_VSCROLL bars. The window keeps
// its scroll state (range, page, position); this object reads it, paints the bars and the
// grip through a TNCScrollPainter, answers the mouse over them and sends the window the
// WM_HSCROLL/WM_VSCROLL messages the system would. The system's own painter is kept away:
// WM_NCPAINT and WM_PRINT pass on with the bars cut out of the clip, and the scroll
// functions that repaint a bar directly (SetScrollInfo, SetScrollPos, SetScrollRange) are
// hooked inline to run without redraw and then repaint the skin; GetScrollInfo answers the
// dragged position while this object drags the thumb. The replacements find the object
// through the window property "QZ_HOOK_WNDPROP".
//
// Painting. The skin engine supplies the look through TNCScrollPainter (items named by
// SkinName and SizeGridSkinName, parts numbered as below). Without a scroll-bar item the
// object is inactive and the window keeps the system's bars. DefaultScrollPainter() draws
// a plain look with the system colours; SkinScrollPainter() the skin's look, falling back to
// the plain one (the bars' default).
//
// Drag loops (thumb, grip) run on the GUI thread, let pending thread calls run while idle,
// and end on button release, on WM_CANCELMODE or loss of capture, and on WM_QUIT (which is
// posted again for the outer loop).
#pragma once

#include <windows.h>

#include "controls.h"

// Skin parts of the scroll-bar item.
enum : int {
  sbpLeftArrow = 0, sbpHorzThumb = 1, sbpRightArrow = 2, sbpHorzTrack = 3, sbpLeftGlyph = 4, sbpRightGlyph = 5,
  sbpHorzGrip = 6, sbpUpArrow = 7, sbpVertThumb = 8, sbpDownArrow = 9, sbpVertTrack = 10, sbpUpGlyph = 11,
  sbpDownGlyph = 12, sbpVertGrip = 13
};
// Skin parts of the size-grip item.
enum : int { sgpBackground = 0, sgpGripper = 1 };

struct TNCPartState {
  bool Enabled = true;
  bool Hot = false;
  bool Down = false;
};

// The look of the bars; the skin engine implements it over its items.
class TNCScrollPainter {
public:
  virtual ~TNCScrollPainter() = default;
  // Whether the item named Name exists.
  virtual bool HasItem(const UnicodeString& Name) = 0;
  // Draws part PartId of item Name: stretched over R, or at its own size centred in R
  // (not drawn when larger than R). False when the item has no such part.
  virtual bool DrawPart(HDC DC, const UnicodeString& Name, int PartId, const TRect& R, const TNCPartState& State,
                        bool Centered) = 0;
};

// A plain look with the system colours and frame controls.
TNCScrollPainter* DefaultScrollPainter();
// The look of the global skin engine's items, each part drawn with the state its
// (enabled, hot, down) selects; names the skin does not hold, and parts an item lacks, are
// drawn by DefaultScrollPainter(). The bars use it when created without a painter.
TNCScrollPainter* SkinScrollPainter();

// Elements of the bars.
enum TNCScrollElement {
  seNone, seLeftArrow, seRightArrow, seUpArrow, seDownArrow, seHorzThumb, seVertThumb
};

class TNCScrollBar;

// What the hooked scroll functions find through the window property.
struct TScrollHookRecord {
  TNCScrollBar* Owner = nullptr;
  bool Active = true;
  bool SuppressRedraw = true;
  bool TimerDispatch = true;
  bool HideSystemScrollPaint = true;
  bool ThumbDown = false;
  bool ListReset = false;
  int TrackPos = 0;
};

// ---------------------------------------------------------------------------------------
class TSkinControl : public TPersistent {
  RW_CLASS(TSkinControl, TPersistent)
public:
  // Control: the control this object belongs to (may be null); Painter: the look.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  virtual void Init(TWinControl* AControl, TNCScrollPainter* APainter);
#pragma GCC diagnostic pop
  void Assign(TPersistent* Source) override;

  HWND Window() const { return FWindow; }
  TWinControl* HookedControl() const { return FHookedControl; }

  virtual bool BeforeMessage(TMessage& Message);
  virtual void AfterMessage(TMessage& Message);
  virtual void WindowDestroyed() {}
  virtual void FillBackground(HDC DC, const TRect& Rect);
  // Subclasses the creation control (once).
  virtual void AttachControl();
  // Subclasses a raw window.
  virtual void AttachWindow(HWND Wnd);
  // Paints the non-client skin into DC (0: the window's DC clipped to Region).
  virtual void PaintNonClient(HDC DC, HRGN Region);
  // Draws into DC; Rect is the window rectangle at the origin.
  virtual void Draw(HDC DC, const TRect& Rect);

protected:
  void Destroy() override;
  // The previous procedure of the window, result in Message.
  void CallPrevious(TMessage& Message);
  void DetachWindow();
  void ControlMessage(TMessage& Message);
  void HandleMessage(TMessage& Message);
  static LRESULT CALLBACK SubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR Id,
                                       DWORD_PTR Data) noexcept;

  TNCScrollPainter* FPainter = nullptr;
  TWndMethod FSavedWindowProc;
  TWinControl* FHookedControl = nullptr;
  TRect FWindowRect{};
  HWND FWindow = nullptr;
  bool FHadFocus = false;
  bool FAttached = false;
  bool FSubclassed = false;  // raw window subclassing in place
  bool FRedraw = true;
  TWinControl* FControl = nullptr;
};

// ---------------------------------------------------------------------------------------
class TNCScrollBar : public TSkinControl {
  RW_CLASS(TNCScrollBar, TSkinControl)
public:
  void Init(TWinControl* AControl, TNCScrollPainter* APainter) override;
  void Assign(TPersistent* Source) override;

  // Hooks a toolkit control through its WindowProc / a raw window; OwnThumbTracking: the
  // thumb is dragged by this object (else the press goes to the window's procedure).
  virtual void HookControl(TWinControl* Control, bool OwnThumbTracking);
  virtual void HookWindow(HWND Wnd, bool OwnThumbTracking);
  void SetHideSystemScrollPaint(bool Value) { FRecord.HideSystemScrollPaint = Value; }

  const UnicodeString& SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  const UnicodeString& SizeGridSkinName() const { return FSizeGridSkinName; }
  void SetSizeGridSkinName(const UnicodeString& Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool AddSizeGrid() const { return FAddSizeGrid; }
  void SetAddSizeGrid(bool Value) { FAddSizeGrid = Value; }
  void ResolveSkinItems();

  bool Active() const { return FRecord.Active; }
  bool Tracking() const { return FTracking; }
  TNCScrollElement HotElement() const { return FHotElement; }
  TNCScrollElement PressedElement() const { return FPressedElement; }
  const TScrollHookRecord& Record() const { return FRecord; }

  // Geometry in window coordinates (origin at the window rectangle's top-left): horizontal
  // bar, vertical bar, grip; empty for bars the window does not have.
  static void GetScrollBarRects(HWND Wnd, TRect& Horz, TRect& Vert, TRect& Grip);
  void UpdateGeometry();
  void UpdateScrollInfo(int Bar);
  // The scroll code of position Pos along bar Bar (0 horizontal, 1 vertical), -1 past it.
  int PosToScrollCode(int Pos, int Bar);
  TRect BarRect(int Bar) const { return FBarRect[Bar]; }
  TRect GripRect() const { return FGripRect; }
  bool GripShown() const { return FGripShown; }
  // The thumb's offset in the track and its length, as last computed.
  int ThumbPos(int Bar) const { return FGeo[Bar].ThumbPos; }
  int ThumbLength(int Bar) const { return FGeo[Bar].ThumbLength; }
  int ArrowLength(int Bar) const { return FGeo[Bar].Arrow; }

  bool BeforeMessage(TMessage& Message) override;
  void AfterMessage(TMessage& Message) override;
  void Draw(HDC DC, const TRect& Rect) override;

  // Removes the bars (and the grip) from a DC's clip / a region in screen coordinates.
  static void ExcludeScrollBarsFromDC(HWND Wnd, HDC DC);
  static void ExcludeScrollBarsFromRegion(HWND Wnd, HRGN Rgn, bool ToScreen);
  // Makes the window region the window without its bars; answers the old region (null
  // when there was none) for SetWindowRgn(Wnd, Old, FALSE) afterwards.
  static HRGN CutScrollBarsFromWindowRegion(HWND Wnd);

protected:
  void Destroy() override;

private:
  struct TBarGeometry {
    int Arrow = 0;        // arrow length, clipped to half the bar
    int Track = 0;
    int ArrowSize = 0;
    int ThumbLength = 0;
    int ThumbPos = 0;
    DWORD Style = 0;
    bool ThumbShown = false;
  };
  void RegisterWindow();
  void PaintBar(HDC DC, const TRect& R, int Bar);
  void PaintSizeGrip(HDC DC);
  // Paints the frame when it is no more than a thin border around the client area and the
  // bars (nothing then needs the system's painter); false, painting nothing, otherwise.
  bool PaintPlainFrame();
  bool GripCanSize();
  bool HandleMouseMove(TMessage& Message);
  bool HandleButtonDown(TMessage& Message);
  void TrackThumb(int Bar, UINT ScrollMessage);
  void SizeGripDrag(POINT Start);
  static POINT ScreenPointOf(LPARAM ScreenPoint);
  int ThumbPosFromPoint(int Bar, const TPoint& P);
  void Repaint() { PaintNonClient(nullptr, nullptr); }
  void StopRepeat();
  TPoint ClientPoint(LPARAM ScreenPoint);
  // One step of a drag loop: false when it must end (WM_QUIT is posted again).
  bool NextLoopMessage(MSG& Msg);

  bool FHasScrollItem = false, FHasGripItem = false;
  TNCScrollElement FPressedElement = seNone, FHotElement = seNone;
  DWORD FStyle = 0, FExStyle = 0;
  TRect FGripRect{};
  SCROLLINFO FInfo[2]{};
  TRect FBarRect[2]{};
  TBarGeometry FGeo[2];
  bool FHooked = false;
  bool FGripShown = false;
  bool FUseTrackPos = false;
  TPoint FPressPoint{};
  int FThumbPosAtPress = 0;
  bool FTracking = false;
  bool FOwnThumbTracking = false;
  TScrollHookRecord FRecord;
  UINT FRepeatMessage = 0;
  int FRepeatCode = 0;
  bool FRepeatTimer = false;
  bool FAddSizeGrid = false;
  bool FGripHot = false;
  HCURSOR FSavedCursor = nullptr;
  UnicodeString FSkinName = L"ScrollBar";
  UnicodeString FSizeGridSkinName = L"SizeGrid";
  bool FEnabled = true;
};

// The user32 scroll functions (and the dispatch of timer messages) redirected, once per
// process; false when SetScrollInfo could not be (then only WM_NCPAINT shows the skin).
// RemoveScrollHooks puts the original code back.
bool InstallScrollHooks();
void RemoveScrollHooks();
bool ScrollHooksInstalled();

// The unit's start-up (the window property's atom) and shut-down (hooks removed, atom
// deleted), for the program's unit table.
void QzNCScrlbrInitialization();
void QzNCScrlbrFinalization();

// The controls core: TControl (window-less or windowed), TWinControl (owns a window),
// TGraphicControl (paints on its parent), TCustomControl (a window that paints itself).
//
// Life cycle. Controls are components: Create<T>(AOwner), then SetParent. A TWinControl's
// window is made on demand (Handle(), HandleNeeded) or when it becomes showing, through
// CreateParams -> CreateWnd -> CreateWindowHandle; RecreateWnd drops and remakes it while
// text, bounds and children stay. A control without a parent is a top window (its
// CreateParams drops WS_CHILD): like a form it starts hidden in its Init and shows when
// Visible turns true. Freeing a control frees the children still in its list.
//
// Messages. Every message reaches the object through WindowProc (a replaceable event, by
// default WndProc), then Dispatch to the registered handler or DefaultHandler; a windowed
// control's DefaultHandler calls the window's original procedure when the window exists.
// Perform never creates a window. Notifications a child window sends its parent
// (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR*, scroll messages...) are reflected to
// the child's object as CN_* messages. Mouse messages of window-less children arrive at the
// parent's window and are passed on in the child's coordinates.
//
// Safety. No exception leaves a window procedure of this layer: it goes to
// HandleGuardedException (system.h; the application installs its handler there). A control
// may be freed from inside one of its own handlers, or while it holds the mouse capture:
// the window procedure and the mouse code do not touch it afterwards (TControlWatch).
//
// What the forms layer adds: its message loop calls IsKeyMsg before dispatching and
// CheckMouseControl when idle; TScreen wraps the cursor list and sets ScreenPixelsPerInchHook;
// forms override CMDialogKey/IsShortCut/MouseWheelHandler for their active control.
#pragma once

#include <windows.h>

#include <vector>

#include "actions.h"
#include "classes.h"
#include "colors.h"
#include "ctltypes.h"
#include "graphics.h"
#include "messages.h"

class TControl;
class TWinControl;
class TDragObject;

// ---------------------------------------------------------------------------------------
// Flags.
enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption,
  csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable,
  csNoStdEvents, csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint,
  csParentBackground, csPannable, csAlignWithMargins, csGestures, csPaintBlackOpaqueOnGlass,
  csOverrideStylePaint
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
  csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking, csDesignerHide, csPanning,
  csRecreating, csAligning, csGlassPaint, csPrintClient
};
using TControlState = TSet<TControlStateItem>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };  // docking is not built: dkDock drags like dkDrag
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };

RW_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom);
RW_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom);
RW_SET(TAnchors, TAnchorKind);
RW_ENUM(TDragMode, dmManual, dmAutomatic);
RW_ENUM(TDragKind, dkDrag, dkDock);


// ---------------------------------------------------------------------------------------
// Events.
using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, wchar_t& Key)>;
using TDragOverEvent =
    TEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;
using TStartDragEvent = TEvent<void(TObject* Sender, TDragObject*& DragObject)>;
using TWndMethod = TEvent<void(TMessage& Message)>;
using TContextPopupEvent = TEvent<void(TObject* Sender, TPoint MousePos, bool& Handled)>;
using TStartDockEvent = TEvent<void(TObject* Sender, TObject*& DragObject)>;
using TEndDockEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;
using TMouseWheelEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = TEvent<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// ---------------------------------------------------------------------------------------
// Message records of the controls layer.

// CM_HINTSHOW: LParam points at this; a handler may change the text, the rectangle in which
// the hint stays and the position; a non-zero result suppresses the hint.
struct THintInfo {
  TControl* HintControl = nullptr;
  TClass HintWindowClass = nullptr;
  TPoint HintPos{};        // screen coordinates of the hint window
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect{};      // client coordinates of HintControl; the hint hides outside it
  TPoint CursorPos{};      // client coordinates of HintControl
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  UnicodeString HintStr;
  void* HintData = nullptr;
};
RW_MESSAGE_RECORD TCMHintShow {
  UINT Msg;
  WPARAM Reserved;
  THintInfo* HintInfo;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TCMHintShow);

// CM_DRAG: LParam points at this.
struct TDragRec {
  TPoint Pos{};  // screen coordinates
  TDragObject* Source = nullptr;
  TControl* Target = nullptr;
  bool Docking = false;
};
RW_MESSAGE_RECORD TCMDrag {
  UINT Msg;
  WORD DragMessage;  // TDragMessage
  WORD Reserved;
  TDragRec* DragRec;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TCMDrag);

// CM_MOUSEENTER / CM_MOUSELEAVE: LParam is 0 on the control itself; the parents get the
// same message with LParam = the control it concerns.
RW_MESSAGE_RECORD TCMMouseEnterLeave {
  UINT Msg;
  WPARAM Unused;
  TControl* Control;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TCMMouseEnterLeave);

// CM_FOCUSCHANGED: LParam is the control that got the focus.
RW_MESSAGE_RECORD TCMFocusChanged {
  UINT Msg;
  WPARAM Unused;
  TWinControl* Sender;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TCMFocusChanged);

// CM_CHILDKEY: WParam the key, LParam the control that got it.
RW_MESSAGE_RECORD TCMChildKey {
  UINT Msg;
  WORD CharCode;
  WORD Unused;
  TWinControl* Sender;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TCMChildKey);

RW_CRACKER_MESSAGES(TCMHintShow, CM_HINTSHOW);
RW_CRACKER_MESSAGES(TCMDrag, CM_DRAG);
RW_CRACKER_MESSAGES(TCMMouseEnterLeave, CM_MOUSEENTER, CM_MOUSELEAVE);
RW_CRACKER_MESSAGES(TCMFocusChanged, CM_FOCUSCHANGED);
RW_CRACKER_MESSAGES(TCMChildKey, CM_CHILDKEY);

// CM_MOUSEWHEEL: the wheel turned over (or for) a control; a non-zero result ends it,
// else it goes on to the parent. The position is in screen coordinates.
RW_MESSAGE_RECORD TCMMouseWheel {
  UINT Msg;
  WORD ShiftState;  // TShiftState bits
  SHORT WheelDelta;
  SHORT XPos;
  SHORT YPos;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TCMMouseWheel);
RW_CRACKER_MESSAGES(TCMMouseWheel, CM_MOUSEWHEEL);

// The window's creation parameters, filled by CreateParams.
struct TCreateParams {
  const wchar_t* Caption = nullptr;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASSW WindowClass{};
  wchar_t WinClassName[64] = {};
};

// ---------------------------------------------------------------------------------------
// Keeps the answer to "is this control still alive?" across calls that may free it (event
// handlers). Stack objects only; they nest.
class TControlWatch {
public:
  // Out of line: the control keeps the watch's address only until its destructor runs,
  // which the compiler's dangling-pointer analysis cannot see through inlining.
  [[gnu::noinline]] explicit TControlWatch(TControl* AControl);
  [[gnu::noinline]] ~TControlWatch();
  TControlWatch(const TControlWatch&) = delete;
  TControlWatch& operator=(const TControlWatch&) = delete;
  bool Alive() const { return FControl != nullptr; }

private:
  friend class TControl;
  TControl* FControl;
  TControlWatch* FNext = nullptr;
};

class TControlActionLink;

// Size limits; 0 = none.
struct TSizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  // Brings a size inside the limits that are set.
  void Apply(int& Width, int& Height) const {
    if (MinWidth > 0 && Width < MinWidth) Width = MinWidth;
    if (MaxWidth > 0 && Width > MaxWidth) Width = MaxWidth;
    if (MinHeight > 0 && Height < MinHeight) Height = MinHeight;
    if (MaxHeight > 0 && Height > MaxHeight) Height = MaxHeight;
  }
};

// ---------------------------------------------------------------------------------------
class TControl : public TComponent {
  RW_CLASS(TControl, TComponent)
public:
  void Init(TComponent* AOwner) override;

  // Parent and position.
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Applies constraints, moves the window (when any), realigns the parent.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }
  // The client rectangle (0, 0, ClientWidth, ClientHeight).
  virtual TRect GetClientRect();
  TRect ClientRect() { return GetClientRect(); }
  int ClientWidth() { return ClientRect().right; }
  int ClientHeight() { return ClientRect().bottom; }
  void SetClientSize(int W, int H);
  virtual TPoint GetClientOrigin();  // screen position of the client area's top-left
  TPoint ClientToScreen(const TPoint& P);
  TPoint ScreenToClient(const TPoint& P);
  TPoint ClientToParent(const TPoint& P, TWinControl* AParent = nullptr);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints& Constraints() { return FConstraints; }
  void SetConstraints(const TSizeConstraints& Value);
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool Value);
  // Bring the size in line with the content (AutoSize); CanAutoSize proposes the size.
  virtual void AdjustSize();
  virtual bool CanAutoSize(int& NewWidth, int& NewHeight);
  TRect Padding() const { return FPadding; }
  void SetPadding(const TRect& Value);

  // Visibility and state.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Visible with every parent visible (and the top window shown).
  bool Showing();
  virtual bool IsVisible() { return FVisible; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }
  bool MouseInClient() const { return FMouseInClient; }

  // Text: SetText sends WM_SETTEXT; the control then gets CM_TEXTCHANGED.
  UnicodeString Caption() { return GetText(); }
  void SetCaption(const UnicodeString& Value) { SetText(Value); }
  UnicodeString Text() { return GetText(); }
  void SetText(const UnicodeString& Value);
  UnicodeString GetText();
  int GetTextLen();

  // Colour; ParentColor follows the parent's colour (CM_PARENTCOLORCHANGED).
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);

  // Font; ParentFont follows the parent's font (CM_PARENTFONTCHANGED).
  TFont* Font() const { return FFont; }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);

  // Hints and cursor.
  const UnicodeString& Hint() const { return FHint; }
  void SetHint(const UnicodeString& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);

  // Reading order. While ParentBiDiMode the parent's mode is answered; setting a mode ends
  // that. Only a right-to-left locale (SysLocale.MiddleEast) turns text or alignment round.
  TBiDiMode BiDiMode() const;
  void SetBiDiMode(TBiDiMode Value);
  bool ParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool Value);
  bool UseRightToLeftAlignment() const;
  bool UseRightToLeftReading() const;
  // Flags plus DT_RTLREADING, with DT_LEFT and DT_RIGHT swapped, as the mode asks.
  int DrawTextBiDiModeFlags(int Flags) const;
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);

  // Painting.
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();
  // BringToFront and SendToBack for a windowed child: its parent's list and the system's
  // z-order. False for a graphic control.
  bool MoveWindowedChild(bool ToTop);

  // Messages.
  TWndMethod WindowProc() const { return FWindowProc; }
  void SetWindowProc(TWndMethod Value) { FWindowProc = Value ? Value : Bind(this, &TControl::WndProc); }
  LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);
  virtual void WndProc(TMessage& Message);
  void DefaultHandler(void* Message) override;

  // Mouse capture (one control of the process at a time).
  bool MouseCapture();
  void SetMouseCapture(bool Value);

  // Drag and drop.
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // Immediate: the drag starts now; else after the mouse moved Threshold pixels (-1: the
  // system's drag distance).
  void BeginDrag(bool Immediate, int Threshold = -1);
  void EndDrag(bool Drop);
  bool Dragging();

  // Runs OnClick, or the action when OnClick is unassigned or is the action's own handler.
  virtual void Click();
  virtual void DblClick();

  // The action this control shows and runs (not owned; cleared when the action dies).
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  TControlActionLink* ActionLink() const { return FActionLink; }
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  TStartDragEvent OnStartDrag;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;
  // Kept for forms that bind them; mouse activation and docking do not raise them.
  TNotifyEvent OnMouseActivate;
  TStartDockEvent OnStartDock;
  TEndDockEvent OnEndDock;

  // Where a wheel message goes: the form passes it to its focused control.
  virtual void MouseWheelHandler(TMessage& Message);

  bool HasParent() override { return true; }
  // With csSetCaption, a caption that still equals the name follows it.
  void SetName(const UnicodeString& NewName) override;
  TComponent* GetParentComponent() override;
  void SetParentComponent(TComponent* Value) override;

  // Drag internals, called by the drag loop.
  void DoDragMsg(TCMDrag& Message);
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  virtual void DoStartDrag(TDragObject*& DragObject);
  virtual void DoEndDrag(TObject* Target, int X, int Y);

protected:
  void Destroy() override;
  void Loaded() override;
  virtual void Changed();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // True when the wheel was handled; the default raises OnMouseWheel, then one
  // OnMouseWheelDown/Up per full notch turned.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos);
  virtual void RequestAlign();
  virtual void VisibleChanging() {}
  // After the size changed (OnResize).
  virtual void Resize();
  // The bounds into the fields, nothing else; true when the size changed.
  bool StoreBounds(int ALeft, int ATop, int AWidth, int AHeight);
  // A context menu is asked for at MousePos (client coordinates; -1, -1 from the keyboard).
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);
  // Sets the text without WM_SETTEXT (the window-less store).
  virtual void SetTextBuf(const UnicodeString& Value);
  // Takes the action's caption, enabled, hint and visible state (CheckDefaults: only where
  // the control still holds its default).
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  void DoActionChange(TObject* Sender);
  // Takes the parent's colour (CM_PARENTCOLORCHANGED).
  void ParentColorChanged();
  // Sets whether a property follows the parent (Flag); turned on, it takes the parent's value
  // now through ParentChanged (CM_PARENTFONTCHANGED and the like).
  void SetFollowsParent(bool& Flag, bool Value, UINT ParentChanged);
  // Invalidates a window-less control's area on its parent's window (erasing unless opaque).
  void InvalidateControl(bool IsVisible, bool IsOpaque);

protected:
  void FontChanged(TObject* Sender);
  TWinControl* FParent = nullptr;
  TFont* FFont = nullptr;
  bool FParentFont = true;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState FControlState;
  UnicodeString FText;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  bool FVisible = true;
  bool FEnabled = true;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  bool FAutoSize = false;
  bool FMouseInClient = false;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  TSizeConstraints FConstraints;
  TRect FPadding{};
  UnicodeString FHint;
  TCursor FCursor = crDefault;
  TDragMode FDragMode = dmManual;
  TDragKind FDragKind = dkDrag;
  TCursor FDragCursor = crDrag;
  // The parent's client size when the anchors were last recorded.
  TPoint FOriginalParentSize{};
  TPoint FAnchorOrigin{};  // right and bottom distances to the parent's edges
  TWndMethod FWindowProc;
  int FWheelAccumulator = 0;
  TControlActionLink* FActionLink = nullptr;

private:
  friend class TControlWatch;
  friend class TWinControl;
  friend class TScrollingWinControl;
  friend class TControlActionLink;
  friend class TCustomForm;  // re-records its controls' anchors when it takes its file's client size
  void DoMouseDown(TWMMouse& Message, TMouseButton Button, TShiftState Shift);
  void DoMouseUp(TWMMouse& Message, TMouseButton Button);
  void UpdateAnchorRules();
  // The anchor distances as if the parent's client area had this size.
  void UpdateAnchorRules(int ParentWidth, int ParentHeight);
  TControlWatch* FWatches = nullptr;

protected:
  // Message handlers (reached through the class's message table).
  void WMLButtonDown(TWMMouse& Message);
  void WMRButtonDown(TWMMouse& Message);
  void WMMButtonDown(TWMMouse& Message);
  void WMLButtonDblClk(TWMMouse& Message);
  void WMRButtonDblClk(TWMMouse& Message);
  void WMLButtonUp(TWMMouse& Message);
  void WMRButtonUp(TWMMouse& Message);
  void WMMButtonUp(TWMMouse& Message);
  void WMMouseMove(TWMMouse& Message);
  void WMCancelMode(TMessage& Message);
  void CMMouseEnter(TCMMouseEnterLeave& Message);
  void CMMouseLeave(TCMMouseEnterLeave& Message);
  // The mouse came into (Entered) or left this control (Child nil) or its child Child: the
  // control's own state and event, then the parent is told.
  void MouseCrossed(TControl* Child, bool Entered);
  void CMEnabledChanged(TMessage& Message);
  void CMVisibleChanged(TMessage& Message);
  void CMParentColorChanged(TMessage& Message);
  void CMParentShowHintChanged(TMessage& Message);
  void CMHintShow(TCMHintShow& Message);
  void CMDrag(TCMDrag& Message);
  void CMTextChanged(TMessage& Message);
  void CMParentFontChanged(TMessage& Message);
  void CMMouseWheel(TCMMouseWheel& Message);
  void WMMouseWheel(TWMMouseWheel& Message);
  void WMContextMenu(TMessage& Message);
};

// ---------------------------------------------------------------------------------------
class TWinControl : public TControl {
  RW_CLASS(TWinControl, TControl)
public:
  void Init(TComponent* AOwner) override;

  // The window, made now when it does not exist yet (EInvalidOperation without a parent
  // window for a child).
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  // Destroys the window and makes it again with the same state (CM_RECREATEWND).
  void RecreateWnd();
  HWND ParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND Value);

  // Children, window-less ones first, then windowed ones, each in z-order.
  int ControlCount() const { return int(FControls.size() + FWinControls.size()); }
  TControl* Controls(int Index) const;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(TControl* Control);
  // The visible, enabled (unless AllowDisabled) child at client point Pos; graphic children
  // come before windowed ones. AllLevels descends into windowed children. Virtual: a
  // control with many children may find the one at a point without walking them all.
  virtual TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = false,
                         bool AllLevels = false);
  // Sends Message to every child; stops at the first non-zero result.
  void Broadcast(void* Message);
  // Sends Msg (no parameters) to every child, whatever each answers.
  void NotifyControls(UINT Msg);
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  // While held, the repaints graphic children ask for (moves of a batch of them) are
  // gathered and the window asks for one when the last hold ends.
  void HoldChildRepaints() { ++FChildRepaintHold; }
  void ReleaseChildRepaints();
  void Realign();
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  virtual void AdjustClientRect(TRect& Rect);
  virtual void CustomAlignPosition(TControl* Control, int& NewLeft, int& NewTop, int& NewWidth,
                                   int& NewHeight, TRect& AlignRect);
  // The size that holds every visible child (AutoSize).
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;

  // Focus and tab order.
  bool Focused();
  virtual bool CanFocus();
  virtual void SetFocus();
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  int TabOrder();
  void SetTabOrder(int Value);
  // The windowed descendants in tab order (depth first).
  void GetTabOrderList(std::vector<TWinControl*>& List);
  // The next (or previous) control after CurControl that can take the focus.
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value);
  // Without a repaint (printing turns buffering off for the time of one call).
  void SetDoubleBufferedQuiet(bool Value) { FDoubleBuffered = Value; }
  void SetParentDoubleBufferedQuiet(bool Value) { FParentDoubleBuffered = Value; }
  bool ParentDoubleBuffered() const { return FParentDoubleBuffered; }
  void SetParentDoubleBuffered(bool Value);
  bool ParentBackground() const { return FControlStyle.Contains(csParentBackground); }
  void SetParentBackground(bool Value);
  // Paints this window and its graphic children into DC at (X, Y).
  void PaintTo(HDC DC, int X, int Y);
  // Graphic children onto DC, from First (null: the bottom one) up the z-order.
  void PaintControls(HDC DC, TControl* First);

  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TRect GetClientRect() override;
  TPoint GetClientOrigin() override;
  void SetParent(TWinControl* AParent) override;
  bool IsVisible() override;
  void DefaultHandler(void* Message) override;
  void WndProc(TMessage& Message) override;
  void MouseWheelHandler(TMessage& Message) override;

  // The original window procedure messages fall back to.
  WNDPROC DefWndProc() const { return FDefWndProc; }
  // Called by the window procedure with every message of the window.
  void MainWndProc(TMessage& Message);
  // The window procedure of every class this layer registers.
  static WNDPROC ClassWndProc() { return &TWinControl::InitWndProc; }

  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

  TWinControl* FindChildControl(const UnicodeString& ControlName);

  // The form's key preview: a form (the top of the tree) sees each key of its controls
  // first (Kind 0 key down, 1 key up, 2 character); true when it consumed the key.
  virtual bool FormKeyPreview(TWMKey&, int) { return false; }

protected:
  void Destroy() override;
  void Loaded() override;
  virtual void CreateParams(TCreateParams& Params);
  // Superclasses a system class (L"EDIT"...): its window procedure becomes DefWndProc.
  void CreateSubClass(TCreateParams& Params, const wchar_t* ControlClassName);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  virtual void CreateHandle();
  void DestroyHandle();
  // Shows or hides the window to match Showing, making it when needed.
  void UpdateShowing();
  void UpdateControlState();
  virtual void PaintWindow(HDC DC);
  void PaintHandler(TWMPaint& Message);
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(wchar_t& Key);
  virtual void DoEnter();
  virtual void DoExit();
  // The brush of the background colour (owned).
  HBRUSH BrushHandle();
  // Notification a child window sent: reflected to its object as CN_*; true when it was.
  static bool DoControlMsg(HWND ControlHandle, TMessage& Message);
  virtual void AlignControl(TControl* AControl);
  // The form's shortcut check (menus, actions) for a key going to one of its controls.
  virtual bool IsShortCut(TWMKey& Message);

protected:
  HWND FHandle = nullptr;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::vector<TControl*> FControls;        // graphic children, z-order bottom to top
  std::vector<TWinControl*> FWinControls;  // windowed children, z-order bottom to top
  std::vector<TWinControl*> FTabList;      // windowed children in tab order
  bool FTabStop = false;
  bool FDoubleBuffered = false;
  bool FParentDoubleBuffered = true;
  bool FShowing = false;
  int FAlignLevel = 0;
  int FChildRepaintHold = 0;
  RECT FHeldRepaint{};
  bool FHeldErase = false;
  HBRUSH FBrush = nullptr;
  TColor FBrushColor = clNone;

private:
  friend class TControl;
  static LRESULT CALLBACK InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept;
  void DoKeyDown(TWMKey& Message, bool& Handled);
  void DoKeyUp(TWMKey& Message, bool& Handled);
  void DoKeyPress(TWMKey& Message, bool& Handled);
  void UpdateTabOrder(int Value);
  bool IsControlMouseMsg(TWMMouse& Message);
  void ApplyAnchors(TControl* Control, const TRect& ClientArea);

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint(TWMPaint& Message);
  void WMPrintClient(TMessage& Message);
  void WMEraseBkgnd(TWMEraseBkgnd& Message);
  void WMCommand(TWMCommand& Message);
  void WMNotify(TWMNotify& Message);
  void WMReflect(TMessage& Message);
  void WMSize(TWMSize& Message);
  void WMMove(TWMMove& Message);
  void WMWindowPosChanged(TWMWindowPosMsg& Message);
  void WMSetFocus(TWMSetFocus& Message);
  void WMKillFocus(TWMKillFocus& Message);
  void WMSetCursor(TWMSetCursor& Message);
  void WMKeyDown(TWMKey& Message);
  void WMSysKeyDown(TWMKey& Message);
  void WMKeyUp(TWMKey& Message);
  void WMSysKeyUp(TWMKey& Message);
  void WMChar(TWMKey& Message);
  void WMMouseLeave(TMessage& Message);
  void WMNCDestroy(TMessage& Message);
  void WMNCPaint(TMessage& Message);
  void WMGetText(TMessage& Message);
  void WMGetTextLength(TMessage& Message);
  void WMSetText(TWMSetText& Message);
  void CNKeyDown(TWMKey& Message);
  void CNKeyUp(TWMKey& Message);
  void CNChar(TWMKey& Message);
  void CNSysKeyDown(TWMKey& Message);
  void CNSysChar(TWMKey& Message);
  void CMChildKey(TCMChildKey& Message);
  void CMDialogKey(TWMKey& Message);
  void CMDialogChar(TWMKey& Message);
  void CMFocusChanged(TCMFocusChanged& Message);
  void CMEnter(TMessage& Message);
  void CMExit(TMessage& Message);
  void CMRecreateWnd(TMessage& Message);
  void CMColorChanged(TMessage& Message);
  void CMEnabledChanged2(TMessage& Message);
  void CMShowingChanged(TMessage& Message);
  void CMVisibleChanged2(TMessage& Message);
  void CMFontChanged(TMessage& Message);
  void CMShowHintChanged(TMessage& Message);
};

// No pixel of DC's area shows: its window is covered whole (a page behind the shown one,
// under siblings above it), so there is nothing to paint.
bool NothingShows(HDC DC);

// While one lives, the window and the windows in it move and size without being redrawn
// (SWP_NOREDRAW); at its end the whole window, frame and children, is invalidated, so a
// relayout that moves many controls is painted once, by the next update.
class TMovesUnpainted {
public:
  explicit TMovesUnpainted(TWinControl* Window);
  ~TMovesUnpainted();
  TMovesUnpainted(const TMovesUnpainted&) = delete;
  TMovesUnpainted& operator=(const TMovesUnpainted&) = delete;
  // Whether Control is, or lies in, a window some living scope holds.
  static bool Covers(const TControl* Control);

private:
  TWinControl* FWindow;
  TMovesUnpainted* FOuter;
};

// ---------------------------------------------------------------------------------------
// The link of a control to its action: a property follows the action while the control's
// value still equals the action's; a click runs the action.
class TControlActionLink : public TActionLink {
  RW_CLASS(TControlActionLink, TActionLink)
public:
  TControl* Client() const { return FClient; }
  void SetClient(TControl* Value) { FClient = Value; }
  bool IsCaptionLinked();
  bool IsEnabledLinked();
  bool IsHintLinked();
  bool IsVisibleLinked();
  bool IsOnExecuteLinked();

protected:
  void SetCaption(const UnicodeString& Value) override;
  void SetEnabled(bool Value) override;
  void SetHint(const UnicodeString& Value) override;
  void SetVisible(bool Value) override;

private:
  TCustomAction* Custom() const { return dynamic_cast<TCustomAction*>(FAction); }
  TControl* FClient = nullptr;
};

// ---------------------------------------------------------------------------------------
// A canvas on a control: outside painting it takes a DC of the control's window (for a
// window-less control, its parent's, moved and clipped to the control) and gives it back in
// FreeHandle; while painting, the paint DC is set in.
class TControlCanvas : public TCanvas {
  RW_CLASS(TControlCanvas, TCanvas)
public:
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value);
  // Releases the DC taken in CreateHandle (nothing for a DC set from outside).
  void FreeHandle();

protected:
  void Destroy() override;
  void CreateHandle() override;

private:
  TControl* FControl = nullptr;
  HDC FDeviceContext = nullptr;
  HWND FWindowHandle = nullptr;
};

// A window-less control painting on its parent's DC (Paint draws on Canvas()).
class TGraphicControl : public TControl {
  RW_CLASS(TGraphicControl, TControl)
public:
  void Init(TComponent* AOwner) override;
  TCanvas* Canvas() const { return FCanvas; }

protected:
  void Destroy() override;
  virtual void Paint() {}

private:
  TControlCanvas* FCanvas = nullptr;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint(TWMPaint& Message);
};

// A window that paints itself (Paint draws on Canvas()).
class TCustomControl : public TWinControl {
  RW_CLASS(TCustomControl, TWinControl)
public:
  void Init(TComponent* AOwner) override;
  TCanvas* Canvas() const { return FCanvas; }

protected:
  void Destroy() override;
  virtual void Paint() {}
  void PaintWindow(HDC DC) override;

private:
  TControlCanvas* FCanvas = nullptr;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint(TWMPaint& Message);
};

// ---------------------------------------------------------------------------------------
// Drag and drop. The loop owns a hidden capture window: mouse moves go to DragTo, the
// release drops, Escape or a lost capture cancels.
class TDragObject : public TObject {
  RW_CLASS(TDragObject, TObject)
public:
  virtual TCursor GetDragCursor(bool Accepted, int X, int Y);
  // Called once the drag ended (Accepted: dropped on a target that accepted).
  virtual void Finished(TObject* Target, int X, int Y, bool Accepted);
  TControl* DragTarget() const { return FDragTarget; }
  TPoint DragPos() const { return FDragPos; }
  bool Dropped() const { return FDropped; }
  bool Cancelling() const { return FCancelling; }

private:
  friend struct TDragLoop;
  TControl* FDragTarget = nullptr;
  TPoint FDragPos{};
  bool FDropped = false;
  bool FCancelling = false;
  bool FAutoCreated = false;
};

// The drag object made for a control that supplies none.
class TDragControlObject : public TDragObject {
  RW_CLASS(TDragControlObject, TDragObject)
public:
  TControl* Control() const { return FControl; }
  void SetControl(TControl* Value) { FControl = Value; }
  TCursor GetDragCursor(bool Accepted, int X, int Y) override;
  void Finished(TObject* Target, int X, int Y, bool Accepted) override;

private:
  TControl* FControl = nullptr;
};

// The control being dragged, or null.
TControl* DragControl();
// True while a drag is under way (also while waiting for the threshold).
bool IsDragging();
// The hidden window that holds the capture during a drag (messages in screen coordinates).
HWND DragCaptureWindow();
void CancelDrag();

// ---------------------------------------------------------------------------------------
// Process-wide state of the controls layer.

// The object of a window made by this layer, or null.
TWinControl* FindControl(HWND Handle);
// The control under a screen point (descending into graphic children), or null.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled);
// The window-less or windowed control holding the mouse capture, or null.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* Control);
// The control the mouse is over as last seen (enter/leave tracking), or null.
TControl* MouseControl();
// Re-checks the control under the cursor (the application's idle time calls it).
void CheckMouseControl();
// The topmost parent (the form for controls on a form).
TWinControl* GetParentForm(TControl* Control);
// The focused control of this layer, or null.
TWinControl* FocusedControl();

// Key preprocessing of the message loop: key messages go first to the focused control's
// object as CN_* (dialog keys, shortcuts); true when the message was consumed.
bool IsKeyMsg(MSG& Msg);
// One message through the layer's loop steps (key preprocessing, then Translate/Dispatch).
void ProcessControlMessage(MSG& Msg);
// Handles the posted messages waiting now.
void ProcessMessages();

// A hidden window whose messages go to Method (timers, thread hand-overs); free it with
// DeallocateHWnd. Exceptions from Method go to the guard handler.
HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);

// Subclasses a system child window (a combo box's edit or list): its messages go to Method
// first, which passes them on with DefChildProc. The subclass goes with the window.
// Exceptions from Method go to the guard handler.
void SubclassChildWindow(HWND Child, TWndMethod Method);
void RemoveChildSubclass(HWND Child);
// The child's original handling of Message (inside Method only).
void DefChildProc(HWND Child, TMessage& Message);
// One message of a window subclassed with SetWindowSubclass, through Method; when Method
// raises (the guard handler is told), the procedures below the subclass handle it.
LRESULT SubclassedMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, TWndMethod Method) noexcept;

// The screen's cursor list: an index without a registered cursor gives the default cursor.
HCURSOR GetCursorHandle(TCursor Index);
void SetCursorHandle(TCursor Index, HCURSOR Handle);
// True when the number shows the default cursor (a free place for a new one).
bool CursorSlotFree(TCursor Index);
// Screen.Cursor: crDefault lets each control's cursor show.
TCursor ScreenCursor();
void SetScreenCursor(TCursor Value);

// Screen pixels per inch, when a screen object exists (installed by the forms layer);
// null otherwise.
extern int (*ScreenPixelsPerInchHook)();

// Paints the parent's background under Control into DC (origin moved by the control's
// position): the parent's WM_ERASEBKGND with WParam = LParam = DC.
void PerformEraseBackground(TControl* Control, HDC DC);

// Right-to-left locale settings (tests may set MiddleEast).
struct TSysLocaleRec {
  bool MiddleEast = false;
};
extern TSysLocaleRec SysLocale;

/*
 * Implements the control layer: controls that own a window, controls drawn inside their parent's
 * window, and the capture, focus, cursor and drag state they share. A window message enters at
 * InitWndProc, which finds the control through a window property, then runs through WindowProc and
 * WndProc to the methods registered by message number, with DefaultHandler at the end. Controls
 * talk to each other the same way, through Perform. A parent passes mouse and paint messages on to
 * children without a window, in their own coordinates. Handlers may free the control they run on,
 * so many methods test a TControlWatch before they touch it again.
 */
#include "controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "themes.h"

// ---------------------------------------------------------------------------------------
// Process-wide state. Everything here belongs to the GUI thread.
namespace {

// Turned into a global atom on first use; the atom, not this text, is the key of the property that
// links a window to its control.
const wchar_t* const kControlProp = L"RwControlObject";
// Zero until PropName first runs. FindControl takes zero to mean that no window has been tied to a
// control yet.
ATOM gControlAtom = 0;
// The control whose window is being made: its first message binds the window to it.
thread_local TWinControl* tCreationControl = nullptr;
// A window-less control that holds the capture through its parent's window.
TControl* gCaptureControl = nullptr;
// Changed through SetMouseControl so that leave and enter messages stay paired. Only
// TControl::Destroy clears it without sending a leave.
TControl* gMouseControl = nullptr;
// Follows WM_SETFOCUS but not WM_KILLFOCUS, so it still names the last focused control while a
// foreign window has the focus. It is cleared when that control is hidden, disabled, removed from
// its parent or destroyed.
TWinControl* gFocusedControl = nullptr;
// crDefault means no override: WMSetCursor then looks at the control under the pointer.
TCursor gScreenCursor = crDefault;

// MAKEINTATOM packs the atom into a pointer that the property functions accept in place of a
// string, so the result must not be read as text.
const wchar_t* PropName() {
  if (!gControlAtom) gControlAtom = GlobalAddAtomW(kControlProp);
  return MAKEINTATOM(gControlAtom);
}

// Shifts drawing by DX, DY by moving the window origin the other way: with origin 0 and DX 10 the
// origin becomes -10, and logical 0 lands on device 10. Calls add up, which lets nested controls
// each paint from 0,0. Callers undo it with RestoreDC.
void MoveWindowOrg(HDC DC, int DX, int DY) {
  POINT p;
  GetWindowOrgEx(DC, &p);
  SetWindowOrgEx(DC, p.x - DX, p.y - DY, nullptr);
}

// The wheel message lies inside the range but is left out, so TControl::WndProc hands it on
// without the button handling.
bool IsMouseMsg(UINT Msg) { return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST && Msg != WM_MOUSEWHEEL; }

// The control the mouse is over changed: leave the old one, enter the new one.
void SetMouseControl(TControl* NewControl) {
  // Repeated moves over the same control end here, so leave and enter are sent once per change.
  if (NewControl == gMouseControl) return;
  TControl* old = gMouseControl;
  // Set before a handler runs, so that nested calls see the new state and a control destroyed by
  // its handler can clear the pointer.
  gMouseControl = NewControl;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  // The leave handler may have chosen another control or freed the new one, whose Destroy clears
  // gMouseControl. The comparison catches both before NewControl is used.
  if (NewControl && gMouseControl == NewControl) {
    NewControl->Perform(CM_MOUSEENTER, 0, 0);
    if (gMouseControl != NewControl) return;  // freed or replaced by its handler
    // Ask for a leave notice from the window that shows the new control.
    TWinControl* w = dynamic_cast<TWinControl*>(NewControl);
    if (!w) w = NewControl->Parent();
    if (w && w->HandleAllocated()) {
      // The system drops this request once it has delivered the leave message, so it is made again
      // for each newly entered control.
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, w->Handle(), HOVER_DEFAULT};
      TrackMouseEvent(&t);
    }
  }
}

// Per-thread cursor list, indexed by cursor number + 32768; null = the default cursor.
std::vector<HCURSOR>& CursorTable() {
  // A function-local static, so one table serves the process; it is filled on first use. Adding
  // 32768 makes room for negative numbers: cursor -5 is slot 32763 and cursor 0 is slot 32768.
  static std::vector<HCURSOR> table;
  if (table.empty()) {
    table.assign(65536, nullptr);
    struct {
      TCursor Index;
      LPCWSTR Id;
    } const stock[] = {
        {crDefault, IDC_ARROW},   {crArrow, IDC_ARROW},     {crCross, IDC_CROSS},      {crIBeam, IDC_IBEAM}, {TCursor(-5), IDC_SIZEALL},
        {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS},  {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
        {crUpArrow, IDC_UPARROW}, {crHourGlass, IDC_WAIT},  {crDrag, IDC_ARROW},       {crNoDrop, IDC_NO},
        {crHSplit, IDC_SIZEWE},   {crVSplit, IDC_SIZENS},   {crMultiDrag, IDC_ARROW},  {crSQLWait, IDC_WAIT},
        {crNo, IDC_NO},           {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP},   {crHandPoint, IDC_HAND},
        {crSizeAll, IDC_SIZEALL},
    };
    // With a null instance these are shared system cursors, which must not be destroyed.
    for (const auto& s : stock) table[s.Index + 32768] = LoadCursorW(nullptr, s.Id);
    // The drag cursors are distinct handles even while they look like the arrow, so that
    // their places count as taken in the list.
    table[crDrag + 32768] = CopyCursor(table[crDrag + 32768]);
    table[crMultiDrag + 32768] = CopyCursor(table[crMultiDrag + 32768]);
  }
  return table;
}

}  // namespace

TSysLocaleRec SysLocale;
int (*ScreenPixelsPerInchHook)() = nullptr;

TShiftState KeysToShiftState(WORD Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s << ssShift;
  if (Keys & MK_CONTROL) s << ssCtrl;
  if (Keys & MK_LBUTTON) s << ssLeft;
  if (Keys & MK_RBUTTON) s << ssRight;
  if (Keys & MK_MBUTTON) s << ssMiddle;
  // The MK_ flags of a mouse message have no bit for Alt, so it is read from the keyboard.
  // GetKeyState sets the high bit of its result for a key that is down, which makes the value
  // negative.
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LONG KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  // Bit 29 of a key message's LParam is set while Alt is held. Shift and Ctrl have no bit there,
  // so they come from GetKeyState above.
  if (KeyData & 0x20000000) s << ssAlt;
  return s;
}

// A null result means that the window is not one of ours; callers then climb to a parent or use
// default handling. Testing the atom first keeps a mere question from registering it.
TWinControl* FindControl(HWND Handle) {
  if (!Handle || !gControlAtom) return nullptr;
  return static_cast<TWinControl*>(GetPropW(Handle, PropName()));
}

// Starts with the window under a screen point and climbs until a window belongs to a control, so a
// point over a system child window resolves to the control around it. A child found at the point
// by ControlAtPos is preferred to that control.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  HWND w = WindowFromPoint(Pos);
  TWinControl* c = nullptr;
  while (w && !(c = FindControl(w))) w = GetParent(w);
  if (!c) return nullptr;
  TControl* g = c->ControlAtPos(c->ScreenToClient(Pos), AllowDisabled);
  return g ? g : c;
}

// Windows knows only which HWND has the capture. The window-less control counts just as long as
// its parent's window is that HWND, so a leftover gCaptureControl is ignored once the capture has
// gone elsewhere.
TControl* GetCaptureControl() {
  TWinControl* w = FindControl(GetCapture());
  if (w && gCaptureControl && gCaptureControl->Parent() == w) return gCaptureControl;
  return w;
}

void SetCaptureControl(TControl* Control) {
  // Cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED at once and handlers
  // run by it should no longer find the old control.
  gCaptureControl = nullptr;
  if (GetCapture()) ReleaseCapture();
  if (!Control) return;
  TWinControl* w = dynamic_cast<TWinControl*>(Control);
  if (!w) {
    // Without a parent there is no window that could hold the capture, so it just stays released.
    if (!Control->Parent()) return;
    gCaptureControl = Control;
    w = Control->Parent();
  }
  SetCapture(w->Handle());
}

TControl* MouseControl() { return gMouseControl; }

// Works out the mouse control from the pointer's present position, so leave and enter can be sent
// without waiting for a mouse move. Disabled controls count here too.
void CheckMouseControl() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  SetMouseControl(FindDragTarget(p, true));
}

// Climbs to the top of the parent chain and returns it whatever its class; a top without a window
// of its own gives null. For a control without a parent the result is the control itself, a case
// that PreviewKey has to rule out.
TWinControl* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  TControl* c = Control;
  while (c->Parent()) c = c->Parent();
  return dynamic_cast<TWinControl*>(c);
}

TWinControl* FocusedControl() { return gFocusedControl; }

// A slot that holds null falls back to slot 32768, the default cursor.
HCURSOR GetCursorHandle(TCursor Index) {
  auto& t = CursorTable();
  HCURSOR h = t[Index + 32768];
  return h ? h : t[32768];
}

// Changes the table entry and nothing more: the handle it replaces is not destroyed here. A null
// handle makes a cursor other than crDefault look like the default again.
void SetCursorHandle(TCursor Index, HCURSOR Handle) {
  auto& t = CursorTable();
  if (Index == crDefault && !Handle) return;  // the default stays a real cursor
  t[Index + 32768] = Handle;
}

TCursor ScreenCursor() { return gScreenCursor; }
void SetScreenCursor(TCursor Value) {
  if (Value == gScreenCursor) return;
  gScreenCursor = Value;
  POINT p;
  GetCursorPos(&p);
  SetCursorPos(p.x, p.y);  // makes the window under the pointer ask again
}

// Lets the parent draw its background into the child's DC. The origin moves by the child's
// position so that parent coordinates fit: for a child at Left 20, the parent's x 20 falls on the
// child's x 0. The DC goes into both WParam and LParam, which WMEraseBkgnd reads as a request to
// fill even when the parent is double-buffered.
void PerformEraseBackground(TControl* Control, HDC DC) {
  if (!Control || !Control->Parent()) return;
  POINT last;
  GetWindowOrgEx(DC, &last);
  SetWindowOrgEx(DC, last.x + Control->Left(), last.y + Control->Top(), nullptr);
  Control->Parent()->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  SetWindowOrgEx(DC, last.x, last.y, nullptr);
}

// ---------------------------------------------------------------------------------------
TControlWatch::TControlWatch(TControl* AControl) : FControl(AControl) {
  // Links the watch at the head of the control's list. TControl::Destroy walks that list and
  // clears FControl in each watch, which is how a method further up the call stack learns that the
  // object is gone. A null control is accepted and not linked.
  if (FControl) {
    FNext = FControl->FWatches;
    FControl->FWatches = this;
  }
}

TControlWatch::~TControlWatch() {
  // Null also after the control was destroyed; its list is gone then, and there is nothing to
  // unlink from.
  if (!FControl) return;
  // Watches nest on the stack, so this one is the newest of its control.
  TControlWatch** p = &FControl->FWatches;
  while (*p && *p != this) p = &(*p)->FNext;
  if (*p) *p = FNext;
}

// ---------------------------------------------------------------------------------------
// Drag and drop: one drag at a time, driven by a hidden window holding the capture.
struct TDragLoop {
  // The control being dragged, set from Begin until Done or Forget. It is set before the threshold
  // has been passed as well, and it is what IsDragging tests.
  TControl* Control = nullptr;
  // Null until StartDrag has run. It is freed here only when it was created here, which
  // FAutoCreated records.
  TDragObject* Object = nullptr;
  // The control that got the last dmDragEnter and is still owed a leave or a drop.
  TControl* Target = nullptr;
  // False while the pointer has not yet moved past Threshold.
  bool Started = false;
  // The target's answer to the latest dmDragMove; Done allows no drop without it.
  bool Accepted = false;
  // Screen position of the pointer at Begin, from which the threshold is measured.
  TPoint Start{};
  // Distance in pixels that has to be exceeded on either axis.
  int Threshold = 0;
  HWND Wnd = nullptr;

  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept;
  void Begin(TControl* AControl, bool Immediate, int AThreshold);
  void StartDrag();
  void DragTo(const TPoint& Pos);
  void Done(bool Drop);
  void Forget(TControl* Control);
  LRESULT Send(TControl* To, TDragMessage Msg, const TPoint& Pos);
  HWND Window();
};
namespace {
TDragLoop gDrag;
}

// Made on first use and kept for later drags. The window has no size and is not shown: it holds
// the capture, so that mouse messages come to this one place instead of to the controls below the
// pointer.
HWND TDragLoop::Window() {
  if (!Wnd) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TDragLoop::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RwDragCapture";
    RegisterClassW(&wc);
    Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"RwDragCapture", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          wc.hInstance, nullptr);
  }
  return Wnd;
}

LRESULT CALLBACK TDragLoop::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  LRESULT result = 0;
  bool handled = true;
  Guard([&] {
    // Without a drag in progress everything goes to DefWindowProcW.
    if (!gDrag.Control) {
      handled = false;
      return;
    }
    POINT p{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
    switch (Msg) {
      case WM_MOUSEMOVE:
        ClientToScreen(Wnd, &p);
        if (!gDrag.Started) {
          // Strictly greater, on either axis: with a threshold of 4 a move by 4 pixels still
          // counts as a click, and the fifth pixel starts the drag. Both points are in screen
          // coordinates.
          if (std::abs(p.x - gDrag.Start.x) > gDrag.Threshold || std::abs(p.y - gDrag.Start.y) > gDrag.Threshold)
            gDrag.StartDrag();
        } else {
          gDrag.DragTo(p);
        }
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        ClientToScreen(Wnd, &p);
        // One more step at the release point, so that Target and Accepted belong to where the
        // button came up and not to the last move.
        if (gDrag.Started) gDrag.DragTo(p);
        // A release before the threshold was passed ends the drag with Drop false.
        gDrag.Done(gDrag.Started);
        break;
      case WM_CAPTURECHANGED:
        // Another window took the capture, so no further mouse messages can be relied on and the
        // drag is cancelled.
        if (reinterpret_cast<HWND>(LParam) != Wnd) gDrag.Done(false);
        break;
      case WM_CANCELMODE:
        gDrag.Done(false);
        break;
      default:
        handled = false;
    }
  });
  if (!handled) result = DefWindowProcW(Wnd, Msg, WParam, LParam);
  return result;
}

void TDragLoop::Begin(TControl* AControl, bool Immediate, int AThreshold) {
  // A request made while another drag is pending or running is ignored.
  if (Control) return;
  Control = AControl;
  Started = false;
  Accepted = false;
  Target = nullptr;
  // A negative threshold selects the system's drag distance. The horizontal metric then serves
  // both axes.
  Threshold = AThreshold < 0 ? GetSystemMetrics(SM_CXDRAG) : AThreshold;
  GetCursorPos(&Start);
  // The capture moves to the hidden window, so a window-less control must no longer count as its
  // holder.
  gCaptureControl = nullptr;
  SetCapture(Window());
  if (Immediate) StartDrag();
}

void TDragLoop::StartDrag() {
  TControl* c = Control;
  TControlWatch watch(c);
  TDragObject* obj = nullptr;
  c->DoStartDrag(obj);
  // The start handler may free the control or cancel the drag. Comparing Control with c also
  // catches a new drag begun by another control in the meantime.
  if (!watch.Alive() || Control != c) return;
  if (!obj) {
    // The handler supplied no object, so the control is wrapped in one that is marked for freeing
    // when the drag ends. An object from the handler is left to whoever made it.
    auto* auto_ = Create<TDragControlObject>();
    auto_->SetControl(c);
    auto_->FAutoCreated = true;
    obj = auto_;
  }
  Object = obj;
  Started = true;
  // Begins at the press position, not at the present one, so the control under the starting point
  // is entered first.
  DragTo(Start);
}

// The result is what the target's CM_DRAG handler returned. DragTo reads it as acceptance for
// dmDragMove and ignores it for enter and leave.
LRESULT TDragLoop::Send(TControl* To, TDragMessage Msg, const TPoint& Pos) {
  TDragRec rec;
  rec.Pos = Pos;
  rec.Source = Object;
  rec.Target = To;
  return To->Perform(CM_DRAG, Msg, reinterpret_cast<LPARAM>(&rec));
}

// Sends leave to the old target, enter to the new one, then move. A handler can end the drag from
// inside any of these, which clears Object, so it is tested again after each.
void TDragLoop::DragTo(const TPoint& Pos) {
  if (!Object) return;
  TControl* t = FindDragTarget(Pos, false);
  if (t != Target) {
    TControl* old = Target;
    // Cleared before the leave is sent, so that a drag ended by that handler does not send a
    // second leave to the same control.
    Target = nullptr;
    if (old) Send(old, dmDragLeave, Pos);
    if (!Object) return;  // the drag ended in a handler
    Target = t;
    if (t) Send(t, dmDragEnter, Pos);
  }
  if (!Object) return;
  Accepted = Target && Send(Target, dmDragMove, Pos) != 0;
  if (!Object) return;
  // Kept for Done, which reports this position to the drop and to Finished.
  Object->FDragPos = Pos;
  Object->FDragTarget = Target;
  ::SetCursor(GetCursorHandle(Object->GetDragCursor(Accepted, Pos.x, Pos.y)));
}

void TDragLoop::Done(bool Drop) {
  if (!Control) return;
  // Reset first: handlers below may free controls or start another drag.
  TDragObject* obj = Object;
  TControl* target = Target;
  // A drop needs a request for it, acceptance at the last move, a target and a drag object. If one
  // is missing, the target gets a leave instead.
  bool accepted = Drop && Accepted && target && obj;
  TPoint pos = obj ? obj->FDragPos : Start;
  Control = nullptr;
  Object = nullptr;
  Target = nullptr;
  Started = false;
  // Control is already null, so the WM_CAPTURECHANGED that this call sends finds no drag and does
  // not come back in here.
  if (GetCapture() == Wnd) ReleaseCapture();
  // The threshold was not passed: no object was made and there is nobody to notify.
  if (!obj) return;
  obj->FDropped = accepted;
  obj->FCancelling = !Drop;
  TRect tr{};
  if (target && !accepted) {
    // Send would fill in Object, which has been cleared above, so the record is built from the
    // saved values.
    TDragRec rec{pos, obj, target};
    target->Perform(CM_DRAG, dmDragLeave, reinterpret_cast<LPARAM>(&rec));
  }
  TControlWatch watch(target);
  if (accepted) {
    TDragRec rec{pos, obj, target};
    target->Perform(CM_DRAG, dmDragDrop, reinterpret_cast<LPARAM>(&rec));
  }
  // Finished gets the position in the target's client coordinates after a drop that left the
  // target alive, and in screen coordinates otherwise.
  TPoint local = pos;
  if (accepted && watch.Alive()) local = target->ScreenToClient(pos);
  (void)tr;
  // A null target tells the source that nothing took the drop, or that the target freed itself
  // while handling it.
  obj->Finished(accepted && watch.Alive() ? target : nullptr, local.x, local.y, accepted);
  if (obj->FAutoCreated) TObject::Free(obj);
  ::SetCursor(GetCursorHandle(crDefault));
}

// Called from TControl::Destroy. If the drag's target dies, the drag goes on without a target. If
// the dragged control dies, the drag ends with no event raised, and the drag object drops its
// pointer to the control first.
void TDragLoop::Forget(TControl* C) {
  if (Target == C) Target = nullptr;
  if (Object && Object->FDragTarget == C) Object->FDragTarget = nullptr;
  if (Control == C) {
    if (auto* d = dynamic_cast<TDragControlObject*>(Object)) d->SetControl(nullptr);
    TDragObject* obj = Object;
    Control = nullptr;
    Object = nullptr;
    Target = nullptr;
    Started = false;
    if (GetCapture() == Wnd) ReleaseCapture();
    if (obj && obj->FAutoCreated) TObject::Free(obj);
  }
}

TControl* DragControl() { return gDrag.Control; }
bool IsDragging() { return gDrag.Control != nullptr; }
HWND DragCaptureWindow() { return gDrag.Window(); }
void CancelDrag() { gDrag.Done(false); }

TCursor TDragObject::GetDragCursor(bool Accepted, int, int) { return Accepted ? crDrag : crNoDrop; }
void TDragObject::Finished(TObject*, int, int, bool) {}

TCursor TDragControlObject::GetDragCursor(bool Accepted, int X, int Y) {
  // The source's own cursor is used for accepting targets; a refusal shows the standard one.
  if (Accepted && FControl) return FControl->DragCursor();
  return TDragObject::GetDragCursor(Accepted, X, Y);
}

void TDragControlObject::Finished(TObject* Target, int X, int Y, bool Accepted) {
  (void)Accepted;
  // Passes the end of the drag to the source, whose handler can tell from a null Target that
  // nothing was dropped.
  if (FControl) FControl->DoEndDrag(Target, X, Y);
}

// ---------------------------------------------------------------------------------------
// TControl
void TControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // The message entry is a stored method that can be replaced. Perform and the window procedure
  // both call through it, so a replacement sees messages before WndProc does.
  FWindowProc = Bind(this, &TControl::WndProc);
  FColor = DefaultColor();
  FFont = Create<TFont>();
  FFont->SetOwnerObject(this);
  // Connected after the font has been made, so that setting it up does not count as a change and
  // detach the control from its parent's font.
  FFont->OnChange = Bind(this, &TControl::FontChanged);
}

void TControl::FontChanged(TObject*) {
  // A direct change makes the font the control's own.
  FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool Value) {
  if (Value == FParentFont) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::CMParentFontChanged(TMessage& Message) {
  if (!FParentFont) return;
  // A nonzero WParam means that the sender put the font into LParam; otherwise it is read from the
  // parent.
  TFont* from = Message.WParam ? reinterpret_cast<TFont*>(Message.LParam) : (FParent ? FParent->Font() : nullptr);
  if (from) FFont->Assign(from);
  // Assign changes the font, which runs FontChanged and clears the flag, so it has to be set back
  // for the control to go on following its parent.
  FParentFont = true;
}

void TControl::Destroy() {
  // Nothing may reach this object through the process-wide pointers any more.
  if (gCaptureControl == this) SetCaptureControl(nullptr);
  if (gMouseControl == this) gMouseControl = nullptr;
  if (gFocusedControl == static_cast<TControl*>(this)) gFocusedControl = nullptr;
  gDrag.Forget(this);
  // Done while the object is still whole, because RemoveControl sends messages that name it and,
  // for a windowed child, destroys its window.
  if (FParent) FParent->RemoveControl(this);
  // Each method up the call stack that holds a watch on this object learns here that it must not
  // touch it again.
  for (TControlWatch* w = FWatches; w; w = w->FNext) w->FControl = nullptr;
  FWatches = nullptr;
  FreeAndNil(FFont);
  inherited::Destroy();
}

void TControl::Loaded() {
  inherited::Loaded();
  // UpdateAnchorRules and AdjustSize do nothing while csLoading is set, so they are run here,
  // after the inherited call, when position and size have been read.
  if (FParent) {
    if (FParentColor) ParentColorChanged();
    UpdateAnchorRules();
  }
  if (FAutoSize) AdjustSize();
  RequestAlign();
}

TComponent* TControl::GetParentComponent() { return FParent; }

void TControl::SetName(const UnicodeString& NewName) {
  UnicodeString old = Name();
  // The caption follows the name as long as the two are equal. A control named and captioned
  // Button1 that is renamed Button2 gets the new caption, while one captioned OK keeps it. An
  // unnamed control without text also matches, so its first name becomes its caption. GetText has
  // to be compared before the inherited call changes the name.
  bool follow = FControlStyle.Contains(csSetCaption) && !ComponentState().Contains(csLoading) &&
                !ComponentState().Contains(csReading) && GetText() == old;
  inherited::SetName(NewName);
  if (follow) SetText(NewName);
}
void TControl::SetParentComponent(TComponent* Value) {
  // A component that is not a windowed control is passed over without an error.
  if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation(L"A control cannot have itself as its parent");
  // Taken out of the old parent first, so the control is in the lists of one parent at a time.
  if (FParent) FParent->RemoveControl(this);
  if (AParent) {
    AParent->InsertControl(this);
    // The anchor margins are distances to the parent's edges, so they are measured anew against
    // the new parent.
    UpdateAnchorRules();
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // A limit of 0 or less means none. The maximum is applied after the minimum and wins if they
  // conflict: a minimum of 100 with a maximum of 80 gives 80.
  if (FConstraints.MinWidth > 0 && AWidth < FConstraints.MinWidth) AWidth = FConstraints.MinWidth;
  if (FConstraints.MaxWidth > 0 && AWidth > FConstraints.MaxWidth) AWidth = FConstraints.MaxWidth;
  if (FConstraints.MinHeight > 0 && AHeight < FConstraints.MinHeight) AHeight = FConstraints.MinHeight;
  if (FConstraints.MaxHeight > 0 && AHeight > FConstraints.MaxHeight) AHeight = FConstraints.MaxHeight;
  // Compared after the limits are applied. Stopping when nothing changes also ends the round trip
  // in which an alignment pass sets the same bounds again.
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // The old area is marked before the move and the new one after it; with the second alone, the
  // old picture would stay on the parent.
  InvalidateControl(Visible(), false);
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  Invalidate();
  UpdateAnchorRules();
  RequestAlign();
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

// Keeps the part that is not client area: with an outer width of 110 and a client width of 100,
// asking for 200 sets 110 - 100 + 200 = 210.
void TControl::SetClientSize(int W, int H) {
  TRect r = ClientRect();
  SetBounds(FLeft, FTop, FWidth - (r.right - r.left) + W, FHeight - (r.bottom - r.top) + H);
}

// Climbs until an ancestor has a window, whose override asks the system for the screen position.
// At a top without a parent, Left and Top are taken as screen coordinates.
TPoint TControl::GetClientOrigin() {
  if (!FParent) return Point(FLeft, FTop);
  TPoint p = FParent->GetClientOrigin();
  return Point(p.x + FLeft, p.y + FTop);
}

TPoint TControl::ClientToScreen(const TPoint& P) {
  TPoint o = GetClientOrigin();
  return Point(P.x + o.x, P.y + o.y);
}

TPoint TControl::ScreenToClient(const TPoint& P) {
  TPoint o = GetClientOrigin();
  return Point(P.x - o.x, P.y - o.y);
}

// Adds up offsets level by level until AParent is reached, where null stands for the direct
// parent. A point at x 1 in a control at Left 5, inside a panel at Left 20, becomes 26 for the
// panel's parent. If AParent is not above the control it throws, rather than return a partial sum.
TPoint TControl::ClientToParent(const TPoint& P, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  if (!AParent) throw EInvalidOperation(L"Control has no parent");
  TPoint r = P;
  for (TControl* c = this; c != AParent; c = c->FParent) {
    if (!c->FParent) throw EInvalidOperation(L"The control is not a child of the given parent");
    r.x += c->FLeft;
    r.y += c->FTop;
  }
  return r;
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  // Setting Align replaces the anchors, so the edges that the alignment holds are also the
  // anchored ones. Different anchors have to be set after Align.
  if (Value == alLeft || Value == alRight) FAnchors = {akLeft, akTop, akBottom};
  else if (Value == alTop || Value == alBottom) FAnchors = {akLeft, akTop, akRight};
  else if (Value == alClient) FAnchors = {akLeft, akTop, akRight, akBottom};
  else FAnchors = {akLeft, akTop};
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  // Measures the margins as they are now, so that the new anchors hold the control where it
  // currently stands.
  UpdateAnchorRules();
}

void TControl::SetConstraints(const TSizeConstraints& Value) {
  FConstraints = Value;
  // Running the present bounds through SetBounds applies the new limits at once.
  SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

void TControl::AdjustSize() {
  if (ComponentState().Contains(csLoading)) return;
  int w = FWidth, h = FHeight;
  // CanAutoSize gets the present size and may change it; false means that there is no size to
  // suggest.
  if (CanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
}

// The base has no natural size, so FAutoSize has no effect until a descendant overrides this.
bool TControl::CanAutoSize(int&, int&) { return false; }

void TControl::SetPadding(const TRect& Value) {
  FPadding = Value;
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
}

void TControl::UpdateAnchorRules() {
  // While loading, the parent and the control may not have their final sizes, and margins taken
  // now would be wrong. Loaded measures them.
  if (!FParent || ComponentState().Contains(csLoading)) return;
  TRect pr = FParent->ClientRect();
  FOriginalParentSize = Point(pr.right, pr.bottom);
  // The distances from the control's right and bottom edges to the parent's. In a client area 300
  // wide, a control at Left 200 with Width 80 gets a margin of 300 - 280 = 20, which ApplyAnchors
  // restores when the parent's size changes.
  FAnchorOrigin = Point(pr.right - (FLeft + FWidth), pr.bottom - (FTop + FHeight));
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  // Runs before the flag changes, so an exception thrown from it leaves the control as it was.
  VisibleChanging();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value, 0);
  // Hidden controls take no room when aligned, so the siblings may have to close a gap or make
  // one.
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// For a windowed control this is the state last applied to its window, not the Visible property. A
// control without a window shows when it is visible and its parent is showing.
bool TControl::Showing() {
  if (auto* w = dynamic_cast<TWinControl*>(this)) return w->FShowing;
  return FVisible && FParent && FParent->Showing();
}

void TControl::SetText(const UnicodeString& Value) {
  if (GetText() == Value) return;
  // Goes through the message even within the object, so a control with a window stores its text
  // there and one without stores it in FText.
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
  Perform(CM_TEXTCHANGED, 0, 0);
}

UnicodeString TControl::GetText() {
  int len = GetTextLen();
  if (len <= 0) return {};
  // One cell more than the length, for the terminator that WM_GETTEXT writes.
  UnicodeString s(len + 1, L'\0');
  int got = int(Perform(WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(s.data())));
  // A window may copy fewer characters than the length it announced, and the cell of the
  // terminator has to go. The limits keep the size between 0 and len whatever was returned.
  s.resize(std::max(0, std::min(got, len)));
  return s;
}

int TControl::GetTextLen() { return int(Perform(WM_GETTEXTLENGTH, 0, 0)); }

void TControl::SetTextBuf(const UnicodeString& Value) { FText = Value; }

void TControl::SetColor(TColor Value) {
  if (Value == FColor) {
    // Setting a colour explicitly detaches the control from its parent, even if the colour is the
    // one it already shows.
    FParentColor = false;
    return;
  }
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool Value) {
  if (Value == FParentColor) return;
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (FParent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value) {
  if (Value == FParentShowHint) return;
  FParentShowHint = Value;
  if (Value && FParent) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

// A control without a window is redrawn by marking its area in the parent's window; windowed ones
// leave here because they invalidate their own. The background is erased unless the control paints
// its whole area.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!FParent || !IsVisible || !FParent->HandleAllocated()) return;
  if (dynamic_cast<TWinControl*>(this)) return;
  RECT r = BoundsRect();
  InvalidateRect(FParent->Handle(), &r, !(IsOpaque || FControlStyle.Contains(csOpaque)));
}

void TControl::Invalidate() { InvalidateControl(Visible(), FControlStyle.Contains(csOpaque)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  if (!FParent || !Visible() || !FParent->HandleAllocated()) return;
  // An opaque control can be drawn straight away, since nothing shows through it. The others need
  // the background below them and go through the parent's normal painting.
  if (FControlStyle.Contains(csOpaque)) {
    HDC dc = GetDC(FParent->Handle());
    int saved = SaveDC(dc);
    IntersectClipRect(dc, FLeft, FTop, FLeft + FWidth, FTop + FHeight);
    FParent->PaintControls(dc, this);
    // The control itself, then the ones above it.
    MoveWindowOrg(dc, FLeft, FTop);
    IntersectClipRect(dc, 0, 0, FWidth, FHeight);
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, saved);
    ReleaseDC(FParent->Handle(), dc);
  } else {
    Invalidate();
    Update();
  }
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) {
    list.erase(it);
    // The end of FControls is the front: PaintControls draws the list from the start, and
    // ControlAtPos searches it from the end.
    list.push_back(this);
    Invalidate();
  }
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) {
    list.erase(it);
    list.insert(list.begin(), this);
    Invalidate();
  }
}

// Delivers a message directly and returns its result, with no queue and no window needed, so it
// also works for window-less controls and before a window exists. It goes through WindowProc, so a
// replaced procedure sees these messages too.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  m.Result = 0;
  WindowProc()(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  // For each button the press and the double click are 2 apart (0x0201 and 0x0203 for the left
  // one), so the single subtraction below serves all three.
  if (IsMouseMsg(Message.Msg)) {
    // Without double clicks, the second press of a double click is a press.
    if (!FControlStyle.Contains(csDoubleClicks) &&
        (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK))
      Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    switch (Message.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (FDragMode == dmAutomatic && !ComponentState().Contains(csDesigning)) {
          // An automatic drag takes the press before it is dispatched, so no mouse-down or click
          // event comes from it. Passing false makes the drag wait for the threshold.
          BeginDrag(false);
          return;
        }
        FControlState << csLButtonDown;
        break;
      case WM_LBUTTONUP:
        FControlState >> csLButtonDown;
        break;
    }
  }
  Dispatch(&Message);
}

// Answers the text messages out of FText, as a window would out of its own text, for controls that
// have no window. Other messages are left with the result they came with.
void TControl::DefaultHandler(void* Message) {
  auto& m = *static_cast<TMessage*>(Message);
  switch (m.Msg) {
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<wchar_t*>(m.LParam);
      int room = int(m.WParam);
      if (!buf || room <= 0) {
        m.Result = 0;
        break;
      }
      // The buffer size counts the terminator: with room for 4, the text Label is copied as Lab
      // and 3 is returned.
      int n = std::min<int>(room - 1, int(FText.size()));
      std::copy(FText.begin(), FText.begin() + n, buf);
      buf[n] = 0;
      m.Result = n;
      break;
    }
    case WM_GETTEXTLENGTH:
      m.Result = LRESULT(FText.size());
      break;
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const wchar_t*>(m.LParam);
      SetTextBuf(text ? UnicodeString(text) : UnicodeString());
      m.Result = TRUE;
      break;
    }
    default:
      break;
  }
}

bool TControl::MouseCapture() { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  if (MouseCapture() == Value) return;
  SetCaptureControl(Value ? this : nullptr);
}

void TControl::BeginDrag(bool Immediate, int Threshold) { gDrag.Begin(this, Immediate, Threshold); }

void TControl::EndDrag(bool Drop) {
  if (Dragging()) gDrag.Done(Drop);
}

bool TControl::Dragging() { return gDrag.Control == this; }

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Changed() { Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this)); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::DoMouseDown(TWMMouse& Message, TMouseButton Button, TShiftState Shift) {
  // Suppresses the events alone; the calling handlers have done the default handling and the
  // capture before they come here.
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseDown(Button, KeysToShiftState(WORD(Message.Keys)) + Shift, Message.XPos, Message.YPos);
}

void TControl::DoMouseUp(TWMMouse& Message, TMouseButton Button) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseUp(Button, KeysToShiftState(WORD(Message.Keys)), Message.XPos, Message.YPos);
}

void TControl::WMLButtonDown(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  // With the capture held, the matching button-up comes here even if the pointer has left the
  // control.
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  // Records that the press began here. WMLButtonUp raises Click only if it finds this flag.
  if (FControlStyle.Contains(csClickEvents)) FControlState << csClicked;
  DoMouseDown(Message, mbLeft, {});
}

void TControl::WMRButtonDown(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseDown(Message, mbRight, {});
}
void TControl::WMMButtonDown(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseDown(Message, mbMiddle, {});
}

void TControl::WMLButtonDblClk(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  TControlWatch watch(this);
  // csClicked is not set on this path, so the release that follows the second press does not raise
  // another Click.
  if (FControlStyle.Contains(csClickEvents)) DblClick();
  if (watch.Alive()) DoMouseDown(Message, mbLeft, {ssDouble});
}

void TControl::WMRButtonDblClk(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseDown(Message, mbRight, {ssDouble});
}

void TControl::WMLButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  // Released before the events below, so a Click handler runs without the capture being held.
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
  TControlWatch watch(this);
  if (FControlState.Contains(csClicked)) {
    // Cleared before Click runs, since its handler may free the control or let further messages
    // through.
    FControlState >> csClicked;
    // Pressing inside and letting go outside is not a click, though the mouse-up event is still
    // raised. The test needs the capture taken at the press to see a release outside.
    if (PtInRect(ClientRect(), Point(Message.XPos, Message.YPos))) Click();
  }
  if (watch.Alive()) DoMouseUp(Message, mbLeft);
}

void TControl::WMRButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseUp(Message, mbRight);
}
void TControl::WMMButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseUp(Message, mbMiddle);
}

void TControl::WMMouseMove(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseMove(KeysToShiftState(WORD(Message.Keys)), Message.XPos, Message.YPos);
}

void TControl::WMCancelMode(TMessage&) {
  // If this control holds the capture, it is given up and the pending click is dropped, so that a
  // later release does not count as one.
  if (MouseCapture()) {
    SetMouseCapture(false);
    FControlState >> csClicked;
  }
}

void TControl::CMMouseEnter(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  // Message.Control is null for the control that was entered itself. The message then climbs the
  // parents with that control's address in it, so OnMouseEnter is raised on the entered control
  // alone while each parent can still react.
  if (!Message.Control) {
    FMouseInClient = true;
    if (OnMouseEnter) OnMouseEnter(this);
  }
  if (watch.Alive() && FParent)
    FParent->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Message.Control ? Message.Control : this));
}

void TControl::CMMouseLeave(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  if (!Message.Control) {
    FMouseInClient = false;
    if (OnMouseLeave) OnMouseLeave(this);
  }
  if (watch.Alive() && FParent)
    FParent->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(Message.Control ? Message.Control : this));
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

void TControl::CMVisibleChanged(TMessage& Message) { InvalidateControl(Message.WParam != 0, false); }

void TControl::CMParentColorChanged(TMessage& Message) {
  if (!FParentColor) return;
  TColor c = Message.WParam ? TColor(Message.LParam) : (FParent ? FParent->Color() : FColor);
  SetColor(c);
  // SetColor treats the new colour as the control's own and clears the flag, so it is set back for
  // the control to go on following its parent.
  FParentColor = true;
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (FParentShowHint && FParent) {
    FShowHint = FParent->ShowHint();
  }
}

void TControl::CMHintShow(TCMHintShow& Message) { Message.Result = 0; }

void TControl::CMDrag(TCMDrag& Message) { DoDragMsg(Message); }

void TControl::DoDragMsg(TCMDrag& Message) {
  TDragRec* rec = Message.DragRec;
  if (!rec) return;
  TObject* source = rec->Source;
  // Handlers get the dragged control itself as the source, not the object that wraps it for the
  // drag.
  if (auto* d = dynamic_cast<TDragControlObject*>(rec->Source)) source = d->Control();
  TPoint p = ScreenToClient(rec->Pos);
  switch (Message.DragMessage) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = false;
      TDragState st = Message.DragMessage == dmDragEnter   ? dsDragEnter
                      : Message.DragMessage == dmDragLeave ? dsDragLeave
                                                           : dsDragMove;
      DragOver(source, p.x, p.y, st, accept);
      // Travels back through Perform to DragTo, which picks the cursor by it and remembers it for
      // the drop.
      Message.Result = accept;
      break;
    }
    case dmDragDrop:
      DragDrop(source, p.x, p.y);
      break;
    default:
      break;
  }
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // Without a handler the answer is no. With one it starts as yes, so a handler that wants to
  // refuse has to clear Accept.
  Accept = bool(OnDragOver);
  if (Accept) OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TControl::CMTextChanged(TMessage&) { Invalidate(); }

// Maps property names and message numbers to members. A message method is reached by number
// through its entry here, so a new one needs a line of its own.
RW_REGISTER(TControl) {
  b.prop(L"Left", &TControl::Left, &TControl::SetLeft);
  b.prop(L"Top", &TControl::Top, &TControl::SetTop);
  b.prop(L"Width", &TControl::Width, &TControl::SetWidth);
  b.prop(L"Height", &TControl::Height, &TControl::SetHeight);
  b.prop(L"Caption", &TControl::Caption, &TControl::SetCaption);
  b.prop(L"Hint", &TControl::Hint, &TControl::SetHint);
  b.prop(L"Visible", &TControl::Visible, &TControl::SetVisible);
  b.prop(L"Enabled", &TControl::Enabled, &TControl::SetEnabled);
  b.prop(L"Color", &TControl::Color, &TControl::SetColor);
  b.prop(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
  b.prop(L"ShowHint", &TControl::ShowHint, &TControl::SetShowHint);
  b.prop(L"ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint);
  b.prop(L"Align", &TControl::Align, &TControl::SetAlign);
  b.prop(L"DragMode", &TControl::DragMode, &TControl::SetDragMode);
  b.message(WM_LBUTTONDOWN, &TControl::WMLButtonDown);
  b.message(WM_RBUTTONDOWN, &TControl::WMRButtonDown);
  b.message(WM_MBUTTONDOWN, &TControl::WMMButtonDown);
  b.message(WM_LBUTTONDBLCLK, &TControl::WMLButtonDblClk);
  b.message(WM_RBUTTONDBLCLK, &TControl::WMRButtonDblClk);
  b.message(WM_LBUTTONUP, &TControl::WMLButtonUp);
  b.message(WM_RBUTTONUP, &TControl::WMRButtonUp);
  b.message(WM_MBUTTONUP, &TControl::WMMButtonUp);
  b.message(WM_MOUSEMOVE, &TControl::WMMouseMove);
  b.message(WM_CANCELMODE, &TControl::WMCancelMode);
  b.message(CM_MOUSEENTER, &TControl::CMMouseEnter);
  b.message(CM_MOUSELEAVE, &TControl::CMMouseLeave);
  b.message(CM_ENABLEDCHANGED, &TControl::CMEnabledChanged);
  b.message(CM_VISIBLECHANGED, &TControl::CMVisibleChanged);
  b.message(CM_PARENTCOLORCHANGED, &TControl::CMParentColorChanged);
  b.message(CM_PARENTSHOWHINTCHANGED, &TControl::CMParentShowHintChanged);
  b.message(CM_HINTSHOW, &TControl::CMHintShow);
  b.message(CM_DRAG, &TControl::CMDrag);
  b.message(CM_TEXTCHANGED, &TControl::CMTextChanged);
  b.message(CM_COLORCHANGED, &TControl::CMEnabledChanged);  // a repaint either way
  b.message(CM_FONTCHANGED, &TControl::CMEnabledChanged);
  b.message(CM_PARENTFONTCHANGED, &TControl::CMParentFontChanged);
}

// ---------------------------------------------------------------------------------------
// TWinControl
void TWinControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Replaces the whole style set instead of adding to it, so a descendant has to adjust its styles
  // after the inherited Init.
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

void TWinControl::Destroy() {
  // Marks the object first, so that AlignControl no longer lays out the children while they are
  // being taken away.
  Destroying();
  // Children first see their windows go with ours; then they are freed, last first.
  if (FHandle) DestroyWindowHandle();
  // Both lists are read again on each turn, since freeing one child may free others. RemoveControl
  // shortens a list before the free, which is what brings the loop to its end.
  while (!FControls.empty() || !FWinControls.empty()) {
    TControl* c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
    RemoveControl(c);
    TObject::Free(c);
  }
  if (FBrush) DeleteObject(FBrush);
  FBrush = nullptr;
  inherited::Destroy();
}

void TWinControl::Loaded() {
  inherited::Loaded();
  Realign();
}

// Creates the window on demand, and those of the parents with it. Code that must not cause this
// has to test HandleAllocated first.
HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // Parents first, since a WS_CHILD window cannot be made without its parent's handle.
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

void TWinControl::SetParentWindow(HWND Value) {
  // A control with a TWinControl parent is placed by that parent, so a foreign parent window is
  // ignored for it.
  if (FParent || Value == FParentWindow) return;
  // An existing window moves into the new parent window. If the foreign parent is withdrawn, the
  // window is destroyed instead.
  if (FHandle && Value) ::SetParent(FHandle, Value);
  else if (FHandle) DestroyHandle();
  FParentWindow = Value;
  UpdateControlState();
}

// Fills in the defaults for CreateWnd from the present properties. Because the record is reset
// first, an override has to make its changes after calling this version.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
  // Points into FText, so the record is valid only until the text changes.
  Params.Caption = FText.c_str();
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // A container leaves the area of its child windows out of its own painting, and dialog
  // navigation may step into it.
  if (FControlStyle.Contains(csAcceptsControls)) {
    Params.Style |= WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  // Handle creates the parent's window if it does not exist yet.
  Params.WndParent = FParent ? FParent->Handle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = DefWindowProcW;
  Params.WindowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  Params.WindowClass.hInstance = GetModuleHandleW(nullptr);
  UnicodeString name = ClassName();
  // The window class is named after the control's class, cut to fit the buffer with its
  // terminator.
  size_t n = std::min(name.size(), std::size(Params.WinClassName) - 1);
  std::copy(name.begin(), name.begin() + n, Params.WinClassName);
  Params.WinClassName[n] = 0;
}

// Bases the window class on an existing one, such as a system button. CreateWnd stores the copied
// procedure as FDefWndProc and registers InitWndProc in its place, so messages reach the control
// first and the system behaviour through DefaultHandler. Params must have been filled in by
// CreateParams before.
void TWinControl::CreateSubClass(TCreateParams& Params, const wchar_t* ControlClassName) {
  static bool commonInit = false;
  if (!commonInit) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                             ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    commonInit = true;
  }
  WNDCLASSW wc{};
  // System classes are tried first, then those registered by this module.
  if (!GetClassInfoW(nullptr, ControlClassName, &wc) && !GetClassInfoW(GetModuleHandleW(nullptr), ControlClassName, &wc))
    RaiseLastOSError();
  // Keep our class name and instance; take the system class's procedure and looks.
  DWORD keepStyle = Params.WindowClass.style;
  Params.WindowClass = wc;
  // The copy is registered for this module alone, so CS_GLOBALCLASS goes. Without the three DC
  // styles its windows use ordinary cached DCs.
  Params.WindowClass.style = wc.style & ~(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS);
  Params.WindowClass.style |= keepStyle & CS_DBLCLKS;
  Params.WindowClass.hInstance = GetModuleHandleW(nullptr);
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  // Checked before the system is asked, so the message can name the control.
  if (!p.WndParent && (p.Style & WS_CHILD))
    throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
  // Kept per control; DefaultHandler ends the message path by calling it.
  FDefWndProc = p.WindowClass.lpfnWndProc;
  WNDCLASSW existing{};
  bool registered = GetClassInfoW(p.WindowClass.hInstance, p.WinClassName, &existing);
  // A class of this name with another procedure has to be replaced, or messages of the new window
  // would not reach InitWndProc.
  if (!registered || existing.lpfnWndProc != &TWinControl::InitWndProc) {
    if (registered) UnregisterClassW(p.WinClassName, p.WindowClass.hInstance);
    WNDCLASSW wc = p.WindowClass;
    wc.lpfnWndProc = &TWinControl::InitWndProc;
    wc.lpszClassName = p.WinClassName;
    wc.lpszMenuName = nullptr;
    if (!RegisterClassW(&wc)) RaiseLastOSError();
  }
  // The original class procedure may differ per class of the same name (superclasses);
  // the control keeps the one its CreateParams chose.
  tCreationControl = this;
  // CreateWindowExW sends messages before it returns, so the control has to be known by then.
  // InitWndProc takes tCreationControl at the first of them; clearing it afterwards, and when
  // something is thrown, keeps a later window from being tied to this control.
  try {
    CreateWindowHandle(p);
  } catch (...) {
    tCreationControl = nullptr;
    throw;
  }
  tCreationControl = nullptr;
  if (!FHandle) RaiseLastOSError();
  FTextKept = false;
  // The font cannot be given at creation, so it is sent to the new window here. FALSE asks for no
  // redraw.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()), FALSE);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  HWND h = CreateWindowExW(Params.ExStyle, Params.WinClassName, Params.Caption, Params.Style, Params.X,
                           Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr,
                           Params.WindowClass.hInstance, Params.Param);
  // InitWndProc normally has stored the handle during the call. This is for a window whose
  // messages did not pass through it.
  if (h && !FHandle) {
    FHandle = h;
    SetPropW(h, PropName(), this);
  }
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  // Keep the window's place among its siblings as in the child list.
  if (FParent) {
    auto& list = FParent->FWinControls;
    auto it = std::find(list.begin(), list.end(), this);
    HWND after = HWND_TOP;
    // Starts at this control and looks for the next sibling in the list that already has a window.
    for (auto j = it; j != list.end(); ++j)
      if (*j != this && (*j)->FHandle) {
        after = (*j)->FHandle;
        break;
      }
    // Windows of later children lie above ours: put ours below the first one made.
    if (after != HWND_TOP) SetWindowPos(FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // The client area now comes from the real window and may be smaller than FWidth by FHeight, so
  // the children's margins are measured again.
  for (TControl* c : FControls) c->UpdateAnchorRules();
  for (TWinControl* c : FWinControls) c->UpdateAnchorRules();
}

void TWinControl::DestroyWnd() {
  // The window holds the text while it exists; keep it for the next one.
  FText = GetText();
  FTextKept = true;
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState << csDestroyingHandle;
  HWND h = FHandle;
  if (h) DestroyWindow(h);
  FControlState >> csDestroyingHandle;
  FShowing = false;
  // WMNCDestroy normally clears FHandle while DestroyWindow runs. The cleanup is for the case that
  // it did not, and the comparison leaves a handle that was set anew alone.
  if (FHandle == h) {
    if (h) RemovePropW(h, PropName());
    FHandle = nullptr;
  }
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Children go first, while their windows still exist, so that each can save its text in
  // DestroyWnd. Destroying this window first would take theirs along.
  for (TWinControl* c : FWinControls) c->DestroyHandle();
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  // Without a window there is nothing to renew: the next one is built from the present properties.
  if (FHandle) Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  // Asked before the window goes, because the focus is lost with it.
  bool wasFocused = Focused();
  FControlState << csRecreating;
  DestroyHandle();
  // Makes a new window if this control is visible and its parents are showing. Otherwise the
  // window is made later when needed, so the handle is tested before the focus is set.
  UpdateControlState();
  FControlState >> csRecreating;
  if (wasFocused && FHandle) ::SetFocus(FHandle);
}

// Brings the windows of this branch in line with the Visible flags, on the condition that the
// parents are showing. Children are handled before this control is shown, so they are in place
// when it appears. Children of a hidden control are not touched, as its window hides them.
void TWinControl::UpdateShowing() {
  bool show = FVisible;
  if (show) {
    if (!FHandle) CreateHandle();
    // Walks a copy, since handlers run on the way may change the list.
    for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->UpdateShowing();
  }
  if (FHandle && FShowing != show) {
    // Set before the message because CMShowingChanged reads it, and taken back if a handler
    // throws, so that a later call tries again.
    FShowing = show;
    try {
      Perform(CM_SHOWINGCHANGED, 0, 0);
    } catch (...) {
      FShowing = !FShowing;
      throw;
    }
  }
}

// Does nothing while an ancestor is not showing. When that ancestor appears, its own UpdateShowing
// comes down to this control.
void TWinControl::UpdateControlState() {
  TWinControl* c = this;
  while (c->FParent) {
    c = c->FParent;
    if (!c->Showing()) return;
  }
  // The top of the tree is a window of its own (a form) or sits in a foreign window.
  UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&) {
  UINT flags = FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::CMVisibleChanged2(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  // The focus pointer must not stay on a hidden control or on one inside it.
  if (!FVisible && gFocusedControl && (gFocusedControl == this || ContainsControl(gFocusedControl)))
    gFocusedControl = nullptr;
  UpdateControlState();
}

void TWinControl::CMEnabledChanged2(TMessage& Message) {
  if (!Enabled() && (gFocusedControl == this)) gFocusedControl = nullptr;
  if (FHandle) EnableWindow(FHandle, Enabled());
  RW_INHERITED(Message);
}

void TWinControl::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()), TRUE);
  // WParam stays 0, so each child reads the font from its parent. Those with FParentFont set take
  // it over, which raises their own CM_FONTCHANGED and carries the change further down.
  TMessage m{};
  m.Msg = CM_PARENTFONTCHANGED;
  for (TControl* c : std::vector<TControl*>(FControls)) c->WindowProc()(m);
  for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->WindowProc()(m);
}

void TWinControl::CMColorChanged(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
  TMessage m{};
  m.Msg = CM_PARENTCOLORCHANGED;
  for (TControl* c : std::vector<TControl*>(FControls)) c->WindowProc()(m);
  for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->WindowProc()(m);
}

// One index range covers both lists, the window-less children first: with 3 of those and 2
// windowed ones, index 3 is the first windowed child.
TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
  if (Index < int(FControls.size())) return FControls[Index];
  return FWinControls[Index - FControls.size()];
}

void TWinControl::InsertControl(TControl* AControl) {
  // Set first, because the messages sent below read colour, font and hint settings through the
  // parent pointer.
  AControl->FParent = this;
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    FWinControls.push_back(w);
    // The tab order begins as the order of insertion but is a list of its own, so changing it
    // leaves the stacking order alone.
    FTabList.push_back(w);
  } else {
    FControls.push_back(AControl);
  }
  if (AControl->FParentColor) AControl->ParentColorChanged();
  if (AControl->FParentFont) AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (AControl->FParentShowHint) AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    w->UpdateControlState();
  } else {
    AControl->Invalidate();
  }
  Realign();
  // Sent after the control has been added, while RemoveControl sends its notice before the
  // removal, so the control is in the lists in both cases.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), TRUE);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl->FParent != this) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), FALSE);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (gFocusedControl && (gFocusedControl == w || w->ContainsControl(gFocusedControl))) gFocusedControl = nullptr;
    // A window cannot outlive the tie to its parent's window.
    w->DestroyHandle();
    std::erase(FWinControls, w);
    std::erase(FTabList, w);
  } else {
    // Needs FParent to be still set, as it tells which window has to repaint the area.
    AControl->InvalidateControl(AControl->Visible(), false);
    std::erase(FControls, AControl);
  }
  AControl->FParent = nullptr;
  Realign();
}

// A control counts as containing itself.
bool TWinControl::ContainsControl(TControl* Control) {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

// Finds the topmost child at a point in this control's client coordinates. Windowed children are
// tried first because their windows lie above what the parent draws, and each list is searched
// from its end, which is the front. AllLevels goes on into the windowed child that was hit and
// returns that child if nothing inside it matches.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls, bool AllLevels) {
  auto hit = [&](TControl* c) {
    TRect r = c->BoundsRect();
    // A nonzero answer to CM_HITTEST, which gets the point relative to the child, lets the point
    // fall through to what lies behind. A hidden control can be hit at design time.
    return PtInRect(r, Pos) && (c->Visible() || c->ComponentState().Contains(csDesigning)) &&
           (c->Enabled() || AllowDisabled) && c->Perform(CM_HITTEST, 0, MAKELPARAM(Pos.x - c->Left(), Pos.y - c->Top())) == 0;
  };
  if (AllowWinControls)
    for (auto it = FWinControls.rbegin(); it != FWinControls.rend(); ++it)
      if (hit(*it)) {
        if (AllLevels) {
          TPoint p = Point(Pos.x - (*it)->Left(), Pos.y - (*it)->Top());
          if (TControl* deeper = (*it)->ControlAtPos(p, AllowDisabled, true, true)) return deeper;
        }
        return *it;
      }
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

// Offers one message to the direct children, window-less ones first, until one of them leaves a
// nonzero result. That result stays in the caller's message.
void TWinControl::Broadcast(void* Message) {
  auto& m = *static_cast<TMessage*>(Message);
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc()(m);
    if (m.Result) return;
  }
  for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) {
    c->WindowProc()(m);
    if (m.Result) return;
  }
}

void TWinControl::EnableAlign() {
  // The calls nest by count: at level 2 the first call just lowers it to 1, and the second lays
  // out the children.
  if (--FAlignLevel == 0) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  // csAligning stops the recursion: placing a child runs its SetBounds, which asks this control to
  // align again. The flag is cleared on an exception too, or the children would not be laid out
  // any more.
  if (FAlignLevel > 0 || FControlState.Contains(csAligning) || ComponentState().Contains(csLoading) ||
      ComponentState().Contains(csDestroying))
    return;
  TRect r = GetClientRect();
  AdjustClientRect(r);
  FControlState << csAligning;
  try {
    AlignControls(AControl, r);
  } catch (...) {
    FControlState >> csAligning;
    throw;
  }
  FControlState >> csAligning;
}

void TWinControl::AdjustClientRect(TRect& Rect) {
  // The fields of FPadding are widths of margins, not the corners of a rectangle.
  Rect.left += FPadding.left;
  Rect.top += FPadding.top;
  Rect.right -= FPadding.right;
  Rect.bottom -= FPadding.bottom;
}

// Does nothing here, so alCustom children keep their bounds unless a descendant overrides it.
void TWinControl::CustomAlignPosition(TControl*, int&, int&, int&, int&, TRect&) {}

// Suggests the size that just holds the visible children. With an outer width of 104, a client
// width of 100, the furthest right edge at 60 and a right padding of 5, the width becomes 104 -
// 100 + 60 + 5 = 69. alClient children are left out because they take their size from this
// control; if no other child is left, the size stays.
bool TWinControl::CanAutoSize(int& NewWidth, int& NewHeight) {
  int right = 0, bottom = 0;
  bool any = false;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible() || c->Align() == alClient) continue;
    any = true;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  if (!any) return false;
  TRect cr = GetClientRect();
  NewWidth = FWidth - (cr.right - cr.left) + right + FPadding.right;
  NewHeight = FHeight - (cr.bottom - cr.top) + bottom + FPadding.bottom;
  return true;
}

void TWinControl::ApplyAnchors(TControl* c, const TRect& Area) {
  // Both zero means that no margins have been measured yet against a parent with a size.
  if (c->FOriginalParentSize.x == 0 && c->FOriginalParentSize.y == 0) return;
  TAnchors a = c->FAnchors;
  int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
  int pw = Area.right, ph = Area.bottom;
  // With a margin of 20 and a parent grown from 300 to 400, a child at Left 200 and Width 80 moves
  // to 400 - 20 - 80 = 300 if it is anchored right only. Anchored left and right, it is stretched
  // to 400 - 20 - 200 = 180.
  if (a.Contains(akRight)) {
    if (a.Contains(akLeft)) w = pw - c->FAnchorOrigin.x - l;
    else l = pw - c->FAnchorOrigin.x - w;
  }
  if (a.Contains(akBottom)) {
    if (a.Contains(akTop)) h = ph - c->FAnchorOrigin.y - t;
    else t = ph - c->FAnchorOrigin.y - h;
  }
  if (l != c->FLeft || t != c->FTop || w != c->FWidth || h != c->FHeight) {
    // SetBounds measures new margins from the new place. Without putting the old ones back, a size
    // cut short by a constraint would alter the margin for good.
    TPoint keep = c->FAnchorOrigin;
    c->SetBounds(l, t, w, h);
    c->FAnchorOrigin = keep;  // the distances stay those first recorded
  }
}

// Works in two passes: anchored children are fitted against the whole client area, then aligned
// ones each take a strip off R and leave the rest to those that follow. In an area of 300 by 200,
// an alTop child 30 high leaves 170, which becomes the height of an alLeft child.
void TWinControl::AlignControls(TControl* AControl, TRect& R) {
  // Most containers hold only plain children: nothing to place.
  auto needs = [](TControl* c) {
    return c->FAlign != alNone || c->FAnchors.Contains(akRight) || c->FAnchors.Contains(akBottom) ||
           !c->FAnchors.Contains(akLeft) || !c->FAnchors.Contains(akTop);
  };
  if (std::none_of(FControls.begin(), FControls.end(), needs) &&
      std::none_of(FWinControls.begin(), FWinControls.end(), needs)) {
    if (FAutoSize) AdjustSize();
    return;
  }
  std::vector<TControl*> all(FControls.begin(), FControls.end());
  all.insert(all.end(), FWinControls.begin(), FWinControls.end());
  TRect client = GetClientRect();
  for (TControl* c : all)
    if (c->FAlign == alNone && c->Visible()) ApplyAnchors(c, client);
  // The order decides who gets the corners: top and bottom strips take the full width, left and
  // right ones fit between them, and alClient gets what remains.
  static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient, alCustom};
  for (TAlign al : order) {
    std::vector<TControl*> list;
    for (TControl* c : all)
      if (c->FAlign == al && (c->Visible() || c->ComponentState().Contains(csDesigning))) list.push_back(c);
    // The control being moved keeps the place its new position asks for.
    auto key = [&](TControl* c) {
      // The nearest to the edge comes first. Bottom and right use negated far edges: children
      // ending at 200 and 170 get -200 and -170, so the one at 200 is placed first.
      switch (al) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
      int ka = key(a), kb = key(b);
      // At equal positions the child being moved goes before the others; the rest keep their list
      // order, as the sort is stable.
      if (ka == kb) return a == AControl && b != AControl;
      return ka < kb;
    });
    for (TControl* c : list) {
      int w = c->FWidth, h = c->FHeight;
      int rw = R.right - R.left, rh = R.bottom - R.top;
      switch (al) {
        case alTop:
          c->SetBounds(R.left, R.top, rw, h);
          // Reads the height back instead of using h, since a constraint may have changed it. The
          // other sides do the same.
          R.top += c->FHeight;
          break;
        case alBottom:
          c->SetBounds(R.left, R.bottom - h, rw, h);
          R.bottom -= c->FHeight;
          break;
        case alLeft:
          c->SetBounds(R.left, R.top, w, rh);
          R.left += c->FWidth;
          break;
        case alRight:
          c->SetBounds(R.right - w, R.top, w, rh);
          R.right -= c->FWidth;
          break;
        case alClient:
          // R is not reduced, so several alClient children get the same rectangle and lie on top
          // of each other.
          c->SetBounds(R.left, R.top, rw, rh);
          break;
        case alCustom: {
          int l = c->FLeft, t = c->FTop;
          // May change the position and size it is given, and also R for the children placed
          // afterwards.
          CustomAlignPosition(c, l, t, w, h, R);
          c->SetBounds(l, t, w, h);
          break;
        }
        default:
          break;
      }
    }
  }
  if (FAutoSize) AdjustSize();
}

bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

bool TWinControl::CanFocus() {
  // A hidden or disabled parent rules out its children, so the whole chain has to be visible and
  // enabled.
  for (TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

void TWinControl::SetTabStop(bool Value) {
  if (Value == FTabStop) return;
  FTabStop = Value;
  if (FHandle) {
    LONG s = GetWindowLongW(FHandle, GWL_STYLE);
    SetWindowLongW(FHandle, GWL_STYLE, Value ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP));
  }
}

int TWinControl::TabOrder() {
  if (!FParent) return -1;
  auto& l = FParent->FTabList;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : int(it - l.begin());
}

void TWinControl::SetTabOrder(int Value) { UpdateTabOrder(Value); }

void TWinControl::UpdateTabOrder(int Value) {
  if (!FParent) return;
  auto& l = FParent->FTabList;
  // Removed first, so Value is the place in the finished list: moving A to 1 in A, B, C gives B,
  // A, C. A negative or too large value puts the control at the end.
  std::erase(l, this);
  if (Value < 0 || Value > int(l.size())) Value = int(l.size());
  l.insert(l.begin() + Value, this);
}

// Lists each container directly before its own children, then goes on to the next sibling. Tab
// walks through the controls in this order.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  int start = int(std::find(list.begin(), list.end(), CurControl) - list.begin());
  // For a missing or unknown current control, the start is chosen so that the first step lands on
  // entry 0 going forward and on the last entry going back.
  if (start == n) start = GoForward ? n - 1 : 0;
  for (int k = 1; k <= n; ++k) {
    // Wraps around at both ends: with 3 entries, a step back from 0 gives (0 - 1 + 3) % 3 = 2.
    int i = GoForward ? (start + k) % n : (start - k + n) % n;
    TWinControl* c = list[i];
    // Once around the list without finding another control that qualifies.
    if (c == CurControl) break;
    if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // A search that ignores tab stops is limited to direct children. The arrow keys therefore stay
  // within one group, while Tab goes through all levels.
  if (TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) c->SetFocus();
}

void TWinControl::SetDoubleBuffered(bool Value) {
  FDoubleBuffered = Value;
  FParentDoubleBuffered = false;
  Invalidate();
}

void TWinControl::SetParentBackground(bool Value) {
  if (Value == ParentBackground()) return;
  if (Value) FControlStyle << csParentBackground;
  else FControlStyle >> csParentBackground;
  Invalidate();
}

HBRUSH TWinControl::BrushHandle() {
  // One brush is cached together with its colour, so a change of FColor is noticed at the next
  // use. The control owns the brush, and callers must not delete it.
  if (!FBrush || FBrushColor != FColor) {
    if (FBrush) DeleteObject(FBrush);
    FBrush = CreateSolidBrush(ColorToRGB(FColor));
    FBrushColor = FColor;
  }
  return FBrush;
}

void TWinControl::PaintTo(HDC DC, int X, int Y) {
  HandleNeeded();
  int saved = SaveDC(DC);
  MoveWindowOrg(DC, X, Y);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  // Tells the paint code, here and in the graphic children, that it is drawing a copy and not the
  // window itself.
  FControlState << csPaintCopy;
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  FControlState >> csPaintCopy;
  // Painting into a given DC covers this control and its graphic children but not the child
  // windows, so these are drawn one by one. Their offsets add to the origin already shifted.
  for (TWinControl* c : FWinControls)
    if (c->Visible()) c->PaintTo(DC, c->FLeft, c->FTop);
  RestoreDC(DC, saved);
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
  size_t i = 0;
  // Painting begins after First in the list; a null First paints from the start.
  if (First) {
    auto it = std::find(FControls.begin(), FControls.end(), First);
    i = it == FControls.end() ? 0 : size_t(it - FControls.begin()) + 1;
  }
  for (; i < FControls.size(); ++i) {
    TControl* c = FControls[i];
    if (!c->Visible() && !c->ComponentState().Contains(csDesigning)) continue;
    RECT r = c->BoundsRect();
    if (!RectVisible(DC, &r)) continue;
    if (FControlState.Contains(csPaintCopy)) c->FControlState << csPaintCopy;
    // The child paints with its own corner at 0,0 and cannot draw outside its bounds. RestoreDC
    // undoes both for the next one.
    int saved = SaveDC(DC);
    MoveWindowOrg(DC, c->FLeft, c->FTop);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
    c->FControlState >> csPaintCopy;
  }
}

// Has the original window procedure draw into the DC, passed in WParam. TCustomControl replaces
// this with a call to Paint.
void TWinControl::PaintWindow(HDC DC) {
  TMessage m{};
  m.Msg = WM_PAINT;
  m.WParam = reinterpret_cast<WPARAM>(DC);
  DefaultHandler(&m);
}

void TWinControl::PaintHandler(TWMPaint& Message) {
  PAINTSTRUCT ps{};
  HDC dc = Message.DC;
  // No DC means a real WM_PAINT, for which BeginPaint and EndPaint are needed to mark the area as
  // painted. With a given DC the caller looks after that.
  if (!dc) dc = BeginPaint(FHandle, &ps);
  int clip = 0;
  // Opaque graphic children paint all of their area: leave it to them.
  for (TControl* c : FControls)
    if ((c->Visible() || c->ComponentState().Contains(csDesigning)) && c->ControlStyle().Contains(csOpaque)) {
      // Doubles as a flag: SaveDC returns a nonzero level, so 0 means that nothing has been
      // excluded.
      if (!clip) clip = SaveDC(dc);
      ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
    }
  TControlWatch watch(this);
  PaintWindow(dc);
  // The excluded areas are opened again before the graphic children paint, as they belong to them.
  if (clip) RestoreDC(dc, clip);
  if (watch.Alive()) PaintControls(dc, nullptr);
  if (!Message.DC && watch.Alive()) EndPaint(FHandle, &ps);
}

void TWinControl::WMPaint(TWMPaint& Message) {
  if (!FDoubleBuffered || Message.DC) {
    // With neither custom drawing nor graphic children there is nothing to add, so the original
    // procedure paints alone.
    if (!FControlState.Contains(csCustomPaint) && FControls.empty()) {
      DefaultHandler(&Message);
      return;
    }
    PaintHandler(Message);
    return;
  }
  // Buffered: erase and paint into a memory bitmap, then one copy to the window.
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(FHandle, &ps);
  RECT cr;
  ::GetClientRect(FHandle, &cr);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, cr.right, cr.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  TControlWatch watch(this);
  // The paint code may free the control, and EndPaint needs the handle even then.
  HWND wnd = FHandle;
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
  // Comes back into this method with a DC, which takes the unbuffered branch above, so there is no
  // second buffer.
  if (watch.Alive()) Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(wnd, &ps);
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  TMessage& raw = reinterpret_cast<TMessage&>(Message);
  if (FControlStyle.Contains(csParentBackground) && FParent) {
    if (ThemeServices()->ThemesEnabled())
      ThemeServices()->DrawParentBackground(FHandle, Message.DC, nullptr, false);
    else
      PerformEraseBackground(this, Message.DC);
  } else if (!FDoubleBuffered || raw.WParam == WPARAM(raw.LParam)) {
    // Buffered windows erase only into their memory bitmap (WParam = LParam there).
    RECT r = GetClientRect();
    FillRect(Message.DC, &r, BrushHandle());
  }
  // Reports the background as done even when a buffered window skipped it, so the system does not
  // fill it in between and cause flicker.
  Message.Result = 1;
}

// Windows sends a control's notifications to the parent window. This hands them back to the
// control concerned, with CN_BASE added to the number, so that it can handle its own events. It
// returns false for a window that is not ours, and the caller then does the default handling.
bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage& Message) {
  TWinControl* c = FindControl(ControlHandle);
  if (!c) return false;
  TMessage m = Message;
  m.Msg = CN_BASE + Message.Msg;
  m.Result = 0;
  c->WindowProc()(m);
  Message.Result = m.Result;
  return true;
}

void TWinControl::WMCommand(TWMCommand& Message) {
  // Menu and accelerator commands carry no control handle, so they take the default path.
  if (!DoControlMsg(Message.Ctl, reinterpret_cast<TMessage&>(Message))) DefaultHandler(&Message);
}

void TWinControl::WMNotify(TWMNotify& Message) {
  if (!Message.NMHdr || !DoControlMsg(Message.NMHdr->hwndFrom, reinterpret_cast<TMessage&>(Message)))
    DefaultHandler(&Message);
}

void TWinControl::WMReflect(TMessage& Message) {
  HWND child = nullptr;
  switch (Message.Msg) {
    case WM_DRAWITEM:
      // For menus hwndItem holds a menu handle, which must not be looked up as a window.
      if (auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam); d && d->CtlType != ODT_MENU)
        child = d->hwndItem;
      break;
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
      // These messages name the control by its ID in WParam, and 0 stands for a menu.
      if (Message.WParam) child = GetDlgItem(FHandle, int(Message.WParam));
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
      child = reinterpret_cast<HWND>(Message.LParam);
      break;
  }
  if (!child || !DoControlMsg(child, Message)) DefaultHandler(&Message);
}

void TWinControl::WMSize(TWMSize& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (watch.Alive()) Realign();
}

void TWinControl::WMMove(TWMMove& Message) { DefaultHandler(&Message); }

// Takes over the bounds that the window really has, whether the change came from SetBounds, from
// the user or from the system.
void TWinControl::WMWindowPosChanged(TWMWindowPosMsg& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (!watch.Alive() || !FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  // GetWindowRect answers in screen coordinates. A child window's Left and Top are relative to its
  // parent's client area; those of a top-level window stay as they are.
  if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) MapWindowPoints(nullptr, GetParent(FHandle), reinterpret_cast<POINT*>(&r), 2);
  int l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
  if (l != FLeft || t != FTop || w != FWidth || h != FHeight) {
    bool resized = w != FWidth || h != FHeight;
    FLeft = l;
    FTop = t;
    FWidth = w;
    FHeight = h;
    UpdateAnchorRules();
    if (resized) Realign();
  }
}

TRect TWinControl::GetClientRect() {
  // The window's own answer leaves out borders and caption. Before there is a window, the full
  // size from the inherited version has to do.
  if (FHandle) {
    RECT r;
    ::GetClientRect(FHandle, &r);
    return r;
  }
  return inherited::GetClientRect();
}

TPoint TWinControl::GetClientOrigin() {
  if (FHandle) {
    POINT p{0, 0};
    ::ClientToScreen(FHandle, &p);
    return p;
  }
  return inherited::GetClientOrigin();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (FConstraints.MinWidth > 0 && AWidth < FConstraints.MinWidth) AWidth = FConstraints.MinWidth;
  if (FConstraints.MaxWidth > 0 && AWidth > FConstraints.MaxWidth) AWidth = FConstraints.MaxWidth;
  if (FConstraints.MinHeight > 0 && AHeight < FConstraints.MinHeight) AHeight = FConstraints.MinHeight;
  if (FConstraints.MaxHeight > 0 && AHeight > FConstraints.MaxHeight) AHeight = FConstraints.MaxHeight;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Worked out before SetWindowPos, whose messages already store the new size in the fields.
  bool resized = AWidth != FWidth || AHeight != FHeight;
  if (FHandle && !IsIconic(FHandle)) {
    // The window reports the new bounds back through WM_WINDOWPOSCHANGED.
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Usually the fields match by now. They still differ for a control without a window or with a
  // minimized one, and are then set directly.
  if (FLeft != ALeft || FTop != ATop || FWidth != AWidth || FHeight != AHeight) {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (resized) Realign();
  }
  UpdateAnchorRules();
  RequestAlign();
}

void TWinControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent && !AParent && FHandle) DestroyHandle();
  inherited::SetParent(AParent);
}

// With a window, the answer also depends on the parent windows being visible.
bool TWinControl::IsVisible() { return FHandle ? IsWindowVisible(FHandle) != 0 : FVisible; }

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// The end of the message path: runs the procedure that the window class had before InitWndProc
// took its place. Without a window, the inherited version answers the text messages from FText.
void TWinControl::DefaultHandler(void* Message) {
  if (FHandle) {
    auto& m = *static_cast<TMessage*>(Message);
    m.Result = CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, m.Msg, m.WParam, m.LParam);
    return;
  }
  inherited::DefaultHandler(Message);
}

// Passes a mouse message to a child without a window. While this window holds the capture, the
// child that asked for it gets the message wherever the pointer is, and no other child does.
// Otherwise it goes to the one under the pointer. The position becomes relative to the child:
// 30,40 over a child at 20,20 arrives as 10,20.
bool TWinControl::IsControlMouseMsg(TWMMouse& Message) {
  TControl* c = nullptr;
  TPoint p = Point(Message.XPos, Message.YPos);
  if (FHandle && GetCapture() == FHandle) {
    if (gCaptureControl && gCaptureControl->FParent == this) c = gCaptureControl;
  } else {
    c = ControlAtPos(p, false);
  }
  if (!c) return false;
  Message.Result = c->Perform(Message.Msg, Message.Keys, MAKELPARAM(p.x - c->FLeft, p.y - c->FTop));
  return true;
}

void TWinControl::WndProc(TMessage& Message) {
  TControlWatch watch(this);
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      // Enter and leave follow the control under the pointer, also while captured.
      TPoint p = Point(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
      TControl* target = nullptr;
      if (FHandle && GetCapture() == FHandle) {
        target = FindDragTarget(ClientToScreen(p), true);
      } else {
        // Disabled children count here, so they still get enter and leave messages.
        target = ControlAtPos(p, true);
        if (!target) target = this;
      }
      SetMouseControl(target);
      if (!watch.Alive()) return;
      [[fallthrough]];
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      // A child that takes the message ends it here: the mouse events of this control are not
      // raised.
      if (IsControlMouseMsg(reinterpret_cast<TWMMouse&>(Message))) {
        // The window itself still gets its default handling (focus on click, etc.).
        if (watch.Alive() && Message.Result == 0 && FHandle)
          DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      break;
  }
  if (watch.Alive()) inherited::WndProc(Message);
}

void TWinControl::MainWndProc(TMessage& Message) {
  // The window procedure that calls this is noexcept, so an exception from a handler has to stop
  // here.
  Guard([&] { WindowProc()(Message); });
}

LRESULT CALLBACK TWinControl::InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  TWinControl* c = FindControl(Wnd);
  // The first message of a new window finds no property yet, so the window is tied to the control
  // that CreateWnd has announced. That pointer is cleared at once, so a window created inside a
  // handler is not tied to the same control.
  if (!c && tCreationControl) {
    c = tCreationControl;
    tCreationControl = nullptr;
    c->FHandle = Wnd;
    SetPropW(Wnd, PropName(), c);
  }
  if (!c) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  m.Result = 0;
  c->MainWndProc(m);  // may free c
  return m.Result;
}

// This is the last message of a window, and it also comes when the window goes with its parent's.
// After the default handling, which needs the handle, the tie between window and control is cut.
// FHandle is left alone if it names another window by then.
void TWinControl::WMNCDestroy(TMessage& Message) {
  HWND h = FHandle;
  DefaultHandler(&Message);
  if (h) RemovePropW(h, PropName());
  if (FHandle == h) {
    FHandle = nullptr;
    FShowing = false;
  }
}

// A window keeps its own text, so these three messages go past the message handlers to its
// procedure.
void TWinControl::WMGetText(TMessage& Message) { DefaultHandler(&Message); }
void TWinControl::WMGetTextLength(TMessage& Message) { DefaultHandler(&Message); }
void TWinControl::WMSetText(TWMSetText& Message) { DefaultHandler(&Message); }

void TWinControl::WMSetFocus(TWMSetFocus& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (!watch.Alive()) return;
  TWinControl* old = gFocusedControl;
  // The focus has come back to the control that had it last, for example after a visit to another
  // application. That is neither an exit nor an enter.
  if (old == this) return;
  // Set before the events: exit for the old control, enter for this one, then the notice to the
  // form. After each, a handler may have freed this control or moved the focus on, and then the
  // rest is dropped.
  gFocusedControl = this;
  TControlWatch oldWatch(old);
  if (old) old->Perform(CM_EXIT, 0, 0);
  if (!watch.Alive() || gFocusedControl != this) return;
  Perform(CM_ENTER, 0, 0);
  if (!watch.Alive() || gFocusedControl != this) return;
  if (TWinControl* form = GetParentForm(this)) form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void TWinControl::WMKillFocus(TWMKillFocus& Message) { DefaultHandler(&Message); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::CMFocusChanged(TCMFocusChanged& Message) { Broadcast(&Message); }

void TWinControl::WMSetCursor(TWMSetCursor& Message) {
  // Over borders and over child windows the default handling decides.
  if (Message.CursorWnd == FHandle && Message.HitTest == HTCLIENT) {
    // A screen cursor other than crDefault overrides those of the controls.
    TCursor cur = gScreenCursor;
    if (cur == crDefault) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      cur = c ? c->Cursor() : FCursor;
      // A child set to crDefault shows the cursor of this control.
      if (cur == crDefault && c) cur = FCursor;
    }
    if (cur != crDefault) {
      ::SetCursor(GetCursorHandle(cur));
      // A nonzero result keeps the parent windows from setting their own cursor.
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(&Message);
}

void TWinControl::WMMouseLeave(TMessage& Message) {
  // Only when the control under the pointer was shown by this window.
  if (gMouseControl && (gMouseControl == this || (gMouseControl->FParent == this &&
                                                  !dynamic_cast<TWinControl*>(gMouseControl)))) {
    SetMouseControl(nullptr);
  }
  DefaultHandler(&Message);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(wchar_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

namespace {
// A key of a control on a form goes to the form's key preview first.
bool PreviewKey(TWinControl* Control, TWMKey& Message, int Kind) {
  // Kind tells the form which event it is: 0 for key down, 1 for key up, 2 for a character. Keys
  // of the form itself are not previewed, because there the form and the control are the same
  // object.
  TWinControl* form = GetParentForm(Control);
  return form && form != Control && form->FormKeyPreview(Message, Kind);
}
}  // namespace

// Handled comes back true if the form took the key, if the control was freed, or if the handler
// set the key to 0. In these cases WMKeyDown leaves out the default handling, and after a free it
// must not touch the object.
void TWinControl::DoKeyDown(TWMKey& Message, bool& Handled) {
  TControlWatch watch(this);
  if (PreviewKey(this, Message, 0) || !watch.Alive()) {
    Handled = true;
    return;
  }
  WORD key = Message.CharCode;
  KeyDown(key, KeyDataToShiftState(Message.KeyData));
  if (!watch.Alive()) {
    Handled = true;
    return;
  }
  // A key changed by the handler is written back, so the default handling sees the new one.
  Message.CharCode = key;
  Handled = key == 0;
}

void TWinControl::DoKeyUp(TWMKey& Message, bool& Handled) {
  TControlWatch watch(this);
  if (PreviewKey(this, Message, 1) || !watch.Alive()) {
    Handled = true;
    return;
  }
  WORD key = Message.CharCode;
  KeyUp(key, KeyDataToShiftState(Message.KeyData));
  if (!watch.Alive()) {
    Handled = true;
    return;
  }
  Message.CharCode = key;
  Handled = key == 0;
}

void TWinControl::DoKeyPress(TWMKey& Message, bool& Handled) {
  TControlWatch watch(this);
  if (PreviewKey(this, Message, 2) || !watch.Alive()) {
    Handled = true;
    return;
  }
  wchar_t ch = wchar_t(Message.CharCode);
  KeyPress(ch);
  if (!watch.Alive()) {
    Handled = true;
    return;
  }
  Message.CharCode = WORD(ch);
  Handled = ch == 0;
}

void TWinControl::WMKeyDown(TWMKey& Message) {
  bool handled = false;
  TControlWatch watch(this);
  DoKeyDown(Message, handled);
  if (!handled && watch.Alive()) DefaultHandler(&Message);
}

void TWinControl::WMSysKeyDown(TWMKey& Message) { WMKeyDown(Message); }

void TWinControl::WMKeyUp(TWMKey& Message) {
  bool handled = false;
  TControlWatch watch(this);
  DoKeyUp(Message, handled);
  if (!handled && watch.Alive()) DefaultHandler(&Message);
}

void TWinControl::WMSysKeyUp(TWMKey& Message) { WMKeyUp(Message); }

void TWinControl::WMChar(TWMKey& Message) {
  bool handled = false;
  TControlWatch watch(this);
  DoKeyPress(Message, handled);
  if (!handled && watch.Alive()) DefaultHandler(&Message);
}

bool TWinControl::IsShortCut(TWMKey&) { return false; }

// Called from IsKeyMsg before the key is dispatched. A result of 1 means the key is used up, and
// it is set first so that the early returns keep it. The form's shortcuts come first, then the
// parents through CM_CHILDKEY, then dialog keys. Only a key that nobody took gets 0 at the end and
// goes on as a normal WM_KEYDOWN.
void TWinControl::CNKeyDown(TWMKey& Message) {
  Message.Result = 1;
  TControlWatch watch(this);
  TWinControl* form = GetParentForm(this);
  if (form && form->IsShortCut(Message)) return;
  if (!watch.Alive()) return;
  if (Perform(CM_CHILDKEY, Message.CharCode, reinterpret_cast<LPARAM>(this)) != 0 || !watch.Alive()) return;
  // The flag by which a control claims the key for itself in its answer to WM_GETDLGCODE. It stays
  // 0 for keys without a meaning in dialogs.
  LRESULT mask = 0;
  switch (Message.CharCode) {
    case VK_TAB:
      mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
      mask = DLGC_WANTALLKEYS;
      break;
  }
  // The form gets the key only if the control claims it in neither of two ways. An edit that
  // answers with DLGC_WANTTAB therefore keeps Tab, and the focus does not move.
  if (mask && Perform(CM_WANTSPECIALKEY, Message.CharCode, Message.KeyData) == 0 && watch.Alive() &&
      (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0 && watch.Alive()) {
    // Looked up again, since the handlers above may have moved the control to another parent.
    form = GetParentForm(this);
    if (form && form->Perform(CM_DIALOGKEY, Message.CharCode, Message.KeyData) != 0) return;
  }
  if (watch.Alive()) Message.Result = 0;
}

void TWinControl::CNKeyUp(TWMKey& Message) { Message.Result = 0; }
void TWinControl::CNChar(TWMKey& Message) {
  // A character no control wants as text may be an accelerator of the form.
  Message.Result = 0;
  TControlWatch watch(this);
  if ((Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) || !watch.Alive()) return;
  if (TWinControl* form = GetParentForm(this))
    if (form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0) Message.Result = 1;
}

void TWinControl::CNSysKeyDown(TWMKey& Message) {
  Message.Result = 1;
  TWinControl* form = GetParentForm(this);
  if (form && form->IsShortCut(Message)) return;
  Message.Result = 0;
}

void TWinControl::CNSysChar(TWMKey& Message) {
  Message.Result = 0;
  // Alt+Space opens the window's system menu and is left to the system.
  if (Message.CharCode == VK_SPACE) return;
  if (TWinControl* form = GetParentForm(this))
    if (form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0) Message.Result = 1;
}

void TWinControl::CMChildKey(TCMChildKey& Message) {
  // Climbs from parent to parent with the original sender, until an override answers or the top is
  // reached.
  if (FParent) Message.Result = FParent->Perform(CM_CHILDKEY, Message.CharCode, reinterpret_cast<LPARAM>(Message.Sender));
}

void TWinControl::CMDialogKey(TWMKey& Message) {
  // At the top of the tree Tab and the arrows move the focus; every container passes dialog
  // keys on to its children (buttons answer Enter and Escape).
  if (!FParent && !(KeyDataToShiftState(Message.KeyData) * TShiftState{ssAlt, ssCtrl}).Bits()) {
    // A focused control outside this tree counts as none, and SelectNext then starts from the end
    // of the list.
    TWinControl* cur = gFocusedControl && ContainsControl(gFocusedControl) ? gFocusedControl : nullptr;
    switch (Message.CharCode) {
      case VK_TAB:
        SelectNext(cur, GetKeyState(VK_SHIFT) >= 0, true);
        Message.Result = 1;
        return;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        // Arrows move among the siblings in the focused control's own parent, while Tab above
        // searches the whole tree.
        if (cur && cur->FParent) {
          cur->FParent->SelectNext(cur, Message.CharCode == VK_RIGHT || Message.CharCode == VK_DOWN, false);
          Message.Result = 1;
          return;
        }
        break;
    }
  }
  // Offers keys not used here to the children; containers among them pass these on in the same
  // way.
  Broadcast(&Message);
}

void TWinControl::CMDialogChar(TWMKey& Message) { Broadcast(&Message); }

TWinControl* TWinControl::FindChildControl(const UnicodeString& ControlName) {
  for (TWinControl* c : FWinControls)
    if (SameText(c->Name(), ControlName)) return c;
  return nullptr;
}

// Where TControl has an entry for the same number, as for CM_VISIBLECHANGED, the method here runs
// first and calls the older one with RW_INHERITED.
RW_REGISTER(TWinControl) {
  b.prop(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop);
  b.prop(L"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
  b.prop(L"DoubleBuffered", &TWinControl::DoubleBuffered, &TWinControl::SetDoubleBuffered);
  b.prop(L"ParentBackground", &TWinControl::ParentBackground, &TWinControl::SetParentBackground);
  b.message(WM_PAINT, &TWinControl::WMPaint);
  b.message(WM_ERASEBKGND, &TWinControl::WMEraseBkgnd);
  b.message(WM_COMMAND, &TWinControl::WMCommand);
  b.message(WM_NOTIFY, &TWinControl::WMNotify);
  for (UINT m : {WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM, WM_HSCROLL, WM_VSCROLL,
                 WM_CTLCOLORMSGBOX, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN, WM_CTLCOLORDLG,
                 WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC, WM_CHARTOITEM, WM_VKEYTOITEM})
    b.message(m, &TWinControl::WMReflect);
  b.message(WM_SIZE, &TWinControl::WMSize);
  b.message(WM_MOVE, &TWinControl::WMMove);
  b.message(WM_WINDOWPOSCHANGED, &TWinControl::WMWindowPosChanged);
  b.message(WM_SETFOCUS, &TWinControl::WMSetFocus);
  b.message(WM_KILLFOCUS, &TWinControl::WMKillFocus);
  b.message(WM_SETCURSOR, &TWinControl::WMSetCursor);
  b.message(WM_KEYDOWN, &TWinControl::WMKeyDown);
  b.message(WM_SYSKEYDOWN, &TWinControl::WMSysKeyDown);
  b.message(WM_KEYUP, &TWinControl::WMKeyUp);
  b.message(WM_SYSKEYUP, &TWinControl::WMSysKeyUp);
  b.message(WM_CHAR, &TWinControl::WMChar);
  b.message(WM_MOUSELEAVE, &TWinControl::WMMouseLeave);
  b.message(WM_NCDESTROY, &TWinControl::WMNCDestroy);
  b.message(WM_GETTEXT, &TWinControl::WMGetText);
  b.message(WM_GETTEXTLENGTH, &TWinControl::WMGetTextLength);
  b.message(WM_SETTEXT, &TWinControl::WMSetText);
  b.message(WM_PRINTCLIENT, &TWinControl::WMPrintClient);
  b.message(CN_KEYDOWN, &TWinControl::CNKeyDown);
  b.message(CN_KEYUP, &TWinControl::CNKeyUp);
  b.message(CN_CHAR, &TWinControl::CNChar);
  b.message(CN_SYSKEYDOWN, &TWinControl::CNSysKeyDown);
  b.message(CN_SYSCHAR, &TWinControl::CNSysChar);
  b.message(CM_CHILDKEY, &TWinControl::CMChildKey);
  b.message(CM_DIALOGKEY, &TWinControl::CMDialogKey);
  b.message(CM_DIALOGCHAR, &TWinControl::CMDialogChar);
  b.message(CM_FOCUSCHANGED, &TWinControl::CMFocusChanged);
  b.message(CM_ENTER, &TWinControl::CMEnter);
  b.message(CM_EXIT, &TWinControl::CMExit);
  b.message(CM_RECREATEWND, &TWinControl::CMRecreateWnd);
  b.message(CM_COLORCHANGED, &TWinControl::CMColorChanged);
  b.message(CM_FONTCHANGED, &TWinControl::CMFontChanged);
  b.message(CM_ENABLEDCHANGED, &TWinControl::CMEnabledChanged2);
  b.message(CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged);
  b.message(CM_VISIBLECHANGED, &TWinControl::CMVisibleChanged2);
}

void TWinControl::WMPrintClient(TMessage& Message) {
  FControlState << csPrintClient;
  // WParam holds the DC to draw into, so WMPaint takes the unbuffered way and does without
  // BeginPaint.
  Perform(WM_PAINT, Message.WParam, 0);
  FControlState >> csPrintClient;
}

// ---------------------------------------------------------------------------------------
void TControlCanvas::SetControl(TControl* Value) {
  if (Value == FControl) return;
  // A DC still held belongs to the old control's window and has to go back before the control
  // changes.
  FreeHandle();
  FControl = Value;
}

void TControlCanvas::FreeHandle() {
  // Releases only a DC fetched by CreateHandle. One that a paint method sets with SetHandle is not
  // recorded in FDeviceContext and stays with its owner.
  if (!FDeviceContext) return;
  HDC dc = FDeviceContext;
  // Cleared first, so a nested call returns at once and the DC is released a single time.
  FDeviceContext = nullptr;
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, dc);
  FWindowHandle = nullptr;
}

void TControlCanvas::CreateHandle() {
  // Without a control, or for a window-less one without a parent, there is no window to draw on,
  // and the canvas stays without a handle.
  if (!FControl || FDeviceContext) return;
  auto* w = dynamic_cast<TWinControl*>(FControl);
  if (!w && !FControl->Parent()) return;
  FWindowHandle = w ? w->Handle() : FControl->Parent()->Handle();
  // Taken from the system's cache whatever the class style says, so it has to be given back with
  // ReleaseDC.
  FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!w) {
    // A control without a window draws on its parent's, so 0,0 is moved to its corner and drawing
    // is clipped to its size.
    SetViewportOrgEx(FDeviceContext, FControl->Left(), FControl->Top(), nullptr);
    IntersectClipRect(FDeviceContext, 0, 0, FControl->Width(), FControl->Height());
  }
  SetHandle(FDeviceContext);
}

void TControlCanvas::Destroy() {
  FreeHandle();
  inherited::Destroy();
}

RW_REGISTER(TControlCanvas) {}

void TGraphicControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCanvas = Create<TControlCanvas>();
  FCanvas->SetControl(this);
}

void TGraphicControl::Destroy() {
  inherited::Destroy();
  FreeAndNil(FCanvas);
}

void TGraphicControl::WMPaint(TWMPaint& Message) {
  // A graphic control has no window to begin painting on, so it draws only when its parent hands
  // it a DC.
  if (!Message.DC) return;
  TControlCanvas* canvas = FCanvas;
  // A DC left from drawing outside a paint message is given back first. The caller's DC then
  // serves for the length of Paint and is detached afterwards, also when Paint throws.
  canvas->FreeHandle();
  canvas->Lock();
  canvas->SetHandle(Message.DC);
  // Paint may free the control and its canvas; in that case the canvas is not touched again.
  TControlWatch watch(this);
  try {
    Paint();
  } catch (...) {
    if (watch.Alive()) {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
    throw;
  }
  if (watch.Alive()) {
    canvas->SetHandle(nullptr);
    canvas->Unlock();
  }
}

RW_REGISTER(TGraphicControl) { b.message(WM_PAINT, &TGraphicControl::WMPaint); }

void TCustomControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCanvas = Create<TControlCanvas>();
  FCanvas->SetControl(this);
}

void TCustomControl::Destroy() {
  inherited::Destroy();
  FreeAndNil(FCanvas);
}

void TCustomControl::WMPaint(TWMPaint& Message) {
  // Makes the inherited WMPaint go through PaintHandler even without graphic children. Otherwise
  // the original procedure would paint and Paint would not be called.
  FControlState << csCustomPaint;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive()) FControlState >> csCustomPaint;
}

// Called by PaintHandler with the areas of opaque graphic children excluded from the DC. It lends
// the DC to the canvas while Paint runs.
void TCustomControl::PaintWindow(HDC DC) {
  TControlCanvas* canvas = FCanvas;
  canvas->FreeHandle();
  canvas->Lock();
  canvas->SetHandle(DC);
  TControlWatch watch(this);
  try {
    Paint();
  } catch (...) {
    if (watch.Alive()) {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
    throw;
  }
  if (watch.Alive()) {
    canvas->SetHandle(nullptr);
    canvas->Unlock();
  }
}

RW_REGISTER(TCustomControl) { b.message(WM_PAINT, &TCustomControl::WMPaint); }

RW_REGISTER(TDragObject) {}
RW_REGISTER(TDragControlObject) {}

// ---------------------------------------------------------------------------------------
// Utility windows.
namespace {

LRESULT CALLBACK UtilWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // True for messages sent while the window is being created, when the record is not yet stored,
  // and again after DeallocateHWnd has cleared it.
  if (!method || !*method) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  // The method may free the window (and its record): only the local is read afterwards.
  TWndMethod call = *method;
  Guard([&] { call(m); });
  return m.Result;
}

const wchar_t* const kUtilClass = L"RwUtilWindow";

}  // namespace

// Makes a hidden window of no size whose messages go to Method. DefWindowProcW is not called once
// Method is set, so Method has to call it for the messages it does not handle itself. The window
// must be given back with DeallocateHWnd, which also deletes the copy of Method made here.
HWND AllocateHWnd(TWndMethod Method) {
  static bool registered = false;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &UtilWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = kUtilClass;
    // A class that exists already counts as success.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) RaiseLastOSError();
    registered = true;
  }
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, kUtilClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
  if (!w) RaiseLastOSError();
  if (Method) SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(Method)));
  return w;
}

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd) return;
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  // Cleared first, so the messages sent during DestroyWindow no longer reach Method. The record
  // can then be deleted.
  SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
  delete method;
}

// ---------------------------------------------------------------------------------------
// The message loop's steps of this layer.
bool IsKeyMsg(MSG& Msg) {
  // The result tells the message loop whether the key is used up; true means it is not dispatched.
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  // Key messages go to the focused window and not to the drag window, so Escape has to be caught
  // here to end a drag.
  if (IsDragging() && Msg.message == WM_KEYDOWN && Msg.wParam == VK_ESCAPE) {
    CancelDrag();
    return true;
  }
  HWND w = Msg.hwnd;
  TWinControl* c = FindControl(w);
  // A system child inside one of our controls (a combo box's edit) speaks through it.
  while (!c && w) {
    w = GetParent(w);
    c = FindControl(w);
  }
  if (!c) return false;
  LRESULT r = 0;
  // Adding CN_BASE turns WM_KEYDOWN into CN_KEYDOWN and so on, which lets the control and its form
  // see the key ahead of normal handling. If Guard reports a failure, the key counts as not used
  // and is dispatched.
  bool ok = Guard([&] { r = c->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam); });
  return ok && r != 0;
}

void ProcessControlMessage(MSG& Msg) {
  // Has to come before TranslateMessage, so that a key used up here does not produce a character
  // as well.
  if (IsKeyMsg(Msg)) return;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
}

void ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit message has been taken off the queue, so it is posted again for the outer loop.
      // Without leaving the loop here, this one would fetch it over and over.
      PostQuitMessage(int(msg.wParam));
      break;
    }
    ProcessControlMessage(msg);
  }
}

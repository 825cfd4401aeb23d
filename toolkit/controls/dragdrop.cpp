// Drag and drop: the capture loop and the drag objects.
#include "controls_private.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

using namespace rwcontrols;


// Runs one drag at a time through the global gDrag, whose hidden window holds the mouse capture
// and turns mouse messages into steps of the drag. Begin arms it, StartDrag obtains the drag
// object once the pointer has moved far enough, DragTo tells the controls under the pointer about
// enter, move and leave, and Done ends it by drop or cancel. Handlers run inside these steps and
// may end the drag, so the state is checked again after they return.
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
    // With no drag under way everything goes to DefWindowProcW, including the WM_CAPTURECHANGED
    // that Done's own ReleaseCapture sends, since Done clears Control first.
    if (!gDrag.Control) {
      handled = false;
      return;
    }
    POINT p{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
    switch (Msg) {
      case WM_MOUSEMOVE:
        ClientToScreen(Wnd, &p);
        if (!gDrag.Started) {
          // The distance must exceed the threshold on one axis: with Threshold 5 and a start at x
          // = 100, x = 105 still waits and 106 starts the drag.
          if (std::abs(p.x - gDrag.Start.x) > gDrag.Threshold || std::abs(p.y - gDrag.Start.y) > gDrag.Threshold)
            gDrag.StartDrag();
        } else {
          gDrag.DragTo(p);
        }
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        ClientToScreen(Wnd, &p);
        // Brings Target and Accepted up to the release point, because Done decides the drop from
        // them.
        if (gDrag.Started) gDrag.DragTo(p);
        gDrag.Done(gDrag.Started);
        break;
      case WM_CAPTURECHANGED:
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
  if (Control) return;
  Control = AControl;
  Started = false;
  Accepted = false;
  Target = nullptr;
  // A negative threshold selects the system's horizontal drag distance, which then serves both
  // axes.
  Threshold = AThreshold < 0 ? GetSystemMetrics(SM_CXDRAG) : AThreshold;
  GetCursorPos(&Start);
  gCaptureControl = nullptr;
  SetCapture(Window());
  if (Immediate) StartDrag();
}

void TDragLoop::StartDrag() {
  TControl* c = Control;
  TControlWatch watch(c);
  TDragObject* obj = nullptr;
  c->DoStartDrag(obj);
  // The start handler may have freed the control or cancelled the drag; Object is not set yet, so
  // there is nothing to undo.
  if (!watch.Alive() || Control != c) return;
  if (!obj) {
    auto* auto_ = Create<TDragControlObject>();
    auto_->SetControl(c);
    auto_->FAutoCreated = true;
    obj = auto_;
  }
  Object = obj;
  Started = true;
  DragTo(Start);
}

LRESULT TDragLoop::Send(TControl* To, TDragMessage Msg, const TPoint& Pos) {
  TDragRec rec;
  rec.Pos = Pos;
  rec.Source = Object;
  rec.Target = To;
  return To->Perform(CM_DRAG, Msg, reinterpret_cast<LPARAM>(&rec));
}

void TDragLoop::DragTo(const TPoint& Pos) {
  if (!Object) return;
  TControl* t = FindDragTarget(Pos, false);
  if (t != Target) {
    TControl* old = Target;
    // Cleared before the leave notice, so that a handler that cancels the drag does not make Done
    // send a second one.
    Target = nullptr;
    if (old) Send(old, dmDragLeave, Pos);
    if (!Object) return;  // the drag ended in a handler
    Target = t;
    if (t) Send(t, dmDragEnter, Pos);
  }
  if (!Object) return;
  Accepted = Target && Send(Target, dmDragMove, Pos) != 0;
  if (!Object) return;
  Object->FDragPos = Pos;
  Object->FDragTarget = Target;
  ::SetCursor(GetCursorHandle(Object->GetDragCursor(Accepted, Pos.x, Pos.y)));
}

void TDragLoop::Done(bool Drop) {
  if (!Control) return;
  // Reset first: handlers below may free controls or start another drag.
  TDragObject* obj = Object;
  TControl* target = Target;
  // A drop needs the target's yes to the last dmDragMove; a refused drop sends dmDragLeave just as
  // a cancel does.
  bool accepted = Drop && Accepted && target && obj;
  TPoint pos = obj ? obj->FDragPos : Start;
  Control = nullptr;
  Object = nullptr;
  Target = nullptr;
  Started = false;
  if (GetCapture() == Wnd) ReleaseCapture();
  // The button came up before the threshold was passed: no drag events are sent.
  if (!obj) return;
  obj->FDropped = accepted;
  obj->FCancelling = !Drop;
  if (target && !accepted) {
    TDragRec rec{pos, obj, target};
    target->Perform(CM_DRAG, dmDragLeave, reinterpret_cast<LPARAM>(&rec));
  }
  TControlWatch watch(target);
  if (accepted) {
    TDragRec rec{pos, obj, target};
    target->Perform(CM_DRAG, dmDragDrop, reinterpret_cast<LPARAM>(&rec));
  }
  TPoint local = pos;
  // If the drop handler freed the target, Finished gets a null target and the position stays in
  // screen coordinates.
  if (accepted && watch.Alive()) local = target->ScreenToClient(pos);
  obj->Finished(accepted && watch.Alive() ? target : nullptr, local.x, local.y, accepted);
  // Only an object made by StartDrag is freed here; one supplied by the start handler is left
  // alone.
  if (obj->FAutoCreated) TObject::Free(obj);
  ::SetCursor(GetCursorHandle(crDefault));
}

// Drops the references to C without sending any drag notice. Losing the target lets the drag go
// on, while losing the dragged control ends it without calling Finished.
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
  if (Accepted && FControl) return FControl->DragCursor();
  return TDragObject::GetDragCursor(Accepted, X, Y);
}

void TDragControlObject::Finished(TObject* Target, int X, int Y, bool Accepted) {
  (void)Accepted;
  if (FControl) FControl->DoEndDrag(Target, X, Y);
}

RW_REGISTER(TDragObject) {}
RW_REGISTER(TDragControlObject) {}


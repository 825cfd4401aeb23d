// Shared state and helpers of the controls layer's sources (not for users of the layer).
// Everything here belongs to the GUI thread.
#pragma once

#include <windows.h>

#include "controls.h"

namespace rwcontrols {

// The control whose window is being made: its first message binds the window to it.
extern thread_local TWinControl* tCreationControl;
// A window-less control that holds the capture through its parent's window.
extern TControl* gCaptureControl;
// The control under the pointer as last seen (enter/leave).
extern TControl* gMouseControl;
extern TWinControl* gFocusedControl;
extern TCursor gScreenCursor;

// Every window of this layer has one pointer-sized slot of its own after the window extra
// bytes of its class (a superclassed system class keeps its own bytes in front).
int ObjectSlot(HWND Wnd);
void BindObject(HWND Wnd, TWinControl* Control);
// Moves the DC's origin so that (DX, DY) becomes (0, 0).
void MoveWindowOrg(HDC DC, int DX, int DY);
bool IsMouseMsg(UINT Msg);
// The control the mouse is over changed: leave the old one, enter the new one.
void SetMouseControl(TControl* NewControl);

}  // namespace rwcontrols

// Drag and drop: one drag at a time, driven by a hidden window holding the capture.
struct TDragLoop {
  TControl* Control = nullptr;
  TDragObject* Object = nullptr;
  TControl* Target = nullptr;
  bool Started = false;
  bool Accepted = false;
  TPoint Start{};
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

namespace rwcontrols {
extern TDragLoop gDrag;
}  // namespace rwcontrols

// The control canvas, TGraphicControl and TCustomControl.
#include "controls_private.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

using namespace rwcontrols;

// ---------------------------------------------------------------------------------------
void TControlCanvas::SetControl(TControl* Value) {
  if (Value == FControl) return;
  // The DC held so far is set up for the old control's window, so it goes back before the switch;
  // the next CreateHandle takes one for Value.
  FreeHandle();
  FControl = Value;
}

// Gives back just the DC that CreateHandle took. A DC lent by PaintThroughCanvas is not recorded
// in FDeviceContext, so it is not released here.
void TControlCanvas::FreeHandle() {
  if (!FDeviceContext) return;
  HDC dc = FDeviceContext;
  FDeviceContext = nullptr;
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, dc);
  FWindowHandle = nullptr;
}

void TControlCanvas::CreateHandle() {
  if (!FControl || FDeviceContext) return;
  auto* w = dynamic_cast<TWinControl*>(FControl);
  // A control without a window draws on its parent's; without a parent there is no DC to take and
  // the canvas stays without a handle.
  if (!w && !FControl->Parent()) return;
  FWindowHandle = w ? w->Handle() : FControl->Parent()->Handle();
  FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!w) {
    // Set before the clip, whose rectangle is in logical coordinates: a control at Left 10, Top 20
    // draws its point (0, 0) at the parent's (10, 20) and nothing outside its own size.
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

namespace {

TControlCanvas* CanvasFor(TControl* Control) {
  TControlCanvas* canvas = Create<TControlCanvas>();
  canvas->SetControl(Control);
  return canvas;
}

// Paint of Control on DC through its canvas: the canvas holds DC (locked against other
// threads) while Paint runs, and lets go afterwards unless Paint freed the control.
template <class F>
void PaintThroughCanvas(TControl* Control, TControlCanvas* Canvas, HDC DC, F&& Paint) {
  // A DC taken earlier for drawing outside a paint message goes back before the canvas is lent
  // another one.
  Canvas->FreeHandle();
  Canvas->Lock();
  Canvas->SetHandle(DC);
  TControlWatch watch(Control);
  auto restoreState = ScopeExit([&] {
    // A freed control has freed its canvas too, so Canvas may be touched only while the control
    // lives.
    if (watch.Alive()) {
      Canvas->SetHandle(nullptr);
      Canvas->Unlock();
    }
  });
  Paint();
}

}  // namespace

void TGraphicControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCanvas = CanvasFor(this);
}

void TGraphicControl::Destroy() {
  inherited::Destroy();
  FreeAndNil(FCanvas);
}

void TGraphicControl::WMPaint(TWMPaint& Message) {
  // The DC comes from the parent's PaintControls, already shifted and clipped to this control.
  if (!Message.DC) return;
  PaintThroughCanvas(this, FCanvas, Message.DC, [this] { Paint(); });
}

RW_REGISTER(TGraphicControl) { b.message(WM_PAINT, &TGraphicControl::WMPaint); }

void TCustomControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCanvas = CanvasFor(this);
}

void TCustomControl::Destroy() {
  inherited::Destroy();
  FreeAndNil(FCanvas);
}

void TCustomControl::WMPaint(TWMPaint& Message) {
  // Makes TWinControl::WMPaint take the PaintHandler route, and so reach PaintWindow and Paint,
  // even when there are no graphic children.
  FControlState << csCustomPaint;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive()) FControlState >> csCustomPaint;
}

void TCustomControl::PaintWindow(HDC DC) {
  PaintThroughCanvas(this, FCanvas, DC, [this] { Paint(); });
}

RW_REGISTER(TCustomControl) { b.message(WM_PAINT, &TCustomControl::WMPaint); }


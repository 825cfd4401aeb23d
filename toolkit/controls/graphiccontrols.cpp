// The control canvas, TGraphicControl and TCustomControl.
#include "controls_private.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

using namespace rwcontrols;

// ---------------------------------------------------------------------------------------
void TControlCanvas::SetControl(TControl* Value) {
  if (Value == FControl) return;
  FreeHandle();
  FControl = Value;
}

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
  if (!w && !FControl->Parent()) return;
  FWindowHandle = w ? w->Handle() : FControl->Parent()->Handle();
  FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!w) {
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
  if (!Message.DC) return;
  TControlCanvas* canvas = FCanvas;
  canvas->FreeHandle();
  canvas->Lock();
  canvas->SetHandle(Message.DC);
  TControlWatch watch(this);
  auto restoreState = ScopeExit([&] {
    if (watch.Alive()) {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
  });
  Paint();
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
  FControlState << csCustomPaint;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive()) FControlState >> csCustomPaint;
}

void TCustomControl::PaintWindow(HDC DC) {
  TControlCanvas* canvas = FCanvas;
  canvas->FreeHandle();
  canvas->Lock();
  canvas->SetHandle(DC);
  TControlWatch watch(this);
  auto restoreState = ScopeExit([&] {
    if (watch.Alive()) {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
  });
  Paint();
}

RW_REGISTER(TCustomControl) { b.message(WM_PAINT, &TCustomControl::WMPaint); }


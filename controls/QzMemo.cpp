/*
 * Adds skinned scroll bars and a flat border to a memo. Init creates the TNCScrollBar, CreateWnd
 * hooks it to the window and Destroy frees it ahead of the inherited teardown. The border is drawn
 * inside the client area by both WMPaint2 and WMPrint, and it depends on FlatBorder, so with other
 * border settings the inherited drawing stands alone.
 */
#include "QzMemo.h"

#include "QzCommon.h"
#include "ControlProps.h"

void TQzCustomMemo::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FScrollBar = Create<TNCScrollBar>(this, SkinScrollPainter());
}

void TQzCustomMemo::Destroy() {
  // Gives the window procedure back before the window goes.
  FreeAndNil(FScrollBar);
  inherited::Destroy();
}

void TQzCustomMemo::CreateWnd() {
  inherited::CreateWnd();
  // Hooking is done here and not in Init because it needs the window, and a recreated window has
  // to be hooked again.
  FScrollBar->HookControl(this, true);
}

void TQzCustomMemo::SetScrollBar(TNCScrollBar* Value) {
  // Settings only: the hooked window and its procedure stay this memo's.
  if (!Value || Value == FScrollBar) return;
  FScrollBar->SetSkinName(Value->SkinName());
  FScrollBar->SetSizeGridSkinName(Value->SizeGridSkinName());
  FScrollBar->SetEnabled(Value->Enabled());
  FScrollBar->SetAddSizeGrid(Value->AddSizeGrid());
}

void TQzCustomMemo::SetBorderColor(TColor Value) {
  if (Value == FBorderColor) return;
  FBorderColor = Value;
  if (HandleAllocated()) RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TQzCustomMemo::Clear() {
  if (HandleAllocated()) inherited::Clear();
}

void TQzCustomMemo::WMPaint2(TWMPaint& Message) {
  if (!FlatBorder()) {
    RW_INHERITED(Message);
    return;
  }
  PAINTSTRUCT ps{};
  HDC dc = Message.DC;
  // A DC in the message belongs to the sender; just a DC obtained here is ended here.
  const bool began = !dc;
  if (began) dc = BeginPaint(FHandle, &ps);
  const TRect r = ClientRect();
  DrawFrameBorder(dc, r, clNone, FBorderColor, false);
  int saved = SaveDC(dc);
  // Keeps the inherited painting one pixel away from each edge, so it cannot cover the border just
  // drawn.
  IntersectClipRect(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  // The copy carries the DC, so the inherited handler paints into this clipped one.
  TWMPaint inner = Message;
  inner.DC = dc;
  // Kept from before the inherited call, so that EndPaint gets the same window as BeginPaint even
  // if FHandle changes meanwhile.
  HWND wnd = FHandle;
  RW_INHERITED(inner);
  RestoreDC(dc, saved);
  if (began) EndPaint(wnd, &ps);
  Message.Result = 0;
}

void TQzCustomMemo::WMPrint(TMessage& Message) {
  const bool buffered = DoubleBuffered();
  // Double buffering is off during printing, and ScopeExit restores it even when the inherited
  // handler throws.
  SetDoubleBufferedQuiet(false);
  {
    auto restoreState = ScopeExit([&] { SetDoubleBufferedQuiet(buffered); });
    RW_INHERITED(Message);
  }
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  if (!dc || !(Message.LParam & PRF_NONCLIENT)) return;
  if ((Message.LParam & PRF_CHECKVISIBLE) && !Visible()) return;
  if (!FlatBorder() || !HandleAllocated()) return;
  // The edit keeps its flat border inside the client area: the same place as in WM_PAINT.
  TRect r = ClientRect();
  // Printing the non-client area uses window coordinates, so the client rectangle has to be
  // shifted to match.
  ClientToWindowRect(FHandle, r);
  DrawFrameBorder(dc, r, clNone, FBorderColor, false);
}

void TQzCustomMemo::CMParentColorChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
}

void TQzCustomMemo::CMSysColorChange(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
}

RW_REGISTER(TQzCustomMemo) {
  b.message(WM_PAINT, &TQzCustomMemo::WMPaint2);
  b.message(WM_PRINT, &TQzCustomMemo::WMPrint);
  b.message(CM_PARENTCOLORCHANGED, &TQzCustomMemo::CMParentColorChanged2);
  b.message(CM_SYSCOLORCHANGE, &TQzCustomMemo::CMSysColorChange);
}

RW_REGISTER(TQzMemo) {
  PublishWinControlProps(b);
  b.prop(L"BorderColor", &TQzMemo::BorderColor, &TQzMemo::SetBorderColor).type(TColorTypeInfo()).def();
  b.prop(L"ScrollBar", &TQzMemo::ScrollBar, &TQzMemo::SetScrollBar);
  b.prop(L"OnChange", &TQzMemo::OnChange, &TQzMemo::OnChange);
}

/*
 * Fills a container in two stages: the erase message puts the parent's background behind a
 * transparent panel, and Paint then fills an opaque one with Color and draws state 0 of the skin
 * part on top. FSkin holds the item name and the part found for it; ResolveSkin looks the part up
 * at creation and again after a name change. BorderWidth affects only the area for aligned
 * children, not the painting.
 */
#include "QzPanel.h"

#include "ControlLook.h"
#include "ControlProps.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"

void TQzPanel::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csAcceptsControls << csReplicatable << csPannable;
  SetBounds(0, 0, 185, 41);
  FSkin.Init(this);
  FSkin.SkinName = L"Panel";
  ResolveSkin();
}

void TQzPanel::Destroy() {
  FSkin.Done();
  inherited::Destroy();
}

void TQzPanel::SetSkinName(const UnicodeString& Value) {
  if (!FSkin.SetSkinName(Value)) return;
  // The old part belongs to the previous name, so it is dropped before the new lookup.
  FSkin.Part = nullptr;
  ResolveSkin();
  // The frame is recomputed (SWP_FRAMECHANGED with the no-copy and no-reposition bits).
  if (HandleAllocated()) SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, 0x1837);
}

void TQzPanel::ResolveSkin() {
  ResolveSkinPartOf(FSkin, this);
  // Buffering is only turned on here, never off.
  if (Transparent()) SetDoubleBuffered(true);
}

void TQzPanel::SetBorderWidth(int Value) {
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

void TQzPanel::AdjustClientRect(TRect& Rect) {
  inherited::AdjustClientRect(Rect);
  // With BorderWidth 3, a rectangle of 185 by 41 shrinks to 179 by 35.
  InflateRect(&Rect, -FBorderWidth, -FBorderWidth);
}

void TQzPanel::Paint() {
  TCanvas* c = Canvas();
  TRect client = ClientRect();
  if (!Transparent()) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(client);
  }
  DrawDesignOutline(this, c);
  if (TSkinItemState* state = TSkinItemPart::GetPartState(FSkin.Part, 0)) DrawSkinState(state, c, client, 0);
}

void TQzPanel::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  TMessage& raw = reinterpret_cast<TMessage&>(Message);
  // A buffered panel erases only into its memory bitmap (WParam = LParam there).
  if (Transparent() && (!DoubleBuffered() || raw.WParam == WPARAM(raw.LParam))) PaintParentBackground(this, Message.DC);
  // 1 means erased, so Windows does no filling of its own; an opaque panel gets its colour in
  // Paint.
  Message.Result = 1;
}

RW_REGISTER(TQzPanel) {
  PublishWinControlProps(b);
  b.prop(L"SkinName", &TQzPanel::SkinName, &TQzPanel::SetSkinName).stored(&TQzPanel::IsSkinNameStored);
  b.prop(L"AutoSize", &TQzPanel::AutoSize, &TQzPanel::SetAutoSize);
  b.prop(L"BorderWidth", &TQzPanel::BorderWidth, &TQzPanel::SetBorderWidth).def();
  b.prop(L"Caption", &TQzPanel::Caption, &TQzPanel::SetCaption);
  // Same flag as Transparent, so only that one is stored.
  b.prop(L"ParentBackground", &TQzPanel::ParentBackground, &TQzPanel::SetParentBackground).stored(false);
  b.prop(L"Transparent", &TQzPanel::Transparent, &TQzPanel::SetTransparent).def(false);
  b.prop(L"OnResize", &TQzPanel::OnResize, &TQzPanel::OnResize);
  b.message(WM_ERASEBKGND, &TQzPanel::WMEraseBkgnd2);
  b.message(CM_SKINCHANGED, &TQzPanel::CMSkinChanged);
}

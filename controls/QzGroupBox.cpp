/*
 * Draws a container whose border, from a skin part or drawn as a classic frame, is interrupted at
 * the top by the caption. AdjustClientRect keeps child controls clear of the caption line and the
 * border, and handlers that change the look ask for a repaint and, for caption or Ctl3D, a
 * realignment. Paint works in a fixed order: it measures the caption, cuts its place out of the
 * clip, draws the frame, restores the clip and draws the caption. The background is left to
 * WM_ERASEBKGND, which lets the parent show through when the box is transparent.
 */
#include "QzGroupBox.h"

#include "ControlLook.h"
#include "ControlProps.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "dcscope.h"
#include "stdctrls.h"

void TQzCustomGroupBox::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FSkin.Init(this);
  FSkin.SkinName = kDefaultSkinName;
  // Replaces the inherited style set as a whole; csOpaque is not in it, as the parent may have to
  // show through.
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                   csReplicatable, csPannable};
  FParentColor = true;
  SetBounds(0, 0, 185, 105);
  ResolveSkin();
}

void TQzCustomGroupBox::ResolveSkin() { ResolveSkinPartOf(FSkin, this); }

void TQzCustomGroupBox::SetSkinName(const UnicodeString& Value) {
  if (FSkin.SetSkinName(Value)) ResolveSkin();
}

void TQzCustomGroupBox::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  // The message handler does the repaint and the realignment, which is needed because the border
  // inset depends on FCtl3D.
  Perform(CM_CTL3DCHANGED, 0, 0);
}

int TQzCustomGroupBox::ZeroHeight() {
  // A screen DC: the client rectangle is asked for before the window exists.
  return ScreenTextExtent(Font()->Handle(), L"0", 1).cy;
}

// Reserves one text line at the top even when the caption is empty, then one pixel for the border,
// or two with Ctl3D. If the inherited call leaves 0, 0, 185, 105 and a line is 13 high, children
// get 2, 15, 183, 103 with Ctl3D.
void TQzCustomGroupBox::AdjustClientRect(TRect& Rect) {
  inherited::AdjustClientRect(Rect);
  Rect.top += ZeroHeight();
  InflateRect(&Rect, -1, -1);
  if (FCtl3D) InflateRect(&Rect, -1, -1);
}

void TQzCustomGroupBox::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.WindowClass.style |= CS_PARENTDC;
}

void TQzCustomGroupBox::Paint() {
  TCanvas* canvas = Canvas();
  HDC dc = canvas->Handle();
  TSkinItemState* state = SelectPartStateNoFocus(FSkin.Part, Enabled(), MouseInClient(), false);
  canvas->SetFont(Font());
  // The font must be selected into the DC here, because the caption is measured with DrawTextW
  // directly and not through the canvas.
  canvas->RequiredState({csHandleValid, csFontValid});
  const UnicodeString caption = Caption();
  const bool rtl = UseRightToLeftReading();
  const UINT textFlags = UINT(DrawTextBiDiModeFlags(DT_SINGLELINE | DT_LEFT | DT_TOP));
  TRect c{};
  if (!caption.empty()) {
    DrawTextW(dc, caption.c_str(), int(caption.size()), &c, textFlags | DT_CALCRECT);
    // Brings the measured rectangle to the origin first, so that the next offset gives its final
    // place. Right to left, a caption 40 wide in a box of 185 moves by 137 and ends at 177.
    OffsetRect(&c, -c.left, -c.top);
    // Right to left, the caption ends 8 pixels before the right edge.
    OffsetRect(&c, rtl ? Width() - c.right - 8 : 8, 0);
  }
  TRect body = ClientRect();
  // The top border runs through the middle of the caption: a height of 13 puts it at 6. Without a
  // caption it is at 0.
  body.top = (c.bottom - c.top) / 2;

  auto drawCaption = [&](TRect r) {
    if (caption.empty()) return;
    if (Transparent()) {
      canvas->Brush()->SetStyle(bsClear);
    } else {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(Color());
      canvas->FillRect(r);
    }
    canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
    // Set after the brush has been selected, so that selecting it cannot bring back an opaque text
    // background.
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, caption.c_str(), int(caption.size()), &r, textFlags);
  };

  // The frame leaves a gap around the caption; the clip is given back before the caption.
  int saved = SaveDC(dc);
  // Two extra pixels on each side keep the border off the letters: a caption from 8 to 48 clips
  // out 6 to 50.
  if (!caption.empty()) ExcludeClipRect(dc, c.left - 2, c.top, c.right + 2, c.bottom);
  if (state) {
    DrawSkinState(state, canvas, body);
    RestoreDC(dc, saved);
    drawCaption(c);
    return;
  }
  canvas->Brush()->SetStyle(bsClear);
  TRect frame = body;
  // Two frames one pixel apart give the etched look. In a 185 x 105 box with the top at 6, the
  // highlight covers 1, 7, 185, 105 and the shadow then 0, 6, 184, 104, so the shadow wins where
  // they cross.
  if (FCtl3D) {
    frame.left += 1;
    frame.top += 1;
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->FrameRect(frame);
    OffsetRect(&frame, -1, -1);
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FrameRect(frame);
  } else {
    canvas->Brush()->SetColor(clWindowFrame);
    canvas->FrameRect(body);
  }
  RestoreDC(dc, saved);
  if (!caption.empty()) {
    // Measured again from x = 8 with the same flags, so the caption lands in the gap left in the
    // frame.
    TRect r{8, 0, 8, ZeroHeight()};
    DrawTextW(dc, caption.c_str(), int(caption.size()), &r, textFlags | DT_CALCRECT);
    if (rtl) OffsetRect(&r, body.right - (r.right - r.left) - 8 - r.left, 0);
    drawCaption(r);
  }
}

// The box's accelerator moves the focus to the first child in tab order; the result 1 ends the
// search for another taker. If the box cannot take focus, the key is passed on.
void TQzCustomGroupBox::CMDialogChar(TWMKey& Message) {
  if (IsAccel(Message.CharCode, Caption()) && CanFocus()) {
    SelectNext(nullptr, true, true);
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

void TQzCustomGroupBox::CMTextChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  // The gap follows the caption's width, and the top border moves when the caption becomes empty
  // or stops being so.
  Invalidate();
  Realign();
}

void TQzCustomGroupBox::CMCtl3DChanged(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
  Realign();
}

void TQzCustomGroupBox::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  if (!Transparent()) {
    RW_INHERITED(Message);
    return;
  }
  const TMessage& raw = reinterpret_cast<const TMessage&>(Message);
  // With double buffering, equal parameters mark the erase meant for the memory DC; the other one
  // is skipped, as the buffer will cover it anyway. The result 1 reports the background as done in
  // both cases.
  if (!DoubleBuffered() || raw.WParam == WPARAM(raw.LParam)) PaintParentBackground(this, Message.DC);
  Message.Result = 1;
}

void TQzCustomGroupBox::WMSize2(TWMSize& Message) {
  RW_INHERITED(Message);
  // Repaints everything, since the old right and bottom border would otherwise remain inside an
  // enlarged box.
  Invalidate();
}

RW_REGISTER(TQzCustomGroupBox) {
  b.message(CM_DIALOGCHAR, &TQzCustomGroupBox::CMDialogChar);
  b.message(CM_TEXTCHANGED, &TQzCustomGroupBox::CMTextChanged2);
  b.message(CM_CTL3DCHANGED, &TQzCustomGroupBox::CMCtl3DChanged);
  b.message(WM_ERASEBKGND, &TQzCustomGroupBox::WMEraseBkgnd2);
  b.message(WM_SIZE, &TQzCustomGroupBox::WMSize2);
  b.message(CM_SKINCHANGED, &TQzCustomGroupBox::CMSkinChanged);
}

RW_REGISTER(TQzGroupBox) {
  PublishWinControlProps(b);
  b.prop(L"SkinName", &TQzGroupBox::SkinName, &TQzGroupBox::SetSkinName).stored(&TQzGroupBox::IsSkinNameStored);
  b.prop(L"Transparent", &TQzGroupBox::Transparent, &TQzGroupBox::SetTransparent).def(0);
  b.prop(L"Caption", &TQzGroupBox::Caption, &TQzGroupBox::SetCaption);
  b.prop(L"Ctl3D", &TQzGroupBox::Ctl3D, &TQzGroupBox::SetCtl3D);
  // Published for reading and setting, but never stored with the form.
  b.prop(L"ParentBackground", &TQzGroupBox::ParentBackground, &TQzGroupBox::SetParentBackground).stored(false);
}

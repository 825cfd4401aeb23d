/*
 * Runs a check box that draws itself and turns mouse, keyboard and command input into toggles. A
 * press only sets FPressed; the matching release clears it and calls Click, which toggles and then
 * fires the inherited click. Paint and AdjustBounds both measure through GetBoxRect and
 * DrawCaption, so the size given to the control matches what is drawn in it. Input and look
 * handlers mostly just invalidate, and Paint reads the current state afresh. Handlers that can run
 * foreign code hold a TControlWatch and touch members afterwards only while the control is alive.
 */
#include "QzCheckBox.h"

#include <algorithm>

#include "ControlProps.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"

void TQzCheckBox::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // The control clicks itself: on any release of a press that started on it.
  FControlStyle >> csClickEvents;
  FColor = clWindow;
  SetParentColor(true);
  SetParentFont(true);
  SetTabStop(true);
  FAutoSize = true;
  // This is only the starting value; WMUpdateUIState follows later changes of the window's focus
  // cues.
  FHideFocus = !GetKeyboardCues();
  ResolveSkin();
  // Comes after ResolveSkin, whose AdjustBounds has already sized the control, so a new check box
  // starts at 121 x 17 until something adjusts it again.
  SetBounds(0, 0, 121, 17);
}

void TQzCheckBox::Destroy() {
  // Both animators were created for this control, so they go before the inherited Destroy takes it
  // apart.
  FFrameAnimator.reset();
  FFadeAnimator.reset();
  inherited::Destroy();
}

void TQzCheckBox::Loaded() {
  inherited::Loaded();
  ResolveSkin();
  // The setters' calls to AdjustBounds do nothing while the form is being read, so the size for
  // the loaded caption, font and spacing is worked out here.
  AdjustBounds();
}

void TQzCheckBox::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // The redraw styles repaint the whole window on a resize, since box and caption are placed from
  // its width and height.
  Params.WindowClass.style |= CS_VREDRAW | CS_HREDRAW | CS_PARENTDC;
  // A double click comes as a second press, so it toggles twice.
  if (!ComponentState().Contains(csDesigning)) Params.WindowClass.style &= ~DWORD(CS_DBLCLKS);
}

void TQzCheckBox::CreateWnd() {
  inherited::CreateWnd();
  // Has Windows set the new window's keyboard cues according to whether the last input came from
  // the mouse or the keyboard.
  SendMessageW(FHandle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

// ---------------------------------------------------------------------------------------
// Properties.

void TQzCheckBox::SetSkinName(const UnicodeString& Value) {
  if (FSkin.SetSkinName(Value)) ResolveSkin();
}

void TQzCheckBox::ResolveSkin() {
  FSkin.Resolve();
  // Part 0, the checked box, supplies the control's settings whatever Checked is. Resolve must
  // come first to supply the item, and AdjustBounds follows because the new box may differ in
  // size.
  TSkinItemPart::ApplyToControl(TSkinItem::GetPartByIndex(FSkin.Item, 0), this);
  AdjustBounds();
  Invalidate();
}

void TQzCheckBox::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Invalidate();
}

void TQzCheckBox::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  Invalidate();
}

void TQzCheckBox::SetShadow(bool Value) {
  FShadow = Value;
  Invalidate();
}

void TQzCheckBox::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  AdjustBounds();
  Invalidate();
}

void TQzCheckBox::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustBounds();
  Invalidate();
}

void TQzCheckBox::SetSpacing(int Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  AdjustBounds();
  Invalidate();
}

void TQzCheckBox::SetAlignment(TLeftRight Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  AdjustBounds();
  Invalidate();
}

void TQzCheckBox::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Clicks and keys.

void TQzCheckBox::Click() {
  // Toggling first lets an OnClick handler read the new Checked value.
  Toggle();
  inherited::Click();
}

void TQzCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!watch.Alive() || Button != mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  // SetFocus can run focus handlers that free the control, hence the second check.
  if (watch.Alive()) SetPressed(true);
}

void TQzCheckBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!watch.Alive() || Button != mbLeft || !Enabled()) return;
  // Also when released outside: the press took the capture, and the click counts. A release
  // without a press here (the second click of a double click that closed a dialog above)
  // must not change the user's choice.
  const bool wasPressed = FPressed;
  // The press is cleared before Click, because an OnClick handler may free the control; nothing is
  // touched after it.
  SetPressed(false);
  if (wasPressed) Click();
}

void TQzCheckBox::CNKeyDown2(TWMKey& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // Key repeat while Space is held has no further effect, since SetPressed ignores an unchanged
  // value.
  if (watch.Alive() && Message.CharCode == VK_SPACE) SetPressed(true);
}

void TQzCheckBox::CNKeyUp2(TWMKey& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive() || Message.CharCode != VK_SPACE) return;
  // Only the release of a Space pressed here: one pressed on the control that had the
  // focus before does not toggle this one.
  const bool wasPressed = FPressed;
  SetPressed(false);
  if (wasPressed) Click();
}

void TQzCheckBox::CMDialogChar2(TWMKey& Message) {
  if (IsAccel(Message.CharCode, Caption()) && CanFocus()) {
    SetFocus();
    Toggle();
    // A nonzero result marks the key as handled, which ends the search for a control with this
    // accelerator.
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

void TQzCheckBox::CNCommand(TWMCommand& Message) {
  // Code 0 is BN_CLICKED; other notifications are ignored.
  if (Message.NotifyCode == 0) Click();
}

// ---------------------------------------------------------------------------------------
// Looks.

void TQzCheckBox::WMSetFocus2(TWMSetFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // The inherited handler may already have moved the focus on, so the focus is tested again.
  if (watch.Alive() && Focused()) Invalidate();
}

void TQzCheckBox::WMKillFocus2(TWMKillFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && !Focused()) Repaint();
}

void TQzCheckBox::WMUpdateUIState(TMessage& Message) {
  RW_INHERITED(Message);
  int action = LOWORD(Message.WParam);
  // The low word holds the action and the high word the cues it affects. For example, 0x00010001
  // is UIS_SET with UISF_HIDEFOCUS and hides the focus frame, while 0x00010002 is UIS_CLEAR and
  // shows it again. Other actions leave the flag alone.
  if ((action == UIS_SET || action == UIS_CLEAR) && (HIWORD(Message.WParam) & UISF_HIDEFOCUS))
    FHideFocus = action == UIS_SET;
  Invalidate();
}

void TQzCheckBox::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  if (!Transparent()) {
    RW_INHERITED(Message);
    return;
  }
  TMessage& raw = reinterpret_cast<TMessage&>(Message);
  // A buffered control erases only into its memory bitmap (WParam = LParam there).
  if (!DoubleBuffered() || raw.WParam == WPARAM(raw.LParam)) PaintParentBackground(this, Message.DC);
  Message.Result = 1;
}

void TQzCheckBox::CMMouseEnter2(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && Enabled()) Invalidate();
}

void TQzCheckBox::CMMouseLeave2(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && Enabled()) Invalidate();
}

void TQzCheckBox::CMEnabledChanged3(TMessage& Message) {
  RW_INHERITED(Message);
  // MouseUp ignores a disabled control and would leave FPressed set; dropping the press here keeps
  // a later release from toggling after the control is enabled again.
  if (!Enabled()) SetPressed(false);
  TSkinFadeAnimator::Stop(FFadeAnimator.get());
  Invalidate();
}

void TQzCheckBox::CMFontChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  TSkinFadeAnimator::Stop(FFadeAnimator.get());
  AdjustBounds();
}

void TQzCheckBox::CMTextChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  AdjustBounds();
  TSkinFadeAnimator::Stop(FFadeAnimator.get());
  Invalidate();
}

void TQzCheckBox::CMSysColorChange(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Drawing and size.

void TQzCheckBox::GetBoxRect(TRect& Rect, bool Measure) {
  if (FSkin.Item) {
    TSkinItemState* state =
        TSkinItem::SelectState(FSkin.Item, FChecked ? 0 : 1, Enabled(), MouseInClient(), FPressed);
    // Measuring returns before the frame animator is made or changed, so AdjustBounds and BoxRect
    // can ask for the size without affecting the animation. An item without a matching state
    // measures 0 x 0.
    if (Measure) {
      Rect = state ? TRect{0, 0, state->GetWidth(), state->GetHeight()} : TRect{0, 0, 0, 0};
      return;
    }
    if (!FFrameAnimator) FFrameAnimator.reset(Create<TControlSkinFrameAnimator>(this, true));
    FFrameAnimator->SetState(state);
    FFrameAnimator->SetActive(true);
    if (state) DrawSkinState(state, Canvas(), Rect, FFrameAnimator->FrameIndex());
    return;
  }
  if (Measure) {
    Rect = TRect{0, 0, 13, 13};
    return;
  }
  DrawThemedCheckBox(this, Canvas()->Handle(), Rect, Enabled(), MouseInClient(), FPressed, FChecked, Transparent());
}

void TQzCheckBox::DrawCaption(TRect& Rect, int Format) {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsClear);
  c->SetFont(Font());
  // The text calls below go straight to the device context, so the canvas must have its handle and
  // font selected first.
  c->RequiredState({csHandleValid, csFontValid});
  HDC dc = c->Handle();
  ::SetBkMode(dc, TRANSPARENT);
  const UnicodeString text = Caption();
  auto draw = [&](TRect R, TColor Color) {
    ::SetTextColor(dc, ColorToRGB(Color));
    DrawTextW(dc, text.c_str(), int(text.size()), &R, Format);
  };
  // Measuring changes the caller's Rect and leaves before any drawing or focus frame.
  if (Format & DT_CALCRECT) {
    DrawTextW(dc, text.c_str(), int(text.size()), &Rect, Format);
    return;
  }
  TRect shifted = Rect;
  OffsetRect(&shifted, 1, 1);
  // The copy shifted by one pixel is drawn first so that the main text lies over it. Disabled
  // takes precedence over Shadow, and Shadow replaces the font's colour with white on black.
  if (!Enabled()) {
    draw(shifted, clBtnHighlight);
    draw(Rect, clBtnShadow);
  } else if (FShadow) {
    draw(shifted, clBlack);
    draw(Rect, clWhite);
  } else {
    draw(Rect, Font()->Color());
  }
  if (!FHideFocus && Focused() && !text.empty()) {
    TRect focus{Rect.left - 1, 0, Rect.left + c->TextWidth(text) + 1, ClientHeight()};
    c->Brush()->SetColor(Color());
    DrawFocusRectOnCanvas(c, focus);
  }
}

// Right-to-left layout puts the box at the right, whatever Alignment says.
TLeftRight TQzCheckBox::Side() { return UseRightToLeftAlignment() ? taLeftJustify : FAlignment; }

TRect TQzCheckBox::PlaceBox(const TRect& R, int BW, int BH, TLeftRight ASide) {
  TRect box{0, R.top, 0, R.top + BH};
  if (ASide == taLeftJustify) {
    box.left = R.right - BW;
    box.right = R.right;
  } else {
    box.left = R.left;
    box.right = R.left + BW;
  }
  // A 13-pixel box centred in a height of 17 moves down (17 - 13) / 2 = 2 pixels. At the right of
  // a 121-pixel client area it spans 108 to 121.
  int dy = FLayout == tlBottom ? Height() - BH : FLayout == tlCenter ? (Height() - BH) / 2 : 0;
  OffsetRect(&box, 0, dy);
  return box;
}

TRect TQzCheckBox::BoxRect() {
  TRect size{};
  GetBoxRect(size, true);
  return PlaceBox(ClientRect(), size.right, size.bottom, Side());
}

void TQzCheckBox::Paint() {
  TRect R = ClientRect();
  if (!FFadeAnimator) FFadeAnimator.reset(Create<TControlSkinFadeAnimator>(this, true));
  FFadeAnimator->SetStateEx(Enabled(), MouseInClient(), FPressed, Focused());
  // When BeginPaint returns false, nothing is drawn here and EndPaint is not called. The state
  // must be set before it.
  if (!FFadeAnimator->BeginPaint(Canvas(), R)) return;
  int format = (FWordWrap ? DT_WORDBREAK : 0) | DT_EXPANDTABS;
  if (!AccelCuesVisible(Handle())) format |= DT_HIDEPREFIX;
  TRect size{};
  GetBoxRect(size, true);
  const int bw = size.right, bh = size.bottom;
  const TLeftRight side = Side();
  TRect box = PlaceBox(R, bw, bh, side);
  GetBoxRect(box, false);
  TRect text = R;
  // With a width of 121, a 13-pixel box and spacing 4, the caption ends at 104 when the box is at
  // the right, and starts at 17 when it is at the left.
  if (side == taLeftJustify) text.right = R.right - bw - FSpacing;
  else text.left = box.right + FSpacing;
  // DrawText centres only single lines by itself, so the wrapped height is measured in a separate
  // rectangle and the offset computed from it.
  TRect measure{text.left, R.top, text.right, R.top};
  DrawCaption(measure, format | DT_CALCRECT);
  const int th = measure.bottom - measure.top;
  int dy = FLayout == tlBottom ? Height() - th : FLayout == tlCenter ? (Height() - th) / 2 : 0;
  OffsetRect(&text, 0, dy);
  DrawCaption(text, format);
  FFadeAnimator->EndPaint(true);
}

void TQzCheckBox::AdjustBounds() {
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading) || !FAutoSize) return;
  // A screen context allows measuring before the control has a window. The canvas must let go of
  // it before it is released.
  HDC dc = GetDC(nullptr);
  Canvas()->SetHandle(dc);
  TRect size{};
  GetBoxRect(size, true);
  const int bw = size.right, bh = size.bottom;
  // With WordWrap the present width is the wrapping limit; without it, measuring widens the
  // rectangle to the text.
  TRect t{0, 0, Width() - bw - FSpacing, Height()};
  DrawCaption(t, (FWordWrap ? DT_WORDBREAK : 0) | DT_CALCRECT | DT_EXPANDTABS);
  const int tw = t.right - t.left + 1, th = t.bottom - t.top + 2;
  Canvas()->SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  // A caption of 60 x 13 beside a 13-pixel box with spacing 4 gives 13 + 4 + 61 = 78 wide and
  // max(15, 13) = 15 high. Left and Top stay put.
  SetBounds(Left(), Top(), bw + FSpacing + tw, std::max(th, bh));
}

// Messages reach the handlers through these entries, so a new handler needs one too. CMSkinChanged
// comes from the base class.
RW_REGISTER(TQzCheckBox) {
  PublishWinControlProps(b);
  b.prop(L"SkinName", &TQzCheckBox::SkinName, &TQzCheckBox::SetSkinName).stored(&TQzCheckBox::IsSkinNameStored);
  b.prop(L"AutoSize", &TQzCheckBox::AutoSize, &TQzCheckBox::SetAutoSize).def();
  b.prop(L"Alignment", &TQzCheckBox::Alignment, &TQzCheckBox::SetAlignment).def();
  b.prop(L"Caption", &TQzCheckBox::Caption, &TQzCheckBox::SetCaption);
  b.prop(L"Spacing", &TQzCheckBox::Spacing, &TQzCheckBox::SetSpacing).def();
  b.prop(L"Layout", &TQzCheckBox::Layout, &TQzCheckBox::SetLayout).def();
  b.prop(L"Checked", &TQzCheckBox::Checked, &TQzCheckBox::SetChecked).def();
  b.prop(L"Shadow", &TQzCheckBox::Shadow, &TQzCheckBox::SetShadow).def();
  b.prop(L"Transparent", &TQzCheckBox::Transparent, &TQzCheckBox::SetTransparent).def();
  b.prop(L"WordWrap", &TQzCheckBox::WordWrap, &TQzCheckBox::SetWordWrap).def();
  b.prop(L"Action", &TQzCheckBox::Action, &TQzCheckBox::SetAction);
  b.message(CN_KEYDOWN, &TQzCheckBox::CNKeyDown2);
  b.message(CN_KEYUP, &TQzCheckBox::CNKeyUp2);
  b.message(CM_DIALOGCHAR, &TQzCheckBox::CMDialogChar2);
  b.message(CN_COMMAND, &TQzCheckBox::CNCommand);
  b.message(WM_SETFOCUS, &TQzCheckBox::WMSetFocus2);
  b.message(WM_KILLFOCUS, &TQzCheckBox::WMKillFocus2);
  b.message(WM_UPDATEUISTATE, &TQzCheckBox::WMUpdateUIState);
  b.message(WM_ERASEBKGND, &TQzCheckBox::WMEraseBkgnd2);
  b.message(CM_MOUSEENTER, &TQzCheckBox::CMMouseEnter2);
  b.message(CM_MOUSELEAVE, &TQzCheckBox::CMMouseLeave2);
  b.message(CM_ENABLEDCHANGED, &TQzCheckBox::CMEnabledChanged3);
  b.message(CM_FONTCHANGED, &TQzCheckBox::CMFontChanged2);
  b.message(CM_TEXTCHANGED, &TQzCheckBox::CMTextChanged2);
  b.message(CM_SYSCOLORCHANGE, &TQzCheckBox::CMSysColorChange);
  b.message(CM_SKINCHANGED, &TQzCheckBox::CMSkinChanged);
}

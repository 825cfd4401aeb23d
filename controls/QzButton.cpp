/*
 * Runs a push button whose face and glyph are drawn from skin parts, with the themed system button
 * as the face when no skin state is found. Mouse, key and focus messages change two flags,
 * FPressed and FActive, and ask for a redraw; Paint then works out the look from those flags, the
 * mouse position and the focus. Clicks from the mouse, the keyboard and the dialog keys meet in
 * Click, which hands the modal result to the form first. Code run by a click or a focus change can
 * destroy the button, so those handlers ask a TControlWatch before touching a field again.
 */
#include "QzButton.h"

#include "BmpUtils.h"
#include "ControlLook.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "stdctrls.h"
#include "themes.h"

// ---------------------------------------------------------------------------------------
// Construction and lifetime.
void TQzCustomButton::Init(TComponent* AOwner) {
  // The skin holder and the glyph are bound to this control before the skin name is set, and
  // ResolveSkin comes last because it needs that name.
  inherited::Init(AOwner);
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  FSkin.Init(this);
  FGlyph.Init(this, Bind(this, &TQzCustomButton::GlyphChanged));
  FSkin.SetSkinName(L"Button");
  ResolveSkin();
}

void TQzCustomButton::GlyphChanged(TObject*) { Invalidate(); }

// The helpers were set up with a pointer to this control, so they go before the inherited part.
// FFade is still null when the button was never painted.
void TQzCustomButton::Destroy() {
  FFade.reset();
  FSkin.Done();
  FGlyph.Done();
  inherited::Destroy();
}

// Resolves again once the stored properties are in: ResolveSkin also looks at Transparent, which
// may arrive after SkinName.
void TQzCustomButton::Loaded() {
  inherited::Loaded();
  ResolveSkin();
  ResolveGlyphSkin();
}

// The designer keeps the inherited double-click style; at run time it is removed, so quick clicks
// arrive as separate WM_LBUTTONDOWN messages and each goes through MouseDown.
void TQzCustomButton::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.WindowClass.style |= CS_PARENTDC;
  // A fast second click is a second press, not a double click.
  if (!ComponentState().Contains(csDesigning)) Params.WindowClass.style &= ~UINT(CS_DBLCLKS);
}

void TQzCustomButton::CreateWnd() {
  inherited::CreateWnd();
  // Needs the new handle, so it follows the inherited call. It sets the window's cue state from
  // the last kind of input; GetTextFlags and Paint read that state for the accelerator underline
  // and the focus rectangle.
  SendMessageW(FHandle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

// ---------------------------------------------------------------------------------------
// Properties.
void TQzCustomButton::SetDownOffset(bool Value) {
  if (Value == FDownOffset) return;
  FDownOffset = Value;
  Invalidate();
}

void TQzCustomButton::SetLayout(TQzButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TQzCustomButton::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TQzCustomButton::SetVerticalAlignment(TVerticalAlignment Value) {
  if (Value == FVerticalAlignment) return;
  FVerticalAlignment = Value;
  Invalidate();
}

void TQzCustomButton::SetSpacing(int Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Invalidate();
}

void TQzCustomButton::SetMargin(int Value) {
  if (Value == FMargin) return;
  FMargin = Value;
  Invalidate();
}

// An equal value is not skipped. The form is sent CM_FOCUSCHANGED with its present active control
// so that the buttons settle FActive anew; before the window exists only the flag is stored.
void TQzCustomButton::SetDefault(bool Value) {
  FDefault = Value;
  if (HandleAllocated())
    if (auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this)))
      form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  Invalidate();
}

void TQzCustomButton::SetSkinName(const UnicodeString& Value) {
  FSkin.SetSkinName(Value);
  ResolveSkin();
}

void TQzCustomButton::SetGlyphSkinName(const UnicodeString& Value) {
  FGlyph.Skin.SetSkinName(Value);
  ResolveGlyphSkin();
}

// ---------------------------------------------------------------------------------------
// Skin.
void TQzCustomButton::ResolveSkin() {
  // Only turns buffering on: with no part, or on an opaque button, DoubleBuffered stays as it was.
  ResolveSkinPartOf(FSkin, this);
  if (FSkin.HasPart() && Transparent()) SetDoubleBuffered(true);
}

void TQzCustomButton::ResolveGlyphSkin() {
  // The part must be found before it can be applied to the control, so this order matters.
  FGlyph.Skin.ResolvePart();
  FGlyph.Skin.ApplyToControl(this);
  Invalidate();
}

// Tells whether a hot or pressed change can alter the picture. The face without a skin part does
// react; skin parts do so only with more than one state. A face with one state and a glyph with
// four needs the redraw, one state in each does not. A disabled button never does.
bool TQzCustomButton::NeedsHotRedraw() const {
  return Enabled() && (!FSkin.HasPart() || TSkinItemPart::GetStateCount(FSkin.Part) > 1 ||
                       TSkinItemPart::GetStateCount(FGlyph.Skin.Part) > 1);
}

// The flag is stored even when no redraw follows, because Paint reads it later. The equality test
// also absorbs the auto-repeat of a held space key.
void TQzCustomButton::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  if (NeedsHotRedraw()) Invalidate();
}

// ---------------------------------------------------------------------------------------
// Drawing.
int TQzCustomButton::GetTextFlags() {
  // Both tables are indexed by the enum values, so their order must follow the enums: value 2
  // gives DT_CENTER in one and DT_VCENTER in the other.
  static const int horz[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  static const int vert[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
  int flags = horz[FAlignment] | vert[FVerticalAlignment] | DT_EXPANDTABS;
  // The handle is tested first so that a button without a window is not asked for its cue state.
  if (HandleAllocated() && !AccelCuesVisible(FHandle)) flags |= DT_HIDEPREFIX;
  return flags;
}

// Measures or draws, depending on Flags: with DT_CALCRECT the call only resizes Rect. Paint uses
// it for both passes with otherwise equal flags, so the measured size matches the drawn text.
void TQzCustomButton::DrawCaption(TRect& Rect, int Flags) {
  UnicodeString text = Caption();
  TCanvas* c = Canvas();
  // DrawTextW works on the raw DC, past the canvas, so the font and brush have to be selected into
  // it beforehand.
  c->RequiredState({csHandleValid, csFontValid, csBrushValid});
  DrawTextW(c->Handle(), text.c_str(), int(text.size()), &Rect, UINT(Flags));
}

// An assigned graphic wins over the glyph skin; the skin part is looked at only when there is
// none.
void TQzCustomButton::DrawGlyph(int X, int Y, bool Hot, bool Focused, bool Down) {
  TCanvas* c = Canvas();
  if (TGraphic* g = FGlyph.Graphic()) {
    // Icons and metafiles take the ordinary Draw even when the button is disabled; other graphics
    // then go through DrawGraphicOnCanvas.
    const bool plain = dynamic_cast<TIcon*>(g) || dynamic_cast<TMetafile*>(g);
    if (!Enabled() && !plain) DrawGraphicOnCanvas(c, g, Bounds(X, Y, g->Width(), g->Height()));
    else c->Draw(X, Y, g);
    return;
  }
  TSkinItemState* st = SelectPartState(FGlyph.Skin.Part, Enabled(), Hot, Down, Focused);
  // Set before the null test, so the holder also learns when there is no state to show.
  FGlyph.Skin.SetState(st, true);
  if (!st) return;
  ApplySkinFont(st->Font.get(), c->Font());
  DrawSkinStateAt(st, c, X, Y, FGlyph.Skin.Animator->FrameIndex());
}

void TQzCustomButton::Paint() {
  // Created at the first paint; until then the handlers that stop the fade pass a null pointer.
  if (!FFade) FFade.reset(Create<TControlSkinFadeAnimator>(this, true));
  const bool hot = MouseInClient();
  const bool focused = Focused();
  // The fade must know the new state before BeginPaint, which decides whether this call has to
  // draw the button itself. When it does, EndPaint closes the pair at the end.
  FFade->SetStateEx(Enabled(), hot, FPressed, focused);
  const TRect client = ClientRect();
  TCanvas* c = Canvas();
  if (!FFade->BeginPaint(c, client)) return;  // a blended fade frame was drawn

  // The offset is 1 only while the mouse is inside, the button is pressed and DownOffset is on;
  // otherwise the content stays put.
  const int offset = hot && FPressed && FDownOffset ? 1 : 0;
  // Starts from the control's own font on each paint, so what a skin state changed last time does
  // not carry over.
  c->SetFont(Font());
  const bool down = hot && FPressed;
  // A default button takes the focused skin state even without the focus. The themed face below
  // gets the two facts separately.
  TSkinItemState* st = SelectPartState(FSkin.Part, Enabled(), hot, down, focused || FDefault);
  FSkin.SetState(st, true);
  if (st) {
    ApplySkinFont(st->Font.get(), c->Font());
    DrawSkinState(st, c, client, FSkin.Animator->FrameIndex());
    if (ComponentState().Contains(csDesigning) && st->IsEmpty()) DrawDesignOutline(this, c);
  } else {
    DrawThemedPushButton(this, c->Handle(), client, Enabled(), hot, down, focused, FDefault, true);
    if (!Enabled()) c->Font()->SetColor(clGrayText);
  }

  const int flags = GetTextFlags();
  SIZE text{0, 0};
  // Measured after the skin font is applied, since that font can change the size. An empty caption
  // keeps 0 by 0.
  if (!Caption().empty()) {
    TRect r = client;
    DrawCaption(r, flags | DT_CALCRECT);
    text = SIZE{r.right - r.left, r.bottom - r.top};
  }
  const SIZE glyph = GetGlyphSize();
  // Spacing counts only between two things: with a caption but a glyph of width 0 it is 0, and the
  // caption is placed as if alone.
  const int spacing = !Caption().empty() && glyph.cx != 0 && glyph.cy != 0 ? FSpacing : 0;
  int gx = 0, gy = 0, tx = 0, ty = 0;
  // Fills in the top-left corners of glyph and text. The text rectangle below has exactly the
  // measured size, so the placing is done here and not by the vertical text flags.
  CalcButtonLayout(FLayout, FAlignment, FVerticalAlignment, Width(), Height(), glyph.cx, glyph.cy, text.cx, text.cy,
                   offset, FMargin, spacing, gx, gy, tx, ty);
  DrawGlyph(gx, gy, hot, focused || FDefault, down);

  c->Brush()->SetStyle(bsClear);
  TRect tr = Bounds(tx, ty, text.cx, text.cy);
  DrawCaption(tr, flags);

  // Drawn last, over face and content, and inset by 3 on each side: at the initial size of 75 by
  // 25 it runs from (3, 3) to (72, 22).
  if (focused && FocusCuesVisible(FHandle))
    DrawFocusRectOnCanvas(c, Rect(3, 3, client.right - 3, client.bottom - 3));
  FFade->EndPaint(true);
}

// ---------------------------------------------------------------------------------------
// Mouse and keys.
void TQzCustomButton::Click() {
  // The form gets its modal result before the inherited click runs, so code called by that click
  // can still replace it.
  TControlWatch watch(this);
  if (auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this))) form->SetModalResult(FModalResult);
  if (watch.Alive()) inherited::Click();
}

// The watch is asked twice, because both the inherited handler and SetFocus can run code that
// destroys the button. Other mouse buttons get only the inherited handling.
void TQzCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!watch.Alive() || Button != mbLeft) return;
  if (CanFocus()) SetFocus();
  if (!watch.Alive()) return;
  FActive = true;
  SetPressed(true);
}

// The press is released after the inherited handler, so FPressed is still set while the click
// runs.
void TQzCustomButton::WMLButtonUp(TWMMouse& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);  // clicks when released inside
  if (watch.Alive()) SetPressed(false);
}

void TQzCustomButton::CNKeyDown(TWMKey& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && Message.CharCode == VK_SPACE) SetPressed(true);
}

// Space clicks when it is released, not when it goes down; CNKeyDown only shows the press. The
// press ends after the click, if the button still exists.
void TQzCustomButton::CNKeyUp(TWMKey& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive() || Message.CharCode != VK_SPACE) return;
  Click();
  if (watch.Alive()) SetPressed(false);
}

void TQzCustomButton::CNCommand(TWMCommand& Message) {
  if (Message.NotifyCode == BN_CLICKED) Click();
}

// Enter clicks the active button, or the default one unless another button of this class has the
// focus. With the focus in an edit field the default button takes Enter; with it on a second
// skinned button that one does. Escape needs FCancel. With Shift, Ctrl or Alt held, or when the
// button cannot take the focus, the key goes on to the inherited handler.
void TQzCustomButton::CMDialogKey(TWMKey& Message) {
  const bool modifiers = (KeyDataToShiftState(Message.KeyData) * TShiftState{ssShift, ssCtrl, ssAlt}).Bits() != 0 ||
                         GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
  // A default button leaves Enter to another skinned button that has the focus.
  TWinControl* focused = FocusedControl();
  const bool otherButton = focused && focused != this && dynamic_cast<TQzCustomButton*>(focused);
  const bool enter = Message.CharCode == VK_RETURN && (FActive || (FDefault && !otherButton));
  const bool escape = Message.CharCode == VK_ESCAPE && FCancel;
  if ((enter || escape) && !modifiers && CanFocus()) {
    TControlWatch watch(this);
    Click();
    if (watch.Alive()) Invalidate();
    // Result 1 claims the key. Only Message is touched here, because the click may have destroyed
    // the button.
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

void TQzCustomButton::CMDialogChar(TWMKey& Message) {
  if (IsAccel(Message.CharCode, Caption()) && CanFocus()) {
    Click();
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

// Moves FActive between buttons of this class. When the focus goes from one to another, the first
// drops the flag and the second gains it. A sender of another kind changes nothing here, and
// WMKillFocus clears the flag instead.
void TQzCustomButton::CMFocusChanged(TCMFocusChanged& Message) {
  if (dynamic_cast<TQzCustomButton*>(Message.Sender)) {
    const bool active = Message.Sender == this;
    if (active != FActive) {
      FActive = active;
      Invalidate();
    }
  }
  RW_INHERITED(Message);
}

void TQzCustomButton::WMSetFocus(TWMSetFocus& Message) {
  if (Enabled()) FActive = true;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // Asked again after the inherited handler, which may have moved the focus on.
  if (watch.Alive() && Focused()) Invalidate();
}

void TQzCustomButton::WMKillFocus(TWMKillFocus& Message) {
  FActive = false;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && !Focused()) Repaint();
}

// ---------------------------------------------------------------------------------------
// State changes.
void TQzCustomButton::CMEnabledChanged(TMessage& Message) {
  // SetPressed does not redraw a disabled button, so the Invalidate at the end has to show the
  // change.
  if (!Enabled()) {
    FActive = false;
    SetPressed(false);
  }
  RW_INHERITED(Message);
  TSkinFadeAnimator::Stop(FFade.get());
  Invalidate();
}

void TQzCustomButton::CMTextChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // While the fade blends, Paint returns before it draws the caption, so the fade is stopped to
  // let the new text show.
  TSkinFadeAnimator::Stop(FFade.get());
  Invalidate();
}

void TQzCustomButton::CMMouseEnter(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  if (NeedsHotRedraw()) Invalidate();
}

void TQzCustomButton::CMMouseLeave(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  // Leaving drops the press, and coming back with the mouse button held does not restore it. The
  // field is set directly because the redraw test follows anyway.
  FPressed = false;
  if (NeedsHotRedraw()) Invalidate();
}

void TQzCustomButton::WMUpdateUIState(TMessage& Message) {
  RW_INHERITED(Message);
  // The low word holds the action; only setting or clearing a cue changes what is drawn, so
  // UIS_INITIALIZE causes no redraw.
  const WORD action = LOWORD(Message.WParam);
  if (action == UIS_SET || action == UIS_CLEAR) Invalidate();
}

void TQzCustomButton::CMSkinChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // The skin names stay as they are; only the parts behind them are looked up again.
  ResolveSkin();
  ResolveGlyphSkin();
}

void TQzCustomButton::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  // Three cases: the themed face skips the erase, an opaque button takes the inherited one, and a
  // transparent button gets its parent's background painted in. Result 1 tells the system that the
  // erase is done.
  if (!FSkin.HasPart() && ThemeServices()->ThemesEnabled()) {
    Message.Result = 1;  // the themed face paints its own background
    return;
  }
  if (!Transparent()) {
    RW_INHERITED(Message);
    return;
  }
  // The buffered paint sends its memory DC in both parameters; the window's own erase is
  // covered by the buffer.
  if (!DoubleBuffered() || reinterpret_cast<LPARAM>(Message.DC) == Message.Unused)
    PaintParentBackground(this, Message.DC);
  Message.Result = 1;
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TQzCustomButton) {
  // CNCommand never passes its message on. The dialog key, dialog character and erase handlers
  // pass theirs on only when they do not deal with it themselves; the others always call the
  // inherited handler.
  b.message(WM_LBUTTONUP, &TQzCustomButton::WMLButtonUp);
  b.message(CN_KEYDOWN, &TQzCustomButton::CNKeyDown);
  b.message(CN_KEYUP, &TQzCustomButton::CNKeyUp);
  b.message(CN_COMMAND, &TQzCustomButton::CNCommand);
  b.message(CM_DIALOGKEY, &TQzCustomButton::CMDialogKey);
  b.message(CM_DIALOGCHAR, &TQzCustomButton::CMDialogChar);
  b.message(CM_FOCUSCHANGED, &TQzCustomButton::CMFocusChanged);
  b.message(WM_SETFOCUS, &TQzCustomButton::WMSetFocus);
  b.message(WM_KILLFOCUS, &TQzCustomButton::WMKillFocus);
  b.message(CM_ENABLEDCHANGED, &TQzCustomButton::CMEnabledChanged);
  b.message(CM_TEXTCHANGED, &TQzCustomButton::CMTextChanged);
  b.message(CM_MOUSEENTER, &TQzCustomButton::CMMouseEnter);
  b.message(CM_MOUSELEAVE, &TQzCustomButton::CMMouseLeave);
  b.message(WM_UPDATEUISTATE, &TQzCustomButton::WMUpdateUIState);
  b.message(CM_SKINCHANGED, &TQzCustomButton::CMSkinChanged);
  b.message(WM_ERASEBKGND, &TQzCustomButton::WMEraseBkgnd);
}

RW_REGISTER(TQzButton) {
  b.prop(L"SkinName", &TQzButton::SkinName, &TQzButton::SetSkinName).stored(&TQzButton::IsSkinNameStored);
  b.prop(L"GlyphSkinName", &TQzButton::GlyphSkinName, &TQzButton::SetGlyphSkinName);
  // ResolveSkin can turn this on by itself, so the value may differ from the default given here
  // without anyone having set it.
  b.prop(L"DoubleBuffered", &TQzButton::DoubleBuffered, &TQzButton::SetDoubleBuffered).def(false);
  b.prop(L"Action", &TQzButton::Action, &TQzButton::SetAction);
  b.prop(L"Align", &TQzButton::Align, &TQzButton::SetAlign).def();
  b.prop(L"Anchors", &TQzButton::Anchors, &TQzButton::SetAnchors);
  b.prop(L"Alignment", &TQzButton::Alignment, &TQzButton::SetAlignment).def();
  b.prop(L"Caption", &TQzButton::Caption, &TQzButton::SetCaption);
  b.prop(L"Cancel", &TQzButton::Cancel, &TQzButton::SetCancel).def();
  b.prop(L"Default", &TQzButton::Default, &TQzButton::SetDefault).def();
  b.prop(L"ModalResult", &TQzButton::ModalResult, &TQzButton::SetModalResult).def();
  b.prop(L"DragCursor", &TQzButton::DragCursor, &TQzButton::SetDragCursor).type(TCursorTypeInfo()).def();
  b.prop(L"DragKind", &TQzButton::DragKind, &TQzButton::SetDragKind).def();
  b.prop(L"DragMode", &TQzButton::DragMode, &TQzButton::SetDragMode).def();
  b.prop(L"Enabled", &TQzButton::Enabled, &TQzButton::SetEnabled).def();
  b.prop(L"Font", &TQzButton::Font, &TQzButton::SetFont);
  b.prop(L"ParentFont", &TQzButton::ParentFont, &TQzButton::SetParentFont).def();
  b.prop(L"ParentShowHint", &TQzButton::ParentShowHint, &TQzButton::SetParentShowHint).def();
  b.prop(L"ShowHint", &TQzButton::ShowHint, &TQzButton::SetShowHint);
  b.prop(L"TabOrder", &TQzButton::TabOrder, &TQzButton::SetTabOrder);
  b.prop(L"TabStop", &TQzButton::TabStop, &TQzButton::SetTabStop).def();
  b.prop(L"Visible", &TQzButton::Visible, &TQzButton::SetVisible).def();
  b.prop(L"Glyph", &TQzButton::Glyph, &TQzButton::SetGlyph);
  b.prop(L"Layout", &TQzButton::Layout, &TQzButton::SetLayout).def();
  b.prop(L"DownOffset", &TQzButton::DownOffset, &TQzButton::SetDownOffset).def();
  b.prop(L"Transparent", &TQzButton::Transparent, &TQzButton::SetTransparent).def(false);
  b.prop(L"Margin", &TQzButton::Margin, &TQzButton::SetMargin).def();
  b.prop(L"Spacing", &TQzButton::Spacing, &TQzButton::SetSpacing).def();
  b.prop(L"VerticalAlignment", &TQzButton::VerticalAlignment, &TQzButton::SetVerticalAlignment).def();
  // Events are plain members, so the same member pointer serves for reading and writing.
  b.prop(L"OnClick", &TQzButton::OnClick, &TQzButton::OnClick);
  b.prop(L"OnContextPopup", &TQzButton::OnContextPopup, &TQzButton::OnContextPopup);
  b.prop(L"OnDragDrop", &TQzButton::OnDragDrop, &TQzButton::OnDragDrop);
  b.prop(L"OnDragOver", &TQzButton::OnDragOver, &TQzButton::OnDragOver);
  b.prop(L"OnEndDock", &TQzButton::OnEndDock, &TQzButton::OnEndDock);
  b.prop(L"OnEndDrag", &TQzButton::OnEndDrag, &TQzButton::OnEndDrag);
  b.prop(L"OnEnter", &TQzButton::OnEnter, &TQzButton::OnEnter);
  b.prop(L"OnExit", &TQzButton::OnExit, &TQzButton::OnExit);
  b.prop(L"OnKeyDown", &TQzButton::OnKeyDown, &TQzButton::OnKeyDown);
  b.prop(L"OnKeyPress", &TQzButton::OnKeyPress, &TQzButton::OnKeyPress);
  b.prop(L"OnKeyUp", &TQzButton::OnKeyUp, &TQzButton::OnKeyUp);
  b.prop(L"OnMouseActivate", &TQzButton::OnMouseActivate, &TQzButton::OnMouseActivate);
  b.prop(L"OnMouseDown", &TQzButton::OnMouseDown, &TQzButton::OnMouseDown);
  b.prop(L"OnMouseEnter", &TQzButton::OnMouseEnter, &TQzButton::OnMouseEnter);
  b.prop(L"OnMouseLeave", &TQzButton::OnMouseLeave, &TQzButton::OnMouseLeave);
  b.prop(L"OnMouseMove", &TQzButton::OnMouseMove, &TQzButton::OnMouseMove);
  b.prop(L"OnMouseUp", &TQzButton::OnMouseUp, &TQzButton::OnMouseUp);
  b.prop(L"OnStartDock", &TQzButton::OnStartDock, &TQzButton::OnStartDock);
  b.prop(L"OnStartDrag", &TQzButton::OnStartDrag, &TQzButton::OnStartDrag);
}

/*
 * Two window-less skinned buttons share this code: a small one that its owner embeds as a
 * sub-component and can auto-repeat clicks, and a full one with glyph, caption and group
 * behaviour. Mouse and control messages change hot, pressed and down fields, whose setters request
 * a repaint. Paint then picks the matching skin state, draws it or a fallback frame, measures the
 * caption, lays it out and draws it. Skin parts are looked up by name and looked up again on a
 * skin change, since a reload frees the old ones. Handlers that may free the button are guarded by
 * TControlWatch.
 */
#include "QzSkinButton.h"

#include "BmpUtils.h"
#include "ControlLook.h"
#include "ControlProps.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "stdctrls.h"

namespace {

// Turns the alignment properties into DrawText flags. The two tables are indexed by the enum
// values, so their order must follow TAlignment (left, right, centre) and TVerticalAlignment (top,
// bottom, centre). Centred both ways without wrapping gives DT_CENTER | DT_VCENTER |
// DT_EXPANDTABS.
int ButtonTextFlags(bool WordWrap, TAlignment Alignment, TVerticalAlignment VerticalAlignment) {
  static const int horz[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  static const int vert[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
  return (WordWrap ? DT_WORDBREAK : 0) | horz[Alignment] | vert[VerticalAlignment] | DT_EXPANDTABS;
}

// Drops the last word of Text (everything from its last space or tab), or its last
// character when it has no space, never leaving half a surrogate pair behind.
void CutLastWord(UnicodeString& Text) {
  // Each call shortens a non-empty text, which is what ends the fitting loop in
  // DrawSkinButtonCaption. "Open file now" becomes "Open file", then "Open", then "Ope". With a
  // trailing space only that space goes, and a text whose sole space comes first becomes empty.
  const size_t cut = Text.find_last_of(L" \t");
  if (cut != UnicodeString::npos) Text.erase(cut);
  else if (!Text.empty()) Text.pop_back();
  // A character outside the basic plane takes two units. pop_back removes the low one, so a high
  // one left at the end has to go as well.
  if (!Text.empty() && IS_HIGH_SURROGATE(Text.back())) Text.pop_back();
}

}  // namespace

// Used in two passes: with DT_CALCRECT it only measures and Rect becomes the text's size, without
// it the text is drawn into Rect. Text is taken by value, so shortening it here leaves the
// button's caption alone. Both passes must get the same WordWrap and alignment flags, or the drawn
// text will not match the measured box.
void DrawSkinButtonCaption(TCanvas* Canvas, UnicodeString Text, bool WordWrap, TRect& Rect, int Flags) {
  // A clear brush makes the canvas draw text without filling its background, so the skin already
  // painted beneath stays visible.
  Canvas->Brush()->SetStyle(bsClear);
  // Text with nothing visible in it, empty or a lone prefix mark, is measured as a space, so that
  // it still yields the height of a line.
  if ((Flags & DT_CALCRECT) && (Text.empty() || Text == L"&")) Text += L' ';
  Flags &= ~DT_EXPANDTABS;
  // The raw GDI calls below bypass the canvas, so its font and brush must be selected into the
  // device context first. Otherwise the text would be measured and drawn with whatever was
  // selected before.
  Canvas->RequiredState({csHandleValid, csFontValid, csBrushValid});
  HDC dc = Canvas->Handle();
  if (WordWrap) {
    const int height = Rect.bottom - Rect.top;
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Drops words from the end until the wrapped text fits the height. With a height of 40 and
    // lines of 16, three lines measure 48 and words are cut until two lines, 32, remain. Text no
    // taller than a single line is kept even if the button is lower than that, so a very flat
    // button still shows something.
    while (!Text.empty()) {
      // Measuring changes the rectangle, so each round works on a fresh copy and Rect keeps its
      // full width for the next one.
      TRect r = Rect;
      DrawTextW(dc, Text.c_str(), int(Text.size()), &r, UINT(Flags | DT_CALCRECT));
      const int measured = r.bottom - r.top;
      if (measured <= height || measured <= tm.tmHeight) break;
      CutLastWord(Text);
    }
  }
  DrawTextW(dc, Text.c_str(), int(Text.size()), &Rect, UINT(Flags));
}

namespace {

}  // namespace

// =======================================================================================
// TAssociateSkinButton
void TAssociateSkinButton::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Without mouse capture, moves and the release go to whatever lies under the pointer once it
  // leaves the button. That is why CMMouseLeave has to stop the repeat itself and cannot wait for
  // MouseUp.
  FControlStyle >> csCaptureMouse;
  // The button is streamed as part of the component that owns it, not as a separate component of
  // the form.
  SetSubComponent(true);
  SetInline(true);
  SetBounds(Left(), Top(), 16, 16);
  FSkin.Init(this);
}

// The timer goes first so that no tick can reach a half-destroyed button. It was created without
// an owner, so nothing else frees it. The animator and the skin binding follow while the control
// itself is still whole.
void TAssociateSkinButton::Destroy() {
  FreeAndNil(FRepeatTimer);
  FFade.reset();
  FSkin.Done();
  inherited::Destroy();
}

// Builds the path from the class name and not from Name. With an owner whose path is Edit1 the
// result is Edit1.TAssociateSkinButton, and with no owner, or one with an empty path, it is the
// class name alone.
UnicodeString TAssociateSkinButton::GetNamePath() {
  UnicodeString path = ClassName();
  if (Owner()) {
    UnicodeString owner = Owner()->GetNamePath();
    if (!owner.empty()) path = owner + L"." + path;
  }
  return path;
}

void TAssociateSkinButton::Assign(TPersistent* Source) {
  // A source of another class is left to the inherited Assign, which decides whether it can be
  // copied.
  auto* s = dynamic_cast<TAssociateSkinButton*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  SetBoundsRect(s->BoundsRect());
  SetHint(s->Hint());
  SetCaption(s->Caption());
  SetEnabled(s->Enabled());
  SetVisible(s->Visible());
  // Hot and pressed are written straight to the fields, as the single Invalidate at the end covers
  // all that is copied here.
  FHot = s->FHot;
  FPressed = s->FPressed;
  OnClick = s->OnClick;
  OnDblClick = s->OnDblClick;
  OnContextPopup = s->OnContextPopup;
  OnMouseDown = s->OnMouseDown;
  OnMouseUp = s->OnMouseUp;
  OnMouseEnter = s->OnMouseEnter;
  OnMouseLeave = s->OnMouseLeave;
  OnMouseMove = s->OnMouseMove;
  OnResize = s->OnResize;
  OnMouseActivate = s->OnMouseActivate;
  // The binding to this button and its frame animator stay; the skin choice is copied.
  FSkin.AssignChoice(s->FSkin);
  FFrameKind = s->FFrameKind;
  FThemedFrame = s->FThemedFrame;
  Invalidate();
}

void TAssociateSkinButton::SetSkinName(const UnicodeString& Value) {
  FSkin.SetSkinName(Value);
  ResolveSkin();
}

void TAssociateSkinButton::ResolveSkin() {
  FSkin.ResolvePart();
  FSkin.ApplyToControl(this);
  Invalidate();
}

void TAssociateSkinButton::SetFrameKind(uint8_t Value) {
  // Paint uses the value as an index into its table of six caption glyphs, so anything above 5
  // must be refused here. 0 means no glyph.
  if (Value > 5 || Value == FFrameKind) return;
  FFrameKind = Value;
  Invalidate();
}

void TAssociateSkinButton::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TAssociateSkinButton::SetVerticalAlignment(TVerticalAlignment Value) {
  if (Value == FVerticalAlignment) return;
  FVerticalAlignment = Value;
  Invalidate();
}

void TAssociateSkinButton::SetMargin(int Value) {
  if (Value == FMargin) return;
  FMargin = Value;
  Invalidate();
}

void TAssociateSkinButton::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  Invalidate();
}

void TAssociateSkinButton::SetThemedFrame(bool Value) {
  if (Value == FThemedFrame) return;
  FThemedFrame = Value;
  Invalidate();
}

void TAssociateSkinButton::SetHot(bool Value) {
  if (Value == FHot) return;
  FHot = Value;
  Invalidate();
}

void TAssociateSkinButton::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  Invalidate();
}

// The timer is only disabled, not freed, so the next press can use it again. Calling this before
// any repeat has started does nothing.
void TAssociateSkinButton::StopRepeat() {
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

// Draws in layers: the skin state, or the fallback frames when no state is found, then the
// caption, then whatever OnPaint adds. The fade animator brackets all of it. It is created on the
// first paint and must be told the current state before BeginPaint.
void TAssociateSkinButton::Paint() {
  const TRect r = ClientRect();
  if (!FFade) FFade.reset(Create<TControlSkinFadeAnimator>(this, true));
  FFade->SetStateEx(Enabled(), FHot, FPressed, false);
  TCanvas* c = Canvas();
  // When BeginPaint returns false nothing is drawn here, and EndPaint must not be called either.
  if (!FFade->BeginPaint(c, r)) return;
  // The control's own font is put on the canvas first, so a skin state's font is applied on top of
  // it and does not linger from an earlier paint.
  c->SetFont(Font());
  TSkinItemState* st = SelectPartState(FSkin.Part, Enabled(), FHot, FPressed, false);
  FSkin.SetState(st, true);
  if (st) {
    ApplySkinFont(st->Font.get(), c->Font());
    DrawSkinState(st, c, r, FSkin.Animator->FrameIndex());
  } else {
    if (FThemedFrame) DrawThemedPushButton(this, c->Handle(), r, Enabled(), FHot, FPressed, false, false, true);
    if (FFrameKind != 0) {
      static const UINT glyphs[] = {0, DFCS_CAPTIONCLOSE, DFCS_CAPTIONHELP, DFCS_CAPTIONMAX, DFCS_CAPTIONMIN,
                                    DFCS_CAPTIONRESTORE};
      // Only one state is passed on, in the order disabled, pressed, hot. A disabled button looks
      // inactive even if the pointer is still over it.
      const UINT state = !Enabled() ? DFCS_INACTIVE : FPressed ? DFCS_PUSHED : FHot ? DFCS_HOT : 0;
      RECT fr = r;
      DrawFrameControl(c->Handle(), &fr, DFC_CAPTION, glyphs[FFrameKind] | state | DFCS_TRANSPARENT | DFCS_FLAT);
    }
  }
  const int flags = ButtonTextFlags(FWordWrap, FAlignment, FVerticalAlignment);
  TRect tr = r;
  // Measuring pass: tr goes in as the whole client area and comes back as the caption's size.
  DrawSkinButtonCaption(c, Caption(), FWordWrap, tr, flags | DT_CALCRECT);
  const int tw = tr.right - tr.left, th = tr.bottom - tr.top;
  int gx = 0, gy = 0, tx = 0, ty = 0;
  // There is no glyph here, so its size and the spacing are 0 and only tx and ty matter. While
  // pressed, the layout also gets FDownOffset.
  CalcButtonLayout(blGlyphLeft, FAlignment, FVerticalAlignment, Width(), Height(), 0, 0, tw, th,
                   FPressed ? FDownOffset : 0, FMargin, 0, gx, gy, tx, ty);
  tr = Bounds(tx, ty, tw, th);
  DrawSkinButtonCaption(c, Caption(), FWordWrap, tr, flags);
  // An OnPaint handler may free the button. FFade belongs to the button, so it is touched
  // afterwards only if the button still exists.
  TControlWatch watch(this);
  if (OnPaint) OnPaint(this);
  if (watch.Alive()) FFade->EndPaint(true);
}

void TAssociateSkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The inherited call runs the user's OnMouseDown, which may free this button. The watch is set
  // up before it and checked before any member is used.
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  SetPressed(true);
  if (!FRepeatClk) return;
  if (!FRepeatTimer) {
    FRepeatTimer = Create<TQzTimer>(nullptr);
    // The timer is kept off until its handler and interval are set. It is created only when a
    // repeating button is first pressed.
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetOnTimer(Bind(this, &TAssociateSkinButton::RepeatTimerTick));
  }
  // The first repeat waits for the system's double-click time, so a normal short click does not
  // repeat. The interval is set on every press because the previous repeat left it at 50.
  FRepeatTimer->SetInterval(GetDoubleClickTime());
  FRepeatTimer->SetEnabled(true);
}

// After the first wait the rate rises to one click each 50 ms. With a double-click time of 500 the
// clicks come at about 500, 550 and 600 ms after the press. Click is last, so no member is used
// after the user's handler has run.
void TAssociateSkinButton::RepeatTimerTick(TObject*) {
  FRepeatTimer->SetInterval(50);
  Click();
}

void TAssociateSkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  StopRepeat();
  SetPressed(false);
}

void TAssociateSkinButton::CMMouseEnter(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  SetHot(true);
}

void TAssociateSkinButton::CMMouseLeave(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  SetHot(false);
  StopRepeat();
}

// A reload frees the parts the button points to; it takes its part from the new skin.
void TAssociateSkinButton::CMSkinChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // A button without a skin name has no part to look up and keeps its fallback look.
  if (!FSkin.SkinName.empty()) ResolveSkin();
}

RW_REGISTER(TAssociateSkinButton) {
  b.prop(L"Alignment", &TAssociateSkinButton::Alignment, &TAssociateSkinButton::SetAlignment).def();
  b.prop(L"VerticalAlignment", &TAssociateSkinButton::VerticalAlignment,
         &TAssociateSkinButton::SetVerticalAlignment)
      .def();
  b.prop(L"WordWrap", &TAssociateSkinButton::WordWrap, &TAssociateSkinButton::SetWordWrap).def();
  b.prop(L"DownOffset", &TAssociateSkinButton::DownOffset, &TAssociateSkinButton::SetDownOffset).def();
  b.prop(L"Margin", &TAssociateSkinButton::Margin, &TAssociateSkinButton::SetMargin).def();
  b.prop(L"RepeatClk", &TAssociateSkinButton::RepeatClk, &TAssociateSkinButton::SetRepeatClk).def();
  b.prop(L"Align", &TAssociateSkinButton::Align, &TAssociateSkinButton::SetAlign).def();
  b.prop(L"Anchors", &TAssociateSkinButton::Anchors, &TAssociateSkinButton::SetAnchors);
  b.prop(L"Caption", &TAssociateSkinButton::Caption, &TAssociateSkinButton::SetCaption);
  b.prop(L"Enabled", &TAssociateSkinButton::Enabled, &TAssociateSkinButton::SetEnabled).def();
  b.prop(L"Font", &TAssociateSkinButton::Font, &TAssociateSkinButton::SetFont);
  b.prop(L"ParentFont", &TAssociateSkinButton::ParentFont, &TAssociateSkinButton::SetParentFont).def();
  b.prop(L"ParentShowHint", &TAssociateSkinButton::ParentShowHint, &TAssociateSkinButton::SetParentShowHint)
      .def();
  b.prop(L"ShowHint", &TAssociateSkinButton::ShowHint, &TAssociateSkinButton::SetShowHint);
  b.prop(L"Visible", &TAssociateSkinButton::Visible, &TAssociateSkinButton::SetVisible).def();
  b.prop(L"ThemedFrame", &TAssociateSkinButton::ThemedFrame, &TAssociateSkinButton::SetThemedFrame);
  b.prop(L"SkinName", &TAssociateSkinButton::SkinName, &TAssociateSkinButton::SetSkinName);
  b.prop(L"OnClick", &TAssociateSkinButton::OnClick, &TAssociateSkinButton::OnClick);
  b.prop(L"OnContextPopup", &TAssociateSkinButton::OnContextPopup, &TAssociateSkinButton::OnContextPopup);
  b.prop(L"OnDragDrop", &TAssociateSkinButton::OnDragDrop, &TAssociateSkinButton::OnDragDrop);
  b.prop(L"OnDragOver", &TAssociateSkinButton::OnDragOver, &TAssociateSkinButton::OnDragOver);
  b.prop(L"OnEndDock", &TAssociateSkinButton::OnEndDock, &TAssociateSkinButton::OnEndDock);
  b.prop(L"OnEndDrag", &TAssociateSkinButton::OnEndDrag, &TAssociateSkinButton::OnEndDrag);
  b.prop(L"OnMouseActivate", &TAssociateSkinButton::OnMouseActivate, &TAssociateSkinButton::OnMouseActivate);
  b.prop(L"OnMouseDown", &TAssociateSkinButton::OnMouseDown, &TAssociateSkinButton::OnMouseDown);
  b.prop(L"OnMouseEnter", &TAssociateSkinButton::OnMouseEnter, &TAssociateSkinButton::OnMouseEnter);
  b.prop(L"OnMouseLeave", &TAssociateSkinButton::OnMouseLeave, &TAssociateSkinButton::OnMouseLeave);
  b.prop(L"OnMouseMove", &TAssociateSkinButton::OnMouseMove, &TAssociateSkinButton::OnMouseMove);
  b.prop(L"OnMouseUp", &TAssociateSkinButton::OnMouseUp, &TAssociateSkinButton::OnMouseUp);
  b.prop(L"OnPaint", &TAssociateSkinButton::OnPaint, &TAssociateSkinButton::OnPaint);
  // The handlers are reached through these entries only, so a new message handler needs a line
  // here to be called.
  b.message(CM_MOUSEENTER, &TAssociateSkinButton::CMMouseEnter);
  b.message(CM_MOUSELEAVE, &TAssociateSkinButton::CMMouseLeave);
  b.message(CM_SKINCHANGED, &TAssociateSkinButton::CMSkinChanged);
}

// =======================================================================================
// TQzSkinButton
void TQzSkinButton::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // No click events from the layer (MouseUp clicks), no double clicks, no caption from the name.
  FControlStyle = TControlStyle{csCaptureMouse};
  SetBounds(Left(), Top(), 75, 25);
  SetColor(clBtnFace);
  FSkin.Init(this);
  // GlyphChanged is the callback given to the glyph holder, so a changed glyph leads to a repaint.
  FGlyph.Init(this, Bind(this, &TQzSkinButton::GlyphChanged));
}

void TQzSkinButton::GlyphChanged(TObject*) { Invalidate(); }

void TQzSkinButton::Destroy() {
  FFade.reset();
  FSkin.Done();
  FGlyph.Done();
  inherited::Destroy();
}

// While a form is being read, properties arrive one by one. Both skins are resolved again once all
// are in, so that a part's fill mode has the last word over streamed values.
void TQzSkinButton::Loaded() {
  inherited::Loaded();
  ResolveSkin();
  ResolveGlyphSkin();
}

void TQzSkinButton::Click() { inherited::Click(); }

// ---------------------------------------------------------------------------------------
// Skin.
void TQzSkinButton::SetSkinName(const UnicodeString& Value) {
  FSkin.SetSkinName(Value);
  ResolveSkin();
}

void TQzSkinButton::SetGlyphSkinName(const UnicodeString& Value) {
  FGlyph.Skin.SetSkinName(Value);
  ResolveGlyphSkin();
}

// Takes the background part from the current skin and derives how it is drawn. FillMode 1 draws it
// at its own size and 2 stretches it, while other values leave FStretchSkin as it was.
// Transparency is then recomputed, replacing a value assigned to Transparent earlier.
void TQzSkinButton::ResolveSkin() {
  FSkin.ResolvePart();
  if (TSkinItemPart* p = FSkin.Part) {
    FSkin.ApplyToControl(this);
    if (p->FillMode == 1) FStretchSkin = false;
    else if (p->FillMode == 2) FStretchSkin = true;
  }
  // The button counts as opaque only when a non-transparent part is stretched over all of it.
  // Without a part, or with one centred at its own size, areas remain where the parent must show
  // through.
  const bool transparent = !FSkin.Part || TSkinItemPart::IsTransparent(FSkin.Part) || !FStretchSkin;
  // Setting the field to the opposite value first makes the next call see a change, so the control
  // style is brought in line even when the result equals the old setting.
  FTransparent = !transparent;  // SetTransparent acts on a change only
  SetTransparent(transparent);
  Invalidate();
}

void TQzSkinButton::ResolveGlyphSkin() {
  FGlyph.Skin.ResolvePart();
  if (TSkinItemPart* p = FGlyph.Skin.Part) {
    FGlyph.Skin.ApplyToControl(this);
    if (p->FillMode == 1) FStretch = false;
    else if (p->FillMode == 2) FStretch = true;
  }
  Invalidate();
}

void TQzSkinButton::CMSkinChanged(TMessage& Message) {
  RW_INHERITED(Message);
  ResolveSkin();
  ResolveGlyphSkin();
}

// ---------------------------------------------------------------------------------------
// Properties.
void TQzSkinButton::SetDown(bool Value) {
  if (Value == FDown) return;
  FDown = Value;
  SetButtonState(Value ? sbsExclusive : sbsUp);
  if (Value) BroadcastPress();
}

void TQzSkinButton::SetGroupIndex(int Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  // The broadcast goes out under the new index. A button that joins while down thus releases the
  // one already down there, and the group takes over its AllowAllUp.
  BroadcastPress();
}

void TQzSkinButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  BroadcastPress();
}

// Tells the parent's controls about this button's state. Groups exist only among controls of one
// parent, and index 0 means the button is in no group. Nothing is sent in that case or before a
// parent is set.
void TQzSkinButton::BroadcastPress() {
  if (FGroupIndex == 0 || !Parent()) return;
  TMessage m{};
  m.Msg = CM_BUTTONPRESSED;
  m.WParam = WPARAM(FGroupIndex);
  m.LParam = reinterpret_cast<LPARAM>(this);
  Parent()->Broadcast(&m);
}

// Receives the group broadcast, including the button's own. Other kinds of control can send this
// message too, so the sender's class is checked before its members are read.
void TQzSkinButton::CMButtonPressed(TMessage& Message) {
  if (Message.WParam != WPARAM(FGroupIndex)) return;
  auto* sender = dynamic_cast<TQzSkinButton*>(reinterpret_cast<TObject*>(Message.LParam));
  if (!sender || sender == this) return;
  if (sender->Down() && FDown) {
    // The fields are set directly here and below, not through SetDown or SetAllowAllUp, so a
    // receiver never answers with a broadcast of its own. The linked action is unchecked as well,
    // to keep it in step with the button.
    FDown = false;
    SetButtonState(sbsUp);
    if (auto* action = dynamic_cast<TCustomAction*>(Action())) action->SetChecked(false);
  }
  FAllowAllUp = sender->AllowAllUp();
}

void TQzSkinButton::SetLayout(TQzButtonLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TQzSkinButton::SetSpacing(int Value) {
  if (Value == FSpacing) return;
  FSpacing = Value;
  Invalidate();
}

void TQzSkinButton::SetTransparent(bool Value) {
  if (SetTransparentStyle(FTransparent, Value, FControlStyle)) Invalidate();
}

void TQzSkinButton::SetMargin(int Value) {
  // -1 is the lowest margin accepted. A value such as -2 is ignored and the old margin stays.
  if (Value < -1 || Value == FMargin) return;
  FMargin = Value;
  Invalidate();
}

void TQzSkinButton::SetVerticalAlignment(TVerticalAlignment Value) {
  if (Value == FVerticalAlignment) return;
  FVerticalAlignment = Value;
  Invalidate();
}

void TQzSkinButton::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TQzSkinButton::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  Invalidate();
}

void TQzSkinButton::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Invalidate();
}

void TQzSkinButton::SetThemedFrame(bool Value) {
  FThemedFrame = Value;
  // Paint considers the themed frame only when the background skin gives no state, so with a part
  // present no repaint is needed.
  if (!FSkin.HasPart()) Invalidate();
}

// ---------------------------------------------------------------------------------------
// Look.
bool TQzSkinButton::NeedsHotRedraw() const {
  return Enabled() && ((!FSkin.HasPart() && FThemedFrame) || TSkinItemPart::GetStateCount(FSkin.Part) > 1 ||
                       TSkinItemPart::GetStateCount(FGlyph.Skin.Part) > 1);
}

void TQzSkinButton::SetHot(bool Value) {
  if (Value == FHot) return;
  FHot = Value;
  if (NeedsHotRedraw()) Invalidate();
}

void TQzSkinButton::SetButtonState(TQzSkinButtonState Value) {
  if (Value == FButtonState) return;
  FButtonState = Value;
  if (NeedsHotRedraw()) Invalidate();
}

// An assigned graphic takes precedence over the glyph skin, which is used only when there is no
// graphic. A skin state's font is left on the canvas, so it also applies to the caption that Paint
// draws afterwards.
void TQzSkinButton::DrawGlyph(int X, int Y, bool Down) {
  TCanvas* c = Canvas();
  if (TGraphic* g = FGlyph.Graphic()) {
    if (dynamic_cast<TIcon*>(g) || dynamic_cast<TMetafile*>(g)) {
      if (TSkinItemState* st = SelectPartStateNoFocus(FGlyph.Skin.Part, Enabled(), FHot, Down))
        ApplySkinFont(st->Font.get(), c->Font());
      c->Draw(X, Y, g);
    } else if (!Enabled()) {
      DrawGraphicOnCanvas(c, g, Bounds(X, Y, g->Width(), g->Height()));
    } else {
      c->Draw(X, Y, g);
    }
    return;
  }
  TSkinItemState* st = SelectPartStateNoFocus(FGlyph.Skin.Part, Enabled(), FHot, Down);
  FGlyph.Skin.SetState(st, true);
  if (!st) return;
  ApplySkinFont(st->Font.get(), c->Font());
  DrawSkinStateAt(st, c, X, Y, FGlyph.Skin.Animator->FrameIndex());
}

void TQzSkinButton::Paint() {
  if (!FFade) FFade.reset(Create<TControlSkinFadeAnimator>(this, true));
  // Down covers both a press in progress and a button that stays down, so the two share one skin
  // state and the same caption offset.
  const bool down = FButtonState == sbsDown || FDown;
  FFade->SetStateEx(Enabled(), FHot, down, false);
  const TRect client = ClientRect();
  TCanvas* c = Canvas();
  if (!FFade->BeginPaint(c, client)) return;
  c->SetFont(Font());

  if (TSkinItemState* st = SelectPartStateNoFocus(FSkin.Part, Enabled(), FHot, down)) {
    FSkin.SetState(st, true);
    TRect target = client;
    if (!FStretchSkin) {
      const int w = st->GetWidth(), h = st->GetHeight();
      // At its own size the part is centred. A 40 by 16 state on a 75 by 25 button starts at 17,
      // 4. A state larger than the button gets a negative start and hangs over on both sides.
      target = Bounds((Width() - w) / 2, (Height() - h) / 2, w, h);
    }
    ApplySkinFont(st->Font.get(), c->Font());
    DrawSkinState(st, c, target, FSkin.Animator->FrameIndex());
  } else if (TSkinItemState* gs = SelectPartStateNoFocus(FGlyph.Skin.Part, Enabled(), FHot, down)) {
    ApplySkinFont(gs->Font.get(), c->Font());
  } else if (FThemedFrame) {
    DrawThemedPushButton(this, c->Handle(), client, Enabled(), FHot, down, false, false, true);
  }

  // Layout.
  const int offset = down ? FDownOffset : 0;
  const SIZE glyph = FGlyph.Size();
  const int flags = ButtonTextFlags(FWordWrap, FAlignment, FVerticalAlignment);
  const UnicodeString caption = Caption();
  SIZE text{0, 0};
  if (!caption.empty()) {
    TRect r = client;
    if (FWordWrap) {
      // A wrapping caption may use only the room beside or below the glyph. With a width of 75, a
      // 16-wide glyph at the left and a spacing of 4, the lines wrap at 55.
      if ((FLayout == blGlyphLeft || FLayout == blGlyphRight) && glyph.cx != 0) r.right -= glyph.cx + FSpacing;
      if ((FLayout == blGlyphTop || FLayout == blGlyphBottom) && glyph.cy != 0) r.bottom -= glyph.cy + FSpacing;
    }
    DrawSkinButtonCaption(c, caption, FWordWrap, r, flags | DT_CALCRECT);
    text = SIZE{r.right - r.left, r.bottom - r.top};
  }
  // Spacing separates glyph and caption, so it counts only when both are there. Otherwise the
  // single item would be placed off its alignment.
  const int spacing = !caption.empty() && glyph.cx != 0 && glyph.cy != 0 ? FSpacing : 0;
  int gx = 0, gy = 0, tx = 0, ty = 0;
  CalcButtonLayout(FLayout, FAlignment, FVerticalAlignment, Width(), Height(), glyph.cx, glyph.cy, text.cx, text.cy,
                   offset, FMargin, spacing, gx, gy, tx, ty);

  DrawGlyph(gx, gy, down);
  TRect tr = Bounds(tx, ty, text.cx, text.cy);
  DrawSkinButtonCaption(c, caption, FWordWrap, tr, flags);
  FFade->EndPaint(true);
}

// ---------------------------------------------------------------------------------------
// Mouse.
bool TQzSkinButton::IsInside(int X, int Y) { return X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight(); }

void TQzSkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  // Enabled is asked after the inherited call, since the user's handler may have disabled the
  // button as well as freed it.
  if (!watch.Alive() || Button != mbLeft || !Enabled()) return;
  if (!FDown) SetButtonState(sbsDown);
  // Marks a press that began on this button. MouseMove and MouseUp act only while it is set, so a
  // release after a press elsewhere never clicks.
  FDragging = true;
}

void TQzSkinButton::MouseMove(TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseMove(Shift, X, Y);
  if (!watch.Alive() || !FDragging) return;
  // The mouse is captured, so moves keep coming from outside the button. Dragging off shows it up
  // and dragging back shows it down again, while a button that is already down keeps its look
  // throughout.
  SetButtonState(FDown ? sbsExclusive : IsInside(X, Y) ? sbsDown : sbsUp);
}

void TQzSkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  const bool inside = IsInside(X, Y);
  if (!FDragging) return;
  // The press is closed before SetDown and Click, both of which can run code outside this class
  // that might feed mouse events back in.
  FDragging = false;
  if (FExclusive && FGroupIndex != 0) {
    if (inside) SetDown(true);  // a radio button: a down one stays down
    else if (FDown) SetButtonState(sbsExclusive);
  } else if (FExclusive && inside) {
    SetDown(!FDown);  // a check button
  } else {
    FDown = false;
    SetButtonState(sbsUp);
  }
  // Down is final by now, so an OnClick handler reads the new value. Click also comes last because
  // the handler may free the button.
  if (inside) Click();
}

// ---------------------------------------------------------------------------------------
// Messages.
void TQzSkinButton::CMMouseEnter(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  SetHot(true);
}

void TQzSkinButton::CMMouseLeave(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  SetHot(false);
}

void TQzSkinButton::CMEnabledChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // A running fade was made for the old enabled state, so it is stopped first. FFade is created by
  // the first Paint, so the pointer may still be null here.
  TSkinFadeAnimator::Stop(FFade.get());
  SetHot(false);
  if (!Enabled()) SetButtonState(sbsDisabled);
}

void TQzSkinButton::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // The caption is part of what a fade shows, so one begun with the old font is stopped before the
  // repaint. CMTextChanged does the same for the old text.
  TSkinFadeAnimator::Stop(FFade.get());
  Invalidate();
}

void TQzSkinButton::CMTextChanged(TMessage& Message) {
  RW_INHERITED(Message);
  TSkinFadeAnimator::Stop(FFade.get());
  Invalidate();
}

void TQzSkinButton::CMSysColorChange(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
}

void TQzSkinButton::CMDialogChar(TWMKey& Message) {
  // With a caption of "&Save" the key S clicks the button. The parent must be showing too, so that
  // a button on a hidden page does not react to the key.
  if (IsAccel(Message.CharCode, Caption()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
    Click();
    // A non-zero result reports the key as handled. It is written to the caller's message and not
    // to the button, which the click may have freed.
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

RW_REGISTER(TQzSkinButton) {
  b.prop(L"SkinName", &TQzSkinButton::SkinName, &TQzSkinButton::SetSkinName);
  b.prop(L"GlyphSkinName", &TQzSkinButton::GlyphSkinName, &TQzSkinButton::SetGlyphSkinName);
  b.prop(L"Alignment", &TQzSkinButton::Alignment, &TQzSkinButton::SetAlignment).def();
  b.prop(L"VerticalAlignment", &TQzSkinButton::VerticalAlignment, &TQzSkinButton::SetVerticalAlignment).def();
  b.prop(L"DownOffset", &TQzSkinButton::DownOffset, &TQzSkinButton::SetDownOffset).def();
  b.prop(L"Exclusive", &TQzSkinButton::Exclusive, &TQzSkinButton::SetExclusive).def();
  b.prop(L"Action", &TQzSkinButton::Action, &TQzSkinButton::SetAction);
  b.prop(L"Align", &TQzSkinButton::Align, &TQzSkinButton::SetAlign).def();
  b.prop(L"AllowAllUp", &TQzSkinButton::AllowAllUp, &TQzSkinButton::SetAllowAllUp).def();
  b.prop(L"Anchors", &TQzSkinButton::Anchors, &TQzSkinButton::SetAnchors);
  b.prop(L"GroupIndex", &TQzSkinButton::GroupIndex, &TQzSkinButton::SetGroupIndex).def();
  b.prop(L"Down", &TQzSkinButton::Down, &TQzSkinButton::SetDown).def();
  b.prop(L"Caption", &TQzSkinButton::Caption, &TQzSkinButton::SetCaption);
  b.prop(L"Enabled", &TQzSkinButton::Enabled, &TQzSkinButton::SetEnabled).def();
  b.prop(L"Font", &TQzSkinButton::Font, &TQzSkinButton::SetFont);
  b.prop(L"Layout", &TQzSkinButton::Layout, &TQzSkinButton::SetLayout).def();
  b.prop(L"Margin", &TQzSkinButton::Margin, &TQzSkinButton::SetMargin).def();
  b.prop(L"Glyph", &TQzSkinButton::Glyph, &TQzSkinButton::SetGlyph);
  b.prop(L"ParentFont", &TQzSkinButton::ParentFont, &TQzSkinButton::SetParentFont).def();
  b.prop(L"ParentShowHint", &TQzSkinButton::ParentShowHint, &TQzSkinButton::SetParentShowHint).def();
  b.prop(L"ShowHint", &TQzSkinButton::ShowHint, &TQzSkinButton::SetShowHint);
  b.prop(L"Spacing", &TQzSkinButton::Spacing, &TQzSkinButton::SetSpacing).def();
  b.prop(L"Transparent", &TQzSkinButton::Transparent, &TQzSkinButton::SetTransparent).def();
  b.prop(L"ThemedFrame", &TQzSkinButton::ThemedFrame, &TQzSkinButton::SetThemedFrame).def();
  b.prop(L"WordWrap", &TQzSkinButton::WordWrap, &TQzSkinButton::SetWordWrap).def();
  b.prop(L"Stretch", &TQzSkinButton::Stretch, &TQzSkinButton::SetStretch).def();
  b.prop(L"Visible", &TQzSkinButton::Visible, &TQzSkinButton::SetVisible).def();
  b.prop(L"OnClick", &TQzSkinButton::OnClick, &TQzSkinButton::OnClick);
  b.prop(L"OnDblClick", &TQzSkinButton::OnDblClick, &TQzSkinButton::OnDblClick);
  PublishMouseDragEvents(b);
  b.message(CM_BUTTONPRESSED, &TQzSkinButton::CMButtonPressed);
  b.message(CM_MOUSEENTER, &TQzSkinButton::CMMouseEnter);
  b.message(CM_MOUSELEAVE, &TQzSkinButton::CMMouseLeave);
  b.message(CM_ENABLEDCHANGED, &TQzSkinButton::CMEnabledChanged);
  b.message(CM_FONTCHANGED, &TQzSkinButton::CMFontChanged);
  b.message(CM_TEXTCHANGED, &TQzSkinButton::CMTextChanged);
  b.message(CM_SYSCOLORCHANGE, &TQzSkinButton::CMSysColorChange);
  b.message(CM_DIALOGCHAR, &TQzSkinButton::CMDialogChar);
  b.message(CM_SKINCHANGED, &TQzSkinButton::CMSkinChanged);
}

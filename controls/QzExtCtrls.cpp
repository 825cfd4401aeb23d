/*
 * Draws a label that can act as a hyperlink with a second text at its right end, and a picture
 * taken from state 0 of a skin part. In the label, mouse messages set FHot and FOverTrail, and
 * DoDrawText reads both to choose colours and underlines. DoDrawText also measures the trail text,
 * and MouseMove hit-tests against that size, so the trail reacts only once it has been measured.
 * Click then goes to the trail handler, to OnClick or to the shell. In the image, ResolveSkin
 * binds the part and derives size, fill flags and transparency from it, and Paint fits the state
 * into the rectangle from DestRect.
 */
#include "QzExtCtrls.h"

#include <algorithm>

#include "ControlProps.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"

// OpenLink calls through this pointer without a check, so it must not be set to null.
TQzShellExecuteProc QzLabelShellExecute = &WideShellExecute;

// =======================================================================================
// TQzLabel
void TQzLabel::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // With accelerators off, DoDrawText adds DT_NOPREFIX and an ampersand in a caption or trail is
  // drawn as it stands.
  SetShowAccelChar(false);
}

void TQzLabel::SetCaption(const UnicodeString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  SetText(Value);
}

// Keeps FCaption, which is what gets drawn and measured, in step when the text is changed by a
// route other than SetCaption.
void TQzLabel::CMTextChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  FCaption = GetText();
}

void TQzLabel::SetHyperLink(const UnicodeString& Value) {
  if (Value == FHyperLink) return;
  FHyperLink = Value;
  Invalidate();
}

void TQzLabel::SetIsHyperLink(bool Value) {
  if (Value == FIsHyperLink) return;
  FIsHyperLink = Value;
  SetCursor(Value ? crHandPoint : crDefault);
  Invalidate();
}

void TQzLabel::SetUnderLineType(THyperLinkUnderlineType Value) {
  if (Value == FUnderLineType) return;
  FUnderLineType = Value;
  if (FIsHyperLink) Invalidate();
}

void TQzLabel::SetActiveFontColor(TColor Value) {
  if (Value == FActiveFontColor) return;
  FActiveFontColor = Value;
  if (FHot) Invalidate();
}

void TQzLabel::SetInactiveFontColor(TColor Value) {
  if (Value == FInactiveFontColor) return;
  FInactiveFontColor = Value;
  if (!FHot) Invalidate();
}

void TQzLabel::SetTrailLabel(const UnicodeString& Value) {
  if (Value == FTrailLabel) return;
  FTrailLabel = Value;
  // The size is cleared here so that MouseMove stops finding a trail at once, without waiting for
  // the next draw.
  if (Value.empty()) FTrailSize = SIZE{0, 0};
  Invalidate();
  AdjustBounds();
}

void TQzLabel::SetTrailSpacing(int Value) {
  if (Value == FTrailSpacing) return;
  FTrailSpacing = Value;
  Invalidate();
  AdjustBounds();
}

void TQzLabel::CMMouseEnter2(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  // A message that names another control does not count as the mouse entering this label.
  if (Message.Control && Message.Control != this) return;
  FHot = true;
  if (FIsHyperLink) Invalidate();
}

void TQzLabel::CMMouseLeave2(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  if (Message.Control && Message.Control != this) return;
  FHot = false;
  // No MouseMove follows once the mouse has left, so the trail flag has to be dropped here or the
  // trail would stay highlighted.
  FOverTrail = false;
  if (FIsHyperLink) Invalidate();
}

void TQzLabel::MouseMove(TShiftState Shift, int X, int Y) {
  // The inherited call can run a handler that frees the label; no field may be touched after that.
  TControlWatch watch(this);
  inherited::MouseMove(Shift, X, Y);
  if (!watch.Alive()) return;
  TRect client = ClientRect();
  // The trail is taken to fill the right end of the client area, without the spacing. With a
  // client width of 110 and a trail 40 wide, x from 70 to 109 counts as over it.
  TRect trail{client.right - FTrailSize.cx, client.top, client.right, client.bottom};
  bool over = FTrailSize.cx > 0 && PtInRect(trail, TPoint{X, Y});
  if (over == FOverTrail) return;
  FOverTrail = over;
  Invalidate();
}

void TQzLabel::CMEnabledChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  AdjustBounds();
}

void TQzLabel::CMHintShow2(TCMHintShow& Message) {
  RW_INHERITED(Message);
  THintInfo* info = Message.HintInfo;
  if (info && info->HintControl == this && info->HintStr.empty()) {
    info->HintStr = FCaption;
    // Zero lets the hint appear, even if the inherited handler had turned it down for being empty.
    Message.Result = 0;
  }
}

// Over the trail with a handler set, only that handler runs: neither OnClick nor the link follows.
// Without a trail handler, a click there counts as a click on the caption.
void TQzLabel::Click() {
  if (OnTrailLabelClick && FOverTrail) {
    OnTrailLabelClick(this);
    return;
  }
  // Whether a handler was there before the click ran: one that frees the label or clears
  // itself must not make the click open the link as well.
  bool handled = bool(OnClick);
  TControlWatch watch(this);
  inherited::Click();
  if (!watch.Alive() || !FIsHyperLink || handled) return;
  if (!FHyperLink.empty()) OpenLink(FHyperLink);
  else if (!FCaption.empty()) OpenLink(FCaption);
}

bool TQzLabel::IsOpenableLink(const UnicodeString& Text) {
  static const wchar_t* const schemes[] = {L"http:", L"https:", L"mailto:"};
  for (const wchar_t* s : schemes) {
    size_t n = wcslen(s);
    if (Text.size() > n && _wcsnicmp(Text.c_str(), s, n) == 0) return true;
  }
  return false;
}

bool TQzLabel::OpenLink(const UnicodeString& Text) {
  if (!IsOpenableLink(Text)) return false;
  TCursor saved = ScreenCursor();
  SetScreenCursor(crHourGlass);
  // The destructor puts the old cursor back on return and also when the call throws.
  struct Restore {
    TCursor Cursor;
    ~Restore() { SetScreenCursor(Cursor); }
  } restore{saved};
  HINSTANCE r = QzLabelShellExecute(nullptr, L"open", Text, L"", L"", SW_SHOW);
  // ShellExecute reports success with a value above 32; smaller values are error codes.
  return reinterpret_cast<INT_PTR>(r) > 32;
}

// Changes the canvas font in place, so each text must call it before it is drawn. A disabled label
// or one that is no link keeps its plain font, and clNone keeps the colour already there. For a
// link the underline is also removed when not wanted, even if the label's own font has it.
void TQzLabel::ApplyLinkFont(TFont* AFont, bool Active) {
  if (!FIsHyperLink || !Enabled()) return;
  TColor color = Active ? FActiveFontColor : FInactiveFontColor;
  if (color != clNone) AFont->SetColor(color);
  TFontStyles style = AFont->Style();
  bool underline = FUnderLineType == hlAlways || (FUnderLineType == hlCover && Active);
  if (underline) style.Include(fsUnderline);
  else style.Exclude(fsUnderline);
  AFont->SetStyle(style);
}

// Serves both measuring (DT_CALCRECT) and painting, and the two must agree on the width. With a
// caption 60 wide, spacing 10 and a trail of 40, measuring returns a right edge of 110; painting
// takes 50 off again, draws the caption in 0 to 60 and the trail in 70 to 110.
void TQzLabel::DoDrawText(TRect& Rect, int Flags) {
  UnicodeString text = FCaption;
  const bool calc = (Flags & DT_CALCRECT) != 0;
  // An empty caption (or one holding only an accelerator mark) still measures one line.
  if (calc && (text.empty() || (ShowAccelChar() && text == L"&"))) text += L' ';
  if (!ShowAccelChar()) Flags |= DT_NOPREFIX;
  Flags = DrawTextBiDiModeFlags(Flags);
  TCanvas* c = Canvas();
  c->SetFont(Font());
  // Setting the label's font just before discards the link styling of the previous draw. Caption
  // and trail are never active together: over the trail only the trail is.
  ApplyLinkFont(c->Font(), FHot && !FOverTrail);
  c->RequiredState({csHandleValid, csFontValid});
  if (!FitEllipsis(text, Rect, Flags, std::max(ClientHeight(), c->Font()->Height()))) return;
  // Saved before DT_END_ELLIPSIS can be added, since only the caption gives way when space is
  // short.
  const int trailFlags = Flags;
  if (!FTrailLabel.empty()) {
    FTrailSize = c->TextExtent(FTrailLabel);
    if (!calc) {
      Rect.right -= FTrailSize.cx + FTrailSpacing;
      // The trail keeps its place; a caption too long for the rest ends in "...".
      if (EllipsisPosition() == epNone && c->TextWidth(text) > Rect.right - Rect.left) Flags |= DT_END_ELLIPSIS;
    }
  } else {
    FTrailSize = SIZE{0, 0};
  }
  DrawLabelText(text, Rect, Flags);
  if (FTrailLabel.empty()) return;
  ApplyLinkFont(c->Font(), FOverTrail);
  if (!calc) {
    TRect r{Rect.right + FTrailSpacing, Rect.top, Rect.right + FTrailSpacing + FTrailSize.cx, Rect.bottom};
    DrawLabelText(FTrailLabel, r, trailFlags);
  }
  Rect.right += FTrailSize.cx + FTrailSpacing;
}

RW_REGISTER(TQzLabel) {
  PublishControlProps(b);
  b.prop(L"AutoSize", &TQzLabel::AutoSize, &TQzLabel::SetAutoSize);
  b.prop(L"Caption", &TQzLabel::Caption, &TQzLabel::SetCaption);
  b.prop(L"TrailLabel", &TQzLabel::TrailLabel, &TQzLabel::SetTrailLabel);
  b.prop(L"TrailSpacing", &TQzLabel::TrailSpacing, &TQzLabel::SetTrailSpacing).def();
  b.prop(L"OnTrailLabelClick", &TQzLabel::OnTrailLabelClick, &TQzLabel::OnTrailLabelClick);
  b.prop(L"IsHyperLink", &TQzLabel::IsHyperLink, &TQzLabel::SetIsHyperLink).def();
  b.prop(L"UnderLineType", &TQzLabel::UnderLineType, &TQzLabel::SetUnderLineType).def();
  // HyperLink is stored only when it differs from the caption. A link loaded without it has an
  // empty HyperLink, and Click then opens the caption.
  b.prop(L"HyperLink", &TQzLabel::HyperLink, &TQzLabel::SetHyperLink).stored(&TQzLabel::IsHyperLinkStored);
  b.prop(L"ActiveFontColor", &TQzLabel::ActiveFontColor, &TQzLabel::SetActiveFontColor)
      .type(TColorTypeInfo())
      .def();
  b.prop(L"InactiveFontColor", &TQzLabel::InactiveFontColor, &TQzLabel::SetInactiveFontColor)
      .type(TColorTypeInfo())
      .def();
  b.message(CM_ENABLEDCHANGED, &TQzLabel::CMEnabledChanged2);
  b.message(CM_TEXTCHANGED, &TQzLabel::CMTextChanged2);
  b.message(CM_MOUSEENTER, &TQzLabel::CMMouseEnter2);
  b.message(CM_MOUSELEAVE, &TQzLabel::CMMouseLeave2);
  b.message(CM_HINTSHOW, &TQzLabel::CMHintShow2);
}

// =======================================================================================
// TQzSkinImage
void TQzSkinImage::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FSkin.Init(this);
  FCenter = true;
  FTransparent = true;
  ResolveSkin();
}

// The skin binding is released while the control still exists, before the inherited teardown.
void TQzSkinImage::Destroy() {
  FSkin.Done();
  inherited::Destroy();
}

void TQzSkinImage::SetSkinName(const UnicodeString& Value) {
  if (!FSkin.SetSkinName(Value)) return;
  FSkin.Part = nullptr;
  ResolveSkin();
  Invalidate();
}

// Runs at creation and on a new skin name, and the part's settings win: Stretch, Center and
// Transparent set earlier can be overwritten here.
void TQzSkinImage::ResolveSkin() {
  FSkin.ResolvePart();
  if (TSkinItemPart* part = FSkin.Part) {
    if (AutoSize()) {
      TSkinItemState* s = TSkinItemPart::GetPartState(part, 0);
      int w = s ? s->GetWidth() : 0, h = s ? s->GetHeight() : 0;
      // A state without a positive width or height leaves that dimension as it is, so the control
      // does not collapse.
      SetBounds(Left(), Top(), w > 0 ? w : Width(), h > 0 ? h : Height());
    }
    FSkin.ApplyToControl(this);
    switch (part->FillMode) {
      case 1: FStretch = false; break;
      case 2: FStretch = true; break;
      case 3:
        FCenter = true;
        FStretch = false;
        break;
      case 4: FTile = true; break;
      default: break;
    }
  }
  // Opaque only when a part is bound, is itself not transparent and is stretched. An opaque 16 x
  // 16 picture centred in a 100 x 100 control leaves a margin where the parent must show.
  SetTransparent(!FSkin.Part || TSkinItemPart::IsTransparent(FSkin.Part) || !FStretch);
  Invalidate();
}

void TQzSkinImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Invalidate();
}

void TQzSkinImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Invalidate();
}

void TQzSkinImage::SetProportional(bool Value) {
  if (Value == FProportional) return;
  FProportional = Value;
  Invalidate();
}

// There is no early return for an equal value, because csOpaque must be brought in line with the
// flag each time.
void TQzSkinImage::SetTransparent(bool Value) {
  FTransparent = Value;
  if (Value) FControlStyle >> csOpaque;
  else FControlStyle << csOpaque;
  Invalidate();
}

// Only the dimension that the alignment leaves free follows the picture: a 32 x 16 state aligned
// to the top sets the height to 16 and leaves the width. At design time an empty state changes
// nothing, so the control can still be seen and picked.
bool TQzSkinImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  TSkinItemState* s = TSkinItemPart::GetPartState(FSkin.Part, 0);
  if (!FSkin.Part) return false;
  int w = s ? s->GetWidth() : 0, h = s ? s->GetHeight() : 0;
  if (ComponentState().Contains(csDesigning) && (w <= 0 || h <= 0)) return true;
  if (Align() == alNone || Align() == alLeft || Align() == alRight) NewWidth = w;
  if (Align() == alNone || Align() == alTop || Align() == alBottom) NewHeight = h;
  return true;
}

TRect TQzSkinImage::DestRect(int W, int H) {
  const int cw = ClientWidth(), ch = ClientHeight();
  // Tiling needs the whole client area, and a state without extent cannot be fitted in proportion,
  // so both skip FitRect.
  if (FTile || W == 0 || H == 0) return Rect(0, 0, cw, ch);
  return FitRect(Rect(0, 0, cw, ch), W, H, FStretch, FProportional, FCenter);
}

void TQzSkinImage::Paint() {
  TSkinItemState* state = TSkinItemPart::GetPartState(FSkin.Part, 0);
  // The state is handed over before the animator's frame index is read for drawing.
  FSkin.SetState(state, true);
  if (state)
    DrawSkinState(state, Canvas(), DestRect(state->GetWidth(), state->GetHeight()), FSkin.Animator->FrameIndex());
  else
    DrawDesignOutline(this, Canvas());
}

RW_REGISTER(TQzSkinImage) {
  PublishControlProps(b);
  b.prop(L"SkinName", &TQzSkinImage::SkinName, &TQzSkinImage::SetSkinName);
  b.prop(L"AutoSize", &TQzSkinImage::AutoSize, &TQzSkinImage::SetAutoSize);
  b.prop(L"Proportional", &TQzSkinImage::Proportional, &TQzSkinImage::SetProportional).def();
  b.prop(L"Stretch", &TQzSkinImage::Stretch, &TQzSkinImage::SetStretch).def();
  b.prop(L"Center", &TQzSkinImage::Center, &TQzSkinImage::SetCenter).def();
  b.prop(L"Transparent", &TQzSkinImage::Transparent, &TQzSkinImage::SetTransparent).def();
  b.prop(L"OnMouseWheel", &TQzSkinImage::OnMouseWheel, &TQzSkinImage::OnMouseWheel);
  b.prop(L"OnMouseWheelDown", &TQzSkinImage::OnMouseWheelDown, &TQzSkinImage::OnMouseWheelDown);
  b.prop(L"OnMouseWheelUp", &TQzSkinImage::OnMouseWheelUp, &TQzSkinImage::OnMouseWheelUp);
  b.prop(L"OnResize", &TQzSkinImage::OnResize, &TQzSkinImage::OnResize);
  b.message(CM_SKINCHANGED, &TQzSkinImage::CMSkinChanged);
}

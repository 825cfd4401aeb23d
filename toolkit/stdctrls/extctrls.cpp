/*
 * Paints a bevelled panel that can hold other controls and a picture control that places an image
 * inside its bounds. The panel's bevel and border widths are used twice, by AdjustClientRect to
 * place children and by Paint to draw the edges, so the two must count the same widths. In the
 * picture control, a new picture and each layout option go through PictureChanged, which may
 * resize the control, decides whether it counts as opaque and repaints it. Paint then takes its
 * target rectangle from FitRect, which depends on its arguments alone.
 */
#include "extctrls.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------
// TCustomPanel
void TCustomPanel::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable};
  SetBounds(0, 0, 185, 41);
  // Following the parent's colour is switched off so that the button-face colour below holds.
  FParentColor = false;
  FColor = clBtnFace;
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  // Both bits are cleared first, so FFullRepaint alone decides whether a resize redraws the whole
  // panel or just the newly exposed part.
  Params.WindowClass.style &= ~DWORD(CS_HREDRAW | CS_VREDRAW);
  if (FFullRepaint) Params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
  inherited::AdjustClientRect(Rect);
  // The inset matches what Paint draws: a border of 3 with two bevels of width 1 gives 5 on each
  // side. A bvSpace bevel counts too, though it draws no lines.
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  InflateRect(&Rect, -inset, -inset);
}

namespace {
// Draws Width nested one-pixel rings and leaves R as the area inside them, so calls can be
// chained. The bottom and right edges own the shared corners: in a 10 by 10 rectangle the top line
// covers x 0 to 8, and the pixel at x 9 takes the bottom colour.
void Frame3D(HDC DC, TRect& R, TColor TopColor, TColor BottomColor, int Width) {
  // The colour may be a system colour index, which GDI brushes do not understand, so it is
  // converted first.
  HBRUSH top = CreateSolidBrush(ColorToRGB(TopColor));
  HBRUSH bottom = CreateSolidBrush(ColorToRGB(BottomColor));
  for (int i = 0; i < Width; ++i) {
    RECT t{R.left, R.top, R.right - 1, R.top + 1}, l{R.left, R.top, R.left + 1, R.bottom - 1};
    RECT b{R.left, R.bottom - 1, R.right, R.bottom}, r{R.right - 1, R.top, R.right, R.bottom};
    FillRect(DC, &t, top);
    FillRect(DC, &l, top);
    FillRect(DC, &b, bottom);
    FillRect(DC, &r, bottom);
    InflateRect(&R, -1, -1);
  }
  // Brushes are created on each call and would pile up with every paint if not deleted.
  DeleteObject(top);
  DeleteObject(bottom);
}
}  // namespace

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  // Each edge drawn below shrinks this rectangle, so the order of the steps is the order from
  // outside to inside.
  TRect r = Rect(0, 0, Width(), Height());
  HDC dc = c->Handle();
  auto bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    if (Cut == bvSpace) {
      // Takes the same room as a drawn bevel, to agree with AdjustClientRect.
      InflateRect(&r, -FBevelWidth, -FBevelWidth);
      return;
    }
    bool raised = Cut == bvRaised;
    // Light comes from the top left: raised has the highlight there, lowered swaps the two
    // colours.
    Frame3D(dc, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, FBevelWidth);
  };
  bevel(FBevelOuter);
  // With the same colour on all sides this is a plain band in the panel's colour.
  if (FBorderWidth > 0) Frame3D(dc, r, Color(), Color(), FBorderWidth);
  bevel(FBevelInner);
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  UnicodeString text = GetText();
  if (!FShowCaption || text.empty()) return;
  c->SetFont(FFont);
  c->Brush()->SetStyle(bsClear);
  // DrawTextW goes straight to the device context, past the canvas, so the font must be selected
  // into it beforehand.
  c->RequiredState({csHandleValid, csFontValid});
  // Both tables are indexed by enum value, so their order must follow the enum declarations.
  // Bottom and centred vertical placement work only with DT_SINGLELINE, which is set below.
  static const int aligns[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  static const int valigns[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
  ::SetBkMode(c->Handle(), TRANSPARENT);
  DrawTextW(c->Handle(), text.c_str(), int(text.size()), &r,
            DT_EXPANDTABS | DT_SINGLELINE | aligns[FAlignment] | valigns[FVerticalAlignment]);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}
void TCustomPanel::SetVerticalAlignment(TVerticalAlignment Value) {
  FVerticalAlignment = Value;
  Invalidate();
}
void TCustomPanel::SetBevelInner(TBevelCut Value) {
  FBevelInner = Value;
  // The bevel takes space from the client area, so aligned children have to move as well as the
  // panel repaint.
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  FBevelOuter = Value;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int Value) {
  // A bevel is at least one pixel wide; bvNone is the way to have none.
  FBevelWidth = std::max(1, Value);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderWidth(int Value) {
  FBorderWidth = std::max(0, Value);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The border is an extended window style set in CreateParams, so the window has to be created
  // again.
  RecreateWnd();
}
void TCustomPanel::SetShowCaption(bool Value) {
  FShowCaption = Value;
  Invalidate();
}

// The caption is drawn by Paint, not by the window, so new text shows only after a repaint.
void TCustomPanel::CMTextChanged(TMessage&) { Invalidate(); }

RW_REGISTER(TCustomPanel) {
  b.prop(L"BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle);
  b.prop(L"VerticalAlignment", &TCustomPanel::VerticalAlignment, &TCustomPanel::SetVerticalAlignment);
  b.prop(L"FullRepaint", &TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint);
  b.prop(L"Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment);
  b.prop(L"BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner);
  b.prop(L"BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter);
  b.prop(L"BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth);
  b.prop(L"BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth);
  b.prop(L"ShowCaption", &TCustomPanel::ShowCaption, &TCustomPanel::SetShowCaption);
  b.message(CM_TEXTCHANGED, &TCustomPanel::CMTextChanged);
}

// ---------------------------------------------------------------------------------------
// TImage
void TImage::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csReplicatable;
  FPicture = Create<TPicture>();
  FPicture->SetOwnerObject(this);
  // From here on, changes the picture reports reach PictureChanged, which sets size and opacity.
  FPicture->OnChange = Bind(this, &TImage::PictureChanged);
  SetBounds(0, 0, 105, 105);
}

void TImage::Destroy() {
  FreeAndNil(FPicture);
  inherited::Destroy();
}

void TImage::PictureChanged(TObject*) {
  // An empty picture keeps the current bounds, otherwise the control would shrink to nothing. The
  // resize comes before the opacity test, which compares against the new size.
  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
    SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
  TGraphic* g = FPicture->Graphic();
  // An opaque control promises to paint its whole area. A picture smaller in either direction
  // cannot: 200 by 100 in the default 105 by 105 fails on height. Transparent, stretched and
  // centred pictures are left non-opaque without measuring.
  bool opaque = g && !g->Empty() && !FTransparent && !FStretch && !FCenter &&
                FPicture->Width() >= Width() && FPicture->Height() >= Height();
  if (opaque) FControlStyle << csOpaque;
  else FControlStyle >> csOpaque;
  Invalidate();
}

bool TImage::CanAutoSize(int& NewWidth, int& NewHeight) {
  // Without a picture size there is nothing to adapt to, and the outputs stay untouched.
  if (FPicture->Width() <= 0 || FPicture->Height() <= 0) return false;
  NewWidth = FPicture->Width();
  NewHeight = FPicture->Height();
  return true;
}

TRect FitRect(const TRect& Bounds, int Width, int Height, bool Stretch, bool Proportional, bool Center) {
  const int bw = Bounds.right - Bounds.left, bh = Bounds.bottom - Bounds.top;
  int w = Width, h = Height;
  // Proportional without Stretch only shrinks a picture that is too large; a smaller one keeps its
  // size.
  bool scale = Stretch || (Proportional && (Width > bw || Height > bh));
  if (scale) {
    // The size test avoids dividing by zero; an empty size is stretched to the full bounds
    // instead.
    if (Proportional && Width > 0 && Height > 0) {
      double q = double(Width) / double(Height);
      // The longer side is fitted first, then the other side if that overflows. For 200 by 100 in
      // 100 by 40, q is 2, so width 100 gives height 50, which is too tall; height 40 then gives
      // width 80.
      if (Width > Height) {
        w = bw;
        h = int(bw / q);
        if (h > bh) {
          h = bh;
          w = int(bh * q);
        }
      } else {
        h = bh;
        w = int(bh * q);
        if (w > bw) {
          w = bw;
          h = int(bw / q);
        }
      }
    } else {
      w = bw;
      h = bh;
    }
  }
  int dx = Bounds.left, dy = Bounds.top;
  if (Center) {
    // Half the spare room goes on each side: width 80 in 100 starts at 10. An unscaled picture
    // wider than the bounds gets a negative offset, so its middle shows: 200 in 100 starts at -50.
    dx += (bw - w) / 2;
    dy += (bh - h) / 2;
  }
  return Rect(dx, dy, dx + w, dy + h);
}

TRect TImage::DestRect() {
  return FitRect(Rect(0, 0, Width(), Height()), FPicture->Width(), FPicture->Height(), FStretch,
                 FProportional, FCenter);
}

void TImage::Paint() {
  TGraphic* g = FPicture->Graphic();
  // With nothing to draw, whatever lies behind the control stays visible.
  if (!g || g->Empty()) return;
  Canvas()->StretchDraw(DestRect(), g);
}

void TImage::SetCenter(bool Value) {
  FCenter = Value;
  // Layout options affect opacity as well as looks, so a plain Invalidate would leave csOpaque out
  // of date.
  PictureChanged(this);
}
void TImage::SetStretch(bool Value) {
  FStretch = Value;
  PictureChanged(this);
}
void TImage::SetProportional(bool Value) {
  FProportional = Value;
  PictureChanged(this);
}
void TImage::SetTransparent(bool Value) {
  FTransparent = Value;
  // The flag has to reach the graphic itself, which does the drawing; without one, just the field
  // is set.
  if (TGraphic* g = FPicture->Graphic()) g->SetTransparent(Value);
  PictureChanged(this);
}

RW_REGISTER(TImage) {
  b.prop(L"OnClick", &TImage::OnClick, &TImage::OnClick);
  b.prop(L"OnDblClick", &TImage::OnDblClick, &TImage::OnDblClick);
  b.prop(L"OnMouseDown", &TImage::OnMouseDown, &TImage::OnMouseDown);
  b.prop(L"OnMouseUp", &TImage::OnMouseUp, &TImage::OnMouseUp);
  b.prop(L"OnMouseMove", &TImage::OnMouseMove, &TImage::OnMouseMove);
  b.prop(L"AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
  b.prop(L"Picture", &TImage::Picture, &TImage::SetPicture);
  b.prop(L"Center", &TImage::Center, &TImage::SetCenter);
  b.prop(L"Stretch", &TImage::Stretch, &TImage::SetStretch);
  b.prop(L"Proportional", &TImage::Proportional, &TImage::SetProportional);
  b.prop(L"Transparent", &TImage::Transparent, &TImage::SetTransparent);
}

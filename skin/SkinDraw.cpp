/*
 * Turns a skin state into pixels on a device context: a shadow first if one is set, then either a
 * GDI shape or a bitmap slice stretched, centred or tiled by the part's fill mode. DrawSkinStateDC
 * does this work, and the canvas and position forms only prepare its arguments. Bitmap drawing
 * ends in DrawPicture, which adds the state's margins and mask colour. The cache keeps one
 * finished drawing and replays it while state, bitmap and size stay the same. Regions are built
 * from data kept in the state, and progress bars are two clipped drawings of the whole bar that
 * meet at the fill position.
 */
#include "SkinDraw.h"

#include <cmath>

#include "SkinLoaders.h"

namespace {

// Halves go to the even neighbour.
int HalfEven(int Twice) {
  // Takes the doubled value, so no fraction is needed: 5 gives 2, 7 gives 4 and -7 gives -4. The
  // negation makes both signs truncate toward zero, which the odd cases below build on.
  const int q = Twice >= 0 ? Twice / 2 : -((-Twice) / 2);
  if (Twice % 2 == 0) return q;
  // Twice = 2q + 1 (or 2q - 1): the even one of q and q + 1 (or q - 1).
  if (Twice > 0) return (q % 2 == 0) ? q : q + 1;
  return (q % 2 == 0) ? q : q - 1;
}

// Floor makes the fraction d non-negative for negative values too: 2.5 gives 2, 3.5 gives 4, and
// -2.5 has floor -3 with d 0.5, so it gives -2.
int RoundHalfEven(double V) {
  const double f = std::floor(V);
  const double d = V - f;
  if (d > 0.5) return static_cast<int>(f) + 1;
  if (d < 0.5) return static_cast<int>(f);
  const int i = static_cast<int>(f);
  return (i % 2 == 0) ? i : i + 1;
}

TSkinSliceMargins SliceMargins(const TBorderMargins* M) {
  return M ? TSkinSliceMargins{M->Left, M->Right, M->Top, M->Bottom} : TSkinSliceMargins{};
}

// A state without a part, or whose part ignores transparency, counts as mode 0; the state cache
// relies on this to tell opaque states from transparent ones.
int TransparencyOf(TSkinItemState* S) {
  TSkinItemPart* p = S->Part;
  if (!p || p->IgnoreTransparency) return 0;
  return p->TransparentMode;
}

COLORREF MaskColorOf(TSkinItemState* S) {
  return S->Part ? ColorToRGB(S->Part->TransparentColor) : 0;
}

int PenStyleOf(TPenStyle S) {
  switch (S) {
    case psDash: return PS_DASH;
    case psDot: return PS_DOT;
    case psDashDot: return PS_DASHDOT;
    case psDashDotDot: return PS_DASHDOTDOT;
    case psClear: return PS_NULL;
    case psInsideFrame: return PS_INSIDEFRAME;
    default: return PS_SOLID;
  }
}

// Pen and brush of a shape, selected for the drawing and deleted afterwards on every path.
class TShapeTools {
public:
  // A ShadowColor other than clNone replaces both the pen and the brush colour, so a shadow has
  // the same outline and fill pattern as its shape but a single colour. Outside a shadow pass, a
  // pen colour of clNone is drawn black.
  TShapeTools(HDC DC, TSkinItemState* S, TColor ShadowColor) : FDC(DC) {
    const bool shadow = ShadowColor != clNone;
    if (S->Pen->IsSet()) {
      const TColor c = shadow ? ShadowColor : (S->Pen->Color == clNone ? clBlack : S->Pen->Color);
      FPen = CreatePen(PenStyleOf(S->Pen->Style), S->Pen->Width, ColorToRGB(c));
    }
    if (S->Brush->IsSet()) {
      const COLORREF c = ColorToRGB(shadow ? ShadowColor : S->Brush->Color);
      if (S->Brush->Style == bsSolid)
        FBrush = CreateSolidBrush(c);
      else if (S->Brush->Style != bsClear)
        FBrush = CreateHatchBrush(static_cast<int>(S->Brush->Style) - 2, c);
    }
    ClearBrush = !S->Brush->IsSet() || S->Brush->Style == bsClear;
    // With no pen or brush of its own the shape gets the stock null object; otherwise Rectangle,
    // RoundRect and Ellipse would use whatever the caller had left selected in the DC.
    FOldPen = SelectObject(DC, FPen ? static_cast<HGDIOBJ>(FPen) : GetStockObject(NULL_PEN));
    FOldBrush = SelectObject(DC, FBrush ? static_cast<HGDIOBJ>(FBrush) : GetStockObject(NULL_BRUSH));
  }
  ~TShapeTools() {
    // The old objects go back first, because GDI does not properly delete a pen or brush that is
    // still selected into a DC.
    SelectObject(FDC, FOldPen);
    SelectObject(FDC, FOldBrush);
    if (FPen) DeleteObject(FPen);
    if (FBrush) DeleteObject(FBrush);
  }
  TShapeTools(const TShapeTools&) = delete;
  TShapeTools& operator=(const TShapeTools&) = delete;
  HBRUSH Brush() const { return FBrush; }
  bool ClearBrush = true;

private:
  HDC FDC;
  HPEN FPen = nullptr;
  HBRUSH FBrush = nullptr;
  HGDIOBJ FOldPen = nullptr;
  HGDIOBJ FOldBrush = nullptr;
};

// LineTo leaves out its end point, so callers pass an end one pixel past the last one they want
// painted.
void Line(HDC DC, int X1, int Y1, int X2, int Y2) {
  MoveToEx(DC, X1, Y1, nullptr);
  LineTo(DC, X2, Y2);
}

// Kind 1 to 5, or the box of an image state in a shadow pass.
void DrawShape(TSkinItemState* S, HDC DC, const RECT& R, bool ExtendRight, bool ExtendBottom, TColor ShadowColor) {
  TShapeTools tools(DC, S, ShadowColor);
  // Rectangle, RoundRect and Ellipse stop one pixel short of the right and bottom coordinates they
  // are given; the extension adds that pixel back on the sides where it is asked for.
  const int er = ExtendRight ? 1 : 0, eb = ExtendBottom ? 1 : 0;
  switch (S->Kind) {
    case 0:
    case 1:
      if (S->Frames->All()) {
        Rectangle(DC, R.left, R.top, R.right + er, R.bottom + eb);
      } else {
        // With some sides missing, Rectangle cannot be used, so the fill and each side are drawn
        // separately. For R = (0, 0, 10, 5) the left side runs from y 4 to -1 and paints rows 4 to
        // 0, and the right side paints the same rows at x 9.
        if (!tools.ClearBrush && tools.Brush()) FillRect(DC, &R, tools.Brush());
        if (S->Frames->Left) Line(DC, R.left, R.bottom - 1, R.left, R.top - 1);
        if (S->Frames->Top) Line(DC, R.left, R.top, R.right, R.top);
        if (S->Frames->Right) Line(DC, R.right - 1, R.top, R.right - 1, R.bottom);
        if (S->Frames->Bottom) Line(DC, R.right - 1, R.bottom - 1, R.left - 1, R.bottom - 1);
      }
      break;
    case 2:
      // The corner ellipse takes its size from the state's own rectangle, not from R, so the
      // rounding stays the same when the shape is drawn larger.
      RoundRect(DC, R.left, R.top, R.right + er, R.bottom + eb, S->Right - S->Left, S->Bottom - S->Top);
      break;
    case 3:
      Ellipse(DC, R.left, R.top, R.right + er, R.bottom + eb);
      break;
    case 4:
      Line(DC, R.left, R.top, R.right, R.top);
      break;
    case 5:
      Line(DC, R.left, R.top, R.left, R.bottom);
      break;
    default:
      break;
  }
}

// Draws the shape once, moved by DX and DY in the shadow colour. ExtendRight and ExtendBottom are
// results: the caller draws the shape itself with the values of the last pass. A shadow moved
// right by 2 turns the right extension off, and one moved left or not at all turns it on.
void ShadowPass(TSkinItemState* S, HDC DC, const RECT& Rect, int DX, int DY, TColor Color, bool& ExtendRight,
                bool& ExtendBottom) {
  RECT r = Rect;
  OffsetRect(&r, DX, DY);
  ExtendRight = DX <= 0;
  ExtendBottom = DY <= 0;
  // The clip region travels with the shadow, so the shadow is cut at the same place as the shape
  // would be, and is then moved back for the drawing that follows.
  OffsetClipRgn(DC, DX, DY);
  // DrawShape reads clNone as "not a shadow", so an unset shadow colour has to become a real one
  // here.
  DrawShape(S, DC, r, ExtendRight, ExtendBottom, Color == clNone ? clBlack : Color);
  OffsetClipRgn(DC, -DX, -DY);
}

bool DrawPicture(TSkinItemState* S, HDC DC, const RECT& Dest, TBitmap* Bmp, const RECT& Src, int Mode, uint8_t SlicePart,
                 const RECT* ClipRect) {
  return SkinDrawSliced(DC, Dest, Bmp, Src, SliceMargins(S->Margins.get()), SliceMargins(S->DestMargins.get()), Mode,
                        MaskColorOf(S), SlicePart, ClipRect);
}

}  // namespace

// True means that a picture was drawn. Shape states answer false although they are drawn, so the
// result cannot be read as a plain failure flag.
bool DrawSkinStateDC(TSkinItemState* State, HDC DC, const RECT& Rect, int FrameIndex, uint8_t SlicePart,
                     const RECT* ClipRect, bool Center, bool NoShrink) {
  if (!State || !DC) return false;
  bool extendRight = true, extendBottom = true;
  TSkinShadow* sh = State->Shadow.get();
  if (sh->IsSet()) {
    // The second shadow goes first, so the main shadow and then the shape cover it. This order
    // also means that the main shadow's offset decides the extension used for the shape.
    if (sh->Style == 2 && (sh->X2 != 0 || sh->Y2 != 0))
      ShadowPass(State, DC, Rect, sh->X2, sh->Y2, sh->Color2, extendRight, extendBottom);
    ShadowPass(State, DC, Rect, sh->X, sh->Y, sh->Color, extendRight, extendBottom);
  }
  if (State->Kind != 0) {
    DrawShape(State, DC, Rect, extendRight, extendBottom, clNone);
    return false;
  }
  const int w = State->GetWidth(), h = State->GetHeight();
  if (w <= 0 && h <= 0) return false;
  const int rw = Rect.right - Rect.left, rh = Rect.bottom - Rect.top;
  RECT src = State->Animation->FrameRect(FrameIndex, State->GetRect());
  const int mode = TransparencyOf(State);

  TBitmap* bmp = State->GetBitmap();
  if (!bmp) return false;
  // A frame shifted past its image is not drawn (the skin file may count too many frames).
  RECT whole{0, 0, bmp->Width(), bmp->Height()};
  RECT inside;
  // The frame must lie wholly inside the bitmap. In a bitmap 100 pixels wide, a frame at 75 to 100
  // passes, while one at 90 to 115 or 100 to 125 is refused.
  if (!IntersectRect(&inside, &src, &whole) || !EqualRect(&inside, &src)) return false;
  // Owns the grey copy until the function returns, since bmp points to it in all the drawing
  // below.
  TOwned<TBitmap> grey;
  if (State->IsGray) {
    grey.reset(SkinMakeGrayed(bmp, src, mode));
    if (!grey) return false;
    bmp = grey.get();
    // The grey copy holds just this frame, so the source rectangle moves to the origin and keeps
    // its size.
    OffsetRect(&src, -src.left, -src.top);
  }

  const uint8_t fill = State->Part ? State->Part->FillMode : 0;
  if (Center || fill == 3) {
    RECT dest;
    // The picture keeps its own size only if it fits in both directions. Otherwise it is squeezed
    // into Rect less one pixel on each side, or not drawn at all with NoShrink. A 20 pixel picture
    // in 25 pixels starts at offset 2, as half of 5 rounds to even.
    if (rw >= w && rh >= h) {
      dest.left = Rect.left + HalfEven(rw - w);
      dest.top = Rect.top + HalfEven(rh - h);
      dest.right = dest.left + w;
      dest.bottom = dest.top + h;
    } else {
      if (NoShrink) return false;
      dest = Rect;
      InflateRect(&dest, -1, -1);
    }
    return DrawPicture(State, DC, dest, bmp, src, mode, SlicePart, ClipRect);
  }
  if (fill == 4) {
    // Both sizes are divisors below, and the earlier test let a state through when only one of
    // them was zero.
    if (w <= 0 || h <= 0) return false;
    bool all = true;
    // The bounds are inclusive so that a remainder is covered as well: 25 pixels with a 10 pixel
    // tile give columns 0, 1 and 2. One failed tile makes the result false but does not stop the
    // others.
    for (int row = 0; row <= rh / h; ++row)
      for (int col = 0; col <= rw / w; ++col) {
        const RECT tile{Rect.left + col * w, Rect.top + row * h, Rect.left + col * w + w, Rect.top + row * h + h};
        all &= DrawPicture(State, DC, tile, bmp, src, mode, SlicePart, ClipRect);
      }
    return all;
  }
  // One end, a repeated middle and the other end are drawn in turn, so the middle repeats instead
  // of being stretched. The caller's SlicePart is not used in these two modes.
  if (fill == 5 || fill == 6) {
    const bool horizontal = fill == 5;
    const TBorderMargins* m = State->Margins.get();
    const TBorderMargins* d = State->DestMargins.get();
    bool all = DrawPicture(State, DC, Rect, bmp, src, mode, horizontal ? 3 : 6, ClipRect);
    // The band is the source size between the margins and the length is the target size between
    // its own. A width of 20 with margins 4 and 4 gives a band of 12; a target of 50 with the same
    // margins gives 42, so i runs from 0 to 3 and the copies start at 4, 16, 28 and 40.
    const int band = horizontal ? w - m->Left - m->Right : h - m->Top - m->Bottom;
    const int length = horizontal ? rw - d->Left - d->Right : rh - d->Top - d->Bottom;
    // Margins that use up the whole picture leave no band to repeat, and this test also keeps the
    // division from failing.
    if (band > 0)
      for (int i = 0; i <= length / band; ++i) {
        RECT r = Rect;
        if (horizontal) {
          r.left = Rect.left + d->Left + i * band;
          r.right = r.left + band;
        } else {
          r.top = Rect.top + d->Top + i * band;
          r.bottom = r.top + band;
        }
        all &= DrawPicture(State, DC, r, bmp, src, mode, horizontal ? 4 : 7, ClipRect);
      }
    // Drawn after the repeated bands, so this end lies over the last of them where they overlap.
    all &= DrawPicture(State, DC, Rect, bmp, src, mode, horizontal ? 5 : 8, ClipRect);
    return all;
  }
  return DrawPicture(State, DC, Rect, bmp, src, mode, SlicePart, ClipRect);
}

// False means that nothing was drawn and the caller has to draw the state itself. Only plain,
// unshadowed, ungreyed pictures with fill mode 0 or 2 are kept.
bool TSkinStateCache::Draw(TSkinItemState* State, HDC DC, const RECT& Rect, bool OverBlack) {
  if (!State || !DC || State->Kind != 0 || State->IsGray || State->Shadow->IsSet()) return false;
  // The copy was drawn over black: a transparent state matches it only over black too.
  if (TransparencyOf(State) != 0 && !OverBlack) return false;
  const uint8_t fill = State->Part ? State->Part->FillMode : 0;
  if (fill != 0 && fill != 2) return false;
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  TBitmap* source = State->GetBitmap();
  if (w <= 0 || h <= 0 || !source) return false;
  // The key is the two pointers and the size. A change made inside the same state or bitmap is not
  // noticed, so Clear must be called after one.
  if (State != FState || source != FSource || w != FSize.cx || h != FSize.cy) {
    Clear();
    HDC screen = GetDC(nullptr);
    FDC = CreateCompatibleDC(screen);
    FBitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    // Clear copes with a half-made pair, so whichever of the two was created is released.
    if (!FDC || !FBitmap) {
      Clear();
      return false;
    }
    FOld = SelectObject(FDC, FBitmap);
    DrawSkinStateDC(State, FDC, RECT{0, 0, w, h});
    FState = State;
    FSource = source;
    FSize = SIZE{w, h};
  }
  // The drawing it stands for leaves this mode in the DC.
  SetStretchBltMode(DC, COLORONCOLOR);
  BitBlt(DC, Rect.left, Rect.top, w, h, FDC, 0, 0, SRCCOPY);
  return true;
}

// The old bitmap is selected back before the deletes, because a bitmap cannot be deleted while a
// DC holds it. With every field reset, a second call does nothing and the next Draw rebuilds, as a
// null FState matches no state.
void TSkinStateCache::Clear() {
  if (FDC && FOld) SelectObject(FDC, FOld);
  if (FBitmap) DeleteObject(FBitmap);
  if (FDC) DeleteDC(FDC);
  FDC = nullptr;
  FBitmap = nullptr;
  FOld = nullptr;
  FState = nullptr;
  FSource = nullptr;
  FSize = SIZE{0, 0};
}

bool DrawSkinState(TSkinItemState* State, TCanvas* Canvas, const RECT& Rect, int FrameIndex, uint8_t SlicePart,
                   const RECT* ClipRect, bool Center, bool NoShrink) {
  if (!State || !Canvas) return false;
  return DrawSkinStateDC(State, Canvas->Handle(), Rect, FrameIndex, SlicePart, ClipRect, Center, NoShrink);
}

bool DrawSkinStateAt(TSkinItemState* State, TCanvas* Canvas, int X, int Y, int FrameIndex, uint8_t SlicePart,
                     const RECT* ClipRect) {
  if (!State) return false;
  // The rectangle has the state's own size, so the picture is placed at X, Y rather than fitted to
  // a given area.
  const RECT r{X, Y, X + State->GetWidth(), Y + State->GetHeight()};
  return DrawSkinState(State, Canvas, r, FrameIndex, SlicePart, ClipRect, false, false);
}

HRGN CreateStateRegion(TSkinItemState* State, int Width, int Height) {
  if (!State) return nullptr;
  const RECT r = State->GetRect();
  if (IsRectEmpty(&r)) return nullptr;
  // The bitmap is scanned only while the state holds no region data; later calls just fit the
  // stored data to Width and Height. A new bitmap or transparent colour therefore takes effect
  // only once RegionData has been emptied.
  if (State->RegionData.empty()) {
    TBitmap* bmp = State->GetBitmap();
    const TSkinItemPart* p = State->Part;
    // No colour key is used for transparent mode 2 or for a state without a part.
    const TColor key = (p && p->TransparentMode == 2) ? clNone : (p ? p->TransparentColor : clNone);
    State->RegionData = SkinRegionData(bmp, State->GetRect(), key);
  }
  return SkinRegionFromData(State->RegionData, State->GetRect(), SliceMargins(State->Margins.get()),
                            SliceMargins(State->DestMargins.get()), Width, Height);
}

namespace {

// The text is centred in the whole bar but clipped to one piece. Calling this for both pieces
// gives one continuous text whose font or colour changes at the fill position, even in the middle
// of a letter.
void ProgressText(TCanvas* Canvas, const RECT& Bar, const RECT& Piece, const UnicodeString& Text) {
  const SIZE ext = Canvas->TextExtent(Text);
  const int x = Bar.left + (Bar.right - Bar.left - ext.cx) / 2;
  const int y = Bar.top + (Bar.bottom - Bar.top - ext.cy) / 2;
  HDC dc = Canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Canvas->Font()->Color()));
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &Piece, Text.c_str(), static_cast<UINT>(Text.size()), nullptr);
}

}  // namespace

void DrawSkinProgress(TCanvas* Canvas, const RECT& Rect, TSkinItemState* E, TSkinItemState* F, int Position, int Min,
                      int Max, bool ShowText) {
  if (!Canvas) return;
  UnicodeString text;
  // An empty range counts as complete, which also avoids dividing by zero. MulDiv rounds to
  // nearest, so 2 of 3 shows 67%.
  if (ShowText) text = std::to_wstring(Max == Min ? 100 : MulDiv(Position - Min, 100, Max - Min)) + L"%";
  const int w = Rect.right - Rect.left;
  HDC dc = Canvas->Handle();
  if (E && F) {
    // A bar narrower than either state is left undrawn; it does not fall back to the plain bar
    // below.
    if (w < E->GetWidth() || w < F->GetWidth()) return;
    int fill;
    // The fill moves between E's left space and F's right space. With w 100 and spaces 2 and 3,
    // half way is 47.5, rounded to 48, plus 2, so 50; the full position is 97, the same as for an
    // empty range.
    if (Max == Min)
      fill = w - F->Spaces->Right;
    else
      fill = RoundHalfEven(double(Position - Min) * (w - E->Spaces->Left - F->Spaces->Right) / double(Max - Min)) +
             E->Spaces->Left;
    const RECT left{Rect.left, Rect.top, Rect.left + fill, Rect.bottom};
    const RECT right{Rect.left + fill, Rect.top, Rect.right, Rect.bottom};
    // Each piece under its own clip; the caller's clip comes back after each.
    auto piece = [&](TSkinItemState* S, const RECT& Clip) {
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, Clip.left, Clip.top, Clip.right, Clip.bottom);
      // Each state is drawn over the full Rect and only the clip differs, so its margins and
      // stretching do not shift as the position moves.
      DrawSkinState(S, Canvas, Rect);
      RestoreDC(dc, saved);
      // The text comes after RestoreDC because it does its own clipping, and restoring would undo
      // a font selected in between.
      if (ShowText) {
        ApplySkinFont(S->Font.get(), Canvas->Font());
        ProgressText(Canvas, Rect, Clip, text);
      }
    };
    piece(F, left);
    piece(E, right);
    return;
  }
  // Without both states a plain framed bar is drawn, and the fill is measured in the w - 2 pixels
  // inside the frame.
  const int fill = Max == Min ? w - 2 : MulDiv(w - 2, Position - Min, Max - Min);
  HBRUSH frame = CreateSolidBrush(ColorToRGB(clWindowFrame));
  FrameRect(dc, &Rect, frame);
  DeleteObject(frame);
  // The 2 makes up for the pixel that InflateRect takes from each side. With w 102 and a quarter
  // done, fill is 25: the filled part covers 1 to 26 and the rest 26 to 101, with no gap or
  // overlap. At fill 0 the first one is empty and is skipped.
  RECT filled{Rect.left, Rect.top, Rect.left + fill + 2, Rect.bottom};
  InflateRect(&filled, -1, -1);
  const TColor oldColor = Canvas->Font()->Color();
  if (!IsRectEmpty(&filled)) {
    // A COLORREF holds blue in its high byte, so this is pure blue and not red.
    HBRUSH blue = CreateSolidBrush(0xFF0000);
    FillRect(dc, &filled, blue);
    DeleteObject(blue);
    if (ShowText) {
      Canvas->Font()->SetColor(clWhite);
      ProgressText(Canvas, Rect, filled, text);
    }
  }
  RECT rest{Rect.left + fill, Rect.top, Rect.right, Rect.bottom};
  InflateRect(&rest, -1, -1);
  if (!IsRectEmpty(&rest)) {
    FillRect(dc, &rest, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (ShowText) {
      Canvas->Font()->SetColor(clBlack);
      ProgressText(Canvas, Rect, rest, text);
    }
  }
  // The text passes above changed the canvas font's colour, so the caller's colour is put back.
  Canvas->Font()->SetColor(oldColor);
}

void DrawSkinProgressPart(TCanvas* Canvas, const RECT& Rect, TSkinItemPart* Part, int Position, int Min, int Max,
                          bool ShowText) {
  // State 0 becomes the unfilled look and state 1 the filled one; if either is null, the plain bar
  // is drawn.
  DrawSkinProgress(Canvas, Rect, GetPartState(Part, 0), GetPartState(Part, 1), Position, Min, Max, ShowText);
}

// Fonts, pens and brushes: property holders with lazily made GDI handles.
#include <cmath>

#include "graphics.h"

// Fonts, pens and brushes hold plain property values, and their handles are built from those
// values on demand. A setter that sees a real change stores it and calls Changed, which for
// handle-affecting properties deletes the cached handle before OnChange fires, so a listener that
// asks for Handle gets one with the new values. Changes that GDI keeps outside the object, such as
// text colour or pen mix, go straight to the base notification and keep the handle. Assign copies
// the values, not the handle, and notifies once. The tables here are indexed directly by the
// enums, so their entries must stay in enum order.
const DWORD PenStyles[9] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL,
                            PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE};
const int PenModes[16] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN,
                          R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,
                          R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};

namespace {

// Zero means not measured yet; ScreenPixelsPerInch fills it on first use unless
// SetScreenPixelsPerInch came first.
int GScreenPPI = 0;

bool IdentToCharsetInt(const UnicodeString& Ident, int& Value) { return IdentToCharset(Ident, Value); }
bool CharsetToIdentInt(int Value, UnicodeString& Ident) { return CharsetToIdent(Value, Ident); }

}  // namespace

// Red sits in the lowest byte, as in a COLORREF: (255, 128, 0) gives 0x0080FF. The top byte stays
// 0.
TColor RGBToColor(uint8_t R, uint8_t G, uint8_t B) { return TColor(R | (G << 8) | (B << 16)); }

PTypeInfo TColorTypeInfo() {
  // The initialiser of a function-local static runs once, at the first call, so the colour names
  // are registered a single time however many classes ask for the type.
  static PTypeInfo ti = [] {
    PTypeInfo t = MakeIntegerTypeInfo(L"TColor");
    RegisterIntegerConsts(t, &IdentToColor, &ColorToIdent);
    return t;
  }();
  return ti;
}

PTypeInfo TFontCharsetTypeInfo() {
  static PTypeInfo ti = [] {
    PTypeInfo t = MakeIntegerTypeInfo(L"TFontCharset", 0, 255);
    RegisterIntegerConsts(t, &IdentToCharsetInt, &CharsetToIdentInt);
    return t;
  }();
  return ti;
}

int ScreenPixelsPerInch() {
  if (GScreenPPI <= 0) {
    HDC dc = GetDC(nullptr);
    GScreenPPI = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    if (GScreenPPI <= 0) GScreenPPI = 96;
  }
  return GScreenPPI;
}

// Fonts copy the value when constructed, so a call here does not rescale fonts that already exist.
void SetScreenPixelsPerInch(int Value) { GScreenPPI = Value > 0 ? Value : 96; }

// ---------------------------------------------------------------------------------------
RW_REGISTER(TGraphicsObject) {}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TFont) {
  b.prop(L"Charset", &TFont::Charset, &TFont::SetCharset).type(TFontCharsetTypeInfo()).def(DEFAULT_CHARSET);
  b.prop(L"Color", &TFont::Color, &TFont::SetColor).type(TColorTypeInfo());
  b.prop(L"Height", &TFont::Height, &TFont::SetHeight);
  b.prop(L"Name", &TFont::Name, &TFont::SetName);
  b.prop(L"Orientation", &TFont::Orientation, &TFont::SetOrientation).def(0);
  b.prop(L"Pitch", &TFont::Pitch, &TFont::SetPitch).def(fpDefault);
  b.prop(L"Quality", &TFont::Quality, &TFont::SetQuality).def(fqDefault);
  // Height is the stored form; Size follows from it.
  b.prop(L"Size", &TFont::Size, &TFont::SetSize).stored(false);
  b.prop(L"Style", &TFont::Style, &TFont::SetStyle);
}

TFont::TFont() : FPixelsPerInch(ScreenPixelsPerInch()) {}

// Keeps this font's own PixelsPerInch and rescales the height to it: -11 from a 96 ppi font
// becomes -14 at 120 ppi (-13.75 rounded). The fields are written directly rather than through the
// setters, so one Changed covers them all.
void TFont::Assign(TPersistent* Source) {
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    FName = f->FName;
    // The height in pixels follows the point size when the resolutions differ.
    FHeight = f->FPixelsPerInch == FPixelsPerInch ? f->FHeight
                                                  : MulDiv(f->FHeight, FPixelsPerInch, f->FPixelsPerInch);
    FColor = f->FColor;
    FStyle = f->FStyle;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    FOrientation = f->FOrientation;
    FQuality = f->FQuality;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

HFONT TFont::Handle() {
  if (!FHandle) {
    LOGFONTW lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    // LOGFONT holds the charset in one byte, so only the low 8 bits of FCharset reach GDI.
    lf.lfCharSet = BYTE(FCharset);
    // Both angles are in tenths of a degree (900 is a quarter turn) and are set alike because
    // GDI's default graphics mode expects them to be equal.
    lf.lfEscapement = lf.lfOrientation = FOrientation;
    static const BYTE kQuality[] = {DEFAULT_QUALITY, DRAFT_QUALITY, PROOF_QUALITY, NONANTIALIASED_QUALITY,
                                    ANTIALIASED_QUALITY, CLEARTYPE_QUALITY, CLEARTYPE_NATURAL_QUALITY};
    lf.lfQuality = kQuality[FQuality];
    lf.lfPitchAndFamily = FPitch == fpVariable ? VARIABLE_PITCH : FPitch == fpFixed ? FIXED_PITCH : DEFAULT_PITCH;
    // "Default" is swapped for a real face only here; FName keeps the word. Names longer than 31
    // characters are cut to leave room for the terminator.
    lstrcpynW(lf.lfFaceName, SameText(FName, L"Default") ? L"Tahoma" : FName.c_str(), LF_FACESIZE);
    FHandle = CreateFontIndirectW(&lf);
    if (!FHandle) throw EOutOfResources(SOutOfResources);
  }
  return FHandle;
}

// A null handle or one GetObject cannot read leaves the font as it was. Value is only read, so it
// still belongs to the caller.
void TFont::SetHandle(HFONT Value) {
  LOGFONTW lf{};
  if (!Value || !GetObjectW(Value, sizeof lf, &lf)) return;
  FName = lf.lfFaceName;
  FHeight = lf.lfHeight;
  TFontStyles s;
  // Weight is reduced to a flag: 600 counts as normal, while 900 counts as bold and is later
  // recreated as FW_BOLD (700).
  if (lf.lfWeight >= FW_BOLD) s << fsBold;
  if (lf.lfItalic) s << fsItalic;
  if (lf.lfUnderline) s << fsUnderline;
  if (lf.lfStrikeOut) s << fsStrikeOut;
  FStyle = s;
  FCharset = lf.lfCharSet;
  FOrientation = lf.lfOrientation;
  Changed();
}

void TFont::SetName(const UnicodeString& Value) {
  if (Value.empty() || Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

// At 96 ppi a height of -11 gives 8 points (8.25 rounded). A positive cell height gives a negative
// size.
int TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }

// 8 points at 96 ppi is 10.67, rounded to a height of -11. Rounding means neighbouring heights can
// report the same size.
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  // The colour is not part of the handle.
  TGraphicsObject::Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(int Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

void TFont::SetPitch(TFontPitch Value) {
  if (Value == FPitch) return;
  FPitch = Value;
  Changed();
}

void TFont::SetOrientation(int Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  Changed();
}

void TFont::SetQuality(TFontQuality Value) {
  if (Value == FQuality) return;
  FQuality = Value;
  Changed();
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TPen) {
  b.prop(L"Color", &TPen::Color, &TPen::SetColor).type(TColorTypeInfo()).def(clBlack);
  b.prop(L"Mode", &TPen::Mode, &TPen::SetMode).def(pmCopy);
  b.prop(L"Style", &TPen::Style, &TPen::SetStyle).def(psSolid);
  b.prop(L"Width", &TPen::Width, &TPen::SetWidth).def(1);
}

void TPen::Assign(TPersistent* Source) {
  if (auto* p = dynamic_cast<TPen*>(Source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

HPEN TPen::Handle() {
  if (!FHandle) {
    if (FStyle == psUserStyle || FStyle == psAlternate) {
      LOGBRUSH lb{BS_SOLID, ColorToRGB(FColor), 0};
      // A cosmetic pen must have width 1, so FWidth is not used here. No dash array is passed, so
      // psUserStyle is made as a solid pen.
      FHandle = ExtCreatePen(PS_COSMETIC | (FStyle == psAlternate ? PS_ALTERNATE : PS_SOLID), 1, &lb, 0, nullptr);
    } else {
      // GDI draws the dashed and dotted styles only at widths up to 1; wider pens of those styles
      // come out solid.
      FHandle = CreatePen(int(PenStyles[FStyle]), FWidth, ColorToRGB(FColor));
    }
    if (!FHandle) throw EOutOfResources(SOutOfResources);
  }
  return FHandle;
}

void TPen::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

void TPen::SetWidth(int Value) {
  // Negative widths are ignored. Zero is accepted, and CreatePen makes it one pixel wide under any
  // mapping.
  if (Value < 0 || Value == FWidth) return;
  FWidth = Value;
  Changed();
}

void TPen::SetStyle(TPenStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TPen::SetMode(TPenMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  // The mix is a DC setting, not part of the handle.
  TGraphicsObject::Changed();
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TBrush) {
  b.prop(L"Color", &TBrush::Color, &TBrush::SetColor).type(TColorTypeInfo()).def(clWhite);
  b.prop(L"Style", &TBrush::Style, &TBrush::SetStyle).def(bsSolid);
}

void TBrush::Assign(TPersistent* Source) {
  if (auto* br = dynamic_cast<TBrush*>(Source)) {
    FColor = br->FColor;
    FStyle = br->FStyle;
    // Only the pointer is copied, so both brushes then depend on the same bitmap staying alive.
    FBitmap = br->FBitmap;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

HBRUSH TBrush::Handle() {
  if (!FHandle) {
    // A non-empty pattern bitmap wins over style and colour; an empty one falls through to them.
    if (FBitmap && !FBitmap->Empty()) {
      FHandle = CreatePatternBrush(FBitmap->Handle());
    } else if (FStyle == bsClear) {
      // A null brush of our own, so that every handle can be deleted alike.
      LOGBRUSH lb{BS_NULL, 0, 0};
      FHandle = CreateBrushIndirect(&lb);
    } else if (FStyle == bsSolid) {
      FHandle = CreateSolidBrush(ColorToRGB(FColor));
    } else {
      // The first two entries only fill the slots of bsSolid and bsClear, which the branches above
      // have handled.
      static const int kHatch[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS,
                                   HS_DIAGCROSS};
      FHandle = CreateHatchBrush(kHatch[FStyle], ColorToRGB(FColor));
    }
    if (!FHandle) throw EOutOfResources(SOutOfResources);
  }
  return FHandle;
}

void TBrush::SetColor(TColor Value) {
  // Setting a colour on a clear brush makes it solid, even when the colour is the one it already
  // holds, so that case must not return early.
  if (Value == FColor && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // Handle tests the bitmap before the style, so a pattern left in place would keep the brush from
  // being clear.
  if (FStyle == bsClear) FBitmap = nullptr;
  Changed();
}

// There is no test for an equal pointer: setting the same bitmap again drops the handle, and the
// next use builds the pattern from its current pixels.
void TBrush::SetBitmap(TBitmap* Value) {
  FBitmap = Value;
  Changed();
}

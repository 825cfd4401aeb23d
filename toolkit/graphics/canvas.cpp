// TCanvas: a DC with our font, pen and brush selected on demand.
#include "graphics.h"

RW_REGISTER(TCanvas) {}

void TCanvas::Init() {
  inherited::Init();
  InitializeCriticalSection(&FLock);
  FLockInit = true;
  FFont = Create<TFont>();
  FFont->OnChange = Bind(this, &TCanvas::FontChanged);
  FPen = Create<TPen>();
  FPen->OnChange = Bind(this, &TCanvas::PenChanged);
  FBrush = Create<TBrush>();
  FBrush->OnChange = Bind(this, &TCanvas::BrushChanged);
}

void TCanvas::Destroy() {
  // Comes first: it puts the DC's former objects back, so our font, pen and brush are no longer
  // selected when they are freed.
  SetHandle(nullptr);
  FreeAndNil(FFont);
  FreeAndNil(FPen);
  FreeAndNil(FBrush);
  if (FLockInit) DeleteCriticalSection(&FLock);
  FLockInit = false;
  inherited::Destroy();
}

// Makes a DC if needed but selects no font, pen or brush. FState does not notice what a caller
// selects into it; Refresh makes the next drawing call select our tools again.
HDC TCanvas::Handle() {
  RequiredState({csHandleValid});
  return FHandle;
}

// Swaps the DC and does not delete the old one. The pen position travels along, even through a
// spell with no DC: after MoveTo(5, 7), SetHandle(nullptr) stores {5, 7} in FPenPos and the next
// handle starts there. Deselecting and reading the position both need the old FHandle, so they run
// before it is replaced.
void TCanvas::SetHandle(HDC Value) {
  if (FHandle == Value) return;
  if (FHandle) {
    DeselectHandles();
    FPenPos = PenPos();
    FState.Exclude(csHandleValid);
  }
  FHandle = Value;
  if (FHandle) {
    FState.Include(csHandleValid);
    MoveToEx(FHandle, FPenPos.x, FPenPos.y, nullptr);
  }
}

// Selects back the objects the DC held before ours and forgets them. csHandleValid stays, so the
// DC remains in use. Colours, ROP and background mode are not restored.
void TCanvas::DeselectHandles() {
  if (!FHandle) return;
  if (FState.Contains(csFontValid) && FOldFont) SelectObject(FHandle, FOldFont);
  if (FState.Contains(csPenValid) && FOldPen) SelectObject(FHandle, FOldPen);
  if (FState.Contains(csBrushValid) && FOldBrush) SelectObject(FHandle, FOldBrush);
  FOldFont = FOldPen = FOldBrush = nullptr;
  FState = FState - TCanvasState{csFontValid, csPenValid, csBrushValid};
}

void TCanvas::Refresh() { DeselectHandles(); }

// Does only the work that is missing: with csHandleValid and csPenValid already in FState, a
// request for handle, pen and brush runs CreateBrush alone. The handle comes first because the
// three Create methods select into FHandle.
void TCanvas::RequiredState(TCanvasState ReqState) {
  TCanvasState needed = ReqState - FState;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    if (!FHandle) throw EInvalidOperation(SNoCanvasHandle);
    FState.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) CreateFont();
  if (needed.Contains(csPenValid)) CreatePen();
  if (needed.Contains(csBrushValid)) CreateBrush();
}

void TCanvas::CreateFont() {
  HGDIOBJ old = SelectObject(FHandle, FFont->Handle());
  // Only the first selection since the last deselect saves the DC's own font; a later one would
  // get our font back instead.
  if (!FOldFont) FOldFont = old;
  SetTextColor(FHandle, ColorToRGB(FFont->Color()));
  FState.Include(csFontValid);
}

void TCanvas::CreatePen() {
  HGDIOBJ old = SelectObject(FHandle, FPen->Handle());
  if (!FOldPen) FOldPen = old;
  SetROP2(FHandle, PenModes[FPen->Mode()]);
  FState.Include(csPenValid);
}

// Sets the background as well as the brush, which is why text output asks for csBrushValid too.
// With a hatched red brush, 0x0000FF, the background becomes ~0x0000FF & 0xFFFFFF = 0xFFFF00; the
// mask clears the top byte that the complement sets.
void TCanvas::CreateBrush() {
  UnrealizeObject(FBrush->Handle());
  HGDIOBJ old = SelectObject(FHandle, FBrush->Handle());
  if (!FOldBrush) FOldBrush = old;
  if (FBrush->Style() == bsSolid) {
    SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
    SetBkMode(FHandle, OPAQUE);
  } else {
    // Hatches show the background colour's complement, as the platform draws them.
    SetBkColor(FHandle, ~ColorToRGB(FBrush->Color()) & 0xFFFFFF);
    SetBkMode(FHandle, TRANSPARENT);
  }
  FState.Include(csBrushValid);
}

// A font, pen or brush handle is re-made after a change: our old one must leave the DC
// before it is deleted, so the object is deselected now and selected again on demand.
void TCanvas::DeselectObject(TCanvasStates Valid, HGDIOBJ& Old, int Stock) {
  if (FHandle && FState.Contains(Valid)) {
    // Old is empty when nothing was saved, so a stock object takes the tool's place. It refers to
    // the canvas's own field, and clearing it lets the next Create method save the DC's object
    // anew.
    SelectObject(FHandle, Old ? Old : GetStockObject(Stock));
    Old = nullptr;
    FState.Exclude(Valid);
  }
}

void TCanvas::FontChanged(TObject*) { DeselectObject(csFontValid, FOldFont, SYSTEM_FONT); }

void TCanvas::PenChanged(TObject*) { DeselectObject(csPenValid, FOldPen, BLACK_PEN); }

void TCanvas::BrushChanged(TObject*) { DeselectObject(csBrushValid, FOldBrush, WHITE_BRUSH); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// The count changes only while the critical section is held. A thread may lock again what it
// already holds, and each Lock or successful TryLock needs its own Unlock.
void TCanvas::Lock() {
  EnterCriticalSection(&FLock);
  ++FLockCount;
}

void TCanvas::Unlock() {
  --FLockCount;
  LeaveCriticalSection(&FLock);
}

bool TCanvas::TryLock() {
  if (!TryEnterCriticalSection(&FLock)) return false;
  ++FLockCount;
  return true;
}

// While there is a DC its own position counts; FPenPos answers only without one.
POINT TCanvas::PenPos() {
  if (!FHandle) return FPenPos;
  POINT p{};
  GetCurrentPositionEx(FHandle, &p);
  return p;
}

void TCanvas::SetPenPos(POINT Value) { MoveTo(Value.x, Value.y); }

void TCanvas::MoveTo(int X, int Y) {
  RequiredState({csHandleValid});
  MoveToEx(FHandle, X, Y, nullptr);
  FPenPos = {X, Y};
}

void TCanvas::LineTo(int X, int Y) {
  Changing();
  // The brush is wanted for its background colour and mode, which GDI uses in the gaps of a styled
  // pen.
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(FHandle, X, Y);
  FPenPos = {X, Y};
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(FHandle, X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::Polygon(const POINT* Points, int Count) {
  if (Count <= 0) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(FHandle, Points, Count);
  Changed();
}

void TCanvas::Polyline(const POINT* Points, int Count) {
  if (Count <= 0) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(FHandle, Points, Count);
  Changed();
}

void TCanvas::FillRect(const RECT& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(FHandle, &R, FBrush->Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(FHandle, &R, FBrush->Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const RECT& R) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(FHandle, &R);
  Changed();
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  // With fsSurface the fill spreads over pixels of Color; otherwise it spreads until it meets
  // Color.
  ExtFloodFill(FHandle, X, Y, ColorToRGB(Color), FillStyle == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const UnicodeString& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  if (FBrush->Style() == bsClear) SetBkMode(FHandle, TRANSPARENT);
  ExtTextOutW(FHandle, X, Y, UINT(FTextFlags), nullptr, Text.c_str(), UINT(Text.size()), nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& R, int X, int Y, const UnicodeString& Text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED | UINT(FTextFlags);
  // Opaque output fills the whole of R with the background colour, not only the cells behind the
  // text.
  if (FBrush->Style() != bsClear) options |= ETO_OPAQUE;
  else SetBkMode(FHandle, TRANSPARENT);
  ExtTextOutW(FHandle, X, Y, options, &R, Text.c_str(), UINT(Text.size()), nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const UnicodeString& Text) {
  RequiredState({csHandleValid, csFontValid});
  SIZE s{0, 0};
  GetTextExtentPoint32W(FHandle, Text.c_str(), int(Text.size()), &s);
  return s;
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  // Position (10, 20) and a 32 by 16 graphic give {10, 20, 42, 36}.
  RECT r{X, Y, X + Graphic->Width(), Y + Graphic->Height()};
  Graphic->Draw(this, r);
  Changed();
}

void TCanvas::StretchDraw(const RECT& R, TGraphic* Graphic) {
  if (!Graphic) return;
  Changing();
  RequiredState({csHandleValid});
  Graphic->Draw(this, R);
  Changed();
}

void TCanvas::CopyRect(const RECT& Dest, TCanvas* Canvas, const RECT& Source) {
  Changing();
  // Font and brush matter though nothing is drawn with them: copying from a monochrome bitmap to a
  // colour one takes the target's text and background colours, and in the other direction GDI
  // compares pixels with the source's background colour.
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  Canvas->RequiredState({csHandleValid, csBrushValid});
  SetStretchBltMode(FHandle, COLORONCOLOR);
  StretchBlt(FHandle, Dest.left, Dest.top, Dest.right - Dest.left, Dest.bottom - Dest.top, Canvas->FHandle,
             Source.left, Source.top, Source.right - Source.left, Source.bottom - Source.top, FCopyMode);
  Changed();
}

TColor TCanvas::Pixels(int X, int Y) {
  RequiredState({csHandleValid});
  // Outside the clipping region GetPixel returns CLR_INVALID, which is passed on as a TColor
  // without an error.
  return TColor(GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixel(int X, int Y, TColor Value) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  ::SetPixel(FHandle, X, Y, ColorToRGB(Value));
  Changed();
}

RECT TCanvas::ClipRect() {
  RequiredState({csHandleValid});
  RECT r{};
  GetClipBox(FHandle, &r);
  return r;
}

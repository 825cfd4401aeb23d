/*
 * Paints an edit control's frame, and for the button edit a push button at its right end, from a
 * skin item, the theme or classic edges, while the system edit window goes on editing the text.
 * WMNCCalcSize reserves the border and button space and records the border in FFrameSize;
 * WMNCPaint then fills that space in window coordinates, and PaintWindow handles the client area.
 * The paint methods share FFrameCanvas, which has a DC just for the length of a TQzCanvasLend, so
 * they must run inside one. State changes mostly store a flag and ask for a frame redraw, and
 * painting reads the flags again. The button lies outside the client area, so its hover and clicks
 * arrive as non-client mouse messages.
 */
#include "QzEdit.h"

#include "ControlProps.h"
#include "Langs.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "dcscope.h"
#include "themes.h"

namespace {

// The theme's edit-text element and its states.
constexpr int kEditText = 1;
constexpr int kEditNormal = 1, kEditHot = 2, kEditFocused = 5, kEditReadOnly = 6;

// Drawing at (0, 0) lands at (DX, DY) afterwards.
void ShiftOrigin(HDC DC, int DX, int DY) {
  // The window origin moves against the drawing: from origin (0, 0), a shift of (2, 2) stores (-2,
  // -2), and a pixel drawn at (0, 0) then lands at (2, 2). The shift is relative, so calling again
  // with negated values undoes it.
  POINT org;
  GetWindowOrgEx(DC, &org);
  SetWindowOrgEx(DC, org.x - DX, org.y - DY, nullptr);
}

bool IsXPOrLater() {
  // The low byte of the version word is the major number and the high byte the minor: 5.1 passes,
  // 5.0 does not, and 6.0 passes on its major number alone.
  DWORD v = GetVersion();
  int major = LOBYTE(LOWORD(v)), minor = HIBYTE(LOWORD(v));
  return major > 5 || (major == 5 && minor >= 1);
}

// A window's DC, given back to the window on scope exit.
struct TWindowDCRelease {
  HWND Wnd;
  HDC DC;
  // Expects a DC that was really obtained; WMNCPaint tests for null before it builds one of these.
  ~TWindowDCRelease() { ReleaseDC(Wnd, DC); }
};

// Mouse messages pack signed screen coordinates, which are negative on a monitor left of or above
// the primary one. The cast to short keeps the sign: 0xFFF6 becomes -10, not 65526.
int XOf(LPARAM L) { return short(LOWORD(L)); }
int YOf(LPARAM L) { return short(HIWORD(L)); }

// R must be in screen coordinates, like the cursor position. An unreadable cursor position counts
// as outside.
bool CursorIn(const RECT& R) {
  POINT p;
  return GetCursorPos(&p) && PtInRect(&R, p);
}

}  // namespace

// Lends a DC to the frame canvas for one painting step (the canvas stays locked meanwhile).
struct TQzCanvasLend {
  TQzCanvasLend(TCanvas* ACanvas, HDC DC) : Canvas(ACanvas) {
    Canvas->Lock();
    Canvas->SetHandle(DC);
  }
  ~TQzCanvasLend() {
    // Reverse order of the constructor: the DC is detached while the canvas is still locked. The
    // DC itself stays with whoever supplied it.
    Canvas->SetHandle(nullptr);
    Canvas->Unlock();
  }
  // A copy would detach the DC and unlock the canvas a second time.
  TQzCanvasLend(const TQzCanvasLend&) = delete;
  TQzCanvasLend& operator=(const TQzCanvasLend&) = delete;
  TCanvas* Canvas;
};

// ---------------------------------------------------------------------------------------
// TQzCustomEdit
void TQzCustomEdit::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FFrameCanvas = Create<TControlCanvas>();
  FFrameCanvas->SetControl(this);
  FBorderColor = clWindowFrame;
  // Just the name is set here. The lookup waits for AfterConstruction, so that a derived Init can
  // put in its own default name first.
  FSkin.SkinName = L"Edit";
}

void TQzCustomEdit::AfterConstruction() {
  inherited::AfterConstruction();
  ResolveSkin();
}

void TQzCustomEdit::Destroy() {
  // The canvas is freed after the inherited teardown, so a message handled during it still finds
  // the canvas.
  inherited::Destroy();
  FreeAndNil(FFrameCanvas);
}

void TQzCustomEdit::Loaded() {
  inherited::Loaded();
  // In the designer the loaded height is kept; at run time it is recomputed from the font.
  if (!ComponentState().Contains(csDesigning) && AutoSize()) AdjustHeight();
}

void TQzCustomEdit::AdjustHeight() {
  const TEXTMETRICW tm = ScreenFontMetrics(Font()->Handle());
  // A font 13 pixels high gives a control 21 pixels high.
  SetHeight(tm.tmHeight + 8);
}

// A bound item is not enough: without a border, or with Ctl3D off, the edit counts as unskinned,
// and the flat border in BorderColor is used for the latter.
bool TQzCustomEdit::IsSkinned() const { return FSkin.Item && FBorderStyle == bsSingle && FCtl3D; }

void TQzCustomEdit::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Indexed by the alignment value, so the order must stay left, right, centre as in TAlignment.
  static const DWORD kAlign[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  Params.Style |= kAlign[FAlignment];
  if (FNumberOnly) Params.Style |= ES_NUMBER;
  Params.WindowClass.style |= CS_PARENTDC;
  // The system edit may draw a WS_BORDER inside its client area, where BorderColor cannot
  // reach it: the flat border is our own one-pixel frame (WMNCCalcSize, WMNCPaint).
  if (FlatBorder()) Params.Style &= ~DWORD(WS_BORDER);
}

void TQzCustomEdit::CreateWnd() {
  inherited::CreateWnd();
  SendMessageW(FHandle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
}

void TQzCustomEdit::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  // The alignment reaches the window through CreateParams, so an existing window has to be remade
  // to take it on.
  RecreateWnd();
}

void TQzCustomEdit::SetNumberOnly(bool Value) {
  if (Value == FNumberOnly) return;
  FNumberOnly = Value;
  RecreateWnd();
}

void TQzCustomEdit::SetBorderColor(TColor Value) {
  if (Value == FBorderColor) return;
  FBorderColor = Value;
  RedrawFrame();
}

void TQzCustomEdit::SetSkinName(const UnicodeString& Value) {
  if (!FSkin.SetSkinName(Value)) return;
  // The item bound so far still tells ResolveSkin whether the kind changes, so that the
  // window is remade only between skinned and unskinned.
  ResolveSkin();
  Invalidate();
}

void TQzCustomEdit::RedrawFrame(UINT Flags) {
  // RDW_FRAME has an effect only together with RDW_INVALIDATE. Without a window there is nothing
  // to redraw, so setters may call this at any time.
  if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | Flags);
}

void TQzCustomEdit::ResolveSkin() {
  // Must be read before Resolve, which may replace the item.
  const bool had = FSkin.Item != nullptr;
  FSkin.Resolve();
  FButtonPartsFirst = false;
  int applied = 0;
  if (TSkinItem::GetPartCount(FSkin.Item) >= 3) {
    // Items come in two layouts: frame, button, glyph, or button, glyph, frame. The second is
    // recognised by a first part named "Button" with more than two states, confirmed by a third
    // part that is named "Frame" or has fewer than three states. For example, a "Button" part with
    // four states and a third part with one state sets FButtonPartsFirst, and part 2 is applied to
    // the control as its frame.
    TSkinItemPart* p0 = TSkinItem::GetPartByIndex(FSkin.Item, 0);
    if (TSkinItemPart::GetStateCount(p0) > 2 && SameText(p0->Name, L"Button")) {
      TSkinItemPart* p2 = TSkinItem::GetPartByIndex(FSkin.Item, 2);
      applied = 2;
      FButtonPartsFirst = TSkinItemPart::GetStateCount(p2) < 3 || SameText(p2->Name, L"Frame");
    }
  }
  if (FSkin.Item) {
    TSkinItemPart* part = TSkinItem::GetPartByIndex(FSkin.Item, applied);
    TSkinItemPart::ApplyToControl(part, this);
    // The skin decides here: a value given to Transparent earlier is overwritten whenever an item
    // is found.
    SetTransparent(TSkinItemPart::IsTransparent(part));
  }
  if (!FHandle) return;
  // Changing from one skin item to another needs just a repaint.
  if (had != (FSkin.Item != nullptr))
    RecreateWnd();
  else
    RedrawFrame();
}

// Gives the client area relative to the window's top left corner, the system that frame painting
// uses. On false, Rect is not converted and must not be used.
bool TQzCustomEdit::GetClientRectInWindow(TRect& Rect) {
  Rect = GetClientRect();
  return FHandle && ClientToWindowRect(FHandle, Rect);
}

void TQzCustomEdit::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  // The pressed state selects a skin state and nothing else in frame painting, so an unskinned
  // edit needs no redraw.
  if (FSkin.Item) RedrawFrame(RDW_ERASE);
}

// Hook for what lies on top of the frame; the button edit draws its button here.
void TQzCustomEdit::PaintFrameExtras(const TRect&) {}

// Client area alone: the frame is painted by WMNCPaint.
void TQzCustomEdit::PaintContent() { PaintEdit(false, true); }

void TQzCustomEdit::PaintFrame(const TRect& Rect) {
  if (FBorderStyle != bsSingle) return;
  if (FCtl3D) {
    TSkinItemState* s =
        TSkinItem::SelectState(FSkin.Item, FramePartId(), Enabled(), MouseInClient(), FPressed);
    if (s)
      DrawSkinState(s, FFrameCanvas, Rect);
    else
      DrawDefaultFrame(Rect);
  } else {
    DrawFrameBorder(FFrameCanvas->Handle(), Rect, Color(), FBorderColor, false);
  }
}

void TQzCustomEdit::DrawDefaultFrame(const TRect& Rect) {
  HDC dc = FFrameCanvas->Handle();
  if (ThemeServices()->ThemesEnabled()) {
    // The first match wins: a read-only edit looks read-only even with the focus, and a focused
    // one does not show the hot state.
    int state = kEditNormal;
    if (!Enabled())
      state = kEditNormal;
    else if (FReadOnly)
      state = kEditReadOnly;
    else if (FHandle && Focused())
      state = kEditFocused;
    else if (MouseInClient())
      state = kEditHot;
    ThemeServices()->DrawElement(dc, TThemedElementDetails{teEdit, kEditText, state}, Rect);
    return;
  }
  RECT r = Rect;
  HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &r, b);
  DeleteObject(b);
  if (FBorderStyle == bsSingle) {
    if (FCtl3D)
      DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    else
      DrawEdge(dc, &r, BDR_RAISEDOUTER | BDR_SUNKENOUTER, BF_RECT | BF_MONO | BF_ADJUST);
  }
}

// Calls the inherited method by name. Going through this class's PaintWindow would lead back here
// by way of PaintContent and PaintEdit without end.
void TQzCustomEdit::PaintDefault() { inherited::PaintWindow(FFrameCanvas->Handle()); }

// With DrawFrame the DC is taken to be in window coordinates, without it in client coordinates.
// WMNCPaint and WMPrint ask for the frame, PaintContent for the content.
void TQzCustomEdit::PaintEdit(bool DrawFrame, bool DrawContent) {
  HDC dc = FFrameCanvas->Handle();
  const TRect r{0, 0, Width(), Height()};
  // Goes first, so that see-through parts of the frame show the parent.
  if (DrawFrame && Transparent()) PaintParentBackground(this, dc);
  // Without a border FFrameSize is (0, 0), so window and client coordinates agree and no shift is
  // needed.
  if (FBorderStyle != bsSingle) {
    if (DrawFrame) {
      PaintFrame(r);
      PaintFrameExtras(r);
    }
    PaintDefault();
    return;
  }
  if (DrawFrame) {
    PaintFrame(r);
    PaintFrameExtras(r);
  }
  if (!DrawContent) return;
  // The window paints in client coordinates.
  if (DrawFrame) ShiftOrigin(dc, FFrameSize.x, FFrameSize.y);
  {
    // The window narrows the clip to its text area and leaves it so.
    TSavedDC saved(dc);
    PaintDefault();
  }
  // Drawn after the saved DC is restored, so the clip narrowed by the window does not cut the
  // rectangle.
  if (FButtonLook && FHandle && FocusCuesVisible(FHandle) && Focused()) DrawFocusRectDC(dc, GetClientRect());
  if (DrawFrame) ShiftOrigin(dc, -FFrameSize.x, -FFrameSize.y);
}

// Draws the text itself instead of leaving it to the system edit; WMPrint uses it. Rect is the
// client area in window coordinates.
void TQzCustomEdit::PaintText(const TRect& Rect) {
  TCanvas* c = FFrameCanvas;
  c->SetFont(Font());
  c->Brush()->SetStyle(bsClear);
  RECT r = Rect;
  if (FBorderStyle == bsSingle) {
    // A client area starting at (2, 2) in 3D, or at (1, 1) with the flat border, puts the text at
    // (3, 3) in both cases.
    const int inset = FCtl3D ? 1 : 2;
    r.left += inset;
    r.top += inset;
  }
  UnicodeString text = GetText();
  if (FPasswordChar) {
    // The mask is kept between calls and depends on the text's length: "abc" becomes three mask
    // characters. It is rebuilt when the length differs or CMTextChanged has cleared it.
    if (FPasswordMask.empty() || FPasswordMask.size() != text.size())
      FPasswordMask = UnicodeString(text.size(), FPasswordChar);
    text = FPasswordMask;
  }
  // The GDI calls below bypass the canvas, so its font and brush have to be selected into the DC
  // beforehand.
  c->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
  SetBkMode(c->Handle(), TRANSPARENT);
  SetTextColor(c->Handle(), ColorToRGB(Font()->Color()));
  // DT_NOPREFIX shows an ampersand as typed instead of underlining the next character.
  DrawTextW(c->Handle(), text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_NOPREFIX);
  if (FButtonLook && FHandle && FocusCuesVisible(FHandle) && Focused()) {
    c->Brush()->SetColor(Color());
    DrawFocusRectOnCanvas(c, Rect);
  }
}

void TQzCustomEdit::PaintWindow(HDC DC) {
  TQzCanvasLend lend(FFrameCanvas, DC);
  PaintContent();
}

void TQzCustomEdit::Resize() {
  inherited::Resize();
  RedrawFrame();
}

void TQzCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Event code run by the inherited method may free this control. The watch tells whether it still
  // exists, and members must not be touched once Alive is false. The handlers below use the same
  // pattern.
  TControlWatch watch(this);
  inherited::MouseDown(Button, Shift, X, Y);
  if (!watch.Alive() || Button != mbLeft) return;
  SetPressed(true);
  if (CanFocus()) SetFocus();
}

// Paints the piece of parent background and skin frame that lies behind the text into the client
// DC, so that it continues the frame painted by WMNCPaint.
void TQzCustomEdit::ComposeBackground(HDC DC) {
  // Declared before the loan so that it is destroyed after it: the canvas lets go of the DC first,
  // then origin and clip are restored.
  TSavedDC state(DC);
  TQzCanvasLend lend(FFrameCanvas, DC);
  // Window coordinates from here on.
  ShiftOrigin(DC, -FFrameSize.x, -FFrameSize.y);
  PaintParentBackground(this, DC);
  TRect client;
  // CS_PARENTDC lets the window's DC reach into the parent, so the frame is clipped to the client
  // area explicitly.
  if (GetClientRectInWindow(client)) IntersectClipRect(DC, client.left, client.top, client.right, client.bottom);
  const TRect r{0, 0, Width(), Height()};
  PaintFrame(r);
  PaintFrameExtras(r);
}

void TQzCustomEdit::CNCtlColorEdit(TWMCtlColor& Message) {
  // With the button look the background is supplied here at all times; otherwise only from Windows
  // XP on, and only while the edit lacks the focus. A focused ordinary edit takes the inherited
  // colours.
  const bool own = FButtonLook || (IsXPOrLater() && !Focused());
  if (!own) {
    RW_INHERITED(Message);
    return;
  }
  HDC dc = Message.ChildDC;
  if (IsSkinned()) {
    ComposeBackground(dc);
  } else if (Transparent() && FBorderStyle == bsNone) {
    if (!ThemeServices()->ThemesEnabled() || (Parent() && Parent()->DoubleBuffered()))
      PerformEraseBackground(this, dc);
    else
      ThemeServices()->DrawParentBackground(FHandle, dc, nullptr, false);
  } else {
    RW_INHERITED(Message);
    return;
  }
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  SetBkMode(dc, TRANSPARENT);
  // The background is already in the DC, so the edit gets an empty brush that does not paint over
  // it. A stock object needs no deletion.
  Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

// A read-only or disabled system edit asks for its colours with the static message, so the skinned
// background has to be supplied here as well.
void TQzCustomEdit::CNCtlColorStatic(TWMCtlColor& Message) {
  if (FSkin.Item)
    CNCtlColorEdit(Message);
  else
    RW_INHERITED(Message);
}

void TQzCustomEdit::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  if (FSkin.Item) {
    // Reports the background as erased without painting, which avoids a flash; the colour messages
    // deal with what lies behind the text.
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

void TQzCustomEdit::WMPaint(TWMPaint& Message) {
  // Custom painting makes the window's paint go through PaintWindow.
  const bool had = FControlState.Contains(csCustomPaint);
  FControlState << csCustomPaint;
  TControlWatch watch(this);
  // Runs on every way out, including an exception, and clears the flag only if this call set it
  // and the control still exists.
  auto restoreState = ScopeExit([&] {
    if (watch.Alive() && !had) FControlState >> csCustomPaint;
  });
  RW_INHERITED(Message);
}

void TQzCustomEdit::WMNCPaint(TMessage& Message) {
  HRGN rgn = reinterpret_cast<HRGN>(Message.WParam);
  if (IsSkinned()) {
    HDC dc = GetNCWindowDC(FHandle, rgn);
    if (!dc) return;
    // Declared before the buffer made for this DC, so the buffer is gone by the time the DC is
    // given back.
    TWindowDCRelease release{FHandle, dc};
    HDC screen = GetDC(nullptr);
    // The whole frame is composed off screen and copied in one step, so its layers do not flicker.
    HBITMAP bmp = CreateCompatibleBitmap(screen, Width(), Height());
    ReleaseDC(nullptr, screen);
    TMemoryDC buffer(dc, bmp, boOwned);
    HDC mem = buffer.DC();
    {
      TQzCanvasLend lend(FFrameCanvas, mem);
      PaintEdit(true, false);
    }
    TRect client;
    // The buffer covers the full window, so the client area is cut out of the target; otherwise
    // the copy would wipe the text.
    if (GetClientRectInWindow(client)) ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    BitBlt(dc, 0, 0, Width(), Height(), mem, 0, 0, SRCCOPY);
    return;
  }
  // The default painting comes first, because the border and the button go on top of it.
  DefaultHandler(&Message);
  // The window's own painting may have used up the region: draw on the whole window.
  HDC dc = GetWindowDC(FHandle);
  if (!dc) return;
  TWindowDCRelease release{FHandle, dc};
  TRect client;
  if (FBorderStyle == bsSingle && GetClientRectInWindow(client))
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  if (FBorderStyle == bsSingle && !FCtl3D) DrawFrameBorder(dc, TRect{0, 0, Width(), Height()}, clNone, FBorderColor, false);
  TQzCanvasLend lend(FFrameCanvas, dc);
  PaintFrameExtras(TRect{0, 0, Width(), Height()});
}

void TQzCustomEdit::WMNCCalcSize(TWMNCCalcSize& Message) {
  // The inherited handler turns the proposed window rectangle into the client rectangle, which the
  // lines below adjust. If it takes nothing off a flat 120 by 21 window, 118 by 19 remains.
  RW_INHERITED(Message);
  if (FlatBorder()) InflateRect(&Message.CalcSize_Params->rgrc[0], -1, -1);
  const int n = FBorderStyle == bsSingle ? (FCtl3D ? 2 : 1) : 0;
  // Painting relies on this size to convert between window and client coordinates, so it must
  // match the border really reserved.
  FFrameSize = TPoint{n, n};
}

void TQzCustomEdit::WMPrint(TMessage& Message) {
  // The DC belongs to the sender of the message and is not released here.
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  TQzCanvasLend lend(FFrameCanvas, dc);
  PaintEdit(true, false);
  TRect client;
  if (GetClientRectInWindow(client)) PaintText(client);
}

void TQzCustomEdit::WMSetFocus(TWMSetFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // The control may survive the inherited handling and still have lost its window.
  if (!watch.Alive() || !FHandle) return;
  // The system edit makes its caret when it gets the focus, so it can be removed only after the
  // inherited handling.
  if (FButtonLook) DestroyCaret();
  RedrawFrame(RDW_ERASE);
}

void TQzCustomEdit::WMLButtonUp(TWMMouse& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive()) SetPressed(false);
}

void TQzCustomEdit::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // Skipped only when loading in the designer; at run time Loaded sets the height again in any
  // case.
  if (AutoSize() && !(ComponentState().Contains(csLoading) && ComponentState().Contains(csDesigning))) AdjustHeight();
}

void TQzCustomEdit::CMEnabledChanged(TMessage& Message) {
  RW_INHERITED(Message);
  RedrawFrame();
}

void TQzCustomEdit::CMTextChanged(TMessage& Message) {
  RW_INHERITED(Message);
  FPasswordMask.clear();
}

void TQzCustomEdit::CMColorsChanged(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
}

// The hot frame shows while the mouse is over the edit.
void TQzCustomEdit::CMMouseEnterLeave(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && !Message.Control && IsSkinned()) RedrawFrame();
}

// Enter and leave share one handler, as do the two colour changes, because they just cause a
// repaint and the painting code reads the current state itself.
RW_REGISTER(TQzCustomEdit) {
  b.message(CN_CTLCOLOREDIT, &TQzCustomEdit::CNCtlColorEdit);
  b.message(CN_CTLCOLORSTATIC, &TQzCustomEdit::CNCtlColorStatic);
  b.message(WM_ERASEBKGND, &TQzCustomEdit::WMEraseBkgnd);
  b.message(WM_PAINT, &TQzCustomEdit::WMPaint);
  b.message(WM_NCPAINT, &TQzCustomEdit::WMNCPaint);
  b.message(WM_NCCALCSIZE, &TQzCustomEdit::WMNCCalcSize);
  b.message(WM_PRINT, &TQzCustomEdit::WMPrint);
  b.message(WM_SETFOCUS, &TQzCustomEdit::WMSetFocus);
  b.message(WM_LBUTTONUP, &TQzCustomEdit::WMLButtonUp);
  b.message(CM_FONTCHANGED, &TQzCustomEdit::CMFontChanged);
  b.message(CM_ENABLEDCHANGED, &TQzCustomEdit::CMEnabledChanged);
  b.message(CM_TEXTCHANGED, &TQzCustomEdit::CMTextChanged);
  b.message(CM_SYSCOLORCHANGE, &TQzCustomEdit::CMColorsChanged);
  b.message(CM_PARENTCOLORCHANGED, &TQzCustomEdit::CMColorsChanged);
  b.message(CM_SKINCHANGED, &TQzCustomEdit::CMSkinChanged);
  b.message(CM_MOUSEENTER, &TQzCustomEdit::CMMouseEnterLeave);
  b.message(CM_MOUSELEAVE, &TQzCustomEdit::CMMouseEnterLeave);
}

// ---------------------------------------------------------------------------------------
// TQzCustomButtonEdit
void TQzCustomButtonEdit::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Capture brings the release to MouseUp even when the mouse has left the control by then.
  FControlStyle << csCaptureMouse;
  FSkin.SkinName = L"ButtonEdit";
  FButtonWidth = 20;
}

// Gives the button in window coordinates, or in screen coordinates when asked and a window exists.
// For a 120 by 21 edit with a 3D border and a width of 20, the border step leaves 1 to 119, the
// width puts the left edge at 99 and the frame correction moves it to 98. That is where the client
// area ends: 120 less 2 for the border less 20.
TRect TQzCustomButtonEdit::GetButtonRect(bool InScreen) {
  TRect r{0, 0, Width(), Height()};
  if (InScreen && FHandle) {
    RECT w;
    GetWindowRect(FHandle, &w);
    r = w;
  }
  if (FBorderStyle == bsSingle) InflateRect(&r, -1, -1);
  r.left = r.right - FButtonWidth;
  if (FBorderStyle == bsSingle) r.left = r.left - FFrameSize.x + 1;
  return r;
}

bool TQzCustomButtonEdit::CursorOverButton() {
  if (!FHandle) return false;
  // In button mode the whole window acts as the button.
  if (FButtonMode) {
    RECT w;
    GetWindowRect(FHandle, &w);
    return CursorIn(w);
  }
  return CursorIn(GetButtonRect(true));
}

// The button is part of the non-client area, so a client repaint alone would not reach it.
void TQzCustomButtonEdit::RedrawButton() { RedrawFrame(); }

void TQzCustomButtonEdit::SetButtonCaption(const UnicodeString& Value) {
  if (Value == FButtonCaption) return;
  FButtonCaption = Value;
  RedrawButton();
}

void TQzCustomButtonEdit::SetButtonWidth(int Value) {
  FButtonWidth = Value;
  if (FHandle)
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TQzCustomButtonEdit::SetButtonMode(bool Value) {
  if (Value == FButtonMode) return;
  FButtonMode = Value;
  if (Value) {
    // The button look removes the caret, draws a focus rectangle and keeps the skinned background
    // while focused.
    FButtonLook = true;
    SetAutoSelect(false);
  }
}

void TQzCustomButtonEdit::SetButtonDown(bool Value) {
  if (Value == FButtonDown) return;
  FButtonDown = Value;
  if (!FHandle) return;
  // In button mode the text area belongs to the button, so its background is erased too.
  if (FButtonMode)
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
  else
    RedrawButton();
}

void TQzCustomButtonEdit::SetButtonHot(bool Value) {
  if (Value == FButtonHot) return;
  FButtonHot = Value;
  if (!FHandle) return;
  // Unlike the down state, the hot state is painted before this call returns.
  if (FButtonMode)
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
  else
    RedrawButton();
}

void TQzCustomButtonEdit::ButtonMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnButtonMouseDown) OnButtonMouseDown(this, Button, Shift, X, Y);
}

void TQzCustomButtonEdit::ButtonMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnButtonMouseUp) OnButtonMouseUp(this, Button, Shift, X, Y);
}

void TQzCustomButtonEdit::ButtonClick() {
  if (OnButtonClick) OnButtonClick(this);
}

void TQzCustomButtonEdit::PaintFrameExtras(const TRect& Rect) {
  inherited::PaintFrameExtras(Rect);
  PaintButton();
}

void TQzCustomButtonEdit::PaintButton() {
  const TRect r = GetButtonRect(false);
  // Skips the drawing when the clip leaves the button out, as in ComposeBackground, where the clip
  // is the client area.
  if (RectVisible(FFrameCanvas->Handle(), &r)) DrawButton(r);
}

void TQzCustomButtonEdit::DrawButton(const TRect& R) {
  HDC dc = FFrameCanvas->Handle();
  TSavedDC saved(dc);
  TRect face = R;
  // R can be wider than the button: 98 to 119 from the example in GetButtonRect leaves a face from
  // 99 to 119.
  face.left = R.right - FButtonWidth;
  // Follows the layout found by ResolveSkin; the glyph part comes right after the button part in
  // both.
  const int buttonPart = FButtonPartsFirst ? 0 : 1;
  const int glyphPart = buttonPart + 1;
  // Moving off the button with the mouse held shows it released, while FButtonDown stays set until
  // the press ends.
  const bool pressed = FButtonHot && FButtonDown;
  TSkinItemState* s = TSkinItem::SelectState(FSkin.Item, buttonPart, Enabled(), FButtonHot, pressed);
  if (s) {
    // An opaque edit with a see-through button needs its own colour underneath, or old pixels
    // would show through.
    if (!Transparent() && TSkinItemPart::IsTransparent(TSkinItem::GetPart(FSkin.Item, buttonPart))) {
      FFrameCanvas->Brush()->SetColor(Color());
      FFrameCanvas->FillRect(R);
    }
    DrawSkinState(s, FFrameCanvas, face);
    TSkinItemState* g =
        TSkinItem::SelectStateEx(FSkin.Item, glyphPart, Enabled(), FButtonHot, pressed, false);
    if (g) {
      // Centres the glyph: 8 pixels in a face of 20 gives an offset of 6. A glyph of 30 starts at
      // 0 instead of -5, so it does not run out on the left.
      const int x = IntMax(0, (face.right - face.left - g->GetWidth()) / 2);
      const int y = (face.bottom - face.top - g->GetHeight()) / 2;
      DrawSkinStateAt(g, FFrameCanvas, face.left + x, face.top + y);
    }
  } else {
    FFrameCanvas->Brush()->SetColor(Color());
    // Fills the strip left of the face, columns 98 and 99 in the example; the push button covers
    // the rest.
    FFrameCanvas->FillRect(TRect{R.left, R.top + 1, face.left + 1, R.bottom - 1});
    if (!ThemeServices()->ThemesEnabled()) InflateRect(&face, -1, -1);
    DrawThemedPushButton(this, FFrameCanvas->Handle(), face, Enabled(), FButtonHot, pressed, false, false, false);
  }
  if (!FButtonCaption.empty()) {
    SetBkMode(dc, TRANSPARENT);
    RECT t = R;
    // Prefixes are active here, so an ampersand in the caption underlines the character after it.
    DrawTextW(dc, FButtonCaption.c_str(), int(FButtonCaption.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void TQzCustomButtonEdit::WMNCCalcSize(TWMNCCalcSize& Message) {
  RW_INHERITED(Message);
  // Taken off after the border, so the system edit neither draws nor places text under the button:
  // 118 pixels become 98.
  Message.CalcSize_Params->rgrc[0].right -= FButtonWidth;
}

void TQzCustomButtonEdit::WMNCHitTest(TWMNCHitTest& Message) {
  RW_INHERITED(Message);
  if (ComponentState().Contains(csDesigning)) return;
  const POINT p{Message.XPos, Message.YPos};
  const TRect r = GetButtonRect(true);
  // A hit code outside the client area turns mouse input over the button into the non-client
  // messages handled below. In button mode this holds for the whole control, and in the designer
  // for none of it.
  if (FButtonMode || PtInRect(&r, p)) Message.Result = HTOBJECT;
}

void TQzCustomButtonEdit::WMNCMouseMove(TMessage& Message) {
  const bool was = FButtonHot;
  RECT r = GetButtonRect(true);
  if (FButtonMode) GetWindowRect(FHandle, &r);
  const POINT p{XOf(Message.LParam), YOf(Message.LParam)};
  SetButtonHot(PtInRect(&r, p) != FALSE);
  if (FButtonHot && !was) {
    // The mouse button may have been released elsewhere. A key state that is not negative means it
    // is up, so a leftover down state is dropped.
    if (FButtonDown && GetKeyState(VK_LBUTTON) >= 0) SetButtonDown(false);
    // A tracking request ends with the leave message it produces, so it is made again on each
    // entry. Without it WMNCMouseLeave would not run and the button would stay hot.
    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE | TME_NONCLIENT, FHandle, HOVER_DEFAULT};
    TrackMouseEvent(&t);
  }
  DefaultHandler(&Message);
}

void TQzCustomButtonEdit::WMNCMouseLeave(TMessage& Message) {
  SetButtonHot(false);
  DefaultHandler(&Message);
}

void TQzCustomButtonEdit::WMMouseLeave(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // Leaving the client area may mean moving onto the button, so the position is checked instead of
  // just clearing the flag.
  if (watch.Alive()) SetButtonHot(CursorOverButton());
}

void TQzCustomButtonEdit::WMNCLButtonDown(TMessage& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (!watch.Alive()) return;
  if (FButtonMode) SetPressed(true);
  // Relies on the hot state that WMNCMouseMove keeps up to date.
  if (!FButtonHot && !FButtonMode) return;
  SetButtonDown(true);
  ButtonMouseDown(mbLeft, TShiftState{}, XOf(Message.LParam), YOf(Message.LParam));
  if (watch.Alive() && CanFocus()) SetFocus();
}

void TQzCustomButtonEdit::WMNCLButtonUp(TMessage& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  // Without a press that began on the button, or after lost capture has cancelled it, a release is
  // not a click.
  if (!watch.Alive() || !FButtonDown) return;
  // Cleared before the click event, so a handler that shows a dialog does not leave the button
  // drawn as pressed.
  SetButtonDown(false);
  if (FButtonMode) SetPressed(false);
  if (FButtonHot || FButtonMode) {
    ButtonClick();
    if (watch.Alive())
      ButtonMouseUp(mbLeft, TShiftState{}, XOf(Message.LParam), YOf(Message.LParam));
  }
}

void TQzCustomButtonEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseUp(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  if (FButtonHot) ButtonClick();
  if (watch.Alive()) SetButtonDown(false);
}

void TQzCustomButtonEdit::WMCaptureChanged(TMessage& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  // Losing the capture ends the press without a click.
  if (watch.Alive()) SetButtonDown(false);
}

void TQzCustomButtonEdit::WMKillFocus(TWMKillFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && !ComponentState().Contains(csDestroying) && FHandle)
    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
}

void TQzCustomButtonEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TControlWatch watch(this);
  inherited::KeyDown(Key, Shift);
  // Alt with Up or Down acts as a click. Key is tested after the inherited call because a handler
  // may have changed it to mark the key as used.
  if (watch.Alive() && (Key == VK_UP || Key == VK_DOWN) && Shift.Contains(ssAlt)) ButtonClick();
}

RW_REGISTER(TQzCustomButtonEdit) {
  b.message(WM_NCCALCSIZE, &TQzCustomButtonEdit::WMNCCalcSize);
  b.message(WM_NCHITTEST, &TQzCustomButtonEdit::WMNCHitTest);
  b.message(WM_NCMOUSEMOVE, &TQzCustomButtonEdit::WMNCMouseMove);
  b.message(WM_NCMOUSELEAVE, &TQzCustomButtonEdit::WMNCMouseLeave);
  b.message(WM_MOUSELEAVE, &TQzCustomButtonEdit::WMMouseLeave);
  b.message(WM_NCLBUTTONDOWN, &TQzCustomButtonEdit::WMNCLButtonDown);
  // The second press of a quick pair arrives as a double-click; treating it as a press lets both
  // clicks count.
  b.message(WM_NCLBUTTONDBLCLK, &TQzCustomButtonEdit::WMNCLButtonDown);
  b.message(WM_NCLBUTTONUP, &TQzCustomButtonEdit::WMNCLButtonUp);
  b.message(WM_CAPTURECHANGED, &TQzCustomButtonEdit::WMCaptureChanged);
  b.message(WM_KILLFOCUS, &TQzCustomButtonEdit::WMKillFocus);
}

// ---------------------------------------------------------------------------------------
// The published forms.
namespace {
// Both published classes share these properties. T is the concrete class, so the accessors are
// bound to it.
template <class T>
void PublishEdit(TClassBuilder<T>& b) {
  PublishWinControlProps(b);
  b.prop(L"AutoSize", &T::AutoSize, &T::SetAutoSize).def();
  b.prop(L"Text", &T::Text, &T::SetText);
  b.prop(L"Alignment", &T::Alignment, &T::SetAlignment).def();
  b.prop(L"BorderColor", &T::BorderColor, &T::SetBorderColor).type(TColorTypeInfo()).def();
  b.prop(L"SkinName", &T::SkinName, &T::SetSkinName).stored(&T::IsSkinNameStored);
  b.prop(L"Transparent", &T::Transparent, &T::SetTransparent).def(false);
  b.prop(L"OnChange", &T::OnChange, &T::OnChange);
}
}  // namespace

RW_REGISTER(TQzEdit) {
  PublishEdit<TQzEdit>(b);
  b.prop(L"NumberOnly", &TQzEdit::NumberOnly, &TQzEdit::SetNumberOnly).def();
}

RW_REGISTER(TQzButtonEdit) {
  PublishEdit<TQzButtonEdit>(b);
  b.prop(L"ButtonMode", &TQzButtonEdit::ButtonMode, &TQzButtonEdit::SetButtonMode).def();
  b.prop(L"ButtonCaption", &TQzButtonEdit::ButtonCaption, &TQzButtonEdit::SetButtonCaption);
  b.prop(L"ButtonWidth", &TQzButtonEdit::ButtonWidth, &TQzButtonEdit::SetButtonWidth).def();
  // Events are plain members, so the same member pointer serves for reading and writing.
  b.prop(L"OnButtonClick", &TQzButtonEdit::OnButtonClick, &TQzButtonEdit::OnButtonClick);
  b.prop(L"OnButtonMouseDown", &TQzButtonEdit::OnButtonMouseDown, &TQzButtonEdit::OnButtonMouseDown);
  b.prop(L"OnButtonMouseUp", &TQzButtonEdit::OnButtonMouseUp, &TQzButtonEdit::OnButtonMouseUp);
}

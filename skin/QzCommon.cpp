/*
 * Draws into a device context the caller passes, measures, or converts coordinates, mostly by
 * direct GDI and user32 calls. Parents and children are painted by sending them messages with the
 * DC's window origin shifted to their place, and the DC's state is put back afterwards. Button
 * faces go through the theme services while themes are enabled and through DrawFrameControl
 * otherwise. A window's border runs from DrawWindowBorder, which gets the DC, to DrawFrameBorder,
 * which paints it. The one variable kept between calls is the cached screen resolution.
 */
#include "QzCommon.h"

#include <algorithm>

#include "dcscope.h"
#include "themes.h"

namespace {

// Not in the public headers; the values the system uses.
constexpr DWORD kDcxUseStyle = 0x00010000;
constexpr DWORD kDcxKeepClipRgn = 0x00040000;

// The screen DC's LOGPIXELSY, read once (main thread only).
int gLogPixelsY = 0;

// Half(-5) is -2, where an arithmetic shift would give -3; this shows when a glyph or caption is
// larger than its button and the difference is negative.
int Half(int V) { return V / 2; }  // truncates toward zero, as the layouts expect

// The window origin moves against the drawing: with the origin at (0, 0), a shift by (10, 20) sets
// it to (-10, -20), and what is drawn at logical (0, 0) lands at (10, 20). Nothing is saved here;
// the caller restores the DC.
void MoveWindowOrg(HDC DC, int DX, int DY) {
  POINT p;
  GetWindowOrgEx(DC, &p);
  SetWindowOrgEx(DC, p.x - DX, p.y - DY, nullptr);
}

// Cuts zeros and blanks after the decimal point (a text without '.' stays as it is).
UnicodeString TrimTrailingZeros(const UnicodeString& S) {
  int keep = -1;  // the right-most character after the point that is neither '0' nor blank
  // Read from the right: in "1.50" the last 0 is passed over, the 5 sets keep to 2, and the point
  // at 1 cuts the text to "1.5". In "2.00" keep stays -1, so the point goes too and "2" is left.
  // Only '.' counts, so a text with a decimal comma comes back whole.
  for (int i = int(S.size()) - 1; i >= 0; --i) {
    wchar_t c = S[i];
    if (c == L'.') return keep >= 0 ? S.substr(0, keep + 1) : S.substr(0, i);
    if (keep < 0 && c != L'0' && c != L' ') keep = i;
  }
  return S;
}

}  // namespace

// At 144 pixels per inch a measure of 5 becomes 7.5 and is rounded to 8; -5 becomes -8.
int ScaleByDpi(int N) {
  int ppi;
  // The hook is asked on each call and its answer is not cached, so a changed value takes effect
  // at once.
  if (ScreenPixelsPerInchHook) {
    ppi = ScreenPixelsPerInchHook();
  } else {
    if (!gLogPixelsY) {
      HDC dc = GetDC(nullptr);
      gLogPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
      ReleaseDC(nullptr, dc);
    }
    ppi = gLogPixelsY;
  }
  return MulDiv(N, ppi, 96);
}

// Scaling in place must happen once per value: a second call scales the scaled value again.
void ScaleVarByDpi(int& N) { N = ScaleByDpi(N); }

namespace {

// How glyph and caption share one axis: one after the other (Spacing apart), or each placed
// on its own when they are stacked across the other axis.
enum TAxisOrder { aoGlyphFirst, aoTextFirst, aoStacked };
// Start is left or top and end is right or bottom, so one routine serves both axes.
enum TAxisAlign { aaStart, aaEnd, aaCenter };

// Len is the button's length on this axis, G and T the sizes of glyph and caption, O the offset, M
// the margin and S the spacing. O is added to both results in each branch, so a pressed button
// moves glyph and caption together. The margin plays no part when centring.
void PlaceOnAxis(TAxisOrder Order, TAxisAlign Align, int Len, int G, int T, int O, int M, int S,
                 int& GlyphPos, int& TextPos) {
  // Both may cover the same stretch of this axis, because the other axis keeps them apart; spacing
  // therefore has no use here.
  if (Order == aoStacked) {
    switch (Align) {
      case aaStart: GlyphPos = TextPos = M + O; break;
      case aaEnd:
        GlyphPos = Len - M - G + O;
        TextPos = Len - M - T + O;
        break;
      default:
        GlyphPos = Half(Len - G) + O;
        TextPos = Half(Len - T) + O;
        break;
    }
    return;
  }
  const bool glyphFirst = Order == aoGlyphFirst;
  const int first = glyphFirst ? G : T, second = glyphFirst ? T : G;
  // The references let the cases below speak of first and second while writing straight to the
  // caller's glyph and caption positions.
  int& firstPos = glyphFirst ? GlyphPos : TextPos;
  int& secondPos = glyphFirst ? TextPos : GlyphPos;
  switch (Align) {
    case aaStart:
      firstPos = M + O;
      secondPos = M + first + S + O;
      break;
    case aaEnd:
      // Worked back from the far end: with Len 100, M 4, S 6, first 16, second 40 and O 0, the
      // second starts at 56 and the first at 34, which leaves 34 + 16 + 6 = 56.
      secondPos = Len - M - second + O;
      firstPos = Len - M - second - S - first + O;
      break;
    default: {
      // Glyph, spacing and caption are centred as one block: Len 100 with sizes 16 and 40 and S 6
      // leaves 38, so the block starts at 19 and the second at 41. S counts even beside a size of
      // 0, so pass 0 for it to centre a lone caption.
      const int k = Half(Len - T - G - S);
      firstPos = k + O;
      secondPos = k + first + S + O;
      break;
    }
  }
}

}  // namespace

void CalcButtonLayout(TQzButtonLayout Layout, TAlignment Alignment, TVerticalAlignment VerticalAlignment,
                      int W, int H, int GW, int GH, int TW, int TH, int O, int M, int S, int& GlyphX,
                      int& GlyphY, int& TextX, int& TextY) {
  // The glyph's side decides which axis runs in sequence: glyph left or right makes the horizontal
  // axis sequential and stacks the vertical one, top or bottom the reverse.
  const bool across = Layout == blGlyphLeft || Layout == blGlyphRight;
  const TAxisOrder horz = !across ? aoStacked : Layout == blGlyphLeft ? aoGlyphFirst : aoTextFirst;
  const TAxisOrder vert = across ? aoStacked : Layout == blGlyphTop ? aoGlyphFirst : aoTextFirst;
  const TAxisAlign h = Alignment == taLeftJustify ? aaStart : Alignment == taRightJustify ? aaEnd : aaCenter;
  const TAxisAlign v = VerticalAlignment == taAlignTop      ? aaStart
                       : VerticalAlignment == taAlignBottom ? aaEnd
                                                            : aaCenter;
  PlaceOnAxis(horz, h, W, GW, TW, O, M, S, GlyphX, TextX);
  PlaceOnAxis(vert, v, H, GH, TH, O, M, S, GlyphY, TextY);
}

void PaintParentBackground(TControl* Control, HDC DC) {
  if (!Control || !Control->Parent()) return;
  TWinControl* parent = Control->Parent();
  // The saved state holds the window origin too.
  TSavedDC saved(DC);
  // The opposite shift to MoveWindowOrg: raising the origin by the control's position makes the
  // parent's point (Left, Top) land where the control's (0, 0) was, so the parent can draw in its
  // own client coordinates.
  POINT org;
  GetWindowOrgEx(DC, &org);
  SetWindowOrgEx(DC, org.x + Control->Left(), org.y + Control->Top(), nullptr);
  // Given in the parent's coordinates, hence after the shift. It narrows the clipping already in
  // the DC and does not replace it.
  IntersectClipRect(DC, Control->Left(), Control->Top(), Control->Left() + Control->Width(),
                    Control->Top() + Control->Height());
  parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
}

void PrintChildControls(TWinControl* Form, const TMessage& Message) {
  if (!Form) return;
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  LPARAM flags = Message.LParam;
  for (int i = 0; i < Form->ControlCount(); ++i) {
    // Controls without a window of their own are passed over. The others print in index order, so
    // a later one covers an earlier one where they overlap.
    auto* child = dynamic_cast<TWinControl*>(Form->Controls(i));
    if (!child) continue;
    if ((flags & PRF_CHECKVISIBLE) && !child->Visible()) continue;
    // Saved anew for each child: without the restore at the end of each round, origins and clip
    // rectangles would add up from child to child.
    TSavedDC saved(dc);
    bool buffered = child->DoubleBuffered(), parentBuffered = child->ParentDoubleBuffered();
    // Printing goes straight into the given DC, not through a buffer of the child's own.
    struct Restore {
      TWinControl* Child;
      bool Buffered, ParentBuffered;
      // As a destructor this also puts both flags back when the child's printing throws.
      ~Restore() {
        Child->SetDoubleBufferedQuiet(Buffered);
        Child->SetParentDoubleBufferedQuiet(ParentBuffered);
      }
    } restore{child, buffered, parentBuffered};
    child->SetDoubleBufferedQuiet(false);
    MoveWindowOrg(dc, child->Left(), child->Top());
    IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
    // Border and background are requested whatever the caller's flags say, since the child has to
    // fill its whole rectangle itself.
    child->Perform(WM_PRINT, reinterpret_cast<WPARAM>(dc), flags | PRF_NONCLIENT | PRF_ERASEBKGND);
  }
}

void DrawFrameBorder(HDC DC, const TRect& Rect, TColor InnerColor, TColor OuterColor, bool InnerHighlight) {
  if (OuterColor != clNone) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(OuterColor));
    FrameRect(DC, &Rect, b);
    DeleteObject(b);
  }
  // clWindowFrame counts as no inner frame here, just as clNone does, and the highlight falls away
  // with it.
  if (InnerColor == clNone || InnerColor == clWindowFrame) return;
  RECT r = Rect;
  InflateRect(&r, -1, -1);
  HBRUSH b = CreateSolidBrush(ColorToRGB(InnerColor));
  FrameRect(DC, &r, b);
  DeleteObject(b);
  if (InnerHighlight) {
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(InnerColor));
    HGDIOBJ old = SelectObject(DC, pen);
    // For a Rect of (0, 0, 100, 50) the inner frame runs on x 1 and 98, y 1 and 48. The highlight
    // goes from (2, 47) up to (2, 2) and right towards (98, 2); LineTo leaves out its end point,
    // so it stops at 97, beside the frame.
    MoveToEx(DC, r.left + 1, r.bottom - 2, nullptr);
    LineTo(DC, r.left + 1, r.top + 1);
    LineTo(DC, r.right - 1, r.top + 1);
    // The pen has to leave the DC before it is deleted.
    SelectObject(DC, old);
    DeleteObject(pen);
  }
}

HDC GetNCWindowDC(HWND Wnd, HRGN Rgn) {
  // WM_NCPAINT passes 1 for "the whole window", which is no region handle; 0 and 1 both get the
  // plain window DC.
  if (reinterpret_cast<UINT_PTR>(Rgn) > 1)
    return GetDCEx(Wnd, Rgn, DCX_WINDOW | DCX_CACHE | DCX_INTERSECTRGN | kDcxUseStyle | kDcxKeepClipRgn);
  return GetWindowDC(Wnd);
}

void DrawWindowBorder(HWND Wnd, HRGN Rgn, TColor InnerColor, TColor OuterColor, bool InnerHighlight) {
  if (InnerColor == clNone && OuterColor == clNone) return;
  RECT wr;
  if (!GetWindowRect(Wnd, &wr)) return;
  HDC dc = GetNCWindowDC(Wnd, Rgn);
  if (!dc) return;
  struct Release {
    HWND Wnd;
    HDC DC;
    ~Release() { ReleaseDC(Wnd, DC); }
  } release{Wnd, dc};
  // A window DC has its origin at the window's top-left corner, so the screen rectangle is reduced
  // to its size.
  DrawFrameBorder(dc, Rect(0, 0, wr.right - wr.left, wr.bottom - wr.top), InnerColor, OuterColor, InnerHighlight);
}

namespace {

// The parent's look under a themed face: through the parent's own painting when the
// control has no window or the parent buffers, else through the theme.
void ThemedParentBackground(TControl* Control, HDC DC, const TThemedElementDetails& Details, bool WindowedOnly) {
  auto* w = dynamic_cast<TWinControl*>(Control);
  // Push buttons pass true and leave a windowless control's background alone; check boxes pass
  // false.
  if (WindowedOnly && !w) return;
  if (!w || (Control->Parent() && Control->Parent()->DoubleBuffered())) {
    PerformEraseBackground(Control, DC);
  } else if (w->HandleAllocated()) {
    // Handle() is asked for only once a window exists; without one nothing is painted.
    ThemeServices()->DrawParentBackground(w->Handle(), DC, &Details, false, nullptr);
  }
}

}  // namespace

void DrawThemedCheckBox(TControl* Control, HDC DC, const TRect& Rect, bool Enabled, bool Hot, bool Pressed,
                        bool Checked, bool Transparent) {
  if (ThemeServices()->ThemesEnabled()) {
    // Disabled outranks pressed, and pressed outranks hot. The number is added to the normal
    // state, so the enumeration must list normal, hot, pressed and disabled in a row: a checked
    // box under the mouse is tbCheckBoxCheckedNormal + 1.
    int state = !Enabled ? 3 : Pressed ? 2 : Hot ? 1 : 0;
    TThemedButton detail = TThemedButton((Checked ? tbCheckBoxCheckedNormal : tbCheckBoxUncheckedNormal) + state);
    TThemedElementDetails d = ThemeServices()->GetElementDetails(detail);
    if (Transparent && Control) ThemedParentBackground(Control, DC, d, false);
    ThemeServices()->DrawElement(DC, d, Rect);
    return;
  }
  UINT flags = DFCS_BUTTONCHECK;
  if (Transparent) flags |= DFCS_TRANSPARENT;
  if (!Enabled) flags |= DFCS_INACTIVE;
  if (Checked) flags |= DFCS_CHECKED;
  RECT r = Rect;
  DrawFrameControl(DC, &r, DFC_BUTTON, flags);
}

void DrawThemedPushButton(TControl* Control, HDC DC, const TRect& Rect, bool Enabled, bool Hot, bool Pressed,
                          bool Focused, bool Default, bool Transparent) {
  if (ThemeServices()->ThemesEnabled()) {
    TThemedButton detail = !Enabled              ? tbPushButtonDisabled
                           : Pressed             ? tbPushButtonPressed
                           : Hot                 ? tbPushButtonHot
                           : (Focused || Default) ? tbPushButtonDefaulted
                                                 : tbPushButtonNormal;
    TThemedElementDetails d = ThemeServices()->GetElementDetails(detail);
    if (Transparent && Control) ThemedParentBackground(Control, DC, d, true);
    ThemeServices()->DrawElement(DC, d, Rect);
    return;
  }
  RECT r = Rect;
  DrawFrameControl(DC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (Pressed ? DFCS_PUSHED : 0));
}

void DrawFocusRectDC(HDC DC, const TRect& Rect) {
  int saved = SaveDC(DC);
  // DrawFocusRect combines by XOR with the DC's colours, so they are fixed first; drawing the same
  // rectangle again removes it.
  SetBkColor(DC, 0xFFFFFF);
  SetTextColor(DC, 0x000000);
  DrawFocusRect(DC, &Rect);
  RestoreDC(DC, saved);
}

void DrawFocusRectOnCanvas(TCanvas* Canvas, const TRect& Rect) {
  if (Canvas) DrawFocusRectDC(Canvas->Handle(), Rect);
}

LRESULT QueryUIState(HWND Wnd) { return SendMessageW(Wnd, WM_QUERYUISTATE, 0, 0); }
// The bits mean hidden, so a window that answers 0 counts as showing its cues.
bool FocusCuesVisible(HWND Wnd) { return (QueryUIState(Wnd) & UISF_HIDEFOCUS) == 0; }
bool AccelCuesVisible(HWND Wnd) { return (QueryUIState(Wnd) & UISF_HIDEACCEL) == 0; }

bool GetKeyboardCues() {
  BOOL on = FALSE;
  // If the call fails, on stays FALSE and the cues count as off.
  SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &on, 0);
  return on != FALSE;
}

BOOL RedrawRectDifference(HWND Wnd, const TRect& Rect, const TRect& ExcludedRect, UINT Flags) {
  HRGN rgn = CreateRectRgnIndirect(&Rect);
  HRGN ex = CreateRectRgnIndirect(&ExcludedRect);
  CombineRgn(rgn, rgn, ex, RGN_DIFF);
  // RedrawWindow does not take over the region, so both regions are deleted here.
  BOOL result = RedrawWindow(Wnd, nullptr, rgn, Flags);
  DeleteObject(ex);
  DeleteObject(rgn);
  return result;
}

bool CopyScreenRect(HDC DC, const TRect& Rect) {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  BOOL ok = BitBlt(DC, 0, 0, Rect.right - Rect.left, Rect.bottom - Rect.top, screen, Rect.left, Rect.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return ok != FALSE;
}

bool ClientToWindowRect(HWND Wnd, TRect& Rect) {
  RECT wr;
  if (!GetWindowRect(Wnd, &wr)) return false;
  POINT o{0, 0};
  ClientToScreen(Wnd, &o);
  // With the window at (100, 100) and its client origin at (108, 131) on screen, the rectangle
  // moves by (8, 31), the width of the frame and the height of the caption.
  OffsetRect(&Rect, o.x - wr.left, o.y - wr.top);
  return true;
}

bool ScreenToWindowPoint(HWND Wnd, TPoint& P) {
  RECT wr;
  if (!GetWindowRect(Wnd, &wr)) return false;
  P.x -= wr.left;
  P.y -= wr.top;
  return true;
}

bool WindowToScreenPoint(HWND Wnd, TPoint& P) {
  RECT wr;
  if (!GetWindowRect(Wnd, &wr)) return false;
  P.x += wr.left;
  P.y += wr.top;
  return true;
}

void GetIconSize(HICON Icon, SIZE& Size) {
  Size = SIZE{0, 0};
  if (!Icon) return;
  ICONINFO ii{};
  if (!GetIconInfo(Icon, &ii)) return;
  BITMAP bm{};
  // A monochrome icon has no colour bitmap and leaves the size at 0 x 0. GetIconInfo hands out
  // copies of both bitmaps, which have to be deleted here.
  if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm)) Size = SIZE{bm.bmWidth, bm.bmHeight};
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
}

void DrawDesignOutline(TControl* Control, TCanvas* Canvas) {
  if (!Control || !Canvas || !Control->ComponentState().Contains(csDesigning)) return;
  Canvas->Pen()->SetStyle(psDash);
  Canvas->Pen()->SetColor(clBlack);
  // The clear brush leaves the control's inside untouched. The canvas keeps this pen and brush
  // afterwards.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Rectangle(0, 0, Control->Width(), Control->Height());
}

TCursor RegisterCursor(HCURSOR Handle) {
  // Index 1 is the fallback when both searches fail; the handle is then stored there although the
  // slot is taken.
  int index = 1;
  bool found = false;
  for (int i = -3; i >= -32768 && !found; --i)
    if (CursorSlotFree(TCursor(i))) {
      index = i;
      found = true;
    }
  for (int i = 1; i <= 32767 && !found; ++i)
    if (CursorSlotFree(TCursor(i))) {
      index = i;
      found = true;
    }
  SetCursorHandle(TCursor(index), Handle);
  return TCursor(index);
}

UnicodeString FormatByteSize(uint64_t Size, int Decimals) {
  if (Size == 0) return L"0";
  if (Size < 1024) return Format(L"%dB", {int(Size)});
  static const struct {
    uint64_t Limit;
    double Unit;
    const wchar_t* Suffix;
  } steps[] = {
      {1ull << 20, 1024.0, L"KB"},
      {1ull << 30, 1048576.0, L"MB"},
      {1ull << 40, 1073741824.0, L"GB"},
  };
  // The first limit above Size picks the unit: 1536 with one decimal gives "1.5KB", and 2097152
  // gives "2.0", trimmed to "2MB". Rounding comes after that choice, so 1048575 reads "1024KB".
  for (const auto& s : steps)
    if (Size < s.Limit) return TrimTrailingZeros(Format(L"%.*f", {Decimals, double(Size) / s.Unit})) + s.Suffix;
  return TrimTrailingZeros(Format(L"%.*f", {Decimals, double(Size) / 1099511627776.0})) + L"TB";
}

UnicodeString FormatByteSize1(uint64_t Size) { return FormatByteSize(Size, 1); }

float ColorLightness(uint32_t RGB) {
  // Red is in the low byte, as in a COLORREF.
  float r = float(RGB & 0xFF) / 255.0f, g = float((RGB >> 8) & 0xFF) / 255.0f, b = float((RGB >> 16) & 0xFF) / 255.0f;
  return (std::max({r, g, b}) + std::min({r, g, b})) / 2.0f;
}

TColor ContrastTextColor(TColor Color) {
  // Exactly one half counts as light: pure red has maximum 1 and minimum 0, lightness 0.5, and
  // gets black text.
  return ColorLightness(ColorToRGB(Color)) >= 0.5f ? TColor(0x000000) : TColor(0xFFFFFF);
}

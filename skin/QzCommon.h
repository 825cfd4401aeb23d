// Drawing and layout routines the skinned forms and controls share: scaling of skin
// measurements, glyph and caption placement in buttons, fitting pictures, parent
// backgrounds, themed or classic check-box and push-button faces, one-pixel frames in the
// non-client area, focus rectangles and keyboard cues, coordinate conversions, byte sizes
// as text and a readable text colour for a background. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "controls.h"
#include "extctrls.h"  // FitRect

// Where a button's glyph stands relative to its caption.
RW_DECLARE_ENUM(TQzButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom);

// N scaled from 96 pixels per inch to the screen's (MulDiv: halves away from zero). The
// screen object's value when one exists, else the screen DC's, read once.
int ScaleByDpi(int N);
void ScaleVarByDpi(int& N);

// Top-left corners of glyph and caption inside a button's client area (W x H). Sizes of an
// absent glyph or caption are 0; Offset is the pressed displacement. No clamping.
void CalcButtonLayout(TQzButtonLayout Layout, TAlignment Alignment, TVerticalAlignment VerticalAlignment,
                      int Width, int Height, int GlyphWidth, int GlyphHeight, int TextWidth, int TextHeight,
                      int Offset, int Margin, int Spacing, int& GlyphX, int& GlyphY, int& TextX, int& TextY);

// Paints what the parent shows under Control into DC (the parent's erase and paint, with
// the origin moved to the control and clipped to it). Nothing without a parent.
void PaintParentBackground(TControl* Control, HDC DC);
// WM_PRINT of every windowed child of Form (WParam = DC, LParam = flags) into the DC.
void PrintChildControls(TWinControl* Form, const TMessage& Message);

// Up to two one-pixel frames: Outer on Rect, Inner one pixel inside (not for clNone or
// clWindowFrame), InnerHighlight doubling the inner frame on the left and top.
void DrawFrameBorder(HDC DC, const TRect& Rect, TColor InnerColor, TColor OuterColor, bool InnerHighlight);
// DrawFrameBorder over the whole window rectangle, from a WM_NCPAINT with its region.
void DrawWindowBorder(HWND Wnd, HRGN Rgn, TColor InnerColor, TColor OuterColor, bool InnerHighlight);
// A DC for non-client painting (the region's when Rgn > 1); release with ReleaseDC.
HDC GetNCWindowDC(HWND Wnd, HRGN Rgn);

void DrawThemedCheckBox(TControl* Control, HDC DC, const TRect& Rect, bool Enabled, bool Hot, bool Pressed,
                        bool Checked, bool Transparent);
void DrawThemedPushButton(TControl* Control, HDC DC, const TRect& Rect, bool Enabled, bool Hot, bool Pressed,
                          bool Focused, bool Default, bool Transparent);

// A dotted black and white focus rectangle; the DC's state is unchanged afterwards.
void DrawFocusRectDC(HDC DC, const TRect& Rect);
void DrawFocusRectOnCanvas(TCanvas* Canvas, const TRect& Rect);
bool FocusCuesVisible(HWND Wnd);
bool AccelCuesVisible(HWND Wnd);
LRESULT QueryUIState(HWND Wnd);
bool GetKeyboardCues();

// RedrawWindow of Rect minus ExcludedRect.
BOOL RedrawRectDifference(HWND Wnd, const TRect& Rect, const TRect& ExcludedRect, UINT Flags);
// That part of the screen (screen coordinates) copied to DC at (0, 0).
bool CopyScreenRect(HDC DC, const TRect& Rect);
// Client coordinates to window coordinates (relative to the window's top-left corner).
bool ClientToWindowRect(HWND Wnd, TRect& Rect);
bool ScreenToWindowPoint(HWND Wnd, TPoint& P);
bool WindowToScreenPoint(HWND Wnd, TPoint& P);
// Width and height of the icon's colour bitmap; 0 x 0 when there is none.
void GetIconSize(HICON Icon, SIZE& Size);
// Only while designing: a dashed black outline of the control.
void DrawDesignOutline(TControl* Control, TCanvas* Canvas);

// Stores Handle at the first unused index of the screen's cursor list (-3 down to -32768,
// then 1 up to 32767; index 1 when none is free) and returns the index.
TCursor RegisterCursor(HCURSOR Handle);

// "0", "1023B", "1.5KB", "2MB" ... with Decimals places, trailing zeros trimmed.
UnicodeString FormatByteSize(uint64_t Size, int Decimals);
UnicodeString FormatByteSize1(uint64_t Size);
// HSL lightness of an RGB value, 0 to 1.
float ColorLightness(uint32_t RGB);
// Black on light backgrounds, white on dark ones.
TColor ContrastTextColor(TColor Color);
inline int IntMin(int A, int B) { return A < B ? A : B; }
inline int IntMax(int A, int B) { return A > B ? A : B; }

// Shared set-up of the track bar and section bar tests: a top-level host window for the
// window-less bars, real mouse messages sent to it, and 32-bit top-down DIB sections to
// paint into and read back.
#pragma once

#include "skin_tests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SkinDraw.h"
#include "controls.h"

// A DIB section in a memory DC filled with one colour; pixels read as RGB.
class TDib {
public:
  TDib(int W, int H, COLORREF Fill = RGB(32, 48, 64));
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  COLORREF At(int X, int Y) const;
  // A canvas over the DC (owned by the DIB).
  TCanvas* Canvas();

private:
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
  TCanvas* FCanvas = nullptr;
};

std::string Hex(COLORREF C);

// The pixel at (X, Y) of a state's own picture, RGB, and whether it is fully opaque.
COLORREF StatePixel(TSkinItemState* State, int X, int Y, bool* Opaque = nullptr);

// Paints a window-less control into Dib at (0, 0) as its parent would.
void PaintInto(TControl* Control, TDib& Dib);

// Counts the pixels inside R (all of Dib for an empty R) where the two DIBs differ.
int DiffPixels(const TDib& A, const TDib& B, const RECT* R = nullptr);

// A shown top-level window holding the bars under test; freed with Free.
class TBarHost : public TCustomControl {
  RW_CLASS(TBarHost, TCustomControl)
public:
  void Init(TComponent* AOwner) override;

protected:
  void CreateParams(TCreateParams& Params) override;
};
TBarHost* ShowHost(int W = 420, int H = 80);

// Mouse messages as the system sends them, at a control's client point, to its parent's
// window (window-less controls get them from there).
void MouseDownAt(TControl* C, int X, int Y, UINT Msg = WM_LBUTTONDOWN);
void MouseMoveAt(TControl* C, int X, int Y, bool LeftDown = true);
void MouseUpAt(TControl* C, int X, int Y, UINT Msg = WM_LBUTTONUP);
void MouseLeave(TControl* C);


// Pixels of Control's area that differ between its parent painted whole (as the screen
// gets it, the control at its place) and the control painted alone.
int DiffParentPaint(TControl* Control);

// Shared set-up of the track bar and section bar tests: a top-level host window for the
// window-less bars, real mouse messages sent to it, and 32-bit top-down DIB sections to
// paint into and read back.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SkinDraw.h"
#include "controls.h"

// The bars' pictures are filled and read as COLORREF, like the skin's colours.
struct TDib : TTestDib {
  explicit TDib(int W, int H, COLORREF Fill = RGB(32, 48, 64)) : TTestDib(W, H, RgbOf(Fill)) {}
  COLORREF At(int X, int Y) const { return ColorAt(X, Y); }
};

// The pixel at (X, Y) of a state's own picture, RGB, and whether it is fully opaque.
COLORREF StatePixel(TSkinItemState* State, int X, int Y, bool* Opaque = nullptr);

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

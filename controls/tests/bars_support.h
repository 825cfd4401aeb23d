// Shared set-up of the track bar and section bar tests: a top-level host window for the
// window-less bars, real mouse messages sent to it, and 32-bit top-down DIB sections to
// paint into and read back.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
class TBarHost : public TTestTopWindow {
  RW_CLASS(TBarHost, TTestTopWindow)
public:
  void Init(TComponent* AOwner) override;
};
TBarHost* ShowHost(int W = 420, int H = 80);

// A bar of class TBar on a shown host at (20, Top), its events recorded by a TTrail (which
// has Attach(TBar*)); both freed after each test.
template <class TBar, class TTrail, int Top>
class TBarFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Host = ShowHost();
    Bar = Create<TBar>(Host);
    Bar->SetParent(Host);
    Bar->SetLeft(20);
    Bar->SetTop(Top);
    Trail = Create<TTrail>();
    Trail->Attach(Bar);
  }
  void TearDown() override {
    Free(Host);
    Free(Trail);
  }
  static POINT Centre(const RECT& R) { return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2}; }

  TBarHost* Host = nullptr;
  TBar* Bar = nullptr;
  TTrail* Trail = nullptr;
};

// Recorded events in order, joined by spaces.
inline std::string JoinEvents(const std::vector<std::string>& Events) {
  std::string s;
  for (const auto& e : Events) s += (s.empty() ? "" : " ") + e;
  return s;
}

// Mouse messages as the system sends them, at a control's client point, to its parent's
// window (window-less controls get them from there).
void MouseDownAt(TControl* C, int X, int Y, UINT Msg = WM_LBUTTONDOWN);
void MouseMoveAt(TControl* C, int X, int Y, bool LeftDown = true);
void MouseUpAt(TControl* C, int X, int Y, UINT Msg = WM_LBUTTONUP);
void MouseLeave(TControl* C);


// Pixels of Control's area that differ between its parent painted whole (as the screen
// gets it, the control at its place) and the control painted alone.
int DiffParentPaint(TControl* Control);

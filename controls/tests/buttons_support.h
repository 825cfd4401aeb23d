// Shared set-up of the button tests: the default skin loaded, a shown skinned form to put
// buttons on, 32-bit top-down DIB sections to paint into, and message pumping with a
// deadline.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "QzButton.h"
#include "QzSkinButton.h"
#include "SkinDraw.h"
#include "SkinForm.h"

// The buttons' pictures are filled and read as COLORREF, like the skin's colours.
struct TDib : TTestDib {
  explicit TDib(int W, int H, COLORREF Fill = RGB(0x20, 0x40, 0x60)) : TTestDib(W, H, RgbOf(Fill)) {}
  COLORREF At(int X, int Y) const { return ColorAt(X, Y); }
};

// A shown skinned form for the controls of the tests; what a test puts on it is freed
// after the test.
class ButtonsTest : public ::testing::Test {
public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

protected:
  void SetUp() override;
  void TearDown() override;
  static inline TSkinForm* Form = nullptr;
  int FOwnComponents = 0;
};

// Counts the clicks a control reports.
class TClickLog : public TObject {
  RW_CLASS(TClickLog, TObject)
public:
  void Clicked(TObject*) { ++Count; }
  TNotifyEvent Event() { return TNotifyEvent(this, &TClickLog::Clicked); }
  int Count = 0;
};

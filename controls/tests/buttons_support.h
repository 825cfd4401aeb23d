// Shared set-up of the button tests: the default skin loaded, a shown skinned form to put
// buttons on, 32-bit top-down DIB sections to paint into, and message pumping with a
// deadline.
#pragma once

#include "skin_tests.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "QzButton.h"
#include "QzSkinButton.h"
#include "SkinDraw.h"
#include "SkinForm.h"


// A 32-bit top-down DIB section selected into a memory DC, filled with one colour.
class TDib {
public:
  TDib(int W, int H, COLORREF Fill = RGB(0x20, 0x40, 0x60));
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  COLORREF At(int X, int Y) const;

private:
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};

std::string Hex(COLORREF C);

// What DrawSkinState makes of State in Rect of a W x H picture over the fill colour.
void DrawStateInto(TDib& Dib, TSkinItemState* State, const RECT& Rect);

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

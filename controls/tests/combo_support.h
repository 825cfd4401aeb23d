// Shared set-up of the combo-box tests: the default skin, a host form of one solid colour,
// 32-bit top-down DIB sections to paint into and message pumping with deadlines.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>

#include "QzComboBox.h"
#include "forms.h"


// The host form's colour, seen around a transparent combo's frame.
inline constexpr COLORREF kHostRgb = RGB(0x20, 0x60, 0x90);

// The shown form of kHostRgb the tests place their combos on, brought to the front. One
// form serves every test (hiding an active window costs Wine seconds); each test frees the
// combos it made, the environment frees the form.
TForm* ShowHostForm();
void FreeHostForm();

// Filled with the host's colour unless told otherwise.
struct TDib : TTestDib {
  explicit TDib(int W, int H, COLORREF Fill = kHostRgb) : TTestDib(W, H, RgbOf(Fill)) {}
};

// The combo painted as its window would paint it (background erase, then paint), once any
// fade of its look has ended.
void RenderCombo(TQzCustomComboBox* Combo, TDib& Dib);

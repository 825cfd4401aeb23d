// Shared set-up of the page, memo, group box, progress bar and tool bar tests: the units,
// the default skin, a host form, and 32-bit top-down DIB sections to paint into.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "SkinForm.h"
#include "SkinModel.h"

// A shown skinned form without a form file.
inline TSkinForm* ShowHostForm(int W = 420, int H = 320) { return ShowSkinForm(80, 80, W, H); }

// Filled with magenta unless told otherwise.
struct TDib : TTestDib {
  explicit TDib(int W, int H, uint32_t Fill = 0xFF00FF) : TTestDib(W, H, Fill) {}
};

// The pixel state S of the skin shows at (X, Y) when drawn into Rect of a W x H picture.
uint32_t SkinPixel(TSkinItemState* S, const RECT& Rect, int W, int H, int X, int Y);

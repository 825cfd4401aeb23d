/*
 * Runs the page control tests with the QzComCtrls unit, and draws a skin state alone on a magenta
 * bitmap to supply their reference pixels.
 */
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "FormBase.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzComCtrls.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"
#include "pages_support.h"

uint32_t SkinPixel(TSkinItemState* S, const RECT& Rect, int W, int H, int X, int Y) {
  TDib ref(W, H, 0xFF00FF);
  DrawSkinStateDC(S, ref.DC(), Rect);
  return ref.At(X, Y);
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{QzComCtrlsUnit}, {}, {}}); }

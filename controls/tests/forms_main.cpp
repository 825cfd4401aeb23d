/*
 * Starts the skin test run and supplies HitAt, which converts window coordinates to screen ones
 * because WM_NCHITTEST expects those.
 */
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "forms_support.h"

LRESULT HitAt(TBaseForm* F, int WindowX, int WindowY) {
  TPoint s = F->WindowToScreen(TPoint{WindowX, WindowY});
  return SendMessageW(F->Handle(), WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

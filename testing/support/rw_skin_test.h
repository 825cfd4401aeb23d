// What every skinned-control suite starts with (link `rw_skin_test`): the image, skin,
// animator and forms units, the default skin laid out beside the tests, and a skinned form
// to put controls on; the pictures and pumps of rw_gui_test.h come with it.
//   int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{QzComCtrlsUnit}}); }
//   TSkinForm* f = ShowSkinForm(100, 100, 400, 300);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FormBase.h"
#include "SkinForm.h"
#include "SkinModel.h"
#include "rw_gui_test.h"

struct TSkinTestSetup {
  std::vector<TUnitEntry> ExtraUnits;          // started after the common ones
  std::vector<const wchar_t*> ExtraSkinFiles;  // loaded after Controls.xml
  // Frees what a suite keeps for all its tests, before the process-wide units go.
  std::function<void()> BeforeTearDown;
};

// Runs the suite's tests with the units up; they go before the live-object check, which
// then sees only what the tests left.
int RunSkinTests(int argc, char** argv, TSkinTestSetup Setup = {});

// A skinned form made without a form file (no show animation), at (X, Y) with the given
// size, shown unless Show is false; freed with Free.
TSkinForm* ShowSkinForm(int X, int Y, int W, int H, bool Show = true);

// What the skin's drawing routine makes of State in Rect of Dib.
void DrawStateInto(TTestDib& Dib, TSkinItemState* State, const RECT& Rect);

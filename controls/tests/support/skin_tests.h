// What every skinned-control suite starts with: the image, skin, animator and forms units,
// the default skin laid out beside the tests, and the message pumps.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FormBase.h"
#include "SkinForm.h"

struct TSkinTestSetup {
  std::vector<TUnitEntry> ExtraUnits;          // started after the common ones
  std::vector<const wchar_t*> ExtraSkinFiles;  // loaded after Controls.xml
  // Frees what a suite keeps for all its tests, before the process-wide units go.
  std::function<void()> BeforeTearDown;
};

// Runs the suite's tests with the units up; they go before the live-object check, which
// then sees only what the tests left.
int RunSkinTests(int argc, char** argv, TSkinTestSetup Setup = {});

// Runs the waiting messages until Done answers true or Ms pass; answers Done().
bool PumpUntil(const std::function<bool()>& Done, int Ms = 3000);
void Pump();

// Shared set-up of the skinned-form tests: units, forms layer and the default skin.
#pragma once

#include <gtest/gtest.h>

#include "FormBase.h"
#include "SkinForm.h"

// Runs the waiting messages until Done answers true or Ms pass; answers Done().
bool PumpUntil(const std::function<bool()>& Done, int Ms = 3000);
void Pump();
// A skinned form made without a form file, shown at (X, Y) with the given size.
TSkinForm* ShowSkinForm(int X, int Y, int W, int H, bool Show = true);
LRESULT HitAt(TBaseForm* F, int WindowX, int WindowY);

// Shared set-up of the skinned-form tests: units, forms layer and the default skin.
#pragma once

#include "skin_tests.h"

#include <gtest/gtest.h>

#include "FormBase.h"
#include "SkinForm.h"

// A skinned form made without a form file, shown at (X, Y) with the given size.
TSkinForm* ShowSkinForm(int X, int Y, int W, int H, bool Show = true);
LRESULT HitAt(TBaseForm* F, int WindowX, int WindowY);

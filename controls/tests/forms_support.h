// Shared set-up of the skinned-form tests: units, forms layer and the default skin.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include "FormBase.h"
#include "SkinForm.h"

LRESULT HitAt(TBaseForm* F, int WindowX, int WindowY);

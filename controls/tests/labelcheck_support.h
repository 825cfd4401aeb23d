// Shared set-up of the label, image, panel and check-box tests: the default skin, a shown
// skinned host form, and 32-bit top-down DIB sections to paint controls into.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>

#include "SkinForm.h"

// A shown skinned form without a form file.
inline TSkinForm* ShowHostForm(int W = 400, int H = 300) { return ShowSkinForm(100, 100, W, H); }

// Tests whose suite shares one shown host form of W x H, freed after the suite's last test.
template <int W, int H>
class THostFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Form = ShowHostForm(W, H); }
  static void TearDownTestSuite() {
    Free(Form);
    Form = nullptr;
  }
  static inline TSkinForm* Form = nullptr;
};

// Filled with magenta unless told otherwise.
struct TDib : TTestDib {
  explicit TDib(int W, int H, uint32_t Fill = 0x00FF00FF) : TTestDib(W, H, Fill) {}
};

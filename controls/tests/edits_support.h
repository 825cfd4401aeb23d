// Shared set-up of the edit tests: units, forms layer, the default skin, a host with a
// solid background and pixels read back from 32-bit top-down DIB sections.
#pragma once

#include "rw_skin_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "FormBase.h"
#include "QzEdit.h"
#include "SkinForm.h"

using TDib = TTestDib;

// True when the two pixels differ by at most Tolerance in every channel.
bool Near(uint32_t A, uint32_t B, int Tolerance = 3);

// A window with a solid background: what a transparent control shows around its skin.
class TSolidHost : public TCustomControl {
  RW_CLASS(TSolidHost, TCustomControl)
protected:
  void Paint() override;
};

// The suite's form; counts the Escape keys that reach it as dialog keys.
class TEditTestForm : public TSkinForm {
  RW_CLASS(TEditTestForm, TSkinForm)
public:
  int Escapes = 0;
  void CMDialogKey(TWMKey& Message);
};

// A skinned form (one per suite) holding a solid host of colour kHostColor at (10, 10),
// 400 x 200, made again for every test; the host owns the test's controls.
class EditFixture : public ::testing::Test {
protected:
  static constexpr TColor kHostColor = 0x00406080;  // BGR
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;
  template <class T>
  T* Make(int Left, int Top, int Width, int Height) {
    T* e = Create<T>(Host);
    e->SetParent(Host);
    e->SetBounds(Left, Top, Width, Height);
    e->HandleNeeded();
    return e;
  }
  static TEditTestForm* Form;
  static TSolidHost* Host;
};

// Sends the keys of Text as WM_CHAR to the window.
void TypeChars(HWND Wnd, const wchar_t* Text);
void KeyDown(HWND Wnd, WORD Key, bool Alt = false);

// Fixtures of the standard-controls tests: a top-level host window, a 32-bit top-down DIB
// section to read pixels from, and key helpers that go through the layer's message loop.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "comctrls.h"
#include "extctrls.h"
#include "htmlview.h"
#include "rw_gui_test.h"
#include "rw_test.h"
#include "stdctrls.h"
#include "toplevel_support.h"

// A shown top-level window of the controls layer that hosts the controls under test.
class THostWindow : public TTopLevelTestWindow {
  RW_CLASS(THostWindow, TTopLevelTestWindow)
protected:
  void Paint() override;
};

// Posts a key press (down, the character when it has one, up) to the focused window and
// pumps; Alt sends the system-key messages.
void PressKey(WORD Key, bool Alt = false);
// Posts characters to the focused window and pumps after each.
void TypeText(const std::wstring& Text);
// A left click at client point (X, Y) of Wnd, sent as the system would.
void ClickAt(HWND Wnd, int X, int Y);

class StdCtrlsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  template <class T>
  T* Add(int L, int T0, int W, int H, TWinControl* Parent = nullptr) {
    T* c = Create<T>(Host);
    c->SetBounds(L, T0, W, H);
    c->SetParent(Parent ? Parent : Host);
    return c;
  }
  THostWindow* Host = nullptr;
  int FLive = 0;
};

// What the scroll bar suites share: the theme on and off as the test parameter, and the
// window whose bars they skin.
#pragma once

#include <gtest/gtest.h>

#include <uxtheme.h>
#include <windows.h>

#include "QzNCScrlbr.h"

// The theme on (the prefix's default) and off: the system paints its bars in two ways.
// The hooks go with the suite; each test ends with the theme back on.
class ThemedScrollTest : public ::testing::TestWithParam<bool> {
protected:
  static void TearDownTestSuite() { RemoveScrollHooks(); }
  void SetUp() override {
    SetCursorPos(5, 5);
    SetThemeAppProperties(GetParam() ? STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS : 0);
  }
  void TearDown() override { SetThemeAppProperties(STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS); }
};

// The window class of a suite's test windows, registered once.
inline void RegisterScrollTestClass(const wchar_t* Name, WNDPROC Proc) {
  WNDCLASSW wc{};
  if (GetClassInfoW(GetModuleHandleW(nullptr), Name, &wc)) return;
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = Name;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  RegisterClassW(&wc);
}

// A window of Class with both bars over 0..99, Page long at Pos, shown without activation.
// Pixels are read back from the screen: top-most, away from the other suites' windows.
inline HWND ScrollTestWindow(const wchar_t* Class, const RECT& At, int Page, int Pos) {
  HWND w = CreateWindowExW(WS_EX_TOPMOST, Class, L"", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, At.left,
                           At.top, At.right - At.left, At.bottom - At.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!w) return nullptr;
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, UINT(Page), Pos, 0};
  SetScrollInfo(w, SB_VERT, &si, FALSE);
  SetScrollInfo(w, SB_HORZ, &si, FALSE);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  UpdateWindow(w);
  return w;
}

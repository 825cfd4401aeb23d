// Fixtures of the controls tests: a top-level test window, plain painted children, a
// 32-bit top-down DIB section to read pixels from, and a recorder of events.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "controls.h"
#include "rw_gui_test.h"
#include "scrolling.h"
#include "themes.h"
#include "toplevel_support.h"

using TDib = TTestDib;

// A top-level window of the controls layer (what a form will be).
class TTestForm : public TTopLevelTestWindow {
  RW_CLASS(TTestForm, TTopLevelTestWindow)
public:
  std::vector<std::wstring> Trail;  // component messages seen, as text
  void WndProc(TMessage& Message) override;

protected:
  void Paint() override;
};

// A window-less child that fills itself with its colour and counts what it gets.
class TBox : public TGraphicControl {
  RW_CLASS(TBox, TGraphicControl)
public:
  int Downs = 0, Ups = 0, Clicks = 0, DblClicks = 0, Paints = 0;
  std::vector<std::wstring>* Trail = nullptr;
  void Click() override;
  void DblClick() override;
  void WndProc(TMessage& Message) override;
  void SetStyle(TControlStyle S) { FControlStyle = S; }

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
};

// A windowed child that fills itself with its colour.
class TPanelBox : public TCustomControl {
  RW_CLASS(TPanelBox, TCustomControl)
public:
  void Init(TComponent* AOwner) override;
  int Downs = 0, Clicks = 0, DblClicks = 0;
  LRESULT DlgCode = 0;  // the answer to WM_GETDLGCODE
  bool WantSpecial = false;
  std::vector<std::wstring>* Trail = nullptr;
  void Click() override;
  void DblClick() override;
  void WndProc(TMessage& Message) override;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
};

// Makes a shown test form at (100, 100) of 400 x 300.
TTestForm* NewTestForm();

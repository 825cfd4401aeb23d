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

// A mouse enter or leave as text: "enter(self)", "leave(Name)".
std::wstring DescribeHover(const TMessage& Message);

// A child that fills itself with its colour, counts what it gets and lists its mouse
// enters and leaves in Trail.
template <class Base>
class TCountingControl : public Base {
  RW_TEMPLATE_CLASS(TCountingControl, Base)
public:
  int Downs = 0, Ups = 0, Clicks = 0, DblClicks = 0, Paints = 0;
  std::vector<std::wstring>* Trail = nullptr;
  void Click() override {
    ++Clicks;
    inherited::Click();
  }
  void DblClick() override {
    ++DblClicks;
    inherited::DblClick();
  }
  void WndProc(TMessage& Message) override {
    if (Trail && (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE))
      Trail->push_back(this->Name() + L":" + DescribeHover(Message));
    inherited::WndProc(Message);
  }

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    ++Downs;
    inherited::MouseDown(Button, Shift, X, Y);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    ++Ups;
    inherited::MouseUp(Button, Shift, X, Y);
  }
  void Paint() override {
    ++Paints;
    this->Canvas()->Brush()->SetColor(this->Color());
    this->Canvas()->FillRect(Rect(0, 0, this->Width(), this->Height()));
  }
};

// A window-less child.
class TBox : public TCountingControl<TGraphicControl> {
  RW_CLASS(TBox, TCountingControl<TGraphicControl>)
public:
  void SetStyle(TControlStyle S) { FControlStyle = S; }
};

// A windowed child that takes children.
class TPanelBox : public TCountingControl<TCustomControl> {
  RW_CLASS(TPanelBox, TCountingControl<TCustomControl>)
public:
  void Init(TComponent* AOwner) override;
  LRESULT DlgCode = 0;  // the answer to WM_GETDLGCODE
  bool WantSpecial = false;
  void WndProc(TMessage& Message) override;
};

// Makes a shown test form at (100, 100) of 400 x 300.
TTestForm* NewTestForm();

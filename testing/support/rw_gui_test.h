// What GUI tests of the toolkit and the layers above share: the picture to paint into
// (rw_dib.h), painting a control into it as its parent or the screen would, and message
// pumps. Link `rw_gui_test`; skinned suites link `rw_skin_test` and use rw_skin_test.h.
//   TTestDib dib(Button->Width(), Button->Height());
//   PaintInto(Button, dib);
//   EXPECT_EQ(dib.At(2, 2), PixelOf(clBtnFace));
//   ASSERT_TRUE(PumpUntil([&] { return Form->Visible(); }));
#pragma once

#include <functional>
#include <initializer_list>

#include "controls.h"
#include "rw_dib.h"

// A window of its own on the desktop (no parent, its children clipped) to put controls on.
class TTestTopWindow : public TCustomControl {
  RW_CLASS(TTestTopWindow, TCustomControl)
protected:
  void CreateParams(TCreateParams& Params) override;
};

// Controls that paint nothing but their colour: window-less, and windowed.
class TTestFill : public TGraphicControl {
  RW_CLASS(TTestFill, TGraphicControl)
protected:
  void Paint() override;
};
class TTestWindowFill : public TCustomControl {
  RW_CLASS(TTestWindowFill, TCustomControl)
protected:
  void Paint() override;
};

// A toolkit colour (system colours resolved) as a pixel, 0x00RRGGBB.
uint32_t PixelOf(TColor Color);

// A window-less control painted at (0, 0) of Dib, clipped to its size, as its parent
// paints it.
void PaintInto(TControl* Control, TTestDib& Dib);
// A window and its children as it paints itself (erase, then paint) at (0, 0) of Dib.
void PaintWindowInto(TWinControl* Control, TTestDib& Dib);
// The window as the screen shows it, frame included, after a full repaint.
void CaptureWindow(HWND Wnd, TTestDib& Dib);
// The window as it shows now, once the waiting paints ran (nothing invalidated).
void CaptureAsShown(HWND Wnd, TTestDib& Dib);

// Mouse input posted to a control's window (a window-less control's parent's), X and Y in
// the control: a press and release, or a left-button drag from (X0, Y0) to (X1, Y1).
void PostClick(TControl* Control, int X, int Y);
// Left clicks at a point of the screen as real input through the system's queue (the
// pointer moves there first), and the middle of a control on the screen.
void ClickScreen(POINT At, int Clicks = 1);
// The pointer moved to a point of the screen, with the move as real input (hover).
void MovePointer(POINT At);
POINT CentreOf(TControl* Control);
// A key pressed with the given keys held (let go in reverse), as real input.
void SendKey(WORD Key, std::initializer_list<WORD> Held = {});
void PostDrag(TControl* Control, int X0, int Y0, int X1, int Y1);

// Runs the messages waiting now (through the application's loop once the forms layer is
// up, else the controls layer's key preprocessing), a few rounds, so that what they post
// runs too.
void Pump();
// Pumps until Done answers true or Ms pass, sleeping in the message wait; answers Done().
bool PumpUntil(const std::function<bool()>& Done, int Ms = 3000);

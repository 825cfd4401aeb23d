// Fixtures of the controls tests: a top-level test window, plain painted children, a
// 32-bit top-down DIB section to read pixels from, and a recorder of events.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "controls.h"
#include "scrolling.h"
#include "themes.h"

// A DIB section in a memory DC; pixels read as 0x00RRGGBB.
class TDib {
public:
  TDib(int W, int H) : FW(W), FH(H) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = W;
    bi.bmiHeader.biHeight = -H;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    FDC = CreateCompatibleDC(nullptr);
    FBmp = CreateDIBSection(FDC, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
    FOld = SelectObject(FDC, FBmp);
    Fill(0x000000);
  }
  ~TDib() {
    SelectObject(FDC, FOld);
    DeleteObject(FBmp);
    DeleteDC(FDC);
  }
  HDC DC() const { return FDC; }
  uint32_t At(int X, int Y) const {
    GdiFlush();
    return FBits[Y * FW + X] & 0xFFFFFF;
  }
  void Fill(uint32_t Rgb) {
    GdiFlush();
    for (int i = 0; i < FW * FH; ++i) FBits[i] = Rgb;
  }
  // Pixels of rectangle R equal to Rgb.
  int Count(const RECT& R, uint32_t Rgb) const {
    int n = 0;
    for (int y = R.top; y < R.bottom; ++y)
      for (int x = R.left; x < R.right; ++x) n += At(x, y) == Rgb;
    return n;
  }

private:
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};

// TColor (0x00BBGGRR) as a DIB pixel (0x00RRGGBB).
inline uint32_t Px(TColor C) {
  uint32_t c = ColorToRGB(C);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A top-level window of the controls layer (what a form will be).
class TTestForm : public TCustomControl {
  RW_CLASS(TTestForm, TCustomControl)
public:
  void Init(TComponent* AOwner) override;
  std::vector<std::wstring> Trail;  // component messages seen, as text
  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;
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
// Posted and sent messages waiting now, through the layer's key preprocessing.
void Pump();

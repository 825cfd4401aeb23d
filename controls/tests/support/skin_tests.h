// What every skinned-control suite starts with: the image, skin, animator and forms units,
// the default skin laid out beside the tests, and the message pumps.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "FormBase.h"
#include "SkinForm.h"

struct TSkinTestSetup {
  std::vector<TUnitEntry> ExtraUnits;          // started after the common ones
  std::vector<const wchar_t*> ExtraSkinFiles;  // loaded after Controls.xml
  // Frees what a suite keeps for all its tests, before the process-wide units go.
  std::function<void()> BeforeTearDown;
};

// Runs the suite's tests with the units up; they go before the live-object check, which
// then sees only what the tests left.
int RunSkinTests(int argc, char** argv, TSkinTestSetup Setup = {});

// Runs the waiting messages until Done answers true or Ms pass; answers Done().
bool PumpUntil(const std::function<bool()>& Done, int Ms = 3000);
void Pump();

// A top-down 32-bit DIB section selected into a memory DC, for reading painted pixels back;
// it starts black.
class TPixelDib {
public:
  TPixelDib(int W, int H);
  ~TPixelDib();
  TPixelDib(const TPixelDib&) = delete;
  TPixelDib& operator=(const TPixelDib&) = delete;
  HDC DC() const { return FDC; }
  int Width() const { return FW; }
  int Height() const { return FH; }
  // 0x00RRGGBB, after GDI has finished drawing.
  uint32_t At(int X, int Y) const;
  void Fill(uint32_t Rgb);
  // Top-down BGRA rows (as rwpng::Save takes them).
  const uint32_t* Bits() const { return FBits; }

private:
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};

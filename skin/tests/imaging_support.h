// Shared helpers of the imaging tests: fixture paths, ffmpeg's decodes, top-down DIBs,
// and the sidecars that ask the wrapper to read a saved file back with ffmpeg.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GDIPOBJ.h"
#include "graphics.h"
#include "rw_dib.h"
#include "rw_gp_pixels.h"
#include "rw_test_bitmaps.h"

namespace imaging {

// The Windows path of a fixture the wrapper made (Z: maps the Linux root under wine).
UnicodeString Fixture(const wchar_t* Name);
bool HaveFixtures();
// A path in the wrapper's output folder; files saved there with ExpectDecode are checked.
UnicodeString OutFile(const wchar_t* Name);

// What ffmpeg decoded from a fixture: BGRA, top row first.
struct TDecoded {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Bgra;
  uint32_t At(int X, int Y) const;
};
TDecoded Decoded(const wchar_t* Name);

// Asks the wrapper to decode Saved with ffmpeg after the run and compare it with Pixels
// (BGRA, top row first): exactly, within Tolerance per channel, or (MeanOnly, for lossy
// files) with a mean channel difference of at most Tolerance.
void ExpectDecode(const UnicodeString& Saved, int Width, int Height, const std::vector<uint8_t>& Pixels,
                  int Tolerance = 0, bool MeanOnly = false);

// The shared test picture, its pixels read and written whole (BGRA).
struct TTopDownDib : TTestDib {
  using TTestDib::TTestDib;
  uint32_t& At(int X, int Y) const { return Bits()[Y * Width() + X]; }
  // BGRA bytes, top row first.
  std::vector<uint8_t> Bytes() const;
};

// The whole file's bytes.
std::vector<uint8_t> FileBytes(const UnicodeString& Path);

}  // namespace imaging

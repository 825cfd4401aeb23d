// A reader for the plain PNG files a skin ships: 8-bit RGB or RGBA, not interlaced, with no
// chunk that changes how the colours are read (palette, transparency key, gamma, colour
// profile, animation). The system's imaging library costs milliseconds of set-up for each
// of the skin's small pictures; these are read directly into the pixels that library
// would answer. Every other file is left to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TPlainPngPixels {
  int Width = 0;
  int Height = 0;
  bool Alpha = false;          // 4 bytes a pixel (B, G, R, unpremultiplied A), else 3 (B, G, R)
  std::vector<uint8_t> Bytes;  // top row first, rows packed without padding
};

// True with the pixels for a plain PNG with intact chunks; false for anything else
// (another kind of PNG, a damaged or truncated file, not a PNG at all).
bool ReadPlainPng(const uint8_t* Data, size_t Size, TPlainPngPixels& Out);

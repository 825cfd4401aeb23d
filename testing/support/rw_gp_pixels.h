// The pixels of a GDI+ image of the skin layer as BGRA, top row first, read through a
// 32-bit lock: what the imaging tests and the imaging benchmark compare.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "GDIPOBJ.h"

inline std::vector<uint8_t> LockedPixels(TGPImage* Image) {
  const int w = Image->Width(), h = Image->Height();
  TBitmapData data{};
  Image->LockBits(TGPRect{0, 0, w, h}, ImageLockModeRead, PixelFormat32bppARGB, data);
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + size_t(y) * w * 4, static_cast<uint8_t*>(data.Scan0) + int64_t(y) * data.Stride,
                size_t(w) * 4);
  Image->UnlockBits(data);
  return out;
}

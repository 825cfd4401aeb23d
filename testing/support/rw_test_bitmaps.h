// Toolkit pictures the graphics tests of every layer build their cases from.
#pragma once

#include <cstdint>

#include "graphics.h"

// A toolkit object the test owns.
template <class T>
TOwned<T> Make() {
  return TOwned<T>(Create<T>());
}

// A 32-bit bitmap filled with one BGRA value.
inline TOwned<TBitmap> Solid32(int W, int H, uint32_t Bgra) {
  auto b = Make<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    auto* row = static_cast<uint32_t*>(b->ScanLine(y));
    for (int x = 0; x < W; ++x) row[x] = Bgra;
  }
  return b;
}

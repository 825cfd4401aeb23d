// The engine's thumbnails as every part of it answers them: 32 bpp BI_RGB, bottom-up,
// biSizeImage = w*h*4, every pixel opaque.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

inline void ExpectThumbnailFormat(const BITMAPINFOHEADER* h, const void* bits, int w, int hh) {
  ASSERT_NE(h, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(h->biSize, 40u);
  EXPECT_EQ(h->biWidth, w);
  EXPECT_EQ(h->biHeight, hh);  // bottom-up
  EXPECT_EQ(h->biBitCount, 32);
  EXPECT_EQ(h->biCompression, DWORD(BI_RGB));
  EXPECT_EQ(h->biSizeImage, DWORD(w * hh * 4));
  const auto* px = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < w * hh; ++i)
    if ((px[i] >> 24) != 255) {
      ADD_FAILURE() << "alpha not 255 at " << i;
      return;
    }
}

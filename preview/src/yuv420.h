// Planar 4:2:0 to 32-bit BGR, bottom-up, in 13-bit fixed point (BT.601
// limited range). Width and height come from the header.
#pragma once

#include <windows.h>

#include <cstdint>

void ConvertYuv420ToBgr32(const BITMAPINFOHEADER* header, std::uint8_t* pixels, const std::uint8_t* y,
                          const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideU, int strideV);

// Pictures inside the engine: planar I420 images and 32-bit thumbnails.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ff.h"

namespace ve {

struct I420Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> y, u, v;
    int strideY() const { return width; }
    int strideC() const { return (width + 1) / 2; }
    int heightC() const { return (height + 1) / 2; }
    void Allocate(int w, int h);
    void Fill(std::uint8_t Y, std::uint8_t U, std::uint8_t V);
};

// Converts any decoded picture to I420 of the same size (limited range).
bool ToI420(const AVFrame* f, I420Image& out);

// A 32 bpp BI_RGB bottom-up thumbnail, alpha 255.
struct Thumbnail {
    BITMAPINFOHEADER header{};
    std::vector<std::uint32_t> bits;
    bool valid() const { return header.biSize == sizeof(BITMAPINFOHEADER) && !bits.empty(); }
    void Allocate(int w, int h);  // black
};

// Draws the picture fitted by its display size into the thumbnail, black bars
// around it.
void DrawFitted(const I420Image& src, int displayW, int displayH, Thumbnail& out);
// The same from a thumbnail-sized 32-bit picture (resizing a cached thumbnail).
void DrawFittedBgra(const std::uint32_t* topDown, int w, int h, Thumbnail& out);

// Writes a 24 bpp BMP file; false on any write failure.
bool WriteBmpFile(const wchar_t* path, const Thumbnail& t);

}  // namespace ve

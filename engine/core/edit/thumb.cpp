/*
 * Turns a DIB, a set of I420 planes or nothing at all into a small 32-bit bottom-up picture. Each
 * path goes through Reset, which sets the header and an opaque black buffer of the matching size
 * together; the copying paths then overwrite pixels by nearest-pixel sampling. Reset refills the
 * vector, so a bits pointer taken earlier may no longer hold after the next picture is made.
 * Target sizes are not checked here and must be positive.
 */
#include "thumb.h"

#include <algorithm>
#include <cstring>

namespace ve::edit {

BITMAPINFOHEADER ThumbnailHeader(std::int32_t w, std::int32_t h) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(w) * DWORD(h) * 4;
    return header;
}

void Thumbnail::Reset(std::int32_t w, std::int32_t h) {
    header_ = ThumbnailHeader(w, h);
    bits_.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    // Byte 3 of each B, G, R, A pixel is the alpha, so the zeroed buffer becomes opaque black.
    for (std::size_t i = 3; i < bits_.size(); i += 4) bits_[i] = 255;
}

void Thumbnail::MakeBlack(std::int32_t w, std::int32_t h) { Reset(w, h); }

bool Thumbnail::CopyFrom(const BITMAPINFOHEADER* src, const void* bits, std::int32_t w, std::int32_t h) {
    if (!src || !bits || src->biSize < sizeof(BITMAPINFOHEADER)) return false;
    const std::int32_t sw = src->biWidth;
    const bool topDown = src->biHeight < 0;
    const std::int32_t sh = topDown ? -src->biHeight : src->biHeight;
    const int bpp = src->biBitCount;
    // All refusals come before Reset, so a false result leaves the previous picture as it was.
    if (sw < 1 || sh < 1 || sw > 8192 || sh > 8192) return false;
    if (!((bpp == 24 && src->biCompression == BI_RGB) ||
          (bpp == 32 && (src->biCompression == BI_RGB || src->biCompression == BI_BITFIELDS))))
        return false;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bpp are 120 bits, which gives 16
    // bytes.
    const std::size_t stride = ((std::size_t(sw) * bpp + 31) / 32) * 4;
    const int step = bpp / 8;
    Reset(w, h);
    const auto* in = static_cast<const std::uint8_t*>(bits);
    for (std::int32_t y = 0; y < h; ++y) {
        // y counts rows of our bottom-up picture from the bottom.
        std::int32_t sy = std::int32_t(std::int64_t(y) * sh / h);
        if (topDown) sy = sh - 1 - sy;
        const std::uint8_t* row = in + std::size_t(sy) * stride;
        std::uint8_t* out = bits_.data() + std::size_t(y) * std::size_t(w) * 4;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = row + std::size_t(std::int64_t(x) * sw / w) * step;
            out[4 * x + 0] = p[0];
            out[4 * x + 1] = p[1];
            out[4 * x + 2] = p[2];
            out[4 * x + 3] = 255;
        }
    }
    return true;
}

void Thumbnail::FromI420(const std::uint8_t* yp, const std::uint8_t* up, const std::uint8_t* vp,
                         std::int32_t strideY, std::int32_t strideU, std::int32_t strideV, std::int32_t srcW,
                         std::int32_t srcH, std::int32_t dispW, std::int32_t dispH, std::int32_t w, std::int32_t h) {
    Reset(w, h);
    // Missing planes leave the black picture from Reset, as there is no result to report.
    if (!yp || !up || !vp || srcW < 1 || srcH < 1) return;
    if (dispW < 1 || dispH < 1) {
        dispW = srcW;
        dispH = srcH;
    }
    // Fit the display size into w x h, keeping its aspect; bars stay black.
    std::int32_t fw = w, fh = std::int32_t(std::int64_t(w) * dispH / dispW);
    // 1920x1080 into 80x60 gives 80x45; 1080x1920 would be 142 rows high, so the height becomes 60
    // and the width 33.
    if (fh > h) {
        fh = h;
        fw = std::int32_t(std::int64_t(h) * dispW / dispH);
    }
    // A very long or tall display size can round to 0, and both values are divisors below.
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);
    const std::int32_t ox = (w - fw) / 2, oy = (h - fh) / 2;
    for (std::int32_t ty = 0; ty < fh; ++ty) {
        // ty counts from the top of the picture; our rows are bottom-up.
        const std::int32_t sy = std::int32_t(std::int64_t(ty) * srcH / fh);
        std::uint8_t* out = bits_.data() + (std::size_t(h - 1 - (oy + ty)) * std::size_t(w) + std::size_t(ox)) * 4;
        for (std::int32_t tx = 0; tx < fw; ++tx) {
            // Sampling spans the plane size, not the display size, so non-square pixels get
            // stretched to the right aspect.
            const std::int32_t sx = std::int32_t(std::int64_t(tx) * srcW / fw);
            const int Y = yp[std::size_t(sy) * strideY + sx] - 16;
            const int U = up[std::size_t(sy / 2) * strideU + sx / 2] - 128;
            const int V = vp[std::size_t(sy / 2) * strideV + sx / 2] - 128;
            // Limited-range YUV to RGB in 1/256 steps, with 128 for rounding: Y 235 with neutral
            // chroma gives 65390 >> 8 = 255.
            const int c = 298 * Y + 128;
            out[4 * tx + 2] = std::uint8_t(std::clamp((c + 409 * V) >> 8, 0, 255));
            out[4 * tx + 1] = std::uint8_t(std::clamp((c - 100 * U - 208 * V) >> 8, 0, 255));
            out[4 * tx + 0] = std::uint8_t(std::clamp((c + 516 * U) >> 8, 0, 255));
            out[4 * tx + 3] = 255;
        }
    }
}

}  // namespace ve::edit

/*
 * Turns decoded frames into I420 pictures, fits pictures into thumbnails and saves thumbnails as
 * BMP files. A frame passes through ToI420, then DrawFitted, which scales it into a temporary
 * top-down block that Blit turns over into the bottom-up thumbnail. DrawFittedBgra takes the same
 * path from a 32-bit picture. Both take the target size from the thumbnail's header, so
 * Thumbnail::Allocate must run first; it also paints the black that remains as bars.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "edit/thumb.h"

namespace ve {

void I420Image::Allocate(int w, int h) {
    // The size is set before the planes because strideC and heightC compute from it. They round
    // up, so a 5x3 picture gets 3x2 chroma planes.
    width = w;
    height = h;
    // Y 16 with U and V 128 is black in limited range.
    y.assign(std::size_t(w) * h, 16);
    u.assign(std::size_t(strideC()) * heightC(), 128);
    v.assign(std::size_t(strideC()) * heightC(), 128);
}

void I420Image::Fill(std::uint8_t Y, std::uint8_t U, std::uint8_t V) {
    std::fill(y.begin(), y.end(), Y);
    std::fill(u.begin(), u.end(), U);
    std::fill(v.begin(), v.end(), V);
}

bool ToI420(const AVFrame* f, I420Image& out) {
    if (!f || f->width <= 0 || f->height <= 0) return false;
    out.Allocate(f->width, f->height);
    std::uint8_t* dst[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
    int dstStride[4] = {out.strideY(), out.strideC(), out.strideC(), 0};
    // Already I420, so the planes are only copied. This goes row by row because linesize can be
    // wider than the picture, or negative for a bottom-up frame.
    if (f->format == AV_PIX_FMT_YUV420P) {
        for (int r = 0; r < out.height; ++r)
            std::memcpy(dst[0] + std::size_t(r) * dstStride[0], f->data[0] + std::ptrdiff_t(r) * f->linesize[0],
                        std::size_t(out.width));
        for (int p = 1; p <= 2; ++p)
            for (int r = 0; r < out.heightC(); ++r)
                std::memcpy(dst[p] + std::size_t(r) * dstStride[p], f->data[p] + std::ptrdiff_t(r) * f->linesize[p],
                            std::size_t(out.strideC()));
        return true;
    }
    // Source and target sizes are equal, so only the pixel format is converted.
    SwsContext* sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) return false;
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    sws_freeContext(sws);
    return true;
}

void Thumbnail::Allocate(int w, int h) {
    header = edit::ThumbnailHeader(w, h);
    bits.assign(std::size_t(w) * h, 0xFF000000u);
}

namespace {

// The rectangle of a w x h picture fitted into the thumbnail by display size.
void FitRect(int dispW, int dispH, int tw, int th, int& x, int& y, int& w, int& h) {
    // With no usable display size the picture fills the whole thumbnail.
    if (dispW <= 0 || dispH <= 0) {
        x = y = 0;
        w = tw;
        h = th;
        return;
    }
    // Compares the aspect ratios by cross-multiplying, in 64 bits against overflow. For 1920x1080
    // in 160x120, 230400 >= 172800, so the width is filled: w = 160, h = 90, x = 0, y = 15.
    if (std::int64_t(dispW) * th >= std::int64_t(dispH) * tw) {
        w = tw;
        // At least one row: 10000x10 in a width of 160 would round to 0, and a zero size breaks
        // the scaling that follows.
        h = std::max(1, int(std::lround(double(tw) * dispH / dispW)));
    } else {
        h = th;
        w = std::max(1, int(std::lround(double(th) * dispW / dispH)));
    }
    // Keeps the rectangle inside the thumbnail, since Blit does no clipping.
    w = std::min(w, tw);
    h = std::min(h, th);
    x = (tw - w) / 2;
    y = (th - h) / 2;
}

// Copies a top-down BGRA block into the bottom-up thumbnail at (x, y) from the top.
void Blit(const std::uint8_t* src, int srcStride, int x, int y, int w, int h, Thumbnail& out) {
    const int th = out.header.biHeight, tw = out.header.biWidth;
    for (int r = 0; r < h; ++r) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + std::ptrdiff_t(r) * srcStride);
        // Mirrors the row: with th = 120 and y = 15, source row 0 lands in row 104.
        std::uint32_t* d = out.bits.data() + std::size_t(th - 1 - (y + r)) * tw + x;
        for (int c = 0; c < w; ++c) d[c] = s[c] | 0xFF000000u;
    }
}

}  // namespace

void DrawFitted(const I420Image& src, int displayW, int displayH, Thumbnail& out) {
    const int tw = out.header.biWidth, th = out.header.biHeight;
    int x, y, w, h;
    FitRect(displayW, displayH, tw, th, x, y, w, h);
    SwsContext* sws = sws_getContext(src.width, src.height, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA,
                                     SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // On failure the thumbnail keeps what it held, and the caller gets no signal.
    if (!sws) return;
    std::vector<std::uint8_t> tmp(std::size_t(w) * h * 4);
    const std::uint8_t* in[4] = {src.y.data(), src.u.data(), src.v.data(), nullptr};
    const int inStride[4] = {src.strideY(), src.strideC(), src.strideC(), 0};
    std::uint8_t* o[4] = {tmp.data(), nullptr, nullptr, nullptr};
    const int oStride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, in, inStride, 0, src.height, o, oStride);
    sws_freeContext(sws);
    Blit(tmp.data(), w * 4, x, y, w, h, out);
}

void DrawFittedBgra(const std::uint32_t* topDown, int sw, int sh, Thumbnail& out) {
    const int tw = out.header.biWidth, th = out.header.biHeight;
    int x, y, w, h;
    FitRect(sw, sh, tw, th, x, y, w, h);
    std::vector<std::uint32_t> tmp(std::size_t(w) * h);
    // Nearest neighbour is enough for a resized cached thumbnail.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Samples at the centre of the target pixel: from 120 rows to 60, row 0 reads row 1
            // and row 59 reads row 119. The min keeps rounding from passing the last row.
            const int sr = std::min(sh - 1, int((r + 0.5) * sh / h));
            const int sc = std::min(sw - 1, int((c + 0.5) * sw / w));
            tmp[std::size_t(r) * w + c] = topDown[std::size_t(sr) * sw + sc];
        }
    Blit(reinterpret_cast<const std::uint8_t*>(tmp.data()), w * 4, x, y, w, h, out);
}

bool WriteBmpFile(const wchar_t* path, const Thumbnail& t) {
    const int w = t.header.biWidth, h = t.header.biHeight;
    // BMP rows are padded to a multiple of 4 bytes: a width of 161 needs 483 and gets 484.
    const int stride = ((w * 3) + 3) & ~3;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih = t.header;
    ih.biBitCount = 24;
    ih.biSizeImage = DWORD(stride) * DWORD(h);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    std::vector<std::uint8_t> data(fh.bfSize, 0);
    std::memcpy(data.data(), &fh, sizeof fh);
    std::memcpy(data.data() + sizeof fh, &ih, sizeof ih);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // Both sides are bottom-up, so the row order stays; only the alpha byte is dropped,
            // leaving blue, green, red.
            const std::uint32_t p = t.bits[std::size_t(r) * w + c];
            std::uint8_t* d = data.data() + fh.bfOffBits + std::size_t(r) * stride + std::size_t(c) * 3;
            d[0] = std::uint8_t(p);
            d[1] = std::uint8_t(p >> 8);
            d[2] = std::uint8_t(p >> 16);
        }
    // Written beside, then moved into place: a reader never sees half a file.
    const std::wstring part = std::wstring(path) + L".part";
    HANDLE f = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    const bool ok = WriteFile(f, data.data(), DWORD(data.size()), &wrote, nullptr) && wrote == data.size();
    // Must come before the move, because the file was opened without sharing and an open handle
    // would block the rename.
    const bool closed = CloseHandle(f) != 0;
    if (!ok || !closed || !MoveFileExW(part.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        // Removes the partial file; a picture already at the target path is left as it was.
        DeleteFileW(part.c_str());
        return false;
    }
    return true;
}

}  // namespace ve

/*
 * Implements the picture steps on planar 4:2:0 images and the geometry for placing a picture in a
 * canvas. Most steps share one helper that sizes the output and walks the three planes, so luma
 * and chroma go through the same code with their own sizes and strides. Cropping only moves
 * pointers, while the other steps write into a separate image. For scaling, a placement rectangle
 * is computed first; drawing then clips it to the canvas, crops the source to match and hands both
 * to swscale.
 */
#include "pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ve {
namespace {

std::uint8_t* PlaneOf(I420Image& img, int p) { return p == 0 ? img.y.data() : p == 1 ? img.u.data() : img.v.data(); }
int StrideOf(const I420Image& img, int p) { return p == 0 ? img.strideY() : img.strideC(); }

// Plane size of plane p of a w x h picture.
void PlaneSize(int w, int h, int p, int& pw, int& ph) {
    // Chroma sides round up, so an odd last column or row still has its sample: 5 x 3 luma goes
    // with 3 x 2 chroma.
    pw = p == 0 ? w : (w + 1) / 2;
    ph = p == 0 ? h : (h + 1) / 2;
}

// Sizes out as in and hands each plane to plane(p, width, height, out's plane, its stride).
template <class F>
void EachPlaneSizedAs(const I420View& in, I420Image& out, F&& plane) {
    // An image of the right size keeps its buffers from frame to frame. As out may be reallocated
    // and is written while in is read, the view must not point into out.
    if (out.width != in.w || out.height != in.h) out.Allocate(in.w, in.h);
    for (int p = 0; p < 3; ++p) {
        int pw, ph;
        PlaneSize(in.w, in.h, p, pw, ph);
        plane(p, pw, ph, PlaneOf(out, p), StrideOf(out, p));
    }
}

// Rounds down before clamping; callers add 0.5 first to get the nearest value.
std::uint8_t Clip(double v, int lo, int hi) { return std::uint8_t(std::clamp(int(std::floor(v)), lo, hi)); }

}  // namespace

// Strides must be positive and cover a row, so pictures stored bottom-up with negative strides are
// refused too.
bool ReadablePicture(const VideoFrame* f) {
    return f && f->Y && f->U && f->V && f->Width >= 1 && f->Height >= 1 && f->Width <= kMaxFrameSide &&
           f->Height <= kMaxFrameSide && f->StrideY >= f->Width && f->StrideU >= (f->Width + 1) / 2 &&
           f->StrideV >= (f->Width + 1) / 2;
}

// Nothing is checked here, so ReadablePicture has to accept the frame first. The fourth plane
// entry keeps its null default.
I420View ViewOf(const VideoFrame& f) {
    I420View v;
    v.p[0] = f.Y;
    v.p[1] = f.U;
    v.p[2] = f.V;
    v.stride[0] = f.StrideY;
    v.stride[1] = f.StrideU;
    v.stride[2] = f.StrideV;
    v.w = f.Width;
    v.h = f.Height;
    return v;
}

I420View ViewOf(const I420Image& img) {
    I420View v;
    v.p[0] = img.y.data();
    v.p[1] = img.u.data();
    v.p[2] = img.v.data();
    v.stride[0] = img.strideY();
    v.stride[1] = v.stride[2] = img.strideC();
    v.w = img.width;
    v.h = img.height;
    return v;
}

void FillVideoFrame(VideoFrame& vf, const I420View& v, double pts, double duration, std::int64_t index,
                    std::int32_t flags) {
    // Clearing the whole record first keeps fields not set below from carrying over from the
    // previous frame.
    vf = VideoFrame{};
    vf.Pts = pts;
    vf.Duration = duration;
    vf.Y = v.p[0];
    vf.U = v.p[1];
    vf.V = v.p[2];
    vf.Flags = flags;
    vf.Width = v.w;
    vf.Height = v.h;
    vf.StrideY = v.stride[0];
    vf.StrideU = v.stride[1];
    vf.StrideV = v.stride[2];
    vf.Magic = kVideoFrameMagic;
    vf.Index = index;
}

void FillVideoFrame(VideoFrame& vf, const I420View& v, std::int64_t index, double fps, std::int32_t flags) {
    // Index 50 at 25 fps gives a time of 2.0 s and a duration of 0.04 s; fps must not be 0.
    FillVideoFrame(vf, v, double(index) / fps, 1.0 / fps, index, flags);
}

VideoFormat I420Format(int w, int h, std::int32_t scale, std::int32_t frameDuration, int ax, int ay) {
    VideoFormat f{};
    f.Width = w;
    f.Height = h;
    f.TimeScale = scale;
    f.FourCC = kFourCC_I420;
    f.AspectX = ax;
    f.AspectY = ay;
    f.FrameDuration = frameDuration;
    return f;
}

void CopyInto(const I420View& in, I420Image& out) {
    EachPlaneSizedAs(in, out, [&](int p, int pw, int ph, std::uint8_t* d, int ds) {
        // Rows are copied one by one because the two strides may differ, and padding beyond the
        // row is not read.
        for (int r = 0; r < ph; ++r)
            std::memcpy(d + std::size_t(r) * ds, in.p[p] + std::ptrdiff_t(r) * in.stride[p], std::size_t(pw));
    });
}

void Deinterlace(const I420View& in, int mode, I420Image& out) {
    if (mode < 1 || mode > 3) return CopyInto(in, out);
    EachPlaneSizedAs(in, out, [&](int p, int pw, int ph, std::uint8_t* d, int ds) {
        for (int r = 0; r < ph; ++r) {
            std::uint8_t* o = d + std::size_t(r) * ds;
            if (mode == 1) {
                const std::uint8_t* a = in.p[p] + std::ptrdiff_t(r) * in.stride[p];
                const std::uint8_t* b = in.p[p] + std::ptrdiff_t(std::min(r + 1, ph - 1)) * in.stride[p];
                // Averages each row with the one below, rounding halves up: 10 and 13 give 12. The
                // last row is averaged with itself and so stays as it is.
                for (int x = 0; x < pw; ++x) o[x] = std::uint8_t((a[x] + b[x] + 1) >> 1);
            } else {
                // Mode 2 takes rows 0, 0, 2, 2 and so on, mode 3 takes rows 1, 1, 3, 3. In a plane
                // with an odd number of rows, mode 3 has no partner for the last one, and the
                // limit makes it use itself.
                const int src = mode == 2 ? (r & ~1) : std::min(r | 1, ph - 1);
                std::memcpy(o, in.p[p] + std::ptrdiff_t(src) * in.stride[p], std::size_t(pw));
            }
        }
    });
}

void Rotate(const I420View& in, int angle, I420Image& out) {
    // Other angles, 180 included, give a plain copy; a half turn is Flip with both bits set.
    if (angle != 90 && angle != 270) return CopyInto(in, out);
    out.Allocate(in.h, in.w);
    for (int p = 0; p < 3; ++p) {
        int pw, ph;  // source plane
        PlaneSize(in.w, in.h, p, pw, ph);
        std::uint8_t* d = PlaneOf(out, p);
        const int ds = StrideOf(out, p);
        const std::uint8_t* s = in.p[p];
        const int ss = in.stride[p];
        // Output plane is ph wide and pw high.
        for (int y = 0; y < pw; ++y) {
            std::uint8_t* o = d + std::size_t(y) * ds;
            // Each output row reads one source column, stepping by the source stride. For 90
            // degrees the first output row is the rightmost column, so the top right corner moves
            // to the top left.
            if (angle == 90) {  // dst(x, y) = src(W-1-y, x)
                const std::uint8_t* col = s + (pw - 1 - y);
                for (int x = 0; x < ph; ++x) o[x] = col[std::ptrdiff_t(x) * ss];
            } else {            // dst(x, y) = src(y, H-1-x)
                const std::uint8_t* col = s + y;
                for (int x = 0; x < ph; ++x) o[x] = col[std::ptrdiff_t(ph - 1 - x) * ss];
            }
        }
    }
}

void Flip(const I420View& in, int bits, I420Image& out) {
    EachPlaneSizedAs(in, out, [&](int p, int pw, int ph, std::uint8_t* d, int ds) {
        for (int r = 0; r < ph; ++r) {
            // The row is chosen here and the columns are mirrored below, so the two bits work
            // independently and 3 does both.
            const int sr = (bits & 2) ? ph - 1 - r : r;
            const std::uint8_t* s = in.p[p] + std::ptrdiff_t(sr) * in.stride[p];
            std::uint8_t* o = d + std::size_t(r) * ds;
            if (bits & 1) {
                for (int x = 0; x < pw; ++x) o[x] = s[pw - 1 - x];
            } else {
                std::memcpy(o, s, std::size_t(pw));
            }
        }
    });
}

// Copies nothing: the result borrows the planes of in and lives no longer than they do. The
// rectangle is cut to the picture, with at least one pixel left: x = 101 and w = 50 in a 120 wide
// view become x = 100 and w = 20. The view must not be empty.
I420View CropView(const I420View& in, int x, int y, int w, int h) {
    x = std::clamp(x & ~1, 0, std::max(0, in.w - 1));
    y = std::clamp(y & ~1, 0, std::max(0, in.h - 1));
    w = std::clamp(w, 1, in.w - x);
    h = std::clamp(h, 1, in.h - y);
    I420View v = in;
    v.p[0] = in.p[0] + std::ptrdiff_t(y) * in.stride[0] + x;
    v.p[1] = in.p[1] + std::ptrdiff_t(y / 2) * in.stride[1] + x / 2;
    v.p[2] = in.p[2] + std::ptrdiff_t(y / 2) * in.stride[2] + x / 2;
    v.w = w;
    v.h = h;
    return v;
}

ColourTables MakeColourTables(int brightness, int contrast, int saturation) {
    ColourTables t;
    brightness = std::clamp(brightness, -100, 100);
    contrast = std::clamp(contrast, -100, 100);
    saturation = std::clamp(saturation, -100, 100);
    // With all settings at 0 the tables map each value to itself, so samples outside the limited
    // range survive. Any other setting clips them.
    t.identity = brightness == 0 && contrast == 0 && saturation == 0;
    const double c = (100.0 + contrast) / 100.0, b = 0.64 * brightness, s = (100.0 + saturation) / 100.0;
    for (int v = 0; v < 256; ++v) {
        // Contrast turns around 128 and brightness is added after it. With contrast 50, a luma of
        // 200 becomes 72 * 1.5 + 128.5 = 236.5, rounded down to 236 and clipped to 235.
        t.y[v] = t.identity ? std::uint8_t(v) : Clip((v - 128) * c + 128 + b + 0.5, 16, 235);
        t.c[v] = t.identity ? std::uint8_t(v) : Clip((v - 128) * s + 128 + 0.5, 16, 240);
    }
    return t;
}

bool EffectChanges(int effect) { return effect == 1 || effect == 2 || effect == 4 || effect == 32; }

void ColourAndEffect(const I420View& in, const ColourTables& t, int effect, I420Image& out) {
    EachPlaneSizedAs(in, out, [&](int p, int pw, int ph, std::uint8_t* d, int ds) {
        const std::uint8_t* lut = p == 0 ? t.y : t.c;
        // Grey, sepia and emboss replace chroma with a constant, so the source chroma and the
        // saturation have no influence on them.
        const bool flatChroma = p > 0 && (effect == 1 || effect == 2 || effect == 32);
        const std::uint8_t flat = effect == 2 ? (p == 1 ? 108 : 148) : 128;
        for (int r = 0; r < ph; ++r) {
            const std::uint8_t* s = in.p[p] + std::ptrdiff_t(r) * in.stride[p];
            std::uint8_t* o = d + std::size_t(r) * ds;
            if (flatChroma) {
                std::memset(o, flat, std::size_t(pw));
            } else if (effect == 4) {
                // The negative is taken after the table and on all three planes, so a luma of 16
                // ends up as 239 and neutral chroma 128 as 127.
                for (int x = 0; x < pw; ++x) o[x] = std::uint8_t(255 - lut[s[x]]);
            } else if (t.identity) {
                std::memcpy(o, s, std::size_t(pw));
            } else {
                for (int x = 0; x < pw; ++x) o[x] = lut[s[x]];
            }
        }
    });
    if (effect == 32) {
        const int w = out.width, h = out.height;
        // Emboss reads neighbours that the loop has already overwritten, so it works from a copy
        // of the finished luma. Rows are addressed w apart, which relies on the image's luma plane
        // having no padding. Flat areas come out as 128; neighbours of 150 and 100 give 178.
        const std::vector<std::uint8_t> src = out.y;
        auto at = [&](int x, int y) {
            return int(src[std::size_t(std::clamp(y, 0, h - 1)) * w + std::size_t(std::clamp(x, 0, w - 1))]);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out.y[std::size_t(y) * w + x] = std::uint8_t(std::clamp(128 + at(x + 1, y + 1) - at(x - 1, y - 1), 0, 255));
    }
}

// For 640 x 480 in a 1920 x 1080 canvas, method 4 scales by 2.25 to 1440 x 1080 at x = 240. Method
// 2 scales by 3 to 1920 x 1440 at y = -180, past the canvas. Unknown methods act as 4, and a size
// that is not positive gives an empty rectangle.
Rect PlaceInCanvas(double pw, double ph, int cw, int ch, int method) {
    Rect r;
    if (!(pw > 0) || !(ph > 0)) return r;
    double w = cw, h = ch;
    switch (method) {
        case 0: break;
        case 1: w = pw; h = ph; break;
        case 2: { const double k = std::max(cw / pw, ch / ph); w = pw * k; h = ph * k; break; }
        case 3: { const double k = cw / pw; w = cw; h = ph * k; break; }
        case 5: { const double k = ch / ph; w = pw * k; h = ch; break; }
        default: { const double k = std::min(cw / pw, ch / ph); w = pw * k; h = ph * k; break; }
    }
    // Sizes and offsets are made even so that the rectangle's edges fall on whole chroma samples.
    // The mask also rounds negative offsets down: -107 becomes -108.
    r.w = std::max(2, int(std::lround(w / 2)) * 2);
    r.h = std::max(2, int(std::lround(h / 2)) * 2);
    r.x = ((cw - r.w) / 2) & ~1;
    r.y = ((ch - r.h) / 2) & ~1;
    return r;
}

bool Scaler::Scale(const I420View& in, std::uint8_t* const dst[4], const int dstStride[4], int dw, int dh) {
    if (!in.valid() || dw < 1 || dh < 1) return false;
    // At equal size the rows are copied as they are, which keeps the samples exact and needs no
    // context.
    if (dw == in.w && dh == in.h) {
        for (int p = 0; p < 3; ++p) {
            int pw, ph;
            PlaneSize(dw, dh, p, pw, ph);
            for (int r = 0; r < ph; ++r)
                std::memcpy(dst[p] + std::ptrdiff_t(r) * dstStride[p], in.p[p] + std::ptrdiff_t(r) * in.stride[p],
                            std::size_t(pw));
        }
        return true;
    }
    if (!ctx_ || sw_ != in.w || sh_ != in.h || dw_ != dw || dh_ != dh) {
        ctx_.reset(sws_getContext(in.w, in.h, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                  nullptr, nullptr));
        // The context is null after a failure, so the next call tries to create it again whatever
        // the stored sizes say.
        if (!ctx_) return false;
        sw_ = in.w;
        sh_ = in.h;
        dw_ = dw;
        dh_ = dh;
    }
    sws_scale(ctx_.get(), in.p, in.stride, 0, in.h, dst, dstStride);
    return true;
}

bool Scaler::Draw(const I420View& in, const Rect& r, I420Image& dst) {
    if (!in.valid() || r.w < 2 || r.h < 2) return false;
    // The part of r inside the image, on even coordinates.
    const int x0 = std::max(0, r.x) & ~1, y0 = std::max(0, r.y) & ~1;
    const int x1 = std::min(dst.width, r.x + r.w), y1 = std::min(dst.height, r.y + r.h);
    const int dw = x1 - x0, dh = y1 - y0;
    if (dw < 2 || dh < 2) return false;
    // The matching part of the source.
    const double kx = double(in.w) / r.w, ky = double(in.h) / r.h;
    const int sx = int(std::floor((x0 - r.x) * kx)), sy = int(std::floor((y0 - r.y) * ky));
    const int sw = std::max(1, int(std::lround(dw * kx))), sh = std::max(1, int(std::lround(dh * ky)));
    // Rounding may push the part slightly over the edge; CropView cuts it back. A fully visible
    // source skips the crop.
    const I420View src = (sx == 0 && sy == 0 && sw >= in.w && sh >= in.h) ? in : CropView(in, sx, sy, sw, sh);
    // As x0 and y0 are even, halving them points at exactly the chroma samples under the first
    // luma pixel.
    std::uint8_t* d[4] = {dst.y.data() + std::size_t(y0) * dst.strideY() + x0,
                          dst.u.data() + std::size_t(y0 / 2) * dst.strideC() + x0 / 2,
                          dst.v.data() + std::size_t(y0 / 2) * dst.strideC() + x0 / 2, nullptr};
    const int ds[4] = {dst.strideY(), dst.strideC(), dst.strideC(), 0};
    return Scale(src, d, ds, dw, dh);
}

// Stretches without regard to aspect. out takes the new size even if scaling then fails, so its
// content counts only when the answer is true.
bool Scaler::Resize(const I420View& in, int w, int h, I420Image& out) {
    if (out.width != w || out.height != h) out.Allocate(w, h);
    std::uint8_t* d[4] = {out.y.data(), out.u.data(), out.v.data(), nullptr};
    const int ds[4] = {out.strideY(), out.strideC(), out.strideC(), 0};
    return Scale(in, d, ds, w, h);
}

}  // namespace ve

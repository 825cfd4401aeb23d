// The picture steps of the renderer on planar I420: deinterlacing, rotation,
// flips, crop, colour tables, effects and scaling into a canvas. Each step
// reads a view and writes an image of its own, so a chain never reads what it
// is writing.
#pragma once

#include <cstdint>

#include "ff.h"
#include "image.h"
#include "ve_records.h"

namespace ve {

// A read-only I420 picture somewhere in memory (a decoded frame, an image).
struct I420View {
    // Four entries, as swscale reads four.
    const std::uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
    int stride[4] = {0, 0, 0, 0};
    int w = 0, h = 0;
    int cw() const { return (w + 1) / 2; }
    int ch() const { return (h + 1) / 2; }
    bool valid() const { return p[0] && p[1] && p[2] && w > 0 && h > 0; }
};

I420View ViewOf(const I420Image& img);

// The largest picture side the engine takes from a frame: a bound on what a copy allocates.
constexpr int kMaxFrameSide = 16384;
// A frame whose picture may be read: planes present, sides within 1..kMaxFrameSide and
// strides that cover a row. Whether it carries our own marker (kVideoFrameMagic, with its
// times) is the caller's check.
bool ReadablePicture(const VideoFrame* f);
// A frame's picture, viewed in place (the frame's until the stream's next read).
I420View ViewOf(const VideoFrame& f);

// Our own frame record (kVideoFrameMagic) over a view's planes, which stay their owner's:
// at pts for duration seconds, or frame index at fps.
void FillVideoFrame(VideoFrame& vf, const I420View& v, double pts, double duration, std::int64_t index,
                    std::int32_t flags);
void FillVideoFrame(VideoFrame& vf, const I420View& v, std::int64_t index, double fps, std::int32_t flags);

// The format record of an I420 stream: w x h, a frame every frameDuration units of 1/scale
// seconds, display aspect ax:ay.
VideoFormat I420Format(int w, int h, std::int32_t scale, std::int32_t frameDuration, int ax, int ay);

// Copies a view into an image of the same size.
void CopyInto(const I420View& in, I420Image& out);

// Interlacing modes 1 (field blend), 2 (top field doubled), 3 (bottom field
// doubled); any other mode copies.
void Deinterlace(const I420View& in, int mode, I420Image& out);

// Counter-clockwise by 90 or 270 degrees (the picture's size swaps).
void Rotate(const I420View& in, int angle, I420Image& out);

// Bit 0 mirrors left to right, bit 1 top to bottom.
void Flip(const I420View& in, int bits, I420Image& out);

// A sub-rectangle of a view; x and y are taken down to even so chroma stays
// with its luma.
I420View CropView(const I420View& in, int x, int y, int w, int h);

// Brightness, contrast and saturation (-100..100) as lookup tables:
//   Y' = clip(floor((Y - 128) * (1 + c/100) + 128 + 0.64 b + 0.5), 16, 235)
//   C' = clip(floor((C - 128) * (1 + s/100) + 128 + 0.5), 16, 240)
struct ColourTables {
    std::uint8_t y[256], c[256];
    bool identity = true;
};
ColourTables MakeColourTables(int brightness, int contrast, int saturation);

// Effects: 0 none, 1 grey (chroma 128), 2 sepia (chroma 108/148), 4 negative
// (255 - every sample), 32 emboss (Y' = 128 + Y(x+1,y+1) - Y(x-1,y-1), edges
// clamped, chroma 128). Other values do nothing.
bool EffectChanges(int effect);

// out = the view through the tables and then the effect.
void ColourAndEffect(const I420View& in, const ColourTables& t, int effect, I420Image& out);

// Where a picture of display size (pw, ph) lands in a cw x ch canvas for a
// resize method (0 stretch, 1 native size centred, 2 fill, 3 fit width, 4
// fit whole, 5 fit height). The rectangle may reach past the canvas.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};
Rect PlaceInCanvas(double pw, double ph, int cw, int ch, int method);

// Bicubic scaling of one view into a rectangle of an image, with the part of
// the rectangle that lies outside the image cut off (and the matching part of
// the source). Keeps its swscale context between calls of the same sizes.
class Scaler {
public:
    // Draws `in` into `dst` at `r`; answers false when nothing was drawn.
    bool Draw(const I420View& in, const Rect& r, I420Image& dst);
    // Scales `in` to exactly w x h into out.
    bool Resize(const I420View& in, int w, int h, I420Image& out);

private:
    bool Scale(const I420View& in, std::uint8_t* const dst[4], const int dstStride[4], int dw, int dh);
    SwsPtr ctx_;
    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
};

// Black in limited range.
inline void FillBlack(I420Image& img) { img.Fill(16, 128, 128); }

}  // namespace ve

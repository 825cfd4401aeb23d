// Rendering: a clip's unprocessed and processed streams and a program's
// rendered video and mixed audio, offered to the editing service through its
// render hooks.
//
// Program video: a canvas taken at stream creation from the first video clip
// (display size, even, 160x120 to 1920x1080; 640x480 without video) at a
// standard rate near that clip's (25 without video). Frame k shows the time
// k/fps: the clip inserted or moved last among those covering it, through
// decode, deinterlace, rotate, flip, crop, colour, effect and resize; a
// transition mixes its host (the clip under its last frame) with the clip
// starting at the host's end, held at its in point (or black). Gaps and
// times past the end are black and flagged padded; the stream never ends.
//
// Program audio: 48 kHz stereo float; each clip resampled, scaled by
// volume/100 and its linear fades (scaled down together when longer than the
// clip); the two tracks summed and clamped to +-1.
#pragma once

#include <cstdint>

#include "com.h"
#include "edit/model.h"
#include "edit/settings.h"
#include "pixels.h"

namespace ve {

// Frame flag of a rendered picture that shows no clip (gap, past the end).
inline constexpr std::int32_t kFramePadded = 4;

// Makes the editing service's clips and programs give rendered streams.
void RegisterRenderer();

// The steps of one clip's picture (exposed for tests).
class ClipPainter {
public:
    // The whole chain into the canvas (its size is the canvas size); false
    // when nothing of the picture is left (a crop outside it): black.
    bool PaintProgram(const I420View& src, int aspectX, int aspectY, const edit::VideoSettings& s, I420Image& canvas);
    // Everything but crop and resize, in the source's own frame box (a
    // rotated picture is fitted into it with bars).
    bool PaintPreview(const I420View& src, int aspectX, int aspectY, const edit::VideoSettings& s, I420Image& out);

private:
    I420View Orient(const I420View& src, const edit::VideoSettings& s, int& ax, int& ay);

    I420Image deint_, rot_, flip_, colour_;
    Scaler scaler_;
};

// Gain of sample i of a clip of T samples (48 kHz): volume/100 times the
// linear fade-in and fade-out (their lengths in ms, scaled down together when
// they add up to more than the clip).
void ApplyClipGain(float* stereo, int n, std::int64_t first, std::int64_t total, const edit::AudioSettings& a);

// The canvas and rate a program's video takes from its first clip's source.
struct Canvas {
    int width = 640, height = 480;
    int rateNum = 25, rateDen = 1;
};
Canvas CanvasFor(int width, int height, int aspectX, int aspectY, int fpsNum, int fpsDen);

}  // namespace ve

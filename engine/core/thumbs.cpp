/*
 * Turns a media file into one picture: a decoded frame fitted to the requested size or, without
 * video, a waveform of audio peaks. MakeMediaThumbnail sizes the buffer first, because both
 * helpers draw into it. Each call opens its own source and keeps nothing.
 */
#include "thumbs.h"

#include <algorithm>
#include <cmath>

#include "decode.h"
#include "ve_records.h"

namespace ve {

// At 25 fps, 4 s gives t = 0.4 and frame 10, while 60 s is capped at t = 1 and frame 25. The 1e-6
// keeps a product that rounds just below a whole number from losing a frame.
std::int64_t ThumbnailFrameIndex(const VideoStreamValues& v, bool still) {
    if (still || v.frameDuration <= 0 || v.timeScale <= 0) return 0;
    const double fps = double(v.timeScale) / v.frameDuration;
    const double t = std::min(1.0, 0.1 * v.seconds);
    return std::int64_t(std::floor(t * fps + 1e-6));
}

namespace {

bool VideoThumb(const MediaValues& m, Thumbnail& out) {
    const VideoStreamValues& v = m.video[0];
    VideoSource src;
    if (!src.Open(m.path, v, 2)) return false;
    if (!src.Seek(ThumbnailFrameIndex(v, m.still), kSeekExact)) return false;
    const DecodedFrame* f = src.Next();
    if (!f) return false;
    I420Image img;
    if (!ToI420(f->frame.get(), img)) return false;
    std::int32_t dw = img.width, dh = img.height;
    // Pictures are fitted by their display size.
    DisplaySize(img.width, img.height, v.aspectA, v.aspectB, &dw, &dh);
    DrawFitted(img, dw, dh, out);
    return true;
}

// Each column holds the loudest absolute sample of its share of the span, over all channels.
// Without a known length the span is ten seconds.
bool AudioThumb(const MediaValues& m, Thumbnail& out) {
    const AudioStreamValues& a = m.audio[0];
    AudioSource src;
    if (!src.Open(m.path, a)) return false;
    const int w = out.header.biWidth, h = out.header.biHeight;
    // The waveform spans the file, up to its first two minutes.
    const std::int64_t span = std::max<std::int64_t>(
        1, std::min<std::int64_t>(a.length > 0 ? a.length : std::int64_t(src.Rate()) * 10,
                                  std::int64_t(src.Rate()) * 120));
    std::vector<float> peak(std::size_t(w), 0.0f);
    int samples = 0;
    std::int64_t first = 0;
    bool any = false;
    while (const float* s = src.Next(&samples, &first)) {
        any = true;
        const int ch = src.Channels();
        for (int i = 0; i < samples; ++i) {
            const std::int64_t at = first + i;
            if (at >= span) break;
            // As at is below span, the column stays below w: with w = 80, the sample halfway along
            // lands in column 40.
            const int col = int(at * w / span);
            float v = 0;
            for (int c = 0; c < ch; ++c) v = std::max(v, std::fabs(s[std::size_t(i) * ch + c]));
            peak[std::size_t(col)] = std::max(peak[std::size_t(col)], v);
        }
        if (first + samples >= span) break;
    }
    if (!any) return false;
    const std::uint32_t back = 0xFF202830u, wave = 0xFF40C0F0u, axis = 0xFF506070u;
    std::fill(out.bits.begin(), out.bits.end(), back);
    const int mid = h / 2;
    for (int c = 0; c < w; ++c) {
        // A peak of 1.0 at h = 60 reaches 29 rows each way; louder samples are held to mid.
        const int half = std::min(mid, int(std::lround(peak[std::size_t(c)] * (h / 2 - 1))));
        for (int r = mid - half; r <= mid + half && r < h; ++r)
            if (r >= 0) out.bits[std::size_t(r) * w + c] = wave;
        if (half == 0) out.bits[std::size_t(mid) * w + c] = axis;
    }
    return true;
}

}  // namespace

bool MakeMediaThumbnail(const MediaValues& media, int width, int height, Thumbnail& out) {
    if (width <= 0 || height <= 0) return false;
    // The buffer is resized before anything is decoded, so its content counts only when the result
    // is true.
    out.Allocate(width, height);
    if (!media.video.empty()) return VideoThumb(media, out);
    if (!media.audio.empty()) return AudioThumb(media, out);
    return false;
}

}  // namespace ve

// Random-access readers of one clip's source for the renderer: the decoded
// picture of any source frame, and source sound at 48 kHz stereo from any
// sample. Each reader owns its own decoder (never the stateful streams handed
// to callers). Reads in order are cheap; a jump seeks. Where the source gives
// nothing (file gone or shrunk, decode failure, past its end) the picture
// holds the last frame that decoded, or there is none, and sound is silence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "decode.h"
#include "pixels.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace ve {

inline constexpr int kMixRate = 48000;  // the renderer's sound: 48 kHz stereo float
inline constexpr int kMixChannels = 2;

class ClipVideoReader {
public:
    // m: the probed source; nil for a source we cannot decode (offline).
    // yadif: run the adaptive deinterlacer over the decoded frames.
    ClipVideoReader(const MediaValues* m, int threads, bool yadif);
    ~ClipVideoReader();
    ClipVideoReader(const ClipVideoReader&) = delete;
    ClipVideoReader& operator=(const ClipVideoReader&) = delete;

    // The picture of source frame `index` (clamped into the source); false
    // when the source gives no picture at all.
    bool FrameAt(std::int64_t index, I420View& out);
    double Fps() const { return fps_; }
    // Whether the reader was made to deinterlace (it falls back to plain
    // pictures when the filter cannot be built).
    bool Yadif() const { return askedYadif_; }

private:
    bool Open();
    bool Take(const AVFrame* f, std::int64_t index);  // makes f the current picture
    bool Advance(std::int64_t index);                 // reads on to the frame covering index
    bool Deinterlaced(std::int64_t index, I420View& out);

    const MediaValues* m_;
    int threads_;
    const bool askedYadif_;
    bool yadif_;
    bool opened_ = false, failed_ = false;
    bool still_ = false;
    double fps_ = 25;
    VideoSource src_;
    FramePtr cur_;                 // the current decoded picture
    std::int64_t curIndex_ = -1;
    FramePtr pending_;             // read ahead: the frame after the current one
    std::int64_t pendingIndex_ = -1;
    bool ended_ = false;           // nothing after the current frame
    I420Image conv_;               // non-I420 sources converted
    SwsPtr sws_;
    // Adaptive deinterlacing: a filter graph fed frames in order.
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* bufIn_ = nullptr;
    AVFilterContext* bufOut_ = nullptr;
    std::int64_t fed_ = -1;        // last source frame fed to the graph
    FramePtr yadifOut_;
    std::int64_t yadifIndex_ = -1;
    I420Image yadifImg_;
};

class ClipAudioReader {
public:
    explicit ClipAudioReader(const MediaValues* m);
    // n frames of 48 kHz stereo from 48 kHz position pos of the source (from
    // its start); silence where the source gives nothing.
    void Read(std::int64_t pos, int n, float* out);

private:
    bool Open();
    bool Reposition(std::int64_t pos);
    bool Refill();  // one more decoded block into fifo_; false at the end

    const MediaValues* m_;
    bool opened_ = false, failed_ = false;
    AudioSource src_;
    SwrPtr swr_;
    bool direct_ = false;          // already 48 kHz stereo: no resampler
    std::vector<float> fifo_;      // 48 kHz stereo, interleaved
    std::size_t fifoHead_ = 0;     // frames already taken from fifo_
    std::int64_t next_ = -1;       // 48 kHz position of fifo_'s first untaken frame
    std::int64_t srcNext_ = 0;     // source sample the next decoded block should start at
    bool ended_ = false;
    std::vector<float> tmp_;
};

}  // namespace ve

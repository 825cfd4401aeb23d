// Decoding one stream of a file, with frame-exact (mode 0) and keyframe
// (mode 1) seeking. Each source owns its own demuxer and decoder.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "avio_file.h"
#include "probe.h"

namespace ve {

inline constexpr int kSeekExact = 0;
inline constexpr int kSeekKeyframe = 1;

struct DecodedFrame {
    FramePtr frame;
    std::int64_t index = 0;  // video: frame number; audio: first sample
};

class VideoSource {
public:
    // threads: decoder threads (at most 4).
    bool Open(const std::wstring& path, const VideoStreamValues& values, int threads);
    // The next frame in presentation order, nil at the end. Owned by the source
    // until the next call of Next or Seek.
    const DecodedFrame* Next();
    // Positions so that Next answers the frame covering target (mode 0) or the
    // keyframe at or before it (mode 1). Answers false when nothing decodes.
    bool Seek(std::int64_t target, int mode);
    // The frame Next will answer, when it is already decoded.
    const DecodedFrame* Peek() const { return queue_.empty() ? nullptr : &queue_.front(); }
    std::int64_t FrameCount() const { return frames_; }
    double Fps() const { return fps_; }

private:
    bool Decode(DecodedFrame& out);  // one more frame from the decoder
    bool SeekTo(std::int64_t target, double backSeconds);
    std::int64_t IndexOf(const AVFrame* f);

    Demuxer dmx_;
    CodecPtr dec_;
    AVStream* st_ = nullptr;
    double fps_ = 25;
    double tb_ = 0;
    std::int64_t startPts_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t lastIndex_ = -1;
    bool drained_ = false;
    bool flushing_ = false;
    PacketPtr pkt_;
    std::deque<DecodedFrame> queue_;
    DecodedFrame shown_;
    bool haveShown_ = false;
};

class AudioSource {
public:
    bool Open(const std::wstring& path, const AudioStreamValues& values);
    // Next block of interleaved float samples; nil at the end.
    const float* Next(int* samples, std::int64_t* firstSample);
    bool Seek(std::int64_t targetSample, int mode);
    // First sample of the block Next will answer, when one is waiting.
    std::int64_t PendingFirst(std::int64_t fallback) const { return pending_ ? bufFirst_ : fallback; }
    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    std::int64_t Length() const { return length_; }

private:
    bool DecodeOne();  // fills buf_ with one decoded block
    bool SeekTo(std::int64_t target, double backSeconds);

    Demuxer dmx_;
    CodecPtr dec_;
    AVStream* st_ = nullptr;
    SwrPtr swr_;
    int channels_ = 0, rate_ = 0;
    std::int64_t length_ = 0;
    std::int64_t startPts_ = 0;
    std::int64_t next_ = 0;     // first sample of the next decoded block
    bool drained_ = false, flushing_ = false;
    PacketPtr pkt_;
    FramePtr frame_;
    std::vector<float> buf_;
    int bufSamples_ = 0;
    std::int64_t bufFirst_ = 0;
    bool pending_ = false;      // buf_ holds a block not yet handed out
    bool resync_ = true;        // take the next block's position from its time stamp
};

}  // namespace ve

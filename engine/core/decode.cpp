/*
 * Decodes one stream of a media file and hands out pictures with frame numbers or blocks of
 * interleaved float samples with sample positions. Both sources open through OpenOneStream and
 * pull through ReceiveOne, which reads packets only when the decoder asks for them. Open has to
 * succeed before anything else is called. A seek moves the demuxer, flushes the decoder, decodes
 * up to the target and leaves the result waiting, in queue_ for video and in buf_ with pending_
 * for audio; Next hands that out before it decodes more. Nothing here locks, so a source serves
 * one thread at a time.
 */
#include "decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ve {
namespace {

// out is set only when every step succeeded; on an early return ctx frees the half-built context.
bool OpenDecoder(AVStream* st, int threads, CodecPtr& out) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return false;
    if (avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return false;
    // avcodec_parameters_to_context does not carry the time base over, and the decoder needs it to
    // interpret packet time stamps.
    ctx->pkt_timebase = st->time_base;
    // FFmpeg reads 0 as "choose the number yourself"; the clamp rules that out. Both thread
    // settings must be in place before avcodec_open2.
    ctx->thread_count = std::clamp(threads, 1, 4);
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;
    out = std::move(ctx);
    return true;
}

// The file opened with only stream `index` read, and its decoder: the stream, or nullptr
// when the library, the file, the stream (not of `type`) or its decoder fails.
AVStream* OpenOneStream(Demuxer& dmx, const std::wstring& path, int index, AVMediaType type, int threads,
                        CodecPtr& dec) {
    if (!FFLoad()) return nullptr;
    if (!dmx.Open(path)) return nullptr;
    AVFormatContext* fmt = dmx.fmt.get();
    if (index < 0 || unsigned(index) >= fmt->nb_streams) return nullptr;
    AVStream* st = fmt->streams[index];
    if (st->codecpar->codec_type != type) return nullptr;
    // The demuxer may then drop the packets of the other streams instead of returning them.
    // ReceiveOne still compares the stream index of what it gets.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    return OpenDecoder(st, threads, dec) ? st : nullptr;
}

// One decoded frame of stream `index`: feeds packets as the decoder asks.
// Answers 1 with a frame, 0 at the end, -1 on a hard failure.
int ReceiveOne(AVFormatContext* fmt, AVCodecContext* dec, int index, AVPacket* pkt, AVFrame* f,
               bool& flushing, bool& drained) {
    // The end is remembered in the source's flags, so further calls answer 0 without touching the
    // decoder until a seek clears them.
    if (drained) return 0;
    int badPackets = 0;
    for (;;) {
        const int r = avcodec_receive_frame(dec, f);
        if (r == 0) return 1;
        if (r == AVERROR_EOF) {
            drained = true;
            return 0;
        }
        if (r != AVERROR(EAGAIN)) return -1;
        if (flushing) {
            drained = true;
            return 0;
        }
        const int rr = av_read_frame(fmt, pkt);
        // Any read error counts as the end of the file, not only a real end. The null packet
        // switches the decoder to draining, so the frames it still holds back come out of the next
        // rounds.
        if (rr < 0) {
            flushing = true;
            avcodec_send_packet(dec, nullptr);
            continue;
        }
        // The decoder has just answered EAGAIN, so it has room for a packet. badPackets starts at
        // zero in each call: 1000 refused packets are passed over, the 1001st within one call
        // gives -1.
        if (pkt->stream_index == index) {
            // Damaged packets are skipped; a stream of nothing but damage ends.
            if (avcodec_send_packet(dec, pkt) < 0 && ++badPackets > 1000) {
                av_packet_unref(pkt);
                return -1;
            }
        }
        av_packet_unref(pkt);
    }
}

}  // namespace

// ---------------------------------------------------------------- video

bool VideoSource::Open(const std::wstring& path, const VideoStreamValues& values, int threads) {
    st_ = OpenOneStream(dmx_, path, values.index, AVMEDIA_TYPE_VIDEO, threads, dec_);
    if (!st_) return false;
    pkt_ = NewPacket();
    if (!pkt_) return false;
    // Time scale 30000 with frame duration 1001 gives 29.97 fps, and a length of 300300 units
    // gives 300 frames. Without a frame duration 25 fps and one frame are assumed, so fps_ is not
    // divided by zero.
    fps_ = values.frameDuration > 0 ? double(values.timeScale) / values.frameDuration : 25.0;
    tb_ = av_q2d(st_->time_base);
    startPts_ = st_->start_time != AV_NOPTS_VALUE ? st_->start_time : 0;
    frames_ = values.frameDuration > 0 ? std::max<std::int64_t>(1, values.length / values.frameDuration) : 1;
    // Frame 0 is the first picture shown: its time stamp is the origin (with
    // B-frames the container's start can lie a frame earlier).
    DecodedFrame first;
    // Decode numbers the frame through IndexOf, so fps_, tb_ and startPts_ must be set by now. The
    // number is provisional and is replaced by 0 below, once the origin is known.
    if (!Decode(first)) return false;
    if (first.frame->best_effort_timestamp != AV_NOPTS_VALUE) startPts_ = first.frame->best_effort_timestamp;
    first.index = 0;
    lastIndex_ = 0;
    queue_.push_back(std::move(first));
    return true;
}

// Turns a time stamp into a frame number by rounding, which absorbs coarse time bases: at 30 fps a
// stamp of 33 ms gives 0.99 and so frame 1. A frame without a stamp counts on from lastIndex_,
// which Decode and SeekTo keep up to date.
std::int64_t VideoSource::IndexOf(const AVFrame* f) {
    const std::int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return lastIndex_ + 1;
    return std::llround(double(ts - startPts_) * tb_ * fps_);
}

// Answers false both at the end and on a hard failure, and then leaves out untouched; Seek relies
// on that to keep an earlier landing in cur. Each call allocates a new frame because the previous
// one has been moved to its receiver.
bool VideoSource::Decode(DecodedFrame& out) {
    FramePtr f = NewFrame();
    if (!f) return false;
    if (ReceiveOne(dmx_.fmt.get(), dec_.get(), st_->index, pkt_.get(), f.get(), flushing_, drained_) != 1)
        return false;
    out.index = IndexOf(f.get());
    out.frame = std::move(f);
    lastIndex_ = out.index;
    return true;
}

const DecodedFrame* VideoSource::Next() {
    if (!queue_.empty()) {
        shown_ = std::move(queue_.front());
        queue_.pop_front();
    } else if (!Decode(shown_)) {
        // With nothing on show, a later Seek can use neither the refresh nor the forward shortcut
        // and goes through SeekTo.
        haveShown_ = false;
        return nullptr;
    }
    haveShown_ = true;
    return &shown_;
}

// Moves to backSeconds before the target. At 25 fps, target 100 with 1 s back gives 3.0 s, which
// is startPts_ + 270000 in a 1/90000 time base.
bool VideoSource::SeekTo(std::int64_t target, double backSeconds) {
    queue_.clear();
    haveShown_ = false;
    double seconds = std::max(0.0, double(target) / fps_ - backSeconds);
    std::int64_t ts = startPts_ + std::int64_t(std::floor(seconds / tb_));
    AVFormatContext* fmt = dmx_.fmt.get();
    // Each attempt is cruder than the one before: the keyframe at or before ts, then any frame at
    // the stream's start, then byte 0 of the file.
    if (av_seek_frame(fmt, st_->index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(fmt, st_->index, startPts_, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0 &&
        avformat_seek_file(fmt, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Drops the frames and references from the old position and also ends draining, so the two
    // flags are cleared with it.
    avcodec_flush_buffers(dec_.get());
    drained_ = flushing_ = false;
    // One less than the expected frame, because IndexOf adds 1 when the stamp is missing: 3.0 s at
    // 25 fps stores 74 and such a frame becomes 75.
    lastIndex_ = std::int64_t(std::floor(seconds * fps_)) - 1;
    return true;
}

bool VideoSource::Seek(std::int64_t target, int mode) {
    if (frames_ > 0) target = std::clamp<std::int64_t>(target, 0, frames_ - 1);
    if (target < 0) target = 0;

    // The frame on show: answered again without decoding (Refresh).
    if (mode == kSeekExact && haveShown_ && queue_.empty() && shown_.index == target) {
        DecodedFrame again;
        // The clone is a second reference to the same picture data, so shown_ stays intact while
        // the copy waits in the queue.
        again.frame.reset(av_frame_clone(shown_.frame.get()));
        if (!again.frame) return false;
        again.index = shown_.index;
        queue_.push_back(std::move(again));
        return true;
    }

    DecodedFrame cur;
    // A target less than two seconds ahead is reached by decoding on, without a container seek: at
    // 25 fps, 49 frames ahead decodes and 50 ahead seeks.
    const bool forward = mode == kSeekExact && haveShown_ && shown_.index < target &&
                         double(target - shown_.index) < 2.0 * fps_;
    if (forward) {
        if (!queue_.empty()) {
            cur = std::move(queue_.front());
            queue_.pop_front();
        } else if (!Decode(cur)) {
            // Nothing more: the frame on show is the last one.
            DecodedFrame again;
            again.frame.reset(av_frame_clone(shown_.frame.get()));
            again.index = shown_.index;
            if (!again.frame) return false;
            queue_.push_back(std::move(again));
            return true;
        }
    } else {
        const double targetSeconds = double(target) / fps_;
        bool got = false;
        // Starts at the target and backs off in 1 s steps until a frame at or before it decodes,
        // at most 30 tries. Once back reaches the target's own time the search is at the start,
        // and a later frame is accepted.
        for (double back = 0; back <= targetSeconds + 1.0 && back < 30; back += 1.0) {
            if (!SeekTo(target, back)) return false;
            if (!Decode(cur)) {
                if (back >= targetSeconds) break;
                continue;
            }
            got = true;
            // Landed after the target: try again 1 s earlier.
            if (cur.index > target && back < targetSeconds) continue;
            break;
        }
        if (!got) return false;
        if (mode == kSeekKeyframe) {
            queue_.push_back(std::move(cur));
            return true;
        }
    }
    // Decodes up to the target, keeping one frame behind. With frames 8 and 12 and target 10 both
    // are queued, 8 first because it is still on show at 10; if frame 10 exists, 8 is dropped.
    DecodedFrame prev;
    bool havePrev = false;
    for (;;) {
        if (cur.index >= target) {
            if (cur.index > target && havePrev) queue_.push_back(std::move(prev));
            queue_.push_back(std::move(cur));
            return true;
        }
        prev = std::move(cur);
        havePrev = true;
        if (!Decode(cur)) {
            queue_.push_back(std::move(prev));  // the last frame covers everything after it
            return true;
        }
    }
}

// ---------------------------------------------------------------- audio

bool AudioSource::Open(const std::wstring& path, const AudioStreamValues& values) {
    st_ = OpenOneStream(dmx_, path, values.index, AVMEDIA_TYPE_AUDIO, 1, dec_);
    if (!st_) return false;
    pkt_ = NewPacket();
    frame_ = NewFrame();
    if (!pkt_ || !frame_) return false;
    rate_ = dec_->sample_rate;
    channels_ = dec_->ch_layout.nb_channels;
    // Later code divides by rate_ and sizes the buffer by channels_, so neither may be zero.
    if (rate_ <= 0 || channels_ <= 0) return false;
    length_ = values.length;
    startPts_ = st_->start_time != AV_NOPTS_VALUE ? st_->start_time : 0;
    return true;
}

// Replaces buf_, bufSamples_ and bufFirst_ with the next non-empty block, overwriting one that is
// still waiting.
bool AudioSource::DecodeOne() {
    for (;;) {
        const int r = ReceiveOne(dmx_.fmt.get(), dec_.get(), st_->index, pkt_.get(), frame_.get(), flushing_,
                                 drained_);
        if (r != 1) return false;
        AVFrame* f = frame_.get();
        if (f->nb_samples <= 0) {
            av_frame_unref(f);
            continue;
        }
        // Built at the first decoded frame, because the input format, layout and rate are taken
        // from it. The output is interleaved float at the rate and channel count found in Open.
        if (!swr_) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels_);
            SwrContext* s = nullptr;
            if (swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_FLT, rate_, &f->ch_layout, AVSampleFormat(f->format),
                                    f->sample_rate, 0, nullptr) < 0 ||
                swr_init(s) < 0) {
                swr_free(&s);
                av_frame_unref(f);
                return false;
            }
            swr_.reset(s);
        }
        const int cap = f->nb_samples + 256;
        buf_.resize(std::size_t(cap) * channels_);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(buf_.data())};
        const int n = swr_convert(swr_.get(), out, cap, const_cast<const std::uint8_t**>(f->extended_data),
                                  f->nb_samples);
        // Read before the unref, which resets the frame's fields.
        const std::int64_t pts = f->best_effort_timestamp;
        av_frame_unref(f);
        if (n <= 0) continue;
        // Only the first block after opening or seeking takes its position from its stamp; later
        // ones count samples. In a 1 ms time base at 44100 Hz a block at sample 1024 is stamped 23
        // ms, which would round to 1014 and overlap its predecessor. Without a stamp the estimate
        // in next_ stands.
        if (resync_ && pts != AV_NOPTS_VALUE)
            next_ = std::llround(double(pts - startPts_) * av_q2d(st_->time_base) * rate_);
        resync_ = false;
        bufSamples_ = n;
        bufFirst_ = next_;
        next_ += n;
        return true;
    }
}

// samples counts per channel. The pointer leads into buf_, so it holds only until the next call of
// Next or Seek; at the end both outputs are left unwritten.
const float* AudioSource::Next(int* samples, std::int64_t* firstSample) {
    if (!pending_ && !DecodeOne()) return nullptr;
    pending_ = false;
    *samples = bufSamples_;
    *firstSample = bufFirst_;
    return buf_.data();
}

bool AudioSource::SeekTo(std::int64_t target, double backSeconds) {
    const double seconds = std::max(0.0, double(target) / rate_ - backSeconds);
    const double tb = av_q2d(st_->time_base);
    const std::int64_t ts = startPts_ + std::int64_t(std::floor(seconds / tb));
    AVFormatContext* fmt = dmx_.fmt.get();
    if (av_seek_frame(fmt, st_->index, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(fmt, st_->index, startPts_, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    avcodec_flush_buffers(dec_.get());
    // Initialising again discards samples the resampler still holds from the old position.
    if (swr_) swr_init(swr_.get());
    drained_ = flushing_ = false;
    pending_ = false;
    resync_ = true;
    next_ = std::llround(seconds * rate_);
    return true;
}

// Answers false only when the container cannot be positioned. A target past the end is a success
// with nothing waiting.
bool AudioSource::Seek(std::int64_t target, int mode) {
    if (target < 0) target = 0;
    const double targetSeconds = double(target) / rate_;
    bool got = false;
    for (double back = 0; back <= targetSeconds + 1.0 && back < 30; back += 1.0) {
        if (!SeekTo(target, back)) return false;
        if (!DecodeOne()) {
            if (back >= targetSeconds) break;
            continue;
        }
        got = true;
        if (mode == kSeekExact && bufFirst_ > target && back < targetSeconds) continue;
        break;
    }
    if (!got) {
        // At or past the end: nothing left to read.
        pending_ = false;
        // Makes the following Next answer nil at once, even if decoding stopped on an error and
        // not at the end.
        drained_ = true;
        return true;
    }
    if (mode == kSeekExact) {
        // Passes over blocks that end at or before the target, so the block left contains it or
        // starts after it.
        while (bufFirst_ + bufSamples_ <= target) {
            if (!DecodeOne()) {
                pending_ = false;
                return true;
            }
        }
        if (bufFirst_ < target) {
            // A block of 1024 samples at 47104 with target 48000 loses 896 and keeps 128. The loop
            // above guarantees that at least one sample remains; memmove is needed because the
            // ranges can overlap.
            const int skip = int(target - bufFirst_);
            std::memmove(buf_.data(), buf_.data() + std::size_t(skip) * channels_,
                         std::size_t(bufSamples_ - skip) * channels_ * sizeof(float));
            bufSamples_ -= skip;
            bufFirst_ = target;
        }
    }
    pending_ = true;
    return true;
}

}  // namespace ve

/*
 * Serves a renderer pictures by source frame index and stereo sound by sample position, hiding
 * whether the decoder reads on or seeks. FrameAt opens the source on first use, moves the current
 * picture to the wanted index and gives a view of it, passing through a yadif filter graph if
 * asked. Read does the same for sound: decoded blocks are aligned by time stamp, resampled if
 * needed and queued in a FIFO from which the caller's buffer is filled. Both readers remember
 * their position between calls, so requests in rising order continue where the last one ended.
 */
#include "clip_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace ve {
namespace {

// A clone is a new reference to the same picture buffers, so a frame can be kept after the decoder
// moves on without copying pixels. Null input or a failed clone gives an empty pointer, which
// callers test.
FramePtr RefOf(const AVFrame* f) { return FramePtr(f ? av_frame_clone(f) : nullptr); }

}  // namespace

// ------------------------------------------------------------------ video

ClipVideoReader::ClipVideoReader(const MediaValues* m, int threads, bool yadif)
    : m_(m), threads_(threads), askedYadif_(yadif), yadif_(yadif) {}

// The graph owns its filter contexts, so bufIn_ and bufOut_ need no release of their own. Freeing
// a null graph does nothing.
ClipVideoReader::~ClipVideoReader() { avfilter_graph_free(&graph_); }

bool ClipVideoReader::Open() {
    if (opened_) return true;
    if (failed_) return false;
    // Failure is assumed until the end, so an early return makes later calls fail at once instead
    // of trying the file again.
    failed_ = true;
    if (!m_ || m_->video.empty()) return false;
    const VideoStreamValues& v = m_->video[0];
    // A time scale of 30000 with a frame duration of 1001 gives about 29.97; missing values fall
    // back to 25.
    fps_ = v.frameDuration > 0 && v.timeScale > 0 ? double(v.timeScale) / v.frameDuration : 25.0;
    if (!src_.Open(m_->path, v, threads_)) return false;
    // One frame is decoded here, so an opened reader has a picture to hold. It is stored as index
    // 0 whatever index the decoder reports.
    const DecodedFrame* d = src_.Next();
    if (!d || !Take(d->frame.get(), 0)) return false;
    if (m_->still) {
        still_ = true;
        fps_ = kStillRate;
        yadif_ = false;
    }
    ended_ = false;
    failed_ = false;
    opened_ = true;
    return true;
}

// The new reference is made before cur_ is touched, so a failed clone leaves the old picture in
// place.
bool ClipVideoReader::Take(const AVFrame* f, std::int64_t index) {
    FramePtr r = RefOf(f);
    if (!r) return false;
    cur_ = std::move(r);
    curIndex_ = index;
    return true;
}

// Reads until it sees a frame beyond the target, which becomes pending_, so cur_ ends as the
// latest frame at or before index. With frames 10 and 13 in the source, asking for 12 shows 10 and
// keeps 13 pending; asking for 13 then promotes it without another seek.
bool ClipVideoReader::Advance(std::int64_t index) {
    for (;;) {
        if (pending_) {
            if (pendingIndex_ > index) return true;
            cur_ = std::move(pending_);
            curIndex_ = pendingIndex_;
            continue;
        }
        if (ended_) return true;
        const DecodedFrame* d = src_.Next();
        if (!d) {
            ended_ = true;  // the last frame covers everything after it
            return true;
        }
        if (d->index > index) {
            pending_ = RefOf(d->frame.get());
            pendingIndex_ = d->index;
            return true;
        }
        if (!Take(d->frame.get(), d->index)) return false;
    }
}

namespace {

// A view of a decoded frame, converting other layouts through `sws` into `conv`.
bool ViewOfFrame(const AVFrame* f, SwsPtr& sws, I420Image& conv, I420View& out) {
    if (!f || f->width <= 0 || f->height <= 0) return false;
    // Planar 4:2:0 is shown in place: the view points into the frame's own buffers, so the frame
    // must outlive it.
    if (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) {
        for (int p = 0; p < 3; ++p) {
            out.p[p] = f->data[p];
            out.stride[p] = f->linesize[p];
        }
        out.w = f->width;
        out.h = f->height;
        return out.valid();
    }
    if (conv.width != f->width || conv.height != f->height) conv.Allocate(f->width, f->height);
    // sws_getCachedContext either returns the old context or frees it and makes another. Ownership
    // is therefore released to it first; otherwise the smart pointer could free the same context
    // twice.
    sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                   AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws) return false;
    std::uint8_t* d[4] = {conv.y.data(), conv.u.data(), conv.v.data(), nullptr};
    const int ds[4] = {conv.strideY(), conv.strideC(), conv.strideC(), 0};
    sws_scale(sws.get(), f->data, f->linesize, 0, f->height, d, ds);
    out = ViewOf(conv);
    return true;
}

}  // namespace

// The view borrows from the held frame or the conversion image, so use it before the next call,
// which may replace either.
bool ClipVideoReader::FrameAt(std::int64_t index, I420View& out) {
    if (!Open()) return false;
    if (!still_) {
        const std::int64_t last = std::max<std::int64_t>(0, src_.FrameCount() - 1);
        index = std::clamp<std::int64_t>(index, 0, last);
        if (yadif_) return Deinterlaced(index, out);
        if (index != curIndex_) {
            // Short forward steps decode through, longer ones seek. At 25 fps a step of 49 frames
            // reads on and one of 50 seeks.
            const bool ahead = index > curIndex_ && double(index - curIndex_) < 2.0 * fps_;
            if (ahead) {
                if (!Advance(index)) return false;
            } else {
                // The read-ahead frame belongs to the old position; left in place, a later Advance
                // would show it at the wrong time.
                pending_.reset();
                ended_ = false;
                const DecodedFrame* d = src_.Seek(index, kSeekExact) ? src_.Next() : nullptr;
                // Nothing decodes there (a shrunk file): the picture held so far stays.
                if (d) Take(d->frame.get(), d->index);
                else ended_ = true;
                if (!cur_) return false;
            }
        }
    }
    return ViewOfFrame(cur_.get(), sws_, conv_, out);
}

bool ClipVideoReader::Deinterlaced(std::int64_t index, I420View& out) {
    if (index == yadifIndex_ && yadifOut_) return ViewOfFrame(yadifOut_.get(), sws_, yadifImg_, out);
    // Yadif needs the following frame too, so after picture 7 fed_ is 8. A request for 8 then
    // continues the graph, while other new indexes rebuild it.
    const bool sequential = graph_ && index == yadifIndex_ + 1 && fed_ == index;
    if (!sequential) {
        // A fresh graph, fed from the frame before the target so the first
        // picture has its previous field.
        avfilter_graph_free(&graph_);
        bufIn_ = bufOut_ = nullptr;
        fed_ = -1;
        yadifOut_.reset();
        yadifIndex_ = -1;
        I420View probe;
        const std::int64_t first = std::max<std::int64_t>(0, index - 1);
        // With the flag off, FrameAt returns plain decoded frames instead of calling back into
        // this method. It must be set again before returning, or later requests would skip the
        // filter.
        yadif_ = false;
        const bool got = FrameAt(first, probe);
        yadif_ = true;
        if (!got || !cur_) return false;
        graph_ = avfilter_graph_alloc();
        if (!graph_) return false;
        // Time stamps in the graph are source frame indexes, so 1/25 is just one tick per frame,
        // whatever the real rate. Size and format come from the decoded frame.
        const std::string args = "video_size=" + std::to_string(cur_->width) + "x" + std::to_string(cur_->height) +
                                 ":pix_fmt=" + std::to_string(cur_->format) + ":time_base=1/25:pixel_aspect=1/1";
        AVFilterContext* yad = nullptr;
        if (avfilter_graph_create_filter(&bufIn_, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                         graph_) < 0 ||
            avfilter_graph_create_filter(&yad, avfilter_get_by_name("yadif"), "yadif", "mode=0:parity=-1:deint=0",
                                         nullptr, graph_) < 0 ||
            avfilter_graph_create_filter(&bufOut_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_) < 0 ||
            avfilter_link(bufIn_, 0, yad, 0) < 0 || avfilter_link(yad, 0, bufOut_, 0) < 0 ||
            avfilter_graph_config(graph_, nullptr) < 0) {
            avfilter_graph_free(&graph_);
            yadif_ = false;  // no adaptive deinterlacer: plain pictures
            return FrameAt(index, out);
        }
        // For target 10, first is 9 and fed_ becomes 8, so the loop below feeds 9, 10 and 11.
        fed_ = first - 1;
    }
    // Feed up to the frame after the target (or the end), then take the target.
    const std::int64_t last = std::max<std::int64_t>(0, src_.FrameCount() - 1);
    // Position last + 1 stands for the end marker, a null frame that makes the filter give out its
    // final picture. If last is 99, a request for 99 feeds up to 99 and then the marker.
    while (fed_ < std::min(index + 1, last + 1)) {
        const std::int64_t j = fed_ + 1;
        if (j > last) {
            if (av_buffersrc_add_frame(bufIn_, nullptr) < 0) return false;
            fed_ = j;
            break;
        }
        I420View raw;
        yadif_ = false;
        const bool got = FrameAt(j, raw);
        yadif_ = true;
        if (!got || !cur_) return false;
        FramePtr f = RefOf(cur_.get());
        if (!f) return false;
        // The index is written on the clone, leaving cur_ unchanged. The buffer source then takes
        // over the clone's reference.
        f->pts = j;
        if (av_buffersrc_add_frame(bufIn_, f.get()) < 0) return false;
        fed_ = j;
    }
    if (index == last && fed_ == last) {
        if (av_buffersrc_add_frame(bufIn_, nullptr) < 0) return false;
        fed_ = last + 1;
    }
    for (;;) {
        FramePtr f = NewFrame();
        if (!f || av_buffersink_get_frame(bufOut_, f.get()) < 0) break;
        // The filter doubles the time base (it can give one frame per field).
        const std::int64_t pts = av_rescale_q(f->pts, av_buffersink_get_time_base(bufOut_), AVRational{1, 25});
        yadifOut_ = std::move(f);
        yadifIndex_ = pts;
        if (pts >= index) break;
    }
    if (!yadifOut_) return false;
    return ViewOfFrame(yadifOut_.get(), sws_, yadifImg_, out);
}

// ------------------------------------------------------------------ audio

ClipAudioReader::ClipAudioReader(const MediaValues* m) : m_(m) {}

bool ClipAudioReader::Open() {
    if (opened_) return true;
    if (failed_) return false;
    failed_ = true;
    if (!m_ || m_->audio.empty()) return false;
    if (!src_.Open(m_->path, m_->audio[0])) return false;
    // Matching sound skips the resampler, and swr_ stays empty.
    direct_ = src_.Rate() == kMixRate && src_.Channels() == kMixChannels;
    if (!direct_) {
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, src_.Channels());
        av_channel_layout_default(&out, kMixChannels);
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_FLT, kMixRate, &in, AV_SAMPLE_FMT_FLT, src_.Rate(), 0,
                                nullptr) < 0 ||
            swr_init(s) < 0) {
            swr_free(&s);
            return false;
        }
        swr_.reset(s);
    }
    failed_ = false;
    opened_ = true;
    return true;
}

bool ClipAudioReader::Reposition(std::int64_t pos) {
    fifo_.clear();
    fifoHead_ = 0;
    next_ = pos;
    ended_ = false;
    // Initialising again drops samples the resampler still holds from the old position, which
    // would otherwise be heard after the jump.
    if (swr_) swr_init(swr_.get());
    // Multiplying before dividing keeps precision, and the result rounds down: at 44100 Hz,
    // position 100 becomes source sample 91.
    const std::int64_t srcPos = pos * src_.Rate() / kMixRate;
    if (!src_.Seek(srcPos, kSeekExact)) {
        // Reads that follow in order stay silent without seeking again; a jump to another position
        // tries once more.
        ended_ = true;
        return false;
    }
    srcNext_ = srcPos;
    return true;
}

bool ClipAudioReader::Refill() {
    int n = 0;
    std::int64_t first = 0;
    const float* s = src_.Next(&n, &first);
    const int ch = src_.Channels();
    if (!s) {
        ended_ = true;
        if (swr_) {  // what the resampler still holds
            const int cap = 4096;
            tmp_.resize(std::size_t(cap) * kMixChannels);
            std::uint8_t* o[1] = {reinterpret_cast<std::uint8_t*>(tmp_.data())};
            const int got = swr_convert(swr_.get(), o, cap, nullptr, 0);
            if (got > 0) fifo_.insert(fifo_.end(), tmp_.begin(), tmp_.begin() + std::ptrdiff_t(got) * kMixChannels);
            return got > 0;
        }
        return false;
    }
    // Line the block up with where it should be: a hole becomes silence, an
    // overlap is skipped; a jump of more than 10 s is a broken time stamp.
    std::vector<float> silence;
    // A larger jump adds no silence: the block follows directly, and srcNext_ continues from its
    // time stamp.
    if (first > srcNext_ && first - srcNext_ < std::int64_t(src_.Rate()) * 10) {
        silence.assign(std::size_t(first - srcNext_) * ch, 0.f);
    } else if (first < srcNext_) {
        const std::int64_t skip = srcNext_ - first;
        // The whole block lies before the wanted sample. True means "call again", although nothing
        // was queued.
        if (skip >= n) return true;
        // If sample 1000 is due and a block of 1024 starts at 900, 100 are skipped, 924 are queued
        // and srcNext_ becomes 1924.
        s += skip * ch;
        n -= int(skip);
        first = srcNext_;
    }
    srcNext_ = first + n;
    auto push = [&](const float* in, int count) {
        if (count <= 0) return;
        if (direct_) {
            fifo_.insert(fifo_.end(), in, in + std::ptrdiff_t(count) * kMixChannels);
            return;
        }
        const int cap = swr_get_out_samples(swr_.get(), count) + 16;
        tmp_.resize(std::size_t(cap) * kMixChannels);
        std::uint8_t* o[1] = {reinterpret_cast<std::uint8_t*>(tmp_.data())};
        const std::uint8_t* i[1] = {reinterpret_cast<const std::uint8_t*>(in)};
        const int got = swr_convert(swr_.get(), o, cap, i, count);
        if (got > 0) fifo_.insert(fifo_.end(), tmp_.begin(), tmp_.begin() + std::ptrdiff_t(got) * kMixChannels);
    };
    // Silence goes through the same resampler and ahead of the block, so output stays in time
    // order.
    push(silence.data(), int(silence.size() / std::size_t(ch)));
    push(s, n);
    return true;
}

void ClipAudioReader::Read(std::int64_t pos, int n, float* out) {
    int done = 0;
    if (Open()) {
        // next_ starts at -1, so a first read at 0 or later repositions.
        if (pos != next_) Reposition(pos);
        while (done < n) {
            // The vector's size counts floats while fifoHead_ counts stereo frames, hence the
            // division.
            const std::size_t avail = fifo_.size() / kMixChannels - fifoHead_;
            if (avail == 0) {
                if (ended_ || !Refill()) break;
                continue;
            }
            const int take = int(std::min<std::size_t>(avail, std::size_t(n - done)));
            std::memcpy(out + std::size_t(done) * kMixChannels, fifo_.data() + fifoHead_ * kMixChannels,
                        std::size_t(take) * kMixChannels * sizeof(float));
            fifoHead_ += std::size_t(take);
            done += take;
        }
        // Consumed frames are erased in bulk, after about 1.4 s of sound, to avoid shifting the
        // vector on each read.
        if (fifoHead_ > 65536) {
            fifo_.erase(fifo_.begin(), fifo_.begin() + std::ptrdiff_t(fifoHead_ * kMixChannels));
            fifoHead_ = 0;
        }
        // The position advances by n even when part of it was silence, so the next read in order
        // is not taken for a jump.
        next_ = pos + n;
    }
    if (done < n) std::memset(out + std::size_t(done) * kMixChannels, 0, std::size_t(n - done) * kMixChannels * sizeof(float));
}

}  // namespace ve

/*
 * Puts audio and video processing steps between a media stream and its reader. Setting an input
 * stores the upstream in a core object; the output stream shares that core with the node and pulls
 * one frame at a time. A read on the output calls the core, which reads the upstream, changes the
 * frame and returns a record kept in the core, so the record and its data last until the next
 * read. Settings go into the same core under its mutex and show from the next read on. At its
 * neutral setting a core hands the upstream's own frame through.
 */
#include "nodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ff.h"
#include "pixels.h"

namespace ve {
namespace {

// What a node does to the frames passing through it. Every call runs under
// the core's lock, which also guards the upstream (so a SetInput cannot swap
// it during a read).
class NodeCore {
public:
    virtual ~NodeCore() = default;

    // Connects a new upstream, or disconnects with null. The old information and stream are
    // released first, and Reset runs last so nothing buffered from the old stream reaches the new
    // one.
    void SetUpstream(IMediaStream* up) {
        std::lock_guard<std::mutex> lock(mu);
        upInfo.reset();
        upstream = ComPtr<IMediaStream>();
        if (up) {
            // The caller keeps its own reference; the one added here is the one the pointer adopts
            // and later releases.
            up->AddRef();
            upstream = ComPtr<IMediaStream>::Adopt(up);
            // A stream without information stays connected: frames can still be read, while the
            // information getters answer their fallbacks.
            if (FAILED(up->GetInfo(upInfo.put()))) upInfo.reset();
        }
        Reset();
    }

    // Under mu, with an upstream.
    virtual VideoFrame* Read() { return upstream->ReadFrame(); }
    // Buffered data belongs to the old position, so it is dropped before the upstream moves. An
    // override that keeps its own frame counter has to set it here as well.
    virtual double Seek(double seconds, std::int32_t mode) {
        Reset();
        return upstream->Seek(seconds, mode);
    }
    virtual double Position() { return upstream->GetPosition(); }
    // Drops whatever a core has buffered from earlier reads. It runs with mu held, so an override
    // must not lock again.
    virtual void Reset() {}
    // Information the node changes; the rest is the upstream's.
    virtual bool ChangesFormat() const { return false; }
    // Overrides return a pointer into the core, rewritten by the next call; null means the
    // upstream's format is not known.
    virtual VideoFormat* Format() { return upInfo ? upInfo->GetVideoFormat() : nullptr; }
    virtual double FrameRate() { return upInfo ? upInfo->GetFrameRate() : 0.0; }
    virtual std::int32_t TimeScale() { return upInfo ? upInfo->GetTimeScale() : 0; }
    virtual std::int32_t SampleRate() { return upInfo ? upInfo->GetSampleRate() : 0; }
    virtual std::int32_t Channels() { return upInfo ? upInfo->GetChannels() : 0; }

    // It is held across calls into the upstream, which may be another node locking its own mutex.
    // Locks are thus taken from the last node towards the source, and since the mutex is not
    // recursive, a chain must not loop back on itself.
    std::mutex mu;  // guards everything of the node, the upstream included
    ComPtr<IMediaStream> upstream;
    ComPtr<IStreamInfo> upInfo;
};

// The output stream of a node: the upstream's slots through the core.
class NodeOutput final : public ComObject<IMediaStream, IStreamInfo> {
public:
    explicit NodeOutput(std::shared_ptr<NodeCore> core) : core_(std::move(core)) {}

    // The output is its own information object, so the caller gets this same object with one more
    // reference. Its getters read the core at each call, so a pointer obtained earlier follows
    // later changes of input and settings.
    HRESULT VE_CALL GetInfo(IStreamInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        std::lock_guard<std::mutex> lock(core_->mu);
        if (!core_->upstream || !core_->upInfo) return E_FAIL;
        *info = this;
        AddRef();
        return S_OK;
    }
    HRESULT VE_CALL GetTimeRange(StreamTimeRange* r) override {
        std::lock_guard<std::mutex> lock(core_->mu);
        if (!core_->upstream) return E_FAIL;
        return core_->upstream->GetTimeRange(r);
    }
    double VE_CALL Seek(double seconds, std::int32_t mode) override {
        return guard([&]() -> double {
            std::lock_guard<std::mutex> lock(core_->mu);
            // The core's hooks use upstream without testing it; this check, made under the same
            // lock, is what keeps their precondition.
            return core_->upstream ? core_->Seek(seconds, mode) : 0.0;
        }, 0.0);
    }
    VideoFrame* VE_CALL ReadFrame() override {
        return guard([&]() -> VideoFrame* {
            std::lock_guard<std::mutex> lock(core_->mu);
            return core_->upstream ? core_->Read() : nullptr;
        }, static_cast<VideoFrame*>(nullptr));
    }
    std::int32_t VE_CALL GetFlags() override {
        std::lock_guard<std::mutex> lock(core_->mu);
        return core_->upstream ? core_->upstream->GetFlags() : 0;
    }
    double VE_CALL GetPosition() override {
        return guard([&]() -> double {
            std::lock_guard<std::mutex> lock(core_->mu);
            return core_->upstream ? core_->Position() : 0.0;
        }, 0.0);
    }

    std::int32_t VE_CALL GetKind() override { return Up([](IStreamInfo* i) { return i->GetKind(); }, 0); }
    std::int32_t VE_CALL GetTimeScale() override { return Core([](NodeCore* c) { return c->TimeScale(); }, 0); }
    double VE_CALL GetFrameRate() override { return Core([](NodeCore* c) { return c->FrameRate(); }, 0.0); }
    std::int32_t VE_CALL GetSampleRate() override { return Core([](NodeCore* c) { return c->SampleRate(); }, 0); }
    std::int32_t VE_CALL GetChannels() override { return Core([](NodeCore* c) { return c->Channels(); }, 0); }
    double VE_CALL GetStartTime() override { return Up([](IStreamInfo* i) { return i->GetStartTime(); }, 0.0); }
    double VE_CALL GetDuration() override { return Up([](IStreamInfo* i) { return i->GetDuration(); }, 0.0); }
    // While the node changes the rate, the count is worked out from the duration; otherwise the
    // upstream's own count stands. On failure the count is left at 0.
    HRESULT VE_CALL GetFrameCount(std::int64_t* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        std::lock_guard<std::mutex> lock(core_->mu);
        if (!core_->upInfo) return E_FAIL;
        if (!core_->ChangesFormat()) return core_->upInfo->GetFrameCount(count);
        // Counts the frames k with k / fps before the end: 10 s at 29.97 gives 299.7, so 300
        // frames. The small subtraction keeps rounding noise from turning an exact 250 into 251.
        const double fps = core_->FrameRate();
        *count = std::int64_t(std::ceil(core_->upInfo->GetDuration() * fps - 1e-9));
        return S_OK;
    }
    std::int32_t VE_CALL GetAudioFormat() override { return Up([](IStreamInfo* i) { return i->GetAudioFormat(); }, 0); }
    VideoFormat* VE_CALL GetVideoFormat() override {
        return Core([](NodeCore* c) { return c->Format(); }, static_cast<VideoFormat*>(nullptr));
    }

private:
    // Up asks the upstream's information directly, for values that no node changes. Core goes
    // through the core's virtual getters, so that overrides are seen. Both answer the fallback
    // while there is no information.
    template <class F, class R>
    R Up(F f, R fallback) {
        std::lock_guard<std::mutex> lock(core_->mu);
        return core_->upInfo ? f(core_->upInfo.get()) : fallback;
    }
    template <class F, class R>
    R Core(F f, R fallback) {
        return guard([&]() -> R {
            std::lock_guard<std::mutex> lock(core_->mu);
            return core_->upInfo ? f(core_.get()) : fallback;
        }, fallback);
    }

    // Shared with the node, so an output that a reader still holds keeps working after the node
    // itself is released.
    std::shared_ptr<NodeCore> core_;
};

// A node object: its setting interface, the input and the output.
template <class Setting, class Input, class Output, class Core>
class Node : public ComObject<Setting, Input, Output> {
public:
    // Members are initialised in the order of their declaration, so core_ must stay declared
    // before out_, which is built from it.
    Node() : core_(std::make_shared<Core>()), out_(MakeCom<NodeOutput>(core_)) {}

    HRESULT VE_CALL SetInput(IMediaStream* upstream) override {
        return guard_hr([&] {
            core_->SetUpstream(upstream);
            return S_OK;
        });
    }
    // Hands out the same output object at each call, also before an input is set; readers may
    // therefore connect first and the input may change under them.
    HRESULT VE_CALL GetOutput(IMediaStream** output) override {
        if (!output) return E_POINTER;
        out_.CopyTo(output);
        return S_OK;
    }

protected:
    std::shared_ptr<Core> core_;
    ComPtr<NodeOutput> out_;
};

// Audio travels through the same ReadFrame slot as video, so the marker decides which record the
// pointer really is. Null, other records and unusable values give null, and the callers then pass
// the frame on untouched. A count of 0 samples is accepted; a negative one is not, as it would
// become a huge buffer size.
const AudioFrame* AsAudio(const VideoFrame* f) {
    const auto* a = reinterpret_cast<const AudioFrame*>(f);
    return a && a->Magic == kAudioFrameMagic && a->Samples && a->Channels > 0 && a->Channels <= 16 &&
                   a->SampleRate > 0 && a->SamplesPerChannel >= 0
               ? a
               : nullptr;
}

// ------------------------------------------------------------ audio process

class AudioProcessCore final : public NodeCore {
public:
    std::int32_t rate = 0, channels = 0;  // 0 passes through

    // Converts rate and channel count, each setting falling back to the incoming frame's value
    // when it is 0. A frame that already matches is returned as it is, without a copy.
    VideoFrame* Read() override {
        VideoFrame* f = upstream->ReadFrame();
        const AudioFrame* a = AsAudio(f);
        if (!a) return f;
        const int outRate = rate > 0 ? rate : a->SampleRate;
        const int outCh = channels > 0 ? channels : a->Channels;
        if (outRate == a->SampleRate && outCh == a->Channels) return f;
        // The converter is kept between reads because it carries samples from one block to the
        // next. It is rebuilt only when one of the four values it was made for changes, whether
        // through a setting or through the upstream.
        if (!swr_ || inRate_ != a->SampleRate || inCh_ != a->Channels || outRate_ != outRate || outCh_ != outCh) {
            AVChannelLayout in{}, out{};
            av_channel_layout_default(&in, a->Channels);
            av_channel_layout_default(&out, outCh);
            SwrContext* s = nullptr;
            if (swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_FLT, outRate, &in, AV_SAMPLE_FMT_FLT, a->SampleRate, 0,
                                    nullptr) < 0 ||
                swr_init(s) < 0) {
                // On failure the old converter and its four values stay as they were, so the
                // mismatch remains and the next read tries again.
                swr_free(&s);
                return nullptr;
            }
            swr_.reset(s);
            inRate_ = a->SampleRate;
            inCh_ = a->Channels;
            outRate_ = outRate;
            outCh_ = outCh;
        }
        // The estimate is an upper bound that includes samples still buffered in the converter; 16
        // more are added as a margin.
        const int cap = swr_get_out_samples(swr_.get(), a->SamplesPerChannel) + 16;
        buf_.resize(std::size_t(cap) * outCh);
        // The float format is interleaved, so one pointer serves all channels on either side, and
        // the buffer holds samples times channels.
        std::uint8_t* o[1] = {reinterpret_cast<std::uint8_t*>(buf_.data())};
        const std::uint8_t* i[1] = {reinterpret_cast<const std::uint8_t*>(a->Samples)};
        // The converter may hold samples back or release earlier ones, so the number returned
        // varies between blocks. The record's sample count and duration are taken from that number
        // and not from the rate ratio.
        const int got = swr_convert(swr_.get(), o, cap, i, a->SamplesPerChannel);
        // Starting from the incoming record keeps its times and remaining fields; only what the
        // conversion changes is overwritten.
        frame_ = *a;
        frame_.Samples = buf_.data();
        frame_.SamplesPerChannel = std::max(0, got);
        frame_.Channels = outCh;
        frame_.SampleRate = outRate;
        frame_.Duration = double(frame_.SamplesPerChannel) / outRate;
        return reinterpret_cast<VideoFrame*>(&frame_);
    }
    void Reset() override {
        // Initialising the existing context again empties its delay buffer and keeps its options,
        // so no sound from before a seek is mixed into what follows.
        if (swr_) swr_init(swr_.get());
    }
    // Rescales the upstream's position to the output rate, matching TimeScale below: 44100 units
    // at 44100 Hz become 48000 units at 48000 Hz, both one second.
    double Position() override {
        const double p = upstream->GetPosition();
        const std::int32_t upRate = upInfo ? upInfo->GetSampleRate() : 0;
        return rate > 0 && upRate > 0 ? p * rate / upRate : p;
    }
    std::int32_t SampleRate() override { return rate > 0 ? rate : NodeCore::SampleRate(); }
    std::int32_t TimeScale() override { return rate > 0 ? rate : NodeCore::TimeScale(); }
    std::int32_t Channels() override { return channels > 0 ? channels : NodeCore::Channels(); }

private:
    SwrPtr swr_;
    int inRate_ = 0, inCh_ = 0, outRate_ = 0, outCh_ = 0;
    std::vector<float> buf_;
    AudioFrame frame_{};
};

class AudioProcessNode final : public Node<IAudioProcess, IAudioInput, IAudioOutput, AudioProcessCore> {
public:
    HRESULT VE_CALL SetFirstSetting(std::int32_t v) override { return Set(core_->rate, v, 0, 384000); }
    std::int32_t VE_CALL GetFirstSetting() override { return Get(core_->rate); }
    HRESULT VE_CALL SetSecondSetting(std::int32_t v) override { return Set(core_->channels, v, 0, 8); }
    std::int32_t VE_CALL GetSecondSetting() override { return Get(core_->channels); }

private:
    // Both limits are allowed, and 0 restores pass-through. The field arrives as a reference and
    // is not touched before the lock is held. Nothing is reset here, because the next read notices
    // the changed value by itself.
    HRESULT Set(std::int32_t& field, std::int32_t v, std::int32_t lo, std::int32_t hi) {
        if (v < lo || v > hi) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(core_->mu);
        field = v;
        return S_OK;
    }
    std::int32_t Get(const std::int32_t& field) {
        std::lock_guard<std::mutex> lock(core_->mu);
        return field;
    }
};

// ------------------------------------------------------------ volume

class VolumeCore final : public NodeCore {
public:
    std::int32_t volume = 100;

    // At 100 the upstream's frame goes through uncopied. Otherwise the samples are scaled into the
    // core's own buffer, since the incoming ones are the upstream's and are not to be written.
    VideoFrame* Read() override {
        VideoFrame* f = upstream->ReadFrame();
        const AudioFrame* a = AsAudio(f);
        if (!a || volume == 100) return f;
        // The gain is the square of the setting: 50 gives 0.25, 10 gives 0.01 and 0 gives silence.
        const float g = float((volume / 100.0) * (volume / 100.0));
        const std::size_t n = std::size_t(a->SamplesPerChannel) * a->Channels;
        buf_.resize(n);
        for (std::size_t i = 0; i < n; ++i) buf_[i] = a->Samples[i] * g;
        frame_ = *a;
        frame_.Samples = buf_.data();
        return reinterpret_cast<VideoFrame*>(&frame_);
    }

private:
    std::vector<float> buf_;
    AudioFrame frame_{};
};

class VolumeNode final : public Node<IVolumeSetting, IAudioInput, IAudioOutput, VolumeCore> {
public:
    HRESULT VE_CALL SetVolume(std::int32_t v) override {
        if (v < 0 || v > 100) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->volume = v;
        return S_OK;
    }
    std::int32_t VE_CALL GetVolume() override {
        std::lock_guard<std::mutex> lock(core_->mu);
        return core_->volume;
    }
};

// A copy of a frame's picture that outlives the upstream's next read.
struct HeldFrame {
    I420Image img;
    double pts = 0, duration = 0;
    bool valid = false;
    // A refused frame leaves the earlier picture, its times and valid untouched, so a caller has
    // to look at the result and not at valid.
    bool From(const VideoFrame* f) {
        if (!f || f->Magic != kVideoFrameMagic || !ReadablePicture(f)) return false;
        const I420View v = ViewOf(*f);
        CopyInto(v, img);
        pts = f->Pts;
        duration = f->Duration;
        valid = true;
        return true;
    }
};

// ------------------------------------------------------------ slider

class SliderCore final : public NodeCore {
public:
    double fps = 0;  // 0 passes through

    // Produces frame k at time k / fps from the upstream picture shown at that moment. With 25 fps
    // in and 10 fps out, k = 1 is t = 0.1, so frames at 0 and 0.04 are passed over and the one at
    // 0.08 is used. With 50 fps out, each input frame serves twice.
    VideoFrame* Read() override {
        if (!(fps > 0)) return upstream->ReadFrame();
        const double t = double(k_) / fps;
        const double upFps = upInfo && upInfo->GetFrameRate() > 0 ? upInfo->GetFrameRate() : 25.0;
        // Read on until the held frame covers t.
        for (int guardReads = 0; guardReads < 100000; ++guardReads) {
            if (held_.valid) {
                // A frame without a duration is taken to last one upstream frame, at 25 fps if
                // that rate is not known either.
                const double d = held_.duration > 0 ? held_.duration : 1.0 / upFps;
                // The tolerance settles ties in favour of the next frame: t = 0.04 is no longer
                // covered by a frame from 0 to 0.04.
                if (t < held_.pts + d - 1e-9 || ended_) break;
            } else if (ended_) {
                break;
            }
            VideoFrame* f = upstream->ReadFrame();
            if (!f) {
                // The loop goes round once more and breaks at the check above, keeping the last
                // picture. The mark also stops later calls from reading past the end until Reset
                // clears it.
                ended_ = true;
                continue;
            }
            if (!held_.From(f)) return nullptr;
            flags_ = f->Flags;
        }
        if (!held_.valid) return nullptr;
        // After the upstream's end: the last frame holds until its length.
        if (ended_ && upInfo && t >= upInfo->GetDuration() && t >= held_.pts + 1.0 / upFps) return nullptr;
        // The record carries the new grid's time, duration and index, not the held frame's. Its
        // planes point into held_, so a repeated picture costs no copy.
        FillVideoFrame(frame_, ViewOf(held_.img), t, 1.0 / fps, k_, flags_);
        ++k_;
        return &frame_;
    }
    // Lands on the new grid, not on the exact time asked for, and returns the time of the frame
    // that Read will give next. Negative and NaN times count as 0.
    double Seek(double seconds, std::int32_t mode) override {
        Reset();
        if (!(fps > 0)) return upstream->Seek(seconds, mode);
        if (!(seconds > 0)) seconds = 0;
        // Rounds down to the frame showing at that time. The tolerance absorbs binary rounding:
        // 0.29 * 100 comes out just below 29 and would otherwise land on frame 28.
        k_ = std::int64_t(std::floor(seconds * fps + 1e-6));
        upstream->Seek(double(k_) / fps, mode);
        return double(k_) / fps;
    }
    void Reset() override {
        held_.valid = false;
        ended_ = false;
    }
    // Counted in units of 1 / TimeScale: at 25 fps, k_ = 30 gives 30000 units of 1/25000 s, which
    // is 1.2 s. As Read has already advanced k_, this is the start of the next frame.
    double Position() override { return fps > 0 ? double(k_) * FrameDuration() : upstream->GetPosition(); }
    bool ChangesFormat() const override { return fps > 0; }
    double FrameRate() override { return fps > 0 ? fps : NodeCore::FrameRate(); }
    std::int32_t TimeScale() override { return fps > 0 ? Scale() : NodeCore::TimeScale(); }
    VideoFormat* Format() override {
        VideoFormat* up = NodeCore::Format();
        if (!(fps > 0) || !up) return up;
        // Size and aspect stay the upstream's; only the two timing fields are replaced, and they
        // must agree with TimeScale and Position.
        format_ = *up;
        format_.TimeScale = Scale();
        format_.FrameDuration = FrameDuration();
        return &format_;
    }

private:
    // NTSC-style rates keep their exact fraction.
    bool Ntsc() const { return std::fabs(fps * 1001.0 / 1000.0 - std::round(fps * 1001.0 / 1000.0)) < 1e-3; }
    // A rate counts as NTSC-style if it is close to a whole number times 1000/1001. 29.97 * 1.001
    // is 29.99997, so it becomes 30000/1001; 25 * 1.001 is 25.025, so it stays 25000/1000.
    std::int32_t Scale() const { return Ntsc() ? std::int32_t(std::lround(fps * 1001.0)) : std::int32_t(std::lround(fps * 1000.0)); }
    std::int32_t FrameDuration() const { return Ntsc() ? 1001 : 1000; }

    std::int64_t k_ = 0;
    HeldFrame held_;
    bool ended_ = false;
    std::int32_t flags_ = 0;
    VideoFrame frame_{};
    VideoFormat format_{};
};

class SliderNode final : public Node<IVideoSlider, IVideoInput, IVideoOutput, SliderCore> {
public:
    HRESULT VE_CALL SetSettings(std::int32_t low, std::int32_t high) override {
        // The two values together carry a single rate; 0 switches the conversion off.
        const double fps = RateOf({low, high});
        if (!(fps >= 0) || fps > 1000) return E_INVALIDARG;  // also NaN
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->fps = fps;
        core_->Reset();
        return S_OK;
    }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
};

// ------------------------------------------------------------ resizer

class ResizerCore final : public NodeCore {
public:
    int width = 0, height = 0;  // 0 passes through
    int mode = 0;               // 0 fit with bars, 1 stretch, 2 fill
    int flag = 0;               // bit 0: honour the display aspect

    // Draws each picture onto a canvas of the set size, one frame out for each frame in, so times,
    // index and flags are carried over. Frames that are not readable pictures go through
    // unchanged.
    VideoFrame* Read() override {
        VideoFrame* f = upstream->ReadFrame();
        if (!f || width <= 0 || height <= 0) return f;
        if (f->Magic != kVideoFrameMagic || !ReadablePicture(f)) return f;
        const I420View v = ViewOf(*f);
        int dw = v.w, dh = v.h;
        // The display size only steers the placement below; the pixels drawn are still those of
        // the whole stored picture.
        if (flag & 1) {
            const VideoFormat* up = NodeCore::Format();
            if (up) DisplaySize(v.w, v.h, up->AspectX, up->AspectY, &dw, &dh);
        }
        if (img_.width != width || img_.height != height) img_.Allocate(width, height);
        // Drawing covers only the placed rectangle, so without this the bars would show what an
        // earlier frame left in the reused image.
        FillBlack(img_);
        // Translates the node's mode into the method numbers of PlaceInCanvas: 1 becomes 0
        // (stretch), 2 stays 2 (fill) and 0 becomes 4 (fit whole).
        const int method = mode == 1 ? 0 : mode == 2 ? 2 : 4;
        scaler_.Draw(v, PlaceInCanvas(dw, dh, width, height, method), img_);
        FillVideoFrame(frame_, ViewOf(img_), f->Pts, f->Duration, f->Index, f->Flags);
        return &frame_;
    }
    VideoFormat* Format() override {
        VideoFormat* up = NodeCore::Format();
        if (width <= 0 || height <= 0 || !up) return up;
        format_ = *up;
        format_.Width = width;
        format_.Height = height;
        // The aspect is set to the canvas size itself, which declares square pixels whatever the
        // upstream's were.
        format_.AspectX = width;
        format_.AspectY = height;
        return &format_;
    }

private:
    I420Image img_;
    Scaler scaler_;
    VideoFrame frame_{};
    VideoFormat format_{};
};

class ResizerNode final : public Node<IVideoResizer, IVideoInput, IVideoOutput, ResizerCore> {
public:
    HRESULT VE_CALL SetSize(std::int32_t w, std::int32_t h) override {
        // Either both sides are 0, which switches resizing off, or neither is: (640, 0) is
        // refused.
        if (w < 0 || h < 0 || w > 8192 || h > 8192 || (w == 0) != (h == 0)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->width = w;
        core_->height = h;
        return S_OK;
    }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL SetMode(std::int32_t m) override {
        if (m < 0 || m > 2) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->mode = m;
        return S_OK;
    }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL SetFlag(std::int32_t f) override {
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->flag = f;
        return S_OK;
    }
    HRESULT VE_CALL Reserved8() override { return E_NOTIMPL; }
};

template <class T, class I>
HRESULT Make(IUnknown** out) {
    *out = nullptr;
    if (!FFLoad()) return E_FAIL;
    *out = static_cast<I*>(new T());
    return S_OK;
}

}  // namespace

HRESULT CreateAudioProcessNode(IUnknown** out) { return Make<AudioProcessNode, IAudioProcess>(out); }
HRESULT CreateVolumeNode(IUnknown** out) { return Make<VolumeNode, IVolumeSetting>(out); }
HRESULT CreateVideoSliderNode(IUnknown** out) { return Make<SliderNode, IVideoSlider>(out); }
HRESULT CreateVideoResizerNode(IUnknown** out) { return Make<ResizerNode, IVideoResizer>(out); }

}  // namespace ve

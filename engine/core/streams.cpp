/*
 * Makes the streams that hand out pictures and sound: decoded video, a repeated still, a
 * transition demonstration and decoded audio. CreateSourceStreams asks a resource for its private
 * interface and then picks either the demonstration or streams on the probed file. A stream is
 * opened first, which fixes its format and length, and only then handed out; Seek and ReadFrame
 * afterwards move one shared position under the stream's mutex. Every ReadFrame returns a pointer
 * to a frame held inside the stream, so the next read overwrites it.
 */
#include "streams.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "decode.h"
#include "image.h"
#include "pixels.h"
#include "priv.h"
#include "transitions.h"

namespace ve {
namespace {

// Common video stream part: format, info slots, position.
class VideoStreamBase : public SelfInfoStream {
public:
    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable; }
    // Counts in the format's frame duration units, unlike Seek, which answers in seconds.
    double VE_CALL GetPosition() override {
        std::lock_guard<std::mutex> lock(mu_);
        return double(next_) * format_.FrameDuration;
    }

    std::int32_t VE_CALL GetKind() override { return kStreamKindVideo; }
    std::int32_t VE_CALL GetTimeScale() override { return std::int32_t(format_.TimeScale); }
    double VE_CALL GetFrameRate() override { return fps_; }
    std::int32_t VE_CALL GetSampleRate() override { return 0; }
    std::int32_t VE_CALL GetChannels() override { return 0; }
    double VE_CALL GetStartTime() override { return 0; }
    double VE_CALL GetDuration() override { return double(frames_) / fps_; }
    HRESULT VE_CALL GetFrameCount(std::int64_t* count) override {
        if (!count) return E_POINTER;
        *count = frames_;
        return S_OK;
    }
    std::int32_t VE_CALL GetAudioFormat() override { return 0; }
    // Points into the stream itself, so it must not be used after the stream is released.
    VideoFormat* VE_CALL GetVideoFormat() override { return &format_; }

protected:
    // Called while opening or constructing, before the stream is shared; the getters above read
    // these fields without a lock and rely on that.
    void SetFormat(int w, int h, std::int32_t scale, std::int32_t frameDuration, int ax, int ay, std::int64_t frames) {
        format_ = I420Format(w, h, scale, frameDuration, ax, ay);
        // 30000 over 1001 gives about 29.97; without a frame duration the rate falls back to 25,
        // so later divisions by it still work.
        fps_ = frameDuration > 0 ? double(scale) / frameDuration : 25.0;
        frames_ = frames;
    }
    // Gives the index of the frame showing at a time. The small addition makes up for rounding:
    // 0.29 s at 100 fps multiplies to just under 29 and would otherwise fall to frame 28.
    std::int64_t TargetOf(double seconds) const {
        if (!(seconds >= 0)) return 0;  // also NaN
        const double k = std::floor(seconds * fps_ + 1e-6);
        // Compared as doubles before the cast, because a huge or infinite time would not fit the
        // integer. Times past the end land on the last frame: 10 s in a 75-frame stream at 25 fps
        // gives 74.
        return k >= double(frames_) ? frames_ - 1 : std::int64_t(k);
    }

    // Guards the position, the returned frame and, in the derived streams, the source and pictures
    // behind them.
    std::mutex mu_;
    VideoFormat format_{};
    VideoFrame frame_{};
    double fps_ = 25;
    std::int64_t frames_ = 0;
    std::int64_t next_ = 0;  // index of the next frame to read
};

// Plays the first video stream of a file through the decoder, with next_ following the frames
// actually delivered.
class VideoSourceStream final : public VideoStreamBase {
public:
    bool Open(const MediaValues& m, int threads) {
        const VideoStreamValues& v = m.video[0];
        if (!src_.Open(m.path, v, threads)) return false;
        // The frame count is asked of the source, so this has to follow a successful open.
        SetFormat(v.width, v.height, v.timeScale, v.frameDuration, v.aspectA, v.aspectB, src_.FrameCount());
        return true;
    }

    double VE_CALL Seek(double seconds, std::int32_t mode) override {
        return guard([&]() -> double {
            std::lock_guard<std::mutex> lock(mu_);
            const std::int64_t target = TargetOf(seconds);
            // Any mode other than the keyframe one is treated as exact. Failure and exceptions
            // both answer -1.
            if (!src_.Seek(target, mode == kSeekKeyframe ? kSeekKeyframe : kSeekExact)) return -1.0;
            const DecodedFrame* f = src_.Peek();
            // The position comes from the frame the source really stands at, which may differ from
            // the target. If a seek to 4.2 s at 25 fps (frame 105) lands on a keyframe at 100, the
            // answer is 4.0. With no frame to look at, the target is kept.
            next_ = f ? f->index : target;
            return double(next_) / fps_;
        }, -1.0);
    }

    VideoFrame* VE_CALL ReadFrame() override {
        return guard([&]() -> VideoFrame* {
            std::lock_guard<std::mutex> lock(mu_);
            const DecodedFrame* d = src_.Next();
            // Null tells the caller that no frame came; the position stays as it was.
            if (!d) return nullptr;
            const AVFrame* f = d->frame.get();
            const std::int32_t flags = f->key_frame ? 1 : 0;
            // Planes already in this layout are viewed in place without a conversion. Other
            // formats go through conv_, which is a member so that its pixels outlast this call.
            if (f->format == AV_PIX_FMT_YUV420P) {
                I420View v;
                for (int p = 0; p < 3; ++p) v.p[p] = f->data[p], v.stride[p] = f->linesize[p];
                v.w = f->width;
                v.h = f->height;
                FillVideoFrame(frame_, v, d->index, fps_, flags);
            } else {
                if (!ToI420(f, conv_)) return nullptr;
                FillVideoFrame(frame_, ViewOf(conv_), d->index, fps_, flags);
            }
            // Taken from the decoded frame's index and not counted up, so the position stays right
            // when indexes skip.
            next_ = d->index + 1;
            return &frame_;
        }, static_cast<VideoFrame*>(nullptr));
    }

private:
    VideoSource src_;
    I420Image conv_;
};

// A picture shown for a fixed number of frames.
class StillStream final : public VideoStreamBase {
public:
    // Decodes one picture and keeps it in img_; the source is local and closes on return, so later
    // reads do not touch the file. The format takes its size from the converted picture, not from
    // the probed values.
    bool OpenFile(const MediaValues& m) {
        const VideoStreamValues& v = m.video[0];
        VideoSource src;
        if (!src.Open(m.path, v, 1)) return false;
        const DecodedFrame* f = src.Next();
        if (!f || !ToI420(f->frame.get(), img_)) return false;
        SetFormat(img_.width, img_.height, kStillRate, 1, v.aspectA, v.aspectB, kStillFrames);
        return true;
    }

    // The mode is ignored, since every frame is the same picture and can be reached exactly.
    double VE_CALL Seek(double seconds, std::int32_t) override {
        std::lock_guard<std::mutex> lock(mu_);
        next_ = TargetOf(seconds);
        return double(next_) / fps_;
    }
    VideoFrame* VE_CALL ReadFrame() override {
        std::lock_guard<std::mutex> lock(mu_);
        // Reading ends after the last frame, but a seek past the end stops on that frame, so one
        // more read succeeds after it.
        if (next_ >= frames_) return nullptr;
        FillVideoFrame(frame_, ViewOf(img_), next_, fps_, 1);
        ++next_;
        return &frame_;
    }

private:
    I420Image img_;
};

// A three-second demonstration at 25 fps: one second of the first picture, one of the transition,
// one of the second picture.
class TransitionDemoStream final : public VideoStreamBase {
public:
    // The index counts from 0. Both pictures are drawn once here, and only the mix is rendered
    // during reading.
    explicit TransitionDemoStream(int index) : index_(index) {
        DemoPictureA(kW, kH, a_);
        DemoPictureB(kW, kH, b_);
        SetFormat(kW, kH, 25, 1, 4, 3, 75);
    }
    double VE_CALL Seek(double seconds, std::int32_t) override {
        std::lock_guard<std::mutex> lock(mu_);
        next_ = TargetOf(seconds);
        return double(next_) / fps_;
    }
    VideoFrame* VE_CALL ReadFrame() override {
        return guard([&]() -> VideoFrame* {
            std::lock_guard<std::mutex> lock(mu_);
            if (next_ >= frames_) return nullptr;
            // Progress runs over frames 25 to 50: frame 25 gives 0 and still shows the first
            // picture, 26 gives 0.04, 49 gives 0.96, and 50 gives 1 and shows the second picture.
            // RenderTransition therefore sees only values strictly between 0 and 1.
            const double p = (double(next_) - 25.0) / 25.0;
            const I420Image* img = &a_;
            if (p >= 1.0) {
                img = &b_;
            } else if (p > 0.0) {
                RenderTransition(index_, a_, b_, p, mix_);
                img = &mix_;
            }
            FillVideoFrame(frame_, ViewOf(*img), next_, fps_, 1);
            ++next_;
            return &frame_;
        }, static_cast<VideoFrame*>(nullptr));
    }

private:
    static constexpr int kW = 320, kH = 240;
    int index_;
    I420Image a_, b_, mix_;
};

// Plays the first audio stream of a file. Positions and lengths count samples per channel, and the
// time scale is the sample rate to match.
class AudioSourceStream final : public SelfInfoStream {
public:
    bool Open(const MediaValues& m) {
        if (!src_.Open(m.path, m.audio[0])) return false;
        length_ = m.audio[0].length;
        return true;
    }
    double VE_CALL Seek(double seconds, std::int32_t mode) override {
        return guard([&]() -> double {
            std::lock_guard<std::mutex> lock(mu_);
            // Rounded to the nearest sample: 0.5 s at 48000 Hz is 24000. Negative times and NaN
            // fail the comparison and give 0.
            const std::int64_t target = seconds > 0 ? std::int64_t(std::llround(seconds * src_.Rate())) : 0;
            if (!src_.Seek(target, mode == kSeekKeyframe ? kSeekKeyframe : kSeekExact)) return -1.0;
            // The position and the returned time follow what the source reports for this target,
            // so a caller should go on from the answer, not from the time it asked for.
            next_ = src_.PendingFirst(target);
            return double(next_) / src_.Rate();
        }, -1.0);
    }
    VideoFrame* VE_CALL ReadFrame() override {
        return guard([&]() -> VideoFrame* {
            std::lock_guard<std::mutex> lock(mu_);
            int n = 0;
            std::int64_t first = 0;
            const float* s = src_.Next(&n, &first);
            if (!s) return nullptr;
            // Cleared first so that no field keeps a value from the previous block.
            frame_ = AudioFrame{};
            // Times come from sample numbers: a block of 1024 starting at sample 48000, at 48000
            // Hz, begins at 1.0 s and lasts about 0.021 s.
            frame_.Pts = double(first) / src_.Rate();
            frame_.Duration = double(n) / src_.Rate();
            // The samples are not copied here; the frame points at the buffer the source returned.
            frame_.Samples = s;
            frame_.SamplesPerChannel = n;
            frame_.Channels = src_.Channels();
            frame_.SampleRate = src_.Rate();
            frame_.Magic = kAudioFrameMagic;
            next_ = first + n;
            // The interface has one read slot for both kinds, so the audio frame travels under the
            // video type. A reader must check the stream's kind or the Magic field and cast back
            // before using it.
            return reinterpret_cast<VideoFrame*>(&frame_);
        }, static_cast<VideoFrame*>(nullptr));
    }
    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable | kStreamAudio; }
    double VE_CALL GetPosition() override {
        std::lock_guard<std::mutex> lock(mu_);
        return double(next_);
    }

    std::int32_t VE_CALL GetKind() override { return kStreamKindAudio; }
    std::int32_t VE_CALL GetTimeScale() override { return src_.Rate(); }
    double VE_CALL GetFrameRate() override { return 0; }
    std::int32_t VE_CALL GetSampleRate() override { return src_.Rate(); }
    std::int32_t VE_CALL GetChannels() override { return src_.Channels(); }
    double VE_CALL GetStartTime() override { return 0; }
    double VE_CALL GetDuration() override { return double(length_) / src_.Rate(); }
    HRESULT VE_CALL GetFrameCount(std::int64_t* count) override {
        if (!count) return E_POINTER;
        *count = length_;
        return S_OK;
    }
    std::int32_t VE_CALL GetAudioFormat() override { return 32; }
    VideoFormat* VE_CALL GetVideoFormat() override { return nullptr; }

private:
    std::mutex mu_;
    AudioSource src_;
    AudioFrame frame_{};
    std::int64_t length_ = 0;
    std::int64_t next_ = 0;
};

}  // namespace

// Stills get the stream that repeats one picture, everything else the decoding one.
HRESULT CreateVideoSourceStream(const MediaValues& m, int threads, IMediaStream** out) {
    *out = nullptr;
    if (m.video.empty()) return E_INVALIDARG;
    if (m.still) {
        auto s = MakeCom<StillStream>();
        // On failure the smart pointer releases the half-opened stream; on success Detach passes
        // its reference to the caller.
        if (!s->OpenFile(m)) return E_FAIL;
        *out = s.Detach();
        return S_OK;
    }
    auto s = MakeCom<VideoSourceStream>();
    if (!s->Open(m, threads)) return E_FAIL;
    *out = s.Detach();
    return S_OK;
}

HRESULT CreateAudioSourceStream(const MediaValues& m, IMediaStream** out) {
    *out = nullptr;
    if (m.audio.empty()) return E_INVALIDARG;
    auto s = MakeCom<AudioSourceStream>();
    if (!s->Open(m)) return E_FAIL;
    *out = s.Detach();
    return S_OK;
}

HRESULT CreateTransitionDemoStream(int transitionIndex, IMediaStream** out) {
    *out = new TransitionDemoStream(transitionIndex);
    return S_OK;
}

HRESULT CreateSourceStreams(IMediaResource* resource, IUnknown** video, IUnknown** audio) {
    // Each output given is cleared before the check, so even a call refused for a missing argument
    // leaves no stale pointer in the other.
    if (video) *video = nullptr;
    if (audio) *audio = nullptr;
    if (!resource || !video || !audio) return E_POINTER;
    ComPtr<IVeResourcePriv> priv;
    if (FAILED(resource->QueryInterface(IID_IVeResourcePriv, reinterpret_cast<void**>(priv.put()))) || !priv)
        return E_INVALIDARG;  // not one of ours
    // Transition ids start at 1 while the stream's index starts at 0. A transition has no sound,
    // so audio stays null.
    if (const std::int32_t id = priv->TransitionId(); id > 0) {
        IMediaStream* v = nullptr;
        const HRESULT hr = CreateTransitionDemoStream(id - 1, &v);
        *video = v;
        return hr;
    }
    // May probe the file now. The values belong to the resource, which priv keeps alive until this
    // function returns.
    const MediaValues* m = priv->Values();
    if (!m) return E_FAIL;  // the file is gone or no longer decodes
    IMediaStream* v = nullptr;
    IMediaStream* a = nullptr;
    // One kind failing to open does not fail the call: a file whose sound can't be opened still
    // gives its video, with audio left null. Only when neither stream exists is an error returned.
    if (!m->video.empty() && FAILED(CreateVideoSourceStream(*m, 2, &v))) v = nullptr;
    if (!m->audio.empty() && FAILED(CreateAudioSourceStream(*m, &a))) a = nullptr;
    if (!v && !a) return E_FAIL;
    *video = v;
    *audio = a;
    return S_OK;
}

}  // namespace ve

/*
 * Renders the timeline and single clips as I420 pictures and 48 kHz float audio blocks, one per
 * read. RenderedStream holds the shared stream slots, the lock and the read position, and its
 * subclasses make the next frame. Program streams work from a snapshot of the timeline, renewed on
 * a seek or when its version changes; clip streams fetch their clip's data at each read. Pictures
 * pass through ClipPainter and sound through ApplyClipGain. Frames point into buffers the stream
 * reuses, so their contents last only until the next read.
 */
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "clip_readers.h"
#include "priv.h"
#include "streams.h"
#include "transitions.h"

namespace ve {

using edit::ClipKind;

// ------------------------------------------------------------ picture steps

I420View ClipPainter::Orient(const I420View& src, const edit::VideoSettings& s, int& ax, int& ay) {
    // Each step reads the view left by the step before and writes a buffer of its own, so no step
    // overwrites its input. With nothing to do, the source view is returned without a copy. The
    // result is good only while src and these buffers stay untouched.
    I420View v = src;
    // Mode 4 is absent here because the clip readers are created with yadif for it.
    if (s.interlacing >= 1 && s.interlacing <= 3) {
        Deinterlace(v, s.interlacing, deint_);
        v = ViewOf(deint_);
    }
    // A quarter turn swaps the sides, so the caller's aspect is swapped as well: 16:9 becomes
    // 9:16.
    if (s.rotation == 90 || s.rotation == 270) {
        Rotate(v, s.rotation, rot_);
        v = ViewOf(rot_);
        std::swap(ax, ay);
    }
    if (s.flip & 3) {
        Flip(v, s.flip & 3, flip_);
        v = ViewOf(flip_);
    }
    return v;
}

bool ClipPainter::PaintProgram(const I420View& src, int ax, int ay, const edit::VideoSettings& s, I420Image& canvas) {
    // Black comes first because the early returns leave the canvas as it is, and a placed picture
    // may not cover all of it.
    FillBlack(canvas);
    if (!src.valid()) return false;
    I420View v = Orient(src, s, ax, ay);
    int dw = 0, dh = 0;
    DisplaySize(v.w, v.h, ax, ay, &dw, &dh);
    if (dw < 1 || dh < 1) return false;
    double pw = dw, ph = dh;
    // A cropRight of 0 stands for no crop.
    if (s.cropRight != 0) {
        // The crop is in display units of the oriented picture; what lies
        // outside the picture is cut, and nothing left means black.
        const double kx = double(v.w) / dw, ky = double(v.h) / dh;
        // Edges are rounded outward so that partly covered pixels stay. For 1440 stored columns
        // shown 1920 wide, kx is 0.75: a left edge of 101 gives 75, and a right edge of 1001 gives
        // 751.
        const int x0 = std::clamp(int(std::floor(s.cropLeft * kx)), 0, v.w);
        const int y0 = std::clamp(int(std::floor(s.cropTop * ky)), 0, v.h);
        const int x1 = std::clamp(int(std::ceil(s.cropRight * kx)), 0, v.w);
        const int y1 = std::clamp(int(std::ceil(s.cropBottom * ky)), 0, v.h);
        if (x1 - x0 < 2 || y1 - y0 < 2) return false;
        // I420 chroma covers 2 by 2 pixels, so the size is counted from the even column and row at
        // or below the start: x0 = 75 and x1 = 751 ask for 677 columns.
        v = CropView(v, x0, y0, x1 - (x0 & ~1), y1 - (y0 & ~1));
        // Back to display units, taken from the size the view really has, so that placing the
        // cropped picture keeps its proportions.
        pw = v.w / kx;
        ph = v.h / ky;
    }
    const ColourTables t = MakeColourTables(s.brightness, s.contrast, s.saturation);
    // Neutral colour settings without an effect skip this pass over the picture.
    if (!t.identity || EffectChanges(s.effect)) {
        ColourAndEffect(v, t, s.effect, colour_);
        v = ViewOf(colour_);
    }
    const Rect r = PlaceInCanvas(pw, ph, canvas.width, canvas.height, s.resize);
    return scaler_.Draw(v, r, canvas);
}

bool ClipPainter::PaintPreview(const I420View& src, int ax, int ay, const edit::VideoSettings& s, I420Image& out) {
    // The preview keeps the source's stored size whatever the settings are; crop and resize play
    // no part in it.
    if (out.width != src.w || out.height != src.h) out.Allocate(src.w, src.h);
    FillBlack(out);
    if (!src.valid()) return false;
    int bdw = 0, bdh = 0;
    // Measured before Orient, which may swap ax and ay.
    DisplaySize(src.w, src.h, ax, ay, &bdw, &bdh);
    I420View v = Orient(src, s, ax, ay);
    const ColourTables t = MakeColourTables(s.brightness, s.contrast, s.saturation);
    if (!t.identity || EffectChanges(s.effect)) {
        ColourAndEffect(v, t, s.effect, colour_);
        v = ViewOf(colour_);
    }
    if (v.w == src.w && v.h == src.h) {
        CopyInto(v, out);
        return true;
    }
    // A turned picture: fitted by display size into the source's box.
    int odw = 0, odh = 0;
    DisplaySize(v.w, v.h, ax, ay, &odw, &odh);
    if (bdw < 1 || bdh < 1 || odw < 1 || odh < 1) return false;
    // Converts display units to the source's stored pixels. If 1440 stored columns are shown 1920
    // wide, a turned picture 1080 units wide takes 1080 * 1440 / 1920 = 810 columns.
    const double pw = double(odw) * src.w / bdw, ph = double(odh) * src.h / bdh;
    return scaler_.Draw(v, PlaceInCanvas(pw, ph, src.w, src.h, 4), out);
}

// Changes the samples in place. first and total are counted from the start of the clip, not of the
// block, so the fades come out the same however the clip is cut into blocks.
void ApplyClipGain(float* stereo, int n, std::int64_t first, std::int64_t total, const edit::AudioSettings& a) {
    double fi = double(a.fadeIn) * (kMixRate / 1000), fo = double(a.fadeOut) * (kMixRate / 1000);
    // Fades that together exceed the clip shrink by one factor. For a 1 s clip of 48000 samples,
    // fades of 1500 and 500 ms (72000 and 24000 samples) are halved to 36000 and 12000.
    if (fi + fo > double(total) && fi + fo > 0) {
        const double k = double(total) / (fi + fo);
        fi *= k;
        fo *= k;
    }
    const double vol = std::clamp(a.volume, 0, edit::kMaxVolume) / 100.0;
    const bool flat = fi <= 0 && fo <= 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t s = first + i;
        double g = vol;
        if (!flat) {
            // The gain rises from 0 at the clip's first sample and falls to 0 at its last. Where
            // the fades meet, both factors apply.
            if (fi > 0 && double(s) < fi) g *= double(s) / fi;
            const double fromEnd = double(total - 1 - s);
            if (fo > 0 && fromEnd < fo) g *= std::max(0.0, fromEnd) / fo;
        }
        stereo[2 * i] = float(stereo[2 * i] * g);
        stereo[2 * i + 1] = float(stereo[2 * i + 1] * g);
    }
}

// Inputs that are not positive leave the matching Canvas defaults in place, so an unknown size or
// rate still gives a usable canvas.
Canvas CanvasFor(int width, int height, int ax, int ay, int fpsNum, int fpsDen) {
    Canvas c;
    if (width > 0 && height > 0) {
        int dw = 0, dh = 0;
        DisplaySize(width, height, ax, ay, &dw, &dh);
        double w = dw, h = dh;
        if (w > 1920 || h > 1080) {
            // The smaller factor makes both sides fit: 3840x1600 gets min(0.5, 0.675) and becomes
            // 1920x800.
            const double k = std::min(1920 / w, 1080 / h);
            w *= k;
            h *= k;
        }
        if (w < 160 || h < 120) {
            // The larger factor lifts both sides to the minimum: 100x50 gets 2.4 and becomes
            // 240x120. For extremely long shapes the caps win and the proportions give way.
            const double k = std::max(160 / w, 120 / h);
            w = std::min(1920.0, w * k);
            h = std::min(1080.0, h * k);
        }
        // Halving, rounding and doubling gives even sides, which I420 needs for its half-size
        // chroma: 853.3 becomes 854.
        c.width = std::clamp(int(std::lround(w / 2)) * 2, 160, 1920);
        c.height = std::clamp(int(std::lround(h / 2)) * 2, 120, 1080);
    }
    // The nearest standard rate.
    static const int kRates[][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                    {50, 1},       {60000, 1001}, {60, 1}};
    if (fpsNum > 0 && fpsDen > 0) {
        const double fps = double(fpsNum) / fpsDen;
        double best = 1e9;
        for (const auto& r : kRates) {
            // The logarithm compares rates by ratio, so being 10 percent off weighs the same at 24
            // as at 60. A rate below the table, such as 15, ends at 24000/1001.
            const double d = std::fabs(std::log(fps * r[1] / r[0]));
            if (d < best) {
                best = d;
                c.rateNum = r[0];
                c.rateDen = r[1];
            }
        }
    }
    return c;
}

namespace {

// ------------------------------------------------------------ sources

const MediaValues* ValuesOf(IMediaResource* res) {
    // Null is returned for no resource, for an object that does not answer the private interface,
    // and when the resource has no values to give.
    if (!res) return nullptr;
    IVeResourcePriv* priv = nullptr;
    if (FAILED(res->QueryInterface(IID_IVeResourcePriv, reinterpret_cast<void**>(&priv))) || !priv) return nullptr;
    const MediaValues* m = priv->Values();
    priv->Release();  // the values live as long as the resource, which the caller holds
    return m;
}

// What a source's first video stream says, through the public slots (so
// stand-ins for missing files answer too).
struct SourceVideo {
    // A width or height of 0 means unknown, while the rate falls back to 25.
    int width = 0, height = 0, ax = 0, ay = 0, fpsNum = 25, fpsDen = 1;
};
SourceVideo DescribeVideo(IMediaResource* res) {
    SourceVideo v;
    if (const MediaValues* m = ValuesOf(res); m && !m->video.empty()) {
        const VideoStreamValues& s = m->video[0];
        // Stills use the fixed still rate here, not what the stream record says.
        v = {s.width, s.height, s.aspectA, s.aspectB, m->still ? kStillRate : s.timeScale,
             m->still ? 1 : s.frameDuration};
        if (v.fpsNum <= 0 || v.fpsDen <= 0) v.fpsNum = 25, v.fpsDen = 1;
        return v;
    }
    IAVResource* av = nullptr;
    if (!res || FAILED(res->QueryInterface(iid_of<IAVResource>(), reinterpret_cast<void**>(&av))) || !av) return v;
    IVideoInfo* info = nullptr;
    if (SUCCEEDED(av->GetVideoInfo(0, &info)) && info) {
        std::int32_t w = 0, h = 0, a = 0, b = 0, scale = 0, dur = 0;
        info->GetFrameSize(&w, &h);
        info->GetAspect(&a, &b);
        info->GetTimeScale(&scale);
        info->GetFrameDuration(&dur);
        info->Release();
        // Sizes from the public slots are taken only from 1 to 8192 and cut to even numbers, so
        // 641 becomes 640. Otherwise the size stays unknown.
        if (w > 0 && h > 0 && w <= 8192 && h <= 8192) {
            v.width = w & ~1;
            v.height = h & ~1;
            v.ax = a;
            v.ay = b;
        }
        if (scale > 0 && dur > 0) v.fpsNum = scale, v.fpsDen = dur;
    }
    av->Release();
    return v;
}

// Characters outside ASCII become '?', and a key that is not found selects transition 0, so
// rendering always has a transition to draw.
int TransitionIndexOfKey(const std::wstring& key) {
    std::string k;
    for (wchar_t c : key) k.push_back(c < 128 ? char(c) : '?');
    const int i = TransitionIndexOf(k);
    return i < 0 ? 0 : i;
}

// The samples are not copied: the frame points at s, which has to outlive its use.
void FillAudioFrame(AudioFrame& af, const float* s, int n, std::int64_t first) {
    af = AudioFrame{};
    af.Pts = double(first) / kMixRate;
    af.Duration = double(n) / kMixRate;
    af.Samples = s;
    af.SamplesPerChannel = n;
    af.Channels = kMixChannels;
    af.SampleRate = kMixRate;
    af.Magic = kAudioFrameMagic;
}

constexpr int kAudioBlock = 1024;

// The stream and information slots shared by every rendered stream; the
// subclass says what the stream is and renders under mu_.
class RenderedStream : public SelfInfoStream {
public:
    double VE_CALL GetStartTime() override { return 0; }
    std::int32_t VE_CALL GetAudioFormat() override { return audio_ ? 32 : 0; }
    std::int32_t VE_CALL GetKind() override { return audio_ ? kStreamKindAudio : kStreamKindVideo; }
    std::int32_t VE_CALL GetSampleRate() override { return audio_ ? kMixRate : 0; }
    std::int32_t VE_CALL GetChannels() override { return audio_ ? kMixChannels : 0; }
    VideoFormat* VE_CALL GetVideoFormat() override { return audio_ ? nullptr : &format_; }
    std::int32_t VE_CALL GetTimeScale() override { return audio_ ? kMixRate : std::int32_t(format_.TimeScale); }
    double VE_CALL GetFrameRate() override { return audio_ ? 0.0 : fps_; }
    // Counts in units of GetTimeScale: samples for audio, and for video frame 10 at 30000/1001 is
    // 10 * 1001 = 10010.
    double VE_CALL GetPosition() override {
        std::lock_guard<std::mutex> lock(mu_);
        return audio_ ? double(next_) : double(next_) * format_.FrameDuration;
    }
    HRESULT VE_CALL GetFrameCount(std::int64_t* count) override {
        if (!count) return E_POINTER;
        // No lock is held here, since GetDuration takes mu_ itself in the program streams and a
        // std::mutex cannot be locked twice by one thread. A partial last video frame counts: 1.01
        // s at 25 fps is 25.25, so 26 frames. The 1e-9 stops rounding noise from adding one.
        const double d = GetDuration();
        *count = audio_ ? std::int64_t(std::llround(d * kMixRate)) : std::int64_t(std::ceil(d * fps_ - 1e-9));
        return S_OK;
    }
    // Returns the time really reached, which for video is the start of the frame: 0.05 s at 25 fps
    // goes to frame 1 and returns 0.04. An exception gives -1.
    double VE_CALL Seek(double seconds, std::int32_t) override {
        return guard([&]() -> double {
            std::lock_guard<std::mutex> lock(mu_);
            if (!(seconds > 0)) seconds = 0;  // also NaN
            // The cap keeps the conversion to a frame or sample index far inside 64 bits.
            seconds = std::min(seconds, 1e7);
            // The 1e-6 makes a time computed as k / fps land on frame k even when the product
            // comes out slightly low.
            next_ = audio_ ? std::int64_t(std::llround(seconds * kMixRate))
                           : std::int64_t(std::floor(seconds * fps_ + 1e-6));
            OnSeek();
            return audio_ ? double(next_) / kMixRate : double(next_) / fps_;
        }, -1.0);
    }
    // The lock covers the whole rendering of a frame. An exception gives null, the same answer as
    // the end of a clip stream.
    VideoFrame* VE_CALL ReadFrame() override {
        return guard([&]() -> VideoFrame* {
            std::lock_guard<std::mutex> lock(mu_);
            return Next();
        }, static_cast<VideoFrame*>(nullptr));
    }

protected:
    // The format slots read these members without the lock, so they are set only in the
    // constructors.
    void SetVideo(int w, int h, int num, int den, int ax, int ay) {
        audio_ = false;
        format_ = I420Format(w, h, num, den, ax, ay);
        fps_ = double(num) / den;
    }
    virtual VideoFrame* Next() = 0;  // under mu_
    virtual void OnSeek() {}          // under mu_

    // Guards every stream slot: one reader at a time, any thread.
    std::mutex mu_;
    bool audio_ = true;
    VideoFormat format_{};
    double fps_ = 25;
    std::int64_t next_ = 0;  // video: frame index; audio: 48 kHz sample
    VideoFrame vframe_{};
    AudioFrame aframe_{};
};

// ------------------------------------------------------------ program video

class ProgramVideo final : public RenderedStream {
public:
    // The canvas is fixed here, from the first video clip in the snapshot, for the life of the
    // stream. Later edits change the pictures but not the announced format.
    explicit ProgramVideo(const edit::ProgramStreamArgs& a) : args_(a) {
        Renew(true);
        SourceVideo first;
        for (const edit::TimelineClip& c : snap_.tracks[0])
            if (c.kind == ClipKind::Video) {
                first = DescribeVideo(c.source.get());
                break;
            }
        // An unknown size also passes a rate of 0, so CanvasFor keeps its default rate as well.
        canvas_ = CanvasFor(first.width, first.height, first.ax, first.ay, first.width > 0 ? first.fpsNum : 0,
                            first.fpsDen);
        SetVideo(canvas_.width, canvas_.height, canvas_.rateNum, canvas_.rateDen, canvas_.width, canvas_.height);
    }

    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable | kStreamPadded; }
    double VE_CALL GetDuration() override {
        std::lock_guard<std::mutex> lock(mu_);
        return double(lengthMs_) / 1000.0;
    }

private:
    // The reader is built on values owned by the resource, so keep holds the resource. Being
    // declared first, it is destroyed after the reader.
    struct Source {
        edit::ComPtr<IMediaResource> keep;
        std::unique_ptr<ClipVideoReader> reader;
        SourceVideo info;
    };

    // A fresh copy of the timeline when it changed (or when asked).
    void Renew(bool force) {
        // The version check is what keeps an ordinary read from copying the timeline.
        if (!force && args_.state->version.load() == snap_.version) return;
        edit::Track* t[3] = {args_.tracks[0].get(), args_.tracks[1].get(), args_.tracks[2].get()};
        snap_ = edit::SnapshotTimeline(*args_.state, t);
        std::int64_t end = 0;
        // Only video clips set the length; a transition reaching past the last one does not extend
        // it.
        for (const edit::TimelineClip& c : snap_.tracks[0])
            if (c.kind == ClipKind::Video) end = std::max(end, c.pos + (c.data.out - c.data.in));
        lengthMs_ = end;
        // Readers of clips that left the timeline go.
        for (auto it = sources_.begin(); it != sources_.end();) {
            const bool there = std::any_of(snap_.tracks[0].begin(), snap_.tracks[0].end(),
                                           [&](const edit::TimelineClip& c) { return c.id == it->first; });
            it = there ? std::next(it) : sources_.erase(it);
        }
        // The edit may have changed what follows a transition, so the held picture is painted
        // again.
        heldB_ = nullptr;
    }
    void OnSeek() override { Renew(true); }

    // A clip keeps its reader between frames; a new one is made only when the clip's source or its
    // yadif choice changes.
    Source& SourceOf(const edit::TimelineClip& c) {
        Source& s = sources_[c.id];
        const bool yadif = c.data.video.interlacing == 4;
        if (!s.reader || s.reader->Yadif() != yadif || s.keep.get() != c.source.get()) {
            s.keep = c.source;
            s.info = DescribeVideo(c.source.get());
            s.reader = std::make_unique<ClipVideoReader>(ValuesOf(c.source.get()), 4, yadif);
        }
        return s;
    }

    // Clip c's picture at source time `seconds` into dst.
    void Paint(const edit::TimelineClip& c, double seconds, I420Image& dst) {
        Source& s = SourceOf(c);
        I420View v;
        const double fps = s.reader->Fps();
        // The index is in the reader's own frame rate: 0.04 s into a 50 fps file is frame 2,
        // whatever the canvas rate. A failed read shows black.
        if (!s.reader->FrameAt(std::int64_t(std::floor(seconds * fps + 1e-6)), v)) {
            FillBlack(dst);
            return;
        }
        painter_.PaintProgram(v, s.info.ax, s.info.ay, c.data.video, dst);
    }

    VideoFrame* Next() override {
        // Reading does not stop at the timeline's end: later reads give black frames marked as
        // padded, so callers have to watch the duration.
        Renew(false);
        // Pictures are made on the first read: a stream that is never read costs nothing.
        if (out_.width != canvas_.width || out_.height != canvas_.height) out_.Allocate(canvas_.width, canvas_.height);
        const std::int64_t k = next_++;
        // Time k/fps as the exact fraction N/D of milliseconds.
        const std::int64_t D = canvas_.rateNum, N = k * canvas_.rateDen * 1000;
        // Both sides are multiplied by D to stay in whole numbers. At 30000/1001, frame 30 has N =
        // 30030000 and D = 30000, exactly 1001 ms, so a clip starting at 1001 covers it. The end
        // is exclusive, so of two touching clips only one covers a frame.
        auto covers = [&](const edit::TimelineClip& c) {
            const std::int64_t len = c.data.out - c.data.in;
            return c.pos * D <= N && N < (c.pos + len) * D;
        };
        const edit::TimelineClip* shown = nullptr;
        const edit::TimelineClip* trans = nullptr;
        for (const edit::TimelineClip& c : snap_.tracks[0]) {
            if (!covers(c)) continue;
            // Transitions and video clips compete separately, and in each group the highest stamp
            // wins an overlap.
            const edit::TimelineClip*& slot = c.kind == ClipKind::Transition ? trans : shown;
            if (!slot || c.stamp > slot->stamp) slot = &c;
        }
        // The source time is the in point plus the time since the clip began: in 2000, position
        // 1000 and a frame at 1500 ms give 2.5 s.
        auto clipSeconds = [&](const edit::TimelineClip& c) {
            return (double(c.data.in) * D + double(N - c.pos * D)) / (1000.0 * D);
        };
        std::int32_t flags = 0;
        if (trans) {
            // The two side pictures are allocated only once a transition has to be drawn.
            if (a_.width != out_.width || a_.height != out_.height) {
                a_.Allocate(out_.width, out_.height);
                b_.Allocate(out_.width, out_.height);
            }
            const std::int64_t tlen = trans->data.out - trans->data.in;
            // A transition belongs to the video clip under its last millisecond. One from 4000 to
            // 5000 looks at 4999, and so finds the clip that ends at 5000 rather than the one
            // starting there.
            const std::int64_t lastMs = trans->pos + tlen - 1;
            const edit::TimelineClip* host = nullptr;
            for (const edit::TimelineClip& c : snap_.tracks[0])
                if (c.kind == ClipKind::Video && c.pos <= lastMs && lastMs < c.pos + (c.data.out - c.data.in) &&
                    (!host || c.stamp > host->stamp))
                    host = &c;
            // If the transition starts before its host does, the first side is whichever clip
            // shows at that time, or black.
            const edit::TimelineClip* a = host && covers(*host) ? host : shown;
            if (a) Paint(*a, clipSeconds(*a), a_);
            else FillBlack(a_);
            const edit::TimelineClip* b = nullptr;
            if (host) {
                // The second side must start exactly where the host ends; after a gap the
                // transition goes to black.
                const std::int64_t end = host->pos + (host->data.out - host->data.in);
                for (const edit::TimelineClip& c : snap_.tracks[0])
                    if (c.kind == ClipKind::Video && c.pos == end && (!b || c.stamp > b->stamp)) b = &c;
            }
            if (!b) {
                FillBlack(b_);
                heldB_ = nullptr;
            } else if (heldB_ != b->id || !(heldSettings_ == b->data.video) || heldIn_ != b->data.in) {
                // B holds its in-point picture: painted once.
                Paint(*b, double(b->data.in) / 1000.0, b_);
                // Clip, settings and in point together decide this picture, so a difference in one
                // of them paints it again.
                heldB_ = b->id;
                heldSettings_ = b->data.video;
                heldIn_ = b->data.in;
            }
            // Progress starts at 0 and stays below 1: over 1 s at 25 fps the last frame has 0.96.
            // tlen cannot be 0 here, because a clip without length covers no frame.
            const double p = double(N - trans->pos * D) / double(tlen * D);
            RenderTransition(TransitionIndexOfKey(trans->data.transition), a_, b_, p, out_);
        } else if (shown) {
            Paint(*shown, clipSeconds(*shown), out_);
        } else {
            FillBlack(out_);
            // Only a frame with neither clip nor transition is marked as padded; black from a
            // failed read is not.
            flags |= kFramePadded;
        }
        FillVideoFrame(vframe_, ViewOf(out_), k, fps_, flags | 1);
        return &vframe_;
    }

    const edit::ProgramStreamArgs args_;
    edit::TimelineSnapshot snap_;
    Canvas canvas_;
    std::int64_t lengthMs_ = 0;
    std::map<const void*, Source> sources_;
    ClipPainter painter_;
    I420Image out_, a_, b_;
    const void* heldB_ = nullptr;  // whose picture b_ holds
    edit::VideoSettings heldSettings_;
    std::int64_t heldIn_ = -1;
};

// ------------------------------------------------------------ program audio

class ProgramAudio final : public RenderedStream {
public:
    explicit ProgramAudio(const edit::ProgramStreamArgs& a) : args_(a) {
        Renew(true);
        buf_.resize(std::size_t(kAudioBlock) * kMixChannels);
        track_.resize(buf_.size());
        tmp_.resize(buf_.size());
    }

    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable | kStreamAudio | kStreamPadded; }
    double VE_CALL GetDuration() override {
        std::lock_guard<std::mutex> lock(mu_);
        return double(lengthMs_) / 1000.0;
    }

private:
    void Renew(bool force) {
        if (!force && args_.state->version.load() == snap_.version) return;
        edit::Track* t[3] = {args_.tracks[0].get(), args_.tracks[1].get(), args_.tracks[2].get()};
        snap_ = edit::SnapshotTimeline(*args_.state, t);
        std::int64_t end = 0;
        // Sound comes from tracks 1 and 2, and the later end of the two is the length.
        for (int tr = 1; tr <= 2; ++tr) {
            auto& clips = snap_.tracks[tr];
            for (const edit::TimelineClip& c : clips)
                if (c.kind == ClipKind::Audio) end = std::max(end, c.pos + (c.data.out - c.data.in));
            // The clip inserted or moved last is drawn last, so it wins an overlap.
            std::stable_sort(clips.begin(), clips.end(),
                             [](const edit::TimelineClip& x, const edit::TimelineClip& y) { return x.stamp < y.stamp; });
        }
        lengthMs_ = end;
        for (auto it = readers_.begin(); it != readers_.end();) {
            bool there = false;
            for (int tr = 1; tr <= 2 && !there; ++tr)
                there = std::any_of(snap_.tracks[tr].begin(), snap_.tracks[tr].end(),
                                    [&](const edit::TimelineClip& c) { return c.id == it->first; });
            it = there ? std::next(it) : readers_.erase(it);
        }
    }
    void OnSeek() override { Renew(true); }

    struct Reader {
        edit::ComPtr<IMediaResource> keep;
        std::unique_ptr<ClipAudioReader> r;
    };

    VideoFrame* Next() override {
        // Within a track a later clip replaces an earlier one, while the two tracks are added
        // together. Past the end, reads go on giving silent blocks.
        Renew(false);
        const std::int64_t s0 = next_;
        const int n = kAudioBlock;
        std::fill(buf_.begin(), buf_.end(), 0.f);
        constexpr std::int64_t kPerMs = kMixRate / 1000;
        for (int tr = 1; tr <= 2; ++tr) {
            bool any = false;
            for (const edit::TimelineClip& c : snap_.tracks[tr]) {
                if (c.kind != ClipKind::Audio) continue;
                const std::int64_t total = (c.data.out - c.data.in) * kPerMs;
                const std::int64_t cs = c.pos * kPerMs, ce = cs + total;
                // The part of the block this clip fills. For a block at 47104 and a clip starting
                // at 1000 ms (sample 48000), a = 48000 and b = 48128, so 128 samples go in at
                // offset 896.
                const std::int64_t a = std::max(s0, cs), b = std::min(s0 + n, ce);
                if (a >= b) continue;
                // The track buffer is cleared only when its first clip in this block turns up, and
                // is not mixed in at all without one.
                if (!any) std::fill(track_.begin(), track_.end(), 0.f);
                any = true;
                Reader& rd = readers_[c.id];
                if (!rd.r || rd.keep.get() != c.source.get()) {
                    rd.keep = c.source;
                    rd.r = std::make_unique<ClipAudioReader>(ValuesOf(c.source.get()));
                }
                const int cnt = int(b - a);
                rd.r->Read(c.data.in * kPerMs + (a - cs), cnt, tmp_.data());
                // The gain is given the position within the clip and the clip's full length, so
                // fades run on smoothly across blocks.
                ApplyClipGain(tmp_.data(), cnt, a - cs, total, c.data.audio);
                std::memcpy(track_.data() + std::size_t(a - s0) * kMixChannels, tmp_.data(),
                            std::size_t(cnt) * kMixChannels * sizeof(float));
            }
            if (any)
                for (std::size_t i = 0; i < buf_.size(); ++i) buf_[i] += track_[i];
        }
        // Limiting comes after both tracks are summed: 0.8 and 0.5 make 1.3, which is cut to 1.
        for (float& v : buf_) v = std::clamp(v, -1.f, 1.f);
        next_ += n;
        FillAudioFrame(aframe_, buf_.data(), n, s0);
        // The slot has one return type for both kinds of stream. On an audio stream the pointer is
        // really to an AudioFrame and has to be cast back.
        return reinterpret_cast<VideoFrame*>(&aframe_);
    }

    const edit::ProgramStreamArgs args_;
    edit::TimelineSnapshot snap_;
    std::int64_t lengthMs_ = 0;
    std::map<const void*, Reader> readers_;
    std::vector<float> buf_, track_, tmp_;
};

// ------------------------------------------------------------ clip streams

// The clip's settings and points, or false once the clip is gone.
bool ClipData(edit::ClipLink& link, edit::ClipNode::Data& out) {
    // The data is copied under the link's lock, and callers then render from the copy without
    // holding it.
    std::lock_guard<std::mutex> lock(link.mu);
    if (!link.node) return false;
    out = link.node->Snapshot();
    return true;
}

// The clip's length from its in to its out point; 0 once it has gone.
double ClipSeconds(edit::ClipLink& link) {
    edit::ClipNode::Data d;
    return ClipData(link, d) ? double(d.out - d.in) / 1000.0 : 0.0;
}

// Plays one clip at its source's size and rate, reading the clip's current points and settings for
// each frame. With processed set, the settings are applied as in a preview; otherwise the source
// picture is copied as it is. Once the clip is gone or its out point is reached, reads return
// null.
class ClipVideo final : public RenderedStream {
public:
    ClipVideo(const edit::ClipStreamArgs& a) : args_(a) {
        info_ = DescribeVideo(a.source.get());
        // A source of unknown size still needs a valid format and picture buffer.
        if (info_.width <= 0 || info_.height <= 0) info_.width = 320, info_.height = 240;
        SetVideo(info_.width, info_.height, info_.fpsNum, info_.fpsDen, info_.ax, info_.ay);
        reader_ = std::make_unique<ClipVideoReader>(ValuesOf(a.source.get()), 2, false);
        img_.Allocate(info_.width, info_.height);
    }
    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable; }
    double VE_CALL GetDuration() override { return ClipSeconds(*args_.link); }

private:
    VideoFrame* Next() override {
        edit::ClipNode::Data d;
        if (!ClipData(*args_.link, d)) return nullptr;
        // Worked out anew at each read, so a trim counts at once, and rounded like GetFrameCount
        // so that the two agree.
        const std::int64_t frames = std::int64_t(std::ceil(double(d.out - d.in) / 1000.0 * fps_ - 1e-9));
        if (next_ >= frames) return nullptr;
        const std::int64_t k = next_++;
        const bool yadif = args_.processed && d.video.interlacing == 4;
        if (reader_->Yadif() != yadif) reader_ = std::make_unique<ClipVideoReader>(ValuesOf(args_.source.get()), 2, yadif);
        I420View v;
        const double fps = reader_->Fps();
        // Stream frame k is scaled to the reader's rate and added to the in point: in 2000 ms, a
        // reader at 50 fps, a stream at 25 and k = 3 give 100 + 6 = 106.
        const bool got = reader_->FrameAt(std::int64_t(std::floor(double(d.in) / 1000.0 * fps + double(k) * fps / fps_ + 1e-6)), v);
        // A picture of another size is shown as black, because PaintPreview would resize img_ away
        // from the format already announced.
        const bool fits = got && v.w == img_.width && v.h == img_.height;
        if (!fits) {
            FillBlack(img_);
        } else if (args_.processed) {
            painter_.PaintPreview(v, info_.ax, info_.ay, d.video, img_);
        } else {
            CopyInto(v, img_);
        }
        FillVideoFrame(vframe_, ViewOf(img_), k, fps_, 1);
        return &vframe_;
    }

    const edit::ClipStreamArgs args_;
    SourceVideo info_;
    std::unique_ptr<ClipVideoReader> reader_;
    ClipPainter painter_;
    I420Image img_;
};

// Plays one clip's sound from its in point to its out point, with volume and fades only when
// processed is set. The clip's data is read again for each block, and null marks the end or a clip
// that is gone.
class ClipAudio final : public RenderedStream {
public:
    ClipAudio(const edit::ClipStreamArgs& a) : args_(a), reader_(ValuesOf(a.source.get())) {
        buf_.resize(std::size_t(kAudioBlock) * kMixChannels);
    }
    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable | kStreamAudio; }
    double VE_CALL GetDuration() override { return ClipSeconds(*args_.link); }

private:
    VideoFrame* Next() override {
        edit::ClipNode::Data d;
        if (!ClipData(*args_.link, d)) return nullptr;
        constexpr std::int64_t kPerMs = kMixRate / 1000;
        const std::int64_t total = (d.out - d.in) * kPerMs;
        if (next_ >= total) return nullptr;
        // The last block may be short: 48000 samples are 46 full blocks and one of 896.
        const int n = int(std::min<std::int64_t>(kAudioBlock, total - next_));
        reader_.Read(d.in * kPerMs + next_, n, buf_.data());
        if (args_.processed) ApplyClipGain(buf_.data(), n, next_, total, d.audio);
        FillAudioFrame(aframe_, buf_.data(), n, next_);
        next_ += n;
        return reinterpret_cast<VideoFrame*>(&aframe_);
    }

    const edit::ClipStreamArgs args_;
    ClipAudioReader reader_;
    std::vector<float> buf_;
};

HRESULT MakeClipStream(const edit::ClipStreamArgs& a, IMediaStream** out) {
    *out = nullptr;
    return guard_hr([&]() -> HRESULT {
        // The constructors create FFmpeg-based readers, so the library is loaded before them.
        if (!FFLoad()) return E_FAIL;
        if (a.kind == ClipKind::Video) *out = new ClipVideo(a);
        else if (a.kind == ClipKind::Audio) *out = new ClipAudio(a);
        else return E_INVALIDARG;
        return S_OK;
    });
}

HRESULT MakeProgramStream(const edit::ProgramStreamArgs& a, IMediaStream** out) {
    *out = nullptr;
    return guard_hr([&]() -> HRESULT {
        // All three tracks are required because each snapshot is taken from the three together.
        if (!FFLoad() || !a.state || !a.tracks[0] || !a.tracks[1] || !a.tracks[2]) return E_FAIL;
        if (a.audio) *out = new ProgramAudio(a);
        else *out = new ProgramVideo(a);
        return S_OK;
    });
}

// The edit code is given the address of this table, so it has static lifetime.
const edit::RenderHooks kHooks{&MakeClipStream, &MakeProgramStream};

}  // namespace

void RegisterRenderer() { edit::SetRenderHooks(&kHooks); }

}  // namespace ve

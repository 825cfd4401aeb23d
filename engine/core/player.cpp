#include "player.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ff.h"
#include "pixels.h"

namespace ve {
namespace {

// GetDuration, GetState and the position are read from any thread, the
// callback included, without a lock: they must never fall back to a hidden one.
static_assert(std::atomic<double>::is_always_lock_free);

constexpr double kInf = std::numeric_limits<double>::infinity();

double QpcSeconds() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

bool NullAudioAsked() {
    const char* v = std::getenv("VE_AUDIO");
    return v && std::strcmp(v, "null") == 0;
}

// A frame from a foreign stream is checked before use; one that fails the
// checks ends that stream as a failed read would.
const AudioFrame* AsAudio(const VideoFrame* f) {
    const auto* a = reinterpret_cast<const AudioFrame*>(f);
    return a && a->Magic == kAudioFrameMagic && a->Samples && a->Channels > 0 && a->Channels <= 8 &&
                   a->SampleRate > 0 && a->SamplesPerChannel >= 0 && std::isfinite(a->Pts) &&
                   std::isfinite(a->Duration)
               ? a
               : nullptr;
}

bool ValidPicture(const VideoFrame* f) {
    return ReadablePicture(f) && f->Magic == kVideoFrameMagic && std::isfinite(f->Pts) &&
           std::isfinite(f->Duration);
}

// ------------------------------------------------------------ sound out

// waveOut fed from the playback thread by polling (no callbacks), 16-bit.
class WaveSink {
public:
    ~WaveSink() { Close(); }

    bool Open(int rate, int channels) {
        Close();
        if (NullAudioAsked() || rate <= 0 || channels <= 0 || channels > 2) return false;
        WAVEFORMATEX wf{};
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = WORD(channels);
        wf.nSamplesPerSec = DWORD(rate);
        wf.wBitsPerSample = 16;
        wf.nBlockAlign = WORD(channels * 2);
        wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
        if (waveOutOpen(&wo_, WAVE_MAPPER, &wf, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            wo_ = nullptr;
            return false;
        }
        rate_ = rate;
        channels_ = channels;
        for (Buf& b : bufs_) {
            b.data.resize(std::size_t(rate / 10) * channels);
            b.hdr = WAVEHDR{};
            b.hdr.lpData = reinterpret_cast<LPSTR>(b.data.data());
            b.hdr.dwBufferLength = DWORD(b.data.size() * 2);
            if (waveOutPrepareHeader(wo_, &b.hdr, sizeof b.hdr) != MMSYSERR_NOERROR) {
                Close();
                return false;
            }
            b.hdr.dwFlags |= WHDR_DONE;
        }
        return true;
    }
    bool IsOpen() const { return wo_ != nullptr; }
    // A buffer free for more sound.
    bool Wants() const {
        for (const Buf& b : bufs_)
            if (b.hdr.dwFlags & WHDR_DONE) return true;
        return false;
    }
    // Everything queued has been played.
    bool Drained() const {
        for (const Buf& b : bufs_)
            if (!(b.hdr.dwFlags & WHDR_DONE)) return false;
        return true;
    }
    // Queues what fits of a block from sample frame `from` into one free
    // buffer, converting channels; answers the sample frames taken.
    int Write(const AudioFrame& a, int from) {
        for (Buf& b : bufs_) {
            if (!(b.hdr.dwFlags & WHDR_DONE)) continue;
            const int frames = std::min<int>(a.SamplesPerChannel - from, int(b.data.size()) / channels_);
            if (frames <= 0) return 0;
            const float* in = a.Samples + std::size_t(from) * a.Channels;
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels_; ++c) {
                    const float v = in[std::size_t(i) * a.Channels + std::size_t(std::min(c, a.Channels - 1))];
                    b.data[std::size_t(i) * channels_ + c] =
                        std::int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
                }
            b.hdr.dwBufferLength = DWORD(frames * channels_ * 2);
            b.hdr.dwFlags &= ~DWORD(WHDR_DONE);
            if (waveOutWrite(wo_, &b.hdr, sizeof b.hdr) != MMSYSERR_NOERROR) b.hdr.dwFlags |= WHDR_DONE;
            return frames;
        }
        return 0;
    }
    // Seconds played since the open or the last reset; -1 when unknown.
    double Played() const {
        MMTIME t{};
        t.wType = TIME_SAMPLES;
        if (!wo_ || waveOutGetPosition(wo_, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return -1;
        return double(t.u.sample) / rate_;
    }
    void Pause() { if (wo_) waveOutPause(wo_); }
    void Resume() { if (wo_) waveOutRestart(wo_); }
    // Drops what is queued (every buffer comes back done) and restarts the position at 0.
    void Reset() { if (wo_) waveOutReset(wo_); }
    void Close() {
        if (!wo_) return;
        waveOutReset(wo_);
        for (Buf& b : bufs_)
            if (b.hdr.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(wo_, &b.hdr, sizeof b.hdr);
        waveOutClose(wo_);
        wo_ = nullptr;
    }

private:
    struct Buf {
        std::vector<std::int16_t> data;
        WAVEHDR hdr{};
    };
    HWAVEOUT wo_ = nullptr;
    int rate_ = 0, channels_ = 0;
    Buf bufs_[4];
};

class View;

// Shared by the player, its views and its thread.
struct PlayerCore {
    // Guards the views, the streams, the range, the callback, the requests and
    // the views' pictures. The playback thread holds it while it reads and
    // draws, never while it calls back or sleeps; Pause and Resume change the
    // state under it, so the thread's work of one step sees one state.
    std::mutex mu;
    std::vector<View*> views;
    ComPtr<IMediaStream> audio;
    double rangeStart = 0, rangeStop = -1;  // -1: the duration
    PlayerNotifyProc callback = nullptr;
    void* user = nullptr;
    bool seekAsked = false, refreshAsked = false;
    double seekTo = 0;
    int seekMode = 0;  // -1: seeked while paused, the views are already there
    bool atEnd = false;  // the last run ended by itself; Play starts at the range start

    // Read anywhere without the lock.
    std::atomic<int> state{0};  // 0 stopped, 1 playing, 2 paused
    std::atomic<double> duration{0};
    std::atomic<double> position{0};
    std::atomic<bool> quit{false};
    std::atomic<DWORD> threadId{0};  // the playback thread's, while it runs
    std::atomic<std::int64_t> shown{0}, dropped{0}, late{0};
    std::thread thread;  // touched by the owner's calls only, never from the playback thread

    void UpdateDuration();  // under mu
    // Where playback ends: the range's stop, else the duration; without
    // either, the streams' own end.
    double StopAt() const {
        const double d = duration.load();
        if (rangeStop > 0 && (d <= 0 || rangeStop < d)) return rangeStop;
        return d > 0 ? d : kInf;
    }
    bool OnPlaybackThread() const { return threadId.load() == GetCurrentThreadId(); }
};

// ------------------------------------------------------------ views

LRESULT CALLBACK ViewProc(HWND, UINT, WPARAM, LPARAM);

void RegisterViewClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = 0;  // no CS_DBLCLKS: the program counts clicks itself
        wc.lpfnWndProc = &ViewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kPlayerViewClass;
        RegisterClassExW(&wc);
    });
}

class View final : public ComObject<IPlayerView> {
public:
    View(std::shared_ptr<PlayerCore> core, HWND parent, const RECT* r) : core_(std::move(core)) {
        RegisterViewClass();
        const RECT rc = r ? *r : RECT{0, 0, 320, 240};
        HWND w = CreateWindowExW(0, kPlayerViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                 rc.left, rc.top, std::max<LONG>(1, rc.right - rc.left),
                                 std::max<LONG>(1, rc.bottom - rc.top), parent, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
        if (w) SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(this));
        std::lock_guard<std::mutex> lock(core_->mu);
        hwnd_ = w;
        core_->views.push_back(this);
    }
    ~View() override {
        HWND w;
        {
            std::lock_guard<std::mutex> lock(core_->mu);  // waits for a drawing in progress
            auto& v = core_->views;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
            core_->UpdateDuration();
            w = std::exchange(hwnd_, nullptr);
        }
        if (w) {
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            DestroyWindow(w);
        }
    }

    HRESULT VE_CALL SetStream(std::int32_t index, IUnknown* stream) override {
        return guard_hr([&] {
            ComPtr<IMediaStream> s;
            if (stream && FAILED(stream->QueryInterface(iid_of<IMediaStream>(), reinterpret_cast<void**>(s.put()))))
                return HRESULT(E_INVALIDARG);
            VideoFormat fmt{};
            double dur = 0;
            if (s) {
                ComPtr<IStreamInfo> info;
                if (SUCCEEDED(s->GetInfo(info.put())) && info) {
                    if (const VideoFormat* f = info->GetVideoFormat()) fmt = *f;
                    dur = info->GetDuration();
                }
            }
            std::lock_guard<std::mutex> lock(core_->mu);
            stream_ = s;
            main_ = index == 1;
            format_ = fmt;
            duration_ = std::isfinite(dur) && dur > 0 ? dur : 0;
            pending_ = nullptr;
            ended_ = false;
            haveLast_ = false;
            needSeek_ = true;  // a playing thread brings it to the clock
            core_->UpdateDuration();
            return S_OK;
        });
    }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved7() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved8() override { return E_NOTIMPL; }
    HWND VE_CALL GetWindow() override { return hwnd_; }

    // --- under core->mu

    bool HasStream() const { return bool(stream_); }
    bool IsMain() const { return main_; }
    double Duration() const { return duration_; }
    // Out of pictures (run out or failed) and the last one's time is over at
    // `now`; the last picture stays on show.
    bool Over(double now) const { return !stream_ || (ended_ && now >= lastEnd_); }
    // When the frame read ahead is due (infinity when none).
    double NextDue() const { return pending_ && !ended_ ? pending_->Pts : kInf; }

    // Positions the stream and shows the frame there; answers whether there was one.
    bool SeekAndShow(double seconds, int mode) {
        needSeek_ = false;
        pending_ = nullptr;
        if (!stream_) return false;
        stream_->Seek(seconds, mode);
        const VideoFrame* f = Read();
        ended_ = !f;
        if (f) Show(f);
        else lastEnd_ = 0;  // nothing there: over at once
        return f != nullptr;
    }
    // Shows the picture due at the clock's time, passing over the frames whose
    // time is already gone, and reads the next one ahead so that its decoding
    // is done before it is due.
    template <class Clock>
    void Advance(double now, Clock clock) {
        if (!stream_ || ended_) return;
        if (needSeek_) {
            SeekAndShow(now, 0);
            return;
        }
        for (int reads = 0; reads < 50; ++reads) {
            if (!pending_ && !(pending_ = Read())) {
                ended_ = true;
                return;
            }
            const VideoFrame* f = pending_;
            if (f->Pts > now + 0.002) return;  // not due yet
            if (f->Pts + std::max(f->Duration, 1e-3) <= now) {
                pending_ = nullptr;  // its time is over before it could be shown
                if (main_) ++core_->dropped;
                continue;
            }
            Show(f);
            pending_ = nullptr;
            if (main_) {
                ++core_->shown;
                if (clock() - f->Pts > 0.5 * std::max(f->Duration, 1e-3)) ++core_->late;
            }
            if (!(pending_ = Read())) ended_ = true;
            return;
        }
    }
    // Re-pulls the picture on show.
    void Refresh() {
        if (!stream_) return;
        SeekAndShow(haveLast_ ? lastPts_ : core_->position.load(), 0);
    }
    // At Play: the stream is seeked to the start before anything is read.
    void Restart() {
        pending_ = nullptr;
        ended_ = false;
    }
    void WindowGone() { hwnd_ = nullptr; }
    PlayerCore& Core() const { return *core_; }

    // Draws the last picture (WM_PAINT, or after a new frame).
    void Paint(HDC dc) {
        RECT rc{};
        if (!hwnd_ || !GetClientRect(hwnd_, &rc)) return;
        const int cw = rc.right, ch = rc.bottom;
        if (cw <= 0 || ch <= 0) return;
        if (cw != bgraW_ || ch != bgraH_ || !painted_) Compose(cw, ch);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = cw;
        bi.bmiHeader.biHeight = -ch;  // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(cw), DWORD(ch), 0, 0, 0, UINT(ch), bgra_.data(), &bi, DIB_RGB_COLORS);
    }

private:
    // One read; a frame that fails the checks counts as the end.
    const VideoFrame* Read() {
        const VideoFrame* f = stream_->ReadFrame();
        return ValidPicture(f) ? f : nullptr;
    }

    void Show(const VideoFrame* f) {
        const I420View v = ViewOf(*f);
        CopyInto(v, last_);  // the frame is the stream's only until its next read
        haveLast_ = true;
        lastPts_ = f->Pts;
        lastEnd_ = f->Pts + std::max(f->Duration, 1e-3);
        painted_ = false;
        // Drawn at once; GetDC sends no message, so a busy GUI thread cannot block us.
        if (!hwnd_) return;
        if (HDC dc = GetDC(hwnd_)) {
            Paint(dc);
            ReleaseDC(hwnd_, dc);
        }
    }

    // The last picture letterboxed by display aspect into a cw x ch BGRA picture.
    void Compose(int cw, int ch) {
        bgraW_ = cw;
        bgraH_ = ch;
        painted_ = true;
        bgra_.assign(std::size_t(cw) * ch, 0xFF000000u);
        if (!haveLast_) return;
        int dw = last_.width, dh = last_.height;
        DisplaySize(last_.width, last_.height, format_.AspectX, format_.AspectY, &dw, &dh);
        if (dw <= 0 || dh <= 0) return;
        int w = cw, h = int(std::lround(double(cw) * dh / dw));
        if (h > ch) {
            h = ch;
            w = int(std::lround(double(ch) * dw / dh));
        }
        w = std::clamp(w, 1, cw);
        h = std::clamp(h, 1, ch);
        const int x = (cw - w) / 2, y = (ch - h) / 2;
        // Straight into the letterbox rectangle.
        sws_.reset(sws_getCachedContext(sws_.release(), last_.width, last_.height, AV_PIX_FMT_YUV420P, w, h,
                                        AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws_) return;
        const std::uint8_t* src[4] = {last_.y.data(), last_.u.data(), last_.v.data(), nullptr};
        const int ss[4] = {last_.strideY(), last_.strideC(), last_.strideC(), 0};
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(bgra_.data() + std::size_t(y) * cw + x), nullptr,
                                nullptr, nullptr};
        const int ds[4] = {cw * 4, 0, 0, 0};
        sws_scale(sws_.get(), src, ss, 0, last_.height, dst, ds);
    }

    std::shared_ptr<PlayerCore> core_;
    // Under core_->mu (written on the window's thread, read by the playback thread):
    HWND hwnd_ = nullptr;
    ComPtr<IMediaStream> stream_;
    bool main_ = false;
    VideoFormat format_{};
    double duration_ = 0;
    const VideoFrame* pending_ = nullptr;  // read ahead; owned by the stream until its next read
    bool ended_ = false, needSeek_ = false;
    I420Image last_;
    bool haveLast_ = false;
    double lastPts_ = 0, lastEnd_ = 0;
    std::vector<std::uint32_t> bgra_;  // last_ as drawn, for WM_PAINT
    int bgraW_ = 0, bgraH_ = 0;
    bool painted_ = false;
    SwsPtr sws_;
};

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (msg) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                if (view) {
                    std::lock_guard<std::mutex> lock(view->Core().mu);
                    view->Paint(dc);
                }
                EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN: SetFocus(hwnd); break;
            case WM_NCDESTROY:  // the parent went first: the view outlives its window
                if (view) {
                    std::lock_guard<std::mutex> lock(view->Core().mu);
                    view->WindowGone();
                }
                break;
            default: break;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void PlayerCore::UpdateDuration() {
    double d = 0;
    for (View* v : views)
        if (v->HasStream() && v->IsMain()) d = std::max(d, v->Duration());
    if (audio) {
        ComPtr<IStreamInfo> info;
        if (SUCCEEDED(audio->GetInfo(info.put())) && info) {
            const double a = info->GetDuration();
            if (std::isfinite(a) && a > 0) d = std::max(d, a);
        }
    }
    duration.store(d);
}

// ------------------------------------------------------------ the playback thread

class Playback {
public:
    explicit Playback(PlayerCore& c) : c_(c) {}

    // From Play until Stop or the end; the end notifications unless stopped.
    void Run(double from) noexcept {
        double endAt = -1;
        try {
            endAt = Body(from);
        } catch (...) {
            endAt = -1;  // a failure mid-play ends it where it stands
        }
        try {
            sink_.Close();
        } catch (...) {
        }
        try {
            if (!c_.quit.load()) End(endAt);  // else stopped: no callback follows
        } catch (...) {
            c_.state.store(0);
        }
        c_.threadId.store(0);
    }

private:
    void End(double endAt) {
        const double at = endAt >= 0 ? endAt : c_.position.load();
        {
            std::lock_guard<std::mutex> lock(c_.mu);
            c_.atEnd = true;
        }
        // The end: the state first, then the last position, then the end.
        c_.position.store(at);
        c_.state.store(0);
        double pos = at;
        Notify(kPlayerNotifyPosition, &pos);
        if (!c_.quit.load()) Notify(kPlayerNotifyEnd, nullptr);
    }

    void Notify(std::int32_t what, double* pos) {
        PlayerNotifyProc cb;
        void* user;
        {
            std::lock_guard<std::mutex> lock(c_.mu);
            cb = c_.callback;
            user = c_.user;
        }
        if (cb && !c_.quit.load()) cb(user, kPlayerNotifyMessage, what, reinterpret_cast<std::intptr_t>(pos));
    }

    // The clock: base + elapsed, elapsed from waveOut or QPC.
    double Now() {
        if (useWave_) {
            const double p = sink_.Played();
            if (p >= 0) {
                const double q = QpcSeconds();
                if (p != lastPlayed_) {
                    lastPlayed_ = p;
                    stallSince_ = q;
                    return base_ + p;
                }
                // No sound device behind waveOut (stalled), or the sound is
                // over and played out: the QPC clock takes over from here.
                const bool over = audioEnded_ && sink_.Drained();
                if (!over && q - stallSince_ <= 0.5) return base_ + p;
                SwitchToQpc(base_ + p);
                return base_;
            }
            SwitchToQpc(base_ + std::max(0.0, lastPlayed_));
        }
        return base_ + (QpcSeconds() - qpcStart_);
    }
    void SwitchToQpc(double at) {
        useWave_ = false;
        sink_.Close();
        pendingAudio_ = nullptr;
        base_ = at;
        qpcStart_ = QpcSeconds();
    }
    // The clock restarts at `at` (a seek).
    void Rebase(double at) {
        base_ = at;
        qpcStart_ = QpcSeconds();
        audioUntil_ = at;
        pendingAudio_ = nullptr;
        audioEnded_ = false;
        if (useWave_) {
            sink_.Reset();
            lastPlayed_ = -1;
            stallSince_ = QpcSeconds();
        }
    }

    // Sound into waveOut while it has room, else pulled at the clock's pace.
    void PullAudio(double t) {
        if (!c_.audio || audioEnded_) return;
        for (int blocks = 0; blocks < 16; ++blocks) {
            if (useWave_ ? !sink_.Wants() : audioUntil_ > t + 0.2) return;
            if (!pendingAudio_) {
                const AudioFrame* a = AsAudio(c_.audio->ReadFrame());
                if (!a) {
                    audioEnded_ = true;  // run out, or failed
                    return;
                }
                pendingAudio_ = a;
                audioTaken_ = 0;
                audioUntil_ = a->Pts + a->Duration;
            }
            if (useWave_) {
                audioTaken_ += sink_.Write(*pendingAudio_, audioTaken_);
                if (audioTaken_ < pendingAudio_->SamplesPerChannel) continue;
            }
            pendingAudio_ = nullptr;
        }
    }

    // Answers where playback ended by itself.
    double Body(double from) {
        // Sleeps of a few ms mean a few ms (Windows' default tick is 15.6 ms).
        struct TimerPeriod {
            TimerPeriod() { timeBeginPeriod(1); }
            ~TimerPeriod() { timeEndPeriod(1); }
        } period;
        double stopAt;
        {
            std::lock_guard<std::mutex> lock(c_.mu);
            for (View* v : c_.views) {
                v->Restart();
                if (v->SeekAndShow(from, 0) && v->IsMain()) ++c_.shown;  // the first frame, at its time
            }
            if (c_.audio) {
                c_.audio->Seek(from, 0);
                ComPtr<IStreamInfo> info;
                if (SUCCEEDED(c_.audio->GetInfo(info.put())) && info)
                    sink_.Open(info->GetSampleRate(), std::min(2, info->GetChannels()));
            }
            stopAt = c_.StopAt();
        }
        useWave_ = sink_.IsOpen();
        base_ = from;
        audioUntil_ = from;
        qpcStart_ = stallSince_ = QpcSeconds();
        double pausedAt = -1, lastNotify = -1;
        bool seekedWhilePaused = false;
        auto clock = [this] { return Now(); };
        while (!c_.quit.load()) {
            if (c_.state.load() == 2) {
                if (pausedAt < 0) {
                    pausedAt = std::min(Now(), stopAt);
                    sink_.Pause();
                }
                {
                    std::lock_guard<std::mutex> lock(c_.mu);
                    if (c_.seekAsked) {  // seeked while paused: carry on from there
                        c_.seekAsked = false;
                        pausedAt = c_.seekTo;
                        seekedWhilePaused = true;
                    }
                }
                Sleep(10);
                continue;
            }
            if (pausedAt >= 0) {
                if (seekedWhilePaused) {
                    Rebase(pausedAt);  // the views and the sound are there already
                } else if (!useWave_) {
                    base_ = pausedAt;
                    qpcStart_ = QpcSeconds();
                }
                if (useWave_) {
                    stallSince_ = QpcSeconds();
                    sink_.Resume();
                }
                pausedAt = -1;
                seekedWhilePaused = false;
            }
            double t = Now();
            bool reportNow = false, endedEarly = false;
            double wait = 0.010;
            {
                std::lock_guard<std::mutex> lock(c_.mu);
                if (c_.state.load() != 1) continue;  // paused or stopped meanwhile
                if (c_.seekAsked) {
                    c_.seekAsked = false;
                    const double to = c_.seekTo;
                    for (View* v : c_.views) v->SeekAndShow(to, c_.seekMode < 0 ? 0 : c_.seekMode);
                    if (c_.audio) c_.audio->Seek(to, 0);
                    Rebase(to);
                    t = to;
                    reportNow = true;
                }
                if (c_.refreshAsked) {
                    c_.refreshAsked = false;
                    for (View* v : c_.views) v->Refresh();
                }
                stopAt = c_.StopAt();
                if (t >= stopAt) return stopAt;
                // The main views and the sound end playback when they are all
                // over; without them, the second views do.
                bool leading = bool(c_.audio), leadingLeft = c_.audio && !(audioEnded_ && t >= audioUntil_);
                bool othersLeft = false;
                for (View* v : c_.views) {
                    v->Advance(t, clock);
                    if (!v->HasStream()) continue;
                    if (v->IsMain()) {
                        leading = true;
                        leadingLeft = leadingLeft || !v->Over(t);
                    } else {
                        othersLeft = othersLeft || !v->Over(t);
                    }
                    wait = std::min(wait, v->NextDue() - Now());
                }
                PullAudio(t);
                endedEarly = leading ? !leadingLeft : !othersLeft;
                c_.position.store(t);
            }
            if (endedEarly) return std::min(t, stopAt);
            const double q = QpcSeconds();
            if (reportNow || lastNotify < 0 || q - lastNotify >= 0.05) {
                lastNotify = q;
                double pos = t;
                Notify(kPlayerNotifyPosition, &pos);
            }
            Sleep(DWORD(std::clamp(wait * 1000.0, 1.0, 10.0)));
        }
        return -1;
    }

    PlayerCore& c_;
    WaveSink sink_;
    bool useWave_ = false;
    double base_ = 0, qpcStart_ = 0, lastPlayed_ = -1, stallSince_ = 0;
    double audioUntil_ = 0;  // sound handed on up to here
    const AudioFrame* pendingAudio_ = nullptr;  // part of a block waveOut had no room for
    int audioTaken_ = 0;
    bool audioEnded_ = false;
};

// ------------------------------------------------------------ the player

class Player final : public ComObject<IMediaPlayer, IAudioInput, IPlayerViewMgr> {
public:
    ~Player() override {
        Stop();
        // Released from inside its own callback: the thread finishes alone.
        if (core_->thread.joinable()) core_->thread.detach();
    }

    double VE_CALL GetDuration() override { return core_->duration.load(); }
    HRESULT VE_CALL SetRange(double start, double stop) override {
        return guard_hr([&] {
            if (!(start >= 0) || !(stop >= 0) || !std::isfinite(start) || !std::isfinite(stop))
                return HRESULT(E_INVALIDARG);
            std::lock_guard<std::mutex> lock(core_->mu);
            core_->rangeStart = start;
            core_->rangeStop = stop > start ? stop : -1;
            return S_OK;
        });
    }
    HRESULT VE_CALL SetCallback(PlayerNotifyProc routine, void* user) override {
        return guard_hr([&] {
            std::lock_guard<std::mutex> lock(core_->mu);
            core_->callback = routine;
            core_->user = user;
            return S_OK;
        });
    }
    HRESULT VE_CALL GetViewManager(IPlayerViewMgr** manager) override {
        if (!manager) return E_POINTER;
        *manager = this;
        AddRef();
        return S_OK;
    }
    std::int32_t VE_CALL GetState() override { return core_->state.load(); }

    HRESULT VE_CALL Stop() override {
        return guard_hr([&] {
            if (core_->OnPlaybackThread()) {
                // From inside a callback: the thread sees this as soon as the
                // callback returns and leaves without calling again.
                core_->quit.store(true);
                core_->state.store(0);
                return S_OK;
            }
            core_->quit.store(true);
            if (core_->thread.joinable()) core_->thread.join();
            core_->quit.store(false);
            core_->state.store(0);
            std::lock_guard<std::mutex> lock(core_->mu);
            if (core_->seekAsked) {  // a seek the thread had no time for still counts
                core_->seekAsked = false;
                core_->position.store(core_->seekTo);
            }
            core_->refreshAsked = false;
            return S_OK;
        });
    }
    HRESULT VE_CALL Play() override {
        return guard_hr([&]() -> HRESULT {
            if (core_->OnPlaybackThread()) return E_UNEXPECTED;  // the callback may stop, not start
            const int st = core_->state.load();
            if (st == 1) return S_OK;
            if (st == 2) return Resume();
            if (core_->thread.joinable()) core_->thread.join();  // ended by itself, or stopped by its callback
            double from;
            {
                std::lock_guard<std::mutex> lock(core_->mu);
                const bool any = core_->audio || std::any_of(core_->views.begin(), core_->views.end(),
                                                             [](View* v) { return v->HasStream(); });
                if (!any) return S_FALSE;  // nothing to play: harmless
                from = core_->position.load();
                const double stopAt = core_->StopAt();
                if (core_->atEnd || from >= stopAt - 1e-6 || from < core_->rangeStart) from = core_->rangeStart;
                core_->atEnd = false;
                core_->seekAsked = core_->refreshAsked = false;
                core_->position.store(from);
                core_->state.store(1);
            }
            core_->quit.store(false);
            core_->shown = core_->dropped = core_->late = 0;
            auto core = core_;
            try {
                core_->thread = std::thread([core, from] {
                    core->threadId.store(GetCurrentThreadId());
                    Playback(*core).Run(from);
                });
            } catch (...) {
                core_->state.store(0);
                throw;
            }
            return S_OK;
        });
    }
    HRESULT VE_CALL Pause() override { return SwitchState(1, 2); }   // playing to paused
    HRESULT VE_CALL Resume() override { return SwitchState(2, 1); }  // paused to playing
    HRESULT VE_CALL Seek(double seconds, std::int32_t mode) override {
        return guard_hr([&] {
            if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
            std::lock_guard<std::mutex> lock(core_->mu);
            core_->atEnd = false;
            if (core_->state.load() == 1) {
                core_->seekAsked = true;
                core_->seekTo = seconds;
                core_->seekMode = mode;
                return S_OK;
            }
            // Stopped or paused: here and now, with no callback.
            for (View* v : core_->views) v->SeekAndShow(seconds, mode);
            if (core_->audio) core_->audio->Seek(seconds, mode);
            core_->position.store(seconds);
            if (core_->state.load() == 2) {  // the paused thread's clock moves there too
                core_->seekAsked = true;
                core_->seekTo = seconds;
                core_->seekMode = -1;
            }
            return S_OK;
        });
    }
    HRESULT VE_CALL Reserved13() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved14() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved15() override { return E_NOTIMPL; }
    HRESULT VE_CALL Refresh(std::int32_t) override {
        return guard_hr([&] {
            std::lock_guard<std::mutex> lock(core_->mu);
            if (core_->state.load() == 1) {
                core_->refreshAsked = true;
                return S_OK;
            }
            for (View* v : core_->views) v->Refresh();
            return S_OK;
        });
    }
    HRESULT VE_CALL Reserved17() override { return E_NOTIMPL; }

    // IAudioInput
    HRESULT VE_CALL SetInput(IMediaStream* upstream) override {
        return guard_hr([&] {
            ComPtr<IMediaStream> s;
            if (upstream) {
                upstream->AddRef();
                s = ComPtr<IMediaStream>::Adopt(upstream);
            }
            std::lock_guard<std::mutex> lock(core_->mu);
            core_->audio = s;
            core_->UpdateDuration();
            return S_OK;
        });
    }

    // IPlayerViewMgr
    IPlayerView* VE_CALL CreateView(HWND parent, const RECT* rect) override {
        return guard([&]() -> IPlayerView* {
            auto* v = new View(core_, parent, rect);
            if (!v->GetWindow()) {
                v->Release();
                return nullptr;
            }
            return v;
        }, static_cast<IPlayerView*>(nullptr));
    }
    HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
    HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }

    PlayerFrameCounts Counts() const {
        return PlayerFrameCounts{core_->shown.load(), core_->dropped.load(), core_->late.load()};
    }

private:
    // The state (0 stopped, 1 playing, 2 paused) to `to` when it is `from`; else as it is.
    HRESULT SwitchState(int from, int to) {
        return guard_hr([&] {
            std::lock_guard<std::mutex> lock(core_->mu);
            core_->state.compare_exchange_strong(from, to);
            return S_OK;
        });
    }

    std::shared_ptr<PlayerCore> core_ = std::make_shared<PlayerCore>();
};

}  // namespace

HRESULT CreateMediaPlayer(IUnknown** out) {
    *out = nullptr;
    if (!FFLoad()) return E_FAIL;
    *out = static_cast<IMediaPlayer*>(new Player());
    return S_OK;
}

bool GetPlayerFrameCounts(IUnknown* player, PlayerFrameCounts* out) {
    if (!player || !out) return false;
    IMediaPlayer* mp = nullptr;
    if (FAILED(player->QueryInterface(iid_of<IMediaPlayer>(), reinterpret_cast<void**>(&mp))) || !mp) return false;
    const auto* ours = dynamic_cast<const Player*>(mp);
    if (ours) *out = ours->Counts();
    mp->Release();
    return ours != nullptr;
}

}  // namespace ve

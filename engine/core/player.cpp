#include "player.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ff.h"
#include "pixels.h"

namespace ve {
namespace {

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

const AudioFrame* AsAudio(const VideoFrame* f) {
    const auto* a = reinterpret_cast<const AudioFrame*>(f);
    return a && a->Magic == kAudioFrameMagic && a->Samples && a->Channels > 0 && a->Channels <= 8 &&
                   a->SampleRate > 0 && a->SamplesPerChannel >= 0
               ? a
               : nullptr;
}

bool ValidPicture(const VideoFrame* f) {
    return f && f->Magic == kVideoFrameMagic && f->Y && f->U && f->V && f->Width > 0 && f->Height > 0 &&
           f->Width <= 8192 && f->Height <= 8192;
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
            b.hdr.dwFlags = 0;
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
    // Queues one block (cut to one buffer); converts channels as needed.
    void Write(const AudioFrame& a) {
        for (Buf& b : bufs_) {
            if (!(b.hdr.dwFlags & WHDR_DONE)) continue;
            const int frames = std::min<int>(a.SamplesPerChannel, int(b.data.size()) / channels_);
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels_; ++c) {
                    const float v = a.Samples[std::size_t(i) * a.Channels + std::size_t(std::min(c, a.Channels - 1))];
                    b.data[std::size_t(i) * channels_ + c] = std::int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
                }
            b.hdr.dwBufferLength = DWORD(frames * channels_ * 2);
            b.hdr.dwFlags &= ~DWORD(WHDR_DONE);
            if (waveOutWrite(wo_, &b.hdr, sizeof b.hdr) != MMSYSERR_NOERROR) b.hdr.dwFlags |= WHDR_DONE;
            return;
        }
    }
    // Seconds played since the last reset.
    double Played() const {
        MMTIME t{};
        t.wType = TIME_SAMPLES;
        if (!wo_ || waveOutGetPosition(wo_, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES) return -1;
        return double(t.u.sample) / rate_;
    }
    void Pause() { if (wo_) waveOutPause(wo_); }
    void Resume() { if (wo_) waveOutRestart(wo_); }
    void Reset() {
        if (!wo_) return;
        waveOutReset(wo_);  // marks every queued buffer done
    }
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
    // Guards the views, the streams, the requests and the views' pictures;
    // the playback thread holds it while it reads and draws, never while it
    // calls back or waits.
    std::mutex mu;
    std::vector<View*> views;
    ComPtr<IMediaStream> audio;
    double rangeStart = 0, rangeStop = -1;  // -1: the duration
    PlayerNotifyProc callback = nullptr;
    void* user = nullptr;
    bool seekAsked = false, refreshAsked = false;
    double seekTo = 0;
    int seekMode = 0;

    std::atomic<int> state{0};  // 0 stopped, 1 playing, 2 paused
    std::atomic<double> duration{0};
    std::atomic<double> position{0};
    std::atomic<bool> quit{false};
    std::thread thread;  // touched by the owner's calls only

    void UpdateDuration();  // under mu
    double StopAt() const { return rangeStop > 0 ? rangeStop : duration.load(); }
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
        hwnd_ = CreateWindowExW(0, kPlayerViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                rc.left, rc.top, std::max<LONG>(1, rc.right - rc.left),
                                std::max<LONG>(1, rc.bottom - rc.top), parent, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
        if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, LONG_PTR(this));
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->views.push_back(this);
    }
    ~View() override {
        {
            std::lock_guard<std::mutex> lock(core_->mu);  // waits for a drawing in progress
            auto& v = core_->views;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
            core_->UpdateDuration();
        }
        if (hwnd_) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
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
            cur_ = nullptr;
            haveLast_ = false;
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

    // Positions the stream and shows the frame there.
    void SeekAndShow(double seconds, int mode) {
        if (!stream_) return;
        stream_->Seek(seconds, mode);
        cur_ = stream_->ReadFrame();
        ended_ = !cur_;
        if (cur_) Show(cur_);
    }
    // Shows the picture due at `now`, reading on (and dropping late frames).
    void Advance(double now) {
        if (!stream_ || ended_) return;
        for (int reads = 0; reads < 50; ++reads) {
            if (cur_ && cur_->Pts + std::max(cur_->Duration, 1e-3) > now) break;
            const VideoFrame* f = stream_->ReadFrame();
            if (!f) {
                ended_ = true;  // the last picture stays
                break;
            }
            cur_ = f;
            shownCur_ = false;
        }
        if (cur_ && !shownCur_ && cur_->Pts <= now + 0.005) Show(cur_);
    }
    // Re-pulls the picture on show.
    void Refresh() {
        if (!stream_) return;
        SeekAndShow(haveLast_ ? lastPts_ : core_->position.load(), 0);
    }
    void Restart() {
        cur_ = nullptr;
        ended_ = false;
        shownCur_ = false;
    }

    void PaintLocked(HDC dc) {
        std::lock_guard<std::mutex> lock(core_->mu);
        Paint(dc);
    }
    // Draws the last picture (WM_PAINT, or after a new frame).
    void Paint(HDC dc) {
        RECT rc{};
        GetClientRect(hwnd_, &rc);
        const int cw = rc.right, ch = rc.bottom;
        if (cw <= 0 || ch <= 0) return;
        bgra_.assign(std::size_t(cw) * ch, 0xFF000000u);
        if (haveLast_) {
            int dw = last_.width, dh = last_.height;
            DisplaySize(last_.width, last_.height, format_.AspectX, format_.AspectY, &dw, &dh);
            if (dw > 0 && dh > 0) {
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
                if (sws_) {
                    const std::uint8_t* src[4] = {last_.y.data(), last_.u.data(), last_.v.data(), nullptr};
                    const int ss[4] = {last_.strideY(), last_.strideC(), last_.strideC(), 0};
                    std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(bgra_.data() + std::size_t(y) * cw + x),
                                            nullptr, nullptr, nullptr};
                    const int ds[4] = {cw * 4, 0, 0, 0};
                    sws_scale(sws_.get(), src, ss, 0, last_.height, dst, ds);
                    for (int r = y; r < y + h; ++r)
                        for (int c = x; c < x + w; ++c) bgra_[std::size_t(r) * cw + c] |= 0xFF000000u;
                }
            }
        }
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
    void Show(const VideoFrame* f) {
        if (!ValidPicture(f)) return;
        I420View v;
        v.p[0] = f->Y;
        v.p[1] = f->U;
        v.p[2] = f->V;
        v.stride[0] = f->StrideY;
        v.stride[1] = f->StrideU;
        v.stride[2] = f->StrideV;
        v.w = f->Width;
        v.h = f->Height;
        CopyInto(v, last_);
        haveLast_ = true;
        lastPts_ = f->Pts;
        shownCur_ = true;
        // Drawn at once; GetDC sends no message, so a busy GUI thread cannot block us.
        if (HDC dc = GetDC(hwnd_)) {
            Paint(dc);
            ReleaseDC(hwnd_, dc);
        }
    }

    std::shared_ptr<PlayerCore> core_;
    HWND hwnd_ = nullptr;
    // Under core_->mu:
    ComPtr<IMediaStream> stream_;
    bool main_ = false;
    VideoFormat format_{};
    double duration_ = 0;
    const VideoFrame* cur_ = nullptr;  // owned by the stream until its next read
    bool ended_ = false, shownCur_ = false;
    I420Image last_;
    bool haveLast_ = false;
    double lastPts_ = 0;
    std::vector<std::uint32_t> bgra_;
    SwsPtr sws_;
};

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        auto* view = reinterpret_cast<View*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (msg) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                if (view) view->PaintLocked(dc);
                EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN: SetFocus(hwnd); break;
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

// ------------------------------------------------------------ the player

class Player final : public ComObject<IMediaPlayer, IAudioInput, IPlayerViewMgr> {
public:
    ~Player() override { Stop(); }

    double VE_CALL GetDuration() override { return core_->duration.load(); }
    HRESULT VE_CALL SetRange(double start, double stop) override {
        if (!(start >= 0) || !(stop >= 0) || !std::isfinite(start) || !std::isfinite(stop)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->rangeStart = start;
        core_->rangeStop = stop > start ? stop : -1;
        return S_OK;
    }
    HRESULT VE_CALL SetCallback(PlayerNotifyProc routine, void* user) override {
        std::lock_guard<std::mutex> lock(core_->mu);
        core_->callback = routine;
        core_->user = user;
        return S_OK;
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
            core_->quit.store(true);
            if (core_->thread.joinable()) core_->thread.join();
            core_->quit.store(false);
            core_->state.store(0);
            return S_OK;
        });
    }
    HRESULT VE_CALL Play() override {
        return guard_hr([&]() -> HRESULT {
            const int st = core_->state.load();
            if (st == 1) return S_OK;
            if (st == 2) return Resume();
            if (core_->thread.joinable()) core_->thread.join();  // ended by itself
            double from;
            {
                std::lock_guard<std::mutex> lock(core_->mu);
                const bool any = core_->audio || std::any_of(core_->views.begin(), core_->views.end(),
                                                             [](View* v) { return v->HasStream(); });
                if (!any) return S_FALSE;  // nothing to play: harmless
                from = core_->position.load();
                const double stopAt = core_->StopAt();
                if (from >= stopAt - 1e-6 || from < core_->rangeStart) from = core_->rangeStart;
                core_->position.store(from);
            }
            core_->quit.store(false);
            core_->state.store(1);
            auto core = core_;
            core_->thread = std::thread([core, from] { Run(core, from); });
            return S_OK;
        });
    }
    HRESULT VE_CALL Pause() override {
        int playing = 1;
        core_->state.compare_exchange_strong(playing, 2);
        return S_OK;
    }
    HRESULT VE_CALL Resume() override {
        int paused = 2;
        core_->state.compare_exchange_strong(paused, 1);
        return S_OK;
    }
    HRESULT VE_CALL Seek(double seconds, std::int32_t mode) override {
        return guard_hr([&] {
            if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
            std::lock_guard<std::mutex> lock(core_->mu);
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

private:
    static void Notify(PlayerCore& c, std::int32_t what, double* pos) {
        PlayerNotifyProc cb;
        void* user;
        {
            std::lock_guard<std::mutex> lock(c.mu);
            cb = c.callback;
            user = c.user;
        }
        if (cb) cb(user, kPlayerNotifyMessage, what, reinterpret_cast<std::intptr_t>(pos));
    }

    // The playback thread, from Play until Stop or the end of the range.
    static void Run(std::shared_ptr<PlayerCore> core, double from) noexcept {
        try {
            RunBody(*core, from);
        } catch (...) {
            core->state.store(0);
        }
    }

    static void RunBody(PlayerCore& c, double from) {
        WaveSink sink;
        double stopAt;
        {
            std::lock_guard<std::mutex> lock(c.mu);
            for (View* v : c.views) {
                v->Restart();
                v->SeekAndShow(from, 0);
            }
            if (c.audio) {
                c.audio->Seek(from, 0);
                ComPtr<IStreamInfo> info;
                if (SUCCEEDED(c.audio->GetInfo(info.put())) && info)
                    sink.Open(info->GetSampleRate(), std::min(2, info->GetChannels()));
            }
            stopAt = c.StopAt();
        }
        // The clock: base + elapsed, elapsed from waveOut or QPC.
        double base = from, qpcStart = QpcSeconds(), pausedAt = -1, lastPlayed = -1, stallSince = QpcSeconds();
        double audioUntil = from;  // sound handed on up to here
        double lastNotify = -1;
        bool useWave = sink.IsOpen();
        auto elapsedQpc = [&] { return QpcSeconds() - qpcStart; };
        auto now = [&]() -> double {
            if (useWave) {
                const double p = sink.Played();
                if (p >= 0) {
                    if (p != lastPlayed) {
                        lastPlayed = p;
                        stallSince = QpcSeconds();
                    } else if (QpcSeconds() - stallSince > 0.5) {
                        // No sound device behind waveOut: the QPC clock takes over here.
                        useWave = false;
                        base += p;
                        qpcStart = QpcSeconds();
                        sink.Close();
                        return base;
                    }
                    return base + p;
                }
                useWave = false;
                qpcStart = QpcSeconds();
                sink.Close();
            }
            return base + elapsedQpc();
        };
        while (!c.quit.load()) {
            const int st = c.state.load();
            if (st == 2) {
                if (pausedAt < 0) {
                    pausedAt = now();
                    sink.Pause();
                }
                {
                    std::lock_guard<std::mutex> lock(c.mu);
                    if (c.seekAsked) {  // seeked while paused: carry on from there
                        c.seekAsked = false;
                        pausedAt = c.seekTo;
                        audioUntil = c.seekTo;
                    }
                }
                Sleep(10);
                continue;
            }
            if (pausedAt >= 0) {
                base = pausedAt;
                qpcStart = QpcSeconds();
                if (useWave) {
                    sink.Reset();
                    lastPlayed = -1;
                    stallSince = QpcSeconds();
                    sink.Resume();
                }
                pausedAt = -1;
            }
            double t = now();
            bool reportNow = false;
            {
                std::lock_guard<std::mutex> lock(c.mu);
                if (c.seekAsked) {
                    c.seekAsked = false;
                    const double to = c.seekTo;
                    for (View* v : c.views) v->SeekAndShow(to, c.seekMode < 0 ? 0 : c.seekMode);
                    if (c.audio) c.audio->Seek(to, 0);
                    base = to;
                    qpcStart = QpcSeconds();
                    audioUntil = to;
                    if (useWave) {
                        sink.Reset();
                        lastPlayed = -1;
                        stallSince = QpcSeconds();
                    }
                    t = to;
                    reportNow = true;
                }
                if (c.refreshAsked) {
                    c.refreshAsked = false;
                    for (View* v : c.views) v->Refresh();
                }
                stopAt = c.StopAt();
                if (t < stopAt) {
                    for (View* v : c.views) v->Advance(t);
                    // Sound: into waveOut while it has room, else pulled at the clock's pace.
                    if (c.audio) {
                        for (int blocks = 0; blocks < 16; ++blocks) {
                            if (useWave ? !sink.Wants() : audioUntil > t + 0.2) break;
                            const AudioFrame* a = AsAudio(c.audio->ReadFrame());
                            if (!a) break;
                            if (useWave) sink.Write(*a);
                            audioUntil = a->Pts + a->Duration;
                        }
                    }
                }
            }
            if (t >= stopAt) break;
            c.position.store(t);
            if (reportNow || lastNotify < 0 || t - lastNotify >= 0.05 || t < lastNotify) {
                lastNotify = t;
                double pos = t;
                Notify(c, kPlayerNotifyPosition, &pos);
            }
            Sleep(5);
        }
        sink.Close();
        if (c.quit.load()) return;  // stopped: no callback follows
        // The end: the state first, then the last position, then the end.
        c.position.store(stopAt);
        c.state.store(0);
        double pos = stopAt;
        Notify(c, kPlayerNotifyPosition, &pos);
        Notify(c, kPlayerNotifyEnd, nullptr);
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

}  // namespace ve

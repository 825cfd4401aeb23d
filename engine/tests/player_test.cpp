// The preview player on the null clock (VE_AUDIO=null) under Xvfb: the state
// machine over a table of sequences, state 0 before the end notifications
// (at the range's end, and when streams run out early or fail), a synchronous
// Stop and final Release with no callback after them, Stop from inside the
// callback and from a window procedure while the thread paints, GetDuration
// from inside the callback, the clock against the wall, the view window's
// styles, letterbox pixels, and the frames shown read back from the window
// against the stream's frame at the position. Media come from render_refs.py
// and fixtures.py.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "entry_core.h"
#include "player.h"
#include "rw_dib.h"
#include "rw_test.h"
#include "rw_video_info.h"

namespace {

// Windows path of a reference file made by render_refs.py.
std::wstring Ref(const std::wstring& name) { return vet::WinePathIn(L"VE_RENDER_REFS", name); }

template <class T>
using Ptr = vet::Ref<T>;

// What the callback saw.
struct Trail {
    struct Event {
        std::int32_t what;
        double pos;
        std::int32_t state;
        double duration;
        double wall;  // seconds on the performance counter
    };
    std::mutex mu;
    std::vector<Event> events;
    IMediaPlayer* player = nullptr;
    std::atomic<int> count{0};
    std::atomic<bool> ended{false};
    // Stop from inside the callback: at the n-th call, or at the last report.
    std::atomic<int> stopAtCount{-1};
    std::atomic<bool> stopOnLastReport{false};
    std::atomic<HRESULT> stopResult{E_PENDING};

    static double Wall() {
        LARGE_INTEGER f, c;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&c);
        return double(c.QuadPart) / double(f.QuadPart);
    }

    static std::int32_t VE_CALL Notify(void* user, std::int32_t msg, std::int32_t wp, std::intptr_t lp) {
        auto* t = static_cast<Trail*>(user);
        if (msg != ve::kPlayerNotifyMessage) return 0;
        Event e{wp, wp == 1 && lp ? *reinterpret_cast<double*>(lp) : -1, t->player->GetState(),
                t->player->GetDuration(), Wall()};  // both safe from inside the callback
        {
            std::lock_guard<std::mutex> lock(t->mu);
            t->events.push_back(e);
        }
        const int n = ++t->count;
        if (n == t->stopAtCount.load() || (t->stopOnLastReport.load() && wp == 1 && e.state == 0))
            t->stopResult = t->player->Stop();
        if (wp == 2) t->ended = true;
        return 0;
    }
    std::vector<Event> Copy() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
};

void PumpMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

template <class F>
bool WaitFor(F done, DWORD ms) {
    const DWORD t0 = GetTickCount();
    while (!done()) {
        if (GetTickCount() - t0 > ms) return false;
        PumpMessages();
        Sleep(5);
    }
    return true;
}

// No report comes for half a second, the messages pumped meanwhile.
template <class T>
bool NoReportsFor(const T& trail, int n) {
    return HoldsFor([&] { return trail.count.load() == n; }, 500, PumpMessages);
}

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        if (!_wgetenv(L"VE_RENDER_REFS")) GTEST_SKIP() << "no media (run through render_refs.py)";
        _wputenv(L"VE_AUDIO=null");
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PlayerTestHost";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        host = CreateWindowExW(0, L"PlayerTestHost", L"host", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 420, 220, nullptr,
                               nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(host);
        // Shown without activation: Wine leaves such a window to itself, where an
        // activated one waits 2 s at DestroyWindow for a window manager (none under Xvfb).
        SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
        ASSERT_EQ(ve_OvCreateInstance(&ve::CLSID_MediaPlayer, nullptr, 0, &ve::IID_IMediaPlayer, player.pv()), S_OK);
        trail.player = player.p;
        ASSERT_EQ(player->SetCallback(&Trail::Notify, &trail), S_OK);
        ASSERT_EQ(player->GetViewManager(mgr.put()), S_OK);
        const RECT r{10, 10, 410, 210};  // 400 x 200 for a 4:3 picture: bars left and right
        view.p = mgr->CreateView(host, &r);
        ASSERT_TRUE(view);
    }
    void TearDown() override {
        if (player) player->Stop();
        view.reset();
        mgr.reset();
        player.reset();
        if (host) DestroyWindow(host);
    }
    // A program of `ms` of picture and sound on the player.
    void Load(std::int64_t ms, const std::wstring& picture = Ref(L"clip.mkv")) {
        ASSERT_EQ(ve_CreateService(svc.put()), S_OK);
        ASSERT_EQ(ve_CreateResourceLib(lib.put()), S_OK);
        char buffer[512] = {};
        ASSERT_EQ(svc->CreateProgram(buffer, prog.put()), S_OK);
        Ptr<IAVResource> v, a;
        ASSERT_EQ(lib->OpenFile(picture.c_str(), v.put()), S_OK);
        ASSERT_EQ(lib->OpenFile(Ref(L"tone48.wav").c_str(), a.put()), S_OK);
        Place(v.p, ve::kClipVideo, ms);
        Place(a.p, ve::kClipAudio, ms);
        Ptr<IUnknown> vs, as;
        ASSERT_EQ(prog->GetVideoStream(vs.put()), S_OK);
        ASSERT_EQ(prog->GetAudioStream(as.put()), S_OK);
        ASSERT_EQ(vs->QueryInterface(ve::IID_IMediaStream, video.pv()), S_OK);
        ASSERT_EQ(as->QueryInterface(ve::IID_IMediaStream, audio.pv()), S_OK);
        ASSERT_EQ(view->SetStream(1, video.p), S_OK);
        Ptr<IAudioInput> in;
        ASSERT_EQ(player->QueryInterface(ve::IID_IAudioInput, in.pv()), S_OK);
        ASSERT_EQ(in->SetInput(audio.p), S_OK);
    }
    void Place(IMediaResource* r, std::int32_t kind, std::int64_t ms) {
        Ptr<ITrackList> list;
        ASSERT_EQ(kind == ve::kClipVideo ? prog->GetVideoTracks(list.put()) : prog->GetAudioTracks(list.put()), S_OK);
        Ptr<IUnknown> u;
        ASSERT_EQ(list->GetTrack(0, u.put()), S_OK);
        Ptr<ITrack> t;
        ASSERT_EQ(u->QueryInterface(ve::IID_ITrack, t.pv()), S_OK);
        ClipCreatingArgs args{kind, r};
        Ptr<IClip> c;
        ASSERT_EQ(svc->CreateClip(&args, c.put()), S_OK);
        std::int64_t got = 0;
        c->SetOutPoint(ms, &got);
        ASSERT_EQ(t->InsertClip(c.p, 0, &got), S_OK);
    }
    // The view's pixel (client coordinates), read back from the screen.
    std::uint32_t Pixel(int x, int y) {
        HWND w = view->GetWindow();
        TTestDib dib(1, 1);
        HDC src = GetDC(w);
        BitBlt(dib.DC(), 0, 0, 1, 1, src, x, y, SRCCOPY);
        ReleaseDC(w, src);
        return dib.At(0, 0);
    }

    // The view's client area read back from its window DC (top-down, 0xRRGGBB).
    std::vector<std::uint32_t> Grab(int& w, int& h, IPlayerView* of = nullptr) {
        HWND win = (of ? of : view.p)->GetWindow();
        RECT rc{};
        GetClientRect(win, &rc);
        w = rc.right;
        h = rc.bottom;
        TTestDib dib(w, h);
        HDC src = GetDC(win);
        BitBlt(dib.DC(), 0, 0, w, h, src, 0, 0, SRCCOPY);
        ReleaseDC(win, src);
        std::vector<std::uint32_t> out(std::size_t(w) * h);
        const std::uint32_t* px = dib.Bits();
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = px[i] & 0xFFFFFFu;
        return out;
    }
    // The frame number a pattern picture (4:3, 4x4 blocks) shows in a view,
    // letterboxed (into 400x200 it is 267 wide from x = 66).
    int ShownIndex(IPlayerView* of = nullptr) {
        int w = 0, h = 0;
        const auto px = Grab(w, h, of);
        if (w <= 0 || h <= 0) return -1;
        int pw = w, ph = int(std::lround(w * 3.0 / 4)), x0 = 0, y0 = (h - ph) / 2;
        if (ph > h) ph = h, pw = int(std::lround(h * 4.0 / 3)), x0 = (w - pw) / 2, y0 = 0;
        int n = 0;
        for (int b = 0; b < 16; ++b) {
            const int x = x0 + ((b % 4) * 2 + 1) * pw / 8, y = y0 + ((b / 4) * 2 + 1) * ph / 8;
            const std::uint32_t p = px[std::size_t(y) * w + x];
            const int lum = (int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255)) / 3;
            if (lum > 128) n |= 1 << b;
        }
        return n;
    }
    // Waits for a report after the n-th and answers its position (-1 on time-out).
    double NextReportAfter(int n, DWORD ms = 3000) {
        if (!WaitFor([&] { return trail.count.load() > n; }, ms)) return -1;
        return trail.Copy()[std::size_t(n)].pos;
    }

    HWND host = nullptr;
    Ptr<IMediaPlayer> player;
    Ptr<IPlayerViewMgr> mgr;
    Ptr<IPlayerView> view;
    Ptr<ICorvane> svc;
    Ptr<ITessary> lib;
    Ptr<IProgram> prog;
    Ptr<IMediaStream> video, audio;
    Trail trail;
};

TEST_F(Player, ViewIsAChildWindowWithoutDoubleClicks) {
    HWND w = view->GetWindow();
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(GetParent(w), host);
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_TRUE(style & WS_CLIPSIBLINGS);
    EXPECT_EQ(GetClassLongW(w, GCL_STYLE) & CS_DBLCLKS, 0u);
    RECT rc{};
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 400);
    EXPECT_EQ(rc.bottom, 200);
    // Clicking takes the focus.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetFocus(), w);
}

TEST_F(Player, WithoutStreamsEveryCallIsHarmless) {
    EXPECT_GE(player->Play(), 0);
    EXPECT_EQ(player->GetState(), 0);
    EXPECT_GE(player->Pause(), 0);
    EXPECT_GE(player->Resume(), 0);
    EXPECT_GE(player->Seek(1.0, 0), 0);
    EXPECT_GE(player->Refresh(-1), 0);
    EXPECT_GE(player->Stop(), 0);
    EXPECT_EQ(player->GetDuration(), 0.0);
    EXPECT_EQ(player->GetState(), 0);
    EXPECT_EQ(trail.count.load(), 0);
}

TEST_F(Player, PlaysToTheEndWithStateZeroBeforeTheEndNotification) {
    Load(1000);
    EXPECT_DOUBLE_EQ(player->GetDuration(), 1.0);
    ASSERT_EQ(player->Play(), S_OK);
    EXPECT_EQ(player->GetState(), 1);
    ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 10000));
    EXPECT_EQ(player->GetState(), 0);
    const auto ev = trail.Copy();
    ASSERT_GE(ev.size(), 6u);
    const auto& last = ev.back();
    const auto& beforeLast = ev[ev.size() - 2];
    EXPECT_EQ(last.what, 2);
    EXPECT_EQ(last.state, 0);
    EXPECT_EQ(beforeLast.what, 1);
    EXPECT_EQ(beforeLast.state, 0);
    EXPECT_DOUBLE_EQ(beforeLast.pos, 1.0);
    double prev = -1;
    for (std::size_t i = 0; i + 1 < ev.size(); ++i) {
        EXPECT_EQ(ev[i].what, 1);
        EXPECT_GE(ev[i].pos, prev);
        EXPECT_DOUBLE_EQ(ev[i].duration, 1.0);
        prev = ev[i].pos;
    }
    // Reports come every 40-100 ms: about ten for a second.
    EXPECT_GE(ev.size(), 8u);
    EXPECT_LE(ev.size(), 40u);
    // Play at the end starts again from the range start.
    const std::size_t before = ev.size();
    trail.ended = false;
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() > int(before); }, 5000));
    EXPECT_LT(trail.Copy()[before].pos, 0.3);
    ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 10000));
}

TEST_F(Player, RangeBoundsPlayback) {
    Load(3000);
    ASSERT_EQ(player->SetRange(0.5, 1.0), S_OK);
    ASSERT_EQ(player->Seek(0.5, 0), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 10000));
    const auto ev = trail.Copy();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_GE(ev.front().pos, 0.5);
    EXPECT_DOUBLE_EQ(ev[ev.size() - 2].pos, 1.0);
}

TEST_F(Player, StopAndFinalReleaseWhilePlayingLeaveNoCallbackBehind) {
    Load(3000);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() >= 3; }, 5000));
    ASSERT_EQ(player->Stop(), S_OK);
    EXPECT_EQ(player->GetState(), 0);
    const int n = trail.count.load();
    EXPECT_TRUE(NoReportsFor(trail, n)) << "a report came after Stop";
    EXPECT_FALSE(trail.ended.load());
    // Stop keeps the position: Play goes on from there.
    const double stoppedAt = trail.Copy().back().pos;
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() > n; }, 5000));
    EXPECT_GE(trail.Copy()[std::size_t(n)].pos, stoppedAt - 1e-9);
    // The final Release while playing stops first.
    view.reset();
    mgr.reset();
    player.reset();
    const int m = trail.count.load();
    EXPECT_TRUE(NoReportsFor(trail, m)) << "a report came after the final Release";
}

TEST_F(Player, PauseHoldsTheClockAndResumeGoesOn) {
    Load(3000);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() >= 3; }, 5000));
    ASSERT_EQ(player->Pause(), S_OK);
    EXPECT_EQ(player->GetState(), 2);
    Sleep(100);  // a report the player thread was already making may still land
    const int n = trail.count.load();
    const double at = trail.Copy().back().pos;
    EXPECT_TRUE(NoReportsFor(trail, n)) << "a report came while paused";
    ASSERT_EQ(player->Resume(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() > n + 2; }, 5000));
    const auto ev = trail.Copy();
    EXPECT_GE(ev[std::size_t(n)].pos, at - 1e-9);
    EXPECT_LT(ev[std::size_t(n)].pos, at + 0.3);  // the 400 ms paused did not count
}

TEST_F(Player, SeekWhenStoppedShowsTheFrameLetterboxedWithNoCallback) {
    Load(3000);
    ASSERT_EQ(player->Seek(1.5, 0), S_OK);
    ASSERT_TRUE(WaitFor([] { return true; }, 100));
    EXPECT_EQ(trail.count.load(), 0);
    // 320x240 in 400x200: the picture is 267 wide, bars of 66 on each side.
    EXPECT_EQ(Pixel(10, 100), 0u);
    EXPECT_EQ(Pixel(390, 100), 0u);
    int lit = 0;
    for (int x = 80; x < 320; x += 20) lit += Pixel(x, 100) != 0 ? 1 : 0;
    EXPECT_GE(lit, 6);
    // WM_PAINT shows the same picture again.
    const std::uint32_t before = Pixel(200, 100);
    InvalidateRect(view->GetWindow(), nullptr, TRUE);
    UpdateWindow(view->GetWindow());
    EXPECT_EQ(Pixel(200, 100), before);
    EXPECT_EQ(Pixel(10, 100), 0u);
    EXPECT_GE(player->Refresh(-1), 0);
    EXPECT_EQ(trail.count.load(), 0);
}

TEST_F(Player, SoundOnlyThroughTheNodeChainPlaysOnWhateverClockThereIs) {
    // No VE_AUDIO=null here: waveOut is tried, and without a sound device the
    // failed open or the stalled position hands over to the QPC clock.
    _wputenv(L"VE_AUDIO=");
    Load(1000);
    ASSERT_EQ(view->SetStream(1, nullptr), S_OK);  // the sound alone, as the audio dialog plays it
    Ptr<IAudioProcess> process;
    Ptr<IVolumeSetting> volume;
    ASSERT_EQ(ve_OvCreateInstance(&ve::CLSID_AudioProcess, nullptr, 0, &ve::IID_IAudioProcess, process.pv()), S_OK);
    ASSERT_EQ(ve_OvCreateInstance(&ve::CLSID_VolumeSetting, nullptr, 0, &ve::IID_IVolumeSetting, volume.pv()), S_OK);
    Ptr<IAudioInput> pin, vin, playerIn;
    Ptr<IAudioOutput> pout, vout;
    ASSERT_EQ(process->QueryInterface(ve::IID_IAudioInput, pin.pv()), S_OK);
    ASSERT_EQ(process->QueryInterface(ve::IID_IAudioOutput, pout.pv()), S_OK);
    ASSERT_EQ(volume->QueryInterface(ve::IID_IAudioInput, vin.pv()), S_OK);
    ASSERT_EQ(volume->QueryInterface(ve::IID_IAudioOutput, vout.pv()), S_OK);
    ASSERT_EQ(player->QueryInterface(ve::IID_IAudioInput, playerIn.pv()), S_OK);
    Ptr<IMediaStream> a1, a2;
    ASSERT_EQ(pin->SetInput(audio.p), S_OK);
    ASSERT_EQ(pout->GetOutput(a1.put()), S_OK);
    ASSERT_EQ(vin->SetInput(a1.p), S_OK);
    ASSERT_EQ(vout->GetOutput(a2.put()), S_OK);
    ASSERT_EQ(playerIn->SetInput(a2.p), S_OK);
    ASSERT_EQ(volume->SetVolume(80), S_OK);
    EXPECT_DOUBLE_EQ(player->GetDuration(), 1.0);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 10000));
    EXPECT_EQ(player->GetState(), 0);
    _wputenv(L"VE_AUDIO=null");
}

// A foreign picture stream of pattern frames (320x240 at 25 fps, frame N shows
// N in 4x4 blocks) that claims `claimed` seconds but runs out after `frames`
// frames, or then hands out a broken frame when `fail` is set.
class PatternStream final : public TFixedVideoInfo<ve::ComObject<IMediaStream, IStreamInfo>> {
public:
    PatternStream(int frames, double claimed, bool fail) : frames_(frames), claimed_(claimed), fail_(fail) {
        y_.assign(320 * 240, 16);
        c_.assign(160 * 120, 128);
        fmt_ = VideoFormat{320, 240, 25, 0, 4, 3, 1};
    }
    HRESULT VE_CALL GetInfo(IStreamInfo** info) override {
        *info = this;
        AddRef();
        return S_OK;
    }
    HRESULT VE_CALL GetTimeRange(StreamTimeRange* r) override {
        *r = StreamTimeRange{0, claimed_};
        return S_OK;
    }
    double VE_CALL Seek(double seconds, std::int32_t) override {
        next_ = std::max(0, int(std::floor(seconds * 25 + 1e-6)));
        return next_ / 25.0;
    }
    VideoFrame* VE_CALL ReadFrame() override {
        if (next_ >= frames_) {
            if (!fail_) return nullptr;
            frame_.Magic = 0;  // what a broken decoder might hand out
            return &frame_;
        }
        const int shown = next_ + shift.load();
        for (int b = 0; b < 16; ++b)
            for (int r = 0; r < 60; ++r)
                std::memset(&y_[std::size_t((b / 4) * 60 + r) * 320 + (b % 4) * 80], (shown >> b) & 1 ? 235 : 16, 80);
        frame_ = VideoFrame{next_ / 25.0, 0.04, y_.data(), c_.data(), c_.data(), 0, 320, 240, 320, 160, 160,
                            ve::kVideoFrameMagic, next_};
        ++next_;
        return &frame_;
    }
    std::int32_t VE_CALL GetFlags() override { return ve::kStreamSeekable; }
    double VE_CALL GetPosition() override { return next_; }
    double VE_CALL GetDuration() override { return claimed_; }
    HRESULT VE_CALL GetFrameCount(std::int64_t* n) override {
        *n = std::int64_t(claimed_ * 25);
        return S_OK;
    }
    VideoFormat* VE_CALL GetVideoFormat() override { return &fmt_; }

    std::atomic<int> shift{0};  // frame N shows N + shift: a setting that changes the picture

private:
    ~PatternStream() override = default;
    int frames_;
    double claimed_;
    bool fail_;
    int next_ = 0;
    std::vector<std::uint8_t> y_, c_;
    VideoFrame frame_{};
    VideoFormat fmt_{};
};

// Steps of a sequence: the call, its argument, the state after it (-1: not
// checked, the step ends playback by itself) and, for the playing state,
// where the next report must lie (lo < 0: anywhere).
enum class Op { Play, Pause, Resume, Stop, Seek, WaitEnd };
struct Step {
    Op op;
    double arg, lo, hi;
    std::int32_t state;
};
struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

Step Do(Op op, std::int32_t state, double lo = -1, double hi = -1) { return Step{op, 0, lo, hi, state}; }
Step SeekTo(double t, std::int32_t state, double lo = -1, double hi = -1) { return Step{Op::Seek, t, lo, hi, state}; }

TEST_F(Player, StateSequences) {
    Load(2000);  // a program of 2 s
    const std::vector<Sequence> table = {
        {"play pause resume stop play",
         {Do(Op::Play, 1, 0, 0.3), Do(Op::Pause, 2), Do(Op::Resume, 1, 0, 0.6), Do(Op::Stop, 0),
          Do(Op::Play, 1, 0.05, 0.9), Do(Op::Stop, 0)}},
        {"seek while playing", {Do(Op::Play, 1, 0, 0.3), SeekTo(1.5, 1, 1.5, 1.7), Do(Op::WaitEnd, 0)}},
        {"seek while paused", {Do(Op::Play, 1), Do(Op::Pause, 2), SeekTo(1.0, 2), Do(Op::Resume, 1, 1.0, 1.3),
                               Do(Op::Stop, 0)}},
        {"seek while stopped", {SeekTo(0.7, 0), Do(Op::Play, 1, 0.7, 1.0), Do(Op::Stop, 0)}},
        {"pause and resume while stopped do nothing",
         {SeekTo(0, 0), Do(Op::Resume, 0), Do(Op::Pause, 0), Do(Op::Play, 1, 0, 0.3), Do(Op::Stop, 0)}},
        {"play while paused resumes", {SeekTo(0, 0), Do(Op::Play, 1), Do(Op::Pause, 2), Do(Op::Play, 1, 0, 0.6),
                                       Do(Op::Stop, 0)}},
        {"stop while paused keeps the position",
         {SeekTo(1.0, 0), Do(Op::Play, 1, 1.0, 1.3), Do(Op::Pause, 2), Do(Op::Stop, 0), Do(Op::Play, 1, 1.0, 1.6),
          Do(Op::Stop, 0)}},
        {"play at the range end starts again",
         {SeekTo(1.9, 0), Do(Op::Play, 1, 1.9, 2.0), Do(Op::WaitEnd, 0), Do(Op::Play, 1, 0, 0.3), Do(Op::Stop, 0)}},
        {"seek past the end while playing ends", {SeekTo(0, 0), Do(Op::Play, 1), SeekTo(5.0, -1), Do(Op::WaitEnd, 0)}},
    };
    for (const Sequence& seq : table) {
        SCOPED_TRACE(seq.name);
        ASSERT_EQ(player->Stop(), S_OK);
        ASSERT_EQ(player->Seek(0, 0), S_OK);
        for (std::size_t i = 0; i < seq.steps.size(); ++i) {
            const Step& st = seq.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            const int before = trail.count.load();
            if (st.op != Op::WaitEnd) trail.ended = false;
            HRESULT hr = S_OK;
            switch (st.op) {
                case Op::Play: hr = player->Play(); break;
                case Op::Pause: hr = player->Pause(); break;
                case Op::Resume: hr = player->Resume(); break;
                case Op::Stop: hr = player->Stop(); break;
                case Op::Seek: hr = player->Seek(st.arg, 0); break;
                case Op::WaitEnd: ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 10000)); break;
            }
            EXPECT_EQ(hr, S_OK);
            if (st.state < 0) continue;
            if (st.state == 1) {
                EXPECT_EQ(player->GetState(), 1);
                // A report already under way may come first; the next one is after the call.
                ASSERT_TRUE(WaitFor([&] { return trail.count.load() >= before + 2; }, 5000));
                if (st.lo >= 0) {
                    const auto ev = trail.Copy();
                    const double a = ev[std::size_t(before)].pos, b = ev[std::size_t(before) + 1].pos;
                    EXPECT_TRUE((a >= st.lo && a <= st.hi) || (b >= st.lo && b <= st.hi))
                        << a << ", " << b << " not in " << st.lo << ".." << st.hi;
                }
            } else {
                // Whatever was under way has landed; after that nothing comes.
                EXPECT_EQ(player->GetState(), st.state);
                WaitFor([] { return false; }, 100);
                const int n = trail.count.load();
                WaitFor([] { return false; }, 200);
                EXPECT_EQ(trail.count.load(), n);
                EXPECT_EQ(player->GetState(), st.state);
            }
        }
    }
}

// Streams that end before their claimed length, or fail there, end playback
// with the end notifications in order; the last picture stays on show.
TEST_F(Player, StreamsEndingEarlyOrFailingEndPlaybackInOrder) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "broken frame" : "runs out");
        auto* s = new PatternStream(20, 3.0, fail);
        ASSERT_EQ(view->SetStream(1, static_cast<IMediaStream*>(s)), S_OK);
        s->Release();
        EXPECT_DOUBLE_EQ(player->GetDuration(), 3.0);
        {
            std::lock_guard<std::mutex> lock(trail.mu);
            trail.events.clear();
        }
        trail.count = 0;
        trail.ended = false;
        ASSERT_EQ(player->Seek(0, 0), S_OK);
        const double t0 = Trail::Wall();
        ASSERT_EQ(player->Play(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 5000));
        EXPECT_LT(Trail::Wall() - t0, 2.0);  // at the streams' end, not the claimed 3 s
        EXPECT_EQ(player->GetState(), 0);
        const auto ev = trail.Copy();
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev.back().what, 2);
        EXPECT_EQ(ev.back().state, 0);
        EXPECT_EQ(ev[ev.size() - 2].what, 1);
        EXPECT_EQ(ev[ev.size() - 2].state, 0);  // the state turned 0 before the last report
        EXPECT_NEAR(ev[ev.size() - 2].pos, 0.8, 0.1);  // 20 frames
        for (std::size_t i = 0; i + 2 < ev.size(); ++i) {
            EXPECT_EQ(ev[i].what, 1);
            EXPECT_EQ(ev[i].state, 1);
        }
        EXPECT_EQ(ShownIndex(), 19);
        ve::PlayerFrameCounts counts;
        ASSERT_TRUE(ve::GetPlayerFrameCounts(player.p, &counts));
        EXPECT_EQ(counts.shown + counts.dropped, 20);
        // Play after that end starts again from the start.
        const int n = trail.count.load();
        ASSERT_EQ(player->Play(), S_OK);
        const double p = NextReportAfter(n);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, 0.3);
        ASSERT_EQ(player->Stop(), S_OK);
    }
}

// The second view (index 0) follows the clock and holds its last frame when its
// stream runs out; it neither sets the duration nor ends playback.
TEST_F(Player, SecondViewFollowsTheClockAndHoldsItsLastFrame) {
    // Beside the main view, on a host made wider for it.
    SetWindowPos(host, nullptr, 0, 0, 600, 220, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
    const RECT r{420, 10, 580, 130};
    Ptr<IPlayerView> second;
    second.p = mgr->CreateView(host, &r);
    ASSERT_TRUE(second);
    auto* mainStream = new PatternStream(50, 2.0, false);
    auto* secondStream = new PatternStream(10, 5.0, false);
    ASSERT_EQ(view->SetStream(1, static_cast<IMediaStream*>(mainStream)), S_OK);
    ASSERT_EQ(second->SetStream(0, static_cast<IMediaStream*>(secondStream)), S_OK);
    mainStream->Release();
    secondStream->Release();
    EXPECT_DOUBLE_EQ(player->GetDuration(), 2.0);
    ASSERT_EQ(player->Seek(0.2, 0), S_OK);  // both views, here and now
    EXPECT_EQ(ShownIndex(), 5);
    EXPECT_EQ(ShownIndex(second.p), 5);
    ASSERT_EQ(player->Seek(0, 0), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !trail.Copy().empty() && trail.Copy().back().pos > 1.0; }, 5000));
    EXPECT_EQ(player->GetState(), 1);  // still playing after the second stream ran out
    EXPECT_EQ(ShownIndex(second.p), 9);
    ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 5000));
    EXPECT_DOUBLE_EQ(trail.Copy()[trail.Copy().size() - 2].pos, 2.0);
    EXPECT_EQ(ShownIndex(), 49);
    EXPECT_EQ(ShownIndex(second.p), 9);
}

// Refresh re-pulls the frame on show (after a setting changed), stopped and
// paused, with no callback.
TEST_F(Player, RefreshRePullsTheFrameOnShow) {
    auto* s = new PatternStream(50, 2.0, false);
    ASSERT_EQ(view->SetStream(1, static_cast<IMediaStream*>(s)), S_OK);
    ASSERT_EQ(player->Seek(0.2, 0), S_OK);
    EXPECT_EQ(ShownIndex(), 5);
    s->shift = 100;
    EXPECT_EQ(ShownIndex(), 5);
    ASSERT_EQ(player->Refresh(-1), S_OK);
    EXPECT_EQ(ShownIndex(), 105);
    EXPECT_EQ(trail.count.load(), 0);
    s->shift = 0;
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() >= 3; }, 5000));
    ASSERT_EQ(player->Pause(), S_OK);
    WaitFor([] { return false; }, 100);
    const int on = ShownIndex(), n = trail.count.load();
    s->shift = 1000;
    ASSERT_EQ(player->Refresh(-1), S_OK);
    EXPECT_EQ(ShownIndex(), on + 1000);
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(trail.count.load(), n);
    s->Release();
}

TEST_F(Player, StopFromInsideTheCallbackEndsPlaybackWithNoCallbackAfter) {
    Load(3000);
    trail.stopAtCount = 3;
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.stopResult.load() != E_PENDING; }, 5000));
    EXPECT_EQ(trail.stopResult.load(), S_OK);
    EXPECT_EQ(player->GetState(), 0);
    WaitFor([] { return false; }, 400);
    EXPECT_EQ(trail.count.load(), 3);
    EXPECT_FALSE(trail.ended.load());
    // The player plays again (the stopped thread is gone), and a Stop from
    // inside the last report holds back the end notification.
    trail.stopAtCount = -1;
    trail.stopResult = E_PENDING;
    trail.stopOnLastReport = true;
    ASSERT_EQ(player->Seek(2.5, 0), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.stopResult.load() != E_PENDING; }, 5000));
    EXPECT_EQ(trail.stopResult.load(), S_OK);
    WaitFor([] { return false; }, 400);
    EXPECT_FALSE(trail.ended.load());
    const auto ev = trail.Copy();
    EXPECT_EQ(ev.back().what, 1);
    EXPECT_EQ(ev.back().state, 0);
    EXPECT_DOUBLE_EQ(ev.back().pos, 3.0);
    EXPECT_EQ(player->GetState(), 0);
}

IMediaPlayer* gStopper = nullptr;
LRESULT CALLBACK StopperProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP) return gStopper->Stop() == S_OK ? 1 : 2;
    return DefWindowProcW(w, msg, wp, lp);
}

// The GUI thread calls Stop from a window procedure while the playback thread
// paints into that window's child and WM_PAINTs queue up: every Stop returns.
TEST_F(Player, StopFromAWindowProcedureWhileTheThreadPaintsReturns) {
    Load(3000);
    gStopper = player.p;
    SetWindowLongPtrW(host, GWLP_WNDPROC, LONG_PTR(&StopperProc));
    // A hang here would stall the test until the ctest time-out: a watchdog ends it sooner.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([done] {
        if (WaitForSingleObject(done, 20000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "Stop from the window procedure did not return: deadlock\n");
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    });
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(player->Play(), S_OK);
        const int n = trail.count.load();
        WaitFor([&] { return trail.count.load() > n; }, 3000);
        const DWORD t0 = GetTickCount();
        while (GetTickCount() - t0 < DWORD(7 * round)) {
            InvalidateRect(view->GetWindow(), nullptr, FALSE);
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        }
        InvalidateRect(view->GetWindow(), nullptr, FALSE);
        EXPECT_EQ(SendMessageW(host, WM_APP, 0, 0), 1);
        EXPECT_EQ(player->GetState(), 0);
        UpdateWindow(view->GetWindow());
    }
    SetEvent(done);
    watchdog.join();
    CloseHandle(done);
    SetWindowLongPtrW(host, GWLP_WNDPROC, LONG_PTR(&DefWindowProcW));
}

// The null sink's clock against the performance counter: each report within
// 30 ms of the wall time since the first, the end within 100 ms of its due
// time, and reports 40-100 ms apart (median).
TEST_F(Player, NullClockKeepsTime) {
    Load(3000);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.ended.load(); }, 10000));
    const auto ev = trail.Copy();
    ASSERT_GE(ev.size(), 20u);
    const double p0 = ev[0].pos, w0 = ev[0].wall;
    std::vector<double> gaps;
    for (std::size_t i = 1; i + 2 < ev.size(); ++i) {
        EXPECT_NEAR(ev[i].pos - p0, ev[i].wall - w0, 0.030) << "report " << i;
        gaps.push_back(ev[i].wall - ev[i - 1].wall);
    }
    EXPECT_NEAR(ev.back().wall - w0, 3.0 - p0, 0.100);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], 0.040);
    EXPECT_LE(gaps[gaps.size() / 2], 0.100);
}

// The pictures in the window (read back from its DC) against the frame the
// program stream has at the position: exactly when stopped, and between the
// reports around the read while playing.
TEST_F(Player, FramesShownAreTheStreamsFramesAtThePosition) {
    if (!vet::HaveFixtures()) GTEST_SKIP() << "no fixtures (run through fixtures.py)";
    Load(4000, vet::Fixture(L"mpeg4_bframes.avi"));
    for (const double t : {0.0, 0.5, 1.02, 1.999, 2.96, 3.2, 3.99}) {
        ASSERT_EQ(player->Seek(t, 0), S_OK);
        EXPECT_EQ(ShownIndex(), int(std::floor(t * 25 + 1e-9))) << "seek to " << t;
    }
    ASSERT_EQ(player->Seek(0.5, 0), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() > 0; }, 3000));
    int checked = 0;
    while (checked < 20 && !trail.ended.load()) {
        const int n = trail.count.load();
        const double before = trail.Copy().back().pos;
        const int shown = ShownIndex();
        const double after = NextReportAfter(n);
        if (after < 0 || trail.ended.load()) break;
        EXPECT_GE(shown, int(std::floor(before * 25)) - 1) << "between " << before << " and " << after;
        EXPECT_LE(shown, int(std::floor(after * 25)) + 1) << "between " << before << " and " << after;
        ++checked;
        WaitFor([] { return false; }, 60);
    }
    EXPECT_GE(checked, 10);
    ASSERT_EQ(player->Stop(), S_OK);
}

}  // namespace

// The preview player on the null clock (VE_AUDIO=null) under Xvfb: the state
// machine with state 0 before the end notification, a synchronous Stop and
// final Release with no callback after them, GetDuration from inside the
// callback, the view window's styles, and letterbox pixels read back by
// BitBlt. Media come from render_refs.py.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "entry_core.h"

namespace {

std::wstring Ref(const std::wstring& name) {
    const wchar_t* dir = _wgetenv(L"VE_RENDER_REFS");
    if (!dir) return L"";
    std::wstring p = L"Z:";
    p += dir;
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return p + L"\\" + name;
}

template <class T>
struct Ptr {
    T* p = nullptr;
    Ptr() = default;
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    ~Ptr() { reset(); }
    void reset() { if (p) { p->Release(); p = nullptr; } }
    T** put() { reset(); return &p; }
    void** pv() { return reinterpret_cast<void**>(put()); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// What the callback saw.
struct Trail {
    struct Event {
        std::int32_t what;
        double pos;
        std::int32_t state;
        double duration;
    };
    std::mutex mu;
    std::vector<Event> events;
    IMediaPlayer* player = nullptr;
    std::atomic<int> count{0};
    std::atomic<bool> ended{false};

    static std::int32_t VE_CALL Notify(void* user, std::int32_t msg, std::int32_t wp, std::intptr_t lp) {
        auto* t = static_cast<Trail*>(user);
        if (msg != ve::kPlayerNotifyMessage) return 0;
        Event e{wp, wp == 1 && lp ? *reinterpret_cast<double*>(lp) : -1, t->player->GetState(),
                t->player->GetDuration()};  // both safe from inside the callback
        {
            std::lock_guard<std::mutex> lock(t->mu);
            t->events.push_back(e);
        }
        ++t->count;
        if (wp == 2) t->ended = true;
        return 0;
    }
    std::vector<Event> Copy() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
};

template <class F>
bool WaitFor(F done, DWORD ms) {
    const DWORD t0 = GetTickCount();
    while (!done()) {
        if (GetTickCount() - t0 > ms) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    }
    return true;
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
    void Load(std::int64_t ms) {
        ASSERT_EQ(ve_CreateService(svc.put()), S_OK);
        ASSERT_EQ(ve_CreateResourceLib(lib.put()), S_OK);
        char buffer[512] = {};
        ASSERT_EQ(svc->CreateProgram(buffer, prog.put()), S_OK);
        Ptr<IAVResource> v, a;
        ASSERT_EQ(lib->OpenFile(Ref(L"clip.mkv").c_str(), v.put()), S_OK);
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
        HDC src = GetDC(w);
        HDC mem = CreateCompatibleDC(src);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = 1;
        bi.bmiHeader.biHeight = -1;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, 1, 1, src, x, y, SRCCOPY);
        GdiFlush();
        const std::uint32_t px = *static_cast<std::uint32_t*>(bits) & 0xFFFFFFu;
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(w, src);
        return px;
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
    Sleep(500);
    EXPECT_EQ(trail.count.load(), n);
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
    Sleep(500);
    EXPECT_EQ(trail.count.load(), m);
}

TEST_F(Player, PauseHoldsTheClockAndResumeGoesOn) {
    Load(3000);
    ASSERT_EQ(player->Play(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return trail.count.load() >= 3; }, 5000));
    ASSERT_EQ(player->Pause(), S_OK);
    EXPECT_EQ(player->GetState(), 2);
    Sleep(100);
    const int n = trail.count.load();
    const double at = trail.Copy().back().pos;
    Sleep(400);
    EXPECT_EQ(trail.count.load(), n);  // no reports while paused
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

}  // namespace

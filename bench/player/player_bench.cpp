// Plays the benchmark's program (clip A, a one-second crossfade into clip B,
// clip B; both clips' sound on the first audio track) in a 640x360 view on the
// null-sink clock, from start to end, and prints what the main view did with
// its frames and the process's CPU time over the playback.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "entry_core.h"
#include "player.h"
#include "rw_bench.h"
#include "ve_bench_program.h"

namespace {

using namespace rwbench;

// Atomic, so the loop in wmain can poll the flag and read the count whichever thread the player
// calls Notify on.
std::atomic<bool> gEnded{false};
std::atomic<int> gReports{0};

std::int32_t VE_CALL Notify(void*, std::int32_t msg, std::int32_t wp, std::intptr_t) {
    if (msg == ve::kPlayerNotifyMessage) {
        ++gReports;
        // The flag latches: later reports leave it set. The end report itself is also counted in
        // gReports.
        if (wp == ve::kPlayerNotifyEnd) gEnded = true;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    // Set before the program and player are created, so engine code that reads the variable while
    // starting up already finds it.
    _wputenv(L"VE_AUDIO=null");
    BenchProgram bp;
    // Open hands back null on success and otherwise the text of what failed, hence the test for a
    // non-null result.
    if (const char* why = bp.Open(ve_CreateService, ve_CreateResourceLib, argv[1], argv[2])) {
        std::printf("error: %s\n", why);
        return 1;
    }
    IProgram* prog = bp.prog;

    // The host window shown without activation (no window manager to wait for).
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PlayerBenchHost";
    RegisterClassW(&wc);
    HWND host = CreateWindowExW(0, L"PlayerBenchHost", L"bench", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 640, 360, nullptr,
                                nullptr, wc.hInstance, nullptr);
    SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);

    IMediaPlayer* player = nullptr;
    if (FAILED(ve_OvCreateInstance(&ve::CLSID_MediaPlayer, nullptr, 0, &ve::IID_IMediaPlayer,
                                   reinterpret_cast<void**>(&player))) || !player) {
        std::printf("error: no player\n");
        return 1;
    }
    IPlayerViewMgr* views = nullptr;
    player->GetViewManager(&views);
    const RECT r{0, 0, 640, 360};
    IPlayerView* view = views->CreateView(host, &r);
    IMediaStream* v = StreamOf(prog, false);
    IMediaStream* s = StreamOf(prog, true);
    IAudioInput* in = Query<IAudioInput>(player, ve::IID_IAudioInput);
    if (!view || !v || !s || !in) {
        std::printf("error: no view or streams\n");
        return 1;
    }
    view->SetStream(1, v);
    in->SetInput(s);
    player->SetCallback(&Notify, nullptr);
    const double seconds = player->GetDuration();

    // Both clocks start after the streams are attached, so building the program and the view
    // counts in neither figure.
    const double cpu0 = CpuMs(), t0 = (NowMs() / 1000.0);
    player->Play();
    // The limit keeps a player that never reports its end from hanging the run: a 10-second
    // program is given up after 10 * 3 + 30 = 60 seconds, leaving gEnded false.
    while (!gEnded.load() && (NowMs() / 1000.0) - t0 < seconds * 3 + 30) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        // Sleeps until a message arrives or 20 ms pass. Without it the loop would spin and its own
        // CPU time would swamp cpu_ms. Setting gEnded does not wake the wait, so played_seconds
        // can run over by about that much.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    // Taken before Stop, so that shutting playback down is not measured.
    const double played = (NowMs() / 1000.0) - t0, cpu = CpuMs() - cpu0;
    player->Stop();
    ve::PlayerFrameCounts counts;
    ve::GetPlayerFrameCounts(player, &counts);

    std::printf("ended=%d\n", gEnded.load() ? 1 : 0);
    std::printf("program_seconds=%.3f\n", seconds);
    std::printf("played_seconds=%.3f\n", played);
    // Frames expected at 25 a second, rounded to the nearest: 9.5 seconds give 237.5, printed as
    // 238.
    std::printf("frames_due=%lld\n", static_cast<long long>(std::llround(seconds * 25)));
    std::printf("shown=%lld\n", static_cast<long long>(counts.shown));
    std::printf("late=%lld\n", static_cast<long long>(counts.late));
    std::printf("dropped=%lld\n", static_cast<long long>(counts.dropped));
    std::printf("reports=%d\n", gReports.load());
    std::printf("cpu_ms=%.1f\n", cpu);
    // The player goes last, after the inputs, streams, view and view manager used with it; the
    // host window outlives them all.
    for (IUnknown* u : std::initializer_list<IUnknown*>{in, s, v, view, views, player})
        if (u) u->Release();
    bp.Release();
    DestroyWindow(host);
    return gEnded.load() ? 0 : 1;
}

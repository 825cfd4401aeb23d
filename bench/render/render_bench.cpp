// Builds the benchmark's program (clip A cropped and colour-changed, a
// crossfade into clip B, both clips' sound on the first audio track) and pulls
// the whole rendered picture and sound as fast as they come, interleaved as
// an export reads them. Prints "ours_ms=<median of 3>" and what was pulled.
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <vector>

#include "rw_bench.h"
#include "ve_bench_program.h"
#include "ve_entry.h"

namespace {

using namespace rwbench;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    ICorvane* svc = nullptr;
    ITessary* lib = nullptr;
    if (FAILED(CreateServiceInstance(&svc)) || FAILED(CreateResourceInstance(&lib))) {
        std::printf("error: no engine\n");
        return 1;
    }
    IAVResource* a = nullptr;
    IAVResource* b = nullptr;
    if (FAILED(lib->OpenFile(argv[1], &a)) || FAILED(lib->OpenFile(argv[2], &b))) {
        std::printf("error: inputs do not open\n");
        return 1;
    }
    std::int64_t lenA = 0, lenB = 0;
    a->GetDuration(&lenA);
    b->GetDuration(&lenB);
    char buffer[512] = {};
    IProgram* prog = nullptr;
    svc->CreateProgram(buffer, &prog);
    ITrack* vt = TrackOf(prog, true);
    ITrack* at = TrackOf(prog, false);
    IClip* va = Place(svc, vt, a, ve::kClipVideo, 0);
    IClip* vb = Place(svc, vt, b, ve::kClipVideo, lenA);
    IClip* aa = Place(svc, at, a, ve::kClipAudio, 0);
    IClip* ab = Place(svc, at, b, ve::kClipAudio, lenA);
    IVideoClipProcessor* pa = Query<IVideoClipProcessor>(va, ve::IID_IVideoClipProcessor);
    if (!pa) return 1;
    pa->SetCrop(160, 90, 1120, 630);
    pa->SetBrightness(20);
    pa->SetContrast(10);
    // A one-second crossfade over A's last second.
    IVideoTransMgr* mgr = nullptr;
    ITransitionResource* fade = nullptr;
    lib->GetTransitionManager(&mgr);
    mgr->Load();
    mgr->GetItem(0, &fade);
    IClip* tr = Place(svc, vt, fade, ve::kClipTransition, lenA - 1000);

    const double seconds = double(lenA + lenB) / 1000.0;
    std::vector<double> runs;
    long frames = 0;
    double soundSeconds = 0;
    for (int round = 0; round < 3; ++round) {
        const double t0 = rwbench::NowMs();
        IMediaStream* v = StreamOf(prog, false);
        IMediaStream* s = StreamOf(prog, true);
        if (!v || !s) return 1;
        frames = 0;
        double heard = 0;
        // Interleaved: sound kept up with the picture, as the converter reads.
        for (;;) {
            const VideoFrame* f = v->ReadFrame();
            if (!f || f->Pts >= seconds - 1e-9) break;
            ++frames;
            const double until = f->Pts + f->Duration;
            while (heard < until) {
                const auto* af = reinterpret_cast<const AudioFrame*>(s->ReadFrame());
                if (!af) break;
                heard = af->Pts + af->Duration;
            }
        }
        soundSeconds = heard;
        v->Release();
        s->Release();
        runs.push_back(rwbench::NowMs() - t0);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("ours_ms=%.1f\n", runs[1]);
    std::printf("frames=%ld\n", frames);
    std::printf("program_seconds=%.3f\n", seconds);
    std::printf("sound_seconds=%.3f\n", soundSeconds);
    for (IUnknown* u : std::initializer_list<IUnknown*>{tr, fade, mgr, pa, va, vb, aa, ab, vt, at, prog, a, b, lib, svc})
        if (u) u->Release();
    return 0;
}

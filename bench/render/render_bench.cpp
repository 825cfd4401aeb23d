// Builds the benchmark's program (clip A cropped and colour-changed, a
// crossfade into clip B, both clips' sound on the first audio track) and pulls
// the whole rendered picture and sound as fast as they come, interleaved as
// an export reads them. Prints "ours_ms=<median of 3>" and what was pulled.
#include <windows.h>

#include <algorithm>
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
    BenchProgram bp;
    if (const char* why = bp.Open(CreateServiceInstance, CreateResourceInstance, argv[1], argv[2])) {
        std::printf("error: %s\n", why);
        return 1;
    }
    IProgram* prog = bp.prog;
    IVideoClipProcessor* pa = Query<IVideoClipProcessor>(bp.va, ve::IID_IVideoClipProcessor);
    if (!pa) return 1;
    pa->SetCrop(160, 90, 1120, 630);
    pa->SetBrightness(20);
    pa->SetContrast(10);

    const double seconds = double(bp.lenA + bp.lenB) / 1000.0;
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
    pa->Release();
    bp.Release();
    return 0;
}

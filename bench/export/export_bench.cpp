// One export of the benchmark's program through the engine, set up as the
// program's conversion driver does it: clips A and B on the video track with
// a one-second crossfade over A's last second, both clips' sound on the first
// audio track, the picture through the frame-rate slider and the resizer, the
// sound through the audio process node, the parameters through the checker,
// and the range from 0 to the longer stream's end less 0.1 s. Usage:
//   bench_export.exe <clip A> <clip B> <output> <container> <video|-> <audio|-> <fps> <video bit rate>
// Prints the checked parameters ("checked=w h fps vbitrate rate channels
// abitrate range"), then "ours_ms=<time from Start to the end event>", or
// "error=...".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "rw_bench.h"
#include "ve_bench_program.h"
#include "ve_entry.h"

namespace {

using namespace rwbench;

std::uint32_t FourCC(const wchar_t* s) {
    if (!s[0] || (s[0] == L'-' && !s[1])) return 0;
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && s[i]; ++i) c[i] = char(s[i]);
    return ve::fourcc(c[0], c[1], c[2], c[3]);
}

HANDLE g_done = nullptr;
volatile LONG g_result = -1;

std::int32_t __stdcall Notify(void*, std::int32_t kind, std::int32_t a1, std::int32_t) {
    if (kind == ve::kConverterEnd) {
        InterlockedExchange(&g_result, a1);
        SetEvent(g_done);
    }
    return 1;
}

int Fail(const char* why) {
    std::printf("error=%s\n", why);
    return 1;
}

template <class T>
T* Create(const GUID& clsid, const GUID& iid) {
    void* p = nullptr;
    return SUCCEEDED(OvCreateInstance(&clsid, nullptr, 0, &iid, &p)) ? static_cast<T*>(p) : nullptr;
}

double DurationOf(IMediaStream* s) {
    IStreamInfo* info = nullptr;
    if (!s || FAILED(s->GetInfo(&info)) || !info) return 0;
    const double d = info->GetDuration();
    info->Release();
    return d;
}

// Links up through a node and gives the node's output at its start.
template <class In, class Out>
IMediaStream* Through(IUnknown* node, const GUID& inIid, const GUID& outIid, IMediaStream* up) {
    In* in = Query<In>(node, inIid);
    Out* out = Query<Out>(node, outIid);
    if (!in || !out) return nullptr;
    up->Seek(0, 0);
    in->SetInput(up);
    IMediaStream* s = nullptr;
    out->GetOutput(&s);
    in->Release();
    out->Release();
    if (s) s->Seek(0, 0);
    return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 9) return Fail("usage");
    FCInitPlugins();
    BenchProgram bp;
    if (const char* why = bp.Open(CreateServiceInstance, CreateResourceInstance, argv[1], argv[2]))
        return Fail(why);
    IProgram* prog = bp.prog;
    IMediaStream* v = StreamOf(prog, false);
    IMediaStream* s = StreamOf(prog, true);
    if (!v || !s) return Fail("no program streams");

    std::vector<std::uint8_t> rec(sizeof(TEncodeParams));
    auto* p = reinterpret_cast<TEncodeParams*>(rec.data());
    p->ContainerFourCC = FourCC(argv[4]);
    p->Video.FourCC = FourCC(argv[5]);
    p->Video.Width = 1280;
    p->Video.Height = 720;
    p->Video.FrameRate = _wtof(argv[7]);
    p->Video.Bitrate = _wtoi(argv[8]);
    p->Audio.FourCC = FourCC(argv[6]);
    p->Audio.SampleRate = 48000;
    p->Audio.Channels = 2;
    p->Audio.Bitrate = 128000;
    ICheckEncParams* checker = Create<ICheckEncParams>(ve::CLSID_CheckEncParams, ve::IID_ICheckEncParams);
    if (!checker || FAILED(checker->Check(p))) return Fail("the parameters do not check");

    IMediaConverter* conv = Create<IMediaConverter>(ve::CLSID_MediaConverter, ve::IID_IMediaConverter);
    IAudioProcess* audioNode = Create<IAudioProcess>(ve::CLSID_AudioProcess, ve::IID_IAudioProcess);
    IVideoSlider* slider = Create<IVideoSlider>(ve::CLSID_VideoSlider, ve::IID_IVideoSlider);
    IVideoResizer* resizer = Create<IVideoResizer>(ve::CLSID_VideoResizer, ve::IID_IVideoResizer);
    if (!conv || !audioNode || !slider || !resizer) return Fail("no converter");
    IMediaEncParam* params = nullptr;
    conv->GetEncParam(&params);
    params->SetContainer(p->ContainerFourCC);
    TStreamParamsDesc vd{p->Video.FourCC, kVideoBlockSize, &p->Video};
    TStreamParamsDesc ad{p->Audio.FourCC, kAudioBlockSize, &p->Audio};
    params->SetStreamParams(ve::kStreamParamsVideo, &vd);
    params->SetStreamParams(ve::kStreamParamsAudio, &ad);
    audioNode->SetFirstSetting(p->Audio.SampleRate);
    audioNode->SetSecondSetting(p->Audio.Channels);
    const ve::RateHalves rate = ve::HalvesOf(p->Video.FrameRate);
    slider->SetSettings(rate.low, rate.high);
    resizer->SetSize(p->Video.Width, p->Video.Height);
    resizer->SetMode(0);
    resizer->SetFlag(1);
    conv->SetOutputFile(argv[3]);
    IVideoInput* vin = Query<IVideoInput>(conv, ve::IID_IVideoInput);
    IAudioInput* ain = Query<IAudioInput>(conv, ve::IID_IAudioInput);
    const double range = std::max(DurationOf(v), DurationOf(s)) - 0.1;
    IMediaStream* sv = p->Video.FourCC ? Through<IVideoInput, IVideoOutput>(slider, ve::IID_IVideoInput, ve::IID_IVideoOutput, v) : nullptr;
    IMediaStream* rv = sv ? Through<IVideoInput, IVideoOutput>(resizer, ve::IID_IVideoInput, ve::IID_IVideoOutput, sv) : nullptr;
    IMediaStream* pa = p->Audio.FourCC ? Through<IAudioInput, IAudioOutput>(audioNode, ve::IID_IAudioInput, ve::IID_IAudioOutput, s) : nullptr;
    vin->SetInput(rv);
    ain->SetInput(pa);
    conv->SetRange(0, range);
    std::printf("checked=%d %d %.6f %d %d %d %d %.3f\n", p->Video.Width, p->Video.Height, p->Video.FrameRate,
                p->Video.Bitrate, p->Audio.SampleRate, p->Audio.Channels, p->Audio.Bitrate, range);
    std::fflush(stdout);

    g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    conv->SetCallback(&Notify, nullptr);
    const double t0 = rwbench::NowMs();
    if (FAILED(conv->Start())) return Fail("start");
    WaitForSingleObject(g_done, INFINITE);
    const double ms = rwbench::NowMs() - t0;
    if (g_result != 0) return Fail("export failed");
    std::printf("ours_ms=%.1f\n", ms);
    std::fflush(stdout);
    conv->Stop();
    vin->SetInput(nullptr);
    ain->SetInput(nullptr);
    for (IUnknown* u : std::initializer_list<IUnknown*>{sv, rv, pa, vin, ain, params, conv, audioNode, slider,
                                                        resizer, checker, v, s})
        if (u) u->Release();
    bp.Release();
    return 0;
}

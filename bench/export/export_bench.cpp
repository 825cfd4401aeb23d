// One export of the benchmark through the engine's converter: the source
// file's own decoded streams straight into the converter (as ffmpeg decodes
// and encodes the same file), to the given output. Usage:
//   bench_export.exe <input> <output> <container> <video> <audio> <video bit rate>
// Prints "ours_ms=<time from Start to the end event>" or "error=...".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rw_bench.h"
#include "ve_bench_program.h"
#include "ve_entry.h"

namespace {

using namespace rwbench;

std::uint32_t FourCC(const wchar_t* s) {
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 7) return Fail("usage");
    FCInitPlugins();
    ITessary* lib = nullptr;
    if (FAILED(CreateResourceInstance(&lib))) return Fail("no engine");
    IAVResource* res = nullptr;
    if (FAILED(lib->OpenFile(argv[1], &res))) return Fail("input does not open");
    IMediaStreamFactory* factory = nullptr;
    lib->GetStreamFactory(&factory);
    IUnknown *vu = nullptr, *au = nullptr;
    if (!factory || FAILED(factory->CreateStreams(res, &vu, &au))) return Fail("no streams");
    IMediaStream* v = Query<IMediaStream>(vu, ve::IID_IMediaStream);
    IMediaStream* a = Query<IMediaStream>(au, ve::IID_IMediaStream);
    if (!v || !a) return Fail("no streams");
    IStreamInfo* vi = nullptr;
    v->GetInfo(&vi);
    const VideoFormat* vf = vi ? vi->GetVideoFormat() : nullptr;
    if (!vf) return Fail("no video format");

    IMediaConverter* conv = nullptr;
    if (FAILED(OvCreateInstance(&ve::CLSID_MediaConverter, nullptr, 0, &ve::IID_IMediaConverter,
                                reinterpret_cast<void**>(&conv))))
        return Fail("no converter");
    IMediaEncParam* params = nullptr;
    conv->GetEncParam(&params);
    std::vector<std::uint8_t> rec(sizeof(TEncodeParams));
    auto* p = reinterpret_cast<TEncodeParams*>(rec.data());
    p->ContainerFourCC = FourCC(argv[3]);
    p->Video.FourCC = FourCC(argv[4]);
    p->Video.Width = vf->Width;
    p->Video.Height = vf->Height;
    p->Video.FrameRate = vi->GetFrameRate();
    p->Video.Bitrate = _wtoi(argv[6]);
    p->Video.ImageFourCC = ve::kFourCC_YV12;
    p->Video.BitsPerPixel = 12;
    p->Audio.FourCC = FourCC(argv[5]);
    p->Audio.SampleRate = 48000;
    p->Audio.Channels = 2;
    p->Audio.Bitrate = 128000;
    p->Audio.BitsPerSample = 16;
    params->SetContainer(p->ContainerFourCC);
    TStreamParamsDesc vd{p->Video.FourCC, kVideoBlockSize, &p->Video};
    TStreamParamsDesc ad{p->Audio.FourCC, kAudioBlockSize, &p->Audio};
    params->SetStreamParams(ve::kStreamParamsVideo, &vd);
    params->SetStreamParams(ve::kStreamParamsAudio, &ad);
    conv->SetOutputFile(argv[2]);
    IVideoInput* vin = Query<IVideoInput>(conv, ve::IID_IVideoInput);
    IAudioInput* ain = Query<IAudioInput>(conv, ve::IID_IAudioInput);
    vin->SetInput(v);
    ain->SetInput(a);
    g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    conv->SetCallback(&Notify, nullptr);
    const double t0 = NowMs();
    if (FAILED(conv->Start())) return Fail("start");
    WaitForSingleObject(g_done, INFINITE);
    const double ms = NowMs() - t0;
    if (g_result != 0) return Fail("export failed");
    std::printf("ours_ms=%.1f\n", ms);
    std::fflush(stdout);
    conv->Stop();
    vin->Release();
    ain->Release();
    params->Release();
    conv->Release();
    return 0;
}

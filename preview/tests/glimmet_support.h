// Test scaffolding for Glimmet.dll: loading the server by path, a small
// smart pointer, and a scripted upstream stream that records every call.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "glimmet.h"
#include "rw_com_ref.h"
#include "rw_fixture_env.h"
#include "rw_video_info.h"

namespace gt {

using GetClassObjectFn = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);

// Folder of the running test exe, where Glimmet.dll is built beside it.
using rwtest::ExeFolder;

// Glimmet.dll loaded once by full path.
HMODULE Module();
GetClassObjectFn GetClassObject();

template <class T>
using Ref = TComRef<T>;

Ref<IClassFactory> Factory();

// One node with the parts the tests use.
struct Node {
    Ref<IGlimmet> glimmet;
    Ref<IVideoInput> input;
    Ref<IVideoOutput> output;
    Ref<IMediaStream> stream;  // from GetOutput
};
Node NewNode();

// Reference count of a COM object as AddRef/Release report it.
ULONG CountOf(IUnknown* p);

// A planar 4:2:0 picture with its own planes; row padding is filled with a
// marker so a wrong stride shows in the result.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> y, u, v;
    VideoFrame frame{};

    Picture(int width, int height, int padY = 0, int padC = 0);
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    int ChromaW() const { return (w + 1) / 2; }
    int ChromaH() const { return (h + 1) / 2; }
    std::uint8_t& Y(int x, int row) { return y[size_t(row) * frame.StrideY + x]; }
    std::uint8_t& U(int cx, int crow) { return u[size_t(crow) * frame.StrideU + cx]; }
    std::uint8_t& V(int cx, int crow) { return v[size_t(crow) * frame.StrideV + cx]; }
    void Fill(std::uint8_t yv, std::uint8_t uv, std::uint8_t vv);
    void FillRandom(std::uint32_t seed);
};

// Scripted upstream: distinct answers per slot and a log of every call.
class FakeInfo : public TFixedVideoInfo<IStreamInfo> {
public:
    HRESULT __stdcall QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG __stdcall AddRef() override { return ULONG(++ref); }
    ULONG __stdcall Release() override { return ULONG(--ref); }  // lives on the test's stack
    double __stdcall GetDuration() override { return 4.0; }
    HRESULT __stdcall GetFrameCount(std::int64_t* count) override {
        *count = 100;
        return S_OK;
    }
    VideoFormat* __stdcall GetVideoFormat() override { return &format; }
    std::atomic<long> ref{1};
    VideoFormat format{};
};

class FakeStream : public IMediaStream {
public:
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override;
    ULONG __stdcall AddRef() override { return ULONG(++ref); }
    ULONG __stdcall Release() override { return ULONG(--ref); }  // lives on the test's stack

    HRESULT __stdcall GetInfo(IStreamInfo** out) override;
    HRESULT __stdcall GetTimeRange(StreamTimeRange* range) override;
    double __stdcall Seek(double seconds, std::int32_t mode) override;
    VideoFrame* __stdcall ReadFrame() override;
    std::int32_t __stdcall GetFlags() override;
    double __stdcall GetPosition() override;

    std::vector<std::string> Calls();
    void ClearCalls();

    std::atomic<long> ref{1};
    // answers
    FakeInfo info;
    HRESULT infoResult = S_FALSE;
    HRESULT rangeResult = 0x12345;
    double seekResult = 12.5;
    std::int32_t flagsResult = 0x55;
    double positionResult = 987.25;
    std::vector<VideoFrame*> frames;  // read in turn, then nil (or again from the first)
    bool cycle = false;
    size_t next = 0;
    // seen
    StreamTimeRange* lastRange = nullptr;
    IStreamInfo** lastInfoOut = nullptr;
    double lastSeconds = -1;
    std::int32_t lastMode = -1;
    // concurrency watch: calls inside the upstream at once
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::function<void()> onRead;  // runs inside ReadFrame

private:
    void Log(const std::string& s);
    std::mutex mu_;
    std::vector<std::string> calls_;
};

}  // namespace gt

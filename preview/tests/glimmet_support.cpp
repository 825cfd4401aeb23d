/*
 * Loads the server DLL, builds nodes through its class factory, and supplies the pictures and fake
 * upstream that the tests feed them. Creation runs from Module through GetClassObject and Factory
 * to NewNode, and a failure at any stage comes out as an empty pointer for the test to check.
 * Picture owns the planes its frame points into. FakeStream gives preset answers, while its log
 * and its count of overlapping calls let tests see what the node did to it.
 */
#include "glimmet_support.h"

#include <random>

namespace gt {

HMODULE Module() {
    // The static is set once, even with several threads calling, and a failed load is remembered
    // as null as well.
    static HMODULE module = LoadLibraryW((ExeFolder() + L"Glimmet.dll").c_str());
    return module;
}

GetClassObjectFn GetClassObject() {
    HMODULE m = Module();
    if (!m) return nullptr;
    return reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
}

Ref<IClassFactory> Factory() {
    Ref<IClassFactory> f;
    GetClassObjectFn get = GetClassObject();
    if (get) get(ve::CLSID_Glimmet, IID_IClassFactory, f.pv());
    return f;
}

Node NewNode() {
    Node n;
    Ref<IClassFactory> f = Factory();
    if (!f) return n;
    if (FAILED(f->CreateInstance(nullptr, ve::IID_IGlimmet, n.glimmet.pv()))) return n;
    n.glimmet->QueryInterface(ve::IID_IVideoInput, n.input.pv());
    n.glimmet->QueryInterface(ve::IID_IVideoOutput, n.output.pv());
    if (n.output) n.output->GetOutput(n.stream.put());
    return n;
}

ULONG CountOf(IUnknown* p) {
    // Release returns the count left after it, so the pair reports the current count and leaves it
    // as it was.
    p->AddRef();
    return p->Release();
}

Picture::Picture(int width, int height, int padY, int padC) : w(width), h(height) {
    frame.Width = w;
    frame.Height = h;
    // A 5x7 picture with padY 3 and padC 2 has a Y stride of 8, chroma planes 3 samples wide and 4
    // rows high, a U stride of 5 and a V stride of 8.
    frame.StrideY = w + padY;
    frame.StrideU = ChromaW() + padC;
    frame.StrideV = ChromaW() + padC + (padC ? 3 : 0);  // U and V strides may differ
    y.assign(size_t(frame.StrideY) * h, 0xEE);
    u.assign(size_t(frame.StrideU) * ChromaH(), 0x11);
    v.assign(size_t(frame.StrideV) * ChromaH(), 0xF3);
    // The frame borrows these buffers, so the vectors must not be resized afterwards.
    frame.Y = y.data();
    frame.U = u.data();
    frame.V = v.data();
    frame.Magic = ve::kVideoFrameMagic;
}

void Picture::Fill(std::uint8_t yv, std::uint8_t uv, std::uint8_t vv) {
    // Loops stop at the visible width, which leaves the marker bytes in the row padding.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) Y(x, r) = yv;
    for (int r = 0; r < ChromaH(); ++r)
        for (int x = 0; x < ChromaW(); ++x) {
            U(x, r) = uv;
            V(x, r) = vv;
        }
}

void Picture::FillRandom(std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) Y(x, r) = std::uint8_t(rng());
    for (int r = 0; r < ChromaH(); ++r)
        for (int x = 0; x < ChromaW(); ++x) {
            U(x, r) = std::uint8_t(rng());
            V(x, r) = std::uint8_t(rng());
        }
}

namespace {
// Marks one call as running inside the upstream, tracking the most at once.
struct Inside {
    explicit Inside(FakeStream& s) : s_(s) {
        const int n = ++s_.inside;
        int m = s_.maxInside.load();
        // A failed exchange reloads m, so the loop ends once the stored maximum is at least n.
        // Calls nested on one thread count too: a hook in ReadFrame that calls back into the
        // stream raises the maximum to 2.
        while (n > m && !s_.maxInside.compare_exchange_weak(m, n)) {
        }
    }
    ~Inside() { --s_.inside; }
    FakeStream& s_;
};
}  // namespace

HRESULT __stdcall FakeStream::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, ve::IID_IMediaStream)) {
        *out = static_cast<IMediaStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT __stdcall FakeStream::GetInfo(IStreamInfo** out) {
    Inside in(*this);
    Log("GetInfo");
    lastInfoOut = out;
    if (out) {
        *out = &info;
        // The caller gets its own reference and must release it, even when infoResult is a failure
        // code.
        info.AddRef();
    }
    return infoResult;
}

HRESULT __stdcall FakeStream::GetTimeRange(StreamTimeRange* range) {
    Inside in(*this);
    Log("GetTimeRange");
    lastRange = range;
    if (range) *range = StreamTimeRange{1.5, 9.75};
    return rangeResult;
}

double __stdcall FakeStream::Seek(double seconds, std::int32_t mode) {
    Inside in(*this);
    Log("Seek");
    lastSeconds = seconds;
    lastMode = mode;
    return seekResult;
}

VideoFrame* __stdcall FakeStream::ReadFrame() {
    Inside in(*this);
    Log("ReadFrame");
    // The hook runs before a frame is chosen and while Inside still counts the call, so a hook
    // that blocks holds the read open.
    if (onRead) onRead();
    if (frames.empty()) return nullptr;
    // With two frames and cycle set, the sixth read has next = 5 and returns frames[1]; without
    // cycle it returns null.
    VideoFrame* f = cycle ? frames[next % frames.size()] : next < frames.size() ? frames[next] : nullptr;
    ++next;
    return f;
}

std::int32_t __stdcall FakeStream::GetFlags() {
    Inside in(*this);
    Log("GetFlags");
    return flagsResult;
}

double __stdcall FakeStream::GetPosition() {
    Inside in(*this);
    Log("GetPosition");
    return positionResult;
}

void FakeStream::Log(const std::string& s) {
    std::lock_guard<std::mutex> l(mu_);
    if (calls_.size() < 64) calls_.push_back(s);  // threads tests call far more often
}

std::vector<std::string> FakeStream::Calls() {
    // The lock covers the copy, so the caller gets a stable list while other threads go on
    // logging.
    std::lock_guard<std::mutex> l(mu_);
    return calls_;
}

void FakeStream::ClearCalls() {
    std::lock_guard<std::mutex> l(mu_);
    calls_.clear();
}

}  // namespace gt

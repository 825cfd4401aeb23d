/*
 * Sets up what the player suites run on and starts the test run. The host form and its panel are
 * built, shown and pumped in the constructor, and the destructor frees the form and pumps again.
 * Engine streams are opened from a fixture through a chain of COM calls, with the intermediate
 * references released at the end and only the two streams kept. For picture-size checks a small
 * reference-counted stream carries just a format and fixed answers.
 */
#include <atomic>

#include "EngineQuery.h"
#include "player_support.h"
#include "rw_fixture_env.h"
#include "rw_video_info.h"
#include "ve_entry.h"

THostForm::THostForm() {
  Form = ShowSkinForm(60, 60, 420, 320, false);
  Panel = Create<TQzPanel>(Form);
  Panel->SetParent(Form);
  Panel->SetSkinName(L"NONE");
  Panel->SetBounds(20, 30, 360, 249);
  Form->Show();
  Pump();
}

THostForm::~THostForm() {
  Free(Form);
  Pump();
}

std::wstring FixturePath(const wchar_t* FileName) { return rwtest::WinePathIn(L"RW_EDIT_MEDIA", FileName); }

TMediaStreams::TMediaStreams(const wchar_t* FileName) {
  ITessary* lib = nullptr;
  // When the engine cannot be opened both streams stay null, so a test checks them before use.
  if (FAILED(CreateResourceInstance(&lib)) || !lib) return;
  IAVResource* res = nullptr;
  IMediaStreamFactory* factory = nullptr;
  if (SUCCEEDED(lib->OpenFile(FixturePath(FileName).c_str(), &res)) && res &&
      SUCCEEDED(lib->GetStreamFactory(&factory)) && factory) {
    IUnknown* v = nullptr;
    IUnknown* a = nullptr;
    if (SUCCEEDED(factory->CreateStreams(res, &v, &a))) {
      // Detach takes the queried reference out of its temporary holder; the destructor gives it
      // back.
      Video = Query<IMediaStream>(v).Detach();
      Audio = Query<IMediaStream>(a).Detach();
    }
    if (v) v->Release();
    if (a) a->Release();
  }
  if (factory) factory->Release();
  if (res) res->Release();
  lib->Release();
}

TMediaStreams::~TMediaStreams() {
  if (Video) Video->Release();
  if (Audio) Audio->Release();
}

namespace {

class TDescribedStream final : public IMediaStream, public TFixedVideoInfo<IStreamInfo> {
public:
  TDescribedStream(int W, int H, int AX, int AY) {
    FFormat.Width = W;
    FFormat.Height = H;
    FFormat.TimeScale = 25;
    FFormat.AspectX = AX;
    FFormat.AspectY = AY;
  }
  HRESULT __stdcall QueryInterface(REFIID Iid, void** Out) override {
    if (!Out) return E_POINTER;
    *Out = nullptr;
    // IUnknown goes out through the same base as IMediaStream, as COM wants one identity pointer
    // per object.
    if (IsEqualIID(Iid, ve::IID_Unknown) || IsEqualIID(Iid, ve::IID_IMediaStream)) *Out = static_cast<IMediaStream*>(this);
    else if (IsEqualIID(Iid, ve::IID_IStreamInfo)) *Out = static_cast<IStreamInfo*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG __stdcall AddRef() override { return ++FRefs; }
  ULONG __stdcall Release() override {
    // The count is copied first, since FRefs is gone after the delete.
    const ULONG n = --FRefs;
    if (!n) delete this;
    return n;
  }
  HRESULT __stdcall GetInfo(IStreamInfo** Info) override {
    AddRef();
    *Info = this;
    return S_OK;
  }
  HRESULT __stdcall GetTimeRange(StreamTimeRange*) override { return E_NOTIMPL; }
  double __stdcall Seek(double Seconds, int32_t) override { return Seconds; }
  VideoFrame* __stdcall ReadFrame() override { return nullptr; }
  int32_t __stdcall GetFlags() override { return 0; }
  double __stdcall GetPosition() override { return 0; }
  double __stdcall GetDuration() override { return 2; }
  // 50 frames at a time scale of 25 agree with the 2 seconds of GetDuration.
  HRESULT __stdcall GetFrameCount(int64_t* Count) override {
    *Count = 50;
    return S_OK;
  }
  VideoFormat* __stdcall GetVideoFormat() override { return &FFormat; }

private:
  std::atomic<ULONG> FRefs{1};
  VideoFormat FFormat{};
};

}  // namespace

// The caller gets the reference the count starts with and must release it.
IMediaStream* NewDescribedStream(int Width, int Height, int AspectX, int AspectY) {
  return new TDescribedStream(Width, Height, AspectX, AspectY);
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

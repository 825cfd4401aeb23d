// A short timeline program for export tests, and the host's ffprobe answers about exported
// files. Run through engine/tests/convert_env.py, which makes the source clips
// (VE_CONVERT_FIXTURES), an export folder (VE_EXPORT_DIR) and answers <tag>.req files in
// VE_PROBE_DIR with <tag>.probe (key=value lines).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ConvertClass.h"
#include "TimelineService.h"
#include "rw_fixture_env.h"
#include "ve_entry.h"

namespace exporttest {

inline std::wstring Fixture(const std::wstring& Name) {
  return rwtest::WinePathIn(L"VE_CONVERT_FIXTURES", Name);
}
inline std::wstring OutPath(const std::wstring& Name) { return rwtest::WinePathIn(L"VE_EXPORT_DIR", Name); }

using rwtest::Exists;
using rwtest::Num;
using rwtest::Probe;
using rwtest::ProbeFile;
using rwtest::Str;

// Messages of this thread until Done() or the deadline. Done is asked after every message, so
// the wait ends with the message that ends it, not with the queue or the next wake-up.
template <class F>
bool PumpUntil(F&& Done, int TimeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  MSG msg;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= deadline) return Done();
    bool done = false;
    while (!done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
      done = Done();
    }
    if (!done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// A program of LengthMs: clip "a.avi" (mpeg4 with a 440 Hz tone) on the video row and its
// sound on the first audio row, through the timeline service.
class TProgram {
public:
  bool Build(int64_t LengthMs) {
    if (!_wgetenv(L"VE_CONVERT_FIXTURES")) return false;
    FService = Create<TTimeLineService>();
    FIntf = TIntf<ITLService>(FService);
    ITessary* lib = nullptr;
    if (CreateResourceInstance(&lib) != S_OK) return false;
    *FLibrary.Put() = lib;
    IAVResource* r = nullptr;
    if (FLibrary->OpenFile(Fixture(L"a.avi").c_str(), &r) != S_OK || !r) return false;
    *FResource.Put() = static_cast<IUnknown*>(r);
    for (uint8_t kind = 0; kind < 2; ++kind) {
      TIntf<IInterface> track, clip;
      FIntf->GetTrack(kind, 0, track);
      int64_t duration = 0, actual = 0;
      if (!track || !FIntf->CreateClip(kind, FResource.Get(), clip, duration)) return false;
      if (!FIntf->SetClipTrim(clip.Get(), false, LengthMs, actual)) return false;
      if (!FIntf->InsertClip(clip.Get(), track.Get(), 0, actual)) return false;
    }
    return true;
  }
  TIntf<IMediaStream> Video() { return Stream(true); }
  TIntf<IMediaStream> Audio() { return Stream(false); }

private:
  TIntf<IMediaStream> Stream(bool Video) {
    TIntf<IInterface> s;
    TIntf<IMediaStream> m;
    if (Video ? FService->GetVideoStream(s) : FService->GetAudioStream(s))
      if (s) s->QueryInterface(ve::iid_of<IMediaStream>(), reinterpret_cast<void**>(m.Put()));
    return m;
  }

  TTimeLineService* FService = nullptr;  // kept alive by FIntf
  TIntf<ITLService> FIntf;
  TIntf<ITessary> FLibrary;
  TIntf<IInterface> FResource;
};

// What a driver told, in order: "p" progress, "f" finished, "x" failed.
class TDriverTrail : public TObject {
  RW_CLASS(TDriverTrail, TObject)
public:
  void Progress(TObject*, int32_t Value) {
    Values.push_back(Value);
    if (Trail.empty() || Trail.back() != 'p') Trail += 'p';
  }
  void Finished(TObject*) { Trail += 'f'; }
  void Failed(TObject*) { Trail += 'x'; }
  bool Ended() const { return Trail.find_first_of("fx") != std::string::npos; }
  void Listen(TMediaConverter* C) {
    C->OnProgress = Bind(this, &TDriverTrail::Progress);
    C->OnFinished = Bind(this, &TDriverTrail::Finished);
    C->OnFailed = Bind(this, &TDriverTrail::Failed);
  }
  std::string Trail;
  std::vector<int32_t> Values;
};

}  // namespace exporttest

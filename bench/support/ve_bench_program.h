// Building a program through the engine's interfaces, for the engine's benchmark programs:
// the first video or audio track, a clip placed on it, the program's rendered streams.
// Each answers nullptr when the engine refuses; what it answers is the caller's to release.
#pragma once

#include <cstdint>

#include "ve_ifaces.h"

template <class T>
T* Query(IUnknown* u, const GUID& iid) {
  void* p = nullptr;
  return u && SUCCEEDED(u->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

inline ITrack* TrackOf(IProgram* p, bool video) {
  ITrackList* list = nullptr;
  if (FAILED(video ? p->GetVideoTracks(&list) : p->GetAudioTracks(&list)) || !list) return nullptr;
  IUnknown* u = nullptr;
  list->GetTrack(0, &u);
  list->Release();
  ITrack* t = Query<ITrack>(u, ve::IID_ITrack);
  if (u) u->Release();
  return t;
}

inline IClip* Place(ICorvane* svc, ITrack* track, IMediaResource* res, std::int32_t kind, std::int64_t pos) {
  ClipCreatingArgs args{kind, res};
  IClip* c = nullptr;
  if (FAILED(svc->CreateClip(&args, &c)) || !c) return nullptr;
  std::int64_t actual = 0;
  track->InsertClip(c, pos, &actual);
  return c;
}

inline IMediaStream* StreamOf(IProgram* p, bool audio) {
  IUnknown* u = nullptr;
  if (FAILED(audio ? p->GetAudioStream(&u) : p->GetVideoStream(&u)) || !u) return nullptr;
  IMediaStream* s = Query<IMediaStream>(u, ve::IID_IMediaStream);
  u->Release();
  return s;
}

template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The benchmarks' program: clips A and B on the first video track with a one-second
// crossfade over A's last second, both clips' sound on the first audio track. What it
// holds is released by Release() or when it goes.
struct BenchProgram {
  IAVResource* a = nullptr;
  IAVResource* b = nullptr;
  std::int64_t lenA = 0, lenB = 0;
  IProgram* prog = nullptr;
  ITrack* vt = nullptr;
  ITrack* at = nullptr;
  IClip* va = nullptr;
  IClip* vb = nullptr;
  IClip* aa = nullptr;
  IClip* ab = nullptr;
  IVideoTransMgr* mgr = nullptr;
  ITransitionResource* fade = nullptr;
  IClip* tr = nullptr;
  ICorvane* svc = nullptr;
  ITessary* lib = nullptr;
  char buffer[512] = {};

  BenchProgram() = default;
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;
  ~BenchProgram() { Release(); }

  void Release() {
    Drop(tr), Drop(fade), Drop(mgr), Drop(va), Drop(vb), Drop(aa), Drop(ab), Drop(vt), Drop(at), Drop(prog),
        Drop(a), Drop(b), Drop(lib), Drop(svc);
  }

  // The engine's service and library from the entry functions given (the programs link
  // the engine through different ones), then Build: nullptr when built, else why not.
  template <class MakeService, class MakeLibrary>
  const char* Open(MakeService makeService, MakeLibrary makeLibrary, const wchar_t* fileA,
                   const wchar_t* fileB) {
    if (FAILED(makeService(&svc)) || FAILED(makeLibrary(&lib))) return "no engine";
    return Build(svc, lib, fileA, fileB);
  }

  // nullptr when built, else why not.
  const char* Build(ICorvane* svc, ITessary* lib, const wchar_t* fileA, const wchar_t* fileB) {
    if (FAILED(lib->OpenFile(fileA, &a)) || FAILED(lib->OpenFile(fileB, &b))) return "inputs do not open";
    a->GetDuration(&lenA);
    b->GetDuration(&lenB);
    svc->CreateProgram(buffer, &prog);
    vt = TrackOf(prog, true);
    at = TrackOf(prog, false);
    va = Place(svc, vt, a, ve::kClipVideo, 0);
    vb = Place(svc, vt, b, ve::kClipVideo, lenA);
    aa = Place(svc, at, a, ve::kClipAudio, 0);
    ab = Place(svc, at, b, ve::kClipAudio, lenA);
    lib->GetTransitionManager(&mgr);
    mgr->Load();
    mgr->GetItem(0, &fade);  // crossfade
    tr = Place(svc, vt, fade, ve::kClipTransition, lenA - 1000);
    return nullptr;
  }
};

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

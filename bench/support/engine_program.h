// What the engine benchmarks share: building a program of clips through the
// engine's public interfaces and taking its rendered streams.
#pragma once

#include <windows.h>

#include "bench_support.h"
#include "ve_entry.h"

namespace bench {

template <class T>
T* Query(IUnknown* u, const GUID& iid) {
    void* p = nullptr;
    return u && SUCCEEDED(u->QueryInterface(iid, &p)) ? static_cast<T*>(p) : nullptr;
}

// The program's first video or first audio track.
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

// A clip of the whole resource at pos (ms) on the track.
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

}  // namespace bench

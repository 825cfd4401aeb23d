// Decoded source streams of a resource: video (I420 frames), audio (float
// frames), still pictures and the transition demo.
#pragma once

#include "com.h"
#include "probe.h"

namespace ve {

// A stream that is its own information, over the whole of its duration.
class SelfInfoStream : public ComObject<IMediaStream, IStreamInfo> {
public:
    HRESULT VE_CALL GetInfo(IStreamInfo** info) override {
        if (!info) return E_POINTER;
        *info = this;
        AddRef();
        return S_OK;
    }
    HRESULT VE_CALL GetTimeRange(StreamTimeRange* r) override {
        if (!r) return E_POINTER;
        r->Start = 0;
        r->Stop = GetDuration();
        return S_OK;
    }
};

// Fresh, independent streams; either may come back nil.
HRESULT CreateSourceStreams(IMediaResource* resource, IUnknown** video, IUnknown** audio);

HRESULT CreateVideoSourceStream(const MediaValues& m, int threads, IMediaStream** out);
HRESULT CreateAudioSourceStream(const MediaValues& m, IMediaStream** out);
// The 320x240, 25 fps, 3 s demo of a transition: A, the transition, B.
HRESULT CreateTransitionDemoStream(int transitionIndex, IMediaStream** out);

}  // namespace ve

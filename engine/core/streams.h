// Decoded source streams of a resource: video (I420 frames), audio (float
// frames), still pictures and the transition demo.
#pragma once

#include "com.h"
#include "probe.h"

namespace ve {

// Fresh, independent streams; either may come back nil.
HRESULT CreateSourceStreams(IMediaResource* resource, IUnknown** video, IUnknown** audio);

HRESULT CreateVideoSourceStream(const MediaValues& m, int threads, IMediaStream** out);
HRESULT CreateAudioSourceStream(const MediaValues& m, IMediaStream** out);
// The 320x240, 25 fps, 3 s demo of a transition: A, the transition, B.
HRESULT CreateTransitionDemoStream(int transitionIndex, IMediaStream** out);

}  // namespace ve

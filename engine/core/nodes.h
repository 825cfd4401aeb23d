// The chain nodes made by class id: audio processing (rate and channels
// through swresample), volume ((v/100)^2), the video slider (a new frame
// rate: frame k is the upstream frame covering k/fps) and the video resizer
// (fit with bars, stretch or fill, bicubic). Each takes its upstream through
// IVideoInput or IAudioInput and offers its output through IVideoOutput or
// IAudioOutput; upstreams are used through their public slots only.
// Unconnected, an output answers like an unconnected preview filter: no
// information (E_FAIL), Seek and GetPosition 0, no frame, flags 0.
#pragma once

#include "com.h"

namespace ve {

HRESULT CreateAudioProcessNode(IUnknown** out);
HRESULT CreateVolumeNode(IUnknown** out);
HRESULT CreateVideoSliderNode(IUnknown** out);
HRESULT CreateVideoResizerNode(IUnknown** out);

}  // namespace ve

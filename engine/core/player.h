// The preview player: one playback thread from Play to Stop with one clock,
// views that are real child windows, and the audio input.
//
// Clock: waveOut's position; QPC with a null sink that still pulls the sound
// when waveOutOpen fails, when the position stalls for 500 ms (no sound
// device) or when VE_AUDIO=null is set. The main view (index 1) and the sound
// set the duration; the second view (index 0) follows the clock and holds
// its last frame.
//
// Notifications: 3025/1 with a pointer to the position every 40-100 ms; at the
// end the state turns 0 first, then a last 3025/1, then 3025/2. Stop is
// synchronous (signal, join, close the sound) and no callback follows it; the
// final Release stops first. GetDuration reads an atomic, so the callback may
// call it. Seek and Refresh run on the caller's thread when stopped or paused
// (no callback) and on the playback thread while playing.
#pragma once

#include "com.h"

namespace ve {

HRESULT CreateMediaPlayer(IUnknown** out);

// The view window class (registered on first use).
inline constexpr wchar_t kPlayerViewClass[] = L"VePlayerView";

}  // namespace ve

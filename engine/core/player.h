// The preview player: one playback thread from Play to Stop with one clock,
// views that are real child windows, and the audio input.
//
// Clock: waveOut's position; QPC with a null sink that still pulls the sound
// when waveOutOpen fails, when the position stalls for 500 ms (no sound
// device) or when VE_AUDIO=null is set. The main view (index 1) and the sound
// set the duration; the second view (index 0) follows the clock and holds
// its last frame.
//
// Notifications: 3025/1 with a pointer to the position every 50 ms; at the
// end the state turns 0 first, then a last 3025/1, then 3025/2. The end comes
// at the range's stop, or earlier when the main views' streams and the sound
// have all run out or failed; Play after an end starts again from the range
// start. Stop is synchronous (signal, join, close the sound) and no callback
// follows it; from inside a callback it only signals, and the thread leaves
// as soon as the callback returns. The final Release stops first. GetDuration
// reads an atomic, so the callback may call it. Seek and Refresh run on the
// caller's thread when stopped or paused (no callback) and on the playback
// thread while playing.
//
// Deadlocks: the playback thread never sends a message (it paints through
// GetDC) and never holds the player's lock while it calls back, so a window
// procedure may call Stop at any time.
#pragma once

#include <cstdint>

#include "com.h"

namespace ve {

HRESULT CreateMediaPlayer(IUnknown** out);

// The view window class (registered on first use).
inline constexpr wchar_t kPlayerViewClass[] = L"VePlayerView";

// What the main views did with their frames since the last Play from the
// stopped state: shown, passed over unshown because they were already due to
// be replaced (dropped), and shown more than half a frame after their time
// (late). For measurements; the player is ours when this answers true.
struct PlayerFrameCounts {
    std::int64_t shown = 0, dropped = 0, late = 0;
};
bool GetPlayerFrameCounts(IUnknown* player, PlayerFrameCounts* out);

}  // namespace ve

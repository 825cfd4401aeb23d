// The clip dialogs preview a clip's own streams from their start and put each stream back
// where it was when they close.
#pragma once

#include "ve_ifaces.h"

// The stream's position in seconds: its position in time-scale units over its time scale
// (the video format's for a picture, the stream's own otherwise); 0 without a stream, its
// description or a positive time scale.
double StreamStartSeconds(IMediaStream* Stream);

// Thumbnails of media files: the frame at min(1 s, 10 %) for video, the
// picture for a still, a drawn waveform for audio.
#pragma once

#include "image.h"
#include "probe.h"

namespace ve {

bool MakeMediaThumbnail(const MediaValues& media, int width, int height, Thumbnail& out);
// The frame index a resource thumbnail shows.
std::int64_t ThumbnailFrameIndex(const VideoStreamValues& v, bool still);

}  // namespace ve

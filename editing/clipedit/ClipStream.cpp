/*
 * Converts a stream's position to seconds, the unit in which the preview dialog later seeks back:
 * 50000 units at scale 25000 give 2.0.
 */
#include "ClipStream.h"

#include "intf.h"

double StreamStartSeconds(IMediaStream* Stream) {
  if (!Stream) return 0;
  TIntf<IStreamInfo> info;
  if (FAILED(Stream->GetInfo(info.Put())) || !info) return 0;
  const VideoFormat* format = info->GetVideoFormat();
  const double scale = format ? format->TimeScale : static_cast<double>(info->GetTimeScale());
  if (!(scale > 0)) return 0;
  return Stream->GetPosition() / scale;
}

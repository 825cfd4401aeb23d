// What the tests' fake picture streams say of themselves: video at 25 frames a second, no
// sound, starting at 0. A fake derives from TFixedVideoInfo<its base holding IStreamInfo>
// and answers its duration, frame count and format itself.
#pragma once

#include <cstdint>

#include "ve_ifaces.h"

template <class Base>
class TFixedVideoInfo : public Base {
public:
  std::int32_t VE_CALL GetKind() override { return ve::kStreamKindVideo; }
  std::int32_t VE_CALL GetTimeScale() override { return 25; }
  double VE_CALL GetFrameRate() override { return 25; }
  std::int32_t VE_CALL GetSampleRate() override { return 0; }
  std::int32_t VE_CALL GetChannels() override { return 0; }
  double VE_CALL GetStartTime() override { return 0; }
  std::int32_t VE_CALL GetAudioFormat() override { return 0; }
};

// Friendly names of codecs and containers, as shown in the property dialogs.
#pragma once

#include <string>

#include "ff.h"

namespace ve {

std::wstring CodecFriendlyName(AVCodecID id);
std::wstring ContainerFriendlyName(const char* demuxer, const std::wstring& path, int kind, AVCodecID videoCodec);

}  // namespace ve

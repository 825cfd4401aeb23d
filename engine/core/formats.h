// The registry of output formats and their encoders: only what this build of
// FFmpeg really has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com.h"

namespace ve {

struct EncoderRow {
    std::uint32_t fourcc;
    const char* ffname;   // FFmpeg encoder name
    const wchar_t* name;  // display name
};

struct FormatRow {
    std::uint32_t fourcc;
    const char* muxer;
    const wchar_t* name;
    const wchar_t* extension;
    std::vector<EncoderRow> video;  // the first is the default
    std::vector<EncoderRow> audio;
};

// Loads FFmpeg once and keeps the rows whose muxer and encoders exist.
const std::vector<FormatRow>& FormatRegistry();
// Blank-padded, case-insensitive FourCC compare.
bool SameFourCC(std::uint32_t a, std::uint32_t b);
const FormatRow* FindFormat(std::uint32_t container);

HRESULT CreateFileFormatInfos(IFileFormatInfos** out);

}  // namespace ve

// The encoders behind the FourCCs of our output formats: the corrections of
// an encode parameter record (Check), the size estimate, and opening an
// FFmpeg encoder from one block of the record.
#pragma once

#include <cstdint>
#include <string>

#include "ff.h"
#include "formats.h"

namespace ve {

// Corrects the record in place: S_OK when nothing changed, S_FALSE when
// something was corrected, E_INVALIDARG for a container we do not offer
// (then nothing is changed).
HRESULT CheckEncodeParams(TEncodeParams& p);

// Bytes the export of `seconds` with these (already checked) parameters
// can reach at most; never below the real size.
std::int64_t EstimateSize(const TEncodeParams& p, double seconds);

// Threads each encoder gets: the machine's processors, at most 8.
int EncoderThreads();

// An opened encoder of one stream. The converter owns one per stream.
struct OpenedEncoder {
    CodecPtr ctx;
    const EncoderRow* row = nullptr;
    std::string error;  // why opening failed
};

// Opens the video encoder of the block for the container (its global-header
// need and codec tag); false with `error` set when FFmpeg refuses.
bool OpenVideoEncoder(const FormatRow& fmt, const TVideoEncodeBlock& v, const AVOutputFormat* muxer,
                      OpenedEncoder& out);
bool OpenAudioEncoder(const FormatRow& fmt, const TAudioEncodeBlock& a, const AVOutputFormat* muxer,
                      OpenedEncoder& out);

// The encoder row of a FourCC within a container's list (nil when the
// container does not offer it).
const EncoderRow* FindEncoder(const std::vector<EncoderRow>& list, std::uint32_t fourcc);

// The exact frame rate the encoder runs at: NTSC-style rates as n*1000/1001.
AVRational RateOf(double fps);

}  // namespace ve

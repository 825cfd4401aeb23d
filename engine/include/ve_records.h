// Records that cross between the program, the media engine and the preview
// filter. Plain structs with explicit pads; every named field and every size
// is pinned below, since both sides read them by byte offset.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
using ve_wchar = wchar_t;
using ve_bitmap_header = BITMAPINFOHEADER;
#else
// Portable builds of the engine core (32-bit only) get the same layouts.
using ve_wchar = char16_t;
struct ve_bitmap_header {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
#endif

static_assert(sizeof(void*) == 4, "the engine records are 32-bit layouts");
static_assert(sizeof(ve_bitmap_header) == 40, "BITMAPINFOHEADER is 40 bytes");

struct IMediaResource;

namespace ve {

// Four characters, the first in the lowest byte.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// A frame rate as the slider's settings carry it: the two 32-bit halves of the double, low
// first.
struct RateHalves {
    std::int32_t low, high;
};
static_assert(sizeof(RateHalves) == sizeof(double));
inline RateHalves HalvesOf(double fps) {
    RateHalves h;
    std::memcpy(&h, &fps, sizeof h);
    return h;
}
inline double RateOf(RateHalves h) {
    double fps;
    std::memcpy(&fps, &h, sizeof fps);
    return fps;
}

inline constexpr std::uint32_t kFourCC_I420 = fourcc('I', '4', '2', '0');
inline constexpr std::uint32_t kFourCC_YV12 = fourcc('Y', 'V', '1', '2');
inline constexpr std::uint32_t kVideoFrameMagic = fourcc('V', 'F', 'R', 'M');
inline constexpr std::uint32_t kAudioFrameMagic = fourcc('A', 'F', 'R', 'M');

// Event id of EngineEvent: a media file of the project being loaded is missing.
inline constexpr std::int32_t kEventMediaMissing = 0x10001;
// LoadFromText status: the text is not a project text we know.
inline constexpr std::int32_t kStatusUnknownProject = 0x10102;
// LoadFromText status: a media record holds values the media layer would not give back
// (outside the limits below, or a fraction not in lowest terms), so it would not save again
// as it was read.
inline constexpr std::int32_t kStatusMediaOutOfLimits = std::int32_t(0x80041103);

// The limits of a media record, one set for the media layer and the project reader.
inline constexpr std::int32_t kMaxMediaFrameSide = 65535;
inline constexpr std::int32_t kMaxMediaSampleRate = 10'000'000;
inline constexpr std::int32_t kMaxMediaChannels = 1024;

// Clip kinds of ClipCreatingArgs and IClip::GetClipType.
inline constexpr std::int32_t kClipVideo = 0;
inline constexpr std::int32_t kClipAudio = 1;
inline constexpr std::int32_t kClipTransition = 2;

// IMediaStream::GetFlags bits.
inline constexpr std::int32_t kStreamSeekable = 1;
inline constexpr std::int32_t kStreamAudio = 2;
inline constexpr std::int32_t kStreamPadded = 4;

// IStreamInfo::GetKind values.
inline constexpr std::int32_t kStreamKindVideo = 1;
inline constexpr std::int32_t kStreamKindAudio = 2;

// IMediaEncParam::SetStreamParams kinds.
inline constexpr std::int32_t kStreamParamsVideo = 2;
inline constexpr std::int32_t kStreamParamsAudio = 3;

// Player and converter notifications.
inline constexpr std::int32_t kPlayerNotifyMessage = 3025;
inline constexpr std::int32_t kPlayerNotifyPosition = 1;
inline constexpr std::int32_t kPlayerNotifyEnd = 2;
inline constexpr std::int32_t kConverterProgress = 0;
inline constexpr std::int32_t kConverterEnd = 1;

}  // namespace ve

struct ClipCreatingArgs {
    std::int32_t Kind;         // +0: 0 video, 1 audio, 2 transition
    IMediaResource* Resource;  // +4
};
static_assert(offsetof(ClipCreatingArgs, Kind) == 0);
static_assert(offsetof(ClipCreatingArgs, Resource) == 4);
static_assert(sizeof(ClipCreatingArgs) == 8);

struct EngineEvent {
    std::int32_t Id;  // +0
    std::uint8_t Pad4[4];
    const ve_wchar* Path;  // +8
    std::int32_t Answer;   // +12, written by the listener
};
static_assert(offsetof(EngineEvent, Id) == 0);
static_assert(offsetof(EngineEvent, Path) == 8);
static_assert(offsetof(EngineEvent, Answer) == 12);
static_assert(sizeof(EngineEvent) == 16);

struct VideoFormat {
    std::int32_t Width;          // +0
    std::int32_t Height;         // +4
    double TimeScale;            // +8, units per second
    std::uint32_t FourCC;        // +16, ours: 'I420'
    std::int32_t AspectX;        // +20, display aspect, 0 when unknown
    std::int32_t AspectY;        // +24
    std::int32_t FrameDuration;  // +28, ours: one frame in time-scale units
};
static_assert(offsetof(VideoFormat, Width) == 0);
static_assert(offsetof(VideoFormat, Height) == 4);
static_assert(offsetof(VideoFormat, TimeScale) == 8);
static_assert(offsetof(VideoFormat, FourCC) == 16);
static_assert(offsetof(VideoFormat, AspectX) == 20);
static_assert(offsetof(VideoFormat, AspectY) == 24);
static_assert(offsetof(VideoFormat, FrameDuration) == 28);
static_assert(sizeof(VideoFormat) == 32);

// Planar 4:2:0 picture; chroma planes are ceil(w/2) x ceil(h/2).
struct VideoFrame {
    double Pts;                // +0, ours: seconds
    double Duration;           // +8, ours: seconds
    const std::uint8_t* Y;     // +16
    const std::uint8_t* U;     // +20
    const std::uint8_t* V;     // +24
    std::int32_t Flags;        // +28, ours
    std::int32_t Width;        // +32
    std::int32_t Height;       // +36
    std::int32_t StrideY;      // +40
    std::int32_t StrideU;      // +44
    std::int32_t StrideV;      // +48
    std::uint32_t Magic;       // +52, ours: 'VFRM'
    std::int64_t Index;        // +56, ours: frame number in the stream
};
static_assert(offsetof(VideoFrame, Pts) == 0);
static_assert(offsetof(VideoFrame, Duration) == 8);
static_assert(offsetof(VideoFrame, Y) == 16);
static_assert(offsetof(VideoFrame, U) == 20);
static_assert(offsetof(VideoFrame, V) == 24);
static_assert(offsetof(VideoFrame, Flags) == 28);
static_assert(offsetof(VideoFrame, Width) == 32);
static_assert(offsetof(VideoFrame, Height) == 36);
static_assert(offsetof(VideoFrame, StrideY) == 40);
static_assert(offsetof(VideoFrame, StrideU) == 44);
static_assert(offsetof(VideoFrame, StrideV) == 48);
static_assert(offsetof(VideoFrame, Magic) == 52);
static_assert(offsetof(VideoFrame, Index) == 56);
static_assert(sizeof(VideoFrame) == 64);

// What an audio stream's ReadFrame answers; entirely our own layout.
struct AudioFrame {
    double Pts;                        // +0, seconds
    double Duration;                   // +8, seconds
    const float* Samples;              // +16, interleaved
    std::int32_t SamplesPerChannel;    // +20
    std::int32_t Channels;             // +24
    std::uint8_t Pad28[4];
    std::int32_t SampleRate;           // +32
    std::uint8_t Pad36[16];
    std::uint32_t Magic;               // +52, 'AFRM'
    std::uint8_t Pad56[8];
};
static_assert(offsetof(AudioFrame, Pts) == 0);
static_assert(offsetof(AudioFrame, Duration) == 8);
static_assert(offsetof(AudioFrame, Samples) == 16);
static_assert(offsetof(AudioFrame, SamplesPerChannel) == 20);
static_assert(offsetof(AudioFrame, Channels) == 24);
static_assert(offsetof(AudioFrame, SampleRate) == 32);
static_assert(offsetof(AudioFrame, Magic) == 52);
static_assert(sizeof(AudioFrame) == 64);

// Out value of IMediaStream::GetTimeRange (ours).
struct StreamTimeRange {
    double Start;  // +0, seconds
    double Stop;   // +8, seconds
};
static_assert(offsetof(StreamTimeRange, Start) == 0);
static_assert(offsetof(StreamTimeRange, Stop) == 8);
static_assert(sizeof(StreamTimeRange) == 16);

// Description of a media file, kept as is in the media-library cache.
struct MediaInfoRecord {
    std::int32_t Kind;  // 0: GetKind and 0x7F
    std::uint8_t Pad4[4];
    ve_wchar FileName[260];     // 8
    ve_wchar DisplayName[260];  // 528
    ve_wchar TypeName[64];      // 1048
    std::int64_t FileSize;      // 1176
    std::int32_t VideoCount;    // 1184
    std::int32_t AudioCount;    // 1188
    std::int32_t DurationMs;    // 1192, low 32 bits
    std::uint8_t Pad1196[4];
    std::int32_t VideoTimeScale;  // 1200
    std::uint8_t Pad1204[4];
    std::int64_t VideoLength;         // 1208
    std::int32_t VideoFrameDuration;  // 1216
    std::int32_t VideoWidth;          // 1220
    std::int32_t VideoHeight;         // 1224
    std::int32_t VideoAspectA;        // 1228
    std::int32_t VideoAspectB;        // 1232
    ve_wchar VideoCodec[128];         // 1236
    std::int32_t VideoBitRate;        // 1492
    std::int32_t AudioTimeScale;      // 1496
    std::uint8_t Pad1500[4];
    std::int64_t AudioLength;          // 1504
    std::int32_t AudioSampleRate;      // 1512
    std::int32_t AudioChannels;        // 1516
    ve_wchar AudioCodec[128];          // 1520
    std::int32_t AudioBitRate;         // 1776
    std::int32_t AudioSampleFormat;    // 1780
    std::int32_t ThumbWidth;           // 1784
    std::int32_t ThumbHeight;          // 1788
    ve_bitmap_header ThumbHeader;      // 1792
    void* ThumbBits;                   // 1832, meaningless in the file
    ve_wchar ThumbnailFile[262];       // 1836
};
static_assert(offsetof(MediaInfoRecord, Kind) == 0);
static_assert(offsetof(MediaInfoRecord, FileName) == 8);
static_assert(offsetof(MediaInfoRecord, DisplayName) == 528);
static_assert(offsetof(MediaInfoRecord, TypeName) == 1048);
static_assert(offsetof(MediaInfoRecord, FileSize) == 1176);
static_assert(offsetof(MediaInfoRecord, VideoCount) == 1184);
static_assert(offsetof(MediaInfoRecord, AudioCount) == 1188);
static_assert(offsetof(MediaInfoRecord, DurationMs) == 1192);
static_assert(offsetof(MediaInfoRecord, VideoTimeScale) == 1200);
static_assert(offsetof(MediaInfoRecord, VideoLength) == 1208);
static_assert(offsetof(MediaInfoRecord, VideoFrameDuration) == 1216);
static_assert(offsetof(MediaInfoRecord, VideoWidth) == 1220);
static_assert(offsetof(MediaInfoRecord, VideoHeight) == 1224);
static_assert(offsetof(MediaInfoRecord, VideoAspectA) == 1228);
static_assert(offsetof(MediaInfoRecord, VideoAspectB) == 1232);
static_assert(offsetof(MediaInfoRecord, VideoCodec) == 1236);
static_assert(offsetof(MediaInfoRecord, VideoBitRate) == 1492);
static_assert(offsetof(MediaInfoRecord, AudioTimeScale) == 1496);
static_assert(offsetof(MediaInfoRecord, AudioLength) == 1504);
static_assert(offsetof(MediaInfoRecord, AudioSampleRate) == 1512);
static_assert(offsetof(MediaInfoRecord, AudioChannels) == 1516);
static_assert(offsetof(MediaInfoRecord, AudioCodec) == 1520);
static_assert(offsetof(MediaInfoRecord, AudioBitRate) == 1776);
static_assert(offsetof(MediaInfoRecord, AudioSampleFormat) == 1780);
static_assert(offsetof(MediaInfoRecord, ThumbWidth) == 1784);
static_assert(offsetof(MediaInfoRecord, ThumbHeight) == 1788);
static_assert(offsetof(MediaInfoRecord, ThumbHeader) == 1792);
static_assert(offsetof(MediaInfoRecord, ThumbBits) == 1832);
static_assert(offsetof(MediaInfoRecord, ThumbnailFile) == 1836);
static_assert(sizeof(MediaInfoRecord) == 2360);

// Video block of the encode parameter record.
struct TVideoEncodeBlock {
    std::uint32_t FourCC;  // 0, codec
    std::int32_t Width;    // 4
    std::int32_t Height;   // 8
    std::uint8_t Pad12[4];
    double FrameRate;              // 16
    std::int32_t Bitrate;          // 24, bits per second
    std::int32_t Reserved28;       // 28
    std::int32_t Reserved32;       // 32
    std::int32_t ResizeStyle;      // 36
    std::int32_t Interpolation;    // 40
    std::uint32_t ImageFourCC;     // 44, intermediate format, 'YV12'
    std::int32_t BitsPerPixel;     // 48, 12
    std::int32_t Formate;          // 52
    std::int32_t Norm;             // 56
    std::int32_t Reserved60;       // 60
    std::int32_t Reserved64;       // 64
    std::uint8_t Rest68[6248 - 68];
};
static_assert(offsetof(TVideoEncodeBlock, FourCC) == 0);
static_assert(offsetof(TVideoEncodeBlock, Width) == 4);
static_assert(offsetof(TVideoEncodeBlock, Height) == 8);
static_assert(offsetof(TVideoEncodeBlock, FrameRate) == 16);
static_assert(offsetof(TVideoEncodeBlock, Bitrate) == 24);
static_assert(offsetof(TVideoEncodeBlock, Reserved28) == 28);
static_assert(offsetof(TVideoEncodeBlock, Reserved32) == 32);
static_assert(offsetof(TVideoEncodeBlock, ResizeStyle) == 36);
static_assert(offsetof(TVideoEncodeBlock, Interpolation) == 40);
static_assert(offsetof(TVideoEncodeBlock, ImageFourCC) == 44);
static_assert(offsetof(TVideoEncodeBlock, BitsPerPixel) == 48);
static_assert(offsetof(TVideoEncodeBlock, Formate) == 52);
static_assert(offsetof(TVideoEncodeBlock, Norm) == 56);
static_assert(offsetof(TVideoEncodeBlock, Reserved60) == 60);
static_assert(offsetof(TVideoEncodeBlock, Reserved64) == 64);
static_assert(sizeof(TVideoEncodeBlock) == 6248);

// Audio block of the encode parameter record.
struct TAudioEncodeBlock {
    std::uint32_t FourCC;         // 0, codec
    std::int32_t SampleRate;      // 4, Hz
    std::int32_t Channels;        // 8
    std::int32_t Bitrate;         // 12, bits per second
    std::int32_t Reserved16;      // 16
    std::int32_t Reserved20;      // 20
    std::int32_t BitsPerSample;   // 24, 16
    std::uint8_t Rest28[6208 - 28];
};
static_assert(offsetof(TAudioEncodeBlock, FourCC) == 0);
static_assert(offsetof(TAudioEncodeBlock, SampleRate) == 4);
static_assert(offsetof(TAudioEncodeBlock, Channels) == 8);
static_assert(offsetof(TAudioEncodeBlock, Bitrate) == 12);
static_assert(offsetof(TAudioEncodeBlock, Reserved16) == 16);
static_assert(offsetof(TAudioEncodeBlock, Reserved20) == 20);
static_assert(offsetof(TAudioEncodeBlock, BitsPerSample) == 24);
static_assert(sizeof(TAudioEncodeBlock) == 6208);

struct TEncodeParams {
    TVideoEncodeBlock Video;          // 0
    TAudioEncodeBlock Audio;          // 6248
    std::uint8_t Pad12456[8];
    std::uint32_t ContainerFourCC;    // 12464
    std::uint8_t Rest12468[16112 - 12468];
};
static_assert(offsetof(TEncodeParams, Video) == 0);
static_assert(offsetof(TEncodeParams, Audio) == 6248);
static_assert(offsetof(TEncodeParams, ContainerFourCC) == 12464);
static_assert(offsetof(TEncodeParams, Video) + offsetof(TVideoEncodeBlock, FrameRate) == 16);
static_assert(offsetof(TEncodeParams, Audio) + offsetof(TAudioEncodeBlock, BitsPerSample) == 6272);
static_assert(sizeof(TEncodeParams) == 16112);

inline constexpr std::int32_t kVideoBlockSize = sizeof(TVideoEncodeBlock);
inline constexpr std::int32_t kAudioBlockSize = sizeof(TAudioEncodeBlock);

// Handed to IMediaEncParam::SetStreamParams: one block of the record.
struct TStreamParamsDesc {
    std::uint32_t FourCC;  // 0, the block's codec
    std::int32_t Size;     // 4, 6248 video, 6208 audio
    const void* Data;      // 8, the caller's own copy of the block
};
static_assert(offsetof(TStreamParamsDesc, FourCC) == 0);
static_assert(offsetof(TStreamParamsDesc, Size) == 4);
static_assert(offsetof(TStreamParamsDesc, Data) == 8);
static_assert(sizeof(TStreamParamsDesc) == 12);

namespace ve {

// Display size of a stored picture: the width follows a wider display aspect
// unless it is already less than 1 % short of it; a taller aspect always sets
// the height. The crop overlay and the engine share this coordinate space.
// Results are rounded to nearest, halves to even.
inline void DisplaySize(std::int32_t width, std::int32_t height, std::int32_t aspectX,
                        std::int32_t aspectY, std::int32_t* outWidth, std::int32_t* outHeight) {
    double w = width, h = height;
    if (aspectX != 0 && aspectY != 0) {
        if (aspectX > aspectY) {
            const double target = double(aspectX) * h / double(aspectY);
            const bool nearlyThere = double(width) < target && double(width) * 101.0 > target * 100.0;
            if (!nearlyThere) w = target;
        } else {
            h = double(aspectY) * w / double(aspectX);
        }
    }
    *outWidth = std::int32_t(std::nearbyint(w));
    *outHeight = std::int32_t(std::nearbyint(h));
}

}  // namespace ve

// What probing a media file finds: plain values, shared by the resource
// objects, the cache record and the decoded streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ve {

// Resource kinds (ours).
inline constexpr int kKindVideo = 1;
inline constexpr int kKindAudio = 2;
inline constexpr int kKindStill = 3;
inline constexpr int kKindTransition = 4;

// A still picture is a fixed 5 s source at 25 frames per second.
inline constexpr int kStillRate = 25;
inline constexpr int kStillFrames = 125;

struct VideoStreamValues {
    int index = -1;               // demuxer stream index
    std::int32_t timeScale = 0;   // units per second
    std::int32_t frameDuration = 0;
    std::int64_t length = 0;      // time-scale units
    std::int32_t width = 0, height = 0;
    std::int32_t aspectA = 0, aspectB = 0;  // display aspect, 0:0 unknown
    std::wstring codec;
    std::int32_t bitRate = 0;
    double seconds = 0;
};

struct AudioStreamValues {
    int index = -1;
    std::int32_t timeScale = 0;   // = sample rate
    std::int64_t length = 0;      // samples
    std::int32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::int32_t sampleFormat = 0;  // bits per sample
    std::wstring codec;
    std::int32_t bitRate = 0;
    double seconds = 0;
};

struct MediaValues {
    int kind = 0;
    std::wstring path;
    std::wstring displayName;
    std::wstring typeName;
    std::int64_t fileSize = 0;
    std::int64_t durationMs = 0;
    std::vector<VideoStreamValues> video;  // the best stream first
    std::vector<AudioStreamValues> audio;
    bool still = false;
};

// Probes path; false when it is not media we can decode.
bool ProbeMedia(const std::wstring& path, MediaValues& out);

// File name without folder and extension.
std::wstring DisplayNameOf(const std::wstring& path);

}  // namespace ve

// Stored settings of video and audio clips, with the values each accepts.
// Rendering reads them; the editing service only stores, checks and saves.
#pragma once

#include <cstdint>

namespace ve::edit {

struct VideoSettings {
    std::int32_t resize = 4;  // 0 stretch, 1 native, 2 fill, 3 fit width, 4 fit whole, 5 fit height
    std::int32_t effect = 0;  // 0 none, 1 grey, 2 sepia, 4 negative, 32 emboss
    std::int32_t brightness = 0, contrast = 0, saturation = 0;  // -100..100
    std::int32_t interlacing = 0;  // 0 none, 1 blend, 2 top, 3 bottom, 4 yadif
    std::int32_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;  // right 0: no crop
    std::int32_t flip = 0;      // bit 0 horizontal, bit 1 vertical
    std::int32_t rotation = 0;  // 0, 90, 270 counter-clockwise
    bool operator==(const VideoSettings&) const = default;
};

struct AudioSettings {
    std::int32_t volume = 100;  // 0..400, gain volume/100
    std::int32_t fadeIn = 0, fadeOut = 0;  // ms
    bool operator==(const AudioSettings&) const = default;
};

inline constexpr std::int32_t kMaxCropCoord = 65535;
inline constexpr std::int32_t kMaxFadeMs = 86'400'000;
inline constexpr std::int32_t kMaxVolume = 400;

inline bool ValidResize(std::int32_t v) { return v >= 0 && v <= 5; }
inline bool ValidEffect(std::int32_t v) { return v == 0 || v == 1 || v == 2 || v == 4 || v == 32; }
inline bool ValidColour(std::int32_t v) { return v >= -100 && v <= 100; }
inline bool ValidInterlacing(std::int32_t v) { return v >= 0 && v <= 4; }
inline bool ValidFlip(std::int32_t v) { return v >= 0 && v <= 3; }
inline bool ValidRotation(std::int32_t v) { return v == 0 || v == 90 || v == 270; }
inline bool ValidVolume(std::int32_t v) { return v >= 0 && v <= kMaxVolume; }
inline bool ValidFade(std::int32_t v) { return v >= 0 && v <= kMaxFadeMs; }
// Right 0 (with bottom 0) is "no crop"; otherwise a non-empty rectangle.
inline bool ValidCrop(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    auto in = [](std::int32_t v) { return v >= 0 && v <= kMaxCropCoord; };
    if (!in(l) || !in(t) || !in(r) || !in(b)) return false;
    if (r == 0) return b == 0;
    return r > l && b > t;
}

inline bool ValidVideoSettings(const VideoSettings& s) {
    return ValidResize(s.resize) && ValidEffect(s.effect) && ValidColour(s.brightness) &&
           ValidColour(s.contrast) && ValidColour(s.saturation) && ValidInterlacing(s.interlacing) &&
           ValidCrop(s.cropLeft, s.cropTop, s.cropRight, s.cropBottom) && ValidFlip(s.flip) &&
           ValidRotation(s.rotation);
}
inline bool ValidAudioSettings(const AudioSettings& s) {
    return ValidVolume(s.volume) && ValidFade(s.fadeIn) && ValidFade(s.fadeOut);
}

}  // namespace ve::edit

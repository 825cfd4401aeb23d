// Clip and stand-in thumbnails: 32 bpp BI_RGB, bottom-up, biSizeImage = w*h*4,
// alpha 255, owned by the object that answers them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace ve::edit {

inline bool ValidThumbnailSize(std::int32_t w, std::int32_t h) { return w >= 1 && h >= 1 && w <= 1024 && h <= 1024; }

// The size a clip or stand-in was last asked to draw its thumbnail at, 80 x 60 until then.
struct ThumbnailSize {
    std::int32_t w = 80, h = 60;
    // SetThumbnailSize under the owner's lock; a size out of range is refused and changes nothing.
    HRESULT Set(std::mutex& mu, std::int32_t width, std::int32_t height) {
        if (!ValidThumbnailSize(width, height)) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mu);
        w = width;
        h = height;
        return S_OK;
    }
};

// GetThumbnail's outputs: both are needed, and both are nil until a picture is made.
inline HRESULT ClearThumbnailOut(BITMAPINFOHEADER** header, void** bits) {
    if (!header || !bits) return E_POINTER;
    *header = nullptr;
    *bits = nullptr;
    return S_OK;
}

// The header of a w x h thumbnail as the comment above has it (the engine's thumbnails too).
BITMAPINFOHEADER ThumbnailHeader(std::int32_t w, std::int32_t h);

class Thumbnail {
public:
    Thumbnail() = default;
    Thumbnail(const Thumbnail&) = delete;
    Thumbnail& operator=(const Thumbnail&) = delete;
    Thumbnail(Thumbnail&&) = default;
    Thumbnail& operator=(Thumbnail&&) = default;

    void MakeBlack(std::int32_t w, std::int32_t h);
    // Copies a picture of 24 or 32 bpp (either row order, rows padded to 4
    // bytes) into w x h, scaled to the nearest pixel. false when the source
    // header is not one we read.
    bool CopyFrom(const BITMAPINFOHEADER* src, const void* bits, std::int32_t w, std::int32_t h);
    // Copies I420 planes into w x h, the picture fitted with black bars to the
    // given display size (0 takes the plane size).
    void FromI420(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::int32_t strideY,
                  std::int32_t strideU, std::int32_t strideV, std::int32_t srcW, std::int32_t srcH,
                  std::int32_t dispW, std::int32_t dispH, std::int32_t w, std::int32_t h);

    BITMAPINFOHEADER* Header() { return &header_; }
    void* Bits() { return bits_.data(); }

private:
    void Reset(std::int32_t w, std::int32_t h);

    BITMAPINFOHEADER header_{};
    std::vector<std::uint8_t> bits_;
};

}  // namespace ve::edit

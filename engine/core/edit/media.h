// What the editing service knows of a clip's source: the description it
// stores in the project text, read through the public resource slots only;
// stand-in resources for files that are missing at load; and the resource
// library used to reopen files and find transitions.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "edit_com.h"

namespace ve::edit {

// One "media" line of the project text.
struct MediaDesc {
    std::int32_t kind = 0;        // the resource's kind byte: 1 video, 2 audio, 3 still
    std::int64_t dur = 0;         // ms
    std::int64_t size = 0;        // bytes
    std::int32_t width = 0, height = 0;
    std::int32_t fpsNum = 0, fpsDen = 1;
    std::int32_t darX = 0, darY = 0;
    std::int32_t rate = 0, channels = 0;
    std::wstring name, path;

    bool HasVideo() const { return width > 0 && height > 0; }
    bool HasAudio() const { return rate > 0 && channels > 0; }
    bool operator==(const MediaDesc&) const = default;
};

// Whether the record is one DescribeResource can give: inside the media limits, fractions
// in lowest terms, no frame rate or aspect without a picture.
bool IsKeptMediaDesc(const MediaDesc& d);

// Reads the description of a media resource through its public slots.
// Missing streams give zeros; fractions come reduced.
bool DescribeResource(IMediaResource* res, MediaDesc& out);

// The key of a transition resource (its transition text); empty when none.
std::wstring TransitionKey(IMediaResource* res);

// A resource that answers from a stored description: used for the clips of a
// file that is missing (or cannot be opened) when a project is loaded, so the
// clips stay and save again unchanged. Its thumbnail is black.
ComPtr<IAVResource> MakeOfflineResource(const MediaDesc& desc);

// A transition whose key the library does not know (or no library).
ComPtr<ITransitionResource> MakeOfflineTransition(const std::wstring& key, std::int64_t defaultMs);

// Access to the resource library (Tessary). The factory may be set by the
// host; by default Tessary.dll is loaded from the folder of this module.
using ResourceLibraryFactory = HRESULT (*)(ITessary** library);
void SetResourceLibraryFactory(ResourceLibraryFactory factory);

class ResourceLibrary {
public:
    // The library, created on first use; nil when it is not available.
    ComPtr<ITessary> Get();
    // The transition of the given key, nil when unknown.
    ComPtr<ITransitionResource> FindTransition(const std::wstring& key);

private:
    std::mutex mu_;
    bool tried_ = false;
    ComPtr<ITessary> lib_;
    bool transLoaded_ = false;
    std::vector<std::pair<std::wstring, ComPtr<ITransitionResource>>> trans_;
};

// Frames are milliseconds on every track and clip.
inline constexpr std::int32_t kTimelineRate = 1000;
// Upper bound of positions and points (about three years), keeping sums far
// from overflow.
inline constexpr std::int64_t kMaxFrames = 100'000'000'000LL;
// Transition lengths.
inline constexpr std::int64_t kMaxTransitionFrames = 3'600'000;
inline constexpr std::int64_t kDefaultTransitionFrames = 1000;

}  // namespace ve::edit

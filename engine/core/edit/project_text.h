// The project text: a plain-data picture of a program and its canonical,
// deterministic text form. Writing sorts and numbers; parsing checks every
// line, key and value before anything is used.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media.h"
#include "settings.h"

namespace ve::edit {

inline constexpr int kProjectVersion = 1;

enum class ClipKind : std::int32_t { Video = 0, Audio = 1, Transition = 2 };

// What a clip holds besides its kind, source and place: the clip in the program and
// in the project text alike.
struct ClipValues {
    std::int64_t in = 0, out = 1;
    std::map<std::wstring, std::int32_t> props;
    VideoSettings video;
    AudioSettings audio;
    std::wstring transition;  // the transition's key
};

struct ClipDoc : ClipValues {
    ClipKind kind = ClipKind::Video;
    int media = -1;  // index into ProjectDoc::media; -1 for a transition
    std::int64_t pos = 0;
};

// Track 0 video, 1 and 2 audio.
struct ProjectDoc {
    std::vector<MediaDesc> media;
    std::vector<ClipDoc> tracks[3];
};

// Canonical text: CR LF between lines, none at the end. Media entries equal
// in every field are written once; the order of clips and media in the
// document does not matter.
std::wstring WriteProject(const ProjectDoc& doc);

// S_OK, kStatusUnknownProject (first line not a header of a version we read),
// E_FAIL (anything wrong after it) or kStatusMediaOutOfLimits (a well-formed text
// whose media record the media layer would not give back). doc is only filled on S_OK.
HRESULT ParseProject(const wchar_t* text, ProjectDoc& doc);

// The quoting of strings in the text (exposed for tests).
std::wstring QuoteText(const std::wstring& s);

}  // namespace ve::edit

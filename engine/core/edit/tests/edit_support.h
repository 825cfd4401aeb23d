// Small helpers shared by the editing service tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "media.h"
#include "model.h"
#include "project_text.h"
#include "ve_edit.h"

namespace edit_test {

using namespace ve::edit;
using ve::kClipAudio;
using ve::kClipTransition;
using ve::kClipVideo;

// The values number the three rows from the top. TrackOf relies on audio row n being entry n - 1
// of the audio list, so the order can't change alone.
enum Row { kVideoRow = 0, kAudioRow1 = 1, kAudioRow2 = 2 };

inline std::string Narrow(const std::wstring& w) {
    std::string s;
    // A carriage return shows as '|' and a line feed stays, so "end\r\n" prints as "end|" and a
    // new line. Other characters outside printable ASCII become '?'.
    for (wchar_t c : w) s += (c >= 0x20 && c < 0x7F) || c == L'\n' ? char(c) : (c == L'\r' ? '|' : '?');
    return s;
}

inline ComPtr<ICorvane> NewService() {
    ICorvane* s = nullptr;
    EXPECT_EQ(ve_edit_CreateService(&s), S_OK);
    return ComPtr<ICorvane>::Adopt(s);
}

inline ComPtr<IProgram> NewProgram(ICorvane* svc) {
    char buffer[512] = {};
    IProgram* p = nullptr;
    EXPECT_EQ(svc->CreateProgram(buffer, &p), S_OK);
    return ComPtr<IProgram>::Adopt(p);
}

inline ComPtr<ITrack> TrackOf(IProgram* p, int row) {
    ComPtr<ITrackList> list;
    EXPECT_EQ(row == kVideoRow ? p->GetVideoTracks(list.put()) : p->GetAudioTracks(list.put()), S_OK);
    ComPtr<IUnknown> u;
    // The video list has one entry, index 0. Audio rows count from 1 and list entries from 0, so
    // kAudioRow2 asks for entry 1.
    EXPECT_EQ(list->GetTrack(row == kVideoRow ? 0 : row - 1, u.put()), S_OK);
    return u.As<ITrack>();
}

inline std::wstring Save(IProgram* p) {
    auto ser = ComPtr<IProgram>(p).As<IProgramSerializer>();
    BSTR b = nullptr;
    EXPECT_EQ(ser->SaveToText(&b), S_OK);
    return TakeBstr(b);
}

inline HRESULT Load(IProgram* p, const std::wstring& text) {
    auto ser = ComPtr<IProgram>(p).As<IProgramSerializer>();
    return ser->LoadFromText(text.c_str());
}

// Kind 1 covers a file with video, with or without sound; kind 2 is sound alone. Fields of an
// absent stream keep their defaults, which is how the tests get a file that can't give a video or
// an audio clip.
inline MediaDesc Desc(const std::wstring& name, std::int64_t dur, bool video = true, bool audio = true) {
    MediaDesc d;
    d.kind = video ? 1 : 2;
    d.dur = dur;
    d.size = 1000 + dur;
    if (video) {
        d.width = 320;
        d.height = 240;
        d.fpsNum = 25;
        d.fpsDen = 1;
        d.darX = 4;
        d.darY = 3;
    }
    if (audio) {
        d.rate = 48000;
        d.channels = 2;
    }
    d.name = name;
    d.path = L"Z:\\nowhere\\reelwright-test\\" + name + L".avi";
    return d;
}

// Checks the result against the expected code and returns an empty pointer when no clip was made,
// so refusals can be tested through the same helper. The local res keeps the resource referenced
// during the call, since args holds a bare pointer.
inline ComPtr<IClip> NewClip(ICorvane* svc, std::int32_t kind, IUnknown* resource, HRESULT expect = S_OK) {
    ClipCreatingArgs args{};
    args.Kind = kind;
    ComPtr<IUnknown> r(resource);
    auto res = r.As<IMediaResource>();
    args.Resource = res.get();
    IClip* c = nullptr;
    EXPECT_EQ(svc->CreateClip(&args, &c), expect);
    return ComPtr<IClip>::Adopt(c);
}

inline std::int64_t Pos(ITrack* t, IClip* c) {
    std::int64_t v = -1;
    EXPECT_EQ(t->GetClipPosition(c, &v), S_OK);
    return v;
}

// Returns the position the track really used, which can differ from the one asked: -500 gives 0.
inline std::int64_t Insert(ITrack* t, IClip* c, std::int64_t at) {
    std::int64_t actual = -1;
    EXPECT_EQ(t->InsertClip(c, at, &actual), S_OK);
    return actual;
}

// The result code is not checked here; a call that writes nothing shows as -1, which no test
// expects as a point.
inline std::int64_t InPoint(IClip* c) {
    std::int64_t v = -1;
    c->GetInPoint(&v);
    return v;
}
inline std::int64_t OutPoint(IClip* c) {
    std::int64_t v = -1;
    c->GetOutPoint(&v);
    return v;
}

inline ComPtr<IVideoClipProcessor> VideoProc(IClip* c) { return ComPtr<IClip>(c).As<IVideoClipProcessor>(); }
inline ComPtr<IAudioClipProcessor> AudioProc(IClip* c) { return ComPtr<IClip>(c).As<IAudioClipProcessor>(); }

// Makes services without a resource library while alive.
struct NoLibrary {
    static HRESULT None(ITessary** out) {
        *out = nullptr;
        return E_FAIL;
    }
    // The factory is set for as long as the object lives and reset to null afterwards. Declared
    // ahead of the service in a test, it is also destroyed after it.
    NoLibrary() { ve_edit_SetResourceLibraryFactory(&None); }
    ~NoLibrary() { ve_edit_SetResourceLibraryFactory(nullptr); }
};

}  // namespace edit_test

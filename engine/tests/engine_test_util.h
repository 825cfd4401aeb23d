// Helpers of the engine tests: fixture paths, ffprobe's answers, the frame
// pattern, BSTR texts.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "rw_com_ref.h"
#include "rw_fixture_env.h"
#include "ve_entry.h"

namespace vet {

using rwtest::WinePathIn;

// Windows path of a fixture.
inline std::wstring Fixture(const std::wstring& name) { return WinePathIn(L"VE_FIXTURES", name); }

inline bool HaveFixtures() { return _wgetenv(L"VE_FIXTURES") != nullptr; }

// ffprobe's answers about a fixture: key=value lines.
inline std::map<std::string, std::string> Oracle(const std::wstring& name) {
    std::map<std::string, std::string> m;
    FILE* f = _wfopen((Fixture(name) + L".probe").c_str(), L"rb");
    if (!f) return m;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const auto eq = s.find('=');
        if (eq != std::string::npos) m[s.substr(0, eq)] = s.substr(eq + 1);
    }
    std::fclose(f);
    return m;
}

inline double Num(const std::map<std::string, std::string>& m, const std::string& key, double dflt = 0) {
    auto it = m.find(key);
    return it == m.end() ? dflt : std::atof(it->second.c_str());
}

// "a/b" of ffprobe as two integers.
inline void Ratio(const std::map<std::string, std::string>& m, const std::string& key, int& a, int& b) {
    a = b = 0;
    auto it = m.find(key);
    if (it != m.end()) std::sscanf(it->second.c_str(), "%d/%d", &a, &b);
}

// The number a fixture frame shows: 16 blocks of 80x60 on a 320x240 picture.
inline int PatternOfPlane(const std::uint8_t* y, int stride, int width, int height) {
    const int bw = width / 4, bh = height / 4;
    int n = 0;
    for (int b = 0; b < 16; ++b) {
        const int x0 = (b % 4) * bw + bw / 4, y0 = (b / 4) * bh + bh / 4;
        long sum = 0, cnt = 0;
        for (int r = y0; r < y0 + bh / 2; ++r)
            for (int c = x0; c < x0 + bw / 2; ++c) {
                sum += y[std::ptrdiff_t(r) * stride + c];
                ++cnt;
            }
        if (cnt && sum / cnt > 128) n |= 1 << b;
    }
    return n;
}

inline int PatternOf(const VideoFrame* f) { return PatternOfPlane(f->Y, f->StrideY, f->Width, f->Height); }

// The same read from a bottom-up 32-bit thumbnail region (x, y from the top).
inline int PatternOfThumb(const BITMAPINFOHEADER* h, const void* bits, int x, int y, int w, int hh) {
    const auto* px = static_cast<const std::uint32_t*>(bits);
    const int bw = w / 4, bh = hh / 4;
    int n = 0;
    for (int b = 0; b < 16; ++b) {
        const int cx = x + (b % 4) * bw + bw / 2, cy = y + (b / 4) * bh + bh / 2;
        const std::uint32_t p = px[std::size_t(h->biHeight - 1 - cy) * h->biWidth + cx];
        const int lum = (int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255)) / 3;
        if (lum > 128) n |= 1 << b;
    }
    return n;
}

inline std::wstring Take(BSTR b) {
    std::wstring s = b ? std::wstring(b, SysStringLen(b)) : std::wstring();
    SysFreeString(b);
    return s;
}

template <class T>
using Ref = TComRef<T>;

// The program's track of a timeline row (0 the video track, 1.. the audio tracks); the
// caller releases it.
inline ITrack* TrackAt(IProgram* prog, int row) {
    Ref<ITrackList> list;
    EXPECT_EQ(row == 0 ? prog->GetVideoTracks(list.put()) : prog->GetAudioTracks(list.put()), S_OK);
    Ref<IUnknown> u;
    EXPECT_EQ(list->GetTrack(row == 0 ? 0 : row - 1, u.put()), S_OK);
    ITrack* t = nullptr;
    u->QueryInterface(ve::iid_of<ITrack>(), reinterpret_cast<void**>(&t));
    return t;
}

}  // namespace vet

// The media library of the engine through its public entry (Tessary.dll):
// probing against ffprobe, failures, cached records, thumbnails, decoded
// streams with exact seeking, and the transition library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_test_util.h"
#include "rw_thumbnail.h"

using namespace vet;

namespace {

// Drives the engine through its exported functions and COM interfaces, mostly on real media files.
// The Engine fixture creates one library object per test; Open turns a fixture name into a
// resource, and MakeStreams turns a resource into video and audio streams. Expected values come
// from ffprobe's saved answers, from the frame number painted into each picture, or from a known
// audio ramp. FillRecord and Read take a resource apart, so that one rebuilt from a cached record
// can be compared with its source. Tests of the format list and object creation stand at the end
// and need no fixtures.
struct FixtureCase {
    const wchar_t* name;
    int kind;        // 1 video, 2 audio, 3 still
    bool video, audio;
};

// The flags say whether a stream of that sort must be present, and present means exactly one. The
// last name has characters outside ASCII, so paths have to survive as wide text all the way to the
// file. The record round trip walks this table too, so a new row is tested there as well.
const FixtureCase kMedia[] = {
    {L"mpeg4_bframes.avi", 1, true, true}, {L"h264_aac.mp4", 1, true, true},
    {L"anamorphic.mp4", 1, true, false},   {L"mjpeg_pcm.avi", 1, true, true},
    {L"vp8_vorbis.webm", 1, true, true},   {L"mpeg2.mpg", 1, true, true},
    {L"h264_ac3.mkv", 1, true, true},      {L"ramp.wav", 2, false, true},
    {L"tone.mp3", 2, false, true},         {L"still.png", 3, true, false},
    {L"still.jpg", 3, true, false},        {L"noise.avi", 1, true, false},
    {L"\u00DCberraschung_\u65E5\u672C\u8A9E.mp4", 1, true, true},
};

// Video fixtures whose frames carry the pattern.
const wchar_t* const kPatterned[] = {L"mpeg4_bframes.avi", L"h264_aac.mp4", L"anamorphic.mp4",
                                     L"mjpeg_pcm.avi",     L"vp8_vorbis.webm", L"mpeg2.mpg",
                                     L"h264_ac3.mkv"};

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function only, leaving lib null; a derived SetUp has to
        // check for it before going on.
        if (!HaveFixtures()) GTEST_SKIP() << "no fixtures (run through the fixture wrapper)";
        ASSERT_EQ(CreateResourceInstance(lib.put()), S_OK);
        ASSERT_TRUE(lib);
    }
    HRESULT Open(const std::wstring& name, Ref<IAVResource>& res) {
        return lib->OpenFile(Fixture(name).c_str(), res.put());
    }
    Ref<ITessary> lib;
};

// Takes the getter as a member pointer, so one helper serves every text of a resource. Take frees
// the BSTR and turns a null one into an empty string.
std::wstring Text(IMediaResource* r, HRESULT (VE_CALL IMediaResource::*get)(BSTR*)) {
    BSTR b = nullptr;
    EXPECT_EQ((r->*get)(&b), S_OK);
    return Take(b);
}

// ---------------------------------------------------------------- probing

class ProbeTable : public Engine, public ::testing::WithParamInterface<FixtureCase> {};

// Compares each getter with ffprobe's saved answers, and collects the longest stream on the way
// for the duration check at the end.
TEST_P(ProbeTable, AgreesWithFfprobe) {
    const FixtureCase& c = GetParam();
    auto o = Oracle(c.name);
    // Oracle gives an empty map when the .probe file cannot be opened. Num would then answer 0 for
    // each key, and the failures below would point at the engine instead of the missing file.
    ASSERT_FALSE(o.empty()) << "no oracle";
    Ref<IAVResource> r;
    ASSERT_EQ(Open(c.name, r), S_OK);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetKind(), c.kind);
    // The file name is the full path that was opened; only the display name is shortened.
    EXPECT_EQ(Text(r.p, &IMediaResource::GetFileName), Fixture(c.name));
    std::wstring display = c.name;
    // Cuts at the last dot, the same rule the display name follows.
    display.resize(display.rfind(L'.'));
    EXPECT_EQ(Text(r.p, &IMediaResource::GetDisplayName), display);
    EXPECT_FALSE(Text(r.p, &IMediaResource::GetTypeName).empty());
    std::int64_t size = 0;
    ASSERT_EQ(r->GetFileSize(&size), S_OK);
    EXPECT_EQ(size, std::int64_t(Num(o, "format.size")));

    // Starting from -1 exposes a getter that returns S_OK without writing its result.
    std::int32_t nv = -1, na = -1;
    ASSERT_EQ(r->GetVideoCount(&nv), S_OK);
    ASSERT_EQ(r->GetAudioCount(&na), S_OK);
    EXPECT_EQ(nv, c.video ? 1 : 0);
    EXPECT_EQ(na, c.audio ? 1 : 0);
    // The counts are checked twice: the lines above hold the engine to the table, these two hold
    // it to ffprobe, so a wrong table row shows as well.
    EXPECT_EQ(nv, int(Num(o, "video.count")));
    EXPECT_EQ(na, int(Num(o, "audio.count")));

    double longest = 0;
    if (c.video) {
        Ref<IVideoInfo> v;
        ASSERT_EQ(r->GetVideoInfo(0, v.put()), S_OK);
        std::int32_t w = 0, h = 0, scale = 0, fd = 0;
        std::int64_t len = 0;
        ASSERT_EQ(v->GetFrameSize(&w, &h), S_OK);
        EXPECT_EQ(w, int(Num(o, "video0.width")));
        EXPECT_EQ(h, int(Num(o, "video0.height")));
        ASSERT_EQ(v->GetTimeScale(&scale), S_OK);
        ASSERT_EQ(v->GetFrameDuration(&fd), S_OK);
        ASSERT_EQ(v->GetLength(&len), S_OK);
        BSTR codec = nullptr;
        ASSERT_EQ(v->GetCodecName(&codec), S_OK);
        EXPECT_FALSE(Take(codec).empty());
        if (c.kind == 3) {
            // Stills get a fixed timing, not ffprobe's: 125 / 25 = 5 s.
            EXPECT_EQ(scale, 25);
            EXPECT_EQ(fd, 1);
            EXPECT_EQ(len, 125);  // a still is a 5 s source
            longest = 5.0;
        } else {
            int num = 0, den = 0;
            Ratio(o, "video0.avg_frame_rate", num, den);
            // The rate is kept as an exact ratio, not rounded: 30000/1001 has to give a scale of
            // 30000 and a frame duration of 1001.
            EXPECT_EQ(scale, num);
            EXPECT_EQ(fd, den);
            // The container's duration stands in when the stream has none of its own. Length is
            // counted in time-scale units, not frames, so dividing by scale alone gives seconds,
            // and fd / scale is the length of one frame.
            const double dur = Num(o, "video0.duration", Num(o, "format.duration"));
            // Within one frame of ffprobe's duration.
            EXPECT_NEAR(double(len) / scale, dur, double(fd) / scale + 1e-6);
            longest = dur;
        }
        std::int32_t a = -1, b = -1;
        ASSERT_EQ(v->GetAspect(&a, &b), S_OK);
        int da = 0, db = 0;
        auto it = o.find("video0.display_aspect_ratio");
        // ffprobe writes this ratio with a colon, so Ratio, which expects a slash, cannot read it.
        // The comparison is left out when the key is missing or its first number is not positive.
        if (it != o.end() && std::sscanf(it->second.c_str(), "%d:%d", &da, &db) == 2 && da > 0) {
            EXPECT_EQ(a, da);
            EXPECT_EQ(b, db);
        }
        // Index 1 is one past the only stream. After the refusal v is empty, so nothing below may
        // use it.
        EXPECT_EQ(r->GetVideoInfo(1, v.put()), E_INVALIDARG);
        EXPECT_EQ(v.p, nullptr);
    }
    if (c.audio) {
        Ref<IAudioInfo> a;
        ASSERT_EQ(r->GetAudioInfo(0, a.put()), S_OK);
        std::int32_t rate = 0, ch = 0, scale = 0;
        std::int64_t len = 0;
        ASSERT_EQ(a->GetSampleRate(&rate), S_OK);
        ASSERT_EQ(a->GetChannels(&ch), S_OK);
        ASSERT_EQ(a->GetTimeScale(&scale), S_OK);
        ASSERT_EQ(a->GetLength(&len), S_OK);
        EXPECT_EQ(rate, int(Num(o, "audio0.sample_rate")));
        EXPECT_EQ(ch, int(Num(o, "audio0.channels")));
        // With the sample rate as time scale, the audio length is a count of samples per channel.
        EXPECT_EQ(scale, rate);
        const double dur = Num(o, "audio0.duration", Num(o, "format.duration"));
        EXPECT_NEAR(double(len) / rate, dur, 0.05);  // one audio frame or packet
        longest = std::max(longest, dur);
    }
    std::int64_t ms = 0;
    ASSERT_EQ(r->GetDuration(&ms), S_OK);
    // The resource lasts as long as its longest stream. The tolerance of 41 ms is just over one
    // frame at 25 fps, which is 40 ms.
    EXPECT_NEAR(double(ms), longest * 1000.0, 41.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProbeTable, ::testing::ValuesIn(kMedia));

TEST_F(Engine, BadFilesFailCleanly) {
    const wchar_t* const bad[] = {L"empty.avi", L"garbage.mp4", L"project.avi", L"truncated.mp4",
                                  L"no such file.mp4"};
    for (const wchar_t* name : bad) {
        // A raw pointer is used because a Ref would call Release on the made-up address 1. A
        // failed open has to replace it with null, or a caller that looks only at the pointer
        // would use it.
        IAVResource* raw = reinterpret_cast<IAVResource*>(std::uintptr_t(1));  // must be cleared
        EXPECT_LT(lib->OpenFile(Fixture(name).c_str(), &raw), 0) << "opened fixture " << (&name - bad);
        EXPECT_EQ(raw, nullptr);
    }
    IAVResource* raw = nullptr;
    // A null path and an empty one give different codes. The last call names a file that does
    // open, so only the null output pointer can be the reason for the refusal.
    EXPECT_EQ(lib->OpenFile(nullptr, &raw), E_POINTER);
    EXPECT_EQ(lib->OpenFile(L"", &raw), E_INVALIDARG);
    EXPECT_EQ(lib->OpenFile(Fixture(L"h264_aac.mp4").c_str(), nullptr), E_POINTER);
}

TEST_F(Engine, DisplayNameCanChange) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"h264_aac.mp4", r), S_OK);
    EXPECT_EQ(r->SetDisplayName(L"beach day"), S_OK);
    EXPECT_EQ(Text(r.p, &IMediaResource::GetDisplayName), L"beach day");
    // A refused name must leave the earlier one in place, as the next line checks.
    EXPECT_EQ(r->SetDisplayName(nullptr), E_POINTER);
    EXPECT_EQ(Text(r.p, &IMediaResource::GetDisplayName), L"beach day");
}

// ---------------------------------------------------------------- thumbnails

TEST_F(Engine, ThumbnailShowsTheFrameAtMinOneSecondOrTenPercent) {
    // Each video here is shorter than 10 s, so a tenth of its length is the smaller of the two
    // times. The frame number is rounded down: 0.3 s * 25 = 7.5 falls inside frame 7.
    struct Case {
        const wchar_t* name;
        int frame;  // min(1 s, 10 %) of the stream, as a frame number
    };
    const Case cases[] = {{L"mpeg4_bframes.avi", 10},   // 4 s at 25: 0.4 s
                          {L"h264_aac.mp4", 9},         // 3.003 s at 29.97: 0.3003 s is frame 9
                          {L"mjpeg_pcm.avi", 5},        // 2 s at 25
                          {L"vp8_vorbis.webm", 7},      // 3 s at 25: 0.3 s
                          {L"h264_ac3.mkv", 5},
                          {L"still.png", 5},            // the picture shows 5
                          {L"still.jpg", 9}};
    for (const Case& c : cases) {
        Ref<IAVResource> r;
        ASSERT_EQ(Open(c.name, r), S_OK);
        // The size is set before the thumbnail is asked for, so the block positions in
        // PatternOfThumb match the picture: 20 x 15 pixels per block at 80 x 60.
        ASSERT_EQ(r->SetThumbnailSize(80, 60), S_OK);
        BITMAPINFOHEADER* h = nullptr;
        void* bits = nullptr;
        ASSERT_EQ(r->GetThumbnail(&h, &bits), S_OK);
        ExpectThumbnailFormat(h, bits, 80, 60);
        EXPECT_EQ(PatternOfThumb(h, bits, 0, 0, 80, 60), c.frame);
    }
}

TEST_F(Engine, ThumbnailKeepsDisplayAspectWithBlackBars) {
    // 320x240 stored with 4:3 pixels shows 16:9: an 80x45 picture with bars above and below.
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"anamorphic.mp4", r), S_OK);
    ASSERT_EQ(r->SetThumbnailSize(80, 60), S_OK);
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(r->GetThumbnail(&h, &bits), S_OK);
    ExpectThumbnailFormat(h, bits, 80, 60);
    const auto* px = static_cast<const std::uint32_t*>(bits);
    // Rows are stored bottom-up, so row 0 from the top is stored row 59. The mask drops the top
    // byte, which is not part of the colour.
    auto at = [&](int x, int yTop) { return px[std::size_t(59 - yTop) * 80 + x] & 0xFFFFFF; };
    // The bars share 60 - 45 = 15 rows, 7.5 each. With the picture in rows 7 to 51, rows 0 and 6
    // are the edges of the upper bar, and rows 53 and 59 lie in the lower one.
    for (int x = 0; x < 80; ++x) {
        EXPECT_EQ(at(x, 0), 0u);
        EXPECT_EQ(at(x, 6), 0u);
        EXPECT_EQ(at(x, 53), 0u);
        EXPECT_EQ(at(x, 59), 0u);
    }
    // 2 s at 25 fps: the frame at 0.2 s is frame 5, inside the 80x45 band from row 7.
    EXPECT_EQ(PatternOfThumb(h, bits, 0, 7, 80, 45), 5);
}

TEST_F(Engine, ThumbnailSizeChangesAndBadSizesAreRefused) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"mpeg4_bframes.avi", r), S_OK);
    EXPECT_EQ(r->SetThumbnailSize(0, 60), E_INVALIDARG);
    EXPECT_EQ(r->SetThumbnailSize(80, -1), E_INVALIDARG);
    // A valid size must still work after two refused ones, and the picture has to be made at this
    // size: a block is now 40 x 30 pixels and still reads as frame 10.
    ASSERT_EQ(r->SetThumbnailSize(160, 120), S_OK);
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(r->GetThumbnail(&h, &bits), S_OK);
    ExpectThumbnailFormat(h, bits, 160, 120);
    EXPECT_EQ(PatternOfThumb(h, bits, 0, 0, 160, 120), 10);
    // bits still holds the pointer from the successful call above, so this shows that a refused
    // call clears the other output.
    EXPECT_EQ(r->GetThumbnail(nullptr, &bits), E_POINTER);
    EXPECT_EQ(bits, nullptr);
}

TEST_F(Engine, AudioThumbnailIsAWaveform) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"tone.mp3", r), S_OK);
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(r->GetThumbnail(&h, &bits), S_OK);  // 80 x 60 unless told
    ExpectThumbnailFormat(h, bits, 80, 60);
    const auto* px = static_cast<const std::uint32_t*>(bits);
    // The steady tone fills a band around the middle row but not the top row.
    int middle = 0, top = 0;
    // px[0], the bottom left corner, is taken as the background colour. Storage is bottom-up, so
    // row 59 is the top of the picture, and row 30 is next to the middle whichever way it is
    // counted.
    for (int x = 0; x < 80; ++x) {
        middle += px[std::size_t(30) * 80 + x] != px[0];
        top += px[std::size_t(59) * 80 + x] != px[0];
    }
    // At least 61 of the 80 columns must differ from the background, which leaves room for a few
    // gaps in the waveform.
    EXPECT_GT(middle, 60);
    EXPECT_EQ(top, 0);
}

// ---------------------------------------------------------------- records

// What the program's cache writer puts in a record.
void FillRecord(IAVResource* r, MediaInfoRecord& rec, std::vector<std::uint8_t>& pixels) {
    std::memset(&rec, 0, sizeof rec);
    auto put = [](const std::wstring& s, wchar_t* field, std::size_t n) {
        // At most n - 1 characters are copied. No terminator is written: it comes from the memset
        // above, so that has to run first.
        const std::size_t len = std::min(s.size(), n - 1);
        std::copy_n(s.data(), len, field);
    };
    rec.Kind = r->GetKind() & 0x7F;
    put(Text(r, &IMediaResource::GetFileName), rec.FileName, 260);
    put(Text(r, &IMediaResource::GetDisplayName), rec.DisplayName, 260);
    put(Text(r, &IMediaResource::GetTypeName), rec.TypeName, 64);
    r->GetFileSize(&rec.FileSize);
    r->GetVideoCount(&rec.VideoCount);
    r->GetAudioCount(&rec.AudioCount);
    std::int64_t ms = 0;
    r->GetDuration(&ms);
    // The getter gives 64 bits and the record has room for 32, enough for about 24 days in
    // milliseconds.
    rec.DurationMs = std::int32_t(ms);
    Ref<IVideoInfo> v;
    if (rec.VideoCount > 0 && SUCCEEDED(r->GetVideoInfo(0, v.put()))) {
        v->GetTimeScale(&rec.VideoTimeScale);
        v->GetLength(&rec.VideoLength);
        v->GetFrameDuration(&rec.VideoFrameDuration);
        v->GetFrameSize(&rec.VideoWidth, &rec.VideoHeight);
        v->GetAspect(&rec.VideoAspectA, &rec.VideoAspectB);
        BSTR b = nullptr;
        v->GetCodecName(&b);
        put(Take(b), rec.VideoCodec, 128);
        v->GetBitRate(&rec.VideoBitRate);
    }
    Ref<IAudioInfo> a;
    if (rec.AudioCount > 0 && SUCCEEDED(r->GetAudioInfo(0, a.put()))) {
        a->GetTimeScale(&rec.AudioTimeScale);
        a->GetLength(&rec.AudioLength);
        a->GetSampleRate(&rec.AudioSampleRate);
        a->GetChannels(&rec.AudioChannels);
        BSTR b = nullptr;
        a->GetCodecName(&b);
        put(Take(b), rec.AudioCodec, 128);
        a->GetBitRate(&rec.AudioBitRate);
        a->GetSampleFormat(&rec.AudioSampleFormat);
    }
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    if (SUCCEEDED(r->GetThumbnail(&h, &bits))) {
        // Pixels are four bytes each and rows have no padding, so width * height * 4 is the whole
        // picture: 19200 bytes at 80 x 60.
        rec.ThumbHeader = *h;
        rec.ThumbWidth = h->biWidth;
        rec.ThumbHeight = h->biHeight;
        pixels.assign(static_cast<const std::uint8_t*>(bits),
                      static_cast<const std::uint8_t*>(bits) + std::size_t(h->biWidth) * h->biHeight * 4);
        rec.ThumbBits = pixels.data();
    }
    put(Text(r, &IMediaResource::GetThumbnailFile), rec.ThumbnailFile, 262);
}

// A copy of everything the getters report, with no pointers into the resource, so two resources
// can be compared even when one is gone. The defaulted comparison covers each member, so a field
// added here must also be filled in Read.
struct Getters {
    int kind;
    std::wstring file, name, type;
    std::int64_t size, ms;
    std::int32_t nv, na;
    std::int32_t vscale, vfd, w, h, aa, ab, vbr;
    std::int64_t vlen;
    std::wstring vcodec;
    std::int32_t ascale, rate, ch, fmt, abr;
    std::int64_t alen;
    std::wstring acodec;
    std::vector<std::uint32_t> thumb;
    bool operator==(const Getters&) const = default;
};

Getters Read(IAVResource* r) {
    // The braces zero the numbers. A resource without video or audio leaves those fields at 0 on
    // both sides, where uninitialised values would make equal resources differ.
    Getters g{};
    g.kind = r->GetKind();
    g.file = Text(r, &IMediaResource::GetFileName);
    g.name = Text(r, &IMediaResource::GetDisplayName);
    g.type = Text(r, &IMediaResource::GetTypeName);
    r->GetFileSize(&g.size);
    r->GetDuration(&g.ms);
    r->GetVideoCount(&g.nv);
    r->GetAudioCount(&g.na);
    Ref<IVideoInfo> v;
    // Stream 0 is asked for without looking at the count first; a refusal just leaves the zeros in
    // place.
    if (SUCCEEDED(r->GetVideoInfo(0, v.put()))) {
        v->GetTimeScale(&g.vscale);
        v->GetFrameDuration(&g.vfd);
        v->GetFrameSize(&g.w, &g.h);
        v->GetAspect(&g.aa, &g.ab);
        v->GetBitRate(&g.vbr);
        v->GetLength(&g.vlen);
        BSTR b = nullptr;
        v->GetCodecName(&b);
        g.vcodec = Take(b);
    }
    Ref<IAudioInfo> a;
    if (SUCCEEDED(r->GetAudioInfo(0, a.put()))) {
        a->GetTimeScale(&g.ascale);
        a->GetSampleRate(&g.rate);
        a->GetChannels(&g.ch);
        a->GetSampleFormat(&g.fmt);
        a->GetBitRate(&g.abr);
        a->GetLength(&g.alen);
        BSTR b = nullptr;
        a->GetCodecName(&b);
        g.acodec = Take(b);
    }
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    if (SUCCEEDED(r->GetThumbnail(&h, &bits)))
        g.thumb.assign(static_cast<const std::uint32_t*>(bits),
                       static_cast<const std::uint32_t*>(bits) + std::size_t(h->biWidth) * h->biHeight);
    return g;
}

TEST_F(Engine, RecordRoundTripGivesEqualGettersAndCopiesItsInput) {
    for (const FixtureCase& c : kMedia) {
        Ref<IAVResource> r;
        ASSERT_EQ(Open(c.name, r), S_OK);
        ASSERT_EQ(r->SetThumbnailSize(80, 60), S_OK);
        // The record lives on the heap so that it can really be freed before the rebuilt resource
        // is read.
        auto rec = std::make_unique<MediaInfoRecord>();
        std::vector<std::uint8_t> pixels;
        FillRecord(r.p, *rec, pixels);
        // Taken from the opened file, not from the record, so an error in filling the record shows
        // up as a difference too.
        const Getters want = Read(r.p);

        Ref<IAVResource> back;
        ASSERT_EQ(lib->OpenInfo(rec.get(), back.put()), S_OK);
        ASSERT_TRUE(back);
        // The caller frees its buffers at once: nothing may be kept by reference.
        std::fill(pixels.begin(), pixels.end(), 0x5A);
        // Overwriting before freeing matters: a pointer kept by the resource would now lead to
        // wrong values, while memory that is merely freed might still hold the right ones.
        std::memset(rec.get(), 0x33, sizeof *rec);
        rec.reset();
        pixels.clear();
        pixels.shrink_to_fit();
        // The size is the one the cached pixels have, so the thumbnails can be compared pixel by
        // pixel.
        ASSERT_EQ(back->SetThumbnailSize(80, 60), S_OK);
        const Getters got = Read(back.p);
        EXPECT_TRUE(got == want) << "differs for fixture " << (&c - kMedia);
        // The comparison above already includes the pixels; checked alone, it tells whether the
        // thumbnail is what differs.
        EXPECT_EQ(got.thumb, want.thumb);
    }
}

TEST_F(Engine, RecordResourceGivesStreamsFromTheFile) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"mpeg4_bframes.avi", r), S_OK);
    MediaInfoRecord rec;
    std::vector<std::uint8_t> pixels;
    FillRecord(r.p, rec, pixels);
    Ref<IAVResource> back;
    // Only the record is passed in, so the streams below have to find the file through the path
    // stored in it.
    ASSERT_EQ(lib->OpenInfo(&rec, back.put()), S_OK);
    Ref<IMediaStreamFactory> f;
    ASSERT_EQ(lib->GetStreamFactory(f.put()), S_OK);
    Ref<IUnknown> v, a;
    ASSERT_EQ(f->CreateStreams(back.p, v.put(), a.put()), S_OK);
    ASSERT_TRUE(v);
    ASSERT_TRUE(a);
    Ref<IMediaStream> s;
    ASSERT_EQ(v->QueryInterface(ve::IID_IMediaStream, s.pv()), S_OK);
    // 2.0 s at 25 fps is frame 50. In the pattern that is 32 + 16 + 2, so blocks 5, 4 and 1 are
    // bright.
    s->Seek(2.0, 0);
    const VideoFrame* fr = s->ReadFrame();
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(PatternOf(fr), 50);
}

TEST_F(Engine, MalformedRecordsAreRefusedOrBounded) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"h264_aac.mp4", r), S_OK);
    MediaInfoRecord good;
    std::vector<std::uint8_t> pixels;
    // The copies made from good below share its ThumbBits, so pixels has to live until the end of
    // the test.
    FillRecord(r.p, good, pixels);

    struct Bad {
        const char* what;
        void (*spoil)(MediaInfoRecord&);
    };
    // Each entry spoils one thing in a fresh copy of a good record, so a refusal can only come
    // from that change.
    const Bad refused[] = {
        {"kind 0", [](MediaInfoRecord& m) { m.Kind = 0; }},
        {"kind 99", [](MediaInfoRecord& m) { m.Kind = 99; }},
        {"negative count", [](MediaInfoRecord& m) { m.VideoCount = -1; }},
        {"huge count", [](MediaInfoRecord& m) { m.AudioCount = 1 << 30; }},
        {"no streams", [](MediaInfoRecord& m) { m.VideoCount = m.AudioCount = 0; }},
        {"no path", [](MediaInfoRecord& m) { std::memset(m.FileName, 0, sizeof m.FileName); }},
        {"negative size", [](MediaInfoRecord& m) { m.FileSize = -5; }},
    };
    for (const Bad& b : refused) {
        MediaInfoRecord m = good;
        b.spoil(m);
        // The output starts as a made-up address, to prove that a refused record clears it.
        IAVResource* out = reinterpret_cast<IAVResource*>(std::uintptr_t(1));
        EXPECT_EQ(lib->OpenInfo(&m, &out), E_INVALIDARG) << b.what;
        EXPECT_EQ(out, nullptr) << b.what;
    }
    IAVResource* out = nullptr;
    EXPECT_EQ(lib->OpenInfo(nullptr, &out), E_POINTER);

    // Unterminated texts stay inside their fields.
    MediaInfoRecord m = good;
    // Filling the whole array leaves no terminator, so the reader has to stop at the field's size.
    // The texts come back with 260, 64 and 262 characters, the full capacity and nothing of the
    // next field.
    std::fill(std::begin(m.DisplayName), std::end(m.DisplayName), L'D');
    std::fill(std::begin(m.TypeName), std::end(m.TypeName), L'T');
    std::fill(std::begin(m.VideoCodec), std::end(m.VideoCodec), L'V');
    std::fill(std::begin(m.ThumbnailFile), std::end(m.ThumbnailFile), L'F');
    Ref<IAVResource> res;
    ASSERT_EQ(lib->OpenInfo(&m, res.put()), S_OK);
    EXPECT_EQ(Text(res.p, &IMediaResource::GetDisplayName), std::wstring(260, L'D'));
    EXPECT_EQ(Text(res.p, &IMediaResource::GetTypeName), std::wstring(64, L'T'));
    EXPECT_EQ(Text(res.p, &IMediaResource::GetThumbnailFile), std::wstring(262, L'F'));

    // A header that lies about its picture is not used: the thumbnail comes from the file.
    struct Hdr {
        const char* what;
        void (*spoil)(BITMAPINFOHEADER&);
    };
    const Hdr headers[] = {
        {"size 0", [](BITMAPINFOHEADER& h) { h.biSize = 0; }},
        {"huge width", [](BITMAPINFOHEADER& h) { h.biWidth = 100000; }},
        {"zero height", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }},
        {"8 bpp", [](BITMAPINFOHEADER& h) { h.biBitCount = 8; }},
    };
    // A bad header does not make the whole record bad: OpenInfo still succeeds. Frame 9 is what
    // the fixture's own thumbnail shows at 0.3003 s, so the fallback must decode the file in the
    // same way.
    for (const Hdr& hd : headers) {
        MediaInfoRecord mm = good;
        hd.spoil(mm.ThumbHeader);
        Ref<IAVResource> rr;
        ASSERT_EQ(lib->OpenInfo(&mm, rr.put()), S_OK) << hd.what;
        BITMAPINFOHEADER* h = nullptr;
        void* bits = nullptr;
        ASSERT_EQ(rr->GetThumbnail(&h, &bits), S_OK) << hd.what;
        ExpectThumbnailFormat(h, bits, 80, 60);
        EXPECT_EQ(PatternOfThumb(h, bits, 0, 0, 80, 60), 9) << hd.what;
    }
    // A record whose file is gone still answers its getters; streams fail cleanly.
    MediaInfoRecord gone = good;
    // Cleared first, because the copy below writes no terminator and a longer old path would leave
    // its tail behind.
    std::fill(std::begin(gone.FileName), std::end(gone.FileName), L'\0');
    const std::wstring missing = Fixture(L"gone away.mp4");
    std::copy(missing.begin(), missing.end(), gone.FileName);
    Ref<IAVResource> g;
    ASSERT_EQ(lib->OpenInfo(&gone, g.put()), S_OK);
    std::int64_t ms = 0;
    EXPECT_EQ(g->GetDuration(&ms), S_OK);
    // The value can only come from the record, as there is no file to probe.
    EXPECT_EQ(ms, good.DurationMs);
    Ref<IMediaStreamFactory> f;
    ASSERT_EQ(lib->GetStreamFactory(f.put()), S_OK);
    Ref<IUnknown> v, a;
    // The path is needed for the first time here. On failure both outputs have to be empty, not
    // just one of them.
    EXPECT_LT(f->CreateStreams(g.p, v.put(), a.put()), 0);
    EXPECT_FALSE(v);
    EXPECT_FALSE(a);
}

// ---------------------------------------------------------------- streams

struct StreamPair {
    // v and a are what the factory hands out; video and audio are the stream interfaces asked from
    // them. A pair stays empty when the resource has no such stream.
    Ref<IUnknown> v, a;
    Ref<IMediaStream> video, audio;
};

// An ASSERT in a helper returns from the helper only. The calling test goes on, so callers check
// p.video or p.audio before using them.
void MakeStreams(ITessary* lib, IMediaResource* res, StreamPair& p) {
    Ref<IMediaStreamFactory> f;
    ASSERT_EQ(lib->GetStreamFactory(f.put()), S_OK);
    ASSERT_EQ(f->CreateStreams(res, p.v.put(), p.a.put()), S_OK);
    // A missing stream is not an error here: audio files have no video, stills no audio.
    if (p.v) {
        ASSERT_EQ(p.v->QueryInterface(ve::IID_IMediaStream, p.video.pv()), S_OK);
    }
    if (p.a) {
        ASSERT_EQ(p.a->QueryInterface(ve::IID_IMediaStream, p.audio.pv()), S_OK);
    }
}

// Each case's file, its streams and the video stream's information.
class SeekTable : public Engine, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override {
        Engine::SetUp();
        // A skip or failure in Engine::SetUp does not stop this function. Without the check, Open
        // would call through a null lib.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Open(GetParam(), r), S_OK);
        MakeStreams(lib.p, r.p, p);
        ASSERT_TRUE(p.video);
        ASSERT_EQ(p.video->GetInfo(info.put()), S_OK);
    }
    // These members are destroyed before those of the base class, so the streams and the resource
    // are released while lib still holds the library.
    Ref<IAVResource> r;
    StreamPair p;
    Ref<IStreamInfo> info;
};

// Checks that a seek with 0 as its second argument is exact. The frame number is read from the
// decoded pixels, so a stream that reports the right index with the wrong picture fails too.
TEST_P(SeekTable, ExactSeekLandsOnTheFrameThePatternSays) {
    const VideoFormat* vf = info->GetVideoFormat();
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->Width, 320);
    EXPECT_EQ(vf->Height, 240);
    EXPECT_EQ(vf->FourCC, ve::kFourCC_I420);
    const double fps = info->GetFrameRate();
    std::int64_t frames = 0;
    ASSERT_EQ(info->GetFrameCount(&frames), S_OK);
    // The test reads 15 frames in order and seeks to frame 17, so shorter fixtures would not do.
    ASSERT_GT(frames, 20);
    const double last = double(frames - 1);

    // Sequential reading from the start shows 0, 1, 2, ...
    for (int k = 0; k < 15; ++k) {
        const VideoFrame* f = p.video->ReadFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Magic, ve::kVideoFrameMagic);
        EXPECT_EQ(PatternOf(f), k);
        EXPECT_EQ(f->Index, k);
        // Chroma has half the width, rounded up for odd sizes, and a row must fit its stride.
        EXPECT_EQ((f->Width + 1) / 2 <= f->StrideU, true);
    }
    // One millisecond before frame 10 is still frame 9, one after it is frame 10. (last - 0.5)
    // lands on the last frame but one, 1000 s is held at the last frame, and 7.4 gives frame 7.
    // The order mixes jumps forward and back, so the decoder cannot get by with reading on.
    const double targets[] = {0.0, 10 / fps - 0.001, 10 / fps + 0.001, 17 / fps, 5 / fps,
                              (last - 0.5) / fps, last / fps, 1000.0, 7.4 / fps, 0.0};
    for (double t : targets) {
        const double reached = p.video->Seek(t, 0);
        // The small addition makes up for rounding: 17 / fps * fps may come out just under 17, and
        // floor would then give 16. Times past the end are held at the last frame.
        const int want = int(std::min(std::floor(t * fps + 1e-6), last));
        // Seek answers with the start time of the frame it reached, not with the time asked for.
        EXPECT_NEAR(reached, want / fps, 1e-6) << "t=" << t;
        // The position is in time-scale units: with a frame duration of 1001, frame 10 stands at
        // 10010.
        EXPECT_NEAR(p.video->GetPosition(), double(want) * vf->FrameDuration, 1e-6) << "t=" << t;
        const VideoFrame* f = p.video->ReadFrame();
        ASSERT_NE(f, nullptr) << "t=" << t;
        EXPECT_EQ(PatternOf(f), want) << "t=" << t;
        EXPECT_EQ(f->Index, want) << "t=" << t;
        // Reading one more frame shows that decoding carries on in order after a seek. There is no
        // next frame when the target was the last.
        if (want + 1 <= last) {
            const VideoFrame* g = p.video->ReadFrame();
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(PatternOf(g), want + 1) << "after t=" << t;
        }
    }
    // Seeking to the frame on show again (a refresh) gives the same picture.
    p.video->Seek(12 / fps, 0);
    // This read moves the stream past frame 12, so the second seek to the same time has to go back
    // and cannot be skipped as already done.
    const VideoFrame* f1 = p.video->ReadFrame();
    ASSERT_NE(f1, nullptr);
    p.video->Seek(12 / fps, 0);
    const VideoFrame* f2 = p.video->ReadFrame();
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(PatternOf(f2), 12);
    // The end: nil after the last frame.
    p.video->Seek(last / fps, 0);
    ASSERT_NE(p.video->ReadFrame(), nullptr);
    EXPECT_EQ(p.video->ReadFrame(), nullptr);
}

// With 1 as its second argument, Seek may stop at an earlier keyframe instead of decoding up to
// the target.
TEST_P(SeekTable, KeyframeSeekStopsAtOrBeforeTheTarget) {
    const double fps = info->GetFrameRate();
    for (int target : {0, 13, 30, 41}) {
        // For target 41 at 25 fps the earliest frame accepted is 41 - 12 - 25 = 4; for 13 the
        // bound would be negative and is raised to 0.
        const double reached = p.video->Seek(target / fps, 1);
        const VideoFrame* f = p.video->ReadFrame();
        ASSERT_NE(f, nullptr);
        const int got = PatternOf(f);
        EXPECT_LE(got, target);
        // A keyframe of the target's GOP (12 frames), or one a retry earlier.
        EXPECT_GE(got, std::max(0, target - 12 - int(std::ceil(fps))));
        // The returned time must belong to the frame that is really read next, since a caller has
        // no other way to know how far back it landed.
        EXPECT_NEAR(reached, got / fps, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SeekTable, ::testing::ValuesIn(kPatterned));

TEST_F(Engine, EveryCallGivesAFreshIndependentPair) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"mpeg4_bframes.avi", r), S_OK);
    StreamPair a, b;
    MakeStreams(lib.p, r.p, a);
    MakeStreams(lib.p, r.p, b);
    ASSERT_TRUE(a.video && b.video && a.audio && b.audio);
    EXPECT_NE(a.video.p, b.video.p);
    // Only a is moved. If the two pairs shared a decoder or a position, b would not start at frame
    // 0 below.
    a.video->Seek(3.0, 0);
    ASSERT_NE(a.video->ReadFrame(), nullptr);
    const VideoFrame* fb = b.video->ReadFrame();
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(PatternOf(fb), 0);
    // Flags are tested through a mask, so other bits may be set without breaking this.
    EXPECT_EQ(b.video->GetFlags() & ve::kStreamSeekable, ve::kStreamSeekable);
    EXPECT_EQ(a.audio->GetFlags() & ve::kStreamAudio, ve::kStreamAudio);
}

TEST_F(Engine, AudioSeekIsSampleExact) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"ramp.wav", r), S_OK);
    StreamPair p;
    MakeStreams(lib.p, r.p, p);
    EXPECT_FALSE(p.video);
    ASSERT_TRUE(p.audio);
    Ref<IStreamInfo> info;
    ASSERT_EQ(p.audio->GetInfo(info.put()), S_OK);
    EXPECT_EQ(info->GetKind(), ve::kStreamKindAudio);
    EXPECT_EQ(info->GetSampleRate(), 44100);
    EXPECT_EQ(info->GetChannels(), 1);
    EXPECT_EQ(info->GetAudioFormat(), 32);
    EXPECT_EQ(info->GetVideoFormat(), nullptr);
    EXPECT_NEAR(info->GetDuration(), 3.0, 0.01);
    // A sawtooth that repeats every 4096 samples: -0.9 at sample 0, 0.0 at 2048. One step is 1.8 /
    // 4096, about 0.00044, so the tolerance of 0.0002 used below is under half a step and an error
    // of a single sample fails.
    auto rampAt = [](std::int64_t n) { return float(double(n % 4096) / 4096 * 1.8 - 0.9); };
    for (double t : {0.0, 0.5, 1.2345, 2.0, 0.1}) {
        p.audio->Seek(t, 0);
        // The target is the nearest sample: 1.2345 * 44100 = 54441.45 gives 54441, which is 1193
        // samples into its period and has a value near -0.376.
        const std::int64_t want = std::llround(t * 44100);
        EXPECT_NEAR(p.audio->GetPosition(), double(want), 0.5);
        // ReadFrame is declared to return a VideoFrame, so audio needs the cast; the Magic check
        // confirms that an audio frame is really there.
        const auto* af = reinterpret_cast<const AudioFrame*>(p.audio->ReadFrame());
        ASSERT_NE(af, nullptr);
        EXPECT_EQ(af->Magic, ve::kAudioFrameMagic);
        EXPECT_EQ(af->Channels, 1);
        EXPECT_EQ(af->SampleRate, 44100);
        // The ramp alone cannot tell one period from the next, so the time stamp has to rule out
        // errors of whole multiples of 4096 samples.
        EXPECT_NEAR(af->Pts, double(want) / 44100, 1e-9);
        ASSERT_GT(af->SamplesPerChannel, 10);
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(af->Samples[i], rampAt(want + i), 2e-4) << "t=" << t;
    }
    // Reading on continues without gaps.
    p.audio->Seek(1.0, 0);
    // 1.0 s is sample 44100. Each block must start where the one before it ended, so next grows by
    // the size actually delivered, whatever the block length is.
    std::int64_t next = 44100;
    for (int k = 0; k < 5; ++k) {
        const auto* af = reinterpret_cast<const AudioFrame*>(p.audio->ReadFrame());
        ASSERT_NE(af, nullptr);
        EXPECT_NEAR(af->Pts * 44100, double(next), 0.5);
        EXPECT_NEAR(af->Samples[0], rampAt(next), 2e-4);
        next += af->SamplesPerChannel;
    }
}

TEST_F(Engine, StillGivesItsPictureForFiveSeconds) {
    Ref<IAVResource> r;
    ASSERT_EQ(Open(L"still.png", r), S_OK);
    std::int64_t ms = 0;
    r->GetDuration(&ms);
    EXPECT_EQ(ms, 5000);
    StreamPair p;
    MakeStreams(lib.p, r.p, p);
    ASSERT_TRUE(p.video);
    EXPECT_FALSE(p.audio);
    int n = 0;
    // The stream has to end by itself: 25 frames a second for 5 s make 125 reads before the null.
    while (const VideoFrame* f = p.video->ReadFrame()) {
        EXPECT_EQ(PatternOf(f), 5);
        ++n;
    }
    EXPECT_EQ(n, 125);
    // 4.99 * 25 = 124.75, which is inside frame 124, the last one, starting at 4.96 s. So one read
    // succeeds and the next gives null.
    EXPECT_NEAR(p.video->Seek(4.99, 0), 124 / 25.0, 1e-9);
    ASSERT_NE(p.video->ReadFrame(), nullptr);
    EXPECT_EQ(p.video->ReadFrame(), nullptr);
}

TEST_F(Engine, StreamsRefuseForeignResources) {
    Ref<IMediaStreamFactory> f;
    ASSERT_EQ(lib->GetStreamFactory(f.put()), S_OK);
    Ref<IUnknown> v, a;
    // Both outputs have to stay empty when the call is refused.
    EXPECT_EQ(f->CreateStreams(nullptr, v.put(), a.put()), E_POINTER);
    EXPECT_FALSE(v);
    EXPECT_FALSE(a);
}

// ---------------------------------------------------------------- transitions

TEST_F(Engine, TransitionLibraryListsItsEntries) {
    Ref<IVideoTransMgr> m;
    ASSERT_EQ(lib->GetTransitionManager(m.put()), S_OK);
    std::int32_t n = -1;
    ASSERT_EQ(m->GetCount(&n), S_OK);
    EXPECT_EQ(n, 0);  // nothing before Load
    ASSERT_EQ(m->Load(), S_OK);
    ASSERT_EQ(m->GetCount(&n), S_OK);
    ASSERT_EQ(n, 15);
    // The order counts, not just the names: an entry's value is its index plus one, and the demo
    // stream test below picks wipeleft by its index 2.
    const wchar_t* const keys[] = {L"crossfade", L"fadeblack", L"wipeleft", L"wiperight", L"wipeup",
                                   L"wipedown", L"slideleft", L"slideright", L"circleopen", L"circleclose",
                                   L"barnh", L"barnv", L"clock", L"dissolve", L"zoomin"};
    for (int i = 0; i < n; ++i) {
        Ref<ITransitionResource> t;
        ASSERT_EQ(m->GetItem(i, t.put()), S_OK);
        EXPECT_EQ(t->GetKind(), 4);
        std::int32_t value = 0;
        ASSERT_EQ(t->GetTransitionValue(&value), S_OK);
        EXPECT_EQ(value, i + 1);
        BSTR b = nullptr;
        ASSERT_EQ(t->GetTransitionText(&b), S_OK);
        EXPECT_EQ(Take(b), keys[i]);
        std::int64_t ms = 0;
        ASSERT_EQ(t->GetDuration(&ms), S_OK);
        EXPECT_EQ(ms, 1000);
        EXPECT_FALSE(Text(t.p, &IMediaResource::GetDisplayName).empty());
        BITMAPINFOHEADER* h = nullptr;
        void* bits = nullptr;
        ASSERT_EQ(t->GetThumbnail(&h, &bits), S_OK);
        ExpectThumbnailFormat(h, bits, 80, 60);
        // Without a folder there is no file to name.
        EXPECT_EQ(Text(t.p, &IMediaResource::GetThumbnailFile), L"");
    }
    Ref<ITransitionResource> t;
    // Both ends of the range are refused: one past the last entry, and a negative index.
    EXPECT_EQ(m->GetItem(n, t.put()), E_INVALIDARG);
    EXPECT_EQ(m->GetItem(-1, t.put()), E_INVALIDARG);
}

TEST_F(Engine, ThumbnailFolderIsCheckedAndFilled) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // The process id keeps test runs at the same time from sharing, and at the end deleting, one
    // folder.
    const std::wstring folder = std::wstring(tmp) + L"ve_thumbs_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    // The parent folder does not exist either, so the path is refused rather than created.
    EXPECT_LT(lib->SetThumbnailFolder((folder + L"\\missing\\deeper").c_str()), 0);
    EXPECT_EQ(lib->SetThumbnailFolder(nullptr), E_POINTER);

    Ref<IVideoTransMgr> m;
    ASSERT_EQ(lib->GetTransitionManager(m.put()), S_OK);
    ASSERT_EQ(m->Load(), S_OK);
    // The transitions were loaded while no folder was set, so the files looked for next have to be
    // written by this call and not by Load.
    ASSERT_EQ(lib->SetThumbnailFolder(folder.c_str()), S_OK);
    for (const wchar_t* key : {L"crossfade", L"zoomin", L"clock"}) {
        const std::wstring file = folder + L"\\trans_v1_" + key + L".bmp";
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BITMAPFILEHEADER fh{};
        BITMAPINFOHEADER ih{};
        DWORD got = 0;
        ReadFile(h, &fh, sizeof fh, &got, nullptr);
        ReadFile(h, &ih, sizeof ih, &got, nullptr);
        const DWORD size = GetFileSize(h, nullptr);
        CloseHandle(h);
        // 0x4D42 is the letters BM, the mark of a bitmap file, read as a little-endian word.
        EXPECT_EQ(fh.bfType, 0x4D42);
        EXPECT_EQ(ih.biWidth, 80);
        EXPECT_EQ(ih.biHeight, 60);
        // The size written in the header must equal the file's real size, which would expose a
        // file cut short.
        EXPECT_EQ(size, fh.bfSize);
    }
    // A refused folder leaves the accepted one in place; deleted files come back on demand.
    EXPECT_LT(lib->SetThumbnailFolder((folder + L"\\nothere").c_str()), 0);
    Ref<ITransitionResource> t;
    ASSERT_EQ(m->GetItem(0, t.put()), S_OK);
    const std::wstring file = folder + L"\\trans_v1_crossfade.bmp";
    // With the file gone, asking for its name has to write it again; a path that was only
    // remembered would pass the text check but fail the attribute check after it.
    ASSERT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_EQ(Text(t.p, &IMediaResource::GetThumbnailFile), file);
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);

    WIN32_FIND_DATAW fd;
    HANDLE fh = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (fh != INVALID_HANDLE_VALUE) {
        // The listing also returns the entries for the folder itself and its parent; DeleteFileW
        // fails on directories, so they need no test. RemoveDirectoryW works only once the folder
        // is empty.
        do DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
        while (FindNextFileW(fh, &fd));
        FindClose(fh);
    }
    RemoveDirectoryW(folder.c_str());
}

TEST_F(Engine, TransitionStreamsAreTheDemo) {
    Ref<IVideoTransMgr> m;
    ASSERT_EQ(lib->GetTransitionManager(m.put()), S_OK);
    ASSERT_EQ(m->Load(), S_OK);
    Ref<ITransitionResource> t;
    ASSERT_EQ(m->GetItem(2, t.put()), S_OK);  // wipeleft
    StreamPair p;
    MakeStreams(lib.p, t.p, p);
    ASSERT_TRUE(p.video);
    EXPECT_FALSE(p.audio);
    Ref<IStreamInfo> info;
    ASSERT_EQ(p.video->GetInfo(info.put()), S_OK);
    const VideoFormat* vf = info->GetVideoFormat();
    EXPECT_EQ(vf->Width, 320);
    EXPECT_EQ(vf->Height, 240);
    EXPECT_DOUBLE_EQ(info->GetFrameRate(), 25.0);
    EXPECT_NEAR(info->GetDuration(), 3.0, 1e-9);
    std::vector<std::uint8_t> first, last;
    int n = 0;
    while (const VideoFrame* f = p.video->ReadFrame()) {
        // The copy takes the luma plane as 320 bytes per row with no padding, and first is indexed
        // on that basis below.
        std::vector<std::uint8_t> y(f->Y, f->Y + 320 * 240);
        if (n == 0) first = y;
        if (n == 74) last = y;
        // Frame 37 is midway between 0 and 74. The check covers the first 100 pixels of row 120,
        // well left of the middle at 160, so the exact place of the edge does not matter.
        if (n == 37) {
            // Halfway: the left half still shows A, the right half B.
            EXPECT_EQ(std::memcmp(f->Y + 120 * f->StrideY, first.data() + 120 * 320, 100), 0);
        }
        ++n;
    }
    // 3 s at 25 fps make 75 frames, numbered 0 to 74.
    EXPECT_EQ(n, 75);
    EXPECT_NE(first, last);
}

// ---------------------------------------------------------------- other entries

TEST(EngineEntries, FormatListOffersWhatTheBuildHas) {
    Ref<IFileFormatInfos> list;
    ASSERT_EQ(OvCreateInstance(&ve::CLSID_FileFormatInfos, nullptr, 0, &ve::IID_IFileFormatInfos, list.pv()), S_OK);
    ASSERT_TRUE(list);
    std::int32_t n = 0;
    ASSERT_EQ(list->GetCount(&n), S_OK);
    EXPECT_EQ(n, 18);  // every row of the table: the build has all its encoders
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < n; ++i) {
        Ref<IFileFormatInfo> f;
        ASSERT_EQ(list->GetItem(i, f.put()), S_OK);
        seen.push_back(f->GetFourCC());
        Ref<IEncoderInfos> v, a;
        ASSERT_EQ(f->GetVideoEncoders(v.put()), S_OK);
        ASSERT_EQ(f->GetAudioEncoders(a.put()), S_OK);
        std::int32_t nv = 0, na = 0;
        v->GetCount(&nv);
        a->GetCount(&na);
        // One of the two lists may be empty, as for a format with sound only, but a format without
        // any encoder must not be offered.
        EXPECT_GT(nv + na, 0);
        for (int k = 0; k < na; ++k) {
            Ref<IEncoderInfo> e;
            ASSERT_EQ(a->GetItem(k, e.put()), S_OK);
            BSTR b = nullptr;
            ASSERT_EQ(e->GetName(&b), S_OK);
            EXPECT_FALSE(Take(b).empty());
        }
        Ref<IEncoderInfo> e;
        // nv is one past the last video encoder; for an empty list that is index 0, which has to
        // be refused as well.
        EXPECT_EQ(v->GetItem(nv, e.put()), E_INVALIDARG);
    }
    auto has = [&](const char* s) {
        // Each code must occur exactly once. With 18 codes asked for and 18 entries in the list,
        // there is no room for duplicates or strangers. Codes are padded to four characters with
        // spaces, as all four are read.
        return std::count(seen.begin(), seen.end(), ve::fourcc(s[0], s[1], s[2], s[3])) == 1;
    };
    for (const char* c : {"AVI ", "MP4 ", "MOV ", "3GP ", "WMV ", "MKV ", "WEBM", "FLV ", "MPG ", "VOB ",
                          "TS  ", "GIF ", "WAV ", "MP3 ", "M4A ", "WMA ", "OGG ", "FLAC"})
        EXPECT_TRUE(has(c)) << c;
    // The first MP4 video encoder is the default: H.264 through openh264.
    for (int i = 0; i < n; ++i) {
        Ref<IFileFormatInfo> f;
        list->GetItem(i, f.put());
        // Finds MP4 by its code, so the order of the format list can change without breaking this.
        if (f->GetFourCC() != ve::fourcc('M', 'P', '4', ' ')) continue;
        Ref<IEncoderInfos> v;
        f->GetVideoEncoders(v.put());
        Ref<IEncoderInfo> e;
        ASSERT_EQ(v->GetItem(0, e.put()), S_OK);
        EXPECT_EQ(e->GetFourCC(), ve::fourcc('H', '2', '6', '4'));
    }
    EXPECT_EQ(FCInitPlugins(), S_OK);
}

TEST(EngineEntries, EveryClassIsBuiltAndBadCallsAnswerCleanly) {
    // The converter answers its inputs through the same object.
    IMediaConverter* conv = nullptr;
    ASSERT_EQ(OvCreateInstance(&ve::CLSID_MediaConverter, nullptr, 0, &ve::IID_IMediaConverter,
                               reinterpret_cast<void**>(&conv)), S_OK);
    // The inputs are further interfaces of the converter, not separate objects: going from an
    // input back to the converter must give the very same pointer. Each successful query adds a
    // reference, so back and part are both released in every round.
    for (const GUID* i : {&ve::IID_IVideoInput, &ve::IID_IAudioInput}) {
        IUnknown* part = nullptr;
        ASSERT_EQ(conv->QueryInterface(*i, reinterpret_cast<void**>(&part)), S_OK);
        IUnknown* back = nullptr;
        EXPECT_EQ(part->QueryInterface(ve::IID_IMediaConverter, reinterpret_cast<void**>(&back)), S_OK);
        EXPECT_EQ(back, static_cast<IUnknown*>(conv));
        back->Release();
        part->Release();
    }
    conv->Release();
    ICheckEncParams* check = nullptr;
    ASSERT_EQ(OvCreateInstance(&ve::CLSID_CheckEncParams, nullptr, 0, &ve::IID_ICheckEncParams,
                               reinterpret_cast<void**>(&check)), S_OK);
    check->Release();
    void* obj = reinterpret_cast<void*>(1);
    // An interface id is used as a class id here, so no such class exists. The made-up pointer in
    // obj has to be cleared.
    EXPECT_EQ(OvCreateInstance(&ve::IID_IClip, nullptr, 0, &ve::IID_Unknown, &obj), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(obj, nullptr);
    // Address 8 holds no object, so aggregation has to be refused without a call through outer.
    IUnknown* outer = reinterpret_cast<IUnknown*>(8);
    EXPECT_EQ(OvCreateInstance(&ve::CLSID_FileFormatInfos, outer, 0, &ve::IID_IFileFormatInfos, &obj),
              CLASS_E_NOAGGREGATION);
    // The class exists but lacks this interface, which gives a different code from the unknown
    // class above.
    EXPECT_EQ(OvCreateInstance(&ve::CLSID_FileFormatInfos, nullptr, 0, &ve::IID_IClip, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);
    // The class id and the output pointer are each left null in turn, with the other arguments
    // valid for the second call, so each check is reached by itself.
    EXPECT_EQ(OvCreateInstance(nullptr, nullptr, 0, &ve::IID_Unknown, &obj), E_POINTER);
    EXPECT_EQ(OvCreateInstance(&ve::CLSID_FileFormatInfos, nullptr, 0, &ve::IID_Unknown, nullptr), E_POINTER);

    ICorvane* svc = nullptr;
    ASSERT_EQ(CreateServiceInstance(&svc), S_OK);
    ASSERT_NE(svc, nullptr);
    svc->Release();
    EXPECT_EQ(CreateServiceInstance(nullptr), E_POINTER);
    EXPECT_EQ(CreateResourceInstance(nullptr), E_POINTER);
}

}  // namespace

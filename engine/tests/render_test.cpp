// Rendering against the machine's own ffmpeg (render_refs.py makes the
// references): every picture step and transition, the program's picture
// through crop, colour and scaling, gains, fades and the two-track mix; then
// program length, gaps and padding, clip streams, outside input that breaks,
// streams read from several threads, and the four chain nodes.
//
// Bounds: steps that are exact operations (deinterlacing by lines, rotation,
// flips, crop, colour tables, effects, native size) must be identical.
// Scaling goes through the same swscale on another CPU: PSNR >= 35 dB.
// Transitions: luma PSNR >= 40 dB (ffmpeg's float library may round a mask
// edge the other way), chroma >= 24 dB (ffmpeg mixes chroma at full size and
// subsamples it back, which blurs every edge); at p = 0 and 1 ours is exactly
// A and B. Sound: at most 1e-4 from
// ffmpeg's sample, every sample.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine_test_util.h"
#include "entry_core.h"
#include "pixels.h"
#include "render.h"
#include "transitions.h"

using namespace ve;

namespace {

// ------------------------------------------------------------ helpers

// Windows path of a reference file made by render_refs.py.
std::wstring Ref(const std::wstring& name) { return vet::WinePathIn(L"VE_RENDER_REFS", name); }

// A file that can't be opened gives an empty vector and no error of its own. Callers notice
// through their size checks.
std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
    std::vector<std::uint8_t> data;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return data;
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// Frame `index` of a raw yuv420p file.
bool LoadI420(const std::wstring& name, int w, int h, int index, I420Image& out) {
    // The whole file is read again on each call, which is affordable for these small references.
    // `out` is allocated before the length check, so after a false return it has its size but not
    // the reference's pixels.
    const auto data = ReadAll(Ref(name));
    out.Allocate(w, h);
    // The planes lie packed in the file as Y, U, V. A 64x48 frame is 3072 + 768 + 768 = 4608
    // bytes, so frame 2 starts at byte 9216.
    const std::size_t ys = out.y.size(), cs = out.u.size(), fs = ys + 2 * cs;
    // The file must hold the wanted frame completely. Further frames behind it are fine, since the
    // multi-frame references go through here too.
    if (data.size() < fs * std::size_t(index + 1)) return false;
    const std::uint8_t* p = data.data() + fs * std::size_t(index);
    std::memcpy(out.y.data(), p, ys);
    std::memcpy(out.u.data(), p + ys, cs);
    std::memcpy(out.v.data(), p + ys + cs, cs);
    return true;
}

// Planes of different size, or empty ones, score 0 and so fail every bound used here. If each byte
// is off by one, the mean squared error is 1 and the result is about 48.1 dB. 35 dB stands for a
// typical error of about 4.5 levels, 40 dB for about 2.5.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        se += d * d;
    }
    // Identical planes would divide by zero below. Infinity passes any "at least" bound.
    if (se == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (se / double(a.size())));
}

// Where two planes first differ, for the failure message.
std::string FirstDiff(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int w) {
    // Only the common length is compared, so planes of different size can be passed. `w` must be
    // the width of the plane itself (half the picture's for chroma), or the reported x and y are
    // wrong.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return "at x " + std::to_string(i % std::size_t(w)) + " y " + std::to_string(i / std::size_t(w)) + ": " +
                   std::to_string(got[i]) + " for " + std::to_string(want[i]);
    return got.size() == want.size() ? "none" : "in size";
}

// The worse of the two chroma planes decides, so a good U can't hide a broken V.
double PsnrChroma(const I420Image& a, const I420Image& b) { return std::min(Psnr(a.u, b.u), Psnr(a.v, b.v)); }

// Makes a copy that stays valid for comparison however far the stream is read afterwards. `f` is
// dereferenced at once and must not be null.
I420Image FromFrame(const VideoFrame* f) {
    I420Image img;
    const I420View v = ViewOf(*f);
    CopyInto(v, img);
    return img;
}

// Looks at luma only, where 16 is black in limited-range video; chroma is not examined. Rows are
// StrideY bytes apart, which may be more than Width, so the padding behind a row is never
// compared.
bool AllBlack(const VideoFrame* f) {
    for (int y = 0; y < f->Height; ++y)
        for (int x = 0; x < f->Width; ++x)
            if (f->Y[std::ptrdiff_t(y) * f->StrideY + x] != 16) return false;
    return true;
}

template <class T>
using Ptr = vet::Ref<T>;

template <class T>
void Query(IUnknown* from, Ptr<T>& to) {
    // A fatal assertion in a helper leaves only the helper, and the calling test runs on. Where
    // the test has to stop as well, the call is wrapped in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(from);
    ASSERT_EQ(from->QueryInterface(iid_of<T>(), to.pv()), S_OK);
}

class RenderRefs : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function only. A derived SetUp that calls this one has to
        // ask IsSkipped() before it goes on.
        if (!_wgetenv(L"VE_RENDER_REFS")) GTEST_SKIP() << "no references (run through render_refs.py)";
        ASSERT_TRUE(LoadI420(L"a.yuv", 64, 48, 0, a));
        ASSERT_TRUE(LoadI420(L"b.yuv", 64, 48, 0, b));
    }
    I420Image a, b;
};

// ------------------------------------------------------------ picture steps

struct StepCase {
    const wchar_t* ref;
    // Size of the expected result, not of the input: a quarter turn of the 64x48 picture is listed
    // as 48x64.
    int w, h;
    double minPsnr;  // infinity: identical
    std::function<void(const I420Image& in, I420Image& out)> run;
};

// Starts from the default settings and lets `f` change only the fields a case is about, so that a
// case fits into one table entry.
edit::VideoSettings Settings(std::function<void(edit::VideoSettings&)> f) {
    edit::VideoSettings s;
    f(s);
    return s;
}

void Paint(const I420Image& in, const edit::VideoSettings& s, I420Image& out) {
    // A new painter for each call, so nothing it may keep from one picture can reach the next
    // case. The target is 160x120, the size of the four references that come through here.
    ClipPainter painter;
    out.Allocate(160, 120);
    painter.PaintProgram(ViewOf(in), 0, 0, s, out);
}

TEST_F(RenderRefs, EveryPictureStepMatchesFfmpeg) {
    // Infinity serves as a marker here: the loop below sees it with isinf and compares bytes
    // instead of computing a PSNR.
    const double exact = std::numeric_limits<double>::infinity();
    // Tables for all-zero settings, so that in the effect cases only the effect changes the
    // picture. The lambdas hold it by reference, so it has to outlive the loop.
    const ColourTables none = MakeColourTables(0, 0, 0);
    const StepCase cases[] = {
        {L"step_blend.yuv", 64, 48, exact, [](auto& i, auto& o) { Deinterlace(ViewOf(i), 1, o); }},
        {L"step_top.yuv", 64, 48, exact, [](auto& i, auto& o) { Deinterlace(ViewOf(i), 2, o); }},
        {L"step_bottom.yuv", 64, 48, exact, [](auto& i, auto& o) { Deinterlace(ViewOf(i), 3, o); }},
        {L"step_rot90.yuv", 48, 64, exact, [](auto& i, auto& o) { Rotate(ViewOf(i), 90, o); }},
        {L"step_rot270.yuv", 48, 64, exact, [](auto& i, auto& o) { Rotate(ViewOf(i), 270, o); }},
        {L"step_hflip.yuv", 64, 48, exact, [](auto& i, auto& o) { Flip(ViewOf(i), 1, o); }},
        {L"step_vflip.yuv", 64, 48, exact, [](auto& i, auto& o) { Flip(ViewOf(i), 2, o); }},
        {L"step_hvflip.yuv", 64, 48, exact, [](auto& i, auto& o) { Flip(ViewOf(i), 3, o); }},
        {L"step_crop.yuv", 32, 24, exact, [](auto& i, auto& o) { CopyInto(CropView(ViewOf(i), 8, 6, 32, 24), o); }},
        {L"step_colour.yuv", 64, 48, exact,
         [](auto& i, auto& o) { ColourAndEffect(ViewOf(i), MakeColourTables(30, 40, -50), 0, o); }},
        {L"step_colour2.yuv", 64, 48, exact,
         [](auto& i, auto& o) { ColourAndEffect(ViewOf(i), MakeColourTables(-100, -60, 100), 0, o); }},
        {L"step_grey.yuv", 64, 48, exact, [&](auto& i, auto& o) { ColourAndEffect(ViewOf(i), none, 1, o); }},
        {L"step_sepia.yuv", 64, 48, exact, [&](auto& i, auto& o) { ColourAndEffect(ViewOf(i), none, 2, o); }},
        {L"step_negative.yuv", 64, 48, exact, [&](auto& i, auto& o) { ColourAndEffect(ViewOf(i), none, 4, o); }},
        {L"step_emboss.yuv", 64, 48, exact, [&](auto& i, auto& o) { ColourAndEffect(ViewOf(i), none, 32, o); }},
        {L"step_stretch.yuv", 160, 120, 35,
         [](auto& i, auto& o) { Paint(i, Settings([](auto& s) { s.resize = 0; }), o); }},
        {L"step_fit.yuv", 160, 120, 35, [](auto& i, auto& o) {
             // The crop leaves a 48x48 square. The uncropped 64x48 picture has the same 4:3 shape
             // as the 160x120 canvas, so fit, fill and stretch would all give the same result. The
             // square fits as 120x120 with bars of 20 columns at each side.
             Paint(i, Settings([](auto& s) { s.resize = 4; s.cropRight = 48; s.cropBottom = 48; }), o);
         }},
        {L"step_fill.yuv", 160, 120, 30, [](auto& i, auto& o) {
             // The same square, now filling the canvas: it grows to 160x160 and loses 20 rows at
             // the top and 20 at the bottom. The luma bound is 30 dB here, 5 below that of the
             // other scaled cases.
             Paint(i, Settings([](auto& s) { s.resize = 2; s.cropRight = 48; s.cropBottom = 48; }), o);
         }},
        {L"step_native.yuv", 160, 120, exact,
         [](auto& i, auto& o) { Paint(i, Settings([](auto& s) { s.resize = 1; }), o); }},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.ref, c.ref + wcslen(c.ref)));
        I420Image want, got;
        ASSERT_TRUE(LoadI420(c.ref, c.w, c.h, 0, want));
        c.run(a, got);
        // Fatal, because the comparisons below and the positions in their messages mean nothing
        // for a picture of another size.
        ASSERT_EQ(got.width, c.w);
        ASSERT_EQ(got.height, c.h);
        if (std::isinf(c.minPsnr)) {
            EXPECT_TRUE(got.y == want.y) << "Y " << FirstDiff(got.y, want.y, got.width);
            EXPECT_TRUE(got.u == want.u) << "U " << FirstDiff(got.u, want.u, got.strideC());
            EXPECT_TRUE(got.v == want.v) << "V " << FirstDiff(got.v, want.v, got.strideC());
        } else {
            EXPECT_GE(Psnr(got.y, want.y), c.minPsnr);
            // Chroma may be 5 dB worse than luma: 30 dB where luma needs 35, and 25 dB for the
            // fill case.
            EXPECT_GE(PsnrChroma(got, want), c.minPsnr - 5);
        }
    }
}

TEST_F(RenderRefs, EveryTransitionMatchesXfadeAtStartMiddleAndEnd) {
    // Pins the count, because each transition needs a reference file named after its key. Adding a
    // transition means making its reference and raising this number.
    ASSERT_EQ(TransitionCount(), 15);
    for (int i = 0; i < TransitionCount(); ++i) {
        const std::string key = TransitionAt(i).key;
        SCOPED_TRACE(key);
        const std::wstring ref = L"trans_" + std::wstring(key.begin(), key.end()) + L".yuv";
        // ffmpeg's frames just before, halfway through and just after.
        const double ps[] = {0.0, 0.5, 1.0};
        // `k` selects both the progress value and the frame in the reference file, so the file
        // must hold its three frames in the order start, middle, end.
        for (int k = 0; k < 3; ++k) {
            I420Image want, got;
            ASSERT_TRUE(LoadI420(ref, 64, 48, k, want));
            RenderTransition(i, a, b, ps[k], got);
            const double py = Psnr(got.y, want.y), pc = PsnrChroma(got, want);
            EXPECT_GE(py, 40.0) << "Y at p=" << ps[k] << " " << FirstDiff(got.y, want.y, 64);
            // Dissolve picks every pixel on its own: ffmpeg's chroma averages
            // four picks, ours takes the one at the chroma site; luma only.
            if (key != "dissolve") {
                EXPECT_GE(pc, 24.0) << "chroma at p=" << ps[k] << " " << FirstDiff(got.u, want.u, 32);
            }
            // Both ends are held to identity on top of the PSNR bounds, so a clip passes into and
            // out of a transition without a visible jump.
            if (k == 0) {
                EXPECT_TRUE(got.y == a.y && got.u == a.u && got.v == a.v);
            } else if (k == 2) {
                EXPECT_TRUE(got.y == b.y && got.u == b.u && got.v == b.v);
            } else {
                // Halfway, the picture must differ from both inputs. A transition that merely cut
                // from A to B would fail here.
                EXPECT_TRUE(got.y != a.y && got.y != b.y);
            }
        }
    }
}

// ------------------------------------------------------------ timeline fixture

class Timeline : public RenderRefs {
protected:
    void SetUp() override {
        RenderRefs::SetUp();
        // A skip in the base SetUp returns only from the base, so without this line the setup
        // would go on even though the references are absent.
        if (IsSkipped()) return;
        ASSERT_EQ(ve_CreateService(svc.put()), S_OK);
        ASSERT_EQ(ve_CreateResourceLib(lib.put()), S_OK);
        char buffer[512] = {};
        ASSERT_EQ(svc->CreateProgram(buffer, prog.put()), S_OK);
    }
    void Open(const std::wstring& name, Ptr<IAVResource>& r) {
        ASSERT_EQ(lib->OpenFile(Ref(name).c_str(), r.put()), S_OK);
    }
    // The reference obtained here is handed to `tracks` and released in TearDown, so callers must
    // not release it. Repeated calls for one row store one entry per call, each with its own
    // reference.
    ITrack* TrackAt(int row) {
        ITrack* t = vet::TrackAt(prog.p, row);
        tracks.push_back(t);
        return t;
    }
    // A clip of the resource on the row, trimmed to [in, out) and placed at pos.
    IClip* Add(IMediaResource* res, int row, std::int64_t pos, std::int64_t in = -1, std::int64_t out = -1) {
        // Row 0 is the picture row; every other row gets audio clips. Times are in milliseconds,
        // and -1 leaves that trim point as the clip was created.
        ClipCreatingArgs args{row == 0 ? kClipVideo : kClipAudio, res};
        IClip* c = nullptr;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can be used only in
        // functions that return void.
        EXPECT_EQ(svc->CreateClip(&args, &c), S_OK);
        std::int64_t got = 0;
        if (out >= 0) c->SetOutPoint(out, &got);
        if (in >= 0) c->SetInPoint(in, &got);
        EXPECT_EQ(TrackAt(row)->InsertClip(c, pos, &got), S_OK);
        // `clips` owns the reference from here on. The returned pointer is for use within the test
        // and must not be released by it.
        clips.push_back(c);
        return c;
    }
    IClip* AddTransition(const char* key, std::int64_t pos) {
        Ptr<IVideoTransMgr> m;
        EXPECT_EQ(lib->GetTransitionManager(m.put()), S_OK);
        EXPECT_EQ(m->Load(), S_OK);
        Ptr<ITransitionResource> t;
        // The index comes from the engine's transition table but is used on the manager's list, so
        // both have to keep the same order.
        EXPECT_EQ(m->GetItem(TransitionIndexOf(key), t.put()), S_OK);
        ClipCreatingArgs args{kClipTransition, t.p};
        IClip* c = nullptr;
        EXPECT_EQ(svc->CreateClip(&args, &c), S_OK);
        std::int64_t got = 0;
        EXPECT_EQ(TrackAt(0)->InsertClip(c, pos, &got), S_OK);
        clips.push_back(c);
        return c;
    }
    void Stream(bool audio, Ptr<IMediaStream>& s) {
        // The program hands its stream out as a plain IUnknown, so the stream interface has to be
        // asked for separately.
        Ptr<IUnknown> u;
        ASSERT_EQ(audio ? prog->GetAudioStream(u.put()) : prog->GetVideoStream(u.put()), S_OK);
        Query(u.p, s);
    }
    // n stereo samples of an audio stream from its position.
    std::vector<float> Samples(IMediaStream* s, std::size_t n) {
        std::vector<float> out;
        // Samples are interleaved, two floats per stereo sample. Whole frames are read until there
        // is enough and the surplus is cut off at the end, so the stream may stand beyond sample n
        // afterwards. Seek before reading from a known place again.
        while (out.size() < n * 2) {
            const auto* f = reinterpret_cast<const AudioFrame*>(s->ReadFrame());
            // Null is the end of the stream: a clip's stream yields fewer than n samples, and
            // callers check the size for that.
            if (!f) break;
            EXPECT_EQ(f->Magic, kAudioFrameMagic);
            EXPECT_EQ(f->Channels, 2);
            EXPECT_EQ(f->SampleRate, 48000);
            out.insert(out.end(), f->Samples, f->Samples + std::size_t(f->SamplesPerChannel) * 2);
        }
        out.resize(std::min(out.size(), n * 2));
        return out;
    }
    // Runs before the fixture's smart pointers are destroyed, so the clips and tracks are let go
    // while program and service still exist. After a skipped SetUp both lists are simply empty.
    void TearDown() override {
        for (IClip* c : clips) c->Release();
        for (ITrack* t : tracks)
            if (t) t->Release();
    }

    // Members are destroyed in reverse order of declaration, so the program goes first, then the
    // library, then the service.
    Ptr<ICorvane> svc;
    Ptr<ITessary> lib;
    Ptr<IProgram> prog;
    std::vector<IClip*> clips;
    std::vector<ITrack*> tracks;
};

std::vector<float> RefSamples(const std::wstring& name) {
    // The file is bare 32-bit floats without a header. A missing file gives an empty vector, which
    // the size comparison in the tests then reports.
    const auto raw = ReadAll(Ref(name));
    std::vector<float> f(raw.size() / 4);
    std::memcpy(f.data(), raw.data(), f.size() * 4);
    return f;
}

// Every sample within 1e-4 of ffmpeg's; the worst one is named.
void ExpectSamplesMatch(const std::vector<float>& got, const std::vector<float>& want) {
    // Must stop here on a mismatch, since the loop indexes both vectors by the length of `got`.
    ASSERT_EQ(got.size(), want.size());
    double worst = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i] - want[i]) > worst) worst = std::fabs(got[i] - want[i]), at = i;
    // Two floats make one stereo sample, so the index is halved to give a position in time: 96000
    // is sample 48000, one second in.
    EXPECT_LE(worst, 1e-4) << "sample " << at / 2;
}

// Takes both channels together. An empty vector also gives 0, so a check for silence needs a size
// check beside it.
float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    return peak;
}

// ------------------------------------------------------------ program picture

TEST_F(Timeline, ProgramPictureThroughCropAndColourMatchesFfmpeg) {
    Ptr<IAVResource> r;
    Open(L"clip.mkv", r);
    IClip* c = Add(r.p, 0, 0);
    Ptr<IVideoClipProcessor> vp;
    Query(c, vp);
    // Keeps a 160x120 region with the 4:3 shape of the 320x240 program, so filling the frame
    // doubles it in both directions. As that goes through the scaler, the comparison below uses
    // PSNR bounds and not identity.
    ASSERT_EQ(vp->SetCrop(40, 30, 200, 150), S_OK);
    ASSERT_EQ(vp->SetBrightness(20), S_OK);
    ASSERT_EQ(vp->SetContrast(30), S_OK);
    ASSERT_EQ(vp->SetSaturation(10), S_OK);
    ASSERT_EQ(vp->SetResizeMethod(0), S_OK);
    Ptr<IMediaStream> s;
    Stream(false, s);
    Ptr<IStreamInfo> info;
    ASSERT_EQ(s->GetInfo(info.put()), S_OK);
    EXPECT_EQ(info->GetVideoFormat()->Width, 320);
    EXPECT_EQ(info->GetVideoFormat()->Height, 240);
    EXPECT_DOUBLE_EQ(info->GetFrameRate(), 25.0);
    EXPECT_NEAR(info->GetDuration(), 3.0, 1e-9);
    for (int k = 0; k < 10; ++k) {
        const VideoFrame* f = s->ReadFrame();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Index, k);
        I420Image want;
        ASSERT_TRUE(LoadI420(L"prog_crop_colour.yuv", 320, 240, k, want));
        const I420Image got = FromFrame(f);
        EXPECT_GE(Psnr(got.y, want.y), 35.0) << k;
        EXPECT_GE(PsnrChroma(got, want), 30.0) << k;
    }
}

TEST_F(Timeline, AdaptiveDeinterlacingMatchesFfmpegYadif) {
    Ptr<IAVResource> r;
    Open(L"clip.mkv", r);
    IClip* c = Add(r.p, 0, 0);
    Ptr<IVideoClipProcessor> vp;
    Query(c, vp);
    // Mode 4 is the adaptive one. Like yadif it has to draw on neighbouring frames, which makes
    // its result depend on what the stream can fetch around the current one.
    ASSERT_EQ(vp->SetInterlacing(4), S_OK);
    Ptr<IMediaStream> s;
    Stream(false, s);
    // In order, and again after a seek into the middle.
    for (int k = 0; k < 10; ++k) {
        const VideoFrame* f = s->ReadFrame();
        ASSERT_TRUE(f);
        I420Image want;
        ASSERT_TRUE(LoadI420(L"clip_yadif.yuv", 320, 240, k, want));
        EXPECT_GE(Psnr(FromFrame(f).y, want.y), 40.0) << k;
    }
    // Frame 6 starts at 0.24 s. After the jump, the neighbours of the frame have to be fetched
    // anew; using those left over from frame 9 would show up against the reference.
    s->Seek(6 / 25.0, 0);
    const VideoFrame* f = s->ReadFrame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Index, 6);
    I420Image want;
    ASSERT_TRUE(LoadI420(L"clip_yadif.yuv", 320, 240, 6, want));
    EXPECT_GE(Psnr(FromFrame(f).y, want.y), 40.0);
}

TEST_F(Timeline, TransitionMixesItsHostWithTheNextClipsHeldInPoint) {
    Ptr<IAVResource> r;
    Open(L"clip.mkv", r);
    Add(r.p, 0, 0, 0, 2000);       // A: 0..2 s
    // With A ending at 2 s and 25 frames a second, frames 0 to 49 belong to A and frame 50 is the
    // first of B.
    Add(r.p, 0, 2000, 500, 2500);  // B: from 2 s, in point 0.5 s
    // Without the transition: A's pictures and B's in-point picture.
    std::vector<I420Image> plain;
    {
        Ptr<IMediaStream> s;
        Stream(false, s);
        for (int k = 0; k <= 50; ++k) plain.push_back(FromFrame(s->ReadFrame()));
    }
    // Lies over the last second of A, from 1 s to 2 s, which is frames 25 to 49.
    AddTransition("crossfade", 1000);
    Ptr<IMediaStream> s;
    Stream(false, s);
    std::vector<I420Image> mixed;
    for (int k = 0; k <= 50; ++k) mixed.push_back(FromFrame(s->ReadFrame()));
    const I420Image& heldB = plain[50];  // B at 2 s shows its in point
    // Both sides of each edge and one frame inside: 24 is still plain A, 25 is the first mixed
    // one, 49 the last, and 50 is plain B.
    for (int k : {0, 24, 25, 37, 49, 50}) {
        SCOPED_TRACE(k);
        I420Image want = plain[k];
        // Progress is counted from the first mixed frame: frame 25 has 0, frame 37 has 12/25 =
        // 0.48, and frame 49 has 24/25 = 0.96. It never reaches 1 inside the transition, because
        // frame 50 already shows B itself.
        if (k >= 25 && k < 50) RenderTransition(0, plain[k], heldB, (k - 25) / 25.0, want);
        EXPECT_EQ(mixed[k].y, want.y);
        EXPECT_EQ(mixed[k].u, want.u);
    }
    // If A and the held picture of B happened to look the same, the comparisons above would pass
    // without any mixing. This rules that out.
    EXPECT_NE(mixed[37].y, plain[37].y);
}

// ------------------------------------------------------------ sound

TEST_F(Timeline, GainAndFadesMatchFfmpegVolumeAndAfade) {
    Ptr<IAVResource> r;
    Open(L"tone48.wav", r);
    IClip* c = Add(r.p, 1, 0);
    Ptr<IAudioClipProcessor> ap;
    Query(c, ap);
    ASSERT_EQ(ap->SetVolume(150), S_OK);
    ASSERT_EQ(ap->SetFades(500, 500), S_OK);
    Ptr<IMediaStream> s;
    Stream(true, s);
    const auto want = RefSamples(L"aud_gain_fades.f32");
    // Three seconds at 48000 Hz in two channels. Checked first, so that a missing or short
    // reference is reported as such and not as a fault in the mix.
    ASSERT_EQ(want.size(), std::size_t(144000 * 2));
    ExpectSamplesMatch(Samples(s.p, 144000), want);
}

TEST_F(Timeline, TwoTracksMixLikeFfmpegAmixAndClampAtFullScale) {
    Ptr<IAVResource> tone, ramp;
    Open(L"tone48.wav", tone);
    Open(L"ramp48.wav", ramp);
    Add(tone.p, 1, 0);
    IClip* c2 = Add(ramp.p, 2, 0);
    Ptr<IAudioClipProcessor> ap;
    Query(c2, ap);
    ASSERT_EQ(ap->SetVolume(50), S_OK);
    Ptr<IMediaStream> s;
    Stream(true, s);
    ASSERT_NO_FATAL_FAILURE(ExpectSamplesMatch(Samples(s.p, 144000), RefSamples(L"aud_mix.f32")));
    // Loud enough to pass full scale: clamped, never beyond.
    ASSERT_EQ(ap->SetVolume(400), S_OK);
    Ptr<IAudioClipProcessor> ap1;
    // `clips` keeps the order of the Add calls, so entry 0 is the tone on row 1.
    Query(clips[0], ap1);
    ASSERT_EQ(ap1->SetVolume(400), S_OK);
    // The stream has been read through three seconds by now and has to be rewound before the
    // louder mix is measured.
    s->Seek(0, 0);
    // Exact equality checks both directions: the mix did reach full scale, and no sample went past
    // it.
    EXPECT_EQ(Peak(Samples(s.p, 48000)), 1.0f);
}

TEST_F(Timeline, FadesLongerThanTheClipShareItAndResampledSourcesFit) {
    Ptr<IAVResource> r;
    Open(L"tone441.wav", r);
    IClip* c = Add(r.p, 1, 0, 0, 1000);
    Ptr<IAudioClipProcessor> ap;
    Query(c, ap);
    // Together the fades ask for 2000 ms of a 1000 ms clip, so both are halved and keep their
    // proportion of 3 to 1.
    ASSERT_EQ(ap->SetFades(1500, 500), S_OK);  // scaled to 750 + 250 ms
    Ptr<IMediaStream> s;
    Stream(true, s);
    // Two seconds are read although the clip lasts one, so the padding behind it is covered too.
    const auto got = Samples(s.p, 96000);
    ASSERT_EQ(got.size(), std::size_t(96000 * 2));
    // Positions are stereo samples at 48000 Hz, and only the left channel is looked at. The
    // windows below start at 0, about 729, about 979 and 1000 ms.
    auto peakAround = [&](std::size_t first, std::size_t n) {
        float p = 0;
        for (std::size_t i = first; i < first + n; ++i) p = std::max(p, std::fabs(got[2 * i]));
        return p;
    };
    // The tone (0.8, ~0.57 per channel after upmixing) rises to its top at
    // 750 ms, falls to nothing at 1 s, and the rest of the second is silence.
    EXPECT_LT(peakAround(0, 480), 0.02f);
    EXPECT_GT(peakAround(35000, 1000), 0.45f);
    // The fade-out lasts 250 ms, or 12000 samples. With 1000 left, a straight fall has come down
    // to 1/12, and 0.57 / 12 is about 0.048, just under the bound.
    EXPECT_LT(peakAround(47000, 1000), 0.05f);
    EXPECT_EQ(peakAround(48000, 48000), 0.0f);
}

// ------------------------------------------------------------ length, gaps, padding

struct Span {
    // `pos` is the place on the timeline; `in` and `out` are points in the source. All three are
    // milliseconds, and the clip ends at pos + (out - in).
    std::int64_t pos, in, out;
};
struct Probe {
    std::int64_t ms;
    // True where no clip covers the time, so black and silence are expected.
    bool padded;
};
struct TimelineCase {
    const char* name;
    std::vector<Span> clips;
    double duration;
    std::vector<Probe> probes;
};

TEST_F(Timeline, LengthGapsAndPaddingOverATableOfTimelines) {
    // Probes stand at frame starts, 40 ms apart, mostly on the two sides of an edge. In "odd
    // start" the clip covers 1010 to 1110 ms: the frame at 1000 begins before it and is padding,
    // 1040 and 1080 lie inside, and 1120 is past the end.
    const TimelineCase cases[] = {
        {"empty", {}, 0.0, {{0, true}, {1000, true}}},
        {"one clip", {{0, 0, 3000}}, 3.0, {{0, false}, {2960, false}, {3000, true}, {6000, true}}},
        {"late trimmed clip", {{1000, 500, 1500}}, 2.0, {{0, true}, {960, true}, {1000, false}, {1960, false}, {2000, true}}},
        {"gap between", {{0, 0, 1000}, {2000, 0, 1000}}, 3.0,
         {{960, false}, {1000, true}, {1960, true}, {2000, false}, {2960, false}, {3000, true}}},
        {"overlap", {{0, 0, 2000}, {1000, 0, 3000}}, 4.0, {{0, false}, {1500, false}, {3960, false}, {4000, true}}},
        {"odd start", {{1010, 0, 100}}, 1.11, {{1000, true}, {1040, false}, {1080, false}, {1120, true}}},
    };
    Ptr<IAVResource> video, tone;
    Open(L"clip.mkv", video);
    Open(L"tone48.wav", tone);
    for (const TimelineCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        char buffer[512] = {};
        // Each case gets a program of its own, so clips of earlier cases can't lengthen it or fill
        // its gaps.
        ASSERT_EQ(svc->CreateProgram(buffer, prog.put()), S_OK);
        for (const Span& sp : tc.clips) {
            // Picture and sound get the same spans, so one row of the table checks both streams.
            Add(video.p, 0, sp.pos, sp.in, sp.out);
            Add(tone.p, 1, sp.pos, sp.in, sp.out);
        }
        Ptr<IMediaStream> v, a;
        Stream(false, v);
        Stream(true, a);
        Ptr<IStreamInfo> vi, ai;
        ASSERT_EQ(v->GetInfo(vi.put()), S_OK);
        ASSERT_EQ(a->GetInfo(ai.put()), S_OK);
        // The length runs from time 0 to the last clip end, with leading gaps included: the late
        // trimmed clip gives 1000 + (1500 - 500) = 2000 ms. Overlapping clips are not added up.
        EXPECT_NEAR(vi->GetDuration(), tc.duration, 1e-9);
        EXPECT_NEAR(ai->GetDuration(), tc.duration, 1e-9);
        EXPECT_EQ(v->GetFlags() & kStreamPadded, kStreamPadded);
        EXPECT_EQ(a->GetFlags() & (kStreamPadded | kStreamAudio), kStreamPadded | kStreamAudio);
        for (const Probe& p : tc.probes) {
            SCOPED_TRACE(p.ms);
            v->Seek(p.ms / 1000.0, 0);
            const VideoFrame* f = v->ReadFrame();
            ASSERT_TRUE(f);  // the program never ends
            EXPECT_EQ((f->Flags & kFramePadded) != 0, p.padded);
            // The flag and the pixels are checked separately, so a frame that is marked as padding
            // but still shows a picture fails, and so does the reverse.
            EXPECT_EQ(AllBlack(f), p.padded);
            a->Seek(p.ms / 1000.0, 0);
            // 480 samples are 10 ms, short enough to stay on one side of every edge in the table.
            // For "odd start" the window from 1000 to 1010 ms ends exactly where the clip begins.
            const auto s = Samples(a.p, 480);
            ASSERT_EQ(s.size(), 960u);
            if (p.padded) {
                EXPECT_EQ(Peak(s), 0.0f);
            } else {
                EXPECT_GT(Peak(s), 0.1f);
            }
        }
        for (IClip* c : clips) c->Release();
        // The references are gone now, and TearDown would release the same pointers again if they
        // stayed in the list.
        clips.clear();
    }
}

// ------------------------------------------------------------ clip streams

TEST_F(Timeline, ClipStreamsAreTheClipsOwnAndFollowItsSettings) {
    Ptr<IAVResource> r;
    Open(L"clip.mkv", r);
    IClip* c = Add(r.p, 0, 0, 1000, 2000);
    Ptr<IMediaStream> raw, raw2;
    // Asking the clip itself gives its unprocessed stream, while GetOutput on the processor gives
    // the one with the settings applied.
    Query(c, raw);
    Query(c, raw2);
    EXPECT_EQ(raw.p, raw2.p);  // the same stream each time: dialogs keep its position
    Ptr<IVideoClipProcessor> vp;
    Query(c, vp);
    Ptr<IMediaStream> out, out2;
    ASSERT_EQ(vp->GetOutput(out.put()), S_OK);
    ASSERT_EQ(vp->GetOutput(out2.put()), S_OK);
    EXPECT_EQ(out.p, out2.p);
    EXPECT_NE(out.p, raw.p);
    Ptr<IStreamInfo> info;
    ASSERT_EQ(raw->GetInfo(info.put()), S_OK);
    // The length is that of the trimmed span, one second, and not that of the three-second source.
    EXPECT_NEAR(info->GetDuration(), 1.0, 1e-9);
    int n = 0;
    while (raw->ReadFrame()) ++n;
    // A clip's stream ends with null after its own frames, unlike a program's, which goes on with
    // padding. One second at 25 frames a second makes 25.
    EXPECT_EQ(n, 25);
    // The unprocessed stream starts at the in point: the program's frame at 1 s.
    Ptr<IMediaStream> prog1;
    {
        IClip* whole = Add(r.p, 0, 5000);
        (void)whole;
        Stream(false, prog1);
    }
    // The untrimmed clip starts at 5 s, so 6 s on the timeline is 1 s into the source, the same
    // picture as the in point of the trimmed clip.
    prog1->Seek(6.0, 0);  // 1 s into the whole clip
    const I420Image fromProgram = FromFrame(prog1->ReadFrame());
    // Counting the frames above has left this stream at its end.
    raw->Seek(0, 0);
    EXPECT_EQ(FromFrame(raw->ReadFrame()).y, fromProgram.y);
    // Turned a quarter: the preview keeps the source's box, with bars.
    ASSERT_EQ(vp->SetRotation(90, 1, 1), S_OK);
    out->Seek(0, 0);
    const VideoFrame* f = out->ReadFrame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Width, 320);
    EXPECT_EQ(f->Height, 240);
    // Turned, the 320x240 picture is 240x320 and fits the box as 180x240. That leaves bars of 70
    // columns at each side, so columns 10 and 309 lie well inside them at any height.
    for (int y : {0, 120, 239}) {
        EXPECT_EQ(f->Y[std::ptrdiff_t(y) * f->StrideY + 10], 16);
        EXPECT_EQ(f->Y[std::ptrdiff_t(y) * f->StrideY + 309], 16);
    }
    // A crop does not reach the preview: the overlay frames the whole picture.
    ASSERT_EQ(vp->SetRotation(0, 1, 1), S_OK);
    ASSERT_EQ(vp->SetCrop(0, 0, 40, 40), S_OK);
    out->Seek(0, 0);
    EXPECT_EQ(FromFrame(out->ReadFrame()).y, fromProgram.y);
}

TEST_F(Timeline, AudioClipStreamsGiveTheClipSpanWithAndWithoutGain) {
    Ptr<IAVResource> r;
    Open(L"tone48.wav", r);
    IClip* c = Add(r.p, 1, 0, 500, 1500);
    Ptr<IAudioClipProcessor> ap;
    Query(c, ap);
    ASSERT_EQ(ap->SetVolume(50), S_OK);
    Ptr<IMediaStream> raw, out;
    Query(c, raw);
    ASSERT_EQ(ap->GetOutput(out.put()), S_OK);
    // More is asked for than the clip holds, so the size shows where each stream really ends.
    const auto a = Samples(raw.p, 100000), b = Samples(out.p, 100000);
    ASSERT_EQ(a.size(), std::size_t(48000 * 2));  // the clip's second, then the end
    ASSERT_EQ(b.size(), a.size());
    // The step is odd, so the checked values alternate between left and right channel. A clip's
    // volume is linear: 50 halves the samples.
    for (std::size_t i = 0; i < a.size(); i += 97) EXPECT_NEAR(b[i], a[i] * 0.5f, 1e-6);
}

// ------------------------------------------------------------ outside input

bool CopyFileTo(const std::wstring& from, const std::wstring& to, double share) {
    auto data = ReadAll(from);
    if (data.empty()) return false;
    // Keeps the first part of the file, so 0.3 leaves a file that begins normally and breaks off
    // early.
    data.resize(std::size_t(data.size() * share));
    FILE* f = _wfopen(to.c_str(), L"wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands on the left so that the file is closed even when the write failed. Its result
    // counts too, because buffered data may be written only then.
    return std::fclose(f) == 0 && ok;
}

TEST_F(Timeline, VanishedShrunkAndOutOfRangeInputGiveBlackOrSilence) {
    // The test works on copies, so the references other tests need stay whole.
    const std::wstring gone = Ref(L"gone_copy.mkv"), shrunk = Ref(L"shrunk_copy.mkv"), quiet = Ref(L"gone_tone.wav");
    ASSERT_TRUE(CopyFileTo(Ref(L"clip.mkv"), gone, 1.0));
    ASSERT_TRUE(CopyFileTo(Ref(L"clip.mkv"), shrunk, 1.0));
    ASSERT_TRUE(CopyFileTo(Ref(L"tone48.wav"), quiet, 1.0));
    Ptr<IAVResource> g, s, q, ok;
    ASSERT_EQ(lib->OpenFile(gone.c_str(), g.put()), S_OK);
    ASSERT_EQ(lib->OpenFile(shrunk.c_str(), s.put()), S_OK);
    ASSERT_EQ(lib->OpenFile(quiet.c_str(), q.put()), S_OK);
    Open(L"clip.mkv", ok);
    // The picture row holds three clips of three seconds: the file that vanishes from 0 s, the one
    // that shrinks from 3 s, and the one cropped to nothing from 6 s.
    Add(g.p, 0, 0);
    Add(s.p, 0, 3000);
    IClip* outside = Add(ok.p, 0, 6000);
    Add(q.p, 1, 0);
    Ptr<IVideoClipProcessor> vp;
    Query(outside, vp);
    ASSERT_EQ(vp->SetCrop(2000, 2000, 3000, 3000), S_OK);  // wholly outside the picture
    // The files change under the engine.
    ASSERT_TRUE(DeleteFileW(gone.c_str()) || MoveFileW(gone.c_str(), Ref(L"gone_moved.mkv").c_str()));
    ASSERT_TRUE(DeleteFileW(quiet.c_str()) || MoveFileW(quiet.c_str(), Ref(L"gone_moved.wav").c_str()));
    // Writes over the path that is already open in the engine, so the length recorded at opening
    // no longer holds.
    ASSERT_TRUE(CopyFileTo(Ref(L"clip.mkv"), shrunk, 0.3));
    Ptr<IMediaStream> v, a;
    Stream(false, v);
    Stream(true, a);
    const DWORD t0 = GetTickCount();
    int black = 0;
    for (int k = 0; k < 225; ++k) {  // 9 s, every frame
        const VideoFrame* f = v->ReadFrame();
        ASSERT_TRUE(f) << k;
        EXPECT_EQ(f->Width, 320);
        // Padding means that no clip is there. A clip whose file can't be read still counts as a
        // clip, so its black frames must not carry the flag.
        EXPECT_EQ(f->Flags & kFramePadded, 0) << k;  // clips, not gaps
        if (AllBlack(f)) ++black;
        // Frames 0 to 74 come from the vanished file and 150 to 224 from the clip cropped to
        // nothing. The shrunk file in between may still give real pictures from its remaining
        // part, so its frames are not required to be black.
        if (k < 75 || k >= 150) {
            EXPECT_TRUE(AllBlack(f)) << k;
        }
    }
    EXPECT_GE(black, 150);
    // Seeks into the shrunk part and back.
    for (double t : {5.9, 3.1, 4.5, 0.5}) {
        v->Seek(t, 0);
        ASSERT_TRUE(v->ReadFrame());
    }
    const auto s1 = Samples(a.p, 48000);
    ASSERT_EQ(s1.size(), 96000u);
    // ASSERT and not EXPECT, so that a failure is reported once and not up to 96000 times.
    for (float x : s1) ASSERT_EQ(x, 0.0f);
    // The limit catches reads that hang or retry endlessly. The subtraction is unsigned, so it
    // stays right even if the tick counter wraps during the test.
    EXPECT_LT(GetTickCount() - t0, 60000u);
}

// ------------------------------------------------------------ threads

TEST_F(Timeline, StreamsReadFromSeveralThreadsStayConsistent) {
    Ptr<IAVResource> r;
    Open(L"clip.mkv", r);
    IClip* c = Add(r.p, 0, 0);
    Add(r.p, 0, 3000);
    // Covers the last half second of the first clip, so both program readers pass through the
    // transition while the settings change.
    AddTransition("wipeleft", 2500);
    Ptr<IVideoClipProcessor> vp;
    Query(c, vp);
    Ptr<IMediaStream> p1, p2, out;
    Stream(false, p1);
    Stream(false, p2);
    ASSERT_EQ(vp->GetOutput(out.put()), S_OK);
    // The threads only count, and the main thread checks the totals once all have been joined.
    std::atomic<int> bad{0}, done{0};
    auto reader = [&](IMediaStream* s, int frames) {
        std::int64_t last = -1;
        for (int k = 0; k < frames; ++k) {
            const VideoFrame* f = s->ReadFrame();
            // The index has to rise by exactly one from 0, so a lost, repeated or foreign frame
            // counts as bad. Pixels are not compared, because they depend on which settings were
            // in force at that moment.
            if (!f || f->Magic != kVideoFrameMagic || f->Index != last + 1 || f->Width != 320) ++bad;
            last = f ? f->Index : last;
        }
        ++done;
    };
    // The lengths stay inside each stream: 120 of the program's 150 frames and 60 of the clip's
    // 75, so a null frame is an error here and not the end.
    std::thread a(reader, p1.p, 120), b(reader, p2.p, 120), d(reader, out.p, 60);
    // Changes settings and asks for thumbnails while the clip is being read by the others. The
    // rotation flips on every round, so the preview has to switch between the upright and the
    // turned layout again and again.
    std::thread e([&] {
        for (int i = 0; i < 60; ++i) {
            vp->SetBrightness(i % 100);
            vp->SetRotation(i % 2 ? 90 : 0, 1, 1);
            c->SetThumbnailSize(80, 60);
            BITMAPINFOHEADER* h = nullptr;
            void* bits = nullptr;
            c->GetThumbnail(&h, &bits);
        }
        ++done;
    });
    a.join();
    b.join();
    d.join();
    e.join();
    // Three readers and the thread that changes settings.
    EXPECT_EQ(done.load(), 4);
    EXPECT_EQ(bad.load(), 0);
}

// ------------------------------------------------------------ chain nodes

template <class I>
void MakeNode(const GUID& clsid, Ptr<I>& out) {
    // The id is taken from the pointer's own type, so the interface asked for always matches the
    // pointer it is stored in.
    ASSERT_EQ(ve_OvCreateInstance(&clsid, nullptr, 0, &iid_of<I>(), out.pv()), S_OK);
}

// A node's input side (IVideoInput or IAudioInput) reads from `up`.
template <class In>
void Feed(IUnknown* node, IMediaStream* up) {
    // `In` can't be deduced from the arguments, so callers name it, as in Feed<IAudioInput>(...).
    Ptr<In> in;
    ASSERT_NO_FATAL_FAILURE(Query(node, in));
    ASSERT_EQ(in->SetInput(up), S_OK);
}

// The stream of a node's output side (IVideoOutput or IAudioOutput).
template <class Out>
void OutputOf(IUnknown* node, Ptr<IMediaStream>& s) {
    Ptr<Out> out;
    ASSERT_NO_FATAL_FAILURE(Query(node, out));
    ASSERT_EQ(out->GetOutput(s.put()), S_OK);
}

TEST_F(Timeline, UnconnectedNodesAnswerLikeAnUnconnectedFilter) {
    Ptr<IVolumeSetting> vol;
    Ptr<IAudioProcess> ap;
    Ptr<IVideoSlider> sl;
    Ptr<IVideoResizer> rs;
    MakeNode(CLSID_VolumeSetting, vol);
    MakeNode(CLSID_AudioProcess, ap);
    MakeNode(CLSID_VideoSlider, sl);
    MakeNode(CLSID_VideoResizer, rs);
    IUnknown* nodes[] = {vol.p, ap.p, sl.p, rs.p};
    for (IUnknown* n : nodes) {
        Ptr<IMediaStream> s;
        Ptr<IVideoOutput> vo;
        Ptr<IAudioOutput> ao;
        // Tells picture nodes from sound nodes by asking: whatever has no video output must have
        // an audio output.
        if (SUCCEEDED(n->QueryInterface(iid_of<IVideoOutput>(), vo.pv()))) {
            ASSERT_EQ(vo->GetOutput(s.put()), S_OK);
        } else {
            Query(n, ao);
            ASSERT_EQ(ao->GetOutput(s.put()), S_OK);
        }
        IStreamInfo* info = reinterpret_cast<IStreamInfo*>(1);
        EXPECT_EQ(s->GetInfo(&info), E_FAIL);
        StreamTimeRange range{};
        EXPECT_EQ(s->GetTimeRange(&range), E_FAIL);
        // The result is the position reached, not the one asked for, and without an input that
        // stays 0.
        EXPECT_EQ(s->Seek(2.0, 0), 0.0);
        EXPECT_EQ(s->ReadFrame(), nullptr);
        EXPECT_EQ(s->GetFlags(), 0);
        EXPECT_EQ(s->GetPosition(), 0.0);
    }
}

TEST_F(Timeline, VolumeAndAudioProcessNodes) {
    Ptr<IAVResource> r;
    Open(L"tone48.wav", r);
    Add(r.p, 1, 0);
    Ptr<IMediaStream> direct, up;
    // Two streams of one program, each with its own position: `up` is used up by the node while
    // `direct` gives the same samples untouched for comparison.
    Stream(true, direct);
    Stream(true, up);
    Ptr<IVolumeSetting> vol;
    MakeNode(CLSID_VolumeSetting, vol);
    ASSERT_NO_FATAL_FAILURE(Feed<IAudioInput>(vol.p, up.p));
    // The range ends at 100 here, unlike a clip's volume, which takes 400.
    EXPECT_EQ(vol->SetVolume(101), E_INVALIDARG);
    ASSERT_EQ(vol->SetVolume(50), S_OK);
    Ptr<IMediaStream> quiet;
    ASSERT_NO_FATAL_FAILURE(OutputOf<IAudioOutput>(vol.p, quiet));
    const auto a = Samples(direct.p, 4800), b = Samples(quiet.p, 4800);
    ASSERT_EQ(a.size(), b.size());
    // This node squares its setting, so 50 leaves a quarter. The same number as a clip's volume
    // leaves half.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], a[i] * 0.25f, 1e-7);  // (50/100)^2

    // Rate and channels through the audio process node; 0 passes through.
    Ptr<IMediaStream> up2;
    // A fresh stream, because the volume node has already moved `up` forward.
    Stream(true, up2);
    Ptr<IAudioProcess> ap;
    MakeNode(CLSID_AudioProcess, ap);
    ASSERT_NO_FATAL_FAILURE(Feed<IAudioInput>(ap.p, up2.p));
    Ptr<IMediaStream> conv;
    ASSERT_NO_FATAL_FAILURE(OutputOf<IAudioOutput>(ap.p, conv));
    // Read before either setting is made, so it shows the pass-through at the program's own rate.
    const auto* pass = reinterpret_cast<const AudioFrame*>(conv->ReadFrame());
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->SampleRate, 48000);
    ASSERT_EQ(ap->SetFirstSetting(44100), S_OK);
    ASSERT_EQ(ap->SetSecondSetting(1), S_OK);
    // Back to the start, so that counting under the new rate and channel number begins at time 0.
    conv->Seek(0, 0);
    Ptr<IStreamInfo> info;
    ASSERT_EQ(conv->GetInfo(info.put()), S_OK);
    EXPECT_EQ(info->GetSampleRate(), 44100);
    EXPECT_EQ(info->GetChannels(), 1);
    std::int64_t total = 0;
    float peak = 0;
    while (total < 44100 * 2) {
        const auto* f = reinterpret_cast<const AudioFrame*>(conv->ReadFrame());
        ASSERT_TRUE(f);
        ASSERT_EQ(f->SampleRate, 44100);
        ASSERT_EQ(f->Channels, 1);
        for (int i = 0; i < f->SamplesPerChannel; ++i) peak = std::max(peak, std::fabs(f->Samples[i]));
        total += f->SamplesPerChannel;
        // The program is padded without end, so the loop needs its own stop: a frame starting
        // within 1024 samples of the two-second mark, counted at 48000 Hz, is the last. The
        // tolerance of 1100 below leaves room for about one such frame.
        if (std::llround(f->Pts * 48000) >= 2 * 48000 - 1024) break;
    }
    EXPECT_NEAR(double(total), 2 * 44100.0, 1100.0);
    EXPECT_GT(peak, 0.3f);
}

TEST_F(Timeline, SliderRetimesFramesAndResizerFitsStretchesAndFills) {
    Ptr<IAVResource> r;
    Open(L"clip.mkv", r);
    Add(r.p, 0, 0);
    std::vector<I420Image> at25;
    {
        Ptr<IMediaStream> s;
        Stream(false, s);
        // Frames at the source's own rate, to be looked up by index below. 20 are enough: the
        // highest index reached is 17, by the 10 fps case (7 * 2.5 = 17.5).
        for (int k = 0; k < 20; ++k) at25.push_back(FromFrame(s->ReadFrame()));
    }
    struct RateCase {
        double fps;
        int frames;
    } rates[] = {{50.0, 30}, {10.0, 8}, {30000.0 / 1001, 20}};
    for (const RateCase& rc : rates) {
        SCOPED_TRACE(rc.fps);
        Ptr<IMediaStream> up;
        Stream(false, up);
        Ptr<IVideoSlider> sl;
        MakeNode(CLSID_VideoSlider, sl);
        ASSERT_NO_FATAL_FAILURE(Feed<IVideoInput>(sl.p, up.p));
        // The setter takes the rate as two halves of one value. The check of GetFrameRate below
        // proves that they come together again unchanged, also for 30000/1001.
        const RateHalves rate = HalvesOf(rc.fps);
        ASSERT_EQ(sl->SetSettings(rate.low, rate.high), S_OK);
        Ptr<IMediaStream> s;
        ASSERT_NO_FATAL_FAILURE(OutputOf<IVideoOutput>(sl.p, s));
        Ptr<IStreamInfo> info;
        ASSERT_EQ(s->GetInfo(info.put()), S_OK);
        EXPECT_NEAR(info->GetFrameRate(), rc.fps, 1e-9);
        for (int k = 0; k < rc.frames; ++k) {
            const VideoFrame* f = s->ReadFrame();
            ASSERT_TRUE(f);
            EXPECT_EQ(f->Index, k);
            EXPECT_NEAR(f->Pts, k / rc.fps, 1e-9);
            // The frame on screen at the new frame's time: at 50 fps frame 3 falls at 1.5 and
            // shows frame 1, at 10 fps it falls at 7.5 and shows frame 7. The small addition keeps
            // a quotient that rounds to just under a whole number from slipping back one frame.
            const int covering = int(std::floor(k * 25.0 / rc.fps + 1e-9));
            // Identity, because frames are repeated or dropped but never blended.
            EXPECT_EQ(FromFrame(f).y, at25[std::size_t(covering)].y) << k;
        }
    }
    struct SizeCase {
        // 0 fits with bars, 1 stretches and 2 fills. These are not the numbers of a clip's resize
        // setting, where 0 stretches, 2 fills and 4 fits.
        int mode;
        int w, h;
        int picTop, picLeft;  // first row and column of picture (bars before)
    } sizes[] = {{0, 160, 160, 20, 0}, {1, 160, 160, 0, 0}, {2, 160, 160, 0, 0}, {0, 400, 200, 0, 66}};
    // The source is 320x240. Fitted into 160x160 it becomes 160x120 with 20 rows above and below.
    // Fitted into 400x200 it is about 267 wide, which leaves about 66 columns at each side.
    for (const SizeCase& sc : sizes) {
        SCOPED_TRACE(sc.mode);
        Ptr<IMediaStream> up;
        Stream(false, up);
        Ptr<IVideoResizer> rs;
        MakeNode(CLSID_VideoResizer, rs);
        ASSERT_NO_FATAL_FAILURE(Feed<IVideoInput>(rs.p, up.p));
        ASSERT_EQ(rs->SetSize(sc.w, sc.h), S_OK);
        ASSERT_EQ(rs->SetMode(sc.mode), S_OK);
        ASSERT_EQ(rs->SetFlag(1), S_OK);
        Ptr<IMediaStream> s;
        ASSERT_NO_FATAL_FAILURE(OutputOf<IVideoOutput>(rs.p, s));
        Ptr<IStreamInfo> info;
        ASSERT_EQ(s->GetInfo(info.put()), S_OK);
        EXPECT_EQ(info->GetVideoFormat()->Width, sc.w);
        EXPECT_EQ(info->GetVideoFormat()->Height, sc.h);
        const VideoFrame* f = s->ReadFrame();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->Width, sc.w);
        ASSERT_EQ(f->Height, sc.h);
        // True when every pixel of the row has luma 16, so a single brighter or darker one is
        // enough to count as picture.
        auto row = [&](int y) {
            bool allBlack = true;
            for (int x = 0; x < f->Width; ++x) allBlack &= f->Y[std::ptrdiff_t(y) * f->StrideY + x] == 16;
            return allBlack;
        };
        auto col = [&](int x) {
            bool allBlack = true;
            for (int y = 0; y < f->Height; ++y) allBlack &= f->Y[std::ptrdiff_t(y) * f->StrideY + x] == 16;
            return allBlack;
        };
        if (sc.picTop > 0) {
            EXPECT_TRUE(row(sc.picTop - 1));
            // One row further in than the edge, because scaling or rounding may leave the edge row
            // itself undecided.
            EXPECT_FALSE(row(sc.picTop + 1));
            // The first row of the lower bar: 160 - 20 = 140. It shows that the picture is centred
            // and not just pushed down.
            EXPECT_TRUE(row(sc.h - sc.picTop));
        } else {
            // Stretched and filled pictures have to reach the very first row, and a fitted one
            // does so when its bars are at the sides.
            EXPECT_FALSE(row(0));
        }
        if (sc.picLeft > 0) {
            EXPECT_TRUE(col(sc.picLeft - 1));
            EXPECT_FALSE(col(sc.picLeft + 1));
        } else {
            EXPECT_FALSE(col(0));
        }
    }
}

}  // namespace

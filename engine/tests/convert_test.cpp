// The converter, the parameter check, the size estimate and the format list.
// Exports are of a short program (two video clips joined by a crossfade, a
// clip's sound on the first audio track and a tone on the second), taken
// through the same chain the program's conversion driver builds (audio
// process, slider, resizer), and are read back by the host's ffprobe
// (convert_env.py answers <name>.req files with <name>.probe).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "convert.h"
#include "encoders.h"
#include "engine_test_util.h"
#include "entry_core.h"
#include "formats.h"
#include "pixels.h"
#include "rw_fixture_env.h"
#include "rw_test.h"
#include "rw_video_info.h"
#include "transitions.h"

using namespace ve;

namespace {

// Tests format lists, parameter correction and whole exports against the engine's own entry
// points. A fixture builds a small program on tracks, and an export helper wires its video and
// audio streams through processing nodes into a converter. The converter runs in the background
// and reports through a callback, whose record under a mutex is what the tests wait on and
// compare. The order for an export is create, configure, set the range, start, then wait for the
// end or stop. Finished files are probed or compared byte for byte, and failed or stopped runs
// must leave the earlier target file as it was.
constexpr std::uint32_t F(const char (&s)[5]) { return fourcc(s[0], s[1], s[2], s[3]); }

// Input clips and export results live in two separate folders, named by two environment variables;
// Program::Open skips the test when the fixture variable is not set.
std::wstring Fixture(const std::wstring& name) { return rwtest::WinePathIn(L"VE_CONVERT_FIXTURES", name); }
std::wstring OutPath(const std::wstring& name) { return rwtest::WinePathIn(L"VE_EXPORT_DIR", name); }

using rwtest::Exists;
using rwtest::Num;
using rwtest::Probe;
using rwtest::ProbeFile;
using rwtest::ReadAll;
using rwtest::Str;
using rwtest::WriteAll;

// Gives -1 for a file that can't be queried, so a missing file differs from an empty one, which
// gives 0.
std::int64_t SizeOf(const std::wstring& p) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return -1;
    // The two 32-bit halves make one 64-bit size; the high half is widened before the shift, since
    // shifting a 32-bit value by 32 would be undefined.
    return (std::int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// Reads a fraction as ffprobe prints it: "30000/1001" gives about 29.97. Text that doesn't parse
// leaves both numbers at 0, and a zero denominator such as "0/0" gives NAN, which callers must
// test for.
double Ratio(const Probe& m, const std::string& k) {
    int a = 0, b = 0;
    std::sscanf(Str(m, k).c_str(), "%d/%d", &a, &b);
    return b ? double(a) / b : NAN;
}

template <class T>
using Ptr = vet::Ref<T>;

template <class T>
HRESULT Make(const GUID& clsid, Ptr<T>& out) {
    // The interface identifier is taken from T, so the pointer type and the requested interface
    // can't disagree.
    return ve_OvCreateInstance(&clsid, nullptr, 0, &iid_of<T>(), out.pv());
}

// Polls every 10 ms. The condition is tested before the deadline, so one that already holds
// succeeds at once, and false means that the time ran out. The condition runs without a lock, so
// it must take the one it needs itself.
template <class F>
bool WaitFor(F done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(10);
    }
    return true;
}

// What the converter told, in order.
struct Events {
    // Guards the counters, the result and the progress list, which the converter's callback writes
    // while the test thread reads them.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> progress;
    int ends = 0;
    int result = -1;
    int afterEnd = 0;  // notifications after the end (must stay 0)
    // Set before Start and cleared by Notify when it is used, so one run gets one such Stop.
    IMediaConverter* stopOnProgress = nullptr;  // Stop from inside the callback

    // Runs on the converter's side, with user being the Events given to SetCallback. That object
    // therefore has to stay at its address for as long as callbacks can come.
    static std::int32_t __stdcall Notify(void* user, std::int32_t kind, std::int32_t a1, std::int32_t) {
        auto* e = static_cast<Events*>(user);
        // Stop is called before the mutex is taken, so a notification or a test thread that needs
        // the mutex during Stop isn't blocked by this call. The exchange clears the pointer first,
        // so a further progress call can't stop a second time.
        if (kind == kConverterProgress && e->stopOnProgress) std::exchange(e->stopOnProgress, nullptr)->Stop();
        std::lock_guard<std::mutex> lock(e->mu);
        // Tested before this notification is counted, so the first end doesn't count itself as
        // late, while a second one would.
        if (e->ends) ++e->afterEnd;
        if (kind == kConverterProgress) e->progress.push_back(a1);
        if (kind == kConverterEnd) {
            ++e->ends;
            e->result = a1;
        }
        // Wakes waiters on every notification; WaitEnd and WaitProgress test their own conditions
        // again and go back to sleep if these don't hold yet.
        e->cv.notify_all();
        return 1;
    }
    // The condition is checked before sleeping, so an end that came before this call isn't missed.
    // False means that no end came in time.
    bool WaitEnd(int seconds = 120) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return ends > 0; });
    }
    // An end also satisfies the wait, so a run that fails before its first progress doesn't use up
    // the whole timeout. The list is never cleared, so once one value has arrived later calls
    // return at once.
    bool WaitProgress(int seconds = 60) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return !progress.empty() || ends > 0; });
    }
    // One number for progress and ends together: if it stays the same over a period, neither kind
    // of notification came in it. It takes the mutex, so the caller must not hold it.
    int Count() {
        std::lock_guard<std::mutex> lock(mu);
        return int(progress.size()) + ends;
    }
};

// The common starting record: 320x240 at 25 pictures a second, with 16-bit stereo sound at 48 kHz.
// Fields not set here are zero.
TEncodeParams Params(const char (&container)[5], const char (&video)[5], const char (&audio)[5]) {
    TEncodeParams p{};
    p.ContainerFourCC = F(container);
    // A leading blank stands for "no video": "    " gives FourCC 0, which Prepare later takes as a
    // reason to connect no video input. Audio works the same way.
    p.Video.FourCC = video[0] == ' ' ? 0 : F(video);
    p.Video.Width = 320;
    p.Video.Height = 240;
    p.Video.FrameRate = 25;
    p.Video.Bitrate = 600000;
    p.Video.ImageFourCC = kFourCC_YV12;
    p.Video.BitsPerPixel = 12;
    p.Audio.FourCC = audio[0] == ' ' ? 0 : F(audio);
    p.Audio.SampleRate = 48000;
    p.Audio.Channels = 2;
    p.Audio.Bitrate = 128000;
    p.Audio.BitsPerSample = 16;
    return p;
}

// One export set up as the program's conversion driver does it.
struct Export {
    Ptr<IMediaConverter> conv;
    Ptr<IMediaEncParam> params;
    Ptr<IAudioProcess> audioNode;
    Ptr<IVideoSlider> slider;
    Ptr<IVideoResizer> resizer;
    Events events;
    // Byte copies of the two parameter blocks. The stream descriptors point into them, and as
    // members they outlive Configure, whose local record is gone when it returns.
    std::vector<std::uint8_t> videoBlock, audioBlock;

    // Must come before Configure, which uses every object made here. A failed ASSERT leaves this
    // function but not its caller, so callers look at HasFatalFailure before they go on.
    void Create() {
        ASSERT_EQ(Make(CLSID_MediaConverter, conv), S_OK);
        ASSERT_EQ(conv->SetCallback(&Events::Notify, &events), S_OK);
        ASSERT_EQ(conv->GetEncParam(params.put()), S_OK);
        ASSERT_EQ(Make(CLSID_AudioProcess, audioNode), S_OK);
        ASSERT_EQ(Make(CLSID_VideoSlider, slider), S_OK);
        ASSERT_EQ(Make(CLSID_VideoResizer, resizer), S_OK);
    }
    // Parameters (checked by the engine's checker when asked), output, inputs.
    void Configure(const TEncodeParams& given, const std::wstring& out, IMediaStream* video, IMediaStream* audio,
                   bool check = true) {
        // Works on a copy, so the checker's corrections don't reach the caller's record; a test
        // that needs the corrected values has to run the check itself.
        auto p = std::make_unique<TEncodeParams>(given);
        if (check) {
            Ptr<ICheckEncParams> checker;
            ASSERT_EQ(Make(CLSID_CheckEncParams, checker), S_OK);
            // Both success codes pass: S_OK for a record left as it was and S_FALSE for a
            // corrected one. Failure codes are negative.
            ASSERT_GE(checker->Check(p.get()), 0);
        }
        ASSERT_EQ(params->SetContainer(p->ContainerFourCC), S_OK);
        // Taken after the check, so the encoder gets the corrected values, the same ones the nodes
        // below are set to.
        videoBlock.assign(reinterpret_cast<std::uint8_t*>(&p->Video), reinterpret_cast<std::uint8_t*>(&p->Video) + kVideoBlockSize);
        audioBlock.assign(reinterpret_cast<std::uint8_t*>(&p->Audio), reinterpret_cast<std::uint8_t*>(&p->Audio) + kAudioBlockSize);
        TStreamParamsDesc vd{p->Video.FourCC, kVideoBlockSize, videoBlock.data()};
        TStreamParamsDesc ad{p->Audio.FourCC, kAudioBlockSize, audioBlock.data()};
        // Both descriptors are passed even when a stream is absent; its FourCC is then 0.
        ASSERT_EQ(params->SetStreamParams(kStreamParamsVideo, &vd), S_OK);
        ASSERT_EQ(params->SetStreamParams(kStreamParamsAudio, &ad), S_OK);
        // The audio node gets the encoder's own sample rate and channel count, so what it delivers
        // matches what the encoder was told to expect.
        audioNode->SetFirstSetting(p->Audio.SampleRate);
        audioNode->SetSecondSetting(p->Audio.Channels);
        // The slider takes the frame rate as two halves of the double, low one first; swapping
        // them would give a quite different number.
        const RateHalves rate = HalvesOf(p->Video.FrameRate);
        slider->SetSettings(rate.low, rate.high);
        // The resizer brings the pictures to the encoder's size, whatever the size of the
        // program's canvas.
        resizer->SetSize(p->Video.Width, p->Video.Height);
        resizer->SetMode(0);
        resizer->SetFlag(1);
        ASSERT_EQ(conv->SetOutputFile(out.c_str()), S_OK);
        Attach(video, audio);
    }
    // Connects source, slider, resizer and converter for video, and source, audio node and
    // converter for sound. A null source leaves that converter input unset, which is how exports
    // with one stream are made.
    void Attach(IMediaStream* video, IMediaStream* audio) {
        Ptr<IVideoInput> vin;
        Ptr<IAudioInput> ain;
        ASSERT_EQ(conv->QueryInterface(iid_of<IVideoInput>(), vin.pv()), S_OK);
        ASSERT_EQ(conv->QueryInterface(iid_of<IAudioInput>(), ain.pv()), S_OK);
        if (video) {
            // Rewinds the source before anything is connected to it, so the chain starts reading
            // at time 0.
            video->Seek(0, 0);
            Ptr<IVideoInput> sin, rin;
            Ptr<IVideoOutput> sout, rout;
            ASSERT_EQ(slider->QueryInterface(iid_of<IVideoInput>(), sin.pv()), S_OK);
            ASSERT_EQ(slider->QueryInterface(iid_of<IVideoOutput>(), sout.pv()), S_OK);
            ASSERT_EQ(resizer->QueryInterface(iid_of<IVideoInput>(), rin.pv()), S_OK);
            ASSERT_EQ(resizer->QueryInterface(iid_of<IVideoOutput>(), rout.pv()), S_OK);
            // The chain is built from the source outwards: each node has its input before its
            // output is asked for and handed to the next one.
            sin->SetInput(video);
            Ptr<IMediaStream> s1, s2;
            sout->GetOutput(s1.put());
            rin->SetInput(s1.p);
            rout->GetOutput(s2.put());
            // Seeks once more at the end of the finished chain, so the nodes in between start at 0
            // as well, not just the source.
            s2->Seek(0, 0);
            ASSERT_EQ(vin->SetInput(s2.p), S_OK);
        }
        if (audio) {
            audio->Seek(0, 0);
            Ptr<IAudioInput> nin;
            Ptr<IAudioOutput> nout;
            ASSERT_EQ(audioNode->QueryInterface(iid_of<IAudioInput>(), nin.pv()), S_OK);
            ASSERT_EQ(audioNode->QueryInterface(iid_of<IAudioOutput>(), nout.pv()), S_OK);
            nin->SetInput(audio);
            Ptr<IMediaStream> s;
            nout->GetOutput(s.put());
            s->Seek(0, 0);
            ASSERT_EQ(ain->SetInput(s.p), S_OK);
        }
    }
};

// A program of 3 s: clip A 0-1.6 s, clip B 1.6-3 s, a crossfade over A's
// last 0.5 s; A's sound on track 1, a tone on track 2.
class Program : public ::testing::Test {
protected:
    // Times are in milliseconds. Picture clips lie at 0-1600 and 1600-3000 on row 0, and the
    // crossfade covers 1100-1600, the end of the first clip. Row 1 carries the first clip's sound
    // and row 2 the tone for the full 3000.
    void SetUp() override {
        Open();
        // A failed ASSERT or a skip inside Open returns from Open alone; without this test the
        // calls below would use null pointers.
        if (HasFatalFailure() || IsSkipped()) return;
        Ptr<IAVResource> a, b, tone;
        ASSERT_EQ(lib->OpenFile(Fixture(L"a.avi").c_str(), a.put()), S_OK);
        ASSERT_EQ(lib->OpenFile(Fixture(L"b.avi").c_str(), b.put()), S_OK);
        ASSERT_EQ(lib->OpenFile(Fixture(L"tone.wav").c_str(), tone.put()), S_OK);
        Add(a.p, 0, 0, 0, 1600);
        Add(b.p, 0, 1600, 0, 1400);
        Add(a.p, 1, 0, 0, 1600);
        Add(tone.p, 2, 0, 0, 3000);
        AddCrossfade(1100, 500);
    }
    // Makes the service, the library and an empty program. It is separate from SetUp so that a
    // derived fixture can start from the same point and place clips of its own.
    void Open() {
        if (!_wgetenv(L"VE_CONVERT_FIXTURES")) GTEST_SKIP() << "run through convert_env.py";
        ASSERT_EQ(ve_CreateService(svc.put()), S_OK);
        ASSERT_EQ(ve_CreateResourceLib(lib.put()), S_OK);
        char buffer[512] = {};
        ASSERT_EQ(svc->CreateProgram(buffer, prog.put()), S_OK);
    }
    // Finds the transition by name in the loaded manager, wraps it in a clip and places it on row
    // 0 with the pictures. The length comes from the out point: with pos 1100 and len 500 it
    // covers 1100-1600.
    void AddCrossfade(std::int64_t pos, std::int64_t len) {
        Ptr<IVideoTransMgr> m;
        ASSERT_EQ(lib->GetTransitionManager(m.put()), S_OK);
        ASSERT_EQ(m->Load(), S_OK);
        Ptr<ITransitionResource> t;
        ASSERT_EQ(m->GetItem(TransitionIndexOf("crossfade"), t.put()), S_OK);
        ClipCreatingArgs args{kClipTransition, t.p};
        IClip* c = nullptr;
        ASSERT_EQ(svc->CreateClip(&args, &c), S_OK);
        std::int64_t got = 0;
        c->SetOutPoint(len, &got);
        ASSERT_EQ(Track(0)->InsertClip(c, pos, &got), S_OK);
        // The clip's raw reference is kept for TearDown to release.
        clips.push_back(c);
    }
    // Gives back the raw references collected by Add, AddCrossfade and Track. The smart pointers
    // to program, library and service are members, so they are released after this, when the
    // fixture is destroyed.
    void TearDown() override {
        for (IClip* c : clips) c->Release();
        for (ITrack* t : tracks) t->Release();
    }
    ITrack* Track(int row) {
        ITrack* t = vet::TrackAt(prog.p, row);
        // Every lookup is recorded, so a track asked for three times is listed three times and
        // gets three releases, one for each reference.
        tracks.push_back(t);
        return t;
    }
    // Places len milliseconds of res, starting at in within the source, at pos on the given row.
    // Add(b.p, 0, 1600, 0, 1400) shows the first 1400 ms of the clip at 1600-3000 of the program.
    void Add(IMediaResource* res, int row, std::int64_t pos, std::int64_t in, std::int64_t len) {
        // Row 0 is the video track; any other row makes a sound clip. The same resource can thus
        // supply pictures on row 0 and sound on row 1.
        ClipCreatingArgs args{row == 0 ? kClipVideo : kClipAudio, res};
        IClip* c = nullptr;
        ASSERT_EQ(svc->CreateClip(&args, &c), S_OK);
        std::int64_t got = 0;
        // The out point is a position in the source and not a length, hence in + len.
        c->SetOutPoint(in + len, &got);
        c->SetInPoint(in, &got);
        ASSERT_EQ(Track(row)->InsertClip(c, pos, &got), S_OK);
        clips.push_back(c);
    }
    // The program hands out its streams as IUnknown, so the media interface has to be queried.
    // Each export asks for its own pair, as several may run side by side, each reading at its own
    // pace.
    void Streams(Ptr<IMediaStream>& v, Ptr<IMediaStream>& a) {
        Ptr<IUnknown> u1, u2;
        ASSERT_EQ(prog->GetVideoStream(u1.put()), S_OK);
        ASSERT_EQ(prog->GetAudioStream(u2.put()), S_OK);
        ASSERT_EQ(u1->QueryInterface(iid_of<IMediaStream>(), v.pv()), S_OK);
        ASSERT_EQ(u2->QueryInterface(iid_of<IMediaStream>(), a.pv()), S_OK);
    }
    // Sets up a whole export of the program with the range the driver uses.
    void Prepare(Export& e, const TEncodeParams& p, const std::wstring& out, bool check = true) {
        Ptr<IMediaStream> v, a;
        Streams(v, a);
        e.Create();
        // Streams without a codec aren't connected: for a WAV export the video argument is null,
        // for a GIF export the audio one.
        e.Configure(p, out, p.Video.FourCC ? v.p : nullptr, p.Audio.FourCC ? a.p : nullptr, check);
        // Ends 0.1 s before the program does: 2.9 s here, and 29.9 s when a derived fixture sets
        // length to 30.
        ASSERT_EQ(e.conv->SetRange(0, length - 0.1), S_OK);
    }

    // Prepare derives the range from this, so a fixture with another program length must change it
    // before exporting.
    double length = 3.0;  // the program's, in seconds
    Ptr<ICorvane> svc;
    Ptr<ITessary> lib;
    Ptr<IProgram> prog;
    std::vector<IClip*> clips;
    std::vector<ITrack*> tracks;
};

// ------------------------------------------------------------ format list

TEST(FormatList, KeepsEveryRowOfOurBuildWithItsDefaultsFirst) {
    ASSERT_EQ(ve_InitEncoders(), S_OK);
    Ptr<IFileFormatInfos> list;
    ASSERT_EQ(Make(CLSID_FileFormatInfos, list), S_OK);
    std::int32_t n = 0;
    ASSERT_EQ(list->GetCount(&n), S_OK);
    // Our FFmpeg build has every encoder of the table.
    const std::map<std::uint32_t, std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> want = {
        {F("AVI "), {{F("XVID"), F("MJPG"), F("DIV3"), F("H264"), F("I420")}, {F("MP3 "), F("PCM "), F("AC3 ")}}},
        {F("MP4 "), {{F("H264"), F("MP4V")}, {F("AAC "), F("MP3 ")}}},
        {F("MOV "), {{F("H264"), F("MP4V"), F("MJPG")}, {F("AAC "), F("PCM ")}}},
        {F("3GP "), {{F("MP4V"), F("H263")}, {F("AAC ")}}},
        {F("WMV "), {{F("WMV2"), F("WMV1")}, {F("WMA2")}}},
        {F("MKV "), {{F("H264"), F("MP4V"), F("VP80")}, {F("AAC "), F("VORB"), F("MP3 "), F("AC3 ")}}},
        {F("WEBM"), {{F("VP80")}, {F("VORB")}}},
        {F("FLV "), {{F("FLV1"), F("H264")}, {F("MP3 "), F("AAC ")}}},
        {F("MPG "), {{F("MPG1")}, {F("MP2 ")}}},
        {F("VOB "), {{F("MPG2")}, {F("AC3 "), F("MP2 ")}}},
        {F("TS  "), {{F("MPG2"), F("H264")}, {F("MP2 "), F("AAC "), F("AC3 ")}}},
        {F("GIF "), {{F("GIF ")}, {}}},
        {F("WAV "), {{}, {F("PCM ")}}},
        {F("MP3 "), {{}, {F("MP3 ")}}},
        {F("M4A "), {{}, {F("AAC ")}}},
        {F("WMA "), {{}, {F("WMA2")}}},
        {F("OGG "), {{}, {F("VORB")}}},
        {F("FLAC"), {{}, {F("FLAC")}}},
    };
    // Checked together with the lookup of each row below: the count catches a row that is missing,
    // the lookup one that isn't expected.
    ASSERT_EQ(n, std::int32_t(want.size()));
    // Collects the codes in list order. The vectors are compared element by element, so a changed
    // order fails too, and with it a changed default, which is the first entry.
    auto codes = [](IEncoderInfos* l) {
        std::vector<std::uint32_t> v;
        std::int32_t c = 0;
        l->GetCount(&c);
        for (int i = 0; i < c; ++i) {
            Ptr<IEncoderInfo> e;
            EXPECT_EQ(l->GetItem(i, e.put()), S_OK);
            BSTR name = nullptr;
            EXPECT_EQ(e->GetName(&name), S_OK);
            EXPECT_GT(SysStringLen(name), 0u);
            // The caller owns the returned name and has to free it.
            SysFreeString(name);
            v.push_back(e->GetFourCC());
        }
        Ptr<IEncoderInfo> none;
        // The index just past the last entry must be refused and not wrapped or clamped; for an
        // empty list that is index 0.
        EXPECT_EQ(l->GetItem(c, none.put()), E_INVALIDARG);
        return v;
    };
    for (int i = 0; i < n; ++i) {
        Ptr<IFileFormatInfo> f;
        ASSERT_EQ(list->GetItem(i, f.put()), S_OK);
        const auto it = want.find(f->GetFourCC());
        ASSERT_NE(it, want.end()) << i;
        Ptr<IEncoderInfos> v, a;
        ASSERT_EQ(f->GetVideoEncoders(v.put()), S_OK);
        ASSERT_EQ(f->GetAudioEncoders(a.put()), S_OK);
        EXPECT_EQ(codes(v.p), it->second.first) << i;
        EXPECT_EQ(codes(a.p), it->second.second) << i;
        // Bit 1 says that the row has video encoders and bit 2 that it has audio encoders: MP4
        // gives 3, GIF 1 and WAV 2.
        EXPECT_EQ(f->GetFlags(), (it->second.first.empty() ? 0 : 1) | (it->second.second.empty() ? 0 : 2));
    }
    // Lower case and missing blanks find the same rows.
    EXPECT_EQ(FindFormat(fourcc('m', 'p', '4', 0)), FindFormat(F("MP4 ")));
    EXPECT_EQ(FindFormat(F("webm")), FindFormat(F("WEBM")));
    // A code that is in no row gives null and not a default row.
    EXPECT_EQ(FindFormat(F("XYZ ")), nullptr);
}

// ------------------------------------------------------------ Check

TEST(CheckEncodeParams, CorrectsATableOfBadBlocks) {
    ASSERT_EQ(ve_InitEncoders(), S_OK);
    // One row damages a good record, names the expected answer and checks the fields that should
    // have changed.
    struct Case {
        const char* name;
        std::function<void(TEncodeParams&)> bad;
        HRESULT answer;
        std::function<void(const TEncodeParams&)> expect;
    };
    // The exact NTSC rate, about 29.97, kept as a fraction because the corrected value is compared
    // as a double.
    const double ntsc = 30000.0 / 1001;
    // Each case starts from MP4 with H264 and AAC, 320x240 at 25. S_FALSE means that something was
    // corrected and S_OK that nothing was, so a case must give the right code as well as the right
    // values.
    const Case cases[] = {
        {"good block unchanged", [](TEncodeParams&) {}, S_OK, [](const TEncodeParams& p) {
             EXPECT_EQ(p.Video.Width, 320);
             EXPECT_EQ(p.Audio.SampleRate, 48000);
         }},
        {"zero size", [](TEncodeParams& p) { p.Video.Width = 0; p.Video.Height = 0; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.Width, 640); EXPECT_EQ(p.Video.Height, 480); }},
        {"odd and huge size", [](TEncodeParams& p) { p.Video.Width = 9999; p.Video.Height = 241; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.Width, 4096); EXPECT_EQ(p.Video.Height, 240); }},
        {"tiny size", [](TEncodeParams& p) { p.Video.Width = 3; p.Video.Height = 5; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.Width, 16); EXPECT_EQ(p.Video.Height, 16); }},
        {"NaN rate", [](TEncodeParams& p) { p.Video.FrameRate = NAN; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.FrameRate, 25.0); }},
        {"negative rate", [](TEncodeParams& p) { p.Video.FrameRate = -3; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.FrameRate, 25.0); }},
        {"rate over 60", [](TEncodeParams& p) { p.Video.FrameRate = 240; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.FrameRate, 60.0); }},
        {"video codec outside MP4", [](TEncodeParams& p) { p.Video.FourCC = F("VP80"); }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.FourCC, F("H264")); }},
        {"audio codec outside MP4", [](TEncodeParams& p) { p.Audio.FourCC = F("WMA2"); }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.FourCC, F("AAC ")); }},
        {"lower-case codec spelled as listed", [](TEncodeParams& p) { p.Video.FourCC = F("mp4v"); }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.FourCC, F("MP4V")); }},
        {"no audio stays none", [](TEncodeParams& p) { p.Audio.FourCC = 0; }, S_OK,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.FourCC, 0u); }},
        {"zero audio values take defaults", [](TEncodeParams& p) {
             // Zero counts as "not given" and takes the default, whereas an unsuitable value, as
             // in the next two cases, moves to one that is allowed.
             p.Audio.SampleRate = 0; p.Audio.Channels = 0; p.Audio.Bitrate = 0;
         }, S_FALSE, [](const TEncodeParams& p) {
             EXPECT_EQ(p.Audio.SampleRate, 48000); EXPECT_EQ(p.Audio.Channels, 2); EXPECT_EQ(p.Audio.Bitrate, 128000);
         }},
        {"odd sample rate snapped", [](TEncodeParams& p) { p.Audio.SampleRate = 47000; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.SampleRate, 48000); }},
        {"too many channels for AAC", [](TEncodeParams& p) { p.Audio.Channels = 12; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.Channels, 6); }},
        {"constant fields forced", [](TEncodeParams& p) {
             // These fields have one accepted value each, so a different value is replaced and
             // isn't treated as an error.
             p.Video.ImageFourCC = F("RGB3"); p.Video.BitsPerPixel = 24; p.Audio.BitsPerSample = 8;
         }, S_FALSE, [](const TEncodeParams& p) {
             EXPECT_EQ(p.Video.ImageFourCC, kFourCC_YV12); EXPECT_EQ(p.Video.BitsPerPixel, 12);
             EXPECT_EQ(p.Audio.BitsPerSample, 16);
         }},
        {"reserved values kept", [](TEncodeParams& p) {
             // The answer here is S_OK: unusual values in these fields are neither corrected nor
             // reported.
             p.Video.ResizeStyle = 3; p.Video.Interpolation = 2; p.Video.Formate = 7;
         }, S_OK, [](const TEncodeParams& p) {
             EXPECT_EQ(p.Video.ResizeStyle, 3); EXPECT_EQ(p.Video.Interpolation, 2); EXPECT_EQ(p.Video.Formate, 7);
         }},
        {"H.263 sizes", [](TEncodeParams& p) { p.ContainerFourCC = F("3GP "); p.Video.FourCC = F("H263"); }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.Video.Width, 352); EXPECT_EQ(p.Video.Height, 288); }},
        {"H.263 small", [](TEncodeParams& p) {
             // H.263 has a fixed set of picture sizes. The request for 160x120 goes to 176x144,
             // while the usual 320x240 of the case before goes to 352x288.
             p.ContainerFourCC = F("3GP "); p.Video.FourCC = F("H263"); p.Video.Width = 160; p.Video.Height = 120;
         }, S_FALSE, [](const TEncodeParams& p) { EXPECT_EQ(p.Video.Width, 176); EXPECT_EQ(p.Video.Height, 144); }},
        {"VOB PAL", [](TEncodeParams& p) {
             p.ContainerFourCC = F("VOB "); p.Video.FourCC = F("MPG2"); p.Audio.FourCC = F("AC3 "); p.Video.Norm = 1;
             // The norm wins over the requested rate: 30 becomes 25, along with the 720x576
             // picture.
             p.Video.FrameRate = 30;
         }, S_FALSE, [](const TEncodeParams& p) {
             EXPECT_EQ(p.Video.Width, 720); EXPECT_EQ(p.Video.Height, 576); EXPECT_EQ(p.Video.FrameRate, 25.0);
         }},
        {"VOB NTSC", [&](TEncodeParams& p) {
             // Same container with the other norm: 480 lines, and the starting record's rate of 25
             // gives way to 30000/1001.
             p.ContainerFourCC = F("VOB "); p.Video.FourCC = F("MPG2"); p.Audio.FourCC = F("AC3 "); p.Video.Norm = 2;
         }, S_FALSE, [&](const TEncodeParams& p) {
             EXPECT_EQ(p.Video.Width, 720); EXPECT_EQ(p.Video.Height, 480); EXPECT_DOUBLE_EQ(p.Video.FrameRate, ntsc);
         }},
        {"MPEG rate snapped", [](TEncodeParams& p) {
             p.ContainerFourCC = F("MPG "); p.Video.FourCC = F("MPG1"); p.Audio.FourCC = F("MP2 ");
             // Lies between two standard rates: 29.97 is about 0.07 away and 30 is 0.1 away, so
             // the nearer NTSC rate is expected.
             p.Video.FrameRate = 29.9;
         }, S_FALSE, [&](const TEncodeParams& p) { EXPECT_DOUBLE_EQ(p.Video.FrameRate, ntsc); }},
        {"MP2 bit rate to its table", [](TEncodeParams& p) {
             p.ContainerFourCC = F("MPG "); p.Video.FourCC = F("MPG1"); p.Audio.FourCC = F("MP2 ");
             // Layer II has 96000 and 112000 on either side of this; the distances are 4000 and
             // 12000, so 96000 is expected.
             p.Audio.Bitrate = 100000;
         }, S_FALSE, [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.Bitrate, 96000); }},
        {"FLV MP3 rates", [](TEncodeParams& p) {
             // The starting record's 48000 isn't a rate that FLV can carry for MP3, so 44100 is
             // expected though the case changes no audio value but the codec.
             p.ContainerFourCC = F("FLV "); p.Video.FourCC = F("FLV1"); p.Audio.FourCC = F("MP3 ");
         }, S_FALSE, [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.SampleRate, 44100); }},
        {"MP3 at most stereo", [](TEncodeParams& p) {
             p.ContainerFourCC = F("MP3 "); p.Audio.FourCC = F("MP3 "); p.Audio.Channels = 6;
         }, S_FALSE, [](const TEncodeParams& p) {
             EXPECT_EQ(p.Audio.Channels, 2); EXPECT_EQ(p.Video.FourCC, 0u);  // no video in an MP3 file
         }},
        {"GIF has no sound", [](TEncodeParams& p) { p.ContainerFourCC = F("GIF "); p.Video.FourCC = F("GIF "); },
         S_FALSE, [](const TEncodeParams& p) { EXPECT_EQ(p.Audio.FourCC, 0u); }},
        {"zero video bit rate gets one", [](TEncodeParams& p) { p.Video.Bitrate = 0; }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_GT(p.Video.Bitrate, 0); }},
        {"container in lower case", [](TEncodeParams& p) { p.ContainerFourCC = fourcc('m', 'p', '4', 0); }, S_FALSE,
         [](const TEncodeParams& p) { EXPECT_EQ(p.ContainerFourCC, F("MP4 ")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so one case's damage can't reach the next.
        auto p = std::make_unique<TEncodeParams>(Params("MP4 ", "H264", "AAC "));
        c.bad(*p);
        Ptr<ICheckEncParams> checker;
        ASSERT_EQ(Make(CLSID_CheckEncParams, checker), S_OK);
        EXPECT_EQ(checker->Check(p.get()), c.answer);
        c.expect(*p);
        // A checked block stays as it is.
        EXPECT_EQ(checker->Check(p.get()), S_OK);
    }
    // An unknown container: the record is left alone.
    auto p = std::make_unique<TEncodeParams>(Params("XYZ ", "H264", "AAC "));
    // With a known container a zero width would become 640, so finding it still 0 shows that the
    // record wasn't touched.
    p->Video.Width = 0;
    Ptr<ICheckEncParams> checker;
    ASSERT_EQ(Make(CLSID_CheckEncParams, checker), S_OK);
    EXPECT_EQ(checker->Check(p.get()), E_INVALIDARG);
    EXPECT_EQ(p->Video.Width, 0);
    EXPECT_EQ(checker->Check(nullptr), E_POINTER);
}

// ------------------------------------------------------------ every row

struct Row {
    const char* container;
    const char* video;  // "    " for none
    const char* audio;
    const char* ffFormat;  // ffprobe's format_name
    const char* ffVideo;
    const char* ffAudio;
};

// Several codes can share one ffprobe name: XVID and MP4V are both "mpeg4". A code without an
// entry gives an empty string, which then fails the comparison with the probe.
std::string CodecName(const char* fcc) {
    static const std::map<std::string, std::string> m = {
        {"H264", "h264"}, {"MP4V", "mpeg4"}, {"XVID", "mpeg4"}, {"DIV3", "msmpeg4v3"}, {"MJPG", "mjpeg"},
        {"I420", "rawvideo"}, {"WMV1", "wmv1"}, {"WMV2", "wmv2"}, {"VP80", "vp8"}, {"FLV1", "flv1"},
        {"H263", "h263"}, {"MPG1", "mpeg1video"}, {"MPG2", "mpeg2video"}, {"GIF ", "gif"}, {"PCM ", "pcm_s16le"},
        {"MP3 ", "mp3"}, {"AAC ", "aac"}, {"AC3 ", "ac3"}, {"MP2 ", "mp2"}, {"WMA2", "wmav2"}, {"VORB", "vorbis"},
        {"FLAC", "flac"}};
    auto it = m.find(fcc);
    return it == m.end() ? "" : it->second;
}

// ffprobe names the demuxer and not the exact container, so MP4, MOV, 3GP and M4A share one long
// name. Unlike CodecName, a container without an entry throws here, which ends the test as failed.
std::string ProbeFormat(const char* container) {
    static const std::map<std::string, std::string> m = {
        {"AVI ", "avi"}, {"MP4 ", "mov,mp4,m4a,3gp,3g2,mj2"}, {"MOV ", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"3GP ", "mov,mp4,m4a,3gp,3g2,mj2"}, {"M4A ", "mov,mp4,m4a,3gp,3g2,mj2"}, {"WMV ", "asf"}, {"WMA ", "asf"},
        {"MKV ", "matroska,webm"}, {"WEBM", "matroska,webm"}, {"FLV ", "flv"}, {"MPG ", "mpeg"}, {"VOB ", "mpeg"},
        {"TS  ", "mpegts"}, {"GIF ", "gif"}, {"WAV ", "wav"}, {"MP3 ", "mp3"}, {"OGG ", "ogg"}, {"FLAC", "flac"}};
    return m.at(container);
}

// Builds a list of jobs from the registry, exports them in groups of four, and then probes each
// file against the checked parameters.
TEST_F(Program, EveryContainerAndCodecExportsWhatFfprobeReads) {
    ASSERT_EQ(ve_InitEncoders(), S_OK);
    // Every codec of every row at least once: row i pairs video i and audio i (cycling).
    struct Job {
        // Codes are kept as four-character text, with four blanks for a stream that the container
        // doesn't have.
        std::string container, video, audio;
        std::wstring path;
        std::unique_ptr<TEncodeParams> checked;
        std::int64_t estimate = 0;
        double fps = 25;
    };
    std::vector<std::unique_ptr<Job>> jobs;
    for (const FormatRow& f : FormatRegistry()) {
        // The longer list decides the number of jobs and the shorter one repeats. AVI has five
        // video and three audio codecs, so it gets five jobs: the fourth pairs video 3 with audio
        // 0 and the fifth video 4 with audio 1.
        const std::size_t n = std::max(f.video.size(), f.audio.size());
        for (std::size_t i = 0; i < n; ++i) {
            auto j = std::make_unique<Job>();
            auto text = [](std::uint32_t c) {
                std::string s(4, ' ');
                // A code holds its first character in the lowest byte, so the shift by 8 * k gives
                // the characters in reading order.
                for (int k = 0; k < 4; ++k) s[k] = char((c >> (8 * k)) & 0xFF);
                return s;
            };
            j->container = text(f.fourcc);
            // An empty list is tested first, as the remainder by its size would be a division by
            // zero.
            j->video = f.video.empty() ? "    " : text(f.video[i % f.video.size()].fourcc);
            j->audio = f.audio.empty() ? "    " : text(f.audio[i % f.audio.size()].fourcc);
            std::wstring name = L"row_";
            // Blanks turn into dashes to give plain file names: MP4 with H264 and AAC becomes
            // "row_MP4-_H264_AAC-" before the extension.
            for (char c : j->container + "_" + j->video + "_" + j->audio) name += c == ' ' ? L'-' : wchar_t(c);
            j->path = OutPath(name + std::wstring(f.extension));
            jobs.push_back(std::move(j));
        }
    }
    // The expected table gives 27 jobs from the rows with both kinds of stream, plus one each for
    // GIF and the six sound-only rows: 34. A shorter list means that encoders went missing.
    ASSERT_GE(jobs.size(), 34u);
    // Rates other than the canvas's: NTSC's fraction and a low one.
    for (auto [c, v, a, ext, fps] : {std::tuple{"MP4 ", "H264", "AAC ", L".mp4", 30000.0 / 1001},
                                     std::tuple{"AVI ", "XVID", "MP3 ", L".avi", 15.0}}) {
        auto j = std::make_unique<Job>();
        j->container = c;
        j->video = v;
        j->audio = a;
        j->fps = fps;
        // The rate is cut to a whole number for the name, giving rate_29 and rate_15, so these
        // files don't collide with the row files.
        j->path = OutPath(L"rate_" + std::to_wstring(int(fps)) + ext);
        jobs.push_back(std::move(j));
    }
    // Four exports at a time, each with streams of its own.
    std::size_t next = 0;
    while (next < jobs.size()) {
        // Exports are held by pointer because the converter has the address of the Events inside;
        // moving one while the vector grows would break the callback.
        std::vector<std::unique_ptr<Export>> running;
        for (std::size_t k = 0; k < 4 && next < jobs.size(); ++k, ++next) {
            Job& j = *jobs[next];
            auto fcc = [](const std::string& s) { return s == "    " ? 0u : fourcc(s[0], s[1], s[2], s[3]); };
            auto pp = std::make_unique<TEncodeParams>(Params("AVI ", "XVID", "PCM "));
            pp->ContainerFourCC = fcc(j.container);
            pp->Video.FourCC = fcc(j.video);
            pp->Audio.FourCC = fcc(j.audio);
            pp->Video.FrameRate = j.container == "GIF " ? 10 : j.fps;
            // Export::Configure corrects a copy of its own and doesn't hand it back. Running the
            // same check here gives the size, rate and channel count that the finished file is
            // compared with.
            j.checked = std::make_unique<TEncodeParams>(*pp);
            ASSERT_GE(CheckEncodeParams(*j.checked), 0) << j.container;
            auto e = std::make_unique<Export>();
            Prepare(*e, *pp, j.path);
            if (HasFatalFailure()) return;
            // Read once the parameters and the range are set and before the run starts; it is
            // compared with the real file size later.
            j.estimate = e->params->GetEstimatedSize();
            ASSERT_EQ(e->conv->Start(), S_OK);
            running.push_back(std::move(e));
        }
        for (auto& e : running) {
            // Waits for the group in order. The others keep running meanwhile, and an end that has
            // already come is still seen.
            ASSERT_TRUE(e->events.WaitEnd());
            ASSERT_EQ(e->events.result, 0) << LastErrorText();
            std::lock_guard<std::mutex> lock(e->events.mu);
            ASSERT_FALSE(e->events.progress.empty());
            // Progress counts in ten-thousandths, so a good run ends at 10000. Values may repeat
            // but must not go back.
            EXPECT_EQ(e->events.progress.back(), 10000);
            EXPECT_TRUE(std::is_sorted(e->events.progress.begin(), e->events.progress.end()));
        }
    }
    const double range = length - 0.1;
    for (const auto& jp : jobs) {
        const Job& j = *jp;
        const std::string what = j.container + "/" + j.video + "/" + j.audio;
        SCOPED_TRACE(what);
        EXPECT_FALSE(Exists(j.path + L".part"));
        const std::int64_t size = SizeOf(j.path);
        ASSERT_GT(size, 0);
        // The estimate has to be an upper bound, so that a disk with that much room is large
        // enough for the file.
        EXPECT_GE(j.estimate, size);
        // The loop variable refers to the vector's own element, so the address difference is the
        // job's index and each probe request gets a name of its own.
        const Probe m = ProbeFile(j.path, L"row" + std::to_wstring(&jp - &jobs[0]), range);
        ASSERT_EQ(Str(m, "ok"), "1") << Str(m, "error");
        EXPECT_EQ(Str(m, "decode_errors"), "");
        EXPECT_EQ(Str(m, "format.format_name"), ProbeFormat(j.container.c_str()));
        const TEncodeParams& p = *j.checked;
        const double fps = p.Video.FrameRate;
        // One picture is the tolerance for the times below, 40 ms at 25 a second; without video a
        // fixed 50 ms stands in.
        const double frame = j.video != "    " ? 1.0 / fps : 0.05;
        double vstart = NAN, astart = NAN;
        if (j.video != "    ") {
            EXPECT_EQ(Str(m, "video.count"), "1");
            EXPECT_EQ(Str(m, "video.codec_name"), CodecName(j.video.c_str()));
            EXPECT_EQ(Num(m, "video.width"), p.Video.Width);
            EXPECT_EQ(Num(m, "video.height"), p.Video.Height);
            const double avg = Ratio(m, "video.avg_frame_rate");
            // Some containers give no usable average rate; "0/0" comes back as NAN, and then the
            // stream's base rate is compared instead.
            const double rate = std::isnan(avg) || avg == 0 ? Ratio(m, "video.r_frame_rate") : avg;
            EXPECT_NEAR(rate, fps, fps * 0.01);
            vstart = Num(m, "video.first_time");
            // A range of 2.9 s at 25 a second is 72.5 pictures, so either 72 (2.88 s) or 73 (2.92
            // s) must pass. The extra 1 % leaves room for rounding.
            EXPECT_NEAR(Num(m, "video.decoded_frames") / fps, range, frame * 1.01) << "video duration";
        } else {
            EXPECT_EQ(Str(m, "video.count"), "0");
        }
        if (j.audio != "    ") {
            EXPECT_EQ(Str(m, "audio.count"), "1");
            EXPECT_EQ(Str(m, "audio.codec_name"), CodecName(j.audio.c_str()));
            EXPECT_EQ(Num(m, "audio.sample_rate"), p.Audio.SampleRate);
            EXPECT_EQ(Num(m, "audio.channels"), p.Audio.Channels);
            astart = Num(m, "audio.first_time");
            // The sound lasts the whole range: still there in its last frame
            // (the range is no multiple of any frame). What decodes may add
            // the encoder's priming and the last frame's padding.
            const double heard = Num(m, "audio.decoded_samples") / p.Audio.SampleRate;
            const double audioFrame = Num(m, "audio.frame_time");
            // Less than one audio frame may be missing. The length alone could be met with
            // silence, so the tail level below also checks that the tone is still heard.
            EXPECT_GE(heard, range - audioFrame) << "audio duration";
            EXPECT_LE(heard, range + 0.1) << "audio duration";
            EXPECT_GT(Num(m, "audio.tail_level"), 0.5) << "the sound stops before the end";
        } else {
            EXPECT_EQ(Str(m, "audio.count"), "0");
        }
        // Both start as NAN and are set when their stream exists, so the comparison is left out
        // for files with one stream.
        if (!std::isnan(vstart) && !std::isnan(astart)) {
            // WMA's decoder drops its first frame of 2048 samples (43 ms at 48 kHz).
            const double tol = j.audio == "WMA2" ? std::max(frame, 2048.0 / p.Audio.SampleRate) : frame;
            EXPECT_NEAR(vstart, astart, tol * 1.01) << "start times";
        }
    }
}

// ------------------------------------------------------------ failures

// A video input that breaks after a few pictures though it claims 2.9 s.
class BreakingStream final : public TFixedVideoInfo<ComObject<IMediaStream, IStreamInfo>> {
public:
    // Fills one grey picture that serves for every frame; good is the number of reads that succeed
    // before the stream breaks.
    explicit BreakingStream(int good) : good_(good) {
        img_.Allocate(320, 240);
        img_.Fill(80, 128, 128);
    }
    HRESULT VE_CALL GetInfo(IStreamInfo** info) override {
        *info = this;
        // The stream is its own information object; the caller gets a reference that it has to
        // release.
        AddRef();
        return S_OK;
    }
    HRESULT VE_CALL GetTimeRange(StreamTimeRange*) override { return E_NOTIMPL; }
    // Ignores the requested time, rewinds to the first picture and answers 0.
    double VE_CALL Seek(double, std::int32_t) override { read_ = 0; return 0; }
    VideoFrame* VE_CALL ReadFrame() override {
        // Null after the last good picture means "no more", long before the length claimed below.
        // That contradiction is what the converter has to report as a failure.
        if (read_ >= good_) return nullptr;
        // One frame record is filled again on each read, so a returned pointer describes its
        // picture until the next ReadFrame.
        f_ = VideoFrame{};
        f_.Pts = read_ / 25.0;
        f_.Duration = 1 / 25.0;
        f_.Y = img_.y.data();
        f_.U = img_.u.data();
        f_.V = img_.v.data();
        f_.Width = 320;
        f_.Height = 240;
        f_.StrideY = img_.strideY();
        f_.StrideU = f_.StrideV = img_.strideC();
        f_.Magic = kVideoFrameMagic;
        f_.Index = read_++;
        return &f_;
    }
    std::int32_t VE_CALL GetFlags() override { return kStreamSeekable; }
    double VE_CALL GetPosition() override { return read_; }
    // Agrees with the frame count of 73, which is 2.9 s at 25 a second (72.5) rounded up.
    double VE_CALL GetDuration() override { return 2.9; }
    HRESULT VE_CALL GetFrameCount(std::int64_t* n) override {
        *n = 73;
        return S_OK;
    }
    VideoFormat* VE_CALL GetVideoFormat() override { return nullptr; }

private:
    int good_, read_ = 0;
    I420Image img_;
    VideoFrame f_{};
};

// An empty result means that the environment offers no such drive; the caller then leaves that
// case out.
std::wstring DriveFile(const wchar_t* var, const wchar_t* name) {
    const wchar_t* d = _wgetenv(var);
    return d ? std::wstring(d) + L"\\" + name : L"";
}

// Runs each way of failing through a complete export and expects the same outcome: one end event
// with result 1, no part file, and the target's earlier content.
TEST_F(Program, FailuresEndWithTheFailureEventAndLeaveTheOldFile) {
    ASSERT_EQ(ve_InitEncoders(), S_OK);
    struct Case {
        const char* name;
        TEncodeParams params;
        std::wstring target;
        bool check = true;
        int fault = 0;            // injected failing write
        bool lockTarget = false;  // the old file is held open by someone else
        int breakAfter = -1;      // the video input breaks after so many pictures
    };
    std::vector<Case> cases;
    // Returns a pointer to the new case so that a field can be changed in the same statement. It
    // must not be kept, since the next push_back may move the cases.
    auto add = [&](const char* name, TEncodeParams p, std::wstring target) {
        Case c;
        c.name = name;
        c.params = p;
        c.target = std::move(target);
        cases.push_back(std::move(c));
        return &cases.back();
    };
    add("missing folder", Params("MP4 ", "H264", "AAC "), OutPath(L"no_such_folder\\out.mp4"));
    add("write fails in an MP4 (faststart)", Params("MP4 ", "MP4V", "AAC "), OutPath(L"fault.mp4"))->fault = 1;
    add("write fails in an MKV", Params("MKV ", "MP4V", "VORB"), OutPath(L"fault.mkv"))->fault = 2;
    add("first write fails in an AVI", Params("AVI ", "MJPG", "PCM "), OutPath(L"fault1.avi"))->fault = 1;
    add("a later write fails in an AVI", Params("AVI ", "MJPG", "PCM "), OutPath(L"fault2.avi"))->fault = 2;
    {
        TEncodeParams p = Params("MPG ", "MPG1", "MP2 ");
        p.Audio.Bitrate = 100000;  // MP2 has no such rate; unchecked, the encoder refuses
        add("encoder refuses", p, OutPath(L"refused.mpg"))->check = false;
    }
    {
        TEncodeParams p = Params("AVI ", "MJPG", "PCM ");
        p.Video.Width = 0;  // unchecked: no picture size
        add("no picture size", p, OutPath(L"nosize.avi"))->check = false;
    }
    add("unknown container", Params("XYZ ", "H264", "AAC "), OutPath(L"unknown.mp4"))->check = false;
    add("target locked", Params("AVI ", "MJPG", "PCM "), OutPath(L"locked.avi"))->lockTarget = true;
    // At 25 pictures a second the input breaks after 0.8 s of the 2.9 s it claims, so encoding is
    // well under way by then.
    add("input breaks mid-run", Params("AVI ", "MJPG", "PCM "), OutPath(L"broken.avi"))->breakAfter = 20;
    const std::wstring full = DriveFile(L"VE_FULL_DRIVE", L"big.avi");
    const std::wstring ro = DriveFile(L"VE_RO_DRIVE", L"old.avi");
    if (!full.empty()) add("disk full", Params("AVI ", "I420", "PCM "), full);
    if (!ro.empty()) add("read-only folder", Params("AVI ", "MJPG", "PCM "), ro);
    if (full.empty() || ro.empty()) std::printf("note: no small file systems (not root): disk-full and read-only cases skipped\n");

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is turned into a std::string to compare the text; comparing the two char
        // pointers would compare addresses.
        const bool folderExists = c.name != std::string("missing folder");
        const bool readOnly = c.name == std::string("read-only folder");
        // Gives the export something to lose. In the missing folder no file can be written, and on
        // the read-only drive it has to be there already with the same content.
        if (folderExists && !readOnly) {
            ASSERT_TRUE(WriteAll(c.target, "OLD")) << "old file";
        }
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.lockTarget) {
            // A share mode of 0 lets nobody else open the file while the handle is held, so the
            // finished export can't take its place.
            lock = CreateFileW(c.target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        }
        Export e;
        if (c.breakAfter >= 0) {
            auto broken = ComPtr<BreakingStream>::Adopt(new BreakingStream(c.breakAfter));
            Ptr<IMediaStream> v, a;
            Streams(v, a);
            e.Create();
            // Straight in: the chain's slider would hold the last picture over the break.
            e.Configure(c.params, c.target, nullptr, a.p);
            Ptr<IVideoInput> vin;
            ASSERT_EQ(e.conv->QueryInterface(iid_of<IVideoInput>(), vin.pv()), S_OK);
            ASSERT_EQ(vin->SetInput(broken.get()), S_OK);
            ASSERT_EQ(e.conv->SetRange(0, 2.9), S_OK);
        } else {
            Prepare(e, c.params, c.target, c.check);
        }
        if (HasFatalFailure()) return;
        // Set after the preparation and right before the run, then back to 0 once the run has
        // ended, so the fault doesn't reach the next case.
        SetConverterWriteFaultForTests(c.fault);
        ASSERT_EQ(e.conv->Start(), S_OK);  // failures come as the event
        ASSERT_TRUE(e.events.WaitEnd());
        SetConverterWriteFaultForTests(0);
        {
            std::lock_guard<std::mutex> lock2(e.events.mu);
            // Result 1 is the failure and 0 the success. Since 10000 means finished, a failed run
            // must not have told it at any time.
            EXPECT_EQ(e.events.result, 1);
            EXPECT_EQ(e.events.ends, 1);
            for (int v : e.events.progress) EXPECT_LT(v, 10000);
        }
        // Closed before the content is compared, because the exclusive handle would keep ReadAll
        // out as well.
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        EXPECT_FALSE(Exists(c.target + L".part"));
        if (folderExists) {
            EXPECT_TRUE(ReadAll(c.target) == "OLD") << "the old file changed (" << SizeOf(c.target) << " bytes)";
        } else {
            EXPECT_FALSE(Exists(c.target));
        }
    }
    // The full disk has its room back.
    if (!full.empty()) {
        ULARGE_INTEGER freeBytes{};
        ASSERT_TRUE(GetDiskFreeSpaceExW((std::wstring(_wgetenv(L"VE_FULL_DRIVE")) + L"\\").c_str(), &freeBytes, nullptr, nullptr));
        EXPECT_GT(freeBytes.QuadPart, 300u * 1024);
    }
}

// ------------------------------------------------------------ pause, resume, stop

// Pauses a running export for `ms`: nothing is told or written meanwhile.
void PauseFor(Export& e, const std::wstring& part, int ms) {
    ASSERT_EQ(e.conv->Pause(), S_OK);
    Sleep(50);  // the worker parks at its next packet
    // Taken after the short wait, so a notification already on its way when Pause returned isn't
    // counted against the pause.
    const int told = e.events.Count();
    const std::int64_t size = SizeOf(part);
    EXPECT_TRUE(HoldsFor([&] { return e.events.Count() == told; }, ms)) << "no progress while paused";
    // If there is no part file, both sizes are -1 and agree; the check then rests on the
    // notifications alone.
    EXPECT_EQ(SizeOf(part), size) << "the file stays as it is";
}

// Exports the same program twice, once straight through and once with up to three pauses, and
// compares the files. Uncompressed pictures and PCM sound keep the encoder from adding differences
// of its own.
TEST_F(Program, PauseKeepsTheFileStillAndResumeGivesTheSameBytes) {
    const TEncodeParams p = Params("AVI ", "I420", "PCM ");
    const std::wstring straight = OutPath(L"straight.avi"), paused = OutPath(L"paused.avi");
    {
        Export e;
        Prepare(e, p, straight);
        ASSERT_EQ(e.conv->Start(), S_OK);
        ASSERT_TRUE(e.events.WaitEnd());
        ASSERT_EQ(e.events.result, 0);
    }
    Export e;
    Prepare(e, p, paused);
    ASSERT_EQ(e.conv->Start(), S_OK);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(e.events.WaitProgress());
        PauseFor(e, paused + L".part", 300);
        // The run may finish before a pause takes hold; there is nothing left to pause then.
        if (e.events.ends) break;
        ASSERT_EQ(e.conv->Resume(), S_OK);
    }
    // After the loop's normal end this is a second Resume on a run that isn't paused, and it must
    // be accepted as well.
    ASSERT_EQ(e.conv->Resume(), S_OK);
    ASSERT_TRUE(e.events.WaitEnd());
    ASSERT_EQ(e.events.result, 0);
    const std::string a = ReadAll(straight), b = ReadAll(paused);
    // Two missing or empty files would also be equal, so the size is checked before the
    // comparison.
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "pause and resume changed the output (" << a.size() << " and " << b.size() << " bytes)";
}

// Repeats the export once for each moment at which it can be stopped, with a target file of its
// own that already holds "OLD".
TEST_F(Program, StopInAnyStateLeavesNoFileAndNoLaterCallback) {
    const TEncodeParams p = Params("MP4 ", "MP4V", "AAC ");
    enum When { BeforeStart, RightAfterStart, AfterProgress, WhilePaused, ReleaseRunning, InsideCallback, AfterEnd };
    for (When w : {BeforeStart, RightAfterStart, AfterProgress, WhilePaused, ReleaseRunning, InsideCallback, AfterEnd}) {
        SCOPED_TRACE(int(w));
        const std::wstring target = OutPath(L"stopped" + std::to_wstring(int(w)) + L".mp4");
        ASSERT_TRUE(WriteAll(target, "OLD"));
        auto e = std::make_unique<Export>();
        Prepare(*e, p, target);
        if (HasFatalFailure()) return;
        // With no run in progress the three calls succeed and do nothing: no callback comes and
        // the old file stays.
        if (w == BeforeStart) {
            EXPECT_EQ(e->conv->Stop(), S_OK);
            EXPECT_EQ(e->conv->Pause(), S_OK);
            EXPECT_EQ(e->conv->Resume(), S_OK);
            EXPECT_EQ(e->events.Count(), 0);
            EXPECT_EQ(ReadAll(target), "OLD");
            continue;
        }
        // Must be set before Start, as the first progress may come as soon as the worker runs.
        if (w == InsideCallback) e->events.stopOnProgress = e->conv.p;
        ASSERT_EQ(e->conv->Start(), S_OK);
        // A second Start is tried where the run should still be going. It is left out for a run
        // that may stop itself, for the immediate Stop, which the call would delay, and for the
        // run that is to finish.
        if (w != AfterEnd && w != RightAfterStart && w != InsideCallback) {
            EXPECT_EQ(e->conv->Start(), E_FAIL) << "one run at a time";
        }
        if (w == AfterProgress || w == WhilePaused || w == InsideCallback) {
            ASSERT_TRUE(e->events.WaitProgress());
        }
        if (w == InsideCallback) {
            // The worker ends by itself: wait until a Start is taken again.
            ASSERT_TRUE(WaitFor([&] { return !Exists(target + L".part"); }));
        }
        if (w == WhilePaused) {
            ASSERT_EQ(e->conv->Pause(), S_OK);
            // Gives the worker time to park, so Stop meets a waiting worker and not one that is
            // still busy.
            Sleep(50);
        }
        if (w == AfterEnd) {
            ASSERT_TRUE(e->events.WaitEnd());
            ASSERT_EQ(e->events.result, 0);
        }
        Events* events = &e->events;
        if (w == ReleaseRunning) {
            // The last reference goes while running: it stops first.
            e->params.put();
            // With the parameter object dropped before it and Attach's interface pointers long
            // released, this gives up the test's last hold on the converter. The Export itself
            // stays, so its Events can still be read.
            e->conv.put();
        } else {
            // Must succeed again when the run has already ended or was stopped from inside the
            // callback.
            EXPECT_EQ(e->conv->Stop(), S_OK);
        }
        const int told = events->Count();
        EXPECT_TRUE(HoldsFor([&] { return events->Count() == told; }, 300)) << "a callback after Stop";
        EXPECT_FALSE(Exists(target + L".part"));
        if (w == AfterEnd) {
            // The old content is three bytes long, so a size over 1000 shows that the new file
            // took its place.
            EXPECT_GT(SizeOf(target), 1000);
            // A finished converter starts again.
            ASSERT_EQ(e->conv->Start(), S_OK);
            // The record isn't reset between runs, so WaitEnd would return at once on the first
            // end; the second run is recognised by the count reaching 2.
            ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> l(events->mu); return events->ends == 2; }));
            EXPECT_EQ(events->result, 0);
        } else {
            EXPECT_TRUE(ReadAll(target) == "OLD") << "Stop replaced the old file";
            std::lock_guard<std::mutex> l(events->mu);
            // A stopped run tells no end at all, neither success nor failure.
            EXPECT_EQ(events->ends, 0);
        }
    }
}

// ------------------------------------------------------------ a long export

// A program of 30 s at 720p (the same clip twice, joined by a crossfade, its
// sound under both): an export the size of a user's.
class LongProgram : public Program {
protected:
    // Takes the place of Program's SetUp and calls Open directly, so the short program's clips
    // aren't added.
    void SetUp() override {
        Open();
        if (HasFatalFailure() || IsSkipped()) return;
        Ptr<IAVResource> hd;
        ASSERT_EQ(lib->OpenFile(Fixture(L"hd.avi").c_str(), hd.put()), S_OK);
        // Two stretches of 15000 ms follow each other on both rows; the crossfade covers
        // 14000-15000, the last second of the first.
        Add(hd.p, 0, 0, 0, 15000);
        Add(hd.p, 0, 15000, 0, 15000);
        Add(hd.p, 1, 0, 0, 15000);
        Add(hd.p, 1, 15000, 0, 15000);
        AddCrossfade(14000, 1000);
        // Has to be set here, as Prepare takes the export range from it: 0 to 29.9 s.
        length = 30.0;
    }
    // Gives 10000 once the run has ended, even after a failure, so a wait for a threshold ends at
    // once and the checks after it report the result. Before the first progress it gives -1, which
    // is below every threshold.
    static int LastProgress(Events& e) {
        std::lock_guard<std::mutex> lock(e.mu);
        return e.ends ? 10000 : e.progress.empty() ? -1 : e.progress.back();
    }
};

TEST_F(LongProgram, AStopHalfwayAndATwoSecondPauseKeepTheirBehaviour) {
    // An encoder whose output does not depend on timing (MJPEG's frame
    // threads share out its rate control by timing).
    TEncodeParams p = Params("AVI ", "XVID", "PCM ");
    p.Video.Width = 1280;
    p.Video.Height = 720;
    p.Video.Bitrate = 2000000;
    const std::wstring straight = OutPath(L"long.avi"), paused = OutPath(L"long_paused.avi"),
                       stopped = OutPath(L"long_stopped.avi");
    {
        Export e;
        Prepare(e, p, straight);
        ASSERT_EQ(e.conv->Start(), S_OK);
        ASSERT_TRUE(e.events.WaitEnd());
        ASSERT_EQ(e.events.result, 0) << LastErrorText();
    }
    {
        // Paused for 2 s: nothing written or told meanwhile, then the same bytes.
        Export e;
        Prepare(e, p, paused);
        ASSERT_EQ(e.conv->Start(), S_OK);
        // Progress is in ten-thousandths, so this waits for 30 % and the pause falls into the
        // middle of the encoding.
        ASSERT_TRUE(WaitFor([&] { return LastProgress(e.events) >= 3000; }));
        PauseFor(e, paused + L".part", 2000);
        ASSERT_EQ(e.conv->Resume(), S_OK);
        ASSERT_TRUE(e.events.WaitEnd());
        ASSERT_EQ(e.events.result, 0);
        const std::string a = ReadAll(straight), b = ReadAll(paused);
        // Makes sure that a real export is compared and not two short or empty files.
        ASSERT_GT(a.size(), 1000000u);
        EXPECT_TRUE(a == b) << "the pause changed the output (" << a.size() << " and " << b.size() << " bytes)";
    }
    {
        // Stopped at 50 %: at once, leaving no part file, the old file and no later callback.
        ASSERT_TRUE(WriteAll(stopped, "OLD"));
        Export e;
        Prepare(e, p, stopped);
        ASSERT_EQ(e.conv->Start(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return LastProgress(e.events) >= 5000; }));
        // The clock starts after the 50 % mark is reached, so the limit covers Stop alone and not
        // the encoding before it.
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(e.conv->Stop(), S_OK);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << "Stop waits too long";
        const int told = e.events.Count();
        EXPECT_TRUE(HoldsFor([&] { return e.events.Count() == told; }, 300)) << "a callback after Stop";
        EXPECT_FALSE(Exists(stopped + L".part"));
        EXPECT_TRUE(ReadAll(stopped) == "OLD") << "Stop replaced the old file";
        // Taken after the calls to Count, which lock the same mutex; std::mutex can't be locked
        // twice by one thread.
        std::lock_guard<std::mutex> l(e.events.mu);
        EXPECT_EQ(e.events.ends, 0);
        EXPECT_LT(e.events.progress.back(), 10000);
    }
}

}  // namespace

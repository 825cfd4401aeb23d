// The timeline model: service, programs, tracks, clips, points, properties,
// settings, Clone and thumbnails.
#include <cstring>
#include <vector>

#include "edit_support.h"
#include "rw_thumbnail.h"

namespace edit_test {
namespace {

// Gives each test its own service with one program, its three tracks and a set of offline
// resources. Members are built in the order they are declared, so the service must stay above the
// program and the program above its tracks. The durations all differ, so a length that turns up in
// a check points to one source.
class Model : public ::testing::Test {
protected:
    ComPtr<ICorvane> svc = NewService();
    ComPtr<IProgram> prog = NewProgram(svc.get());
    ComPtr<ITrack> video = TrackOf(prog.get(), kVideoRow);
    ComPtr<ITrack> audio1 = TrackOf(prog.get(), kAudioRow1);
    ComPtr<ITrack> audio2 = TrackOf(prog.get(), kAudioRow2);
    ComPtr<IAVResource> both = MakeOfflineResource(Desc(L"both", 12040));
    ComPtr<IAVResource> videoOnly = MakeOfflineResource(Desc(L"video", 5000, true, false));
    ComPtr<IAVResource> audioOnly = MakeOfflineResource(Desc(L"audio", 7000, false, true));
    ComPtr<ITransitionResource> fade = MakeOfflineTransition(L"crossfade", 1000);

    std::int32_t Count(ITrack* t) {
        std::int32_t n = -1;
        EXPECT_EQ(t->GetClipCount(&n), S_OK);
        return n;
    }
    // Returns the clip at index i in order of position, not in order of insertion.
    ComPtr<IClip> At(ITrack* t, std::int32_t i) {
        ComPtr<IUnknown> u;
        EXPECT_EQ(t->GetClip(i, u.put()), S_OK);
        return u.As<IClip>();
    }
};

TEST_F(Model, ProgramHasOneVideoAndTwoAudioTracksAtRate1000) {
    ComPtr<ITrackList> v, a;
    ASSERT_EQ(prog->GetVideoTracks(v.put()), S_OK);
    ASSERT_EQ(prog->GetAudioTracks(a.put()), S_OK);
    std::int32_t n = 0;
    EXPECT_EQ(v->GetCount(&n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(a->GetCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    ComPtr<IUnknown> u;
    EXPECT_EQ(v->GetTrack(1, u.put()), E_INVALIDARG);
    // A refused index leaves the out pointer null, so a caller can't go on with an old one.
    EXPECT_EQ(u.get(), nullptr);
    EXPECT_EQ(a->GetTrack(-1, u.put()), E_INVALIDARG);
    for (ITrack* t : {video.get(), audio1.get(), audio2.get()}) {
        std::int32_t rate = 0;
        EXPECT_EQ(t->GetFrameRate(&rate), S_OK);
        EXPECT_EQ(rate, 1000);
        EXPECT_EQ(Count(t), 0);
    }
    // The two audio tracks are separate objects, not two views of one.
    EXPECT_NE(audio1.get(), audio2.get());
    EXPECT_TRUE(prog.As<IProgramSerializer>());
    // Without a buffer the program is made just as well.
    IProgram* p = nullptr;
    EXPECT_EQ(svc->CreateProgram(nullptr, &p), S_OK);
    p->Release();
    EXPECT_EQ(svc->CreateProgram(nullptr, nullptr), E_POINTER);
}

TEST_F(Model, CreateClipByKindAndResource) {
    // The out column is the expected out point, equal to the duration of the source; it is unused
    // where the clip is refused. A file with both streams gives either kind, while a file with one
    // stream gives just that kind.
    struct Case {
        const char* what;
        std::int32_t kind;
        IUnknown* res;
        HRESULT hr;
        std::int64_t out;
    } cases[] = {
        {"video of a file with both", kClipVideo, both.get(), S_OK, 12040},
        {"audio of a file with both", kClipAudio, both.get(), S_OK, 12040},
        {"video of a video file", kClipVideo, videoOnly.get(), S_OK, 5000},
        {"audio of a video-only file", kClipAudio, videoOnly.get(), E_INVALIDARG, 0},
        {"video of an audio file", kClipVideo, audioOnly.get(), E_INVALIDARG, 0},
        {"audio of an audio file", kClipAudio, audioOnly.get(), S_OK, 7000},
        {"transition", kClipTransition, fade.get(), S_OK, 1000},
        {"transition of media", kClipTransition, both.get(), E_INVALIDARG, 0},
        {"video of a transition", kClipVideo, fade.get(), E_INVALIDARG, 0},
        {"unknown kind", 3, both.get(), E_INVALIDARG, 0},
        {"negative kind", -1, both.get(), E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = NewClip(svc.get(), c.kind, c.res, c.hr);
        if (FAILED(c.hr)) {
            EXPECT_FALSE(clip);
            continue;
        }
        ASSERT_TRUE(clip);
        // The kind is compared in the low seven bits; higher bits of the type are left out of the
        // check.
        EXPECT_EQ(clip->GetClipType() & 0x7F, c.kind);
        EXPECT_EQ(InPoint(clip.get()), 0);
        EXPECT_EQ(OutPoint(clip.get()), c.out);
        EXPECT_EQ(clip->GetLength(), c.out);
        std::int32_t rate = 0;
        EXPECT_EQ(clip->GetFrameRate(&rate), S_OK);
        EXPECT_EQ(rate, 1000);
        ComPtr<IMediaResource> src;
        EXPECT_EQ(clip->GetSource(src.put()), S_OK);
        // The clip must hand back the very object it was made from. Both sides are brought to the
        // same interface first, since one object can have different addresses for different
        // interfaces.
        EXPECT_EQ(static_cast<IUnknown*>(src.get()), ComPtr<IUnknown>(c.res).As<IMediaResource>().get());
    }
    // A source without length gives no clip; nil arguments are refused.
    auto empty = MakeOfflineResource(Desc(L"empty", 0));
    NewClip(svc.get(), kClipVideo, empty.get(), E_INVALIDARG);
    // Starts as a bad non-null address, so the check below proves that CreateClip clears the out
    // pointer even when it refuses the call.
    IClip* c = reinterpret_cast<IClip*>(1);
    EXPECT_EQ(svc->CreateClip(nullptr, &c), E_POINTER);
    EXPECT_EQ(c, nullptr);
    // A null resource is answered with E_POINTER, like null arguments, and not with the
    // E_INVALIDARG of an unsuitable one.
    ClipCreatingArgs none{kClipVideo, nullptr};
    EXPECT_EQ(svc->CreateClip(&none, &c), E_POINTER);
}

TEST_F(Model, InAndOutPointsAreClampedAndAnswered) {
    auto clip = NewClip(svc.get(), kClipVideo, both.get());
    // The steps run on one clip and build on each other, so their order matters. In is kept within
    // 0 and out - 1, out within in + 1 and the duration of 12040, so the clip is at least one
    // long. With in at 2000, asking out 1000 gives 2001; with out at 9000, asking in 9000 gives
    // 8999. The point not asked for stays put. The huge values show that clamping also holds far
    // outside the range.
    struct Step {
        bool in;
        std::int64_t ask, answer, inAfter, outAfter;
    } steps[] = {
        {true, -5, 0, 0, 12040},          {true, 2000, 2000, 2000, 12040},
        {false, 1000, 2001, 2000, 2001},  {false, 99999, 12040, 2000, 12040},
        {false, 9000, 9000, 2000, 9000},  {true, 9000, 8999, 8999, 9000},
        {true, 1LL << 62, 8999, 8999, 9000}, {false, -(1LL << 62), 9000, 8999, 9000},
        // opening to the whole source is always accepted
        {true, 0, 0, 0, 9000},            {false, 12040, 12040, 0, 12040},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.in ? "in " : "out ") << s.ask);
        std::int64_t actual = -1;
        // An out-of-range request is not an error: the call succeeds and tells through the second
        // argument what was stored.
        EXPECT_EQ(s.in ? clip->SetInPoint(s.ask, &actual) : clip->SetOutPoint(s.ask, &actual), S_OK);
        EXPECT_EQ(actual, s.answer);
        EXPECT_EQ(InPoint(clip.get()), s.inAfter);
        EXPECT_EQ(OutPoint(clip.get()), s.outAfter);
        EXPECT_EQ(clip->GetLength(), s.outAfter - s.inAfter);
    }
    EXPECT_EQ(clip->SetInPoint(5, nullptr), S_OK);  // the answer may be skipped
    EXPECT_EQ(InPoint(clip.get()), 5);
    EXPECT_EQ(clip->GetInPoint(nullptr), E_POINTER);

    // Transitions keep in 0 and out within 1 .. 1 hour.
    auto tr = NewClip(svc.get(), kClipTransition, fade.get());
    std::int64_t actual = -1;
    EXPECT_EQ(tr->SetInPoint(300, &actual), S_OK);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(tr->SetOutPoint(0, &actual), S_OK);
    EXPECT_EQ(actual, 1);
    EXPECT_EQ(tr->SetOutPoint(100, &actual), S_OK);
    EXPECT_EQ(actual, 100);
    // The transition was made 1000 long, but its out point can go far beyond that, up to 3600000.
    // A media clip stops at the end of its source.
    EXPECT_EQ(tr->SetOutPoint(3'600'001, &actual), S_OK);
    EXPECT_EQ(actual, 3'600'000);
    EXPECT_EQ(tr->GetLength(), 3'600'000);
}

TEST_F(Model, InsertAndMoveClampNegativesNeverRippleAndKeepPositionOrder) {
    auto a = NewClip(svc.get(), kClipVideo, both.get());
    auto b = NewClip(svc.get(), kClipVideo, videoOnly.get());
    auto c = NewClip(svc.get(), kClipVideo, both.get());
    EXPECT_EQ(Insert(video.get(), a.get(), -500), 0);
    EXPECT_EQ(Insert(video.get(), b.get(), 3000), 3000);  // overlaps a: tolerated
    // A position beyond the range is brought down to kMaxFrames, just as a negative one is brought
    // up to 0.
    EXPECT_EQ(Insert(video.get(), c.get(), 1LL << 62), kMaxFrames);
    EXPECT_EQ(Count(video.get()), 3);
    EXPECT_EQ(Pos(video.get(), a.get()), 0);
    EXPECT_EQ(Pos(video.get(), b.get()), 3000);  // nothing shifted

    std::int64_t actual = 7;
    // Moves c from the far end to the front, and -1 is clamped to 0 as on insertion. Clip a is at
    // 0 too at this moment, and that is accepted.
    EXPECT_EQ(video->MoveClip(c.get(), -1, &actual), S_OK);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(video->MoveClip(a.get(), 20000, nullptr), S_OK);  // no answer asked
    EXPECT_EQ(Pos(video.get(), a.get()), 20000);
    EXPECT_EQ(Pos(video.get(), b.get()), 3000);
    // GetClip follows the positions: c (0), b (3000), a (20000).
    EXPECT_EQ(At(video.get(), 0).get(), c.get());
    EXPECT_EQ(At(video.get(), 1).get(), b.get());
    EXPECT_EQ(At(video.get(), 2).get(), a.get());
    ComPtr<IUnknown> u;
    EXPECT_EQ(video->GetClip(3, u.put()), E_INVALIDARG);
    EXPECT_EQ(video->GetClip(-1, u.put()), E_INVALIDARG);

    // A clip lives on one track at a time.
    EXPECT_EQ(video->InsertClip(a.get(), 0, &actual), E_INVALIDARG);
    // A second program of the same service. The clip is refused there as well, so being attached
    // is a matter of the clip and not of one program.
    auto other = NewProgram(svc.get());
    EXPECT_EQ(TrackOf(other.get(), kVideoRow)->InsertClip(a.get(), 0, &actual), E_INVALIDARG);
    EXPECT_EQ(video->RemoveClip(b.get()), S_OK);
    // Once removed, the clip is unknown to the track, and the three calls that need it there all
    // answer E_INVALIDARG.
    EXPECT_EQ(video->RemoveClip(b.get()), E_INVALIDARG);
    EXPECT_EQ(video->GetClipPosition(b.get(), &actual), E_INVALIDARG);
    EXPECT_EQ(video->MoveClip(b.get(), 5, &actual), E_INVALIDARG);
    EXPECT_EQ(Pos(video.get(), a.get()), 20000);  // removal leaves the rest where it was
    // After its removal b is free, and a track of another program accepts it.
    EXPECT_EQ(Insert(TrackOf(other.get(), kVideoRow).get(), b.get(), 10), 10);
}

TEST_F(Model, WrongClipKindsAndForeignObjectsAreRefused) {
    auto v = NewClip(svc.get(), kClipVideo, both.get());
    auto a = NewClip(svc.get(), kClipAudio, both.get());
    auto t = NewClip(svc.get(), kClipTransition, fade.get());
    // The order of the cases matters. Each clip is first refused by a wrong track and later
    // accepted by a right one, which shows that a refusal does not leave it attached. The foreign
    // object is a resource passed as a clip pointer, and the track has to find out that it is not
    // one of its clips.
    struct Case {
        const char* what;
        ITrack* track;
        IClip* clip;
        HRESULT hr;
    } cases[] = {
        {"audio on video", video.get(), a.get(), E_INVALIDARG},
        {"video on audio 1", audio1.get(), v.get(), E_INVALIDARG},
        {"transition on audio 2", audio2.get(), t.get(), E_INVALIDARG},
        {"foreign object", video.get(), reinterpret_cast<IClip*>(both.get()), E_INVALIDARG},
        {"nil", video.get(), nullptr, E_INVALIDARG},
        {"audio on audio 2", audio2.get(), a.get(), S_OK},
        {"video on video", video.get(), v.get(), S_OK},
        {"transition on video", video.get(), t.get(), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int64_t actual = -1;
        EXPECT_EQ(c.track->InsertClip(c.clip, 100, &actual), c.hr);
    }
    // The video clip and the transition share the video track, the audio clip is on the second
    // audio track, and the refused attempts added nothing.
    EXPECT_EQ(Count(video.get()), 2);
    EXPECT_EQ(Count(audio1.get()), 0);
    EXPECT_EQ(Count(audio2.get()), 1);
}

TEST_F(Model, OverlapIsWonByTheClipInsertedOrMovedLast) {
    auto first = NewClip(svc.get(), kClipVideo, both.get());   // 0 .. 12040
    auto second = NewClip(svc.get(), kClipVideo, both.get());  // 5000 .. 17040
    Insert(video.get(), first.get(), 0);
    Insert(video.get(), second.get(), 5000);
    // WinnerAt is not part of the ITrack interface, so the test goes to the class behind it.
    auto* track = static_cast<Track*>(video.get());
    EXPECT_EQ(track->WinnerAt(100, false).get(), first.get());
    // Both clips cover 6000, and the one inserted later wins. At 100 there was just the first one
    // to choose.
    EXPECT_EQ(track->WinnerAt(6000, false).get(), second.get());
    // The second clip starts at 5000 and is 12040 long, so it ends at 17040, and that frame is
    // already outside it.
    EXPECT_EQ(track->WinnerAt(17040, false).get(), nullptr);  // out is exclusive
    // A move, even by nothing, brings the clip to the top.
    EXPECT_EQ(video->MoveClip(first.get(), 0, nullptr), S_OK);
    EXPECT_EQ(track->WinnerAt(6000, false).get(), first.get());
    // Re-inserting counts as well.
    EXPECT_EQ(video->RemoveClip(second.get()), S_OK);
    Insert(video.get(), second.get(), 5000);
    EXPECT_EQ(track->WinnerAt(6000, false).get(), second.get());
    // Transitions are answered apart from the clips under them.
    auto t = NewClip(svc.get(), kClipTransition, fade.get());
    // The transition covers 11040 to 12040. At 11500 it lies over both clips, and the second
    // argument of WinnerAt chooses whether the transition or the winning clip is wanted.
    Insert(video.get(), t.get(), 11040);
    EXPECT_EQ(track->WinnerAt(11500, true).get(), t.get());
    EXPECT_EQ(track->WinnerAt(11500, false).get(), second.get());

    // The stamp is not saved: after a load the later start wins.
    EXPECT_EQ(video->MoveClip(first.get(), 0, nullptr), S_OK);
    auto copy = NewProgram(svc.get());
    // The sources are offline, so the load may answer S_FALSE; a negative code is what stops the
    // test.
    ASSERT_GE(Load(copy.get(), Save(prog.get())), 0);
    auto* loaded = static_cast<Track*>(TrackOf(copy.get(), kVideoRow).get());
    std::int64_t pos = -1;
    ASSERT_EQ(loaded->GetClipPosition(loaded->WinnerAt(6000, false).get(), &pos), S_OK);
    EXPECT_EQ(pos, 5000);
}

TEST_F(Model, PropertiesAreANameToIntegerMap) {
    auto clip = NewClip(svc.get(), kClipVideo, both.get());
    std::int32_t v = 77;
    // The variable starts at 77 to show that a missing name really writes 0. The result code is
    // what tells a missing property from one stored as 0.
    EXPECT_EQ(clip->GetProperty(L"LINK", &v), S_FALSE);  // missing: 0 and S_FALSE
    EXPECT_EQ(v, 0);
    EXPECT_EQ(clip->SetProperty(L"LINK", 48213), S_OK);
    EXPECT_EQ(clip->SetProperty(L"link", -1), S_OK);  // names are case-sensitive
    EXPECT_EQ(clip->GetProperty(L"LINK", &v), S_OK);
    EXPECT_EQ(v, 48213);
    EXPECT_EQ(clip->GetProperty(L"link", &v), S_OK);
    EXPECT_EQ(v, -1);
    // Setting a name again replaces its value. -1 is an ordinary value and is read back with S_OK.
    EXPECT_EQ(clip->SetProperty(L"LINK", -1), S_OK);
    EXPECT_EQ(clip->GetProperty(L"LINK", &v), S_OK);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(clip->SetProperty(nullptr, 1), E_POINTER);
    // An empty name is a bad value, while a null name or a null out pointer is a bad pointer, so
    // the codes differ.
    EXPECT_EQ(clip->SetProperty(L"", 1), E_INVALIDARG);
    EXPECT_EQ(clip->GetProperty(nullptr, &v), E_POINTER);
    EXPECT_EQ(clip->GetProperty(L"LINK", nullptr), E_POINTER);
}

TEST_F(Model, VideoSettingsAcceptTheirValuesOnly) {
    auto clip = NewClip(svc.get(), kClipVideo, both.get());
    auto p = VideoProc(clip.get());
    ASSERT_TRUE(p);
    // A clip offers the interface common to both kinds and the one of its own kind; asking for the
    // other kind gives nothing.
    EXPECT_TRUE(clip.As<IClipProcessor>());
    EXPECT_FALSE(clip.As<IAudioClipProcessor>());
    // Defaults.
    EXPECT_EQ(p->GetResizeMethod(), 4);
    EXPECT_EQ(p->GetEffect(), 0);
    EXPECT_EQ(p->GetFlip(), 0);
    // Filled with ones so that a GetCrop that wrote nothing would show. The default crop is four
    // zeros.
    RECT r{1, 1, 1, 1};
    EXPECT_EQ(p->GetCrop(&r), S_OK);
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);

    using Set = HRESULT (VE_CALL IVideoClipProcessor::*)(std::int32_t);
    using Get = std::int32_t (VE_CALL IVideoClipProcessor::*)();
    // Pairs a setter with its getter, so one loop can test seven settings alike. The lists hold
    // the limits and the values just outside them. Effects are separate values, not flags that can
    // be added: 3 is refused although 1 and 2 are accepted.
    struct Case {
        const char* what;
        Set set;
        Get get;
        std::vector<std::int32_t> good, bad;
    } cases[] = {
        {"resize", &IVideoClipProcessor::SetResizeMethod, &IVideoClipProcessor::GetResizeMethod, {0, 1, 2, 3, 5, 4}, {-1, 6}},
        {"effect", &IVideoClipProcessor::SetEffect, &IVideoClipProcessor::GetEffect, {1, 2, 4, 32, 0}, {3, 8, 16, 33, -1}},
        {"brightness", &IVideoClipProcessor::SetBrightness, &IVideoClipProcessor::GetBrightness, {-100, 100, 7}, {-101, 101}},
        {"contrast", &IVideoClipProcessor::SetContrast, &IVideoClipProcessor::GetContrast, {-100, 100, -3}, {-101, 1000}},
        {"saturation", &IVideoClipProcessor::SetSaturation, &IVideoClipProcessor::GetSaturation, {-100, 100, 50}, {101}},
        {"interlacing", &IVideoClipProcessor::SetInterlacing, &IVideoClipProcessor::GetInterlacing, {0, 1, 2, 3, 4}, {5, -1}},
        {"flip", &IVideoClipProcessor::SetFlip, &IVideoClipProcessor::GetFlip, {1, 2, 3, 0}, {4, -1}},
    };
    IVideoClipProcessor* vp = p.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::int32_t v : c.good) {
            EXPECT_EQ((vp->*c.set)(v), S_OK) << v;
            EXPECT_EQ((vp->*c.get)(), v);
        }
        // The last good value is still set here, and a refused one has to leave it as it is.
        const std::int32_t kept = (vp->*c.get)();
        for (std::int32_t v : c.bad) {
            EXPECT_EQ((vp->*c.set)(v), E_INVALIDARG) << v;
            EXPECT_EQ((vp->*c.get)(), kept);
        }
    }
    // Rotation: 0, 90, 270; the other two values are answered as 1.
    for (std::int32_t a : {90, 270, 0}) {
        EXPECT_EQ(p->SetRotation(a, 1, 1), S_OK);
        std::int32_t angle = -1, s2 = -1, s3 = -1;
        EXPECT_EQ(p->GetRotation(&angle, &s2, &s3), S_OK);
        EXPECT_EQ(angle, a);
        EXPECT_EQ(s2, 1);
        EXPECT_EQ(s3, 1);
    }
    // Sets an angle other than the default, so the check after the refused angles can tell a kept
    // value from a reset one.
    EXPECT_EQ(p->SetRotation(270, 1, 1), S_OK);
    for (std::int32_t a : {180, 45, -90, 360}) EXPECT_EQ(p->SetRotation(a, 1, 1), E_INVALIDARG);
    std::int32_t angle = -1;
    // The second and third out pointers may be null when the caller wants just the angle.
    EXPECT_EQ(p->GetRotation(&angle, nullptr, nullptr), S_OK);
    EXPECT_EQ(angle, 270);
    // Crop: right 0 means none; otherwise a non-empty rectangle.
    struct CropCase {
        RECT r;
        HRESULT hr;
    } crops[] = {{{10, 20, 300, 200}, S_OK}, {{0, 0, 0, 0}, S_OK}, {{5, 5, 0, 0}, S_OK},
                 {{10, 10, 10, 50}, E_INVALIDARG}, {{10, 50, 20, 40}, E_INVALIDARG}, {{-1, 0, 10, 10}, E_INVALIDARG},
                 {{0, 0, 0, 10}, E_INVALIDARG}, {{0, 0, 70000, 10}, E_INVALIDARG}, {{1, 2, 3, 4}, S_OK}};
    for (const CropCase& c : crops) {
        RECT before{};
        p->GetCrop(&before);
        EXPECT_EQ(p->SetCrop(c.r.left, c.r.top, c.r.right, c.r.bottom), c.hr) << c.r.left << "," << c.r.top << ","
                                                                            << c.r.right << "," << c.r.bottom;
        RECT after{};
        p->GetCrop(&after);
        // An accepted crop reads back as given, even 5,5,0,0 with its unused left and top. A
        // refused one must leave the four earlier values, so no part of it may be stored.
        const RECT& want = c.hr == S_OK ? c.r : before;
        EXPECT_TRUE(std::memcmp(&after, &want, sizeof(RECT)) == 0);
    }
    IMediaStream* out = reinterpret_cast<IMediaStream*>(1);
    // The failed call also has to clear the out pointer, which starts as a bad non-null address
    // for that reason.
    EXPECT_EQ(p->GetOutput(&out), E_FAIL);  // this test build has no renderer
    EXPECT_EQ(out, nullptr);
}

TEST_F(Model, AudioSettingsAcceptTheirValuesOnly) {
    auto clip = NewClip(svc.get(), kClipAudio, both.get());
    auto p = AudioProc(clip.get());
    ASSERT_TRUE(p);
    EXPECT_FALSE(clip.As<IVideoClipProcessor>());
    EXPECT_TRUE(clip.As<IClipProcessor>());
    EXPECT_EQ(p->GetVolume(), 100);
    // Both limits are tried first and 150 last, so the refusals below have a value to leave
    // untouched that is neither the default nor a limit.
    for (std::int32_t v : {0, 400, 150}) {
        EXPECT_EQ(p->SetVolume(v), S_OK);
        EXPECT_EQ(p->GetVolume(), v);
    }
    EXPECT_EQ(p->SetVolume(-1), E_INVALIDARG);
    EXPECT_EQ(p->SetVolume(401), E_INVALIDARG);
    EXPECT_EQ(p->GetVolume(), 150);
    std::int32_t in = -1, out = -1;
    EXPECT_EQ(p->GetFades(&in, &out), S_OK);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
    // Fades longer than the clip are kept (the mixer scales them down).
    EXPECT_EQ(p->SetFades(1500, 20000), S_OK);
    // The pair is stored as a whole or not at all. In these two calls one value is fine and the
    // other is not; if the fine one were kept, one of the fades would read 0 below instead of 1500
    // or 20000.
    EXPECT_EQ(p->SetFades(-1, 0), E_INVALIDARG);
    EXPECT_EQ(p->SetFades(0, 86'400'001), E_INVALIDARG);
    EXPECT_EQ(p->GetFades(&in, &out), S_OK);
    EXPECT_EQ(in, 1500);
    EXPECT_EQ(out, 20000);
    // GetFades wants both pointers, unlike GetRotation, which lets two of its three be null.
    EXPECT_EQ(p->GetFades(nullptr, &out), E_POINTER);
    // A transition has no processor.
    auto t = NewClip(svc.get(), kClipTransition, fade.get());
    EXPECT_FALSE(t.As<IClipProcessor>());
}

TEST_F(Model, CloneIsADetachedDeepCopy) {
    auto v = NewClip(svc.get(), kClipVideo, both.get());
    std::int64_t actual;
    // The points and settings below are moved off their defaults, so a field that Clone forgets
    // shows up as a default in the copy.
    v->SetInPoint(1000, &actual);
    v->SetOutPoint(9000, &actual);
    v->SetProperty(L"LINK", 4242);
    v->SetProperty(L"other", 7);
    auto vp = VideoProc(v.get());
    vp->SetResizeMethod(2);
    vp->SetCrop(1, 2, 30, 40);
    vp->SetRotation(90, 1, 1);
    vp->SetFlip(3);
    vp->SetEffect(32);
    vp->SetInterlacing(4);
    vp->SetBrightness(-20);
    vp->SetContrast(30);
    vp->SetSaturation(-40);
    // The original is on a track when it is cloned, which lets the test check that the copy does
    // not take over that place.
    Insert(video.get(), v.get(), 500);

    ComPtr<IClip> c;
    ASSERT_EQ(v->Clone(c.put()), S_OK);
    ASSERT_TRUE(c);
    EXPECT_NE(c.get(), v.get());
    EXPECT_EQ(InPoint(c.get()), 1000);
    EXPECT_EQ(OutPoint(c.get()), 9000);
    std::int32_t value = 0;
    EXPECT_EQ(c->GetProperty(L"LINK", &value), S_OK);
    EXPECT_EQ(value, 4242);
    EXPECT_EQ(c->GetProperty(L"other", &value), S_OK);
    EXPECT_EQ(value, 7);
    auto cp = VideoProc(c.get());
    EXPECT_EQ(cp->GetResizeMethod(), 2);
    RECT r{};
    cp->GetCrop(&r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 40);
    std::int32_t angle = 0;
    cp->GetRotation(&angle, nullptr, nullptr);
    EXPECT_EQ(angle, 90);
    EXPECT_EQ(cp->GetFlip(), 3);
    EXPECT_EQ(cp->GetEffect(), 32);
    EXPECT_EQ(cp->GetInterlacing(), 4);
    EXPECT_EQ(cp->GetBrightness(), -20);
    EXPECT_EQ(cp->GetContrast(), 30);
    EXPECT_EQ(cp->GetSaturation(), -40);
    ComPtr<IMediaResource> s1, s2;
    v->GetSource(s1.put());
    c->GetSource(s2.put());
    // The copy is deep for points, settings and properties, but the source is shared: both clips
    // refer to the same resource object.
    EXPECT_EQ(s1.get(), s2.get());
    // Detached: not on the track, free to be inserted anywhere.
    EXPECT_EQ(video->GetClipPosition(c.get(), &actual), E_INVALIDARG);
    EXPECT_EQ(Insert(video.get(), c.get(), 40000), 40000);
    // Independent both ways.
    c->SetProperty(L"LINK", 1);
    // Effect, property and in point are changed on the copy, saturation and another property on
    // the original. The checks below read the other side and must find the old values.
    cp->SetEffect(1);
    c->SetInPoint(2000, &actual);
    vp->SetSaturation(10);
    v->SetProperty(L"new", 1);
    EXPECT_EQ(v->GetProperty(L"LINK", &value), S_OK);
    EXPECT_EQ(value, 4242);
    EXPECT_EQ(vp->GetEffect(), 32);
    EXPECT_EQ(InPoint(v.get()), 1000);
    EXPECT_EQ(cp->GetSaturation(), -40);
    EXPECT_EQ(c->GetProperty(L"new", &value), S_FALSE);

    // Audio: fades and volume; transition: its key and length.
    auto a = NewClip(svc.get(), kClipAudio, both.get());
    AudioProc(a.get())->SetFades(100, 200);
    AudioProc(a.get())->SetVolume(250);
    ComPtr<IClip> ac;
    ASSERT_EQ(a->Clone(ac.put()), S_OK);
    std::int32_t fi = 0, fo = 0;
    AudioProc(ac.get())->GetFades(&fi, &fo);
    EXPECT_EQ(fi, 100);
    EXPECT_EQ(fo, 200);
    EXPECT_EQ(AudioProc(ac.get())->GetVolume(), 250);
    auto t = NewClip(svc.get(), kClipTransition, fade.get());
    // Shortens the transition from 1000 to 700, so the copy has to take its length from the clip
    // and not from the resource.
    t->SetOutPoint(700, &actual);
    ComPtr<IClip> tc;
    ASSERT_EQ(t->Clone(tc.put()), S_OK);
    EXPECT_EQ(tc->GetClipType(), kClipTransition);
    EXPECT_EQ(tc->GetLength(), 700);
    Insert(video.get(), tc.get(), 100);
    // Here the saved text is used to check the key; the transition in the program is the clone, as
    // the original was not inserted.
    EXPECT_NE(Save(prog.get()).find(L"trans id=crossfade pos=100 len=700"), std::wstring::npos);
}

TEST_F(Model, ThumbnailsAre32BitBottomUpOfTheAskedSize) {
    auto clip = NewClip(svc.get(), kClipVideo, both.get());
    // Width and height must both be above zero, and one bad value is enough to refuse the size.
    EXPECT_EQ(clip->SetThumbnailSize(0, 45), E_INVALIDARG);
    EXPECT_EQ(clip->SetThumbnailSize(70, -1), E_INVALIDARG);
    EXPECT_EQ(clip->SetThumbnailSize(70, 45), S_OK);
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    // The source is offline, so no picture can be read from it, yet the clip still answers with a
    // bitmap of the size set.
    ASSERT_EQ(clip->GetThumbnail(&h, &bits), S_OK);
    ExpectThumbnailFormat(h, bits, 70, 45);
    EXPECT_EQ(clip->GetThumbnail(nullptr, &bits), E_POINTER);
}

// A 24-bit top-down source whose rows are padded: the copy must follow the
// stride and the row order.
TEST(Thumb, CopyFollowsStrideAndRowOrder) {
    // Three pixels of three bytes make 9, and bitmap rows are rounded up to a multiple of 4, hence
    // 12. A copy that stepped by 9 would read the second row from the padding on.
    const int w = 3, h = 2, stride = 12;  // 9 bytes of pixels + 3 of padding
    std::uint8_t src[stride * h] = {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blue tells the column and green the row, so a pixel shows where it came from: column
            // 2 of row 1 has blue 21 and green 101.
            src[y * stride + 3 * x + 0] = std::uint8_t(10 * x + 1);  // blue
            src[y * stride + 3 * x + 1] = std::uint8_t(100 + y);     // green: the row
            src[y * stride + 3 * x + 2] = 7;
        }
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    // A negative height means that the first row in memory is the top one. The thumbnail is stored
    // the other way round, so the copy has to turn the rows over.
    hdr.biHeight = -h;  // top-down
    hdr.biPlanes = 1;
    hdr.biBitCount = 24;
    hdr.biCompression = BI_RGB;
    Thumbnail t;
    ASSERT_TRUE(t.CopyFrom(&hdr, src, w, h));
    const auto* out = static_cast<const std::uint8_t*>(t.Bits());
    // Our first row is the bottom one: source row 1.
    for (int x = 0; x < w; ++x) {
        // The thumbnail has four bytes a pixel and no padding, so index w + x is its second row.
        // The first row in memory holds green 101 from source row 1, the second holds 100 from row
        // 0. The fourth byte, which the source does not have, is filled with 255.
        EXPECT_EQ(out[4 * x + 0], 10 * x + 1);
        EXPECT_EQ(out[4 * x + 1], 101);
        EXPECT_EQ(out[4 * (w + x) + 1], 100);
        EXPECT_EQ(out[4 * x + 3], 255);
    }
    // 8-bit pictures are not taken, and CopyFrom says so by returning false.
    hdr.biBitCount = 8;
    EXPECT_FALSE(t.CopyFrom(&hdr, src, w, h));
    // Goes back to an accepted depth, so the zero width set next is the one reason left for the
    // refusal.
    hdr.biBitCount = 32;
    hdr.biWidth = 0;
    EXPECT_FALSE(t.CopyFrom(&hdr, src, w, h));
}

// A wide picture fitted into 8 x 8: black bars above and below.
TEST(Thumb, I420IsFittedByDisplayAspectWithBars) {
    // Scaled by a half, 16 x 8 becomes 8 x 4. That leaves 4 of the 8 rows free, two above and two
    // below, and the picture fills rows 2 to 5.
    const int w = 16, h = 8;
    // In I420 the two colour planes have half the width and half the height. Luma 235 with both
    // colours at 128 is white in video range, which should come out as 255.
    std::vector<std::uint8_t> y(w * h, 235), u((w / 2) * (h / 2), 128), v((w / 2) * (h / 2), 128);
    Thumbnail t;
    t.FromI420(y.data(), u.data(), v.data(), w, w / 2, w / 2, w, h, 0, 0, 8, 8);
    const auto* out = static_cast<const std::uint8_t*>(t.Bits());
    // Rows are stored from the bottom, so row 0 from the top is row 7 in memory: pixel (0, 0)
    // starts at byte 4 * 56 = 224.
    auto px = [&](int x, int rowFromTop) { return out + 4 * ((7 - rowFromTop) * 8 + x); };
    EXPECT_EQ(px(0, 0)[1], 0);      // bar
    EXPECT_EQ(px(0, 7)[1], 0);      // bar
    EXPECT_EQ(px(4, 4)[1], 255);    // white picture
    // The last column of the first picture row: the bar ends exactly above it, and there is none
    // at the side.
    EXPECT_EQ(px(7, 2)[0], 255);
    EXPECT_EQ(px(0, 0)[3], 255);
}

TEST_F(Model, ListenersAreKeptOnce) {
    struct L final : ComObject<IEventListener> {
        HRESULT VE_CALL OnEvent(void*, EngineEvent*) override { return 0; }
    };
    auto l = MakeCom<L>();
    EXPECT_EQ(svc->AddListener(nullptr), E_POINTER);
    EXPECT_EQ(svc->AddListener(l.get()), S_OK);
    // Adding a listener twice is no error but changes nothing, so one removal is enough and the
    // second removal finds nothing.
    EXPECT_EQ(svc->AddListener(l.get()), S_FALSE);
    EXPECT_EQ(svc->RemoveListener(l.get()), S_OK);
    EXPECT_EQ(svc->RemoveListener(l.get()), S_FALSE);
    EXPECT_EQ(svc->RemoveListener(nullptr), E_POINTER);
}

}  // namespace
}  // namespace edit_test

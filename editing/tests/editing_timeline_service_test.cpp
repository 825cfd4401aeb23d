// The timeline service over a fake engine at 25 frames per second: the conversions and
// their rounding, the transition rules, failures, the missing-media list and a load on a
// worker thread.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

#include "FakeEngine.h"
#include "TimelineService.h"
#include "threads.h"
#include "typinfo.h"

namespace {

// ---------------------------------------------------------------------------------------
using fake::U;
using TConvert = bool (*)(int64_t, int32_t, int64_t&);

// One row of the table below. Expected counts only when Ok is true; for a failing row the test
// checks that the output kept its old value instead.
struct TConversionCase {
  const char* Name;
  TConvert Fn;
  int64_t Value;
  int32_t Rate;
  bool Ok;
  int64_t Expected;
};

// The exact rows multiply before dividing: 20 ms is 20 * 25 / 1000 = 0.5, which goes to 0, while
// 60 ms is 1.5 and goes to 2. Overflow is judged on the product, not on the quotient. INT64_MAX ms
// at rate 1000 therefore fails although the quotient would fit, and 9223372036854775 * 1000 is the
// last product below INT64_MAX. The scaled rows divide first, so frame 2 at rate 3 is 0.667 *
// 1000, rounded to 667.
const TConversionCase kConversions[] = {
    // Exact products at 25 fps: halves go to the even neighbour.
    {"ms 20 -> frame 0", MsToFramesExact, 20, 25, true, 0},
    {"ms 60 -> frame 2", MsToFramesExact, 60, 25, true, 2},
    {"ms 100 -> frame 2", MsToFramesExact, 100, 25, true, 2},
    {"ms -20 -> frame 0", MsToFramesExact, -20, 25, true, 0},
    {"ms -60 -> frame -2", MsToFramesExact, -60, 25, true, -2},
    {"ms 0", MsToFramesExact, 0, 25, true, 0},
    {"frame 3 -> 120 ms", FramesToMsExact, 3, 25, true, 120},
    {"frame -3 -> -120 ms", FramesToMsExact, -3, 25, true, -120},
    {"largest ms at rate 1", MsToFramesExact, INT64_MAX, 1, true, 9223372036854776},
    {"smallest ms at rate 1", MsToFramesExact, INT64_MIN, 1, true, -9223372036854776},
    {"largest ms at rate 1000 overflows", MsToFramesExact, INT64_MAX, 1000, false, 0},
    {"largest frames that fit", FramesToMsExact, 9223372036854775, 1000, true, 9223372036854775},
    {"one frame more overflows", FramesToMsExact, 9223372036854776, 1000, false, 0},
    {"rate 1000 is the identity", FramesToMsExact, 123456789, 1000, true, 123456789},
    // Divided first, then multiplied.
    {"scaled ms 1000 at 25", MsToFramesScaled, 1000, 25, true, 25},
    {"scaled ms -1000 at 25", MsToFramesScaled, -1000, 25, true, -25},
    {"scaled frame 1 at 3", FramesToMsScaled, 1, 3, true, 333},
    {"scaled frame 2 at 3", FramesToMsScaled, 2, 3, true, 667},
    {"scaled frame -1 at 3", FramesToMsScaled, -1, 3, true, -333},
    {"scaled largest ms at rate 1", MsToFramesScaled, INT64_MAX, 1, true, 9223372036854776},
    {"scaled largest frames at rate 1 do not fit", FramesToMsScaled, INT64_MAX, 1, false, 0},
    {"scaled smallest frames at rate 1 do not fit", FramesToMsScaled, INT64_MIN, 1, false, 0},
    // Needs all 64 bits of the extended mantissa.
    {"scaled large ms at 1000", MsToFramesScaled, 123456789012345678, 1000, true, 123456789012345678},
    // No rate, no conversion.
    {"rate 0", MsToFramesExact, 5, 0, false, 0},
    {"rate -25", FramesToMsExact, 5, -25, false, 0},
    {"scaled rate 0", FramesToMsScaled, 5, 0, false, 0},
    {"scaled rate -1", MsToFramesScaled, 5, -1, false, 0},
};

// Runs exact and scaled conversions in both directions through one function pointer type, so a new
// limit case needs just a new row. SCOPED_TRACE puts the row's name into a failure message.
TEST(Conversions, TableAtTheLimits) {
  for (const TConversionCase& c : kConversions) {
    SCOPED_TRACE(c.Name);
    // Preset to a value that is no row's expected result, so an untouched output can be told from
    // a written one.
    int64_t out = 4242;
    EXPECT_EQ(c.Fn(c.Value, c.Rate, out), c.Ok);
    EXPECT_EQ(out, c.Ok ? c.Expected : 4242);  // a failure leaves the result alone
  }
}

// Reads the x87 control word of the calling thread. Bits 8 and 9 (mask 0x0300) select the
// precision: 0x0200 is a 53-bit mantissa, 0x0300 the full 64 bits. The setting belongs to each
// thread, so the worker below can change its own without affecting the main thread.
uint16_t ControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

// New Windows threads run the x87 unit at 53-bit precision; the conversions must not care.
TEST(Conversions, SameOnAThreadAtDoublePrecision) {
  // The reference value comes from the main thread, before the worker lowers its own precision.
  int64_t wanted = 0;
  ASSERT_TRUE(MsToFramesScaled(123456789012345678, 1000, wanted));
  int64_t got = 0;
  long double plain = 0;
  uint16_t after = 0;
  std::thread worker([&] {
    // Clears the two precision bits and sets 53-bit mode, leaving the rounding mode and the
    // exception masks as they were.
    uint16_t cw = static_cast<uint16_t>((ControlWord() & ~0x0300u) | 0x0200u);  // 53 bits
    asm volatile("fldcw %0" : : "m"(cw));
    // Volatile, so that the compiler cannot work out the plain expression in advance at full
    // precision; it has to run on this thread's x87 unit.
    volatile int64_t ms = 123456789012345678;
    plain = static_cast<long double>(ms) / 1000.0L * 1000.0L;
    MsToFramesScaled(ms, 1000, got);
    after = ControlWord();
  });
  // The worker writes the captured locals without a lock, so they may be read only after the join.
  worker.join();
  EXPECT_NE(static_cast<int64_t>(plain), wanted);  // the thread really computed at 53 bits
  EXPECT_EQ(got, wanted);
  EXPECT_EQ(after & 0x0300u, 0x0200u);  // and its control word is given back
}

// ---------------------------------------------------------------------------------------
fake::Service* gEngine = nullptr;

// Stands in for the engine's own factory and gives every caller the same global engine. gEngine
// must be set before a service is created with it.
HRESULT __stdcall FakeFactory(ICorvane** out) {
  *out = gEngine;
  // The caller gets a reference of its own. The reference the test got from new stays with the
  // test, which drops it itself after the service is gone.
  gEngine->AddRef();
  return S_OK;
}

// Fails and leaves garbage behind, which must not be touched.
HRESULT __stdcall FailingFactory(ICorvane** out) {
  *out = reinterpret_cast<ICorvane*>(0x0BADF00D);
  // With a failure code, the output pointer must be neither called nor released; doing either with
  // this address would crash the test.
  return E_FAIL;
}

// Goes back from the interface the service handed out to the fake behind it, so that a test can
// read what the engine was asked. Static casts check nothing, so the argument must be a track that
// came from the fake engine.
fake::Track* FakeTrackOf(const TIntf<IInterface>& Track) {
  return static_cast<fake::Track*>(static_cast<ITrack*>(static_cast<IUnknown*>(Track.Get())));
}

// Receives the service's missing-files event and copies what it was given. Calls adds up until a
// test resets it, while the other fields describe the latest call alone.
class TMissingRecorder : public TObject {
  RW_CLASS(TMissingRecorder, TObject)
public:
  void Show(TObject* Sender, TStringList* Lines, const UnicodeString& TitleKey) {
    ++Calls;
    SenderSeen = Sender;
    Key = TitleKey;
    // Emptied first, so the names of an earlier call cannot make a later comparison pass.
    Files.clear();
    for (int i = 0; i < Lines->Count(); ++i) Files.push_back(Lines->Strings(i));
    // Lets the worker test prove on which thread the handler ran.
    Thread = GetCurrentThreadId();
  }
  int Calls = 0;
  TObject* SenderSeen = nullptr;
  UnicodeString Key;
  std::vector<UnicodeString> Files;
  DWORD Thread = 0;
};

// Each test gets a new engine, a service over it and video track 0. Service is a plain pointer to
// the object that Intf keeps alive, so it must not be used after Intf is reset. It is there for
// the methods the tests call on the class and not through ITLService.
class ServiceOverFake : public ::testing::Test {
protected:
  void SetUp() override {
    gEngine = new fake::Service;
    Service = Create<TTimeLineService>(&FakeFactory);
    Intf = TIntf<ITLService>(Service);
    Intf->GetTrack(0, 0, Video);
    // A fatal failure in SetUp skips the test body, so the tests can use Video without checking it
    // again. TearDown still runs.
    ASSERT_TRUE(Video);
  }
  void TearDown() override {
    // The track and the service go before the engine is looked at. Freeing the service is what
    // removes its listener, so the check below would fail if Intf were still held.
    Video.Reset();
    Intf.Reset();
    if (gEngine) {
      EXPECT_TRUE(gEngine->Listeners.empty());  // unregistered when freed
      gEngine->Release();
    }
    gEngine = nullptr;
  }
  // A clip of the fake engine, kept alive by the test.
  fake::Clip* NewClip(int32_t Type = ve::kClipVideo) {
    auto* c = new fake::Clip;
    c->Type = Type;
    // The list takes over the reference from new. The members of the fixture are destroyed after
    // TearDown, so these clips outlive the service and the test's hold on the engine.
    Clips.emplace_back(c);
    return c;
  }
  fake::Track* VideoTrack() { return FakeTrackOf(Video); }

  TTimeLineService* Service = nullptr;
  TIntf<ITLService> Intf;
  TIntf<IInterface> Video;
  // Clips are reference counted, so the owning pointer gives its reference back instead of
  // deleting an object that others may still hold.
  struct TReleaser {
    void operator()(fake::Clip* c) const { c->Release(); }
  };
  std::vector<std::unique_ptr<fake::Clip, TReleaser>> Clips;
};

TEST_F(ServiceOverFake, MoveClipRoundsHalvesToEvenAtRate25) {
  fake::Clip* clip = NewClip();
  int64_t actual = 0;
  ASSERT_TRUE(Intf->InsertClip(U(clip), Video.Get(), 0, actual));
  // One frame at 25 fps lasts 40 ms. 60 ms is 1.5 frames, the engine is asked for frame 2, and the
  // reported position is 2 * 40 = 80 ms, not the 60 that was passed in.
  for (auto [ms, frames] : {std::pair<int64_t, int64_t>{20, 0}, {60, 2}, {100, 2}, {-60, -2}}) {
    SCOPED_TRACE(ms);
    // Reset on each pass, so a result left from the pass before cannot satisfy the check.
    actual = -1;
    ASSERT_TRUE(Intf->MoveClip(U(clip), Video.Get(), ms, actual, true));
    EXPECT_EQ(VideoTrack()->AskedFrames, frames);
    EXPECT_EQ(actual, frames * 40);
  }
  // The fake now claims to have placed the clip at frame 3 whatever was asked. The result of 120
  // ms shows that the service reports the engine's answer and not the converted request of 25
  // frames.
  VideoTrack()->AnswerActual = 3;
  ASSERT_TRUE(Intf->MoveClip(U(clip), Video.Get(), 1000, actual, true));
  EXPECT_EQ(actual, 120);
  // Without a result the engine gets nil and ActualMs stays.
  actual = 777;
  ASSERT_TRUE(Intf->MoveClip(U(clip), Video.Get(), 1000, actual, false));
  EXPECT_TRUE(VideoTrack()->ActualWasNil);
  EXPECT_EQ(actual, 777);
  // Positions that do not fit the engine's frames are refused before it is asked.
  VideoTrack()->AskedFrames = -1;
  // INT64_MAX ms times 1000 does not fit in 64 bits. AskedFrames keeps its -1, which proves that
  // the refusal came before any call to the track.
  VideoTrack()->Rate = 1000;
  EXPECT_FALSE(Intf->MoveClip(U(clip), Video.Get(), INT64_MAX, actual, true));
  EXPECT_EQ(VideoTrack()->AskedFrames, -1);
}

TEST_F(ServiceOverFake, InsertAndCreateConvertByTheTrackAndTheClip) {
  fake::Resource* res = new fake::Resource;
  fake::Ref<fake::Resource> keep(res);
  TIntf<IInterface> clip;
  int64_t duration = 0;
  ASSERT_TRUE(Intf->CreateClip(0, static_cast<IAVResource*>(res), clip, duration));
  // One frame is 40 ms, so 1003 * 40 = 40120.
  EXPECT_EQ(duration, 40120);  // 1003 frames at 25
  int64_t actual = 0;
  ASSERT_TRUE(Intf->InsertClip(clip.Get(), Video.Get(), 1000, actual));
  EXPECT_EQ(VideoTrack()->AskedFrames, 25);
  EXPECT_EQ(actual, 1000);
  TIntf<IInterface> copy;
  Intf->CloneClip(clip.Get(), copy);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), clip.Get());
  VideoTrack()->AnswerActual = 3;
  ASSERT_TRUE(Intf->InsertClip(copy.Get(), Video.Get(), 5000, actual));
  EXPECT_EQ(actual, 120);
  int count = 0;
  ASSERT_TRUE(Intf->GetClipCount(Video.Get(), count));
  EXPECT_EQ(count, 2);
  ASSERT_TRUE(Intf->RemoveClip(copy.Get(), Video.Get()));
  // The second removal fails because the clip has already left the track, and the count of 1 below
  // shows that the other clip was not taken in its place.
  EXPECT_FALSE(Intf->RemoveClip(copy.Get(), Video.Get()));
  ASSERT_TRUE(Intf->GetClipCount(Video.Get(), count));
  EXPECT_EQ(count, 1);
  VideoTrack()->Clips.clear();
}

// The start rule is applied first and the end rule afterwards to its result. With a host of 80
// frames from 1000 to 1080 and a position of 0, the start rule gives 1100. That lies past the end,
// so the end rule gives 1080 - 100 = 980, which is even before the host's start. Swapping the two
// rules would change this case.
TEST_F(ServiceOverFake, TransitionStaysAHundredFramesInsideItsHost) {
  struct {
    int64_t HostLength, PositionMs, Frames;
  } cases[] = {
      {500, 0, 1100},       // at or before the host's start: start + 100
      {500, 40000, 1100},   // exactly the start
      {500, 48000, 1200},   // inside: as asked
      {500, 60000, 1400},   // at the end: end - 100
      {500, 99000, 1400},   // past the end
      {150, 46000, 1050},   // short host: the end rule wins over the start rule
      {80, 0, 980},         // shorter than 100: both rules, the second last
  };
  fake::Clip* host = NewClip();
  fake::Clip* trans = NewClip(ve::kClipTransition);
  // The host starts at frame 1000, which is 40000 ms at 25 fps; the positions in the table are
  // chosen around that point.
  VideoTrack()->Clips = {{host, 1000}, {trans, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.PositionMs);
    host->In = 0;
    // With In at 0, Out is the length on the track, so the host ends at frame 1000 + HostLength.
    host->Out = c.HostLength;
    int64_t actual = 0;
    ASSERT_TRUE(Intf->MoveTransition(U(trans), U(host), Video.Get(), c.PositionMs, actual, true));
    EXPECT_EQ(VideoTrack()->AskedFrames, c.Frames);
    EXPECT_EQ(actual, c.Frames * 40);
  }
  // A host that is not on the track: no move.
  fake::Clip* stray = NewClip();
  int64_t actual = 5;
  EXPECT_FALSE(Intf->MoveTransition(U(trans), U(stray), Video.Get(), 0, actual, true));
  // The 5 set before the call is still there: a refused move does not write the result.
  EXPECT_EQ(actual, 5);
  VideoTrack()->Clips.clear();
}

TEST_F(ServiceOverFake, TrimConvertsExactlyAndGivesTransitionsAHundredFrames) {
  fake::Clip* trans = NewClip(ve::kClipTransition);
  fake::Clip* video = NewClip(ve::kClipVideo);
  int64_t actual = -1;
  // The flag chooses the edge: false trims the out point, true the in point. An out point of 0
  // becomes 100 frames for a transition, reported as 100 * 40 = 4000 ms, while the video clip
  // below keeps its 0.
  ASSERT_TRUE(Intf->SetClipTrim(U(trans), false, 0, actual));
  EXPECT_EQ(trans->AskedOut, 100);
  EXPECT_EQ(actual, 4000);
  ASSERT_TRUE(Intf->SetClipTrim(U(video), false, 0, actual));
  EXPECT_EQ(video->AskedOut, 0);
  ASSERT_TRUE(Intf->SetClipTrim(U(video), true, 60, actual));
  EXPECT_EQ(video->AskedIn, 2);
  EXPECT_EQ(actual, 80);
  // As with moves, the engine's answer of frame 3 is what comes back, as 120 ms, although 1000 ms
  // was asked.
  video->AnswerActual = 3;
  ASSERT_TRUE(Intf->SetClipTrim(U(video), true, 1000, actual));
  EXPECT_EQ(actual, 120);
  // A clip whose rate the engine cannot give counts at 1 frame per second.
  video->AnswerActual.reset();
  // At 1 frame per second, 2500 ms is 2.5 frames. This rounds to the even 2 and is reported as
  // 2000 ms, so the fallback rate serves both directions.
  video->RateStatus = E_FAIL;
  ASSERT_TRUE(Intf->SetClipTrim(U(video), true, 2500, actual));
  EXPECT_EQ(video->AskedIn, 2);
  EXPECT_EQ(actual, 2000);
}

TEST_F(ServiceOverFake, ClipInfoInMillisecondsAndPartlyFilledOnFailure) {
  fake::Resource* res = new fake::Resource;
  fake::Ref<fake::Resource> keep(res);
  fake::Clip* clip = NewClip(0x81);  // the high bit is not part of the type
  clip->Source = res;
  clip->In = 25;
  clip->Out = 250;
  // The clip stands at frame 50, hence the position of 2000 ms. In and Out, 25 and 250 frames,
  // become 1000 and 10000 ms.
  VideoTrack()->Clips = {{clip, 50}};
  TClipInfo info;
  // A marker: the call does not fill TrackKind, so the 9 must still be there afterwards.
  info.TrackKind = 9;
  ASSERT_TRUE(Intf->GetClipInfo(Video.Get(), U(clip), info));
  EXPECT_EQ(info.Position, 2000);
  EXPECT_EQ(info.InPoint, 1000);
  EXPECT_EQ(info.OutPoint, 10000);
  EXPECT_EQ(info.SourceDuration, 4000);
  EXPECT_EQ(info.SourceName, L"beach");
  EXPECT_EQ(info.ClipType, 1);
  EXPECT_EQ(info.TrackKind, 9);
  // Goes through IAVResource because an object with several interface bases can have a different
  // address for each; the test needs the same path to compare equal pointers.
  EXPECT_EQ(info.Resource.Get(), static_cast<IInterface*>(static_cast<IAVResource*>(res)));

  clip->Source = nullptr;  // no source: the position is filled, the rest stays
  TClipInfo partial;
  // Markers that show which fields a failing call left alone. A caller must not take the whole
  // record as valid when the result is false.
  partial.SourceDuration = -7;
  partial.ClipType = -7;
  EXPECT_FALSE(Intf->GetClipInfo(Video.Get(), U(clip), partial));
  EXPECT_EQ(partial.Position, 2000);
  EXPECT_EQ(partial.SourceDuration, -7);
  EXPECT_EQ(partial.ClipType, -7);
  VideoTrack()->Clips.clear();
}

// The duration is Length * 1000 / Scale, rounded to the nearest millisecond with halves to even:
// 132300 samples at 44100 are 3000 ms, and 24 samples at 48000 are 0.5 ms, which gives 0.
TEST_F(ServiceOverFake, MediaDurationsFromTheFirstStreams) {
  // A negative scale leaves that stream out altogether, while 0 creates a stream whose scale is 0.
  // The two cases are tested apart, since the second would otherwise divide by zero.
  auto make = [](int32_t vScale, int64_t vLength, int32_t aScale, int64_t aLength) {
    auto* r = new fake::Resource;
    if (vScale >= 0) {
      r->Video = new fake::VideoInfo;
      r->Video->Scale = vScale;
      r->Video->Length = vLength;
    }
    if (aScale >= 0) {
      r->Audio = new fake::VideoInfo;
      r->Audio->Scale = aScale;
      r->Audio->Length = aLength;
    }
    return r;
  };
  fake::Ref<fake::Resource> both(make(30000, 1001, 44100, 132300));
  EXPECT_EQ(Intf->GetVideoDuration(static_cast<IAVResource*>(both.get())), 33);  // 33.37
  EXPECT_EQ(Intf->GetAudioDuration(static_cast<IAVResource*>(both.get())), 3000);
  fake::Ref<fake::Resource> audioOnly(make(-1, 0, 48000, 24));
  EXPECT_EQ(Intf->GetVideoDuration(static_cast<IAVResource*>(audioOnly.get())), 0);
  EXPECT_EQ(Intf->GetAudioDuration(static_cast<IAVResource*>(audioOnly.get())), 0);  // 0.5 to even
  fake::Ref<fake::Resource> noScale(make(0, 100, 0, 100));
  EXPECT_EQ(Intf->GetVideoDuration(static_cast<IAVResource*>(noScale.get())), 0);
  EXPECT_EQ(Intf->GetAudioDuration(static_cast<IAVResource*>(noScale.get())), 0);
  // An object that is not a resource yields 0, the same answer as for a missing stream; the caller
  // cannot tell the two apart.
  fake::Clip* notAResource = NewClip();
  EXPECT_EQ(Intf->GetVideoDuration(U(notAResource)), 0);
}

TEST_F(ServiceOverFake, TracksPropertiesAndFades) {
  TIntf<IInterface> t;
  Intf->GetTrack(1, 1, t);
  EXPECT_TRUE(t);
  Intf->GetTrack(1, 2, t);
  EXPECT_FALSE(t);
  // Fills the variable again, so that the failing request after it has an old value to drop.
  Intf->GetTrack(0, 0, t);
  Intf->GetTrack(2, 0, t);
  EXPECT_FALSE(t);  // no such kind, and the old value is dropped

  fake::Clip* clip = NewClip(ve::kClipAudio);
  // Starts at 5 to show that reading a property nobody set succeeds and writes 0, instead of
  // failing or keeping the old value.
  int value = 5;
  EXPECT_TRUE(Intf->GetClipProperty(U(clip), L"LINK", value));
  EXPECT_EQ(value, 0);  // never set
  EXPECT_TRUE(Intf->SetClipProperty(U(clip), L"LINK", 48213));
  EXPECT_TRUE(Intf->GetClipProperty(U(clip), L"LINK", value));
  EXPECT_EQ(value, 48213);
  EXPECT_TRUE(Intf->SetAudioFade(U(clip), 300, 700));
  int in = 0, out = 0;
  EXPECT_TRUE(Intf->GetAudioFade(U(clip), in, out));
  EXPECT_EQ(in, 300);
  EXPECT_EQ(out, 700);
  // A track is not an audio processor.
  EXPECT_FALSE(Intf->SetAudioFade(Video.Get(), 1, 1));

  TIntf<IInterface> stream;
  EXPECT_TRUE(Service->GetVideoStream(stream));
  EXPECT_FALSE(Service->GetAudioStream(stream));
}

// Every operation refuses nil arguments and objects of the wrong kind.
TEST_F(ServiceOverFake, NilAndWrongObjectsAreFailures) {
  fake::Clip* clip = NewClip();
  IInterface* track = Video.Get();
  // The outputs start from known values and are shared by all the calls below; checking them once
  // after the loop shows whether one of the refused calls wrote to them.
  int64_t ms = 11;
  int n = 11, a = 11, b = 11;
  TIntf<IInterface> out;
  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  TClipInfo info;
  // Each entry pairs a name for the failure message with a call that must return false. The
  // lambdas capture by reference, so they work on the locals above and must run while these exist.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"CreateClip nil", [&] { return Intf->CreateClip(0, nullptr, out, ms); }},
      {"CreateClip of a clip", [&] { return Intf->CreateClip(0, U(clip), out, ms); }},
      {"InsertClip nil clip", [&] { return Intf->InsertClip(nullptr, track, 0, ms); }},
      {"InsertClip nil track", [&] { return Intf->InsertClip(U(clip), nullptr, 0, ms); }},
      {"InsertClip clip as track", [&] { return Intf->InsertClip(U(clip), U(clip), 0, ms); }},
      {"RemoveClip nil", [&] { return Intf->RemoveClip(nullptr, track); }},
      {"MoveClip nil", [&] { return Intf->MoveClip(U(clip), nullptr, 0, ms, true); }},
      {"MoveTransition nil host", [&] { return Intf->MoveTransition(U(clip), nullptr, track, 0, ms, true); }},
      {"SetClipTrim nil", [&] { return Intf->SetClipTrim(nullptr, true, 0, ms); }},
      {"GetClipThumbnail nil", [&] { return Intf->GetClipThumbnail(70, 45, nullptr, header, bits); }},
      {"GetClipThumbnail no width", [&] { return Intf->GetClipThumbnail(0, 45, U(clip), header, bits); }},
      {"GetClipThumbnail none", [&] { return Intf->GetClipThumbnail(70, 45, U(clip), header, bits); }},
      {"GetClipCount nil", [&] { return Intf->GetClipCount(nullptr, n); }},
      {"GetClip out of range", [&] { return Intf->GetClip(track, 3, out); }},
      {"GetClipInfo nil", [&] { return Intf->GetClipInfo(track, nullptr, info); }},
      {"SetClipProperty nil name", [&] { return Intf->SetClipProperty(U(clip), nullptr, 1); }},
      {"GetClipProperty nil", [&] { return Intf->GetClipProperty(nullptr, L"LINK", n); }},
      {"SetAudioFade nil", [&] { return Intf->SetAudioFade(nullptr, 1, 1); }},
      {"GetAudioFade nil", [&] { return Intf->GetAudioFade(nullptr, a, b); }},
  };
  for (auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(call());
  }
  EXPECT_EQ(ms, 11);
  EXPECT_EQ(n, 11);
  EXPECT_EQ(a, 11);
  EXPECT_FALSE(out);
  EXPECT_EQ(header, nullptr);
  // CloneClip returns no status, so the empty output is the one sign that nothing was cloned.
  Intf->CloneClip(nullptr, out);
  EXPECT_FALSE(out);
  EXPECT_EQ(Intf->GetVideoDuration(nullptr), 0);
  EXPECT_EQ(Intf->GetAudioDuration(nullptr), 0);
}

// The constructor does not fail when the factory does. The service exists without an engine, and
// its operations report failure, an empty interface or a duration of 0.
TEST(ServiceWithoutEngine, EveryOperationFails) {
  TIntf<ITLService> s(Create<TTimeLineService>(&FailingFactory));
  // The load status, the error text and the streams are not reached through ITLService here, so
  // the test needs the class itself. The pointer stays valid as long as s holds the object.
  auto* service = static_cast<TTimeLineService*>(s.Get());
  TIntf<IInterface> track, clip;
  s->GetTrack(0, 0, track);
  EXPECT_FALSE(track);
  int64_t ms = 3;
  fake::Ref<fake::Resource> res(new fake::Resource);
  EXPECT_FALSE(s->CreateClip(0, static_cast<IAVResource*>(res.get()), clip, ms));
  EXPECT_EQ(s->GetVideoDuration(static_cast<IAVResource*>(res.get())), 0);
  WideString text = L"kept";
  EXPECT_FALSE(s->SaveProject(text));
  // A failed save leaves the caller's text as it was, so an earlier good copy is not lost.
  EXPECT_EQ(text, L"kept");
  EXPECT_FALSE(s->LoadProject(L"VEPROJECT 1"));
  EXPECT_EQ(service->GetLastLoadStatus(), E_FAIL);
  EXPECT_FALSE(service->GetLastLoadError().empty());
  EXPECT_EQ(service->GetMissingFiles(), nullptr);
  EXPECT_FALSE(service->GetVideoStream(clip));
}

// ---------------------------------------------------------------------------------------
TEST_F(ServiceOverFake, LoadListsEachMissingFileOnceAndKeepsTheProgramOnFailure) {
  TOwned<TMissingRecorder> rec(Create<TMissingRecorder>());
  Service->SetOnShowErrorInfo(Bind(rec.get(), &TMissingRecorder::Show));
  WideString text;
  ASSERT_TRUE(Intf->SaveProject(text));
  EXPECT_EQ(text, L"program 1");

  // Four reports for two files. Names are compared without regard to case and the first spelling
  // is kept, in the order of arrival, so the list shows beach.mp4 once and then dog.avi.
  gEngine->Load.Missing = {L"C:\\Clips\\beach.mp4", L"c:\\clips\\BEACH.MP4", L"C:\\Clips\\dog.avi",
                           L"C:\\Clips\\beach.mp4"};
  // S_FALSE is a success code: the load counts as done although media is missing.
  gEngine->Load.Status = S_FALSE;
  ASSERT_TRUE(Intf->LoadProject(L"the text"));
  EXPECT_EQ(gEngine->Load.LastText, L"the text");
  EXPECT_EQ(rec->Calls, 1);
  EXPECT_EQ(rec->Key, L"Project_file_Not_deleted");
  EXPECT_EQ(rec->SenderSeen, static_cast<TObject*>(Service));
  EXPECT_EQ(rec->Files, (std::vector<UnicodeString>{L"C:\\Clips\\beach.mp4", L"C:\\Clips\\dog.avi"}));
  EXPECT_EQ(rec->Thread, GetCurrentThreadId());
  // The listener answered -1 to every missing file and left the other event alone.
  EXPECT_EQ(gEngine->Load.Answers, (std::vector<int32_t>{-1, -1, -1, -1, 7}));
  EXPECT_EQ(Service->GetLastLoadStatus(), S_FALSE);
  // The fake numbers its programs, so the saved text tells which program is current: 1 before the
  // load, 2 after it.
  ASSERT_TRUE(Intf->SaveProject(text));
  EXPECT_EQ(text, L"program 2");  // the loaded program is the current one

  // Refused texts: the list is still shown, the current program stays.
  struct {
    HRESULT Status;
    bool Loaded;
  } statuses[] = {{ve::kStatusUnknownProject, false}, {E_FAIL, false}, {E_OUTOFMEMORY, false}, {2, true}};
  for (auto& st : statuses) {
    SCOPED_TRACE(st.Status);
    // Saved before the load and compared with a second save after it. Equal texts mean that a
    // refused load did not replace the current program.
    Intf->SaveProject(text);
    gEngine->Load.Missing = {L"Z:\\gone.avi"};
    gEngine->Load.Status = st.Status;
    rec->Calls = 0;
    EXPECT_EQ(Intf->LoadProject(L"x"), st.Loaded);
    EXPECT_EQ(rec->Calls, 1);
    EXPECT_EQ(rec->Files, std::vector<UnicodeString>{L"Z:\\gone.avi"});  // the list starts empty
    WideString after;
    Intf->SaveProject(after);
    if (st.Loaded) {
      EXPECT_NE(after, text);
      // The status 2 is not an error code, so the load succeeds, but it is recorded as S_FALSE and
      // not as the raw value.
      EXPECT_EQ(Service->GetLastLoadStatus(), S_FALSE);
    } else {
      EXPECT_EQ(after, text);
      EXPECT_EQ(Service->GetLastLoadStatus(), st.Status);
      EXPECT_FALSE(Service->GetLastLoadError().empty());
    }
  }

  // No missing files: no list. A NUL inside the text: refused before the engine reads it.
  gEngine->Load.Missing.clear();
  gEngine->Load.Status = S_OK;
  rec->Calls = 0;
  gEngine->Load.LastText.clear();
  WideString withNul = L"VEPROJECT 1\r\nend";
  // Appended as a single character, because a literal with the NUL inside it would end there when
  // taken as a C string.
  withNul += L'\0';
  withNul += L"garbage";
  EXPECT_FALSE(Intf->LoadProject(withNul));
  // Still empty from the clear above, so the engine was not given the text, not even the part
  // before the NUL.
  EXPECT_TRUE(gEngine->Load.LastText.empty());
  EXPECT_EQ(Service->GetLastLoadStatus(), E_FAIL);
  EXPECT_TRUE(Intf->LoadProject(L"fine"));
  EXPECT_EQ(rec->Calls, 0);
  EXPECT_EQ(Service->GetLastLoadStatus(), S_OK);
  // A good load wipes the error text that the refused one left behind.
  EXPECT_TRUE(Service->GetLastLoadError().empty());
}

// The program's load runs on a worker while the main thread waits in a message loop of its
// own; the list is shown on the main thread before the load answers.
class TLoadThread : public TThread {
  RW_CLASS(TLoadThread, TThread)
public:
  using inherited::Init;
  // Stores its arguments before the base class sets up the thread, so Execute finds them in place.
  // The test begins the run later with Start.
  void Init(ITLService* AService, WideString AText) {
    FService = AService;
    FText = std::move(AText);
    inherited::Init(true);
  }
  // Written by the worker and read by the test only after WaitFor, so it needs no lock.
  bool Result = false;
  DWORD WorkerThread = 0;

protected:
  void Execute() override {
    WorkerThread = GetCurrentThreadId();
    Result = FService->LoadProject(FText);
  }

private:
  // A plain pointer without a reference: whoever creates the thread must hold the service until
  // the thread has ended.
  ITLService* FService = nullptr;
  WideString FText;
};

// A hidden window that runs the hand-overs when WakeMainThread posts to it.
class TWakeWindow : public TObject {
  RW_CLASS(TWakeWindow, TObject)
public:
  static constexpr UINT WakeMessage = WM_APP + 17;
  void Init() override {
    inherited::Init();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RwEditingTestWake";
    RegisterClassW(&wc);
    // A message-only window. Its messages are delivered to the thread that created it, so the
    // object must be created on the main thread, which also has to run the message loop.
    FWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Set after the window exists, because a wake may post to it at once.
    WakeMainThread = Bind(this, &TWakeWindow::Wake);
  }
  HWND Window() const { return FWindow; }
  int Wakes = 0;

protected:
  void Destroy() override {
    // Unhooked before the window goes, so that a later wake does not post to a destroyed handle.
    WakeMainThread = nullptr;
    if (FWindow) DestroyWindow(FWindow);
    inherited::Destroy();
  }

private:
  // Called from the worker. Posting returns without waiting for the main thread, and the object's
  // address travels in the message because Proc is static and has no object of its own.
  void Wake(TObject*) { PostMessageW(FWindow, WakeMessage, 0, reinterpret_cast<LPARAM>(this)); }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WakeMessage) {
      Guard([&] {
        reinterpret_cast<TWakeWindow*>(l)->Wakes++;
        // Runs the calls that other threads have queued for the main thread; this is what lets the
        // waiting worker go on.
        CheckSynchronize();
      });
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }
  HWND FWindow = nullptr;
};

TEST_F(ServiceOverFake, LoadOnAWorkerShowsTheListOnTheMainThreadAndWaits) {
  TOwned<TMissingRecorder> rec(Create<TMissingRecorder>());
  Service->SetOnShowErrorInfo(Bind(rec.get(), &TMissingRecorder::Show));
  // Created before the worker starts; without the wake hook, nothing would tell the main thread
  // that a hand-over is waiting.
  TOwned<TWakeWindow> wake(Create<TWakeWindow>());
  gEngine->Load.Missing = {L"Z:\\one.avi", L"Z:\\two.avi"};
  gEngine->Load.Status = S_FALSE;

  TOwned<TLoadThread> worker(Create<TLoadThread>(Intf.Get(), WideString(L"text")));
  worker->Start();
  const DWORD deadline = GetTickCount() + 20000;
  for (;;) {
    HANDLE h = worker->Handle();
    // Wakes when the thread ends, when a message arrives or after 200 ms. Waiting for the thread
    // alone would deadlock: the worker waits for the list to be shown, and that needs this loop to
    // dispatch the wake message.
    const DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, 200, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The difference is taken as a signed number, so the limit holds when the tick count wraps:
    // with a deadline of 0x10 and a count of 0xFFFFFFF0 it is -32, still in time.
    ASSERT_LT(static_cast<int>(GetTickCount() - deadline), 0) << "the load did not end";
  }
  worker->WaitFor();
  EXPECT_TRUE(worker->Result);
  EXPECT_GE(wake->Wakes, 1);
  EXPECT_EQ(rec->Calls, 1);
  EXPECT_EQ(rec->Thread, GetCurrentThreadId());
  ASSERT_EQ(gEngine->Load.Threads.size(), 1u);
  // The engine did its load on the worker; only the showing of the list moved to the main thread.
  EXPECT_EQ(gEngine->Load.Threads[0], worker->WorkerThread);
  EXPECT_NE(worker->WorkerThread, GetCurrentThreadId());
  EXPECT_EQ(rec->Files, (std::vector<UnicodeString>{L"Z:\\one.avi", L"Z:\\two.avi"}));
}

// The test keeps its own reference to the engine beyond the inner block, so the engine is still
// there to be examined after the service has been freed.
TEST(ServiceLifetime, FreeingUnregistersAndReleasesInOrder) {
  gEngine = new fake::Service;
  {
    TIntf<ITLService> s(Create<TTimeLineService>(&FakeFactory));
    EXPECT_EQ(gEngine->Listeners.size(), 1u);
    // Creating the service already makes one program, before any load.
    EXPECT_EQ(gEngine->Programs, 1);
  }
  EXPECT_TRUE(gEngine->Listeners.empty());
  // The listener was taken out exactly once; an empty list alone would not reveal a second
  // removal.
  EXPECT_EQ(gEngine->Removed, 1);
  gEngine->Release();
  gEngine = nullptr;
}

}  // namespace
// These registrations stand outside the unnamed namespace, whose classes remain visible by their
// plain names in the rest of this source file.
RW_REGISTER(TMissingRecorder) {}
RW_REGISTER(TLoadThread) {}
RW_REGISTER(TWakeWindow) {}

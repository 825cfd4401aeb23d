// The conversion driver over the real engine: its events on the GUI thread in order
// (progress, pause, resume, stop, the end with success and with failure), the notification
// filter, the parameter hand-over and a driver whose engine objects cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "ExportFixture.h"
#include "ProfileSettings.h"
#include "rw_test.h"

namespace exporttest {
// Runs TMediaConverter on a two-second timeline and records its events with TDriverTrail. The
// fixture builds program, converter and trail; Prepare hands over the parameters, the output name
// and the two streams, and after Start a test pumps this thread's messages, because the events
// reach it that way. Other tests need no media: they call ConverterNotify directly, attach fake
// streams of a chosen length, or create the converter with a factory that refuses some classes.
RW_REGISTER(TDriverTrail) {}
}  // namespace exporttest

using namespace exporttest;

namespace {

// Fills one static record and returns its address, so the next call overwrites what an earlier one
// returned. Use or copy the result before calling again.
TEncodeParams* Params(const wchar_t* Container, const wchar_t* Video, const wchar_t* Audio, int Width,
                      int Height) {
  static TEncodeParams p;
  ClearEncodeParams(p);
  p.ContainerFourCC = FourCCFromText(Container);
  p.Video.FourCC = FourCCFromText(Video);
  p.Video.Width = Width;
  p.Video.Height = Height;
  p.Video.FrameRate = 25;
  p.Video.Bitrate = 1500000;
  p.Audio.FourCC = FourCCFromText(Audio);
  p.Audio.SampleRate = 44100;
  p.Audio.Channels = 2;
  p.Audio.Bitrate = 128000;
  return &p;
}

class Driver : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip here still runs TearDown, with conv not yet made.
    if (!program.Build(2000)) GTEST_SKIP() << "run through convert_env.py";
    conv.reset(Create<TMediaConverter>());
    trail.reset(Create<TDriverTrail>());
    trail->Listen(conv.get());
  }
  void Prepare(const TEncodeParams& P, const std::wstring& Out) {
    conv->SetEncodeParams(P);
    conv->SetOutputFile(Out);
    conv->SetVideoInput(program.Video().Get());
    conv->SetAudioInput(program.Audio().Get());
  }
  void TearDown() override {
    if (conv) {
      // The run is stopped before its inputs are taken away. The trail is freed after the
      // converter, whose events are bound to it.
      conv->Stop();
      conv->SetVideoInput(nullptr);
      conv->SetAudioInput(nullptr);
    }
    conv.reset();
    trail.reset();
  }
  TProgram program;
  TOwned<TMediaConverter> conv;
  TOwned<TDriverTrail> trail;
};

TEST_F(Driver, ProgressThenFinishedOnTheGuiThread) {
  const std::wstring out = OutPath(L"order.avi");
  Prepare(*Params(L"AVI", L"MJPG", L"PCM", 320, 240), out);
  EXPECT_TRUE(conv->VideoAttached());
  EXPECT_TRUE(conv->AudioAttached());
  EXPECT_NEAR(conv->Duration(), 2.0, 0.05);
  EXPECT_GT(conv->GetEstimatedSize(), 0);
  const DWORD gui = GetCurrentThreadId();
  // Set to 0 as soon as the window is found on another thread, and it stays so; the check is
  // repeated with each look at the trail.
  DWORD seen = gui;
  ASSERT_TRUE(conv->Start());
  ASSERT_TRUE(PumpUntil([&] {
    if (GetWindowThreadProcessId(conv->Handle(), nullptr) != gui) seen = 0;
    return trail->Ended();
  }, 90000));
  EXPECT_EQ(seen, gui) << "the hidden window belongs to the GUI thread";
  // The trail folds successive progress events into one "p", so "pf" means progress, then a single
  // finish and nothing after it.
  EXPECT_EQ(trail->Trail, "pf");
  ASSERT_FALSE(trail->Values.empty());
  for (size_t i = 1; i < trail->Values.size(); ++i) EXPECT_GE(trail->Values[i], trail->Values[i - 1]);
  // A run that finishes reports 10000 as its last progress value.
  EXPECT_EQ(trail->Values.back(), 10000);
  // The range ends a tenth of a second before the longest input.
  const Probe probe = ProbeFile(out, L"order");
  EXPECT_EQ(Str(probe, "ok"), "1");
  // 2.0 less 0.1 is 1.9, and the tolerance of 0.08 is narrow enough to tell it from the full 2.0.
  EXPECT_NEAR(Num(probe, "format.duration"), 1.9, 0.08);
}

TEST_F(Driver, PauseHoldsProgressAndResumeFinishes) {
  const std::wstring out = OutPath(L"pause.mp4");
  Prepare(*Params(L"MP4", L"H264", L"AAC", 640, 480), out);
  ASSERT_TRUE(conv->Start());
  // An early end also stops the wait, so an export that is too quick fails at the next check and
  // does not use up the minute.
  ASSERT_TRUE(PumpUntil([&] { return !trail->Values.empty() || trail->Ended(); }, 60000));
  ASSERT_FALSE(trail->Ended()) << "the export ended before it could be paused";
  ASSERT_TRUE(conv->Pause());
  // Messages posted before the pause are still delivered; then nothing more comes.
  PumpUntil([] { return false; }, 300);
  // Counted after the late messages are in, so any growth from here on would be progress made
  // during the pause.
  const size_t held = trail->Values.size();
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(trail->Values.size(), held);
  EXPECT_FALSE(trail->Ended());
  ASSERT_TRUE(conv->Resume());
  ASSERT_TRUE(PumpUntil([&] { return trail->Ended(); }, 90000));
  EXPECT_EQ(trail->Trail, "pf");
  EXPECT_EQ(trail->Values.back(), 10000);
  EXPECT_TRUE(Exists(out));
}

TEST_F(Driver, StopWhileRunningEndsWithoutAnEventAndLeavesNoFile) {
  const std::wstring out = OutPath(L"stopped.mp4");
  Prepare(*Params(L"MP4", L"H264", L"AAC", 640, 480), out);
  ASSERT_TRUE(conv->Start());
  ASSERT_TRUE(PumpUntil([&] { return !trail->Values.empty() || trail->Ended(); }, 60000));
  ASSERT_FALSE(trail->Ended());
  // Paused first, so that the export cannot reach its end between the wait and Stop.
  ASSERT_TRUE(conv->Pause());
  ASSERT_TRUE(conv->Stop());
  const std::string before = trail->Trail;
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(trail->Trail, before);
  EXPECT_FALSE(trail->Ended());
  EXPECT_FALSE(Exists(out));
  // Neither the finished file nor a partial one with the added ".part" may remain.
  EXPECT_FALSE(Exists(out + L".part"));
}

TEST_F(Driver, FailuresEndWithFailedNeverFinished) {
  const struct {
    const char* name;
    const wchar_t* container;
    std::wstring out;
  } cases[] = {
      {"missing folder", L"AVI", OutPath(L"no such folder\\x.avi")},
      {"unknown container", L"XYZ", OutPath(L"unknown.xyz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A converter and trail for each case, so the events of one cannot count for the next.
    TOwned<TMediaConverter> d(Create<TMediaConverter>());
    TOwned<TDriverTrail> t(Create<TDriverTrail>());
    t->Listen(d.get());
    d->SetEncodeParams(*Params(c.container, L"MJPG", L"PCM", 320, 240));
    d->SetOutputFile(c.out);
    d->SetVideoInput(program.Video().Get());
    d->SetAudioInput(program.Audio().Get());
    // Start answers true: every failure of the run comes as its end.
    ASSERT_TRUE(d->Start());
    ASSERT_TRUE(PumpUntil([&] { return t->Ended(); }, 60000));
    // The last event is the failure, and no finish came at any point before it.
    EXPECT_EQ(t->Trail.back(), 'x') << t->Trail;
    EXPECT_EQ(t->Trail.find('f'), std::string::npos);
    EXPECT_FALSE(Exists(c.out));
    d->Stop();
    d->SetVideoInput(nullptr);
    d->SetAudioInput(nullptr);
  }
}

TEST_F(Driver, ParametersAreCopiedAndTheCallersRecordStays) {
  TEncodeParams* p = Params(L"MP4", L"VP80", L"WMA2", 0, 0);  // the checker corrects all four
  // Copied before the hand-over, since p points to the record the driver is given.
  auto before = std::make_unique<TEncodeParams>(*p);
  conv->SetEncodeParams(*p);
  EXPECT_EQ(std::memcmp(before.get(), p, sizeof *p), 0);
}

TEST_F(Driver, OnlyProgressAndTheTwoEndsArePosted) {
  std::vector<int32_t> answers;
  // Called from a second thread, away from the one that owns the driver. Code 0 carries progress
  // (5000); code 1 is an end, with 0 for finished and 1 for failed. Code 1 with 2, and code 5, are
  // answered with 1 like the rest but lead to no event.
  std::thread engine([&] {
    answers.push_back(ConverterNotify(conv.get(), 0, 5000, 7));
    answers.push_back(ConverterNotify(conv.get(), 1, 2, 0));
    answers.push_back(ConverterNotify(conv.get(), 5, 0, 0));
    answers.push_back(ConverterNotify(conv.get(), 1, 0, 0));
    answers.push_back(ConverterNotify(conv.get(), 1, 1, 0));
  });
  // This thread handles no messages while it joins, so the calls have to post: one that waited for
  // the GUI thread would hang here.
  engine.join();
  EXPECT_EQ(answers, (std::vector<int32_t>{1, 1, 1, 1, 1}));
  ASSERT_TRUE(PumpUntil([&] { return trail->Trail.size() >= 3; }, 5000));
  // Gives an unwanted fourth event time to show up.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(trail->Trail, "pfx");
  EXPECT_EQ(trail->Values, (std::vector<int32_t>{5000}));
}

// ---------------------------------------------------------------------------------------
// Streams of a given length (no frames): the attach rules without media.

class TFakeStream final : public IMediaStream, public IStreamInfo {
public:
  // With Info false, GetInfo fails although the stream has a length.
  explicit TFakeStream(double Seconds, bool Info = true) : FSeconds(Seconds), FInfo(Info) {}
  HRESULT __stdcall QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    // IUnknown is reached through both base interfaces; it is answered with the IMediaStream one
    // each time, because COM tells objects apart by that pointer.
    if (IsEqualGUID(riid, ve::iid_of<IUnknown>()) || IsEqualGUID(riid, ve::iid_of<IMediaStream>())) *ppv = static_cast<IMediaStream*>(this);
    else if (IsEqualGUID(riid, ve::iid_of<IStreamInfo>())) *ppv = static_cast<IStreamInfo*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG __stdcall AddRef() override { return ++FRefs; }
  ULONG __stdcall Release() override { return --FRefs; }  // lives on the test's stack
  HRESULT __stdcall GetInfo(IStreamInfo** Out) override {
    *Out = nullptr;
    if (!FInfo) return E_FAIL;
    AddRef();
    *Out = this;
    return S_OK;
  }
  HRESULT __stdcall GetTimeRange(StreamTimeRange* R) override { *R = {0, FSeconds}; return S_OK; }
  // Counts the calls, so a test can see whether the driver positioned the stream.
  double __stdcall Seek(double, int32_t) override { ++Seeks; return 0; }
  VideoFrame* __stdcall ReadFrame() override { return nullptr; }
  int32_t __stdcall GetFlags() override { return ve::kStreamSeekable; }
  double __stdcall GetPosition() override { return 0; }
  int32_t __stdcall GetKind() override { return ve::kStreamKindVideo; }
  int32_t __stdcall GetTimeScale() override { return 1000; }
  double __stdcall GetFrameRate() override { return 25; }
  int32_t __stdcall GetSampleRate() override { return 0; }
  int32_t __stdcall GetChannels() override { return 0; }
  double __stdcall GetStartTime() override { return 0; }
  double __stdcall GetDuration() override { return FSeconds; }
  HRESULT __stdcall GetFrameCount(int64_t* C) override { *C = 0; return S_OK; }
  int32_t __stdcall GetAudioFormat() override { return 0; }
  VideoFormat* __stdcall GetVideoFormat() override { return nullptr; }
  int Seeks = 0;
  // Starts at one for the test itself; back at one means that every reference taken since has been
  // released.
  ULONG FRefs = 1;

private:
  double FSeconds;
  bool FInfo;
};

TEST(DriverInputs, LongestInputSetsTheDurationAndEmptyStreamsAreDetached) {
  TOwned<TMediaConverter> c(Create<TMediaConverter>());
  // One has no length; the other has 5 seconds but refuses its information, so a duration of 5
  // would show that the refusal was overlooked.
  TFakeStream zero(0), none(5, false);
  c->SetAudioInput(&zero);
  EXPECT_TRUE(c->AudioAttached());
  EXPECT_FALSE(c->VideoAttached());
  EXPECT_EQ(c->Duration(), 0);
  EXPECT_EQ(zero.Seeks, 0) << "an empty stream is not used";
  c->SetVideoInput(&none);
  EXPECT_TRUE(c->VideoAttached());
  EXPECT_EQ(c->Duration(), 0) << "a stream without information counts as empty";
  TFakeStream ten(10), twelve(12);
  c->SetVideoInput(&ten);
  c->SetAudioInput(&twelve);
  // The longer of 10 and 12 seconds, here the sound.
  EXPECT_EQ(c->Duration(), 12);
  EXPECT_GE(ten.Seeks, 1) << "positioned at its start";
  // The streams on the stack were declared after the converter and are destroyed before it, so
  // they are detached and the converter freed by hand while they still exist.
  c->SetVideoInput(nullptr);
  c->SetAudioInput(nullptr);
  c.reset();
  EXPECT_EQ(ten.FRefs, 1u) << "the chain let go of the stream";
  EXPECT_EQ(twelve.FRefs, 1u);
  EXPECT_EQ(zero.FRefs, 1u);
}

// ---------------------------------------------------------------------------------------
// An engine that cannot make some of its objects.

int gRefuse = 0;  // class ids refused: 1 converter, 2 resizer, 4 checker

// Takes the place of the engine's factory: fails for the classes whose bit is set in gRefuse and
// passes other requests on. It is handed over as a plain function pointer, which carries no state,
// so the choice sits in a global.
HRESULT __stdcall Refusing(const GUID* ClassId, IUnknown* Outer, int32_t Flags, const GUID* Iid, void** Obj) {
  *Obj = nullptr;
  if (((gRefuse & 1) && ve::guid_equal(*ClassId, ve::CLSID_MediaConverter)) ||
      ((gRefuse & 2) && ve::guid_equal(*ClassId, ve::CLSID_VideoResizer)) ||
      ((gRefuse & 4) && ve::guid_equal(*ClassId, ve::CLSID_CheckEncParams)))
    return E_FAIL;
  return OvCreateInstance(ClassId, Outer, Flags, Iid, Obj);
}

TEST(DriverWithoutEngineObjects, MissingConverterOrNodeRaisesAMissingCheckerIsAllowed) {
  // Each is refused alone, so either one missing is enough to make the constructor raise.
  for (int refuse : {1, 2}) {
    gRefuse = refuse;
    ExpectRaises<EMediaConverterError>([] {
      TOwned<TMediaConverter> c(Create<TMediaConverter>(&Refusing));
    });
  }
  gRefuse = 4;
  TOwned<TMediaConverter> c(Create<TMediaConverter>(&Refusing));
  // With the checker refused, the converter is still made and setting parameters still succeeds.
  EXPECT_GE(c->SetEncodeParams(*Params(L"AVI", L"MJPG", L"PCM", 320, 240)), 0);
  EXPECT_FALSE(c->VideoAttached());
  // Cleared so that the refusal does not carry over to later users of the factory.
  gRefuse = 0;
  // A driver that never started still stops and frees cleanly.
  c.reset();
}

}  // namespace

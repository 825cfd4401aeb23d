// Frame and fade animators driven tick by tick on a clock the test moves, and the animator
// thread handing its changes to the main thread.
#include "animator_support.h"
#include "controls.h"

namespace {

const char kSkin[] = R"(<Skin>
  <Item name="Spin">
    <Part><State type="box"><Brush Color="clRed" /><Animation FrameCount="3" FrameDelay="10" /></State>
          <State type="box"><Brush Color="clLime" /></State>
          <State type="box"><Brush Color="clBlue" /><Animation FrameCount="2" FrameDelay="10" /></State></Part>
  </Item></Skin>)";

class Animators : public AnimatorTest {
protected:
  void SetUp() override {
    AnimatorTest::SetUp();
    ASSERT_TRUE(Load(L"anim.xml", kSkin));
    Three = State(L"Spin", 0, 0);
    One = State(L"Spin", 0, 1);
    Two = State(L"Spin", 0, 2);
    ASSERT_NE(Three, nullptr);
    ASSERT_NE(One, nullptr);
    ASSERT_NE(Two, nullptr);
    Log = Create<TChangeLog>();
  }
  void TearDown() override {
    FreeAndNil(Log);
    AnimatorTest::TearDown();
  }
  void Advance(TSkinAnimator* A, uint32_t Ms) {
    FakeNow += Ms;
    A->Tick();
  }
  TSkinItemState* Three = nullptr;
  TSkinItemState* One = nullptr;
  TSkinItemState* Two = nullptr;
  TChangeLog* Log = nullptr;
};

TEST_F(Animators, FramesAdvanceOnTheirDelayAndWrap) {
  TOwned<TSkinFrameAnimator> a(Create<TSkinFrameAnimator>(nullptr, false, Log->Event()));
  EXPECT_FALSE(a->Running());
  a->SetState(Three);
  EXPECT_TRUE(a->Running());
  EXPECT_FALSE(a->Registered());  // inactive: never in the thread's list
  EXPECT_EQ(a->FrameCount(), 3);
  EXPECT_EQ(a->FrameDelay(), 10);
  a->Tick();          // the first tick after binding moves at once
  Advance(a.get(), 9);  // too early
  Advance(a.get(), 1);
  Advance(a.get(), 10);
  Advance(a.get(), 10);
  EXPECT_EQ(Log->Values, (std::vector<int>{1, 2, 0, 1}));

  // One frame: at rest where it is; ticks change nothing.
  a->SetState(One);
  EXPECT_FALSE(a->Running());
  Advance(a.get(), 50);
  EXPECT_EQ(a->FrameIndex(), 1);

  // A shorter strip keeps the index; past its end the next tick wraps to 0.
  a->SetState(Three);
  Advance(a.get(), 10);
  EXPECT_EQ(a->FrameIndex(), 2);
  a->SetState(Two);
  EXPECT_EQ(a->FrameIndex(), 2);
  Advance(a.get(), 10);
  EXPECT_EQ(a->FrameIndex(), 0);

  // The tick count wraps around: 10 ms across the wrap is 10 ms.
  FakeNow = 0xFFFFFFFAu;
  a->Tick();
  const int before = a->FrameIndex();
  FakeNow = 4;
  a->Tick();
  EXPECT_NE(a->FrameIndex(), before);

  a->SetState(nullptr);
  EXPECT_FALSE(a->Running());
  EXPECT_EQ(a->FrameIndex(), 0);
  EXPECT_EQ(a->FrameCount(), 1);
}

struct FadeCase {
  const char* Name;
  bool In;
  std::vector<int> Alphas;
};

TEST_F(Animators, FadeStepsGiveTheirAlphasThenStop) {
  const FadeCase cases[] = {
      {"fade in", true, {64, 128, 191, 255}},
      {"fade out", false, {26, 51, 77, 102, 128, 153, 179, 204, 230, 255}},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TSkinFadeAnimator> f(Create<TSkinFadeAnimator>(nullptr, false, Log->Event()));
    f->SetState(false, false, false);
    if (!c.In) {
      f->SetState(true, false, false);
      f->Stop(f.get());
    }
    Log->Values.clear();
    f->SetState(c.In, false, false);
    ASSERT_TRUE(f->Running());
    EXPECT_EQ(f->StepCount(), static_cast<int>(c.Alphas.size()));
    std::vector<int> seen{f->Alpha()};
    Advance(f.get(), 14);  // short of the step delay
    EXPECT_EQ(f->Step(), 0);
    for (size_t i = 1; i < c.Alphas.size(); ++i) {
      Advance(f.get(), 1 + (i == 1 ? 0 : 14));
      seen.push_back(f->Alpha());
    }
    EXPECT_EQ(seen, c.Alphas);
    EXPECT_EQ(Log->Values, std::vector<int>(c.Alphas.begin() + 1, c.Alphas.end()));
    Advance(f.get(), 15);  // after the last step the fade ends
    EXPECT_FALSE(f->Running());
    EXPECT_EQ(f->Step(), 0);
    EXPECT_EQ(f->Hot(), c.In);
  }
}

TEST_F(Animators, FadeStartsOnceAndStopsOnAnyOtherChange) {
  TOwned<TSkinFadeAnimator> f(Create<TSkinFadeAnimator>(nullptr, false, Log->Event()));
  f->SetStateEx(true, false, false, false);  // the first call only records the state
  EXPECT_FALSE(f->Running());
  f->SetStateEx(true, true, false, false);
  ASSERT_TRUE(f->Running());
  Advance(f.get(), 15);
  f->SetStateEx(true, true, false, false);  // hot again: the same fade goes on
  EXPECT_TRUE(f->Running());
  EXPECT_EQ(f->Step(), 1);

  struct Change {
    const char* Name;
    bool Enabled, Down, Focused;
  };
  const Change changes[] = {{"down", true, true, false}, {"focus", true, false, true}, {"disabled", false, false, false}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.Name);
    f->SetStateEx(true, false, false, false);
    f->SetStateEx(true, true, false, false);
    ASSERT_TRUE(f->Running());
    f->SetStateEx(c.Enabled, true, c.Down, c.Focused);
    EXPECT_FALSE(f->Running());
    EXPECT_EQ(f->Step(), 0);
    EXPECT_EQ(f->StepCount(), 0);
    f->SetStateEx(true, false, false, false);
  }
  TSkinFadeAnimator::Stop(nullptr);  // allowed

}

// A control the designer holds.
class TDesignedControl : public TControl {
  RW_CLASS(TDesignedControl, TControl)
public:
  void Design() { IncludeState(csDesigning); }
};

}  // namespace
RW_REGISTER(TDesignedControl) {}
namespace {

TEST_F(Animators, ADesignedControlsFadeNeverRunsNorRedirects) {
  TOwned<TDesignedControl> c(Create<TDesignedControl>(nullptr));
  c->Design();
  TOwned<TControlSkinFadeAnimator> f(Create<TControlSkinFadeAnimator>(c.get(), true));
  EXPECT_TRUE(f->DesignMode);
  EXPECT_FALSE(f->Active());
  TOwned<TBitmap> target(Create<TBitmap>());
  target->SetPixelFormat(pf32bit);
  target->SetSize(20, 10);
  const HDC dc = target->Canvas()->Handle();
  f->SetStateEx(true, false, false, false);
  f->SetStateEx(true, true, false, false);
  EXPECT_FALSE(f->Registered());
  EXPECT_TRUE(f->BeginPaint(target->Canvas(), RECT{0, 0, 20, 10}));
  EXPECT_EQ(target->Canvas()->Handle(), dc);
  f->EndPaint(true);
  EXPECT_EQ(target->Canvas()->Handle(), dc);
}

TEST_F(Animators, ListsRemoveEveryEntryAndOwningOnesFreeWhatLeaves) {
  const int live = TObject::LiveInstances();
  TSkinAnimator* a = Create<TSkinFrameAnimator>(nullptr, false);
  TSkinAnimator* b = Create<TSkinFrameAnimator>(nullptr, false);
  {
    TSkinAniImageList plain;
    plain.Add(a);
    plain.Add(b);
    plain.Add(a);
    plain.Remove(a);
    EXPECT_EQ(plain.Count(), 1);
    EXPECT_EQ(plain.Get(0), b);
    plain.Remove(nullptr);
    EXPECT_EQ(plain.Count(), 1);
  }  // a plain list frees nothing
  EXPECT_EQ(TObject::LiveInstances(), live + 2);
  {
    TSkinAniImageList owning(true);
    owning.Add(a);
    owning.Add(b);
    const int before = TObject::LiveInstances();
    owning.Remove(a);
    EXPECT_EQ(TObject::LiveInstances(), before - 1);
  }
  EXPECT_EQ(TObject::LiveInstances(), live);
}

// Polls a state the animator thread sets, without running the main thread's side.
bool PollUntil(const std::function<bool()>& Done, int TimeoutMs = 5000) {
  const DWORD start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - start > static_cast<DWORD>(TimeoutMs)) return false;
    Sleep(2);
  }
  return true;
}

TEST_F(Animators, TheLastStepsRepaintOutlivesTheEndOfTheFade) {
  // A caption button's fade, ticked by the thread on the test's clock.
  TOwned<TSkinFadeAnimator> f(Create<TSkinFadeAnimator>(nullptr, true, Log->Event()));
  f->SetState(false, false, false);
  f->SetState(true, false, false);
  ASSERT_TRUE(f->Registered());
  for (int step = 1; step <= 3; ++step) {
    FakeNow += 15;
    ASSERT_TRUE(PollUntil([&] { return f->Step() == step; })) << step;
  }
  EXPECT_TRUE(f->ChangePending());  // the main thread has not run yet
  FakeNow += 15;
  ASSERT_TRUE(PollUntil([&] { return !f->Running(); }));
  EXPECT_TRUE(f->ChangePending());
  EXPECT_TRUE(RunUntil([&] { return !f->ChangePending(); }));
  ASSERT_FALSE(Log->Values.empty());
  EXPECT_EQ(Log->Values.back(), 255);
}

// The thread ticks on the real clock from here on.
class AnimatorThread : public Animators {
protected:
  void SetUp() override {
    Animators::SetUp();
    SetSkinAnimatorClock(nullptr);
  }
  // Frames seen on the main thread include a whole turn 0 -> 1 -> 2 -> 0.
  static bool WholeTurn(const std::vector<int>& V) {
    for (size_t i = 0; i + 3 < V.size(); ++i)
      if (V[i] == 0 && V[i + 1] == 1 && V[i + 2] == 2 && V[i + 3] == 0) return true;
    return false;
  }
};

TEST_F(AnimatorThread, ChangesReachTheMainThreadAndTheIdleThreadEnds) {
  TOwned<TSkinFrameAnimator> a(Create<TSkinFrameAnimator>(nullptr, true, Log->Event()));
  a->SetState(Three);
  ASSERT_TRUE(a->Registered());
  ASSERT_NE(SkinAnimatorThread, nullptr);
  EXPECT_EQ(SkinAnimatorThread->List()->IndexOf(a.get()), 0);
  const DWORD mainThread = GetCurrentThreadId();
  DWORD seenOn = 0;
  Log->Extra = [&](TObject*) { seenOn = GetCurrentThreadId(); };
  // A delay below the tick interval: one frame per tick, and every change on this thread.
  EXPECT_TRUE(RunUntil([&] { return WholeTurn(Log->Values) || Log->Values.size() > 60; }));
  EXPECT_EQ(seenOn, mainThread);

  // Without animators the thread ends by itself after the idle time...
  a->SetActive(false);
  EXPECT_FALSE(a->Registered());
  EXPECT_TRUE(RunUntil([] { return SkinAnimatorThread == nullptr && SkinAnimatorThreadsAlive() == 0; }));
  // ...and the next registration starts a new one that ticks again.
  Log->Values.clear();
  a->SetActive(true);
  ASSERT_TRUE(a->Registered());
  EXPECT_EQ(SkinAnimatorThreadsAlive(), 1);
  EXPECT_TRUE(RunUntil([&] { return Log->Values.size() >= 3; }));
}

TEST_F(AnimatorThread, AnAnimatorRegisteredWhileTheThreadEndsIsTickedByANewOne) {
  TOwned<TSkinFrameAnimator> a(Create<TSkinFrameAnimator>(nullptr, true, Log->Event()));
  a->SetState(Three);
  a->SetActive(false);
  TSkinAnimatorThread* ending = SkinAnimatorThread;
  ASSERT_NE(ending, nullptr);
  // Not running this thread's synchronize calls: the ending thread waits in its
  // termination handler and stays the global one.
  const DWORD start = GetTickCount();
  while (!ending->Terminated() && GetTickCount() - start < 5000) Sleep(5);
  ASSERT_TRUE(ending->Terminated());
  ASSERT_EQ(SkinAnimatorThread, ending);

  a->SetActive(true);
  EXPECT_TRUE(a->Registered());
  ASSERT_NE(SkinAnimatorThread, nullptr);
  EXPECT_NE(SkinAnimatorThread, ending);
  EXPECT_FALSE(SkinAnimatorThread->Terminated());
  EXPECT_EQ(SkinAnimatorThread->List()->IndexOf(a.get()), 0);
  Log->Values.clear();
  EXPECT_TRUE(RunUntil([&] { return Log->Values.size() >= 3; }));
  // The old one finished and freed itself; only the new one is left.
  EXPECT_TRUE(RunUntil([] { return SkinAnimatorThreadsAlive() == 1; }));
}

TEST_F(AnimatorThread, ChangeHandlersMayRegisterAndFreeAnimators) {
  TSkinFrameAnimator* later = nullptr;
  TSkinFrameAnimator* added = nullptr;
  TOwned<TChangeLog> addedLog(Create<TChangeLog>());
  TOwned<TSkinFrameAnimator> first(Create<TSkinFrameAnimator>(nullptr, true, Log->Event()));
  Log->Extra = [&](TObject*) {
    // Frees the animator listed after this one, and registers a new one, from inside the
    // main thread's pass over the list.
    if (later) FreeAndNil(later);
    if (!added) {
      added = Create<TSkinFrameAnimator>(nullptr, true, addedLog->Event());
      added->SetState(Three);
    }
  };
  first->SetState(Three);
  later = Create<TSkinFrameAnimator>(nullptr, true, TNotifyEvent());
  later->SetState(Three);
  ASSERT_EQ(SkinAnimatorThread->List()->Count(), 2);
  EXPECT_TRUE(RunUntil([&] { return addedLog->Values.size() >= 2; }));
  EXPECT_EQ(later, nullptr);
  EXPECT_EQ(SkinAnimatorThread->List()->Count(), 2);
  EXPECT_GE(SkinAnimatorThread->List()->IndexOf(added), 0);

  // A posted call names its animator by a bare number: one that is not listed is ignored
  // (calling through it would crash the test).
  Log->Extra = nullptr;
  SendMessageW(SkinAnimatorWindow(), WM_ANIMATIONCALL, 12345, 0);
  Free(added);
}

// Registration, removal and freeing on the main thread while the thread ticks every
// millisecond and changes are handed over: nothing is ticked after it was freed.
TEST_F(AnimatorThread, AnimatorsComeAndGoWhileTheThreadTicks) {
  SetSkinAnimatorTiming(1, 200);
  std::vector<TSkinFrameAnimator*> live;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const DWORD start = GetTickCount();
  int rounds = 0;
  while (GetTickCount() - start < 400) {
    ++rounds;
    if (live.size() < 16 || next() % 2) {
      auto* a = Create<TSkinFrameAnimator>(nullptr, true, Log->Event());
      a->SetState(next() % 3 ? Three : Two);
      live.push_back(a);
    }
    if (!live.empty() && next() % 3 == 0) {
      const size_t i = next() % live.size();
      switch (next() % 3) {
        case 0: Free(live[i]); live.erase(live.begin() + static_cast<long>(i)); break;
        case 1: live[i]->SetActive(!live[i]->Active()); break;
        default: live[i]->SetState(nullptr); break;
      }
    }
    CheckSynchronize(1);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  EXPECT_GT(rounds, 10);
  EXPECT_FALSE(Log->Values.empty());
  for (TSkinFrameAnimator* a : live) Free(a);
  EXPECT_TRUE(RunUntil([] { return SkinAnimatorThread == nullptr || SkinAnimatorThread->List()->Count() == 0; }));
}

}  // namespace

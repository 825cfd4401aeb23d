/*
 * Runs the main thread's share of the animator hand-over and brackets each test. SetUp counts live
 * objects before the base fixture creates its own; TearDown shuts the animators down before it
 * restores clock and timing, and counts again last.
 */
#include "animator_support.h"

std::atomic<uint32_t> FakeNow{1000};

uint32_t FakeClock() { return FakeNow; }

bool RunUntil(const std::function<bool()>& Done, int TimeoutMs) {
  const DWORD start = GetTickCount();
  while (!Done()) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero
    // during the wait.
    if (GetTickCount() - start > static_cast<DWORD>(TimeoutMs)) return false;
    CheckSynchronize(5);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

RW_REGISTER(TChangeLog) {}

void TChangeLog::Changed(TObject* Sender) {
  if (auto* f = dynamic_cast<TSkinFrameAnimator*>(Sender))
    Values.push_back(f->FrameIndex());
  else if (auto* a = dynamic_cast<TSkinFadeAnimator*>(Sender))
    Values.push_back(a->Alpha());
  if (Extra) Extra(Sender);
}

void AnimatorTest::SetUp() {
  FLive = TObject::LiveInstances();
  SkinEngineTest::SetUp();
  FakeNow = 1000;
  SetSkinAnimatorClock(&FakeClock);
  SetSkinAnimatorTiming(10, 200);
}

void AnimatorTest::TearDown() {
  DoneSkinAnimatorUnit();
  EXPECT_EQ(SkinAnimatorThread, nullptr);
  EXPECT_EQ(SkinAnimatorThreadsAlive(), 0);
  SetSkinAnimatorClock(nullptr);
  SetSkinAnimatorTiming(50, 8000);
  SkinEngineTest::TearDown();
  EXPECT_EQ(TObject::LiveInstances(), FLive) << "objects leaked";
}

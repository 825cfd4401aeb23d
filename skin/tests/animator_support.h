// Fixtures of the animator tests: a clock the test moves, the main-thread side of the
// animator hand-over run until a state is reached (with a deadline), and a leak check.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "SkinAnimators.h"
#include "model_support.h"

// The animators' clock while a test runs: it only moves when the test says so.
extern std::atomic<uint32_t> FakeNow;
uint32_t FakeClock();

// Runs posted messages and synchronize calls until Done() holds; false at the deadline.
bool RunUntil(const std::function<bool()>& Done, int TimeoutMs = 5000);

// Records the frames or steps an animator reported through OnChange.
class TChangeLog : public TObject {
  RW_CLASS(TChangeLog, TObject)
public:
  void Changed(TObject* Sender);
  TNotifyEvent Event() { return TNotifyEvent(this, &TChangeLog::Changed); }
  std::vector<int> Values;  // frame index, or fade alpha, at each change
  std::function<void(TObject*)> Extra;
};

class AnimatorTest : public SkinEngineTest {
protected:
  void SetUp() override;
  void TearDown() override;
  int FLive = 0;
};

#include "toolkit_test_checks.h"

#include <gtest/gtest.h>

#include <atomic>

#include "system.h"

namespace {

std::atomic<int> gGuardBaseline{0};

class TToolkitChecks : public ::testing::EmptyTestEventListener {
public:
  void OnTestProgramStart(const ::testing::UnitTest&) override { FLiveAtStart = TObject::LiveInstances(); }
  // After every environment's TearDown, whatever order they were added in: process-wide
  // objects a test environment frees at its end are not leaks.
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest&) override {
    EXPECT_EQ(TObject::LiveInstances(), FLiveAtStart) << "toolkit objects still alive after the tests";
  }

  void OnTestStart(const ::testing::TestInfo&) override { gGuardBaseline = DefaultGuardReports(); }
  // Runs while the test is still the current one, so the failure is the test's.
  void OnTestEnd(const ::testing::TestInfo&) override {
    int grown = DefaultGuardReports() - gGuardBaseline;
    if (grown > 0)
      ADD_FAILURE() << grown << " exception(s) swallowed at a callback edge, the last: "
                    << StringToUtf8(LastDefaultGuardReport());
  }

private:
  int FLiveAtStart = 0;
};

const bool gInstalled [[maybe_unused]] = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TToolkitChecks);
  return true;
}();

}  // namespace

void AcknowledgeGuardReports() { gGuardBaseline = DefaultGuardReports(); }

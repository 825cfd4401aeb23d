/*
 * Registers two checks with gtest from a static initialiser, before main runs. One compares the
 * number of live toolkit objects before and after the whole run; the other fails a test during
 * which exceptions were swallowed at a callback edge, counting from a baseline taken at its start.
 */
#include "toolkit_test_checks.h"

#include <gtest/gtest.h>

#include <atomic>

#include "system.h"

namespace {

std::atomic<int> gGuardBaseline{0};

class TLiveObjectsCheck : public ::testing::Environment {
public:
  void SetUp() override { FAtStart = TObject::LiveInstances(); }
  void TearDown() override {
    EXPECT_EQ(TObject::LiveInstances(), FAtStart) << "toolkit objects still alive after the tests";
  }

private:
  int FAtStart = 0;
};

class TSwallowedExceptionCheck : public ::testing::EmptyTestEventListener {
public:
  void OnTestStart(const ::testing::TestInfo&) override { gGuardBaseline = DefaultGuardReports(); }
  // Runs while the test is still the current one, so the failure is the test's.
  void OnTestEnd(const ::testing::TestInfo&) override {
    int grown = DefaultGuardReports() - gGuardBaseline;
    if (grown > 0)
      ADD_FAILURE() << grown << " exception(s) swallowed at a callback edge, the last: "
                    << StringToUtf8(LastDefaultGuardReport());
  }
};

// gtest takes ownership of both objects and deletes them.
const bool gInstalled [[maybe_unused]] = [] {
  ::testing::AddGlobalTestEnvironment(new TLiveObjectsCheck);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TSwallowedExceptionCheck);
  return true;
}();

}  // namespace

// Raises the baseline in mid-test, so reports made up to now no longer fail the test but later
// ones do.
void AcknowledgeGuardReports() { gGuardBaseline = DefaultGuardReports(); }

// Leak check for a whole test executable: every toolkit object made while the tests ran is
// gone when they end (a live-instance count in place of an address sanitizer).
#pragma once

#include <gtest/gtest.h>

#include "system.h"

class TLiveObjectsEnvironment : public ::testing::Environment {
public:
  void SetUp() override { FAtStart = TObject::LiveInstances(); }
  void TearDown() override {
    EXPECT_EQ(TObject::LiveInstances(), FAtStart) << "toolkit objects still alive after the tests";
  }

private:
  int FAtStart = 0;
};

#define RW_CHECK_LIVE_OBJECTS_AT_EXIT()                                                  \
  static ::testing::Environment* const rwLiveObjectsEnvironment [[maybe_unused]] = \
      ::testing::AddGlobalTestEnvironment(new TLiveObjectsEnvironment)

/*
 * Supplies the network tests with peer settings from the environment, small Windows helpers and
 * loops that pump synchronize calls. Two objects initialised before main register work with the
 * test run: trusting the test authority around it and freeing the HTTP pool after it.
 */
#include "net_support.h"

#include "HttpThreadPool.h"
#include "rw_test.h"
#include "rw_trust_ca.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

std::string PeerEnv(const char* Name) {
  const char* v = std::getenv(Name);
  EXPECT_TRUE(v && *v) << Name << " is not set; run through testing/http/run_with_peers.py";
  // The failed expectation above does not stop the test, so an unset variable must still give a
  // valid string, not one built from a null pointer.
  return v ? v : "";
}

UnicodeString PeerPort(const char* Name) { return Utf8ToString(PeerEnv(Name)); }

UnicodeString PeerUrl(const char* Scheme, const char* PortName, const UnicodeString& Path) {
  return Utf8ToString(Scheme) + L"://127.0.0.1:" + PeerPort(PortName) + Path;
}

int64_t FileSizeOf(const UnicodeString& Path) {
  HANDLE h = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  const bool ok = GetFileSizeEx(h, &size);
  CloseHandle(h);
  return ok ? size.QuadPart : -1;
}

unsigned long TickMs() { return GetTickCount(); }

namespace {

// The run's certificate authority is trusted for the whole test run.
class TrustTestCA : public ::testing::Environment {
public:
  void SetUp() override {
    const char* path = std::getenv("RW_TEST_CA");
    // Without the variable no authority is installed, and tests that do not need one can still
    // run.
    if (!path) return;
    FTrust = std::make_unique<TTrustCA>(path);
    ASSERT_TRUE(FTrust->Readable()) << "cannot read " << path;
    ASSERT_TRUE(FTrust->Added()) << FTrust->Error();
  }
  void TearDown() override { FTrust.reset(); }

private:
  std::unique_ptr<TTrustCA> FTrust;
};

// googletest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kTrust =
    ::testing::AddGlobalTestEnvironment(new TrustTestCA);

// The process's HTTP pool goes at the end of the run, as at program exit.
[[maybe_unused]] const auto* const kPool = AtEndOfRun(FreeHttpThreadPool);

}  // namespace

bool SynchronizeUntil(const std::function<bool()>& Done, unsigned long Ms) {
  DWORD start = GetTickCount();
  // Done is asked before the clock, so a state already reached counts even with Ms at 0. The
  // unsigned difference stays right when the tick count wraps to 0.
  while (!Done()) {
    if (GetTickCount() - start > Ms) return false;
    CheckSynchronize(20);
  }
  return true;
}

void SynchronizeFor(unsigned long Ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < Ms) CheckSynchronize(20);
}

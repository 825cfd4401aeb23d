/*
 * Gives the network tests the ports and addresses of their local peers, read from environment
 * variables, and registers a global test environment. That environment adds one certificate to the
 * ROOT store before the first test and deletes it after the last.
 */
#include "NetTestEnv.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

std::string PeerEnv(const char* Name) {
  const char* v = std::getenv(Name);
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The test
  // is marked failed and goes on with an empty text.
  EXPECT_TRUE(v && *v) << Name << " is not set; run through testing/http/run_with_peers.py";
  return v ? v : "";
}

UnicodeString PeerPort(const char* Name) { return Utf8ToString(PeerEnv(Name)); }

UnicodeString PeerUrl(const char* Scheme, const char* PortName, const UnicodeString& Path) {
  return Utf8ToString(Scheme) + L"://127.0.0.1:" + PeerPort(PortName) + Path;
}

unsigned long TickMs() { return GetTickCount(); }

namespace {

// Trusts the run's certificate authority in the prefix's ROOT store for the whole test run
// and removes it again at the end.
class TrustTestCA : public ::testing::Environment {
public:
  void SetUp() override {
    const char* path = std::getenv("RW_TEST_CA");
    // Without the variable both handles stay null, and TearDown then has nothing to undo.
    if (!path) return;
    FILE* f = std::fopen(path, "rb");
    ASSERT_TRUE(f) << "cannot read " << path;
    std::vector<BYTE> der(16384);
    size_t n = std::fread(der.data(), 1, der.size(), f);
    std::fclose(f);
    FStore = CertOpenSystemStoreW(0, L"ROOT");
    ASSERT_TRUE(FStore);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(FStore, X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(n),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &FCert))
        << GetLastError();
  }
  void TearDown() override {
    if (FCert) CertDeleteCertificateFromStore(FCert);  // frees the context too
    FCert = nullptr;
    if (FStore) CertCloseStore(FStore, 0);
    FStore = nullptr;
  }

private:
  HCERTSTORE FStore = nullptr;
  PCCERT_CONTEXT FCert = nullptr;
};

// Initialised before main, so registration comes before the tests run; the framework owns and
// deletes the object.
[[maybe_unused]] ::testing::Environment* const kTrust =
    ::testing::AddGlobalTestEnvironment(new TrustTestCA);

}  // namespace

#include "net_support.h"

#include "HttpThreadPool.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

std::string PeerEnv(const char* Name) {
  const char* v = std::getenv(Name);
  EXPECT_TRUE(v && *v) << Name << " is not set; run through testing/http/run_with_peers.py";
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

// Trusts the run's certificate authority in the prefix's ROOT store for the whole test run
// and removes it again at the end. Wine writes a system store back only when it is closed,
// and does not carry deletions back at all, so the key is removed from the registry.
class TrustTestCA : public ::testing::Environment {
public:
  void SetUp() override {
    const char* path = std::getenv("RW_TEST_CA");
    if (!path) return;
    FILE* f = std::fopen(path, "rb");
    ASSERT_TRUE(f) << "cannot read " << path;
    std::vector<BYTE> der(16384);
    size_t n = std::fread(der.data(), 1, der.size(), f);
    std::fclose(f);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    ASSERT_TRUE(store);
    PCCERT_CONTEXT cert = nullptr;
    BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                  static_cast<DWORD>(n),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, &cert);
    DWORD err = GetLastError();
    if (cert) {
      BYTE hash[20];
      DWORD size = sizeof hash;
      if (CertGetCertificateContextProperty(cert, CERT_HASH_PROP_ID, hash, &size)) {
        for (DWORD i = 0; i < size; ++i) {
          wchar_t hex[3];
          swprintf(hex, 3, L"%02X", hash[i]);
          FThumbprint += hex;
        }
      }
      CertFreeCertificateContext(cert);
    }
    CertCloseStore(store, 0);
    ASSERT_TRUE(added) << err;
  }
  void TearDown() override {
    if (FThumbprint.empty()) return;
    std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + FThumbprint;
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  }

private:
  std::wstring FThumbprint;
};

[[maybe_unused]] ::testing::Environment* const kTrust =
    ::testing::AddGlobalTestEnvironment(new TrustTestCA);

// The process's HTTP pool goes at the end of the run, as at program exit, so that the
// toolkit's leak check sees no objects left.
class FreePoolAtEnd : public ::testing::Environment {
public:
  void TearDown() override { FreeHttpThreadPool(); }
};
[[maybe_unused]] ::testing::Environment* const kPool =
    ::testing::AddGlobalTestEnvironment(new FreePoolAtEnd);

}  // namespace

bool SynchronizeUntil(const std::function<bool()>& Done, unsigned long Ms) {
  DWORD start = GetTickCount();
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

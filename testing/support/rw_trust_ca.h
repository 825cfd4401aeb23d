// Trusts a test CA (a DER file) in the prefix's ROOT store for as long as it lives, and
// removes it again. Wine writes a system store back only when it is closed, and does not
// carry deletions back at all, so the certificate's key is removed from the registry.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

class TTrustCA {
public:
  explicit TTrustCA(const char* Path) {
    FILE* f = Path ? std::fopen(Path, "rb") : nullptr;
    if (!f) return;
    FReadable = true;
    std::vector<BYTE> der(16384);
    size_t n = std::fread(der.data(), 1, der.size(), f);
    std::fclose(f);
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store) {
      FError = GetLastError();
      return;
    }
    PCCERT_CONTEXT cert = nullptr;
    FAdded = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                              static_cast<DWORD>(n),
                                              CERT_STORE_ADD_REPLACE_EXISTING, &cert);
    FError = GetLastError();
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
  }
  ~TTrustCA() {
    if (FThumbprint.empty()) return;
    std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + FThumbprint;
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  }
  TTrustCA(const TTrustCA&) = delete;
  TTrustCA& operator=(const TTrustCA&) = delete;

  bool Readable() const { return FReadable; }
  bool Added() const { return FAdded; }
  DWORD Error() const { return FError; }
  bool Ok() const { return !FThumbprint.empty(); }

private:
  bool FReadable = false;
  bool FAdded = false;
  DWORD FError = 0;
  std::wstring FThumbprint;
};

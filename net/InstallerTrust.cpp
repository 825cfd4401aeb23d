/*
 * Checks a file's Authenticode signature, compares the signer certificate's SHA-256 with a list of
 * accepted hashes, and starts programs. Verify opens the file, lets WinVerifyTrust read it through
 * that handle, and takes the hash from the verification state before closing it. On ivTrusted the
 * handle stays open until Release or the destructor, so a caller starts the file first and
 * releases it afterwards. CreateInstallerProcess makes no check itself.
 */
#include "InstallerTrust.h"

#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <cwchar>

#ifndef RW_INSTALLER_SIGNERS
#define RW_INSTALLER_SIGNERS ""
#endif

namespace {

UnicodeString HexOf(const BYTE* Data, DWORD Size) {
  UnicodeString out;
  // Two digits and the terminator: byte 0x0A becomes "0A", so each byte keeps a fixed width.
  wchar_t two[3];
  for (DWORD i = 0; i < Size; ++i) {
    swprintf(two, 3, L"%02X", Data[i]);
    out += two;
  }
  return out;
}

bool EndsWithExe(const UnicodeString& Name) {
  // The length test keeps the subtraction from wrapping and refuses a bare ".exe".
  return Name.size() > 4 && SameText(Name.substr(Name.size() - 4), L".exe");
}

// The SHA-256 of the signer's certificate after WinVerifyTrust verified with state kept.
UnicodeString SignerHashOf(HANDLE StateData) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(StateData);
  if (!data) return UnicodeString();
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
    return UnicodeString();
  PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
  BYTE hash[32];
  DWORD size = sizeof hash;
  if (!CryptHashCertificate(0, CALG_SHA_256, 0, cert->pbCertEncoded, cert->cbCertEncoded, hash, &size))
    return UnicodeString();
  return HexOf(hash, size);
}

std::vector<UnicodeString> BuiltInSigners() {
  std::vector<UnicodeString> out;
  UnicodeString all = Utf8ToString(RW_INSTALLER_SIGNERS);
  size_t start = 0;
  // With "A1, B2" the cuts fall at 2, 3 and 6; the empty piece between comma and blank is skipped,
  // and start = 7 ends the loop.
  while (start <= all.size()) {
    size_t cut = all.find_first_of(L",; ", start);
    if (cut == UnicodeString::npos) cut = all.size();
    if (cut > start) out.push_back(all.substr(start, cut - start));
    start = cut + 1;
  }
  return out;
}

}  // namespace

void TInstallerFile::Release() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
  // Resetting the handle makes a repeated Release harmless, the destructor's included.
  FHandle = INVALID_HANDLE_VALUE;
}

TInstallerVerdict TInstallerFile::Verify(const std::vector<UnicodeString>& Signers) {
  // A repeated Verify must not leak the earlier handle or keep its hash.
  Release();
  FSignerHash.clear();
  if (!EndsWithExe(FFileName)) return ivNotExe;
  // Others may read it (the start opens it again), nobody may change, rename or delete it.
  FHandle = CreateFileW(FFileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) return ivUnreadable;

  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = FFileName.c_str();
  file.hFile = FHandle;
  WINTRUST_DATA trust{};
  trust.cbStruct = sizeof trust;
  trust.dwUIChoice = WTD_UI_NONE;
  trust.fdwRevocationChecks = WTD_REVOKE_NONE;
  trust.dwUnionChoice = WTD_CHOICE_FILE;
  trust.pFile = &file;
  trust.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
  if (status == ERROR_SUCCESS) FSignerHash = SignerHashOf(trust.hWVTStateData);
  // Frees the state the first call kept, whatever its result; the signer data is gone after this.
  trust.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);

  // Stands when the signature verifies but no hash matches; FSignerHash then still tells who
  // signed.
  TInstallerVerdict verdict = ivWrongSigner;
  if (status == TRUST_E_NOSIGNATURE || status == TRUST_E_SUBJECT_FORM_UNKNOWN ||
      status == TRUST_E_PROVIDER_UNKNOWN)
    verdict = ivUnsigned;
  else if (status != ERROR_SUCCESS)
    verdict = ivBadSignature;
  else
    for (const UnicodeString& s : Signers)
      if (!FSignerHash.empty() && SameText(s, FSignerHash)) verdict = ivTrusted;
  if (verdict != ivTrusted) Release();
  return verdict;
}

std::vector<UnicodeString>& TrustedInstallerSigners() {
  // Built on the first call; callers get the list itself, so their changes last.
  static std::vector<UnicodeString> signers = BuiltInSigners();
  return signers;
}

bool CreateInstallerProcess(const UnicodeString& File, const UnicodeString& Params) {
  // CreateProcessW may write into the command line, hence a modifiable string.
  UnicodeString line = L"\"" + File + L"\"";
  if (!Params.empty()) line += L" " + Params;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  // The application name is given, so nothing is looked up along the search path.
  if (!CreateProcessW(File.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Closing the handles does not end the process; nobody waits for it here.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

TInstallerStarter InstallerStarter = &CreateInstallerProcess;

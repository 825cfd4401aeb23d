// The check a downloaded installer passes before it may run, and its start.
//
// The system's signature check alone proves little: it accepts a file signed by any
// certificate the machine happens to trust (under Wine, by any self-signed one). So the
// signer is pinned: the signature must verify and the SHA-256 of the signer certificate
// must be one of those the program was built with (RW_INSTALLER_SIGNERS). From the check
// to the start the file is held open against writing and deleting, so what started is
// what was checked. The start goes through CreateProcess, never the shell.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "sysutils.h"

enum TInstallerVerdict {
  ivTrusted,       // signed by a pinned signer; the file is held
  ivNotExe,        // the name does not end in ".exe"
  ivUnreadable,    // missing, or cannot be opened and held
  ivUnsigned,      // no signature at all
  ivBadSignature,  // a signature that does not verify (tampered file, broken signature)
  ivWrongSigner,   // verifies, but the signer is none of the pinned ones
};

class TInstallerFile {
public:
  explicit TInstallerFile(const UnicodeString& FileName) : FFileName(FileName) {}
  ~TInstallerFile() { Release(); }
  TInstallerFile(const TInstallerFile&) = delete;
  TInstallerFile& operator=(const TInstallerFile&) = delete;

  // Opens the file (shared for reading only) and checks it against Signers, upper- or
  // lower-case hex SHA-256 texts. Anything but ivTrusted releases the file again.
  TInstallerVerdict Verify(const std::vector<UnicodeString>& Signers);
  // The hex SHA-256 of the certificate that signed the file, as the last Verify found it.
  const UnicodeString& SignerHash() const { return FSignerHash; }
  const UnicodeString& FileName() const { return FFileName; }
  bool Held() const { return FHandle != INVALID_HANDLE_VALUE; }
  // Lets the file go (after its start, or when it is not started).
  void Release();

private:
  UnicodeString FFileName;
  UnicodeString FSignerHash;
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

// The pinned signers: those the build was given, unless a test replaced the list.
std::vector<UnicodeString>& TrustedInstallerSigners();

// Starts an installer: File with Params on its command line. True when it started.
using TInstallerStarter = std::function<bool(const UnicodeString& File, const UnicodeString& Params)>;
// CreateProcess of File itself (the file name quoted, then Params), no shell.
bool CreateInstallerProcess(const UnicodeString& File, const UnicodeString& Params);
// The start the update window uses; tests replace it to see what would start.
extern TInstallerStarter InstallerStarter;

// UploadSettings.h - deployment settings of the upload library.
//
// They live in an INI file beside the library, named after it with the
// extension ".ini" (Upvane.ini beside Upvane.dll).  Every key is optional and
// falls back to the value built into the library:
//
//   [Site]
//   LoginHost=...       account-login endpoint host (HTTPS only)
//   LoginPort=443
//   UploadHost=...      upload endpoint host
//   UploadPort=0        0: 443 when UploadSecure=1, else 80
//   UploadSecure=1      1: upload sessions over HTTPS (token and key never in clear)
//   DeveloperKey=...    default developer key (the build's UPVANE_DEVELOPER_KEY)
//   [Diagnostics]
//   AssertMessageBox=1  0: failed checks are only logged, no message box
//
// The file is read when an uploader object is created (and, for
// AssertMessageBox, at every failed check).
#pragma once

#include <cstdint>
#include <string>

// Where the two endpoints of the site live.
struct SiteEndpoints {
    std::wstring LoginHost;
    uint16_t LoginPort = 443;
    std::wstring UploadHost;
    uint16_t UploadPort = 0;
    bool UploadSecure = true;
};

struct UploadSettings : SiteEndpoints {
    std::wstring DeveloperKey;

    // Built-in values, then whatever the settings file holds.
    static UploadSettings Load();
};

// Path of the settings file beside the module that holds this code.
std::wstring UploadSettingsPath();
bool AssertMessageBoxEnabled();

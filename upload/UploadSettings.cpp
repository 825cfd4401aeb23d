/*
 * Reads the uploader's settings from an .ini file that sits beside this module and shares its base
 * name. Load starts from built-in values and replaces them with entries that pass their checks, so
 * a missing or malformed entry leaves a default in force. Nothing is cached: each call of Load or
 * AssertMessageBoxEnabled goes back to the file.
 */
#include "UploadSettings.h"

#include "Utilities.h"

#include <windows.h>

#ifndef UPVANE_DEFAULT_DEVELOPER_KEY
#define UPVANE_DEFAULT_DEVELOPER_KEY L""
#endif

namespace {

const wchar_t kDefaultLoginHost[] = L"accounts.videosite.example";
const wchar_t kDefaultUploadHost[] = L"uploads.videosite.example";

std::wstring ReadString(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    // A missing key reads as an empty text, just like an empty value; longer values are cut to
    // 2047 characters.
    wchar_t buffer[2048];
    DWORD n = GetPrivateProfileStringW(section, key, L"", buffer, 2048, file.c_str());
    return std::wstring(buffer, n);
}

// A host name or address: no blanks, no control characters, no path or user parts.
bool IsPlainHost(const std::wstring& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    for (wchar_t c : host) {
        // The colon is refused too, so "host:8080" fails as a whole; ports have their own keys.
        if (c <= L' ' || c == L'/' || c == L'\\' || c == L'@' || c == L'?' || c == L'#' || c == L':' || c == 0x7F)
            return false;
    }
    return true;
}

bool ReadPort(const std::wstring& file, const wchar_t* key, uint16_t& port)
{
    return ParsePortNumber(ReadString(file, L"Site", key), port);
}

bool ReadFlag(const std::wstring& file, const wchar_t* section, const wchar_t* key, bool fallback)
{
    std::wstring text = ReadString(file, section, key);
    // The match is exact: "true" or "01" gives the fallback.
    if (text == L"0")
        return false;
    if (text == L"1")
        return true;
    return fallback;
}

} // namespace

std::wstring UploadSettingsPath()
{
    std::wstring path = ThisModulePath();
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        path.erase(dot);
    return path + L".ini";
}

UploadSettings UploadSettings::Load()
{
    UploadSettings s;
    s.LoginHost = kDefaultLoginHost;
    s.UploadHost = kDefaultUploadHost;
    s.DeveloperKey = UPVANE_DEFAULT_DEVELOPER_KEY;

    std::wstring file = UploadSettingsPath();
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return s;

    std::wstring host = ReadString(file, L"Site", L"LoginHost");
    if (IsPlainHost(host))
        s.LoginHost = host;
    uint16_t port = 0;
    if (ReadPort(file, L"LoginPort", port) && port != 0)
        s.LoginPort = port;
    host = ReadString(file, L"Site", L"UploadHost");
    if (IsPlainHost(host))
        s.UploadHost = host;
    // Unlike for LoginPort, a 0 is accepted here; in HttpRequestInfo port 0 stands for 443 or 80.
    if (ReadPort(file, L"UploadPort", port))
        s.UploadPort = port;
    s.UploadSecure = ReadFlag(file, L"Site", L"UploadSecure", true);
    std::wstring key = ReadString(file, L"Site", L"DeveloperKey");
    if (!key.empty())
        s.DeveloperKey = key;
    return s;
}

bool AssertMessageBoxEnabled()
{
    std::wstring file = UploadSettingsPath();
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    return ReadFlag(file, L"Diagnostics", L"AssertMessageBox", true);
}

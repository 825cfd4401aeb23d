// Files of the folders a test's wrapper script names in the environment (as Linux paths,
// read here through Wine's Z: drive), and ffprobe's answers about an exported file from
// engine/tests/convert_env.py: it answers <tag>.req in VE_PROBE_DIR with <tag>.probe
// (key=value lines).
#pragma once

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace rwtest {

// Windows path of Name in the folder Var names (the folder itself for an empty Name); empty
// when the variable is not set.
inline std::wstring WinePathIn(const wchar_t* Var, const std::wstring& Name) {
  const wchar_t* dir = _wgetenv(Var);
  if (!dir) return L"";
  std::wstring p = L"Z:";
  p += dir;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return Name.empty() ? p : p + L"\\" + Name;
}

// The running test program's folder, with its closing backslash.
inline std::wstring ExeFolder() {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(MAX_PATH * 2));
  const std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

inline bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A whole file's bytes; empty when it does not open.
inline std::string ReadAll(const std::wstring& P) {
  std::string s;
  FILE* f = _wfopen(P.c_str(), L"rb");
  if (!f) return s;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Replaces a file's bytes; false when any of it was not written.
inline bool WriteAll(const std::wstring& P, const std::string& Data) {
  FILE* f = _wfopen(P.c_str(), L"wb");
  if (!f) return false;
  const bool ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
  return std::fclose(f) == 0 && ok;
}

using Probe = std::map<std::string, std::string>;

// ffprobe's answers about the file at Path (ASCII); given the export's End, also how loud
// its sound still is in the last audio frame before it. Empty when no answer came in 120 s.
inline Probe ProbeFile(const std::wstring& Path, const std::wstring& Tag, double End = NAN) {
  Probe m;
  const std::wstring dir = WinePathIn(L"VE_PROBE_DIR", L"");
  const std::wstring req = dir + L"\\" + Tag + L".req", ans = dir + L"\\" + Tag + L".probe";
  std::string body;
  for (wchar_t c : Path) body += char(c);
  if (!std::isnan(End)) body += "\n" + std::to_string(End);
  if (!WriteAll(req + L".tmp", body) ||
      !MoveFileExW((req + L".tmp").c_str(), req.c_str(), MOVEFILE_REPLACE_EXISTING))
    return m;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!Exists(ans) && std::chrono::steady_clock::now() < deadline) Sleep(20);
  const std::string text = ReadAll(ans);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    at = nl + 1;
  }
  return m;
}

inline std::string Str(const Probe& M, const std::string& K) {
  auto it = M.find(K);
  return it == M.end() ? "" : it->second;
}
// The answer as a number; NaN when it is missing or empty.
inline double Num(const Probe& M, const std::string& K) {
  const std::string s = Str(M, K);
  return s.empty() ? NAN : std::atof(s.c_str());
}

}  // namespace rwtest

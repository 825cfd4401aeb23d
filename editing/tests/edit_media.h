// Where the editing suites find the media their wrapper (fixtures.py) made.
#pragma once

#include <cstdlib>
#include <string>

// Windows path of a medium (the wrapper gives a Linux folder); empty without the wrapper.
inline std::wstring MediaFile(const wchar_t* Name) {
  const wchar_t* dir = _wgetenv(L"RW_EDIT_MEDIA");
  if (!dir) return L"";
  std::wstring p = L"Z:";
  p += dir;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p + L"\\" + Name;
}

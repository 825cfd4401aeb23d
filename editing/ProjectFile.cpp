/*
 * Turns project text into a UTF-8 file and back. Both directions pass through the same line
 * normalization, so the text handed out by a read has the same line form as the text a write
 * stores. Writing does its checks and its conversion before it touches the disk, then fills a
 * temporary file and renames it over the target. Reading bounds the size first, decodes strictly,
 * and hands the text over as its last step. Each failure puts a reason into the optional error
 * text and answers false.
 */
#include "ProjectFile.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>

namespace {

// Three bytes and a terminator: building a std::string from it stops at the terminator, so the
// text always starts at byte 3.
const char Utf8Mark[] = "\xEF\xBB\xBF";

void SetError(UnicodeString* Error, const UnicodeString& Text) {
  if (Error) *Error = Text;
}

UnicodeString SystemMessage(DWORD Code) { return L" (system error " + std::to_wstring(Code) + L")"; }

// Closes the handle once; Close() answers whether closing succeeded (the last write-back).
class THandleOwner {
public:
  explicit THandleOwner(HANDLE H) : FHandle(H) {}
  ~THandleOwner() { Close(); }
  THandleOwner(const THandleOwner&) = delete;
  THandleOwner& operator=(const THandleOwner&) = delete;
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return FHandle; }
  // Marks the handle as closed even when closing failed, so the destructor does nothing after an
  // explicit Close. A caller that must know about a late write error has to call this itself,
  // since the destructor drops the answer.
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(FHandle) != 0;
    FHandle = INVALID_HANDLE_VALUE;
    return ok;
  }

private:
  HANDLE FHandle;
};

// Keeps the separator, so a name can be appended directly: "C:\a\b.x" gives "C:\a\", "D:b.x" gives
// "D:", and a bare name gives an empty text, which means the current folder.
UnicodeString FolderOf(const UnicodeString& FileName) {
  const size_t cut = FileName.find_last_of(L"\\/:");
  return cut == UnicodeString::npos ? UnicodeString() : FileName.substr(0, cut + 1);
}

UnicodeString NameOf(const UnicodeString& FileName) {
  const size_t cut = FileName.find_last_of(L"\\/:");
  return cut == UnicodeString::npos ? FileName : FileName.substr(cut + 1);
}

// A name beside the target that no one else uses: the process id and a counter.
UnicodeString TemporaryNameBeside(const UnicodeString& FileName) {
  static std::atomic<unsigned> counter{0};
  // The longest tail is a dot, 8 hex digits, a dash, 8 hex digits and ".tmp", 22 characters, so 40
  // is enough.
  wchar_t tail[40];
  swprintf(tail, 40, L".%lx-%x.tmp", GetCurrentProcessId(), ++counter);
  return FolderOf(FileName) + L"~" + NameOf(FileName) + tail;
}

// Writes in pieces of at most 1 MiB and goes on from where a short write stopped. A write that
// succeeds with 0 bytes counts as a failure, or the loop would never end.
bool WriteAll(HANDLE H, const std::string& Bytes) {
  size_t done = 0;
  while (done < Bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(Bytes.size() - done, 1 << 20));
    DWORD written = 0;
    if (!WriteFile(H, Bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

// Normalizing twice changes nothing more. "a\r\n\nb" becomes "a\r\n\r\nb\r\n": the empty line in
// the middle stays, and the last line gets the break it lacked. An empty text stays empty.
UnicodeString NormalizeProjectLines(const UnicodeString& Text) {
  UnicodeString out;
  out.reserve(Text.size() + Text.size() / 32 + 2);
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    while (end < n && Text[end] != L'\r' && Text[end] != L'\n') ++end;
    out.append(Text, i, end - i);
    out += L"\r\n";
    // CR LF is passed as one break; taken as two it would add an empty line. The bound on end + 1
    // covers a CR as the last character.
    if (end < n) end += (Text[end] == L'\r' && end + 1 < n && Text[end + 1] == L'\n') ? 2 : 1;
    i = end;
  }
  return out;
}

bool WriteProjectFile(const UnicodeString& FileName, const UnicodeString& Text, UnicodeString* Error) {
  if (FileName.empty()) {
    SetError(Error, L"no file name");
    return false;
  }
  const UnicodeString lines = NormalizeProjectLines(Text);
  std::string bytes(Utf8Mark);
  if (!lines.empty()) {
    // The first call only measures. The strict flag makes an unpaired surrogate fail here, while
    // the target is still untouched, instead of being stored as a replacement character.
    const int need = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lines.data(), static_cast<int>(lines.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (need <= 0) {
      SetError(Error, L"the project text cannot be written as UTF-8");
      return false;
    }
    bytes.resize(3 + static_cast<size_t>(need));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lines.data(), static_cast<int>(lines.size()), &bytes[3], need,
                        nullptr, nullptr);
  }

  // Replacing goes round the read-only mark (Wine lets a rename replace such a file), so it
  // is honoured here.
  const DWORD attributes = GetFileAttributesW(FileName.c_str());
  // The value for "no such file" has all bits set and would pass for both marks, so it is ruled
  // out first; a target that does not exist yet is fine.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    SetError(Error, (attributes & FILE_ATTRIBUTE_DIRECTORY) ? L"the project name is a folder"
                                                             : L"the project file is read-only");
    return false;
  }
  const UnicodeString temp = TemporaryNameBeside(FileName);
  // CREATE_NEW fails on a name already present, so no other file is overwritten.
  THandleOwner file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    SetError(Error, L"cannot create a file in the project's folder" + SystemMessage(GetLastError()));
    return false;
  }
  // The flush comes before the rename, so the project's name never points to data that is still
  // only cached.
  bool ok = WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get());
  DWORD code = ok ? 0 : GetLastError();
  // The file is open without sharing, so it must be closed before it can be renamed or deleted. An
  // error from closing counts only when writing went well; otherwise the first error code is kept.
  if (!file.Close() && ok) {
    ok = false;
    code = GetLastError();
  }
  if (ok && !MoveFileExW(temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
    SetError(Error, L"cannot replace the project file" + SystemMessage(code));
  } else if (!ok) {
    SetError(Error, L"cannot write the project file" + SystemMessage(code));
  }
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

bool ReadProjectFile(const UnicodeString& FileName, UnicodeString& Text, UnicodeString* Error) {
  THandleOwner file(CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    SetError(Error, L"cannot open the project file" + SystemMessage(GetLastError()));
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) {
    SetError(Error, L"cannot read the project file" + SystemMessage(GetLastError()));
    return false;
  }
  // Checked before the buffer is made; the limit also keeps the narrowing casts to DWORD and int
  // below in range.
  if (size.QuadPart > MaxProjectFileSize) {
    SetError(Error, L"the file is too large to be a project");
    return false;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
      SetError(Error, L"cannot read the project file" + SystemMessage(GetLastError()));
      return false;
    }
    if (got == 0) break;  // shorter than it was a moment ago
    done += got;
  }
  bytes.resize(done);

  // A file shorter than three bytes compares unequal and is decoded from its start. A file with
  // the mark alone reads as an empty text.
  size_t start = bytes.compare(0, 3, Utf8Mark) == 0 ? 3 : 0;
  UnicodeString wide;
  if (bytes.size() > start) {
    const int count = static_cast<int>(bytes.size() - start);
    const int need = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + start, count, nullptr, 0);
    if (need <= 0) {
      SetError(Error, L"the file is not UTF-8 text");
      return false;
    }
    wide.resize(static_cast<size_t>(need));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + start, count, wide.data(), need);
  }
  if (wide.find(L'\0') != UnicodeString::npos) {
    SetError(Error, L"the file holds a NUL character");
    return false;
  }
  Text = NormalizeProjectLines(wide);
  return true;
}

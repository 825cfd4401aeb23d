#include "Categories.h"

#include <objbase.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "HTTPClient.h"  // winsock2.h before windows.h
#include "WideFileUtils.h"
#include "streams.h"

RW_REGISTER(TYoutubeCategories) {}

TYoutubeCategories* CategoryList = nullptr;

namespace {

const UnicodeString kStartTag = L"<atom:category";
const UnicodeString kEndTag = L"</atom:category>";

// Each "&amp;" as "&", in one pass; an ampersand it makes is not read again.
UnicodeString DecodeAmpersands(const UnicodeString& Text) {
  static const UnicodeString kAmp = L"&amp;";
  size_t i = Text.find(kAmp);
  if (i == UnicodeString::npos) return Text;
  UnicodeString out;
  out.reserve(Text.size());
  size_t from = 0;
  for (; i != UnicodeString::npos; i = Text.find(kAmp, from)) {
    out.append(Text, from, i - from);
    out += L'&';
    from = i + kAmp.size();
  }
  out.append(Text, from, UnicodeString::npos);
  return out;
}

}  // namespace

// What the download thread and the object share; the thread holds its own reference, so
// either may end first.
struct TCategoryJob {
  // Guards Abandoned and InTransfer, and hands Loaded and Lines over to the GUI thread:
  // the thread sets them and posts under this lock, the window reads them under it.
  std::mutex Lock;
  bool Abandoned = false;   // the object is going: post nothing, stop early
  bool InTransfer = false;  // the client is in its request: an abort may close it
  HWND Window = nullptr;
  UnicodeString Url;
  UnicodeString FileName;
  std::unique_ptr<THTTPClient> Client = std::make_unique<THTTPClient>();
  bool Loaded = false;
  std::vector<UnicodeString> Lines;

  // From the GUI thread: the blocked transfer fails at once (the client only aborts its
  // socket from another thread; its own thread closes it).
  void Abort() {
    std::lock_guard<std::mutex> lock(Lock);
    if (InTransfer) Client->CloseConnection();
  }
};

namespace {

void Download(TCategoryJob& Job) {
  {
    std::lock_guard<std::mutex> lock(Job.Lock);
    if (Job.Abandoned) return;
    Job.InTransfer = true;
  }
  bool ok = false;
  try {
    TFileStream file(Job.FileName, fmCreate);
    THTTPClient& http = *Job.Client;
    http.KeepAlive = false;
    http.Timeout = 20000;
    http.MaxBodySize = TYoutubeCategories::kMaxDocumentBytes;
    ok = http.RequestToStream(Job.Url, L"", 0, 0, false, 0, &file);
  } catch (const Exception&) {
    // The cache file cannot be made or written: a failed download like any other.
    ok = false;
  }
  {
    std::lock_guard<std::mutex> lock(Job.Lock);
    Job.InTransfer = false;
  }
  Job.Client->CloseConnection();
  std::vector<UnicodeString> lines;
  if (ok) lines = TYoutubeCategories::Parse(Job.FileName);
  std::lock_guard<std::mutex> lock(Job.Lock);
  Job.Loaded = ok;
  Job.Lines = std::move(lines);
}

DWORD WINAPI CategoriesThreadProc(LPVOID Param) {
  std::unique_ptr<std::shared_ptr<TCategoryJob>> hold(static_cast<std::shared_ptr<TCategoryJob>*>(Param));
  TCategoryJob& job = **hold;
  try {
    Download(job);
  } catch (...) {
    // Nothing may leave a thread entry; the attempt simply failed.
  }
  std::lock_guard<std::mutex> lock(job.Lock);
  if (!job.Abandoned) PostMessageW(job.Window, WM_CATEGORIESLOADED, 0, 0);
  return 0;
}

}  // namespace

void TYoutubeCategories::Init() {
  inherited::Init();
  FWindow = AllocateHWnd(Bind(this, &TYoutubeCategories::WndProc));
  FJob = std::make_shared<TCategoryJob>();
  FJob->Window = FWindow;
  auto* param = new std::shared_ptr<TCategoryJob>(FJob);
  FThread = CreateThread(nullptr, 0, &CategoriesThreadProc, param, CREATE_SUSPENDED, nullptr);
  if (!FThread) delete param;
}

void TYoutubeCategories::Destroy() {
  if (FJob) {
    std::lock_guard<std::mutex> lock(FJob->Lock);
    FJob->Abandoned = true;
  }
  if (FThread) {
    // A thread never started runs now and ends at once (it finds the job abandoned).
    if (!FStarted) ResumeThread(FThread);
    if (WaitForSingleObject(FThread, kThreadWait) != WAIT_OBJECT_0) {
      // Still downloading: abort the transfer and join. Never a forced end, which would
      // leave the client, its socket and the file half done. An abort that came before
      // the socket opened is repeated; after a bounded time the thread is left to finish
      // on its own share of the job.
      DWORD start = GetTickCount();
      do {
        FJob->Abort();
      } while (WaitForSingleObject(FThread, 50) == WAIT_TIMEOUT && GetTickCount() - start < 5000);
    }
    CloseHandle(FThread);
    FThread = nullptr;
  }
  FJob.reset();
  if (FWindow) DeallocateHWnd(FWindow);
  FWindow = nullptr;
  inherited::Destroy();
}

void TYoutubeCategories::Start(const UnicodeString& URL, const UnicodeString& FileName) {
  if (FStarted) return;
  FStarted = true;
  FLoaded = false;
  FLines.clear();
  FEntries.Clear();
  {
    std::lock_guard<std::mutex> lock(FJob->Lock);
    FJob->Url = URL;
    FJob->FileName = FileName;
  }
  if (FThread)
    ResumeThread(FThread);
  else
    PostMessageW(FWindow, WM_CATEGORIESLOADED, 0, 0);  // no thread: a failed attempt
}

void TYoutubeCategories::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CATEGORIESLOADED) {
    {
      std::lock_guard<std::mutex> lock(FJob->Lock);
      FLoaded = FJob->Loaded;
      FLines = FJob->Lines;
    }
    FEntries.Assign(FLines.empty() ? UnicodeString() : FLines[0]);
    Message.Result = 0;
    // The handler may free this object: nothing of it is touched afterwards.
    if (OnLoaded) OnLoaded(this);
    return;
  }
  Message.Result = DefWindowProcW(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

std::vector<UnicodeString> TYoutubeCategories::Parse(const UnicodeString& FileName) {
  std::vector<UnicodeString> lines;
  std::string bytes;
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    int64_t size = file.Size();
    if (size <= 0) return lines;
    // Our own download is bounded; a file put there by others is read as far as that.
    if (size > kMaxDocumentBytes) size = kMaxDocumentBytes;
    bytes.resize(static_cast<size_t>(size));
    file.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
  } catch (const Exception&) {
    return lines;
  }
  UnicodeString text = Utf8ToString(bytes);
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == L'\r' || text[i] == L'\n') {
      if (i < text.size() || start < text.size()) lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == L'\r' && text[i + 1] == L'\n') ++i;
      start = i + 1;
    }
  }
  UnicodeString joined;
  for (UnicodeString& line : lines) {
    line = DecodeAmpersands(line);
    joined += line;
  }
  // Only entries that can be chosen in some region are offered.
  UnicodeString kept;
  size_t from = 0;
  for (;;) {
    size_t open = joined.find(kStartTag, from);
    if (open == UnicodeString::npos) break;
    size_t close = joined.find(kEndTag, open);
    if (close == UnicodeString::npos) break;
    UnicodeString entry = joined.substr(open, close + kEndTag.size() - open);
    if (entry.find(L"regions=") != UnicodeString::npos) kept += entry;
    from = close + 15;
  }
  if (!kept.empty()) lines.assign(1, kept);
  return lines;
}

void TCategoryEntries::Assign(const UnicodeString& Line) {
  FLine = Line;
  FStarts.clear();
  for (size_t i = FLine.find(kStartTag); i != UnicodeString::npos; i = FLine.find(kStartTag, i + 1))
    FStarts.push_back(i);
}

UnicodeString TCategoryEntries::Attribute(int Index, const UnicodeString& Name) const {
  if (Index < 0 || static_cast<size_t>(Index) >= FStarts.size()) return UnicodeString();
  // Looked up inside the entry itself, so that an entry without the attribute does not
  // shift the others' values onto the wrong entries.
  const size_t i = static_cast<size_t>(Index);
  const size_t begin = FStarts[i], end = i + 1 < FStarts.size() ? FStarts[i + 1] : FLine.size();
  const std::wstring_view entry = std::wstring_view(FLine).substr(begin, end - begin);
  const UnicodeString key = Name + L"='";
  size_t at = entry.find(key);
  if (at == std::wstring_view::npos) return UnicodeString();
  at += key.size();
  const size_t quote = entry.find(L'\'', at);
  if (quote == std::wstring_view::npos) return UnicodeString();
  return UnicodeString(entry.substr(at, quote - at));
}

int TYoutubeCategories::GetCount() const { return FEntries.Count(); }

UnicodeString TYoutubeCategories::GetLabel(int Index) const { return FEntries.Attribute(Index, L"label"); }

UnicodeString TYoutubeCategories::GetTerm(int Index) const { return FEntries.Attribute(Index, L"term"); }

UnicodeString NewCategoryFileName(const UnicodeString& DataFolder) {
  return IncludeTrailingPathDelimiter(DataFolder) + L"Categories\\" + NewGUIDText() + L".cat";
}

// The video-site category list against the category documents of testing/http/peers.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "rw_test.h"
#include "Categories.h"
#include "HttpThreadPool.h"
#include "WideFileUtils.h"
#include "streams.h"

namespace {

// Downloads category documents from a local server into a cache file through TYoutubeCategories,
// and parses hand-written documents with its Parse and with TCategoryEntries. The fixture holds
// the list, the cache file name and a Listener; Load starts a download and pumps this thread's
// messages until the listener has been called, so the event's count and thread can be checked. The
// CategoryParse tests need no server and work on files in the temp folder. PeerUrl takes the port
// from an environment variable; without it the test is marked failed and goes on with port 0.
UnicodeString PeerUrl(const UnicodeString& Path, const char* PortName = "RW_HTTP_PORT") {
  const char* port = std::getenv(PortName);
  EXPECT_TRUE(port) << PortName << " is not set; run through testing/http/run_with_peers.py";
  return L"http://127.0.0.1:" + Utf8ToString(port ? port : "0") + Path;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Handles messages until Done answers true, or gives up after Ms. The unsigned difference stays
// right when the tick count wraps. With a Done that is always false it serves as a delay during
// which events can still arrive.
bool PumpUntil(const std::function<bool()>& Done, DWORD Ms) {
  DWORD start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - start > Ms) return false;
    PumpMessages();
    // The 20 ms cap has Done and the deadline looked at again even when no message comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

std::string ReadAll(const UnicodeString& File) {
  TFileStream f(File, fmOpenRead | fmShareDenyNone);
  std::string s(static_cast<size_t>(f.Size()), '\0');
  if (!s.empty()) f.ReadBuffer(s.data(), static_cast<int32_t>(s.size()));
  return s;
}

// Replaces whatever the file held. The stream closes at return, so a following Parse can open the
// file.
void WriteAll(const UnicodeString& File, const std::string& Bytes) {
  TFileStream f(File, fmCreate);
  if (!Bytes.empty()) f.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

// Keeps what the completion event showed while it ran: how often it came, on which thread, and
// what Loaded() answered at that moment.
class Listener : public TObject {
  RW_CLASS(Listener, TObject)
public:
  void Loaded(TObject* Sender) {
    ++Calls;
    Thread = GetCurrentThreadId();
    // The cast is unchecked, so bind this handler only to a TYoutubeCategories.
    WasLoaded = static_cast<TYoutubeCategories*>(Sender)->Loaded();
  }
  // Needed before a second download in one test: the waits end on Calls > 0, so an old count would
  // end the next one at once.
  void Reset() {
    Calls = 0;
    Thread = 0;
    WasLoaded = false;
  }
  int Calls = 0;
  DWORD Thread = 0;
  bool WasLoaded = false;
};
RW_REGISTER(Listener) {}

class Categories : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rw-categories-test";
    WideForceDirectories(Folder + L"\\Categories");
    File = NewCategoryFileName(Folder);
  }
  // Frees the list a test left, then deletes its cache file. A test that frees the list itself
  // must set List to null, or it would be freed twice here.
  void TearDown() override {
    Free(List);
    WideDeleteFile(File);
  }
  // Starts a download of Path and waits for its completion event.
  void Load(const UnicodeString& Path) {
    // Overwrites the pointer without freeing the old list, so a caller that loads again frees it
    // first.
    List = Create<TYoutubeCategories>();
    List->OnLoaded = Bind(&L, &Listener::Loaded);
    List->Start(PeerUrl(Path), File);
    // A timeout leaves only this helper; the calling test runs on.
    ASSERT_TRUE(PumpUntil([&] { return L.Calls > 0; }, 25000)) << Path;
    EXPECT_EQ(L.Calls, 1);
    EXPECT_EQ(L.Thread, GetCurrentThreadId());
    EXPECT_EQ(L.WasLoaded, List->Loaded());
  }
  UnicodeString Folder, File;
  TYoutubeCategories* List = nullptr;
  Listener L;
};

}  // namespace

TEST(CategoryFiles, FreshNamesInTheCategoriesFolder) {
  UnicodeString a = NewCategoryFileName(L"C:\\Data"), b = NewCategoryFileName(L"C:\\Data\\");
  EXPECT_EQ(a.substr(0, 19), L"C:\\Data\\Categories\\");
  // 19 characters of folder, 38 of a GUID with its braces and 4 of ".cat": 61 in all.
  EXPECT_EQ(a.size(), 19u + 38u + 4u);
  EXPECT_EQ(a[19], L'{');
  EXPECT_EQ(a.substr(a.size() - 5), L"}.cat");
  EXPECT_NE(a, b);
  EXPECT_EQ(b.substr(0, 19), L"C:\\Data\\Categories\\");
}

TEST_F(Categories, OffersTheRegionalEntriesOfTheSiteDocument) {
  Load(L"/categories?kind=full");
  ASSERT_TRUE(List->Loaded());
  ASSERT_EQ(List->GetCount(), 3);  // "Movies" is not marked with regions
  EXPECT_EQ(List->GetLabel(0), L"Film & Animation");
  EXPECT_EQ(List->GetTerm(0), L"Film");
  EXPECT_EQ(List->GetLabel(1), L"Autos & Vehicles");
  EXPECT_EQ(List->GetLabel(2), L"Music &lt;live&gt;");  // other references stay
  EXPECT_EQ(List->GetTerm(2), L"Music");
  // One past the end and -1 both answer an empty text instead of failing.
  EXPECT_EQ(List->GetLabel(3), L"");
  EXPECT_EQ(List->GetTerm(-1), L"");
  // The cache holds the document as received.
  std::string cached = ReadAll(File);
  // The reference is still encoded and the entry without regions still there, so decoding and
  // filtering happen when the file is read, not when it is stored.
  EXPECT_NE(cached.find("label='Film &amp; Animation'"), std::string::npos);
  EXPECT_NE(cached.find("term='Movies'"), std::string::npos);
}

TEST_F(Categories, EntriesWithoutLabelsKeepTheirOwnTerms) {
  Load(L"/categories?kind=nolabel");
  ASSERT_TRUE(List->Loaded());
  ASSERT_EQ(List->GetCount(), 3);
  // A missing label stays empty and does not borrow "Autos & Vehicles" from the next entry.
  EXPECT_EQ(List->GetLabel(0), L"");
  EXPECT_EQ(List->GetTerm(0), L"Film");
  EXPECT_EQ(List->GetLabel(1), L"Autos & Vehicles");
  EXPECT_EQ(List->GetTerm(1), L"Autos");
  EXPECT_EQ(List->GetLabel(2), L"");
  EXPECT_EQ(List->GetTerm(2), L"Music");
}

TEST_F(Categories, DocumentsThatOfferNothing) {
  // Loaded tells whether the document arrived, not whether it offers anything: a malformed one
  // counts as loaded with no entries, while an oversized or broken-off answer does not.
  struct Case {
    const wchar_t* Path;
    bool Loaded;
  } cases[] = {
      {L"/categories?kind=none", true},       // no entry marked with regions
      {L"/categories?kind=empty", true},
      {L"/categories?kind=malformed", true},  // cut in an entry
      {L"/categories?kind=huge", false},      // over the limit
      {L"/status?code=404", false},
      {L"/cut", false},
  };
  for (const Case& c : cases) {
    L.Reset();
    Free(List);
    List = nullptr;
    Load(c.Path);
    EXPECT_EQ(List->Loaded(), c.Loaded) << c.Path;
    EXPECT_EQ(List->GetCount(), 0) << c.Path;
    EXPECT_EQ(List->GetLabel(0), L"") << c.Path;
  }
}

TEST_F(Categories, NoServerOrNoCacheFileIsAFailedAttempt) {
  List = Create<TYoutubeCategories>();
  List->OnLoaded = Bind(&L, &Listener::Loaded);
  List->Start(PeerUrl(L"/categories", "RW_CLOSED_PORT"), File);
  ASSERT_TRUE(PumpUntil([&] { return L.Calls > 0; }, 25000));
  EXPECT_FALSE(List->Loaded());
  Free(List);
  List = nullptr;

  L.Reset();
  List = Create<TYoutubeCategories>();
  List->OnLoaded = Bind(&L, &Listener::Loaded);
  // Nothing creates the "missing" folder, so the cache file cannot be made. That too must end in
  // the event, with Loaded() false.
  List->Start(PeerUrl(L"/categories"), Folder + L"\\missing\\x.cat");
  ASSERT_TRUE(PumpUntil([&] { return L.Calls > 0; }, 25000));
  EXPECT_FALSE(List->Loaded());
  EXPECT_EQ(List->GetCount(), 0);
}

TEST_F(Categories, TheWizardGoesWhileTheDocumentIsServedSlowly) {
  // Counted before the list exists, so the same number at the end shows that the list and all it
  // made are gone.
  int alive = TObject::LiveInstances();
  List = Create<TYoutubeCategories>();
  List->OnLoaded = Bind(&L, &Listener::Loaded);
  List->Start(PeerUrl(L"/categories?kind=full&delay=8"), File);
  PumpUntil([] { return false; }, 300);
  DWORD start = GetTickCount();
  Free(List);
  List = nullptr;
  DWORD took = GetTickCount() - start;
  // 900 rather than 1000 leaves room for the coarse steps of the tick count.
  EXPECT_GE(took, 900u);   // waited its second
  EXPECT_LT(took, 4000u);  // then aborted the transfer instead of waiting it out
  // Pumps on after the free, so that a late event would still be counted.
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(L.Calls, 0);
  EXPECT_EQ(TObject::LiveInstances(), alive);  // the thread's client went with it

  // Never started: freed at once.
  start = GetTickCount();
  Free(Create<TYoutubeCategories>());
  EXPECT_LT(GetTickCount() - start, 900u);
}

TEST(CategoryParse, AmpersandsAndKeptEntries) {
  UnicodeString file = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rw-cat-parse.cat";
  WriteAll(file,
           "<?xml version='1.0'?>\r\n<c>\r\n<atom:category term='A' label='A &amp; B' regions='X'>"
           "</atom:category><atom:category term='N' label='N'></atom:category>\n"
           "<atom:category term='C'\nlabel='C &amp;amp; D'><r regions='Y'/></atom:category></c>");
  std::vector<UnicodeString> lines = TYoutubeCategories::Parse(file);
  ASSERT_EQ(lines.size(), 1u);
  // Entry N has no regions and is dropped; C is kept for the regions of its inner element. The
  // kept entries join into one line and line breaks vanish without a space, hence 'C'label.
  // Decoding is a single pass: "&amp;amp;" becomes "&amp;", not "&".
  EXPECT_EQ(lines[0],
            L"<atom:category term='A' label='A & B' regions='X'></atom:category>"
            L"<atom:category term='C'label='C &amp; D'><r regions='Y'/></atom:category>");
  // Nothing kept: the lines stay as loaded.
  WriteAll(file, "<atom:category term='A'></atom:category> <atom:category\r\nsecond &amp; line");
  lines = TYoutubeCategories::Parse(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], L"second & line");
  WideDeleteFile(file);
  // A file that is not there gives no lines rather than an exception.
  EXPECT_TRUE(TYoutubeCategories::Parse(file).empty());
}

// Documents as large as a download may be: every label and term of 14,600 entries, and a
// megabyte of "&amp;", each in one pass.
TEST(CategoryParse, MegabyteDocumentsReadInLinearTime) {
  UnicodeString line;
  const int n = 14600;
  for (int i = 0; i < n; ++i)
    line += L"<atom:category term='T" + IntToStr(i) + L"' label='Label " + IntToStr(i) +
            L"' regions='AU'></atom:category>";
  // An entry is 68 characters plus its number twice, so 14,600 of them come to about 1.1 million.
  ASSERT_GE(line.size(), 1000000u);
  TCategoryEntries entries;
  DWORD start = GetTickCount();
  entries.Assign(line);
  ASSERT_EQ(entries.Count(), n);
  for (int i = 0; i < n; ++i) {
    // Two lookups an entry make 29,200; if each scanned from the start of the text, the time would
    // grow with the square of the entry count.
    ASSERT_EQ(entries.Attribute(i, L"label"), L"Label " + IntToStr(i));
    ASSERT_EQ(entries.Attribute(i, L"term"), L"T" + IntToStr(i));
  }
  const DWORD lookups = GetTickCount() - start;
  EXPECT_EQ(entries.Attribute(n, L"label"), L"");
  // An entry without the attribute does not reach into the next one.
  entries.Assign(L"<atom:category term='A'></atom:category><atom:category label='B' term='C'>");
  EXPECT_EQ(entries.Attribute(0, L"label"), L"");
  EXPECT_EQ(entries.Attribute(1, L"label"), L"B");

  UnicodeString file = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"rw-cat-amp.cat";
  std::string amps;
  // 1,048,576 / 5 gives 209,715 copies, and as many single ampersands are expected back.
  for (int i = 0; i < (1 << 20) / 5; ++i) amps += "&amp;";
  WriteAll(file, amps);
  start = GetTickCount();
  std::vector<UnicodeString> lines = TYoutubeCategories::Parse(file);
  const DWORD decode = GetTickCount() - start;
  WideDeleteFile(file);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], UnicodeString(amps.size() / 5, L'&'));
  // Printed ahead of the two limits, so the measured times show even when one is missed.
  std::printf("every label and term of %d entries (%zu KB): %lu ms; 1 MB of &amp; decoded: %lu ms\n", n,
              line.size() / 1024, lookups, decode);
  EXPECT_LT(lookups, 2000u);
  EXPECT_LT(decode, 2000u);
}

// The live-update answer, the update address and the manager's check and installer
// download against the local update server of testing/http/peers.py.
#include <gtest/gtest.h>

#include <functional>

#include "LiveUpdateMgr.h"  // winsock2.h before windows.h

#include "IniUtils.h"
#include "Langs.h"
#include "SysConfigs.h"
#include "UpdateHelper.h"
#include "WideFileUtils.h"
#include "net_support.h"
#include "rw_test.h"

namespace {

// The returned reference owns the document. Tests keep it in a variable while they parse, because
// the root element belongs to it.
XMLRef<IXMLDocument> Doc(const char* Text) { return AdoptXMLDocument(XMLDocumentFromUTF8(Text)); }

bool Contains(const UnicodeString& S, const UnicodeString& Part) { return S.find(Part) != UnicodeString::npos; }

// Goes on one character after each match, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t CountOf(const UnicodeString& S, const UnicodeString& Part) {
  size_t n = 0;
  for (size_t i = S.find(Part); i != UnicodeString::npos; i = S.find(Part, i + 1)) ++n;
  return n;
}

struct Check {
  uint8_t Status = 0;
  TUpdateResponse Response;
};

class UpdateReceiver : public TObject {
  RW_CLASS(UpdateReceiver, TObject)
public:
  // Copies the response, so the test can look at it after the callback has returned; a null
  // pointer is stored as an empty response.
  void Checked(THttpTask*, uint8_t Status, TUpdateResponse* Response) {
    Checks.push_back({Status, Response ? *Response : TUpdateResponse()});
  }
  void Downloaded(THttpTask*, uint8_t Status, const UnicodeString& Name) {
    Downloads.push_back({Status, Name});
  }
  // Progress is reported on the worker thread, hence the atomic field; the other callbacks arrive
  // on the main thread.
  void Progress(TObject*, int Position, int) { LastProgress = Position; }
  std::vector<Check> Checks;
  std::vector<std::pair<uint8_t, UnicodeString>> Downloads;
  std::atomic<int> LastProgress{0};
};
RW_REGISTER(UpdateReceiver) {}

// The update address as the update window makes it from its pattern.
UnicodeString UpdateAddress(const UnicodeString& Version, const UnicodeString& Case = L"") {
  UnicodeString pattern =
      PeerUrl("http", "RW_HTTP_PORT", L"/liveupdate?product=%s&version=%s&x=%s") +
      (Case.empty() ? UnicodeString() : L"&case=" + Case);
  return Format(pattern, {UnicodeString(L"RW-TEST"), Version, UnicodeString()});
}

// Gives each test a fresh manager and a pool without workers. TearDown frees the manager first,
// which cancels its running check, and then clears the workers, all while R still exists.
class LiveUpdate : public ::testing::Test {
protected:
  void SetUp() override {
    GetHttpThreadPool()->ClearWorkers();
    Mgr = Create<TLiveUpdateMgr>();
  }
  void TearDown() override {
    Free(Mgr);
    GetHttpThreadPool()->ClearWorkers();
  }
  // One check, answered within the time-out; the status and the response it reported.
  Check RunCheck(const UnicodeString& Address) {
    // Without this the wait below would end at once on the answer of an earlier check.
    R.Checks.clear();
    Mgr->CheckForUpdate(Address, Bind(&R, &UpdateReceiver::Checked));
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void. The limit must stay above the transfer time-out, or a timed-out check would never be
    // seen here.
    EXPECT_TRUE(SynchronizeUntil([&] { return !R.Checks.empty(); }, 25000)) << Address;
    return R.Checks.empty() ? Check() : R.Checks.back();
  }
  TLiveUpdateMgr* Mgr = nullptr;
  UpdateReceiver R;
};

// The language manager that the texts' lookups made goes at the end of the run.
[[maybe_unused]] const auto* const kLanguages = AtEndOfRun(FreeLanguageMgr);

}  // namespace

// The entries are taken from the children of WhatNews whatever their element names, here V2 and
// V1, while comments and loose text between them are passed over. Document order is kept, so the
// newest version is simply the first entry.
TEST(UpdateResponse, ReadsAddressesAndVersionsInAnswerOrder) {
  auto doc = Doc(
      "<r><ExeUrl>http://u.example/a/Setup.exe</ExeUrl><Other>x</Other>"
      "<WhatNews><!-- newest first --><V2><Version>2.0</Version><Text>One\nTwo</Text></V2>"
      "text<V1><Version>1.5</Version><Text>Three</Text></V1></WhatNews></r>");
  TUpdateResponse r;
  r.Parse(doc->GetDocumentElement().get());
  EXPECT_EQ(r.ExeUrl, L"http://u.example/a/Setup.exe");
  // An address element that is absent reads as empty and is no error.
  EXPECT_EQ(r.BuyUrl, L"");
  ASSERT_EQ(r.Versions.Count(), 2);
  EXPECT_EQ(r.NewestVersion(), L"2.0");
  EXPECT_EQ(r.Versions.Items(1).Text, L"Three");
  UnicodeString html = r.WhatsNewHtml();
  // Position 0 means that the page begins with this heading.
  EXPECT_EQ(html.find(L"<h5><b>What's new:</b><br></h5>"), 0u);
  // Each line of the text becomes its own list item.
  size_t v2 = html.find(L"<h5>Version 2.0:</h5><ul><li>One</li><li>Two</li></ul>");
  size_t v1 = html.find(L"<h5>Version 1.5:</h5><ul><li>Three</li></ul>");
  ASSERT_NE(v2, UnicodeString::npos);
  ASSERT_NE(v1, UnicodeString::npos);
  EXPECT_LT(v2, v1);
  r.Clear();
  EXPECT_TRUE(r.ExeUrl.empty());
  EXPECT_EQ(r.Versions.Count(), 0);
  EXPECT_EQ(r.NewestVersion(), L"");
  r.Parse(nullptr);  // nothing changes
}

// WhatNews is present but has no entries, so the list is filled from BuyWhatNews instead.
TEST(UpdateResponse, BuyVersionsStandInForAnEmptyWhatsNew) {
  auto doc = Doc("<r><BuyUrl>http://shop.example/</BuyUrl><WhatNews/>"
                 "<BuyWhatNews><I><Version>3.1</Version><Text>Paid</Text></I></BuyWhatNews></r>");
  TUpdateResponse r;
  r.Parse(doc->GetDocumentElement().get());
  ASSERT_EQ(r.Versions.Count(), 1);
  EXPECT_EQ(r.NewestVersion(), L"3.1");
  EXPECT_EQ(r.BuyUrl, L"http://shop.example/");
}

TEST(UpdateResponse, AnAnswerWithoutItsWhatsNewRaisesAndLeavesNothing) {
  // Once the element is missing and once it is there but empty; neither text has a BuyWhatNews to
  // fall back on.
  for (const char* text : {"<r><ExeUrl>http://u/S.exe</ExeUrl></r>",
                           "<r><ExeUrl>http://u/S.exe</ExeUrl><WhatNews/></r>"}) {
    auto doc = Doc(text);
    TUpdateResponse r;
    // A stale value, to show that a failing Parse removes both what was there before and the
    // address it has just read.
    r.ExeUrl = L"old";
    bool raised = false;
    try {
      r.Parse(doc->GetDocumentElement().get());
    } catch (const EXMLException& e) {
      // An exception with another message leaves the flag false and so fails the test as well.
      raised = Contains(e.Message(), L"not found");
    }
    EXPECT_TRUE(raised) << text;
    EXPECT_TRUE(r.ExeUrl.empty()) << text;
  }
}

// The XML parser turns the entities back into plain characters, so the text holds a real
// "<script>" by the time the page is built. WhatsNewHtml has to escape it again, in the version as
// well as in the points.
TEST(UpdateResponse, WhatsNewTextIsEscaped) {
  auto doc = Doc("<r><WhatNews><I><Version>1&lt;b&gt;</Version>"
                 "<Text>a &lt; b &amp; c\n\n&lt;script&gt;x()&lt;/script&gt;\n'q\"</Text></I></WhatNews></r>");
  TUpdateResponse r;
  r.Parse(doc->GetDocumentElement().get());
  UnicodeString html = r.WhatsNewHtml();
  EXPECT_TRUE(Contains(html, L"<li>a &lt; b &amp; c</li>"));
  EXPECT_TRUE(Contains(html, L"<li>&lt;script&gt;x()&lt;/script&gt;</li>"));
  // Both spellings of the apostrophe are valid HTML, so either one passes.
  EXPECT_TRUE(Contains(html, L"<li>&apos;q&quot;</li>") || Contains(html, L"<li>&#39;q&quot;</li>"));
  EXPECT_TRUE(Contains(html, L"Version 1&lt;b&gt;:"));
  EXPECT_FALSE(Contains(html, L"<script"));
  EXPECT_EQ(CountOf(html, L"<li>"), 3u);  // the empty line gives no point
}

// Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 2 equals
// 2.0.0.0. Refused are an empty text or part, a sign, letters, a fifth part and a part as large as
// 70000.
TEST(UpdateHelper, VersionTextsCompareAsNumbers) {
  struct Case {
    const wchar_t *A, *B;
    bool Ok;
    int Result;
  } cases[] = {
      {L"1.10", L"1.9", true, 1},         {L"1.9", L"1.10", true, -1},
      {L"2", L"2.0.0.0", true, 0},        {L"2.0.0.1", L"2.0.0.0", true, 1},
      {L"0.0.0.0", L"0.0.0.0", true, 0},  {L"2.0 beta", L"1.0", false, 0},
      {L"", L"1", false, 0},              {L"1..2", L"1", false, 0},
      {L"1.2.3.4.5", L"1", false, 0},     {L"70000", L"1", false, 0},
      {L"-1", L"1", false, 0},            {L"1.", L"1", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that is no valid outcome. The refused texts expect 0, so the function must
    // set the result even when it returns false.
    int result = 7;
    EXPECT_EQ(CompareVersionTexts(c.A, c.B, result), c.Ok) << c.A << L" " << c.B;
    EXPECT_EQ(result, c.Result) << c.A << L" " << c.B;
  }
}

// The name is what follows the last slash or backslash once the query is cut off, so the slash in
// "?v=2/x" does not count. Names Windows cannot store as given yield an empty text: device names,
// even with an extension as in nul.exe, a trailing dot, control characters and reserved signs.
TEST(UpdateHelper, InstallerFileNames) {
  struct Case {
    const wchar_t *Url, *Name;
  } cases[] = {
      {L"http://h/a/Setup.exe", L"Setup.exe"},
      {L"http://h/a/Setup.exe?v=2/x", L"Setup.exe"},
      {L"http://h/a/b\\Setup2.exe", L"Setup2.exe"},
      {L"http://h/a/", L""},
      {L"http://h/a/..", L""},
      {L"http://h/a/.", L""},
      {L"http://h/a/CON", L""},
      {L"http://h/a/nul.exe", L""},
      {L"http://h/a/com1.exe", L""},
      {L"http://h/a/Setup.exe.", L""},
      {L"http://h/a/Set\x01up.exe", L""},
      {L"http://h/a/Set\"up.exe", L""},
      {L"http://h/a/Set|up.exe", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallerFileNameOf(c.Url), c.Name) << c.Url;
  }
}

TEST(UpdateHelper, TheUpdateAddressPatternComesFromTheSettingsFirst) {
  UnicodeString temp = WideGetTempPath();
  // Config is global, so it is put back before the test ends; otherwise later tests would read the
  // temporary settings.
  TConfig saved = Config;
  UnicodeString settings = temp + L"rw-liveupdate-settings.ini";
  UnicodeString fallback = LiveUpdateIniName();
  // A key left by an earlier run would hide the fallback that the first check expects.
  WideDeleteFile(settings);
  IniWriteString(fallback, L"System", L"UpdateUrl", L"http://fallback/%s/%s/%s");
  Config = TConfig::Init(settings, L"");
  EXPECT_EQ(GetUpdateUrl(), L"http://fallback/%s/%s/%s");  // no key in the settings
  IniWriteString(settings, L"Http", L"UpdateUrl", L"");
  EXPECT_EQ(GetUpdateUrl(), L"");  // the key exists, though empty
  IniWriteString(settings, L"Http", L"UpdateUrl", L"http://set/%s?v=%s&x=%s");
  EXPECT_EQ(GetUpdateUrl(), L"http://set/%s?v=%s&x=%s");
  Config = saved;
  IniUpdateFile(settings);
  IniUpdateFile(fallback);
  WideDeleteFile(settings);
  WideDeleteFile(fallback);
  // Fifteen characters are the backslash and the fourteen of the file name.
  EXPECT_EQ(LiveUpdateIniName().substr(LiveUpdateIniName().size() - 15), L"\\LiveUpdate.ini");
}

// The newest version on offer is 2.0. For an equal or newer running version the check still
// succeeds, with an empty response, so callers must look at ExeUrl and not only at the status to
// learn whether there is an update.
TEST_F(LiveUpdate, NewerEqualAndOlderRunningVersions) {
  struct Case {
    const wchar_t* Running;
    int Order;  // of the newest offered against the running version
    bool Offered;
  } cases[] = {{L"1.0.0.0", 1, true}, {L"1.9.9.9", 1, true}, {L"2.0.0.0", 0, false}, {L"3.1.0.0", -1, false}};
  for (const Case& c : cases) {
    Check got = RunCheck(UpdateAddress(c.Running));
    EXPECT_EQ(got.Status, htSuccess) << c.Running;
    EXPECT_EQ(!got.Response.ExeUrl.empty(), c.Offered) << c.Running;
    if (c.Offered) {
      ASSERT_EQ(got.Response.Versions.Count(), 2) << c.Running;
      // Outside the range of -1 to 1, so a comparison that wrote nothing would be noticed.
      int order = 9;
      EXPECT_TRUE(CompareVersionTexts(got.Response.NewestVersion(), c.Running, order));
      EXPECT_EQ(order, c.Order) << c.Running;
      EXPECT_TRUE(Contains(got.Response.WhatsNewHtml(), L"<li>A new &lt;b&gt;look&lt;/b&gt; &amp; feel</li>"));
    } else {
      EXPECT_EQ(got.Response.Versions.Count(), 0) << c.Running;
      EXPECT_TRUE(got.Response.BuyUrl.empty());
    }
  }
}

// Every one of these ends in the callback with a failure status, even when no server listens. The
// response must be empty too, so that an installer address from a refused answer cannot reach the
// caller.
TEST_F(LiveUpdate, BrokenAndHostileAnswersEndTheCheckWithAStatus) {
  struct Case {
    UnicodeString Address;
    uint8_t Status;
    const wchar_t* What;
  } cases[] = {
      {UpdateAddress(L"1.0.0.0", L"nowhatnews"), htFailure, L"no what's-new part"},
      {UpdateAddress(L"1.0.0.0", L"wrongroot"), htFailure, L"another document"},
      {UpdateAddress(L"1.0.0.0", L"otherhost"), htFailure, L"installer on another host"},
      {UpdateAddress(L"1.0.0.0", L"scheme"), htFailure, L"installer by another scheme"},
      {UpdateAddress(L"1.0.0.0", L"dotname"), htFailure, L"installer without a file name"},
      {PeerUrl("http", "RW_HTTP_PORT", L"/notxml"), htFailure, L"not XML"},
      {PeerUrl("http", "RW_HTTP_PORT", L"/cut"), htFailure, L"a cut answer"},
      {PeerUrl("http", "RW_HTTP_PORT", L"/big?n=3000000"), htFailure, L"a huge answer"},
      {PeerUrl("http", "RW_HTTP_PORT", L"/gzip"), htFailure, L"text, not XML, gzipped"},
      {PeerUrl("http", "RW_CLOSED_PORT", L"/liveupdate"), htFailure, L"no server"},
  };
  for (const Case& c : cases) {
    Check got = RunCheck(c.Address);
    EXPECT_EQ(got.Status, c.Status) << c.What;
    EXPECT_TRUE(got.Response.ExeUrl.empty()) << c.What;
    EXPECT_EQ(got.Response.Versions.Count(), 0) << c.What;
  }
}

// Unlike the answers that fail as a whole, these succeed and lose only the part that is not
// acceptable.
TEST_F(LiveUpdate, WhatTheAnswerMayHoldIsScreened) {
  Check script = RunCheck(UpdateAddress(L"1.0.0.0", L"script"));
  ASSERT_EQ(script.Status, htSuccess);
  EXPECT_FALSE(Contains(script.Response.WhatsNewHtml(), L"<script"));
  EXPECT_TRUE(Contains(script.Response.WhatsNewHtml(), L"&lt;script&gt;"));

  Check bad = RunCheck(UpdateAddress(L"1.0.0.0", L"badversion"));
  ASSERT_EQ(bad.Status, htSuccess);
  ASSERT_EQ(bad.Response.Versions.Count(), 1);  // the unparsable version is skipped
  EXPECT_EQ(bad.Response.NewestVersion(), L"1.9.0.0");

  Check buy = RunCheck(UpdateAddress(L"1.0.0.0", L"buy"));
  ASSERT_EQ(buy.Status, htSuccess);
  // An answer may offer a shop address and versions without any installer.
  EXPECT_TRUE(buy.Response.ExeUrl.empty());
  EXPECT_TRUE(Contains(buy.Response.BuyUrl, L"/shop?item=2"));
  EXPECT_EQ(buy.Response.Versions.Count(), 2);

  Check js = RunCheck(UpdateAddress(L"1.0.0.0", L"jsbuy"));
  ASSERT_EQ(js.Status, htSuccess);
  // The shop address is dropped, yet the check itself does not fail.
  EXPECT_TRUE(js.Response.BuyUrl.empty());

  // Redirected to the answer: the installer's host is still the one asked.
  Check moved = RunCheck(PeerUrl("http", "RW_HTTP_PORT",
                                 L"/redirect-to?to=/liveupdate%3Fversion%3D1.0.0.0"));
  // In the request, %3F and %3D stand for "?" and "=", so the version belongs to the redirect's
  // target and not to the first address.
  EXPECT_EQ(moved.Status, htSuccess);
  EXPECT_FALSE(moved.Response.ExeUrl.empty());
}

TEST_F(LiveUpdate, ATimedOutCheckReportsStatusThree) {
  DWORD start = GetTickCount();
  Check got = RunCheck(PeerUrl("http", "RW_HTTP_PORT", L"/hang?delay=25"));
  EXPECT_EQ(got.Status, htTimeout);
  // The lower bound shows that the check really waited for the time-out and did not fail early.
  EXPECT_GE(GetTickCount() - start, 19000u);
}

TEST_F(LiveUpdate, ANewCheckOrTheManagerGoingCancelsTheRunningOne) {
  Mgr->CheckForUpdate(PeerUrl("http", "RW_HTTP_PORT", L"/slow?delay=1.5"), Bind(&R, &UpdateReceiver::Checked));
  // Lets the first check get under way, so that the next one replaces a running transfer.
  SynchronizeFor(200);
  Check got = RunCheck(UpdateAddress(L"1.0.0.0"));
  EXPECT_EQ(got.Status, htSuccess);
  // Longer than the first reply's delay of 1.5 seconds, so an answer that had not been cancelled
  // would have arrived by now.
  SynchronizeFor(2000);
  EXPECT_EQ(R.Checks.size(), 1u);  // the first check never answered

  R.Checks.clear();
  // A manager of its own, because the fixture frees Mgr in TearDown.
  TLiveUpdateMgr* other = Create<TLiveUpdateMgr>();
  other->CheckForUpdate(PeerUrl("http", "RW_HTTP2_PORT", L"/slow?delay=1"), Bind(&R, &UpdateReceiver::Checked));
  SynchronizeFor(200);
  Free(other);
  // Goes past the one-second delay of the reply, so a callback that outlived its manager would be
  // seen.
  SynchronizeFor(1500);
  EXPECT_TRUE(R.Checks.empty());
}

TEST_F(LiveUpdate, TheInstallerIsDownloadedIntoTheTemporaryFolder) {
  UnicodeString target = IncludeTrailingPathDelimiter(WideGetTempPath()) + L"Setup_2.0.exe";
  {
    // The inner block closes the stream before the download starts, so no open handle stands in
    // the way of replacing the file.
    TFileStream old(target, fmCreate);  // left from an earlier download: replaced
    old.WriteBuffer("old", 3);
  }
  // The check has to come first: DownloadInstaller takes its address from the response the manager
  // kept.
  ASSERT_EQ(RunCheck(UpdateAddress(L"1.0.0.0")).Status, htSuccess);
  ASSERT_TRUE(Mgr->DownloadInstaller(Bind(&R, &UpdateReceiver::Downloaded),
                                     Bind(&R, &UpdateReceiver::Progress)));
  // The target name is already known while the download is still running.
  EXPECT_EQ(Mgr->InstallerFileName(), target);
  ASSERT_TRUE(SynchronizeUntil([&] { return !R.Downloads.empty(); }, 20000));
  EXPECT_EQ(R.Downloads[0].first, htSuccess);
  EXPECT_EQ(R.Downloads[0].second, target);
  EXPECT_EQ(R.LastProgress.load(), 20000);
  EXPECT_EQ(FileSizeOf(target), 20000);
  WideDeleteFile(target);
}

TEST_F(LiveUpdate, RedirectedAndCutInstallerDownloads) {
  struct Case {
    const wchar_t* Case;
    uint8_t Status;
    // Zero marks a row where no file may remain.
    DWORD Size;
  } cases[] = {{L"redirect", htSuccess, 3000}, {L"cut", htFailure, 0}};
  for (const Case& c : cases) {
    R.Downloads.clear();
    // The check succeeds in both rows; the difference appears only when the installer itself is
    // fetched.
    ASSERT_EQ(RunCheck(UpdateAddress(L"1.0.0.0", c.Case)).Status, htSuccess) << c.Case;
    ASSERT_TRUE(Mgr->DownloadInstaller(Bind(&R, &UpdateReceiver::Downloaded), THttpProgressEvent()));
    ASSERT_TRUE(SynchronizeUntil([&] { return !R.Downloads.empty(); }, 20000)) << c.Case;
    EXPECT_EQ(R.Downloads[0].first, c.Status) << c.Case;
    UnicodeString file = Mgr->InstallerFileName();
    // The file stays in the temporary folder even when the download was redirected.
    EXPECT_EQ(ExtractFilePath(file), IncludeTrailingPathDelimiter(WideGetTempPath()));
    if (c.Size) {
      EXPECT_EQ(FileSizeOf(file), int64_t(c.Size)) << c.Case;
    } else {
      EXPECT_FALSE(WideFileExists(file)) << c.Case;  // a cut body is not kept
    }
    WideDeleteFile(file);
  }
  // Without an installer address nothing is queued.
  Mgr->Response().Clear();
  EXPECT_FALSE(Mgr->DownloadInstaller(Bind(&R, &UpdateReceiver::Downloaded), THttpProgressEvent()));
}

TEST_F(LiveUpdate, CancelAllStopsTheDownload) {
  ASSERT_EQ(RunCheck(UpdateAddress(L"1.0.0.0")).Status, htSuccess);
  // Response() gives access to the stored answer, so the download uses this address instead of the
  // one the check brought.
  Mgr->Response().ExeUrl = PeerUrl("http", "RW_HTTP_PORT", L"/installer/Setup.exe?hang=20");
  ASSERT_TRUE(Mgr->DownloadInstaller(Bind(&R, &UpdateReceiver::Downloaded), THttpProgressEvent()));
  // Lets the transfer start, so that CancelAll has to break it off and does not just empty a
  // queue.
  SynchronizeFor(300);
  Mgr->CancelAll();
  SynchronizeFor(1000);
  EXPECT_TRUE(R.Downloads.empty());
  // The server would hang for 20 seconds, so a free worker after about one second shows that the
  // transfer was ended and not merely its callback dropped.
  EXPECT_EQ(GetHttpThreadPool()->BusyWorkers(), 0);
}

// Upvane.dll through its exports only, against the local video-site peer.
#include "UpvaneTestSupport.h"

#include <gtest/gtest.h>

#include "rw_test.h"

#include <atomic>
#include <regex>
#include <thread>

using namespace std::chrono_literals;

namespace {

const wchar_t kUser[] = L"uploader@example.com";
// Same address as kUser, in narrow form. It is both the account key in the peer's JSON and the
// text expected in the sign-in form, so the two constants must change together.
const char kUserJson[] = "uploader@example.com";
// Form-encoding specials and a blank: must reach the site unchanged after decoding.
const wchar_t kPassword[] = L"s3cr&t=pa+ss%w rd";
// None of these characters needs escaping in JSON, so the password can go into the peer's
// configuration as it stands.
const char kPasswordJson[] = "s3cr&t=pa+ss%w rd";
const char kSiteUser[] = "alice";
// A developer key of the deployed shape: 98 characters of letters, digits, "_" and "-".
const std::string kKey = "AI39si" + std::string(40, 'k') + "_-" + std::string(48, 'q') + "Zz";

// Builds the text of the settings file. A loginPort of 0 stands for the peer's TLS port; the
// certificate tests pass another one. The secure flag moves only the upload port and UploadSecure,
// so sign-in keeps its TLS port either way.
std::string Settings(bool secure = true, int loginPort = 0, bool assertBox = false)
{
    int tls = SitePeer::Port("TLS");
    int http = SitePeer::Port("HTTP");
    std::string ini = "[Site]\r\nLoginHost=127.0.0.1\r\nLoginPort=" + std::to_string(loginPort ? loginPort : tls) +
                      "\r\nUploadHost=127.0.0.1\r\nUploadPort=" + std::to_string(secure ? tls : http) +
                      "\r\nUploadSecure=" + (secure ? "1" : "0") + "\r\nDeveloperKey=" + kKey + "\r\n";
    // The box is off by default because it is modal: a failed check would otherwise block the test
    // until somebody closed it.
    ini += std::string("[Diagnostics]\r\nAssertMessageBox=") + (assertBox ? "1" : "0") + "\r\n";
    return ini;
}

// Builds the peer's JSON. The faults argument is a complete JSON array. The extra argument is
// pasted in before the closing brace, so it must begin with a comma, as in ",
// \"final_body_length\": 1186".
std::string PeerConfig(const std::string& faults = "[]", const std::string& extra = "")
{
    return std::string("{\"accounts\": {\"") + kUserJson + "\": {\"password\": \"" + kPasswordJson +
           "\", \"user\": \"" + kSiteUser + "\"}}, \"dev_key\": \"" + kKey + "\", \"strict_host\": true, \"faults\": " +
           faults + extra + "}";
}

// Reports of an undisturbed upload as (step, state) pairs; state 2 is running and 1 is done. The
// order is not numeric: sign-in (3) comes before the file check (1), so a bad file is noticed only
// after a successful sign-in.
const std::vector<std::pair<int, int>> kUploadSteps = { { 2, 2 }, { 2, 1 }, { 3, 2 }, { 3, 1 }, { 1, 2 }, { 1, 1 },
                                                        { 4, 2 }, { 4, 1 }, { 5, 2 }, { 5, 1 }, { 6, 2 }, { 6, 1 } };
const std::vector<std::pair<int, int>> kLoginSteps = { { 2, 2 }, { 2, 1 }, { 3, 2 }, { 3, 1 } };

// Every progress record of one attempt counts up by whole chunks to the size.
void ExpectChunkedProgress(const std::vector<UploadStatus>& progress, uint32_t from, uint32_t size)
{
    // Guards the back() call below. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_FALSE(progress.empty());
    uint32_t expected = from;
    for (const auto& p : progress) {
        // The last chunk is cut to what is left. From 0 to 3,158,073 bytes the values are 32768,
        // 65536 and so on to 3,145,728 after 96 chunks, then 3,158,073 for the final 12,345 bytes.
        expected = std::min<uint32_t>(expected + 32768, size);
        EXPECT_EQ(p.Step, StepSendData);
        EXPECT_EQ(p.State, StateRunning);
        EXPECT_EQ(p.Total, size);
        EXPECT_EQ(p.Sent, expected);
    }
    // The loop alone would accept a list that stops early; this demands that the last record
    // reaches the full size.
    EXPECT_EQ(progress.back().Sent, size);
}

// Copies the half-open range [from, to). The caller must keep from <= to <= r.size(), as nothing
// is checked here.
std::vector<UploadStatus> Between(const std::vector<UploadStatus>& r, size_t from, size_t to)
{
    return std::vector<UploadStatus>(r.begin() + static_cast<long>(from), r.begin() + static_cast<long>(to));
}

// Runs each test with a fresh uploader and a freshly reset peer, while one loaded copy of the
// library, with the trace double beside it, serves the whole suite. Tests that need other settings
// write them and call NewUploader again, because an uploader reads the settings when it is
// created.
class UpvaneSite : public ::testing::Test {
protected:
    static UpvaneLibrary lib;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(lib.Load(L"site", true));
        ASSERT_EQ(lib.setLog(&LogLines::Collect), S_OK);
    }
    static void TearDownTestSuite()
    {
        // Unload comes first: Windows does not delete a DLL file that is still loaded.
        lib.Unload();
        lib.RemoveFolder();
    }

    void SetUp() override
    {
        ASSERT_TRUE(SitePeer::Available()) << "run under testing/site/run_with_peer.py";
        LogLines::Clear();
        TraceLines::Clear(lib.TraceletPath());
        // Must come before NewUploader, which creates the object that reads this file. It also
        // undoes settings an earlier test wrote into the shared folder.
        lib.WriteSettings(Settings());
        // Resetting also empties the peer's request log; the tests count requests from zero and
        // depend on that.
        ASSERT_TRUE(SitePeer::Reset(PeerConfig()));
        NewUploader();
    }

    void TearDown() override
    {
        // The worker has to be gone before the logs are searched, or it could still add lines
        // after the search.
        DestroyUploader();
        // Runs for every test of this fixture and before HasFailure, so a leaked secret also
        // triggers the dump below.
        ExpectNoSecretsLogged();
        if (HasFailure()) {
            for (const auto& line : LogLines::Take())
                fprintf(stderr, "log: %s", Narrow(line).c_str());
            // The records are taken by non-const reference because operator[] on a map inserts an
            // empty string for a field that a record lacks.
            for (auto& r : SitePeer::Log())
                fprintf(stderr, "peer: %s %s %s %s %s\n", r["listener"].c_str(), r["op"].c_str(), r["status"].c_str(),
                        r["event"].c_str(), r["path"].c_str());
        }
    }

    // Replaces the current uploader with one that has a complete set of valid inputs except the
    // file name. The recorder is shared and not cleared, so reports of the former uploader stay in
    // it until rec.Clear().
    void NewUploader()
    {
        DestroyUploader();
        ASSERT_EQ(lib.create(&up), S_OK);
        ASSERT_NE(up, nullptr);
        // The uploader keeps reporting into rec while a task runs. TearDown destroys the uploader
        // before the fixture's members go away, so the pointer stays valid for as long as it is
        // used.
        up->SetCallBack(&rec, &StatusRecorder::Callback);
        up->SetAccount(kUser, kPassword);
        // Holds all five characters that XML escapes, so the upload test can check both the
        // escaped body and the decoded title.
        up->SetTitle(L"Holiday <cut> & \"friends\" 'n' more");
        up->SetDescription(L"First line\u00e9 & <b>");
        up->SetKeywords(L"sea,summer,\u00fcber");
        up->SetCategory(L"People & Blogs");
        // Time-out in milliseconds, delay between attempts in milliseconds, and the number of
        // further attempts after the first: 3 here allows four attempts in all.
        up->SetRetry(10000, 200, 3);
    }

    void DestroyUploader()
    {
        if (up != nullptr) {
            // Cancel before WaitForTask: a paused worker, or one in a long retry delay, would
            // otherwise keep the wait from returning. Only when the worker has ended is the object
            // destroyed.
            up->Cancel();
            up->WaitForTask();
            EXPECT_EQ(lib.destroy(up), S_OK);
            // Makes a second call do nothing, so a test may destroy the uploader itself and
            // TearDown can still call this.
            up = nullptr;
        }
    }

    std::wstring MakeFile(const std::wstring& name, size_t size, uint32_t seed = 7)
    {
        // Files go into the library copy's folder so that RemoveFolder clears them away at the end
        // of the suite.
        std::wstring path = lib.folder + name;
        WriteTestFile(path, size, seed);
        return path;
    }

    // Starts a task and waits for its end. True means only that the task ended, be it done, failed
    // or canceled; callers look at the records for the outcome. Before a second task on the same
    // recorder, call rec.Clear(), or the earlier end report could be taken for the new one.
    bool RunTask(bool upload, std::chrono::milliseconds timeout = 60s)
    {
        if (upload)
            up->StartUpload();
        else
            up->StartLogin();
        // The end step depends on the task: (3,1) finishes a sign-in, but in an upload it is an
        // intermediate report and must not stop the wait.
        bool ended = rec.WaitForEnd(upload ? StepEndRequest : StepLogin, timeout);
        // The last report is sent from the worker while it is still running. Waiting for the task
        // makes sure it has finished before the test reads results or starts another one.
        up->WaitForTask();
        return ended;
    }

    // The bytes the peer reassembled for the one session it holds complete.
    std::vector<char> PeerFile()
    {
        std::vector<char> data;
        // Incomplete sessions are skipped rather than counted, so a test in which the uploader
        // abandons one session and completes a second still passes with a count of 1.
        int complete = 0;
        for (auto& s : SitePeer::Sessions()) {
            if (s["complete"] == "1") {
                ++complete;
                data = ReadBytes(SitePeer::DataFile(s));
            }
        }
        EXPECT_EQ(complete, 1);
        return data;
    }

    // Searches the library's log lines and the trace texts for the password, the developer key and
    // the tokens found in the peer's log.
    void ExpectNoSecretsLogged()
    {
        std::vector<std::wstring> secrets = { kPassword, Widen(kKey) };
        // Records without a token are left out: an empty string is found in every line and would
        // make each one look like a leak.
        for (auto& r : SitePeer::Log())
            if (!r["token"].empty())
                secrets.push_back(Widen(r["token"]));
        // Trace texts are narrow, so they are searched for the UTF-8 forms of the same secrets.
        std::vector<std::string> encoded;
        for (auto& s : secrets)
            encoded.push_back(Narrow(s));
        // The test password as it looks in the form body: & becomes %26, = becomes %3D, + becomes
        // %2B, % becomes %25 and the blank becomes +. A trace of the raw request would show this
        // form and not the plain one.
        encoded.push_back("s3cr%26t%3Dpa%2Bss%25w+rd");
        for (const auto& line : LogLines::Take())
            for (const auto& s : secrets)
                EXPECT_EQ(line.find(s), std::wstring::npos) << "secret in log line: " << Narrow(line);
        for (const auto& t : TraceLines::Read(lib.TraceletPath()))
            for (const auto& s : encoded)
                EXPECT_EQ(t.text.find(s), std::string::npos) << "secret in trace: " << t.text;
    }

    // Starts as null so that the DestroyUploader call inside the first NewUploader has nothing to
    // do.
    Upvaneer* up = nullptr;
    StatusRecorder rec;
};

UpvaneLibrary UpvaneSite::lib;

// --- sign-in -------------------------------------------------------------------

TEST_F(UpvaneSite, SignInSendsTheAccountOverTlsAndReportsEachStep)
{
    // One password in two spellings: UTF-16 for the library and JSON text for the peer. The last
    // case needs UTF-8 sequences of two, three and four bytes; its final character, U+1F600, is
    // the surrogate pair d83d de00 in JSON.
    struct Case {
        const wchar_t* password;
        const char* json;
    } cases[] = {
        { kPassword, kPasswordJson },
        { L"plain", "plain" },
        { L"\u00fcn\u00ef\u20ac \U0001F600", "\\u00fcn\\u00ef\\u20ac \\ud83d\\ude00" },
    };
    up->Cancel(); // on an idle object: the next start clears it again
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        // Reset in each round, so that exactly one login is on record per case and the peer knows
        // only the current password.
        ASSERT_TRUE(SitePeer::Reset(std::string("{\"accounts\": {\"") + kUserJson + "\": {\"password\": \"" + c.json +
                                    "\", \"user\": \"bob\"}}}"));
        rec.Clear();
        // The same uploader is used for all cases, which also shows that a later SetAccount
        // replaces the earlier one for the next task.
        up->SetAccount(kUser, c.password);
        ASSERT_TRUE(RunTask(false)) << Describe(rec.Records());
        EXPECT_EQ(Transitions(rec.Records()), kLoginSteps) << Describe(rec.Records());
        auto logins = SitePeer::Requests("login");
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0]["listener"], "tls");
        EXPECT_EQ(logins[0]["status"], "200");
        EXPECT_EQ(logins[0]["form.Email"], kUserJson);
        EXPECT_EQ(Widen(logins[0]["form.Passwd"]), c.password);
        EXPECT_EQ(logins[0]["form.service"], "youtube");
        // The fixture sets no application name, so this value is the one the library supplies by
        // itself.
        EXPECT_EQ(logins[0]["form.source"], "upvane_site_test");
        EXPECT_EQ(logins[0]["h.content-type"], "application/x-www-form-urlencoded");
        EXPECT_TRUE(SitePeer::Requests("session").empty()); // a sign-in task does nothing more
    }
    EXPECT_STREQ(up->GetVideoUrl(), "");
}

TEST_F(UpvaneSite, WrongPasswordFailsOnTheSignInStep)
{
    up->SetAccount(kUser, L"wrong");
    ASSERT_TRUE(RunTask(true));
    // The list ends at (3,3) with no (7,0) in it: although three further attempts are allowed, a
    // refused sign-in is not retried and the file is never checked.
    std::vector<std::pair<int, int>> expected = { { 2, 2 }, { 2, 1 }, { 3, 2 }, { 3, 3 } };
    EXPECT_EQ(Transitions(rec.Records()), expected) << Describe(rec.Records());
    // The log line's shape: file(line) : function() - message CR LF.
    std::wregex shape(L"UploaderImpl\\.cpp\\([0-9]+\\) : UploaderImpl::Process\\(\\) - Login failed\\.\r\n");
    bool found = false;
    // regex_match must cover the whole line, so extra text before the file name or after the line
    // end would not count as a match.
    for (const auto& line : LogLines::Take())
        found = found || std::regex_match(line, shape);
    EXPECT_TRUE(found);
    EXPECT_TRUE(LogLines::Contains(L"CYouTubeHelper::Login() - Failed."));
}

TEST_F(UpvaneSite, CertificatesThatDoNotCheckOutAreRefused)
{
    for (const char* which : { "EXPIRED", "WRONGHOST", "UNTRUSTED" }) {
        SCOPED_TRACE(which);
        // Only the login port changes. Each of these peer ports stands for one kind of bad
        // certificate, and the task must stop at sign-in before any upload address matters.
        lib.WriteSettings(Settings(true, SitePeer::Port(which)));
        NewUploader();
        // The recorder outlives the replaced uploader, so the reports of the previous port are
        // dropped here.
        rec.Clear();
        ASSERT_TRUE(RunTask(false));
        auto steps = Transitions(rec.Records());
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), std::make_pair(3, 3)) << Describe(rec.Records());
    }
    EXPECT_TRUE(SitePeer::Requests("login").empty()); // no request got through a refused handshake
}

// --- a whole upload ----------------------------------------------------------------

TEST_F(UpvaneSite, UploadsSeveralMegabytesWithMetadataProgressAndLink)
{
    // Deliberately not a multiple of the chunk size: 96 full chunks of 32,768 bytes and a last one
    // of 12,345.
    const size_t size = 3 * 1024 * 1024 + 12345;
    std::wstring path = MakeFile(L"holiday clip.mp4", size);
    up->SetFileName(path.c_str());
    // Any value but 0 should mean private; 7 shows that the flag is not compared with 1. The peer
    // must see it as "1".
    up->SetPrivate(7);
    ASSERT_TRUE(RunTask(true)) << Describe(rec.Records());

    auto records = rec.Records();
    EXPECT_EQ(Transitions(records), kUploadSteps) << Describe(records);
    // Progress records lie between (5,2) and (5,1), one per 32 KiB chunk.
    size_t start = 0, end = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // Progress records also carry step 5 and state 2. A Total of 0 tells the opening report of
        // the step from them.
        if (records[i].Step == 5 && records[i].State == 2 && records[i].Total == 0)
            start = i;
        if (records[i].Step == 5 && records[i].State == 1)
            end = i;
    }
    ExpectChunkedProgress(Between(records, start + 1, end), 0, static_cast<uint32_t>(size));
    // Division rounded up: (3,158,073 + 32,767) / 32,768 gives 97 records.
    EXPECT_EQ(Progress(records).size(), (size + 32767) / 32768);

    std::vector<char> original = ReadBytes(path);
    EXPECT_TRUE(PeerFile() == original) << "the peer reassembled other bytes";

    auto sessions = SitePeer::Requests("session");
    ASSERT_EQ(sessions.size(), 1u);
    auto& s = sessions[0];
    EXPECT_EQ(s["listener"], "tls");
    EXPECT_EQ(s["status"], "200");
    // The port is not the default one for the scheme, so it has to appear in the Host header.
    EXPECT_EQ(s["h.host"], "127.0.0.1:" + std::to_string(SitePeer::Port("TLS")));
    EXPECT_EQ(s["h.gdata-version"], "2");
    EXPECT_EQ(s["h.x-gdata-key"], "key=" + kKey);
    // The slug is the file name without its folder, with the blank kept.
    EXPECT_EQ(s["h.slug"], "holiday clip.mp4");
    EXPECT_EQ(s["entry.title"], Narrow(L"Holiday <cut> & \"friends\" 'n' more"));
    EXPECT_EQ(s["entry.description"], Narrow(L"First line\u00e9 & <b>"));
    EXPECT_EQ(s["entry.keywords"], Narrow(L"sea,summer,\u00fcber"));
    EXPECT_EQ(s["entry.category"], "People & Blogs");
    EXPECT_EQ(s["entry.private"], "1");
    // The entry fields above are decoded values; this looks at the raw body, to prove that the
    // five special characters were escaped on the way.
    EXPECT_NE(s["body"].find("<media:title type='plain'>Holiday &lt;cut&gt; &amp; &quot;friends&quot; &apos;n&apos; more</media:title>"),
              std::string::npos);
    // The literal is split after \xbc because b and e are hex digits too and would be read as part
    // of the escape. The text also fixes the place of the private mark, directly before the group
    // ends.
    EXPECT_NE(s["body"].find("<media:keywords>sea,summer,\xc3\xbc" "ber</media:keywords><yt:private/></media:group>"),
              std::string::npos);

    auto puts = SitePeer::Requests("put");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["length"], std::to_string(size));
    // count() tells an absent header from an empty one, which reading the value would not.
    EXPECT_EQ(puts[0].count("h.content-range"), 0u); // a new session starts at 0
    EXPECT_EQ(puts[0]["h.content-type"], "application/octet-stream");

    std::string video = SitePeer::Sessions()[0]["video"];
    // The port is the TLS one although the scheme is http. The link is only compared as text and
    // not opened, and the & must arrive as a plain character.
    std::string link = "http://127.0.0.1:" + std::to_string(SitePeer::Port("TLS")) + "/watch?v=" + video + "&feature=upload";
    EXPECT_EQ(up->GetVideoUrl(), link);
}

TEST_F(UpvaneSite, PlainHttpUploadStillSignsInOverTls)
{
    lib.WriteSettings(Settings(false));
    NewUploader();
    up->SetPrivate(0);
    std::wstring path = MakeFile(L"plain.bin", 100000);
    // A bare file name (no backslash) is its own Slug.
    wchar_t previous[MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the ASSERT below, which would otherwise leave the test with it changed.
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(lib.folder.c_str());
    up->SetFileName(L"plain.bin");
    bool ended = RunTask(true);
    SetCurrentDirectoryW(previous);
    ASSERT_TRUE(ended) << Describe(rec.Records());
    EXPECT_EQ(Transitions(rec.Records()), kUploadSteps);
    EXPECT_TRUE(PeerFile() == ReadBytes(path));
    EXPECT_EQ(SitePeer::Requests("login")[0]["listener"], "tls");
    auto session = SitePeer::Requests("session")[0];
    EXPECT_EQ(session["listener"], "http");
    EXPECT_EQ(session["h.slug"], "plain.bin");
    EXPECT_EQ(session["h.host"], "127.0.0.1:" + std::to_string(SitePeer::Port("HTTP")));
    // With SetPrivate(0) nothing stands between the keywords and the end of the group.
    EXPECT_NE(session["body"].find("</media:keywords></media:group></entry>"), std::string::npos);
    EXPECT_EQ(SitePeer::Requests("put")[0]["listener"], "http");
}

// --- pause, resume and cancel ------------------------------------------------------

TEST_F(UpvaneSite, PauseHoldsTheWorkerUntilResume)
{
    const size_t size = 2 * 1024 * 1024;
    std::wstring path = MakeFile(L"pause.bin", size);
    up->SetFileName(path.c_str());
    std::atomic<bool> paused { false };
    Upvaneer* u = up;
    // The hook runs on the worker thread, so Pause is called between two chunks and the stopping
    // point is known: 5 * 32768 = 163,840 bytes. The exchange lets it pause only once, even if a
    // repeated attempt passes the same count.
    rec.onReport = [&](const UploadStatus& s, size_t) {
        if (s.Total != 0 && s.Sent == 5 * 32768 && !paused.exchange(true))
            u->Pause();
    };
    up->StartUpload();
    ASSERT_TRUE(rec.WaitFor([](const std::vector<UploadStatus>& r) { return !r.empty() && r.back().Sent == 5 * 32768; }, 30s));
    // No further record for a second shows that the worker is really held and not merely slow.
    EXPECT_TRUE(HoldsFor([&] { return rec.Records().back().Sent == 5u * 32768; }, 1000))
        << "the worker went on while paused: " << Describe(rec.Records());
    up->Resume();
    ASSERT_TRUE(rec.WaitForEnd(StepEndRequest, 60s));
    // The hook refers to local variables of this test, so the worker must have ended before they
    // go out of scope.
    up->WaitForTask();
    // The list equals that of an unpaused upload: pausing and resuming produce no reports of their
    // own.
    EXPECT_EQ(Transitions(rec.Records()), kUploadSteps) << Describe(rec.Records());
    EXPECT_TRUE(PeerFile() == ReadBytes(path));
}

TEST_F(UpvaneSite, CancelWakesAPausedWorkerWhichEndsCanceled)
{
    std::wstring path = MakeFile(L"cancel.bin", 2 * 1024 * 1024);
    up->SetFileName(path.c_str());
    Upvaneer* u = up;
    rec.onReport = [&](const UploadStatus& s, size_t) {
        if (s.Total != 0 && s.Sent == 3 * 32768)
            u->Pause();
    };
    up->StartUpload();
    ASSERT_TRUE(rec.WaitFor([](const std::vector<UploadStatus>& r) { return !r.empty() && r.back().Sent == 3 * 32768; }, 30s));
    // Gives the worker time to leave the callback and block in the pause, so that Cancel has to
    // wake a waiting thread.
    std::this_thread::sleep_for(300ms);
    up->Cancel();
    ASSERT_TRUE(rec.WaitForEnd(StepEndRequest, 10s));
    up->WaitForTask();
    auto records = rec.Records();
    EXPECT_EQ(records.back().Step, StepSendData);
    EXPECT_EQ(records.back().State, StateCanceled) << Describe(records);
    // The count stays at 98,304 bytes: the canceled worker did not send another chunk first.
    EXPECT_EQ(Progress(records).back().Sent, 3u * 32768);
    EXPECT_TRUE(LogLines::Contains(L"User canceled uploading."));
}

TEST_F(UpvaneSite, CancelWakesAPendingFinalRequestAtOnce)
{
    // The peer takes 20 s to answer the end of the upload.
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"put\", \"action\": \"stall\", \"seconds\": 20}]")));
    // The time-out is well above the 3 s allowed below, so a quick end can come only from Cancel
    // and not from the time-out.
    up->SetRetry(15000, 200, 1);
    std::wstring path = MakeFile(L"stall.bin", 300000);
    up->SetFileName(path.c_str());
    up->StartUpload();
    ASSERT_TRUE(rec.WaitFor([](const std::vector<UploadStatus>& r) { return !r.empty() && r.back().Step == 6; }, 30s));
    // The report for step 6 comes before the request is waiting for its answer; the pause lets the
    // worker get that far.
    std::this_thread::sleep_for(500ms);
    auto t0 = std::chrono::steady_clock::now();
    up->Cancel();
    ASSERT_TRUE(rec.WaitForEnd(StepEndRequest, 5s)) << Describe(rec.Records());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    auto records = rec.Records();
    EXPECT_EQ(records.back().Step, StepEndRequest);
    EXPECT_EQ(records.back().State, StateCanceled);
    EXPECT_TRUE(LogLines::Contains(L"Failed status [2]."));
    // Destroying at once must neither crash nor wait for the stalled peer's 20 s.
    auto t1 = std::chrono::steady_clock::now();
    // Cancels and waits once more on a task that has already reported its end, then destroys the
    // object.
    DestroyUploader();
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 19s);
}

// --- failures, retries and resume ---------------------------------------------------------

TEST_F(UpvaneSite, ResumesAfterACutConnectionFromTheByteThePeerHolds)
{
    const size_t size = 3 * 1024 * 1024 + 999;
    // Falls inside a chunk (30 chunks are 983,040 bytes), so the second attempt must start from
    // the peer's count and not from the uploader's own chunk boundary.
    const size_t cut = 1000000;
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"put\", \"action\": \"cut\", \"after\": " + std::to_string(cut) + "}]")));
    std::wstring path = MakeFile(L"cut.bin", size, 11);
    up->SetFileName(path.c_str());
    ASSERT_TRUE(RunTask(true)) << Describe(rec.Records());
    auto records = rec.Records();
    EXPECT_EQ(records.back().Step, StepEndRequest);
    EXPECT_EQ(records.back().State, StateDone) << Describe(records);

    auto ranges = SitePeer::Requests("range");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0]["status"], "308");
    EXPECT_EQ(ranges[0]["held"], std::to_string(cut));
    auto puts = SitePeer::Requests("put");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0]["received"], std::to_string(cut));
    // The end of the range is inclusive: "bytes 1000000-3146726/3146727", which leaves 2,146,727
    // bytes for the length checked next.
    EXPECT_EQ(puts[1]["h.content-range"],
              "bytes " + std::to_string(cut) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    EXPECT_EQ(puts[1]["length"], std::to_string(size - cut));
    // One session in all: the second attempt continued the first session and did not open another.
    EXPECT_EQ(SitePeer::Requests("session").size(), 1u);
    EXPECT_TRUE(PeerFile() == ReadBytes(path));

    // The second attempt: (7,0) (4,2) (4,1) (5,2), its progress counting from the byte held.
    size_t wait = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].Step == 7 && records[i].State == 0)
            wait = i;
    // Index 0 would mean that no retry report was found, since the first record belongs to an
    // earlier step.
    ASSERT_GT(wait, 0u);
    // Makes the reads up to wait + 4 below stay inside the list.
    ASSERT_LT(wait + 4, records.size());
    EXPECT_EQ(records[wait + 1].Step, 4);
    EXPECT_EQ(records[wait + 1].State, 2);
    EXPECT_EQ(records[wait + 2].Step, 4);
    EXPECT_EQ(records[wait + 2].State, 1);
    EXPECT_EQ(records[wait + 3].Step, 5);
    std::vector<UploadStatus> resumed;
    // Starts at the first progress record after (5,2) and stops at the closing report of the step,
    // whose Total is 0.
    for (size_t i = wait + 4; i < records.size() && records[i].Total != 0; ++i)
        resumed.push_back(records[i]);
    ExpectChunkedProgress(resumed, static_cast<uint32_t>(cut), static_cast<uint32_t>(size));
    // Either message will do: the lost connection may be noticed while data is being sent or only
    // when the answer is awaited.
    EXPECT_TRUE(LogLines::Contains(L"Send data failed.") || LogLines::Contains(L"EndRequest failed."));
    EXPECT_TRUE(LogLines::Contains(L"Retry to upload... [1]"));
}

TEST_F(UpvaneSite, RefusedSessionsAreRetriedAfterWaitsThenReportedFailed)
{
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"session\", \"action\": \"status\", \"status\": 500, \"times\": -1}]")));
    up->SetRetry(5000, 400, 2);
    std::wstring path = MakeFile(L"refused.bin", 1000);
    up->SetFileName(path.c_str());
    std::vector<std::chrono::steady_clock::time_point> times;
    std::mutex lock;
    // Adds one time per report, so times[i] belongs to records[i]. The lock is needed because this
    // runs on the worker thread.
    rec.onReport = [&](const UploadStatus&, size_t) {
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(std::chrono::steady_clock::now());
    };
    ASSERT_TRUE(RunTask(true));
    auto records = rec.Records();
    // Sign-in and file check happen once; only step 4 is repeated. The first two failures lead
    // straight to the wait (7,0), and (4,3) is reported only when no attempt is left.
    std::vector<std::pair<int, int>> expected = { { 2, 2 }, { 2, 1 }, { 3, 2 }, { 3, 1 }, { 1, 2 }, { 1, 1 }, { 4, 2 },
                                                  { 7, 0 }, { 4, 2 }, { 7, 0 }, { 4, 2 }, { 4, 3 } };
    EXPECT_EQ(Transitions(records), expected) << Describe(records);
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        if (records[i].Step == 7) {
            // The delay set is 400 ms; the margin of 20 ms allows for coarse timers.
            EXPECT_GE(times[i + 1] - times[i], 380ms) << "the retry delay was not kept";
        }
    }
    EXPECT_EQ(SitePeer::Requests("session").size(), 3u);
    EXPECT_TRUE(LogLines::Contains(L"HTTP Resp Status Code = 500"));
    EXPECT_TRUE(LogLines::Contains(L"Response Content:\n <errors>fault</errors>"));
    EXPECT_TRUE(LogLines::Contains(L"GetUploadUrlFromYouTube failed."));
    EXPECT_TRUE(LogLines::Contains(L"Retry to upload... [2]"));
    // The number in brackets counts repeats and not attempts: three sessions give the lines [1]
    // and [2].
    EXPECT_FALSE(LogLines::Contains(L"Retry to upload... [3]"));
}

TEST_F(UpvaneSite, CancelCutsTheRetryWaitShort)
{
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"session\", \"action\": \"status\", \"status\": 503, \"times\": -1}]")));
    // A delay of 20 s makes the 3 s limit below meaningful: without the wake-up by Cancel the test
    // could not meet it.
    up->SetRetry(5000, 20000, 5);
    std::wstring path = MakeFile(L"wait.bin", 1000);
    up->SetFileName(path.c_str());
    up->StartUpload();
    ASSERT_TRUE(rec.WaitFor([](const std::vector<UploadStatus>& r) { return !r.empty() && r.back().Step == 7; }, 30s));
    std::this_thread::sleep_for(300ms);
    auto t0 = std::chrono::steady_clock::now();
    up->Cancel();
    ASSERT_TRUE(rec.WaitForEnd(StepEndRequest, 5s));
    up->WaitForTask();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
    auto records = rec.Records();
    EXPECT_EQ(records.back().Step, StepRetryWait);
    EXPECT_EQ(records.back().State, StateCanceled);
    // Still one request: the canceled wait was not followed by another attempt.
    EXPECT_EQ(SitePeer::Requests("session").size(), 1u);
}

TEST_F(UpvaneSite, AStalledSiteTimesOutAndTheNextAttemptSucceeds)
{
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"session\", \"action\": \"stall\", \"seconds\": 8}]")));
    up->SetRetry(1500, 100, 2);
    std::wstring path = MakeFile(L"timeout.bin", 70000);
    up->SetFileName(path.c_str());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunTask(true)) << Describe(rec.Records());
    // Below the 8 s stall, so the first attempt must have been ended by its own time-out of 1.5 s
    // and not by the peer's late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 7s);
    auto steps = Transitions(rec.Records());
    EXPECT_EQ(steps.back(), std::make_pair(6, 1)) << Describe(rec.Records());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::make_pair(7, 0)), 1);
    EXPECT_TRUE(PeerFile() == ReadBytes(path));
}

TEST_F(UpvaneSite, FinalAnswerWithoutLinkStillFinishes)
{
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"put\", \"action\": \"nolink\"}]")));
    std::wstring path = MakeFile(L"nolink.bin", 5000);
    up->SetFileName(path.c_str());
    ASSERT_TRUE(RunTask(true));
    // A missing link is logged but changes neither the steps nor the final state; only the address
    // stays empty.
    EXPECT_EQ(Transitions(rec.Records()), kUploadSteps);
    EXPECT_STREQ(up->GetVideoUrl(), "");
    EXPECT_TRUE(LogLines::Contains(L"CYouTubeHelper::GetPlayerUrl() - Can't find url."));
}

TEST_F(UpvaneSite, ALostFinalAnswerIsFinishedFromTheRangeQuery)
{
    // The site keeps every byte but the answer never arrives; the next attempt
    // learns from the range query that nothing is left to send.
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"put\", \"action\": \"drop\"}]")));
    std::wstring path = MakeFile(L"drop.bin", 200000);
    up->SetFileName(path.c_str());
    ASSERT_TRUE(RunTask(true)) << Describe(rec.Records());
    auto records = rec.Records();
    EXPECT_EQ(records.back().Step, StepEndRequest);
    EXPECT_EQ(records.back().State, StateDone) << Describe(records);
    // No second put: the data was complete, so the next attempt had nothing to send.
    EXPECT_EQ(SitePeer::Requests("put").size(), 1u);
    auto ranges = SitePeer::Requests("range");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0]["status"], "201");
    EXPECT_EQ(Progress(records).back().Sent, 200000u);
    std::string video = SitePeer::Sessions()[0]["video"];
    // The answer to the put was lost, so the link can have come only from the 201 answer to the
    // range query.
    EXPECT_NE(std::string(up->GetVideoUrl()).find("watch?v=" + video), std::string::npos);
}

TEST_F(UpvaneSite, ARangeAnswerWithoutRangeStartsANewSessionFromZero)
{
    // Two faults in turn: the connection is cut after 100,000 bytes, and then the range query is
    // answered without saying how much is held.
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"put\", \"action\": \"cut\", \"after\": 100000},"
                                           " {\"op\": \"range\", \"action\": \"norange\"}]")));
    std::wstring path = MakeFile(L"norange.bin", 400000);
    up->SetFileName(path.c_str());
    ASSERT_TRUE(RunTask(true)) << Describe(rec.Records());
    EXPECT_EQ(rec.Records().back().State, StateDone);
    EXPECT_EQ(SitePeer::Requests("session").size(), 2u);
    auto puts = SitePeer::Requests("put");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[1].count("h.content-range"), 0u);
    // The abandoned first session stays incomplete at the peer, so PeerFile still finds a single
    // complete one.
    EXPECT_TRUE(PeerFile() == ReadBytes(path));
}

TEST_F(UpvaneSite, UploadAddressesOtherThanHttpAreRefused)
{
    ASSERT_TRUE(SitePeer::Reset(PeerConfig(
        "[{\"op\": \"session\", \"action\": \"location\", \"value\": \"ftp://127.0.0.1:{tls_port}/x\", \"times\": -1}]")));
    up->SetRetry(5000, 100, 1);
    std::wstring path = MakeFile(L"ftp.bin", 1000);
    up->SetFileName(path.c_str());
    ASSERT_TRUE(RunTask(true));
    // The session request itself is answered; the task fails on this step because the upload
    // address in the answer is not accepted.
    EXPECT_EQ(rec.Records().back().Step, StepStartRequest);
    EXPECT_EQ(rec.Records().back().State, StateFailed);
    EXPECT_TRUE(SitePeer::Requests("put").empty());
}

TEST_F(UpvaneSite, FileChecksEndTheTaskOnTheirStep)
{
    std::wstring empty = MakeFile(L"empty.bin", 0);
    // A path that exists but is a directory; it must be reported with the same message as a
    // missing file.
    std::wstring folder = lib.folder + L"a folder";
    CreateDirectoryW(folder.c_str(), nullptr);
    struct Case {
        std::wstring path;
        std::wstring message;
    } cases[] = {
        { lib.folder + L"missing.bin", L"File not exist.[" + lib.folder + L"missing.bin]" },
        { folder, L"File not exist.[" + folder + L"]" },
        { empty, L"Invalid file size.[0 Byte, " + empty + L"] \r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        rec.Clear();
        // Cleared for each case, so the message found below cannot be left over from the one
        // before.
        LogLines::Clear();
        up->SetFileName(c.path.c_str());
        ASSERT_TRUE(RunTask(true));
        auto records = rec.Records();
        EXPECT_EQ(records.back().Step, StepCheckFile);
        EXPECT_EQ(records.back().State, StateFailed) << Describe(records);
        EXPECT_TRUE(LogLines::Contains(c.message));
    }
    EXPECT_TRUE(SitePeer::Requests("session").empty());
}

TEST_F(UpvaneSite, FileSizeLimitIsFourGibibytesLessOne)
{
    // Gives a file the wanted length by moving its end, without writing the content. Returns an
    // empty path on failure.
    auto sparse = [&](const wchar_t* name, long long size) {
        std::wstring path = lib.folder + name;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER at;
        at.QuadPart = size;
        bool ok = h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        // The file was opened without sharing, so the uploader could not open it while this handle
        // exists.
        CloseHandle(h);
        return ok ? path : std::wstring();
    };
    // 4,294,967,296 is 2^32, the first size that no longer fits in 32 bits; the next file is one
    // byte smaller and just fits.
    std::wstring big = sparse(L"big.bin", 4294967296LL);
    std::wstring fits = sparse(L"fits.bin", 4294967295LL);
    ASSERT_FALSE(big.empty());
    ASSERT_FALSE(fits.empty());

    up->SetFileName(big.c_str());
    ASSERT_TRUE(RunTask(true));
    EXPECT_EQ(rec.Records().back().Step, StepCheckFile);
    EXPECT_EQ(rec.Records().back().State, StateFailed);
    EXPECT_TRUE(LogLines::Contains(L"File is too big.[" + big + L"]"));

    // The largest size passes the checks; stop the task right there.
    rec.Clear();
    Upvaneer* u = up;
    // Cancels from inside the report that the file check is done, so no data of the 4 GiB file is
    // sent. The cancellation is then reported on the same step, as (1,4).
    rec.onReport = [u](const UploadStatus& s, size_t) {
        if (s.Step == StepCheckFile && s.State == StateDone)
            u->Cancel();
    };
    up->SetFileName(fits.c_str());
    ASSERT_TRUE(RunTask(true));
    auto steps = Transitions(rec.Records());
    EXPECT_EQ(steps.back(), std::make_pair(1, 4)) << Describe(rec.Records());
    // Removed here rather than with the folder, so that two files of this size do not stay on disk
    // for the rest of the suite.
    DeleteFileW(big.c_str());
    DeleteFileW(fits.c_str());
}

TEST_F(UpvaneSite, OverlongInputsFailCleanlyBeforeAnythingIsSent)
{
    std::wstring longPassword(1100, L'x');
    up->SetAccount(kUser, longPassword.c_str());
    // The task still ends in the normal way, with a failed report on the sign-in step, and the
    // peer sees no login at all.
    ASSERT_TRUE(RunTask(false));
    EXPECT_EQ(rec.Records().back().Step, StepLogin);
    EXPECT_EQ(rec.Records().back().State, StateFailed);
    EXPECT_TRUE(SitePeer::Requests("login").empty());

    rec.Clear();
    up->SetAccount(kUser, kPassword);
    // The account is valid again, so the task gets past sign-in and the long title is met only
    // when the session request is built.
    std::wstring longTitle(9000, L'T');
    up->SetTitle(longTitle.c_str());
    up->SetRetry(5000, 100, 1);
    std::wstring path = MakeFile(L"long.bin", 1000);
    up->SetFileName(path.c_str());
    ASSERT_TRUE(RunTask(true));
    EXPECT_EQ(rec.Records().back().Step, StepStartRequest);
    EXPECT_EQ(rec.Records().back().State, StateFailed);
    EXPECT_TRUE(SitePeer::Requests("session").empty());
}

TEST_F(UpvaneSite, StartUploadWaitsForARunningSignInAndReusesTheSession)
{
    // The delay of 1.5 s keeps the sign-in running when StartUpload is called, so the call has
    // something to wait for.
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"login\", \"action\": \"stall\", \"seconds\": 1.5}]")));
    std::wstring path = MakeFile(L"second.bin", 50000);
    up->SetFileName(path.c_str());
    up->StartLogin();
    up->StartUpload(); // joins the sign-in first
    auto atReturn = Transitions(rec.Records());
    EXPECT_EQ(atReturn, kLoginSteps);
    // The recorder still holds the (3,1) of the sign-in task; waiting for the final upload step
    // passes over it.
    ASSERT_TRUE(rec.WaitForEnd(StepEndRequest, 60s));
    up->WaitForTask();
    std::vector<std::pair<int, int>> expected = kLoginSteps;
    expected.insert(expected.end(), kUploadSteps.begin(), kUploadSteps.end());
    EXPECT_EQ(Transitions(rec.Records()), expected) << Describe(rec.Records());
    EXPECT_EQ(SitePeer::Requests("login").size(), 2u); // each task signs in again
    EXPECT_TRUE(PeerFile() == ReadBytes(path));
}

TEST_F(UpvaneSite, DeveloperKeyComesFromTheSettingsOrFromSetDeveloperKey)
{
    std::wstring path = MakeFile(L"key.bin", 1000);
    up->SetFileName(path.c_str());
    up->SetRetry(5000, 100, 1);
    std::string other = "Other-key_" + std::string(88, 'w');
    // The configuration now contains dev_key twice; the test depends on the peer using the later
    // value, so that the key from the settings no longer fits.
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[]", ", \"dev_key\": \"" + other + "\"")));
    ASSERT_TRUE(RunTask(true));
    EXPECT_EQ(rec.Records().back().State, StateFailed); // the settings' key is refused
    EXPECT_EQ(SitePeer::Requests("session")[0]["status"], "403");

    rec.Clear();
    // Changes the key on the existing uploader and takes precedence over the one read from the
    // settings.
    up->SetDeveloperKey(L"Reelwright", Widen(other).c_str());
    ASSERT_TRUE(RunTask(true));
    EXPECT_EQ(rec.Records().back().Step, StepEndRequest);
    EXPECT_EQ(rec.Records().back().State, StateDone);
    // The check in TearDown knows only the key from the settings, so the second key is searched
    // for here.
    for (const auto& line : LogLines::Take())
        EXPECT_EQ(line.find(Widen(other)), std::wstring::npos);
}

TEST_F(UpvaneSite, TraceGetsEveryLogLineAndLongTextsInPieces)
{
    // "Upload Resp :\n" and a 1,186-byte answer make a 1,200-byte trace text.
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[]", ", \"final_body_length\": 1186")));
    std::wstring path = MakeFile(L"trace.bin", 40000);
    up->SetFileName(path.c_str());
    up->SetTitle(nullptr); // a logged assertion
    ASSERT_TRUE(RunTask(true));
    auto trace = TraceLines::Read(lib.TraceletPath());
    ASSERT_FALSE(trace.empty());
    for (const auto& t : trace) {
        EXPECT_EQ(t.one, 1);
        EXPECT_EQ(t.zero1, 0);
        EXPECT_EQ(t.zero2, 0);
    }
    bool pieces = false;
    // Compares four neighboring entries; i + 3 keeps the look-ahead inside the list and, unlike
    // size() - 3, cannot wrap when the list is short.
    for (size_t i = 0; i + 3 < trace.size(); ++i) {
        if (trace[i].text.rfind("Upload Resp :\n", 0) == 0) {
            // The 1,200 bytes arrive as 511 + 511 + 178, followed by a line end in an entry of its
            // own.
            EXPECT_EQ(trace[i].text.size(), 511u);
            EXPECT_EQ(trace[i + 1].text.size(), 511u);
            EXPECT_EQ(trace[i + 2].text.size(), 178u);
            EXPECT_EQ(trace[i + 3].text, "\n");
            EXPECT_EQ(trace[i - 1].text.rfind("CYouTubeHelper::EndRequest_() (", 0), 0u);
            pieces = true;
        }
    }
    EXPECT_TRUE(pieces);
    bool logged = false;
    // The refused SetTitle(nullptr) must appear in the trace as well, with the log line's text
    // behind a "LOG: " prefix and at level 255.
    for (const auto& t : trace)
        if (t.level == 255 && t.text.rfind("LOG: UploaderImpl.cpp(", 0) == 0 &&
            t.text.find("UploaderImpl::SetTitle() - Assert failure: pszTitle != NULL") != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
}

// --- the exports and checks, on a copy without the trace library ---------------------------

class UpvaneExports : public ::testing::Test {
protected:
    static UpvaneLibrary lib;
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(lib.Load(L"plain", false));
        lib.WriteSettings("[Diagnostics]\r\nAssertMessageBox=0\r\n");
    }
    static void TearDownTestSuite()
    {
        lib.Unload();
        lib.RemoveFolder();
    }
    void SetUp() override { LogLines::Clear(); }
};

UpvaneLibrary UpvaneExports::lib;

// An uploader of another kind, as a host might pass by mistake.
class ForeignUploader : public Upvaneer {
public:
    void __stdcall SetCallBack(void*, UploadStatusCallback) override {}
    void __stdcall SetDeveloperKey(const wchar_t*, const wchar_t*) override {}
    void __stdcall SetAppName(const wchar_t*) override {}
    void __stdcall SetRetry(int, int, int) override {}
    void __stdcall SetAccount(const wchar_t*, const wchar_t*) override {}
    void __stdcall SetFileName(const wchar_t*) override {}
    void __stdcall SetTitle(const wchar_t*) override {}
    void __stdcall SetDescription(const wchar_t*) override {}
    void __stdcall SetKeywords(const wchar_t*) override {}
    void __stdcall SetCategory(const wchar_t*) override {}
    void __stdcall SetPrivate(int) override {}
    const char* __stdcall GetVideoUrl() override { return "foreign"; }
    void __stdcall StartLogin() override {}
    void __stdcall StartUpload() override {}
    void __stdcall Pause() override {}
    void __stdcall Resume() override {}
    void __stdcall Cancel() override {}
    void __stdcall WaitForTask() override {}
    // Read again after the object was passed to destroy, to show that its memory was left alone.
    int marker = 0x5EED;
};

TEST_F(UpvaneExports, NullArgumentsAreRefusedAndTheLogFunctionStays)
{
    EXPECT_EQ(lib.setLog(&LogLines::Collect), S_OK);
    EXPECT_EQ(lib.setLog(nullptr), E_POINTER);
    EXPECT_EQ(lib.create(nullptr), E_POINTER);
    EXPECT_EQ(lib.destroy(nullptr), E_POINTER);
    Upvaneer* up = nullptr;
    ASSERT_EQ(lib.create(&up), S_OK);
    ASSERT_NE(up, nullptr);
    up->SetTitle(nullptr); // still logged through the function set first
    EXPECT_TRUE(LogLines::Contains(L"Assert failure: pszTitle != NULL"));
    EXPECT_EQ(lib.destroy(up), S_OK);
}

TEST_F(UpvaneExports, AForeignObjectIsReportedAndNotFreed)
{
    lib.setLog(&LogLines::Collect);
    // Lives on the stack, so the library must not free it. The call still returns S_OK; the
    // mistake shows only in the log.
    ForeignUploader foreign;
    EXPECT_EQ(lib.destroy(&foreign), S_OK);
    EXPECT_TRUE(LogLines::Contains(L"Upvaneer.cpp("));
    EXPECT_TRUE(LogLines::Contains(L"YTDestroyUploader() - Assert failure: pTemp != NULL"));
    EXPECT_EQ(foreign.marker, 0x5EED);
    EXPECT_STREQ(foreign.GetVideoUrl(), "foreign");
}

TEST_F(UpvaneExports, SettersRefuseNullAndBadValuesWithTheirChecks)
{
    lib.setLog(&LogLines::Collect);
    Upvaneer* up = nullptr;
    ASSERT_EQ(lib.create(&up), S_OK);
    // Each call breaks one rule and keeps the other arguments valid, so the expected text names
    // the single check that must fail.
    struct Case {
        std::function<void()> call;
        const wchar_t* text;
    } cases[] = {
        { [&] { up->SetCallBack(nullptr, nullptr); }, L"fnCallBack_ != NULL" },
        { [&] { up->SetDeveloperKey(nullptr, L"k"); }, L"pszProductName != NULL" },
        { [&] { up->SetDeveloperKey(L"p", nullptr); }, L"pszDeveloperKey != NULL" },
        { [&] { up->SetAppName(nullptr); }, L"pszAppName != NULL" },
        { [&] { up->SetRetry(0, 5000, 5); }, L"nTimeout > 0" },
        { [&] { up->SetRetry(1, 0, 5); }, L"nDelay > 0" },
        { [&] { up->SetRetry(1, 1, -1); }, L"nMaxTimes > 0" },
        { [&] { up->SetAccount(nullptr, L"p"); }, L"pszUsername != NULL" },
        { [&] { up->SetAccount(L"u", nullptr); }, L"pszPassword != NULL" },
        { [&] { up->SetFileName(nullptr); }, L"pszFilePath != NULL" },
        { [&] { up->SetTitle(nullptr); }, L"pszTitle != NULL" },
        { [&] { up->SetDescription(nullptr); }, L"pszDesc != NULL" },
        { [&] { up->SetKeywords(nullptr); }, L"pszKeywords != NULL" },
        { [&] { up->SetCategory(nullptr); }, L"pszLable != NULL" },
    };
    std::wregex shape(L"UploaderImpl\\.cpp\\([0-9]+\\) : UploaderImpl::Set[A-Za-z]+\\(\\) - Assert failure: .*\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        LogLines::Clear();
        c.call();
        auto lines = LogLines::Take();
        // One line and no more: a failed check must not lead to further messages from the same
        // call.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], shape)) << Narrow(lines[0]);
        // The line end is part of the search, so the condition has to match to its last character.
        EXPECT_NE(lines[0].find(std::wstring(L"Assert failure: ") + c.text + L"\r\n"), std::wstring::npos);
    }
    LogLines::Clear();
    up->SetTitle(L""); // an empty text is a value, not a failure
    // The smallest values that pass all three checks.
    up->SetRetry(1, 1, 1);
    EXPECT_TRUE(LogLines::Take().empty());
    EXPECT_EQ(lib.destroy(up), S_OK);
}

TEST_F(UpvaneExports, AnIdleObjectAnswersAtOnce)
{
    Upvaneer* up = nullptr;
    ASSERT_EQ(lib.create(&up), S_OK);
    const char* url = up->GetVideoUrl();
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url, "");
    auto t0 = std::chrono::steady_clock::now();
    // None of these calls has a task to act on; the second wait shows that Cancel, Pause and
    // Resume leave nothing behind that would block it.
    up->WaitForTask();
    up->Cancel();
    up->Pause();
    up->Resume();
    up->WaitForTask();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_EQ(lib.destroy(up), S_OK);
}

TEST_F(UpvaneExports, AFailedCheckShowsAMessageBoxUnlessSwitchedOff)
{
    lib.setLog(&LogLines::Collect);
    lib.WriteSettings("[Diagnostics]\r\nAssertMessageBox=1\r\n");
    Upvaneer* up = nullptr;
    ASSERT_EQ(lib.create(&up), S_OK);
    std::wstring text;
    // Started before the failing call, because SetRetry does not return while the box is open.
    std::thread watcher([&] { text = CloseMessageBox(L"Assert failure:", 15s); });
    up->SetRetry(0, 5000, 5); // modal until the watcher closes it
    // The watcher writes text, so it may be read only after the thread has ended.
    watcher.join();
    EXPECT_EQ(text, L"nTimeout > 0");
    EXPECT_TRUE(LogLines::Contains(L"Assert failure: nTimeout > 0"));
    // The uploader already exists, so the new setting must take effect without creating another.
    // It also restores the suite's value for tests that follow.
    lib.WriteSettings("[Diagnostics]\r\nAssertMessageBox=0\r\n");
    auto t0 = std::chrono::steady_clock::now();
    up->SetRetry(0, 5000, 5);
    // No watcher is running now; a box would block the call, so returning quickly proves that none
    // was shown.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_EQ(lib.destroy(up), S_OK);
}

} // namespace

// The rejected SetRetry keeps the values set before: one further attempt, not five.
TEST(UpvaneRetry, ARejectedSetRetryKeepsThePreviousValues)
{
    ASSERT_TRUE(SitePeer::Available());
    UpvaneLibrary lib;
    ASSERT_TRUE(lib.Load(L"retry", false));
    lib.setLog(&LogLines::Collect);
    LogLines::Clear();
    lib.WriteSettings(Settings());
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"session\", \"action\": \"status\", \"status\": 500, \"times\": -1}]")));
    Upvaneer* up = nullptr;
    ASSERT_EQ(lib.create(&up), S_OK);
    StatusRecorder rec;
    up->SetCallBack(&rec, &StatusRecorder::Callback);
    up->SetAccount(kUser, kPassword);
    up->SetRetry(5000, 100, 1);
    // The zero time-out makes the whole call invalid. If the other two values were taken over,
    // five retries with a delay of 5 s would follow.
    up->SetRetry(0, 5000, 5);
    std::wstring path = lib.folder + L"retry.bin";
    WriteTestFile(path, 1000, 3);
    up->SetFileName(path.c_str());
    up->StartUpload();
    ASSERT_TRUE(rec.WaitForEnd(StepEndRequest, 30s));
    up->WaitForTask();
    auto steps = Transitions(rec.Records());
    // A single wait between two attempts matches the maximum of 1 set first.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::make_pair(7, 0)), 1) << Describe(rec.Records());
    // Two attempts, in the uploader's log and at the peer.
    auto lines = LogLines::Take();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::wstring& l) { return l.find(L"StartRequest failed.") != std::wstring::npos; }),
              2);
    EXPECT_EQ(SitePeer::Requests("session").size(), 2u);
    EXPECT_EQ(lib.destroy(up), S_OK);

    // This copy has no trace library; it was looked for once and never again.
    CopyFileW((LinuxToWindowsPath(EnvOr("RW_BIN_DIR")) + L"\\tracelet\\Tracelet.Dll").c_str(), lib.TraceletPath().c_str(),
              FALSE);
    // A trace library now lies beside the copy. A new uploader and a failed check, which writes a
    // log line, give the library every occasion to load it.
    ASSERT_EQ(lib.create(&up), S_OK);
    up->SetTitle(nullptr);
    // The full path is used, so a trace double loaded from another folder would not be mistaken
    // for this one.
    EXPECT_EQ(GetModuleHandleW(lib.TraceletPath().c_str()), nullptr);
    EXPECT_EQ(lib.destroy(up), S_OK);
    lib.Unload();
    lib.RemoveFolder();
}

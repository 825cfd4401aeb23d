// The upload wrapper over the real Upvane.dll, against the local video-site peer. The test
// runs from a folder of its own with a copy of the library, whose settings file there
// points the library at the peer.
#include <gtest/gtest.h>

#include <vector>

#include "UpvaneEx.h"
#include "UpvaneTestSupport.h"
#include "rw_fixture_env.h"
#include "sysutils.h"

namespace {

const wchar_t kUser[] = L"uploader@example.com";
const wchar_t kPassword[] = L"pa55 w&rd";
const std::string kKey = "AI39si" + std::string(92, 'k');
constexpr uint32_t kFileSize = 1024 * 1024;

// What the wrapper's events told, in order: "login", "failed", "uploaded" or a percentage.
struct TEventTrail : TObject {
  RW_CLASS(TEventTrail, TObject)
  std::vector<std::string> Events;
  void LoggedIn(TObject*) { Events.push_back("login"); }
  void Failed(TObject*) { Events.push_back("failed"); }
  void Uploaded(TObject*) { Events.push_back("uploaded"); }
  void Progress(int32_t Percent) { Events.push_back(std::to_string(Percent)); }
};
RW_REGISTER(TEventTrail) {}

using rwtest::ExeFolder;

class UploadWrapper : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SitePeer::Available()) << "run under testing/site/run_with_peer.py";
    const std::string ini = "[Site]\r\nLoginHost=127.0.0.1\r\nLoginPort=" + std::to_string(SitePeer::Port("TLS")) +
                            "\r\nUploadHost=127.0.0.1\r\nUploadPort=" + std::to_string(SitePeer::Port("TLS")) +
                            "\r\nUploadSecure=1\r\nDeveloperKey=" + kKey + "\r\n[Diagnostics]\r\nAssertMessageBox=0\r\n";
    WriteText(ExeFolder() + L"Upvane.ini", ini);
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[]")));
    Up = Create<TUpvaneerEx>();
    Up->OnLoggedIn = Bind(&Trail, &TEventTrail::LoggedIn);
    Up->OnFailed = Bind(&Trail, &TEventTrail::Failed);
    Up->OnUploaded = Bind(&Trail, &TEventTrail::Uploaded);
    Up->OnProgress = Bind(&Trail, &TEventTrail::Progress);
    Up->SetAccount(kUser, kPassword);
    Up->SetTitle(L"Holiday");
    Up->SetDescription(L"By the sea");
    Up->SetKeywords(L"sea,summer");
    Up->SetCategory(L"People");
    Up->SetPrivate(-1);
  }
  void TearDown() override {
    Free(Up);
    DeleteFileW((ExeFolder() + L"Upvane.ini").c_str());
    DeleteFileW(File.c_str());
  }

  static std::string PeerConfig(const std::string& Faults) {
    return "{\"accounts\": {\"uploader@example.com\": {\"password\": \"pa55 w&rd\", \"user\": \"alice\"}}, "
           "\"dev_key\": \"" + kKey + "\", \"strict_host\": true, \"faults\": " + Faults + "}";
  }
  void MakeFile(uint32_t Size = kFileSize) {
    File = ExeFolder() + L"upload.bin";
    WriteTestFile(File, Size, 3);
    Up->SetFileName(File);
  }
  // The percentages of a clean upload: the library reports every 32 KB chunk; a chunk that
  // leaves the percentage as it was is not passed on.
  static std::vector<std::string> ChunkPercents(uint32_t Size) {
    std::vector<std::string> out;
    for (uint32_t sent = 32768; sent <= Size; sent += 32768) {
      const std::string p = std::to_string(TUpvaneerEx::UploadPercent(sent, Size));
      if (out.empty() || out.back() != p) out.push_back(p);
    }
    return out;
  }

  TEventTrail Trail;
  TUpvaneerEx* Up = nullptr;
  std::wstring File;
};

}  // namespace

TEST(UploadPercent, RoundsHalfToEvenAndStaysWithinZeroToHundred) {
  struct Case {
    uint32_t Sent, Total;
    int32_t Want;
  } cases[] = {{1, 3, 33}, {1, 8, 12}, {3, 8, 38}, {2, 3, 67}, {5, 4, 100}, {0xFFFFFFFFu, 1, 100}, {7, 0, 0},
               {0, 0, 0}, {0, 10, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 100}, {1, 200, 0}, {3, 200, 2}};
  for (const Case& c : cases) EXPECT_EQ(TUpvaneerEx::UploadPercent(c.Sent, c.Total), c.Want) << c.Sent << "/" << c.Total;
}

TEST(UploadPercent, TheStatusMessageCarriesStateHighAndStepLow) {
  // Only the low bytes count: a stray high byte of either half fires nothing else.
  TEventTrail trail;
  TUpvaneerEx* up = Create<TUpvaneerEx>();
  up->OnLoggedIn = Bind(&trail, &TEventTrail::LoggedIn);
  up->OnFailed = Bind(&trail, &TEventTrail::Failed);
  up->OnUploaded = Bind(&trail, &TEventTrail::Uploaded);
  up->OnProgress = Bind(&trail, &TEventTrail::Progress);
  const struct {
    int State, Step;
    const char* Fires;
  } cases[] = {{1, 6, "uploaded"}, {1, 3, "login"}, {2, 5, "41"}, {3, 2, "failed"}, {3, 6, "failed"}, {4, 5, ""},
               {1, 2, ""},         {2, 6, ""},      {0, 7, ""},   {0x101, 3, "login"}, {1, 0x105, ""}};
  for (const auto& c : cases) {
    trail.Events.clear();
    SendMessageW(up->WindowHandle(), WM_UPLOADSTATUS, (WPARAM(c.State) << 16) | WPARAM(c.Step), 41);
    EXPECT_EQ(trail.Events, c.Fires[0] ? std::vector<std::string>{c.Fires} : std::vector<std::string>{})
        << c.State << "/" << c.Step;
  }
  Free(up);
}

TEST(UploadNetwork, TheLoopbackMachineCountsAsConnected) { EXPECT_TRUE(IsNetworkUp()); }

TEST_F(UploadWrapper, SignInFiresLoggedInOnceAndABadPasswordFiresFailed) {
  Up->Login();
  ASSERT_TRUE(Up->WaitForTaskEnd(60000));
  EXPECT_EQ(Trail.Events, std::vector<std::string>{"login"});

  Trail.Events.clear();
  Up->SetAccount(kUser, L"wrong");
  Up->Login();
  ASSERT_TRUE(Up->WaitForTaskEnd(60000));
  EXPECT_EQ(Trail.Events, std::vector<std::string>{"failed"});
  EXPECT_FALSE(Up->Busy());
}

TEST_F(UploadWrapper, AnUploadReportsItsProgressInOrderThenTheLinkOfTheVideo) {
  // 1 MB: every chunk moves the percentage; 4 MB: chunks of less than 1 % are folded.
  for (uint32_t size : {kFileSize, 4 * kFileSize}) {
    SCOPED_TRACE(size);
    Trail.Events.clear();
    ASSERT_TRUE(SitePeer::Reset(PeerConfig("[]")));
    MakeFile(size);
    Up->Upload();
    ASSERT_TRUE(Up->WaitForTaskEnd(120000));
    // The upload signs in first; the sending step starts at 0; then the chunks, then the end.
    std::vector<std::string> want{"login", "0"};
    for (const std::string& p : ChunkPercents(size)) want.push_back(p);
    want.push_back("uploaded");
    EXPECT_EQ(Trail.Events, want);
    EXPECT_EQ(want[want.size() - 2], "100");
    const std::string url = Up->GetVideoUrl();
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    std::string video;
    for (auto& s : SitePeer::Sessions())
      if (s["complete"] == "1") video = s["video"];
    ASSERT_FALSE(video.empty());
    EXPECT_NE(url.find("watch?v=" + video), std::string::npos) << url;
  }
}

TEST_F(UploadWrapper, ACancelledUploadFiresNothingYetEndsTheWait) {
  // The site holds the end of the upload for 20 s; the cancel must not wait for it.
  ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"put\", \"action\": \"stall\", \"seconds\": 20}]")));
  MakeFile();
  Up->Upload();
  // Wait for the last chunk, then cancel from the GUI thread as the progress window does.
  ASSERT_FALSE(Up->WaitForTaskEnd(0));
  const DWORD start = GetTickCount();
  while (Trail.Events.empty() || Trail.Events.back() != "100") {
    ASSERT_LT(GetTickCount() - start, 60000u) << "no last chunk";
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    else MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  const DWORD cancelAt = GetTickCount();
  Up->Cancel();
  EXPECT_LT(GetTickCount() - cancelAt, 10000u);
  EXPECT_FALSE(Up->Busy());
  EXPECT_TRUE(Up->WaitForTaskEnd(0));
  // Whatever the worker still reported arrives and fires neither an end nor a failure.
  Up->OnProgress = nullptr;
  MSG msg;
  while (PeekMessageW(&msg, Up->WindowHandle(), 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  for (const std::string& e : Trail.Events) {
    EXPECT_NE(e, "uploaded");
    EXPECT_NE(e, "failed");
  }
  EXPECT_EQ(Up->GetVideoUrl(), "");
}

TEST_F(UploadWrapper, AWaitForASignInThatDoesNotAnswerEndsAtItsLimit) {
  // The site holds the sign-in for 20 s: the wait gives up, and a cancel ends the task.
  ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"login\", \"action\": \"stall\", \"seconds\": 20}]")));
  Up->Login();
  const DWORD start = GetTickCount();
  EXPECT_FALSE(Up->WaitForTaskEnd(500));
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_TRUE(Up->Busy());
  Up->Cancel();
  EXPECT_TRUE(Up->WaitForTaskEnd(0));
  EXPECT_LT(GetTickCount() - start, 15000u) << "the cancel does not wait for the site";
  EXPECT_EQ(Trail.Events, std::vector<std::string>{});
}

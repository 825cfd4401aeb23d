// The export windows over the real engine, the shipped catalogue and skin, the local
// category peer and the local video-site peer: the wizard's entry modes, text limits,
// Next's refusals and saved settings; the progress window's percentage, pause, cancel and
// failure; exports judged by ffprobe; an upload ending in the site's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Categories.h"
#include "CommonFun.h"
#include "Convert.h"
#include "ConvertComplete.h"
#include "ConvertPreset.h"
#include "ExportFixture.h"
#include "Langs.h"
#include "ProfilePicker.h"
#include "QzCheckBox.h"
#include "QzComboBox.h"
#include "QzEdit.h"
#include "QzExtCtrls.h"
#include "QzMemo.h"
#include "QzProgressBar.h"
#include "QzSkinButton.h"
#include "SysConfigs.h"
#include "UpvaneEx.h"
#include "UpvaneTestSupport.h"
#include "WideFileUtils.h"
#include "rw_fixture_env.h"
#include "rw_png.h"
#include "rw_skin_test.h"
#include "ve_entry.h"

using exporttest::Exists;
using exporttest::Num;
using exporttest::Probe;
using exporttest::ProbeFile;
using exporttest::Str;
using exporttest::TProgram;

namespace {

// What the windows told the user, by key; questions answer from Answers (else Yes).
std::vector<std::wstring> Notices;
std::deque<int> Answers;
// Installed as ExportNoticeProc, so tests run without a message box. The low four bits of Flags
// hold the button set: MB_YESNO with MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4, a question. A
// question takes the next entry of Answers, or Yes when the queue is empty; other notices return
// IDOK and leave the queue alone.
int RecordNotice(const UnicodeString& Key, const UnicodeString&, const UnicodeString&, UINT Flags) {
  Notices.push_back(Key);
  if ((Flags & 0xF) == MB_YESNO) {
    if (Answers.empty()) return IDYES;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  return IDOK;
}

// The main window's side of the export messages.
std::vector<UINT> MainMessages;
// Keeps the three export messages in order of arrival, since Next looks at the last one. Other
// messages just get the default handling.
LRESULT CALLBACK MainProc(HWND W, UINT M, WPARAM P, LPARAM L) noexcept {
  if (M == WM_EXPORTSTART || M == WM_EXPORTDONE || M == WM_EXPORTCLEANUP) MainMessages.push_back(M);
  return DefWindowProcW(W, M, P, L);
}
HWND MainWnd = nullptr;
// Stays true once M has arrived, because the list is emptied in the fixture's SetUp and not
// between the steps of a test.
bool Got(UINT M) { return std::find(MainMessages.begin(), MainMessages.end(), M) != MainMessages.end(); }

using rwtest::ExeFolder;
// Both are empty until ExportEnvironment::SetUp fills them, so they must not be used in static
// initialisers.
UnicodeString IniFile, WorkDir;
// Where exports go: a folder the host's ffprobe can read.
UnicodeString OutDir() {
  const std::wstring d = exporttest::OutPath(L"");
  return d.empty() ? WorkDir : UnicodeString(d);
}

// The account, password and key must match what PeerConfig gives the peer, or every sign-in is
// refused. The password holds a space and an ampersand, which form encoding has to escape.
const wchar_t kUser[] = L"uploader@example.com";
const wchar_t kPassword[] = L"pa55 w&rd";
const std::string kKey = "AI39si" + std::string(92, 'k');

// Faults goes into the JSON unquoted, so it must itself be a JSON array: "[]" for a peer that
// behaves, or a list of objects naming the operation to disturb.
std::string PeerConfig(const std::string& Faults) {
  return "{\"accounts\": {\"uploader@example.com\": {\"password\": \"pa55 w&rd\", \"user\": \"alice\"}}, "
         "\"dev_key\": \"" +
         kKey + "\", \"strict_host\": true, \"faults\": " + Faults + "}";
}

// The window is raised above the others without being activated and is repainted at once with its
// children, so the picture shows neither a covering window nor stale content. It stays topmost
// afterwards.
void Shot(TCustomForm* F, const wchar_t* Name) {
  SetWindowPos(F->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(F->Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  EXPECT_FALSE(rwpng::SaveWindowShot(F->Handle(), Name).empty()) << Name;
}

// Compares the whole content, not a part of it. A file that cannot be opened reads as empty and
// therefore differs from any non-empty Text.
bool FileHas(const std::wstring& Path, const std::string& Text) {
  std::ifstream f(Path.c_str(), std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return s == Text;
}

class ExportWindows : public ::testing::Test {
protected:
  // The recorders are globals shared by the tests, so each test starts by emptying them. The
  // Output section goes too, because settings saved by an earlier test would change the page that
  // entry mode 0 opens.
  void SetUp() override {
    Notices.clear();
    Answers.clear();
    MainMessages.clear();
    Config.EraseSection(L"Output");
  }
  // Frees the holder before what it points to: the completion window refers to the progress
  // window, which refers to the wizard, and these refer to the converter and uploader. The last
  // Pump delivers leftover messages here, before the next test clears its list.
  void TearDown() override {
    Free(Complete);
    Free(Progress);
    Free(Wizard);
    Complete = nullptr;
    Progress = nullptr;
    Wizard = nullptr;
    // The converter is stopped before its inputs are detached, so no running export loses its
    // streams. They belong to Program, which is a member and is destroyed later than this.
    if (Conv) {
      Conv->Stop();
      Conv->SetVideoInput(nullptr);
      Conv->SetAudioInput(nullptr);
      Free(Conv);
      Conv = nullptr;
    }
    Free(Up);
    Up = nullptr;
    Pump();
  }

  // A wizard shown in EntryMode, over a 2 s program when WithProgram.
  void Open(uint8_t EntryMode, bool WithProgram = false) {
    // The main window, entry mode, converter and streams are all set before Show, so the page and
    // format can be read once Pump returns.
    Wizard = Create<TConvertPresetForm>(static_cast<TComponent*>(nullptr));
    Wizard->MainWindow = MainWnd;
    Wizard->EntryMode = EntryMode;
    if (WithProgram) {
      ASSERT_TRUE(Program.Build(2000)) << "run through convert_env.py";
      Conv = Create<TMediaConverter>();
      Wizard->Converter = Conv;
      Wizard->SetVideoStream(Program.Video().Get());
      Wizard->SetAudioStream(Program.Audio().Get());
    }
    Wizard->Show();
    Pump();
  }
  TProfileItem* Chosen() { return Wizard->SelectedFormat(); }
  void Name(const wchar_t* Text) {
    (Wizard->Page == 0 ? Wizard->EdtDeviceName : Wizard->EdtName)->SetText(Text);
    (Wizard->Page == 0 ? Wizard->beDeviceOutput : Wizard->beOutput)->SetText(OutDir());
  }
  // Calls the click handler directly and reports whether this very click started an export.
  // Comparing the sizes keeps a WM_EXPORTSTART left from an earlier click from counting when the
  // wizard now refuses.
  bool Next() {
    const size_t before = MainMessages.size();
    Wizard->btnNextClick(nullptr);
    return MainMessages.size() > before && MainMessages.back() == WM_EXPORTSTART;
  }
  // What the main window does on WM_EXPORTSTART, then waits for the end of the export.
  void RunProgress(bool Upload) {
    // Returns as soon as the window is shown; the export goes on while the caller pumps messages
    // and watches for WM_EXPORTDONE or WM_EXPORTCLEANUP. A null uploader makes it a plain file
    // export.
    Progress = Create<TConvertForm>(static_cast<TComponent*>(nullptr));
    Progress->MainWindow = MainWnd;
    Progress->Wizard = Wizard;
    Progress->SetOutputFile(Wizard->OutputFile());
    Progress->SetConverter(Conv);
    Progress->SetUploader(Upload ? Up : nullptr);
    Progress->Show();
  }
  // Takes the output file and the bounds from Progress, so RunProgress must have come first. An
  // empty Url leaves the upload address unset, which is the case of a plain file export.
  void ShowComplete(const std::string& Url) {
    Complete = Create<TConvertCompleteForm>(static_cast<TComponent*>(nullptr));
    Complete->MainWindow = MainWnd;
    Complete->ProgressForm = Progress;
    Complete->OutputFile = Progress->OutputFile;
    if (!Url.empty()) Complete->SetUploadUrl(Url);
    Complete->SetBounds(Progress->Left(), Progress->Top(), Progress->Width(), Progress->Height());
    Complete->Show();
    ASSERT_TRUE(PumpUntil([&] { return !Progress->Visible(); }))
        << "the completion window hides the progress";
  }

  // Lends its raw stream pointers to the wizard and converter, so it has to outlive both; as a
  // member it lasts until after TearDown.
  TProgram Program;
  TConvertPresetForm* Wizard = nullptr;
  TConvertForm* Progress = nullptr;
  TConvertCompleteForm* Complete = nullptr;
  TMediaConverter* Conv = nullptr;
  TUpvaneerEx* Up = nullptr;
};

TEST_F(ExportWindows, EveryEntryModeOpensItsPageWithItsFormat) {
  // Page 0 is the device page, 1 the format page and 2 the video-site page. Mode 42 stands for an
  // unknown value and must land where mode 0 does with nothing saved.
  const struct {
    uint8_t Mode;
    uint8_t Page;
    const wchar_t* Format;
    const wchar_t* Shot;
  } cases[] = {
      {0, 0, L"Mobile phone", nullptr},
      {1, 0, L"iPad", nullptr},
      {2, 0, L"iPhone", nullptr},
      {3, 1, L"AVI", nullptr},
      {4, 1, L"WMV", nullptr},
      {5, 1, L"HTML5 WebM", nullptr},
      {6, 1, L"MP4", L"export-wizard-format.png"},
      {7, 0, L"Mobile phone", L"export-wizard-device.png"},
      {8, 2, L"MP4", L"export-wizard-site.png"},
      {42, 0, L"Mobile phone", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    Open(c.Mode);
    EXPECT_EQ(Wizard->Page, c.Page);
    // The category list is fetched for an upload only.
    EXPECT_EQ(CategoryList != nullptr, c.Page == 2);
    ASSERT_NE(Chosen(), nullptr);
    EXPECT_EQ(Chosen()->Name, c.Format);
    if (c.Page == 2) {
      EXPECT_EQ(Wizard->OutputName, L"Temp.mp4");
    }
    if (c.Mode == 6) Wizard->actExpandExecute(nullptr);
    if (c.Shot) Shot(Wizard, c.Shot);
    // Each round frees its wizard before the next. Mode 42 runs after mode 8 and expects no
    // category list, so the list must be gone again once the site wizard is freed.
    Free(Wizard);
    Wizard = nullptr;
  }
  // A saved choice of the format page comes back with entry mode 0.
  TOwned<TCustomProfileSettings> saved(Create<TCustomProfileSettings>());
  // With nothing saved, mode 0 opened page 0 above. Setting type 1 now sends it to page 1, and
  // format index 1 picks AVI there.
  saved->SettingType = 1;
  saved->FormatIdIndex = 1;
  saved->Save();
  Open(0);
  EXPECT_EQ(Wizard->Page, 1);
  EXPECT_EQ(Chosen()->Name, L"AVI");
}

TEST(ExportTexts, LimitsCountUtf8BytesAndNeverSplitACharacter) {
  const UnicodeString a99(99, L'a'), a100(100, L'a');
  // The arguments are the present text, the selection the character replaces, the character and
  // the limit. Here 99 + 1 bytes fit, but é takes two and makes 101. Replacing one "a" of 100 by é
  // gives 100 - 1 + 2 = 101, too many; replacing a three-byte € in 97 + 3 by "x" gives 98, which
  // fits.
  EXPECT_TRUE(FitsByteLimit(a99, L"", L'b', 100));
  EXPECT_FALSE(FitsByteLimit(a99, L"", L'\u00e9', 100));
  EXPECT_FALSE(FitsByteLimit(a100, L"a", L'\u00e9', 100));
  EXPECT_TRUE(FitsByteLimit(a99.substr(0, 97) + L"\u20ac", L"\u20ac", L'x', 100));
  // The text is 101 bytes and a cut at byte 100 would halve the é, so the whole character goes and
  // 99 bytes remain. Sixty é are 120 bytes and are cut to fifty.
  EXPECT_EQ(TruncateUtf8(a99 + L"\u00e9", 100), a99);
  EXPECT_EQ(TruncateUtf8(UnicodeString(60, L'\u00e9'), 100), UnicodeString(50, L'\u00e9'));
  EXPECT_EQ(TruncateUtf8(L"short", 100), L"short");
  EXPECT_EQ(StripFileNameChars(L"a\\b/c:d*e?f\"g<h>i|j"), L"abcdefghij");
  int32_t w, h;
  ParseResolution(L"640*360", w, h);
  EXPECT_EQ(w * 10000 + h, 640 * 10000 + 360);
  // w and h still hold 640 and 360 from the call before, so a sum of 0 shows that unreadable text
  // resets them.
  ParseResolution(L"abc", w, h);
  EXPECT_EQ(w + h, 0);
}

TEST_F(ExportWindows, TypedAndPastedTextKeepsTheLimits) {
  Open(8);
  // Posts the character to the control's own window, so it passes through the message loop and the
  // key filter as typing does, which SetText would not.
  auto type = [](TWinControl* C, wchar_t Ch) {
    PostMessageW(C->Handle(), WM_CHAR, Ch, 1);
    Pump();
  };
  Wizard->EdtTitle->SetText(UnicodeString(99, L'a'));
  Wizard->EdtTitle->SetSelStart(99);
  type(Wizard->EdtTitle, L'\u00e9');
  EXPECT_EQ(Wizard->EdtTitle->Text().size(), 99u) << "two bytes do not fit";
  type(Wizard->EdtTitle, L'b');
  EXPECT_EQ(Wizard->EdtTitle->Text(), UnicodeString(99, L'a') + L"b");
  type(Wizard->EdtTitle, L'<');
  // The forbidden "<" is dropped before the cut. Were it counted first, its one byte would leave
  // room for only 49 é (1 + 98 = 99) and not for the fifty expected.
  Wizard->EdtTitle->SetText(L"<" + UnicodeString(120, L'\u00e9'));
  EXPECT_EQ(Wizard->EdtTitle->Text(), UnicodeString(50, L'\u00e9')) << "a paste is cut at 100 bytes";
  Wizard->actSettingVideoExecute(nullptr);
  Wizard->EdtName->SetText(L"ab");
  Wizard->EdtName->SetSelStart(2);
  type(Wizard->EdtName, L':');
  EXPECT_EQ(Wizard->EdtName->Text(), L"ab");
  Wizard->EdtName->SetText(L"my:clip");
  EXPECT_EQ(Wizard->EdtName->Text(), L"myclip");
  EXPECT_EQ(Wizard->OutputName, L"myclip.mp4");
}

TEST(UploadSpace, OnlyAReadyFixedLocalDiskWithRoomIsChosen) {
  const std::vector<TDriveRoom> drives = {
      {L"C:\\", DRIVE_FIXED, 10, false},       {L"D:\\", DRIVE_REMOVABLE, 1 << 30, false},
      {L"E:\\", DRIVE_REMOTE, 1 << 30, false}, {L"Z:\\", DRIVE_FIXED, 1 << 30, true},
      {L"F:\\", DRIVE_FIXED, 500, false},      {L"G:\\", DRIVE_FIXED, 1 << 30, false},
  };
  // For 1000 bytes C: has too little, D: is removable, E: is remote, Z: is the host's root and F:
  // has 500, which leaves G:. The second argument names a root to pass over, so giving G: leaves
  // nothing. For 400 bytes F: is enough and comes before G: in the list.
  EXPECT_EQ(ChooseUploadRoot(drives, L"C:\\", 1000), L"G:\\");
  EXPECT_EQ(ChooseUploadRoot(drives, L"G:\\", 1000), L"") << "the host's root is never taken";
  EXPECT_EQ(ChooseUploadRoot(drives, L"C:\\", 400), L"F:\\");
  // This machine's own list never offers the host's root.
  for (const TDriveRoom& d : ListLocalDrives())
    if (d.HostRoot) {
      EXPECT_EQ(ChooseUploadRoot({d}, L"", 0), L"");
    }
}

TEST_F(ExportWindows, NextSavesTheTwentyOutputKeysAndTheMp4IsWhatTheFormatSays) {
  Open(6, true);
  Name(L"wizard mp4");
  // Removes the result of an earlier run, so Next has no replace question to ask.
  DeleteFileW((OutDir() + L"\\wizard mp4.mp4").c_str());
  ASSERT_TRUE(Next()) << ::testing::PrintToString(Notices);
  wchar_t section[4096]{};
  const DWORD n = GetPrivateProfileSectionW(L"Output", section, 4096, IniFile.c_str());
  int keys = 0;
  // The section comes back as "key=value" strings, each ended by a null, with an empty string
  // after the last. Stepping by the length plus one therefore counts the keys, and n keeps the
  // walk inside what was returned.
  for (const wchar_t* p = section; p < section + n && *p; p += wcslen(p) + 1) ++keys;
  EXPECT_EQ(keys, 20);
  EXPECT_EQ(Config.ReadString(L"Output", L"SettingType", L""), L"1");
  EXPECT_EQ(Config.ReadString(L"Output", L"FormatIdIndex", L""), L"5");
  RunProgress(false);
  // Waits for either message, because a failed export sends the cleanup without the done message;
  // waiting for done alone would use up the full 120 seconds. The next check tells the two apart.
  ASSERT_TRUE(PumpUntil([] { return Got(WM_EXPORTDONE) || Got(WM_EXPORTCLEANUP); }, 120000));
  ASSERT_TRUE(Got(WM_EXPORTDONE)) << ::testing::PrintToString(Notices);
  EXPECT_FALSE(Wizard->Visible());
  EXPECT_EQ(Progress->Percent(), 100);
  ShowComplete("");
  Shot(Complete, L"export-complete.png");
  // Static, because the replacement below captures nothing and can still reach a static variable.
  // The real procedure is put back before the result is checked.
  static std::vector<std::wstring> opened;
  opened.clear();
  auto shell = ShellOpenProc;
  ShellOpenProc = [](const UnicodeString& P, const UnicodeString& A) { opened.push_back(P + L" " + A); };
  ClickScreen(CentreOf(Complete->btnBrowseFile));
  ASSERT_TRUE(PumpUntil([&] { return !Complete->Visible(); }));
  ShellOpenProc = shell;
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find(L"/select, " + Progress->OutputFile), std::wstring::npos);
  EXPECT_TRUE(PumpUntil([] { return Got(WM_EXPORTCLEANUP); }));

  const Probe p = ProbeFile(Progress->OutputFile, L"wizard-mp4");
  EXPECT_EQ(Str(p, "ok"), "1") << Str(p, "error");
  EXPECT_EQ(Str(p, "video.codec_name"), "h264");
  EXPECT_EQ(Num(p, "video.width"), 640);
  EXPECT_EQ(Num(p, "video.height"), 360);
  EXPECT_EQ(Str(p, "video.avg_frame_rate"), "25/1");
  EXPECT_EQ(Str(p, "audio.codec_name"), "aac");
  EXPECT_EQ(Num(p, "audio.sample_rate"), 44100);
  EXPECT_EQ(Num(p, "audio.channels"), 2);
  EXPECT_NEAR(Num(p, "format.duration"), 2.0, 0.2);
}

TEST_F(ExportWindows, AnAviExportIsWhatItsFormatSays) {
  Open(3, true);
  Name(L"wizard avi");
  Answers = {IDYES};  // an earlier run's file is replaced
  ASSERT_TRUE(Next()) << ::testing::PrintToString(Notices);
  RunProgress(false);
  ASSERT_TRUE(PumpUntil([] { return Got(WM_EXPORTDONE) || Got(WM_EXPORTCLEANUP); }, 120000));
  ASSERT_TRUE(Got(WM_EXPORTDONE));
  const Probe p = ProbeFile(Progress->OutputFile, L"wizard-avi");
  EXPECT_EQ(Str(p, "ok"), "1") << Str(p, "error");
  EXPECT_NE(Str(p, "format.format_name").find("avi"), std::string::npos);
  EXPECT_EQ(Str(p, "video.codec_name"), "mpeg4");
  EXPECT_EQ(Num(p, "video.width"), 640);
  EXPECT_EQ(Num(p, "video.height"), 480);
  EXPECT_EQ(Str(p, "audio.codec_name"), "mp3");
  EXPECT_NEAR(Num(p, "format.duration"), 2.0, 0.2);
}

TEST_F(ExportWindows, NextRefusesWithTheRightNoticeAndLeavesTheFileAsItWas) {
  Open(6, true);
  const std::wstring file = OutDir() + L"\\taken.mp4";
  std::ofstream(file.c_str(), std::ios::binary) << "keep me";
  struct Case {
    const char* What;
    std::function<void()> Arrange, Undo;
    const wchar_t* Key;  // nullptr: refused without a notice
  };
  // Lives outside the cases, since one lambda opens the handle and another closes it. While it is
  // open it shares reading only, so opening the file for writing fails.
  HANDLE held = INVALID_HANDLE_VALUE;
  const Case cases[] = {
      {"empty name", [&] { Name(L"  "); }, [] {}, nullptr},
      {"file in use",
       [&] {
         Name(L"taken");
         held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
       },
       [&] { CloseHandle(held); }, L"INF_FileUsingInfo"},
      {"no to replace",
       [&] {
         Name(L"taken");
         Answers = {IDNO};
       },
       [] {}, L"INF_Replace_File"},
      {"resolution",
       [&] {
         Name(L"fresh");
         Wizard->cboReso->SetItemIndex(-1);
         Wizard->cboReso->SetText(L"40*40");
       },
       [] {}, L"INF_Reso_Error"},
      {"no room",
       [&] {
         Name(L"fresh");
         FreeSpaceProc = [](const UnicodeString&) { return int64_t(10); };
       },
       [] { FreeSpaceProc = nullptr; }, L"INF_DiskNotEnough"},
  };
  // The cases that replace FreeSpaceProc set it to null in Undo, and the loop then puts this saved
  // value back, so the next case sees the real free space.
  auto freeSpace = FreeSpaceProc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Notices.clear();
    Wizard->actSettingVideoExecute(nullptr);
    c.Arrange();
    EXPECT_FALSE(Next());
    c.Undo();
    if (!FreeSpaceProc) FreeSpaceProc = freeSpace;
    if (c.Key) {
      ASSERT_FALSE(Notices.empty());
      EXPECT_EQ(Notices.back(), c.Key);
      EXPECT_FALSE(GetLangString(c.Key).empty());
    } else {
      EXPECT_TRUE(Notices.empty());
    }
    EXPECT_TRUE(Wizard->btnNext->Enabled());
    EXPECT_TRUE(FileHas(file, "keep me")) << "the check never truncates";
  }
  EXPECT_FALSE(Got(WM_EXPORTSTART));
  // No category on the video-site page.
  Notices.clear();
  Wizard->actSettingYoutubeExecute(nullptr);
  Wizard->cmbCategory->Items()->Clear();
  EXPECT_FALSE(Next());
  EXPECT_EQ(Notices, std::vector<std::wstring>{L"FrmSettings_NotGetCategory"});
  // No drive with room for the upload's file.
  Notices.clear();
  Wizard->OutputFolder = WorkDir;
  FreeSpaceProc = [](const UnicodeString&) { return int64_t(10); };
  // The one drive offered has 2^40 bytes free but is the host's root, so there is room and still
  // nowhere to go.
  ListDrivesProc = [] { return std::vector<TDriveRoom>{{L"Z:\\", DRIVE_FIXED, int64_t(1) << 40, true}}; };
  EXPECT_FALSE(Wizard->EnsureUploadSpace());
  FreeSpaceProc = freeSpace;
  ListDrivesProc = &ListLocalDrives;
  EXPECT_EQ(Notices, std::vector<std::wstring>{L"INF_DiskNotEnough"});
}

TEST(ExportProgress, PercentOfTheBarAndAnEmptyRange) {
  // (5000 - 0) * 100 / 10000 is 50. An empty range (0 to 0) or a reversed one (7 to 3) gives 0
  // instead of a division by a zero or negative span.
  EXPECT_EQ(ProgressPercent(5000, 0, 10000), 50);
  EXPECT_EQ(ProgressPercent(37, 0, 100), 37);
  EXPECT_EQ(ProgressPercent(5, 0, 0), 0);
  EXPECT_EQ(ProgressPercent(5, 7, 3), 0);
  auto* f = Create<TConvertForm>(static_cast<TComponent*>(nullptr));
  // The converter reports in ten-thousandths, so 5000 shows as 50 percent, even on a window that
  // was never shown.
  f->ConverterProgress(nullptr, 5000);
  EXPECT_EQ(f->Percent(), 50);
  Free(f);
}

TEST(ExportComplete, OnlyWebAddressesAreOpened) {
  const struct {
    const char* Url;
    bool Web;
  } cases[] = {{"http://site.example/v/1", true},
               {"HTTPS://site.example/v", true},
               {"file:///c:/x", false},
               {"javascript:alert(1)", false},
               {"http://", false},
               {"c:\\evil.exe", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(Utf8ToString(c.Url)), c.Web) << c.Url;
  static std::vector<std::wstring> opened;
  OpenLinkProc = [](const UnicodeString& U) { opened.push_back(U); };
  // Clicking the link closes the window for both addresses, but the file address must not reach
  // OpenLinkProc, so one entry is expected in the end.
  for (const char* url : {"file:///c:/windows/notepad.exe", "https://site.example/v/9"}) {
    auto* f = Create<TConvertCompleteForm>(static_cast<TComponent*>(nullptr));
    f->SetUploadUrl(url);
    f->Show();
    f->lblUploadURLClick(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !f->Visible(); })) << url;
    Free(f);
  }
  EXPECT_EQ(opened, std::vector<std::wstring>{L"https://site.example/v/9"});
}

TEST_F(ExportWindows, PauseHoldsAndCancelLeavesNoFile) {
  Open(6, true);
  Name(L"cancelled");
  const std::wstring out = OutDir() + L"\\cancelled.mp4";
  DeleteFileW(out.c_str());
  ASSERT_TRUE(Next());
  // Gone before the export starts, so that no hiding holds the loop while it runs.
  ASSERT_TRUE(PumpUntil([&] { return !Wizard->Visible(); }, 10000));
  RunProgress(false);
  // Also stops waiting when the export is already done, so a very fast run fails at the next line
  // with a clear reason.
  ASSERT_TRUE(PumpUntil([&] { return Progress->pbProgress->Position() > 0 || Got(WM_EXPORTDONE); }, 60000));
  ASSERT_FALSE(Got(WM_EXPORTDONE)) << "the export ended before it could be paused";
  SetForegroundWindow(Progress->Handle());
  ClickScreen(CentreOf(Progress->btnPause));
  ASSERT_TRUE(PumpUntil([&] { return Progress->Paused(); }));
  // A condition that is always false just runs the message loop for 300 ms. Progress already under
  // way when the pause took hold can arrive before the position is noted; it must then stand still
  // for 600 ms.
  PumpUntil([] { return false; }, 300);
  const int held = Progress->pbProgress->Position();
  PumpUntil([] { return false; }, 600);
  EXPECT_EQ(Progress->pbProgress->Position(), held);
  EXPECT_FALSE(Got(WM_EXPORTDONE));
  Shot(Progress, L"export-progress.png");
  // No to the question keeps it paused; Yes ends it.
  Answers = {IDNO};
  ClickScreen(CentreOf(Progress->btnClose));
  ASSERT_TRUE(PumpUntil([] { return !Notices.empty(); }));
  EXPECT_EQ(Notices.back(), L"INF_Cancel_Convert");
  EXPECT_TRUE(Progress->Visible());
  EXPECT_TRUE(Progress->Paused());
  Answers = {IDYES};
  ClickScreen(CentreOf(Progress->btnClose));
  ASSERT_TRUE(PumpUntil([&] { return !Progress->Visible(); }));
  EXPECT_TRUE(PumpUntil([] { return Got(WM_EXPORTCLEANUP); }));
  EXPECT_FALSE(Exists(out));
  EXPECT_FALSE(Exists(out + L".part"));
}

TEST_F(ExportWindows, AFailedConversionIsToldAndTheWindowCloses) {
  ASSERT_TRUE(Program.Build(2000)) << "run through convert_env.py";
  Conv = Create<TMediaConverter>();
  TEncodeParams p;
  ClearEncodeParams(p);
  p.ContainerFourCC = FourCCFromText(L"AVI");
  p.Video.FourCC = FourCCFromText(L"MJPG");
  p.Video.Width = 320;
  p.Video.Height = 240;
  p.Video.FrameRate = 25;
  p.Audio.FourCC = FourCCFromText(L"PCM");
  p.Audio.SampleRate = 44100;
  p.Audio.Channels = 2;
  Conv->SetEncodeParams(p);
  // The folder does not exist, so the output cannot be created and the conversion has to fail.
  const std::wstring out = WorkDir + L"\\no such folder\\x.avi";
  Conv->SetOutputFile(out);
  Conv->SetVideoInput(Program.Video().Get());
  Conv->SetAudioInput(Program.Audio().Get());
  Progress = Create<TConvertForm>(static_cast<TComponent*>(nullptr));
  Progress->MainWindow = MainWnd;
  Progress->SetOutputFile(out);
  Progress->SetConverter(Conv);
  Progress->Show();
  ASSERT_TRUE(PumpUntil([] { return Got(WM_EXPORTCLEANUP); }, 60000));
  EXPECT_EQ(Notices, std::vector<std::wstring>{L"ConvertForm_ConvertFailed"});
  EXPECT_FALSE(Progress->Visible());
  EXPECT_FALSE(Got(WM_EXPORTDONE));
  EXPECT_FALSE(Exists(out));
}

HWND CloseTarget = nullptr;
// A timer procedure gets no user data, hence the global CloseTarget. Killing the timer first makes
// it fire once; posting the close lets it arrive through the message loop that runs during the
// sign-in.
void CALLBACK CloseLater(HWND, UINT, UINT_PTR Id, DWORD) noexcept {
  KillTimer(nullptr, Id);
  PostMessageW(CloseTarget, WM_CLOSE, 0, 0);
}

class SiteExport : public ExportWindows {
protected:
  void SetUp() override {
    // The base part runs first, so a skipped test still starts from cleared recorders. The skip
    // returns before the settings are written and leaves Up null, which TearDown copes with.
    ExportWindows::SetUp();
    if (!SitePeer::Available()) GTEST_SKIP() << "run under testing/site/run_with_peer.py";
    const std::string ini =
        "[Site]\r\nLoginHost=127.0.0.1\r\nLoginPort=" + std::to_string(SitePeer::Port("TLS")) +
        "\r\nUploadHost=127.0.0.1\r\nUploadPort=" + std::to_string(SitePeer::Port("TLS")) +
        "\r\nUploadSecure=1\r\nDeveloperKey=" + kKey + "\r\n[Diagnostics]\r\nAssertMessageBox=0\r\n";
    WriteText(ExeFolder() + L"Upvane.ini", ini);
    Up = Create<TUpvaneerEx>();
  }
  void OpenSite(const std::string& Faults) {
    ASSERT_TRUE(SitePeer::Reset(PeerConfig(Faults)));
    Open(8, true);
    Wizard->SetUploader(Up);
    // The categories arrive while messages are pumped, and Next refuses without one, so the fields
    // are filled in after the list has entries.
    ASSERT_TRUE(PumpUntil([&] { return Wizard->cmbCategory->Items()->Count() > 0; }, 30000))
        << "the categories come from the local peer";
    Wizard->cmbAccount->SetText(kUser);
    Wizard->edtPassword->SetText(kPassword);
    Wizard->EdtTitle->SetText(L"Holiday");
  }
};

TEST_F(SiteExport, AStalledSignInEndsWithAMessage) {
  OpenSite("[{\"op\": \"login\", \"action\": \"stall\", \"seconds\": 20}]");
  Wizard->LoginTimeoutMs = 1500;
  const DWORD start = GetTickCount();
  EXPECT_FALSE(Next());
  // The peer stalls for 20 seconds and the wizard waits 1.5, so ending within 10 shows that the
  // time limit, not the peer's answer, ended the wait.
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_EQ(Notices, std::vector<std::wstring>{L"FrmSettings_LogInFailed"});
  EXPECT_FALSE(Wizard->SigningIn());
  EXPECT_FALSE(Wizard->lblLogIn->Visible());
  EXPECT_FALSE(Up->Busy());
  // Closing the window during a sign-in ends the wait at once, without a message; the
  // window stays until the sign-in has ended.
  Notices.clear();
  ASSERT_TRUE(SitePeer::Reset(PeerConfig("[{\"op\": \"login\", \"action\": \"stall\", \"seconds\": 20}]")));
  Wizard->LoginTimeoutMs = 60000;
  CloseTarget = Wizard->Handle();
  // Next does not return while it waits for the sign-in, so the close has to come from a timer,
  // half a second in. The 60 second limit cannot be what ends this wait within 10 seconds.
  const UINT_PTR timer = SetTimer(nullptr, 0, 500, &CloseLater);
  const DWORD again = GetTickCount();
  EXPECT_FALSE(Next());
  // Covers a Next that returned before the timer fired; otherwise a late close would reach the
  // window during the checks below.
  KillTimer(nullptr, timer);
  EXPECT_LT(GetTickCount() - again, 10000u);
  EXPECT_EQ(Notices, std::vector<std::wstring>{});
  EXPECT_TRUE(Wizard->Visible());
  EXPECT_FALSE(Up->Busy());
  Wizard->Close();
  EXPECT_FALSE(Wizard->Visible());
  EXPECT_TRUE(PumpUntil([] { return Got(WM_EXPORTCLEANUP); }));
}

TEST_F(SiteExport, AWrongPasswordIsRefused) {
  OpenSite("[]");
  Wizard->edtPassword->SetText(L"wrong");
  EXPECT_FALSE(Next());
  EXPECT_EQ(Notices, std::vector<std::wstring>{L"FrmSettings_LogInFailed"});
}

TEST_F(SiteExport, AnUploadEndsInTheSitesLink) {
  OpenSite("[]");
  ASSERT_TRUE(Next()) << ::testing::PrintToString(Notices);
  EXPECT_EQ(Wizard->OutputName, L"Temp.mp4");
  RunProgress(true);
  EXPECT_FALSE(Progress->cbShutdown->Visible());
  ASSERT_TRUE(PumpUntil([] { return Got(WM_EXPORTDONE) || Got(WM_EXPORTCLEANUP); }, 180000));
  ASSERT_TRUE(Got(WM_EXPORTDONE)) << ::testing::PrintToString(Notices);
  EXPECT_TRUE(Progress->Uploading == false);
  // The upload task must have ended before its address is read. The rfind from position 0 then
  // tests that the address starts with "http".
  Up->WaitForTask();
  const std::string url = Up->GetVideoUrl();
  EXPECT_EQ(url.rfind("http", 0), 0u) << url;
  ShowComplete(url);
  EXPECT_TRUE(Complete->lblUploadURL->Visible());
  EXPECT_FALSE(Complete->btnBrowseFile->Visible());
  Shot(Complete, L"export-complete-upload.png");
}

class ExportEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ExportNoticeProc = &RecordNotice;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // The process id keeps test programs that run at the same time out of each other's folder and
    // settings.
    WorkDir = UnicodeString(tmp) + L"rw-exportwin-" + IntToStr(int(GetCurrentProcessId()));
    WideForceDirectories(WorkDir);
    DataDir = WorkDir + L"\\";
    IniFile = WorkDir + L"\\test.ini";
    std::string ini = "[Product]\r\nProductName=RwExportTest\r\nDefLanguage=ENU\r\n";
    if (const char* port = std::getenv("RW_HTTP_PORT"))
      ini += std::string("[Http]\r\nCategoryUrl=http://127.0.0.1:") + port + "/categories\r\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // TConfig::Init reads it.
    std::ofstream(IniFile.c_str(), std::ios::binary) << ini;
    Config = TConfig::Init(IniFile, L"");
    LoadLanguages(WideAppFilePath(L"Languages\\*.dat"));
    SelectLanguage(L"ENU");
    WNDCLASSW wc{};
    wc.lpfnWndProc = &MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RwExportTestMain";
    RegisterClassW(&wc);
    MainWnd = CreateWindowW(L"RwExportTestMain", L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
  }
  void TearDown() override {
    DestroyWindow(MainWnd);
    DeleteFileW((ExeFolder() + L"Upvane.ini").c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
#ifndef RW_NO_MEDIA_ENGINE
  // The engine's plugins are set up before any test creates a converter.
  FCInitPlugins();
#endif
  ::testing::AddGlobalTestEnvironment(new ExportEnvironment);
  TSkinTestSetup setup;
  setup.ExtraSkinFiles = {L"ProfileIcons.xml", L"FormatImage.xml"};
  // Runs before the skin setup is taken down. The category list may already be gone, so it is
  // checked, and it is set to null after being freed.
  setup.BeforeTearDown = [] {
    if (CategoryList) Free(CategoryList);
    CategoryList = nullptr;
    FreeLanguageMgr();
    Config.Done();
  };
  return RunSkinTests(argc, argv, setup);
}

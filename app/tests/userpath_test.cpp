// The whole path of a user through the real program, driven only as a user drives it: a
// clip dropped on the main window from outside, put on the timeline from the library's
// pop-up menu, exported to MP4 through the export windows, the file judged by ffprobe, the
// project saved, the program closed and started again, and the project reopened from the
// recent list. Each step saves a screenshot to build/artifacts/userpath-N-*.png. The steps
// run in order on one program; a step after a failed one is skipped.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rw_fixture_env.h"
#include "rw_user.h"

using namespace rwuser;

namespace {

const wchar_t* const MainClass = L"TMainForm";
// A product name of the run's own, named after its folder: the program keeps its data under
// Documents, which Wine links to the home folder that every prefix on the machine shares.
const std::wstring Product = [] {
  const std::wstring dir = Env(L"RW_USER_DIR");
  return L"RwUserPath-" + dir.substr(dir.find_last_of(L'/') + 1);
}();
const wchar_t* const MenuClass = L"#32768";
const wchar_t* const DialogClass = L"#32770";

std::wstring Folder(const std::wstring& Path) { return Path.substr(0, Path.find_last_of(L"\\/")); }
using rwtest::Exists;

void WriteBytes(const std::wstring& Path, const std::string& Bytes) {
  ASSERT_TRUE(rwtest::WriteAll(Path, Bytes));
}

std::wstring BinDir() {
  wchar_t me[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, me, MAX_PATH);
  return Folder(me);
}

std::wstring Widen(const std::string& Text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), int(Text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), int(Text.size()), out.data(), n);
  return out;
}

// The clip lines of a saved project: what the timeline holds.
std::vector<std::string> ClipLines(const std::string& Project) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(Project))
    if (line.rfind("clip", 0) == 0) out.push_back(line);
  return out;
}

class UserPath : public ::testing::Test {
protected:
  // What the steps share: one program, one folder, the first failure.
  struct TState {
    PROCESS_INFORMATION Program{};
    HWND Main = nullptr;
    HWND Library = nullptr;  // the library view of the first start
    std::wstring Dir, Clip, Ini, KeptIni, Project, Output;
    std::string MainForm, ExportForm, DoneForm;
    std::string Failed;  // the step that failed first: later steps are skipped
    bool OnTimeline = false;
    std::vector<std::string> SavedClips;
  };
  static TState& S() {
    static TState s;
    return s;
  }

  static void SetUpTestSuite() {
    TState& s = S();
    if (Env(L"RW_USER_DIR").empty()) return;  // not under the host side: SetUp says so
    s.Dir = WinPath(Env(L"RW_USER_DIR"));
    s.Clip = s.Dir + L"\\clip.avi";
    const std::wstring src = WinPath(Env(L"RW_SOURCE_DIR"));
    s.MainForm = ReadFile(src + L"\\resources\\forms\\TMainForm.frm");
    s.ExportForm = ReadFile(src + L"\\resources\\forms\\TConvertPresetForm.frm");
    s.DoneForm = ReadFile(src + L"\\resources\\forms\\TConvertCompleteForm.frm");
    // The program keeps its settings (recent list, output folder) beside itself: the
    // user's file comes back afterwards.
    // The kept copy stays beside it until the end: a run that was killed is mended by the next.
    s.Ini = BinDir() + L"\\Reelwright.ini";
    s.KeptIni = s.Ini + L".kept";
    if (Exists(s.KeptIni)) CopyFileW(s.KeptIni.c_str(), s.Ini.c_str(), FALSE);
    CopyFileW(s.Ini.c_str(), s.KeptIni.c_str(), FALSE);
    // A product name of its own gives the program a data folder of its own (library cache,
    // thumbnails) that starts empty.
    std::string ini = ReadFile(s.KeptIni);
    size_t at = ini.find("ProductName=");
    ASSERT_NE(at, std::string::npos) << "Reelwright.ini names no product";
    ini.replace(at, ini.find_first_of("\r\n", at) - at, "ProductName=" + Utf8(Product));
    WriteBytes(s.Ini, ini);
    RemoveDataFolder();
    CreateDirectoryW((WinPath(Env(L"RW_BUILD_DIR")) + L"\\artifacts").c_str(), nullptr);
  }

  static void TearDownTestSuite() {
    TState& s = S();
    EndProgram(5000);
    if (s.Dir.empty()) return;
    if (Exists(s.KeptIni) && CopyFileW(s.KeptIni.c_str(), s.Ini.c_str(), FALSE))
      DeleteFileW(s.KeptIni.c_str());
    RemoveDataFolder();
  }

  void SetUp() override {
    ASSERT_FALSE(S().Dir.empty()) << "no host side: run under testing/desktop/user_env.py (as ctest does)";
    if (!S().Failed.empty()) GTEST_SKIP() << "an earlier step failed: " << S().Failed;
  }
  // The export's failure leaves the project steps to run.
  void TearDown() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (HasFailure()) {
      Shot(("failed-" + name.substr(0, 5)).c_str());
      // A menu left open would take the next step's keys.
      for (int i = 0; i < 3 && FindTop(Pid(), MenuClass); ++i) Key(VK_ESCAPE);
    }
    if (HasFailure() && S().Failed.empty() && name.rfind("Step3", 0) != 0) S().Failed = name;
  }

  static DWORD Pid() { return S().Program.dwProcessId; }

  static void RemoveDataFolder() {
    wchar_t docs[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, docs))) return;
    std::wstring from = std::wstring(docs) + L"\\" + Product + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationW(&op);
  }

  // The screen once what just changed is drawn.
  static void Shot(const char* Name) {
    WaitStill(Screen(), 300);
    std::wstring file = WinPath(Env(L"RW_BUILD_DIR")) + L"\\artifacts\\userpath-" + Widen(Name) + L".png";
    EXPECT_TRUE(SaveScreen(file)) << Name;
  }

  // Starts the program as a double click would and waits for its main window.
  static void StartProgram() {
    TState& s = S();
    std::wstring exe = BinDir() + L"\\Reelwright.exe";
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, BinDir().c_str(),
                               &si, &s.Program))
        << "Reelwright.exe did not start";
    CloseHandle(s.Program.hThread);
    s.Main = WaitTop(Pid(), MainClass, Product + L" - ", 90000);
    ASSERT_NE(s.Main, nullptr) << "the main window did not appear";
    // The splash goes once the main window shows; the program then owns the front.
    ASSERT_TRUE(WaitUntil([] { return TopWindows(Pid()).size() == 1; }, 20000)) << "the splash stays";
    ASSERT_TRUE(Activate(s.Main)) << "the main window does not come to the front";
  }

  static bool Ended(int Ms) {
    HANDLE h = S().Program.hProcess;
    return !h || WaitForSingleObject(h, DWORD(Ms)) == WAIT_OBJECT_0;
  }

  // Ends the program however a step ended (the test must not leave it running).
  static void EndProgram(int Ms) {
    TState& s = S();
    if (!s.Program.hProcess) return;
    if (!Ended(0)) {
      for (HWND w : TopWindows(Pid())) PostMessageW(w, WM_CLOSE, 0, 0);
      if (!Ended(Ms)) TerminateProcess(s.Program.hProcess, 1);
    }
    CloseHandle(s.Program.hProcess);
    s.Program = {};
    s.Main = nullptr;
  }

  // A pop-up menu of the program, once it is open.
  static HWND WaitMenu(int Ms = 5000) { return WaitTop(Pid(), MenuClass, L"", Ms); }

  // Opens the main menu's top item TopName (File, Edit, Export ...): a click on its caption
  // in the menu bar, the captions' order being the menu's.
  static HWND OpenMainMenu(const std::string& TopName) {
    HWND bar = FindChild(S().Main, L"TQzToolBar");
    if (!bar) return nullptr;
    std::vector<RECT> captions;
    size_t place = size_t(MenuPlace(S().MainForm, TopName));
    // The bar is drawn once the window has settled after its start (before that it is
    // one light area).
    auto drawn = [&] {
      captions = LightRuns(RectOf(bar));
      for (const RECT& c : captions)
        if (c.right - c.left > 150) return false;
      return captions.size() > place;
    };
    if (!WaitUntil(drawn, 15000)) return nullptr;
    const RECT& r = captions[place];
    // A window still busy starting up may miss the first click: a user clicks again.
    for (int tries = 0; tries < 3; ++tries) {
      WaitForInputIdle(S().Program.hProcess, 10000);
      Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      if (HWND menu = WaitMenu(3000)) return menu;
    }
    return nullptr;
  }

  // Picks item Name of the open menu with the keyboard.
  static void PickItem(const std::string& Form, const std::string& Name) {
    Key(VK_DOWN, MenuPlace(Form, Name) + 1);
    Key(VK_RETURN);
  }

  // The file dialog: the name typed into its name box, then Enter.
  static void AnswerFileDialog(const std::wstring& FileName) {
    HWND dialog = WaitTop(Pid(), DialogClass, L"", 15000);
    ASSERT_NE(dialog, nullptr) << "no file dialog";
    HWND edit = nullptr;
    for (HWND e : Children(dialog, L"Edit"))
      if (GetDlgCtrlID(e) == 0x480 || GetDlgCtrlID(GetParent(e)) == 0x47c) edit = e;
    if (!edit) edit = FindChild(dialog, L"Edit");
    ASSERT_NE(edit, nullptr) << "the file dialog has no name box";
    Click(Center(edit));
    Key(VK_HOME);
    Chord({VK_SHIFT, VK_END});
    Type(FileName);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 15000)) << "the file dialog stays open";
  }

  static std::wstring MainTitle() { return TextOf(S().Main); }
  // The title shows the project's path, its middle left out when long.
  static bool TitleNames(const std::wstring& FileName) {
    std::wstring title = MainTitle(), tail = FileName.substr(FileName.size() > 15 ? FileName.size() - 15 : 0);
    return title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0;
  }

  // The project saved under FileName (Save for an untitled project, Save As otherwise).
  static void SaveAs(const std::wstring& FileName, bool Untitled) {
    ASSERT_TRUE(Activate(S().Main));
    if (Untitled) {
      Chord({VK_CONTROL, 'S'});
    } else {
      ASSERT_NE(OpenMainMenu("miFile"), nullptr) << "the File menu does not open";
      PickItem(S().MainForm, "miSaveAsProj");
    }
    AnswerFileDialog(FileName);
    ASSERT_TRUE(WaitUntil([&] { return Exists(FileName); }, 20000)) << "no project file written";
    ASSERT_TRUE(WaitUntil([&] { return TitleNames(FileName); }, 10000))
        << "the title does not name the project: " << Utf8(MainTitle());
  }
};

TEST_F(UserPath, Step1_AClipDroppedFromOutsideIsImported) {
  ASSERT_TRUE(Exists(S().Clip)) << "no clip from the host side (run under testing/desktop/user_env.py)";
  StartProgram();
  if (HasFatalFailure()) return;
  HWND add = FindChild(S().Main, L"TQzButton", L"Add media");
  ASSERT_NE(add, nullptr) << "no \"Add media\" button: the library is not shown";
  HWND library = S().Library = FindChild(GetParent(add), L"TQzImageView");
  ASSERT_NE(library, nullptr) << "no library view beside \"Add media\"";
  // The getting-started picture covers the empty library and goes with the first item.
  HWND gettingStart = FindChild(GetParent(add), L"TQzPanel");
  ASSERT_NE(gettingStart, nullptr) << "the empty library shows no getting-started picture";
  std::string answer = DropFiles({S().Clip}, Center(library));
  ASSERT_EQ(answer, "ok") << "the drop";
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(gettingStart); }, 30000))
      << "the clip did not show in the library";
  ASSERT_TRUE(WaitUntil([] { return TopWindows(Pid()).size() == 1; }, 30000))
      << "the please-wait window stays";
  Shot("1-import");
}

TEST_F(UserPath, Step2_TheClipGoesOnTheTimelineFromThePopUpMenu) {
  if (MenuPlace(S().MainForm, "miMediaAddToTimeLine") < 0)
    GTEST_SKIP()
        << "the library's pop-up menu has no \"Add to timeline\" (miMediaAddToTimeLine) on this branch";
  HWND timeline = FindChild(S().Main, L"TQzTimeLineControl");
  if (!timeline)
    GTEST_SKIP() << "the main window has no timeline control (TQzTimeLineControl) on this branch";
  HWND library = S().Library;
  ASSERT_TRUE(Activate(S().Main));
  const std::vector<uint32_t> before = Pixels(RectOf(timeline));
  // The first item sits at the library's top left.
  RECT r = RectOf(library);
  POINT item{r.left + 50, r.top + 45};
  Click(item);
  Click(item, true);
  ASSERT_NE(WaitMenu(), nullptr) << "no pop-up menu on the library item";
  PickItem(S().MainForm, "miMediaAddToTimeLine");
  ASSERT_TRUE(WaitUntil([] { return !FindTop(Pid(), MenuClass); }, 5000)) << "the pop-up menu stays";
  // The timeline changes (at its first zoom a short clip is a few pixels wide: the clip
  // itself is checked in the saved project).
  ASSERT_TRUE(WaitUntil([&] { return Pixels(RectOf(timeline)) != before; }, 10000))
      << "the timeline shows nothing new";
  S().OnTimeline = true;
  Shot("2-timeline");
}

TEST_F(UserPath, Step3_TheTimelineIsExportedToMp4) {
  if (!S().OnTimeline) GTEST_SKIP() << "nothing on the timeline to export (step 2 skipped)";
  TState& s = S();
  ASSERT_TRUE(Activate(s.Main));
  ASSERT_NE(OpenMainMenu("miExport"), nullptr) << "the Export menu does not open";
  PickItem(s.MainForm, "miOtherVideoFormat");
  HWND wizard = WaitTop(Pid(), L"TConvertPresetForm", L"", 20000);
  const std::string handOver = ReadFile(WinPath(Env(L"RW_SOURCE_DIR")) + L"\\app\\MainFrmExport.cpp");
  if (!wizard && handOver.find("TConvertPresetForm") == std::string::npos) {
    Key(VK_ESCAPE);
    GTEST_SKIP() << "the main window opens no export wizard on this branch (app/MainFrmExport.cpp does not "
                    "create TConvertPresetForm yet)";
  }
  ASSERT_NE(wizard, nullptr) << "Export > Other Video Format opens no export wizard";
  // The name, then the folder through the browse button; the format page starts on MP4.
  HWND name = nullptr;
  for (HWND e : Children(wizard, L"TQzEdit"))
    if (!(GetWindowLongW(e, GWL_STYLE) & ES_READONLY)) name = name ? name : e;
  ASSERT_NE(name, nullptr) << "the wizard has no name box";
  Click(Center(name));
  Key(VK_HOME);
  Chord({VK_SHIFT, VK_END});
  Type(L"userpath-movie");
  HWND folder = FindChild(wizard, L"TQzButtonEdit");
  ASSERT_NE(folder, nullptr) << "the wizard has no output folder box";
  RECT fr = RectOf(folder);
  Click({fr.right - 8, (fr.top + fr.bottom) / 2});
  HWND browse = WaitTop(Pid(), DialogClass, L"", 15000);
  ASSERT_NE(browse, nullptr) << "the browse button opens no folder dialog";
  HWND path = FindChild(browse, L"Edit");
  ASSERT_NE(path, nullptr) << "the folder dialog has no edit box";
  Click(Center(path));
  Key(VK_HOME);
  Chord({VK_SHIFT, VK_END});
  Type(s.Dir);
  Shot("3-folder");
  Key(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(browse); }, 10000)) << "the folder dialog stays open";
  // The export goes where the output box says (Wine's folder dialog answers the folder
  // selected in its tree, not a typed one).
  HWND box = FindChild(folder, L"");
  std::wstring where = TextOf(box ? box : folder);
  ASSERT_FALSE(where.empty()) << "the output box is empty";
  if (where.back() == L'\\') where.pop_back();
  Shot("3-wizard");
  s.Output = where + L"\\userpath-movie.mp4";
  DeleteFileW(s.Output.c_str());
  // Next: where the form puts it across, at the bottom of the window (which fits its page).
  RECT next = FormRect(s.ExportForm, "btnNext"), client{};
  GetClientRect(wizard, &client);
  POINT at{(next.left + next.right) / 2, client.bottom - 12 - (next.bottom - next.top) / 2};
  ClientToScreen(wizard, &at);
  Click(at);
  HWND progress = WaitTop(Pid(), L"TConvertForm", L"", 20000);
  ASSERT_NE(progress, nullptr) << "Next opens no progress window";
  Shot("4-progress");
  HWND done = WaitTop(Pid(), L"TConvertCompleteForm", L"", 120000);
  ASSERT_NE(done, nullptr) << "the export does not complete";
  Shot("5-complete");
  Click(FormPoint(done, s.DoneForm, "btnDone"));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(done); }, 10000)) << "Done leaves the completion window open";
  ASSERT_TRUE(Exists(s.Output)) << "no " << Utf8(s.Output);

  std::string p = Probe(s.Output);
  EXPECT_EQ(Value(p, "ok"), "1") << p;
  EXPECT_NE(Value(p, "format.format_name").find("mp4"), std::string::npos) << p;
  EXPECT_EQ(Value(p, "video.codec_name"), "h264") << p;
  EXPECT_FALSE(Value(p, "audio.codec_name").empty()) << "no sound\n" << p;
  // The picture has the MP4 format's size (the shipped format list).
  const std::string formats = ReadFile(BinDir() + L"\\format.dat");
  const size_t mp4 = formats.find("FourCC=\"MP4\"");
  ASSERT_NE(mp4, std::string::npos) << "format.dat has no MP4";
  auto field = [&](const std::string& Tag) {
    size_t at = formats.find("<" + Tag + ">", mp4) + Tag.size() + 2;
    return formats.substr(at, formats.find('<', at) - at);
  };
  EXPECT_EQ(Value(p, "video.width"), field("Width")) << p;
  EXPECT_EQ(Value(p, "video.height"), field("Height")) << p;
  EXPECT_GT(atol(Value(p, "format.size").c_str()), 10000) << p;
  EXPECT_EQ(Value(p, "video.avg_frame_rate"), "25/1") << p;
  EXPECT_NEAR(atof(Value(p, "format.duration").c_str()), 3.0, 0.2) << p;
  EXPECT_EQ(Value(p, "decode_errors"), "") << p;
}

TEST_F(UserPath, Step4_TheProjectIsSavedAndReopenedFromTheRecentList) {
  TState& s = S();
  s.Project = s.Dir + L"\\userpath.rwsp";
  SaveAs(s.Project, true);
  if (HasFatalFailure()) return;
  s.SavedClips = ClipLines(ReadFile(s.Project));
  if (s.OnTimeline) {
    ASSERT_FALSE(s.SavedClips.empty()) << "the saved project holds no clip:\n" << ReadFile(s.Project);
    EXPECT_NE(ReadFile(s.Project).find("clip.avi"), std::string::npos) << ReadFile(s.Project);
  }
  Shot("6-saved");

  Chord({VK_CONTROL, 'Q'});
  ASSERT_TRUE(Ended(30000)) << (TopWindows(Pid()).empty()
                                    ? "Ctrl+Q closed the windows, but the program does not end"
                                    : "Ctrl+Q does not end the program");
  EndProgram(0);
  StartProgram();
  if (HasFatalFailure()) return;
  ASSERT_NE(OpenMainMenu("miFile"), nullptr) << "the File menu does not open";
  Key(VK_DOWN, MenuPlace(s.MainForm, "miOpenRecentProj") + 1);
  Key(VK_RIGHT);  // the recent list opens on its newest entry
  Key(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return TitleNames(s.Project); }, 30000))
      << "the recent project does not open: " << Utf8(MainTitle());
  ASSERT_TRUE(WaitUntil([] { return TopWindows(Pid()).size() == 1; }, 30000))
      << "the please-wait window stays";
  Shot("7-reopened");
  // What the timeline holds now, written out again, is what was saved.
  const std::wstring again = s.Dir + L"\\userpath-again.rwsp";
  SaveAs(again, false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(ClipLines(ReadFile(again)), s.SavedClips);
  Chord({VK_CONTROL, 'Q'});
  EXPECT_TRUE(Ended(30000)) << "Ctrl+Q does not end the program";
  if (!s.OnTimeline)
    GTEST_SKIP()
        << "saved, closed, started and reopened, but with nothing on the timeline (step 2 skipped) the "
           "timelines compared are empty";
}

}  // namespace

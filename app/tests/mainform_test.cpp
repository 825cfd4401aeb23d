// The main window's projects over the real editing engine: the title, the extension, the
// modified check and the save question, save and reload (with and without a byte-order
// mark), a failed save, the recent list, a failed load and a load with missing media.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <functional>

#include "CommonFun.h"
#include "EditingMedia.h"
#include "ErrorInfo.h"
#include "Langs.h"
#include "MainFrm.h"
#include "MediaResourceModule.h"
#include "ProjectDialog.h"
#include "ProjectFile.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "QzImageView.h"
#include "QzMemo.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzSkinEngine.h"
#include "Reelwright.h"
#include "SaveProjectDialog.h"
#include "SysConfigs.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "forms.h"
#include "mainform_support.h"
#include "menus.h"
#include "modal_support.h"
#include "program_env.h"
#include "rw_png.h"
#include "ve_entry.h"

namespace {

// These tests drive a real TMainForm through its own members and menu handlers, then check both
// the form's state and the bytes on disk. The fixture's SaveAs and Answer stand in for the user's
// replies and have to be set before the call that asks, while SaveDialogs and Asked record what
// was asked. Forms that run their own modal loop are handled through ShowModalAnd, whose timer
// acts on them before the call under test returns. Tests that need sample media or the editing
// engine skip themselves when it is absent.
TEST(MainFormNames, TheTitleShortensLongPathsAndTheExtensionIsAddedOnce) {
  auto* f = Create<TMainForm>(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(f->Caption(), L"Reelwright - Untitled.rwsp");
  // The length is 3 + 50 + 7 = 60 characters. The caption keeps the first 30, three dots and the
  // last 17 (from index 43), which makes 50 again.
  UnicodeString sixty = L"C:\\" + UnicodeString(50, L'x') + L"\\a.rwsp";
  ASSERT_EQ(sixty.size(), 60u);
  f->SetProjectFile(sixty);
  EXPECT_EQ(f->Caption(), L"Reelwright - " + sixty.substr(0, 30) + L"..." + sixty.substr(43));
  // 45 + 5 = 50 characters, the longest path here that is shown whole, so the limit itself is not
  // shortened.
  UnicodeString fifty = UnicodeString(45, L'a') + L".rwsp";
  f->SetProjectFile(fifty);
  EXPECT_EQ(f->Caption(), L"Reelwright - " + fifty);
  // The extension test ignores case, so .RWSP stays as typed. Another extension is kept and .rwsp
  // is put after it, and a dot in a folder name does not count as an extension.
  struct {
    const wchar_t* In;
    const wchar_t* Out;
  } cases[] = {{L"C:\\m\\movie", L"C:\\m\\movie.rwsp"},
               {L"C:\\m\\movie.RWSP", L"C:\\m\\movie.RWSP"},
               {L"C:\\m\\movie.txt", L"C:\\m\\movie.txt.rwsp"},
               {L"C:\\m.d\\movie", L"C:\\m.d\\movie.rwsp"}};
  for (auto& c : cases) EXPECT_EQ(TMainForm::EnsureProjectExt(c.In), c.Out) << c.In;
  Free(f);
}

// SetUp blanks the stored entries, so the list starts empty. Six additions leave 6, 5, 4, 3, 2,
// newest first.
TEST_F(MainFormTest, TheSixthRecentProjectDropsTheOldestAndTheListSurvivesAClose) {
  for (int i = 1; i <= 6; ++i) Form->AddRecentProject(L"C:\\p\\" + IntToStr(i) + L".rwsp");
  ASSERT_EQ(Form->RecentList->Count(), 5);
  EXPECT_EQ(Form->RecentList->Strings(0), L"C:\\p\\6.rwsp");
  EXPECT_EQ(Form->RecentList->Strings(4), L"C:\\p\\2.rwsp");
  // The same path in other case counts as a duplicate: it moves to the front with the new
  // spelling, giving 4, 6, 5, 3, 2, and the count stays 5.
  Form->AddRecentProject(L"c:\\P\\4.RWSP");
  EXPECT_EQ(Form->RecentList->Count(), 5);
  EXPECT_EQ(Form->RecentList->Strings(0), L"c:\\P\\4.RWSP");
  EXPECT_EQ(Form->miOpenRecentProj0->Hint(), L"c:\\P\\4.RWSP");
  EXPECT_TRUE(Form->miOpenRecentProj4->Visible());
  EXPECT_TRUE(Form->QuerySaveProject());  // an empty untitled project asks nothing
  // The second form is created while the first still exists, so the list must already be stored by
  // now and not only when a form is destroyed.
  auto* again = Create<TMainForm>(static_cast<TComponent*>(nullptr));
  ASSERT_EQ(again->RecentList->Count(), 5);
  EXPECT_EQ(again->RecentList->Strings(0), L"c:\\P\\4.RWSP");
  EXPECT_EQ(again->RecentList->Strings(1), L"C:\\p\\6.rwsp");
  // A recent project that is gone: its item hides and the entry leaves the list.
  Answer = IDOK;
  // The copied handler still records into this fixture. Without it the second form would not use
  // the recorded answer.
  again->Ask = Form->Ask;
  again->actRecentProjectExecute(again->miOpenRecentProj0);
  EXPECT_FALSE(again->miOpenRecentProj0->Visible());
  EXPECT_EQ(again->RecentList->Count(), 4);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], GetLangString(L"Project_File_Not_Exist"));
  // TearDown frees only Form, so the second form is freed here.
  Free(again);
}

TEST_F(MainFormTest, SaveModifyTheQuestionAndReload) {
  if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  TScratch dir;
  EXPECT_FALSE(Form->IsProjectModified());
  AddClip(MediaFile(L"clip4s.avi"), 0);
  EXPECT_TRUE(Form->IsProjectModified());
  // Yes in the question, then a cancelled save dialog: nothing is replaced.
  EXPECT_FALSE(ShowModalAnd<TSaveProDialog>([](TSaveProDialog* d) { ClickControl(d->btnOk); },
                                            [&] { return Form->QuerySaveProject(); }));
  // SaveAs is still empty, so the save dialog hook counts the call and answers false. That cancel
  // has to travel up and make QuerySaveProject answer false too.
  EXPECT_EQ(SaveDialogs, 1);
  // The name has no extension on purpose: the file, the title and the recent entry must all carry
  // the added .rwsp.
  SaveAs = (dir / L"movie").c_str();
  ASSERT_TRUE(Form->SaveProjectToFile());
  std::wstring file = dir / L"movie.rwsp";
  EXPECT_EQ(Form->ProjectFile, file.c_str());
  EXPECT_EQ(Form->Caption(), L"Reelwright - " + UnicodeString(file.c_str()));
  EXPECT_EQ(Form->RecentList->Strings(0), file.c_str());
  // The saved file starts with the three bytes of the UTF-8 byte-order mark, which the last loop
  // relies on when it cuts them off.
  EXPECT_EQ(ReadBytes(file).substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_FALSE(Form->IsProjectModified());
  // This second clip is never saved, so the reloads below must bring back one clip and not two.
  AddClip(MediaFile(L"clip1s.avi"), 5000);
  EXPECT_TRUE(Form->IsProjectModified());
  // New asks first; No leaves the file alone and empties the timeline.
  ShowModalAnd<TSaveProDialog>(
      [](TSaveProDialog* d) {
        EXPECT_EQ(d->lblhint->Caption(), GetLangString(L"Save_Project_Change"));
        ClickControl(d->btnNo);
      },
      [&] {
        Form->miNewProjClick(Form->miNewProj);
        return 0;
      });
  EXPECT_EQ(Form->ProjectFile, UntitledProject);
  EXPECT_EQ(VideoClips(), 0);
  EXPECT_FALSE(Form->IsProjectModified());
  // Reopened from the recent list it is as saved: one clip, not modified; so without the mark.
  for (bool withMark : {true, false}) {
    // Cutting the first three bytes changes the file for good, so the pass with the mark has to
    // run first.
    if (!withMark) WriteBytes(file, ReadBytes(file).substr(3));
    Form->actRecentProjectExecute(Form->miOpenRecentProj0);
    EXPECT_EQ(Form->ProjectFile, file.c_str()) << withMark;
    EXPECT_EQ(VideoClips(), 1) << withMark;
    EXPECT_FALSE(Form->IsProjectModified()) << withMark;
    EXPECT_FALSE(Form->ProjectLoading());
    // Emptying the project between passes makes sure the one clip counted next comes from the load
    // and is not left over.
    Form->NewProject();
  }
}

TEST_F(MainFormTest, AFailedSaveAnswersFalseKeepsTheOldFileAndSaysSo) {
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  TScratch dir;
  std::wstring file = dir / L"kept.rwsp";
  WriteBytes(file, "old project\r\n");
  // The project gets its file name first, so that the save goes straight to this file. SaveAs is
  // empty, so a save that asked for a name would be cancelled instead of failing on the write.
  Form->SetProjectFile(file.c_str());
  // The file is held open by another program, so it cannot be replaced.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Form->SaveProjectToFile());
  // The handle must be closed before ReadBytes, which would be refused as well.
  CloseHandle(h);
  EXPECT_EQ(ReadBytes(file), "old project\r\n");
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_NE(Asked[0].find(file.c_str()), UnicodeString::npos);
  EXPECT_EQ(dir.List().size(), 1u);  // no temporary file left
}

TEST_F(MainFormTest, TheOverwriteQuestionIsAboutTheFileReallyWritten) {
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  TScratch dir;
  WriteBytes(dir / L"movie.txt", "notes");
  // The typed name exists, but the extension is added before the check for an existing file, so
  // the name that counts is movie.txt.rwsp.
  SaveAs = (dir / L"movie.txt").c_str();
  // movie.txt.rwsp does not exist: no question, and movie.txt is not touched.
  ASSERT_TRUE(Form->SaveProjectToFile());
  EXPECT_TRUE(Asked.empty());
  EXPECT_EQ(ReadBytes(dir / L"movie.txt"), "notes");
  EXPECT_EQ(Form->ProjectFile, (dir / L"movie.txt.rwsp").c_str());
  // Save as onto it again: asked about movie.txt.rwsp; No keeps it as it was.
  std::string saved = ReadBytes(dir / L"movie.txt.rwsp");
  // The marker text makes an unwanted overwrite visible, since a second save of the same project
  // could write the same bytes again.
  WriteBytes(dir / L"movie.txt.rwsp", "other");
  Answer = IDNO;
  Form->miSaveAsProjClick(Form->miSaveAsProj);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_NE(Asked[0].find((dir / L"movie.txt.rwsp").c_str()), UnicodeString::npos);
  EXPECT_EQ(ReadBytes(dir / L"movie.txt.rwsp"), "other");
  // Shows that the first save wrote real content and did not just create an empty file.
  EXPECT_FALSE(saved.empty());
}

TEST_F(MainFormTest, AProjectThatCannotBeLoadedShowsTheNoticeAndKeepsTheCurrentOne) {
  TScratch dir;
  std::wstring bad = dir / L"bad.rwsp";
  // The lengths are given because the text holds zero bytes, which would otherwise end it early.
  // The file is a byte-order mark followed by three zeros.
  WriteBytes(bad, std::string("\xEF\xBB\xBF", 3) + std::string("\0\0\0", 3));
  bool shown = false;
  ShowModalAnd<TProjectDialogForm>(
      [&](TProjectDialogForm* d) {
        shown = true;
        ClickControl(d->btnOk);
      },
      [&] {
        Form->OpenProjectFile(bad.c_str());
        return 0;
      });
  // ShowModalAnd also returns when no form ever appeared, so the flag is what proves that the
  // notice was shown.
  EXPECT_TRUE(shown);
  EXPECT_EQ(Form->ProjectFile, UntitledProject);
  EXPECT_FALSE(Form->ProjectLoading());
  // A project that failed to load must not enter the recent list, and no progress window may be
  // left behind.
  EXPECT_EQ(Form->RecentList->Count(), 0);
  EXPECT_EQ(ShowProgressWindow, nullptr);
}

TEST_F(MainFormTest, AProjectWithMissingMediaListsThemThenLoads) {
  if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  if (!EngineReady()) GTEST_SKIP() << "the editing engine is not available";
  TScratch dir;
  std::wstring media = dir / L"gone.avi";
  // A private copy is used because the test deletes it later, and the shared sample must stay.
  ASSERT_TRUE(CopyFileW(MediaFile(L"clip4s.avi").c_str(), media.c_str(), FALSE));
  AddClip(media, 0);
  AddClip(MediaFile(L"clip1s.avi"), 4000);
  SaveAs = (dir / L"missing").c_str();
  ASSERT_TRUE(Form->SaveProjectToFile());
  // The name is copied now because NewProject sets ProjectFile back to the untitled name.
  UnicodeString file = Form->ProjectFile;
  Form->NewProject();
  // The project and the fixture's library both let go of the media before the delete, which fails
  // while a file is held open without delete sharing.
  Library.Reset();
  ASSERT_TRUE(DeleteFileW(media.c_str()));
  std::vector<UnicodeString> listed;
  ShowModalAnd<TFrmErrorInfo>(
      [&](TFrmErrorInfo* f) {
        // The lines are copied while the form is still open, before the click closes it.
        for (int i = 0; i < f->lbErrorInfo->Lines()->Count(); ++i) listed.push_back(f->lbErrorInfo->Lines()->Strings(i));
        ClickControl(f->btnClose);
      },
      [&] {
        Form->OpenProjectFile(file);
        return 0;
      });
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].find(L"gone.avi"), UnicodeString::npos);
  EXPECT_EQ(Form->ProjectFile, file);
  // At least the clip whose file still exists is back. Whether the missing one keeps a place on
  // the track is left open.
  EXPECT_GE(VideoClips(), 1);
  // The timeline shows what was loaded.
  EXPECT_TRUE(Form->FTimeLineControl->HasClips());
  EXPECT_TRUE(Form->FTimeLineControl->Enabled());
}

TEST_F(MainFormTest, DroppedFilesLandInTheLibraryAndUndoShowsTheGettingStartedPanelAgain) {
  if (MediaFile(L"clip4s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  TScratch dir;
  // This file is mixed in between two media files. Only two items may arrive, so it must be left
  // out without stopping the one after it.
  WriteBytes(dir / L"old.RWPRJ", "older project");
  Form->SetBounds(0, 0, 1280, 1000);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  EXPECT_TRUE(Form->pnlGettingStart->Visible());
  // DropFiles only posts the message, so nothing is imported until PumpUntil runs the message
  // loop.
  DropFiles(Form->Handle(), {MediaFile(L"clip4s.avi"), dir / L"old.RWPRJ", MediaFile(L"tone3s.wav")});
  // Both conditions are needed, because the items may be there while the progress window is still
  // open.
  ASSERT_TRUE(PumpUntil([&] { return Form->ivMedia->Items().size() == 2 && !ShowProgressWindow; }, 20000));
  EXPECT_FALSE(Form->pnlGettingStart->Visible());
  EXPECT_TRUE(Form->btnUndo->Enabled());
  // The media page is in front of the transition page, on screen too.
  HWND top = nullptr;
  // GW_CHILD gives the child at the top of the z-order and GW_HWNDNEXT goes down from it, so the
  // first of the two pages met is the one in front.
  for (HWND w = GetWindow(Form->Handle(), GW_CHILD); w && !top; w = GetWindow(w, GW_HWNDNEXT))
    if (w == Form->pnlMedia->Handle() || w == Form->pnlTransitions->Handle()) top = w;
  EXPECT_EQ(top, Form->pnlMedia->Handle());
  Application->ProcessMessages();
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_FALSE(rwpng::SaveWindowShot(Form->Handle(), L"mainwindow-1280.png").empty());
  // A rename editor keeps its keys: Ctrl+Z there does not undo the import.
  Form->ivMedia->SetFocus();
  Form->MediaModule->BeginRename();
  if (Form->ivMedia->IsEditing()) {
    SendKey('Z', {VK_CONTROL});
    // The condition is never true, so this pumps for the full 300 ms and gives a wrong undo time
    // to show itself.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Form->ivMedia->Items().size(), 2u);
    SendKey('Z', {VK_CONTROL});
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    PumpUntil([&] { return !Form->ivMedia->IsEditing(); }, 3000);
  }
  // The focus goes back to the form, so that the same keys now reach its undo. One undo takes back
  // the whole drop, both items.
  SetForegroundWindow(Form->Handle());
  Form->SetFocus();
  SendKey('Z', {VK_CONTROL});
  ASSERT_TRUE(PumpUntil([&] { return Form->ivMedia->Items().empty(); }, 5000));
  EXPECT_TRUE(Form->pnlGettingStart->Visible());
  EXPECT_FALSE(Form->btnUndo->Enabled());
  EXPECT_TRUE(Form->btnRedo->Enabled());
  Form->Hide();
}

TEST_F(MainFormTest, ARedoThatFailsPartWayListsTheFileAndClosesThePleaseWaitWindow) {
  if (MediaFile(L"clip1s.avi").empty()) GTEST_SKIP() << "no media (run through fixtures.py)";
  TScratch dir;
  TStringList files;
  for (const wchar_t* n : {L"a.avi", L"b.avi", L"c.avi"}) {
    ASSERT_TRUE(CopyFileW(MediaFile(L"clip1s.avi").c_str(), (dir / n).c_str(), FALSE));
    files.Add((dir / n).c_str());
  }
  Form->SetBounds(0, 0, 1280, 1000);
  Form->Show();
  Form->AddMediaFiles(&files);
  ASSERT_TRUE(PumpUntil([&] { return Form->ivMedia->Items().size() == 3 && !ShowProgressWindow; }, 20000));
  Form->actUndoExecute(nullptr);
  ASSERT_TRUE(Form->ivMedia->Items().empty());
  // The file is spoiled after the undo, so the redo meets a good a.avi first and then fails on
  // b.avi.
  WriteBytes(dir / L"b.avi", "RIFF this is no media file at all");
  std::vector<UnicodeString> listed;
  bool raised = ShowModalAnd<TFrmErrorInfo>(
      [&](TFrmErrorInfo* f) {
        for (int i = 0; i < f->lbErrorInfo->Lines()->Count(); ++i)
          listed.push_back(f->lbErrorInfo->Lines()->Strings(i));
        ClickControl(f->btnClose);
      },
      [&] {
        // The exception is caught inside the callback, so ShowModalAnd can still stop its timer,
        // and the answer tells whether one came through.
        try {
          Form->actRedoExecute(nullptr);
        } catch (const Exception&) {
          return true;
        }
        return false;
      });
  EXPECT_TRUE(raised);
  EXPECT_EQ(listed, (std::vector<UnicodeString>{L"1. " + UnicodeString((dir / L"b.avi").c_str())}));
  EXPECT_EQ(ShowProgressWindow, nullptr);
  // a.avi comes before the bad file, yet it must not stay behind: a failed redo leaves the library
  // empty and can be tried again.
  EXPECT_TRUE(Form->ivMedia->Items().empty());
  EXPECT_TRUE(Form->btnRedo->Enabled());
  Form->Hide();
}

}  // namespace

// Once added, the environment belongs to googletest, which sets it up before the first test and
// deletes it at the end. Its settings carry the product name that the expected captions begin
// with.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ProgramTestEnvironment(L"rwmainform", "[Product]\r\nProductName=Reelwright\r\nDefLanguage=ENU\r\n"));
  return RUN_ALL_TESTS();
}

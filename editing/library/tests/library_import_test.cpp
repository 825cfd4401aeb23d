// Importing real media, deleting and renaming with undo, the transitions, and the view.
#include <fstream>
#include <set>

#include "WideFileUtils.h"
#include "library_support.h"
#include "rw_png.h"

namespace {

using Strings = std::vector<std::wstring>;

class TImportTest : public TLibraryTest {
protected:
  // video with sound, sound only, a picture
  void ImportThree() {
    Import({MediaFile(L"clip4s.avi"), MediaFile(L"tone3s.wav"), MediaFile(L"still.png")});
    // Drops the events of the set-up import, so a test compares only what it causes itself. The
    // import's undo step stays, so undo counts in these tests start from 1.
    Trail->Events.clear();
  }
  // Goes the way a user would: the focused cell opens its editor, and Return is sent straight to
  // the editor's window, so the rename is over when SendMessageW returns. The ASSERT lines leave
  // only this helper, not the test that called it.
  void Rename(int I, const wchar_t* Name) {
    MediaView->SetFocusedItem(Item(I));
    Module->BeginRename();
    ASSERT_TRUE(MediaView->IsEditing());
    Item(I)->Editor()->SetText(Name);
    SendMessageW(Item(I)->Editor()->Handle(), WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_FALSE(MediaView->IsEditing());
  }
};

}  // namespace

TEST_F(TImportTest, RealMediaComeInWithProgressAndTheFailedList) {
  // One file exists but holds no media, the other is never created; both have to end in the failed
  // list without stopping the files after them.
  std::wstring broken = *Scratch / L"broken.avi";
  std::ofstream(broken.c_str()) << "RIFF this is no media file at all";
  std::wstring missing = *Scratch / L"missing.avi";
  Import({MediaFile(L"clip4s.avi"), broken, MediaFile(L"tone3s.wav"), missing, MediaFile(L"still.png")});

  // A file that fails still uses up its number, so the count runs to 5/5 although three cells come
  // of it.
  EXPECT_EQ(Trail->Events, (Strings{L"begin", L"start", L"1/5 clip4s.avi", L"2/5 broken.avi", L"3/5 tone3s.wav",
                                    L"4/5 missing.avi", L"5/5 still.png", L"done", L"end"}));
  EXPECT_EQ(Trail->Failed, (Strings{L"broken.avi", L"missing.avi"}));
  ASSERT_EQ(Captions(), (Strings{L"clip4s", L"tone3s", L"still"}));
  EXPECT_EQ(Module->MediaManager()->List()->Count(), 3);
  EXPECT_EQ(Item(0)->MediaKind(), 1);
  EXPECT_EQ(Item(1)->MediaKind(), 2);
  // A picture counts as video, hence kind 1 like the clip; only the sound file has kind 2.
  EXPECT_EQ(Item(2)->MediaKind(), 1);
  EXPECT_NEAR(double(Item(0)->Duration), 4000, 100);
  // Thumbnails keep the engine's 80 x 60 and its pixels (the still's test pattern is not black).
  ASSERT_NE(Item(2)->Thumbnail(), nullptr);
  EXPECT_EQ(Item(2)->Thumbnail()->Width(), 80);
  EXPECT_EQ(Item(2)->Thumbnail()->Height(), 60);
  // Looks at pixel 40 of row 30, the middle of the 80 x 60 picture. The mask drops the top byte,
  // so a black pixel with a filled alpha byte would still fail.
  EXPECT_NE(static_cast<uint32_t*>(Item(2)->Thumbnail()->ScanLine(30))[40] & 0xFFFFFF, 0u);
  auto* still = dynamic_cast<TAVResource*>(Module->MediaManager()->List()->GetItem(2));
  ASSERT_NE(still, nullptr);
  int w, h;
  ASSERT_TRUE(still->GetVideoInfo(0)->GetFrameSize(w, h));
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  // Valid indexes run from 0 to count - 1; the two just outside give nullptr.
  EXPECT_EQ(still->GetVideoInfo(-1), nullptr);
  EXPECT_EQ(still->GetVideoInfo(still->GetVideoCount()), nullptr);

  // One undo step takes the whole import back; redo brings it again with its progress.
  ASSERT_EQ(Trail->Undo->GetUndoCount(), 1);
  Trail->Undo->Undo();
  EXPECT_EQ(Count(), 0);
  Trail->Events.clear();
  Trail->Undo->Redo();
  EXPECT_EQ(Captions(), (Strings{L"clip4s", L"tone3s", L"still"}));
  // The total is now 3, not 5: the two files that failed left nothing to redo. There is no "begin"
  // or "end" either, because a replay opens no new undo group.
  EXPECT_EQ(Trail->Events, (Strings{L"start", L"1/3 clip4s.avi", L"2/3 tone3s.wav", L"3/3 still.png", L"done"}));
  EXPECT_TRUE(Trail->Failed.empty());
}

TEST_F(TImportTest, FilesAlreadyThereAreSelectedNotImportedAgain) {
  ImportThree();
  // The capitals check that paths are matched without regard to case. Both names are taken out of
  // the list before the import, so no progress line comes between "start" and "done".
  Import({MediaFile(L"STILL.PNG"), MediaFile(L"tone3s.wav")});
  EXPECT_EQ(Trail->Events, (Strings{L"begin", L"start", L"done", L"end"}));
  EXPECT_TRUE(Trail->Failed.empty());
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Trail->Undo->GetUndoCount(), 1);  // the empty group left no step
  // Focus goes by the order in the view, not in the request: the sound at index 1 wins although
  // the picture was named first.
  EXPECT_EQ(MediaView->FocusedItem(), Item(1));
  std::vector<TImageItem*> selected = MediaView->GetSelectedItems();
  EXPECT_EQ(selected, (std::vector<TImageItem*>{Item(1), Item(2)}));
  EXPECT_EQ(Module->GetSelectedMedia(), Module->MediaManager()->List()->GetItem(1));
}

TEST_F(TImportTest, UndoingTheDeletionOfARenamedItemBringsTheNewName) {
  ImportThree();
  Rename(1, L"Theme tune");
  EXPECT_EQ(Item(1)->Caption(), L"Theme tune");
  UnicodeString name;
  Module->MediaManager()->List()->GetItem(1)->GetDisplayName(name);
  EXPECT_EQ(name, L"Theme tune");
  ASSERT_EQ(Trail->Undo->GetUndoCount(), 2);

  MediaView->SelectRange(0, 1);
  // Reset after the selection is made, so that only the focus changes of the deletion are counted.
  Trail->Focus = 0;
  Trail->Events.clear();
  EXPECT_TRUE(Module->DeleteSelected());
  EXPECT_EQ(Captions(), (Strings{L"still"}));
  EXPECT_EQ(Module->MediaManager()->List()->Count(), 1);
  EXPECT_EQ(Trail->Focus, 1);  // one preview restart for the whole deletion
  EXPECT_EQ(Trail->Events, (Strings{L"begin", L"end"}));

  Trail->Events.clear();
  Trail->Undo->Undo();
  EXPECT_EQ(Captions(), (Strings{L"clip4s", L"Theme tune", L"still"}));
  EXPECT_EQ(Paths(), (Strings{L"clip4s.avi", L"tone3s.wav", L"still.png"}));
  // Undoing a deletion opens the files again and so reports progress like an import, numbered over
  // the two deleted files alone.
  EXPECT_EQ(Trail->Events, (Strings{L"start", L"1/2 clip4s.avi", L"2/2 tone3s.wav", L"done"}));
  Module->MediaManager()->List()->GetItem(1)->GetDisplayName(name);
  EXPECT_EQ(name, L"Theme tune");

  // The rename itself undoes to the old name on the resource and the cell.
  Trail->Undo->Undo();
  EXPECT_EQ(Item(1)->Caption(), L"tone3s");
  Module->MediaManager()->List()->GetItem(1)->GetDisplayName(name);
  EXPECT_EQ(name, L"tone3s");
}

TEST_F(TImportTest, AFileGoneBeforeARedoComesBackAsAPlaceholder) {
  std::wstring copy = CopyOf(L"clip1s.avi", L"holiday.avi");
  Import({copy});
  ASSERT_EQ(Count(), 1);
  // The undo comes before the file is deleted, so the redo has to build the cell anew with the
  // file already gone.
  Trail->Undo->Undo();
  ASSERT_TRUE(DeleteFileW(copy.c_str()));
  Trail->Events.clear();
  Trail->Undo->Redo();
  ASSERT_EQ(Count(), 1);
  // The list keeps an empty entry for the lost file, so cell 0 and entry 0 still belong together.
  // Caption, kind and length come from what was remembered of the first import.
  EXPECT_EQ(Module->MediaManager()->List()->GetItem(0), nullptr);
  EXPECT_EQ(Item(0)->Caption(), L"holiday");
  EXPECT_EQ(Item(0)->MediaKind(), 1);
  EXPECT_EQ(Item(0)->Thumbnail(), nullptr);
  EXPECT_NEAR(double(Item(0)->Duration), 1000, 100);
  EXPECT_EQ(Trail->Events, (Strings{L"start", L"1/1 holiday.avi", L"done"}));
  // A missing file cannot be renamed, and has no streams.
  MediaView->SetFocusedItem(Item(0));
  Module->BeginRename();
  EXPECT_FALSE(MediaView->IsEditing());
  TIntf<IUnknown> video, audio;
  EXPECT_FALSE(Module->GetSelectedMediaStreams(video, audio));
}

TEST_F(TImportTest, ARedoStoppedPartWayClosesItsProgressRun) {
  std::wstring a = CopyOf(L"clip1s.avi", L"a.avi"), b = CopyOf(L"clip1s.avi", L"b.avi"),
               c = CopyOf(L"clip1s.avi", L"c.avi");
  Import({a, b, c});
  ASSERT_EQ(Count(), 3);
  Trail->Undo->Undo();
  ASSERT_TRUE(CopyFileW(b.c_str(), (*Scratch / L"b.keep").c_str(), FALSE));
  // The file is still there but can no longer be read as media. That makes the redo fail, whereas
  // a file that is gone would come back as a placeholder.
  std::ofstream(b.c_str(), std::ios::trunc) << "RIFF this is no media file at all";
  Trail->Events.clear();
  EXPECT_ANY_THROW(Trail->Undo->Redo());
  Module->EndReplay();
  // The run breaks off at the second of three files: c.avi is never reported, yet "done" still
  // closes the run.
  EXPECT_EQ(Trail->Events, (Strings{L"start", L"1/3 a.avi", L"2/3 b.avi", L"done"}));
  EXPECT_EQ(Trail->Failed, (Strings{L"b.avi"}));
  EXPECT_EQ(Count(), 0);  // the redone step was taken back

  // The next redo is a run of its own, from its start.
  ASSERT_TRUE(CopyFileW((*Scratch / L"b.keep").c_str(), b.c_str(), FALSE));
  Trail->Events.clear();
  Trail->Undo->Redo();
  // Called after a complete redo as well, where it must not add a second "done".
  Module->EndReplay();
  EXPECT_EQ(Trail->Events, (Strings{L"start", L"1/3 a.avi", L"2/3 b.avi", L"3/3 c.avi", L"done"}));
  EXPECT_EQ(Count(), 3);
}

TEST_F(TImportTest, SelectedMediaGiveAFreshPairOfStreamsEachTime) {
  ImportThree();
  MediaView->SetFocusedItem(Item(0));
  TIntf<IUnknown> v1, a1, v2, a2;
  ASSERT_TRUE(Module->GetSelectedMediaStreams(v1, a1));
  ASSERT_TRUE(Module->GetSelectedMediaStreams(v2, a2));
  EXPECT_TRUE(v1 && a1 && v2 && a2);
  // Two calls must not hand out the same stream object.
  EXPECT_NE(v1.Get(), v2.Get());
  MediaView->SetFocusedItem(Item(1));
  ASSERT_TRUE(Module->GetSelectedMediaStreams(v1, a1));
  // v1 still held the clip's video from the call before; for a sound-only file the module has to
  // empty it, not leave the old stream in place.
  EXPECT_FALSE(v1);
  EXPECT_TRUE(a1);
  MediaView->SetFocusedItem(nullptr);
  EXPECT_FALSE(Module->GetSelectedMediaStreams(v1, a1));
  // A call that fails empties both streams too, including the sound left in a1.
  EXPECT_FALSE(v1 || a1);
}

TEST_F(TImportTest, TransitionsAreListedAndPickedAtRandom) {
  Module->LoadTransitions();
  int n = Module->Factory()->GetTransitionCount();
  ASSERT_GT(n, 1);
  EXPECT_EQ(TransitionView->GetCount(), n);
  EXPECT_EQ(Module->TransitionManager()->List()->Count(), n);
  EXPECT_EQ(Module->Factory()->GetTransition(n), nullptr);
  // Picks one after the other differ: the series is not started again for every pick.
  std::set<TTransitionResource*> picked;
  // A null pick would be put in the set as well, which the count of nullptr below would show.
  for (int i = 0; i < 40; ++i) picked.insert(Module->GetRandomTransition());
  EXPECT_GT(picked.size(), 3u);
  EXPECT_EQ(picked.count(nullptr), 0u);
  TransitionView->SetFocusedItem(TransitionView->GetItem(2));
  EXPECT_EQ(Module->GetSelectedTransition(), Module->TransitionManager()->List()->GetItem(2));
  TIntf<IUnknown> video, audio;
  EXPECT_TRUE(Module->GetSelectedTransitionStreams(video, audio));
  EXPECT_TRUE(video);
}

TEST_F(TImportTest, TheMediaViewShowsThumbnailsCaptionsAndAMissingFile) {
  std::wstring gone = CopyOf(L"clip1s.avi", L"gone soon.avi");
  // TColor holds blue, green, red from the high byte down, so 0x231710 is red 0x10, green 0x17,
  // blue 0x23: a dark blue behind white captions.
  MediaView->SetColor(TColor(0x231710));
  MediaView->Font()->SetColor(clWhite);
  MediaView->SetImageItemWidth(100);
  MediaView->SetImageItemHeight(90);
  Import({MediaFile(L"clip4s.avi"), MediaFile(L"tone3s.wav"), MediaFile(L"still.png"), gone});
  ASSERT_EQ(Count(), 4);
  // The file goes after its cell was made with a thumbnail, so the cell's own file check has to
  // notice the loss when it is drawn.
  ASSERT_TRUE(DeleteFileW(gone.c_str()));
  MediaView->SelectRange(0, 0);
  MediaView->SetFocusedItem(Item(0));
  MediaView->Invalidate();
  // Lets the pending paint happen before the window is captured. The test checks only that a shot
  // was saved, not how it looks.
  Pump();
  std::wstring png = rwpng::SaveWindowShot(MediaView->Handle(), L"library-media-view.png");
  EXPECT_FALSE(png.empty());
}

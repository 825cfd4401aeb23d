// The clip audio dialog over an audio clip of the real engine: a fade drag kept by OK and
// gone after Cancel, fade labels, fades held inside a trimmed clip, its size and looks.
#include <windows.h>

#include "AudioEdit.h"
#include "CommandManager.h"
#include "EngineQuery.h"
#include "QzExtCtrls.h"
#include "QzSectionBar.h"
#include "QzTrackBar.h"
#include "dialogs_support.h"
#include "rw_test.h"

namespace {

// Binds the shared clip fixture to the project's audio clip, so Processor and the form work on the
// same clip. Tests prepare values through Processor before Open, change them inside the modal
// loop, and judge the result by Project.Text(), the serialized project.
class AudioEditTest : public TClipDialogTest<TAudioEditForm, IAudioClipProcessor, &TProject::Audio> {
protected:
  // Cuts the first fade attribute out of the project text, without its leading space:
  // "fade=1500,500" for a fade-in of 1500 and a fade-out of 500, or "none" when there is none.
  // With no blank or line end after it, substr runs to the end of the text.
  std::string Fades() {
    const std::wstring t = Project.Text();
    const size_t at = t.find(L" fade=");
    return at == std::wstring::npos ? "none" : rwtest_detail::Narrow(t.substr(at + 1, t.find_first_of(L" \r\n", at + 1) - at - 1));
  }
  // Drags the fade-in mark 120 pixels to the right.
  void DragFadeIn() {
    TQzSectionBar* bar = Form->SecBarFade;
    const TRect r = bar->Sec1Rect();
    // The drag starts at the middle of the mark. It is only posted here, so callers must wait for
    // its effect before they check anything.
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Drag(bar, x, y, x + 120, y);
  }
};

TEST_F(AudioEditTest, AFadeDragIsKeptByOkAndGoneAfterCancel) {
  const std::wstring before = Project.Text();
  ASSERT_EQ(Fades(), "fade=0,0");
  Open();
  EXPECT_EQ(ShowModalAnd(Form,
                         [&] {
                           DragFadeIn();
                           // Waiting for the text to change proves the drag reached the clip while
                           // the dialog was still open; otherwise Cancel would have nothing to
                           // take back.
                           EXPECT_TRUE(WaitFor([&] { return Fades() != "fade=0,0"; }));
                           EXPECT_TRUE(Form->CommandManager()->CanUndo());
                           Click(Form->BtnCancel);
                         }),
            mrCancel);
  EXPECT_EQ(Project.Text(), before);
  // Open overwrites Form and TearDown frees just the last one, so the first dialog has to be freed
  // before the second is made.
  FreeAndNil(Form);

  Open();
  EXPECT_EQ(ShowModalAnd(Form,
                         [&] {
                           DragFadeIn();
                           EXPECT_TRUE(WaitFor([&] { return Fades() != "fade=0,0"; }));
                           Click(Form->BtnOK);
                         }),
            mrOk);
  EXPECT_GT(Form->FadeIn, 0);
  // The initial value stays at what the clip had on opening, even after OK.
  EXPECT_EQ(Form->InitialFadeIn, 0);
  EXPECT_EQ(Fades(), "fade=" + std::to_string(Form->FadeIn) + ",0");
}

TEST_F(AudioEditTest, AClickOnTheVolumeTrackIsGoneAfterCancel) {
  const std::wstring before = Project.Text();
  Open();
  ShowModalAnd(Form, [&] {
    ClickAt(Form->vtbVol, Form->vtbVol->Width() / 4, Form->vtbVol->Height() / 2);
    // Leaving 100 shows that the click changed the clip itself before Cancel is pressed.
    EXPECT_TRUE(WaitFor([&] { return Processor->GetVolume() != 100; }));
    Click(Form->BtnCancel);
  });
  EXPECT_EQ(Project.Text(), before);
}

TEST_F(AudioEditTest, AFadeIsLabelledInWholeSecondsHalvesToEven) {
  struct Case {
    int Ms;
    // 1499 ms is below the half and gives 1; 1.5 s and 2.5 s are ties, and both go to the even 2.
    const wchar_t* Label;
  } cases[] = {{1499, L"1"}, {1500, L"2"}, {2500, L"2"}, {0, L"0"}};
  for (const Case& c : cases) {
    Processor->SetFades(c.Ms, c.Ms);
    Open();
    ShowModalAnd(Form, [&] {
      EXPECT_EQ(Form->lblFadeInValue->Caption(), c.Label) << c.Ms;
      EXPECT_EQ(Form->lblFadeOutValue->Caption(), c.Label) << c.Ms;
      Click(Form->BtnCancel);
    });
    FreeAndNil(Form);
  }
}

TEST_F(AudioEditTest, FadesLongerThanTheTrimmedClipAreHeldInsideIt) {
  int32_t rate = 0;
  ASSERT_EQ(Project.Audio->GetFrameRate(&rate), S_OK);
  int64_t actual = 0;
  ASSERT_EQ(Project.Audio->SetOutPoint(2 * rate, &actual), S_OK);  // 2 s of the 4 s clip
  ASSERT_EQ(Project.Audio->GetLength() * 1000 / rate, 2000);
  Processor->SetFades(1500, 1500);
  // Taken while the clip still holds the overlapping 1500,1500, so Cancel must bring back even
  // those values.
  const std::wstring before = Project.Text();
  Open();
  ShowModalAnd(Form, [&] {
    // The bar counts in milliseconds. The fade-in keeps its 1500 and the fade-out gets what is
    // left of the clip: 2000 - 1500 = 500.
    EXPECT_EQ(Form->SecBarFade->Max(), 2000);
    EXPECT_EQ(Form->SecBarFade->Sec1(), 1500);
    EXPECT_EQ(Form->SecBarFade->Sec2(), 500);
    // The clip never plays overlapping fades, not even while the dialog is open.
    EXPECT_EQ(Fades(), "fade=1500,500");
    Click(Form->BtnCancel);
  });
  EXPECT_EQ(Project.Text(), before);
  FreeAndNil(Form);
  // The second round presses OK with no edit at all: the shortened fades are then kept in the
  // project.
  Open();
  ShowModalAnd(Form, [&] { Click(Form->BtnOK); });
  EXPECT_EQ(Fades(), "fade=1500,500");
}

TEST_F(AudioEditTest, CtrlZAfterAVolumeDragPutsTheVolumeBack) {
  Processor->SetVolume(50);
  Open();
  ShowModalAnd(Form, [&] {
    const TRect t = Form->vtbVol->ThumbRect();
    const int x = (t.left + t.right) / 2, y = (t.top + t.bottom) / 2;
    Drag(Form->vtbVol, x, y, x + 80, y);
    // Once an undo step exists the drag has been recorded, so the volume can be compared with the
    // starting 50.
    EXPECT_TRUE(WaitFor([&] { return Form->CommandManager()->CanUndo(); }));
    EXPECT_GT(Processor->GetVolume(), 50);
    EXPECT_EQ(Form->Volume, Processor->GetVolume());
    CtrlKey('Z');
    EXPECT_TRUE(WaitFor([&] { return Processor->GetVolume() == 50; }));
    // Undo has to move the slider as well as the clip's volume, or the two would disagree.
    EXPECT_EQ(Form->vtbVol->Position(), 50);
    CtrlKey('Y');
    EXPECT_TRUE(WaitFor([&] { return Processor->GetVolume() > 50; }));
    Click(Form->BtnOK);
  });
  // Undo and redo leave the initial volume alone; OK keeps the redone value in Volume.
  EXPECT_EQ(Form->InitialVolume, 50);
  EXPECT_GT(Form->Volume, 50);
}

TEST_F(AudioEditTest, TheFormHasItsSize) {
  Processor->SetFades(1500, 800);
  Processor->SetVolume(70);
  Open();
  ShowModalAnd(Form, [&] {
    EXPECT_EQ(Form->ClientWidth(), 510);
    EXPECT_EQ(Form->ClientHeight(), 213);
    EXPECT_EQ(Form->SecBarFade->Width(), 440);
    EXPECT_EQ(Form->vtbVol->Position(), 70);
    SaveShot(Form, L"clip-audio-dialog.png");
    Click(Form->BtnCancel);
  });
}

}  // namespace

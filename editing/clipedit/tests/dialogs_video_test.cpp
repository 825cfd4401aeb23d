// The clip video dialog over a clip of the real engine: what OK hands over and what Cancel
// leaves (the project text), undo inside the dialog, its size and looks.
#include <windows.h>

#include "CommandManager.h"
#include "EngineQuery.h"
#include "MediaPlayer.h"
#include "QzComboBox.h"
#include "QzPageControl.h"
#include "QzSkinButton.h"
#include "QzTrackBar.h"
#include "VideoEdit.h"
#include "dialogs_support.h"
#include "rw_test.h"

namespace {

// Runs the real form over a real clip. Field looks at the project text rather than the form, so
// the tests see what reached the engine and not just what the controls show.
class VideoEditTest : public TClipDialogTest<TVideoEditForm, IVideoClipProcessor, &TProject::Video> {
protected:
  // Hides the base class's Open to give the dialog a clip name as well; the form it returns is the
  // fixture's Form, which the tests use directly.
  TVideoEditForm* Open() {
    TClipDialogTest::Open()->SetClipName(L"pattern720.avi");
    return Form;
  }
  // The value of a field of the video clip's line ("rot=90" for "rot").
  std::string Field(const wchar_t* Name) {
    const std::wstring t = Project.Text();
    // The leading space keeps a short name from matching the tail of a longer one.
    const std::wstring key = std::wstring(L" ") + Name + L"=";
    const size_t at = t.find(key);
    // A missing field gives "none", which no expected "name=value" text equals, so a comparison
    // fails visibly instead of reading past the end.
    if (at == std::wstring::npos) return "none";
    const size_t end = t.find_first_of(L" \r\n", at + 1);
    // The space before the name is dropped and the name is kept: from " rot=90 " comes "rot=90".
    // For a field at the very end of the text, end is npos and substr stops at the last character.
    return rwtest_detail::Narrow(t.substr(at + 1, end - at - 1));
  }
};

// Each case makes one kind of change through the dialog, waits until the processor reports it,
// then cancels. The project text must then equal the text taken before the dialog opened.
TEST_F(VideoEditTest, CancelLeavesTheProjectTextAsItWas) {
  struct Case {
    const char* Name;
    std::function<void(TVideoEditForm*)> Act;
    std::function<bool(IVideoClipProcessor*)> Changed;
  } cases[] = {
      {"+90",
       [](TVideoEditForm* f) {
         f->QzPageControl1->SetActivePageIndex(2);
         Click(f->btnCounterclockwise);
       },
       [](IVideoClipProcessor* p) {
         int32_t a = 0, b = 0, c = 0;
         p->GetRotation(&a, &b, &c);
         return a == 90;
       }},
      // A click on the bar's track moves it and sets the clip at once.
      {"a click on the brightness track",
       [](TVideoEditForm* f) {
         f->QzPageControl1->SetActivePageIndex(1);
         // Four fifths of the width lies right of the middle, so the brightness should end above
         // 0.
         ClickAt(f->vtbBrightness, f->vtbBrightness->Width() * 4 / 5, f->vtbBrightness->Height() / 2);
       },
       [](IVideoClipProcessor* p) { return p->GetBrightness() > 0; }},
      // Pressed and not released before the dialog goes: no command took the change.
      {"a press on the contrast track",
       [](TVideoEditForm* f) {
         f->QzPageControl1->SetActivePageIndex(1);
         TQzVideoTrackBar* bar = f->vtbContrast;
         // The press is posted to the parent's window, so the bar's own Left and Top are added to
         // reach a point one fifth along it.
         PostMessageW(bar->Parent()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                      MAKELPARAM(bar->Left() + bar->Width() / 5, bar->Top() + bar->Height() / 2));
       },
       [](IVideoClipProcessor* p) { return p->GetContrast() != 0; }},
      {"a drag of the crop rectangle",
       [](TVideoEditForm* f) {
         HWND video = f->Player()->GetVideoWindow();
         // The drag goes 30 pixels right and 15 down, starting at a point meant to be inside the
         // crop rectangle.
         PostMessageW(video, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 60));
         PostMessageW(video, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 75));
         PostMessageW(video, WM_LBUTTONUP, 0, MAKELPARAM(90, 75));
       },
       [](IVideoClipProcessor* p) {
         RECT r{};
         p->GetCrop(&r);
         // The crop starts at left 16 with a width of 400 - 16 = 384. A larger left with the same
         // width shows that the rectangle was moved and not resized.
         return r.left > 16 && r.right - r.left == 384;
       }},
      {"crop reset and an effect",
       [](TVideoEditForm* f) {
         Click(f->btnCropReset);
         f->QzPageControl1->SetActivePageIndex(1);
         f->cbEffect->SetItemIndex(2);
         // The handler is called directly with the combo box as its sender, so the case does not
         // depend on SetItemIndex raising the change event.
         f->actEffectChangedExecute(f->cbEffect);
       },
       [](IVideoClipProcessor* p) { return p->GetEffect() == 2 && p->GetResizeMethod() == 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Zoom and crop are set again for each case, before the text is taken, so every case starts
    // from a partial crop that a reset can visibly change.
    Processor->SetResizeMethod(2);
    Processor->SetCrop(16, 8, 400, 300);
    const std::wstring before = Project.Text();
    Open();
    const int result = ShowModalAnd(Form, [&] {
      c.Act(Form);
      // Cancel must not be clicked before the change has arrived, or the case would pass without
      // having anything to take back.
      EXPECT_TRUE(WaitFor([&] { return c.Changed(Processor.Get()); })) << rwtest_detail::Narrow(Project.Text());
      Click(Form->btnCancel);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(Form->CommandManager(), nullptr);
    EXPECT_EQ(Project.Text(), before);
    FreeAndNil(Form);
  }
}

// Follows one rotation through OK, undo and redo, then checks that a second OK without a change
// gives no command.
TEST_F(VideoEditTest, OkHandsTheChangesOverAsOneStep) {
  Open();
  EXPECT_EQ(ShowModalAnd(Form,
                         [&] {
                           Form->QzPageControl1->SetActivePageIndex(2);
                           Click(Form->btnCounterclockwise);
                           EXPECT_TRUE(WaitFor([&] { return Field(L"rot") == "rot=90"; }));
                           Click(Form->btnOk);
                         }),
            mrOk);
  EXPECT_EQ(Field(L"rot"), "rot=90");
  // The command is fetched while the form still exists; from here on the test owns it and frees it
  // itself.
  TCommandManager2* step = Form->CommandManager();
  ASSERT_NE(step, nullptr);
  FreeAndNil(Form);
  // The opener's undo of the step turns the clip back, with the dialog gone.
  EXPECT_TRUE(step->Unexecute());
  EXPECT_EQ(Field(L"rot"), "rot=0");
  EXPECT_TRUE(step->Execute());
  EXPECT_EQ(Field(L"rot"), "rot=90");
  Free(step);
  // OK without a change hands nothing over.
  Open();
  // The clip is still turned by 90 from the redo above, so the nil command shows that only changes
  // made in this dialog count.
  EXPECT_EQ(ShowModalAnd(Form, [&] { Click(Form->btnOk); }), mrOk);
  EXPECT_EQ(Form->CommandManager(), nullptr);
}

TEST_F(VideoEditTest, CropResetThenCtrlZRestoresZoomAndCrop) {
  Processor->SetResizeMethod(2);
  Processor->SetCrop(16, 8, 400, 300);
  // Both fields are kept as text, to be compared after the undo and again after Cancel.
  const std::string zoom = Field(L"resize"), crop = Field(L"crop");
  ASSERT_EQ(crop, "crop=16,8,400,300");
  Open();
  // Resize method 2 shows as item 1, and method 4, which the reset sets, as item 3.
  EXPECT_EQ(Form->cbZoom->ItemIndex(), 1);
  EXPECT_EQ(Form->vtbWidth->Position(), 384);
  ShowModalAnd(Form, [&] {
    Click(Form->btnCropReset);
    EXPECT_TRUE(WaitFor([&] { return Field(L"resize") == "resize=4"; }));
    EXPECT_EQ(Field(L"crop"), "crop=0,0,768,576");
    EXPECT_EQ(Form->cbZoom->ItemIndex(), 3);
    EXPECT_EQ(Form->vtbWidth->Position(), 768);
    SaveShot(Form, L"clip-video-dialog.png");
    // A single Ctrl+Z has to bring back both zoom and crop, so the reset must be one undo step.
    CtrlKey('Z');
    EXPECT_TRUE(WaitFor([&] { return Field(L"resize") == zoom; }));
    EXPECT_EQ(Field(L"crop"), crop);
    EXPECT_EQ(Form->cbZoom->ItemIndex(), 1);
    EXPECT_EQ(Form->vtbLeft->Position(), 16);
    EXPECT_EQ(Form->vtbWidth->Position(), 384);
    const TRect r = Form->Player()->Croper()->GetCropRect();
    // Comparing vectors makes a failure print all four edges at once.
    EXPECT_EQ(std::vector<int>({int(r.left), int(r.top), int(r.right), int(r.bottom)}), std::vector<int>({16, 8, 400, 300}));
    // And Ctrl+Y does the reset again.
    CtrlKey('Y');
    EXPECT_TRUE(WaitFor([&] { return Field(L"resize") == "resize=4"; }));
    EXPECT_EQ(Field(L"crop"), "crop=0,0,768,576");
    // The reset is in force again after the redo, so the two checks after the dialog show that
    // Cancel takes it back.
    Click(Form->btnCancel);
  });
  EXPECT_EQ(Field(L"resize"), zoom);
  EXPECT_EQ(Field(L"crop"), crop);
}

// Checks the opening state for an uncropped clip, then sizes and lists while the dialog is shown,
// and saves a picture of two of its pages.
TEST_F(VideoEditTest, TheFormHasItsSizeAndFullEnglishLists) {
  // No crop stored selects the whole picture; the native size has no zoom item.
  Processor->SetResizeMethod(1);
  Open();
  EXPECT_EQ(Form->cbZoom->ItemIndex(), -1);
  EXPECT_EQ(Form->vtbWidth->Position(), 768);
  EXPECT_EQ(Form->vtbHeight->Position(), 576);
  ShowModalAnd(Form, [&] {
    EXPECT_EQ(Form->ClientWidth(), 748);
    EXPECT_EQ(Form->ClientHeight(), 550);
    EXPECT_EQ(Form->pnlView1->Width(), 360);
    EXPECT_EQ(Form->pnlView2->Height(), 249);
    for (TQzComboBox* c : {Form->cbZoom, Form->cbEffect, Form->cbInterlacing}) {
      EXPECT_EQ(c->Items()->Count(), 5) << rwtest_detail::Narrow(c->Name());
      // Item 4 is the last of the five, so a list filled only in part fails here.
      EXPECT_FALSE(c->Items()->Strings(4).empty());
    }
    // The pictures are taken only once the player runs and pnlBg1 is hidden, so that they do not
    // depend on how fast playback starts.
    EXPECT_TRUE(WaitFor([&] { return Form->Player()->IsPlaying() && !Form->pnlBg1->Visible(); }));
    Form->QzPageControl1->SetActivePageIndex(1);
    Form->cbEffect->SetItemIndex(0);
    SaveShot(Form, L"clip-video-dialog-effect.png");
    Form->QzPageControl1->SetActivePageIndex(2);
    SaveShot(Form, L"clip-video-dialog-rotate.png");
    Click(Form->btnCancel);
  });
}

}  // namespace

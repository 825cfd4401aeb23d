// The main window's clip dialogs over the real engine, each opened by a double click on the
// timeline: the audio dialog's confirmed fades and volume one undo step (none without a
// change); the video dialog's whole stack one step; a transition's length in seconds and
// back in milliseconds, alone and for all; a selection that is no clip; the conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioEdit.h"
#include "CommandManager.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "QzCheckBox.h"
#include "QzPageControl.h"
#include "QzSectionBar.h"
#include "QzSkinButton.h"
#include "QzTimeSpinEdit.h"
#include "QzTrackBar.h"
#include "TimeLineClips.h"
#include "TransEdit.h"
#include "VideoEdit.h"
#include "mainform_export_support.h"
#include "modal_support.h"

namespace {

using namespace mwex;

TEST(ClipConversions, FramesToSecondsAndSecondsToMilliseconds) {
  const struct {
    int64_t Frames;
    int32_t Rate;
    double Seconds;
  } lengths[] = {{50, 25, 2.0}, {75, 25, 3.0}, {30, 30, 1.0}, {1, 25, 0.04},
                 {0, 25, 0.0},  {50, 0, 0.0},  {50, -25, 0.0}};
  for (const auto& c : lengths)
    EXPECT_DOUBLE_EQ(TMainForm::FramesToSeconds(c.Frames, c.Rate), c.Seconds) << c.Frames << "/" << c.Rate;
  const struct {
    double Seconds;
    int64_t Ms;
  } ms[] = {{3.0, 3000}, {2.0, 2000}, {0.1, 100}, {2.4, 2400}, {2.9996, 3000}, {0.0004, 0}, {0.0, 0}};
  for (const auto& c : ms) EXPECT_EQ(TMainForm::SecondsToMs(c.Seconds), c.Ms) << c.Seconds;
}

class ClipDialogTest : public MainWindowTest {
protected:
  // The timeline's one audio clip and its processor.
  TBaseClip* AudioClip() {
    for (TBaseClip* c : Form->FTimeLineControl->TracksManager()->AllClips())
      if (dynamic_cast<TAudioClip*>(c)) return c;
    return nullptr;
  }
  struct TValues {
    int32_t In = -1, Out = -1, Volume = -1;
    bool operator==(const TValues& O) const { return In == O.In && Out == O.Out && Volume == O.Volume; }
  };
  TValues Values() {
    TValues v;
    if (TIntf<IAudioClipProcessor> p = Query<IAudioClipProcessor>(AudioClip()->EngineClip())) {
      p->GetFades(&v.In, &v.Out);
      v.Volume = p->GetVolume();
    }
    return v;
  }
  // Double-clicks the audio clip as a user does; Act runs in its dialog, which it must close.
  void EditAudio(const std::function<void(TAudioEditForm*)>& Act) {
    bool shown = false;
    ShowModalAnd<TAudioEditForm>(
        [&](TAudioEditForm* d) {
          shown = true;
          Act(d);
        },
        [&] {
          SetForegroundWindow(Form->Handle());
          UserClick(AudioClip(), true);
          return Pump([&] { return shown && FormsOf<TAudioEditForm>() == 0; }, 15000);
        });
    EXPECT_TRUE(shown) << "the double click opened the audio dialog";
  }
  static void Ok(TAudioEditForm* D) { PostClick(D->BtnOK, D->BtnOK->Width() / 2, D->BtnOK->Height() / 2); }
};

TEST_F(ClipDialogTest, AConfirmedAudioDialogIsOneStepAndAnUnchangedOneIsNone) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  Form->FTimeLineControl->SetZoom(100);  // 80 pixels for 5 seconds: the clip is in reach
  PutClip(1, MediaFile(L"clip4s.avi"));
  ASSERT_TRUE(AudioClip());
  Form->ClearUndo();
  const TValues before = Values();
  ASSERT_GE(before.Volume, 0);

  // Nothing changed: OK leaves no step.
  EditAudio([](TAudioEditForm* d) { Ok(d); });
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), 0);
  EXPECT_TRUE(Values() == before);

  // A fade drag and a click on the volume track, then OK: one step.
  EditAudio([](TAudioEditForm* d) {
    const TRect r = d->SecBarFade->Sec1Rect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    PostDrag(d->SecBarFade, x, y, x + 120, y);
    PostClick(d->vtbVol, d->vtbVol->Width() / 4, d->vtbVol->Height() / 2);
    EXPECT_TRUE(Pump([&] { return d->FadeIn != d->InitialFadeIn && d->Volume != d->InitialVolume; }, 5000));
    Ok(d);
  });
  const TValues changed = Values();
  EXPECT_NE(changed.In, before.In);
  EXPECT_NE(changed.Volume, before.Volume);
  ASSERT_EQ(Form->UndoManager->GetUndoCount(), 1);
  EXPECT_TRUE(Form->btnUndo->Enabled());
  // One undo takes both back, one redo brings both again.
  Form->actUndoExecute(nullptr);
  EXPECT_TRUE(Values() == before);
  Form->actRedoExecute(nullptr);
  EXPECT_TRUE(Values() == changed);
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), 1);
}

TEST_F(ClipDialogTest, AConfirmedVideoDialogHandsAllItsChangesOverAsOneStep) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  Form->FTimeLineControl->SetZoom(100);
  PutClip(0, MediaFile(L"clip4s.avi"));
  TBaseClip* clip = nullptr;
  for (TBaseClip* c : Form->FTimeLineControl->TracksManager()->AllClips())
    if (dynamic_cast<TVideoClip*>(c)) clip = c;
  ASSERT_TRUE(clip);
  Form->ClearUndo();
  auto text = [&] {
    WideString t;
    Form->TimelineServiceRef->SaveProject(t);
    return UnicodeString(t);
  };
  const UnicodeString before = text();
  bool shown = false;
  ShowModalAnd<TVideoEditForm>(
      [&](TVideoEditForm* d) {
        shown = true;
        // Two turns, two steps of the dialog's own stack.
        d->QzPageControl1->SetActivePageIndex(2);
        for (int turn = 1; turn <= 2; ++turn) {
          PostClick(d->btnClockwise, d->btnClockwise->Width() / 2, d->btnClockwise->Height() / 2);
          EXPECT_TRUE(
              Pump([&] { return d->CommandManager() && d->CommandManager()->GetUndoCount() == turn; }, 5000));
        }
        PostClick(d->btnOk, d->btnOk->Width() / 2, d->btnOk->Height() / 2);
      },
      [&] {
        SetForegroundWindow(Form->Handle());
        UserClick(clip, true);
        return Pump([&] { return shown && FormsOf<TVideoEditForm>() == 0; }, 15000);
      });
  ASSERT_TRUE(shown);
  const UnicodeString turned = text();
  EXPECT_NE(turned, before);
  ASSERT_EQ(Form->UndoManager->GetUndoCount(), 1);
  // One undo takes both turns back; one redo brings both again.
  Form->actUndoExecute(nullptr);
  EXPECT_EQ(text(), before);
  Form->actRedoExecute(nullptr);
  EXPECT_EQ(text(), turned);
}

// The transitions on the timeline, in position order.
std::vector<TTransClip*> Transitions(TMainForm* Form) {
  std::vector<TTransClip*> r;
  for (TBaseClip* c : Form->FTimeLineControl->TracksManager()->AllClips())
    if (auto* v = dynamic_cast<TVideoClip*>(c); v && v->Transition()) r.push_back(v->Transition());
  return r;
}

TEST_F(ClipDialogTest, TheTransitionDialogShowsTheLengthInSecondsAndAsksTheTimelineInMilliseconds) {
  if (!HaveMedia()) GTEST_SKIP() << "no media (run through fixtures.py)";
  ShowForm();
  Form->FTimeLineControl->SetZoom(100);
  for (int64_t at : {0, 4000, 8000}) PutClip(0, MediaFile(L"clip4s.avi"), 0, at);
  UnicodeString name;
  TIntf<IInterface> resource;
  ASSERT_TRUE(Form->PickRandomTransition(name, resource));
  ASSERT_TRUE(Form->FTimeLineControl->ApplyTransitionToAll(name, resource.Get()));
  const size_t count = Transitions(Form).size();
  ASSERT_GE(count, 2u);
  const int64_t other = Transitions(Form)[1]->Duration();
  Form->ClearUndo();
  const struct {
    int Seconds;
    bool ApplyToAll;
  } cases[] = {{3, false}, {1, true}};
  for (const auto& c : cases) {
    TTransClip* t = Transitions(Form)[0];
    TIntf<IClip> engine = Query<IClip>(t->EngineClip());
    ASSERT_TRUE(engine);
    int32_t rate = 0;
    engine->GetFrameRate(&rate);
    const double shown = TMainForm::FramesToSeconds(engine->GetLength(), rate);
    EXPECT_NEAR(shown, t->Duration() / 1000.0, 0.05);
    double opened = -1;
    ShowModalAnd<TTransEditForm>(
        [&](TTransEditForm* d) {
          opened = d->TransEditDuration;
          d->tseDuration->SetTotalSec(c.Seconds);
          d->cbApplyAll->SetChecked(c.ApplyToAll);
          PostClick(d->btnOK, d->btnOK->Width() / 2, d->btnOK->Height() / 2);
        },
        [&] {
          // A double click on the transition's strip inside its host clip, away from its
          // trim handle at the left.
          TVideoClip* host = t->HostClip();
          const TRect r = t->StripRect();
          SetForegroundWindow(Form->Handle());
          const TPoint p = host->ClientToScreen(TPoint{r.right - 3, (r.top + r.bottom) / 2});
          ClickScreen(POINT{p.x, p.y}, 2);
          return Pump([&] { return opened >= 0 && FormsOf<TTransEditForm>() == 0; }, 15000);
        });
    EXPECT_DOUBLE_EQ(opened, shown) << c.Seconds;
    const auto now = Transitions(Form);
    ASSERT_EQ(now.size(), count);
    EXPECT_EQ(now[0]->Duration(), c.Seconds * 1000);
    for (size_t i = 1; i < count; ++i)
      EXPECT_EQ(now[i]->Duration(), c.ApplyToAll ? c.Seconds * 1000 : other) << i;
  }
  EXPECT_EQ(Form->UndoManager->GetUndoCount(), 2);
}

TEST_F(ClipDialogTest, ASelectionThatIsNoClipOpensNoDialog) {
  ShowForm();
  Form->FTimeLineControl->ClearSelection();
  Form->actTimeLineEditExecute(Form->actTimeLineEdit);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], GetLangString(L"Timeline_Not_Clip_Edit"));
  EXPECT_EQ(FormsOf<TAudioEditForm>(), 0);
  // The action is usable again afterwards.
  EXPECT_TRUE(Form->actTimeLineEdit->Enabled());
}

}  // namespace

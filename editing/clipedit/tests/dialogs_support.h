// What the clip dialog suites share: a project of the real editing engine with a video and
// an audio clip, its text, modal dialogs driven from inside their loop, and input.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "EngineQuery.h"
#include "QzSkinButton.h"
#include "SkinForm.h"
#include "intf.h"
#include "rw_skin_test.h"
#include "ve_ifaces.h"

std::wstring FixturePath(const wchar_t* FileName);
// Loads the English language file laid out beside the program (once).
void UseEnglish();

// A program with Video (of VideoFile) on the first video track and Audio (of AudioFile) on
// the first audio track.
struct TProject {
  explicit TProject(const wchar_t* VideoFile = L"pattern720.avi", const wchar_t* AudioFile = L"clip4s.avi");
  std::wstring Text();
  TIntf<ICorvane> Service;
  TIntf<IProgram> Program;
  TIntf<ITessary> Library;
  TIntf<IAVResource> VideoResource, AudioResource;
  TIntf<IClip> Video, Audio;
};

// A test of one dialog: the English texts loaded, and the dialog the test opened (if any)
// freed after it.
template <class F>
class TDialogTest : public ::testing::Test {
protected:
  void SetUp() override { UseEnglish(); }
  void TearDown() override { Free(Form); }
  F* Form = nullptr;
};

// A test of the dialog F on one clip of a fresh project (Clip picks it) and the clip's
// processor P; Open makes the dialog on the clip.
template <class F, class P, TIntf<IClip> TProject::*Clip>
class TClipDialogTest : public TDialogTest<F> {
protected:
  void SetUp() override {
    TDialogTest<F>::SetUp();
    ASSERT_TRUE(Project.*Clip);
    Processor = Query<P>((Project.*Clip).Get());
    ASSERT_TRUE(Processor);
  }
  F* Open() {
    this->Form = Create<F>(static_cast<TComponent*>(nullptr));
    this->Form->SetClip((Project.*Clip).Get());
    return this->Form;
  }
  TProject Project;
  TIntf<P> Processor;
};

// Shows Form modally; Act runs once the form is on screen, from inside the modal loop, and
// must end it. Answers the modal result.
int ShowModalAnd(TSkinForm* Form, const std::function<void()>& Act);

// A press and release of the left button at the control's centre (or at X, Y in it),
// posted to the window that holds it.
void Click(TControl* Control);
void ClickAt(TControl* Control, int X, int Y);
// A left-button drag in the control from (X0, Y0) to (X1, Y1), posted like Click.
void Drag(TControl* Control, int X0, int Y0, int X1, int Y1);
// Ctrl held over a key press, as a user types it.
void CtrlKey(WORD Key);
// Waits for the condition with the loop running.
bool WaitFor(const std::function<bool()>& Done, int Ms = 5000);
// Saves the form as it is on screen to build/artifacts/Name.
void SaveShot(TSkinForm* Form, const wchar_t* Name);

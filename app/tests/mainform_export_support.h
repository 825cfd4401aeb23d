// What the export and clip-dialog suites of the main window add to the window's shared
// fixture: a data folder of its own, clips of either kind and any length on the timeline,
// and a pump that looks after every single message.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "CommonFun.h"
#include "EditingMedia.h"
#include "MainFrm.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "forms.h"
#include "mainform_support.h"
#include "ve_entry.h"

namespace mwex {

// Messages through the application's loop, one at a time, until Done or Ms pass: a state
// the test waits for is seen right after the message that made it.
inline bool Pump(const std::function<bool()>& Done, DWORD Ms = 20000) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!Done()) {
    if (GetTickCount() - start > Ms) return Done();
    if (!Application->ProcessMessage(msg)) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}
inline void PumpFor(DWORD Ms) {
  Pump([] { return false; }, Ms);
}

// A left click (Double: two) at the middle of a control, as real input.
inline void UserClick(TControl* Control, bool Double = false) {
  ClickScreen(CentreOf(Control), Double ? 2 : 1);
}

// The first visible form of class F, or null.
template <class F>
F* ShownForm() {
  for (int i = 0; Screen && i < Screen->FormCount(); ++i)
    if (auto* f = dynamic_cast<F*>(Screen->Forms(i)); f && f->Visible() && f->HandleAllocated()) return f;
  return nullptr;
}
template <class F>
int FormsOf() {
  int n = 0;
  for (int i = 0; Screen && i < Screen->FormCount(); ++i) n += dynamic_cast<F*>(Screen->Forms(i)) != nullptr;
  return n;
}

// The shared window fixture, shown at a fixed place over a data folder of its own, with the
// encoders of an export ready.
class MainWindowTest : public MainFormTest {
protected:
  void SetUp() override {
    FCInitPlugins();
    SavedDataDir = DataDir;
    DataDir = Data.Path().c_str();
    MainFormTest::SetUp();
    Answer = IDOK;
    Form->SetBounds(0, 0, 1100, 720);
  }
  void TearDown() override {
    if (Form) {
      Form->ShutDownStarted = false;
      Form->Hide();
    }
    MainFormTest::TearDown();
    Form = nullptr;
    Library.Reset();
    DataDir = SavedDataDir;
    Application->ProcessMessages();
  }

  void ShowForm() {
    Form->Show();
    SetForegroundWindow(Form->Handle());
    Application->ProcessMessages();
  }

  // A clip of Path (Kind 0 video, 1 audio) at AtMs on the first row of its kind, LengthMs
  // long (0: whole), then the timeline control rebuilt from the service.
  void PutClip(uint8_t Kind, const std::wstring& Path, int64_t LengthMs = 0, int64_t AtMs = 0) {
    if (!Library) {
      ITessary* lib = nullptr;
      ASSERT_EQ(CreateResourceInstance(&lib), S_OK);
      *Library.Put() = lib;
    }
    IAVResource* r = nullptr;
    ASSERT_EQ(Library->OpenFile(Path.c_str(), &r), S_OK) << Narrow(Path);
    TIntf<IInterface> res;
    *res.Put() = static_cast<IUnknown*>(r);
    ITLService* s = Form->TimelineServiceRef.Get();
    TIntf<IInterface> track, clip;
    s->GetTrack(Kind, 0, track);
    int64_t duration = 0, actual = 0;
    ASSERT_TRUE(s->CreateClip(Kind, res.Get(), clip, duration));
    if (LengthMs > 0) {
      ASSERT_TRUE(s->SetClipTrim(clip.Get(), false, LengthMs, actual));
    }
    ASSERT_TRUE(s->InsertClip(clip.Get(), track.Get(), AtMs, actual));
    Form->FTimeLineControl->RebuildFromService();
  }

  static std::string Narrow(const std::wstring& W) { return std::string(W.begin(), W.end()); }
  bool HaveMedia() { return !MediaFile(L"clip1s.avi").empty() && Form->TimelineServiceRef; }
  bool NoExport() {
    return !Form->Converter && !Form->Uploader && !Form->ConvertPresetForm && !Form->ConvertForm &&
           !Form->ConvertCompleteForm;
  }

  TScratch Data;
  UnicodeString SavedDataDir;
};

}  // namespace mwex

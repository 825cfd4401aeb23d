// What the export and clip-dialog suites of the main window share: a shown main window over
// the real editing engine with recorded message boxes and a data folder of its own, clips
// put on the timeline through the service, input as a user gives it, and a pump.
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
inline void PumpFor(DWORD Ms) { Pump([] { return false; }, Ms); }

// A left click (Double: two) at the middle of a control, through the system's input queue.
inline void UserClick(TControl* Control, bool Double = false) {
  const TPoint p = Control->ClientToScreen(TPoint{Control->Width() / 2, Control->Height() / 2});
  SetCursorPos(p.x, p.y);
  INPUT in[4]{};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dwFlags = in[2].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = in[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(Double ? 4 : 2, in, sizeof(INPUT));
}

// Posted mouse messages to a control (a window-less one through its parent), X and Y in it.
inline HWND MouseTarget(TControl* Control, int& X, int& Y) {
  if (auto* w = dynamic_cast<TWinControl*>(Control)) return w->Handle();
  X += Control->Left();
  Y += Control->Top();
  return Control->Parent()->Handle();
}
inline void PostDrag(TControl* Control, int X0, int Y0, int X1, int Y1) {
  HWND target = MouseTarget(Control, X0, Y0);
  MouseTarget(Control, X1, Y1);
  PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(X0, Y0));
  PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X0, Y0));
  PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((X0 + X1) / 2, (Y0 + Y1) / 2));
  PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X1, Y1));
  PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(X1, Y1));
}
inline void PostClick(TControl* Control, int X, int Y) { PostDrag(Control, X, Y, X, Y); }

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

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    FCInitPlugins();
    SavedDataDir = DataDir;
    DataDir = Data.Path().c_str();
    Form = Create<TMainForm>(static_cast<TComponent*>(nullptr));
    Form->Ask = [this](const UnicodeString& Text, UINT) {
      Asked.push_back(Text);
      return IDOK;
    };
    Form->SetBounds(0, 0, 1100, 720);
  }
  void TearDown() override {
    if (Form) {
      Form->ShutDownStarted = false;
      Form->Hide();
      Free(Form);
    }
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
  void AddClip(uint8_t Kind, const std::wstring& Path, int64_t LengthMs = 0, int64_t AtMs = 0) {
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
  TMainForm* Form = nullptr;
  TIntf<ITessary> Library;
  std::vector<UnicodeString> Asked;
};

}  // namespace mwex

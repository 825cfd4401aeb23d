// What the main window's suites share: the window with recorded answers instead of the
// file dialogs and message boxes, clips put on the timeline through the service, files
// dropped as the shell drops them, and keys and clicks sent as real input.
#pragma once

#include <shlobj.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommonFun.h"
#include "EditingMedia.h"
#include "MainFrm.h"
#include "SysConfigs.h"
#include "TimelineService.h"
#include "WideFileUtils.h"
#include "forms.h"
#include "rw_gui_test.h"
#include "ve_entry.h"

// The main form with recorded answers instead of the file dialogs and message boxes.
class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < RecentProjectCount; ++i)
      Config.WriteStringW(L"Product", L"RecentProject" + IntToStr(i), L"");
    // The first show loads the library cache an earlier window wrote: each test starts empty.
    DeleteFileW((WideIncludeTrailingBackslash(DataDir) + L"AVResource.ini").c_str());
    Form = Create<TMainForm>(static_cast<TComponent*>(nullptr));
    Form->ChooseSaveName = [this](UnicodeString& Name) {
      ++SaveDialogs;
      if (SaveAs.empty()) return false;
      Name = SaveAs;
      return true;
    };
    Form->Ask = [this](const UnicodeString& Text, UINT) {
      Asked.push_back(Text);
      return Answer;
    };
  }
  void TearDown() override {
    Free(Form);
    MainFormHooks.ScreenWidth = nullptr;
  }

  bool EngineReady() { return Form->TimelineServiceRef && !Form->FEmptyTextForTest().empty(); }

  // One clip of Path at the end of the video row, through the service.
  void AddClip(const std::wstring& Path, int64_t AtMs) {
    if (!Library) {
      ITessary* lib = nullptr;
      ASSERT_EQ(CreateResourceInstance(&lib), S_OK);
      *Library.Put() = lib;
    }
    IAVResource* r = nullptr;
    ASSERT_EQ(Library->OpenFile(Path.c_str(), &r), S_OK);
    TIntf<IInterface> res;
    *res.Put() = static_cast<IUnknown*>(r);
    ITLService* s = Form->TimelineServiceRef.Get();
    TIntf<IInterface> track, clip;
    s->GetTrack(0, 0, track);
    int64_t duration = 0, actual = 0;
    ASSERT_TRUE(s->CreateClip(0, res.Get(), clip, duration));
    ASSERT_TRUE(s->InsertClip(clip.Get(), track.Get(), AtMs, actual));
  }

  int VideoClips() {
    TIntf<IInterface> track;
    Form->TimelineServiceRef->GetTrack(0, 0, track);
    int n = -1;
    Form->TimelineServiceRef->GetClipCount(track.Get(), n);
    return n;
  }

  TMainForm* Form = nullptr;
  TIntf<ITessary> Library;
  UnicodeString SaveAs;
  int SaveDialogs = 0;
  std::vector<UnicodeString> Asked;
  int Answer = IDYES;
};

// Files dropped on the window as the shell hands them over: a DROPFILES block.
inline void DropFiles(HWND Wnd, const std::vector<std::wstring>& Files) {
  size_t chars = 1;
  for (const auto& f : Files) chars += f.size() + 1;
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* d = static_cast<DROPFILES*>(GlobalLock(mem));
  d->pFiles = sizeof(DROPFILES);
  d->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(d + 1);
  for (const auto& f : Files) {
    wcscpy(p, f.c_str());
    p += f.size() + 1;
  }
  GlobalUnlock(mem);
  PostMessageW(Wnd, WM_DROPFILES, WPARAM(mem), 0);
}

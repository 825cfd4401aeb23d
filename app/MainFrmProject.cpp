// The main window's projects: new, open on a worker thread, save, save as, the recent list,
// the modified check and the save question; the please-wait window of imports.
#include "CommonFun.h"
#include "ErrorInfo.h"
#include "Langs.h"
#include "MainFrm.h"
#include "ProjectDialog.h"
#include "ProjectFile.h"
#include "SaveProjectDialog.h"
#include "ShowProgress.h"
#include "SysConfigs.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "WideFileUtils.h"
#include "dialogs.h"
#include "menus.h"

TShowProgressForm* ShowProgressWindow = nullptr;

RW_REGISTER(TLoadProjectThread) {}

void TLoadProjectThread::Init(bool CreateSuspended, TLoadEvent Load, const UnicodeString& Name) {
  inherited::Init(CreateSuspended);
  OnLoad = std::move(Load);
  FileName = Name;
}

void TLoadProjectThread::Execute() {
  // Nothing may leave the thread's entry: a refusal is a failed load.
  try {
    UnicodeString text;
    if (!ReadProjectFile(FileName, text, &Error)) return;
    if (OnLoad) Result = OnLoad(text);
  } catch (const Exception& e) {
    Error = e.Message();
    Result = false;
  } catch (...) {
    Result = false;
  }
}

namespace {
bool IsUntitled(const UnicodeString& Name) { return AnsiSameText(Name, UntitledProject); }

std::vector<UnicodeString> SplitLines(const UnicodeString& Text) {
  std::vector<UnicodeString> lines;
  UnicodeString n = NormalizeProjectLines(Text);
  size_t start = 0;
  for (size_t at; (at = n.find(L"\r\n", start)) != UnicodeString::npos; start = at + 2)
    lines.push_back(n.substr(start, at - start));
  return lines;
}
}  // namespace

// ---- helpers

bool TMainForm::FetchProjectText(UnicodeString& Text) {
  if (!TimelineServiceRef || ProjectLoading()) return false;
  WideString text;
  if (!TimelineServiceRef->SaveProject(text)) return false;
  Text = text;
  return true;
}

bool TMainForm::TimelineHasClips() {
  if (!TimelineServiceRef) return false;
  const std::pair<uint8_t, int> rows[] = {{0, 0}, {1, 0}, {1, 1}};
  for (auto [kind, index] : rows) {
    TIntf<IInterface> track;
    TimelineServiceRef->GetTrack(kind, index, track);
    int count = 0;
    if (track && TimelineServiceRef->GetClipCount(track.Get(), count) && count > 0) return true;
  }
  return false;
}

bool TMainForm::WriteProject(const UnicodeString& FileName, const UnicodeString& Text) {
  UnicodeString why;
  if (WriteProjectFile(FileName, Text, &why)) return true;
  // The old file stays as it was; say so rather than pretend it was saved.
  Ask(Format(GetLangString(L"Project_Save_Failed"), {FileName}) + L"\r\n" + why, MB_OK | MB_ICONERROR);
  return false;
}

bool TMainForm::AskProjectSaveName(UnicodeString& FileName) {
  UnicodeString chosen = UntitledProject;
  if (!ChooseSaveName(chosen)) return false;
  // The extension first, then the overwrite question about the file really written.
  FileName = EnsureProjectExt(chosen);
  if (WideFileExists(FileName) &&
      Ask(Format(GetLangString(L"Project_File_Overwrite"), {FileName}), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  return true;
}

bool TMainForm::AskSaveBeforeReplace() {
  if (!IsProjectModified()) return true;
  switch (AskSaveChanges(GetLangString(L"Save_Project_Change"))) {
    case mrYes: return SaveProjectToFile();
    case mrNo: return true;
    default: return false;
  }
}

void TMainForm::FreeProgressWindow() {
  if (!ShowProgressWindow) return;
  TShowProgressForm* w = ShowProgressWindow;
  ShowProgressWindow = nullptr;
  Free(w);
}

// ---- names and the title

UnicodeString TMainForm::EnsureProjectExt(const UnicodeString& FileName) {
  return AnsiSameText(WideExtractFileExt(FileName), ProjectExt) ? FileName : FileName + ProjectExt;
}

UnicodeString TMainForm::ShownProjectName(const UnicodeString& FileName) {
  if (FileName.size() <= 50) return FileName;
  return FileName.substr(0, 30) + L"..." + FileName.substr(FileName.size() - 17);
}

void TMainForm::SetProjectFile(const UnicodeString& FileName) {
  ProjectFile = FileName;
  SetCaption(BaseTitle + L" - " + ShownProjectName(FileName));
}

// ---- modified check

bool TMainForm::IsProjectModified() {
  if (!IsUntitled(ProjectFile) && WideFileExists(ProjectFile)) {
    UnicodeString file, now;
    if (ReadProjectFile(ProjectFile, file) && FetchProjectText(now)) {
      std::vector<UnicodeString> f = SplitLines(file), c = SplitLines(now);
      if (!f.empty() && f.size() == c.size()) return f != c;
    }
    return true;
  }
  return !(IsUntitled(ProjectFile) && !TimelineHasClips());
}

// ---- new, open, save

void TMainForm::miNewProjClick(TObject*) {
  if (ProjectLoading() || !AskSaveBeforeReplace()) return;
  NewProject();
}

void TMainForm::NewProject() {
  StopPlaybackForLoad();
  SetProjectFile(UntitledProject);
  // The undo steps know the clips on screen: they go before the clips do.
  ClearUndo();
  // The empty program of the window's start replaces the engine's current one.
  if (TimelineServiceRef && !FEmptyProjectText.empty()) TimelineServiceRef->LoadProject(WideString(FEmptyProjectText));
  FTimeLineControl->RebuildFromService(0);
  FTimeLineControl->ResetPosition();
}

void TMainForm::SuspendTimeline(bool Suspend) {
  // While the worker replaces the engine's program, the clips on screen describe engine
  // clips that go away: the control neither paints nor takes input until it is rebuilt.
  HWND h = FTimeLineControl->HandleAllocated() ? FTimeLineControl->Handle() : nullptr;
  if (Suspend) {
    FTimeLineControl->SetEnabled(false);
    if (h) SendMessageW(h, WM_SETREDRAW, FALSE, 0);
    return;
  }
  if (h) SendMessageW(h, WM_SETREDRAW, TRUE, 0);
  FTimeLineControl->SetEnabled(true);
  if (h) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void TMainForm::miOpenProjClick(TObject*) {
  if (ProjectLoading()) return;
  UnicodeString name;
  if (!ChooseOpenName(name) || !WideFileExists(name)) return;
  if (!AskSaveBeforeReplace()) return;
  OpenProjectFile(name);
}

void TMainForm::actRecentProjectExecute(TObject* Sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(Sender)) OpenProjectByName(item->Hint(), item);
}

void TMainForm::OpenProjectByName(const UnicodeString& FileName, TMenuItem* Item) {
  if (ProjectLoading()) return;
  if (WideFileExists(FileName)) {
    if (AskSaveBeforeReplace()) OpenProjectFile(FileName);
    return;
  }
  if (Item) Item->SetVisible(false);
  int at = RecentList->IndexOf(Item ? Item->Hint() : FileName);
  if (at >= 0) RecentList->Delete(at);
  Ask(GetLangString(L"Project_File_Not_Exist"), MB_OK | MB_ICONINFORMATION);
}

void TMainForm::OpenCommandLineProject() {
  if (WideParamCount() < 1) return;
  UnicodeString name = WideParamStr(1);
  if (WideFileExists(name) && AnsiSameText(WideExtractFileExt(name), ProjectExt)) OpenProjectByName(name, miOpenProj);
}

void TMainForm::OpenProjectFile(const UnicodeString& FileName) {
  if (LoadProjectFile(FileName)) {
    AddRecentProject(FileName);
    SetProjectFile(FileName);
    return;
  }
  ShowProjectError();
}

bool TMainForm::LoadProjectText(const UnicodeString& Text) {
  FLoadReachedEngine = true;
  return TimelineServiceRef && TimelineServiceRef->LoadProject(WideString(Text));
}

bool TMainForm::LoadProjectFile(const UnicodeString& FileName) {
  if (!TimelineServiceRef || LoadThread) return false;
  bool ok = false;
  StopPlaybackForLoad();
  FLoadReachedEngine = false;
  SuspendTimeline(true);
  auto end = ScopeExit([&] {
    // Also when something raised: no load is left marked as running.
    if (LoadThread) {
      LoadThread->Terminate();
      LoadThread->WaitFor();
      Free(LoadThread);
      LoadThread = nullptr;
    }
    // A load that reached the engine may have replaced its program, failed or not: the
    // steps of the old one go, and the screen shows what the engine holds now.
    if (FLoadReachedEngine) {
      ClearUndo();
      FTimeLineControl->RebuildFromService(0);
      FTimeLineControl->ResetPosition();
    }
    SuspendTimeline(false);
    if (ShowProgressWindow) ShowProgressWindow->SetProgress(L"", 100, 100);
    FreeProgressWindow();
  });
  ShowPleaseWait(true);
  LoadThread = Create<TLoadProjectThread>(true, [this](const UnicodeString& T) { return LoadProjectText(T); }, FileName);
  LoadThread->Start();
  // The loop keeps painting, timers and the worker's hand-overs (the missing-media list)
  // going until the worker ends.
  HANDLE waits[2] = {LoadThread->Handle(), SyncEvent()};
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    CheckSynchronize();
    Application->ProcessMessages();
  }
  CheckSynchronize();
  ok = LoadThread->Result;
  return ok;
}

bool TMainForm::SaveProjectToFile() {
  if (ProjectLoading()) return false;
  UnicodeString text;
  if (!FetchProjectText(text)) return false;
  if (!IsUntitled(ProjectFile)) return WriteProject(ProjectFile, text);
  UnicodeString name;
  if (!AskProjectSaveName(name) || !WriteProject(name, text)) return false;
  SetProjectFile(name);
  AddRecentProject(name);
  return true;
}

void TMainForm::miSaveProjClick(TObject*) { SaveProjectToFile(); }

void TMainForm::miSaveAsProjClick(TObject*) {
  if (ProjectLoading()) return;
  UnicodeString text, name;
  if (!FetchProjectText(text) || !AskProjectSaveName(name) || !WriteProject(name, text)) return;
  AddRecentProject(name);
  SetProjectFile(name);
}

// ---- recent projects

TMenuItem* TMainForm::RecentItem(int Index) const {
  TMenuItem* items[RecentProjectCount] = {miOpenRecentProj0, miOpenRecentProj1, miOpenRecentProj2, miOpenRecentProj3,
                                          miOpenRecentProj4};
  return Index >= 0 && Index < RecentProjectCount ? items[Index] : nullptr;
}

void TMainForm::LoadRecentProjects() {
  RecentList->Clear();
  for (int i = 0; i < RecentProjectCount; ++i) {
    UnicodeString name = Config.ReadStringW(L"Product", L"RecentProject" + IntToStr(i), L"");
    TMenuItem* item = RecentItem(i);
    if (!name.empty()) {
      RecentList->Add(name);
      if (item) {
        item->SetCaption(name);
        item->SetHint(name);
      }
    }
    if (item) item->SetVisible(!name.empty());
  }
}

void TMainForm::AddRecentProject(const UnicodeString& FileName) {
  for (int i = RecentList->Count() - 1; i >= 0; --i)
    if (AnsiSameText(RecentList->Strings(i), FileName)) RecentList->Delete(i);
  RecentList->Insert(0, FileName);
  while (RecentList->Count() > RecentProjectCount) RecentList->Delete(RecentList->Count() - 1);
  for (int i = 0; i < RecentProjectCount; ++i)
    if (TMenuItem* item = RecentItem(i)) {
      bool used = i < RecentList->Count();
      if (used) {
        item->SetCaption(RecentList->Strings(i));
        item->SetHint(RecentList->Strings(i));
      }
      item->SetVisible(used);
    }
}

void TMainForm::SaveRecentProjects() {
  for (int i = 0; i < RecentProjectCount; ++i) Config.WriteStringW(L"Product", L"RecentProject" + IntToStr(i), L"");
  for (int i = 0; i < RecentList->Count() && i < RecentProjectCount; ++i)
    Config.WriteStringW(L"Product", L"RecentProject" + IntToStr(i), RecentList->Strings(i));
}

bool TMainForm::QuerySaveProject() {
  auto save = ScopeExit([&] { SaveRecentProjects(); });
  if (!IsProjectModified()) return true;
  switch (AskSaveChanges(GetLangString(L"lbl_Save_Info_Caption"))) {
    case mrYes: return SaveProjectToFile();
    case mrNo: return true;
    default: return false;
  }
}

// ---- the please-wait window of imports

void TMainForm::ShowPleaseWait(bool ProjectMode) {
  if (!ShowProgressWindow) ShowProgressWindow = Create<TShowProgressForm>(this);
  if (ProjectMode) ShowProgressWindow->SetProjectMode(true);
  // On top, but the main window keeps the activation: a window that took it would be handed
  // it back on close, and under X be unmapped only after the window manager's answer.
  ShowProgressWindow->SetShowNoActivate(true);
  ShowProgressWindow->Show();
  SetWindowPos(ShowProgressWindow->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TMainForm::ImportStart(TObject*) { ShowPleaseWait(false); }

void TMainForm::ImportProgress(const UnicodeString& FileName, int Index, int Count) {
  if (ShowProgressWindow) ShowProgressWindow->SetProgress(FileName, Index, Count);
}

void TMainForm::ImportDone(TObject*, TStringList* FailedFiles) {
  FreeProgressWindow();
  if (FailedFiles && FailedFiles->Count() > 0) ShowErrorInfo(this, FailedFiles, L"INF_DecodeFailed");
}

// The main window's export hand-over (the wizard, the progress and the completion window,
// the converter and the upload wrapper of one export), its messages, the first show, the
// web links of the Help menu, input held off while a busy window is open, and the close
// and destroy sequence with the shut-down countdown.
#include <cmath>

#include "CommandManager.h"
#include "CommonFun.h"
#include "Convert.h"
#include "ConvertClass.h"
#include "ConvertComplete.h"
#include "ConvertPreset.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "MainFrm.h"
#include "MediaResourceModule.h"
#include "Ov_Log.h"
#include "QzImageView.h"
#include "QzSkinButton.h"
#include "ShowProgress.h"
#include "SplashFrm.h"
#include "SysConfigs.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "TurnOffComputer.h"
#include "UpvaneEx.h"
#include "WideFileUtils.h"
#include "menus.h"

void TMainForm::rwFillExport(TClassBuilder<TMainForm>& b) {
  b.method(L"actExportExecute", &TMainForm::actExportExecute);
  b.method(L"SkinFormClose", &TMainForm::SkinFormClose);
  b.method(L"miHelpClick", &TMainForm::miHelpClick);
  b.method(L"miOnlineSupportClick", &TMainForm::miOnlineSupportClick);
  b.method(L"miProductPageClick", &TMainForm::miProductPageClick);
  b.method(L"miSurveyClick", &TMainForm::miSurveyClick);
  b.message(WM_EXPORTSTART, &TMainForm::WMExportStart);
  b.message(WM_EXPORTDONE, &TMainForm::WMExportDone);
  b.message(WM_AFTERSHOW, &TMainForm::WMAfterShow);
  b.message(WM_EXPORTCLEANUP, &TMainForm::WMExportCleanup);
  b.message(WM_QUERYENDSESSION, &TMainForm::WMQueryEndSession);
}

namespace {

// A window of the export that is set: the pointer is cleared first, then the window goes.
template <class F>
void FreeExportWindow(F*& Window) {
  if (!Window) return;
  F* w = Window;
  Window = nullptr;
  Free(w);
}

void OpenWebAddress(const UnicodeString& Url) {
  // Settings and language files can name anything; only web pages are opened.
  if (IsWebAddress(Url)) OpenLinkProc(Url);
}

UnicodeString HttpSetting(const wchar_t* Key) { return Config.ReadStringW(L"HTTP", Key, L""); }

}  // namespace

// ---- starting an export

bool TMainForm::TimelineOutputStreams(TIntf<IMediaStream>& Video, TIntf<IMediaStream>& Audio) {
  Video.Reset();
  Audio.Reset();
  TTimeLineService* service = TimelineService();
  if (!service || ProjectLoading()) return false;
  TIntf<IInterface> v, a;
  service->GetVideoStream(v);
  service->GetAudioStream(a);
  if (!v && !a) return false;
  Video = Query<IMediaStream>(v.Get());
  Audio = Query<IMediaStream>(a.Get());
  return Video || Audio;
}

uint8_t TMainForm::GetExportTarget(TObject* Sender) {
  const TObject* const senders[] = {
      btnShare, miiPad, miiPhone, miAVI, miWMV, miHTML5, miOtherVideoFormat, miOtherDeviceFormat, miYoutube};
  for (uint8_t mode = 0; mode < std::size(senders); ++mode)
    if (Sender && Sender == senders[mode]) return mode;
  return 7;
}

void TMainForm::ExportItemClick(TObject* Sender) { actExportExecute(Sender); }

void TMainForm::actExportExecute(TObject* Sender) {
  // One export at a time: its windows hold the main window's input until it ends.
  if (FocusBusyWindow() || Converter || Uploader) return;
  TIntf<IMediaStream> video, audio;
  if (!TimelineOutputStreams(video, audio)) return;
  const double dv = GetStreamDuration(video.Get()), da = GetStreamDuration(audio.Get());
  if (!(dv > 0) && !(da > 0)) {
    Ask(GetLangString(L"INF_NOMediaInTimeLine"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (dv < 0.2 && da < 0.2) {
    Ask(GetLangString(L"INF_MediaToShortInTimeLine"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The timeline preview gives way (the media view taking the focus leaves timeline mode).
  if (PreviewMode == 2 && ivMedia->CanFocus())
    ivMedia->SetFocus();
  else
    StopPreview();
  ivMedia->ClearSelection();
  ivTransitions->ClearSelection();
  Repaint();
  for (TControl* b : {static_cast<TControl*>(btnPlay), static_cast<TControl*>(btnPause)})
    if (b) b->Repaint();
  try {
    Converter = Create<TMediaConverter>();
    Uploader = Create<TUpvaneerEx>();
    ConvertPresetForm = nullptr;
    auto* wizard = Create<TConvertPresetForm>(this);
    ConvertPresetForm = wizard;
    wizard->MainWindow = Handle();
    wizard->SetUploader(Uploader);
    wizard->Converter = Converter;
    wizard->SetVideoStream(video.Get());
    wizard->SetAudioStream(audio.Get());
    wizard->EntryMode = GetExportTarget(Sender);
    wizard->Show();
  } catch (const Exception& e) {
    // No half-made export is left behind; the user learns why nothing opened.
    ExportCleanup();
    Ask(e.Message(), MB_OK | MB_ICONERROR);
  }
}

// ---- the export windows' messages

void TMainForm::WMExportStart(TMessage& Message) {
  Message.Result = 0;
  // Only the wizard of the running export starts it, once it handed the timeline to the
  // converter, and only once.
  if (!ConvertPresetForm || !Converter || ConvertForm) return;
  if (!Converter->VideoAttached() && !Converter->AudioAttached()) return;
  TIntf<IMediaStream> video, audio;
  if (!TimelineOutputStreams(video, audio)) return;
  TConvertPresetForm* wizard = ConvertPresetForm;
  ConvertForm = nullptr;
  auto* progress = Create<TConvertForm>(this);
  ConvertForm = progress;
  progress->MainWindow = Handle();
  progress->Wizard = wizard;
  progress->SetOutputFile(IncludeTrailingPathDelimiter(wizard->OutputFolder) + wizard->OutputName);
  progress->SetConverter(Converter);
  progress->SetUploader(wizard->Page == 2 ? wizard->Uploader : nullptr);
  progress->SetBounds(wizard->Left(), wizard->Top(), wizard->Width(), wizard->Height());
  progress->Show();
}

void TMainForm::WMExportDone(TMessage& Message) {
  Message.Result = 0;
  // Only the progress window of the running export finishes it, and only once.
  if (!ConvertForm || ConvertCompleteForm) return;
  if (ConvertForm->ShutDownAfter) ShowShutDownCountdown(ConvertForm);
  TConvertForm* progress = ConvertForm;
  if (!progress) return;
  ConvertCompleteForm = nullptr;
  auto* complete = Create<TConvertCompleteForm>(this);
  ConvertCompleteForm = complete;
  complete->MainWindow = Handle();
  complete->ProgressForm = progress;
  complete->SetBounds(progress->Left(), progress->Top(), progress->Width(), progress->Height());
  complete->OutputFile = progress->OutputFile;
  if (progress->Uploader) {
    progress->Uploader->WaitForTask();
    complete->SetUploadUrl(progress->Uploader->GetVideoUrl());
  }
  if (IsIconic(Handle())) ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  complete->Show();
}

void TMainForm::ExportCleanup() {
  if (Converter) {
    TMediaConverter* c = Converter;
    Converter = nullptr;
    c->Stop();
    c->SetVideoInput(nullptr);
    c->SetAudioInput(nullptr);
    Free(c);
  }
  if (Uploader) {
    // Freeing it cancels a running task and waits for it.
    TUpvaneerEx* u = Uploader;
    Uploader = nullptr;
    Free(u);
  }
  FreeExportWindow(ConvertCompleteForm);
  FreeExportWindow(ConvertForm);
  FreeExportWindow(ConvertPresetForm);
}

void TMainForm::WMExportCleanup(TMessage& Message) {
  Message.Result = 0;
  ExportCleanup();
}

// ---- the shut-down countdown

void TMainForm::ShowShutDownCountdown(TConvertForm* Owner) {
  auto* countdown = Create<TFrmCloseComputer>(Owner);
  auto release = ScopeExit([&] { Free(countdown); });
  countdown->BeforeShutDown = [this, Owner] {
    // The unsaved project is asked about now; the system will not wait for it later.
    if (!QuerySaveProject()) return false;
    ShutDownStarted = true;
    FShutDownHadFailed = Owner->Failed;
    Owner->Failed = true;
    return true;
  };
  countdown->ShutDownRefused = [this, Owner] {
    ShutDownStarted = false;
    Owner->Failed = FShutDownHadFailed;
  };
  countdown->ShowModal();
}

// ---- first show

void TMainForm::SkinFormShow(TObject*) {
  if (FFirstShown) return;
  FFirstShown = true;
  MediaModule->LoadTransitions();
  MediaModule->LoadCache(L"AVResource.ini");
  ivMedia->ClearSelection();
  ClearUndo();
  UpdateGettingStart();
  if (ivMedia->CanFocus()) ivMedia->SetFocus();
  CloseSplash();
  PostMessageW(Handle(), WM_AFTERSHOW, 0, 0);
}

void TMainForm::WMAfterShow(TMessage& Message) {
  Message.Result = 0;
  // One pixel wider makes the anchored controls lay out once the window is on screen.
  {
    // Drawn once, by the repaint below, not by each move of the relayout.
    TMovesUnpainted unpainted(this);
    SetWidth(Width() + 1);
  }
  if (Config.ReadBool(L"System", L"UpdateFlag", true)) {
    if (MainFormHooks.LiveUpdate)
      MainFormHooks.LiveUpdate(false, Config.ReadStringW(L"Product", L"ProductID", L""), L"");
  } else {
    for (TMenuItem* item : {miSettings, miCheckForUpdate}) {
      item->SetEnabled(false);
      item->SetVisible(false);
    }
  }
  OpenCommandLineProject();
  // The previews follow the library's focus from now on (off during start-up).
  ivMedia->OnItemFocusChanged = TNotifyEvent::FromMethod(MethodAddress(L"ivMediaItemFocusChanged"));
  ivTransitions->OnItemFocusChanged =
      TNotifyEvent::FromMethod(MethodAddress(L"ivTransitionsItemFocusChanged"));
  wchar_t time[64] = {};
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 63);
  OvOutput((UnicodeString(L"Project Start End: ") + time).c_str());
  Repaint();
}

// ---- web links

UnicodeString TMainForm::GetShortFileVersion(const UnicodeString& FileName) {
  const uint64_t v = WideGetFileVersion(FileName);
  return IntToStr(int((v >> 48) & 0xFFFF)) + L"." + IntToStr(int((v >> 32) & 0xFFFF)) + L"." +
         IntToStr(int((v >> 16) & 0xFFFF));
}

UnicodeString TMainForm::FillHelpAddress(const UnicodeString& Pattern, const UnicodeString& First,
                                         const UnicodeString& Second) {
  // The address comes from the settings file: its "%s" places take the two values and
  // everything else, "%20" escapes included, stays as written.
  UnicodeString r;
  int used = 0;
  for (size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] == L'%' && i + 1 < Pattern.size() && Pattern[i + 1] == L's' && used < 2) {
      r += used++ == 0 ? First : Second;
      ++i;
    } else {
      r += Pattern[i];
    }
  }
  return r;
}

void TMainForm::miHelpClick(TObject*) {
  OpenWebAddress(FillHelpAddress(HttpSetting(L"OnLineHelpURL"),
                                 Config.ReadStringW(L"Product", L"OnlineHelpID", L""),
                                 GetShortFileVersion(WideParamStr(0))));
}

void TMainForm::OpenHelp() { miHelpClick(miHelp); }

void TMainForm::miOnlineSupportClick(TObject*) { OpenWebAddress(HttpSetting(L"SupportPage")); }
void TMainForm::miProductPageClick(TObject*) { OpenWebAddress(HttpSetting(L"ProductPageURL")); }
void TMainForm::miSurveyClick(TObject*) { OpenWebAddress(HttpSetting(L"SurveyPage")); }

// ---- busy windows

namespace {
// Brings a window forward; a window that cannot take the focus now is left as it is.
void FocusWindow(TCustomForm* Form) {
  try {
    Form->SetFocus();
  } catch (const Exception&) {}
}
}  // namespace

bool TMainForm::FocusBusyWindow() {
  if (ShowProgressWindow && ShowProgressWindow->Visible()) return true;
  if (ConvertCompleteForm) {
    if (ConvertCompleteForm->Visible()) FocusWindow(ConvertCompleteForm);
    return true;
  }
  if (ConvertForm) {
    if (ConvertForm->Visible() && ConvertForm->Enabled()) FocusWindow(ConvertForm);
    return true;
  }
  if (ConvertPresetForm) {
    if (ConvertPresetForm->Visible()) FocusWindow(ConvertPresetForm);
    return true;
  }
  return false;
}

bool TMainForm::BusyWindowOpen() { return FocusBusyWindow(); }

void TMainForm::InstallAppHooks() {
  if (!Application) return;
  Application->OnMessage = Bind(this, &TMainForm::AppMessage);
}

void TMainForm::AppMessage(MSG& Msg, bool& Handled) {
  const UINT m = Msg.message;
  // Mouse, keys and the frame's mouse messages.
  const bool input = (m >= 0x200 && m <= 0x20A) || (m >= 0x100 && m <= 0x109) || (m >= 0xA0 && m <= 0xA9);
  if (!input || !Msg.hwnd || !HandleAllocated()) return;
  // Only input meant for the main window; the export windows themselves keep theirs.
  const HWND main = Handle();
  if (Msg.hwnd != main && GetAncestor(Msg.hwnd, GA_ROOT) != main) return;
  if (FocusBusyWindow()) Handled = true;
}

bool TMainForm::IsClosingSilently() {
  // Only a shutdown we started closes without asking: the update's installer start asks
  // through CloseQuery before it ends the program, and a window that merely exists is no
  // reason to drop a modified project.
  return ShutDownStarted;
}

// ---- closing

void TMainForm::miExitClick(TObject*) { Close(); }

void TMainForm::SkinFormCloseQuery(TObject*, bool& CanClose) {
  // No close while a project loads: the worker still uses the service.
  if (ProjectLoading()) {
    CanClose = false;
    return;
  }
  if (IsClosingSilently()) return;
  if (FocusBusyWindow()) {
    CanClose = false;
    return;
  }
  CanClose = QuerySaveProject();
}

void TMainForm::SkinFormClose(TObject*, TCloseAction&) {
  // Whatever an export made goes before the window does.
  SendMessageW(Handle(), WM_EXPORTCLEANUP, 0, 0);
}

void TMainForm::WMQueryEndSession(TMessage& Message) {
  // The session is ending: the user keeps the last word on an unsaved project, unless our
  // own shutdown asked already.
  bool go = true;
  try {
    go = IsClosingSilently() || ProjectLoading() || QuerySaveProject();
  } catch (const Exception&) {
    go = true;
  }
  Message.Result = go ? TRUE : FALSE;
}

void TMainForm::SkinFormDestroy(TObject*) {
  if (Application && Application->OnMessage.Data() == this) Application->OnMessage = TMessageEvent();
  // A program ended without its close handler (the update's installer start) still frees
  // what an export made.
  ExportCleanup();
  FreeProgressWindow();
  if (!CategoryFile.empty() && WideFileExists(CategoryFile)) WideDeleteFile(CategoryFile);
  Config.EraseSection(L"Output");
  // The undo steps know the library's lists and views: they go first.
  if (UndoManager) UndoManager->Clear();
  Free(UndoManager);
  UndoManager = nullptr;
  Free(MediaModule);
  MediaModule = nullptr;
  if (auto* s = TimelineService()) s->SetOnShowErrorInfo(TShowErrorInfoEvent());
  TimelineServiceRef.Reset();
  Free(RecentList);
  RecentList = nullptr;
}

#include "MainFrm.h"

#include <shellapi.h>

#include "AbortFrm.h"
#include "CommandManager.h"
#include "CommonFun.h"
#include "ErrorInfo.h"
#include "Langs.h"
#include "QzComCtrls.h"
#include "QzPanel.h"
#include "SplashFrm.h"
#include "SysConfigs.h"
#include "TimelineService.h"
#include "dialogs.h"
#include "menus.h"
#include "MediaResourceCommands.h"
#include "MediaResourceModule.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "QzImageView.h"
#include "QzSkinButton.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "extctrls.h"

RW_REGISTER(TMainForm) {
  b.field(L"QzPanel1", &TMainForm::QzPanel1);
  b.field(L"ToolBar1", &TMainForm::ToolBar1);
  b.field(L"pnlTimelineHost", &TMainForm::pnlTimelineHost);
  b.field(L"btnUndo", &TMainForm::btnUndo);
  b.field(L"btnRedo", &TMainForm::btnRedo);
  b.field(L"btnShare", &TMainForm::btnShare);
  b.field(L"btnMediaUp", &TMainForm::btnMediaUp);
  b.field(L"btnMediaDown", &TMainForm::btnMediaDown);
  b.field(L"BtnTransitionsUp", &TMainForm::BtnTransitionsUp);
  b.field(L"BtnTransitionsDown", &TMainForm::BtnTransitionsDown);
  b.field(L"pnlMedia", &TMainForm::pnlMedia);
  b.field(L"ivMedia", &TMainForm::ivMedia);
  b.field(L"btnAddMedia", &TMainForm::btnAddMedia);
  b.field(L"pnlGettingStart", &TMainForm::pnlGettingStart);
  b.field(L"ImageGettingStart", &TMainForm::ImageGettingStart);
  b.field(L"pnlTransitions", &TMainForm::pnlTransitions);
  b.field(L"ivTransitions", &TMainForm::ivTransitions);
  b.field(L"pnlView", &TMainForm::pnlView);
  b.field(L"lblPlayedTime", &TMainForm::lblPlayedTime);
  b.field(L"QzLabel2", &TMainForm::QzLabel2);
  b.field(L"lblMovieLength", &TMainForm::lblMovieLength);
  b.method(L"actShowAVReSourceViewExecute", &TMainForm::actShowAVReSourceViewExecute);
  b.method(L"actShowTransResourceViewExecute", &TMainForm::actShowTransResourceViewExecute);
  b.method(L"SkinFormKeyDown", &TMainForm::SkinFormKeyDown);
  b.method(L"SkinFormResize", &TMainForm::SkinFormResize);
  b.message(WM_DROPFILES, &TMainForm::WMDropFiles);
  b.field(L"mmMain", &TMainForm::mmMain);
  b.field(L"miNewProj", &TMainForm::miNewProj);
  b.field(L"miOpenProj", &TMainForm::miOpenProj);
  b.field(L"miSaveProj", &TMainForm::miSaveProj);
  b.field(L"miSaveAsProj", &TMainForm::miSaveAsProj);
  b.field(L"miOpenRecentProj", &TMainForm::miOpenRecentProj);
  b.field(L"miOpenRecentProj0", &TMainForm::miOpenRecentProj0);
  b.field(L"miOpenRecentProj1", &TMainForm::miOpenRecentProj1);
  b.field(L"miOpenRecentProj2", &TMainForm::miOpenRecentProj2);
  b.field(L"miOpenRecentProj3", &TMainForm::miOpenRecentProj3);
  b.field(L"miOpenRecentProj4", &TMainForm::miOpenRecentProj4);
  b.field(L"miExit", &TMainForm::miExit);
  b.field(L"miUndo", &TMainForm::miUndo);
  b.field(L"miRedo", &TMainForm::miRedo);
  b.field(L"miSettings", &TMainForm::miSettings);
  b.field(L"miCheckForUpdate", &TMainForm::miCheckForUpdate);
  b.field(L"miAbout", &TMainForm::miAbout);
  b.method(L"SkinFormCreate", &TMainForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TMainForm::SkinFormShow);
  b.method(L"SkinFormDestroy", &TMainForm::SkinFormDestroy);
  b.method(L"SkinFormCloseQuery", &TMainForm::SkinFormCloseQuery);
  b.method(L"miNewProjClick", &TMainForm::miNewProjClick);
  b.method(L"miOpenProjClick", &TMainForm::miOpenProjClick);
  b.method(L"miSaveProjClick", &TMainForm::miSaveProjClick);
  b.method(L"miSaveAsProjClick", &TMainForm::miSaveAsProjClick);
  b.method(L"actRecentProjectExecute", &TMainForm::actRecentProjectExecute);
  b.method(L"miExitClick", &TMainForm::miExitClick);
  b.method(L"actUndoExecute", &TMainForm::actUndoExecute);
  b.method(L"actRedoExecute", &TMainForm::actRedoExecute);
  b.method(L"actSettingExecute", &TMainForm::actSettingExecute);
  b.method(L"actCheckUpdateExecute", &TMainForm::actCheckUpdateExecute);
  b.method(L"actAboutExecute", &TMainForm::actAboutExecute);
  b.method(L"ToolBar1AdvancedCustomDrawButton", &TMainForm::ToolBar1AdvancedCustomDrawButton);
  b.method(L"ExportItemClick", &TMainForm::ExportItemClick);
}

void TMainForm::Loaded() { inherited::Loaded(); }

void TMainForm::ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState,
                                                 TCustomDrawStage Stage, TTBCustomDrawFlags&, bool& DefaultDraw) {
  if (Stage != cdPrePaint) return;
  DefaultDraw = false;
  if (!Button || !Button->MenuItem()) return;
  TCanvas* c = Sender->Canvas();
  c->SetFont(Sender->Font());
  c->Font()->SetColor(clWhite);
  HDC dc = c->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TRect r = Button->BoundsRect();
  UnicodeString text = Button->MenuItem()->Caption();
  TextOutW(dc, r.left, r.top + 3, text.c_str(), int(text.size()));
}

void TMainForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  RecentList = Create<TStringList>();
  SetDoubleBuffered(true);
  if (QzPanel1) QzPanel1->SetDoubleBuffered(false);
  TranslateForm(this);
  // The window's name, then the recent list and the untitled project.
  SetCaption(Config.ReadStringW(L"Product", L"ProductName", L""));
  LoadRecentProjects();
  BaseTitle = Caption();
  SetProjectFile(UntitledProject);
  UndoManager = Create<TCommandManager>();
  UndoManager->SetUndoLimit(10000);
  MediaModule = Create<TMediaResourceModule>(ivMedia, ivTransitions);
  MediaModule->SetThumbnailFolder(ThumbnailDir);
  MediaModule->OnBeginGroup = Bind(this, &TMainForm::BeginCommandGroup);
  MediaModule->OnEndGroup = Bind(this, &TMainForm::EndCommandGroup);
  MediaModule->OnCommand = Bind(this, &TMainForm::KeepCommand);
  MediaModule->OnImportStart = Bind(this, &TMainForm::ImportStart);
  MediaModule->OnImportProgress = Bind(this, &TMainForm::ImportProgress);
  MediaModule->OnImportDone = Bind(this, &TMainForm::ImportDone);
  if (SkinEngine) {
    UnicodeString picture = WideIncludeTrailingBackslash(SkinEngine->GetSkinFolder()) + L"GettingStart.png";
    if (WideFileExists(picture)) {
      try {
        ImageGettingStart->Picture()->LoadFromFile(picture);
      } catch (const Exception&) {
        // A damaged picture leaves the panel plain.
      }
    }
  }
  ivMedia->SetColor(TColor(0x231710));
  ivTransitions->SetColor(TColor(0x231710));
  OnKeyDown = Bind(this, &TMainForm::SkinFormKeyDown);
  OnResize = Bind(this, &TMainForm::SkinFormResize);
  DragAcceptFiles(Handle(), TRUE);
  ShowMediaView();
  UpdateGettingStart();
  UpdateGettingStart();
  auto* service = Create<TTimeLineService>();
  TimelineServiceRef = TIntf<ITLService>(service);
  service->SetOnShowErrorInfo(Bind(this, &TMainForm::ShowServiceErrorInfo));
  WideString empty;
  if (TimelineServiceRef->SaveProject(empty)) FEmptyProjectText = empty;
  ChooseOpenName = [this](UnicodeString& Name) { return RunFileDialog(false, Name); };
  ChooseSaveName = [this](UnicodeString& Name) { return RunFileDialog(true, Name); };
  Ask = [this](const UnicodeString& Text, UINT Flags) {
    return MessageBoxW(HandleAllocated() ? Handle() : nullptr, Text.c_str(), GetLangString(L"INF_INFO").c_str(), Flags);
  };
  UpdateUndoButtons();
}

bool TMainForm::RunFileDialog(bool Save, UnicodeString& FileName) {
  TOpenDialog* dialog = Save ? Create<TSaveDialog>(this) : Create<TOpenDialog>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->Filter = GetLangString(L"VF_ProjectFileFilter");
  if (dialog->Filter.empty()) dialog->Filter = L"Project files (*.rwsp)|*.rwsp";
  if (Save) {
    dialog->DefaultExt = L"rwsp";
    dialog->FileName = FileName;
  } else {
    dialog->Options.Include(ofPathMustExist);
    dialog->Options.Include(ofFileMustExist);
  }
  if (!dialog->Execute(Handle())) return false;
  FileName = dialog->Files()->Count() > 0 ? dialog->Files()->Strings(0) : dialog->FileName;
  return true;
}

void TMainForm::SkinFormShow(TObject*) { CloseSplash(); }

void TMainForm::SkinFormDestroy(TObject*) {
  FreeProgressWindow();
  // The undo steps know the library's lists and views: they go first.
  if (UndoManager) UndoManager->Clear();
  Free(MediaModule);
  MediaModule = nullptr;
  if (auto* s = TimelineService()) s->SetOnShowErrorInfo(TShowErrorInfoEvent());
  TimelineServiceRef.Reset();
  Free(UndoManager);
  UndoManager = nullptr;
  Free(RecentList);
  RecentList = nullptr;
}

void TMainForm::SkinFormCloseQuery(TObject*, bool& CanClose) {
  // No close while a project loads: the worker still uses the service.
  CanClose = !ProjectLoading() && QuerySaveProject();
}

TTimeLineService* TMainForm::TimelineService() const {
  return static_cast<TTimeLineService*>(TimelineServiceRef.Get());
}

// ---- undo bookkeeping

void TMainForm::KeepCommand(TBaseCommand* Command) {
  if (!Command) return;
  UndoManager->AddCommand(Command);
  UpdateUndoButtons();
  UpdateGettingStart();
}

void TMainForm::UpdateGettingStart() {
  if (pnlGettingStart && ivMedia) pnlGettingStart->SetVisible(ivMedia->Items().empty());
}

namespace {
// The newest step of a manager when it is itself a group, else null.
TCommandManager* GroupOf(TBaseCommand* Step) { return dynamic_cast<TCommandManager*>(Step); }
}  // namespace

bool TMainForm::UndoRevealsGettingStart() {
  TCommandManager* group = GroupOf(UndoManager->PeekUndo());
  return group && dynamic_cast<TAddAVResourceCommand*>(group->PeekUndo()) &&
         group->GetUndoCount() >= int(ivMedia->Items().size());
}

bool TMainForm::RedoRevealsGettingStart() {
  TCommandManager* group = GroupOf(UndoManager->PeekRedo());
  return group && dynamic_cast<TDeleteAVResourceCommand*>(group->PeekRedo()) &&
         group->GetRedoCount() >= int(ivMedia->Items().size());
}

void TMainForm::BeginCommandGroup(TObject*) { UndoManager->BeginGroup(); }

void TMainForm::EndCommandGroup(TObject*) {
  UndoManager->EndGroup();
  UpdateUndoButtons();
  UpdateGettingStart();
}

void TMainForm::ClearUndo() {
  UndoManager->Clear();
  UpdateUndoButtons();
}

void TMainForm::UpdateUndoButtons() {
  if (btnUndo) btnUndo->SetEnabled(UndoManager && UndoManager->CanUndo());
  if (btnRedo) btnRedo->SetEnabled(UndoManager && UndoManager->CanRedo());
  if (miUndo) miUndo->SetEnabled(UndoManager && UndoManager->CanUndo());
  if (miRedo) miRedo->SetEnabled(UndoManager && UndoManager->CanRedo());
}

void TMainForm::actUndoExecute(TObject*) {
  if (ProjectLoading() || !UndoManager->CanUndo() || UndoManager->InGroup()) return;
  if (UndoRevealsGettingStart()) pnlGettingStart->SetVisible(true);
  UndoManager->Undo();
  UpdateUndoButtons();
  UpdateGettingStart();
}

void TMainForm::actRedoExecute(TObject*) {
  if (ProjectLoading() || !UndoManager->CanRedo() || UndoManager->InGroup()) return;
  if (RedoRevealsGettingStart()) pnlGettingStart->SetVisible(true);
  UndoManager->Redo();
  UpdateUndoButtons();
  UpdateGettingStart();
}

// ---- the library

void TMainForm::ShowMediaView() {
  pnlMedia->BringToFront();
  if (pnlMedia->CanFocus()) pnlMedia->SetFocus();
  btnMediaDown->SetVisible(false);
  BtnTransitionsUp->SetVisible(false);
  btnMediaUp->SetVisible(true);
  BtnTransitionsDown->SetVisible(true);
}

void TMainForm::AddMediaFiles(TStrings* Files) {
  if (Files && Files->Count() > 0) MediaModule->AddFiles(Files);
}

void TMainForm::actShowAVReSourceViewExecute(TObject*) {
  auto* c = Create<TSwitchViewCommand>(pnlMedia, BtnTransitionsUp, BtnTransitionsDown, btnMediaUp, btnMediaDown,
                                       pnlTransitions);
  if (c->Execute()) KeepCommand(c);
  else Free(c);
}

void TMainForm::actShowTransResourceViewExecute(TObject*) {
  auto* c = Create<TSwitchViewCommand>(pnlTransitions, btnMediaUp, btnMediaDown, BtnTransitionsUp, BtnTransitionsDown,
                                       pnlMedia);
  if (c->Execute()) KeepCommand(c);
  else Free(c);
}

void TMainForm::WMDropFiles(TMessage& Message) {
  auto drop = HDROP(Message.WParam);
  Message.Result = 0;
  TStringList files;
  auto release = ScopeExit([&] { DragFinish(drop); });
  if (ProjectLoading() || ShowProgressWindow) return;
  UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    UINT len = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(len + 1, L'\0');
    DragQueryFileW(drop, i, name.data(), len + 1);
    name.resize(len);
    // Projects of the older format are not media.
    if (AnsiSameText(WideExtractFileExt(name.c_str()), L".rwprj")) continue;
    files.Add(name.c_str());
  }
  if (files.Count() == 0) return;
  ShowMediaView();
  AddMediaFiles(&files);
}

bool TMainForm::EditHasFocus() {
  if (ivMedia && ivMedia->IsEditing()) return true;
  wchar_t cls[32] = {};
  HWND focus = GetFocus();
  return focus && GetClassNameW(focus, cls, 31) && (_wcsicmp(cls, L"Edit") == 0 || _wcsicmp(cls, L"RichEdit20W") == 0);
}

void TMainForm::SkinFormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // Keys belong to the edit that has the focus (a rename, a field of a dialog); a load in
  // progress takes none.
  if (ProjectLoading() || EditHasFocus()) return;
  WORD key = Key;
  bool ctrl = Shift.Contains(ssCtrl);
  if (ctrl) {
    Key = 0;
    switch (key) {
      case 'Q': Close(); return;
      case 'Z': actUndoExecute(nullptr); return;
      case 'Y': actRedoExecute(nullptr); return;
      case 'N': miNewProjClick(nullptr); return;
      case 'O': miOpenProjClick(nullptr); return;
      case 'S': miSaveProjClick(nullptr); return;
      default: Key = key;
    }
  }
  // Delete acts on the library while its media page is in front.
  if (key == VK_DELETE && btnMediaUp->Visible()) {
    Key = 0;
    MediaModule->DeleteSelected();
  } else if (key == VK_F2) {
    Key = 0;
    MediaModule->BeginRename();
  }
}

void TMainForm::SkinFormResize(TObject*) {
  if (pnlGettingStart && ivMedia) pnlGettingStart->SetBoundsRect(ivMedia->BoundsRect());
}

// ---- menu items without a project

void TMainForm::miExitClick(TObject*) { Close(); }

TMainFormHooks MainFormHooks;

void TMainForm::actSettingExecute(TObject*) {
  if (MainFormHooks.Settings) MainFormHooks.Settings(this);
}

void TMainForm::actCheckUpdateExecute(TObject*) {
  if (MainFormHooks.CheckUpdate) MainFormHooks.CheckUpdate();
}

void TMainForm::actAboutExecute(TObject*) { ShowAboutBox(this); }

// The export hand-over is not wired yet; the items do nothing rather than half of it.
void TMainForm::ExportItemClick(TObject*) {}

void TMainForm::ShowServiceErrorInfo(TObject*, TStringList* Lines, const UnicodeString& TitleKey) {
  if (Lines && Lines->Count() > 0) ShowErrorInfo(this, Lines, TitleKey);
}

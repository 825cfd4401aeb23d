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

RW_REGISTER(TMainForm) {
  b.field(L"QzPanel1", &TMainForm::QzPanel1);
  b.field(L"ToolBar1", &TMainForm::ToolBar1);
  b.field(L"pnlTimelineHost", &TMainForm::pnlTimelineHost);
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

void TMainForm::KeepCommand(TObject*, TBaseCommand* Command) {
  if (!Command) return;
  UndoManager->AddCommand(Command);
  UpdateUndoButtons();
}

void TMainForm::BeginCommandGroup(TObject*) { UndoManager->BeginGroup(); }

void TMainForm::EndCommandGroup(TObject*) {
  UndoManager->EndGroup();
  UpdateUndoButtons();
}

void TMainForm::ClearUndo() {
  UndoManager->Clear();
  UpdateUndoButtons();
}

void TMainForm::UpdateUndoButtons() {
  if (miUndo) miUndo->SetEnabled(UndoManager && UndoManager->CanUndo());
  if (miRedo) miRedo->SetEnabled(UndoManager && UndoManager->CanRedo());
}

void TMainForm::actUndoExecute(TObject*) {
  if (ProjectLoading() || !UndoManager->CanUndo() || UndoManager->InGroup()) return;
  UndoManager->Undo();
  UpdateUndoButtons();
}

void TMainForm::actRedoExecute(TObject*) {
  if (ProjectLoading() || !UndoManager->CanRedo() || UndoManager->InGroup()) return;
  UndoManager->Redo();
  UpdateUndoButtons();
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

// The main window: the menus, the host of the timeline, the undo manager and the timeline
// service of a run, and the project handling (new, open on a worker thread, save, save as,
// the recent list, the modified check and the save question).
#pragma once

#include <functional>

#include "ITHService.h"
#include "comctrls.h"
#include "SkinForm.h"
#include "threads.h"

class TQzPanel;
class TQzToolBar;
class TQzSkinButton;
class TQzButton;
class TQzImageView;
class TQzLabel;
class TImage;
class TMediaResourceModule;
class TMainMenu;
class TMenuItem;
class TCommandManager;
class TBaseCommand;
class TTimeLineService;
class TShowProgressForm;
class TStringList;

// The default name of a project never saved or opened.
inline constexpr const wchar_t* UntitledProject = L"Untitled.rwsp";
inline constexpr const wchar_t* ProjectExt = L".rwsp";
inline constexpr int RecentProjectCount = 5;

// Reads a project file and hands its text to OnLoad; Result stays false when the file cannot
// be read or OnLoad refuses (or raises: the reason is kept in Error).
class TLoadProjectThread : public TThread {
  RW_CLASS(TLoadProjectThread, TThread)
public:
  using TLoadEvent = std::function<bool(const UnicodeString& Text)>;
  void Init(bool CreateSuspended, TLoadEvent OnLoad, const UnicodeString& FileName);

  bool Result = false;
  TLoadEvent OnLoad;
  UnicodeString FileName;
  UnicodeString Error;

protected:
  void Execute() override;
};

class TMainForm : public TSkinForm {
  RW_CLASS(TMainForm, TSkinForm)
public:
  TQzPanel* QzPanel1 = nullptr;
  TQzToolBar* ToolBar1 = nullptr;
  // The timeline control goes here once it exists; until then the host stays empty and
  // the timeline tools are off.
  TQzPanel* pnlTimelineHost = nullptr;
  TQzSkinButton* btnUndo = nullptr;
  TQzSkinButton* btnRedo = nullptr;
  TQzSkinButton* btnShare = nullptr;
  TQzButton* btnMediaUp = nullptr;
  TQzButton* btnMediaDown = nullptr;
  TQzButton* BtnTransitionsUp = nullptr;
  TQzButton* BtnTransitionsDown = nullptr;
  TQzPanel* pnlMedia = nullptr;
  TQzImageView* ivMedia = nullptr;
  TQzButton* btnAddMedia = nullptr;
  TQzPanel* pnlGettingStart = nullptr;
  TImage* ImageGettingStart = nullptr;
  TQzPanel* pnlTransitions = nullptr;
  TQzImageView* ivTransitions = nullptr;
  TQzPanel* pnlView = nullptr;
  TQzLabel* lblPlayedTime = nullptr;
  TQzLabel* QzLabel2 = nullptr;
  TQzLabel* lblMovieLength = nullptr;
  TMainMenu* mmMain = nullptr;
  TMenuItem* miNewProj = nullptr;
  TMenuItem* miOpenProj = nullptr;
  TMenuItem* miSaveProj = nullptr;
  TMenuItem* miSaveAsProj = nullptr;
  TMenuItem* miOpenRecentProj = nullptr;
  TMenuItem* miOpenRecentProj0 = nullptr;
  TMenuItem* miOpenRecentProj1 = nullptr;
  TMenuItem* miOpenRecentProj2 = nullptr;
  TMenuItem* miOpenRecentProj3 = nullptr;
  TMenuItem* miOpenRecentProj4 = nullptr;
  TMenuItem* miExit = nullptr;
  TMenuItem* miUndo = nullptr;
  TMenuItem* miRedo = nullptr;
  TMenuItem* miSettings = nullptr;
  TMenuItem* miCheckForUpdate = nullptr;
  TMenuItem* miAbout = nullptr;

  TLoadProjectThread* LoadThread = nullptr;
  TCommandManager* UndoManager = nullptr;
  TMediaResourceModule* MediaModule = nullptr;
  TIntf<ITLService> TimelineServiceRef;
  UnicodeString ProjectFile;
  UnicodeString BaseTitle;
  TStringList* RecentList = nullptr;

  // Where the window asks the user; tests put their own answers here.
  // The save dialog: true with the chosen name.
  std::function<bool(UnicodeString& FileName)> ChooseSaveName;
  // The open dialog: true with the chosen name.
  std::function<bool(UnicodeString& FileName)> ChooseOpenName;
  // A message box: answers IDYES, IDNO, IDOK ...
  std::function<int(const UnicodeString& Text, UINT Flags)> Ask;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormDestroy(TObject* Sender);
  void SkinFormCloseQuery(TObject* Sender, bool& CanClose);
  void Loaded() override;
  // The menu bar's buttons: white captions on the skinned panel.
  void ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                        TCustomDrawStage Stage, TTBCustomDrawFlags& Flags, bool& DefaultDraw);

  TTimeLineService* TimelineService() const;
  // True while a project loads: the timeline stays off the service until then.
  bool ProjectLoading() const { return LoadThread != nullptr; }

  // Undo bookkeeping.
  void KeepCommand(TBaseCommand* Command);
  void BeginCommandGroup(TObject* Sender);
  void EndCommandGroup(TObject* Sender);
  void ClearUndo();
  void UpdateUndoButtons();
  void UpdateGettingStart();
  // Undoing an import that filled the view, or redoing a deletion of every item, empties it.
  bool UndoRevealsGettingStart();
  bool RedoRevealsGettingStart();
  void actUndoExecute(TObject* Sender);
  void actRedoExecute(TObject* Sender);

  // The library.
  void ShowMediaView();
  void AddMediaFiles(TStrings* Files);
  void actShowAVReSourceViewExecute(TObject* Sender);
  void actShowTransResourceViewExecute(TObject* Sender);
  void WMDropFiles(TMessage& Message);
  // Keys: the window's shortcuts act here, once, and none while an edit has the focus.
  void SkinFormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void SkinFormResize(TObject* Sender);
  bool EditHasFocus();

  // Projects.
  void miNewProjClick(TObject* Sender);
  void miOpenProjClick(TObject* Sender);
  void miSaveProjClick(TObject* Sender);
  void miSaveAsProjClick(TObject* Sender);
  void actRecentProjectExecute(TObject* Sender);
  void miExitClick(TObject* Sender);
  void actSettingExecute(TObject* Sender);
  void actCheckUpdateExecute(TObject* Sender);
  void actAboutExecute(TObject* Sender);
  void ExportItemClick(TObject* Sender);

  bool SaveProjectToFile();
  bool IsProjectModified();
  bool QuerySaveProject();
  void NewProject();
  void OpenProjectFile(const UnicodeString& FileName);
  void OpenProjectByName(const UnicodeString& FileName, TMenuItem* Item);
  void OpenCommandLineProject();
  bool LoadProjectFile(const UnicodeString& FileName);
  bool LoadProjectText(const UnicodeString& Text);
  void SetProjectFile(const UnicodeString& FileName);
  static UnicodeString EnsureProjectExt(const UnicodeString& FileName);
  // The name the title shows: longer than 50 characters, the first 30, "..." and the last 17.
  static UnicodeString ShownProjectName(const UnicodeString& FileName);
  void LoadRecentProjects();
  void AddRecentProject(const UnicodeString& FileName);
  void SaveRecentProjects();
  TMenuItem* RecentItem(int Index) const;

  // The please-wait window during imports.
  void ImportStart(TObject* Sender);
  void ImportProgress(const UnicodeString& FileName, int Index, int Count);
  void ImportDone(TObject* Module, TStringList* FailedFiles);
  // The error list of the timeline service (missing media of a loaded project).
  void ShowServiceErrorInfo(TObject* Sender, TStringList* Lines, const UnicodeString& TitleKey);

  // The program of an empty timeline (empty when the engine is missing).
  const UnicodeString& FEmptyTextForTest() const { return FEmptyProjectText; }
  // True when the timeline holds a clip.
  bool TimelineHasClips();

private:
  // Yes saves (and goes on only when that wrote), No goes on, Cancel stops.
  bool AskSaveBeforeReplace();
  bool FetchProjectText(UnicodeString& Text);
  // Writes Text to FileName; tells the user and answers false when that failed.
  bool WriteProject(const UnicodeString& FileName, const UnicodeString& Text);
  // The save dialog, the extension added and an existing file confirmed; false when cancelled.
  bool AskProjectSaveName(UnicodeString& FileName);
  void FreeProgressWindow();
  // The project file dialog (owned by the window); the overwrite question is asked after
  // the extension was added, so the dialog asks none.
  bool RunFileDialog(bool Save, UnicodeString& FileName);
  UnicodeString FEmptyProjectText;  // the service's program before any edit
};

// The settings dialog and the live update sit over the network client, which the program
// links beside the shell; it sets these at start-up.
struct TMainFormHooks {
  std::function<void(TComponent* Owner)> Settings;
  std::function<void()> CheckUpdate;
};
extern TMainFormHooks MainFormHooks;

// The one please-wait window of a project load or an import, or null.
extern TShowProgressForm* ShowProgressWindow;

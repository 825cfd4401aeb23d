// The main window: the menus, the host of the timeline, the undo manager and the timeline
// service of a run, and the project handling (new, open on a worker thread, save, save as,
// the recent list, the modified check and the save question).
#pragma once

#include <functional>
#include <vector>

#include "ITHService.h"
#include "SkinForm.h"
#include "TimeLineTracks.h"
#include "comctrls.h"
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
class TQzSkinImage;
class TQzVideoTrackBar;
class TQzTimeLineControl;
class TPopupMenu;
class TAction;
class TActionList;
class TMediaResourceList;
class TMediaResource;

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
  TQzLabel* lblPlayingFileName = nullptr;
  TQzSkinButton* btnUndo = nullptr;
  TQzSkinButton* btnRedo = nullptr;
  TQzSkinButton* btnShare = nullptr;
  TQzButton* btnMediaUp = nullptr;
  TQzButton* btnMediaDown = nullptr;
  TQzButton* BtnTransitionsUp = nullptr;
  TQzButton* BtnTransitionsDown = nullptr;
  TQzPanel* pnlTransitions = nullptr;
  TQzImageView* ivTransitions = nullptr;
  TQzSkinImage* SImageLine = nullptr;
  TQzButton* btnTransApplyAll = nullptr;
  TQzButton* btnTransRandomAll = nullptr;
  TQzPanel* pnlMedia = nullptr;
  TQzButton* btnAddMedia = nullptr;
  TQzImageView* ivMedia = nullptr;
  TQzPanel* pnlGettingStart = nullptr;
  TImage* ImageGettingStart = nullptr;
  TQzPanel* pnlAudio = nullptr;
  TImage* imgAudio = nullptr;
  TQzPanel* pnlView = nullptr;
  TQzVideoTrackBar* vtbPlayProgress = nullptr;
  TQzLabel* lblPlayedTime = nullptr;
  TQzLabel* QzLabel2 = nullptr;
  TQzLabel* lblMovieLength = nullptr;
  TQzSkinButton* btnPlay = nullptr;
  TQzSkinButton* btnPause = nullptr;
  TQzSkinButton* btnStop = nullptr;
  TQzSkinButton* btnFullScreen = nullptr;
  TQzSkinButton* btnMute = nullptr;
  TQzSkinButton* btnNoMute = nullptr;
  TQzVideoTrackBar* vtbVol = nullptr;
  TQzSkinButton* btnSplit = nullptr;
  TQzSkinButton* btnEdit = nullptr;
  TQzSkinButton* btnRemove = nullptr;
  TQzSkinButton* btnRemoveAllGaps = nullptr;
  TQzSkinButton* btnNarrow = nullptr;
  TQzVideoTrackBar* vtbZoom = nullptr;
  TQzSkinButton* btnEnlarge = nullptr;
  TQzTimeLineControl* FTimeLineControl = nullptr;
  TMainMenu* mmMain = nullptr;
  TMenuItem* miFile = nullptr;
  TMenuItem* miNewProj = nullptr;
  TMenuItem* miOpenProj = nullptr;
  TMenuItem* miSaveProj = nullptr;
  TMenuItem* miSaveAsProj = nullptr;
  TMenuItem* miAddVideo = nullptr;
  TMenuItem* miOpenRecentProj = nullptr;
  TMenuItem* miOpenRecentProj0 = nullptr;
  TMenuItem* miOpenRecentProj1 = nullptr;
  TMenuItem* miOpenRecentProj2 = nullptr;
  TMenuItem* miOpenRecentProj3 = nullptr;
  TMenuItem* miOpenRecentProj4 = nullptr;
  TMenuItem* miExit = nullptr;
  TMenuItem* miEdit = nullptr;
  TMenuItem* miUndo = nullptr;
  TMenuItem* miRedo = nullptr;
  TMenuItem* miCut = nullptr;
  TMenuItem* miCopy = nullptr;
  TMenuItem* miPaste = nullptr;
  TMenuItem* miRemove = nullptr;
  TMenuItem* miRemoveAllGaps = nullptr;
  TMenuItem* TimeLineCut = nullptr;
  TMenuItem* miClipLink = nullptr;
  TMenuItem* miClipUnLink = nullptr;
  TMenuItem* miSettings = nullptr;
  TMenuItem* miExport = nullptr;
  TMenuItem* miiPad = nullptr;
  TMenuItem* miiPhone = nullptr;
  TMenuItem* miAVI = nullptr;
  TMenuItem* miWMV = nullptr;
  TMenuItem* miHTML5 = nullptr;
  TMenuItem* miOtherDeviceFormat = nullptr;
  TMenuItem* miOtherVideoFormat = nullptr;
  TMenuItem* miYoutube = nullptr;
  TMenuItem* miHelpRoot = nullptr;
  TMenuItem* miHelp = nullptr;
  TMenuItem* miOnlineSupport = nullptr;
  TMenuItem* miCheckForUpdate = nullptr;
  TMenuItem* miProductPage = nullptr;
  TMenuItem* miSurvey = nullptr;
  TMenuItem* miAbout = nullptr;
  TPopupMenu* pmMedia = nullptr;
  TMenuItem* miMediaAddToTimeLine = nullptr;
  TMenuItem* miMediaRename = nullptr;
  TMenuItem* miMediaRemove = nullptr;
  TMenuItem* miMediaProperty = nullptr;
  TMenuItem* miMediaAddFiles = nullptr;
  TMenuItem* miMediaRemoveAll = nullptr;
  TPopupMenu* THPopMenu = nullptr;
  TMenuItem* miEditClip = nullptr;
  TMenuItem* mitlSplit = nullptr;
  TMenuItem* mitlCut = nullptr;
  TMenuItem* mitlCopy = nullptr;
  TMenuItem* mitlSpate = nullptr;
  TMenuItem* mitlDel = nullptr;
  TMenuItem* miPlayTimLine = nullptr;
  TMenuItem* mitlSepTrans = nullptr;
  TMenuItem* miDelAllTrans = nullptr;
  TMenuItem* mitlLink = nullptr;
  TMenuItem* mitlUnlink = nullptr;
  TMenuItem* mitlDelSpace = nullptr;
  TMenuItem* mitlattr = nullptr;
  TActionList* ActionList1 = nullptr;
  TAction* actAddMedia = nullptr;
  TAction* actAVRemove = nullptr;
  TAction* actAVRename = nullptr;
  TAction* actRemoveAllResource = nullptr;
  TAction* actAVResourceToTimeLine = nullptr;
  TAction* actShowAVReSourceView = nullptr;
  TAction* actShowTransResourceView = nullptr;
  TAction* actTimelineCopy = nullptr;
  TAction* actTimelineCut = nullptr;
  TAction* actTimelinePaste = nullptr;
  TAction* actTimeLineDel = nullptr;
  TAction* actTimelineDelSpace = nullptr;
  TAction* actTimelineDelAllSpace = nullptr;
  TAction* actTimelineLink = nullptr;
  TAction* actTimelineUnlink = nullptr;
  TAction* actTimelineSplit = nullptr;
  TAction* ActDelAllTrans = nullptr;
  TAction* actTransApplyAll = nullptr;
  TAction* actTransRandomAll = nullptr;
  TAction* actUndo = nullptr;
  TAction* actRedo = nullptr;
  TAction* actAbout = nullptr;
  TAction* actSetting = nullptr;
  TAction* actCheckUpdate = nullptr;
  TAction* actRecentProject = nullptr;
  TAction* actTimeLineEdit = nullptr;
  TAction* actAVProperty = nullptr;
  TAction* actTimelineAttr = nullptr;
  TAction* actExport = nullptr;
  TAction* actPlay = nullptr;
  TAction* actPause = nullptr;
  TAction* actStop = nullptr;
  TAction* actSeek = nullptr;
  TAction* actPlayTimeline = nullptr;
  TAction* actTimeLinePlay = nullptr;
  TAction* actOnSpaceKeyDown = nullptr;
  TAction* actFullScreen = nullptr;
  TAction* actMute = nullptr;
  TAction* actNoMute = nullptr;

  TLoadProjectThread* LoadThread = nullptr;
  TCommandManager* UndoManager = nullptr;
  TMediaResourceModule* MediaModule = nullptr;
  // 0 media, 1 transition, 2 timeline: what the player shows.
  uint8_t PreviewMode = 0;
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

  // --- Preview and playback (MainFrmPreview.cpp) ---
  // Also the calls into this unit declared below (CreatePreviewPlayer ... ResizePreviewView).
  class TMediaPlayer* Player = nullptr;
  // When set in timeline mode, the next end-of-media report is ignored.
  bool SkipNextComplete = false;
  // Position reports dropped in a row because they lie far from the bar (0 to 100), only
  // until the first report taken after a seek from the bar: a GUI stalled for 2 s while
  // playing would otherwise freeze the bar for 100 reports.
  int StaleReports = 0;
  bool SeekFromBar = false;
  bool ResumeAfterDrag = false;  // a drag of the bar or of the ruler paused what played
  // The player goes first when the window is destroyed.
  void FreePreviewPlayer();
  void DoDestroy() override;
  void CMFocusChanged(TCMFocusChanged& Message);
  void EnterLibraryMode(uint8_t Mode);
  bool StartPlayback(bool Restart);
  void PausePlayback();
  void PauseForDrag();
  void ResumeAfterDragEnds();
  void PrepareTimelinePreview();
  bool TimelineHasMedia();
  // Seconds; 0 without a stream or when its information cannot be read.
  static double GetStreamDuration(struct IMediaStream* Stream);
  void SetPlayControlsEnabled(bool Enabled);
  void UpdateAudioPanel();
  void ShowFocusedMediaInfo();
  void actPlayExecute(TObject* Sender);
  void actPauseExecute(TObject* Sender);
  void actStopExecute(TObject* Sender);
  void actSeekExecute(TObject* Sender);
  void actPlayTimelineExecute(TObject* Sender);
  void actTimeLinePlayExecute(TObject* Sender);
  void actOnSpaceKeyDownExecute(TObject* Sender);
  void actFullScreenExecute(TObject* Sender);
  void imgAudioDblClick(TObject* Sender);
  void actMuteExecute(TObject* Sender);
  void actNoMuteExecute(TObject* Sender);
  void vtbVolChanging(TObject* Sender);
  void vtbPlayProgressTrackButtonDown(TObject* Sender);
  void vtbPlayProgressTrackButtonUp(TObject* Sender);
  void ivMediaDBLCLKItem(TObject* Sender);
  void ivMediaItemFocusChanged(TObject* Sender);
  void ivMediaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ivTransitionsItemFocusChanged(TObject* Sender);
  void PlayerProgress(TObject* Sender, double Position, double Duration);
  void PlayerComplete(TObject* Sender);
  void PlayerFullScreenChanged(TObject* Sender);
  void TimelinePreviewChange(uint8_t Kind, int64_t Ms);
  void TimelinePositionDrag(uint8_t Kind, int64_t Ms);

  // --- Export hand-over, messages and shutdown (MainFrmExport.cpp) ---
  // The running export's objects, owned by the window; null when no export runs.
  class TMediaConverter* Converter = nullptr;
  class TUpvaneerEx* Uploader = nullptr;
  class TConvertPresetForm* ConvertPresetForm = nullptr;
  class TConvertForm* ConvertForm = nullptr;
  class TConvertCompleteForm* ConvertCompleteForm = nullptr;
  // Set once the shut-down countdown has the system shut down; the window then closes
  // without asking (the project question was asked before).
  bool ShutDownStarted = false;
  static constexpr UINT WM_AFTERSHOW = 0x1CB6;

  void actExportExecute(TObject* Sender);
  // The wizard's entry mode for the control that started the export.
  uint8_t GetExportTarget(TObject* Sender);
  // The timeline's output streams; false when there is neither.
  bool TimelineOutputStreams(TIntf<struct IMediaStream>& Video, TIntf<struct IMediaStream>& Audio);
  void WMExportStart(TMessage& Message);
  void WMExportDone(TMessage& Message);
  void WMAfterShow(TMessage& Message);
  void WMExportCleanup(TMessage& Message);
  void WMQueryEndSession(TMessage& Message);
  // Frees whatever the export made: converter, upload wrapper, then its windows.
  void ExportCleanup();
  // The countdown owned by the progress window, modal, then freed.
  void ShowShutDownCountdown(TConvertForm* Owner);
  void SkinFormClose(TObject* Sender, TCloseAction& Action);
  // True while the please-wait window or an export window is open (which comes forward).
  bool FocusBusyWindow();
  bool IsClosingSilently();
  void AppMessage(MSG& Msg, bool& Handled);
  void miHelpClick(TObject* Sender);
  void miOnlineSupportClick(TObject* Sender);
  void miProductPageClick(TObject* Sender);
  void miSurveyClick(TObject* Sender);
  // "major.minor.release" of the file's version.
  static UnicodeString GetShortFileVersion(const UnicodeString& FileName);
  // Pattern with its first two "%s" replaced by First and Second; nothing else is a format.
  static UnicodeString FillHelpAddress(const UnicodeString& Pattern, const UnicodeString& First,
                                       const UnicodeString& Second);
  bool FFirstShown = false;         // the first show's work ran
  bool FShutDownHadFailed = false;  // the progress window's state before the shutdown

  // --- Clip and property dialogs (MainFrmClip.cpp) ---
  void actTimeLineEditExecute(TObject* Sender);
  void actAVPropertyExecute(TObject* Sender);
  void actTimelineAttrExecute(TObject* Sender);
  void EditVideoClip(const UnicodeString& Name, IInterface* Clip);
  // The fades and the volume the dialog confirmed are one undo step; no change, no step.
  void EditAudioClip(IInterface* Clip);
  void EditTransition(IInterface* Clip);
  // A clip's length in seconds (0 without a frame rate), and seconds as whole milliseconds.
  static double FramesToSeconds(int64_t Frames, int32_t Rate);
  static int64_t SecondsToMs(double Seconds);

  // Each companion unit registers its own handlers.
  static void rwFillPreview(TClassBuilder<TMainForm>& b);
  static void rwFillExport(TClassBuilder<TMainForm>& b);
  static void rwFillClip(TClassBuilder<TMainForm>& b);

  // Calls into the companion units (bodies there).
  // MainFrmPreview.cpp:
  void CreatePreviewPlayer();    // the player on pnlView and its events
  void BindTimelinePreview();    // the timeline's preview-change and position-drag events
  void PreviewControlsOff();     // the play controls off until media is chosen
  void StopPlaybackForLoad();    // before a project load or a new project
  void StopPreview();            // stop as the stop button does
  void PausePreviewIfPlaying();  // pause timeline playback before a batch edit
  void PreviewSpaceKey();        // Space: play or pause
  bool PreviewFullScreen();      // the player shows full screen
  void LeavePreviewFullScreen();
  void RefreshPreviewFrame();  // redraw the current frame after an undo
  void ResizePreviewView();    // the video window takes pnlView's size
  // MainFrmExport.cpp:
  void InstallAppHooks();  // the application's message and help hooks
  bool BusyWindowOpen();   // a busy window is open (it is brought to the front)
  void OpenHelp();         // F1
  // MainFrmClip.cpp:
  void EditSelectedClip();  // the clip dialog of the selection (double click)

  void SkinFormCreate(TObject* Sender);
  void InitMainWindow();
  void DrawGettingStart();
  // Only on a screen exactly 800 pixels wide (MainFormHooks.ScreenWidth, or the real one).
  void ApplyCompactLayout();
  // What each control of the layout follows when the window is resized.
  std::vector<std::pair<TControl*, TAnchors>> LayoutAnchors();
  void SetLayoutAnchors(bool Fixed);
  void WMNCHitTest2(TMessage& Message);
  void WMSize2(TMessage& Message);
  void SkinFormShow(TObject* Sender);
  void SkinFormDestroy(TObject* Sender);
  void SkinFormCloseQuery(TObject* Sender, bool& CanClose);
  void Loaded() override;
  // The menu bar's buttons: white captions on the skinned panel.
  void ToolBar1AdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                  bool& DefaultDraw);
  void tbMenuCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage, bool& DefaultDraw);
  void tbMenuCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                              TCustomDrawStage Stage, TTBCustomDrawFlags& Flags, bool& DefaultDraw);
  // Each menu-bar button as wide as its caption.
  void SizeMenuButtons();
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
  void UndoRedo(bool Redo);
  bool UndoTouchesTimeline();
  bool RedoTouchesTimeline();

  // The timeline.
  void actTimelineCopyExecute(TObject* Sender);
  void actTimelineCutExecute(TObject* Sender);
  void actTimelinePasteExecute(TObject* Sender);
  void actTimeLineDelExecute(TObject* Sender);
  void actTimelineDelSpaceExecute(TObject* Sender);
  void actTimelineDelAllSpaceExecute(TObject* Sender);
  void actTimelineLinkExecute(TObject* Sender);
  void actTimelineUnlinkExecute(TObject* Sender);
  void actTimelineSplitExecute(TObject* Sender);
  void ActDelAllTransExecute(TObject* Sender);
  void btnSplitClick(TObject* Sender);
  void btnRemoveClick(TObject* Sender);
  void btnRemoveAllGapsClick(TObject* Sender);
  void actTransApplyAllExecute(TObject* Sender);
  void actTransRandomAllExecute(TObject* Sender);
  void btnEnlargeClick(TObject* Sender);
  void btnNarrowClick(TObject* Sender);
  void vtbZoomChanging(TObject* Sender);
  void THPopMenuPopup(TObject* Sender);
  void TimelineDragQuery(TObject* Source, int X, int Y, bool& Accept);
  void ClipDblClick(TObject* Sender);
  void ContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
  // Disables Button while Operation runs (a second click meanwhile does nothing).
  template <class F>
  void RunToolButton(TQzSkinButton* Button, F Operation);

  // The library.
  void actAddMediaExecute(TObject* Sender);
  void actAVRemoveExecute(TObject* Sender);
  void actAVRenameExecute(TObject* Sender);
  void actRemoveAllResourceExecute(TObject* Sender);
  void actAVResourceToTimeLineExecute(TObject* Sender);
  void pmMediaPopup(TObject* Sender);
  void UpdateMediaMenu();
  void UpdatePlayingName();
  void MediaItemCaptionChanged(int Index, const UnicodeString& Caption);
  // The file dialog of "Add media"; tests put their own choice here.
  std::function<bool(TStrings* Files)> ChooseMediaFiles;
  UnicodeString MediaStartFolder();
  bool RunMediaDialog(TStrings* Files);
  // Records of the resources whose files exist; true when one was made.
  static bool MediaListToDragFiles(TMediaResourceList* Resources, std::vector<TDragAddFile>& Files);
  static bool TransitionToDragFile(TMediaResource* Transition, TDragAddFile& File);
  bool PickRandomTransition(UnicodeString& Name, TIntf<IInterface>& Resource);
  void ShowMediaView();
  void AddMediaFiles(TStrings* Files);
  void actShowAVReSourceViewExecute(TObject* Sender);
  void actShowTransResourceViewExecute(TObject* Sender);
  void WMDropFiles(TMessage& Message);
  // Keys: the window's shortcuts act here, once, and none while an edit has the focus.
  void SkinFormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void SkinFormShortCut(TWMKey& Message, bool& Handled);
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
  // The timeline off (no paint, no input) while a load replaces the engine's program.
  void SuspendTimeline(bool Suspend);
  void SetProjectFile(const UnicodeString& FileName);
  static UnicodeString EnsureProjectExt(const UnicodeString& FileName);
  // The name the title shows: longer than 50 characters, the first 30, "..." and the last 17.
  static UnicodeString ShownProjectName(const UnicodeString& FileName);
  void LoadRecentProjects();
  void AddRecentProject(const UnicodeString& FileName);
  void SaveRecentProjects();
  TMenuItem* RecentItem(int Index) const;

  // The please-wait window during imports and loads.
  void ShowPleaseWait(bool ProjectMode);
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
  bool FLoadReachedEngine = false;  // the worker handed the text to the engine
};

// The settings dialog and the live update sit over the network client, which the program
// links beside the shell; it sets these at start-up.
struct TMainFormHooks {
  std::function<void(TComponent* Owner)> Settings;
  std::function<void()> CheckUpdate;
  // The screen width the layout is chosen by (tests give one); unset: the real screen's.
  std::function<int()> ScreenWidth;
  // The live-update check (Manual, product id, account text).
  std::function<void(bool Manual, const UnicodeString& ProductId, const UnicodeString& Extra)> LiveUpdate;
};
extern TMainFormHooks MainFormHooks;

// The one please-wait window of a project load or an import, or null.
extern TShowProgressForm* ShowProgressWindow;

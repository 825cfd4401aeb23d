// Forms and the application: TCustomForm/TForm (top-level windows owned by the hidden
// application window), TApplication (the message loop, idle work, hints, exception
// handling), THintWindow, TScreen (dpi, monitors, forms, cursors) and AllocateHWnd.
//
// The loop. TApplication::HandleMessage takes one message and runs it through, in this
// order: OnMessage (may claim it), the hint check (mouse and key messages hide the hint),
// the controls layer's key preprocessing (CN_KEYDOWN..., which checks the form's shortcuts
// and sends CM_DIALOGKEY), the modeless dialog's IsDialogMessage, then Translate/Dispatch.
// With no message waiting it does the idle work: mouse enter/leave and hint checks, OnIdle,
// then the calls other threads handed to the main thread (CheckSynchronize), and waits.
//
// Modal forms. ShowModal refuses a visible or disabled form (EInvalidOperation), disables
// the other top-level windows of the thread, runs HandleMessage until ModalResult is set
// and restores everything (windows enabled, active window, focus, cursor) on every exit,
// also when a handler raised.
//
// Exceptions. Window and timer procedures hand their exceptions to
// Application->HandleException (installed as the guard handler): EAbort is silent,
// OnException decides when assigned, else the message is shown in a box.
#pragma once

#include <windows.h>

#include <vector>

#include "controls.h"
#include "scrolling.h"

// Disables the visible, enabled top-level windows of this thread except ActiveWindow, for
// a modal window; the answer gives them back to EnableTaskWindows.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND ActiveWindow);
void EnableTaskWindows(const TTaskWindowList& List);

class TCustomForm;
class TApplication;
class TScreen;
class THintWindow;
class TMainMenu;
class TMenuItem;

// ---------------------------------------------------------------------------------------
// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

RW_DECLARE_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
RW_DECLARE_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp);
using TBorderIcons = TSet<TBorderIcon>;
RW_SET(TBorderIcons, TBorderIcon);
RW_DECLARE_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                poDesktopCenter, poMainFormCenter, poOwnerFormCenter);
RW_DECLARE_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized);
RW_DECLARE_ENUM(TPopupMode, pmNone, pmAuto, pmExplicit);
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = TEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = TEvent<void(TWMKey& Msg, bool& Handled)>;
using TMessageEvent = TEvent<void(MSG& Msg, bool& Handled)>;
using TIdleEvent = TEvent<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = TEvent<void(TObject* Sender, std::exception_ptr E)>;
using TShowHintEvent = TEvent<void(UnicodeString& HintStr, bool& CanShow, THintInfo& HintInfo)>;
// A hook on the application window: true when it handled the message.
using TWindowHook = TEvent<bool(TMessage& Message)>;

// Hidden windows whose messages go to a method (timers, notifications): AllocateHWnd and
// DeallocateHWnd of the controls layer.

// ---------------------------------------------------------------------------------------
class TCustomForm : public TScrollingWinControl {
  RW_CLASS(TCustomForm, TScrollingWinControl)
public:
  // The resource constructor: the form is filled from the RCDATA resources named after its
  // classes below TForm (EResNotFound when a derived form has none). CreateNew<T> skips it.
  void Init(TComponent* AOwner) override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Window look.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TIcon* Icon() const { return FIcon; }
  void SetIcon(TIcon* Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TPopupMode PopupMode() const { return FPopupMode; }
  void SetPopupMode(TPopupMode Value) { FPopupMode = Value; }
  // Layered window: whole-window alpha and a colour key.
  bool AlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool Value);
  int AlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(int Value);
  bool TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(bool Value);
  TColor TransparentColorValue() const { return FTransparentColorValue; }
  void SetTransparentColorValue(TColor Value);
  // The client size as stored in form resources: while reading it waits for the window,
  // whose frame decides the outer size.
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  int GetClientWidth() { return FPendingClientWidth >= 0 ? FPendingClientWidth : ClientWidth(); }
  int GetClientHeight() { return FPendingClientHeight >= 0 ? FPendingClientHeight : ClientHeight(); }
  // Moves the form so that it lies inside its monitor's work area.
  void MakeFullyVisible();

  // Scaling: a form read from a resource made at PixelsPerInch is scaled to the screen's.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  // Scales bounds and fonts of the form and every control on it by M / D.
  void ScaleBy(int M, int D);

  // Showing.
  void Show();
  void Hide() { SetVisible(false); }
  void Close();
  // Frees the form once the messages posted before this call were handled.
  void Release();
  virtual int ShowModal();
  // The windows a modal run disables, just before the form shows (the form's window
  // exists); they are enabled again before it hides, so activation goes back to them.
  // Every other window of the thread by default.
  virtual TTaskWindowList DisableModalWindows() { return DisableTaskWindows(FHandle); }
  // Called by the modal loop once ModalResult is set: asks CloseQuery and OnClose.
  virtual void CloseModal();
  virtual bool CloseQuery();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TFormState FormState() const { return FFormState; }
  TFormState& FormStateRef() { return FFormState; }
  bool Active() const { return FActive; }

  // Focus.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // Called by the controls layer when Control got the focus.
  void FocusControl(TWinControl* Control);
  void SetFocus() override;

  // Keys: with KeyPreview the form sees every key before the focused control.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  // Shown without taking the activation (a splash window): the window that has it keeps it.
  bool ShowNoActivate() const { return FShowNoActivate; }
  void SetShowNoActivate(bool Value) { FShowNoActivate = Value; }
  bool FormKeyPreview(TWMKey& Message, int Kind) override;
  // OnShortCut, then the main menu, then the action lists on the form.
  bool IsShortCut(TWMKey& Message) override;

  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TShortCutEvent OnShortCut;

  void ReadState(TReader& Reader) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  void UpdateLayered();
  void SetWindowIcon();
  void SetVisibleForm(bool Value);

public:
  // Message handlers.
  void WMNCCreate(TMessage& Message);
  void CMDialogKey2(TWMKey& Message);

protected:
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TIcon* FIcon = nullptr;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TPopupMode FPopupMode = pmNone;
  bool FAlphaBlend = false;
  int FAlphaBlendValue = 255;
  bool FTransparentColor = false;
  TColor FTransparentColorValue = clBlack;
  int FPixelsPerInch = 96;
  bool FScaled = true;
  TModalResult FModalResult = mrNone;
  TFormState FFormState{fsCreating};
  bool FActive = false;
  bool FKeyPreview = false;
  bool FShowNoActivate = false;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  TMainMenu* FMenu = nullptr;
  int FPendingClientWidth = -1, FPendingClientHeight = -1;

  // Called once the window exists, before it takes the file's client size: a form that
  // draws its own frame settles that frame here, so the size is measured against it.
  virtual void SettleFrame() {}

private:
  void ApplyPendingClientSize();
  // The controls of a form read from a file stand outside the window's first size: no
  // bars for that.
  bool ScrollBarsDeferred() override { return FPendingClientWidth >= 0 || FPendingClientHeight >= 0; }

protected:
  // Message handlers (reached through the class's message table).
  void WMClose(TMessage& Message);
  void WMActivate(TMessage& Message);
  void WMSetFocus2(TWMSetFocus& Message);
  void WMCommand2(TWMCommand& Message);
  void WMInitMenuPopup(TMessage& Message);
  void CMShowingChanged2(TMessage& Message);
  void CMRelease(TMessage& Message);
  void CMActivate(TMessage& Message);
  void CMDeactivate(TMessage& Message);
};

class TForm : public TCustomForm {
  RW_CLASS(TForm, TCustomForm)
};

// Makes a form without reading a resource (the platform's CreateNew).
template <class T>
T* CreateNew(TComponent* AOwner);

// The toolkit's own dialog captions (translatable: a language may replace them), and the
// one a message box shows for the icon in its flags.
extern UnicodeString SMsgDlgWarning, SMsgDlgError, SMsgDlgInformation, SMsgDlgConfirm;
const UnicodeString& MsgDlgCaption(UINT Flags);

// The form of a control (its top-level parent when that is a form), or null.
TCustomForm* GetParentFormOf(TControl* Control);

// ---------------------------------------------------------------------------------------
// A tool-tip window: a top-most pop-up with a shadow, never activated.
class THintWindow : public TCustomControl {
  RW_CLASS(THintWindow, TCustomControl)
public:
  void Init(TComponent* AOwner) override;
  // Shows Hint in Rect (screen coordinates). Animation never re-enters while it runs.
  virtual void ActivateHint(TRect Rect, const UnicodeString& AHint);
  virtual void ActivateHintData(TRect Rect, const UnicodeString& AHint, void*) { ActivateHint(Rect, AHint); }
  // The size needed for Hint, at most MaxWidth wide (origin 0, 0).
  virtual TRect CalcHintRect(int MaxWidth, const UnicodeString& AHint, void* AData);
  // True for messages that end the hint (keys, presses, activation).
  virtual bool IsHintMsg(MSG& Msg);
  void ReleaseHandle() { DestroyHandle(); }
  bool Activating() const { return FActivating; }
  // Whether ActivateHint slides the window in (off for tests and remote sessions).
  static bool Animate;

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

protected:
  bool FActivating = false;
  bool FAnimating = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMNCHitTest(TMessage& Message);
  void WMShowWindow(TMessage& Message);
};

// The class of the application's hint window (a THintWindow descendant).
extern TClass HintWindowClass;

// ---------------------------------------------------------------------------------------
class TMonitor : public TObject {
  RW_CLASS(TMonitor, TObject)
public:
  HMONITOR Handle() const { return FHandle; }
  int MonitorNum() const { return FMonitorNum; }
  bool Primary() const;
  TRect BoundsRect() const;
  TRect WorkareaRect() const;
  int Left() const { return BoundsRect().left; }
  int Top() const { return BoundsRect().top; }
  int Width() const { auto r = BoundsRect(); return r.right - r.left; }
  int Height() const { auto r = BoundsRect(); return r.bottom - r.top; }

private:
  friend class TScreen;
  HMONITOR FHandle = nullptr;
  int FMonitorNum = 0;
};

class TScreen : public TComponent {
  RW_CLASS(TScreen, TComponent)
public:
  void Init(TComponent* AOwner) override;

  // Logical pixels per inch: the system's at start, settable (the program forces 96).
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
  int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
  TRect WorkAreaRect() const;
  TRect DesktopRect() const;

  int MonitorCount();
  TMonitor* Monitors(int Index);
  TMonitor* MonitorFromPoint(const TPoint& P);
  TMonitor* MonitorFromWindow(HWND Wnd);
  TMonitor* MonitorFromRect(const TRect& R);

  int FormCount() const { return int(FForms.size()); }
  TCustomForm* Forms(int Index) const { return FForms.at(size_t(Index)); }
  TCustomForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const { return FActiveControl; }
  TCustomForm* FocusedForm() const { return FFocusedForm; }
  void SetFocusedForm(TCustomForm* Value) { FFocusedForm = Value; }
  // Forms whose focus ShowModal saved, newest first.
  std::vector<TCustomForm*>& SaveFocusedList() { return FSaveFocusedList; }

  // Screen.Cursor (crDefault lets each control's cursor show); CursorCount counts the
  // changes, so a modal loop can tell whether someone changed it meanwhile.
  TCursor Cursor() const { return ScreenCursor(); }
  void SetCursor(TCursor Value);
  int CursorCount() const { return FCursorCount; }
  // The cursor list: an index without a cursor answers the default cursor's handle.
  HCURSOR Cursors(TCursor Index) const { return GetCursorHandle(Index); }
  void SetCursors(TCursor Index, HCURSOR Handle) { SetCursorHandle(Index, Handle); }

  TNotifyEvent OnActiveFormChange, OnActiveControlChange;

  // Kept by the forms.
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  void SetActiveForm(TCustomForm* Form);
  void SetActiveControl(TWinControl* Control);

protected:
  void Destroy() override;

private:
  void GetMonitors();
  // The monitor listed for H, listing them again once when it is new.
  TMonitor* MonitorOfHandle(HMONITOR H);
  int FPixelsPerInch = 96;
  int FCursorCount = 0;
  std::vector<TCustomForm*> FForms;
  std::vector<TCustomForm*> FSaveFocusedList;
  std::vector<TMonitor*> FMonitors;
  TCustomForm* FActiveForm = nullptr;
  TCustomForm* FFocusedForm = nullptr;
  TWinControl* FActiveControl = nullptr;
};

// ---------------------------------------------------------------------------------------
class TApplication : public TComponent {
  RW_CLASS(TApplication, TComponent)
public:
  void Init(TComponent* AOwner) override;

  // The hidden application window: owner of every form, target of WakeMainThread.
  HWND Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  const UnicodeString& Title() const { return FTitle; }
  void SetTitle(const UnicodeString& Value);

  // Runs InitProc once (the units' late start-up).
  void Initialize();
  // Makes a form; the first one becomes the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = Create<T>(this);
    if (!FMainForm) FMainForm = Reference;
  }
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* Value) { FMainForm = Value; }
  // Shows the main form and runs the loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  void SetTerminated(bool Value) { FTerminated = Value; }

  // One message, or the idle work when none is waiting.
  void HandleMessage();
  // The waiting messages, without the idle work.
  void ProcessMessages();
  // One message through the loop; false when none was waiting.
  bool ProcessMessage(MSG& Msg);
  // Modal state (ShowModal counts it).
  void ModalStarted();
  void ModalFinished();
  int ModalLevel() const { return FModalLevel; }
  TPopupMode ModalPopupMode() const { return FModalPopupMode; }
  void SetModalPopupMode(TPopupMode Value) { FModalPopupMode = Value; }
  // The modeless dialog whose keys IsDialogMessage handles.
  HWND DialogHandle() const { return FDialogHandle; }
  void SetDialogHandle(HWND Value) { FDialogHandle = Value; }

  // Exceptions: EAbort is silent, else OnException, else ShowException.
  void HandleException(TObject* Sender);
  void HandleExceptionPtr(TObject* Sender, std::exception_ptr E);
  virtual void ShowException(std::exception_ptr E);
  // A message box owned by the active form (or the application window).
  int MessageBox(const UnicodeString& Text, const UnicodeString& Caption, UINT Flags = MB_OK);

  // Hooks on the application window, newest first.
  void HookMainWindow(TWindowHook Hook);
  void UnhookMainWindow(TWindowHook Hook);

  // Hints.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  int HintPause() const { return FHintPause; }
  void SetHintPause(int Value) { FHintPause = Value; }
  int HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int Value) { FHintShortPause = Value; }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int Value) { FHintHidePause = Value; }
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor Value) { FHintColor = Value; }
  // Shows the hint of the control under the cursor now (the timer calls it after HintPause).
  void ActivateHint(const TPoint& CursorPos);
  void CancelHint();
  THintWindow* HintWindow() const { return FHintWindow; }
  TControl* HintControl() const { return FHintControl; }

  TMessageEvent OnMessage;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnHint, OnActivate, OnDeactivate;
  const UnicodeString& Hint() const { return FHint; }

  // Late start-up of units that need the application (run by Initialize).
  static void (*InitProc)();

protected:
  void Destroy() override;
  void WndProc(TMessage& Message);
  virtual void Idle(const MSG& Msg);
  void DoMouseIdle();

public:
  // WakeMainThread: a worker handed a call over; wake the loop (any thread).
  void DoWakeMainThread(TObject* Sender);

private:
  friend LRESULT CALLBACK AppWndProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  void StartHintTimer(int Value);
  void StopHintTimer();
  void HintTimerExpired();
  bool IsHintMsg(MSG& Msg);
  bool IsDlgMsg(MSG& Msg);
  HWND FHandle = nullptr;
  UnicodeString FTitle;
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FInitialized = false;
  int FModalLevel = 0;
  TPopupMode FModalPopupMode = pmNone;
  HWND FDialogHandle = nullptr;
  std::vector<TWindowHook> FWindowHooks;
  // Hints.
  bool FShowHint = true;
  int FHintPause = 500, FHintShortPause = 50, FHintHidePause = 2500;
  TColor FHintColor = clInfoBk;
  THintWindow* FHintWindow = nullptr;
  TControl* FHintControl = nullptr;
  TControl* FMouseControl = nullptr;
  TRect FHintCursorRect{};
  bool FHintActive = false;
  bool FHintTimerOn = false;
  UnicodeString FHint;
};

extern TApplication* Application;
extern TScreen* Screen;

// Makes Application and Screen (once) and installs the guard handler and WakeMainThread.
// The test executables and WinMain call it first; DoneForms frees both.
void InitForms();
void DoneForms();

// ---------------------------------------------------------------------------------------
namespace rw_forms_detail {
extern thread_local bool CreatingNew;
}

template <class T>
T* CreateNew(TComponent* AOwner) {
  rw_forms_detail::CreatingNew = true;
  try {
    T* f = Create<T>(AOwner);
    rw_forms_detail::CreatingNew = false;
    return f;
  } catch (...) {
    rw_forms_detail::CreatingNew = false;
    throw;
  }
}

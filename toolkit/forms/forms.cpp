/*
 * Runs the life of a windowed program: forms are built from resources, shown, run modally and
 * destroyed, while the application object pumps messages and drives hints. InitForms creates
 * Screen and then Application, and DoneForms frees them in the opposite order; much of the code
 * between reads these two globals. A message travels from ProcessMessage through OnMessage, the
 * hint, key and dialog checks to a window procedure, and from there to the handlers bound in the
 * RW_REGISTER blocks. A form passes through Init, ReadState, AfterConstruction and CreateWnd, and
 * sizes read before its window exists wait as pending values. Screen keeps the lists and the
 * active and focused form that ShowModal saves and restores.
 */
#include "forms.h"

#include <algorithm>

#include "actnlist.h"
#include "dcscope.h"
#include "filer.h"
#include "menus.h"
#include "threads.h"

namespace rw_forms_detail {
// A one-shot request, per thread, to build a form without loading its resource. TCustomForm::Init
// reads it and clears it at once.
thread_local bool CreatingNew = false;
}

// Both stay null until InitForms and become null again in DoneForms, which is why form code tests
// them before use.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;
TClass HintWindowClass = nullptr;
bool THintWindow::Animate = false;
void (*TApplication::InitProc)() = nullptr;

namespace {

// The one timer on the application's window. It serves both the pause before a hint and the pause
// before the hint goes away, so starting one ends the other.
constexpr UINT_PTR kHintTimerId = 1;

// InitForms installs this as the guard's handler. An exception that arrives while there is no
// Application is dropped.
void AppGuardHandler(std::exception_ptr E) {
  if (Application) Application->HandleExceptionPtr(nullptr, E);
}

// Falls back to 96 dpi before the screen object exists, which makes scaling a resource made at 96
// dpi a no-op.
int ScreenPpi() { return Screen ? Screen->PixelsPerInch() : 96; }

// Scales one control's bounds and font, then its children.
void ScaleControl(TControl* C, int M, int D, bool Self) {
  // Self is false for the form at the top of the recursion, because its callers set the form's own
  // bounds themselves. Children are scaled with Self true, position included.
  if (Self) {
    C->SetBounds(MulDiv(C->Left(), M, D), MulDiv(C->Top(), M, D), MulDiv(C->Width(), M, D),
                 MulDiv(C->Height(), M, D));
  }
  // A control that follows its parent's font is skipped, since the parent was scaled just before
  // it. The topmost control has no parent and is scaled regardless. With M = 144 and D = 96 a
  // height of -12 becomes -18.
  if (!C->ParentFont() || !C->Parent()) C->Font()->SetHeight(MulDiv(C->Font()->Height(), M, D));
  if (auto* w = dynamic_cast<TWinControl*>(C)) {
    // Aligning stays off until the children are scaled, so that a half-scaled set is not laid out
    // against the new size. The scope guard turns it on again also when an exception leaves the
    // loop.
    w->DisableAlign();
    auto enable = ScopeExit([&] { w->EnableAlign(); });
    for (int i = 0; i < w->ControlCount(); ++i) ScaleControl(w->Controls(i), M, D, true);
  }
}

}  // namespace


// Gives null when the topmost parent of the control is not a form.
TCustomForm* GetParentFormOf(TControl* Control) {
  return dynamic_cast<TCustomForm*>(GetParentForm(Control));
}

// =======================================================================================
// TCustomForm
void TCustomForm::Init(TComponent* AOwner) {
  // Copied and cleared before anything else runs, so that another form created while this one is
  // being built loads its resource as usual.
  bool createNew = rw_forms_detail::CreatingNew;
  rw_forms_detail::CreatingNew = false;
  inherited::Init(AOwner);
  FControlStyle << csAcceptsControls << csCaptureMouse << csClickEvents << csSetCaption << csDoubleClicks;
  FControlStyle >> csSetCaption;
  FVisible = false;
  FLeft = 0;
  FTop = 0;
  FWidth = 320;
  FHeight = 240;
  FPixelsPerInch = ScreenPpi();
  FIcon = Create<TIcon>();
  // The screen list only refers to the form; Destroy takes it out again. The form is listed before
  // its resource is read.
  if (Screen) Screen->AddForm(this);
  if (createNew) return;
  TClass own = ClassType();
  // The two base classes have no resource of their own. A derived class must have one, or its
  // construction ends with EResNotFound.
  if (own == TForm::StaticClass() || own == TCustomForm::StaticClass()) return;
  if (!InitInheritedComponent(this, TForm::StaticClass()))
    throw EResNotFound(Format(L"Resource %s not found", {UnicodeString(own->Name)}));
}

// OnCreate waits until construction is complete, so its handler finds the components and
// properties from the resource already in place.
void TCustomForm::AfterConstruction() {
  inherited::AfterConstruction();
  FFormState >> fsCreating;
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  // The main form is unset before OnDestroy runs, so the handler no longer finds this form through
  // Application->MainForm().
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  DoDestroy();
  inherited::BeforeDestruction();
}

// The form leaves the screen's lists first, so nothing run during the teardown can reach it
// through Screen. The icon goes last because the window was given its handle.
void TCustomForm::Destroy() {
  if (Screen) Screen->RemoveForm(this);
  if (FHandle) DestroyHandle();
  inherited::Destroy();
  Free(FIcon);
  FIcon = nullptr;
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  // Without an Application an exception from the handler is swallowed.
  if (!OnDestroy) return;
  // A destroying form must not raise through Free.
  try {
    OnDestroy(this);
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Loaded() {
  inherited::Loaded();
  // An active control that ended up without a parent after loading could not take the focus, so it
  // is forgotten.
  if (FActiveControl && FActiveControl->Parent() == nullptr) FActiveControl = nullptr;
}

// Reads the resource with aligning off, then converts the result from the resource's dpi to the
// screen's.
void TCustomForm::ReadState(TReader& Reader) {
  DisableAlign();
  auto enable = ScopeExit([&] { EnableAlign(); });
  FPixelsPerInch = 96;  // a resource without the property was made at 96 dpi
  inherited::ReadState(Reader);
  int ppi = ScreenPpi();
  // By now FPixelsPerInch holds the resource's own value, or the 96 set above. A form made at 96
  // dpi and shown at 144 grows from a width of 320 to 480.
  if (FScaled && FPixelsPerInch > 0 && FPixelsPerInch != ppi) {
    // The form's client size scales with its controls; its position stays.
    int cw = FWidth, ch = FHeight;
    // Children and fonts first, the form itself afterwards from the width and height remembered
    // before scaling.
    ScaleControl(this, ppi, FPixelsPerInch, false);
    SetBounds(FLeft, FTop, MulDiv(cw, ppi, FPixelsPerInch), MulDiv(ch, ppi, FPixelsPerInch));
    // A negative value means that no client size is waiting, and it must stay negative.
    if (FPendingClientWidth >= 0) FPendingClientWidth = MulDiv(FPendingClientWidth, ppi, FPixelsPerInch);
    if (FPendingClientHeight >= 0) FPendingClientHeight = MulDiv(FPendingClientHeight, ppi, FPixelsPerInch);
  }
  // Set also when nothing was scaled, so after loading the property tells the screen's dpi and no
  // longer the resource's.
  FPixelsPerInch = ppi;
}

// A client size can be turned into a window size only once the window and its frame exist. Until
// then, and during loading, the value waits for ApplyPendingClientSize.
void TCustomForm::SetClientWidth(int Value) {
  if (ComponentState().Contains(csLoading) || !FHandle) FPendingClientWidth = Value;
  else SetClientSize(Value, ClientHeight());
}

void TCustomForm::SetClientHeight(int Value) {
  if (ComponentState().Contains(csLoading) || !FHandle) FPendingClientHeight = Value;
  else SetClientSize(ClientWidth(), Value);
}

// Called from CreateWnd as soon as there is a window. It does nothing when neither dimension is
// waiting.
void TCustomForm::ApplyPendingClientSize() {
  if (!FHandle || (FPendingClientWidth < 0 && FPendingClientHeight < 0)) return;
  SettleFrame();
  TRect c;
  ::GetClientRect(FHandle, &c);
  // A dimension that was not set keeps what the window has now. With only a width of 400 waiting
  // and a client area of 304 by 201, the result is 400 by 201.
  int w = FPendingClientWidth >= 0 ? FPendingClientWidth : c.right;
  int h = FPendingClientHeight >= 0 ? FPendingClientHeight : c.bottom;
  // Cleared before the size is set, so that a nested call finds nothing left to apply.
  FPendingClientWidth = FPendingClientHeight = -1;
  // The file's controls stand where the file put them for this client size: taking it must
  // not move anchored ones by the difference from the size the window was made with.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->UpdateAnchorRules(w, h);
  SetClientSize(w, h);
  UpdateScrollBars();
}

// Scales by M / D: ScaleBy(3, 2) turns a width of 200 into 300. The form keeps its position while
// its children's positions scale. A zero divisor and equal factors are ignored.
void TCustomForm::ScaleBy(int M, int D) {
  if (D == 0 || M == D) return;
  ScaleControl(this, M, D, false);
  SetBounds(FLeft, FTop, MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
}

// Clears the form's references to a component that is going away, so none of them dangles. SetMenu
// asks for this notice explicitly, since the menu may belong to another owner.
void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FMenu) FMenu = nullptr;
  if (AComponent == FActiveControl) FActiveControl = nullptr;
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
}

// Builds the styles of a top-level window from border style, border icons and state. The result
// replaces the base class's style, so a flag still wanted has to be added here.
void TCustomForm::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FParent || FParentWindow) return;  // an embedded form stays a child window
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  DWORD ex = WS_EX_CONTROLPARENT;
  TBorderIcons icons = FBorderIcons;
  switch (FBorderStyle) {
    case bsNone:
      style |= WS_POPUP;
      // A window without a border has no caption to carry buttons, so the set is emptied and the
      // tests below add none.
      icons = TBorderIcons{};
      break;
    case bsSingle:
      style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      style |= WS_POPUP | WS_CAPTION;
      ex |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      // The product of two sets is their intersection: a dialog keeps the system menu and help,
      // and loses minimize and maximize even when they are in FBorderIcons.
      icons = icons * TBorderIcons{biSystemMenu, biHelp};
      break;
    case bsToolWindow:
      style |= WS_CAPTION | WS_BORDER;
      ex |= WS_EX_TOOLWINDOW;
      icons = icons * TBorderIcons{biSystemMenu};
      break;
    case bsSizeToolWin:
      style |= WS_CAPTION | WS_THICKFRAME;
      ex |= WS_EX_TOOLWINDOW;
      icons = icons * TBorderIcons{biSystemMenu};
      break;
  }
  // Windows draws the caption buttons only together with WS_SYSMENU, so without biSystemMenu the
  // other icons are ignored.
  if (icons.Contains(biSystemMenu)) {
    style |= WS_SYSMENU;
    if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
      if (icons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
      if (icons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
    }
    // Windows does not show the help button beside a minimize or maximize box, so those two win.
    if (icons.Contains(biHelp) && !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) ex |= WS_EX_CONTEXTHELP;
  }
  if (!Enabled()) style |= WS_DISABLED;
  if (FAlphaBlend || FTransparentColor) ex |= WS_EX_LAYERED;
  Params.Style = style;
  Params.ExStyle = ex;
  // The application's window owns the form's window, and Handle creates it if needed. Windows
  // destroys owned windows with their owner, which is why TApplication frees its forms before its
  // own window.
  Params.WndParent = Application ? Application->Handle() : nullptr;
  // The system chooses the position in both cases; the width and height in Params are left alone.
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = int(CW_USEDEFAULT);
  // Assigned, not combined: class styles set by the base are dropped, and only the one that lets
  // double clicks arrive is kept.
  Params.WindowClass.style = CS_DBLCLKS;
}

void TCustomForm::CreateWnd() {
  // Until the window has the file's client size, its first size must not move or scroll
  // the controls (aligning waits for it).
  bool pending = FPendingClientWidth >= 0 || FPendingClientHeight >= 0;
  if (pending) DisableAlign();
  // The guard tests the same flag as the DisableAlign above, which keeps the two calls paired also
  // when creating the window fails.
  auto enable = ScopeExit([&] {
    if (pending) EnableAlign();
  });
  inherited::CreateWnd();
  ApplyPendingClientSize();
  // These steps need the window handle and are repeated for each new window, so a form whose
  // window is made again after a border change gets its layering, icon and menu back.
  UpdateLayered();
  SetWindowIcon();
  if (FMenu && !FParent) ::SetMenu(FHandle, FMenu->Handle());
}

// Windows destroys a menu that is still attached when its window is destroyed. Taking it off first
// keeps the menu's handle usable for the next window.
void TCustomForm::DestroyWnd() {
  if (FHandle && FMenu) ::SetMenu(FHandle, nullptr);  // the menu belongs to its component
  inherited::DestroyWnd();
}

// Brings the window's layered style in line with the two properties. It does nothing without a
// window, since CreateParams and CreateWnd apply them then, nor for an embedded form.
void TCustomForm::UpdateLayered() {
  if (!FHandle || FParent) return;
  LONG ex = GetWindowLongW(FHandle, GWL_EXSTYLE);
  bool layered = FAlphaBlend || FTransparentColor;
  if (layered) {
    // SetLayeredWindowAttributes fails on a window without this style, so the style comes first.
    if (!(ex & WS_EX_LAYERED)) SetWindowLongW(FHandle, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    DWORD flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
    // Both values are passed each time; the flags decide which of them counts.
    SetLayeredWindowAttributes(FHandle, ColorToRGB(FTransparentColorValue), BYTE(FAlphaBlendValue), flags);
  } else if (ex & WS_EX_LAYERED) {
    SetWindowLongW(FHandle, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    // What was on the screen came from the layered window, so frame and children are drawn anew
    // once the style is gone.
    RedrawWindow(FHandle, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TCustomForm::SetAlphaBlend(bool Value) {
  if (Value == FAlphaBlend) return;
  FAlphaBlend = Value;
  UpdateLayered();
}
void TCustomForm::SetAlphaBlendValue(int Value) {
  // The value is later cast to BYTE, where 256 would wrap to 0 and make the form invisible.
  // Clamping gives 255 for 300 and 0 for -5.
  Value = std::clamp(Value, 0, 255);
  if (Value == FAlphaBlendValue) return;
  FAlphaBlendValue = Value;
  UpdateLayered();
}
void TCustomForm::SetTransparentColor(bool Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  UpdateLayered();
}
void TCustomForm::SetTransparentColorValue(TColor Value) {
  if (Value == FTransparentColorValue) return;
  FTransparentColorValue = Value;
  UpdateLayered();
}

// An empty icon sends null, which removes the window's own icon and leaves the system to fall back
// on another.
void TCustomForm::SetWindowIcon() {
  if (!FHandle || FParent) return;
  HICON icon = FIcon && !FIcon->Empty() ? FIcon->Handle() : nullptr;
  SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// The form keeps its own icon object and takes over the contents of Value, so the caller still
// owns Value.
void TCustomForm::SetIcon(TIcon* Value) {
  FIcon->Assign(Value);
  SetWindowIcon();
}

// The border is decided in CreateParams, so an existing window has to be made again. While
// loading, or without a window, the stored value is enough.
void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  if (FHandle && !ComponentState().Contains(csLoading)) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (Value == FBorderIcons) return;
  FBorderIcons = Value;
  if (FHandle && !ComponentState().Contains(csLoading)) RecreateWnd();
}

// The state is remembered in any case. For a form that is not showing, CMShowingChanged2 applies
// it when the form appears.
void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  if (FHandle && Showing()) {
    // Indexed by the state, so the order must follow TWindowState: normal, minimized, maximized.
    static const int cmd[] = {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED};
    ShowWindow(FHandle, cmd[Value]);
  }
}

// Moves the form into the work area of the nearest monitor without changing its size.
void TCustomForm::MakeFullyVisible() {
  TRect r = BoundsRect();
  HMONITOR mon = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(mon, &mi)) return;
  const TRect& wa = mi.rcWork;
  int l = r.left, t = r.top;
  // The right edge is corrected before the left, so a form wider than the work area keeps its left
  // edge visible. With a work area from 0 to 1920 and a width of 400, a left of 1700 becomes 1520.
  if (l + FWidth > wa.right) l = wa.right - FWidth;
  if (l < wa.left) l = wa.left;
  if (t + FHeight > wa.bottom) t = wa.bottom - FHeight;
  if (t < wa.top) t = wa.top;
  if (l != r.left || t != r.top) SetBounds(l, t, FWidth, FHeight);
}

void TCustomForm::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  // The notice moves from the old menu to the new one, so Notification hears when the current menu
  // is freed.
  if (FMenu) FMenu->RemoveFreeNotification(this);
  FMenu = Value;
  if (FMenu) FMenu->FreeNotification(this);
  if (FHandle && !FParent) ::SetMenu(FHandle, FMenu ? FMenu->Handle() : nullptr);
}

// ---- showing ---------------------------------------------------------------------------
void TCustomForm::Show() {
  SetVisible(true);
  // Only a top-level form is brought to the front, and not one that asked to be shown without
  // activation.
  if (FHandle && !FParent && !FShowNoActivate) {
    BringWindowToTop(FHandle);
    SetForegroundWindow(FHandle);
  }
}

void TCustomForm::SetVisibleForm(bool Value) {
  if (Value) FFormState << fsVisible;
  else FFormState >> fsVisible;
}

// Carries a change of FShowing over to the window. An embedded form leaves this to the base class.
void TCustomForm::CMShowingChanged2(TMessage& Message) {
  if (FParent) {
    RW_INHERITED(Message);
    return;
  }
  FFormState << fsShowing;
  auto clear = ScopeExit([&] { FFormState >> fsShowing; });
  if (FShowing) {
    // OnShow runs before centring and before the window appears, so a size set by the handler is
    // taken into account and no jump is seen.
    DoShow();
    // Centring on the main form needs a main form other than this one; otherwise the form stays
    // where it is.
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
        (FPosition == poMainFormCenter && Application && Application->MainForm() &&
         Application->MainForm() != this)) {
      TRect area = Screen ? Screen->WorkAreaRect() : TRect{0, 0, GetSystemMetrics(SM_CXSCREEN),
                                                          GetSystemMetrics(SM_CYSCREEN)};
      if (FPosition == poMainFormCenter) area = Application->MainForm()->BoundsRect();
      // Half the free space goes on each side: a form 320 wide in an area from 0 to 1920 gets a
      // left of 800. A form larger than the area sticks out on both sides.
      SetBounds(area.left + (area.right - area.left - FWidth) / 2, area.top + (area.bottom - area.top - FHeight) / 2,
                FWidth, FHeight);
    }
    static const int cmd[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    // Showing without activation applies to the normal state only; a minimized or maximized form
    // takes its usual command.
    ShowWindow(FHandle, FShowNoActivate && FWindowState == wsNormal ? SW_SHOWNOACTIVATE : cmd[FWindowState]);
    SetVisibleForm(true);
  } else {
    DoHide();
    if (FHandle) ShowWindow(FHandle, SW_HIDE);
    SetVisibleForm(false);
  }
}

// The normal way to close a form. For a modal one it only sets the result; the loop in ShowModal
// sees it and asks CloseQuery through CloseModal.
void TCustomForm::Close() {
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the program whatever action was chosen, except caNone. The form is
  // neither hidden nor freed here.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      // Close may be running inside one of the form's own handlers, so the form is freed later by
      // a message instead of now.
      Release();
      break;
    default:
      break;
  }
}

// Closing is allowed unless a handler says otherwise.
bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

// Called by the modal loop once a result is set. A refusal by OnCloseQuery, or caNone from
// OnClose, puts the result back to mrNone and the loop goes on. For caFree, Release only posts a
// message, so control returns to ShowModal with the form intact.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) FModalResult = mrNone;
  else if (action == caFree) Release();
}

// Frees the form after the current message is done. A form without a window cannot receive the
// message, so the application's window gets it with the form's address in LParam.
void TCustomForm::Release() {
  if (FHandle) PostMessageW(FHandle, CM_RELEASE, 0, 0);
  else if (Application) PostMessageW(Application->Handle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

// The object is gone after this call, so nothing here may touch it afterwards.
void TCustomForm::CMRelease(TMessage&) {
  TCustomForm* self = this;
  Free(self);
}

// These are variables returned by reference, so a text replaced at run time shows from the next
// message box on.
UnicodeString SMsgDlgWarning = L"Warning";
UnicodeString SMsgDlgError = L"Error";
UnicodeString SMsgDlgInformation = L"Information";
UnicodeString SMsgDlgConfirm = L"Confirm";

// Only the icon bits of Flags count: MB_OKCANCEL | MB_ICONWARNING gives the warning caption. Flags
// without an icon give the information caption.
const UnicodeString& MsgDlgCaption(UINT Flags) {
  switch (Flags & MB_ICONMASK) {
    case MB_ICONWARNING:
      return SMsgDlgWarning;
    case MB_ICONERROR:
      return SMsgDlgError;
    case MB_ICONQUESTION:
      return SMsgDlgConfirm;
    default:
      return SMsgDlgInformation;
  }
}

namespace {
// Passed through the enumeration. List receives just the windows disabled by this pass, so a
// window that was already disabled is not enabled by mistake later.
struct TDisabledWindows {
  TTaskWindowList List;
  HWND Except = nullptr;
};
BOOL CALLBACK DisableTaskWindow(HWND Wnd, LPARAM Param) noexcept {
  auto* d = reinterpret_cast<TDisabledWindows*>(Param);
  if (Wnd != d->Except && IsWindowVisible(Wnd) && IsWindowEnabled(Wnd)) {
    d->List.push_back(Wnd);
    EnableWindow(Wnd, FALSE);
  }
  // TRUE keeps the enumeration going.
  return TRUE;
}
}  // namespace

// Covers the top-level windows of the calling thread, apart from ActiveWindow. The result must go
// to EnableTaskWindows to undo the change.
TTaskWindowList DisableTaskWindows(HWND ActiveWindow) {
  TDisabledWindows d;
  d.Except = ActiveWindow;
  EnumThreadWindows(GetCurrentThreadId(), &DisableTaskWindow, reinterpret_cast<LPARAM>(&d));
  return d.List;
}

// A window in the list may have been destroyed since, so each one is tested first.
void EnableTaskWindows(const TTaskWindowList& List) {
  for (HWND w : List)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

// Shows the form and runs a message loop of its own until there is a result. The form must be
// hidden, enabled, not embedded and not modal already. An exception from the loop leaves this
// method, after the guards below have hidden the form and put the state back.
int TCustomForm::ShowModal() {
  CancelDrag();
  if (Visible() || !Enabled() || FFormState.Contains(fsModal) || FParent)
    throw EInvalidOperation(L"Cannot make a visible window modal");
  // A control holding the mouse would go on receiving its messages while the modal form is up, so
  // it is told to cancel and loses the capture.
  if (HWND cap = GetCapture()) {
    SendMessageW(cap, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
  }
  Application->ModalStarted();
  FFormState << fsModal;
  HWND activeWindow = GetActiveWindow();
  TCustomForm* focusedForm = Screen->FocusedForm();
  auto& saved = Screen->SaveFocusedList();
  // The list works as a stack with the newest entry in front, so nested modal forms each take back
  // their own entry.
  saved.insert(saved.begin(), focusedForm);
  Screen->SetFocusedForm(this);
  TCursor cursor = Screen->Cursor();
  Screen->SetCursor(crDefault);
  // Read after the SetCursor above, which itself raises the count. An unchanged count at the end
  // means that no one set the cursor meanwhile and the old one may return; otherwise it becomes
  // the default.
  int cursorCount = Screen->CursorCount();
  TTaskWindowList disabled;
  // Every exit path restores the state saved above, in reverse order.
  auto restore = ScopeExit([&] {
    if (Screen->CursorCount() == cursorCount) Screen->SetCursor(cursor);
    else Screen->SetCursor(crDefault);
    EnableTaskWindows(disabled);
    auto& list = Screen->SaveFocusedList();
    // The list can be shorter than expected, because RemoveForm takes out the entries of a form
    // destroyed during the loop.
    if (!list.empty()) {
      Screen->SetFocusedForm(list.front());
      list.erase(list.begin());
    } else {
      Screen->SetFocusedForm(nullptr);
    }
    // activeWindow is null here when activation had moved to another window by the end of the
    // loop.
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
    FFormState >> fsModal;
    Application->ModalFinished();
  });
  // The windows are disabled before the form shows, so that it is the one left enabled.
  HandleNeeded();
  disabled = DisableModalWindows();
  // A result left from an earlier run would end the loop after its first message.
  FModalResult = mrNone;
  // The form goes away also after a failure; the first exception is the one reported.
  auto failed = ScopeFail([&] {
    // This guard is declared after restore and so runs before it: the other windows are enabled
    // again before the form hides.
    EnableTaskWindows(disabled);
    try {
      Perform(CM_DEACTIVATE, 0, 0);
      Hide();
    } catch (...) {
    }
  });
  Show();
  Perform(CM_ACTIVATE, 0, 0);
  // Each turn handles one message or one idle step. When the program is ending the result is
  // mrCancel without asking CloseQuery, and enclosing modal loops leave the same way. Otherwise
  // CloseModal may reset the result and keep the loop alive.
  do {
    Application->HandleMessage();
    if (Application->Terminated())
      FModalResult = mrCancel;
    else if (FModalResult != mrNone)
      CloseModal();
  } while (FModalResult == mrNone);
  Perform(CM_DEACTIVATE, 0, 0);
  // Activation went elsewhere meanwhile: it stays there.
  if (GetActiveWindow() != FHandle) activeWindow = nullptr;
  // The disabled windows come back before the form hides, so activation returns to them.
  EnableTaskWindows(disabled);
  Hide();
  return FModalResult;
}

void TCustomForm::CMActivate(TMessage&) { Activate(); }
void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

// ---- focus -------------------------------------------------------------------------------
void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  // The form itself and controls of other forms are refused; null is allowed and means no active
  // control.
  if (Control && (Control == this || GetParentForm(Control) != this))
    throw EInvalidOperation(L"Invalid control: not on this form");
  FActiveControl = Control;
  // Focus moves right away only in the active form. Otherwise the choice is just remembered, and
  // WMActivate or SetFocus applies it later.
  if (Control && FActive && Control->CanFocus() && !ComponentState().Contains(csLoading)) Control->SetFocus();
}

// Records where the focus went. When the form itself has it, FActiveControl keeps the last
// control, so the focus can be handed back to it.
void TCustomForm::FocusControl(TWinControl* Control) {
  FFocusedControl = Control;
  if (Control != this) FActiveControl = Control;
  if (Screen && FActive) Screen->SetActiveControl(Control);
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  if (FParent) {
    inherited::SetFocus();
    return;
  }
  // The window is activated first, and then the remembered control gets the focus, or the form
  // when that control cannot take it.
  SetActiveWindow(Handle());
  if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
  else ::SetFocus(FHandle);
}

void TCustomForm::WMSetFocus2(TWMSetFocus& Message) {
  RW_INHERITED(Message);
  if (FParent) return;
  // The window got the focus itself: pass it on to the control that had it.
  if (FActiveControl && FActiveControl != this && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->Handle());
}

void TCustomForm::WMActivate(TMessage& Message) {
  RW_INHERITED(Message);
  if (FParent) return;
  bool active = LOWORD(Message.WParam) != WA_INACTIVE;
  // A repeated notice of the same state must not run the events twice.
  if (active == FActive) return;
  FActive = active;
  // The event handlers may free the form. The watch tells whether it still exists before its
  // fields are used again.
  TControlWatch watch(this);
  if (active) {
    FFormState << fsActivated;
    // Screen knows the new active form before OnActivate runs. The focus is set after the event,
    // so a control chosen by the handler is the one that gets it.
    if (Screen) Screen->SetActiveForm(this);
    Activate();
    if (!watch.Alive()) return;
    if (FActiveControl && FActiveControl->CanFocus()) ::SetFocus(FActiveControl->Handle());
  } else {
    // Another form may already have registered as active; its entry must not be wiped.
    if (Screen && Screen->ActiveForm() == this) Screen->SetActiveForm(nullptr);
    Deactivate();
  }
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMCommand2(TWMCommand& Message) {
  // Menu commands carry no control window.
  if (Message.Ctl == nullptr && FMenu && FMenu->DispatchCommand(Message.ItemID)) {
    Message.Result = 0;
    return;
  }
  RW_INHERITED(Message);
}

void TCustomForm::WMInitMenuPopup(TMessage& Message) {
  if (FMenu) FMenu->DispatchPopup(reinterpret_cast<HMENU>(Message.WParam));
  RW_INHERITED(Message);
}

void TCustomForm::WMNCCreate(TMessage& Message) { RW_INHERITED(Message); }

// ---- keys ----------------------------------------------------------------------------------
bool TCustomForm::FormKeyPreview(TWMKey& Message, int Kind) {
  // Lets the form see keys before the focused control. Kind is 0 for key down, 2 for a character
  // and otherwise key up. True means that the key is used up and goes no further.
  if (!FKeyPreview) return false;
  TControlWatch watch(this);
  if (Kind == 2) {
    wchar_t ch = wchar_t(Message.CharCode);
    KeyPress(ch);
    if (!watch.Alive()) return true;
    // The handler may replace the character, and setting it to 0 swallows it. A form freed by its
    // handler also counts as having used the key.
    Message.CharCode = WORD(ch);
    return ch == 0;
  }
  WORD key = Message.CharCode;
  TShiftState shift = KeyDataToShiftState(Message.KeyData);
  if (Kind == 0) KeyDown(key, shift);
  else KeyUp(key, shift);
  if (!watch.Alive()) return true;
  Message.CharCode = key;
  return key == 0;
}

// Offers the key to OnShortCut, then to the menu, then to the action lists owned by the form; the
// first taker ends the search. After each step the form may be gone, which also counts as handled.
bool TCustomForm::IsShortCut(TWMKey& Message) {
  bool handled = false;
  TControlWatch watch(this);
  if (OnShortCut) OnShortCut(Message, handled);
  if (handled || !watch.Alive()) return true;
  if (FMenu && FMenu->IsShortCut(Message)) return true;
  if (!watch.Alive()) return true;
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* list = dynamic_cast<TCustomActionList*>(Components(i)))
      if (list->IsShortCut(Message)) return true;
    if (!watch.Alive()) return true;
  }
  return false;
}

void TCustomForm::CMDialogKey2(TWMKey& Message) {
  RW_INHERITED(Message);
}

// Binds window messages to their handlers.
RW_REGISTER(TCustomForm) {
  b.message(WM_CLOSE, &TCustomForm::WMClose);
  b.message(WM_ACTIVATE, &TCustomForm::WMActivate);
  b.message(WM_SETFOCUS, &TCustomForm::WMSetFocus2);
  b.message(WM_COMMAND, &TCustomForm::WMCommand2);
  b.message(WM_INITMENUPOPUP, &TCustomForm::WMInitMenuPopup);
  b.message(CM_SHOWINGCHANGED, &TCustomForm::CMShowingChanged2);
  b.message(CM_RELEASE, &TCustomForm::CMRelease);
  b.message(CM_ACTIVATE, &TCustomForm::CMActivate);
  b.message(CM_DEACTIVATE, &TCustomForm::CMDeactivate);
}

// Binds property names to getters and setters. An event is a plain field, so the same member
// serves for reading and writing. ClientWidth and ClientHeight go through the setters that hold a
// value back while the form is loading.
RW_REGISTER(TForm) {
  b.prop(L"Caption", &TForm::Caption, &TForm::SetCaption);
  b.prop(L"Color", &TForm::Color, &TForm::SetColor);
  b.prop(L"Enabled", &TForm::Enabled, &TForm::SetEnabled);
  b.prop(L"ShowHint", &TForm::ShowHint, &TForm::SetShowHint);
  b.prop(L"BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle);
  b.prop(L"BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons);
  b.prop(L"Position", &TForm::Position, &TForm::SetPosition);
  b.prop(L"KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview);
  b.prop(L"PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch);
  b.prop(L"Scaled", &TForm::Scaled, &TForm::SetScaled);
  b.prop(L"AlphaBlend", &TForm::AlphaBlend, &TForm::SetAlphaBlend);
  b.prop(L"AlphaBlendValue", &TForm::AlphaBlendValue, &TForm::SetAlphaBlendValue);
  b.prop(L"TransparentColor", &TForm::TransparentColor, &TForm::SetTransparentColor);
  b.prop(L"TransparentColorValue", &TForm::TransparentColorValue, &TForm::SetTransparentColorValue);
  b.prop(L"WindowState", &TForm::WindowState, &TForm::SetWindowState);
  b.prop(L"ClientWidth", &TForm::GetClientWidth, &TForm::SetClientWidth);
  b.prop(L"ClientHeight", &TForm::GetClientHeight, &TForm::SetClientHeight);
  b.prop(L"Menu", &TForm::Menu, &TForm::SetMenu);
  b.prop(L"OnCreate", &TForm::OnCreate, &TForm::OnCreate);
  b.prop(L"OnDestroy", &TForm::OnDestroy, &TForm::OnDestroy);
  b.prop(L"OnShow", &TForm::OnShow, &TForm::OnShow);
  b.prop(L"OnHide", &TForm::OnHide, &TForm::OnHide);
  b.prop(L"OnActivate", &TForm::OnActivate, &TForm::OnActivate);
  b.prop(L"OnDeactivate", &TForm::OnDeactivate, &TForm::OnDeactivate);
  b.prop(L"OnClose", &TForm::OnClose, &TForm::OnClose);
  b.prop(L"OnCloseQuery", &TForm::OnCloseQuery, &TForm::OnCloseQuery);
  b.prop(L"OnKeyDown", &TForm::OnKeyDown, &TForm::OnKeyDown);
  b.prop(L"OnKeyUp", &TForm::OnKeyUp, &TForm::OnKeyUp);
}

// =======================================================================================
// THintWindow
void THintWindow::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FVisible = false;
  SetColor(clInfoBk);
}

// Replaces the base styles: a topmost popup that takes no activation, so showing a hint leaves the
// focus in the form being used.
void THintWindow::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = Application ? Application->Handle() : nullptr;
  Params.WindowClass.style |= CS_SAVEBITS | CS_DROPSHADOW;
}

// Measures the text wrapped at MaxWidth, or at 300 when none is given. DT_CALCRECT draws nothing
// and changes the rectangle to fit.
TRect THintWindow::CalcHintRect(int MaxWidth, const UnicodeString& AHint, void*) {
  TRect r{0, 0, MaxWidth > 0 ? MaxWidth : 300, 0};
  TScreenFontDC dc(Font()->Handle());
  DrawTextW(dc.DC(), AHint.c_str(), int(AHint.size()), &r,
            DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Leaves room for the border and for the inset used by Paint: a text of 100 by 13 gives a
  // rectangle of 106 by 15.
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(TRect Rect, const UnicodeString& AHint) {
  FActivating = true;
  auto done = ScopeExit([&] { FActivating = false; });
  SetCaption(AHint);
  // Keep the hint on the screen that holds its top-left corner.
  HMONITOR mon = MonitorFromPoint(POINT{Rect.left, Rect.top}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(mon, &mi)) {
    int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
    // Right before left and bottom before top, so a hint too large for the monitor keeps its
    // top-left corner visible. With the monitor ending at 1920, a hint from 1800 to 2000 moves to
    // 1720.
    if (Rect.right > mi.rcMonitor.right) Rect.left = mi.rcMonitor.right - w;
    if (Rect.left < mi.rcMonitor.left) Rect.left = mi.rcMonitor.left;
    if (Rect.bottom > mi.rcMonitor.bottom) Rect.top = mi.rcMonitor.bottom - h;
    if (Rect.top < mi.rcMonitor.top) Rect.top = mi.rcMonitor.top;
    Rect.right = Rect.left + w;
    Rect.bottom = Rect.top + h;
  }
  SetBounds(Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top);
  HWND w = Handle();
  SetWindowPos(w, HWND_TOPMOST, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top, SWP_NOACTIVATE);
  // AnimateWindow may show the window through ShowWindow, which comes back here through
  // WM_SHOWWINDOW: one animation at a time.
  if (Animate && !FAnimating && !IsWindowVisible(w)) {
    FAnimating = true;
    auto stop = ScopeExit([&] { FAnimating = false; });
    AnimateWindow(w, 100, AW_BLEND);
  }
  ShowWindow(w, SW_SHOWNOACTIVATE);
  // The window was shown by a direct system call, so the control's own flags are set to match.
  FVisible = true;
  FShowing = true;
  // The window may have been visible already with another text, so it is repainted now and not at
  // the next idle moment.
  Invalidate();
  Update();
}

// Keys, clicks, the wheel and changes of activation end a hint. Plain mouse moves are not listed,
// because DoMouseIdle judges those by the cursor's position.
bool THintWindow::IsHintMsg(MSG& Msg) {
  switch (Msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_MOUSEWHEEL:
    case WM_CANCELMODE:
      return true;
    default:
      return false;
  }
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
  r.left += 2;
  r.top += 1;
  UnicodeString text = Caption();
  Canvas()->Font()->Assign(Font());
  SetBkMode(Canvas()->Handle(), TRANSPARENT);
  // Uses the drawing flags CalcHintRect measured with, apart from DT_CALCRECT. Changing them in
  // one place only would make the text wrap differently from its measured size.
  DrawTextW(Canvas()->Handle(), text.c_str(), int(text.size()), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// Lets the mouse reach the window beneath, so the hint does not itself become the control under
// the cursor.
void THintWindow::WMNCHitTest(TMessage& Message) { Message.Result = HTTRANSPARENT; }

void THintWindow::WMShowWindow(TMessage& Message) {
  // No animation from here: AnimateWindow itself sends this message.
  DefaultHandler(&Message);
}

RW_REGISTER(THintWindow) {
  b.message(WM_NCHITTEST, &THintWindow::WMNCHitTest);
  b.message(WM_SHOWWINDOW, &THintWindow::WMShowWindow);
}

// =======================================================================================
// TScreen and TMonitor
bool TMonitor::Primary() const {
  // Asked anew at each call, so a changed resolution shows at once. A handle that is no longer
  // valid gives false.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  return GetMonitorInfoW(FHandle, &mi) && (mi.dwFlags & MONITORINFOF_PRIMARY);
}
TRect TMonitor::BoundsRect() const {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  // The structure starts zeroed, so a failed call yields an empty rectangle.
  GetMonitorInfoW(FHandle, &mi);
  return mi.rcMonitor;
}
TRect TMonitor::WorkareaRect() const {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(FHandle, &mi);
  return mi.rcWork;
}
RW_REGISTER(TMonitor) {}

void TScreen::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  HDC dc = GetDC(nullptr);
  // The vertical dpi of the screen is read once here. Form scaling relies on its being positive,
  // hence the fallback to 96 below.
  FPixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  if (FPixelsPerInch <= 0) FPixelsPerInch = 96;
}

void TScreen::Destroy() {
  for (TMonitor* m : FMonitors) Free(m);
  FMonitors.clear();
  inherited::Destroy();
}

// The work area of the primary monitor, without the taskbar.
TRect TScreen::WorkAreaRect() const {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// The rectangle around all monitors. Left and top can be negative when a monitor stands left of or
// above the primary one.
TRect TScreen::DesktopRect() const {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Bounds(x, y, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

namespace {
BOOL CALLBACK EnumMonitor(HMONITOR Mon, HDC, LPRECT, LPARAM Param) noexcept {
  reinterpret_cast<std::vector<HMONITOR>*>(Param)->push_back(Mon);
  return TRUE;
}
}  // namespace

// Rebuilds the list from scratch. The old TMonitor objects are freed, so a pointer obtained
// earlier must not be kept across a rebuild.
void TScreen::GetMonitors() {
  std::vector<HMONITOR> handles;
  EnumDisplayMonitors(nullptr, nullptr, &EnumMonitor, reinterpret_cast<LPARAM>(&handles));
  for (TMonitor* m : FMonitors) Free(m);
  FMonitors.clear();
  for (HMONITOR h : handles) {
    TMonitor* m = Create<TMonitor>();
    m->FHandle = h;
    m->FMonitorNum = int(FMonitors.size());
    FMonitors.push_back(m);
  }
}

// The list is made on first use and then kept. A lookup of an unknown handle in MonitorOfHandle is
// what renews it.
int TScreen::MonitorCount() {
  if (FMonitors.empty()) GetMonitors();
  return int(FMonitors.size());
}

TMonitor* TScreen::Monitors(int Index) {
  if (FMonitors.empty()) GetMonitors();
  if (Index < 0 || Index >= int(FMonitors.size())) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
  return FMonitors[size_t(Index)];
}

namespace {
TMonitor* FindMonitor(std::vector<TMonitor*>& List, HMONITOR H) {
  for (TMonitor* m : List)
    if (m->Handle() == H) return m;
  return nullptr;
}
}  // namespace

TMonitor* TScreen::MonitorOfHandle(HMONITOR H) {
  // Called for its side effect of filling an empty list.
  MonitorCount();
  TMonitor* m = FindMonitor(FMonitors, H);
  if (!m) {  // a monitor was added since the list was made
    GetMonitors();
    m = FindMonitor(FMonitors, H);
  }
  // Still null when the handle is unknown even after the rebuild.
  return m;
}

TMonitor* TScreen::MonitorFromPoint(const TPoint& P) {
  // With this flag the system names the nearest monitor for a point outside all of them.
  return MonitorOfHandle(::MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST));
}

TMonitor* TScreen::MonitorFromWindow(HWND Wnd) {
  return MonitorOfHandle(::MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST));
}

TMonitor* TScreen::MonitorFromRect(const TRect& R) {
  return MonitorOfHandle(::MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST));
}

void TScreen::SetCursor(TCursor Value) {
  // Counted even when the cursor stays the same, since ShowModal compares counts to learn whether
  // someone called this in between.
  ++FCursorCount;
  SetScreenCursor(Value);
  // Shown now instead of at the next mouse move. For crDefault the choice is left to the window
  // under the mouse.
  if (Value != crDefault) ::SetCursor(GetCursorHandle(Value));
}

void TScreen::AddForm(TCustomForm* Form) { FForms.push_back(Form); }

// Takes out each reference to the form, including repeated entries in the saved focus list, so
// ShowModal cannot restore a form that is gone.
void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  FSaveFocusedList.erase(std::remove(FSaveFocusedList.begin(), FSaveFocusedList.end(), Form),
                         FSaveFocusedList.end());
  if (FActiveForm == Form) FActiveForm = nullptr;
  if (FFocusedForm == Form) FFocusedForm = nullptr;
  if (FActiveControl && GetParentForm(FActiveControl) == Form) FActiveControl = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* Form) {
  if (Form == FActiveForm) return;
  FActiveForm = Form;
  // When no form is active, the last focused one stays remembered.
  if (Form) FFocusedForm = Form;
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* Control) {
  if (Control == FActiveControl) return;
  FActiveControl = Control;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

RW_REGISTER(TScreen) {}

// =======================================================================================
// TApplication
namespace {
const wchar_t kAppClass[] = L"TApplication";
}

LRESULT CALLBACK AppWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  TApplication* app = Application;
  // Messages sent while CreateWindowExW is still running arrive before FHandle is set, and get the
  // default handling.
  if (!app || app->FHandle != Wnd) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  // No exception may pass through a window procedure into the system. Guard stops it, and the
  // message then answers 0.
  if (!Guard([&] { app->WndProc(m); })) return 0;
  return m.Result;
}

// The title defaults to the program's file name without folder and extension: demo.exe gives demo.
void TApplication::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  UnicodeString p = path;
  size_t slash = p.find_last_of(L"\\/");
  UnicodeString name = slash == UnicodeString::npos ? p : p.substr(slash + 1);
  size_t dot = name.find_last_of(L'.');
  FTitle = dot == UnicodeString::npos ? name : name.substr(0, dot);
  // A class set by the program before this point is kept.
  if (!HintWindowClass) HintWindowClass = THintWindow::StaticClass();
}

void TApplication::Destroy() {
  // The hint is cancelled and its window freed first, while the timer's window and the hint's
  // control still exist.
  CancelHint();
  if (FHintWindow) Free(FHintWindow);
  FHintWindow = nullptr;
  inherited::Destroy();  // frees the forms it owns while its window still exists
  if (FHandle) {
    StopHintTimer();
    DestroyWindow(FHandle);
    FHandle = nullptr;
  }
}

// Creates the window on first use; the class is registered once per process. The window has no
// size and is not shown, and serves as owner of the forms and as target for timer and posted
// messages.
HWND TApplication::Handle() {
  if (!FHandle) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &AppWndProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kAppClass;
      wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
      RegisterClassW(&wc);
      registered = true;
    }
    FHandle = CreateWindowExW(0, kAppClass, FTitle.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                              GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!FHandle) throw EOutOfResources(L"Error creating window: " + SysErrorMessage(GetLastError()));
  }
  return FHandle;
}

void TApplication::SetTitle(const UnicodeString& Value) {
  FTitle = Value;
  if (FHandle) SetWindowTextW(FHandle, FTitle.c_str());
}

// The flag is set before InitProc runs, so a nested call returns at once.
void TApplication::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  if (InitProc) InitProc();
}

void TApplication::Run() {
  Handle();
  if (FMainForm) FMainForm->Show();
  while (!FTerminated) {
    // An exception that reaches the loop (a handed-over call, OnIdle, OnMessage) is shown;
    // the program goes on.
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

// Only asks for the end. FTerminated becomes true when ProcessMessage takes WM_QUIT from the
// queue, so code after this call still runs.
void TApplication::Terminate() {
  if (FTerminated) return;
  PostQuitMessage(0);
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle(msg);
}

// Empties the queue without idle work or waiting. WM_QUIT met here sets FTerminated, and the outer
// loops then end.
void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

bool TApplication::IsHintMsg(MSG& Msg) {
  if (FHintWindow && FHintActive && FHintWindow->IsHintMsg(Msg)) CancelHint();
  return false;  // the message goes on
}

bool TApplication::IsDlgMsg(MSG& Msg) {
  return FDialogHandle && IsWindow(FDialogHandle) && IsDialogMessageW(FDialogHandle, &Msg);
}

// Takes at most one message and answers false only when the queue is empty. OnMessage comes first
// and can keep a message from everything after it; keys and the dialog are tried before normal
// dispatch.
bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  bool handled = false;
  if (OnMessage) OnMessage(Msg, handled);
  if (handled) return true;
  IsHintMsg(Msg);
  if (IsKeyMsg(Msg) || IsDlgMsg(Msg)) return true;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
  return true;
}

void TApplication::Idle(const MSG&) {
  DoMouseIdle();
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // Work was handed over and done, which may have led to more, so the loop goes round once again
  // before it sleeps.
  if (CheckSynchronize()) done = false;
  if (done) {
    // Calls handed over by other threads wake the loop through WakeMainThread (WM_NULL).
    WaitMessage();
  }
}

// Follows the mouse between messages. A new control under the cursor cancels the current hint and
// may start the pause for its own.
void TApplication::DoMouseIdle() {
  CheckMouseControl();
  POINT p;
  if (!GetCursorPos(&p)) return;
  TControl* c = FindDragTarget(p, true);
  if (c == FMouseControl) {
    // The control is the same, but the cursor has left the area the hint applies to, which may be
    // just a part of the control.
    if (FHintActive && FHintControl && !PtInRect(FHintCursorRect, FHintControl->ScreenToClient(p))) CancelHint();
    return;
  }
  FMouseControl = c;
  // Read before CancelHint clears it: moving on from a control whose hint is showing uses the
  // shorter pause.
  bool wasActive = FHintActive;
  CancelHint();
  if (c && FShowHint && c->ShowHint() && !c->Hint().empty()) {
    FHintControl = c;
    StartHintTimer(wasActive ? FHintShortPause : FHintPause);
  }
  if (OnHint) {
    FHint = c ? c->Hint() : UnicodeString();
    OnHint(this);
  }
}

void TApplication::StartHintTimer(int Value) {
  StopHintTimer();
  // A zero or negative pause becomes 1 ms; the cast would otherwise turn a negative one into a
  // huge delay.
  if (SetTimer(Handle(), kHintTimerId, UINT(std::max(Value, 1)), nullptr)) FHintTimerOn = true;
}

void TApplication::StopHintTimer() {
  if (FHintTimerOn && FHandle) KillTimer(FHandle, kHintTimerId);
  FHintTimerOn = false;
}

// The same timer ends both pauses, and FHintActive tells them apart: a visible hint is hidden,
// otherwise one is shown.
void TApplication::HintTimerExpired() {
  StopHintTimer();
  if (FHintActive) {
    CancelHint();  // the hide pause ran out
    return;
  }
  POINT p;
  if (GetCursorPos(&p)) ActivateHint(p);
}

void TApplication::ActivateHint(const TPoint& CursorPos) {
  TControl* c = FHintControl ? FHintControl : FindDragTarget(CursorPos, true);
  if (!c || !FShowHint) return;
  FHintControl = c;
  THintInfo info;
  info.HintControl = c;
  info.HintWindowClass = HintWindowClass;
  // Below the cursor by half its height, so a cursor 32 high puts the hint 16 lower.
  info.HintPos = Point(CursorPos.x, CursorPos.y + GetSystemMetrics(SM_CYCURSOR) / 2);
  info.HintMaxWidth = Screen ? Screen->Width() : 800;
  info.HintColor = FHintColor;
  info.CursorRect = c->ClientRect();
  info.CursorPos = c->ScreenToClient(CursorPos);
  info.HideTimeout = FHintHidePause;
  info.HintStr = c->Hint();
  TControlWatch watch(c);
  // The control may change the text, position, colour or window class in info, or answer nonzero
  // to refuse the hint. Its handler may even free the control, hence the watch.
  bool canShow = c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (!watch.Alive()) {
    FHintControl = nullptr;
    return;
  }
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  TClass cls = info.HintWindowClass ? info.HintWindowClass : HintWindowClass;
  // The hint window is reused as long as the wanted class is the same.
  if (!FHintWindow || FHintWindow->ClassType() != cls) {
    if (FHintWindow) Free(FHintWindow);
    // Cleared before the new window is made, so a failure there leaves no pointer to the freed
    // one.
    FHintWindow = nullptr;
    FHintWindow = CreateFromClass<THintWindow>(cls, this);
  }
  FHintWindow->SetColor(info.HintColor);
  TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  // In the client coordinates of the control, as DoMouseIdle tests it.
  FHintCursorRect = info.CursorRect;
  FHintWindow->ActivateHintData(r, info.HintStr, info.HintData);
  FHintActive = true;
  // Without a positive timeout the hint stays until something cancels it.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout);
}

// Works in any state: it stops a pause still running, hides a visible hint and forgets its
// control.
void TApplication::CancelHint() {
  StopHintTimer();
  if (FHintWindow && FHintActive) {
    if (FHintWindow->HandleAllocated()) ShowWindow(FHintWindow->Handle(), SW_HIDE);
    FHintWindow->SetVisible(false);
  }
  FHintActive = false;
  FHintControl = nullptr;
}

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  if (!Value) CancelHint();
}

void TApplication::ModalStarted() { ++FModalLevel; }
void TApplication::ModalFinished() {
  if (FModalLevel > 0) --FModalLevel;
}

// To be called from within a catch block; elsewhere there is no current exception and nothing
// happens.
void TApplication::HandleException(TObject* Sender) { HandleExceptionPtr(Sender, std::current_exception()); }

void TApplication::HandleExceptionPtr(TObject* Sender, std::exception_ptr E) {
  if (!E) return;
  try {
    // Rethrown only to learn its type: EAbort ends here without a word, anything else goes on to
    // the handler or the message box.
    std::rethrow_exception(E);
  } catch (const EAbort&) {
    return;  // silent by design
  } catch (...) {
  }
  // A program's own handler replaces the message box entirely.
  if (OnException) {
    // The handler itself must not raise into a window procedure.
    try {
      OnException(Sender, E);
    } catch (...) {
    }
    return;
  }
  ShowException(E);
}

void TApplication::ShowException(std::exception_ptr E) {
  UnicodeString text = ExceptionText(E);
  // Adds a full stop where it lacks one, so "Disk full" shows as "Disk full." while an empty text
  // stays empty.
  if (!text.empty() && text.back() != L'.') text += L'.';
  MessageBox(text, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const UnicodeString& Text, const UnicodeString& Caption, UINT Flags) {
  // The active window owns the box, so the box stays above it. FHandle is used as it is, and a
  // null value gives a box without an owner.
  HWND owner = GetActiveWindow();
  if (!owner) owner = FHandle;
  return ::MessageBoxW(owner, Text.c_str(), Caption.c_str(), Flags);
}

// The newest hook is asked first, and adding the same hook again changes nothing.
void TApplication::HookMainWindow(TWindowHook Hook) {
  if (std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook) == FWindowHooks.end())
    FWindowHooks.insert(FWindowHooks.begin(), Hook);
}

void TApplication::UnhookMainWindow(TWindowHook Hook) {
  auto it = std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook);
  if (it != FWindowHooks.end()) FWindowHooks.erase(it);
}

// May run on another thread, so it only posts. The message ends the wait in Idle, and WndProc then
// runs the waiting calls on the main thread.
void TApplication::DoWakeMainThread(TObject*) {
  if (FHandle) PostMessageW(FHandle, WM_NULL, 0, 0);
}

void TApplication::WndProc(TMessage& Message) {
  // A hook may unhook itself (or others) while it runs: walk a copy.
  for (TWindowHook& hook : std::vector<TWindowHook>(FWindowHooks))
    if (hook(Message)) return;
  switch (Message.Msg) {
    case WM_NULL:
      CheckSynchronize();
      return;
    case WM_TIMER:
      if (Message.WParam == kHintTimerId) {
        HintTimerExpired();
        return;
      }
      break;
    // Comes from TCustomForm::Release for a form that has no window; LParam is the form.
    case CM_RELEASE:
      if (Message.LParam) {
        auto* f = reinterpret_cast<TCustomForm*>(Message.LParam);
        Free(f);
      }
      return;
    case WM_ACTIVATEAPP:
      if (Message.WParam) {
        if (OnActivate) OnActivate(this);
      } else {
        CancelHint();
        if (OnDeactivate) OnDeactivate(this);
      }
      break;
    // Passed to the main form, which may refuse. The default handling is skipped because it would
    // destroy the application's window at once.
    case WM_CLOSE:
      if (FMainForm) FMainForm->Close();
      return;
    case WM_ENDSESSION:
      // WParam is nonzero only when the session really ends. The system may then stop the process
      // as soon as this message returns, so the program shuts down here.
      if (Message.WParam) Halt(0);
      break;
  }
  Message.Result = DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

RW_REGISTER(TApplication) {}

// =======================================================================================
void InitForms() {
  // A second call changes nothing. The screen comes first, and the hooks are set only when both
  // objects and the application's window exist.
  if (Application) return;
  Screen = Create<TScreen>(nullptr);
  Application = Create<TApplication>(nullptr);
  Application->Handle();
  ScreenPixelsPerInchHook = [] { return Screen ? Screen->PixelsPerInch() : 96; };
  SetGuardHandler(&AppGuardHandler);
  WakeMainThread = Bind(Application, &TApplication::DoWakeMainThread);
}

void DoneForms() {
  if (!Application) return;
  // The hooks are removed first, so no thread, guard or dpi query reaches the objects while they
  // are freed.
  WakeMainThread = TNotifyEvent();
  SetGuardHandler(nullptr);
  ScreenPixelsPerInchHook = nullptr;
  // The globals are cleared after the objects are freed, because forms going down with the
  // application still use Application and Screen. The screen outlives the application for the same
  // reason.
  TApplication* app = Application;
  Free(app);
  Application = nullptr;
  TScreen* s = Screen;
  Free(s);
  Screen = nullptr;
}

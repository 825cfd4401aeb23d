#include "FormBase.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <cstdlib>

#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "dcscope.h"

namespace {

// Signed coordinates of a mouse message.
int XOfLParam(LPARAM L) { return short(LOWORD(L)); }
int YOfLParam(LPARAM L) { return short(HIWORD(L)); }

constexpr UINT_PTR kDockTimerId = 101;
constexpr UINT kAnimatedMsg = 0xB0C8;
constexpr UINT kTaskbarSysMenu = 0x0313;

enum { smCYSMCAPTION, smCYCAPTION, smCYMENU, smCXDLGFRAME, smCYDLGFRAME, smCXFRAME, smCYFRAME };

bool RunningOnWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

bool IsSizeableStyle(TFormBorderStyle S) { return S == bsSizeable || S == bsSizeToolWin; }
bool IsNormalStyle(TFormBorderStyle S) { return S == bsSingle || S == bsSizeable; }

TRect MonitorRectOf(HWND Wnd, bool WorkArea) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  HMONITOR mon = Wnd ? MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST)
                     : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (GetMonitorInfoW(mon, &mi)) return WorkArea ? mi.rcWork : mi.rcMonitor;
  TRect r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return r;
}

// Pulls (X, Y) of a W x H rectangle into Area.
void PullInto(const TRect& Area, int& X, int& Y, int W, int H) {
  if (X + W > Area.right) X = Area.right - W;
  if (X < Area.left) X = Area.left;
  if (Y + H > Area.bottom) Y = Area.bottom - H;
  if (Y < Area.top) Y = Area.top;
}

bool PtIn(const TRect& R, const TPoint& P) { return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom; }

}  // namespace

// =======================================================================================
// TNCMetrics
RW_REGISTER(TNCMetrics) {
  b.prop(L"CaptionHeight", &TNCMetrics::CaptionHeight, &TNCMetrics::SetCaptionHeight);
  b.prop(L"Top", &TNCMetrics::Top, &TNCMetrics::SetTop);
  b.prop(L"Left", &TNCMetrics::Left, &TNCMetrics::SetLeft);
  b.prop(L"Right", &TNCMetrics::Right, &TNCMetrics::SetRight);
  b.prop(L"Bottom", &TNCMetrics::Bottom, &TNCMetrics::SetBottom);
}

void TNCMetrics::SetValue(int& Field, int Value) {
  if (Field == Value) return;
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
  Field = Value;
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TNCMetrics::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TNCMetrics*>(Source)) {
    SetCaptionHeight(s->FCaptionHeight);
    SetTop(s->FTop);
    SetLeft(s->FLeft);
    SetRight(s->FRight);
    SetBottom(s->FBottom);
    return;
  }
  inherited::Assign(Source);
}

void TNCMetrics::Reset() {
  SetCaptionHeight(24);
  SetTop(4);
  SetLeft(4);
  SetRight(4);
  SetBottom(4);
}

// =======================================================================================
// TCaptionButton
RW_REGISTER(TCaptionButton) {
  b.prop(L"SkinName", &TCaptionButton::SkinName, &TCaptionButton::SetSkinName);
  b.prop(L"Hint", &TCaptionButton::Hint, &TCaptionButton::SetHint).stored(&TCaptionButton::IsHintStored);
}

void TCaptionButton::Init(TBaseForm* AForm) {
  inherited::Init();
  FForm = AForm;
}

void TCaptionButton::Destroy() {
  if (FIcon) DestroyIcon(FIcon);
  FIcon = nullptr;
  inherited::Destroy();
}

void TCaptionButton::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TCaptionButton*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  BoundsRect = s->BoundsRect;
  SysCommand = s->SysCommand;
  HitCode = s->HitCode;
  OnClick = s->OnClick;
  OnMouseDown = s->OnMouseDown;
  OnMouseUp = s->OnMouseUp;
  FEnabled = s->FEnabled;
  FVisible = s->FVisible;
  FSkin.AssignChoice(s->FSkin);
  FPart = s->FPart;
  FHint = s->FHint;
  FDefaultHint = s->FDefaultHint;
  Changed();
}

void TCaptionButton::Changed() {
  if (FForm) FForm->RefreshFrame(true);
}

void TCaptionButton::SetHot(bool Value) {
  if (FHot == Value) return;
  FHot = Value;
  Changed();
}
void TCaptionButton::SetDown(bool Value) {
  if (FDown == Value) return;
  FDown = Value;
  Changed();
}
void TCaptionButton::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed();
}
void TCaptionButton::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TCaptionButton::TakeOverPart(TSkinItemPart* P) {
  if (P) {
    FVisible = P->Position && P->Position->IsAssigned() && P->Visible;
    FEnabled = P->Enabled;
  } else {
    FVisible = false;
    FEnabled = false;
  }
}

void TCaptionButton::BindPart(TSkinItem* Item, int PartId) {
  if (!FSkin.SkinName.empty()) return;
  FPart = TSkinItem::GetPart(Item, PartId);
  TakeOverPart(FPart);
  Changed();
}

void TCaptionButton::SetSkinName(const UnicodeString& Value) {
  FSkin.SetSkinName(Value);
  ResolveSkin();
}

void TCaptionButton::ResolveSkin() {
  FSkin.ResolvePart();
  if (FSkin.Part) {
    TakeOverPart(FSkin.Part);
    if (FForm && FSkin.Part->Position) {
      TRect r = FSkin.Part->Position->CalcRect(TRect{0, 0, FForm->Width(), FForm->Height()});
      if (r.right < r.left) r.right += r.left;
      if (r.bottom < r.top) r.bottom += r.top;
      BoundsRect = r;
    }
  } else {
    TakeOverPart(FPart);
  }
  Changed();
}

bool TCaptionButton::HitTest(const TPoint& ScreenPos) const {
  if (!FVisible || !FForm) return false;
  return PtIn(BoundsRect, FForm->ScreenToWindow(ScreenPos));
}

bool TCaptionButton::NCHitTest(TMessage& Message) {
  TPoint p{XOfLParam(Message.LParam), YOfLParam(Message.LParam)};
  if (!HitTest(p)) return false;
  if (FEnabled) Message.Result = HitCode;
  else Message.Result = HitCode == HTSYSMENU ? HTCAPTION : HTOBJECT;
  return true;
}

bool TCaptionButton::NCButtonDown(TMessage& Message) {
  TPoint p{XOfLParam(Message.LParam), YOfLParam(Message.LParam)};
  if (!HitTest(p)) return false;
  if (FEnabled) {
    SetDown(true);
    if (OnMouseDown) OnMouseDown(FForm, mbLeft, TShiftState{}, p.x, p.y);
  }
  return FEnabled || HitCode != HTSYSMENU;
}

bool TCaptionButton::NCButtonUp(TMessage& Message) {
  TPoint p{XOfLParam(Message.LParam), YOfLParam(Message.LParam)};
  bool handled = false;
  if (HitTest(p) && FEnabled) {
    if (FDown) {
      FDown = false;
      if (OnMouseUp) OnMouseUp(FForm, mbLeft, TShiftState{}, p.x, p.y);
      if (SysCommand != 0) FForm->Perform(WM_SYSCOMMAND, SysCommand, Message.LParam);
      else Click();
    }
    handled = true;
  }
  SetDown(false);
  return handled;
}

bool TCaptionButton::NCMouseMove(TMessage& Message) {
  TPoint p{XOfLParam(Message.LParam), YOfLParam(Message.LParam)};
  if (!HitTest(p)) {
    SetHot(false);
    return false;
  }
  if (FVisible && FEnabled) {
    SetHot(true);
    if (FDown && (GetKeyState(VK_LBUTTON) & 0x8000) == 0) SetDown(false);
  }
  Message.Result = 1;
  return true;
}

void TCaptionButton::Click() {
  if (OnClick) OnClick(FForm);
}

bool TCaptionButton::ShowHint(THintInfo& Info) {
  if (FHint.empty() || !FForm) return false;
  TPoint screen = FForm->ClientToScreen(Info.CursorPos);
  if (!HitTest(screen)) return false;
  Info.HintStr = FHint;
  TPoint a = FForm->WindowToClient(TPoint{BoundsRect.left, BoundsRect.top});
  TPoint b = FForm->WindowToClient(TPoint{BoundsRect.right, BoundsRect.bottom});
  Info.CursorRect = TRect{a.x, a.y, b.x, b.y};
  return true;
}

void TCaptionButton::Paint(TCanvas* Canvas) {
  // Fades between states belong to the skin animators; a button draws its current state.
  DrawButton(Canvas, BoundsRect);
}

void TCaptionButton::DrawButton(TCanvas* Canvas, const TRect& R) {
  if (!FVisible || R.right <= R.left || R.bottom <= R.top) return;
  bool isSysMenu = HitCode == HTSYSMENU;
  TSkinItemPart* part = Part();
  TSkinItemState* state;
  if (isSysMenu) {
    FHot = FDown = false;
    state = SelectPartState(part, true, false, false, false);
  } else {
    state = SelectPartState(part, FEnabled, FHot, FHot && FDown, false);
  }
  if (state) {
    DrawSkinState(state, Canvas, R);
    return;
  }
  if (!isSysMenu || !FForm) return;
  if (!FIcon) {
    HICON src = FForm->Icon() && FForm->Icon()->Handle() ? FForm->Icon()->Handle() : nullptr;
    if (!src) src = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    if (!src) src = LoadIconW(nullptr, IDI_APPLICATION);
    FIcon = static_cast<HICON>(CopyImage(src, IMAGE_ICON, 16, 16, LR_COPYFROMRESOURCE));
    if (!FIcon) FIcon = static_cast<HICON>(CopyImage(src, IMAGE_ICON, 16, 16, LR_COLOR));
  }
  if (FIcon) DrawIconEx(Canvas->Handle(), R.left, R.top, FIcon, R.right - R.left, R.bottom - R.top, 0, nullptr, DI_NORMAL);
}

// =======================================================================================
// TBaseForm
RW_REGISTER(TBaseForm) {
  b.message(WM_PAINT, &TBaseForm::WMPaint);
  b.message(WM_NCCALCSIZE, &TBaseForm::WMNCCalcSize);
  b.message(WM_NCPAINT, &TBaseForm::WMNCPaint);
  b.message(WM_NCACTIVATE, &TBaseForm::WMNCActivate);
  b.message(WM_NCHITTEST, &TBaseForm::WMNCHitTest);
  b.message(WM_NCMOUSEMOVE, &TBaseForm::WMNCMouseMove);
  b.message(WM_NCLBUTTONDOWN, &TBaseForm::WMNCLButtonDown);
  b.message(WM_NCLBUTTONUP, &TBaseForm::WMNCLButtonUp);
  b.message(WM_NCLBUTTONDBLCLK, &TBaseForm::WMNCLButtonDblClk);
  b.message(WM_NCMOUSELEAVE, &TBaseForm::WMNCMouseLeave);
  b.message(WM_ENTERSIZEMOVE, &TBaseForm::WMEnterSizeMove);
  b.message(WM_SYSCOMMAND, &TBaseForm::WMSysCommand);
  b.message(WM_SETCURSOR, &TBaseForm::WMSetCursor);
  b.message(WM_GETMINMAXINFO, &TBaseForm::WMGetMinMaxInfo);
  b.message(WM_SETTEXT, &TBaseForm::WMSetText);
  b.message(WM_SETICON, &TBaseForm::WMSetIcon);
  b.message(WM_STYLECHANGING, &TBaseForm::WMStyleChanging);
  b.message(WM_STYLECHANGED, &TBaseForm::WMStyleChanged);
  b.message(WM_SETTINGCHANGE, &TBaseForm::WMSettingChange);
  b.message(WM_PRINT, &TBaseForm::WMPrint);
  b.message(WM_SHOWWINDOW, &TBaseForm::WMShowWindow);
  b.message(WM_MOVING, &TBaseForm::WMMoving);
  b.message(WM_SIZING, &TBaseForm::WMSizing);
  b.message(WM_WINDOWPOSCHANGING, &TBaseForm::WMWindowPosChanging);
  b.message(WM_TIMER, &TBaseForm::WMTimer);
  b.message(WM_ACTIVATE, &TBaseForm::WMActivate);
  b.message(WM_CONTEXTMENU, &TBaseForm::WMContextMenu);
  b.message(kTaskbarSysMenu, &TBaseForm::WMContextMenu);
  b.message(WM_COMMAND, &TBaseForm::WMCommand);
  b.message(WM_INITMENUPOPUP, &TBaseForm::WMInitMenuPopup);
  b.message(WM_UNINITMENUPOPUP, &TBaseForm::WMUninitMenuPopup);
  b.message(WM_ENABLE, &TBaseForm::WMEnable);
  b.message(CM_SHOWINGCHANGED, &TBaseForm::CMShowingChanged);
  b.message(CM_HINTSHOW, &TBaseForm::CMHintShow);
}

void TBaseForm::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCanvas = Create<TControlCanvas>();
  FCanvas->SetControl(this);
  auto make = [&](UINT cmd, int hit, void (TBaseForm::*click)(TObject*), bool visible) {
    auto* btn = Create<TCaptionButton>(this);
    btn->SysCommand = cmd;
    btn->HitCode = hit;
    if (click) btn->OnClick = Bind(this, click);
    btn->SetVisible(visible);
    return btn;
  };
  FSysMenuIcon = make(0, HTSYSMENU, nullptr, true);
  FSysMenuIcon->BoundsRect = TRect{12, 10, 28, 26};
  FMinButton = make(SC_MINIMIZE, HTMINBUTTON, &TBaseForm::MinimizeClick, true);
  FMaxButton = make(SC_MAXIMIZE, HTMAXBUTTON, &TBaseForm::MaximizeClick, true);
  FRestoreButton = make(SC_RESTORE, HTMAXBUTTON, &TBaseForm::RestoreClick, true);
  FCloseButton = make(SC_CLOSE, HTCLOSE, &TBaseForm::CloseClick, true);
  FCustomButton = make(0, HTOBJECT, nullptr, false);
  FNCMetrics = Create<TNCMetrics>();
  FNCMetrics->OnChanging = Bind(this, &TBaseForm::MetricsChanging);
  FNCMetrics->OnChange = Bind(this, &TBaseForm::MetricsChanged);
  FFrameMetrics = Create<TNCMetrics>();
  SetShowHint(true);
}

void TBaseForm::MetricsChanging(TObject*) { StoreSize(); }
void TBaseForm::MetricsChanged(TObject*) {
  RefreshFrame(true);
  RedrawClient();
}

void TBaseForm::AfterConstruction() {
  if (FWindowState == wsMaximized && HandleAllocated()) RecreateWnd();
  if (FSkinEnabled && !FSkinActive && !ComponentState().Contains(csDesigning)) {
    try {
      RefreshSkin();
    } catch (...) {
      // The form is still made, unskinned; the user hears of it.
      if (Application) Application->HandleException(this);
    }
  }
  LayoutCaptionButtons();
  inherited::AfterConstruction();
}

void TBaseForm::Destroy() {
  inherited::Destroy();
  FreeAndNil(FNCMetrics);
  FreeAndNil(FFrameMetrics);
  for (TCaptionButton** b : {&FSysMenuIcon, &FMinButton, &FMaxButton, &FRestoreButton, &FCloseButton, &FCustomButton})
    FreeAndNil(*b);
  FreeAndNil(FCanvas);
}

TCaptionButton* TBaseForm::Buttons(int I) const {
  // Hit-test order: system menu, minimize, maximize, restore, close, custom.
  TCaptionButton* list[] = {FSysMenuIcon, FMinButton, FMaxButton, FRestoreButton, FCloseButton, FCustomButton};
  return list[I];
}

namespace {
// Loaded once and kept: loading and freeing it for every form made each one pay for the load.
HMODULE DwmLibrary() {
  static const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  return dwm;
}
}  // namespace

void TBaseForm::Loaded() {
  if (!ComponentState().Contains(csDesigning)) {
    BOOL composition = FALSE;
    if (HMODULE dwm = DwmLibrary()) {
      using Fn = HRESULT(WINAPI*)(BOOL*);
      if (auto f = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled"))))
        if (FAILED(f(&composition))) composition = FALSE;
    }
    if (composition && FBorderStyle != bsNone) FShowAnimate = false;
  }
  UpdateFrameMetrics();
  inherited::Loaded();
}

void TBaseForm::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (!ComponentState().Contains(csDesigning) && FTaskIcon) {
    Params.WndParent = GetDesktopWindow();
    Params.ExStyle |= WS_EX_APPWINDOW;
  }
}

void TBaseForm::SettleFrame() {
  if (!IsSkinned()) return;
  UpdateFrameMetrics();
  FrameChanged();
}

void TBaseForm::CreateWnd() {
  inherited::CreateWnd();
  StoreSize();
  if (!ComponentState().Contains(csDesigning)) {
    if (FTaskIcon && Application) {
      HWND app = Application->Handle();
      LONG ex = GetWindowLongW(app, GWL_EXSTYLE);
      if (!(ex & WS_EX_TOOLWINDOW))
        SetWindowLongW(app, GWL_EXSTYLE, (ex & ~(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW)) | WS_EX_TOOLWINDOW);
      if (!Application->MainForm() || Application->MainForm() == this)
        SetWindowLongPtrW(app, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(FHandle));
    }
    if (FAutoDock) FDockTimer = SetTimer(FHandle, kDockTimerId, 500, nullptr);
    if (HMODULE dwm = DwmLibrary()) {
      using Fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
      if (auto f = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")))) {
        DWORD policy = 1;  // DWMNCRP_DISABLED
        f(FHandle, 2, &policy, sizeof policy);
      }
    }
  }
  LayoutCaptionButtons();
}

void TBaseForm::DestroyWindowHandle() {
  if (FTaskIcon && Application && Application->HandleAllocated()) {
    HWND app = Application->Handle();
    if (reinterpret_cast<HWND>(GetWindowLongPtrW(app, GWLP_HWNDPARENT)) == FHandle)
      SetWindowLongPtrW(app, GWLP_HWNDPARENT, 0);
  }
  if (FDockTimer) {
    KillTimer(FHandle, kDockTimerId);
    FDockTimer = 0;
  }
  inherited::DestroyWindowHandle();
}

void TBaseForm::SetTaskIcon(bool Value) {
  if (FTaskIcon == Value) return;
  FTaskIcon = Value;
  if (!HandleAllocated() || ComponentState().Contains(csDesigning)) return;
  HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(FHandle, GWLP_HWNDPARENT));
  HWND app = Application ? Application->Handle() : nullptr;
  LONG ex = GetWindowLongW(FHandle, GWL_EXSTYLE);
  if (Value) {
    SetWindowLongW(FHandle, GWL_EXSTYLE, ex | WS_EX_APPWINDOW);
    if (owner == app) SetWindowLongPtrW(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
  } else {
    SetWindowLongW(FHandle, GWL_EXSTYLE, ex & ~WS_EX_APPWINDOW);
    if (owner == GetDesktopWindow() || !owner) SetWindowLongPtrW(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(app));
  }
  if (!IsWindowVisible(FHandle)) return;
  static const CLSID clsid = {0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
  static const IID iid = {0x56FDF342, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
  ITaskbarList* list = nullptr;
  if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid,
                                 reinterpret_cast<void**>(&list))) && list) {
    if (SUCCEEDED(list->HrInit())) {
      if (Value) list->AddTab(FHandle);
      else list->DeleteTab(FHandle);
    }
    list->Release();
  }
}

bool TBaseForm::IsSkinned() {
  return HandleAllocated() && !IsIconic(FHandle) && FSkinEnabled && FSkinActive;
}

void TBaseForm::UpdateFrameMetrics() {
  static const int ids[7] = {SM_CYSMCAPTION, SM_CYCAPTION, SM_CYMENU, SM_CXDLGFRAME, SM_CYDLGFRAME, SM_CXFRAME, SM_CYFRAME};
  for (int i = 0; i < 7; ++i) FSysMetrics[i] = GetSystemMetrics(ids[i]);
  TFormBorderStyle style = FBorderStyle;
  bool tool;
  if (HandleAllocated()) {
    tool = (GetWindowLongW(FHandle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    if (tool) {
      if (style == bsSingle || style == bsDialog) style = bsToolWindow;
      else if (style == bsSizeable) style = bsSizeToolWin;
    } else {
      if (style == bsToolWindow) style = bsDialog;
      else if (style == bsSizeToolWin) style = bsSizeable;
    }
  } else {
    tool = style == bsToolWindow || style == bsSizeToolWin;
  }
  TNCMetrics* f = FFrameMetrics;
  f->BeginUpdate();
  if (style == bsNone) {
    FSysMetrics[smCYCAPTION] = 0;
    f->SetLeft(0);
    f->SetTop(0);
    f->SetRight(0);
    f->SetBottom(0);
  } else {
    f->SetCaptionHeight(tool ? FSysMetrics[smCYSMCAPTION] : FSysMetrics[smCYCAPTION]);
    bool sizeable = IsSizeableStyle(style);
    int cx = sizeable ? FSysMetrics[smCXFRAME] : FSysMetrics[smCXDLGFRAME];
    int cy = sizeable ? FSysMetrics[smCYFRAME] : FSysMetrics[smCYDLGFRAME];
    f->SetLeft(cx);
    f->SetRight(cx);
    f->SetTop(cy);
    f->SetBottom(cy);
  }
  f->EndUpdate();
}

void TBaseForm::AdjustNCSize(TMessage& Message) {
  if (!IsSkinned() || FBorderStyle == bsNone) return;
  if (Message.WParam == 0) {
    Message.Result = 0;
    return;
  }
  auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
  TNCMetrics* n = FNCMetrics;
  RECT& r = p->rgrc[0];
  // The system frame is what the default handling took from the window rectangle; the
  // metrics from the system (FrameMetrics) do not match it on every system (Wine's caption
  // is taller than SM_CYCAPTION), so the edges are set from the window rectangle itself.
  const RECT& win = FProposedWindowRect;
  r.left = win.left + n->Left();
  r.top = win.top + n->Top() + n->CaptionHeight();
  r.right = win.right - n->Right();
  r.bottom = win.bottom - n->Bottom();
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  p->rgrc[1] = r;
  Message.Result = WVR_VALIDRECTS;
}

void TBaseForm::WMNCCalcSize(TMessage& Message) {
  if (Message.WParam) FProposedWindowRect = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0];
  RW_INHERITED(Message);
  AdjustNCSize(Message);
}

TRect TBaseForm::ClientRectInWindow() {
  TRect r{0, 0, 0, 0};
  if (!HandleAllocated()) return r;
  RECT wr, cr;
  GetWindowRect(FHandle, &wr);
  ::GetClientRect(FHandle, &cr);
  POINT o{0, 0};
  ::ClientToScreen(FHandle, &o);
  r.left = o.x - wr.left;
  r.top = o.y - wr.top;
  r.right = r.left + cr.right;
  r.bottom = r.top + cr.bottom;
  return r;
}

TRect TBaseForm::FrameClientRect() {
  TNCMetrics* f = FFrameMetrics;
  return TRect{f->Left(), f->Top() + f->CaptionHeight(), Width() - f->Right(), Height() - f->Bottom()};
}

bool TBaseForm::NCSmallerThanFrame() {
  TNCMetrics* n = FNCMetrics;
  TNCMetrics* f = FFrameMetrics;
  return n->Left() < f->Left() || n->Right() < f->Right() || n->Bottom() < f->Bottom() ||
         n->Top() + n->CaptionHeight() < f->Top() + f->CaptionHeight();
}

TPoint TBaseForm::ScreenToWindow(const TPoint& P) {
  RECT wr;
  if (!HandleAllocated() || !GetWindowRect(FHandle, &wr)) return P;
  return TPoint{P.x - wr.left, P.y - wr.top};
}

TPoint TBaseForm::WindowToScreen(const TPoint& P) {
  RECT wr;
  if (!HandleAllocated() || !GetWindowRect(FHandle, &wr)) return P;
  return TPoint{P.x + wr.left, P.y + wr.top};
}

TPoint TBaseForm::WindowToClient(const TPoint& P) { return ScreenToClient(WindowToScreen(P)); }

// ---- painting ----------------------------------------------------------------------------
void TBaseForm::ClipClientArea(HDC, bool) {}
void TBaseForm::DrawOverlay(HDC, bool) {}
void TBaseForm::DrawNonClient() {}

void TBaseForm::PaintNonClient(HDC DC, const TRect& Rect, bool ExcludeClient, bool Buffered) {
  FCanvas->FreeHandle();
  FCanvas->Lock();
  HDC oldHandle = FCanvas->HandleAllocated() ? FCanvas->Handle() : nullptr;
  int saved = SaveDC(DC);
  if (!Buffered) {
    auto done = ScopeExit([&] {
      RestoreDC(DC, saved);
      FCanvas->SetHandle(oldHandle);
      FCanvas->Unlock();
    });
    FCanvas->SetHandle(DC);
    DrawNonClient();
    return;
  }
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  HDC screen = GetDC(nullptr);
  TMemoryDC buffer(DC, CreateCompatibleBitmap(screen, std::max(w, 1), std::max(h, 1)), boOwned);
  ReleaseDC(nullptr, screen);
  HDC bufDC = buffer.DC();
  const bool wasNew = FIntoNewBitmap;
  auto done = ScopeExit([&] {
    FIntoNewBitmap = wasNew;
    FFrameOnly = false;
    RestoreDC(DC, saved);
    FCanvas->SetHandle(oldHandle);
    FCanvas->Unlock();
  });
  // The same exclusion clips the target and the buffer: the copy never writes over the
  // excluded client area, and only what the target shows is copied.
  ClipClientArea(DC, ExcludeClient);
  SetWindowOrgEx(bufDC, Rect.left, Rect.top, nullptr);
  ClipClientArea(bufDC, ExcludeClient);
  FCanvas->SetHandle(bufDC);
  FIntoNewBitmap = true;
  FFrameOnly = ExcludeClient;
  DrawNonClient();
  FFrameOnly = false;
  DrawOverlay(bufDC, ExcludeClient);
  FCanvas->SetHandle(nullptr);
  SelectClipRgn(bufDC, nullptr);
  SetWindowOrgEx(bufDC, 0, 0, nullptr);
  RECT box;
  if (GetClipBox(DC, &box) == NULLREGION || !IntersectRect(&box, &box, &Rect)) return;
  BitBlt(DC, box.left, box.top, box.right - box.left, box.bottom - box.top, bufDC, box.left - Rect.left,
         box.top - Rect.top, SRCCOPY);
}

void TBaseForm::PaintFrame(HRGN Region, bool ExcludeClient, bool Buffered) {
  if (!IsSkinned()) return;
  HDC dc = (Region && Region != HRGN(1)) ? GetDCEx(FHandle, Region, DCX_WINDOW | DCX_INTERSECTRGN | DCX_CACHE)
                                          : GetWindowDC(FHandle);
  if (!dc) dc = GetWindowDC(FHandle);
  RECT wr;
  GetWindowRect(FHandle, &wr);
  FWidth = wr.right - wr.left;
  FHeight = wr.bottom - wr.top;
  if (HRGN rgn = CreateWindowRegion()) {
    ExtSelectClipRgn(dc, rgn, RGN_AND);
    DeleteObject(rgn);
  }
  PaintNonClient(dc, TRect{0, 0, FWidth, FHeight}, ExcludeClient, Buffered);
  ReleaseDC(FHandle, dc);
}

void TBaseForm::RepaintFrame() {
  if (!IsSkinned()) return;
  HDC dc = GetWindowDC(FHandle);
  PaintNonClient(dc, TRect{0, 0, Width(), Height()}, true, true);
  ReleaseDC(FHandle, dc);
}

void TBaseForm::PaintWindow(HDC DC) {
  FCanvas->FreeHandle();
  FCanvas->Lock();
  FCanvas->SetHandle(DC);
  auto done = ScopeExit([&] {
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
  });
  Paint();
}

void TBaseForm::Paint() {}

void TBaseForm::WMPaint(TMessage& Message) {
  // The form paints itself (the skin reaches into its client area).
  FControlState << csCustomPaint;
  auto done = ScopeExit([&] { FControlState >> csCustomPaint; });
  RW_INHERITED(Message);
}

void TBaseForm::WMNCPaint(TMessage& Message) {
  if (IsSkinned() && Showing()) {
    PaintFrame(reinterpret_cast<HRGN>(Message.WParam), true, true);
    Message.Result = 0;
    return;
  }
  RW_INHERITED(Message);
}

void TBaseForm::WMNCActivate(TMessage& Message) {
  FNCActive = Message.WParam != 0;
  if (!IsSkinned()) {
    RW_INHERITED(Message);
    return;
  }
  if (FInShowingChanged) {
    RW_INHERITED(Message);
    if (!FShowAnimate) SkinEnabledChanged(false);
    return;
  }
  PaintFrame(nullptr, true, true);
  Message.Result = 1;
}

void TBaseForm::DefaultWithoutVisible(TMessage& Message) {
  LONG style = GetWindowLongW(FHandle, GWL_STYLE);
  bool visible = (style & WS_VISIBLE) != 0;
  if (visible) SetWindowLongW(FHandle, GWL_STYLE, style & ~WS_VISIBLE);
  auto back = ScopeExit([&] {
    if (visible) SetWindowLongW(FHandle, GWL_STYLE, GetWindowLongW(FHandle, GWL_STYLE) | WS_VISIBLE);
  });
  RW_INHERITED(Message);
}

void TBaseForm::WMSetText(TMessage& Message) {
  if (!IsSkinned()) {
    RW_INHERITED(Message);
    return;
  }
  DefaultWithoutVisible(Message);
  // The text shows in the caption alone: only the band above the client area is repainted
  // (the window's region and the rest of the window do not depend on it).
  if (Showing()) RepaintCaptionBand();
}

void TBaseForm::RepaintCaptionBand() {
  const TRect client = ClientRectInWindow();
  const int bottom = std::max<int>(client.top, FrameClientRect().top);
  if (bottom <= 0) return;
  const TRect band{0, 0, Width(), bottom};
  HDC dc = GetWindowDC(FHandle);
  IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);
  PaintNonClient(dc, band, true, true);
  ReleaseDC(FHandle, dc);
  // A skin whose caption reaches into the client area paints that part with the client.
  if (bottom > client.top) {
    const RECT strip{0, 0, client.right - client.left, bottom - client.top};
    RedrawWindow(FHandle, &strip, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

void TBaseForm::WMSetIcon(TMessage& Message) {
  if (!IsSkinned()) {
    RW_INHERITED(Message);
    return;
  }
  DefaultWithoutVisible(Message);
  Update();
}

void TBaseForm::WMPrint(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  bool wasBuffered = DoubleBuffered();
  SetDoubleBuffered(false);
  LONG style = GetWindowLongW(FHandle, GWL_STYLE);
  LONG ex = GetWindowLongW(FHandle, GWL_EXSTYLE);
  bool invisible = (style & WS_VISIBLE) == 0;
  if (FAlphaBlend) SetWindowLongW(FHandle, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
  if (invisible) SetWindowLongW(FHandle, GWL_STYLE, style | WS_VISIBLE);
  FControlState << csPaintCopy;
  Message.Result = 1;
  HRGN rgn = CreateWindowRegion();
  auto done = ScopeExit([&] {
    if (rgn) DeleteObject(rgn);
    SetDoubleBuffered(wasBuffered);
    FControlState >> csPaintCopy;
    if (FAlphaBlend) {
      SetWindowLongW(FHandle, GWL_EXSTYLE, ex | WS_EX_LAYERED);
      SetLayeredWindowAttributes(FHandle, COLORREF(FTransparentColorValue & 0xFFFFFF), BYTE(FAlphaBlendValue),
                                 LWA_ALPHA | (FTransparentColor ? LWA_COLORKEY : 0));
    }
    if (invisible) SetWindowLongW(FHandle, GWL_STYLE, style);
  });
  int saved = SaveDC(dc);
  if (rgn) ExtSelectClipRgn(dc, rgn, RGN_AND);
  if (Message.LParam & PRF_NONCLIENT) {
    if (IsSkinned()) {
      PaintNonClient(dc, TRect{0, 0, Width(), Height()}, true, false);
    } else {
      LPARAM l = Message.LParam;
      Message.LParam = l & ~0x31C;
      RW_INHERITED(Message);
      Message.LParam = l;
      Message.Result = 1;
    }
  }
  TRect cw = ClientRectInWindow();
  POINT org;
  OffsetWindowOrgEx(dc, -cw.left, -cw.top, &org);
  int inner = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, cw.right - cw.left, cw.bottom - cw.top);
  if (Message.LParam & PRF_ERASEBKGND) Perform(WM_ERASEBKGND, Message.WParam, Message.WParam);
  if (Message.LParam & PRF_CLIENT) PaintWindow(dc);
  RestoreDC(dc, inner);
  SetWindowOrgEx(dc, org.x, org.y, nullptr);
  RestoreDC(dc, saved);
}

void TBaseForm::RefreshFrame(bool Recalc) {
  if (!HandleAllocated()) return;
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, Recalc ? 0x237 : 0x217);
}

void TBaseForm::FrameChanged() {
  if (!HandleAllocated()) return;
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, 0x37);
}

void TBaseForm::RedrawClient() {
  if (!HandleAllocated()) return;
  RedrawWindow(FHandle, nullptr, nullptr, 0x885);
}

// ---- caption buttons ------------------------------------------------------------------------
void TBaseForm::LayoutCaptionButtons() {
  if (!HandleAllocated()) return;
  TRect whole{0, 0, Width(), Height()};
  for (TCaptionButton* b : {FSysMenuIcon, FMinButton, FRestoreButton, FMaxButton, FCloseButton, FCustomButton}) {
    TSkinItemPart* p = b->Part();
    if (!p || !p->Position) continue;
    TRect r = p->Position->CalcRect(whole);
    if (r.right < r.left) r.right += r.left;
    if (r.bottom < r.top) r.bottom += r.top;
    b->BoundsRect = r;
  }
}

void TBaseForm::UpdateCaptionButtons() {
  bool normal = IsNormalStyle(FBorderStyle);
  FSysMenuIcon->SetVisible(FSysMenuIcon->Visible() && FBorderIcons.Contains(biSystemMenu));
  FMinButton->SetVisible(FBorderIcons.Contains(biMinimize) && normal);
  FMaxButton->SetVisible(FMinButton->Visible() && normal);
  FMaxButton->SetEnabled(FMaxButton->Visible() && FBorderIcons.Contains(biMaximize));
  FRestoreButton->SetVisible(!FMaxButton->Visible() && normal);
  FCloseButton->SetVisible(FBorderIcons.Contains(biSystemMenu));
}

void TBaseForm::Resizing(TWindowState State) {
  FUserMoving = false;
  if (FSkinEnabled) {
    bool m = IsNormalStyle(FBorderStyle) && FBorderIcons.Contains(biMaximize);
    switch (State) {
      case wsNormal:
        if (m) FMaxButton->SetVisible(true);
        FRestoreButton->SetVisible(false);
        break;
      case wsMinimized:
        if (m) FRestoreButton->SetVisible(true);
        break;
      case wsMaximized:
        FMaxButton->SetVisible(false);
        if (m) FRestoreButton->SetVisible(true);
        break;
    }
  }
  if (State != wsMinimized && !ComponentState().Contains(csLoading)) {
    LayoutCaptionButtons();
    SkinEnabledChanged(true);
  }
}

void TBaseForm::MinimizeClick(TObject*) {
  ShowWindow(Handle(), SW_MINIMIZE);
  FWindowState = wsMinimized;
  Resizing(FWindowState);
}

void TBaseForm::MaximizeClick(TObject*) {
  if (IsZoomed(Handle())) {
    ShowWindow(FHandle, SW_RESTORE);
    FWindowState = wsNormal;
  } else {
    ShowWindow(FHandle, SW_SHOWMAXIMIZED);
    FWindowState = wsMaximized;
  }
  Resizing(FWindowState);
}

void TBaseForm::RestoreClick(TObject*) {
  ShowWindow(Handle(), SW_RESTORE);
  FWindowState = wsNormal;
  Resizing(FWindowState);
}

void TBaseForm::CloseClick(TObject*) { Close(); }

// ---- size keeping ---------------------------------------------------------------------------
void TBaseForm::StoreSize() {
  TComponentState cs = ComponentState();
  if (cs.Contains(csLoading) && !cs.Contains(csDesigning)) return;
  if (HandleAllocated()) {
    RECT cr;
    ::GetClientRect(FHandle, &cr);
    FKeptClientSize = SIZE{cr.right, cr.bottom};
    FKeptClientValid = true;
  }
  FKeptWindowSize = SIZE{Width(), Height()};
}

void TBaseForm::KeepSize(int Reason) {
  if (Reason < 0 || Reason > 3) return;
  if (HandleAllocated() && IsZoomed(FHandle)) return;
  if (FKeepingSize == kstWindow) {
    SetBounds(Left(), Top(), FKeptWindowSize.cx, FKeptWindowSize.cy);
  } else if (FKeptClientValid && HandleAllocated()) {
    RECT cr;
    ::GetClientRect(FHandle, &cr);
    SetBounds(Left(), Top(), Width() + FKeptClientSize.cx - cr.right, Height() + FKeptClientSize.cy - cr.bottom);
  }
  StoreSize();
}

void TBaseForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  bool sized = IsSkinned() && (AWidth != Width() || AHeight != Height()) && !ComponentState().Contains(csLoading);
  if (sized) StoreSize();
  if (FFormState.Contains(fsShowing) && FFormState.Contains(fsModal))
    PullInto(MonitorRectOf(HandleAllocated() ? FHandle : nullptr, true), ALeft, ATop, AWidth, AHeight);
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (sized) {
    LayoutCaptionButtons();
    SkinEnabledChanged(!TMovesUnpainted::Covers(this));
  }
}

void TBaseForm::WMStyleChanging(TMessage& Message) {
  if (Message.WParam == WPARAM(GWL_STYLE)) {
    auto* s = reinterpret_cast<STYLESTRUCT*>(Message.LParam);
    if ((DWORD(s->styleOld) ^ DWORD(s->styleNew)) > 0x10000000u) StoreSize();
  }
  RW_INHERITED(Message);
}

void TBaseForm::WMStyleChanged(TMessage& Message) {
  bool big = false;
  if (Message.WParam == WPARAM(GWL_STYLE)) {
    auto* s = reinterpret_cast<STYLESTRUCT*>(Message.LParam);
    big = (DWORD(s->styleOld) ^ DWORD(s->styleNew)) > 0x10000000u;
  }
  RW_INHERITED(Message);
  UpdateFrameMetrics();
  if (big && IsSkinned()) KeepSize(3);
}

void TBaseForm::WMSettingChange(TMessage& Message) {
  RW_INHERITED(Message);
  UpdateFrameMetrics();
  if (IsSkinned()) {
    KeepSize(3);
    RepaintFrame();
  }
}

// ---- skin switches ----------------------------------------------------------------------------
void TBaseForm::SetSkinEnabled(bool Value) {
  if (FSkinEnabled == Value) return;
  FSkinEnabled = Value;
  if (!HandleAllocated() || !FSkinActive || ComponentState().Contains(csLoading)) return;
  StoreSize();
  FrameChanged();
  KeepSize(Value ? 0 : 2);
  SkinEnabledChanged(true);
  RedrawClient();
}

void TBaseForm::SetSkinActive(bool Value) {
  if (FSkinActive == Value) return;
  FSkinActive = Value;
  TComponentState cs = ComponentState();
  if (!HandleAllocated() || !FSkinEnabled || (cs.Contains(csLoading) && !cs.Contains(csDesigning))) return;
  if (Value) StoreSize();
  FrameChanged();
  if (Application) Application->ProcessMessages();
  KeepSize(Value ? 0 : 2);
}

void TBaseForm::RefreshSkin() {
  if (FSkinEnabled && FSkinActive) {
    UpdateCaptionButtons();
    FCustomButton->ResolveSkin();
  }
}

HRGN TBaseForm::CreateWindowRegion() { return nullptr; }
void TBaseForm::SkinEnabledChanged(bool) {}

void TBaseForm::CMShowingChanged(TMessage& Message) {
  FInShowingChanged = true;
  auto done = ScopeExit([&] { FInShowingChanged = false; });
  RW_INHERITED(Message);
  if (Showing()) LayoutCaptionButtons();
}

void TBaseForm::CMHintShow(TMessage& Message) {
  auto& m = reinterpret_cast<TCMHintShow&>(Message);
  if (m.HintInfo && m.HintInfo->HintControl == this) {
    for (TCaptionButton* b : {FCustomButton, FMinButton, FMaxButton, FRestoreButton, FCloseButton}) {
      if (b->ShowHint(*m.HintInfo)) {
        m.HintInfo->HintWindowClass = TQzHintWindow::StaticClass();
        Message.Result = 0;
        return;
      }
    }
  }
  RW_INHERITED(Message);
}

// ---- hit testing and the non-client mouse ---------------------------------------------------------
void TBaseForm::WMNCHitTest(TMessage& Message) {
  RW_INHERITED(Message);
  if (!IsSkinned()) return;
  TPoint screen{XOfLParam(Message.LParam), YOfLParam(Message.LParam)};
  TPoint p = ScreenToWindow(screen);
  TNCMetrics* n = FNCMetrics;
  if (p.y >= n->Top() && p.y < n->CaptionHeight()) Message.Result = HTCAPTION;
  if (TControl* c = ControlAtPos(ScreenToClient(screen), false, false))
    if (c->Enabled() && !c->ControlStyle().Contains(csNoStdEvents)) Message.Result = HTCLIENT;
  switch (Message.Result) {
    case HTSYSMENU:
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE:
    case HTHELP:
      Message.Result = HTCAPTION;
  }
  for (int i = 0; i < 6; ++i) {
    if (i == 0 && !IsNormalStyle(FBorderStyle)) continue;
    if (Buttons(i)->NCHitTest(Message)) return;
  }
  if (!IsSizeableStyle(FBorderStyle) || IsZoomed(FHandle)) return;
  int w = Width(), h = Height();
  // Each border is exactly its metric wide on every side (no pixel between border and client).
  bool l = p.x < n->Left(), t = p.y < n->Top(), r = p.x >= w - n->Right(), btm = p.y >= h - n->Bottom();
  if (l && t) Message.Result = HTTOPLEFT;
  else if (r && t) Message.Result = HTTOPRIGHT;
  else if (r && btm) Message.Result = HTBOTTOMRIGHT;
  else if (l && btm) Message.Result = HTBOTTOMLEFT;
  else if (l) Message.Result = HTLEFT;
  else if (t) Message.Result = HTTOP;
  else if (r) Message.Result = HTRIGHT;
  else if (btm) Message.Result = HTBOTTOM;
}

void TBaseForm::StartCaptionDrag() {
  ReleaseCapture();
  SendMessageW(FHandle, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void TBaseForm::SetRedraw(bool Value) {
  // Under Wine WM_SETREDRAW(FALSE) clears WS_VISIBLE and the sizing loop then never starts.
  if (RunningOnWine() || !HandleAllocated()) return;
  if (FRedrawSuspended == !Value) return;
  FRedrawSuspended = !Value;
  SendMessageW(FHandle, WM_SETREDRAW, Value, 0);
}

void TBaseForm::WMNCLButtonDown(TMessage& Message) {
  if (!IsSkinned()) {
    RW_INHERITED(Message);
    return;
  }
  FSysMenuIcon->NCButtonDown(Message);
  for (int i = 1; i < 6; ++i)
    if (Buttons(i)->NCButtonDown(Message)) return;
  switch (Message.WParam) {
    case HTCAPTION:
      BringWindowToTop(FHandle);
      if (!IsZoomed(FHandle)) StartCaptionDrag();
      Message.Result = 0;
      return;
    case HTSYSMENU: {
      if (FSysMenuClicked) return;
      FSysMenuClicked = true;
      FSysMenuClickTick = GetTickCount();
      TPoint p = WindowToScreen(TPoint{12, 26});
      ShowSystemMenu(FHandle, p.x, p.y);
      Message.Result = 0;
      return;
    }
    case HTMENU:
      RW_INHERITED(Message);
      RepaintFrame();
      return;
    default:
      if (Message.WParam == HTSIZE || (Message.WParam >= HTLEFT && Message.WParam <= HTBOTTOMRIGHT)) SetRedraw(false);
      RW_INHERITED(Message);
  }
}

void TBaseForm::WMEnterSizeMove(TMessage& Message) {
  if (IsSkinned()) SetRedraw(true);
  RW_INHERITED(Message);
}

void TBaseForm::WMNCLButtonUp(TMessage& Message) {
  if (!IsSkinned()) {
    RW_INHERITED(Message);
    return;
  }
  WPARAM hit = Message.WParam;
  if (hit == HTSIZE || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) SetRedraw(true);
  if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == HTHELP) Message.WParam = HTOBJECT;
  if (IsNormalStyle(FBorderStyle)) FSysMenuIcon->NCButtonUp(Message);
  for (int i = 1; i < 6; ++i)
    if (Buttons(i)->NCButtonUp(Message)) return;
  RW_INHERITED(Message);
  ReleaseCapture();
}

void TBaseForm::WMNCLButtonDblClk(TMessage& Message) {
  if (Message.WParam != HTCAPTION) {
    RW_INHERITED(Message);
    return;
  }
  if (IsZoomed(Handle()) || IsIconic(FHandle)) {
    ShowWindow(FHandle, SW_RESTORE);
    FWindowState = wsNormal;
    Resizing(FWindowState);
  } else if (FMaxButton->Visible() && FMaxButton->Enabled()) {
    ShowWindow(FHandle, SW_SHOWMAXIMIZED);
    FWindowState = wsMaximized;
    Resizing(FWindowState);
  }
  Message.Result = 0;
}

void TBaseForm::WMUninitMenuPopup(TMessage& Message) {
  RW_INHERITED(Message);
  if (!FSysMenuClicked) return;
  FSysMenuClicked = false;
  POINT p;
  GetCursorPos(&p);
  if (GetTickCount() - FSysMenuClickTick <= GetDoubleClickTime() && FSysMenuIcon->HitTest(p))
    SendMessageW(FHandle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void TBaseForm::WMNCMouseMove(TMessage& Message) {
  RW_INHERITED(Message);
  if (IsSkinned()) {
    bool hit = false;
    for (int i = 0; i < 6; ++i) hit |= Buttons(i)->NCMouseMove(Message);
    if (hit) {
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_NONCLIENT, FHandle, HOVER_DEFAULT};
      TrackMouseEvent(&t);
    }
  }
  FMouseInside = true;
  if (FCollapsed) SlideDock(false);
}

void TBaseForm::WMNCMouseLeave(TMessage& Message) {
  RW_INHERITED(Message);
  for (int i = 0; i < 6; ++i) Buttons(i)->NCMouseLeave();
}

void TBaseForm::WMSetCursor(TMessage& Message) {
  if (IsSkinned()) {
    LPCWSTR cur = nullptr;
    switch (LOWORD(Message.LParam)) {
      case HTLEFT:
      case HTRIGHT: cur = IDC_SIZEWE; break;
      case HTTOP:
      case HTBOTTOM: cur = IDC_SIZENS; break;
      case HTTOPLEFT:
      case HTBOTTOMRIGHT: cur = IDC_SIZENWSE; break;
      case HTTOPRIGHT:
      case HTBOTTOMLEFT: cur = IDC_SIZENESW; break;
    }
    if (cur) {
      ::SetCursor(LoadCursorW(nullptr, cur));
      Message.Result = 1;
      return;
    }
  }
  RW_INHERITED(Message);
}

// ---- system menu and commands -------------------------------------------------------------
void TBaseForm::ShowSystemMenu(HWND OwnerWindow, int X, int Y) {
  FSystemMenu = GetSystemMenu(Handle(), FALSE);
  if (IsMenu(FSystemMenu)) TrackPopupMenuEx(FSystemMenu, TPM_RIGHTBUTTON, X, Y, OwnerWindow, nullptr);
}

void TBaseForm::WMContextMenu(TMessage& Message) {
  TPoint p{XOfLParam(Message.LParam), YOfLParam(Message.LParam)};
  if (Message.Msg == kTaskbarSysMenu) {
    if (IsSkinned() && Enabled()) {
      SetForegroundWindow(FHandle);
      ShowSystemMenu(FHandle, p.x, p.y);
      Message.Result = 0;
    } else {
      RW_INHERITED(Message);
    }
    return;
  }
  if (IsSkinned()) {
    LRESULT hit = Perform(WM_NCHITTEST, 0, Message.LParam);
    if (hit == HTCAPTION || hit == HTSYSMENU) {
      ShowSystemMenu(reinterpret_cast<HWND>(Message.WParam), p.x, p.y);
      return;
    }
  }
  RW_INHERITED(Message);
}

void TBaseForm::WMCommand(TMessage& Message) {
  RW_INHERITED(Message);
  if (IsSkinned() && LOWORD(Message.WParam) > 0xEFFF) PostMessageW(FHandle, WM_SYSCOMMAND, LOWORD(Message.WParam), 0);
}

void TBaseForm::WMSysCommand(TMessage& Message) {
  if (ComponentState().Contains(csDesigning)) {
    RW_INHERITED(Message);
    return;
  }
  switch (Message.WParam & 0xFFF0) {
    case SC_MINIMIZE: FMinButton->Click(); Message.Result = 0; return;
    case SC_MAXIMIZE: FMaxButton->Click(); Message.Result = 0; return;
    case SC_RESTORE: FRestoreButton->Click(); Message.Result = 0; return;
    case SC_CLOSE: FCloseButton->Click(); return;
    case SC_KEYMENU:
      // Alt+Space opens the system menu; menu keys otherwise go through the form's own keys.
      if (LOWORD(Message.LParam) == L' ') {
        TPoint p = WindowToScreen(TPoint{12, 26});
        ShowSystemMenu(Handle(), p.x, p.y);
      }
      Message.Result = 0;
      return;
    default: RW_INHERITED(Message);
  }
}

void TBaseForm::WMInitMenuPopup(TMessage& Message) {
  HMENU menu = reinterpret_cast<HMENU>(Message.WParam);
  if (!(FSkinEnabled && FSkinActive && HandleAllocated() && (HIWORD(Message.LParam) || menu == FSystemMenu))) {
    RW_INHERITED(Message);
    return;
  }
  LONG style = GetWindowLongW(FHandle, GWL_STYLE);
  bool hide = IsSkinned() && (style & WS_VISIBLE);
  if (hide) SetWindowLongW(FHandle, GWL_STYLE, style & ~WS_VISIBLE);
  auto back = ScopeExit([&] {
    if (hide) SetWindowLongW(FHandle, GWL_STYLE, GetWindowLongW(FHandle, GWL_STYLE) | WS_VISIBLE);
  });
  TWindowState st = IsIconic(FHandle) ? wsMinimized : IsZoomed(FHandle) ? wsMaximized : wsNormal;
  FWindowState = st;
  auto en = [&](UINT cmd, bool on) { EnableMenuItem(menu, cmd, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  en(SC_MINIMIZE, st != wsMinimized && FMinButton->Visible() && FMinButton->Enabled());
  en(SC_SIZE, st == wsNormal && IsSizeableStyle(FBorderStyle));
  en(SC_MOVE, st == wsNormal);
  en(SC_RESTORE, st != wsNormal && FRestoreButton->Enabled());
  en(SC_MAXIMIZE, st != wsMaximized && FMaxButton->Visible() && FMaxButton->Enabled());
  SetMenuDefaultItem(menu, st == wsNormal ? SC_MAXIMIZE : SC_RESTORE, FALSE);
  RW_INHERITED(Message);
}

void TBaseForm::WMGetMinMaxInfo(TMessage& Message) {
  RW_INHERITED(Message);
  if (!IsSkinned()) return;
  auto* mm = reinterpret_cast<MINMAXINFO*>(Message.LParam);
  TNCMetrics* f = FFrameMetrics;
  // Position and size are relative to the monitor, so a monitor away from (0, 0) works too.
  TRect work = MonitorRectOf(FHandle, true);
  TRect mon = MonitorRectOf(FHandle, false);
  mm->ptMaxPosition = POINT{work.left - mon.left - f->Left(), work.top - mon.top - f->Top()};
  mm->ptMaxSize = POINT{work.right - work.left + f->Left() + f->Right(), work.bottom - work.top + f->Top() + f->Bottom()};
  Message.Result = 0;
}

void TBaseForm::WMEnable(TMessage& Message) {
  RW_INHERITED(Message);
  if (!ComponentState().Contains(csDesigning)) FEnabled = Message.WParam != 0;
}

// ---- showing and animation ------------------------------------------------------------------
void TBaseForm::AnimateForm(DWORD Kind, int Time, DWORD Direction, DWORD Effect) {
  // Wine's AnimateWindow is a stub that only shows or hides the window (and, from inside
  // WM_SHOWWINDOW, hides a window being restored); there the form just shows and hides.
  if (!HandleAllocated() || FAnimating || RunningOnWine()) return;
  bool wasBuffered = DoubleBuffered();
  bool wasAnimating = FAnimating;
  auto done = ScopeExit([&] { SetDoubleBuffered(wasBuffered); });
  SetDoubleBuffered(false);
  FAnimating = true;
  AnimateWindow(FHandle, DWORD(Time), Kind | Effect | Direction);
  FAnimating = wasAnimating;
  SendMessageW(FHandle, kAnimatedMsg, Showing(), 0);
}

void TBaseForm::WMShowWindow(TMessage& Message) {
  bool designing = ComponentState().Contains(csDesigning);
  if (!designing) {
    if (Message.WParam && FWindowState == wsNormal && FFormState.Contains(fsModal)) MakeFullyVisible();
    // AnimateWindow shows the window through ShowWindow, which comes back here: one at a time.
    if (!FAlphaBlend && FShowAnimate && !FAnimating && FWindowState != wsMaximized && Message.LParam == 0) {
      if (Message.WParam) {
        FNCActive = true;
        Resizing(FWindowState);
        AnimateForm(AW_ACTIVATE, FAnimateTime, AW_CENTER, AW_BLEND);
      } else {
        AnimateForm(AW_HIDE, FAnimateTime, AW_CENTER, AW_BLEND);
      }
    }
  }
  RW_INHERITED(Message);
  if (!designing && Message.WParam) {
    LayoutCaptionButtons();
    if (FAutoDock) ApplyDockSnap();
  }
}

// ---- docking --------------------------------------------------------------------------------
void TBaseForm::SetAutoDock(bool Value) {
  FAutoDock = Value;
  if (!HandleAllocated()) return;
  if (Value && !FDockTimer) FDockTimer = SetTimer(FHandle, kDockTimerId, 500, nullptr);
  else if (!Value && FDockTimer) {
    KillTimer(FHandle, kDockTimerId);
    FDockTimer = 0;
  }
}

void TBaseForm::SnapToScreenEdges(int& X, int& Y) {
  TRect b = MonitorRectOf(HandleAllocated() ? FHandle : nullptr, false);
  APPBARDATA abd{};
  abd.cbSize = sizeof abd;
  UINT edge = UINT(-1);
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &abd)) edge = abd.uEdge;
  int w = Width(), h = Height();
  // The monitor's own edges, so that a monitor away from (0, 0) snaps too.
  if (edge != ABE_LEFT && std::abs(X - b.left) < FSnapBuffer) {
    X = b.left;
    FDockPos = dpLeft;
  }
  if (edge != ABE_TOP && std::abs(Y - b.top) < FSnapBuffer) {
    Y = b.top;
    FDockPos = dpTop;
  }
  if (edge != ABE_RIGHT && std::abs(X + w - b.right) < FSnapBuffer) {
    X = b.right - w;
    FDockPos = dpRight;
  }
  if (edge != ABE_BOTTOM && std::abs(Y + h - b.bottom) < FSnapBuffer) {
    Y = b.bottom - h;
    FDockPos = dpBottom;
  }
}

void TBaseForm::ApplyDockSnap() {
  int x = Left(), y = Top();
  SnapToScreenEdges(x, y);
  SetBounds(x, y, Width(), Height());
}

void TBaseForm::WMMoving(TMessage& Message) {
  FUserMoving = true;
  FDockPos = dpNone;
  RW_INHERITED(Message);
}

void TBaseForm::WMSizing(TMessage& Message) {
  FUserMoving = true;
  StoreSize();
  RW_INHERITED(Message);
}

void TBaseForm::WMWindowPosChanging(TMessage& Message) {
  if (FAutoDock && !FCollapsed && !FAnimating) {
    auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
    if (!(wp->flags & SWP_NOMOVE) && !(wp->x == 0 && wp->y == 0) &&
        ((wp->flags & SWP_NOSIZE) || (wp->cx == Width() && wp->cy == Height()))) {
      SnapToScreenEdges(wp->x, wp->y);
      FUserMoving = false;
    }
  }
  RW_INHERITED(Message);
}

void TBaseForm::WMTimer(TMessage& Message) {
  if (Message.WParam != kDockTimerId) {
    RW_INHERITED(Message);
    return;
  }
  if (!FAutoDock || FAnimating || !Visible()) return;
  POINT p;
  GetCursorPos(&p);
  RECT wr;
  GetWindowRect(FHandle, &wr);
  if (PtInRect(&wr, p)) {
    if (FCollapsed) SlideDock(false);
    FMouseInside = true;
  } else {
    if (FMouseInside) SlideDock(true);
    FMouseInside = false;
  }
}

void TBaseForm::SlideDock(bool Collapse) {
  if (FDockPos == dpNone || Collapse == FCollapsed || FUserMoving || FWindowState != wsNormal || FAnimating) return;
  FAnimating = true;
  auto done = ScopeExit([&] { FAnimating = false; });
  if (OnBeforeDock) OnBeforeDock(this);
  bool showing = Showing();
  if (!showing) {
    if (Collapse) ShowWindow(Handle(), SW_SHOWNA);
    else SetWindowLongW(Handle(), GWL_STYLE, GetWindowLongW(FHandle, GWL_STYLE) & ~WS_VISIBLE);
  }
  TRect b = MonitorRectOf(FHandle, false);
  DWORD dir = 0;
  switch (FDockPos) {
    case dpTop: dir = Collapse ? AW_VER_NEGATIVE : AW_VER_POSITIVE; if (!Collapse) SetTop(b.top); break;
    case dpLeft: dir = Collapse ? AW_HOR_NEGATIVE : AW_HOR_POSITIVE; if (!Collapse) SetLeft(b.left); break;
    case dpRight: dir = Collapse ? AW_HOR_POSITIVE : AW_HOR_NEGATIVE; if (!Collapse) SetLeft(b.right - Width()); break;
    case dpBottom: dir = Collapse ? AW_VER_POSITIVE : AW_VER_NEGATIVE; if (!Collapse) SetTop(b.bottom - Height()); break;
    default: break;
  }
  FAnimating = false;
  AnimateForm(Collapse ? AW_HIDE : 0, FDockAnimateTime, dir, AW_SLIDE);
  FAnimating = true;
  if (ComponentState().Contains(csDestroying)) return;
  switch (FDockPos) {
    case dpTop: SetTop(Collapse ? b.top + 2 - Height() : b.top); break;
    case dpLeft: SetLeft(Collapse ? b.left + 2 - Width() : b.left); break;
    case dpRight: SetLeft(Collapse ? b.right - 2 : b.right - Width()); break;
    case dpBottom: SetTop(Collapse ? b.bottom - 2 : b.bottom - Height()); break;
    default: break;
  }
  if (!showing) {
    SetWindowLongW(FHandle, GWL_STYLE, GetWindowLongW(FHandle, GWL_STYLE) | WS_VISIBLE);
    SetVisible(true);
  }
  RefreshFrame(true);
  FCollapsed = Collapse;
  FAnimating = false;
  if (OnAfterDock) OnAfterDock(this);
}

// ---- activation and dialog centring -------------------------------------------------------------
void TBaseForm::WMActivate(TMessage& Message) {
  RW_INHERITED(Message);
  bool active = LOWORD(Message.WParam) != WA_INACTIVE;
  if (active && !FAnimating) SlideDock(false);
  HWND other = reinterpret_cast<HWND>(Message.LParam);
  if (!active && FWasActive && other && GetWindow(other, GW_OWNER) == FHandle) {
    wchar_t cls[102] = {};
    int n = GetClassNameW(other, cls, 101);
    if (n > 0 && wcsncmp(cls, L"#32770", size_t(n)) == 0 && other != FLastCenteredDialog) {
      CenterWindowOver(FHandle, other);
      FLastCenteredDialog = other;
    }
  }
  FWasActive = active;
}

void TBaseForm::CenterWindowOver(HWND OwnerWindow, HWND Window) {
  RECT o, w;
  if (!GetWindowRect(OwnerWindow, &o) || !GetWindowRect(Window, &w)) return;
  int ww = w.right - w.left, wh = w.bottom - w.top;
  int x = o.left + ((o.right - o.left) - ww) / 2;
  int y = o.top + ((o.bottom - o.top) - wh) / 2;
  PullInto(MonitorRectOf(OwnerWindow, true), x, y, ww, wh);
  SetWindowPos(Window, nullptr, x, y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
}

// ---- the modal loop -------------------------------------------------------------------------------
HWND TBaseForm::FindModalOwner() {
  if (FParent) return nullptr;
  HWND app = Application ? Application->Handle() : nullptr;
  HWND w = GetActiveWindow();
  if (!w && app) w = GetLastActivePopup(app);
  if (w && (IsIconic(w) || !IsWindowVisible(w) || !IsWindowEnabled(w))) w = nullptr;
  if (w == FHandle) w = nullptr;
  if (w && (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    HWND up = w;
    while (up && (GetWindowLongW(up, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) up = GetParent(up);
    if (up) w = up;
    else {
      TCustomForm* main = Application ? Application->MainForm() : nullptr;
      if (main && main->HandleAllocated() && !(GetWindowLongW(main->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
        w = main->Handle();
      else w = app;
    }
  }
  if (w) return w;
  if (auto* of = dynamic_cast<TCustomForm*>(Owner()))
    if (!of->Parent() && of->HandleAllocated()) return of->Handle();
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (main && main != this && main->HandleAllocated()) return main->Handle();
  return app;
}

int TBaseForm::ShowModal() {
  if (!(Application && Application->ModalPopupMode() == pmAuto && FPopupMode == pmAuto)) {
    HWND owner = nullptr;
    if (auto* wc = dynamic_cast<TWinControl*>(Owner())) {
      TCustomForm* pf = GetParentFormOf(wc);
      owner = pf && pf->HandleAllocated() ? pf->Handle() : nullptr;
    } else {
      owner = FindModalOwner();
    }
    // The window is made first, so a form shown modally for the first time gets its owner too.
    if (AutoModalOwner && owner) HandleNeeded();
    if (HandleAllocated() && AutoModalOwner && owner && owner != FHandle)
      SetWindowLongPtrW(FHandle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  }
  return inherited::ShowModal();
}

// Only the owner is disabled; the application's other windows stay usable.
TTaskWindowList TBaseForm::DisableModalWindows() {
  HWND o = GetWindow(FHandle, GW_OWNER);
  if (!o || o == Application->Handle() || !IsWindowEnabled(o)) return {};
  EnableWindow(o, FALSE);
  return {o};
}

// =======================================================================================
// TQzHintWindow
RW_REGISTER(TQzHintWindow) { b.message(CM_TEXTCHANGED, &TQzHintWindow::CMTextChanged); }

void TQzHintWindow::ActivateHint(TRect Rect, const UnicodeString& AHint) {
  FActivating = true;
  auto done = ScopeExit([&] {
    FLastActive = GetTickCount();
    FActivating = false;
  });
  SetCaption(AHint);
  Rect.bottom += 4;
  int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  // Kept on the monitor under the hint, its origin included.
  TRect d = MonitorRectOf(nullptr, false);
  HMONITOR mon = MonitorFromPoint(POINT{Rect.left, Rect.top}, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (GetMonitorInfoW(mon, &mi)) d = mi.rcMonitor;
  if (Rect.top + h > d.bottom) Rect.top = d.bottom - h;
  if (Rect.left + w > d.right) Rect.left = d.right - w;
  if (Rect.left < d.left) Rect.left = d.left;
  if (Rect.top < d.top) Rect.top = d.top;
  Rect.right = Rect.left + w;
  Rect.bottom = Rect.top + h;
  SetBounds(Rect.left, Rect.top, w, h);
  HWND wnd = Handle();
  SetWindowPos(wnd, HWND_TOPMOST, Rect.left, Rect.top, w, h, SWP_NOACTIVATE);
  DWORD now = GetTickCount();
  if (Animate && !FAnimating && now - FLastActive > 250 && AHint.size() < 100 && !IsWindowVisible(wnd)) {
    BOOL anim = FALSE, fade = FALSE;
    SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &anim, 0);
    if (anim) {
      SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
      POINT cur;
      GetCursorPos(&cur);
      DWORD effect = fade ? AW_BLEND : (cur.y > Rect.top ? AW_VER_NEGATIVE : AW_VER_POSITIVE);
      FAnimating = true;
      auto stop = ScopeExit([&] { FAnimating = false; });
      AnimateWindow(wnd, 100, effect | AW_SLIDE);
    }
  }
  SetWindowLongPtrW(wnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
  ShowWindow(wnd, SW_SHOWNOACTIVATE);
  FVisible = true;
  FShowing = true;
  Invalidate();
}

bool TQzHintWindow::IsHintMsg(MSG& Msg) {
  if (Msg.message == WM_NCMOUSEMOVE) return false;
  return inherited::IsHintMsg(Msg) || (Msg.message >= 0xA1 && Msg.message <= 0xAC);
}

void TQzHintWindow::CMTextChanged(TMessage& Message) {
  if (FActivating) return;
  RW_INHERITED(Message);
  HWND wnd = Handle();
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  RECT r{0, 0, 0, 0};
  UnicodeString text = Caption();
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  SetBounds(Left(), Top(), r.right + 6, r.bottom + 4);
}

// =======================================================================================
void InitFormBaseUnit() { HintWindowClass = TQzHintWindow::StaticClass(); }
void DoneFormBaseUnit() {
  if (HintWindowClass == TQzHintWindow::StaticClass()) HintWindowClass = THintWindow::StaticClass();
}

// The base form of every skinned window: it takes the non-client frame over from the
// system. NCMetrics is the frame the form wants, FrameMetrics the one the system would draw
// for the border style; WM_NCCALCSIZE moves the client edges by the difference. The frame is
// painted through PaintNonClient into an off-screen bitmap and copied through a mask that
// leaves the client area alone. Six caption buttons (system-menu icon, minimize, maximize,
// restore, close and one free custom button) are hit-tested and drawn here from the skin
// parts handed to them; this class paints nothing of its own (TSkinForm fills the paint
// operations). Also here: frame hit testing, docking to screen edges, the show fade, the
// system menu, a modal loop that disables only the owner window, and the skinned hint
// window. Everything runs on the GUI thread.
#pragma once

#include <windows.h>

#include <utility>

#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "forms.h"

class TBaseForm;

RW_ENUM(TKeepingSizeType, kstUndefine, kstClient, kstWindow);
RW_DECLARE_ENUM(TAutoDockPos, dpNone, dpTop, dpLeft, dpRight, dpBottom);

// Frame widths of a form, in pixels. Changes outside BeginUpdate/EndUpdate fire
// OnChanging before and OnChange after; EndUpdate fires nothing.
class TNCMetrics : public TPersistent {
  RW_CLASS(TNCMetrics, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  // The defaults again, with events.
  void Reset();

  int CaptionHeight() const { return FCaptionHeight; }
  void SetCaptionHeight(int Value) { SetValue(FCaptionHeight, Value); }
  int Top() const { return FTop; }
  void SetTop(int Value) { SetValue(FTop, Value); }
  int Left() const { return FLeft; }
  void SetLeft(int Value) { SetValue(FLeft, Value); }
  int Right() const { return FRight; }
  void SetRight(int Value) { SetValue(FRight, Value); }
  int Bottom() const { return FBottom; }
  void SetBottom(int Value) { SetValue(FBottom, Value); }

  TNotifyEvent OnChanging, OnChange;

private:
  void SetValue(int& Field, int Value);
  int FRight = 4;
  int FCaptionHeight = 24;
  int FBottom = 4;
  int FTop = 4;
  int FLeft = 4;
  int FUpdateCount = 0;
};

using TCaptionMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// One caption button. BoundsRect is in window coordinates (origin = the window rectangle's
// top-left). Its look comes from its own SkinName when set, else from the part the form's
// skin item hands over (BindPart).
class TCaptionButton : public TPersistent {
  RW_CLASS(TCaptionButton, TPersistent)
public:
  void Init(TBaseForm* AForm);
  void Assign(TPersistent* Source) override;

  void BindPart(TSkinItem* Item, int PartId);
  void ResolveSkin();
  // Message parts: true when handled.
  bool HitTest(const TPoint& ScreenPos) const;
  bool NCHitTest(TMessage& Message);
  bool NCButtonDown(TMessage& Message);
  bool NCButtonUp(TMessage& Message);
  bool NCMouseMove(TMessage& Message);
  void NCMouseLeave() { SetHot(false); }
  void Paint(TCanvas* Canvas);
  void DrawButton(TCanvas* Canvas, const TRect& R);
  // Claims a CM_HINTSHOW when the cursor lies over the button.
  bool ShowHint(THintInfo& Info);
  void Click();

  TRect BoundsRect{0, 0, 20, 20};
  TBaseForm* Form() const { return FForm; }
  bool Hot() const { return FHot; }
  void SetHot(bool Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  UnicodeString Hint() const { return FHint; }
  void SetHint(const UnicodeString& Value) { FHint = Value; }
  bool IsHintStored() const { return FHint != FDefaultHint; }
  void SetDefaultHint(const UnicodeString& Value) { FDefaultHint = FHint = Value; }
  TSkinItemPart* Part() const { return FSkin.Part ? FSkin.Part : FPart; }

  UINT SysCommand = 0;
  int HitCode = HTOBJECT;
  TNotifyEvent OnClick;
  TCaptionMouseEvent OnMouseDown, OnMouseUp;

protected:
  void Destroy() override;

private:
  void TakeOverPart(TSkinItemPart* P);
  void Changed();
  TBaseForm* FForm = nullptr;
  bool FHot = false;
  bool FDown = false;
  bool FEnabled = true;
  bool FVisible = true;
  TControlSkinPart FSkin;              // not bound to a control: the form repaints the frame
  TSkinItemPart* FPart = nullptr;      // handed over by BindPart
  UnicodeString FHint, FDefaultHint;
  HICON FIcon = nullptr;
};

class TBaseForm : public TForm {
  RW_CLASS(TBaseForm, TForm)
public:
  void Init(TComponent* AOwner) override;
  void AfterConstruction() override;

  // The frame painting driver; PaintProc is always DrawNonClient.
  void PaintNonClient(HDC DC, const TRect& Rect, bool ExcludeClient, bool Buffered);
  virtual void ClipClientArea(HDC DC, bool ExcludeClient);
  virtual void DrawOverlay(HDC DC, bool ExcludeClient);
  virtual void DrawNonClient();
  virtual void RefreshSkin();
  // A new window region for the current size (the caller owns it), or 0.
  virtual HRGN CreateWindowRegion();
  virtual void SkinEnabledChanged(bool Repaint);
  virtual void AdjustNCSize(TMessage& Message);
  virtual void LayoutCaptionButtons();
  virtual void KeepSize(int Reason);
  virtual void UpdateCaptionButtons();

  bool IsSkinned();
  void StoreSize();
  void RefreshFrame(bool Recalc);
  void FrameChanged();
  void RedrawClient();
  void PaintFrame(HRGN Region, bool ExcludeClient, bool Buffered);
  void RepaintFrame();
  // The frame and caption above the client area, as after a change of the caption's text.
  void RepaintCaptionBand();
  void UpdateFrameMetrics();
  // The client area in window coordinates.
  TRect ClientRectInWindow();
  // The client rectangle the system frame would give (window coordinates).
  TRect FrameClientRect();
  // NCMetrics narrower than the system frame on some side.
  bool NCSmallerThanFrame();
  TPoint ScreenToWindow(const TPoint& P);
  TPoint WindowToScreen(const TPoint& P);
  TPoint WindowToClient(const TPoint& P);
  TCanvas* Canvas() const { return FCanvas; }

  TNCMetrics* NCMetrics() const { return FNCMetrics; }
  void SetNCMetrics(TNCMetrics* Value) { FNCMetrics->Assign(Value); }
  TNCMetrics* FrameMetrics() const { return FFrameMetrics; }
  bool TaskIcon() const { return FTaskIcon; }
  void SetTaskIcon(bool Value);
  bool SkinActive() const { return FSkinActive; }
  void SetSkinActive(bool Value);
  bool SkinEnabled() const { return FSkinEnabled; }
  void SetSkinEnabled(bool Value);
  bool NCActive() const { return FNCActive; }
  bool ShowAnimate() const { return FShowAnimate; }
  void SetShowAnimate(bool Value) { FShowAnimate = Value; }
  int AnimateTime() const { return FAnimateTime; }
  void SetAnimateTime(int Value) { FAnimateTime = Value; }
  bool AutoModalOwner = true;
  TKeepingSizeType KeepingSize() const { return FKeepingSize; }
  void SetKeepingSize(TKeepingSizeType Value) { FKeepingSize = Value; }
  SIZE KeptClientSize() const { return FKeptClientSize; }
  SIZE KeptWindowSize() const { return FKeptWindowSize; }

  // Caption buttons (owned).
  TCaptionButton* SysMenuIcon() const { return FSysMenuIcon; }
  TCaptionButton* MinButton() const { return FMinButton; }
  TCaptionButton* MaxButton() const { return FMaxButton; }
  TCaptionButton* RestoreButton() const { return FRestoreButton; }
  TCaptionButton* CloseButton() const { return FCloseButton; }
  TCaptionButton* CustomButton() const { return FCustomButton; }
  void SetSysMenuIcon(TCaptionButton* V) { FSysMenuIcon->Assign(V); }
  void SetMinButton(TCaptionButton* V) { FMinButton->Assign(V); }
  void SetMaxButton(TCaptionButton* V) { FMaxButton->Assign(V); }
  void SetRestoreButton(TCaptionButton* V) { FRestoreButton->Assign(V); }
  void SetCloseButton(TCaptionButton* V) { FCloseButton->Assign(V); }
  void SetCustomButton(TCaptionButton* V) { FCustomButton->Assign(V); }
  void MinimizeClick(TObject* Sender);
  void MaximizeClick(TObject* Sender);
  void RestoreClick(TObject* Sender);
  void CloseClick(TObject* Sender);

  // Docking.
  bool AutoDock() const { return FAutoDock; }
  void SetAutoDock(bool Value);
  TAutoDockPos DockPos() const { return FDockPos; }
  void SetDockPos(TAutoDockPos Value) { FDockPos = Value; }
  int SnapBuffer() const { return FSnapBuffer; }
  void SetSnapBuffer(int Value) { FSnapBuffer = Value; }
  bool Collapsed() const { return FCollapsed; }
  void SnapToScreenEdges(int& X, int& Y);
  void ApplyDockSnap();
  void SlideDock(bool Collapse);
  void AnimateForm(DWORD Kind, int Time, DWORD Direction, DWORD Effect);
  TNotifyEvent OnBeforeDock, OnAfterDock;

  void ShowSystemMenu(HWND OwnerWindow, int X, int Y);
  static void CenterWindowOver(HWND OwnerWindow, HWND Window);
  HWND FindModalOwner();
  int ShowModal() override;
  TTaskWindowList DisableModalWindows() override;

protected:
  void SettleFrame() override;

public:
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

protected:
  void Destroy() override;
  void Loaded() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void PaintWindow(HDC DC) override;
  virtual void Paint();
  virtual void Resizing(TWindowState State);
  void StartCaptionDrag();
  void SetRedraw(bool Value);
  void MetricsChanged(TObject* Sender);
  void MetricsChanging(TObject* Sender);

protected:
  // The default handler with WS_VISIBLE taken out of the style, so the system draws no
  // caption of its own over the skinned one.
  void DefaultWithoutVisible(TMessage& Message);
  TCaptionButton* Buttons(int I) const;

  int FSysMetrics[7] = {};
  TNCMetrics* FNCMetrics = nullptr;
  TNCMetrics* FFrameMetrics = nullptr;
  SIZE FKeptClientSize{0, 0};
  SIZE FKeptWindowSize{0, 0};
  bool FKeptClientValid = false;
  bool FTaskIcon = false;
  bool FSkinActive = false;
  bool FSkinEnabled = true;
  bool FWasActive = false;
  bool FNCActive = false;
  bool FRedrawSuspended = false;
  bool FShowAnimate = true;
  HMENU FSystemMenu = nullptr;
  HWND FLastCenteredDialog = nullptr;
  int FAnimateTime = 200;
  bool FAutoDock = false;
  UINT_PTR FDockTimer = 0;
  TAutoDockPos FDockPos = dpNone;
  bool FCollapsed = false;
  int FDockAnimateTime = 250;
  int FSnapBuffer = 10;
  bool FMouseInside = false;
  bool FUserMoving = false;
  bool FAnimating = false;
  bool FInShowingChanged = false;
  TKeepingSizeType FKeepingSize = kstUndefine;
  bool FSysMenuClicked = false;
  DWORD FSysMenuClickTick = 0;
  RECT FProposedWindowRect{0, 0, 0, 0};  // WM_NCCALCSIZE's window rectangle
  TControlCanvas* FCanvas = nullptr;
  // While DrawNonClient draws into a new, still black bitmap (not onto a window's picture).
  bool FIntoNewBitmap = false;
  // While DrawNonClient draws the frame only (the client area is clipped away).
  bool FFrameOnly = false;
  TCaptionButton* FSysMenuIcon = nullptr;
  TCaptionButton* FMinButton = nullptr;
  TCaptionButton* FMaxButton = nullptr;
  TCaptionButton* FRestoreButton = nullptr;
  TCaptionButton* FCloseButton = nullptr;
  TCaptionButton* FCustomButton = nullptr;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint(TMessage& Message);
  void WMNCCalcSize(TMessage& Message);
  void WMNCPaint(TMessage& Message);
  void WMNCActivate(TMessage& Message);
  void WMNCHitTest(TMessage& Message);
  void WMNCMouseMove(TMessage& Message);
  void WMNCLButtonDown(TMessage& Message);
  void WMNCLButtonUp(TMessage& Message);
  void WMNCLButtonDblClk(TMessage& Message);
  void WMNCMouseLeave(TMessage& Message);
  void WMEnterSizeMove(TMessage& Message);
  void WMSysCommand(TMessage& Message);
  void WMSetCursor(TMessage& Message);
  void WMGetMinMaxInfo(TMessage& Message);
  void WMSetText(TMessage& Message);
  void WMSetIcon(TMessage& Message);
  void WMStyleChanging(TMessage& Message);
  void WMStyleChanged(TMessage& Message);
  void WMSettingChange(TMessage& Message);
  void WMPrint(TMessage& Message);
  void WMShowWindow(TMessage& Message);
  void WMMoving(TMessage& Message);
  void WMSizing(TMessage& Message);
  void WMWindowPosChanging(TMessage& Message);
  void WMTimer(TMessage& Message);
  void WMActivate(TMessage& Message);
  void WMContextMenu(TMessage& Message);
  void WMCommand(TMessage& Message);
  void WMInitMenuPopup(TMessage& Message);
  void WMUninitMenuPopup(TMessage& Message);
  void WMEnable(TMessage& Message);
  void CMShowingChanged(TMessage& Message);
  void CMHintShow(TMessage& Message);
};

// The application's hint window: kept on its monitor, fades only when hints do not follow
// each other quickly.
class TQzHintWindow : public THintWindow {
  RW_CLASS(TQzHintWindow, THintWindow)
public:
  void ActivateHint(TRect Rect, const UnicodeString& AHint) override;
  bool IsHintMsg(MSG& Msg) override;
  DWORD LastActivation() const { return FLastActive; }

private:
  DWORD FLastActive = 0;

protected:
  // Message handlers (reached through the class's message table).
  void CMTextChanged(TMessage& Message);
};

// Makes TQzHintWindow the application's hint window class.
void InitFormBaseUnit();
void DoneFormBaseUnit();
inline constexpr TUnitEntry FormBaseUnit{L"FormBase", &InitFormBaseUnit, &DoneFormBaseUnit};

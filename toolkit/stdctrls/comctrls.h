// Common controls: tab strip, tool bar and progress bar over their system window classes.
//
// Each keeps what its window holds (tabs and the selected tab, buttons, range and
// position) in its own fields too, so that RecreateWnd gives the new window the same
// state. Notifications come back as CN_NOTIFY / CN_COMMAND.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "imglist.h"
#include "stdctrls.h"

class TMainMenu;
class TMenuItem;

// ---------------------------------------------------------------------------------------
// Tab strip.
RW_DECLARE_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight);
RW_DECLARE_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons);

class TCustomTabControl;
using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;
using TDrawTabEvent = TEvent<void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;
using TTabGetImageEvent = TEvent<void(TObject* Sender, int TabIndex, int& ImageIndex)>;

// The tab texts (and objects) of a tab control; the window's tabs follow every change.
class TTabStrings : public TStrings {
  RW_CLASS(TTabStrings, TStrings)
public:
  void Clear() override;
  void Delete(int Index) override;
  void Insert(int Index, const UnicodeString& S) override;
  void SetTabControl(TCustomTabControl* Value) { FTabControl = Value; }

protected:
  UnicodeString Get(int Index) override;
  int GetCount() override { return int(FItems.size()); }
  TObject* GetObject(int Index) override;
  void Put(int Index, const UnicodeString& S) override;
  void PutObject(int Index, TObject* AObject) override;

private:
  friend class TCustomTabControl;
  struct TItem {
    UnicodeString Text;
    TObject* Object = nullptr;
  };
  void CheckIndex(int Index, int Limit);
  std::vector<TItem> FItems;
  TCustomTabControl* FTabControl = nullptr;
};

class TCustomTabControl : public TWinControl {
  RW_CLASS(TCustomTabControl, TWinControl)
public:
  void Init(TComponent* AOwner) override;

  TStrings* Tabs() const { return FTabs; }
  void SetTabs(TStrings* Value) { FTabs->Assign(Value); }
  // -1 when no tab is selected.
  int TabIndex();
  virtual void SetTabIndex(int Value);
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value);
  bool RaggedRight() const { return FRaggedRight; }
  void SetRaggedRight(bool Value);
  bool ScrollOpposite() const { return FScrollOpposite; }
  void SetScrollOpposite(bool Value);
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle Value);
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);
  // 0 = the system's size.
  int TabHeight() const { return FTabHeight; }
  void SetTabHeight(int Value);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  // The rectangle of tab Index in client coordinates (empty when it has none).
  TRect TabRect(int Index);
  // The tab at a client point, or -1.
  int IndexOfTabAt(int X, int Y);
  // The client area the tabs leave for the pages.
  TRect DisplayRect();
  void AdjustClientRect(TRect& Rect) override;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TDrawTabEvent OnDrawTab;
  TTabGetImageEvent OnGetImageIndex;

protected:
  void Destroy() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // Asked before the selected tab changes: false keeps the current tab.
  virtual bool CanChange();
  // Whether tab TabIndex may be shown (the tab strip has every tab; pages override).
  virtual bool CanShowTab(int TabIndex);
  // The selected tab changed.
  virtual void Change();
  // Owner drawing of one tab on Canvas().
  virtual void DrawTab(int TabIndex, const TRect& Rect, bool Active);
  virtual int GetImageIndex(int TabIndex);
  TCanvas* Canvas() const { return FCanvas; }
  void UpdateTabSize();

private:
  friend class TTabStrings;
  // The window's tab at Index gets the list's item.
  void WindowInsertTab(int Index);
  TTabStrings* FTabs = nullptr;
  TCanvas* FCanvas = nullptr;
  TCustomImageList* FImages = nullptr;
  int FTabIndex = -1;  // kept while no window exists
  bool FHotTrack = false;
  bool FMultiLine = false;
  bool FOwnerDraw = false;
  bool FRaggedRight = false;
  bool FScrollOpposite = false;
  TTabStyle FStyle = tsTabs;
  TTabPosition FTabPosition = tpTop;
  int FTabHeight = 0;
  int FTabWidth = 0;

protected:
  // Message handlers (reached through the class's message table).
  void CNNotify(TWMNotify& Message);
  void CNDrawItem(TWMDrawItem& Message);
  void CMFontChanged2(TMessage& Message);
  void WMSize2(TWMSize& Message);
  void WMKeyDown2(TWMKey& Message);
};

// ---------------------------------------------------------------------------------------
// Tool bar.
RW_DECLARE_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider);
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateItem {
  cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot, cdsMarked,
  cdsIndeterminate, cdsShowKeyboardCues, cdsNearHot, cdsOtherSideHot, cdsDropHilited
};
using TCustomDrawState = TSet<TCustomDrawStateItem>;
enum TTBCustomDrawFlag { tbNoEdges, tbHiliteHotTrack, tbNoOffset, tbNoMark, tbNoEtchedEffect };
using TTBCustomDrawFlags = TSet<TTBCustomDrawFlag>;

class TToolBar;
class TToolButton;
using TTBCustomDrawEvent = TEvent<void(TToolBar* Sender, const TRect& ARect, bool& DefaultDraw)>;
using TTBCustomDrawBtnEvent =
    TEvent<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State, bool& DefaultDraw)>;
using TTBAdvancedCustomDrawEvent =
    TEvent<void(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage, bool& DefaultDraw)>;
using TTBAdvancedCustomDrawBtnEvent =
    TEvent<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                TTBCustomDrawFlags& Flags, bool& DefaultDraw)>;

// One button of a tool bar; the bar's window draws it, its bounds follow the window's.
class TToolButton : public TGraphicControl {
  RW_CLASS(TToolButton, TGraphicControl)
public:
  void Init(TComponent* AOwner) override;

  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  bool Grouped() const { return FGrouped; }
  void SetGrouped(bool Value);
  // The menu item whose sub-items this button drops down (menu mode), or null.
  TMenuItem* MenuItem() const { return FMenuItem; }
  void SetMenuItem(TMenuItem* Value);
  // The button's place among the bar's buttons, or -1.
  int Index();
  // The command number of the button in the bar's window.
  int Command() const { return FCommand; }
  void Click() override;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetTextBuf(const UnicodeString& Value) override;

private:
  friend class TToolBar;
  TToolBar* Bar() const;
  void Refresh();
  TToolButtonStyle FStyle = tbsButton;
  int FImageIndex = -1;
  bool FDown = false;
  bool FGrouped = false;
  TMenuItem* FMenuItem = nullptr;
  int FCommand = 0;

protected:
  // Message handlers (reached through the class's message table).
  void CMVisibleChanged3(TMessage& Message);
  void CMEnabledChanged3(TMessage& Message);
};

// A tool bar over ToolbarWindow32. With Menu set, it shows the menu's top-level items as
// buttons that drop their sub-menus down; while one is open, Left and Right (and the mouse
// over another button) slide to the neighbouring menu. Alt+letter of a caption opens or
// clicks its button (CM_DIALOGCHAR).
class TToolBar : public TWinControl {
  RW_CLASS(TToolBar, TWinControl)
public:
  void Init(TComponent* AOwner) override;

  int ButtonCount() const { return int(FButtons.size()); }
  TToolButton* Buttons(int Index) const;
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int Value);
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool List() const { return FList; }
  void SetList(bool Value);
  bool Wrapable() const { return FWrapable; }
  void SetWrapable(bool Value);
  // The transparent tool-bar style: the parent shows between the buttons.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  int Indent() const { return FIndent; }
  void SetIndent(int Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCanvas* Canvas() const { return FCanvas; }
  // The button whose sub-menu is open now, or null.
  TToolButton* DroppedButton() const { return FDroppedButton; }
  // Opens the drop-down menu of Button (menu mode, or a button with a menu item).
  bool TrackMenu(TToolButton* Button);
  // Menu mode: the top-level items of Value become the buttons.
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);

  TTBCustomDrawEvent OnCustomDraw;
  TTBCustomDrawBtnEvent OnCustomDrawButton;
  TTBAdvancedCustomDrawEvent OnAdvancedCustomDraw;
  TTBAdvancedCustomDrawBtnEvent OnAdvancedCustomDrawButton;

protected:
  void Destroy() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void WndProc(TMessage& Message) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  virtual bool CustomDraw(const TRect& ARect, TCustomDrawStage Stage);
  virtual bool CustomDrawButton(TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                                TTBCustomDrawFlags& Flags);

private:
  friend class TToolButton;
  friend struct TMenuTracker;
  // Gives the window the buttons in list order again.
  void RebuildButtons();
  void UpdateButton(TToolButton* Button);
  void UpdateButtonBounds();
  TToolButton* FindButton(int Command);
  void ClearMenuButtons();
  std::vector<TToolButton*> FButtons;
  TCanvas* FCanvas = nullptr;
  TCustomImageList* FImages = nullptr;
  TMainMenu* FMenu = nullptr;
  TToolButton* FDroppedButton = nullptr;
  int FButtonHeight = 22;
  int FButtonWidth = 23;
  int FIndent = 0;
  int FNextCommand = 1;
  bool FShowCaptions = false;
  bool FFlat = true;
  bool FList = false;
  bool FWrapable = true;
  bool FTransparent = false;
  bool FRebuilding = false;

protected:
  // Message handlers (reached through the class's message table).
  void CNCommand(TWMCommand& Message);
  void CNNotify(TWMNotify& Message);
  void CMControlListChange(TMessage& Message);
  void CMDialogChar(TWMKey& Message);
  void CMFontChanged2(TMessage& Message);
  void WMSize2(TWMSize& Message);
};

// ---------------------------------------------------------------------------------------
// Progress bar.
RW_DECLARE_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical);
RW_DECLARE_ENUM(TProgressBarStyle, pbstNormal, pbstMarquee);

class TProgressBar : public TWinControl {
  RW_CLASS(TProgressBar, TWinControl)
public:
  void Init(TComponent* AOwner) override;

  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position();
  void SetPosition(int Value);
  int Step() const { return FStep; }
  void SetStep(int Value);
  void StepIt();
  void StepBy(int Delta);
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool Value);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation Value);
  // Marquee: a block runs along the bar every MarqueeInterval ms instead of a position.
  TProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TProgressBarStyle Value);
  int MarqueeInterval() const { return FMarqueeInterval; }
  void SetMarqueeInterval(int Value);

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

private:
  void ApplyMarquee();
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;  // kept while no window exists
  int FStep = 10;
  bool FSmooth = false;
  TProgressBarOrientation FOrientation = pbHorizontal;
  TProgressBarStyle FStyle = pbstNormal;
  int FMarqueeInterval = 10;
};

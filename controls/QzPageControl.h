// A tab control whose tab strip and page frame are drawn from a skin item, and a page
// control with tab sheets on top of it.
//
// TQzCustomTabControl: the tab control with skin painting (item "TabControl" by default),
// hot-tab tracking and an optional transparent background. The item's tab part has the
// states 0 normal, 1 hot, 2 active; its frame part is drawn with state 0. Without an item
// the control draws as the system's tab control.
//
// TQzPageControl owns a list of TQzTabSheet pages in page order and shows one of them
// (ActivePage); the others are hidden. A sheet has a tab exactly while it belongs to a page
// control and its TabVisible is set, so tab indexes and page indexes differ when some tabs
// are hidden (TabToPageIndex, TQzTabSheet::VisibleTabIndex). Ctrl+Tab and Ctrl+Shift+Tab
// cycle through the pages with visible tabs while the focus is inside the page control.
//
// Docking forms as pages is not supported here (the toolkit has no docking).
#pragma once

#include <vector>

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "comctrls.h"

class TQzPageControl;

class TQzCustomTabControl : public TSkinResolved<TCustomTabControl> {
  RW_CLASS(TQzCustomTabControl, TSkinResolved<TCustomTabControl>)
public:
  void Init(TComponent* AOwner) override;

  // The item name; the setter also takes Name(n), whose part number is kept but unused.
  UnicodeString SkinName() const { return FSkin.SkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkin.SkinName != L"TabControl"; }
  TSkinItem* SkinItem() const { return FSkin.Item; }
  // Which part of the item draws the tabs: part 0 when set, else part 1.
  bool TabsInFirstPart() const { return FTabsInFirstPart; }
  TSkinItemPart* TabPart() const;
  TSkinItemPart* FramePart() const;
  // The tab under the mouse, -1 over none.
  int HotTab() const { return FHotTab; }
  // The parent shows around the tabs (the control's ParentBackground).
  bool Transparent() const { return ParentBackground(); }
  void SetTransparent(bool Value) { SetParentBackground(Value); }

protected:
  void CreateWnd() override;
  void PaintWindow(HDC DC) override;
  void DrawTab(int TabIndex, const TRect& Rect, bool Active) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  // Frame and tabs onto Canvas() (the paint DC is set in).
  virtual void PaintSkinTabs();
  void ResolveSkin() override;
  // Everything again, children included, erasing.
  void RedrawAll();
  // The tab strip's area only.
  void InvalidateTabs(bool Erase);

private:
  void SetHotTab(int Value);
  void PaintFrame();
  void DrawAllTabs();
  void DrawTabContent(int TabIndex, TRect R);
  // A tab's rectangle as the skin draws it: 2 pixels left, 2 taller at top and bottom.
  TRect SkinTabRect(int TabIndex, bool MoveRight);
  bool FTabsInFirstPart = false;
  TControlSkinItem FSkin{L"TabControl"};
  int FHotTab = -1;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint2(TWMPaint& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
  void WMHScroll(TMessage& Message);
  void TCMSetImageList(TMessage& Message);
  void CMMouseLeave2(TCMMouseEnterLeave& Message);
};

// ---------------------------------------------------------------------------------------
class TQzTabSheet : public TWinControl {
  RW_CLASS(TQzTabSheet, TWinControl)
public:
  void Init(TComponent* AOwner) override;

  TQzPageControl* PageControl() const { return FPageControl; }
  // Leaves the old page control and is appended to the new one's pages.
  void SetPageControl(TQzPageControl* APageControl);
  // The index in the page control's pages; -1 without a page control.
  int PageIndex();
  // EListError for a value outside the pages.
  void SetPageIndex(int Value);
  // The tab's index among the shown tabs; -1 without a tab.
  int VisibleTabIndex();
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  // The sheet has a tab now.
  bool TabShown() const { return FTabShown; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool Highlighted() const { return FHighlighted; }
  // EInvalidOperation without a page control (outside form reading).
  void SetHighlighted(bool Value);

  void SetParentComponent(TComponent* Value) override;

  TNotifyEvent OnHide, OnShow;

protected:
  void Destroy() override;
  void CreateParams(TCreateParams& Params) override;
  void PaintWindow(HDC DC) override;
  virtual void DoHide();
  virtual void DoShow();

private:
  friend class TQzPageControl;
  void SyncTabShown();
  TQzPageControl* FPageControl = nullptr;
  int FImageIndex = 0;
  bool FTabVisible = true;
  bool FTabShown = false;
  bool FHighlighted = false;

protected:
  // Message handlers (reached through the class's message table).
  void CMTextChanged2(TMessage& Message);
  void CMShowingChanged2(TMessage& Message);
  void WMEraseBkgnd2(TWMEraseBkgnd& Message);
};

// ---------------------------------------------------------------------------------------
class TQzPageControl : public TQzCustomTabControl {
  RW_CLASS(TQzPageControl, TQzCustomTabControl)
public:
  void Init(TComponent* AOwner) override;

  int PageCount() const { return int(FPages.size()); }
  TQzTabSheet* Pages(int Index) const;
  TQzTabSheet* ActivePage() const { return FActivePage; }
  // Shows Page (nil: none) and selects its tab; nothing for another control's page.
  void SetActivePage(TQzTabSheet* Page);
  // The page at Index, or none when Index is outside the pages.
  void SetActivePageIndex(int Index);
  // The next (or previous) page after Current in cyclic order, only pages with visible
  // tabs when OnlyVisibleTabs; nil when none qualifies.
  TQzTabSheet* NextPage(TQzTabSheet* Current, bool GoForward, bool OnlyVisibleTabs);
  // Activates NextPage(ActivePage ...) when it differs and OnChanging allows it; OnChange.
  void CyclePage(bool GoForward, bool OnlyVisibleTabs);
  // The page of tab TabIndex (pages with hidden tabs skipped); TabIndex itself when < 0.
  int TabToPageIndex(int TabIndex);

  void SetTabIndex(int Value) override;
  // Activates Control first when it is one of the pages.
  void ShowControl(TControl* Control);
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int Order) override;

protected:
  void Destroy() override;
  void Loaded() override;
  bool CanShowTab(int TabIndex) override;
  int GetImageIndex(int TabIndex) override;
  void Change() override;
  virtual void SyncActivePage();

private:
  friend class TQzTabSheet;
  void AddPage(TQzTabSheet* Page);
  void DropPage(TQzTabSheet* Page);
  void ShowTab(TQzTabSheet* Page);
  void DropTab(TQzTabSheet* Page, int Index);
  void ShowPage(TQzTabSheet* Page);
  bool HasFocusInside();
  std::vector<TQzTabSheet*> FPages;
  TQzTabSheet* FActivePage = nullptr;
  bool FSettingActivePage = false;

protected:
  // Message handlers (reached through the class's message table).
  void CMDialogKey2(TWMKey& Message);
};

// The profile picker: TProfilePane, an owner-drawn pop-up that shows the output-profile
// catalogue (ProfilePane.h) as a category column and an items area (rows with icon, bold
// name and wrapped description, or a grid of large icons), with a recent list of the last
// ten choices, hover, keys, wheel, scrolling and deletion of recent or custom entries; and
// TOvProfileEdit, the read-only skinned button edit that shows the chosen format with its
// category's icon and opens the pane below or above itself.
//
// While open the pane is a top-level topmost window that holds the mouse capture; a press
// outside it, Esc, Enter, a choice or the loss of the capture closes it. Presses over its
// own buttons and scroll bar are passed on to them. Item measurements are cached per item
// and category type and redone only after a size or font change; only visible rows paint;
// small scrolls move pixels.
//
// Ownership: the pane owns its three lists (their items) and its categories; a category's
// list only refers to items, so every place that frees an item first takes it out of every
// category. Main thread only.
#pragma once

#include <windows.h>

#include <functional>

#include "ProfilePane.h"
#include "QzEdit.h"
#include "QzNCScrlbr.h"
#include "QzSkinButton.h"
#include "SkinModel.h"
#include "controls.h"

struct IFileFormatInfos;

RW_DECLARE_ENUM(TProfileViewStyle, vsDetails, vsLargeIcon);
RW_DECLARE_ENUM(TOvPPopupDirection, wpdUp, wpdDown);

using TDeleteItemEvent = TEvent<void(TObject* Sender, TProfileCategory* ACate, TProfileItem* AItem)>;
using TProfileCanChangeEvent = TEvent<void(TObject* Sender, TProfileItem* AItem, bool& AllowChange)>;

// Posted to the pane itself: the scroll bar shows the position the last scrolls left.
constexpr UINT CM_PANEBARREDRAW = WM_APP + 0x114;

// PaneHitTest answers.
constexpr int phtNone = 0, phtPane = 1, phtCategory = 2, phtItem = 3;

class TProfilePane : public TCustomControl, public TProfilePaneHost {
  RW_CLASS(TProfilePane, TCustomControl)
public:
  void Init(TComponent* AOwner) override;

  // Clears every category, loads the three files, disables the user formats the engine
  // cannot write, lays the pane out.
  void LoadProfileFiles(const UnicodeString& ProfileFile, const UnicodeString& FormatFile,
                        const UnicodeString& UserFile);
  // "profile.dat", "format.dat" and "UserFormats.dat" in the program folder.
  void LoadDefaultProfileFiles();
  // The engine's output formats, for the check of the user formats (not owned; nil: the
  // engine's own list, or none when the engine is not there).
  void SetFileFormats(IFileFormatInfos* Value) { FFileFormats = Value; }

  // The format whose ID is SelectedID, user formats first; nil when none.
  TProfileItem* GetSelectedProfile();
  void SelectProfileID(int32_t ID);
  void SetSelectedIndex(int Index);
  int SelectedIndex() const { return FSelectedIndex; }
  int32_t SelectedID() const { return FSelectedID; }

  void Popup(int ALeft, int ATop, int AHeight, int AWidth);
  void ClosePane();
  bool IsOpen() const { return FVisible; }

  void LayoutPane();
  void MeasureItems();
  // 0 outside, 1 in the pane, 2 over a category row, 3 over an item; client coordinates.
  int PaneHitTest(int X, int Y, bool UpdateHot);
  void SetHotItem(int Index);
  void SetCurrentCategory(int Index);
  void ScrollItems(int DY);
  void ScrollCategories(int Y);
  void ScrollItemIntoView(int Index);
  void PlaceButtons();
  void AddToRecent(TProfileItem* Item);
  // The DeleteButton's action on HotItem.
  void DeleteHotItem();
  // A key handed over by the edit (or the pane's own window).
  void PaneKeyDown(WORD Key);

  // The open category: AllCategory without ShowCategory, else the one at CurrentCategory.
  TProfileCategory* OpenCategory();
  TProfileCategory* AllCategory() const { return FAllCategory; }
  TProfileCategoryList* CateList() const { return FCateList; }
  TRect CategoryRect();
  TRect ItemsRect();
  int VisibleCategoryRows();
  // The item's rectangle in client coordinates (scroll applied); empty when out of range.
  TRect ItemRect(int Index);

  int HotCategory() const { return FHotCategory; }
  int HotItem() const { return FHotItem; }
  int CurrentCategory() const { return FCurrentCategory; }
  int ItemScrollY() const { return FItemScrollY; }
  int CategoryScroll() const { return FCategoryScroll; }
  int CategoryRowHeight() const { return FCategoryRowHeight; }
  int CategoryColumnWidth() const { return FCategoryColumnWidth; }
  int ItemHeight() const { return FItemHeight; }
  int MaxItemWidth() const { return FMaxItemWidth; }
  int ContentHeight();

  bool GetShowCategory() const { return FShowCategory; }
  void SetShowCategory(bool Value);
  bool ShowClass() const { return FShowClass; }
  void SetShowClass(bool Value);
  bool AutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool Value);
  int CategorySpacing() const { return FCategorySpacing; }
  void SetCategorySpacing(int Value);
  int ItemSpacing() const { return FItemSpacing; }
  void SetItemSpacing(int Value);
  int CateIconWidth() const { return FCateIconWidth; }
  void SetCateIconWidth(int Value);
  int ItemIconWidth() const { return FItemIconWidth; }
  void SetItemIconWidth(int Value);
  int IconSpacing() const { return FIconSpacing; }
  void SetIconSpacing(int Value);
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value);
  TColor ActiveCateColor() const { return FActiveCateColor; }
  void SetActiveCateColor(TColor Value);
  TColor ActiveItemColor() const { return FActiveItemColor; }
  void SetActiveItemColor(TColor Value);
  TColor FocusItemColor() const { return FFocusItemColor; }
  void SetFocusItemColor(TColor Value);
  UnicodeString CateImagesSkin() const { return FCateImagesName; }
  void SetCateImagesSkin(const UnicodeString& Value);
  UnicodeString ItemImagesSkin() const { return FItemImagesName; }
  void SetItemImagesSkin(const UnicodeString& Value);
  TSkinItem* CateImages() const { return FCateImages; }
  TProfileViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TProfileViewStyle Value);
  int ClassWidth() const { return FClassWidth; }
  void SetClassWidth(int Value);
  TAssociateSkinButton* DeleteButton() const { return FDeleteButton; }
  TAssociateSkinButton* CustomButton() const { return FCustomButton; }
  TAssociateSkinButton* CateUpButton() const { return FCateUpButton; }
  TAssociateSkinButton* CateDownButton() const { return FCateDownButton; }
  TNCScrollBar* ScrollBar() const { return FScrollBar; }

  // TProfilePaneHost
  TStringList* FourCCFilter() override { return FFourCCFilter; }
  TProfileItemList* FormatItems() override { return FFormatItems; }
  TProfileItemList* UserItems() override { return FUserItems; }
  TProfileCategoryList* Categories() override { return FCateList; }
  bool ShowCategory() override { return FShowCategory; }
  void CategoryInvalidated(TProfileCategory* Category) override;

  // In a form file the pane is written as its edit's child and taken over by the edit when
  // read; it never becomes a child window.
  TComponent* GetParentComponent() override;
  void SetParentComponent(TComponent* Value) override;

  // Bound by the edit.
  TNotifyEvent OnItemChosen, OnPaneHide, OnPaneChange;
  TEvent<void(TObject* Sender, TProfileItem* Item, bool& Allow)> OnItemCanChange;
  TDeleteItemEvent OnItemDelete;

  static constexpr int kRecentLimit = 10;
  static constexpr UINT_PTR kHoverTimer = 11;
  static constexpr UINT kHoverMs = 250;

protected:
  void Destroy() override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Paint() override;
  void Resize() override;
  void WndProc(TMessage& Message) override;

public:
  void WMPaint(TWMPaint& Message);
  void WMNCPaint(TMessage& Message);
  void WMVScroll(TWMScroll& Message);
  void WMTimer(TMessage& Message);
  void CMHintShow(TCMHintShow& Message);
  void CMFontChanged(TMessage& Message);
  void CMSkinChanged(TMessage& Message);
  void WMLangChanged(TMessage& Message);

private:
  void FormatsChanged(TObject* Sender);
  void UsersChanged(TObject* Sender);
  // Takes Item out of every category (and the all-items one).
  void ForgetItem(TProfileItem* Item);
  void ClearAllCategories();
  void ResolveSkins();
  int CategoryTypeOf(TProfileCategory* Cat) const { return Cat ? (Cat->Type & 3) : pctAll; }
  void MeasureDetailsItem(TProfileItem* Item, int Type, int Width);
  int LargeColumns();
  int LargeCellWidth() const { return FItemIconWidth + 2 * FItemSpacing; }
  int LargeCellHeight();
  bool CanChoose(TProfileItem* Item);
  void ChooseHot(bool CloseFirst);
  void DrawIcon(TSkinItem* Images, const UnicodeString& Name, const TRect& Box, bool Stretch);
  // R of the client area painted through a buffer into DC.
  void PaintRect(HDC DC, const RECT& R);
  void FreeBuffer();
  void UpdateFonts();
  void PaintCategories();
  // Every item of the open category with its cell in the pane, in order, while Visit answers
  // true: the one walk of the cells for painting, hit tests and scrolling, in either view.
  void ForEachItemCell(const std::function<bool(int Index, TProfileItem* Item, const TRect& Cell)>& Visit);
  void PaintItems();
  // The item's text colour, once its cell is filled when it is selected or hot.
  TColor PaintItemBackground(TProfileItem* Item, const TRect& Cell, bool Selected, bool Hot);
  void PaintDetailsRow(TProfileItem* Item, const TRect& Row, int Index, bool Selected, bool Hot);
  void PaintLargeCell(TProfileItem* Item, const TRect& Cell, bool Selected, bool Hot);
  void InvalidateItems();
  void SetHotCategory(int Index);
  void MouseMessage(TMessage& Message);
  void NCPress(TMessage& Message);
  void TrackControlUnderMouse(const TPoint& Client);
  TControl* SubButtonAt(const TPoint& Client);
  void ArrowClick(TObject* Sender);
  void DeleteClick(TObject* Sender);
  void ArrowPaint(TObject* Sender);
  int CategoryScrollLimit();
  void UpdateArrowButtons();
  void RefreshHotFromCursor();

  TNCScrollBar* FScrollBar = nullptr;
  TProfileCategoryList* FCateList = nullptr;
  TProfileItemList* FFormatItems = nullptr;
  TProfileItemList* FUserItems = nullptr;
  TStringList* FFourCCFilter = nullptr;
  int FCategoryColumnWidth = 0;
  int FWidestCategory = 0;
  int FTallestCategory = 0;
  int FCategoryRowHeight = 20;
  int FCategorySpacing = 10;
  int FArrowAllowance = 20;
  int FItemHeight = 0;
  int FMaxItemWidth = 0;
  int FMargin = 4;
  TColor FActiveCateColor = 0x0088786D;
  TColor FActiveItemColor = 0x0088786D;
  TColor FFocusItemColor = 0x00F4DFD2;
  TColor FBorderColor = 0;
  int FItemSpacing = 6;
  int FItemScrollY = 0;
  int FCategoryScroll = 0;
  TPoint FLastCursor{-1, -1};
  int FHotCategory = -1;
  int FHotItem = -1;
  int FSelectedIndex = -1;
  int FPressedIndex = -1;
  int FCurrentCategory = 0;
  int32_t FSelectedID = 0;
  UnicodeString FProfileFile, FFormatFile, FUserFile;
  bool FAutoWidth = true;
  int FLastLangID = -1;
  bool FPendingScroll = false;
  bool FMouseInWindow = false;
  UnicodeString FCateImagesName, FItemImagesName;
  TSkinItem* FCateImages = nullptr;
  TSkinItem* FItemImages = nullptr;
  int FIconSpacing = 6;
  int FItemIconWidth = 35;
  int FCateIconWidth = 16;
  TControl* FMouseControl = nullptr;
  bool FTrackingMouse = false;
  TAssociateSkinButton* FDeleteButton = nullptr;
  TAssociateSkinButton* FCustomButton = nullptr;
  TAssociateSkinButton* FCateDownButton = nullptr;
  TAssociateSkinButton* FCateUpButton = nullptr;
  bool FShowCategory = true;
  TProfileCategory* FAllCategory = nullptr;
  TProfileViewStyle FViewStyle = vsDetails;
  int FClassWidth = 60;
  bool FShowClass = false;
  IFileFormatInfos* FFileFormats = nullptr;
  // Set while the pane itself moves the capture (its buttons, its scroll bar).
  int FCaptureHandOver = 0;
  bool FHoverTimer = false;
  bool FBarRedrawPosted = false;
  // The pane's font in bold, for the names; remade when the font's handle changes.
  TFont* FBoldFont = nullptr;
  HFONT FBoldFontFor = nullptr;
  // The paint buffer (made on the first paint).
  HDC FBufferDC = nullptr;
  HBITMAP FBufferBitmap = nullptr;
  HGDIOBJ FBufferOld = nullptr;
  TPoint FBufferSize{};
};

// ---------------------------------------------------------------------------------------
class TOvProfileEdit : public TQzButtonEdit {
  RW_CLASS(TOvProfileEdit, TQzButtonEdit)
public:
  void Init(TComponent* AOwner) override;

  // Made on first use; owned by the edit.
  TProfilePane* Pane();
  void EnsurePane();
  // Takes Pane (read from a form file) as the edit's pane; one made before goes.
  void AdoptPane(TProfilePane* APane);
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DropDown();
  // The selected format's name and its category's icon; with a cause, OnProfileChange.
  void UpdateProfileText(TObject* Cause);
  void SetProfileIcon(const UnicodeString& SkinItemName, const UnicodeString& IconName);
  const UnicodeString& IconName() const { return FIconName; }
  int IconWidth() const { return FIconWidth; }

  TOvPPopupDirection PopupDirection() const { return FPopupDirection; }
  void SetPopupDirection(TOvPPopupDirection Value) { FPopupDirection = Value; }

  TNotifyEvent OnSelectItem, OnProfileChange;
  TDeleteItemEvent OnDeleteItem;
  TProfileCanChangeEvent OnCanChange;

protected:
  void Destroy() override;
  void CreateWnd() override;
  void PaintFrameExtras(const TRect& Rect) override;
  void ButtonMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;

public:
  void WMLangChanged(TMessage& Message);
  void CMSkinChanged(TMessage& Message);
  void CMFontChanged(TMessage& Message);
  void WMGetDlgCode(TWMGetDlgCode& Message);

private:
  void PaneChosen(TObject* Sender);
  void PaneHidden(TObject* Sender);
  void PaneChanged(TObject* Sender);
  void PaneDelete(TObject* Sender, TProfileCategory* ACate, TProfileItem* AItem);
  void PaneCanChange(TObject* Sender, TProfileItem* AItem, bool& Allow);
  void UpdateMargins();

  TProfilePane* FPane = nullptr;
  TOvPPopupDirection FPopupDirection = wpdUp;
  UnicodeString FIconName;
  TSkinItem* FIconItem = nullptr;
  int FIconWidth = 16;
  int FIconSpacing = 4;
};

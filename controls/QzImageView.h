// The thumbnail grid: TQzCustomImageView arranges TImageItem cells in equal cells, left to
// right and top to bottom in the order of its item list, under a skinned vertical scroll bar.
// It selects with the mouse (click, Ctrl-click, Shift-click, rubber band) and Ctrl+A, keeps
// a focused cell that arrow keys move, drags its selection out, and renames captions in
// place through its cells.
//
// Ownership. The caller creates a cell with the view as owner and hands it to AddItem or
// InsertItem; from then on the view frees it (DeleteItem, or the view's destruction).
//
// Cost. The grid holds a whole media library, so nothing done per mouse, paint or scroll
// message looks at every cell: painting and hit testing find the rows under the area
// through the grid order (cells' tops grow with their index), the selection, the hot cell
// and pending renames are kept in their own sets, and a scroll shifts the cells' stored
// positions without a window call per cell. Adding, inserting, deleting and re-laying out
// cells still walk the list.
//
// Everything here runs on the GUI thread; item clicks and double clicks reach the view as
// posted messages, after the current mouse message is handled.
#pragma once

#include <set>
#include <vector>

#include "ControlLook.h"
#include "QzNCScrlbr.h"
#include "SkinModel.h"
#include "controls.h"
#include "scrolling.h"
#include "stdctrls.h"

class TImageItem;
class TQzCustomImageView;

// A cell's notification to its grid.
using TImageItemEvent = TEvent<void(TImageItem* Item)>;
// The view's notifications about a cell (Sender = the view).
using TImageItemNotifyEvent = TEvent<void(TObject* Sender, TImageItem* Item)>;
// Rename approval: Allowe starts true; a handler that sets it false keeps the old caption.
using TModifyCaptionEvent = TEvent<void(TObject* ImageViewSender, TObject* Sender, const UnicodeString& OldCaption,
                                        const UnicodeString& NewCaption, bool& Allowe)>;

// Messages an item posts to its grid's window.
inline constexpr UINT WM_IMAGEITEM_DBLCLK = WM_USER + 1;
inline constexpr UINT WM_IMAGEITEM_CLICK = WM_USER + 2;
// The grid posts itself this to bring its window's scroll bar up to date after adding cells.
inline constexpr UINT WM_IMAGEVIEW_SCROLLBARS = WM_USER + 3;

// The characters a file name cannot hold: typed ones are swallowed, pasted ones removed.
bool IsBlockedChar(wchar_t C);
UnicodeString SanitizeFileName(const UnicodeString& Text);

// ---------------------------------------------------------------------------------------
// One cell: a skinned background for its state (normal, hot, selected), the thumbnail or a
// kind icon from the skin, and a one-line caption renamed through its own editor.
class TImageItem : public TSkinResolved<TGraphicControl> {
  RW_CLASS(TImageItem, TSkinResolved<TGraphicControl>)
public:
  // AOwner is the grid; the item becomes its child.
  void Init(TComponent* AOwner) override;

  TQzCustomImageView* View() const { return FView; }
  const UnicodeString& Caption() const { return FCaption; }
  // Ignored when equal to the caption apart from letter case; else repaints and notifies.
  void SetCaption(const UnicodeString& Value);
  const UnicodeString& FilePath() const { return FFilePath; }
  void SetFilePath(const UnicodeString& Value);
  // The item keeps its own copy; nil or an empty bitmap leaves none.
  void SetThumbnail(TBitmap* Value);
  // The same for a bitmap made for this cell alone: the item takes it over (no copy).
  void AdoptThumbnail(TBitmap* Value);
  TBitmap* Thumbnail() const { return FThumbnail; }
  uint8_t MediaKind() const { return FMediaKind; }
  void SetMediaKind(uint8_t Value);
  const UnicodeString& SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  int DrawOffset() const { return FDrawOffset; }
  void SetDrawOffset(int Value);
  int TextOffset() const { return FTextOffset; }
  void SetTextOffset(int Value);
  // No repaint: the grid repaints.
  void SetSelected(bool Value);
  bool IsSelected() const { return FSelected; }
  bool IsHot() const { return FHot; }
  void ClearHot();
  void SetEditorName(const UnicodeString& Name);
  int GetIndex();

  // The inline rename: BeginRename shows the editor over the caption; EndRename commits.
  void BeginRename();
  void EndRename();
  bool IsEditing();

  // Geometry and text of the caption, in item coordinates.
  TRect CaptionRect();
  UnicodeString EllipsizeCaption();
  // A left press at the system cursor: inside the caption, a slow second click renames.
  void CheckCaptionClick();

  virtual void DoCaptionChanged();
  virtual void DoNeedShowHint();
  virtual void DoNotNeedShowHint();

  // The rename editor, made on first use (a cell has no editor, and no window, until then).
  TCustomEdit* Editor();
  bool HasEditor() const { return FEditor != nullptr; }
  TCustomLabel* MeasureLabel() const { return FMeasureLabel; }
  DWORD ClickTick() const { return FClickTick; }

  int64_t Duration = 0;          // milliseconds (hint)
  UnicodeString MediaType;       // type text of the hint
  bool CheckFileExists = true;   // drawing and renaming depend on FilePath existing
  bool ReadOnly = false;
  TImageItemEvent OnCaptionChanged, OnNeedShowHint, OnNotNeedShowHint;
  TModifyCaptionEvent OnModifyCaption;

  // Test seam: the tick count the caption clicks compare (GetTickCount when unset).
  static DWORD (*TickSource)();

protected:
  void Destroy() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void Resize() override;

private:
  friend class TQzCustomImageView;
  void ResolveSkin() override;
  void PlaceEditor();
  void FitEditorWidth();
  void CaptionClicked();
  bool FileMissing();
  SIZE MeasureCaption(const UnicodeString& Text);
  void DrawKindIcon(bool Scaled);
  void DrawFitted(int W, int H, TGraphic* Picture, TSkinItemState* State);
  void EditorChange(TObject* Sender);
  void EditorKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void EditorKeyPress(TObject* Sender, wchar_t& Key);
  void CancelRename();
  // Moves the stored position without window calls (the grid's scroll repaints it all).
  void ShiftBy(int DeltaX, int DeltaY) {
    FLeft += DeltaX;
    FTop += DeltaY;
  }

  TQzCustomImageView* FView = nullptr;
  bool FHot = false;
  bool FSelected = false;
  UnicodeString FCaption;
  UnicodeString FFilePath;
  TBitmap* FThumbnail = nullptr;
  uint8_t FMediaKind = 0;
  TSkinItemPart* FBackgroundPart = nullptr;
  TSkinItemPart* FKindPart = nullptr;
  UnicodeString FSkinName;
  TCustomEdit* FEditor = nullptr;
  TCustomLabel* FMeasureLabel = nullptr;
  UnicodeString FEditorName;
  DWORD FClickTick = 0;
  int FDrawOffset = 5;
  int FTextOffset = 0;
  int FIndex = -1;  // position in the grid's list, kept by the grid

protected:
  // Message handlers (reached through the class's message table).
  void CMFontChanged(TMessage& Message);
  void CMFocusChanged(TCMFocusChanged& Message);
  void CMHintShow(TCMHintShow& Message);
};

// ---------------------------------------------------------------------------------------
class TQzCustomImageView : public TScrollingWinControl {
  RW_CLASS(TQzCustomImageView, TScrollingWinControl)
public:
  void Init(TComponent* AOwner) override;

  // Cells. AddItem answers the new index (-1 for nil); InsertItem takes 0..Count.
  int AddItem(TImageItem* Item);
  void InsertItem(int Index, TImageItem* Item);
  void DeleteItem(int Index);
  void DeleteLastItem();
  int GetCount() const { return int(FItems.size()); }
  TImageItem* GetItem(int Index) const;
  const std::vector<TImageItem*>& Items() const { return FItems; }
  int IndexOfItem(TImageItem* Item) const;

  // Selection and focus.
  // The view's own list of the selected cells in grid order, refilled by each call.
  const std::vector<TImageItem*>& GetSelectedItems();
  TImageItem* GetFirstSelected() const;
  int SelectedCount() const { return int(FSelection.size()); }
  TImageItem* FocusedItem() const { return FFocusedItem; }
  // Raises OnItemFocusChanged even when unchanged.
  void SetFocusedItem(TImageItem* Item);
  void SelectAll();
  void ClearSelection();
  // Exactly the cells First..Last selected; (-1, -1) deselects all.
  void SelectRange(int First, int Last);
  void MoveFocusLeft();
  void MoveFocusRight();
  void MoveFocusUp();
  void MoveFocusDown();

  // Renames.
  bool IsEditing() const { return FEditingItem != nullptr; }
  void RenameFocusedItem();
  void EndAllRenames();

  void HideAllItems();
  // The cell under the system cursor (disabled ones included), or nil.
  TImageItem* ItemAtCursor();
  // The cell at a client point, or nil.
  TImageItem* ItemAt(const TPoint& P, bool AllowDisabled = true) const;
  bool IsRubberBandActive() const;
  TRect GetRubberBandRect() const;
  void ClearHotItems();
  int Columns() const;

  // Layout.
  void LayoutItems();
  void LayoutFrom(TImageItem* Item);
  void PlaceItem(TImageItem* Item);
  void ResizeItems();

  virtual void DoCaptionChanged(TImageItem* Item);
  virtual void DoNeedShowHint(TImageItem* Item);
  virtual void DoNotNeedShowHint(TImageItem* Item);
  virtual void DoItemFocusChanged();
  void DoModifyCaption(TObject* ImageViewSender, TObject* Sender, const UnicodeString& OldCaption,
                       const UnicodeString& NewCaption, bool& Allowe);

  // Properties.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }
  int ImageItemWidth() const { return FImageItemWidth; }
  void SetImageItemWidth(int Value);
  int ImageItemHeight() const { return FImageItemHeight; }
  void SetImageItemHeight(int Value);
  void SetScrollBarSkin(const UnicodeString& Value);
  TNCScrollBar* ScrollBar() const { return FScrollBar; }
  const UnicodeString& SkinName() const { return FSkinName; }
  void SetSkinName(const UnicodeString& Value);
  bool IsSkinNameStored() const { return FSkinName != L"ImageView"; }
  bool MultiSelAble() const { return FMultiSelAble; }
  void SetMultiSelAble(bool Value) { FMultiSelAble = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  int RowSpacing() const { return FRowSpacing; }
  void SetRowSpacing(int Value);
  int ColSpacing() const { return FColSpacing; }
  void SetColSpacing(int Value);
  int DrawOffset() const { return FDrawOffset; }
  void SetDrawOffset(int Value);
  int TextOffset() const { return FTextOffset; }
  void SetTextOffset(int Value);
  bool ShowItemHint() const { return FShowItemHint; }
  void SetShowItemHint(bool Value) { FShowItemHint = Value; }
  TColor RubberBandColor() const { return FRubberBandColor; }
  void SetRubberBandColor(TColor Value) { FRubberBandColor = Value; }
  bool IsDraggingItems() const { return FDragging; }

  // Cells over the viewport, found through the grid order; the scroll shifts cells in place.
  TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = false,
                         bool AllLevels = false) override;
  void ScrollBy(int DeltaX, int DeltaY) override;
  // A drag of the selection ended: the press that started it is over.
  void DoEndDrag(TObject* Target, int X, int Y) override;

  TImageItemNotifyEvent OnCaptionChanged, OnNeedShowHint, OnNotNeedShowHint;
  TModifyCaptionEvent OnModifyCaptionEvent;
  TNotifyEvent OnDBLCLKItem, OnClickItem, OnItemFocusChanged;

protected:
  void Destroy() override;
  void WndProc(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void PaintWindow(HDC DC) override;
  void Resize() override;
  bool ScrollBarsDeferred() override { return FScrollBarsPending; }

private:
  friend class TImageItem;
  struct TIndexOrder {
    bool operator()(const TImageItem* A, const TImageItem* B) const { return A->FIndex < B->FIndex; }
  };
  void SetupItem(TImageItem* Item, int Index);
  void EndCellAlign(TImageItem* Item);
  // Adding cells one by one would redraw the skinned bar for every row: the window's bar is
  // brought up to date once, by a posted message or the next paint, whichever comes first.
  void DeferScrollBars();
  void FlushScrollBars();
  void Renumber(int From);
  void PositionItem(TImageItem* Item, int Index);
  void PaintCells(HDC DC);
  void PaintRubberBand(HDC DC);
  // Index range [First, Last) of the cells whose rows meet client rows Top..Bottom.
  void RowsBetween(int Top, int Bottom, int& First, int& Last) const;
  void HandleLeftButtonDown(TWMMouse& Message);
  void HandleMouseMove(TWMMouse& Message);
  void HandleLeftButtonUp(TWMMouse& Message);
  void HandleRightButtonUp();
  void SelectByRubberBand();
  void MoveFocusTo(int Target, bool Allowed);
  void ScrollFocusedIntoView();
  // Selection and hot bookkeeping, told by the items.
  void ItemSelectionChanged(TImageItem* Item);
  void ItemHotChanged(TImageItem* Item);
  void ItemClickTickChanged(TImageItem* Item);
  void ItemEditingChanged(TImageItem* Item, bool Editing);
  void ForgetItem(TImageItem* Item);
  void TakeFocus();

  TBorderStyle FBorderStyle = bsSingle;
  std::vector<TImageItem*> FItems;
  bool FItemsAlive = true;
  TNCScrollBar* FScrollBar = nullptr;
  int FImageItemWidth = 80;
  int FImageItemHeight = 60;
  UnicodeString FSkinName{L"ImageView"};
  TImageItem* FFocusedItem = nullptr;
  TPoint FPressPoint{};
  bool FReadOnly = false;
  std::vector<TImageItem*> FSelectedList;
  int FRowSpacing = 10;
  int FColSpacing = 10;
  int FDrawOffset = 5;
  int FTextOffset = 0;
  bool FMultiSelAble = true;
  bool FShowItemHint = true;
  TPoint FRubberStart{};
  TPoint FRubberEnd{};
  bool FPressedOnItem = false;
  bool FDragging = false;
  bool FButtonDown = false;
  TColor FRubberBandColor = TColor(0xE66B3E);
  int FLayoutCols = 1;  // columns of the last layout
  std::set<TImageItem*, TIndexOrder> FSelection;
  std::vector<TImageItem*> FHotItems;
  std::set<TImageItem*, TIndexOrder> FClickedItems;  // ClickTick set
  TImageItem* FEditingItem = nullptr;
  bool FScrollBarsPending = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMPaint(TWMPaint& Message);
  void WMScrollBars(TMessage& Message);
  void WMKeyDown(TWMKey& Message);
  void WMKeyUp(TWMKey& Message);
  void WMVScroll(TWMScroll& Message);
  void WMGetDlgCode(TWMGetDlgCode& Message);
  void WMItemDblClick(TMessage& Message);
  void WMItemClick(TMessage& Message);
};

// The published grid.
class TQzImageView : public TQzCustomImageView {
  RW_CLASS(TQzImageView, TQzCustomImageView)
};

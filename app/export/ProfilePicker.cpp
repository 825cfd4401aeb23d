/*
 * Implements a drop-down format picker: a pop-up pane with a category column and an item list, and
 * the button edit that opens it and shows the choice. Loading fills a category list and two item
 * lists; the categories hold pointers to items those lists own. Measured heights are cached per
 * item and category, and painting and hit tests read them. Mouse and keys move a hot item,
 * choosing turns it into the selection, and the pane's events carry that to the edit. The
 * selection lives on as an id, while indexes belong to the open category. The open pane holds the
 * mouse capture and closes when it loses it.
 */
#include "ProfilePicker.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>

#include "Langs.h"
#include "ProfileSettings.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "WideFileUtils.h"
#include "forms.h"
#include "sysutils.h"

#ifndef RW_NO_MEDIA_ENGINE
#include "ve_entry.h"
#include "ve_guids.h"
#include "ve_ifaces.h"
#endif

namespace {

TPoint CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return TPoint{p.x, p.y};
}

// The macros keep the sign. With the mouse captured, points left of or above the window arrive as
// negative numbers, and a plain LOWORD would turn -5 into 65531.
TPoint LParamPoint(LPARAM L) { return TPoint{GET_X_LPARAM(L), GET_Y_LPARAM(L)}; }

// Single-line text in Font, vertically centred, with an ellipsis when it does not fit.
void DrawLine(HDC DC, HFONT Font, TColor Color, const UnicodeString& Text, TRect R, UINT Extra = 0) {
  // The font stays selected in the DC afterwards, so callers restore it or refresh the canvas.
  // DT_NOPREFIX draws an ampersand in a name as it stands.
  SelectObject(DC, Font);
  SetTextColor(DC, ColorToRGB(Color));
  SetBkMode(DC, TRANSPARENT);
  DrawTextW(DC, Text.c_str(), int(Text.size()), &R, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | Extra);
}

SIZE MeasureLine(HDC DC, HFONT Font, const UnicodeString& Text) {
  SelectObject(DC, Font);
  RECT r{0, 0, 0, 0};
  // An empty text is measured as a blank, so it still has the height of a line, while the width
  // reported for it is 0.
  const UnicodeString t = Text.empty() ? UnicodeString(L" ") : Text;
  DrawTextW(DC, t.c_str(), int(t.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  return SIZE{Text.empty() ? 0 : r.right - r.left, r.bottom - r.top};
}

int MeasureWrapped(HDC DC, HFONT Font, const UnicodeString& Text, int Width) {
  SelectObject(DC, Font);
  // The width is at least 1, so a pane narrower than its icon does not pass an empty or negative
  // rectangle. Just the wrapped height is used.
  RECT r{0, 0, std::max(Width, 1), 0};
  DrawTextW(DC, Text.c_str(), int(Text.size()), &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  return r.bottom - r.top;
}

// The work area of the monitor that holds most of R (the desktop's when there is none).
TRect WorkAreaOf(const TRect& R) {
  RECT r = R;
  // A rectangle that lies off every screen gets the nearest monitor, so the pane can still be
  // moved back into view.
  HMONITOR mon = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (mon && GetMonitorInfoW(mon, &mi)) return mi.rcWork;
  RECT d{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &d, 0);
  return d;
}

void RemoveFrom(TProfileItemList* List, TProfileItem* Item) {
  if (!List) return;
  // Repeats until the item is no longer found, so duplicates go too. Only pointers are compared.
  for (int i = List->IndexOf(Item); i >= 0; i = List->IndexOf(Item)) List->Delete(i);
}

}  // namespace

// =======================================================================================
// TProfilePane

void TProfilePane::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // The pane starts hidden and out of the tab order: Popup shows it without activating it, and its
  // keys come from the edit.
  FVisible = false;
  FTabStop = false;
  FControlStyle >> csCaptureMouse >> csDoubleClicks;
  FControlStyle << csAcceptsControls;
  SetDoubleBuffered(true);
  SetParentFont(true);
  SetParentColor(true);
  SetColor(clWindow);
  FConstraints.MinHeight = 212;
  FConstraints.MaxWidth = 640;
  FConstraints.MinWidth = 200;
  FScrollBar = Create<TNCScrollBar>(this, nullptr);
  FBoldFont = Create<TFont>();
  FFourCCFilter = Create<TStringList>();
  FFourCCFilter->SetSorted(true);
  FFourCCFilter->SetCaseSensitive(true);
  FCateList = Create<TProfileCategoryList>(this);
  FFormatItems = Create<TProfileItemList>(this);
  FUserItems = Create<TProfileItemList>(this);
  FUserItems->SetIsUserList(true);
  // The handlers are bound once both lists exist, because UsersChanged looks entries up in the two
  // of them.
  FFormatItems->SetOnChange(Bind(this, &TProfilePane::FormatsChanged));
  FUserItems->SetOnChange(Bind(this, &TProfilePane::UsersChanged));
  // This category stands outside FCateList and is the one shown when the category column is off.
  // Code that resets or clears the categories has to treat it separately, after its loop over the
  // list.
  FAllCategory = Create<TProfileCategory>(this);
  FAllCategory->Type = pctAll;

  auto button = [&](int W, int H) {
    TAssociateSkinButton* b = Create<TAssociateSkinButton>(this);
    b->SetBounds(0, 0, W, H);
    b->SetParent(this);
    return b;
  };
  // Shared by all rows: SetHotItem moves it to the hot row of the recent or custom category and
  // hides it elsewhere.
  FDeleteButton = button(20, 20);
  FDeleteButton->SetVisible(false);
  FDeleteButton->SetFrameKind(1);
  FDeleteButton->OnClick = Bind(this, &TProfilePane::DeleteClick);
  FCustomButton = button(60, 20);
  FCustomButton->SetThemedFrame(true);
  FCustomButton->SetCaption(L"Custom...");
  FCateUpButton = button(20, 20);
  FCateDownButton = button(20, 20);
  for (TAssociateSkinButton* b : {FCateUpButton, FCateDownButton}) {
    b->SetThemedFrame(true);
    // Holding an arrow down goes on scrolling. Without csDoubleClicks, quick presses count as
    // separate clicks instead of every second one becoming a double click.
    b->SetRepeatClk(true);
    b->SetControlStyle(b->ControlStyle() >> csDoubleClicks);
    b->OnClick = Bind(this, &TProfilePane::ArrowClick);
    b->OnPaint = Bind(this, &TProfilePane::ArrowPaint);
  }
  // Comes last because a change of size runs Resize, which goes on to PlaceButtons, and that needs
  // the arrow and custom buttons to exist.
  SetBounds(0, 0, 400, 212);
}

void TProfilePane::Destroy() {
  // The events go first, so that nothing in the teardown below can call into an owner that is
  // being destroyed itself.
  OnItemChosen = nullptr;
  OnPaneHide = nullptr;
  OnPaneChange = nullptr;
  OnItemCanChange = nullptr;
  OnItemDelete = nullptr;
  if (FHandle && FHoverTimer) KillTimer(FHandle, kHoverTimer);
  if (FHandle && GetCapture() == FHandle) {
    // The count is raised and left raised: the WM_CAPTURECHANGED that follows must not run
    // ClosePane on a pane that is being taken apart.
    ++FCaptureHandOver;
    ReleaseCapture();
  }
  FMouseControl = nullptr;
  // The categories refer to items of the lists: they go first.
  if (FFormatItems) FFormatItems->SetOnChange(nullptr);
  // Unhooked before the lists are freed, so that emptying them cannot refill categories that are
  // already gone.
  if (FUserItems) FUserItems->SetOnChange(nullptr);
  FreeAndNil(FAllCategory);
  FreeAndNil(FCateList);
  FreeAndNil(FUserItems);
  FreeAndNil(FFormatItems);
  FreeAndNil(FFourCCFilter);
  FreeAndNil(FScrollBar);
  FreeAndNil(FBoldFont);
  FreeBuffer();
  inherited::Destroy();
}

void TProfilePane::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // In the form designer the pane keeps the ordinary child window it inherits, so it can be placed
  // inside its edit.
  if (ComponentState().Contains(csDesigning)) return;
  // A top-level pop-up of the desktop, without a task-bar button, with a 1-px border.
  Params.Style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN | WS_VSCROLL;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.WndParent = GetDesktopWindow();
  // Without this class style the second of two fast presses arrives as a normal button-down
  // message.
  Params.WindowClass.style &= ~UINT(CS_DBLCLKS);
  Params.WindowClass.style |= CS_DROPSHADOW;
}

void TProfilePane::CreateWnd() {
  inherited::CreateWnd();
  if (FScrollBar) FScrollBar->HookControl(this, true);
  // The window is created with WS_VSCROLL, but the bar stays hidden until MeasureItems finds more
  // content than fits.
  ShowScrollBar(FHandle, SB_VERT, FALSE);
  // The first full layout: MeasureItems does nothing before the window exists, so any heights have
  // to be taken from here on.
  LayoutPane();
}

// ---------------------------------------------------------------------------------------
// Loading

void TProfilePane::ClearAllCategories() {
  // Emptying a category drops its pointers and leaves the items alone. Clearing Filled makes the
  // next FillItems gather them again, and ResetLayout discards the old heights.
  for (int i = 0; i < FCateList->Count(); ++i) {
    FCateList->Items(i)->Items->Clear();
    FCateList->Items(i)->Filled = false;
    FCateList->Items(i)->ResetLayout();
  }
  FAllCategory->Items->Clear();
  FAllCategory->Filled = false;
  FAllCategory->ResetLayout();
}

void TProfilePane::LoadProfileFiles(const UnicodeString& ProfileFile, const UnicodeString& FormatFile,
                                    const UnicodeString& UserFile) {
  FProfileFile = ProfileFile;
  FFormatFile = FormatFile;
  FUserFile = UserFile;
  // No category may keep an item the lists are about to free.
  ClearAllCategories();
  // The positions refer to the old contents and are dropped. FSelectedID is kept, so the selection
  // comes back by itself when the new files hold an item with that id.
  FHotItem = -1;
  FHotCategory = -1;
  FSelectedIndex = -1;
  // Measuring needs the window (a hidden pop-up until the pane opens).
  if (!ComponentState().Contains(csDesigning)) HandleNeeded();
  FCateList->LoadFromFile(ProfileFile, true);
  FFormatItems->LoadFromFile(FormatFile, true);
  FUserItems->LoadFromFile(UserFile, true);
  // A user format the engine cannot write is shown, but cannot be chosen.
#ifndef RW_NO_MEDIA_ENGINE
  TIntf<IFileFormatInfos> engine;
  // A format list given from outside is used first. Otherwise one is created for this call and
  // held by the smart pointer until the function returns; if that fails, a null pointer is passed
  // on.
  IFileFormatInfos* formats = FFileFormats;
  if (!formats && OvCreateInstance(&ve::CLSID_FileFormatInfos, nullptr, 0, &ve::iid_of<IFileFormatInfos>(),
                                   reinterpret_cast<void**>(engine.Put())) >= 0)
    formats = engine.Get();
  DisableUnsupportedFormats(FUserItems, formats);
#else
  DisableUnsupportedFormats(FUserItems, FFileFormats);
#endif
  // A shorter category file could leave the index past the end: with 3 categories an old index of
  // 5 becomes 0. With no categories at all, OpenCategory answers null.
  if (FCurrentCategory >= FCateList->Count()) FCurrentCategory = 0;
  if (TProfileCategory* c = OpenCategory()) c->FillItems();
  LayoutPane();
  Invalidate();
}

void TProfilePane::LoadDefaultProfileFiles() {
  LoadProfileFiles(WideAppFilePath(ProfileFileName), WideAppFilePath(FormatFileName),
                   WideAppFilePath(UserFormatFileName));
}

void TProfilePane::ForgetItem(TProfileItem* Item) {
  // Has to run before the item is freed: it takes the pointer out of each listed category and the
  // stand-alone one, so that no row is left pointing at freed memory.
  for (int i = 0; i < FCateList->Count(); ++i) RemoveFrom(FCateList->Items(i)->Items, Item);
  RemoveFrom(FAllCategory->Items, Item);
}

void TProfilePane::FormatsChanged(TObject*) {
  // Every category may list the formats just freed: all are refilled, the recent one empty.
  FHotItem = -1;
  // Just the set in use is reloaded at once: the listed categories with the column on, the
  // stand-alone one with it off.
  if (FShowCategory) {
    for (int i = 0; i < FCateList->Count(); ++i) FCateList->Items(i)->Reload();
  } else {
    FAllCategory->Reload();
  }
  // These are gathered anew when they are next opened. The recent category is left out because its
  // entries are put in one by one by AddToRecent, not collected from the lists.
  for (int i = 0; i < FCateList->Count(); ++i)
    if (FCateList->Items(i)->Type != pctRecent) FCateList->Items(i)->Filled = false;
  if (TProfileCategory* c = OpenCategory()) c->FillItems();
  LayoutPane();
  Invalidate();
}

void TProfilePane::UsersChanged(TObject*) {
  FHotItem = -1;
  // Within the category list a change of user formats touches the custom category, which is
  // reloaded, and the recent one, from which vanished entries are removed. The walk there runs
  // backwards, so deleting an entry does not shift those still to be looked at.
  for (int i = 0; i < FCateList->Count(); ++i) {
    TProfileCategory* c = FCateList->Items(i);
    if (c->Type == pctCustom) {
      c->Reload();
    } else if (c->Type == pctRecent) {
      // Only pointers are compared: an entry that is in neither list is gone.
      for (int k = c->Items->Count() - 1; k >= 0; --k) {
        TProfileItem* it = c->Items->Items(k);
        if (FUserItems->IndexOf(it) < 0 && FFormatItems->IndexOf(it) < 0) c->Items->Delete(k);
      }
      c->ResetLayout();
    }
  }
  if (!FShowCategory) FAllCategory->Reload();
  if (HandleAllocated()) MeasureItems();
  Invalidate();
}

TComponent* TProfilePane::GetParentComponent() {
  // A pane without a visual parent names the edit that owns it as its parent, so a form stores it
  // as the edit's child. SetParentComponent is the way back: on reading, the edit adopts the pane
  // instead of becoming its window parent.
  if (FParent) return inherited::GetParentComponent();
  return dynamic_cast<TOvProfileEdit*>(Owner());
}

void TProfilePane::SetParentComponent(TComponent* Value) {
  if (auto* edit = dynamic_cast<TOvProfileEdit*>(Value)) edit->AdoptPane(this);
  else inherited::SetParentComponent(Value);
}

void TProfilePane::CategoryInvalidated(TProfileCategory* Category) {
  // Other categories are measured when they are opened, so only a change in the visible one needs
  // a layout now.
  if (Category == OpenCategory()) LayoutPane();
}

// ---------------------------------------------------------------------------------------
// Selection

TProfileItem* TProfilePane::GetSelectedProfile() {
  // An id of 0 means nothing is selected. User formats are searched before the built-in ones, so a
  // user format wins if both have the same id; SelectProfileID searches in the same order.
  if (FSelectedID == 0) return nullptr;
  if (TProfileItem* it = FUserItems->FindByEffectiveId(FSelectedID)) return it;
  return FFormatItems->FindByEffectiveId(FSelectedID);
}

TProfileCategory* TProfilePane::OpenCategory() {
  // The answer is null when the current index is out of range, for instance with an empty category
  // file, so callers have to check it.
  if (!FShowCategory) return FAllCategory;
  if (FCurrentCategory < 0 || FCurrentCategory >= FCateList->Count()) return nullptr;
  return FCateList->Items(FCurrentCategory);
}

void TProfilePane::SetSelectedIndex(int Index) {
  // The index is a place in the open category. It is turned into the lasting id here, and an index
  // outside the list selects nothing, id 0. The change event may run code that destroys the pane,
  // so callers check for that afterwards.
  if (Index == FSelectedIndex) return;
  FSelectedIndex = Index;
  TProfileCategory* c = OpenCategory();
  FSelectedID = c && Index >= 0 && Index < c->Items->Count() ? c->Items->Items(Index)->EffectiveId() : 0;
  InvalidateItems();
  if (OnPaneChange) OnPaneChange(this);
}

void TProfilePane::SelectProfileID(int32_t ID) {
  // Asking for the id already selected does nothing, not even the event. DeleteHotItem sets the id
  // to 0 beforehand to get past this.
  if (ID == FSelectedID) return;
  TProfileItem* item = FUserItems->FindByEffectiveId(ID);
  if (!item) item = FFormatItems->FindByEffectiveId(ID);
  if (item && FShowCategory) {
    TProfileCategory* open = OpenCategory();
    // The pane moves to the item's own category if another is open, or to the one of all items
    // when its own is not listed. SetCurrentCategory still looks for the old id there, which is
    // why the index is set again below.
    if (!open || open->Id != item->CategoryId) {
      int i = FCateList->IndexOfId(item->CategoryId);
      if (i < 0) i = FCateList->IndexOfType(pctAll);
      if (i >= 0) SetCurrentCategory(i);
    }
  }
  TProfileCategory* open = OpenCategory();
  if (open) open->FillItems();
  const int index = item && open ? open->Items->IndexOf(item) : -1;
  FSelectedIndex = index;
  // The id is stored even when no item has it. The edit then shows an empty text until a list with
  // that id is loaded.
  FSelectedID = ID;
  ScrollItemIntoView(index);
  // A hidden pane can still change its size before it is shown, so the scroll is done again by
  // Popup.
  if (!FVisible) FPendingScroll = true;
  InvalidateItems();
  if (OnPaneChange) OnPaneChange(this);
}

// A disabled item is refused without asking. For others the answer is yes unless the handler sets
// the flag to false.
bool TProfilePane::CanChoose(TProfileItem* Item) {
  if (!Item || !Item->Enabled) return false;
  bool allow = true;
  if (OnItemCanChange) OnItemCanChange(this, Item, allow);
  return allow;
}

void TProfilePane::AddToRecent(TProfileItem* Item) {
  const int r = FCateList->IndexOfType(pctRecent);
  if (!Item || r < 0) return;
  TProfileCategory* recent = FCateList->Items(r);
  // Set first because this list is built here, choice by choice, and does not come from the format
  // lists.
  recent->Filled = true;
  TProfileItemList* list = recent->Items;
  const int at = list->IndexOf(Item);
  if (at > 0) {
    // Moving an entry to the front leaves the total height as it was, so the layout is reset only
    // when an entry is inserted. An entry already in front stays there.
    list->Move(at, 0);
  } else if (at < 0) {
    list->Insert(0, Item);
    while (list->Count() > kRecentLimit) list->Delete(list->Count() - 1);
    recent->ResetLayout();
  }
  // With the recent category open, the chosen row has just become the first one, and the selected
  // index must follow it.
  if (OpenCategory() == recent) FSelectedIndex = 0;
}

void TProfilePane::ChooseHot(bool CloseFirst) {
  TProfileCategory* c = OpenCategory();
  if (!c || FHotItem < 0 || FHotItem >= c->Items->Count()) return;
  TProfileItem* item = c->Items->Items(FHotItem);
  if (!CanChoose(item)) return;
  // The handlers called from here on may destroy the pane, so no member is touched after one of
  // them without asking the watch.
  TControlWatch watch(this);
  SetSelectedIndex(FHotItem);
  if (!watch.Alive()) return;
  AddToRecent(item);
  // A mouse choice hides the pane and gives up the capture before the owner hears of it; a choice
  // by key tells the owner first and closes afterwards. The owner hears of it even when the chosen
  // item was already selected.
  if (CloseFirst) {
    ClosePane();
    if (watch.Alive() && OnItemChosen) OnItemChosen(this);
  } else {
    if (OnItemChosen) OnItemChosen(this);
    if (watch.Alive()) ClosePane();
  }
}

void TProfilePane::DeleteHotItem() {
  TProfileCategory* c = OpenCategory();
  // Entries can be removed from the recent and custom categories alone. In the recent one just the
  // entry goes; in the custom one the format itself does.
  if (!c || (c->Type != pctRecent && c->Type != pctCustom)) return;
  if (FHotItem < 0 || FHotItem >= c->Items->Count()) return;
  const int index = FHotItem;
  TProfileItem* item = c->Items->Items(index);
  const bool custom = c->Type == pctCustom;
  const bool wasSelected = index == FSelectedIndex;
  c->Items->Delete(index);
  FHotItem = -1;
  if (custom) {
    // Out of every category (the recent one too) before it is freed.
    ForgetItem(item);
    // Extract takes the item out of its owner without freeing it, so the delete handler still gets
    // a valid item. It is freed after the handler returns.
    FUserItems->Extract(item);
  }
  TControlWatch watch(this);
  if (OnItemDelete) OnItemDelete(this, c, item);
  if (!watch.Alive()) return;
  if (custom) Free(item);
  // If the selected entry was removed, the one that moved into its place is selected, or the last
  // one: removing index 4 of 5 leaves 4 entries, and min(4, 3) gives index 3. An emptied category
  // falls back to the first built-in format.
  if (wasSelected) {
    FSelectedIndex = -1;
    if (c->Items->Count() == 0) {
      if (FFormatItems->Count() > 0) SelectProfileID(FFormatItems->Items(0)->EffectiveId());
      else FSelectedID = 0;
    } else {
      TProfileItem* next = c->Items->Items(std::min(index, c->Items->Count() - 1));
      FSelectedID = 0;
      SelectProfileID(next->EffectiveId());
    }
  }
  // The rows below have moved up, so the heights are taken again and the row now under the pointer
  // becomes the hot one, without waiting for a mouse move.
  c->ResetLayout();
  MeasureItems();
  RefreshHotFromCursor();
  Invalidate();
}

void TProfilePane::DeleteClick(TObject*) { DeleteHotItem(); }

// ---------------------------------------------------------------------------------------
// Layout

TRect TProfilePane::CategoryRect() {
  // Empty when the column is off. With a class strip of 60, a column of 120 and a margin of 4 it
  // runs from x = 64 to x = 176.
  if (!FShowCategory) return TRect{};
  TRect r{0, 0, FCategoryColumnWidth, ClientHeight()};
  if (FShowClass) OffsetRect(&r, FClassWidth, 0);
  InflateRect(&r, -FMargin, -FMargin);
  return r;
}

TRect TProfilePane::ItemsRect() {
  TRect r = ClientRect();
  if (FShowClass) r.left += FClassWidth;
  r.left += FCategoryColumnWidth;
  InflateRect(&r, -FMargin, -FMargin);
  // In a very small pane the margins could turn the rectangle inside out; it becomes empty
  // instead, so widths taken from it are not negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int TProfilePane::VisibleCategoryRows() {
  if (FCategoryRowHeight <= 0) return 0;
  const TRect c = CategoryRect();
  // The button row at the bottom and 4 pixels above it are kept free. A column 204 high with
  // 20-pixel buttons and 26-pixel rows shows (204 - 20 - 4) / 26 = 6 whole rows.
  return std::max(0, std::min(FCateList->Count(), int(c.bottom - c.top - FCustomButton->Height() - 4) / FCategoryRowHeight));
}

void TProfilePane::LayoutPane() {
  HDC screen = nullptr;
  // Before the window exists there is no DC to measure text with, so the screen's is lent to the
  // canvas and given back on every way out.
  if (!Canvas()->HandleAllocated() && !HandleAllocated()) {
    screen = GetDC(nullptr);
    Canvas()->SetHandle(screen);
  }
  auto giveBack = ScopeExit([&] {
    if (screen) {
      Canvas()->SetHandle(nullptr);
      ReleaseDC(nullptr, screen);
    }
  });
  Canvas()->SetFont(Font());
  MeasureItems();
  int height = Height();
  if (FShowCategory) {
    FWidestCategory = 0;
    FTallestCategory = 0;
    int total = 2 * FMargin;
    for (int i = 0; i < FCateList->Count(); ++i) {
      const SIZE s = MeasureLine(Canvas()->Handle(), Font()->Handle(), FCateList->Items(i)->Title);
      const int w = s.cx + (FCateIconWidth > 0 ? FCateIconWidth + FIconSpacing : 0);
      const int h = std::max<int>(s.cy, FCateIconWidth);
      FWidestCategory = std::max(FWidestCategory, w);
      FTallestCategory = std::max(FTallestCategory, h);
      total += FTallestCategory + FCategorySpacing;
    }
    FCategoryRowHeight = FTallestCategory + FCategorySpacing;
    // With no categories the row still gets a height, so the divisions by it stay valid.
    if (FTallestCategory == 0) FCategoryRowHeight = 20;
    // The last term leaves a square at the right end of each row for the small triangle that
    // PaintCategories draws there.
    FCategoryColumnWidth = 2 * FMargin + FWidestCategory + FArrowAllowance + FTallestCategory;
    // One more row is added for the buttons. Five categories 16 high with spacing 10 and margin 4
    // give 8 + 5 * 26 + 26 = 164, which the minimum of 212 then replaces.
    height = std::max(total + FCategoryRowHeight, FConstraints.MinHeight);
  } else {
    FCategoryColumnWidth = 0;
  }
  // The strip loses its width while it is off, and gets 60 when it is switched on again with no
  // width set.
  if (!FShowClass) FClassWidth = 0;
  else if (FClassWidth == 0) FClassWidth = 60;
  int width = Width();
  bool grew = false;
  if (FAutoWidth) {
    // Without a window the client width is taken as the width less the border, 1 pixel on each
    // side.
    const int client = HandleAllocated() ? ClientWidth() : Width() - 2;
    // The pane grows by what the widest item lacks. A client of 398 with a column of 150 and
    // margins of 4 leaves 240, so an item of 300 makes the pane 60 wider. It does not shrink here.
    const int free = client - FClassWidth - FCategoryColumnWidth - 2 * FMargin;
    if (free < FMaxItemWidth) {
      width += FMaxItemWidth - free;
      grew = true;
    }
  }
  // In the designer the size the user gave the pane is kept, and just the buttons are placed.
  if (!ComponentState().Contains(csDesigning)) {
    SetBounds(Left(), Top(), width, height);
    if (grew) MeasureItems();
  }
  PlaceButtons();
}

int TProfilePane::LargeColumns() {
  const TRect a = ItemsRect();
  // At least one column, so the divisions by this number are valid even in a pane narrower than a
  // cell.
  return std::max(1, int(a.right - a.left) / std::max(1, LargeCellWidth()));
}

int TProfilePane::LargeCellHeight() {
  // A font's height is negative when it is given as a character height, hence the absolute value.
  // With a font of 11, icons of 35 and both spacings 6, a cell is 11 + 35 + 12 + 6 = 64 high.
  return std::abs(Font()->Height()) + FItemIconWidth + 2 * FItemSpacing + FIconSpacing;
}

void TProfilePane::MeasureDetailsItem(TProfileItem* Item, int Type, int Width) {
  TProfileItemLayout& l = Item->Layouts[Type];
  // The sizes are kept per category type and hold as long as the area is equally wide. A change of
  // font therefore has to clear them, which CMFontChanged does.
  if (l.Height > 0 && l.AreaWidth == Width) return;
  const int allowance = FItemIconWidth > 0 ? FItemIconWidth + FIconSpacing : 0;
  UpdateFonts();
  HDC dc = Canvas()->Handle();
  // The measuring helpers select fonts straight into the DC, behind the canvas's back, so the font
  // it had selected is put back at the end.
  const HGDIOBJ kept = GetCurrentObject(dc, OBJ_FONT);
  auto restore = ScopeExit([&] { SelectObject(dc, kept); });
  const SIZE name = MeasureLine(dc, FBoldFont->Handle(), Item->Name);
  l.AreaWidth = Width;
  // With automatic width a long name may ask for more than the area has. MeasureItems notices,
  // takes the larger width and starts over.
  l.Width = FAutoWidth ? std::max<int>(Width, name.cx + allowance) : Width;
  l.TitleHeight = name.cy;
  if (!Item->Description.empty()) {
    const int d = MeasureWrapped(dc, Font()->Handle(), Item->Description, l.Width - allowance);
    // The 4 pixels are the gap that PaintDetailsRow leaves between name and description, so the
    // two must change together. A 14-pixel name and a 28-pixel description beside a 35-pixel icon
    // need 46, and 58 with a spacing of 6 above and below.
    l.Height = std::max(FItemIconWidth, d + l.TitleHeight + 4);
  } else {
    l.Height = std::max<int>(l.TitleHeight, FItemIconWidth);
  }
  l.Height += 2 * FItemSpacing;
}

void TProfilePane::MeasureItems() {
  // Called freely before the window exists; CreateWnd then makes up for it.
  if (!HandleAllocated()) return;
  TProfileCategory* c = OpenCategory();
  if (c) c->FillItems();
  Canvas()->SetFont(Font());
  // Showing or hiding the bar changes the width, and so the heights: once more at most.
  for (int pass = 0; pass < 3; ++pass) {
    const bool hadBar = (GetWindowLongW(FHandle, GWL_STYLE) & WS_VSCROLL) != 0;
    int content = 0;
    if (c) {
      // A height of 0 means not measured yet, so an unchanged category skips the work. An empty
      // one is marked with -1 for the same reason.
      if (c->LayoutHeight == 0) {
        const TRect a = ItemsRect();
        const int type = CategoryTypeOf(c);
        if (FViewStyle == vsLargeIcon) {
          const int cols = LargeColumns();
          FItemHeight = LargeCellHeight();
          // Divides rounding up: 7 items in 3 columns are (7 + 2) / 3 = 3 rows.
          c->LayoutHeight = (c->Items->Count() + cols - 1) / cols * FItemHeight;
        } else {
          FMaxItemWidth = a.right - a.left;
          int total = 0, tallest = 0;
          // When an item asks for more width than the others were measured with, the pass starts
          // again with that width, because descriptions wrap differently in it. The count puts an
          // end to this in any case.
          for (int guard = 0; guard < 64; ++guard) {
            bool wider = false;
            total = tallest = 0;
            for (int i = 0; i < c->Items->Count() && !wider; ++i) {
              TProfileItem* it = c->Items->Items(i);
              MeasureDetailsItem(it, type, FMaxItemWidth);
              if (it->Layouts[type].Width > FMaxItemWidth) {
                FMaxItemWidth = it->Layouts[type].Width;
                wider = true;
              }
              total += it->Layouts[type].Height;
              tallest = std::max(tallest, it->Layouts[type].Height);
            }
            if (!wider) break;
          }
          FItemHeight = tallest;
          c->LayoutHeight = total;
        }
        // An empty category still counts as measured.
        if (c->LayoutHeight == 0) c->LayoutHeight = -1;
      }
      content = std::max(0, c->LayoutHeight);
    }
    const int page = std::max(0, ClientHeight() - 2 * FMargin);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The upper end of a scroll range is inclusive. Content of 500 with a page of 200 gives the
    // range 0 to 499, and Windows then stops the thumb at 499 - 200 + 1 = 300, just where
    // ScrollItems stops.
    si.nMax = std::max(0, content - 1);
    si.nPage = UINT(page);
    si.nPos = 0;
    SetScrollInfo(FHandle, SB_VERT, &si, TRUE);
    // Measuring brings the list back to its top; whoever wants a certain row in view scrolls to it
    // afterwards.
    FItemScrollY = 0;
    const bool bar = page < content;
    if (bar != hadBar) ShowScrollBar(FHandle, SB_VERT, bar);
    // The style is read back from the window because SetScrollInfo may show or hide the bar by
    // itself. If its state has changed, the client width has too, and the heights are thrown away
    // for the next pass.
    const bool hasBar = (GetWindowLongW(FHandle, GWL_STYLE) & WS_VSCROLL) != 0;
    if (hasBar == hadBar || !c) break;
    c->LayoutHeight = 0;
  }
}

int TProfilePane::ContentHeight() {
  TProfileCategory* c = OpenCategory();
  return c ? std::max(0, c->LayoutHeight) : 0;
}

void TProfilePane::Resize() {
  inherited::Resize();
  // Sizes are also set before the lists exist and while the pane is being destroyed; there is
  // nothing to lay out then.
  if (!FCateList || !FAllCategory) return;
  for (int i = 0; i < FCateList->Count(); ++i) FCateList->Items(i)->ResetLayout();
  FAllCategory->ResetLayout();
  MeasureItems();
  PlaceButtons();
}

int TProfilePane::CategoryScrollLimit() {
  // In pixels: 10 categories with 6 visible rows of 26 can scroll by 104.
  return std::max(0, (FCateList->Count() - VisibleCategoryRows()) * FCategoryRowHeight);
}

void TProfilePane::UpdateArrowButtons() {
  const bool overflow = FCateList->Count() > VisibleCategoryRows();
  FCateUpButton->SetEnabled(overflow && FCategoryScroll > 0);
  FCateDownButton->SetEnabled(overflow && FCategoryScroll < CategoryScrollLimit());
}

void TProfilePane::PlaceButtons() {
  const bool show = FShowCategory;
  // A button with a Tag other than 0 stays hidden even when the column shows, which lets an owner
  // switch it off for good.
  for (TAssociateSkinButton* b : {FCateUpButton, FCateDownButton, FCustomButton}) b->SetVisible(show && b->Tag() == 0);
  if (!show) return;
  const TRect c = CategoryRect();
  // Placed from the right edge to the left: down, up, custom. Each takes its position from the one
  // before, so the order of these calls matters.
  const int y = c.bottom - FCateDownButton->Height();
  FCateDownButton->SetBounds(c.right - FCateDownButton->Width(), y, FCateDownButton->Width(), FCateDownButton->Height());
  FCateUpButton->SetBounds(FCateDownButton->Left() - FCateUpButton->Width(), y, FCateUpButton->Width(),
                           FCateUpButton->Height());
  FCustomButton->SetBounds(FCateUpButton->Left() - 4 - FCustomButton->Width(), c.bottom - FCustomButton->Height(),
                           FCustomButton->Width(), FCustomButton->Height());
  UpdateArrowButtons();
}

// ---------------------------------------------------------------------------------------
// Hot items, categories and scrolling

void TProfilePane::ForEachItemCell(const std::function<bool(int, TProfileItem*, const TRect&)>& Visit) {
  // The one walk over the item cells, used for painting, hit tests and ItemRect so that they
  // agree. Cells are in client coordinates with the scroll position taken off, and the callback
  // ends the walk by answering false.
  TProfileCategory* c = OpenCategory();
  if (!c) return;
  const TRect a = ItemsRect();
  const int count = c->Items->Count();
  if (FViewStyle == vsLargeIcon) {
    const int cols = LargeColumns(), w = LargeCellWidth(), h = LargeCellHeight();
    for (int i = 0; i < count; ++i) {
      // Cells fill row by row: with 3 columns, index 7 is in column 1 of row 2, counted from 0.
      const int x = a.left + (i % cols) * w, y = a.top + (i / cols) * h - FItemScrollY;
      if (!Visit(i, c->Items->Items(i), TRect{x, y, x + w, y + h})) return;
    }
    return;
  }
  const int type = CategoryTypeOf(c);
  int y = a.top - FItemScrollY;
  for (int i = 0; i < count; ++i) {
    TProfileItem* it = c->Items->Items(i);
    // The heights were stored by MeasureItems under the category's type; a row that was not
    // measured would have no height here.
    const int h = it->Layouts[type].Height;
    if (!Visit(i, it, TRect{a.left, y, a.right, y + h})) return;
    y += h;
  }
}

TRect TProfilePane::ItemRect(int Index) {
  TRect r{};
  ForEachItemCell([&](int i, TProfileItem*, const TRect& Cell) {
    // Walks up to the wanted cell and stops there. An index that is negative or past the end gives
    // an empty rectangle.
    if (i < Index) return true;
    if (i == Index) r = Cell;
    return false;
  });
  return r;
}

int TProfilePane::PaneHitTest(int X, int Y, bool UpdateHot) {
  const TRect client = ClientRect();
  const POINT p{X, Y};
  // While the mouse is captured, points outside the window arrive here too, and they clear the hot
  // item.
  if (!PtInRect(&client, p)) {
    if (UpdateHot) SetHotItem(-1);
    return phtNone;
  }
  int answer = phtPane;
  int item = -1;
  const TRect col = CategoryRect();
  if (FShowCategory && FCategoryRowHeight > 0 && PtInRect(&col, p)) {
    // The row is counted from the scrolled top. With rows of 26, the column starting at 4 and a
    // scroll of 52, y = 34 gives (34 + 52 - 4) / 26 = row 3.
    const int row = (Y + FCategoryScroll - col.top) / FCategoryRowHeight;
    if (row >= 0 && row < FCateList->Count()) {
      answer = phtCategory;
      // This moves only the highlight. The category is opened by a click, or by the hover timer
      // when the pointer rests on it.
      if (UpdateHot) SetHotCategory(row);
    }
  }
  const TRect a = ItemsRect();
  TProfileCategory* c = OpenCategory();
  if (answer == phtPane && c && PtInRect(&a, p)) {
    ForEachItemCell([&](int i, TProfileItem*, const TRect& Cell) {
      if (!PtInRect(&Cell, p)) return true;
      item = i;
      return false;
    });
    if (item >= 0) answer = phtItem;
  }
  if (UpdateHot) SetHotItem(item);
  return answer;
}

void TProfilePane::SetHotCategory(int Index) {
  if (Index == FHotCategory) return;
  FHotCategory = Index;
  if (HandleAllocated()) {
    RECT r = CategoryRect();
    // With the class strip on, the highlight begins further left than the column, so that part is
    // repainted as well.
    if (FShowClass) r.left = FMargin;
    InvalidateRect(FHandle, &r, FALSE);
  }
}

void TProfilePane::SetHotItem(int Index) {
  if (Index == FHotItem) return;
  FHotItem = Index;
  InvalidateItems();
  TProfileCategory* c = OpenCategory();
  const bool deletable = c && (c->Type == pctRecent || c->Type == pctCustom) && Index >= 0;
  // The button sits in the cell's upper corner in the icon view, and centred in the row, 10 pixels
  // from the right, in the list. PaintDetailsRow shortens the name by the same width.
  if (deletable) {
    const TRect r = ItemRect(Index);
    const int w = FDeleteButton->Width(), h = FDeleteButton->Height();
    if (FViewStyle == vsLargeIcon) FDeleteButton->SetBounds(r.right - w, r.top, w, h);
    else FDeleteButton->SetBounds(ItemsRect().right - w - 10, r.top + (r.bottom - r.top - h) / 2, w, h);
  }
  FDeleteButton->SetVisible(deletable);
  if (FViewStyle == vsLargeIcon) {
    const UnicodeString hint = c && Index >= 0 && Index < c->Items->Count() ? c->Items->Items(Index)->Description
                                                                           : UnicodeString();
    // The icon view shows the description as a hint. A hint still on screen belongs to the cell
    // just left, so it is taken down when the text changes.
    if (hint != Hint()) {
      SetHint(hint);
      if (Application) Application->CancelHint();
    }
  }
}

void TProfilePane::SetCurrentCategory(int Index) {
  if (!FShowCategory || Index == FCurrentCategory) return;
  FCurrentCategory = Index;
  FHotCategory = Index;
  // Both indexes belong to the old category. FSelectedID is untouched and no change event is sent:
  // browsing the categories does not alter the choice.
  FHotItem = -1;
  FSelectedIndex = -1;
  FDeleteButton->SetVisible(false);
  TProfileCategory* c = OpenCategory();
  if (c) {
    c->FillItems();
    const int32_t id = FSelectedID;
    // If the selected format is listed in this category as well, its place here becomes the
    // selected index.
    for (int i = 0; id != 0 && i < c->Items->Count(); ++i)
      if (c->Items->Items(i)->EffectiveId() == id) FSelectedIndex = i;
    // The first time a category opens with automatic width, its items may want a wider pane, so
    // the whole pane is laid out. Later visits just measure the items.
    if (FAutoWidth && !c->LayoutValid) {
      LayoutPane();
      c->LayoutValid = true;
    } else {
      MeasureItems();
    }
  } else {
    MeasureItems();
  }
  Invalidate();
}

void TProfilePane::ScrollItems(int DY) {
  if (!HandleAllocated()) return;
  const int page = std::max(0, ClientHeight() - 2 * FMargin);
  const int limit = std::max(0, ContentHeight() - page);
  // The target is held between 0 and what does not fit: with content 500, page 200 and a position
  // of 280, a step of 60 ends at 300 and moves by 20.
  const int target = std::max(0, std::min(FItemScrollY + DY, limit));
  const int dy = target - FItemScrollY;
  if (dy == 0) return;
  FItemScrollY = target;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  si.nPos = target;
  // The bar shows the new position once the steps of this turn of the message loop are
  // done (a wheel spin or a held arrow key draws it once, not once per step).
  SetScrollInfo(FHandle, SB_VERT, &si, FALSE);
  // One redraw message is pending at a time. If posting fails the flag stays false, and the next
  // step tries again.
  if (!FBarRedrawPosted) FBarRedrawPosted = PostMessageW(FHandle, CM_PANEBARREDRAW, 0, 0) != FALSE;
  RECT a = ItemsRect();
  if (std::abs(dy) < (a.bottom - a.top) / 2 && IsWindowVisible(FHandle)) {
    // Small steps move the pixels and paint the uncovered strip at once, without a paint
    // cycle of the window (which costs more than the strip under Wine).
    UpdateWindow(FHandle);
    // Waiting paints were done just before, because ScrollDC moves whatever pixels are there and
    // would carry outdated ones to places nobody repaints.
    HDC dc = GetDC(FHandle);
    ScrollDC(dc, 0, -dy, &a, &a, nullptr, nullptr);
    RECT strip = a;
    // Scrolling down by 26 in an area that ends at 208 uncovers the strip from 182 to 208;
    // scrolling up uncovers one at the top.
    if (dy > 0) strip.top = std::max(a.top, a.bottom - dy);
    else strip.bottom = std::min(a.bottom, a.top - dy);
    PaintRect(dc, strip);
    ReleaseDC(FHandle, dc);
  } else {
    InvalidateRect(FHandle, &a, FALSE);
  }
  // The delete button has to follow its row. Setting the hot index to -1 first gets past the test
  // for an unchanged index in SetHotItem, which then places the button anew.
  if (FDeleteButton->Visible()) {
    const int hot = FHotItem;
    FHotItem = -1;
    SetHotItem(hot);
  }
  UpdateWindow(FHandle);
}

void TProfilePane::ScrollCategories(int Y) {
  const int y = std::max(0, std::min(Y, CategoryScrollLimit()));
  if (y == FCategoryScroll) return;
  FCategoryScroll = y;
  UpdateArrowButtons();
  Invalidate();
}

void TProfilePane::ArrowClick(TObject* Sender) {
  ScrollCategories(FCategoryScroll + (Sender == FCateUpButton ? -FCategoryRowHeight : FCategoryRowHeight));
}

void TProfilePane::ArrowPaint(TObject* Sender) {
  auto* b = static_cast<TAssociateSkinButton*>(Sender);
  // A skinned button brings its own picture; the triangle is drawn for one without.
  if (b->HasSkinPart()) return;
  TCanvas* cv = b->Canvas();
  const TColor color = b->Enabled() ? TColor(0) : TColor(8421504);
  cv->Brush()->SetColor(color);
  cv->Pen()->SetColor(color);
  const bool down = b == FCateDownButton;
  const int x = (b->Width() - 8) / 2, y = down ? (b->Height() - 4) / 2 : (b->Height() - 8) / 2;
  // A 4-px high triangle, 8 px wide at its base.
  const POINT up[3] = {{x, y + 8 - 4 + 3}, {x + 8, y + 8 - 4 + 3}, {x + 4, y + 3}};
  const POINT dn[3] = {{x, y}, {x + 8, y}, {x + 4, y + 4}};
  cv->Polygon(down ? dn : up, 3);
}

void TProfilePane::ScrollItemIntoView(int Index) {
  TProfileCategory* c = OpenCategory();
  if (Index < 0 || !c || Index >= c->Items->Count() || !HandleAllocated()) return;
  const TRect a = ItemsRect();
  const int height = a.bottom - a.top;
  const TRect cell = ItemRect(Index);
  // Scrolls by the least that shows the row: one ending 230 below the top of an area 200 high
  // moves the list by 30, one that starts above the area moves it to the top edge.
  if (cell.bottom - a.top > height)
    ScrollItems(cell.bottom - a.top - height);
  else if (cell.top < a.top)
    ScrollItems(cell.top - a.top);
}

// ---------------------------------------------------------------------------------------
// Opening and closing

void TProfilePane::Popup(int ALeft, int ATop, int AHeight, int AWidth) {
  // Height comes before width in the parameters. The pane opens on the category of the selected
  // format, the custom one if it is a user format, even if another was left open last time.
  if (TProfileItem* sel = GetSelectedProfile(); sel && FShowCategory) {
    int i = -1;
    if (sel->IsUserFormat) i = FCateList->IndexOfType(pctCustom);
    if (i < 0) i = FCateList->IndexOfId(sel->CategoryId);
    if (i >= 0) SetCurrentCategory(i);
  }
  // Inside the work area of the monitor it opens on (not over the task bar).
  const TRect work = WorkAreaOf(TRect{ALeft, ATop, ALeft + AWidth, ATop + AHeight});
  // The right and bottom edges are dealt with first and the left and top last, so a pane larger
  // than the work area still shows its upper left corner.
  if (ATop + AHeight > work.bottom) ATop = work.bottom - AHeight;
  if (ALeft + AWidth > work.right) ALeft = work.right - AWidth;
  if (ALeft < work.left) ALeft = work.left;
  if (ATop < work.top) ATop = work.top;
  SetBounds(ALeft, ATop, AWidth, AHeight);
  const HWND w = Handle();
  const bool wasHidden = !IsWindowVisible(w);
  // Topmost but not activated: the focus stays in the edit, which passes the keys on. The pane's
  // own width and height are used, since SetBounds may have limited what was asked for.
  SetWindowPos(w, HWND_TOPMOST, ALeft, ATop, Width(), Height(), SWP_NOACTIVATE);
  if (wasHidden) {
    ShowWindow(w, SW_SHOWNOACTIVATE);
    FVisible = true;
    FShowing = true;
    if (!ComponentState().Contains(csDesigning)) {
      // The count tells WM_CAPTURECHANGED that this change of capture is the pane's own doing.
      // Holding the capture is what lets a press anywhere outside reach the pane and close it.
      ++FCaptureHandOver;
      SetCapture(w);
      --FCaptureHandOver;
    }
    // A position that differs from the usual cursor positions makes the first mouse move count,
    // even if the pointer has not moved since the last time.
    FLastCursor = TPoint{-1, -1};
  }
  if (FPendingScroll) {
    FPendingScroll = false;
    ScrollItemIntoView(FSelectedIndex);
  }
  Invalidate();
  Update();
}

void TProfilePane::ClosePane() {
  if (FHoverTimer && FHandle) KillTimer(FHandle, kHoverTimer);
  FHoverTimer = false;
  // The button under the pointer is told that the mouse has left, or it would still look hot when
  // the pane opens again.
  if (FMouseControl) {
    FMouseControl->Perform(CM_MOUSELEAVE, 0, 0);
    FMouseControl = nullptr;
  }
  if (FHandle) {
    // The capture is released only if the pane still has it; another window may have taken it,
    // which is one of the reasons for closing.
    if (GetCapture() == FHandle) {
      ++FCaptureHandOver;
      ReleaseCapture();
      --FCaptureHandOver;
    }
    ShowWindow(FHandle, SW_HIDE);
  }
  FVisible = false;
  FShowing = false;
  SetHotItem(-1);
  // Comes last, so that no member is touched after the owner's handler has run.
  if (OnPaneHide) OnPaneHide(this);
}

// ---------------------------------------------------------------------------------------
// Keys

void TProfilePane::PaneKeyDown(WORD Key) {
  // Works with the hot item as the cursor. Without one, Up and Down walk through the categories;
  // Right enters the item list and Left goes back. Nothing wraps round at either end.
  TProfileCategory* c = OpenCategory();
  const int count = c ? c->Items->Count() : 0;
  switch (Key) {
    case VK_RETURN: {
      TControlWatch watch(this);
      if (FHotItem >= 0) ChooseHot(false);
      // A successful choice has already closed the pane, so this is for Enter without a hot item
      // or on one that may not be chosen. The test keeps the owner from hearing of the closing
      // twice.
      if (watch.Alive() && FVisible) ClosePane();
      break;
    }
    case VK_ESCAPE:
      ClosePane();
      break;
    case VK_LEFT:
      SetHotItem(-1);
      break;
    case VK_RIGHT:
      if (FHotItem < 0 && count > 0) SetHotItem(0);
      break;
    case VK_UP:
    case VK_DOWN: {
      const int step = Key == VK_UP ? -1 : 1;
      if (FHotItem >= 0) {
        const int next = FHotItem + step;
        if (next >= 0 && next < count) {
          // Scrolled before it is made hot, so that the delete button is placed where the row
          // finally stands.
          ScrollItemIntoView(next);
          SetHotItem(next);
        }
      } else if (FShowCategory) {
        const int next = FCurrentCategory + step;
        if (next >= 0 && next < FCateList->Count()) SetCurrentCategory(next);
      }
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Mouse

TControl* TProfilePane::SubButtonAt(const TPoint& Client) {
  // With the capture on the pane, Windows does not send mouse messages to the child buttons, so
  // the one under the pointer is found by hand. Hidden ones are passed over.
  for (TAssociateSkinButton* b : {FDeleteButton, FCateUpButton, FCateDownButton, FCustomButton}) {
    const RECT r = b->BoundsRect();
    if (b->Visible() && PtInRect(&r, POINT{Client.x, Client.y})) return b;
  }
  return nullptr;
}

void TProfilePane::TrackControlUnderMouse(const TPoint& Client) {
  TControl* now = SubButtonAt(Client);
  if (now != FMouseControl) {
    // Enter and leave messages are sent by hand for the same reason, the old button's first.
    if (FMouseControl) FMouseControl->Perform(CM_MOUSELEAVE, 0, 0);
    FMouseControl = now;
    if (now) now->Perform(CM_MOUSEENTER, 0, 0);
  }
  // A request yields one leave message and is then used up. The flag, cleared when that message
  // comes, avoids asking again at every move.
  if (!FTrackingMouse) {
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_NONCLIENT, FHandle, 0};
    FTrackingMouse = TrackMouseEvent(&t) != FALSE;
  }
}

void TProfilePane::RefreshHotFromCursor() {
  if (!HandleAllocated() || !FVisible) return;
  const TPoint p = ScreenToClient(CursorPos());
  PaneHitTest(p.x, p.y, true);
}

void TProfilePane::NCPress(TMessage& Message) {
  // The scroll bar gets a press of its own: without the capture, then the capture again.
  const TPoint screen = ClientToScreen(LParamPoint(Message.LParam));
  const LPARAM sp = MAKELPARAM(short(screen.x), short(screen.y));
  ++FCaptureHandOver;
  auto back = ScopeExit([&] { --FCaptureHandOver; });
  // A press on the bar may run a message loop of its own, in which the pane can be closed or
  // destroyed, so the capture is taken back only if the pane is alive and open.
  TControlWatch watch(this);
  ReleaseCapture();
  const LRESULT ht = SendMessageW(FHandle, WM_NCHITTEST, 0, sp);
  SendMessageW(FHandle, WM_NCLBUTTONDOWN, WPARAM(ht), sp);
  if (watch.Alive() && FVisible) SetCapture(FHandle);
}

void TProfilePane::MouseMessage(TMessage& Message) {
  // All mouse input comes in client coordinates because of the capture, so it is sorted here into
  // the client area, the window's frame and scroll bar, and everything outside.
  const TPoint p = LParamPoint(Message.LParam);
  const TRect client = ClientRect();
  const bool inClient = PtInRect(&client, POINT{p.x, p.y}) != FALSE;
  RECT wr;
  GetWindowRect(FHandle, &wr);
  const TPoint screen = ClientToScreen(p);
  const bool inWindow = PtInRect(&wr, POINT{screen.x, screen.y}) != FALSE;
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      TrackControlUnderMouse(p);
      if (!inClient && inWindow) {
        // During a capture the system sends no non-client moves. They are passed on by hand so
        // that the scroll bar can react to the pointer, and a single leave message follows when it
        // goes outside.
        SendMessageW(FHandle, WM_NCMOUSEMOVE, SendMessageW(FHandle, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)),
                     MAKELPARAM(short(screen.x), short(screen.y)));
        FMouseInWindow = true;
      } else if (!inWindow && FMouseInWindow) {
        FMouseInWindow = false;
        SendMessageW(FHandle, WM_NCMOUSELEAVE, 0, 0);
      }
      const TPoint cur = CursorPos();
      // Windows also sends moves when the pointer has stood still, for instance after the contents
      // scrolled. Ignoring them keeps such a move from taking the hot item away from the arrow
      // keys.
      if (cur.x == FLastCursor.x && cur.y == FLastCursor.y) return;
      FLastCursor = cur;
      const int hit = PaneHitTest(p.x, p.y, true);
      if (hit == phtCategory) {
        // The timer starts afresh with each move over the column, so a category opens once the
        // pointer has rested and not while it passes across.
        if (FHoverTimer) KillTimer(FHandle, kHoverTimer);
        FHoverTimer = SetTimer(FHandle, kHoverTimer, kHoverMs, nullptr) != 0;
      } else {
        if (FHoverTimer) KillTimer(FHandle, kHoverTimer);
        FHoverTimer = false;
        // Back over the items, the highlight returns from a category that was merely touched to
        // the one that is open.
        if (hit == phtItem) SetHotCategory(FCurrentCategory);
      }
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!inWindow) {
        ClosePane();
        return;
      }
      if (!inClient) {
        // A left press on the frame is replayed for the scroll bar; a right press there does
        // nothing.
        if (Message.Msg == WM_LBUTTONDOWN) NCPress(Message);
        return;
      }
      if (PaneHitTest(p.x, p.y, true) == phtCategory) {
        if (FHoverTimer) KillTimer(FHandle, kHoverTimer);
        FHoverTimer = false;
        SetCurrentCategory(FHotCategory);
      } else {
        // The item is remembered on the press, and -1 is stored when there is none. The release
        // has to find the same item, so pressing on one row and letting go on another chooses
        // nothing.
        FPressedIndex = FHotItem;
      }
      return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (!inClient) return;
      const int hit = PaneHitTest(p.x, p.y, true);
      if (hit == phtItem && Message.Msg == WM_LBUTTONUP && FHotItem == FPressedIndex) {
        FPressedIndex = -1;
        ChooseHot(true);
      }
      FPressedIndex = -1;
      return;
    }
    default:
      return;
  }
}

void TProfilePane::WndProc(TMessage& Message) {
  const bool open = FVisible && FHandle && !ComponentState().Contains(csDesigning);
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
      if (!open) break;
      if (TControl* button = SubButtonAt(LParamPoint(Message.LParam))) {
        // To the button in its own coordinates. It takes (and gives back) the capture:
        // that is no reason to close.
        const TPoint p = LParamPoint(Message.LParam);
        ++FCaptureHandOver;
        TControlWatch watch(this);
        if (Message.Msg == WM_MOUSEMOVE) TrackControlUnderMouse(p);
        Message.Result = button->Perform(Message.Msg, Message.WParam,
                                         MAKELPARAM(short(p.x - button->Left()), short(p.y - button->Top())));
        // The count is a member, so it may not be lowered if the button's handler has destroyed
        // the pane.
        if (!watch.Alive()) return;
        --FCaptureHandOver;
        // While the left button is held the child button keeps the capture for its press. The pane
        // takes it back once the button is up.
        if (FVisible && GetCapture() != FHandle && !(GetKeyState(VK_LBUTTON) < 0)) {
          ++FCaptureHandOver;
          SetCapture(FHandle);
          --FCaptureHandOver;
        }
        return;
      }
      // A double click is treated as another press, so fast clicking on categories or rows loses
      // none.
      if (Message.Msg == WM_LBUTTONDBLCLK) Message.Msg = WM_LBUTTONDOWN;
      MouseMessage(Message);
      Message.Result = 0;
      return;
    case WM_CAPTURECHANGED:
      inherited::WndProc(Message);
      // Some other window has taken the capture, so clicks outside would no longer be seen: the
      // pane closes. Changes made by the pane itself are told apart by the count.
      if (open && FCaptureHandOver == 0 && HWND(Message.LParam) != FHandle) ClosePane();
      return;
    case WM_MOUSELEAVE:
    case WM_NCMOUSELEAVE:
      FTrackingMouse = false;
      if (Message.Msg == WM_NCMOUSELEAVE) SetHotItem(-1);
      break;
    case WM_MOUSEWHEEL: {
      inherited::WndProc(Message);
      if (Message.Result) return;
      // One pixel per unit, so an ordinary wheel notch of 120 scrolls 120 pixels. Turning away
      // from the user is positive and moves up, hence the minus signs below.
      const int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
      const TPoint p = ScreenToClient(LParamPoint(Message.LParam));
      const TRect col = CategoryRect();
      if (FShowCategory && PtInRect(&col, POINT{p.x, p.y})) ScrollCategories(FCategoryScroll - delta);
      else ScrollItems(-delta);
      Message.Result = 1;
      return;
    }
    case CM_PANEBARREDRAW:
      FBarRedrawPosted = false;
      if (FScrollBar && FScrollBar->Active()) FScrollBar->PaintNonClient(nullptr, nullptr);
      else RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return;
    case WM_MOUSEACTIVATE:
      // A click must not take the focus from the edit, which is where the keys arrive.
      Message.Result = MA_NOACTIVATE;
      return;
    case WM_KEYDOWN:
      if (open) {
        PaneKeyDown(WORD(Message.WParam));
        return;
      }
      break;
    default:
      break;
  }
  inherited::WndProc(Message);
}

void TProfilePane::WMTimer(TMessage& Message) {
  if (Message.WParam != kHoverTimer) return;
  // A Windows timer repeats until it is killed; this one is meant to fire once per rest of the
  // pointer.
  KillTimer(FHandle, kHoverTimer);
  FHoverTimer = false;
  if (FHotCategory >= 0) SetCurrentCategory(FHotCategory);
}

void TProfilePane::WMVScroll(TWMScroll& Message) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(FHandle, SB_VERT, &si);
  const int page = std::max(0, ClientHeight() - 2 * FMargin);
  int y = FItemScrollY;
  switch (Message.ScrollCode) {
    case SB_LINEUP: y -= std::max(1, FItemHeight); break;
    case SB_LINEDOWN: y += std::max(1, FItemHeight); break;
    case SB_PAGEUP: y -= page; break;
    case SB_PAGEDOWN: y += page; break;
    case SB_TOP: y = 0; break;
    // Far beyond any end, yet small enough not to overflow in the sums that follow; ScrollItems
    // cuts it down to the last position.
    case SB_BOTTOM: y = INT_MAX / 2; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The message carries just 16 bits. Read without a sign they serve ranges below 65536, so
      // 40000 does not turn negative; longer lists take the full position from the scroll info.
      y = si.nMax < 65536 ? int(uint16_t(Message.Pos)) + si.nMin : si.nTrackPos;
      break;
    default: return;
  }
  ScrollItems(y - FItemScrollY);
  Message.Result = 0;
}

void TProfilePane::CMHintShow(TCMHintShow& Message) {
  // The list view already prints the description in the row, so its hints are left to the
  // inherited handling.
  if (FViewStyle != vsLargeIcon) {
    RW_INHERITED(Message);
    return;
  }
  TProfileCategory* c = OpenCategory();
  if (!c || FHotItem < 0 || FHotItem >= c->Items->Count()) {
    // A result other than 0 keeps the hint from showing. The same is answered below for an item
    // without a description.
    Message.Result = 1;
    return;
  }
  THintInfo* info = Message.HintInfo;
  const TRect cell = ItemRect(FHotItem);
  info->HintStr = c->Items->Items(FHotItem)->Description;
  // The hint holds while the pointer stays in this cell, and it appears directly under it.
  info->CursorRect = cell;
  info->HintPos = ClientToScreen(TPoint{cell.left, cell.bottom});
  info->HintMaxWidth = ClientWidth() - FClassWidth - FCategoryColumnWidth;
  Message.Result = info->HintStr.empty() ? 1 : 0;
}

void TProfilePane::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // Forgetting the handle makes UpdateFonts build the bold font anew.
  FBoldFontFor = nullptr;
  // The stored sizes are checked against the width alone, not the font, so they are cleared in
  // every item. The list may be null here, since the message can come before the lists are
  // created.
  for (TProfileItemList* l : {FFormatItems, FUserItems})
    for (int i = 0; l && i < l->Count(); ++i)
      for (auto& layout : l->Items(i)->Layouts) layout = TProfileItemLayout{};
  if (!FCateList) return;
  for (int i = 0; i < FCateList->Count(); ++i) FCateList->Items(i)->ResetLayout();
  FAllCategory->ResetLayout();
  if (HandleAllocated()) LayoutPane();
}

void TProfilePane::CMSkinChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // The pictures found earlier belong to the old skin, so they are looked up again by the names
  // that were kept.
  ResolveSkins();
  Invalidate();
}

void TProfilePane::WMLangChanged(TMessage& Message) {
  TLanguageMgr* mgr = GetLanguageMgr();
  TLanguageItem* lang = mgr ? mgr->CurrentItem : nullptr;
  if (lang) {
    XMLRef<IXMLNode> formats = lang->FindSection(L"Formats");
    XMLRef<IXMLNode> profiles = lang->FindSection(L"Profiles");
    FFormatItems->ApplyTranslations(formats.get());
    FUserItems->ApplyTranslations(formats.get());
    FCateList->ApplyTranslations(profiles.get());
    // Automatic width only adds to the pane's width. On a change of language it therefore starts
    // again from the smallest, or a pane widened for long names would stay wide for short ones.
    if (lang->LangID != FLastLangID && FAutoWidth) {
      SetWidth(std::max(FConstraints.MinWidth, FCategoryColumnWidth + FClassWidth + 2 * FMargin));
    }
    FLastLangID = lang->LangID;
  }
  for (int i = 0; i < FCateList->Count(); ++i) FCateList->Items(i)->ResetLayout();
  FAllCategory->ResetLayout();
  LayoutPane();
  Invalidate();
  Message.Result = 0;
}

void TProfilePane::WMNCPaint(TMessage& Message) {
  RW_INHERITED(Message);
  // Drawn after the inherited painting, so that the pane's own border colour lies on top.
  DrawWindowBorder(FHandle, HRGN(Message.WParam), clNone, FBorderColor, false);
}

// ---------------------------------------------------------------------------------------
// Painting

void TProfilePane::InvalidateItems() {
  if (!HandleAllocated()) return;
  RECT r = ItemsRect();
  InvalidateRect(FHandle, &r, FALSE);
}

void TProfilePane::DrawIcon(TSkinItem* Images, const UnicodeString& Name, const TRect& Box, bool Stretch) {
  if (!Images || Name.empty() || Box.right <= Box.left || Box.bottom <= Box.top) return;
  // The name is looked for among the picture slices first and then among the named parts. If
  // neither has it, nothing is drawn.
  if (TSkinItemSlice* slice = TSkinItem::FindSlice(Images, Name)) {
    const TRect r = FitRect(Box, slice->Width(), slice->Height(), Stretch, true, true);
    slice->Draw(Canvas(), r);
    return;
  }
  if (TSkinItemState* state = TSkinItem::GetNamedPartState(Images, Name, 0))
    DrawSkinState(state, Canvas(), FitRect(Box, Box.right - Box.left, Box.bottom - Box.top, Stretch, true, true));
}

// Buffered like every double-buffered control, but only the part that needs it: a scroll
// by one row paints one row, not the whole pane.
void TProfilePane::PaintRect(HDC DC, const RECT& R) {
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0) return;
  // One buffer for the pane's life, grown as needed: making one per paint costs more
  // than painting a row.
  if (!FBufferDC || w > FBufferSize.x || h > FBufferSize.y) {
    FreeBuffer();
    // At least as large as the client area, so that a small strip painted first does not lead to a
    // new buffer at the next full paint.
    FBufferSize = TPoint{std::max(w, ClientWidth()), std::max(h, ClientHeight())};
    FBufferDC = CreateCompatibleDC(DC);
    FBufferBitmap = CreateCompatibleBitmap(DC, FBufferSize.x, FBufferSize.y);
    FBufferOld = SelectObject(FBufferDC, FBufferBitmap);
  }
  HDC mem = FBufferDC;
  // The clip of the last use is removed first. The origin is then shifted so that the rectangle's
  // corner falls on the buffer's corner: a strip from y = 182 is drawn at the buffer's row 0,
  // while the painting code goes on using the pane's coordinates.
  SelectClipRgn(mem, nullptr);
  SetViewportOrgEx(mem, -R.left, -R.top, nullptr);
  IntersectClipRect(mem, R.left, R.top, R.right, R.bottom);
  TControlWatch watch(this);
  // A WM_PAINT that carries a DC is passed by WMPaint to the inherited painting, which draws into
  // that DC; so this does not come back here in a circle.
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  if (watch.Alive()) BitBlt(DC, R.left, R.top, w, h, mem, R.left, R.top, SRCCOPY);
}

void TProfilePane::FreeBuffer() {
  if (!FBufferDC) return;
  // A bitmap cannot be deleted while it is selected into a DC, so the DC gets its first bitmap
  // back beforehand.
  SelectObject(FBufferDC, FBufferOld);
  DeleteObject(FBufferBitmap);
  DeleteDC(FBufferDC);
  FBufferDC = nullptr;
  FBufferBitmap = nullptr;
  FBufferOld = nullptr;
}

void TProfilePane::WMPaint(TWMPaint& Message) {
  if (Message.DC || !FDoubleBuffered) {
    RW_INHERITED(Message);
    return;
  }
  PAINTSTRUCT ps{};
  // The handle is kept in a local, so EndPaint can still be called with it if a paint handler
  // destroys the pane.
  const HWND wnd = FHandle;
  HDC dc = BeginPaint(wnd, &ps);
  auto end = ScopeExit([&] { EndPaint(wnd, &ps); });
  PaintRect(dc, ps.rcPaint);
  Message.Result = 0;
}

void TProfilePane::UpdateFonts() {
  // The bold font is a copy of the pane's font and is made again only when that font's handle has
  // changed, so calling this before each measurement costs little.
  if (FBoldFontFor == Font()->Handle()) return;
  FBoldFont->Assign(Font());
  FBoldFont->SetStyle(Font()->Style() << fsBold);
  FBoldFontFor = Font()->Handle();
}

void TProfilePane::Paint() {
  TCanvas* cv = Canvas();
  UpdateFonts();
  // The helpers select fonts into the DC themselves; the canvas takes its own back after.
  auto back = ScopeExit([&] { cv->Refresh(); });
  RECT clip;
  if (GetClipBox(cv->Handle(), &clip) == ERROR) clip = ClientRect();
  cv->Brush()->SetColor(Color());
  cv->Brush()->SetStyle(bsSolid);
  cv->FillRect(clip);
  if (ComponentState().Contains(csDesigning)) DrawDesignOutline(this, cv);
  // One pixel wider than the column, to take in the separating line. When a scroll repaints just a
  // strip of the item list, the categories are skipped.
  const RECT column{0, 0, (FShowClass ? FClassWidth : 0) + FCategoryColumnWidth + 1, ClientHeight()};
  RECT overlap;
  if (FShowCategory && IntersectRect(&overlap, &column, &clip)) PaintCategories();
  {
    const TRect a = ItemsRect();
    // The clip keeps rows that are half scrolled out from running into the margins. RestoreDC also
    // brings back the earlier pen, brush and font, which the canvas does not know of, hence the
    // refresh.
    const int saved = SaveDC(cv->Handle());
    IntersectClipRect(cv->Handle(), a.left, a.top, a.right, a.bottom);
    PaintItems();
    RestoreDC(cv->Handle(), saved);
    cv->Refresh();
  }
  if (FShowCategory) {
    cv->Pen()->SetColor(FBorderColor);
    cv->Pen()->SetStyle(psSolid);
    const int h = ClientHeight();
    if (FShowClass) {
      cv->MoveTo(FClassWidth, 0);
      cv->LineTo(FClassWidth, h);
    }
    const int x = (FShowClass ? FClassWidth : 0) + FCategoryColumnWidth;
    cv->MoveTo(x, 0);
    cv->LineTo(x, h);
  }
}

void TProfilePane::PaintCategories() {
  TCanvas* cv = Canvas();
  const TRect col = CategoryRect();
  const int rows = VisibleCategoryRows();
  const int first = FCategoryRowHeight > 0 ? FCategoryScroll / FCategoryRowHeight : 0;
  // Class bands: consecutive categories of one non-empty class share one.
  if (FShowClass) {
    for (int i = first; i < std::min(FCateList->Count(), first + rows);) {
      TProfileCategory* c = FCateList->Items(i);
      int j = i + 1;
      // If rows 2, 3 and 4 share a class, j stops at 5 and one band covers the three. A category
      // without a class ends the run at once and gets no band.
      while (j < std::min(FCateList->Count(), first + rows) && !c->Class.empty() && FCateList->Items(j)->Class == c->Class)
        ++j;
      if (!c->Class.empty()) {
        TRect band{FMargin, col.top + i * FCategoryRowHeight - FCategoryScroll, FClassWidth,
                   col.top + j * FCategoryRowHeight - FCategoryScroll};
        if (TColor(c->BackColor) != clNone) {
          cv->Brush()->SetColor(TColor(c->BackColor));
          cv->FillRect(band);
        }
        band.left += 2;
        DrawLine(cv->Handle(), Font()->Handle(), Font()->Color(), c->Class, band);
      }
      i = j;
    }
  }
  for (int i = first; i < std::min(FCateList->Count(), first + rows); ++i) {
    TProfileCategory* c = FCateList->Items(i);
    TRect row{col.left, col.top + i * FCategoryRowHeight - FCategoryScroll, col.right,
              col.top + (i + 1) * FCategoryRowHeight - FCategoryScroll};
    TColor text = Font()->Color();
    // The highlight marks the hot category, not the open one; the two are brought together when
    // the category opens or the pointer returns to the items.
    if (i == FHotCategory) {
      TRect fill = row;
      if (FShowClass) fill.left -= FMargin;
      cv->Brush()->SetColor(FActiveCateColor);
      cv->FillRect(fill);
      text = ContrastTextColor(FActiveCateColor);
    }
    TRect content = row;
    content.left += 2;
    if (FCateIconWidth > 0) {
      DrawIcon(FCateImages, c->Icon, TRect{content.left, row.top, content.left + FCateIconWidth, row.bottom}, false);
      content.left += FCateIconWidth + FIconSpacing;
    }
    DrawLine(cv->Handle(), Font()->Handle(), text, c->Title, content);
    // The arrow that says "opens on the right".
    const int ax = row.right - FTallestCategory, ay = row.top + (FCategoryRowHeight - 12) / 2;
    cv->Brush()->SetColor(text);
    cv->Pen()->SetColor(text);
    const POINT arrow[3] = {{ax, ay}, {ax, ay + 12}, {ax + 6, ay + 6}};
    cv->Polygon(arrow, 3);
  }
}

TColor TProfilePane::PaintItemBackground(TProfileItem* Item, const TRect& Cell, bool Selected, bool Hot) {
  // Fills the cell if needed and answers the colour for its text. A disabled item gets no fill
  // even when hot or selected, and the selection's colour goes before the hot one.
  if (!Item->Enabled) return clGrayText;
  if (!Selected && !Hot) return Font()->Color();
  const TColor fill = Selected ? FActiveItemColor : FFocusItemColor;
  Canvas()->Brush()->SetColor(fill);
  Canvas()->FillRect(Cell);
  return ContrastTextColor(fill);
}

void TProfilePane::PaintDetailsRow(TProfileItem* Item, const TRect& Row, int Index, bool Selected, bool Hot) {
  TCanvas* cv = Canvas();
  const TColor text = PaintItemBackground(Item, Row, Selected, Hot);
  DrawIcon(FItemImages, Item->Icon, TRect{Row.left + 2, Row.top, Row.left + 2 + FItemIconWidth, Row.bottom}, false);
  TProfileCategory* c = OpenCategory();
  const TProfileItemLayout& l = Item->Layouts[CategoryTypeOf(c)];
  TRect name{Row.left + FItemIconWidth + FIconSpacing + 2, Row.top + FItemSpacing / 2, Row.right,
             Row.top + FItemSpacing / 2 + l.TitleHeight};
  // Leaves room for the delete button, so that the ellipsis falls before it and not underneath.
  if (Index == FHotItem && c && (c->Type == pctRecent || c->Type == pctCustom))
    name.right -= FDeleteButton->Width() + 10;
  HDC dc = cv->Handle();
  DrawLine(dc, FBoldFont->Handle(), text, Item->Name, name);
  if (!Item->Description.empty()) {
    SelectObject(dc, Font()->Handle());
    // The same offsets as in MeasureDetailsItem; otherwise the last line of a description would be
    // cut off or leave a gap.
    RECT d{name.left, name.top + l.TitleHeight + 4, Row.right, Row.bottom};
    DrawTextW(dc, Item->Description.c_str(), int(Item->Description.size()), &d, DT_WORDBREAK | DT_NOPREFIX);
  }
}

void TProfilePane::PaintLargeCell(TProfileItem* Item, const TRect& Cell, bool Selected, bool Hot) {
  TCanvas* cv = Canvas();
  const TColor text = PaintItemBackground(Item, Cell, Selected, Hot);
  const TRect icon{Cell.left + FItemSpacing, Cell.top + FItemSpacing, Cell.left + FItemSpacing + FItemIconWidth,
                   Cell.top + FItemSpacing + FItemIconWidth};
  DrawIcon(FItemImages, Item->Icon, icon, true);
  TRect name = Cell;
  InflateRect(&name, -FItemSpacing, -FItemSpacing);
  // In a cell 64 high with icons of 35 and both spacings 6, the name gets the lines from 47 to 63,
  // since its box may reach 5 pixels into the lower spacing.
  name.top += FItemIconWidth + FIconSpacing;
  name.bottom += 5;
  DrawLine(cv->Handle(), Font()->Handle(), text, Item->Name, name, DT_CENTER);
}

void TProfilePane::PaintItems() {
  RECT clip;
  if (GetClipBox(Canvas()->Handle(), &clip) == ERROR) clip = ItemsRect();
  const bool large = FViewStyle == vsLargeIcon;
  // The cells come in rows from the top: the first below the clip ends the walk.
  ForEachItemCell([&](int i, TProfileItem* it, const TRect& Cell) {
    if (Cell.top >= clip.bottom) return false;
    if (Cell.bottom <= clip.top) return true;
    // Compared by id and not by index, so the selected format is marked in whichever category
    // shows it.
    const bool selected = it->EffectiveId() == FSelectedID, hot = i == FHotItem;
    if (large)
      PaintLargeCell(it, Cell, selected, hot);
    else
      PaintDetailsRow(it, Cell, i, selected, hot);
    return true;
  });
}

// ---------------------------------------------------------------------------------------
// Properties

void TProfilePane::ResolveSkins() {
  FCateImages = nullptr;
  FItemImages = nullptr;
  if (!SkinEngine) return;
  FItemImages = SkinEngine->FindSkinItem(FItemImagesName);
  FCateImages = SkinEngine->FindSkinItem(FCateImagesName);
}

void TProfilePane::SetCateImagesSkin(const UnicodeString& Value) {
  UnicodeString name;
  int id = 0;
  // A text that does not parse as a skin name clears the setting, and no pictures are drawn.
  if (!ParseSkinName(Value, name, id)) name.clear();
  FCateImagesName = name;
  FCateImages = SkinEngine ? SkinEngine->FindSkinItem(name) : nullptr;
  Invalidate();
}

void TProfilePane::SetItemImagesSkin(const UnicodeString& Value) {
  UnicodeString name;
  int id = 0;
  if (!ParseSkinName(Value, name, id)) name.clear();
  FItemImagesName = name;
  FItemImages = SkinEngine ? SkinEngine->FindSkinItem(name) : nullptr;
  // The category pictures may have been named before the skin could supply them, so they are tried
  // again here.
  if (!FCateImages && SkinEngine) FCateImages = SkinEngine->FindSkinItem(FCateImagesName);
  Invalidate();
}

#define RW_PANE_SETTER(Name, Field, After) \
  void TProfilePane::Set##Name(decltype(Field) Value) { \
    if (Value == Field) return;                      \
    Field = Value;                                   \
    After;                                           \
    Invalidate();                                    \
  }

// Settings that change the geometry lay the pane out again, but only once it has a window, since
// CreateWnd does the first layout. The others just repaint. Setting a value it already has does
// nothing.
RW_PANE_SETTER(ShowCategory, FShowCategory, if (HandleAllocated()) LayoutPane())
RW_PANE_SETTER(ShowClass, FShowClass, if (!Value) FClassWidth = 0; if (HandleAllocated()) LayoutPane())
RW_PANE_SETTER(AutoWidth, FAutoWidth, if (HandleAllocated()) LayoutPane())
RW_PANE_SETTER(CategorySpacing, FCategorySpacing, if (HandleAllocated()) LayoutPane())
RW_PANE_SETTER(Margin, FMargin, if (HandleAllocated()) LayoutPane())
RW_PANE_SETTER(ViewStyle, FViewStyle, FAllCategory->ResetLayout();
               for (int i = 0; i < FCateList->Count(); ++i) FCateList->Items(i)->ResetLayout();
               if (HandleAllocated()) LayoutPane())
RW_PANE_SETTER(ItemSpacing, FItemSpacing, if (TProfileCategory* c = OpenCategory()) c->ResetLayout(); MeasureItems())
RW_PANE_SETTER(CateIconWidth, FCateIconWidth, (void)0)
RW_PANE_SETTER(ItemIconWidth, FItemIconWidth, (void)0)
RW_PANE_SETTER(IconSpacing, FIconSpacing, (void)0)
RW_PANE_SETTER(BorderColor, FBorderColor, (void)0)
RW_PANE_SETTER(ActiveCateColor, FActiveCateColor, (void)0)
RW_PANE_SETTER(ActiveItemColor, FActiveItemColor, (void)0)
RW_PANE_SETTER(ClassWidth, FClassWidth, (void)0)
#undef RW_PANE_SETTER

void TProfilePane::SetFocusItemColor(TColor Value) {
  if (Value == FFocusItemColor) return;
  FFocusItemColor = Value;
  InvalidateItems();
}

RW_REGISTER(TProfilePane) {
  b.message(WM_PAINT, &TProfilePane::WMPaint);
  b.message(WM_NCPAINT, &TProfilePane::WMNCPaint);
  b.message(WM_VSCROLL, &TProfilePane::WMVScroll);
  b.message(WM_TIMER, &TProfilePane::WMTimer);
  b.message(CM_HINTSHOW, &TProfilePane::CMHintShow);
  b.message(CM_FONTCHANGED, &TProfilePane::CMFontChanged);
  b.message(CM_SKINCHANGED, &TProfilePane::CMSkinChanged);
  b.message(WM_LANGCHANGED, &TProfilePane::WMLangChanged);
  b.prop(L"ShowCategory", &TProfilePane::GetShowCategory, &TProfilePane::SetShowCategory).def(true);
  b.prop(L"ShowClass", &TProfilePane::ShowClass, &TProfilePane::SetShowClass).def(false);
  b.prop(L"AutoWidth", &TProfilePane::AutoWidth, &TProfilePane::SetAutoWidth).def(true);
  b.prop(L"CategorySpacing", &TProfilePane::CategorySpacing, &TProfilePane::SetCategorySpacing).def(10);
  b.prop(L"ItemSpacing", &TProfilePane::ItemSpacing, &TProfilePane::SetItemSpacing).def(6);
  b.prop(L"CateIconWidth", &TProfilePane::CateIconWidth, &TProfilePane::SetCateIconWidth).def(16);
  b.prop(L"ItemIconWidth", &TProfilePane::ItemIconWidth, &TProfilePane::SetItemIconWidth).def(35);
  b.prop(L"IconSpacing", &TProfilePane::IconSpacing, &TProfilePane::SetIconSpacing).def(6);
  b.prop(L"Margin", &TProfilePane::Margin, &TProfilePane::SetMargin).def(4);
  b.prop(L"BorderColor", &TProfilePane::BorderColor, &TProfilePane::SetBorderColor).type(TColorTypeInfo()).def(int64_t(0));
  b.prop(L"ActiveCateColor", &TProfilePane::ActiveCateColor, &TProfilePane::SetActiveCateColor)
      .type(TColorTypeInfo())
      .def(int64_t(8943725));
  b.prop(L"ActiveItemColor", &TProfilePane::ActiveItemColor, &TProfilePane::SetActiveItemColor)
      .type(TColorTypeInfo())
      .def(int64_t(8943725));
  b.prop(L"FocusItemColor", &TProfilePane::FocusItemColor, &TProfilePane::SetFocusItemColor)
      .type(TColorTypeInfo())
      .def(int64_t(16048082));
  b.prop(L"CateImagesSkin", &TProfilePane::CateImagesSkin, &TProfilePane::SetCateImagesSkin);
  b.prop(L"ItemImagesSkin", &TProfilePane::ItemImagesSkin, &TProfilePane::SetItemImagesSkin);
  b.prop(L"ViewStyle", &TProfilePane::ViewStyle, &TProfilePane::SetViewStyle).def(vsDetails);
  b.prop(L"ClassWidth", &TProfilePane::ClassWidth, &TProfilePane::SetClassWidth).def(60);
}

// =======================================================================================
// TOvProfileEdit

void TOvProfileEdit::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // A form file may hold the pane as the edit's child.
  static const bool registered = [] {
    RegisterClass(TProfilePane::StaticClass());
    return true;
  }();
  (void)registered;
  SetReadOnly(true);
  SetButtonMode(true);
  // The left margin is kept for an icon of this width until SetProfileIcon puts in the real one.
  FIconWidth = 16;
  FIconSpacing = 4;
}

void TOvProfileEdit::Destroy() {
  OnSelectItem = nullptr;
  OnProfileChange = nullptr;
  OnDeleteItem = nullptr;
  OnCanChange = nullptr;
  if (FPane) {
    TProfilePane* pane = FPane;
    // The member is cleared before the pane goes, so anything that runs while it is destroyed sees
    // an edit without one. The pane is freed here even if the form owns it.
    FPane = nullptr;
    pane->RemoveFreeNotification(this);
    Free(pane);
  }
  inherited::Destroy();
}

void TOvProfileEdit::EnsurePane() {
  // The pane is made at the first call that asks for it, so an edit that is never opened or loaded
  // goes without one.
  if (FPane) return;
  TProfilePane* pane = Create<TProfilePane>(this);
  pane->SetName(L"ProfilePane");
  AdoptPane(pane);
}

void TOvProfileEdit::AdoptPane(TProfilePane* APane) {
  if (APane == FPane) return;
  if (FPane) {
    TProfilePane* old = FPane;
    FPane = nullptr;
    // A pane that this edit owns is freed when another takes its place. One that belongs to the
    // form is merely let go.
    if (old->Owner() == this) Free(old);
    else old->RemoveFreeNotification(this);
  }
  FPane = APane;
  if (!FPane) return;
  // A pane the form owns may go first.
  if (FPane->Owner() != this) FPane->FreeNotification(this);
  FPane->OnItemChosen = Bind(this, &TOvProfileEdit::PaneChosen);
  FPane->OnPaneHide = Bind(this, &TOvProfileEdit::PaneHidden);
  FPane->OnPaneChange = Bind(this, &TOvProfileEdit::PaneChanged);
  FPane->OnItemDelete = Bind(this, &TOvProfileEdit::PaneDelete);
  FPane->OnItemCanChange = Bind(this, &TOvProfileEdit::PaneCanChange);
}

void TOvProfileEdit::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  // Offers the pane as a child, so that saving a form writes it inside its edit.
  inherited::GetChildren(Proc, Root);
  if (FPane) Proc(FPane);
}

void TOvProfileEdit::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPane) FPane = nullptr;
}

TProfilePane* TOvProfileEdit::Pane() {
  EnsurePane();
  return FPane;
}

void TOvProfileEdit::CreateWnd() {
  inherited::CreateWnd();
  // The margins belong to the window and are lost with it, so they are set again each time one is
  // created.
  UpdateMargins();
}

void TOvProfileEdit::PaneChosen(TObject*) {
  // The handler receives the pane as its sender, not the edit.
  if (OnSelectItem) OnSelectItem(FPane);
}

void TOvProfileEdit::PaneHidden(TObject*) {
  // The pane can also close through a click elsewhere or by losing the capture, so the button is
  // let up here and not where it was pressed.
  SetPressed(false);
  SetButtonDown(false);
  RedrawFrame();
}

void TOvProfileEdit::PaneChanged(TObject* Sender) { UpdateProfileText(Sender); }

void TOvProfileEdit::PaneDelete(TObject* Sender, TProfileCategory* ACate, TProfileItem* AItem) {
  if (OnDeleteItem) OnDeleteItem(Sender, ACate, AItem);
}

void TOvProfileEdit::PaneCanChange(TObject* Sender, TProfileItem* AItem, bool& Allow) {
  if (OnCanChange) OnCanChange(Sender, AItem, Allow);
}

void TOvProfileEdit::UpdateProfileText(TObject* Cause) {
  // The icon shown is that of the item's category, not the item's own. A null cause means a mere
  // refresh of text and icon, without telling the owner that the choice has changed.
  TProfileItem* item = FPane ? FPane->GetSelectedProfile() : nullptr;
  if (item) {
    SetText(item->Name);
    TProfileCategory* cat = FPane->CateList()->FindById(item->CategoryId);
    SetProfileIcon(FPane->CateImagesSkin(), cat ? cat->Icon : UnicodeString());
  } else {
    SetText(UnicodeString());
    SetProfileIcon(UnicodeString(), UnicodeString());
  }
  if (Cause && OnProfileChange) OnProfileChange(Cause);
}

void TOvProfileEdit::SetProfileIcon(const UnicodeString& SkinItemName, const UnicodeString& IconName) {
  FIconItem = SkinEngine && !SkinItemName.empty() ? SkinEngine->FindSkinItem(SkinItemName) : nullptr;
  FIconName = IconName;
  TSkinItemSlice* slice = TSkinItem::FindSlice(FIconItem, IconName);
  // Without a picture the width is 0, so the text moves back to the left edge.
  FIconWidth = slice ? slice->Width() : 0;
  UpdateMargins();
  RedrawFrame();
  Invalidate();
}

void TOvProfileEdit::UpdateMargins() {
  if (!HandleAllocated()) return;
  // An icon 16 wide with a spacing of 4 pushes the text 20 pixels to the right.
  const int left = FIconWidth > 0 ? FIconWidth + FIconSpacing : 0;
  SendMessageW(FHandle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, 0));
}

void TOvProfileEdit::PaintFrameExtras(const TRect& Rect) {
  inherited::PaintFrameExtras(Rect);
  TSkinItemSlice* slice = TSkinItem::FindSlice(FIconItem, FIconName);
  TRect client;
  if (!slice || !GetClientRectInWindow(client)) return;
  // At the client area's top left, at the slice's own size (smaller when the edit is).
  const int h = std::min<int>(slice->Height(), int(client.bottom - client.top));
  // The width shrinks along with the height: a 16 by 16 picture in an edit 12 high is drawn 12 by
  // 12.
  const int w = slice->Height() > 0 ? slice->Width() * h / slice->Height() : 0;
  slice->Draw(FrameCanvas(), TRect{client.left, client.top, client.left + w, client.top + h});
}

void TOvProfileEdit::DropDown() {
  TProfilePane* pane = Pane();
  RECT er;
  GetWindowRect(Handle(), &er);
  // At least as wide as the edit. The lower limits are applied before the upper ones, so a very
  // wide edit still gets no more than the pane's maximum.
  int width = std::max<int>(pane->Width(), int(er.right - er.left));
  int height = pane->Height();
  const TSizeConstraints& k = pane->Constraints();
  if (k.MinWidth > 0) width = std::max(width, k.MinWidth);
  if (k.MinHeight > 0) height = std::max(height, k.MinHeight);
  if (k.MaxWidth > 0) width = std::min(width, k.MaxWidth);
  if (k.MaxHeight > 0) height = std::min(height, k.MaxHeight);
  int top = er.bottom;
  const TRect work = WorkAreaOf(TRect{er.left, er.bottom, er.left + width, er.bottom + height});
  // Opens above the edit if that is the set direction or if it does not fit below. Popup then
  // moves it if it would stick out of the work area.
  if (FPopupDirection == wpdUp || top + height > work.bottom) top = er.top - height;
  pane->Popup(er.left, top, height, width);
}

void TOvProfileEdit::ButtonMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::ButtonMouseDown(Button, Shift, X, Y);
  if (!watch.Alive()) return;
  // The edit needs the focus because it forwards the keys to the pane. Taking it can run other
  // handlers, so the watch is asked again.
  if (CanFocus()) SetFocus();
  if (!watch.Alive()) return;
  if (FPane && FPane->IsOpen()) {
    FPane->ClosePane();
  } else {
    DropDown();
  }
  if (watch.Alive()) SetButtonDown(false);
}

void TOvProfileEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TControlWatch watch(this);
  inherited::KeyDown(Key, Shift);
  if (!watch.Alive()) return;
  const bool open = FPane && FPane->IsOpen();
  const bool alt = Shift.Contains(ssAlt);
  // Plain arrows move within an open pane and do nothing when it is closed. Enter, or an arrow
  // with Alt, opens it; once it is open these go to the pane as well.
  if ((Key == VK_UP || Key == VK_DOWN) && !alt) {
    if (open) FPane->PaneKeyDown(Key);
  } else if (Key == VK_RETURN || ((Key == VK_UP || Key == VK_DOWN) && alt)) {
    if (!open) DropDown();
    else FPane->PaneKeyDown(Key);
  } else if (open && Key != 0) {
    FPane->PaneKeyDown(Key);
  } else {
    // With the pane closed, other keys are left for whoever comes next. The keys handled above are
    // set to 0, so nobody acts on them twice.
    return;
  }
  Key = 0;
}

void TOvProfileEdit::KeyUp(WORD& Key, TShiftState Shift) {
  inherited::KeyUp(Key, Shift);
}

void TOvProfileEdit::WMGetDlgCode(TWMGetDlgCode& Message) {
  RW_INHERITED(Message);
  // Enter and Esc belong to the pane while it is open; the arrows always.
  Message.Result |= DLGC_WANTARROWS;
  if (FPane && FPane->IsOpen()) Message.Result |= DLGC_WANTALLKEYS;
}

void TOvProfileEdit::WMLangChanged(TMessage& Message) {
  // The pane goes first, because its handler translates the item names that are read in the next
  // step. The text is set directly, so the owner gets no change event.
  if (FPane) FPane->Perform(WM_LANGCHANGED, Message.WParam, Message.LParam);
  if (TProfileItem* item = FPane ? FPane->GetSelectedProfile() : nullptr) SetText(item->Name);
  Message.Result = 0;
}

void TOvProfileEdit::CMSkinChanged(TMessage& Message) {
  RW_INHERITED(Message);
  if (FPane) FPane->Perform(CM_SKINCHANGED, Message.WParam, Message.LParam);
  // The icon came from the old skin and is looked up again after the pane has taken the new one.
  // With no cause given, the owner is not told of a change.
  UpdateProfileText(nullptr);
}

void TOvProfileEdit::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  UpdateMargins();
}

RW_REGISTER(TOvProfileEdit) {
  b.message(WM_LANGCHANGED, &TOvProfileEdit::WMLangChanged);
  b.message(CM_SKINCHANGED, &TOvProfileEdit::CMSkinChanged);
  b.message(CM_FONTCHANGED, &TOvProfileEdit::CMFontChanged);
  b.message(WM_GETDLGCODE, &TOvProfileEdit::WMGetDlgCode);
  b.prop(L"PopupDirection", &TOvProfileEdit::PopupDirection, &TOvProfileEdit::SetPopupDirection).def(wpdUp);
  // The button edit's own, with this edit's defaults.
  b.prop(L"ReadOnly", &TOvProfileEdit::ReadOnly, &TOvProfileEdit::SetReadOnly).def(true);
  b.prop(L"ButtonMode", &TOvProfileEdit::ButtonMode, &TOvProfileEdit::SetButtonMode).def(true);
  b.prop(L"OnSelectItem", &TOvProfileEdit::OnSelectItem, &TOvProfileEdit::OnSelectItem);
  b.prop(L"OnProfileChange", &TOvProfileEdit::OnProfileChange, &TOvProfileEdit::OnProfileChange);
  b.prop(L"OnDeleteItem", &TOvProfileEdit::OnDeleteItem, &TOvProfileEdit::OnDeleteItem);
  b.prop(L"OnCanChange", &TOvProfileEdit::OnCanChange, &TOvProfileEdit::OnCanChange);
}

/*
 * Draws a tab control from a skin item and builds a page control on top of it. ResolveSkin decides
 * which skin part holds the tabs and which the frame, and painting runs from WMPaint2 through
 * PaintWindow to PaintSkinTabs. In the page control, FPages holds the sheets in order while Tabs()
 * lists just those whose tab is shown, so page and tab indexes can differ. FTabShown on a sheet
 * says whether it has an entry there. Page changes meet in SetActivePage and ShowPage, which keep
 * tab index, visible sheet and focus in step.
 */
#include "QzPageControl.h"

#include <algorithm>

#include "QzCommon.h"
#include "ControlProps.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "forms.h"
#include "themes.h"

#ifndef TCM_HIGHLIGHTITEM
#define TCM_HIGHLIGHTITEM (TCM_FIRST + 51)
#endif

// =======================================================================================
// TQzCustomTabControl
void TQzCustomTabControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  ResolveSkin();
}

void TQzCustomTabControl::ResolveSkin() {
  FSkin.Resolve();
  const int parts = TSkinItem::GetPartCount(FSkin.Item);
  TSkinItemPart* p0 = TSkinItem::GetPart(FSkin.Item, 0);
  TSkinItemPart* p1 = TSkinItem::GetPart(FSkin.Item, 1);
  // More than two states in part 0 means it can draw normal, hot and active tabs.
  const bool tabStates = parts >= 2 && TSkinItemPart::GetStateCount(p0) > 2;
  // The second part is then the frame if it has too few states for tabs or is named Frame. Parts
  // with 3 and 1 states give tabs from part 0 and the frame from part 1; with 1 and 3 states it is
  // the other way round.
  FTabsInFirstPart = tabStates && (TSkinItemPart::GetStateCount(p1) < 3 || (p1 && SameText(p1->Name, L"Frame")));
  TSkinItemPart::ApplyToControl(tabStates ? p1 : p0, this);
  if (HandleAllocated()) RedrawAll();
}

TSkinItemPart* TQzCustomTabControl::TabPart() const {
  return TSkinItem::GetPart(FSkin.Item, FTabsInFirstPart ? 0 : 1);
}
TSkinItemPart* TQzCustomTabControl::FramePart() const {
  return TSkinItem::GetPart(FSkin.Item, FTabsInFirstPart ? 1 : 0);
}

void TQzCustomTabControl::SetSkinName(const UnicodeString& Value) {
  if (FSkin.SetSkinName(Value)) ResolveSkin();
}

void TQzCustomTabControl::RedrawAll() {
  if (HandleAllocated()) RedrawWindow(FHandle, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

void TQzCustomTabControl::CreateWnd() {
  inherited::CreateWnd();
  // Sets the window's cue state from the last input used, which DrawTabContent later asks for
  // before it draws a focus rectangle.
  SendMessageW(FHandle, WM_CHANGEUISTATE, UIS_INITIALIZE, 0);
}

void TQzCustomTabControl::TCMSetImageList(TMessage& Message) {
  RW_INHERITED(Message);
  RedrawAll();
}

void TQzCustomTabControl::WMHScroll(TMessage& Message) {
  RW_INHERITED(Message);
  // Scrolling moves the row of tabs, so the skinned strip has to be drawn again. WM_VSCROLL is
  // registered to this handler too.
  InvalidateTabs(true);
}

// Works out the tab strip from the control and page area sizes. With tabs on top, a height of 200
// and a page area 172 high, it covers 0 to 23; with tabs at the bottom, 167 to 200.
void TQzCustomTabControl::InvalidateTabs(bool Erase) {
  if (!HandleAllocated()) return;
  const TRect d = DisplayRect();
  const int w = Width(), h = Height();
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  TRect r{};
  switch (TabPosition()) {
    case tpTop: r = Rect(0, 0, w, h - dh - 5); break;
    case tpBottom: r = Rect(0, dh - 5, w, h); break;
    case tpLeft: r = Rect(0, 0, w - dw - 5, h); break;
    case tpRight: r = Rect(dw - 5, 0, w, h); break;
  }
  InvalidateRect(FHandle, &r, Erase);
}

// -1 stands for no hot tab. Without a skin item the value is just stored, since the skinned hot
// state is not drawn.
void TQzCustomTabControl::SetHotTab(int Value) {
  if (Value == FHotTab) return;
  FHotTab = Value;
  if (FSkin.Item) InvalidateTabs(false);
}

void TQzCustomTabControl::MouseMove(TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseMove(Shift, X, Y);
  // The inherited call can run a user handler that frees the control, hence the watch.
  if (watch.Alive()) SetHotTab(IndexOfTabAt(X, Y));
}

void TQzCustomTabControl::CMMouseLeave2(TCMMouseEnterLeave& Message) {
  RW_INHERITED(Message);
  SetHotTab(-1);
}

void TQzCustomTabControl::WMPaint2(TWMPaint& Message) {
  if (!FSkin.Item) {
    RW_INHERITED(Message);
    return;
  }
  // The custom-paint state sends the paint handler to PaintWindow instead of the
  // system's tab drawing.
  FControlState << csCustomPaint;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // The flag is for this one paint; a control freed by a handler must not be written to.
  if (watch.Alive()) FControlState >> csCustomPaint;
}

// Lends the canvas the paint DC and takes it back afterwards, on the exception path as well, so
// that the canvas never keeps a DC that is no longer valid. That cleanup is skipped when the
// control has been freed.
void TQzCustomTabControl::PaintWindow(HDC DC) {
  TCanvas* canvas = Canvas();
  canvas->Lock();
  canvas->SetHandle(DC);
  TControlWatch watch(this);
  try {
    PaintSkinTabs();
  } catch (...) {
    if (watch.Alive()) {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
    throw;
  }
  canvas->SetHandle(nullptr);
  canvas->Unlock();
}

// Grows the system's tab rectangle by 2 so that the skin covers the whole tab. With MoveRight,
// tabs at 10..60 and 60..110 become 8..58 and 58..108, which still meet exactly. Without it they
// overlap by 2, and the drawing order decides which one is on top.
TRect TQzCustomTabControl::SkinTabRect(int TabIndex, bool MoveRight) {
  TRect r = TabRect(TabIndex);
  r.left -= 2;
  r.top -= 2;
  if (MoveRight) r.right -= 2;
  r.bottom += 2;
  return r;
}

void TQzCustomTabControl::PaintSkinTabs() {
  const int active = TabIndex();
  if (active == -1) {
    PaintFrame();
  } else {
    // The active tab joins the frame: the frame leaves its place free.
    HDC dc = Canvas()->Handle();
    int saved = SaveDC(dc);
    const TRect r = SkinTabRect(active, true);
    // PaintFrame is clipped out of this rectangle, so the frame's edge does not run between the
    // active tab and its page.
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    PaintFrame();
    RestoreDC(dc, saved);
  }
  DrawAllTabs();
}

void TQzCustomTabControl::PaintFrame() {
  TRect r = DisplayRect();
  // The frame reaches 4 pixels beyond the page area, but 3 on the side of the tabs: with tabs on
  // top and a page area starting at 24, it starts at 21.
  InflateRect(&r, 4, 4);
  switch (TabPosition()) {
    case tpTop: r.top += 1; break;
    case tpBottom: r.bottom -= 1; break;
    case tpLeft: r.left += 1; break;
    case tpRight: r.right -= 1; break;
  }
  // A control squeezed to almost nothing has no room for a frame.
  if (r.bottom - r.top <= 2) return;
  if (TSkinItemState* s = TSkinItemPart::GetPartState(FramePart(), 0)) DrawSkinState(s, Canvas(), r);
}

void TQzCustomTabControl::DrawAllTabs() {
  const int count = Tabs()->Count();
  const int active = TabIndex();
  if (!MultiLine()) {
    for (int i = 0; i < count; ++i) DrawTab(i, SkinTabRect(i, true), i == active);
    return;
  }
  // Rows from the top row down; within a row from the last tab to the first.
  std::vector<std::pair<int, TRect>> order;
  // Builds a list sorted by falling top, with equal tops in index order, and then walks it
  // backwards. If tabs 0 and 1 have top 22 and tabs 2 and 3 have top 2, they are drawn as 3, 2, 1,
  // 0.
  for (int i = 0; i < count; ++i) {
    const TRect r = SkinTabRect(i, false);
    auto at = order.begin();
    while (at != order.end() && at->second.top >= r.top) ++at;
    order.insert(at, {i, r});
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) DrawTab(it->first, it->second, it->first == active);
}

void TQzCustomTabControl::DrawTab(int TabIndex, const TRect& Rect, bool Active) {
  if (!FSkin.Item) {
    inherited::DrawTab(TabIndex, Rect, Active);
    return;
  }
  // Active wins over hot, so pointing at the active tab does not change its look.
  const int state = Active ? 2 : TabIndex == FHotTab ? 1 : 0;
  if (TSkinItemState* s = TSkinItemPart::GetPartState(TabPart(), state)) DrawSkinState(s, Canvas(), Rect);
  // Owner drawing replaces just the text and image; the skin background is already there.
  if (OwnerDraw()) inherited::DrawTab(TabIndex, Rect, Active);
  else DrawTabContent(TabIndex, Rect);
}

// R is a copy, so insetting it here does not affect the caller. Text and image are centred
// together as one block, which is turned for tabs on the left or right side.
void TQzCustomTabControl::DrawTabContent(int TabIndex, TRect R) {
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  const TTabPosition pos = TabPosition();
  switch (pos) {
    case tpTop: R.top += 2; break;
    case tpBottom: R.bottom -= 2; break;
    case tpLeft:
      R.left += 2;
      // Orientation counts tenths of a degree anticlockwise: 900 makes the text run upwards, and
      // 2700 below makes it run downwards.
      canvas->Font()->SetOrientation(900);
      break;
    case tpRight:
      R.right -= 2;
      canvas->Font()->SetOrientation(2700);
      break;
  }
  const UnicodeString text = Tabs()->Strings(TabIndex);
  const int w = R.right - R.left, h = R.bottom - R.top;
  const SIZE ext = canvas->TextExtent(text);
  const int cx = ext.cx, cy = ext.cy;
  int iw = 0, ih = 0, gap = 0, image = -1;
  if (TCustomImageList* images = Images()) {
    // Room for an image is kept as soon as there is an image list, even for a tab whose index is
    // -1.
    image = GetImageIndex(TabIndex);
    iw = images->Width();
    ih = images->Height();
    gap = 4;
  }
  auto drawImage = [&](int X, int Y) {
    if (Images() && image >= 0) Images()->Draw(canvas, X, Y, image);
  };
  canvas->Brush()->SetStyle(bsClear);
  if (pos == tpTop || pos == tpBottom) {
    // With w 100, text 40 wide, image 16 and gap 4, the block of 60 starts 20 from the left and
    // the text at 40.
    const int x = R.left + (w - cx - iw - gap) / 2;
    drawImage(x, R.top + (h - ih) / 2);
    canvas->TextRect(R, x + iw + gap, R.top + (h - cy) / 2, text);
  } else if (pos == tpLeft) {
    const int tx = R.left + (w - cy) / 2;
    // Upward text starts at its lower end. With h 100, text length 40, image 16 and gap 4, ty is
    // 60: the text fills 20 to 60 and the image starts below it at 64.
    const int ty = R.top + cx + (h - cx - ih - gap) / 2;
    canvas->TextRect(R, tx, ty, text);
    drawImage(R.left + (w - iw) / 2, ty + gap);
  } else {
    const int iy = R.top + (h - cx - ih - gap) / 2;
    drawImage(R.left + (w - iw) / 2, iy);
    // Downward text hangs to the left of its starting point, so cy is added to x. With the numbers
    // used for the left side, the image is at 20 and the text starts at 40.
    canvas->TextRect(R, R.left + cy + (w - cy) / 2, iy + ih + gap, text);
  }
  // The turned font must not stay behind for the next tab or other drawing on this canvas.
  canvas->Font()->SetOrientation(0);
  if (HandleAllocated() && FocusCuesVisible(FHandle) && Focused() && TabIndex == this->TabIndex()) {
    if (pos == tpTop || pos == tpBottom) InflateRect(&R, -3, -1);
    else InflateRect(&R, -1, -3);
    // The brush was clear for the text and is made solid again in the control's colour for the
    // focus rectangle.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    DrawFocusRectOnCanvas(canvas, R);
  }
}

void TQzCustomTabControl::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  const TMessage& raw = reinterpret_cast<const TMessage&>(Message);
  HDC dc = Message.DC;
  if (!Transparent()) {
    // Without tabs there is no page to cover the middle, so the whole area is erased.
    if (Tabs()->Count() == 0) {
      RW_INHERITED(Message);
      return;
    }
    int saved = SaveDC(dc);
    const TRect d = DisplayRect();
    // The page area is left out because the sheet draws there itself; erasing it as well would
    // flicker.
    ExcludeClipRect(dc, d.left, d.top, d.right, d.bottom);
    RW_INHERITED(Message);
    RestoreDC(dc, saved);
    return;
  }
  // A double-buffered control gets this message with the same DC in both parameters when its
  // memory bitmap is being filled. Any other erase is skipped, since the finished bitmap covers
  // it.
  if (!DoubleBuffered() || raw.WParam == WPARAM(raw.LParam)) {
    int saved = SaveDC(dc);
    const TRect d = DisplayRect();
    ExcludeClipRect(dc, d.left, d.top, d.right, d.bottom);
    PaintParentBackground(this, dc);
    RestoreDC(dc, saved);
  }
  Message.Result = 1;
}

RW_REGISTER(TQzCustomTabControl) {
  b.message(WM_PAINT, &TQzCustomTabControl::WMPaint2);
  b.message(WM_ERASEBKGND, &TQzCustomTabControl::WMEraseBkgnd2);
  b.message(WM_HSCROLL, &TQzCustomTabControl::WMHScroll);
  b.message(WM_VSCROLL, &TQzCustomTabControl::WMHScroll);
  b.message(TCM_SETIMAGELIST, &TQzCustomTabControl::TCMSetImageList);
  b.message(CM_SKINCHANGED, &TQzCustomTabControl::CMSkinChanged);
  b.message(CM_MOUSELEAVE, &TQzCustomTabControl::CMMouseLeave2);
}

// =======================================================================================
// TQzTabSheet
void TQzTabSheet::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csAcceptsControls, csNoDesignVisible, csPannable};
  if (ThemeServices()->ThemesEnabled()) FControlStyle << csParentBackground;
  FAlign = alClient;
  // A sheet starts hidden; ShowPage makes it visible when it becomes the active page.
  FVisible = false;
}

void TQzTabSheet::Destroy() {
  // Leaves the page list while the sheet is still whole. When the page control itself is being
  // destroyed it has already cleared this pointer, and the step is skipped.
  if (FPageControl) FPageControl->DropPage(this);
  inherited::Destroy();
}

void TQzTabSheet::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.WindowClass.style |= CS_PARENTDC;
  if (!ThemeServices()->ThemesAvailable()) Params.WindowClass.style &= ~DWORD(CS_HREDRAW | CS_VREDRAW);
}

// Nothing to draw here: the background comes from WMEraseBkgnd2.
void TQzTabSheet::PaintWindow(HDC) {}

void TQzTabSheet::SetParentComponent(TComponent* Value) {
  // Read from a form inside a page control: the sheet becomes one of its pages.
  if (auto* pc = dynamic_cast<TQzPageControl*>(Value)) SetPageControl(pc);
  else inherited::SetParentComponent(Value);
}

// Leaves the old control before joining the new one. The parent is set ahead of AddPage because
// AddPage may make the sheet the active page at once. With null the sheet ends up without parent
// or page control.
void TQzTabSheet::SetPageControl(TQzPageControl* APageControl) {
  if (APageControl == FPageControl) return;
  if (FPageControl) FPageControl->DropPage(this);
  SetParent(APageControl);
  if (APageControl) APageControl->AddPage(this);
}

int TQzTabSheet::PageIndex() {
  if (!FPageControl) return -1;
  auto& pages = FPageControl->FPages;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : int(it - pages.begin());
}

void TQzTabSheet::SetPageIndex(int Value) {
  if (!FPageControl) return;
  auto& pages = FPageControl->FPages;
  const int last = int(pages.size()) - 1;
  // A negative index would fall outside the list as well.
  if (Value > last || Value < 0)
    throw EListError(Format(L"%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", {Value, last}));
  // Has to be read before the list changes, as it is the tab's position before the move.
  const int oldTab = VisibleTabIndex();
  const int cur = PageIndex();
  if (cur == Value) return;
  pages.erase(pages.begin() + cur);
  pages.insert(pages.begin() + Value, this);
  // Tabs move by their own index. With pages A, B and C, where B has no tab, moving C from page 2
  // to 0 moves its tab from 1 to 0.
  if (FTabShown) FPageControl->Tabs()->Move(oldTab, VisibleTabIndex());
}

// Counts the shown tabs in front of this sheet. With B hidden between A and C, C gets 1. A sheet
// without a tab gets -1.
int TQzTabSheet::VisibleTabIndex() {
  if (!FTabShown || !FPageControl) return -1;
  int n = 0;
  for (TQzTabSheet* p : FPageControl->FPages) {
    if (p == this) return n;
    if (p->FTabShown) ++n;
  }
  return -1;
}

void TQzTabSheet::SetTabVisible(bool Value) {
  if (Value == FTabVisible) return;
  FTabVisible = Value;
  SyncTabShown();
}

// Brings the tab list in line with FTabVisible, which is just the wish; FTabShown records what has
// been done, so repeated calls change nothing.
void TQzTabSheet::SyncTabShown() {
  const bool show = FPageControl && FTabVisible;
  if (show == FTabShown) return;
  if (show) {
    // Set before ShowTab, because VisibleTabIndex answers -1 while the flag is down and the tab
    // would have no place to go.
    FTabShown = true;
    FPageControl->ShowTab(this);
  } else {
    // The reverse order applies here: the index must be taken while the flag is still up.
    const int index = VisibleTabIndex();
    FTabShown = false;
    FPageControl->DropTab(this, index);
  }
}

void TQzTabSheet::SetImageIndex(int Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  // The caption is the same, but writing the tab's entry again is the way it is told about the new
  // image.
  if (FTabShown) FPageControl->Tabs()->SetStrings(VisibleTabIndex(), Caption());
}

void TQzTabSheet::CMTextChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  if (FTabShown) FPageControl->Tabs()->SetStrings(VisibleTabIndex(), Caption());
}

void TQzTabSheet::SetHighlighted(bool Value) {
  // While a form is being read the value is just stored, and the page control's Loaded applies it
  // later.
  if (!ComponentState().Contains(csReading)) {
    if (!FPageControl) throw EInvalidOperation(L"PageControl must first be assigned");
    if (FPageControl->HandleAllocated())
      SendMessageW(FPageControl->Handle(), TCM_HIGHLIGHTITEM, VisibleTabIndex(), MAKELONG(Value ? 1 : 0, 0));
  }
  FHighlighted = Value;
}

void TQzTabSheet::DoShow() {
  if (OnShow) OnShow(this);
}

void TQzTabSheet::DoHide() {
  if (OnHide) OnHide(this);
}

void TQzTabSheet::CMShowingChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  // A failing handler is reported and does not stop the page change.
  try {
    if (Showing()) DoShow();
    else DoHide();
  } catch (...) {
    if (Application) Application->HandleException(this);
    else throw;
  }
}

void TQzTabSheet::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  // With themes or a skin the sheet shows its parent's background through, under the same
  // buffering rule as in the tab control.
  if (FPageControl && (ThemeServices()->ThemesEnabled() || FPageControl->SkinItem())) {
    const TMessage& raw = reinterpret_cast<const TMessage&>(Message);
    if (!DoubleBuffered() || raw.WParam == WPARAM(raw.LParam)) PaintParentBackground(this, Message.DC);
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

RW_REGISTER(TQzTabSheet) {
  PublishWinControlProps(b);
  b.prop(L"Caption", &TQzTabSheet::Caption, &TQzTabSheet::SetCaption);
  b.prop(L"Highlighted", &TQzTabSheet::Highlighted, &TQzTabSheet::SetHighlighted).def();
  b.prop(L"ImageIndex", &TQzTabSheet::ImageIndex, &TQzTabSheet::SetImageIndex).def();
  // Not saved, because GetChildren hands out the sheets in page order and reading them back in
  // that order restores it.
  b.prop(L"PageIndex", &TQzTabSheet::PageIndex, &TQzTabSheet::SetPageIndex).stored(false);
  b.prop(L"TabVisible", &TQzTabSheet::TabVisible, &TQzTabSheet::SetTabVisible).def();
  b.prop(L"OnHide", &TQzTabSheet::OnHide, &TQzTabSheet::OnHide);
  b.prop(L"OnShow", &TQzTabSheet::OnShow, &TQzTabSheet::OnShow);
  b.message(CM_TEXTCHANGED, &TQzTabSheet::CMTextChanged2);
  b.message(CM_SHOWINGCHANGED, &TQzTabSheet::CMShowingChanged2);
  b.message(WM_ERASEBKGND, &TQzTabSheet::WMEraseBkgnd2);
}

// =======================================================================================
// TQzPageControl
void TQzPageControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FColor = clWindow;
  FParentColor = true;
  // The sheet class is registered once per process, so that forms can create sheets by class name
  // while they are being read.
  static bool sheetRegistered = false;
  if (!sheetRegistered) {
    RegisterClass(TQzTabSheet::StaticClass());
    sheetRegistered = true;
  }
}

void TQzPageControl::Destroy() {
  // The sheets die with their parent; they must not come back to remove themselves.
  for (TQzTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
  inherited::Destroy();
}

void TQzPageControl::Loaded() {
  inherited::Loaded();
  // SetHighlighted does not compare with the old value, so calling it with the stored one sends
  // the message that was held back during reading.
  for (TQzTabSheet* p : FPages) p->SetHighlighted(p->Highlighted());
}

TQzTabSheet* TQzPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= PageCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
  return FPages[Index];
}

// The sheet must be in FPages and know its control before SyncTabShown, since the tab's position
// is found by searching that list.
void TQzPageControl::AddPage(TQzTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  Page->SyncTabShown();
}

void TQzPageControl::DropPage(TQzTabSheet* Page) {
  // Looked up while Page is still in the list, as its neighbour is found from its place. Hidden
  // tabs are passed over at run time but count in the designer.
  TQzTabSheet* next = NextPage(Page, true, !ComponentState().Contains(csDesigning));
  // The search comes back to Page itself when there is no other candidate, and a sheet that is
  // leaving cannot stay active.
  if (next == Page) next = nullptr;
  if (Page->FTabShown) {
    const int index = Page->VisibleTabIndex();
    Page->FTabShown = false;
    DropTab(Page, index);
  }
  Page->FPageControl = nullptr;
  FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
  SetActivePage(next);
}

void TQzPageControl::ShowTab(TQzTabSheet* Page) {
  // The sheet is stored as the entry's object, which SyncActivePage reads to get from a tab to its
  // page.
  Tabs()->InsertObject(Page->VisibleTabIndex(), Page->Caption(), Page);
  SyncActivePage();
}

void TQzPageControl::DropTab(TQzTabSheet* Page, int Index) {
  // Noted before the deletion, because later steps can change FActivePage.
  const bool wasActive = Page == FActivePage;
  Tabs()->Delete(Index);
  if (wasActive) {
    // The tab that moves into the gap is chosen, or the last one. With three tabs, deleting active
    // tab 2 selects 1; deleting the only tab gives -1, which clears the active page.
    if (Index >= Tabs()->Count()) Index = Tabs()->Count() - 1;
    SetTabIndex(Index);
  }
  SyncActivePage();
}

// Skips pages with hidden tabs. With A, B hidden and C, tab 1 is page 2. A negative index comes
// back unchanged and one past the last tab gives -1.
int TQzPageControl::TabToPageIndex(int TabIndex) {
  if (TabIndex < 0) return TabIndex;
  int seen = 0;
  for (int i = 0; i < PageCount(); ++i) {
    if (FPages[i]->TabVisible() && ++seen == TabIndex + 1) return i;
  }
  return -1;
}

bool TQzPageControl::CanShowTab(int TabIndex) {
  const int page = TabToPageIndex(TabIndex);
  // A tab whose page is disabled cannot be opened.
  return page >= 0 && page < PageCount() && FPages[page]->Enabled();
}

int TQzPageControl::GetImageIndex(int TabIndex) {
  // An assigned handler decides on the image; otherwise each sheet's own index is used, counting
  // just visible tabs.
  if (OnGetImageIndex) return inherited::GetImageIndex(TabIndex);
  int seen = -1;
  for (TQzTabSheet* p : FPages) {
    if (!p->TabVisible()) continue;
    if (++seen == TabIndex) return p->ImageIndex();
  }
  return -1;
}

void TQzPageControl::SetTabIndex(int Value) {
  inherited::SetTabIndex(Value);
  // Keeps the check on the page at index Value, not on the page of tab Value.
  if (!FSettingActivePage && Value >= 0 && Value < PageCount() && FPages[Value]->TabVisible()) {
    const int page = TabToPageIndex(Value);
    if (page >= 0) SetActivePage(FPages[page]);
  }
}

void TQzPageControl::SyncActivePage() {
  const int tab = TabIndex();
  if (tab == -1) {
    SetActivePage(nullptr);
    return;
  }
  // An index past the end of the list is ignored and the active page stays.
  if (tab < Tabs()->Count()) SetActivePage(static_cast<TQzTabSheet*>(Tabs()->Objects(tab)));
}

void TQzPageControl::SetActivePage(TQzTabSheet* Page) {
  // A sheet of another control is ignored without an error.
  if (Page && Page->PageControl() != this) return;
  // The previous value is restored rather than false, so a nested call does not lower the flag for
  // the outer one.
  const bool wasSetting = FSettingActivePage;
  FSettingActivePage = true;
  auto restoreState = ScopeExit([&] { FSettingActivePage = wasSetting; });
  ShowPage(Page);
  // ShowPage can refuse the change. FActivePage then differs from Page, and the tab index is left
  // where ShowPage put it.
  if (!Page)
    inherited::SetTabIndex(-1);
  else if (Page == FActivePage)
    inherited::SetTabIndex(Page->VisibleTabIndex());
}

void TQzPageControl::SetActivePageIndex(int Index) {
  SetActivePage(Index >= 0 && Index < PageCount() ? FPages[Index] : nullptr);
}

void TQzPageControl::ShowPage(TQzTabSheet* Page) {
  if (Page == FActivePage) return;
  TCustomForm* form = GetParentFormOf(this);
  TQzTabSheet* old = FActivePage;
  // The control with the focus now (the form's active control follows only explicit sets).
  TWinControl* focused = FocusedControl();
  // With the focus inside the old page, the form is first asked to move it to the sheet itself.
  // This lets the focused control object to being left; if it does, the old tab is selected again
  // and nothing else changes.
  if (form && old && focused && old->ContainsControl(focused)) {
    form->SetActiveControl(old);
    if (form->ActiveControl() != old) {
      inherited::SetTabIndex(old->VisibleTabIndex());
      return;
    }
  }
  if (Page) {
    // The new page is shown before the old one is hidden, so there is no bare moment between them
    // and the focus has somewhere to go.
    Page->BringToFront();
    Page->SetVisible(true);
    if (form && old && form->ActiveControl() == old) {
      // A page that cannot take the focus leaves it on the page control.
      if (Page->CanFocus()) form->SetActiveControl(Page);
      else form->SetActiveControl(this);
    }
  }
  if (old) old->SetVisible(false);
  FActivePage = Page;
  // Moves the focus on from the sheet to a control inside it.
  if (form && Page && form->ActiveControl() == Page) Page->SelectNext(nullptr, true, true);
}

TQzTabSheet* TQzPageControl::NextPage(TQzTabSheet* Current, bool GoForward, bool OnlyVisibleTabs) {
  const int count = PageCount();
  if (count == 0) return nullptr;
  auto it = std::find(FPages.begin(), FPages.end(), Current);
  // For an unknown or null Current the start is chosen so that the first step lands on the first
  // page going forward or the last going back. With 3 pages, forward starts at 2 and (2 + 1) % 3
  // is 0.
  int start = it == FPages.end() ? (GoForward ? count - 1 : 0) : int(it - FPages.begin());
  int i = start;
  do {
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    TQzTabSheet* p = FPages[i];
    // The starting page is tried last, so Current itself is returned when no other page fits.
    if (!OnlyVisibleTabs || p->TabVisible()) return p;
  } while (i != start);
  return nullptr;
}

void TQzPageControl::CyclePage(bool GoForward, bool OnlyVisibleTabs) {
  TQzTabSheet* next = NextPage(FActivePage, GoForward, OnlyVisibleTabs);
  // CanChange is asked only when there is another page to go to.
  if (!next || next == FActivePage || !CanChange()) return;
  TControlWatch watch(this);
  SetActivePage(next);
  // The inherited version is called because the page is already set and Change would sync it
  // again.
  if (watch.Alive()) inherited::Change();
}

void TQzPageControl::Change() {
  TControlWatch watch(this);
  // The page follows the newly chosen tab first, so the inherited change handling finds ActivePage
  // up to date.
  if (TabIndex() >= 0) SyncActivePage();
  if (watch.Alive()) inherited::Change();
}

void TQzPageControl::ShowControl(TControl* Control) {
  auto* page = dynamic_cast<TQzTabSheet*>(Control);
  if (page && page->PageControl() == this) SetActivePage(page);
}

void TQzPageControl::GetChildren(const TGetChildProc& Proc, TComponent*) {
  // Hands out the sheets in page order, whatever their stacking order, which BringToFront changes.
  for (TQzTabSheet* p : FPages) Proc(p);
}

void TQzPageControl::SetChildOrder(TComponent* Child, int Order) {
  if (auto* page = dynamic_cast<TQzTabSheet*>(Child); page && page->PageControl() == this) page->SetPageIndex(Order);
}

bool TQzPageControl::HasFocusInside() {
  if (!HandleAllocated()) return false;
  HWND f = GetFocus();
  return f && (f == FHandle || IsChild(FHandle, f));
}

void TQzPageControl::CMDialogKey2(TWMKey& Message) {
  // GetKeyState is negative while a key is held down. Ctrl+Tab is taken only with the focus on
  // this control or inside it.
  if (Message.CharCode == VK_TAB && GetKeyState(VK_CONTROL) < 0 && HasFocusInside()) {
    // Forward without Shift, backward with it. Result 1 marks the key as used even when there is
    // no other page.
    CyclePage(GetKeyState(VK_SHIFT) >= 0, true);
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

RW_REGISTER(TQzPageControl) {
  PublishWinControlProps(b);
  b.prop(L"ActivePage", &TQzPageControl::ActivePage, &TQzPageControl::SetActivePage);
  b.prop(L"SkinName", &TQzPageControl::SkinName, &TQzPageControl::SetSkinName)
      .stored(&TQzPageControl::IsSkinNameStored);
  b.prop(L"Transparent", &TQzPageControl::Transparent, &TQzPageControl::SetTransparent).def();
  // Not saved, as ActivePage is published as well and names the page directly.
  b.prop(L"TabIndex", &TQzPageControl::TabIndex, &TQzPageControl::SetTabIndex).def().stored(false);
  b.message(CM_DIALOGKEY, &TQzPageControl::CMDialogKey2);
}

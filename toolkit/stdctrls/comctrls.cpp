/*
 * Wraps the system tab and progress windows as controls whose settings outlive the window handle.
 * Setters store a value in a field, then either message the live window or, where the setting is a
 * creation style, have the window built anew. CreateParams turns the fields into style bits and
 * CreateWnd replays the contents, while DestroyWnd reads back what may have changed in the window
 * meanwhile. The tab list writes to the window through its control, and both address tabs by the
 * same index, so the two sequences must stay in step.
 */
#include "comctrls.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------
// TTabStrings
void TTabStrings::CheckIndex(int Index, int Limit) {
  // Limit is exclusive: access to an existing item passes the count, Insert passes one more.
  if (Index < 0 || Index >= Limit) Error(L"List index out of bounds (%d)", Index);
}

UnicodeString TTabStrings::Get(int Index) {
  CheckIndex(Index, GetCount());
  return FItems[Index].Text;
}

TObject* TTabStrings::GetObject(int Index) {
  CheckIndex(Index, GetCount());
  return FItems[Index].Object;
}

void TTabStrings::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index, GetCount());
  // The object stays in the list alone; the window's tab carries text and image, so there is
  // nothing to send.
  FItems[Index].Object = AObject;
}

void TTabStrings::Put(int Index, const UnicodeString& S) {
  CheckIndex(Index, GetCount());
  FItems[Index].Text = S;
  // Without a window the list is enough, because CreateWnd inserts the tabs from it later.
  if (FTabControl && FTabControl->HandleAllocated()) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The structure also serves for reading text back, hence its non-const pointer; this message
    // only reads the string.
    item.pszText = const_cast<wchar_t*>(FItems[Index].Text.c_str());
    SendMessageW(FTabControl->Handle(), TCM_SETITEMW, Index, reinterpret_cast<LPARAM>(&item));
    // A longer or shorter text can change the number of tab rows, and with it the area left for
    // child controls.
    FTabControl->Realign();
  }
}

void TTabStrings::Insert(int Index, const UnicodeString& S) {
  // An index equal to the count is allowed and appends: with 3 tabs, 0 to 3 are accepted.
  CheckIndex(Index, GetCount() + 1);
  // The list must grow first, since WindowInsertTab reads the new item back from it.
  FItems.insert(FItems.begin() + Index, TItem{S, nullptr});
  if (FTabControl && FTabControl->HandleAllocated()) {
    FTabControl->WindowInsertTab(Index);
    FTabControl->Realign();
  }
}

void TTabStrings::Delete(int Index) {
  CheckIndex(Index, GetCount());
  // Only the pointer to the item's object is dropped; the object itself is not freed.
  FItems.erase(FItems.begin() + Index);
  if (FTabControl && FTabControl->HandleAllocated()) {
    SendMessageW(FTabControl->Handle(), TCM_DELETEITEM, Index, 0);
    FTabControl->Realign();
  }
}

void TTabStrings::Clear() {
  FItems.clear();
  if (FTabControl && FTabControl->HandleAllocated()) {
    SendMessageW(FTabControl->Handle(), TCM_DELETEALLITEMS, 0, 0);
    FTabControl->Realign();
  }
}

RW_REGISTER(TTabStrings) {}

// ---------------------------------------------------------------------------------------
// TCustomTabControl
void TCustomTabControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // This assigns the whole set, so styles put there by the base class do not carry over.
  FControlStyle = {csAcceptsControls, csDoubleClicks};
  SetBounds(0, 0, 289, 193);
  FTabStop = true;
  FTabs = Create<TTabStrings>();
  // The list needs this back pointer to pass its changes on to the window.
  FTabs->SetTabControl(this);
  auto* canvas = Create<TControlCanvas>();
  canvas->SetControl(this);
  FCanvas = canvas;
}

void TCustomTabControl::Destroy() {
  // The window goes first, while the list and canvas still exist, because messages during its
  // destruction can reach handlers that use them.
  if (FHandle) DestroyWindowHandle();
  FreeAndNil(FTabs);
  FreeAndNil(FCanvas);
  inherited::Destroy();
}

void TCustomTabControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The image list is being freed elsewhere, so the pointer must be dropped before anything uses
  // it again.
  if (Operation == opRemove && AComponent == FImages) SetImages(nullptr);
}

void TCustomTabControl::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  CreateSubClass(Params, WC_TABCONTROLW);
  // Keeps the tab window from painting over the child controls placed on it.
  Params.Style |= WS_CLIPCHILDREN;
  if (FMultiLine) Params.Style |= TCS_MULTILINE;
  if (FHotTrack) Params.Style |= TCS_HOTTRACK;
  if (FOwnerDraw) Params.Style |= TCS_OWNERDRAWFIXED;
  if (FRaggedRight) Params.Style |= TCS_RAGGEDRIGHT;
  if (FScrollOpposite) Params.Style |= TCS_SCROLLOPPOSITE;
  if (FStyle == tsButtons) Params.Style |= TCS_BUTTONS;
  // The flat look only takes effect together with the button style, so both bits are set.
  if (FStyle == tsFlatButtons) Params.Style |= TCS_BUTTONS | TCS_FLATBUTTONS;
  if (FTabPosition == tpBottom) Params.Style |= TCS_BOTTOM;
  // Vertical tabs require the multi-line style, so left and right positions set it even when
  // FMultiLine is false.
  if (FTabPosition == tpLeft) Params.Style |= TCS_VERTICAL | TCS_MULTILINE;
  if (FTabPosition == tpRight) Params.Style |= TCS_VERTICAL | TCS_RIGHT | TCS_MULTILINE;
  // Width 0 leaves the tabs sized by their contents; a positive width needs this bit for the
  // window to give all tabs the same width.
  if (FTabWidth > 0) Params.Style |= TCS_FIXEDWIDTH;
  // Without these class bits a resize does not invalidate the whole window, which reduces flicker.
  Params.WindowClass.style &= ~DWORD(CS_HREDRAW | CS_VREDRAW);
}

void TCustomTabControl::CreateWnd() {
  inherited::CreateWnd();
  // Images and item size are set before the tabs go in, so the tabs are measured with them from
  // the start.
  if (FImages) SendMessageW(FHandle, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages->Handle()));
  UpdateTabSize();
  for (int i = 0; i < int(FTabs->FItems.size()); ++i) WindowInsertTab(i);
  // An index outside the list is not sent, which leaves the selection to the window. This message
  // raises no change notification, so recreating the window does not fire OnChange here.
  if (FTabIndex >= 0 && FTabIndex < int(FTabs->FItems.size())) SendMessageW(FHandle, TCM_SETCURSEL, FTabIndex, 0);
  Realign();
}

void TCustomTabControl::DestroyWnd() {
  // The selection must be read while the handle is still valid; CreateWnd selects the same tab
  // again.
  if (FHandle) FTabIndex = int(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0));
  inherited::DestroyWnd();
}

void TCustomTabControl::WindowInsertTab(int Index) {
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE;
  item.pszText = const_cast<wchar_t*>(FTabs->FItems[Index].Text.c_str());
  // The image is fixed at insertion. Put sends text only, so renaming a tab does not ask for its
  // image again.
  item.iImage = GetImageIndex(Index);
  SendMessageW(FHandle, TCM_INSERTITEMW, Index, reinterpret_cast<LPARAM>(&item));
}

void TCustomTabControl::UpdateTabSize() {
  if (!FHandle) return;
  // The low word is the width and the high word the height.
  SendMessageW(FHandle, TCM_SETITEMSIZE, 0, MAKELPARAM(FTabWidth, FTabHeight));
}

// The window is asked while it exists, since the user may have changed the selection there.
int TCustomTabControl::TabIndex() { return FHandle ? int(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0)) : FTabIndex; }

void TCustomTabControl::SetTabIndex(int Value) {
  FTabIndex = Value;
  // Selecting from code asks neither CanChange nor calls Change, because this message sends no
  // TCN_SELCHANGING or TCN_SELCHANGE. Without a window the value waits in the field for CreateWnd.
  if (FHandle) SendMessageW(FHandle, TCM_SETCURSEL, Value, 0);
}

namespace {
// For settings that become style bits in CreateParams. The field must be written before the window
// is recreated, since CreateParams reads it then; an equal value returns early and spares the
// rebuild.
template <class T>
void SetAndRecreate(TWinControl* C, T& Field, T Value, void (TWinControl::*Recreate)()) {
  if (Field == Value) return;
  Field = Value;
  (C->*Recreate)();
}
}  // namespace

void TCustomTabControl::SetHotTrack(bool Value) { SetAndRecreate(this, FHotTrack, Value, &TWinControl::RecreateWnd); }
void TCustomTabControl::SetMultiLine(bool Value) { SetAndRecreate(this, FMultiLine, Value, &TWinControl::RecreateWnd); }
void TCustomTabControl::SetOwnerDraw(bool Value) { SetAndRecreate(this, FOwnerDraw, Value, &TWinControl::RecreateWnd); }
void TCustomTabControl::SetRaggedRight(bool Value) {
  SetAndRecreate(this, FRaggedRight, Value, &TWinControl::RecreateWnd);
}
void TCustomTabControl::SetScrollOpposite(bool Value) {
  SetAndRecreate(this, FScrollOpposite, Value, &TWinControl::RecreateWnd);
}
void TCustomTabControl::SetStyle(TTabStyle Value) { SetAndRecreate(this, FStyle, Value, &TWinControl::RecreateWnd); }
void TCustomTabControl::SetTabPosition(TTabPosition Value) {
  SetAndRecreate(this, FTabPosition, Value, &TWinControl::RecreateWnd);
}

void TCustomTabControl::SetTabHeight(int Value) {
  // No style bit depends on the height, so a message to the live window is enough. Negative values
  // become 0.
  FTabHeight = std::max(0, Value);
  UpdateTabSize();
  Realign();
}

void TCustomTabControl::SetTabWidth(int Value) {
  Value = std::max(0, Value);
  if (Value == FTabWidth) return;
  // Only crossing zero changes the TCS_FIXEDWIDTH bit: going from 0 to 80 recreates the window,
  // while 80 to 100 just sends the new size. Recreation needs no extra size call, because
  // CreateWnd makes it.
  bool styleChanges = (Value > 0) != (FTabWidth > 0);
  FTabWidth = Value;
  if (styleChanges) RecreateWnd();
  else UpdateTabSize();
  Realign();
}

void TCustomTabControl::SetImages(TCustomImageList* Value) {
  // The old list is unhooked before its pointer is overwritten, and the new one is asked to report
  // its end, which arrives in Notification.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  if (FHandle)
    SendMessageW(FHandle, TCM_SETIMAGELIST, 0, Value ? reinterpret_cast<LPARAM>(Value->Handle()) : 0);
}

TRect TCustomTabControl::TabRect(int Index) {
  RECT r{};
  // A missing window or an index the window does not know gives an empty rectangle.
  if (!FHandle || !SendMessageW(FHandle, TCM_GETITEMRECT, Index, reinterpret_cast<LPARAM>(&r))) return TRect{};
  return r;
}

int TCustomTabControl::IndexOfTabAt(int X, int Y) {
  if (!FHandle) return -1;
  TCHITTESTINFO hit{};
  hit.pt = POINT{X, Y};
  // The window answers -1 when the point is on no tab, the same value as without a window.
  return int(SendMessageW(FHandle, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

TRect TCustomTabControl::DisplayRect() {
  RECT r = GetClientRect();
  // FALSE converts the window rectangle to the page area; TRUE would do the reverse. Without a
  // window the full client area is returned.
  if (FHandle) SendMessageW(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& Rect) {
  // The incoming rectangle is replaced, not narrowed, as DisplayRect starts from the client area
  // itself. The base class then works on the page area.
  Rect = DisplayRect();
  inherited::AdjustClientRect(Rect);
}

bool TCustomTabControl::CanChange() {
  // With no handler assigned, the change is allowed.
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

bool TCustomTabControl::CanShowTab(int) { return true; }

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::DrawTab(int TabIndex, const TRect& Rect, bool Active) {
  if (OnDrawTab) {
    OnDrawTab(this, TabIndex, Rect, Active);
    return;
  }
  // Without a handler the tab is just filled with the brush that CNDrawItem set to the control's
  // colour.
  FCanvas->FillRect(Rect);
}

int TCustomTabControl::GetImageIndex(int TabIndex) {
  // The tab's own index is the default image, and the handler receives it as its starting value.
  int i = TabIndex;
  if (OnGetImageIndex) OnGetImageIndex(this, TabIndex, i);
  return i;
}

void TCustomTabControl::WMKeyDown2(TWMKey& Message) {
  // The arrows move to the neighbouring tab here rather than in the window, so that a
  // refusing CanChange always keeps the current tab.
  int dir = 0;
  if (Message.CharCode == VK_LEFT || Message.CharCode == VK_UP) dir = -1;
  if (Message.CharCode == VK_RIGHT || Message.CharCode == VK_DOWN) dir = 1;
  if (!dir || !FHandle) {
    RW_INHERITED(Message);
    return;
  }
  // The key and change handlers run user code that may free this control, so the watch is tested
  // before members are used again.
  TControlWatch watch(this);
  WORD key = Message.CharCode;
  KeyDown(key, KeyDataToShiftState(Message.KeyData));
  // A handler that sets the key to 0 has consumed it.
  if (!watch.Alive() || key == 0) return;
  int next = TabIndex() + dir;
  // There is no wrap: with 3 tabs and tab 2 selected, Right gives 3 and is ignored. With none
  // selected (-1), Right selects tab 0.
  if (next < 0 || next >= FTabs->Count()) return;
  if (!CanChange() || !watch.Alive()) return;
  SendMessageW(FHandle, TCM_SETCURSEL, next, 0);
  SendMessageW(FHandle, TCM_SETCURFOCUS, next, 0);
  // TCM_SETCURSEL reports nothing back, so the field and Change are handled here. Change comes
  // last because its handler may free the control.
  FTabIndex = next;
  Change();
}

void TCustomTabControl::CNNotify(TWMNotify& Message) {
  if (!Message.NMHdr) return;
  switch (Message.NMHdr->code) {
    case TCN_SELCHANGING:
      // A nonzero result makes the window keep the current tab.
      Message.Result = CanChange() ? 0 : 1;
      break;
    case TCN_SELCHANGE:
      // The window has already switched by now, so its answer is the new tab.
      FTabIndex = TabIndex();
      Change();
      break;
  }
}

void TCustomTabControl::CNDrawItem(TWMDrawItem& Message) {
  DRAWITEMSTRUCT* d = Message.DrawItemStruct;
  if (!d) return;
  // The device context belongs to the window, so whatever the canvas or a handler selects into it
  // must be undone.
  int saved = SaveDC(d->hDC);
  FCanvas->SetHandle(d->hDC);
  FCanvas->SetFont(FFont);
  FCanvas->Brush()->SetColor(Color());
  {
    // Runs even when the drawing handler throws. The canvas lets go of the context before its
    // saved state comes back.
    auto restoreState = ScopeExit([&] {
      FCanvas->SetHandle(nullptr);
      RestoreDC(d->hDC, saved);
    });
    DrawTab(int(d->itemID), d->rcItem, (d->itemState & ODS_SELECTED) != 0);
  }
  Message.Result = 1;
}

void TCustomTabControl::CMFontChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  // Tab sizes depend on the font, so the page area may have moved.
  Realign();
}

void TCustomTabControl::WMSize2(TWMSize& Message) {
  RW_INHERITED(Message);
  // Several rows of tabs may have become more or fewer.
  Realign();
}

// The events are data members, so one member pointer serves for both reading and writing. The
// message entries are how the handlers get called.
RW_REGISTER(TCustomTabControl) {
  b.prop(L"Tabs", &TCustomTabControl::Tabs, &TCustomTabControl::SetTabs);
  b.prop(L"Style", &TCustomTabControl::Style, &TCustomTabControl::SetStyle);
  b.prop(L"TabPosition", &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition);
  b.prop(L"RaggedRight", &TCustomTabControl::RaggedRight, &TCustomTabControl::SetRaggedRight);
  b.prop(L"ScrollOpposite", &TCustomTabControl::ScrollOpposite, &TCustomTabControl::SetScrollOpposite);
  b.prop(L"Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages);
  b.prop(L"OnChange", &TCustomTabControl::OnChange, &TCustomTabControl::OnChange);
  b.prop(L"OnChanging", &TCustomTabControl::OnChanging, &TCustomTabControl::OnChanging);
  b.prop(L"OnDrawTab", &TCustomTabControl::OnDrawTab, &TCustomTabControl::OnDrawTab);
  b.prop(L"OnGetImageIndex", &TCustomTabControl::OnGetImageIndex, &TCustomTabControl::OnGetImageIndex);
  b.prop(L"HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack);
  b.prop(L"MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine);
  b.prop(L"OwnerDraw", &TCustomTabControl::OwnerDraw, &TCustomTabControl::SetOwnerDraw);
  b.prop(L"TabHeight", &TCustomTabControl::TabHeight, &TCustomTabControl::SetTabHeight);
  b.prop(L"TabWidth", &TCustomTabControl::TabWidth, &TCustomTabControl::SetTabWidth);
  b.prop(L"TabIndex", &TCustomTabControl::TabIndex, &TCustomTabControl::SetTabIndex);
  b.message(CN_NOTIFY, &TCustomTabControl::CNNotify);
  b.message(CN_DRAWITEM, &TCustomTabControl::CNDrawItem);
  b.message(CM_FONTCHANGED, &TCustomTabControl::CMFontChanged2);
  b.message(WM_SIZE, &TCustomTabControl::WMSize2);
  b.message(WM_KEYDOWN, &TCustomTabControl::WMKeyDown2);
}

// ---------------------------------------------------------------------------------------
// TProgressBar
void TProgressBar::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle >> csSetCaption;
  SetBounds(0, 0, 150, 16);
}

void TProgressBar::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  CreateSubClass(Params, PROGRESS_CLASSW);
  if (FOrientation == pbVertical) Params.Style |= PBS_VERTICAL;
  if (FSmooth) Params.Style |= PBS_SMOOTH;
  if (FStyle == pbstMarquee) Params.Style |= PBS_MARQUEE;
}

void TProgressBar::CreateWnd() {
  inherited::CreateWnd();
  // The range goes first because the window limits a position to its current range: with a maximum
  // of 500, a position of 300 sent earlier would be cut to the default 100.
  SendMessageW(FHandle, PBM_SETRANGE32, FMin, FMax);
  SendMessageW(FHandle, PBM_SETSTEP, FStep, 0);
  SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
  ApplyMarquee();
}

void TProgressBar::DestroyWnd() {
  if (FHandle) FPosition = int(SendMessageW(FHandle, PBM_GETPOS, 0, 0));
  inherited::DestroyWnd();
}

void TProgressBar::ApplyMarquee() {
  if (!FHandle) return;
  LONG style = GetWindowLongW(FHandle, GWL_STYLE);
  LONG want = FStyle == pbstMarquee ? (style | PBS_MARQUEE) : (style & ~LONG(PBS_MARQUEE));
  // The bit is switched on the live window, without recreating it. It must be in place before
  // PBM_SETMARQUEE, which works only with that style.
  if (want != style) SetWindowLongW(FHandle, GWL_STYLE, want);
  SendMessageW(FHandle, PBM_SETMARQUEE, FStyle == pbstMarquee, FMarqueeInterval);
  // Back in normal style, the window gets the position that SetStyle saved before the marquee
  // began.
  if (FStyle != pbstMarquee) SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TProgressBar::SetMin(int Value) {
  FMin = Value;
  // The other bound gives way, so FMin never exceeds FMax. From 0..100 at position 40, SetMin(150)
  // makes all three 150.
  if (FMax < FMin) FMax = FMin;
  FPosition = std::clamp(Position(), FMin, FMax);
  if (FHandle) SendMessageW(FHandle, PBM_SETRANGE32, FMin, FMax);
}

void TProgressBar::SetMax(int Value) {
  FMax = Value;
  // The mirror case of SetMin: from 0..100, SetMax(-10) pulls the minimum and the position down to
  // -10.
  if (FMin > FMax) FMin = FMax;
  FPosition = std::clamp(Position(), FMin, FMax);
  if (FHandle) SendMessageW(FHandle, PBM_SETRANGE32, FMin, FMax);
}

int TProgressBar::Position() {
  // During a marquee the window's position means nothing, so the saved field answers.
  if (FHandle && FStyle != pbstMarquee) return int(SendMessageW(FHandle, PBM_GETPOS, 0, 0));
  return FPosition;
}

void TProgressBar::SetPosition(int Value) {
  // Clamping requires FMin <= FMax, which SetMin and SetMax maintain.
  FPosition = std::clamp(Value, FMin, FMax);
  if (FHandle) SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
}

void TProgressBar::SetStep(int Value) {
  FStep = Value;
  if (FHandle) SendMessageW(FHandle, PBM_SETSTEP, Value, 0);
}

void TProgressBar::StepIt() {
  // Past the end the position wraps to the start, as the window does it.
  int p = Position() + FStep;
  // From 95 in 0..100, a step of 10 gives 105 and wraps to 5. A step of 250 gives 345, then 245,
  // still past the end, so the next line falls back to the minimum. A negative step does not wrap;
  // SetPosition stops it at the minimum.
  if (p > FMax) p = FMin + (p - FMax);
  if (p > FMax) p = FMin;
  SetPosition(p);
}

// Unlike StepIt this does not wrap: from 95, a delta of 10 stops at a maximum of 100.
void TProgressBar::StepBy(int Delta) { SetPosition(Position() + Delta); }

void TProgressBar::SetSmooth(bool Value) {
  if (Value == FSmooth) return;
  FSmooth = Value;
  RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  RecreateWnd();
}

void TProgressBar::SetStyle(TProgressBarStyle Value) {
  if (Value == FStyle) return;
  // Must come before FStyle changes, because Position() stops asking the window once the style is
  // marquee.
  if (Value == pbstMarquee) FPosition = Position();
  FStyle = Value;
  ApplyMarquee();
}

void TProgressBar::SetMarqueeInterval(int Value) {
  // At least 1 ms, since 0 would make the window use its own default interval. In normal style the
  // value is only stored.
  FMarqueeInterval = std::max(1, Value);
  if (FStyle == pbstMarquee) ApplyMarquee();
}

RW_REGISTER(TProgressBar) {
  b.prop(L"Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation);
  b.prop(L"Style", &TProgressBar::Style, &TProgressBar::SetStyle);
  b.prop(L"Min", &TProgressBar::Min, &TProgressBar::SetMin);
  b.prop(L"Max", &TProgressBar::Max, &TProgressBar::SetMax);
  b.prop(L"Position", &TProgressBar::Position, &TProgressBar::SetPosition);
  b.prop(L"Step", &TProgressBar::Step, &TProgressBar::SetStep);
  b.prop(L"Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth);
  b.prop(L"MarqueeInterval", &TProgressBar::MarqueeInterval, &TProgressBar::SetMarqueeInterval);
}

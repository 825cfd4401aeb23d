/*
 * Drives a skinned combo box on top of the system's COMBOBOX window. The items live in that
 * window: the strings classes turn list calls into CB_ messages. Messages from the edit and list
 * children come in through ChildWindowProc, which runs form preview, key events, default handling
 * and after-work in that order, while notices from the combo itself arrive in CNCommand. When a
 * skin item is resolved, painting goes through PaintWindow to PaintSkin, driven by the shared
 * state of hot, dropped and focused. A window re-creation depends on DestroyWnd saving the items
 * and CreateWnd putting them back. Handlers can destroy the control, so code that goes on after
 * one asks a TControlWatch first.
 */
#include "QzComboBox.h"

#include <algorithm>

#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "forms.h"

namespace {

// The id the system gives the list child of a combo box.
constexpr WORD kListChildId = 1000;

// The cast to short keeps the sign: a point left of or above the origin arrives as 0xFFFF and must
// give -1, not 65535. That happens while the mouse is captured or on a monitor left of the main
// one.
int XOf(LPARAM L) { return short(LOWORD(L)); }
int YOf(LPARAM L) { return short(HIWORD(L)); }

}  // namespace

// =======================================================================================
// TQzCustomComboBoxStrings
HWND TQzCustomComboBoxStrings::Window() const {
  // Asks HandleAllocated first, so that a mere query does not go through Handle() for a combo box
  // that has no window. Callers take null as an empty list.
  return FComboBox && FComboBox->HandleAllocated() ? FComboBox->Handle() : nullptr;
}

int TQzCustomComboBoxStrings::GetCount() {
  HWND h = Window();
  if (!h) return 0;
  LRESULT n = SendMessageW(h, CB_GETCOUNT, 0, 0);
  // CB_ERR is -1, so a failed query counts as an empty list and loops over the items stay valid.
  return n < 0 ? 0 : int(n);
}

// Goes through Handle() and not Window(), as do the other calls that address one item; FComboBox
// must be set before they are used.
UnicodeString TQzCustomComboBoxStrings::Get(int Index) { return ComboItemText(FComboBox->Handle(), Index); }

TObject* TQzCustomComboBoxStrings::GetObject(int Index) {
  LRESULT d = SendMessageW(FComboBox->Handle(), CB_GETITEMDATA, WPARAM(Index), 0);
  // An item may hold -1 as its value; only outside the list is CB_ERR an error.
  if (d == CB_ERR && (Index < 0 || Index >= GetCount())) Error(L"List index out of bounds (%d)", Index);
  // The item data holds the pointer's own bits. The list keeps the pointer only; nothing in this
  // class frees the object.
  return reinterpret_cast<TObject*>(d);
}

void TQzCustomComboBoxStrings::PutObject(int Index, TObject* AObject) {
  SendMessageW(FComboBox->Handle(), CB_SETITEMDATA, WPARAM(Index), reinterpret_cast<LPARAM>(AObject));
}

void TQzCustomComboBoxStrings::Delete(int Index) {
  SendMessageW(FComboBox->Handle(), CB_DELETESTRING, WPARAM(Index), 0);
}

void TQzCustomComboBoxStrings::Clear() {
  HWND h = Window();
  if (!h) return;
  // The edit text survives the reset as the user sees it.
  UnicodeString text = FComboBox->GetText();
  // The reset also empties the edit field and drops the selection, which is why the text is read
  // before it and written back after it.
  SendMessageW(h, CB_RESETCONTENT, 0, 0);
  FComboBox->SetText(text);
  FComboBox->Update();
}

int TQzCustomComboBoxStrings::IndexOf(const UnicodeString& S) {
  HWND h = Window();
  if (!h) return -1;
  // Starting at -1 searches the whole list from its first item. The match covers the full string
  // but ignores case, so "apple" finds "Apple"; with duplicates the first one found is returned.
  LRESULT r = SendMessageW(h, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(S.c_str()));
  return r == CB_ERR ? -1 : int(r);
}

// Brackets a bulk change of the items. The start notes the selected index and turns redraw off;
// the end turns redraw on and selects that index again. With item 3 selected, clearing and
// refilling the list leaves -1, and the end puts 3 back. TQzCustomCombo::SetItemIndex overwrites
// the noted index if the selection is set in between.
void TQzCustomComboBoxStrings::SetUpdateState(bool Updating) {
  HWND h = Window();
  if (Updating) {
    FWindowUpdating = h != nullptr;
    if (!h) return;
    FLastItemIndex = FComboBox->ItemIndex();
    SendMessageW(h, WM_SETREDRAW, FALSE, 0);
    return;
  }
  // An update begun before the window existed (the items of a form being read make it)
  // has no index of its own to give back.
  const bool began = FWindowUpdating;
  // Cleared before the early return, so that a later end without a matching start restores
  // nothing.
  FWindowUpdating = false;
  if (!h || !began) return;
  SendMessageW(h, WM_SETREDRAW, TRUE, 0);
  // Turning redraw off hides the window on some systems; show it as it should be.
  if (FComboBox->Showing() && !IsWindowVisible(h)) ShowWindow(h, SW_SHOWNA);
  if (FLastItemIndex != FComboBox->ItemIndex()) FComboBox->SetItemIndex(FLastItemIndex);
  FComboBox->Refresh();
}

RW_REGISTER(TQzCustomComboBoxStrings) {}

// ---------------------------------------------------------------------------------------
// TQzComboBoxStrings
int TQzComboBoxStrings::Add(const UnicodeString& S) {
  // Returns the place the window gave the item, which in a sorted list need not be the last. Both
  // CB_ERR (-1) and CB_ERRSPACE (-2) are below zero and raise the exception.
  LRESULT r = SendMessageW(FComboBox->Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
  if (r < 0) throw EOutOfResources(L"Unable to insert a line");
  return int(r);
}

void TQzComboBoxStrings::Insert(int Index, const UnicodeString& S) {
  // CB_INSERTSTRING puts the item exactly at Index even in a sorted list, unlike CB_ADDSTRING; an
  // Index of -1 appends.
  LRESULT r = SendMessageW(FComboBox->Handle(), CB_INSERTSTRING, WPARAM(Index), reinterpret_cast<LPARAM>(S.c_str()));
  if (r < 0) throw EOutOfResources(L"Unable to insert a line");
}

RW_REGISTER(TQzComboBoxStrings) {}

// =======================================================================================
// TQzCustomCombo
void TQzCustomCombo::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight, csReflector, csPannable};
  SetBounds(0, 0, 145, 25);
  FTabStop = true;
  FParentColor = false;
  FItemHeight = 16;
  FDropDownCount = 8;
}

void TQzCustomCombo::Destroy() {
  // The window goes first, while everything it may still ask about exists.
  if (FHandle) DestroyWindowHandle();
  // The items object is made by TQzCustomComboBox::Init but freed here. It must outlast the
  // window, because DestroyWnd in the derived class still asks it for its count.
  FreeAndNil(FItems);
  inherited::Destroy();
}

void TQzCustomCombo::CreateWnd() {
  inherited::CreateWnd();
  // A FMaxLength of 0 stands for the system's own maximum, not for an edit that takes no
  // characters.
  SendMessageW(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
  SendMessageW(FHandle, CB_SETEXTENDEDUI, 0, 0);
  // The window resized for the drop-down is the combo itself: the system takes the height set on a
  // combo box as the height with its list open.
  FDropWnd = FHandle;
}

void TQzCustomCombo::DestroyWindowHandle() {
  inherited::DestroyWindowHandle();
  // Reset only after the inherited call, since ListWindowProc and EditWindowProc read these fields
  // for the messages the children still get while they are being destroyed.
  FEditWnd = FListWnd = FDropWnd = nullptr;
  FHasFocus = false;  // no kill-focus notice comes from a window that is gone
}

void TQzCustomCombo::SetItemIndex(int Value) {
  // During an update the new index must also replace the noted one, or the end of SetUpdateState
  // would select the former item again.
  if (FHandle && !ComponentState().Contains(csLoading) && FItems && FItems->UpdateCount() > 0)
    FItems->FLastItemIndex = Value;
  inherited::SetItemIndex(Value);
}

void TQzCustomCombo::SetDroppedDown(bool Value) {
  inherited::SetDroppedDown(Value);
  InvalidateRect(FHandle, nullptr, TRUE);
}

bool TQzCustomCombo::ComboFocused() {
  if (!FHandle) return false;
  HWND f = GetFocus();
  // FHasFocus follows the focus notices and can lag behind the real focus, so the focus window is
  // compared as well. The edit child counts as the combo, since it is the one that holds the focus
  // in the styles with an edit.
  return FHasFocus || f == FHandle || (f && IsChild(FHandle, f));
}

void TQzCustomCombo::SizeDropDown() {
  // Shows at least one row, even for an empty list, and at most FDropDownCount rows. With 30
  // items, a limit of 8, rows of 16 and a height of 25, the height set below is 8 * 16 + 25 + 2 =
  // 155; an empty list gives 16 + 25 + 2 = 43.
  int count = std::max(1, std::min(GetCount(), FDropDownCount));
  {
    // Tells WMSize2 that the size message sent from inside SetWindowPos is not a real change of
    // the control's size. The guard resets the flag even if the call is left by an exception.
    FSizing = true;
    auto done = ScopeExit([&] { FSizing = false; });
    SetWindowPos(FDropWnd, nullptr, 0, 0, Width(), count * GetItemHeight() + Height() + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
  // A second call makes the window visible again after the hidden resize; it changes neither size
  // nor place, so it can run with FSizing off.
  SetWindowPos(FDropWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TQzCustomCombo::WMSize2(TWMSize& Message) {
  // The drop-down sizing resizes the window for the system only.
  if (FSizing) {
    DefaultHandler(&Message);
    return;
  }
  RW_INHERITED(Message);
}

void TQzCustomCombo::WMCreate(TMessage& Message) {
  DefaultHandler(&Message);
  // A text set before the window existed is held in FText and handed over here, after the default
  // handling of the creation.
  if (FHandle && !FText.empty()) SetWindowTextW(FHandle, FText.c_str());
}

void TQzCustomCombo::CMCtl3DChanged(TMessage&) { RecreateWnd(); }

void TQzCustomCombo::CMCancelMode(TMessage& Message) {
  // LParam names the control the message is about. The list stays open when that is this combo box
  // and closes for another control or none.
  if (reinterpret_cast<TControl*>(Message.LParam) != this && FHandle) SendMessageW(FHandle, CB_SHOWDROPDOWN, 0, 0);
}

void TQzCustomCombo::CNCommand(TWMCommand& Message) {
  TControlWatch watch(this);
  switch (Message.NotifyCode) {
    case CBN_SELCHANGE:
      // No item selected: no text, click or select notice.
      if (ItemIndex() >= 0) SelectionChanged();
      break;
    case CBN_DBLCLK:
      DblClick();
      break;
    case CBN_SETFOCUS:
      FHasFocus = true;
      // Set for a gain as well as a loss of focus. CBN_DROPDOWN clears it before calling DropDown,
      // so a true value afterwards means that the focus moved while the handler ran.
      FFocusMoved = true;
      break;
    case CBN_KILLFOCUS:
      FHasFocus = false;
      FFocusMoved = true;
      break;
    case CBN_EDITCHANGE: Change(); break;
    case CBN_DROPDOWN:
      FFocusMoved = false;
      DropDown();
      if (!watch.Alive()) return;
      SizeDropDown();
      // A drop-down handler that moved the focus away cancels the list.
      if (FFocusMoved) {
        // Posted, not sent, so that the list is closed after the system has finished the drop-down
        // it is reporting.
        PostMessageW(FHandle, WM_CANCELMODE, 0, 0);
        if (!FHasFocus) PostMessageW(FHandle, CB_SHOWDROPDOWN, 0, 0);
      }
      break;
    case CBN_CLOSEUP: CloseUp(); break;
  }
}

void TQzCustomCombo::SubclassEdit(HWND Edit) {
  // The field is set before the hook, because EditWindowProc passes FEditWnd on as the window a
  // message belongs to. SubclassList keeps the same order.
  FEditWnd = Edit;
  SubclassChildWindow(Edit, Bind(this, &TQzCustomCombo::EditWindowProc));
}

void TQzCustomCombo::SubclassList(HWND List) {
  FListWnd = List;
  SubclassChildWindow(List, Bind(this, &TQzCustomCombo::ListWindowProc));
}

void TQzCustomCombo::ListWindowProc(TMessage& Message) { ChildWindowProc(Message, FListWnd); }

// Common path for the messages of both children. A key goes to the form's preview, then to this
// control's key events, then to the child's default procedure, and either of the first two can end
// the journey. AfterChildMessage runs last and only if the control still exists.
void TQzCustomCombo::ChildWindowProc(TMessage& Message, HWND Child) {
  TControlWatch watch(this);
  const bool fromList = Child == FListWnd && Child != FEditWnd;
  switch (Message.Msg) {
    case WM_NCDESTROY:
      // The default procedure goes first, as it needs the child's handle; the fields are dropped
      // afterwards so that nobody sends to a window that is gone.
      DefChildProc(Child, Message);
      if (FEditWnd == Child) FEditWnd = nullptr;
      if (FListWnd == Child) FListWnd = nullptr;
      return;
    case WM_KILLFOCUS:
      // The child does not see a loss of focus that happens while this control is itself in the
      // middle of a focus change.
      if (FControlState.Contains(csFocusing)) return;
      break;
    case WM_GETDLGCODE:
      if (ListWantsAllKeys(Message)) return;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key press in the list goes straight to the list's default procedure, without
      // CloseListOnKey, form preview or key events. Releases and characters from the list do take
      // the path below.
      if (fromList) break;
      if (CloseListOnKey(Message)) return;
      [[fallthrough]];
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR: {
      // The form previews the key first (kind 0 down, 1 up, 2 character).
      const int kind = Message.Msg == WM_CHAR                                  ? 2
                       : Message.Msg == WM_KEYUP || Message.Msg == WM_SYSKEYUP ? 1
                                                                               : 0;
      TWinControl* form = GetParentForm(this);
      if (form && form != this && form->FormKeyPreview(reinterpret_cast<TWMKey&>(Message), kind)) return;
      // The form's preview may run a handler that destroys this control, so the watch is asked
      // before ChildKeyEvents touches any member.
      if (!watch.Alive() || !ChildKeyEvents(Message)) return;
      break;
    }
    case CN_KEYDOWN:
    case CN_CHAR:
    case CN_SYSKEYDOWN:
    case CN_SYSCHAR:
      // These notices are meant for the control, not for the system's edit or list, so they go to
      // the control's window procedure and end here.
      WindowProc()(Message);
      return;
  }
  DefChildProc(Child, Message);
  if (watch.Alive()) AfterChildMessage(Child, Message);
}

void TQzCustomCombo::EditWindowProc(TMessage& Message) {
  TControlWatch watch(this);
  if (Message.Msg == WM_SYSCOMMAND) {
    Perform(Message.Msg, Message.WParam, Message.LParam);
    if (!watch.Alive()) return;
  }
  // Copied because ChildWindowProc clears FEditWnd on WM_NCDESTROY, while the cases below still
  // need the handle the message came with.
  HWND edit = FEditWnd;
  ChildWindowProc(Message, edit);
  if (!watch.Alive() || !edit) return;
  switch (Message.Msg) {
    case WM_SETFONT:
      // A new font can make the edit choose its margins afresh, so both are set to 0 again, the
      // same value CreateWnd gives them.
      SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
      break;
    case WM_MOUSEMOVE: {
      // The combo sees the mouse over its edit too (the hot button), in its own coordinates.
      POINT p{XOf(Message.LParam), YOf(Message.LParam)};
      MapWindowPoints(edit, FHandle, &p, 1);
      Perform(WM_MOUSEMOVE, Message.WParam, MAKELPARAM(p.x, p.y));
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (DragMode() == dmAutomatic) {
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(edit, &p);
        // The edit has already handled the press and holds the mouse for selecting text. A release
        // sent to it ends that, so that BeginDrag can take the mouse over.
        SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        if (watch.Alive()) BeginDrag(false);
      }
      break;
  }
}

void TQzCustomCombo::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case CN_KEYDOWN:
      // Enter and Escape close an open list instead of reaching the form.
      if ((Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE) && DroppedDown()) {
        // The key is seen twice: first as CN_KEYDOWN, which is only answered with 0 and kept from
        // the inherited handling, then as WM_KEYDOWN, which closes the list. Closing on the first
        // would make DroppedDown() false for the second, and the key would go on as an ordinary
        // one.
        if (Message.Msg == WM_KEYDOWN) SetDroppedDown(false);
        Message.Result = 0;
        return;
      }
      break;
    case WM_GETDLGCODE:
      inherited::WndProc(Message);
      // The flag is added to what the inherited handling answered, so Enter, Escape and Tab reach
      // the combo while its list is open and the other wishes stay in force.
      if (DroppedDown()) Message.Result |= DLGC_WANTALLKEYS;
      return;
  }
  inherited::WndProc(Message);
}

RW_REGISTER(TQzCustomCombo) {
  b.message(CN_COMMAND, &TQzCustomCombo::CNCommand);
  b.message(WM_SIZE, &TQzCustomCombo::WMSize2);
  b.message(WM_CREATE, &TQzCustomCombo::WMCreate);
  b.message(CM_CANCELMODE, &TQzCustomCombo::CMCancelMode);
  b.message(CM_CTL3DCHANGED, &TQzCustomCombo::CMCtl3DChanged);
}

// =======================================================================================
// TQzCustomComboBox
void TQzCustomComboBox::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FListScrollBar = Create<TNCScrollBar>(this, nullptr);
  FListScrollBar->SetHideSystemScrollPaint(false);
  FSkinCanvas = Create<TControlCanvas>();
  FSkinCanvas->SetControl(this);
  FItems = CreateItems();
  FColor = clWindow;
  FHideFocus = !GetKeyboardCues();
  // Runs after the defaults above, because ApplyToControl works on the control's properties and a
  // default set later could overwrite its result.
  ResolveSkin();
}

void TQzCustomComboBox::Destroy() {
  // The window goes before the scroll bar hooked to its list and before the canvas its painting
  // uses. FItems is left to the inherited Destroy.
  if (FHandle) DestroyWindowHandle();
  FreeAndNil(FFadeAnimator);
  FreeAndNil(FSkinCanvas);
  FreeAndNil(FListScrollBar);
  FreeAndNil(FSavedItems);
  inherited::Destroy();
}

TQzCustomComboBoxStrings* TQzCustomComboBox::CreateItems() {
  auto* items = Create<TQzComboBoxStrings>();
  items->SetComboBox(this);
  return items;
}

// ---- skin -------------------------------------------------------------------------------
void TQzCustomComboBox::SetSkinName(const UnicodeString& Value) {
  if (!FSkin.SetSkinName(Value)) return;
  ResolveSkin();
  Invalidate();
}

// Finds the part that serves as the frame and applies it to the control. Normally that is part 0.
// If the item has more than two parts and part 0 is named "Button" with more than two states, part
// 2 is the frame instead. FButtonPartsFirst then needs one thing more: part 2 has fewer than three
// states or is named "Frame".
void TQzCustomComboBox::ResolveSkin() {
  FSkin.Resolve();
  FButtonPartsFirst = false;
  TSkinItemPart* frame = TSkinItem::GetPartByIndex(FSkin.Item, 0);
  if (TSkinItem::GetPartCount(FSkin.Item) > 2) {
    TSkinItemPart* first = TSkinItem::GetPartByIndex(FSkin.Item, 0);
    if (TSkinItemPart::GetStateCount(first) > 2 && SameText(first->Name, L"Button")) {
      frame = TSkinItem::GetPartByIndex(FSkin.Item, 2);
      FButtonPartsFirst = TSkinItemPart::GetStateCount(frame) < 3 || SameText(frame->Name, L"Frame");
    }
  }
  if (frame) {
    bool transparent = TSkinItemPart::IsTransparent(frame);
    SetTransparent(transparent);
    TSkinItemPart::ApplyToControl(frame, this);
    // Only ever switched on here; a frame that is not transparent leaves the setting as it is.
    if (transparent) SetDoubleBuffered(true);
  }
  if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
}

void TQzCustomComboBox::CMSkinChanged(TMessage& Message) {
  DefaultHandler(&Message);
  ResolveSkin();
}

// Gives the button in client coordinates, or in screen coordinates for the non-client mouse
// messages. For a client area of 145 by 25, an edge of 2 and a scroll bar width of 17, the strip
// 128 to 145 is cut by 2 above and below and moved 2 to the left: (126, 2, 143, 23).
TRect TQzCustomComboBox::GetButtonRect(bool Screen) {
  RECT r{0, 0, 0, 0};
  if (Screen) {
    if (FHandle) GetWindowRect(FHandle, &r);
  } else {
    r = ClientRect();
  }
  const int edge = GetSystemMetrics(SM_CXEDGE);
  r.left = r.right - GetSystemMetrics(SM_CXHSCROLL);
  InflateRect(&r, 0, -edge);
  OffsetRect(&r, -edge, 0);
  return r;
}

// The area left of the button. With the same 145 by 25 it is (2, 2, 126, 23), so its right side
// meets the button's left side at 126; change the two calculations together.
TRect TQzCustomComboBox::GetContentRect() {
  RECT r = ClientRect();
  InflateRect(&r, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  r.right -= GetSystemMetrics(SM_CXHSCROLL);
  return r;
}

void TQzCustomComboBox::PaintWindow(HDC DC) {
  if (!FSkin.Item) {
    inherited::PaintWindow(DC);
    return;
  }
  FSkinCanvas->SetHandle(DC);
  // The DC is only lent for this paint, so the canvas must let go of it on each way out,
  // exceptions included.
  auto unbind = ScopeExit([&] { FSkinCanvas->SetHandle(nullptr); });
  PaintSkin();
}

void TQzCustomComboBox::PaintSkin() {
  if (!FFadeAnimator) FFadeAnimator = Create<TControlSkinFadeAnimator>(this, true);
  // The animator gets the present state before BeginPaint, which decides whether there is anything
  // to draw.
  FFadeAnimator->SetStateEx(Enabled(), FHot, DroppedDown(), ComboFocused());
  RECT all{0, 0, Width(), Height()};
  if (!FFadeAnimator->BeginPaint(FSkinCanvas, all)) return;
  // Set up only after BeginPaint has agreed, so EndPaint is not called for a paint that was
  // refused.
  auto end = ScopeExit([&] { FFadeAnimator->EndPaint(true); });
  DrawSkinFrame();
  DrawButton();
  DrawContent(GetContentRect());
}

void TQzCustomComboBox::DrawSkinFrame() {
  TSkinItemState* s = TSkinItem::SelectState(FSkin.Item, FramePartId(), Enabled(), FHot, DroppedDown());
  if (s) DrawSkinState(s, FSkinCanvas, ClientRect());
  else DrawPlainFrame();
}

void TQzCustomComboBox::DrawPlainFrame() {
  FSkinCanvas->Pen()->SetColor(FBorderStyle == bsSingle ? TColor(clBlack) : Color());
  FSkinCanvas->Pen()->SetStyle(psSolid);
  FSkinCanvas->Brush()->SetColor(Color());
  FSkinCanvas->Brush()->SetStyle(bsSolid);
  FSkinCanvas->Rectangle(ClientRect());
}

void TQzCustomComboBox::DrawButton() {
  if (FStyle == csSimple) return;
  RECT r = GetButtonRect();
  // Skips the two state look-ups when the button lies wholly outside the area being painted.
  if (!RectVisible(FSkinCanvas->Handle(), &r)) return;
  const bool enabled = Enabled(), dropped = DroppedDown();
  if (TSkinItemState* s = TSkinItem::SelectState(FSkin.Item, ButtonPartId(), enabled, FHot, dropped))
    DrawSkinState(s, FSkinCanvas, r);
  if (TSkinItemState* g = TSkinItem::SelectState(FSkin.Item, GlyphPartId(), enabled, FHot, dropped)) {
    const int w = g->GetWidth(), h = g->GetHeight();
    // Centres the glyph. In a button 17 wide, a glyph of 9 starts 4 from the left; one of 21 would
    // start at -2 and is held at the left edge instead. The vertical place has no such limit, so a
    // glyph that is too tall sticks out evenly.
    const int x = r.left + std::max(0, int(r.right - r.left - w) / 2);
    const int y = r.top + int(r.bottom - r.top - h) / 2;
    DrawSkinStateAt(g, FSkinCanvas, x, y);
  }
}

void TQzCustomComboBox::DrawContent(const TRect& Rect) {
  switch (FStyle) {
    case csDropDown:
    case csSimple:
      return;  // the edit child draws its text
    case csDropDownList: {
      FSkinCanvas->SetFont(Font());
      HDC dc = FSkinCanvas->Handle();
      // The text below is drawn with GDI calls on the bare DC, so the canvas must first be made to
      // select its font there.
      FSkinCanvas->RequiredState({csFontValid});
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font()->Color()));
      RECT r = Rect;
      OffsetRect(&r, 1, 0);
      UnicodeString text = GetText();
      DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
      if (!FHideFocus && !DroppedDown() && ComboFocused()) {
        FSkinCanvas->Brush()->SetColor(Color());
        FSkinCanvas->Brush()->SetStyle(bsSolid);
        DrawFocusRectOnCanvas(FSkinCanvas, Rect);
      }
      return;
    }
    default:
      break;
  }
  // Owner-draw styles: the selected item as the window would draw it.
  TOwnerDrawState state;
  const bool focused = ComboFocused() && !DroppedDown();
  if (!Enabled()) state << odDisabled;
  if (focused) state << odSelected << odFocused;
  FSkinCanvas->SetFont(Font());
  FSkinCanvas->Brush()->SetColor(Color());
  // Over a skin the brush stays clear, which DrawItem takes as the sign not to fill the rectangle;
  // otherwise it would cover the frame just drawn.
  FSkinCanvas->Brush()->SetStyle(FSkin.Item ? bsClear : bsSolid);
  if (!FSkin.Item && focused && ItemIndex() >= 0) {
    FSkinCanvas->Brush()->SetColor(clHighlight);
    FSkinCanvas->Font()->SetColor(clHighlightText);
  }
  HDC dc = FSkinCanvas->Handle();
  int saved = SaveDC(dc);
  auto restore = ScopeExit([&] {
    // The canvas drops its selected objects before RestoreDC, which puts the former ones back
    // without the canvas knowing. Without this it would go on as if its font and brush were still
    // selected.
    FSkinCanvas->Refresh();
    RestoreDC(dc, saved);
  });
  IntersectClipRect(dc, Rect.left, Rect.top, Rect.right, Rect.bottom);
  TRect r = Rect;
  OffsetRect(&r, 1, 1);
  DrawItem(ItemIndex(), r, state);
}

void TQzCustomComboBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  // Filled before the index is tested, so that a combo box with no selection still gets its
  // background. A handler in OnDrawItem replaces all of this and must itself cope with an Index of
  // -1.
  if (FSkinCanvas->Brush()->Style() != bsClear) FSkinCanvas->FillRect(Rect);
  if (Index < 0) return;
  UnicodeString text = FItems->Strings(Index);
  int h = FSkinCanvas->TextHeight(text);
  SetBkMode(FSkinCanvas->Handle(), TRANSPARENT);
  FSkinCanvas->TextOut(Rect.left + 2, Rect.top + (Rect.bottom - Rect.top - h) / 2, text);
}

// ---- painting messages ------------------------------------------------------------------
void TQzCustomComboBox::WMPaint2(TWMPaint& Message) {
  if (!FSkin.Item) {
    RW_INHERITED(Message);
    return;
  }
  // Through PaintWindow, where the skin is drawn in place of the window's own painting.
  const bool had = FControlState.Contains(csCustomPaint);
  FControlState << csCustomPaint;
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && !had) FControlState >> csCustomPaint;
}

void TQzCustomComboBox::WMEraseBkgnd2(TWMEraseBkgnd& Message) {
  TMessage& raw = reinterpret_cast<TMessage&>(Message);
  // With double buffering, the erase that belongs to the buffered paint carries the same DC in
  // WParam and LParam. One where they differ aims at the screen, and the parent's background is
  // left out there.
  if (Transparent() && !(FDoubleBuffered && raw.WParam != WPARAM(raw.LParam))) PaintParentBackground(this, Message.DC);
  if (TSkinItem::SelectState(FSkin.Item, 0, Enabled(), FHot, DroppedDown())) {
    // A state for part 0 means that painting will draw a skin over the area, so the background is
    // reported as erased to keep the system from filling it first.
    Message.Result = 1;
    return;
  }
  if (FStyle == csSimple) {
    RECT r = ClientRect();
    HBRUSH brush = CreateSolidBrush(ColorToRGB(FParent ? FParent->Color() : TColor(clBtnFace)));
    FillRect(Message.DC, &r, brush);
    DeleteObject(brush);
    Message.Result = 1;
    return;
  }
  if (Transparent()) {
    Message.Result = 1;
    return;
  }
  DefaultHandler(&Message);
}

void TQzCustomComboBox::DefaultCtlColor(TWMCtlColor& Message) {
  SetTextColor(Message.ChildDC, ColorToRGB(Font()->Color()));
  SetBkColor(Message.ChildDC, ColorToRGB(Color()));
  // The brush remains the control's property; the system only fills with it and does not delete
  // it.
  Message.Result = reinterpret_cast<LRESULT>(BrushHandle());
}

void TQzCustomComboBox::WMCtlColorEdit(TWMCtlColor& Message) {
  if (Color() != clNone || !FSkin.Item) {
    DefaultCtlColor(Message);
    return;
  }
  // Color clNone over a skin: the edit's text is drawn on the skin's frame.
  HDC dc = Message.ChildDC;
  int saved = SaveDC(dc);
  POINT org;
  GetWindowOrgEx(dc, &org);
  // Moves the origin so that the point (3, 3) of the combo falls on the edit's (0, 0). The frame
  // can then be drawn in the combo's coordinates, and the edit receives just the piece that lies
  // beneath it.
  SetWindowOrgEx(dc, org.x + 3, org.y + 3, nullptr);
  {
    FSkinCanvas->SetHandle(dc);
    auto unbind = ScopeExit([&] {
      FSkinCanvas->SetHandle(nullptr);
      SetWindowOrgEx(dc, org.x, org.y, nullptr);
      RestoreDC(dc, saved);
    });
    TRect c = GetContentRect();
    IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
    DrawSkinFrame();
  }
  // Set after the block, because its RestoreDC would undo them. The empty brush returned below
  // keeps the edit from painting over the frame, and as a stock object it needs no deleting.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font()->Color()));
  Message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void TQzCustomComboBox::WMCtlColorListBox(TWMCtlColor& Message) { DefaultCtlColor(Message); }

void TQzCustomComboBox::WMCtlColorStatic(TWMCtlColor& Message) {
  // A read-only or disabled edit asks for these colours.
  if (FSkin.Item && Message.ChildWnd && Message.ChildWnd == FEditWnd) {
    WMCtlColorEdit(Message);
    return;
  }
  RW_INHERITED(Message);
}

void TQzCustomComboBox::CNCtlColor(TWMCtlColor& Message) { DefaultCtlColor(Message); }

void TQzCustomComboBox::CNDrawItem(TWMDrawItem& Message) { DrawItemOn(Message, FSkinCanvas); }

// ---- hot button ---------------------------------------------------------------------------
void TQzCustomComboBox::MouseMove(TShiftState Shift, int X, int Y) {
  TControlWatch watch(this);
  inherited::MouseMove(Shift, X, Y);
  if (!watch.Alive()) return;
  POINT p{X, Y};
  RECT b = GetButtonRect();
  SetHot(PtInRect(&b, p) != FALSE);
}

void TQzCustomComboBox::WMNCMouseMove(TMessage& Message) {
  DefaultHandler(&Message);
  POINT p{XOf(Message.LParam), YOf(Message.LParam)};
  // Non-client messages carry screen coordinates, unlike WM_MOUSEMOVE, so the button is asked for
  // in the same system.
  RECT b = GetButtonRect(true);
  SetHot(PtInRect(&b, p) != FALSE);
  if (FHot && FHandle) {
    // The system sends one leave notice per request, so tracking is asked for again on each move
    // over the button. Without it WM_NCMOUSELEAVE would not come and the button would stay hot.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_NONCLIENT, FHandle, HOVER_DEFAULT};
    TrackMouseEvent(&t);
  }
}

void TQzCustomComboBox::WMNCMouseLeave(TMessage& Message) {
  DefaultHandler(&Message);
  SetHot(false);
}

void TQzCustomComboBox::CMMouseLeave2(TCMMouseEnterLeave& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  // Only the notice for this control itself clears the look; a child's leave notice
  // carries the child, not a point.
  if (!Message.Control) SetHot(false);
}

void TQzCustomComboBox::SetHot(bool Value) {
  // Mouse moves call this constantly; returning on an unchanged value keeps them from repainting
  // each time.
  if (Value == FHot) return;
  FHot = Value;
  RedrawState(true);
}

void TQzCustomComboBox::RedrawState(bool ButtonOnly) {
  if (!FHandle) return;
  // ButtonOnly has an effect in the csDropDown style alone; the other styles repaint the whole
  // window with its border.
  if (ButtonOnly && FStyle == csDropDown) {
    RECT b = GetButtonRect();
    InvalidateRect(FHandle, &b, TRUE);
    return;
  }
  RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
}

// ---- focus and cues -------------------------------------------------------------------------
void TQzCustomComboBox::WMSetFocus2(TWMSetFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && ComboFocused()) Invalidate();
}

void TQzCustomComboBox::WMKillFocus2(TWMKillFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TQzCustomComboBox::WMUpdateUIState(TMessage& Message) {
  DefaultHandler(&Message);
  const WORD action = LOWORD(Message.WParam), flags = HIWORD(Message.WParam);
  // UIS_SET hides the focus cue and UIS_CLEAR shows it; other actions, and changes that concern
  // only the accelerator cues, leave FHideFocus alone. DrawContent reads it before drawing the
  // focus rectangle.
  if ((action == UIS_SET || action == UIS_CLEAR) && (flags & UISF_HIDEFOCUS)) {
    FHideFocus = action == UIS_SET;
    Invalidate();
  }
}

void TQzCustomComboBox::CloseUp() {
  TControlWatch watch(this);
  inherited::CloseUp();
  if (watch.Alive()) Invalidate();
}

// ---- properties that re-create the window ---------------------------------------------------
void TQzCustomComboBox::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TQzCustomComboBox::SetNoIntegralHeight(bool Value) {
  if (Value == FNoIntegralHeight) return;
  FNoIntegralHeight = Value;
  // The style bit is read in CreateParams only, so a live window has to be made anew. DestroyWnd
  // and CreateWnd carry the items and the selection across.
  RecreateWnd();
}

void TQzCustomComboBox::SetEnableResizing(bool Value) {
  // Told before the test for a change, so the scroll bar gets the value even when the property
  // already holds it.
  FListScrollBar->SetAddSizeGrid(Value);
  if (Value == FEnableResizing) return;
  FEnableResizing = Value;
  RecreateWnd();
}

void TQzCustomComboBox::SetReadOnly(bool Value) {
  FReadOnly = Value;
  // Works on the living edit without a new window; with no edit yet, CreateWnd passes the stored
  // value on later.
  if (FEditWnd) SendMessageW(FEditWnd, EM_SETREADONLY, Value, 0);
}

// ---- the window -----------------------------------------------------------------------------
void TQzCustomComboBox::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  if (FNoIntegralHeight) Params.Style |= CBS_NOINTEGRALHEIGHT;
  // Resizing needs a list that may end in the middle of a row, whatever FNoIntegralHeight says,
  // and a scroll bar that stays visible, disabled, when all items fit.
  if (FEnableResizing) Params.Style |= CBS_NOINTEGRALHEIGHT | CBS_DISABLENOSCROLL;
  Params.WindowClass.style |= CS_PARENTDC;
}

void TQzCustomComboBox::CreateWnd() {
  inherited::CreateWnd();
  HWND h = FHandle;
  // Index 0 sets the height of the rows in the list; the selection field would be -1 and is not
  // touched here.
  if (IsOwnerDraw()) SendMessageW(h, CB_SETITEMHEIGHT, 0, FItemHeight);
  // Items and index kept across a re-creation of the window.
  if (FSavedItems) {
    TStringList* saved = FSavedItems;
    // The field is emptied first and the local guard owns the list from here on, so it is freed
    // once even if adding an item throws.
    FSavedItems = nullptr;
    auto drop = ScopeExit([&] { Free(saved); });
    for (int i = 0; i < saved->Count(); ++i) FItems->AddObject(saved->Strings(i), saved->Objects(i));
  }
  if (FSavedIndex >= 0) {
    int count = FItems->Count();
    // Limits the index to the items that are there: a saved 5 with only 4 items selects 3. An
    // empty list gets no selection.
    if (count > 0) SendMessageW(h, CB_SETCURSEL, WPARAM(std::min(FSavedIndex, count - 1)), 0);
  }
  FSavedIndex = -1;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(h, &info)) return;
  // The drop-down list may not announce itself through WM_PARENTNOTIFY (it is a popup).
  if (!FListWnd && info.hwndList) AttachList(info.hwndList);
  if (FStyle == csDropDown || FStyle == csSimple) {
    // For a combo box without an edit child the system can name the combo itself as the item
    // window, and hooking that as an edit would send its own messages through ChildWindowProc.
    if (info.hwndItem && info.hwndItem != h) {
      SubclassEdit(info.hwndItem);
      SendMessageW(info.hwndItem, EM_SETREADONLY, FReadOnly, 0);
      SendMessageW(info.hwndItem, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    }
  }
}

void TQzCustomComboBox::DestroyWnd() {
  // A window destroyed while the control lives on (a re-creation, its own or its parent's)
  // gives its items to the next one.
  if (FHandle && !ComponentState().Contains(csDestroying)) {
    if (FItems->Count() > 0) {
      // Index and items are read before the inherited call, which takes the window that holds
      // them. An empty list saves nothing, so FSavedIndex keeps its value of no selection.
      FSavedIndex = ItemIndex();
      TStringList* copy = Create<TStringList>();
      ReadComboItems(FHandle, copy);
      Free(FSavedItems);
      FSavedItems = copy;
    }
  }
  inherited::DestroyWnd();
}

// Reached from WM_PARENTNOTIFY or from CreateWnd, whichever learns of the list first. Both test
// FListWnd, which SubclassList sets, so the same list is not hooked twice.
void TQzCustomComboBox::AttachList(HWND List) {
  FListScrollBar->HookWindow(List, true);
  FListScrollBar->SetAddSizeGrid(FEnableResizing);
  SubclassList(List);
}

void TQzCustomComboBox::WndProc(TMessage& Message) {
  TControlWatch watch(this);
  switch (Message.Msg) {
    case WM_PARENTNOTIFY:
      if (LOWORD(Message.WParam) == WM_CREATE && HIWORD(Message.WParam) == kListChildId && Message.LParam &&
          HWND(Message.LParam) != FListWnd)
        AttachList(reinterpret_cast<HWND>(Message.LParam));
      break;
    case WM_LBUTTONDOWN:
      if (FStyle == csDropDownList && DragMode() == dmAutomatic) {
        POINT p{XOf(Message.LParam), YOf(Message.LParam)};
        // In an automatic drag, a press left of the button starts dragging and skips the inherited
        // handling, which would open the list. With the button starting at 126, a press at 50
        // drags and one at 130 opens the list.
        if (p.x < GetButtonRect().left) {
          SetFocus();
          if (watch.Alive()) BeginDrag(false);
          return;
        }
      }
      inherited::WndProc(Message);
      if (!watch.Alive()) return;
      // A press on a combo box the form did not make active must not keep the mouse.
      if (MouseCapture()) {
        auto* form = dynamic_cast<TCustomForm*>(GetParentForm(this));
        if (form && form->ActiveControl() != this) SetMouseCapture(false);
      }
      return;
    case CB_SETCURSEL:
      inherited::WndProc(Message);
      // The window paints its new text directly, over the skin.
      if (watch.Alive() && FSkin.Item && FHandle && (FStyle == csDropDownList || IsOwnerDraw()))
        RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
      return;
  }
  inherited::WndProc(Message);
}

// ---- auto-complete ----------------------------------------------------------------------------
DWORD TQzCustomComboBox::TickNow() { return GetTickCount(); }

void TQzCustomComboBox::SetTextAndCaret(const UnicodeString& Text, int SelFrom, int SelTo) {
  SetText(Text);
  // Sent after the text, since setting the text resets the selection. Equal positions give a plain
  // caret.
  if (FHandle) SendMessageW(FHandle, CB_SETEDITSEL, 0, MAKELPARAM(SelFrom, SelTo));
}

// Selects the first item that begins with S and completes the text. Typing "ap" with "Apple" in
// the list gives "apple" with positions 2 to 5 selected: the typed letters keep their case and the
// next key replaces the rest. Returns true if an item was found, on which KeyPress swallows the
// key; an empty S clears the selection and returns false.
bool TQzCustomComboBox::SelectMatch(const UnicodeString& S) {
  TControlWatch watch(this);
  if (S.empty()) {
    SetItemIndex(-1);
    Change();
    return false;
  }
  LRESULT found = SendMessageW(Handle(), CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(S.c_str()));
  if (found == CB_ERR) return false;
  const int index = int(found);
  // Compared before CB_SETCURSEL, which changes ItemIndex; afterwards the two would be equal and
  // Click and Select would not run.
  const bool changed = index != ItemIndex();
  // Closes the list only when S is a complete item, not merely the beginning of one.
  if (FAutoCloseUp && FItems->IndexOf(S) != -1) SendMessageW(FHandle, CB_SHOWDROPDOWN, 0, 0);
  SendMessageW(FHandle, CB_SETCURSEL, WPARAM(index), 0);
  if (!watch.Alive()) return true;
  if (FStyle == csDropDown || FStyle == csSimple) {
    UnicodeString item = FItems->Strings(index);
    UnicodeString text = S + (item.size() > S.size() ? item.substr(S.size()) : UnicodeString());
    SetTextAndCaret(text, int(S.size()), int(text.size()));
  } else {
    SetItemIndex(index);
    // Without an edit there is no text to read the typed letters from, so they are kept here for
    // the next key.
    FFilter = S;
  }
  if (changed && watch.Alive()) {
    Click();
    if (watch.Alive()) Select();
  }
  return true;
}

void TQzCustomComboBox::KeyPress(wchar_t& Key) {
  TControlWatch watch(this);
  inherited::KeyPress(Key);
  if (!watch.Alive() || !FAutoComplete || Key == 0) return;
  const bool editing = FStyle == csDropDown || FStyle == csSimple;
  if (editing) {
    FFilter = GetText();
  } else {
    DWORD now = TickNow();
    // The unsigned difference stays right when the tick counter wraps: 5 minus 0xFFFFFFF0 is 21
    // milliseconds. After a pause of FAutoCompleteDelay or longer the search starts afresh.
    if (now - FLastKeyTime >= FAutoCompleteDelay) FFilter.clear();
    FLastKeyTime = now;
  }
  DWORD selStart = 0, selEnd = 0;
  if (FHandle) SendMessageW(FHandle, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  const bool hasSelection = editing && selEnd > selStart;
  switch (Key) {
    case VK_ESCAPE:
      return;
    case VK_TAB:
      if (FAutoDropDown && DroppedDown()) SetDroppedDown(false);
      return;
    case VK_BACK: {
      if (hasSelection) {
        UnicodeString t = GetText();
        size_t a = std::min<size_t>(selStart, t.size()), e = std::min<size_t>(selEnd, t.size());
        // Removes the selected part only: "apple" with 2 to 5 selected becomes "ap" with the caret
        // at 2. The limits above keep both positions within the text.
        t.erase(a, e - a);
        SetTextAndCaret(t, int(a), int(a));
      } else if (editing) {
        UnicodeString t = GetText();
        size_t caret = std::min<size_t>(selStart, t.size());
        if (caret > 0) {
          size_t from = caret - 1;
          // A surrogate pair goes as one character.
          if (from > 0 && IS_LOW_SURROGATE(t[from]) && IS_HIGH_SURROGATE(t[from - 1])) --from;
          // Joins what precedes the removed character to what follows the caret: "abc" with the
          // caret at 2 gives "a" + "c", caret at 1.
          UnicodeString rest = t.substr(std::min<size_t>(selEnd, t.size()));
          t = t.substr(0, from) + rest;
          SetTextAndCaret(t, int(from), int(from));
          FFilter = t;
        }
      } else if (!FFilter.empty()) {
        FFilter.pop_back();
      }
      // The deletion is done already; a key passed on would make the edit delete once more.
      Key = 0;
      if (watch.Alive()) Change();
      return;
    }
    default:
      break;
  }
  if (FAutoDropDown && !DroppedDown()) SetDroppedDown(true);
  if (!watch.Alive()) return;
  // The selected part is the completion of an earlier key and does not belong to the search:
  // "apple" with 2 to 5 selected and the key "r" looks for "apr".
  UnicodeString search = hasSelection ? FFilter.substr(0, std::min<size_t>(selStart, FFilter.size())) + Key
                                      : FFilter + Key;
  if (SelectMatch(search)) Key = 0;
}

RW_REGISTER(TQzCustomComboBox) {
  b.message(WM_PAINT, &TQzCustomComboBox::WMPaint2);
  b.message(WM_ERASEBKGND, &TQzCustomComboBox::WMEraseBkgnd2);
  b.message(WM_CTLCOLOREDIT, &TQzCustomComboBox::WMCtlColorEdit);
  b.message(WM_CTLCOLORLISTBOX, &TQzCustomComboBox::WMCtlColorListBox);
  b.message(WM_CTLCOLORSTATIC, &TQzCustomComboBox::WMCtlColorStatic);
  // The CN_ messages are the combo's own colour requests, reflected by its parent, while the WM_
  // ones above come from its edit and list children. They need separate entries, as only the
  // latter can show the skin through the edit.
  b.message(CN_CTLCOLOREDIT, &TQzCustomComboBox::CNCtlColor);
  b.message(CN_CTLCOLORLISTBOX, &TQzCustomComboBox::CNCtlColor);
  b.message(CN_CTLCOLORSTATIC, &TQzCustomComboBox::CNCtlColor);
  b.message(CN_DRAWITEM, &TQzCustomComboBox::CNDrawItem);
  b.message(WM_NCMOUSEMOVE, &TQzCustomComboBox::WMNCMouseMove);
  b.message(WM_NCMOUSELEAVE, &TQzCustomComboBox::WMNCMouseLeave);
  b.message(CM_MOUSELEAVE, &TQzCustomComboBox::CMMouseLeave2);
  b.message(WM_SETFOCUS, &TQzCustomComboBox::WMSetFocus2);
  b.message(WM_KILLFOCUS, &TQzCustomComboBox::WMKillFocus2);
  b.message(WM_UPDATEUISTATE, &TQzCustomComboBox::WMUpdateUIState);
  b.message(CM_SKINCHANGED, &TQzCustomComboBox::CMSkinChanged);
}

RW_REGISTER(TQzComboBox) {
  b.prop(L"SkinName", &TQzComboBox::SkinName, &TQzComboBox::SetSkinName);
  b.prop(L"DoubleBuffered", &TQzComboBox::DoubleBuffered, &TQzComboBox::SetDoubleBuffered);
  b.prop(L"Transparent", &TQzComboBox::Transparent, &TQzComboBox::SetTransparent);
  b.prop(L"EnableResizing", &TQzComboBox::EnableResizing, &TQzComboBox::SetEnableResizing);
  b.prop(L"NoIntegralHeight", &TQzComboBox::NoIntegralHeight, &TQzComboBox::SetNoIntegralHeight);
  b.prop(L"Align", &TQzComboBox::Align, &TQzComboBox::SetAlign);
  b.prop(L"AutoComplete", &TQzComboBox::AutoComplete, &TQzComboBox::SetAutoComplete);
  b.prop(L"AutoCompleteDelay", &TQzComboBox::AutoCompleteDelay, &TQzComboBox::SetAutoCompleteDelay);
  b.prop(L"AutoDropDown", &TQzComboBox::AutoDropDown, &TQzComboBox::SetAutoDropDown);
  b.prop(L"AutoCloseUp", &TQzComboBox::AutoCloseUp, &TQzComboBox::SetAutoCloseUp);
  b.prop(L"BorderStyle", &TQzComboBox::BorderStyle, &TQzComboBox::SetBorderStyle);
  b.prop(L"Style", &TQzComboBox::Style, &TQzComboBox::SetStyle);
  b.prop(L"CharCase", &TQzComboBox::CharCase, &TQzComboBox::SetCharCase);
  b.prop(L"Color", &TQzComboBox::Color, &TQzComboBox::SetColor);
  b.prop(L"Enabled", &TQzComboBox::Enabled, &TQzComboBox::SetEnabled);
  b.prop(L"Font", &TQzComboBox::Font, &TQzComboBox::SetFont);
  b.prop(L"ParentColor", &TQzComboBox::ParentColor, &TQzComboBox::SetParentColor);
  b.prop(L"ParentFont", &TQzComboBox::ParentFont, &TQzComboBox::SetParentFont);
  b.prop(L"ParentShowHint", &TQzComboBox::ParentShowHint, &TQzComboBox::SetParentShowHint);
  b.prop(L"ReadOnly", &TQzComboBox::ReadOnly, &TQzComboBox::SetReadOnly);
  b.prop(L"ShowHint", &TQzComboBox::ShowHint, &TQzComboBox::SetShowHint);
  b.prop(L"Sorted", &TQzComboBox::Sorted, &TQzComboBox::SetSorted);
  b.prop(L"TabOrder", &TQzComboBox::TabOrder, &TQzComboBox::SetTabOrder);
  b.prop(L"TabStop", &TQzComboBox::TabStop, &TQzComboBox::SetTabStop);
  b.prop(L"Text", &TQzComboBox::Text, &TQzComboBox::SetText);
  b.prop(L"Visible", &TQzComboBox::Visible, &TQzComboBox::SetVisible);
  // The events are plain fields, so the same member serves for reading and for writing, where the
  // properties above name a getter and a setter.
  b.prop(L"OnClick", &TQzComboBox::OnClick, &TQzComboBox::OnClick);
  b.prop(L"OnDblClick", &TQzComboBox::OnDblClick, &TQzComboBox::OnDblClick);
  b.prop(L"OnDrawItem", &TQzComboBox::OnDrawItem, &TQzComboBox::OnDrawItem);
  b.prop(L"OnMeasureItem", &TQzComboBox::OnMeasureItem, &TQzComboBox::OnMeasureItem);
  b.prop(L"OnEnter", &TQzComboBox::OnEnter, &TQzComboBox::OnEnter);
  b.prop(L"OnExit", &TQzComboBox::OnExit, &TQzComboBox::OnExit);
  b.prop(L"OnKeyDown", &TQzComboBox::OnKeyDown, &TQzComboBox::OnKeyDown);
  b.prop(L"OnKeyPress", &TQzComboBox::OnKeyPress, &TQzComboBox::OnKeyPress);
  b.prop(L"OnKeyUp", &TQzComboBox::OnKeyUp, &TQzComboBox::OnKeyUp);
  b.prop(L"OnMouseEnter", &TQzComboBox::OnMouseEnter, &TQzComboBox::OnMouseEnter);
  b.prop(L"OnMouseLeave", &TQzComboBox::OnMouseLeave, &TQzComboBox::OnMouseLeave);
  b.prop(L"OnContextPopup", &TQzComboBox::OnContextPopup, &TQzComboBox::OnContextPopup);
  b.prop(L"Anchors", &TQzComboBox::Anchors, &TQzComboBox::SetAnchors);
  b.prop(L"DragCursor", &TQzComboBox::DragCursor, &TQzComboBox::SetDragCursor);
  b.prop(L"DragKind", &TQzComboBox::DragKind, &TQzComboBox::SetDragKind);
  b.prop(L"DragMode", &TQzComboBox::DragMode, &TQzComboBox::SetDragMode);
  b.prop(L"OnDragDrop", &TQzComboBox::OnDragDrop, &TQzComboBox::OnDragDrop);
  b.prop(L"OnDragOver", &TQzComboBox::OnDragOver, &TQzComboBox::OnDragOver);
  b.prop(L"OnEndDrag", &TQzComboBox::OnEndDrag, &TQzComboBox::OnEndDrag);
  b.prop(L"OnStartDrag", &TQzComboBox::OnStartDrag, &TQzComboBox::OnStartDrag);
  b.prop(L"OnEndDock", &TQzComboBox::OnEndDock, &TQzComboBox::OnEndDock);
  b.prop(L"OnStartDock", &TQzComboBox::OnStartDock, &TQzComboBox::OnStartDock);
}

// TToolBar and TToolButton (declared in comctrls.h).
#include "comctrls.h"

#include <algorithm>

#if __has_include("menus.h")
#include "menus.h"
// Set when the menu header is present. Without it the tracker, the menu properties and the
// notification code drop out, and stubs near the end keep the TToolBar methods defined.
#define RW_TOOLBAR_MENUS 1
#else
#define RW_TOOLBAR_MENUS 0
#endif

namespace {
// Posted to the bar to open a button's menu from the message loop rather than from inside
// the key preprocessing that found the accelerator.
constexpr UINT CM_TRACKBUTTONMENU = CM_BASE + 0x70;
}  // namespace

#if RW_TOOLBAR_MENUS
// While a drop-down menu of the bar is open: a message-filter hook watches the menu's
// messages; Left or Right on the top menu level, or the mouse over another button of the
// bar, closes the menu and names the next button to open. One tracker at a time (menus are
// modal on the GUI thread).
struct TMenuTracker {
  TToolBar* Bar = nullptr;
  // Written by Look just before it closes the menu and read by TrackMenu once the menu call
  // returns. Null there means no other menu is to follow.
  TToolButton* Next = nullptr;
  HHOOK Hook = nullptr;
  HMENU Open = nullptr;     // the drop-down of the button
  bool InSubMenu = false;  // a sub-menu of it is open
  // Where the pointer was when the drop-down opened: the menu loop also reports moves that
  // did not happen (a menu opened by a click, then Right, would slide straight back under a
  // pointer resting on the first button).
  POINT Pointer{};
  // A hook procedure gets no user pointer, so Filter finds its tracker here. It points at a local
  // of TrackMenu, which must reset it before returning; while set, it also turns away a second
  // TrackMenu.
  static TMenuTracker* Current;

  static LRESULT CALLBACK Filter(int Code, WPARAM WParam, LPARAM LParam) noexcept {
    TMenuTracker* t = Current;
    if (t && Code == MSGF_MENU) {
      auto* msg = reinterpret_cast<MSG*>(LParam);
      bool eat = false;
      Guard([&] { eat = t->Look(*msg); });
      // A nonzero result keeps the message from the menu; other messages go on down the hook
      // chain.
      if (eat) return 1;
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
  }
  bool HighlightedHasSub = false;  // the highlighted item opens a sub-menu

  bool Look(const MSG& Msg) {
    int at = Bar->FDroppedButton ? Bar->FDroppedButton->Index() : -1;
    // CMControlListChange clears FDroppedButton when that button leaves the bar; with no position
    // to count from, the message is left to the menu.
    if (at < 0) return false;
    int n = int(Bar->FButtons.size());
    // Walks the other buttons in one direction with wrap-around, skipping those that are hidden,
    // disabled or without a menu item; null if none is left. C++ % keeps the sign, hence the added
    // n: with n = 4, at = 0, Dir = -1 and k = 1, -1 % 4 is -1, plus 4 gives 3, the last button.
    auto neighbour = [&](int Dir) -> TToolButton* {
      for (int k = 1; k < n; ++k) {
        TToolButton* b = Bar->FButtons[((at + Dir * k) % n + n) % n];
        if (b->Visible() && b->Enabled() && b->MenuItem()) return b;
      }
      return nullptr;
    };
    switch (Msg.message) {
      case WM_KEYDOWN:
        // Right opens a sub-menu when the highlighted item has one; only on the top level
        // (and Left from a sub-menu goes back a level, which the menu does itself).
        if ((Msg.wParam == VK_LEFT && !InSubMenu) || (Msg.wParam == VK_RIGHT && !InSubMenu && !HighlightedHasSub)) {
          Next = neighbour(Msg.wParam == VK_LEFT ? -1 : 1);
          if (Next && Next != Bar->FDroppedButton) {
            // Makes the blocking TrackPopupMenuEx in TrackMenu return without a choice, so its
            // loop goes on with Next. The key is eaten so that the closing menu does not act on it
            // too.
            EndMenu();
            return true;
          }
          Next = nullptr;
        }
        break;
      case WM_MOUSEMOVE: {
        if (Msg.pt.x == Pointer.x && Msg.pt.y == Pointer.y) break;
        Pointer = Msg.pt;
        POINT p = Msg.pt;
        ::ScreenToClient(Bar->Handle(), &p);
        // A negative result means no button or a separator. Other results index FButtons directly,
        // because RebuildButtons adds one window button per object in the same order.
        int hit = int(SendMessageW(Bar->Handle(), TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
        if (hit >= 0 && hit < n && hit != at) {
          TToolButton* b = Bar->FButtons[hit];
          if (b->Visible() && b->Enabled() && b->MenuItem()) {
            Next = b;
            EndMenu();
            return true;
          }
        }
        break;
      }
    }
    return false;
  }
};
TMenuTracker* TMenuTracker::Current = nullptr;
#endif

// ---------------------------------------------------------------------------------------
// TToolButton
void TToolButton::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csCaptureMouse, csSetCaption, csClickEvents};
  SetBounds(0, 0, 23, 22);
}

// Null while the button has no parent or sits in some other kind of parent, so callers must test
// it.
TToolBar* TToolButton::Bar() const { return dynamic_cast<TToolBar*>(FParent); }

// Position in FButtons, which is also the window's button index. Gives -1 outside a bar, or when
// the bar has not listed the button.
int TToolButton::Index() {
  TToolBar* b = Bar();
  if (!b) return -1;
  auto it = std::find(b->FButtons.begin(), b->FButtons.end(), this);
  return it == b->FButtons.end() ? -1 : int(it - b->FButtons.begin());
}

// The cheap update, enough for image, down, enabled and visible. Style, grouping and text are not
// part of what UpdateButton sends, so their setters rebuild all buttons instead.
void TToolButton::Refresh() {
  if (TToolBar* b = Bar()) b->UpdateButton(this);
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  if (TToolBar* b = Bar()) b->RebuildButtons();
}

void TToolButton::SetImageIndex(int Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Refresh();
}

void TToolButton::SetDown(bool Value) {
  if (Value == FDown) return;
  FDown = Value;
  Refresh();
}

void TToolButton::SetGrouped(bool Value) {
  if (Value == FGrouped) return;
  FGrouped = Value;
  if (TToolBar* b = Bar()) b->RebuildButtons();
}

void TToolButton::SetMenuItem(TMenuItem* Value) {
  if (Value == FMenuItem) return;
#if RW_TOOLBAR_MENUS
  // The old item must stop notifying before the pointer to it is replaced; the new one must notify
  // so that Notification can clear FMenuItem when it is destroyed. The window needs no update, as
  // its button record holds nothing of the menu item.
  if (FMenuItem) FMenuItem->RemoveFreeNotification(this);
  if (Value) Value->FreeNotification(this);
#endif
  FMenuItem = Value;
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
#if RW_TOOLBAR_MENUS
  if (Operation == opRemove && AComponent == FMenuItem) FMenuItem = nullptr;
#endif
}

// The window holds its own copy of the caption, which goes stale here, and UpdateButton does not
// send text.
void TToolButton::SetTextBuf(const UnicodeString& Value) {
  inherited::SetTextBuf(Value);
  if (TToolBar* b = Bar()) b->RebuildButtons();
}

// A menu item with children drops its menu, one without children is clicked in the button's place,
// and a button without an item, or outside a bar, gets the ordinary click. The two menu paths do
// not reach the inherited Click.
void TToolButton::Click() {
  TToolBar* b = Bar();
#if RW_TOOLBAR_MENUS
  if (b && FMenuItem) {
    if (FMenuItem->Count() > 0) {
      b->TrackMenu(this);
      return;
    }
    FMenuItem->Click();
    return;
  }
#else
  (void)b;
#endif
  inherited::Click();
}

void TToolButton::CMVisibleChanged3(TMessage& Message) {
  RW_INHERITED(Message);
  // A hidden button stays in the window with TBSTATE_HIDDEN rather than being deleted, so window
  // indices still match FButtons.
  Refresh();
}

void TToolButton::CMEnabledChanged3(TMessage& Message) {
  RW_INHERITED(Message);
  Refresh();
}

RW_REGISTER(TToolButton) {
  b.prop(L"Style", &TToolButton::Style, &TToolButton::SetStyle);
 #if RW_TOOLBAR_MENUS
  b.prop(L"MenuItem", &TToolButton::MenuItem, &TToolButton::SetMenuItem);
#endif
  b.prop(L"ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex);
  b.prop(L"Down", &TToolButton::Down, &TToolButton::SetDown);
  b.prop(L"Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped);
  b.message(CM_VISIBLECHANGED, &TToolButton::CMVisibleChanged3);
  b.message(CM_ENABLEDCHANGED, &TToolButton::CMEnabledChanged3);
}

// ---------------------------------------------------------------------------------------
// TToolBar
void TToolBar::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csMenuEvents, csSetCaption};
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
  // Has no device context of its own choosing while drawing: CNNotify lends it the one from each
  // custom-draw notification.
  auto* canvas = Create<TControlCanvas>();
  canvas->SetControl(this);
  FCanvas = canvas;
}

void TToolBar::Destroy() {
  // The window goes first, while the list and the canvas that its messages may use still exist.
  // Clearing FButtons afterwards drops plain pointers and frees no button.
  if (FHandle) DestroyWindowHandle();
  FButtons.clear();
  FreeAndNil(FCanvas);
  inherited::Destroy();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Goes through the setter rather than just clearing the field, so that the window is also told
  // to let go of the image list.
  if (AComponent == FImages) SetImages(nullptr);
#if RW_TOOLBAR_MENUS
  if (AComponent == FMenu) {
    // Cleared before the buttons are freed and without SetMenu, which would call back into the
    // menu that is being destroyed.
    FMenu = nullptr;
    ClearMenuButtons();
  }
#endif
}

TToolButton* TToolBar::Buttons(int Index) const {
  if (Index < 0 || Index >= int(FButtons.size())) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
  return FButtons[Index];
}

void TToolBar::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  CreateSubClass(Params, TOOLBARCLASSNAMEW);
  // The common control would otherwise place and size itself against its parent and draw a line
  // along its top; these styles leave the bounds to the bar's own alignment.
  Params.Style |= CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NORESIZE | CCS_NODIVIDER;
  if (FFlat) Params.Style |= TBSTYLE_FLAT;
  if (FTransparent) Params.Style |= TBSTYLE_TRANSPARENT;
  if (FList) Params.Style |= TBSTYLE_LIST;
  if (FWrapable) Params.Style |= TBSTYLE_WRAPABLE;
  Params.WindowClass.style &= ~DWORD(CS_HREDRAW | CS_VREDRAW);
}

void TToolBar::CreateWnd() {
  inherited::CreateWnd();
  // Must precede the first added button: the control uses this size to tell which TBBUTTON layout
  // the program was built with.
  SendMessageW(FHandle, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  LRESULT ex = SendMessageW(FHandle, TB_GETEXTENDEDSTYLE, 0, 0);
  // Added to the styles already set. It gives drop-down buttons a separate arrow: the arrow
  // reports TBN_DROPDOWN, while the face sends an ordinary command.
  SendMessageW(FHandle, TB_SETEXTENDEDSTYLE, 0, ex | TBSTYLE_EX_DRAWDDARROWS);
  SendMessageW(FHandle, TB_SETINDENT, FIndent, 0);
  // A new window has no buttons. The objects hold the full state, so this refills the bar after
  // the first creation and after each RecreateWnd.
  RebuildButtons();
}

void TToolBar::SetButtonHeight(int Value) {
  FButtonHeight = std::max(1, Value);
  RebuildButtons();
}

void TToolBar::SetButtonWidth(int Value) {
  FButtonWidth = std::max(1, Value);
  RebuildButtons();
}

void TToolBar::SetShowCaptions(bool Value) {
  if (Value == FShowCaptions) return;
  FShowCaptions = Value;
  // The window sizes its buttons for text only when made with it.
  RecreateWnd();
}

void TToolBar::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  // CreateParams turns this field into a window style, so the setter makes the window anew, as do
  // those for List, Wrapable and Transparent.
  RecreateWnd();
}

void TToolBar::SetList(bool Value) {
  if (Value == FList) return;
  FList = Value;
  RecreateWnd();
}

void TToolBar::SetWrapable(bool Value) {
  if (Value == FWrapable) return;
  FWrapable = Value;
  RecreateWnd();
}

void TToolBar::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  SetParentBackground(Value);
  RecreateWnd();
}

// Negative values become 0. Without a window the value just waits for CreateWnd; with one, the
// buttons shift at once and their bounds must be read again.
void TToolBar::SetIndent(int Value) {
  FIndent = std::max(0, Value);
  if (FHandle) SendMessageW(FHandle, TB_SETINDENT, FIndent, 0);
  UpdateButtonBounds();
}

void TToolBar::SetImages(TCustomImageList* Value) {
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  RebuildButtons();
}

// Window messages name a button by command id, not by position. Null for an unknown id, which
// callers must expect.
TToolButton* TToolBar::FindButton(int Command) {
  for (TToolButton* b : FButtons)
    if (b->FCommand == Command) return b;
  return nullptr;
}

// Keeps FButtons in step with the child controls: WParam is the control, a nonzero LParam means it
// was inserted, zero that it was removed. Children that are not tool buttons are ignored.
void TToolBar::CMControlListChange(TMessage& Message) {
  auto* c = reinterpret_cast<TControl*>(Message.WParam);
  auto* b = dynamic_cast<TToolButton*>(c);
  if (!b) return;
  if (Message.LParam) {
    if (std::find(FButtons.begin(), FButtons.end(), b) == FButtons.end()) {
      // Ids count upward and are not given back on removal, so a posted CM_TRACKBUTTONMENU for a
      // removed button finds nothing instead of a different button. A button listed already keeps
      // its id.
      b->FCommand = FNextCommand++;
      FButtons.push_back(b);
    }
  } else {
    std::erase(FButtons, b);
    // Keeps Look from measuring neighbours from a button that is no longer in the list while its
    // menu is still open.
    if (FDroppedButton == b) FDroppedButton = nullptr;
  }
  RebuildButtons();
}

namespace {
// Translates a button object into the window's record. RebuildButtons and UpdateButton share it,
// so a full and a partial update agree on state and image.
TBBUTTON ButtonRecord(TToolButton* B, bool HasImages) {
  TBBUTTON r{};
  r.idCommand = B->Command();
  r.iBitmap = HasImages && B->ImageIndex() >= 0 ? B->ImageIndex() : I_IMAGENONE;
  if (B->Enabled()) r.fsState |= TBSTATE_ENABLED;
  if (B->Down()) r.fsState |= TBSTATE_CHECKED;
  if (!B->Visible()) r.fsState |= TBSTATE_HIDDEN;
  switch (B->Style()) {
    case tbsButton:
      r.fsStyle = BTNS_BUTTON;
      break;
    case tbsCheck:
      r.fsStyle = BTNS_CHECK | (B->Grouped() ? BTNS_GROUP : 0);
      break;
    case tbsDropDown:
      r.fsStyle = BTNS_DROPDOWN;
      break;
    case tbsSeparator:
    case tbsDivider:
      r.fsStyle = BTNS_SEP;
      // For a separator the control reads this field as a width in pixels, not as an image index:
      // a Width of 8 gives a gap of 8 pixels. It therefore replaces the value set above.
      r.iBitmap = B->Width();
      break;
  }
  return r;
}
}  // namespace

void TToolBar::RebuildButtons() {
  // Without a window there is nothing to fill, and CreateWnd calls this later. The flag turns away
  // nested calls set off by the messages sent below.
  if (!FHandle || FRebuilding) return;
  FRebuilding = true;
  // Deletes from the front until none is left; the break prevents an endless loop if the window
  // refuses a deletion.
  while (SendMessageW(FHandle, TB_BUTTONCOUNT, 0, 0) > 0)
    if (!SendMessageW(FHandle, TB_DELETEBUTTON, 0, 0)) break;
  bool hasImages = FImages != nullptr;
  SendMessageW(FHandle, TB_SETIMAGELIST, 0, hasImages ? reinterpret_cast<LPARAM>(FImages->Handle()) : 0);
  // With a zero bitmap size the window reserves no room for images that do not exist.
  if (!hasImages) SendMessageW(FHandle, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
  for (TToolButton* b : FButtons) {
    TBBUTTON r = ButtonRecord(b, hasImages);
    // The window keeps its own copy of the text.
    UnicodeString text = b->GetText();
    // A pointer here is taken as text, -1 as no text. The string must stay alive until
    // TB_ADDBUTTONSW returns, which is why it has a local of its own.
    if (FShowCaptions && r.fsStyle != BTNS_SEP) r.iString = reinterpret_cast<INT_PTR>(text.c_str());
    else r.iString = -1;
    SendMessageW(FHandle, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&r));
  }
  SendMessageW(FHandle, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
  // Must be cleared before the next call, since UpdateButtonBounds returns at once while it is
  // set.
  FRebuilding = false;
  UpdateButtonBounds();
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TToolBar::UpdateButton(TToolButton* Button) {
  if (!FHandle) return;
  TBBUTTONINFOW info{sizeof info};
  info.dwMask = TBIF_STATE | TBIF_IMAGE;
  TBBUTTON r = ButtonRecord(Button, FImages != nullptr);
  info.fsState = r.fsState;
  info.iImage = r.iBitmap;
  // The mask lacks TBIF_BYINDEX, so the window looks the button up by command id. Hiding or
  // showing one moves those after it, so all bounds are read again.
  SendMessageW(FHandle, TB_SETBUTTONINFOW, Button->FCommand, reinterpret_cast<LPARAM>(&info));
  UpdateButtonBounds();
}

// Copies the window's layout into the button objects: an item rectangle from 23 to 46 across and 0
// to 22 down gives left 23, top 0, width 23, height 22. The window reports no rectangle for a
// hidden button, which then keeps its former bounds.
void TToolBar::UpdateButtonBounds() {
  if (!FHandle || FRebuilding) return;
  FRebuilding = true;
  for (size_t i = 0; i < FButtons.size(); ++i) {
    RECT r{};
    if (SendMessageW(FHandle, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) {
      TToolButton* b = FButtons[i];
      // The window places its buttons; the objects follow without a layout pass.
      b->FLeft = r.left;
      b->FTop = r.top;
      b->FWidth = r.right - r.left;
      b->FHeight = r.bottom - r.top;
    }
  }
  FRebuilding = false;
}

// Replaces the usual alignment of child controls, because the window decides where its buttons
// stand.
void TToolBar::AlignControls(TControl*, TRect&) { UpdateButtonBounds(); }

void TToolBar::WMSize2(TWMSize& Message) {
  // The inherited handling comes first so that the window has laid out its buttons for the new
  // size before their places are read.
  RW_INHERITED(Message);
  UpdateButtonBounds();
}

void TToolBar::CMFontChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  RebuildButtons();
}

void TToolBar::WndProc(TMessage& Message) {
  // The window presses and releases its buttons itself: mouse messages go to it, not to
  // the button objects that stand for them.
  if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL) {
    TControl::WndProc(Message);
    return;
  }
#if RW_TOOLBAR_MENUS
  // The open drop-down reports its highlighted item to its owner, the bar.
  if (Message.Msg == WM_MENUSELECT && TMenuTracker::Current && TMenuTracker::Current->Bar == this) {
    TMenuTracker* t = TMenuTracker::Current;
    UINT flags = HIWORD(Message.WParam);
    HMENU menu = reinterpret_cast<HMENU>(Message.LParam);
    // Flags of 0xFFFF with a null menu announce that a menu has closed and describe no item, so
    // the last known state is kept.
    if (!(flags == 0xFFFF && !menu)) {
      // An item in a menu other than the button's own drop-down lies in a sub-menu, where Look
      // leaves Left and Right to the menu. MF_POPUP marks an item that Right should open rather
      // than pass by.
      t->InSubMenu = menu && menu != t->Open;
      t->HighlightedHasSub = (flags & MF_POPUP) != 0;
    }
  }
#endif
  if (Message.Msg == CM_TRACKBUTTONMENU) {
    // Looked up again by id, since the button may have been removed between posting and delivery.
    if (TToolButton* b = FindButton(int(Message.WParam))) TrackMenu(b);
    return;
  }
  inherited::WndProc(Message);
}

void TToolBar::CNCommand(TWMCommand& Message) {
  TToolButton* b = FindButton(Message.ItemID);
  if (!b) return;
  // The window has already toggled a check button when the command arrives. The field is set
  // directly, without sending the state back, and before Click, so handlers see the new value.
  if (b->Style() == tbsCheck) b->FDown = SendMessageW(FHandle, TB_ISBUTTONCHECKED, b->FCommand, 0) != 0;
  b->Click();
}

// The simple event is raised before painting, the advanced one at both stages. They share one
// flag, so the advanced handler has the last word on whether the default drawing follows.
bool TToolBar::CustomDraw(const TRect& ARect, TCustomDrawStage Stage) {
  bool def = true;
  if (Stage == cdPrePaint && OnCustomDraw) OnCustomDraw(this, ARect, def);
  if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, ARect, Stage, def);
  return def;
}

bool TToolBar::CustomDrawButton(TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                                TTBCustomDrawFlags& Flags) {
  bool def = true;
  if (Stage == cdPrePaint && OnCustomDrawButton) OnCustomDrawButton(this, Button, State, def);
  if (OnAdvancedCustomDrawButton) OnAdvancedCustomDrawButton(this, Button, State, Stage, Flags, def);
  return def;
}

void TToolBar::CNNotify(TWMNotify& Message) {
  NMHDR* h = Message.NMHdr;
  if (!h) return;
  if (h->code == NM_CUSTOMDRAW) {
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(h);
    bool barEvents = OnCustomDraw || OnAdvancedCustomDraw;
    bool buttonEvents = OnCustomDrawButton || OnAdvancedCustomDrawButton;
    LRESULT r = CDRF_DODEFAULT;
    // Lends the notification's device context to the canvas for one handler call. The scope guard
    // takes it away again even if the handler throws, as the context is valid only during the
    // notification.
    auto withCanvas = [&](auto&& Body) {
      FCanvas->SetHandle(cd->nmcd.hdc);
      FCanvas->SetFont(FFont);
      {
        auto restoreState = ScopeExit([&] { FCanvas->SetHandle(nullptr); });
        Body();
      }
    };
    switch (cd->nmcd.dwDrawStage) {
      case CDDS_PREPAINT:
        if (barEvents) withCanvas([&] {
            if (!CustomDraw(cd->nmcd.rc, cdPrePaint)) r = CDRF_SKIPDEFAULT;
          });
        // Without this flag the window sends no per-button stages and the button events would stay
        // silent. CDRF_DODEFAULT is 0, so flags can be added to it.
        if (buttonEvents) r |= CDRF_NOTIFYITEMDRAW;
        if (OnAdvancedCustomDraw) r |= CDRF_NOTIFYPOSTPAINT;
        break;
      case CDDS_POSTPAINT:
        if (OnAdvancedCustomDraw) withCanvas([&] { CustomDraw(cd->nmcd.rc, cdPostPaint); });
        break;
      case CDDS_ITEMPREPAINT:
      case CDDS_ITEMPOSTPAINT: {
        TToolButton* b = FindButton(int(cd->nmcd.dwItemSpec));
        if (!b || !buttonEvents) break;
        UINT s = cd->nmcd.uItemState;
        TCustomDrawState state;
        if (s & CDIS_SELECTED) state << cdsSelected;
        if (s & CDIS_GRAYED) state << cdsGrayed;
        if (s & CDIS_DISABLED) state << cdsDisabled;
        if (s & CDIS_CHECKED) state << cdsChecked;
        if (s & CDIS_FOCUS) state << cdsFocused;
        if (s & CDIS_DEFAULT) state << cdsDefault;
        if (s & CDIS_HOT) state << cdsHot;
        if (s & CDIS_MARKED) state << cdsMarked;
        if (s & CDIS_INDETERMINATE) state << cdsIndeterminate;
        if (s & CDIS_SHOWKEYBOARDCUES) state << cdsShowKeyboardCues;
        TTBCustomDrawFlags flags;
        bool pre = cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT;
        bool def = true;
        withCanvas([&] { def = CustomDrawButton(b, state, pre ? cdPrePaint : cdPostPaint, flags); });
        // The result matters before painting; afterwards there is nothing left to skip, so the
        // default stays.
        if (!pre) break;
        // The handler's flags are added to the default or skip answer: default drawing with
        // tbNoEdges gives TBCDRF_NOEDGES alone. The later stage is requested just for the advanced
        // event, as the simple one does not use it.
        r = def ? CDRF_DODEFAULT : CDRF_SKIPDEFAULT;
        if (flags.Contains(tbNoEdges)) r |= TBCDRF_NOEDGES;
        if (flags.Contains(tbHiliteHotTrack)) r |= TBCDRF_HILITEHOTTRACK;
        if (flags.Contains(tbNoOffset)) r |= TBCDRF_NOOFFSET;
        if (flags.Contains(tbNoMark)) r |= TBCDRF_NOMARK;
        if (flags.Contains(tbNoEtchedEffect)) r |= TBCDRF_NOETCHEDEFFECT;
        if (OnAdvancedCustomDrawButton) r |= CDRF_NOTIFYPOSTPAINT;
        break;
      }
    }
    Message.Result = r;
    return;
  }
  if (h->code == TBN_DROPDOWN) {
    auto* nt = reinterpret_cast<NMTOOLBARW*>(h);
    // The notification's item number is a command id, as in CNCommand.
    if (TToolButton* b = FindButton(nt->iItem)) {
      if (b->MenuItem()) TrackMenu(b);
    }
    Message.Result = TBDDRET_DEFAULT;
  }
}

void TToolBar::CMDialogChar(TWMKey& Message) {
  // The first visible, enabled button whose caption has the accelerator wins, in bar order, so a
  // duplicate further on is not reached. With no match the character goes on to the inherited
  // handler.
  for (TToolButton* b : FButtons) {
    if (!b->Visible() || !b->Enabled() || !IsAccel(Message.CharCode, b->GetText())) continue;
    if (b->MenuItem()) PostMessageW(Handle(), CM_TRACKBUTTONMENU, b->FCommand, 0);
    else b->Click();
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

// ---------------------------------------------------------------------------------------
// Menu mode.
#if RW_TOOLBAR_MENUS


bool TToolBar::TrackMenu(TToolButton* Button) {
  // Runs a modal loop, one drop-down per round, until an item is chosen or a menu closes with no
  // Next. False means nothing was tracked or the bar was destroyed meanwhile; true does not imply
  // that an item was chosen.
  if (!Button || !Button->MenuItem() || TMenuTracker::Current) return false;
  TMenuTracker tracker;
  tracker.Bar = this;
  TMenuTracker::Current = &tracker;
  tracker.Hook = SetWindowsHookExW(WH_MSGFILTER, &TMenuTracker::Filter, nullptr, GetCurrentThreadId());
  // Code run while a menu is open may destroy the bar. After each such point Alive must be asked
  // before a member is touched.
  TControlWatch watch(this);
  UINT chosen = 0;
  TMenuItem* chosenFrom = nullptr;
  try {
    while (Button && watch.Alive()) {
      // Each round starts afresh; a Next left from the round before would reopen a menu after the
      // user had dismissed this one.
      tracker.Next = nullptr;
      tracker.InSubMenu = false;
      tracker.HighlightedHasSub = false;
      GetCursorPos(&tracker.Pointer);
      FDroppedButton = Button;
      TMenuItem* item = Button->MenuItem();
      int index = Button->Index();
      RECT r{};
      SendMessageW(FHandle, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
      // Treats the rectangle as two points and turns them from client into screen coordinates,
      // which the menu call expects.
      MapWindowPoints(FHandle, nullptr, reinterpret_cast<POINT*>(&r), 2);
      SendMessageW(FHandle, TB_PRESSBUTTON, Button->FCommand, TRUE);
      HMENU menu = item->Handle();
      tracker.Open = menu;
      // Passes the button's rectangle as an area to keep clear, so a menu that does not fit below
      // is moved without covering its button. TPM_RETURNCMD makes the call return the chosen id,
      // or 0, instead of sending a command.
      TPMPARAMS tpm{sizeof tpm, r};
      chosen = menu ? UINT(TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL | TPM_RETURNCMD,
                                            r.left, r.bottom, FHandle, &tpm))
                    : 0;
      if (!watch.Alive()) break;
      SendMessageW(FHandle, TB_PRESSBUTTON, Button->FCommand, FALSE);
      chosenFrom = item;
      // If Right is pressed on button 0, Look names button 1 and closes the menu: chosen is 0 and
      // the loop opens button 1. A chosen item or a null Next ends it.
      Button = chosen ? nullptr : tracker.Next;
    }
  } catch (...) {
    // Current points into this stack frame, so it must be reset on this path as well; the hook
    // would otherwise outlive the tracker it serves.
    if (tracker.Hook) UnhookWindowsHookEx(tracker.Hook);
    TMenuTracker::Current = nullptr;
    if (watch.Alive()) FDroppedButton = nullptr;
    throw;
  }
  // Hook and tracker are gone before the chosen item runs, so its handler may itself open a menu
  // of a bar.
  if (tracker.Hook) UnhookWindowsHookEx(tracker.Hook);
  TMenuTracker::Current = nullptr;
  if (!watch.Alive()) return false;
  FDroppedButton = nullptr;
  if (chosen && chosenFrom) {
    // The bar's main menu gets the command first. If it declines, or the bar has none, the item is
    // sought below the one whose menu was dropped.
    if (FMenu && FMenu->DispatchCommand(chosen)) return true;
    if (TMenuItem* it = chosenFrom->FindItemByCommand(chosen)) it->Click();
  }
  return true;
}

void TToolBar::ClearMenuButtons() {
  // Walks a copy of the list, since freeing a button takes it out of FButtons through
  // CMControlListChange. A button counts as a menu button by having a menu item, however it got
  // one.
  for (TToolButton* b : std::vector<TToolButton*>(FButtons))
    if (b->MenuItem()) TObject::Free(b);
}

void TToolBar::SetMenu(TMainMenu* Value) {
  if (Value == FMenu) return;
  if (FMenu) FMenu->RemoveFreeNotification(this);
  // The old menu's buttons must go before the new ones are made, or this call would free those
  // too.
  ClearMenuButtons();
  FMenu = Value;
  if (!Value) return;
  Value->FreeNotification(this);
  TMenuItem* root = Value->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    // Visibility, caption and enabled state are taken from the item at this moment, one button per
    // visible top-level item.
    if (!item->Visible()) continue;
    TToolButton* b = Create<TToolButton>(this);
    b->SetText(item->Caption());
    b->SetEnabled(item->Enabled());
    b->SetMenuItem(item);
    // Parenting comes last: until then the setters find no bar to update, and the insertion then
    // adds a finished button with a single rebuild.
    b->SetParent(this);
  }
}

#else

// Without menu support no menu is opened, so a posted CM_TRACKBUTTONMENU has no effect.
bool TToolBar::TrackMenu(TToolButton*) { return false; }
void TToolBar::ClearMenuButtons() {}
void TToolBar::SetMenu(TMainMenu* Value) { FMenu = Value; }

#endif

RW_REGISTER(TToolBar) {
  b.prop(L"Images", &TToolBar::Images, &TToolBar::SetImages);
#if RW_TOOLBAR_MENUS
  b.prop(L"Menu", &TToolBar::Menu, &TToolBar::SetMenu);
#endif
  // Events are plain fields without a setter, so the same member serves for reading and writing.
  b.prop(L"OnCustomDraw", &TToolBar::OnCustomDraw, &TToolBar::OnCustomDraw);
  b.prop(L"OnCustomDrawButton", &TToolBar::OnCustomDrawButton, &TToolBar::OnCustomDrawButton);
  b.prop(L"OnAdvancedCustomDraw", &TToolBar::OnAdvancedCustomDraw, &TToolBar::OnAdvancedCustomDraw);
  b.prop(L"OnAdvancedCustomDrawButton", &TToolBar::OnAdvancedCustomDrawButton, &TToolBar::OnAdvancedCustomDrawButton);
  b.prop(L"ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight);
  b.prop(L"ButtonWidth", &TToolBar::ButtonWidth, &TToolBar::SetButtonWidth);
  b.prop(L"ShowCaptions", &TToolBar::ShowCaptions, &TToolBar::SetShowCaptions);
  b.prop(L"Flat", &TToolBar::Flat, &TToolBar::SetFlat);
  b.prop(L"List", &TToolBar::List, &TToolBar::SetList);
  b.prop(L"Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable);
  b.prop(L"Transparent", &TToolBar::Transparent, &TToolBar::SetTransparent);
  b.prop(L"Indent", &TToolBar::Indent, &TToolBar::SetIndent);
  b.message(CN_COMMAND, &TToolBar::CNCommand);
  b.message(CN_NOTIFY, &TToolBar::CNNotify);
  // This entry is what fills FButtons; a button parented to the bar gets its command id and its
  // place in the window through it.
  b.message(CM_CONTROLLISTCHANGE, &TToolBar::CMControlListChange);
  b.message(CM_DIALOGCHAR, &TToolBar::CMDialogChar);
  b.message(CM_FONTCHANGED, &TToolBar::CMFontChanged2);
  b.message(WM_SIZE, &TToolBar::WMSize2);
}

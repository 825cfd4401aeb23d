/*
 * Keeps trees of menu items and turns them into Win32 menus only when a handle is asked for. A
 * change to an item runs up through its parents, dropping cached handles, and ends in the menu
 * object's MenuChanged; the next Handle() call fills a new menu. User input comes back as a
 * command number or a key message, is matched by a depth-first search from the root item, and ends
 * in Click. An item has at most one parent, and only the root item points to its menu object.
 */
#include "menus.h"

#include <algorithm>
#include <atomic>

#include "actnlist.h"
#include "forms.h"

namespace {

struct TKeyName {
  WORD Key;
  const wchar_t* Name;
};
// Names of the keys that are not letters, digits or function keys.
const TKeyName kKeyNames[] = {
    {VK_BACK, L"BkSp"},  {VK_TAB, L"Tab"},     {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"},
    {VK_SPACE, L"Space"}, {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"},    {VK_END, L"End"},
    {VK_HOME, L"Home"},  {VK_LEFT, L"Left"},   {VK_UP, L"Up"},        {VK_RIGHT, L"Right"},
    {VK_DOWN, L"Down"},  {VK_INSERT, L"Ins"},  {VK_DELETE, L"Del"},   {VK_ADD, L"Num +"},
    {VK_SUBTRACT, L"Num -"}, {VK_MULTIPLY, L"Num *"}, {VK_DIVIDE, L"Num /"},
};

// Letters and digits have key codes equal to their characters, and VK_F5 gives "F5" because the
// function keys run on from VK_F1. An empty result means the key has no name.
UnicodeString KeyName(WORD Key) {
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9')) return UnicodeString(1, wchar_t(Key));
  if (Key >= VK_F1 && Key <= VK_F24) return L"F" + IntToStr(Key - VK_F1 + 1);
  for (const auto& k : kKeyNames)
    if (k.Key == Key) return k.Name;
  return UnicodeString();
}

std::atomic<UINT> gNextCommand{100};

}  // namespace

// Numbers run from 100 to 0xEFFF. The call that goes past the end takes 100 itself and leaves the
// counter at 101 for the next one.
UINT NewMenuCommand() {
  UINT c = gNextCommand.fetch_add(1);
  if (c == 0 || c > 0xEFFF) {  // commands are 16-bit in WM_COMMAND; stay below SC_ values
    gNextCommand = 101;
    c = 100;
  }
  return c;
}

TShortCut ShortCut(WORD Key, TShiftState Shift) {
  if (Key & 0xFF00) return scNone;
  TShortCut s = Key;
  if (Shift.Contains(ssShift)) s |= scShift;
  if (Shift.Contains(ssCtrl)) s |= scCtrl;
  if (Shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut Value, WORD& Key, TShiftState& Shift) {
  Key = Value & 0xFF;
  Shift = TShiftState{};
  if (Value & scShift) Shift << ssShift;
  if (Value & scCtrl) Shift << ssCtrl;
  if (Value & scAlt) Shift << ssAlt;
}

UnicodeString ShortCutToText(TShortCut Value) {
  UnicodeString name = KeyName(Value & 0xFF);
  // Shift flags without a nameable key give no text at all. The prefix order is fixed, so S with
  // Ctrl and Shift reads "Shift+Ctrl+S".
  if (name.empty()) return UnicodeString();
  UnicodeString s;
  if (Value & scShift) s += L"Shift+";
  if (Value & scCtrl) s += L"Ctrl+";
  if (Value & scAlt) s += L"Alt+";
  return s + name;
}

TShortCut TextToShortCut(const UnicodeString& Text) {
  UnicodeString rest = Text;
  TShortCut shift = 0;
  // Prefixes may come in any order, so passes repeat until one strips nothing. "Ctrl+Shift+S"
  // loses "Ctrl+" in the first pass and "Shift+" in the second, leaving "S" for the key search. A
  // prefix is taken only when text remains after it.
  for (;;) {
    bool found = false;
    for (auto [prefix, bit] : {std::pair{L"Shift+", scShift}, {L"Ctrl+", scCtrl}, {L"Alt+", scAlt}}) {
      size_t n = wcslen(prefix);
      if (rest.size() > n && SameText(rest.substr(0, n), prefix)) {
        shift |= bit;
        rest = rest.substr(n);
        found = true;
      }
    }
    if (!found) break;
  }
  for (WORD k = 8; k < 255; ++k) {
    UnicodeString n = KeyName(k);
    if (!n.empty() && SameText(n, rest)) return TShortCut(k | shift);
  }
  return scNone;
}

// GetKeyState is negative while a key is held. Alt is taken from the message itself, where bit 29
// of the key data marks it.
TShortCut ShortCutFromMessage(const TWMKey& Message) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (Message.KeyData & 0x20000000) s << ssAlt;
  return ShortCut(Message.CharCode, s);
}

// =======================================================================================
void TMenuItem::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FCommand = NewMenuCommand();
}

void TMenuItem::Destroy() {
  if (FActionLink) Free(FActionLink);
  FActionLink = nullptr;
  FAction = nullptr;
  if (FParent) FParent->Remove(this);
  // Children owned by nobody else go with their parent item.
  for (TMenuItem* c : std::vector<TMenuItem*>(FItems)) {
    // With FParent cleared first, the child's own Destroy does not call Remove on this list. A
    // child that has an owner is only detached.
    c->FParent = nullptr;
    if (!c->Owner()) Free(c);
  }
  FItems.clear();
  if (FHandle) DestroyMenu(FHandle);
  FHandle = nullptr;
  inherited::Destroy();
}

TMenu* TMenuItem::RootMenu() const {
  const TMenuItem* i = this;
  while (i->FParent) i = i->FParent;
  return i->FMenu;
}

// A menu handle is a snapshot of captions and flags, so the handles from this item up to the root
// are out of date after a change. Setting FHandle to null is what makes the next Handle() build
// again.
void TMenuItem::Changed() {
  for (TMenuItem* i = this; i; i = i->FParent)
    if (i->FHandle) {
      DestroyMenu(i->FHandle);
      i->FHandle = nullptr;
    }
  if (TMenu* m = RootMenu()) m->MenuChanged();
}

void TMenuItem::SetCaption(const UnicodeString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}
void TMenuItem::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Changed();
}
void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed();
}
void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  // Checking a radio item unchecks its siblings with the same group index. The recursion stops
  // there, because a call with false skips this block.
  if (Value && FRadioItem && FParent)
    for (TMenuItem* s : FParent->FItems)
      if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex) s->SetChecked(false);
  Changed();
}
void TMenuItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed();
}

void TMenuItem::SetAction(TCustomAction* Value) {
  if (Value == FAction) return;
  if (FAction) FAction->RemoveFreeNotification(this);
  FAction = Value;
  if (!FActionLink && Value) {
    FActionLink = Create<TBasicActionLink>();
    FActionLink->OnChange = Bind(this, &TMenuItem::ActionLinkChange);
  }
  if (FActionLink) FActionLink->SetAction(Value);
  if (FAction) {
    FAction->FreeNotification(this);
    ActionChanged();
  }
}

void TMenuItem::ActionLinkChange(TObject*) { ActionChanged(); }

// The fields are written directly and not through the setters, so one Changed covers the whole set
// of values.
void TMenuItem::ActionChanged() {
  if (!FAction) return;
  FCaption = FAction->Caption();
  FEnabled = FAction->Enabled();
  FChecked = FAction->Checked();
  FVisible = FAction->Visible();
  FHint = FAction->Hint();
  FImageIndex = FAction->ImageIndex();
  FShortCut = FAction->ShortCut();
  Changed();
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAction) FAction = nullptr;
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item || Item->FParent) throw EInvalidOperation(L"Menu inserted twice");
  // Positions out of range move to the nearest end: with 3 children, -1 becomes 0 and 10 becomes
  // 3, which appends.
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  Item->FParent = nullptr;
  Changed();
}

// Each child's Destroy removes it from FItems, so the loop runs over a copy; erasing from the
// vector being walked would break its iterators.
void TMenuItem::Clear() {
  for (TMenuItem* c : std::vector<TMenuItem*>(FItems)) Free(c);
}

int TMenuItem::IndexOf(TMenuItem* Item) const {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TMenuItem* TMenuItem::FindItemByCommand(UINT Command) {
  if (FCommand == Command) return this;
  for (TMenuItem* c : FItems)
    if (TMenuItem* f = c->FindItemByCommand(Command)) return f;
  return nullptr;
}

TMenuItem* TMenuItem::FindItemByShortCut(TShortCut Value) {
  if (Value == scNone) return nullptr;
  for (TMenuItem* c : FItems) {
    // A hidden item is passed over, but its children are still searched; IsShortCut then rejects
    // those under a hidden or disabled parent.
    if (c->FShortCut == Value && c->FVisible) return c;
    if (TMenuItem* f = c->FindItemByShortCut(Value)) return f;
  }
  return nullptr;
}

UnicodeString TMenuItem::DisplayText() const {
  UnicodeString t = FCaption;
  UnicodeString sc = ShortCutToText(FShortCut);
  if (!sc.empty() && FParent && FParent->FParent) t += L"\t" + sc;  // not on a menu bar
  return t;
}

void TMenuItem::FillMenu(HMENU Menu) {
  for (TMenuItem* c : FItems) {
    if (!c->FVisible) continue;
    if (c->IsLine()) {
      AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (c->FEnabled ? MF_ENABLED : MF_GRAYED) | (c->FChecked ? MF_CHECKED : 0);
    UnicodeString text = c->DisplayText();
    // Handle() builds the child's pop-up first, so the tree is filled from the bottom up. The menu
    // handle stands where a plain item has its command number.
    if (!c->FItems.empty()) AppendMenuW(Menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(c->Handle()), text.c_str());
    else AppendMenuW(Menu, flags, c->FCommand, text.c_str());
  }
}

HMENU TMenuItem::Handle() {
  if (!FHandle) {
    FHandle = CreatePopupMenu();
    FillMenu(FHandle);
  }
  return FHandle;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // The action runs when the item has no handler of its own or just repeats the action's; a
  // different OnClick takes its place.
  if (FAction && (!OnClick || OnClick == FAction->OnExecute)) {
    FAction->Execute();
    return;
  }
  if (OnClick) OnClick(this);
}

TComponent* TMenuItem::GetParentComponent() {
  // A top-level item names the menu object as its parent, not the root item, which mirrors how
  // SetParentComponent accepts a menu.
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
  // Insert rejects an item that still has a parent, so the old one has to let go first.
  if (FParent) FParent->Remove(this);
  if (auto* m = dynamic_cast<TMenu*>(Value)) m->Items()->Add(this);
  else if (auto* i = dynamic_cast<TMenuItem*>(Value)) i->Add(this);
}

void TMenuItem::GetChildren(const TGetChildProc& Proc, TComponent*) {
  for (TMenuItem* c : FItems) Proc(c);
}

RW_REGISTER(TMenuItem) {
  b.prop(L"Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  b.prop(L"Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
  b.prop(L"Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
  b.prop(L"Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
  b.prop(L"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem);
  b.prop(L"GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex);
  b.prop(L"ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
  b.prop(L"Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
  b.prop(L"OnClick", &TMenuItem::OnClick, &TMenuItem::OnClick);
}

// =======================================================================================
void TMenu::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FItems = Create<TMenuItem>(nullptr);
  FItems->FMenu = this;
}

void TMenu::Destroy() {
  if (FItems) {
    // Cutting the link first keeps the teardown of the items from calling MenuChanged on a menu
    // that is going away.
    FItems->FMenu = nullptr;
    Free(FItems);
  }
  FItems = nullptr;
  inherited::Destroy();
}

HMENU TMenu::Handle() { return FItems->Handle(); }

void TMenu::MenuChanged() {}

// Only the first match counts: if it or a parent below the root is disabled or hidden, the key is
// not taken and no later item with the same shortcut is tried. The root's own flags do not block.
bool TMenu::IsShortCut(TWMKey& Message) {
  TShortCut sc = ShortCutFromMessage(Message);
  TMenuItem* item = FItems->FindItemByShortCut(sc);
  if (!item) return false;
  // Every parent must be enabled too.
  for (TMenuItem* p = item; p; p = p->Parent())
    if (!p->Enabled() || !p->Visible()) return p == FItems ? (item->Click(), true) : false;
  item->Click();
  return true;
}

bool TMenu::DispatchCommand(UINT Command) {
  if (Command == 0) return false;
  TMenuItem* item = FItems->FindItemByCommand(Command);
  // The root item has a command number too but stands for no entry. A disabled item's command
  // still counts as handled, though Click does nothing.
  if (!item || item == FItems) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(HMENU) { return false; }

void TMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) { FItems->GetChildren(Proc, Root); }

RW_REGISTER(TMenu) {}

// =======================================================================================
HMENU TMainMenu::Handle() {
  if (!FItems->FHandle) {
    FItems->FHandle = CreateMenu();
    FItems->FillMenu(FItems->FHandle);
  }
  return FItems->FHandle;
}

void TMainMenu::MenuChanged() {
  // The form's menu bar follows the rebuilt handle.
  if (auto* form = dynamic_cast<TCustomForm*>(Owner()))
    if (form->Menu() == this && form->HandleAllocated()) {
      ::SetMenu(form->Handle(), Handle());
      DrawMenuBar(form->Handle());
    }
}

RW_REGISTER(TMainMenu) {}

HMENU TPopupMenu::Handle() { return FItems->Handle(); }

void TPopupMenu::Popup(int X, int Y) {
  // The handler runs before Handle(), so its changes to the items are in the menu that opens.
  if (OnPopup) OnPopup(this);
  HWND owner = Application ? Application->Handle() : GetActiveWindow();
  UINT cmd = UINT(TrackPopupMenuEx(Handle(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, X, Y,
                                   owner, nullptr));
  // TPM_RETURNCMD makes the call return the chosen command number, or 0 when the menu is
  // dismissed, so the item is run from here.
  if (cmd) DispatchCommand(cmd);
}

RW_REGISTER(TPopupMenu) {}

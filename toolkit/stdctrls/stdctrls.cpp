/*
 * Wraps the system's EDIT and COMBOBOX windows as edit, memo and combo controls, and draws a label
 * by itself. Property setters store a field and then send the window a message or rebuild it, so
 * selection, modified flag, combo items and item index are saved in DestroyWnd and put back in
 * CreateWnd. Window notifications arrive through the message tables at the end of the class
 * sections and lead to methods such as Change, which raise the events. The memo's string list
 * splits the memo's text on demand, while the combo's list works on the window when there is one
 * and on a stored list otherwise.
 */
#include "stdctrls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "dcscope.h"

// ---------------------------------------------------------------------------------------
// Accelerators.
wchar_t GetHotkey(const UnicodeString& Text) {
  // Looks only at marks with a character after them, so a trailing & is no accelerator. A doubled
  // mark is skipped as a pair: A&&B&C gives C, not &.
  for (size_t i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != L'&') continue;
    if (Text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return Text[i + 1];
  }
  return 0;
}

bool IsAccel(WORD VK, const UnicodeString& Str) {
  wchar_t h = GetHotkey(Str);
  // Without this test a key code of 0 would match a text that has no accelerator.
  if (!h) return false;
  // Both sides go through the same conversion, so &save and &Save answer to the same key.
  auto up = [](wchar_t c) { return wchar_t(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(c))))); };
  return up(h) == up(wchar_t(VK));
}

// Drops each mark and copies the character after it unread, so a doubled mark leaves one: "&Save
// && Exit" becomes "Save & Exit". A lone mark at the end is dropped too.
UnicodeString StripHotkey(const UnicodeString& Text) {
  UnicodeString r;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == L'&' && i + 1 < Text.size()) {
      r += Text[++i];
      continue;
    }
    if (Text[i] != L'&') r += Text[i];
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// TCustomEdit
void TCustomEdit::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Replaces the inherited style set instead of adding to it. csFixedHeight goes with FAutoSize,
  // which lets AdjustHeight choose the height.
  FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  SetBounds(0, 0, 121, 21);
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FAutoSize = true;
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  CreateSubClass(Params, L"EDIT");
  Params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (FBorderStyle == bsSingle) {
    // A single border is drawn either as a sunken edge or as a plain line, never both;
    // AdjustHeight makes the same choice when it adds room for the border.
    if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
  if (FPasswordChar) Params.Style |= ES_PASSWORD;
  if (FReadOnly) Params.Style |= ES_READONLY;
  // Character case, hidden selection and OEM conversion reach the window only as creation styles
  // here, so their setters rebuild the window. Read-only and the password character also have
  // messages, and their setters use those.
  if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FOEMConvert) Params.Style |= ES_OEMCONVERT;
}

void TCustomEdit::CreateWnd() {
  // The flag keeps CNCommand from reporting EN_CHANGE as a user's change while the window is being
  // created. The scope guard clears it even when creation throws; otherwise OnChange would stay
  // silent for good.
  FCreating = true;
  {
    auto restoreState = ScopeExit([&] { FCreating = false; });
    inherited::CreateWnd();
  }
  // A limit of 0 asks the edit window for its largest possible length, so the default means no
  // limit of our own.
  SendMessageW(FHandle, EM_LIMITTEXT, FMaxLength, 0);
  if (FPasswordChar) SendMessageW(FHandle, EM_SETPASSWORDCHAR, FPasswordChar, 0);
  // A new edit window starts unmodified, so the flag saved by DestroyWnd has to be sent to it.
  SendMessageW(FHandle, EM_SETMODIFY, FModified, 0);
  if (FSelSaved) SendMessageW(FHandle, EM_SETSEL, FSavedSelStart, FSavedSelStart + FSavedSelLength);
  // During a rebuild the saved selection is kept for CMRecreateWnd2, which applies it once more
  // after the focus has come back.
  if (!FControlState.Contains(csRecreating)) FSelSaved = false;
  AdjustHeight();
}

// Flag and selection live in the window, so they must be read before the inherited call destroys
// it. CreateWnd puts them back.
void TCustomEdit::DestroyWnd() {
  if (FHandle) {
    FModified = SendMessageW(FHandle, EM_GETMODIFY, 0, 0) != 0;
    DWORD s = 0, e = 0;
    SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    FSavedSelStart = int(s);
    FSavedSelLength = int(e - s);
    FSelSaved = true;
  }
  inherited::DestroyWnd();
}

void TCustomEdit::CMRecreateWnd2(TMessage& Message) {
  RW_INHERITED(Message);
  // Focus given back to the new window selects all (AutoSelect): the old selection wins.
  if (FHandle && FSelSaved) SendMessageW(FHandle, EM_SETSEL, FSavedSelStart, FSavedSelStart + FSavedSelLength);
  // CreateWnd leaves the saved selection marked as valid during a rebuild, so it is given up here;
  // otherwise a later new window would get an outdated one.
  FSelSaved = false;
}

void TCustomEdit::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  if (Value) FControlStyle << csFixedHeight;
  AdjustHeight();
}

// The height is one text line plus room for the border. With a 13 pixel font and an edge of 2, a
// 3D border gives 13 + 2 * 4 = 21; a flat border of 1 gives 13 + 13 / 4 + 1 * 4 = 20. Nothing
// happens while the control is loading, so properties read one by one do not resize it.
void TCustomEdit::AdjustHeight() {
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  const TEXTMETRICW tm = ScreenFontMetrics(FFont->Handle());
  int extra = 0;
  if (FBorderStyle == bsSingle)
    extra = FCtl3D ? GetSystemMetrics(SM_CYEDGE) * 4 : tm.tmHeight / 4 + GetSystemMetrics(SM_CYBORDER) * 4;
  SetHeight(tm.tmHeight + extra);
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // The height is set before the rebuild, so the new window is created with it.
  AdjustHeight();
  RecreateWnd();
}

void TCustomEdit::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  // The work is done by the message handler, so a CM_CTL3DCHANGED sent from elsewhere has the same
  // effect as this setter.
  Perform(CM_CTL3DCHANGED, 0, 0);
}

void TCustomEdit::CMCtl3DChanged(TMessage&) {
  AdjustHeight();
  RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase Value) {
  if (Value == FCharCase) return;
  FCharCase = Value;
  RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value) {
  if (Value == FHideSelection) return;
  FHideSelection = Value;
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int Value) {
  // Negative lengths become 0, which lifts the limit.
  FMaxLength = std::max(0, Value);
  if (FHandle) SendMessageW(FHandle, EM_LIMITTEXT, FMaxLength, 0);
}

void TCustomEdit::SetOEMConvert(bool Value) {
  if (Value == FOEMConvert) return;
  FOEMConvert = Value;
  RecreateWnd();
}

void TCustomEdit::SetPasswordChar(wchar_t Value) {
  if (Value == FPasswordChar) return;
  FPasswordChar = Value;
  if (FHandle) {
    SendMessageW(FHandle, EM_SETPASSWORDCHAR, Value, 0);
    Invalidate();
  }
}

void TCustomEdit::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  if (FHandle) SendMessageW(FHandle, EM_SETREADONLY, Value, 0);
}

// While a window exists only its own flag is current, since typing changes it without touching
// FModified. FModified catches up in DestroyWnd.
bool TCustomEdit::Modified() { return FHandle ? SendMessageW(FHandle, EM_GETMODIFY, 0, 0) != 0 : FModified; }

void TCustomEdit::SetModified(bool Value) {
  FModified = Value;
  if (FHandle) SendMessageW(FHandle, EM_SETMODIFY, Value, 0);
}

bool TCustomEdit::CanUndo() { return FHandle && SendMessageW(FHandle, EM_CANUNDO, 0, 0) != 0; }

int TCustomEdit::SelStart() {
  DWORD s = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), 0);
  return int(s);
}

void TCustomEdit::SetSelStart(int Value) { SendMessageW(Handle(), EM_SETSEL, Value, Value); }

int TCustomEdit::SelLength() {
  DWORD s = 0, e = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return int(e - s);
}

// Keeps the start and moves the end: with the start at 3 and a length of 4 the window is told to
// select 3 to 7. Setting a selection does not scroll by itself, so the caret is brought into view
// afterwards.
void TCustomEdit::SetSelLength(int Value) {
  DWORD s = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), 0);
  SendMessageW(Handle(), EM_SETSEL, s, s + Value);
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

UnicodeString TCustomEdit::SelText() {
  int s = SelStart(), n = SelLength();
  UnicodeString t = GetText();
  // substr throws for a start past the end of the text, so that case gives an empty result
  // instead.
  if (s < 0 || s > int(t.size())) return {};
  return t.substr(s, n);
}

void TCustomEdit::SetSelText(const UnicodeString& Value) {
  // With nothing selected the text goes in at the caret. The 0 tells the window not to make the
  // replacement undoable.
  SendMessageW(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomEdit::SelectAll() {
  // A start of 0 with an end of -1 is the edit window's way to say all text.
  if (FHandle) SendMessageW(FHandle, EM_SETSEL, 0, -1);
}

void TCustomEdit::ClearSelection() { SendMessageW(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessageW(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageW(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessageW(Handle(), WM_PASTE, 0, 0); }
void TCustomEdit::Undo() {
  if (FHandle) SendMessageW(FHandle, WM_UNDO, 0, 0);
}
void TCustomEdit::ClearUndo() {
  if (FHandle) SendMessageW(FHandle, EM_EMPTYUNDOBUFFER, 0, 0);
}
void TCustomEdit::Clear() { SetText(UnicodeString()); }

void TCustomEdit::Change() {
  Changed();
  if (OnChange) OnChange(this);
}

void TCustomEdit::CNCommand(TWMCommand& Message) {
  // EN_CHANGE sent while CreateWnd runs comes from the control's own setup, not from an edit, and
  // is left out.
  if (Message.NotifyCode == EN_CHANGE && !FCreating) Change();
}

// Selects all when focus arrives by keyboard or code. With the left button down it is left alone,
// so that the click can place the caret, and multi-line edits keep their selection.
void TCustomEdit::CMEnter(TMessage& Message) {
  if (FAutoSelect && !FControlState.Contains(csLButtonDown) && FHandle &&
      !(GetWindowLongW(FHandle, GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  RW_INHERITED(Message);
}

void TCustomEdit::CMTextChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // A window reports its changes itself (EN_CHANGE); without one the change is told here.
  if (!FHandle) Change();
}

void TCustomEdit::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  // The height depends on the font's metrics, so it is worked out again.
  AdjustHeight();
}

void TCustomEdit::WMSetFont(TMessage& Message) {
  // The window takes the font first; both margins are then set to 0, which overrides whatever the
  // font change did to them.
  DefaultHandler(&Message);
  // Keep the margins the window had with the system font.
  if (FHandle) SendMessageW(FHandle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

void TCustomEdit::WMContextMenu(TMessage& Message) { DefaultHandler(&Message); }

// The window paints its background with the returned brush, but the area behind the characters
// with the DC's background colour, so both have to be set to the same colour.
void TCustomEdit::CNCtlColor(TWMCtlColor& Message) {
  SetTextColor(Message.ChildDC, ColorToRGB(FFont->Color()));
  SetBkColor(Message.ChildDC, ColorToRGB(Color()));
  Message.Result = reinterpret_cast<LRESULT>(BrushHandle());
}

RW_REGISTER(TCustomEdit) {
  b.prop(L"PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
  b.prop(L"OEMConvert", &TCustomEdit::OEMConvert, &TCustomEdit::SetOEMConvert);
  b.prop(L"OnChange", &TCustomEdit::OnChange, &TCustomEdit::OnChange);
  b.prop(L"AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect);
  b.prop(L"BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle);
  b.prop(L"Ctl3D", &TCustomEdit::Ctl3D, &TCustomEdit::SetCtl3D);
  b.prop(L"CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
  b.prop(L"HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection);
  b.prop(L"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  b.prop(L"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  b.message(CN_COMMAND, &TCustomEdit::CNCommand);
  b.message(CM_ENTER, &TCustomEdit::CMEnter);
  b.message(CM_TEXTCHANGED, &TCustomEdit::CMTextChanged);
  b.message(CM_FONTCHANGED, &TCustomEdit::CMFontChanged);
  b.message(CM_CTL3DCHANGED, &TCustomEdit::CMCtl3DChanged);
  b.message(CM_RECREATEWND, &TCustomEdit::CMRecreateWnd2);
  b.message(CN_CTLCOLOREDIT, &TCustomEdit::CNCtlColor);
  // A read-only or disabled edit asks for its colours with the static message, so both messages go
  // to the same handler.
  b.message(CN_CTLCOLORSTATIC, &TCustomEdit::CNCtlColor);
  b.message(WM_SETFONT, &TCustomEdit::WMSetFont);
  b.message(WM_CONTEXTMENU, &TCustomEdit::WMContextMenu);
}

// ---------------------------------------------------------------------------------------
// TMemoStrings
std::vector<UnicodeString> TMemoStrings::Split() {
  // CR, LF and CR LF each end one line. "a", CR LF, CR LF, "b" gives three lines with an empty one
  // in the middle, while a break at the very end adds no further line.
  std::vector<UnicodeString> lines;
  UnicodeString t = FMemo ? FMemo->GetText() : UnicodeString();
  size_t i = 0;
  while (i < t.size()) {
    size_t j = i;
    while (j < t.size() && t[j] != L'\r' && t[j] != L'\n') ++j;
    lines.push_back(t.substr(i, j - i));
    if (j < t.size() && t[j] == L'\r') ++j;
    if (j < t.size() && t[j] == L'\n') ++j;
    i = j;
  }
  return lines;
}

void TMemoStrings::Join(const std::vector<UnicodeString>& Lines) {
  UnicodeString t;
  for (size_t i = 0; i < Lines.size(); ++i) {
    // Breaks go between lines only: three lines get two breaks.
    if (i) t += L"\r\n";
    t += Lines[i];
  }
  if (FMemo) FMemo->SetText(t);
}

// Each access splits the whole text again, so a loop over all lines is quadratic; for long texts
// take the text once. The indexing below relies on Error not returning for a bad index.
UnicodeString TMemoStrings::Get(int Index) {
  auto l = Split();
  if (Index < 0 || Index >= int(l.size())) Error(L"List index out of bounds (%d)", Index);
  return l[Index];
}

int TMemoStrings::GetCount() { return int(Split().size()); }

void TMemoStrings::Put(int Index, const UnicodeString& S) {
  auto l = Split();
  if (Index < 0 || Index >= int(l.size())) Error(L"List index out of bounds (%d)", Index);
  l[Index] = S;
  Join(l);
}

void TMemoStrings::Insert(int Index, const UnicodeString& S) {
  auto l = Split();
  // Index may equal the line count here, which appends; Get, Put and Delete need an existing line.
  if (Index < 0 || Index > int(l.size())) Error(L"List index out of bounds (%d)", Index);
  l.insert(l.begin() + Index, S);
  Join(l);
}

void TMemoStrings::Delete(int Index) {
  auto l = Split();
  if (Index < 0 || Index >= int(l.size())) Error(L"List index out of bounds (%d)", Index);
  l.erase(l.begin() + Index);
  Join(l);
}

void TMemoStrings::Clear() {
  if (FMemo) FMemo->SetText(UnicodeString());
}

UnicodeString TMemoStrings::GetTextStr() { return FMemo ? FMemo->GetText() : UnicodeString(); }

void TMemoStrings::SetTextStr(const UnicodeString& Value) {
  // Line breaks of any kind become the window's CR LF.
  UnicodeString t;
  for (size_t i = 0; i < Value.size(); ++i) {
    if (Value[i] == L'\r' || Value[i] == L'\n') {
      // The second half of a pair is stepped over, or one CR LF would come out as two breaks.
      if (Value[i] == L'\r' && i + 1 < Value.size() && Value[i + 1] == L'\n') ++i;
      t += L"\r\n";
    } else {
      t += Value[i];
    }
  }
  if (FMemo) FMemo->SetText(t);
}

RW_REGISTER(TMemoStrings) {}

// ---------------------------------------------------------------------------------------
// TCustomMemo
void TCustomMemo::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // Undoes the one-line setup of the edit's Init. With FAutoSize off, AdjustHeight returns at once
  // and the memo keeps the height it is given.
  FControlStyle >> csFixedHeight;
  FAutoSize = false;
  SetBounds(0, 0, 185, 89);
  // The memo owns this list and frees it in Destroy; the list points back to the memo, whose text
  // it reads and writes.
  FLines = Create<TMemoStrings>();
  FLines->SetMemo(this);
}

void TCustomMemo::Destroy() {
  FreeAndNil(FLines);
  inherited::Destroy();
}

void TCustomMemo::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // The edit's CreateParams turned horizontal scrolling on. In a multi-line window that style
  // switches word wrap off, so it is removed first and put back only when FWordWrap is false.
  Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  if (!FWordWrap) Params.Style |= ES_AUTOHSCROLL;
  if (FAlignment == taRightJustify) Params.Style |= ES_RIGHT;
  if (FAlignment == taCenter) Params.Style |= ES_CENTER;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
}

void TCustomMemo::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  RecreateWnd();
}

TPoint TCustomMemo::CaretPos() {
  DWORD s = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), 0);
  int line = int(SendMessageW(FHandle, EM_LINEFROMCHAR, s, 0));
  int start = int(SendMessageW(FHandle, EM_LINEINDEX, line, 0));
  return Point(int(s) - start, line);
}

void TCustomMemo::KeyPress(wchar_t& Key) {
  // The inherited call comes first, so key handling there still sees Enter before it is swallowed
  // here.
  inherited::KeyPress(Key);
  if (Key == L'\r' && !FWantReturns) Key = 0;
}

void TCustomMemo::WMGetDlgCode(TWMGetDlgCode& Message) {
  // The window's own answer is the base. A multi-line edit asks for all keys, so that bit has to
  // be cleared when Enter is meant for the dialog, and the Tab bit is forced to match FWantTabs
  // either way.
  DefaultHandler(&Message);
  if (FWantTabs) Message.Result |= DLGC_WANTTAB;
  else Message.Result &= ~LRESULT(DLGC_WANTTAB);
  if (!FWantReturns) Message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
}

RW_REGISTER(TCustomMemo) {
  b.prop(L"Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
  b.prop(L"Alignment", &TCustomMemo::Alignment, &TCustomMemo::SetAlignment);
  b.prop(L"ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars);
  b.prop(L"WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
  b.prop(L"WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns);
  b.prop(L"WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs);
  b.message(WM_GETDLGCODE, &TCustomMemo::WMGetDlgCode);
}

// ---------------------------------------------------------------------------------------
// TCustomLabel
void TCustomLabel::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  // csOpaque is also where the Transparent setting lives, so a new label fills its background.
  FControlStyle << csOpaque << csReplicatable;
  SetBounds(0, 0, 65, 17);
  FAutoSize = true;
}

void TCustomLabel::Loaded() {
  inherited::Loaded();
  // AdjustBounds does nothing while the label loads; this call makes up for it once text, font and
  // alignment are all known.
  AdjustBounds();
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Clears the pointer when the linked control goes away, so that CMDialogChar does not use a
  // freed one. SetFocusControl asks for this notice.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

UnicodeString TCustomLabel::GetLabelText() { return GetText(); }

int TCustomLabel::DrawTextFlags() const {
  // Indexed by TAlignment, so the entries must keep that type's order: left, right, centre.
  static const int aligns[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  int f = DT_EXPANDTABS | aligns[FAlignment];
  if (FWordWrap) f |= DT_WORDBREAK;
  return f;
}

// Adds the ellipsis flags and, for wrapped text, shortens Text until it fits. False means that not
// even one character fits, and then DoDrawText draws nothing. An auto-sized label is left alone,
// since it grows to its text.
bool TCustomLabel::FitEllipsis(UnicodeString& Text, const TRect& Rect, int& Flags, int Limit) {
  if (FEllipsisPosition == epNone || AutoSize()) return true;
  static const int ellipses[] = {0, DT_PATH_ELLIPSIS, DT_END_ELLIPSIS, DT_WORD_ELLIPSIS};
  // DrawTextW does not allow tab expansion together with the ellipsis flags, so it is removed. The
  // table follows the order of TEllipsisPosition.
  Flags = (Flags & ~DT_EXPANDTABS) | ellipses[FEllipsisPosition];
  // In these cases DrawTextW puts in the dots by itself; only wrapped text with an end or word
  // ellipsis needs the loop below.
  if (!FWordWrap || (FEllipsisPosition != epEndEllipsis && FEllipsisPosition != epWordEllipsis)) return true;
  // Wrapped text is cut at words until it fits the height, then ends in "...".
  TCanvas* c = Canvas();
  // Measures in a rectangle narrower by the width of the dots, so there is room left for them on
  // the last line.
  auto measure = [&](const UnicodeString& t) {
    TRect r = Rect;
    r.right -= c->TextWidth(L"...");
    DrawTextW(c->Handle(), t.c_str(), int(t.size()), &r, Flags | DT_CALCRECT);
    return r.bottom - r.top;
  };
  UnicodeString shown = Text, cut = Text;
  // Cuts at the last blank, or by one character when there is none or it comes first. "one two
  // three" is tried whole, then as "one two...", "one..." and "on...". Each round makes cut
  // shorter, so the loop ends.
  while (!cut.empty() && measure(shown) > Limit) {
    size_t sp = cut.find_last_of(L" \t");
    size_t at = sp == UnicodeString::npos || sp == 0 ? cut.size() - 1 : sp;
    // Keeps a surrogate pair together: when the cut would fall between its halves, the first half
    // goes too.
    if (at > 0 && at < cut.size() && IS_LOW_SURROGATE(cut[at]) && IS_HIGH_SURROGATE(cut[at - 1])) --at;
    cut.resize(at);
    shown = cut + L"...";
  }
  if (cut.empty()) return false;
  Text = shown;
  return true;
}

void TCustomLabel::DrawLabelText(const UnicodeString& Text, TRect& Rect, int Flags) {
  TCanvas* c = Canvas();
  c->RequiredState({csHandleValid, csFontValid});
  HDC dc = c->Handle();
  ::SetBkMode(dc, TRANSPARENT);
  if (Enabled()) {
    DrawTextW(dc, Text.c_str(), int(Text.size()), &Rect, Flags);
    return;
  }
  // Disabled text looks engraved: a light copy one pixel down and right, then the dark text over
  // it. The order matters, as the light copy would otherwise cover the dark one.
  TRect r = Rect;
  OffsetRect(&r, 1, 1);
  ::SetTextColor(dc, ColorToRGB(clBtnHighlight));
  DrawTextW(dc, Text.c_str(), int(Text.size()), &r, Flags);
  ::SetTextColor(dc, ColorToRGB(clBtnShadow));
  DrawTextW(dc, Text.c_str(), int(Text.size()), &Rect, Flags);
  // When measuring, the rectangle grows by one pixel each way to hold the shifted copy.
  if (Flags & DT_CALCRECT) {
    ++Rect.right;
    ++Rect.bottom;
  }
}

// Painting and measuring both come through here, so they agree on text, font and flags. With
// DT_CALCRECT nothing is drawn and Rect receives the size.
void TCustomLabel::DoDrawText(TRect& Rect, int Flags) {
  UnicodeString text = GetLabelText();
  bool calc = (Flags & DT_CALCRECT) != 0;
  // An empty caption (or one holding only an accelerator mark) still measures one line.
  if (calc && (text.empty() || (FShowAccelChar && text.size() == 1 && text[0] == L'&'))) text += L' ';
  // Without this flag DrawTextW would take & as an accelerator mark and underline the next
  // character.
  if (!FShowAccelChar) Flags |= DT_NOPREFIX;
  TCanvas* c = Canvas();
  c->SetFont(FFont);
  c->RequiredState({csHandleValid, csFontValid});
  // The height limit is at least one font height, so a very low label does not lose its whole
  // text. Font heights can be negative, hence the absolute value.
  if (!FitEllipsis(text, Rect, Flags, std::max(Height(), std::abs(c->Font()->Height())))) return;
  DrawLabelText(text, Rect, Flags);
}

void TCustomLabel::Paint() {
  TCanvas* c = Canvas();
  TRect client = Rect(0, 0, Width(), Height());
  if (!Transparent()) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(client);
  }
  c->Brush()->SetStyle(bsClear);
  ::SetBkMode(c->Handle(), TRANSPARENT);
  TRect r = client;
  int flags = DrawTextFlags();
  // DrawTextW places wrapped text only at the top, so other layouts measure first and move the
  // rectangle. In a 40 pixel label a text of 16 starts at 24 for the bottom and at 12 for the
  // centre.
  if (FLayout != tlTop) {
    TRect calc = client;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    int dy = FLayout == tlBottom ? Height() - h : (Height() - h) / 2;
    r.top = dy;
    r.bottom = dy + h;
  }
  DoDrawText(r, flags);
}

void TCustomLabel::AdjustBounds() {
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading) || !FAutoSize) return;
  // The current width goes in as the wrapping limit; the height starts at 0 and is filled in by
  // measuring.
  TRect r = Rect(0, 0, Width(), 0);
  // Measuring uses the screen's DC, so it does not depend on the label being painted.
  HDC dc = GetDC(nullptr);
  Canvas()->SetHandle(dc);
  DoDrawText(r, DrawTextFlags() | DT_CALCRECT);
  // The canvas lets go of the DC before it is released, so it does not keep a dead handle.
  Canvas()->SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  int x = Left();
  int w = r.right - r.left;
  // Keeps the aligned side in place. A label at 100, 80 wide, that shrinks to 50 moves to 130 when
  // right-aligned and to 115 when centred.
  if (FAlignment == taRightJustify) x += Width() - w;
  else if (FAlignment == taCenter) x += (Width() - w) / 2;
  SetBounds(x, Top(), w, r.bottom - r.top);
}

void TCustomLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition Value) {
  if (Value == FEllipsisPosition) return;
  FEllipsisPosition = Value;
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* Value) {
  if (Value == FFocusControl) return;
  // Takes back the notice asked of the old control before asking the new one, so only the current
  // control reports its removal.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (Value) Value->FreeNotification(this);
}

void TCustomLabel::SetLayout(TTextLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool Value) {
  if (Value == FShowAccelChar) return;
  FShowAccelChar = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool Value) {
  if (Value == Transparent()) return;
  // Transparent is stored as the absence of csOpaque, so the style is the only place to change.
  if (Value) FControlStyle >> csOpaque;
  else FControlStyle << csOpaque;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::CMTextChanged(TMessage&) {
  // Asked for separately, since a new text of the same size leaves the bounds as they are.
  Invalidate();
  AdjustBounds();
}

void TCustomLabel::CMFontChanged2(TMessage& Message) {
  RW_INHERITED(Message);
  AdjustBounds();
}

// Moves the focus to the linked control when its accelerator is typed. The result of 1 marks the
// character as used; it stays unset when the control cannot take the focus.
void TCustomLabel::CMDialogChar(TWMKey& Message) {
  if (FFocusControl && Enabled() && FShowAccelChar && IsAccel(Message.CharCode, GetText()) &&
      FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    Message.Result = 1;
  }
}

RW_REGISTER(TCustomLabel) {
  b.prop(L"EllipsisPosition", &TCustomLabel::EllipsisPosition, &TCustomLabel::SetEllipsisPosition);
  b.prop(L"FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  b.prop(L"Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment);
  b.prop(L"Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout);
  b.prop(L"ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar);
  b.prop(L"Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent);
  b.prop(L"WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap);
  b.message(CM_TEXTCHANGED, &TCustomLabel::CMTextChanged);
  b.message(CM_FONTCHANGED, &TCustomLabel::CMFontChanged2);
  b.message(CM_DIALOGCHAR, &TCustomLabel::CMDialogChar);
}

// ---------------------------------------------------------------------------------------
// TCustomListControl
void TCustomListControl::MoveSelection(TCustomListControl* Destination) {
  // Copying comes first, because deleting takes away the selection it reads.
  CopySelection(Destination);
  DeleteSelected();
}

RW_REGISTER(TCustomListControl) {}

// ---------------------------------------------------------------------------------------
// TComboBoxStrings
bool TComboBoxStrings::Windowed() { return FComboBox && FComboBox->HandleAllocated(); }

void TComboBoxStrings::Destroy() {
  // The store is made by the combo box's Init but belongs to this list.
  FreeAndNil(FStore);
  inherited::Destroy();
}

void TComboBoxStrings::CheckIndex(int Index) {
  if (Index < 0 || Index >= GetCount()) Error(L"List index out of bounds (%d)", Index);
}

// Windowed is asked on each call because the items move: CreateWnd puts them into the window and
// empties the store, and DestroyWnd reads them back.
int TComboBoxStrings::GetCount() {
  if (Windowed()) return int(SendMessageW(FComboBox->Handle(), CB_GETCOUNT, 0, 0));
  return FStore->Count();
}

UnicodeString TComboBoxStrings::Get(int Index) {
  CheckIndex(Index);
  if (!Windowed()) return FStore->Strings(Index);
  return ComboItemText(FComboBox->Handle(), Index);
}

TObject* TComboBoxStrings::GetObject(int Index) {
  CheckIndex(Index);
  if (!Windowed()) return FStore->Objects(Index);
  LRESULT d = SendMessageW(FComboBox->Handle(), CB_GETITEMDATA, Index, 0);
  return d == CB_ERR ? nullptr : reinterpret_cast<TObject*>(d);
}

void TComboBoxStrings::PutObject(int Index, TObject* AObject) {
  CheckIndex(Index);
  if (!Windowed()) FStore->SetObjects(Index, AObject);
  else SendMessageW(FComboBox->Handle(), CB_SETITEMDATA, Index, reinterpret_cast<LPARAM>(AObject));
}

int TComboBoxStrings::Add(const UnicodeString& S) {
  if (!Windowed()) {
    if (!FComboBox || !FComboBox->Sorted()) return FStore->Add(S);
    // Does by hand what a sorted window does in CB_ADDSTRING: the text goes before the first
    // greater one, after equal ones. Adding "b" to "a", "c" gives index 1.
    int i = 0;
    while (i < FStore->Count() && CompareStrings(FStore->Strings(i), S) <= 0) ++i;
    FStore->Insert(i, S);
    return i;
  }
  int r = int(SendMessageW(FComboBox->Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str())));
  // The window reports failure, including lack of space, as a negative number.
  if (r < 0) throw EOutOfResources(L"Not enough storage is available to complete this operation");
  return r;
}

// The given position is kept even in a sorted combo box, since CB_INSERTSTRING does not sort.
void TComboBoxStrings::Insert(int Index, const UnicodeString& S) {
  if (Index < 0 || Index > GetCount()) Error(L"List index out of bounds (%d)", Index);
  if (!Windowed()) {
    FStore->Insert(Index, S);
    return;
  }
  if (SendMessageW(FComboBox->Handle(), CB_INSERTSTRING, Index, reinterpret_cast<LPARAM>(S.c_str())) < 0)
    throw EOutOfResources(L"Not enough storage is available to complete this operation");
}

void TComboBoxStrings::Delete(int Index) {
  CheckIndex(Index);
  if (!Windowed()) FStore->Delete(Index);
  else SendMessageW(FComboBox->Handle(), CB_DELETESTRING, Index, 0);
}

void TComboBoxStrings::Clear() {
  if (!Windowed()) {
    FStore->Clear();
    return;
  }
  // The edit text survives CB_RESETCONTENT; keep it as the user sees it.
  UnicodeString text = FComboBox->GetText();
  SendMessageW(FComboBox->Handle(), CB_RESETCONTENT, 0, 0);
  FComboBox->SetText(text);
}

int TComboBoxStrings::IndexOf(const UnicodeString& S) {
  if (!Windowed()) return inherited::IndexOf(S);
  // Starting at -1 searches the whole list. The match covers the full text but ignores case.
  LRESULT r = SendMessageW(FComboBox->Handle(), CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(S.c_str()));
  return r == CB_ERR ? -1 : int(r);
}

void TComboBoxStrings::SetUpdateState(bool Updating) {
  if (!Windowed()) return;
  HWND h = FComboBox->Handle();
  if (Updating) {
    // Clearing and refilling the list during an update loses the selection, so its index is noted
    // here and put back at the end if that position still exists. This FSavedIndex belongs to the
    // list and is not the combo box's field of the same name.
    FSavedIndex = FComboBox->ItemIndex();
    SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  } else {
    SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    // WM_SETREDRAW(FALSE) hides the window on some systems; show it as it should be.
    if (FComboBox->Showing()) ShowWindow(h, SW_SHOWNA);
    if (FSavedIndex >= 0 && FSavedIndex < GetCount() && FComboBox->ItemIndex() != FSavedIndex)
      FComboBox->SetItemIndex(FSavedIndex);
    InvalidateRect(h, nullptr, TRUE);
  }
}

RW_REGISTER(TComboBoxStrings) {}

// ---------------------------------------------------------------------------------------
// Combo box windows
UnicodeString ComboItemText(HWND Combo, int Index) {
  LRESULT len = SendMessageW(Combo, CB_GETLBTEXTLEN, WPARAM(Index), 0);
  if (len == CB_ERR || len <= 0) return {};
  // One place more than the length, for the terminating zero that the window writes.
  UnicodeString s(size_t(len) + 1, L'\0');
  LRESULT got = SendMessageW(Combo, CB_GETLBTEXT, WPARAM(Index), reinterpret_cast<LPARAM>(s.data()));
  // A failed read returns a negative number and gives an empty text; the upper bound keeps the
  // terminator out of the result.
  s.resize(size_t(std::clamp<LRESULT>(got, 0, len)));
  return s;
}

// Adds to Into without clearing it, and needs only the window handle. If the count fails with -1
// the loop does not run.
void ReadComboItems(HWND Combo, TStrings* Into) {
  int n = int(SendMessageW(Combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    LRESULT d = SendMessageW(Combo, CB_GETITEMDATA, WPARAM(i), 0);
    Into->AddObject(ComboItemText(Combo, i), d == CB_ERR ? nullptr : reinterpret_cast<TObject*>(d));
  }
}

TOwnerDrawState OwnerDrawStateOf(UINT ItemState) {
  TOwnerDrawState state;
  // Each bit is tested alone, since an item can be selected and focused at once.
  if (ItemState & ODS_SELECTED) state << odSelected;
  if (ItemState & ODS_GRAYED) state << odGrayed;
  if (ItemState & ODS_DISABLED) state << odDisabled;
  if (ItemState & ODS_CHECKED) state << odChecked;
  if (ItemState & ODS_FOCUS) state << odFocused;
  if (ItemState & ODS_DEFAULT) state << odDefault;
  if (ItemState & ODS_COMBOBOXEDIT) state << odComboBoxEdit;
  return state;
}

// ---------------------------------------------------------------------------------------
// TCustomCombo
void TCustomCombo::Loaded() {
  inherited::Loaded();
  // The index may be read before the items it points to, so SetItemIndex only notes it during
  // loading. It is applied here, after the inherited call; the note is reset to -1, its value for
  // nothing pending.
  if (FPendingItemIndex != -1) {
    int i = FPendingItemIndex;
    FPendingItemIndex = -1;
    SetItemIndex(i);
  }
}

void TCustomCombo::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  CreateSubClass(Params, L"COMBOBOX");
  // Indexed by FStyle, so the entries must keep the order of TComboBoxStyle. Both owner-drawn
  // styles are lists without an edit field.
  static const DWORD styles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST,
                                 CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                 CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
  // CBS_HASSTRINGS makes an owner-drawn window keep the item texts too; without it CB_GETLBTEXT
  // would not return them.
  Params.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL | WS_CLIPCHILDREN | styles[FStyle];
  if (FSorted) Params.Style |= CBS_SORT;
  if (FCharCase == ecUpperCase) Params.Style |= CBS_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= CBS_LOWERCASE;
}

int TCustomCombo::GetCount() { return Items()->Count(); }

// The index has three homes: the pending one while loading, FSavedIndex without a window, and
// otherwise the window itself. SetItemIndex writes to the same three.
int TCustomCombo::ItemIndex() {
  if (ComponentState().Contains(csLoading)) return FPendingItemIndex;
  if (!FHandle) return FSavedIndex;
  return int(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
}

void TCustomCombo::SetItemIndex(int Value) {
  if (ComponentState().Contains(csLoading)) {
    FPendingItemIndex = Value;
    return;
  }
  if (!FHandle) {
    // Applied when the window (and the items kept for it) come back.
    FSavedIndex = Value;
    return;
  }
  if (ItemIndex() != Value) SendMessageW(FHandle, CB_SETCURSEL, WPARAM(Value), 0);
}

void TCustomCombo::AddItem(const UnicodeString& Item, TObject* AObject) { Items()->AddObject(Item, AObject); }

void TCustomCombo::Clear() {
  // The text goes first: clearing the items puts the current edit text back afterwards, so an old
  // text would survive the other order.
  SetText(UnicodeString());
  Items()->Clear();
  FSavedIndex = -1;
}

void TCustomCombo::ClearSelection() { SetItemIndex(-1); }

void TCustomCombo::CopySelection(TCustomListControl* Destination) {
  int i = ItemIndex();
  if (i >= 0 && Destination) Destination->AddItem(Items()->Strings(i), Items()->Objects(i));
}

void TCustomCombo::DeleteSelected() {
  int i = ItemIndex();
  if (i >= 0) Items()->Delete(i);
}

void TCustomCombo::SelectAll() {
  // The end of 0xFFFF is -1 in the message's 16-bit half, which means up to the end of the text.
  if (FHandle) SendMessageW(FHandle, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
}

void TCustomCombo::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // A simple combo box shows its list all the time, so its height is free to set; the other styles
  // have a fixed one.
  if (Value == csSimple)
    FControlStyle >> csFixedHeight;
  else
    FControlStyle << csFixedHeight;
  RecreateWnd();
}

void TCustomCombo::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  // The rebuild does the sorting: the items go to the store and are added again with CB_ADDSTRING.
  // Switching sorting off keeps the order they have by then.
  RecreateWnd();
}

void TCustomCombo::SetCharCase(TEditCharCase Value) {
  if (Value == FCharCase) return;
  FCharCase = Value;
  RecreateWnd();
}

void TCustomCombo::SetMaxLength(int Value) {
  FMaxLength = std::max(0, Value);
  if (FHandle) SendMessageW(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
}

int TCustomCombo::GetItemHeight() {
  // An owner-drawn list uses the height set here; otherwise the window knows the real one from its
  // font.
  if (IsOwnerDraw() || !FHandle) return FItemHeight;
  return int(SendMessageW(FHandle, CB_GETITEMHEIGHT, 0, 0));
}

void TCustomCombo::SetItemHeight(int Value) {
  if (Value <= 0 || Value == FItemHeight) return;
  FItemHeight = Value;
  RecreateWnd();
}

bool TCustomCombo::DroppedDown() { return FHandle && SendMessageW(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0; }

void TCustomCombo::SetDroppedDown(bool Value) { SendMessageW(Handle(), CB_SHOWDROPDOWN, Value, 0); }

void TCustomCombo::Change() {
  Changed();
  if (OnChange) OnChange(this);
}

// A choice from the list counts as a change only when OnSelect has no handler; with one, OnChange
// is not raised for it.
void TCustomCombo::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomCombo::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomCombo::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

// Height comes in with the default, so a handler that leaves it alone keeps that.
void TCustomCombo::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

// Draws one item on the DC the system supplies. The canvas is bound to that DC only during this
// call, and the guard unbinds it and restores the DC even when a handler throws.
void TCustomCombo::DrawItemOn(TWMDrawItem& Message, TCanvas* Canvas) {
  DRAWITEMSTRUCT* d = Message.DrawItemStruct;
  if (!d) return;
  TOwnerDrawState state = OwnerDrawStateOf(d->itemState);
  int saved = SaveDC(d->hDC);
  Canvas->SetHandle(d->hDC);
  auto unbind = ScopeExit([&] {
    Canvas->SetHandle(nullptr);
    RestoreDC(d->hDC, saved);
  });
  Canvas->SetFont(FFont);
  Canvas->Brush()->SetColor(Color());
  Canvas->Brush()->SetStyle(bsSolid);
  // Comes after the control's own font and colour are set, or those would replace the highlight
  // colours.
  if (state.Contains(odSelected)) {
    Canvas->Brush()->SetColor(clHighlight);
    Canvas->Font()->SetColor(clHighlightText);
  }
  // The system sends an item number of -1 when there is no item to draw, as in an empty list; then
  // only the background is filled.
  if (int(d->itemID) >= 0)
    DrawItem(int(d->itemID), d->rcItem, state);
  else
    Canvas->FillRect(d->rcItem);
  // Drawn last, over the finished item, since DrawFocusRect inverts the pixels it finds.
  if (state.Contains(odFocused)) DrawFocusRect(d->hDC, &d->rcItem);
  Message.Result = 1;
}

// True means the key was used to close the list and must go no further. With the list closed,
// Enter and Escape keep their usual meaning.
bool TCustomCombo::CloseListOnKey(TMessage& Message) {
  if ((Message.WParam != VK_RETURN && Message.WParam != VK_ESCAPE) || !DroppedDown()) return false;
  SetDroppedDown(false);
  Message.Result = 0;
  return true;
}

bool TCustomCombo::ListWantsAllKeys(TMessage& Message) {
  if (!DroppedDown()) return false;
  Message.Result = DLGC_WANTALLKEYS;
  return true;
}

// Raises the control's key events for a key typed in a child window and tells whether the message
// should still reach that window. False means a handler set the key to 0 or freed the control; a
// key changed by a handler is written back into the message.
bool TCustomCombo::ChildKeyEvents(TMessage& Message) {
  TControlWatch watch(this);
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WORD key = WORD(Message.WParam);
      const TShiftState shift = KeyDataToShiftState(LONG(Message.LParam));
      if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN)
        KeyDown(key, shift);
      else
        KeyUp(key, shift);
      // Alive is asked right after the handlers, because the control may have been freed by them.
      if (!watch.Alive() || key == 0) return false;
      Message.WParam = key;
      return true;
    }
    case WM_CHAR: {
      wchar_t ch = wchar_t(Message.WParam);
      KeyPress(ch);
      if (!watch.Alive() || ch == 0) return false;
      Message.WParam = ch;
      return true;
    }
  }
  return true;
}

// The focus goes to the inner window, so the control is told here. The checks avoid telling it
// twice and cover focus that has already moved on while the message was handled.
void TCustomCombo::AfterChildMessage(HWND Child, const TMessage& Message) {
  if (Message.Msg == WM_SETFOCUS && FocusedControl() != this && GetFocus() == Child)
    Perform(WM_SETFOCUS, 0, 0);
  if (Message.Msg == WM_LBUTTONDBLCLK && FControlStyle.Contains(csDoubleClicks)) DblClick();
}

// The edit field does not yet show the new item when the window reports the choice, so the text is
// set first and handlers read the new one. Each step can run handlers that free the control, so it
// is checked before going on.
void TCustomCombo::SelectionChanged() {
  TControlWatch watch(this);
  const int i = ItemIndex();
  if (i >= 0) SetText(Items()->Strings(i));
  if (!watch.Alive()) return;
  Click();
  if (watch.Alive()) Select();
}

void TCustomCombo::CNMeasureItem(TWMMeasureItem& Message) {
  MEASUREITEMSTRUCT* m = Message.MeasureItemStruct;
  if (!m) return;
  int h = FItemHeight;
  // A negative item number stands for the edit field, which keeps the default height.
  if (FStyle == csOwnerDrawVariable && int(m->itemID) >= 0) MeasureItem(int(m->itemID), h);
  // The field is unsigned, so a negative height from a handler would turn into a huge one.
  m->itemHeight = UINT(std::max(h, 0));
  Message.Result = 1;
}

RW_REGISTER(TCustomCombo) {
  b.prop(L"Items", &TCustomCombo::Items, &TCustomCombo::SetItems);
  b.prop(L"ItemIndex", &TCustomCombo::ItemIndex, &TCustomCombo::SetItemIndex);
  b.prop(L"ItemHeight", &TCustomCombo::ItemHeight, &TCustomCombo::SetItemHeight);
  b.prop(L"DropDownCount", &TCustomCombo::DropDownCount, &TCustomCombo::SetDropDownCount);
  b.prop(L"MaxLength", &TCustomCombo::MaxLength, &TCustomCombo::SetMaxLength);
  b.prop(L"OnChange", &TCustomCombo::OnChange, &TCustomCombo::OnChange);
  b.prop(L"OnSelect", &TCustomCombo::OnSelect, &TCustomCombo::OnSelect);
  b.prop(L"OnDropDown", &TCustomCombo::OnDropDown, &TCustomCombo::OnDropDown);
  b.prop(L"OnCloseUp", &TCustomCombo::OnCloseUp, &TCustomCombo::OnCloseUp);
  b.message(CN_MEASUREITEM, &TCustomCombo::CNMeasureItem);
}

// ---------------------------------------------------------------------------------------
// TCustomComboBox
void TCustomComboBox::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight, csReflector};
  SetBounds(0, 0, 145, 21);
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  // Order matters: the list needs its combo box and its store before items are used, since without
  // a window it goes straight to FStore.
  FItems = Create<TComboBoxStrings>();
  FItems->SetComboBox(this);
  FItems->FStore = Create<TStringList>();
  FCanvas = Create<TCanvas>();
}

void TCustomComboBox::Destroy() {
  // The window goes first, while the item list it may still ask about exists.
  if (FHandle) DestroyWindowHandle();
  FreeAndNil(FItems);
  FreeAndNil(FCanvas);
  inherited::Destroy();
}

// With a height of 21, items of 16 and 8 rows to show, the window is created 21 + 16 * 8 + 2 = 151
// high. A simple combo box keeps its height as it is, because its list is part of it.
void TCustomComboBox::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // The system sizes the drop-down from the window height at creation.
  if (FStyle != csSimple) Params.Height = std::max(Params.Height, FHeight + FItemHeight * FDropDownCount + 2);
}

void TCustomComboBox::CreateWnd() {
  inherited::CreateWnd();
  HWND h = FHandle;
  SendMessageW(h, CB_LIMITTEXT, FMaxLength, 0);
  if (IsOwnerDraw()) SendMessageW(h, CB_SETITEMHEIGHT, 0, FItemHeight);
  // Items kept while no window existed go into the new one.
  TStringList* store = FItems->FStore;
  for (int i = 0; i < store->Count(); ++i) {
    UnicodeString s = store->Strings(i);
    // Inserting at -1 appends and keeps the stored order. The returned position is used for the
    // object, as a sorted window may put the text elsewhere than at i.
    LRESULT at = FSorted ? SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()))
                         : SendMessageW(h, CB_INSERTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(s.c_str()));
    if (at >= 0 && store->Objects(i)) SendMessageW(h, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(store->Objects(i)));
  }
  // From here on the window holds the items; the store is used again when the window goes.
  store->Clear();
  // Limited to the last item: a saved index of 5 with 3 items selects 2, and an empty list gives
  // -1, no selection.
  if (FSavedIndex >= 0) SendMessageW(h, CB_SETCURSEL, std::min(FSavedIndex, int(SendMessageW(h, CB_GETCOUNT, 0, 0)) - 1), 0);
  FSavedIndex = -1;
  COMBOBOXINFO info{sizeof info};
  FEditHandle = FListHandle = nullptr;
  if (GetComboBoxInfo(h, &info)) {
    // Keys typed in the inner windows go to them and not to the combo box, so they are subclassed
    // to raise the control's events. Only these two styles have an edit field.
    if (FStyle == csDropDown || FStyle == csSimple) {
      FEditHandle = info.hwndItem && info.hwndItem != h ? info.hwndItem : nullptr;
      if (FEditHandle) Subclass(FEditHandle);
    }
    if (FStyle == csSimple && info.hwndList) {
      FListHandle = info.hwndList;
      Subclass(FListHandle);
    }
  }
}

// Index, texts and objects live in the window, so they are copied out before the inherited call
// destroys it. CreateWnd loads them into the next one.
void TCustomComboBox::DestroyWnd() {
  if (FHandle) {
    HWND h = FHandle;
    FSavedIndex = int(SendMessageW(h, CB_GETCURSEL, 0, 0));
    TStringList* store = FItems->FStore;
    store->Clear();
    ReadComboItems(h, store);
  }
  FEditHandle = FListHandle = nullptr;
  inherited::DestroyWnd();
}

void TCustomComboBox::Subclass(HWND Child) {
  // The id 1 and the procedure together name this subclass, so ChildProc must remove it with the
  // same pair. The last argument carries the control to ChildProc.
  SetWindowSubclass(Child, &TCustomComboBox::ChildProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK TCustomComboBox::ChildProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                            DWORD_PTR Data) noexcept {
  auto* self = reinterpret_cast<TCustomComboBox*>(Data);
  // The last message a window gets: the subclass is removed and the stored handle cleared, so
  // nothing later uses a dead window.
  if (Msg == WM_NCDESTROY) {
    RemoveWindowSubclass(Wnd, &TCustomComboBox::ChildProc, 1);
    if (self && self->FEditHandle == Wnd) self->FEditHandle = nullptr;
    if (self && self->FListHandle == Wnd) self->FListHandle = nullptr;
    return DefSubclassProc(Wnd, Msg, WParam, LParam);
  }
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  // An exception must not leave a window procedure through the system's code, so the handler runs
  // inside Guard, and a failed call returns 0.
  if (!Guard([&] { self->ChildWndProc(Wnd, m); })) return 0;
  return m.Result;
}

// The control sees the message first, then the child window, then AfterChildMessage. Returning
// early keeps the key from the child, and the watch stops the last step when a handler has freed
// the control.
void TCustomComboBox::ChildWndProc(HWND Child, TMessage& Message) {
  TControlWatch watch(this);
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (CloseListOnKey(Message)) return;
      [[fallthrough]];
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
      if (!ChildKeyEvents(Message)) return;
      break;
    case WM_GETDLGCODE:
      if (ListWantsAllKeys(Message)) return;
      break;
  }
  Message.Result = DefSubclassProc(Child, Message.Msg, Message.WParam, Message.LParam);
  if (watch.Alive()) AfterChildMessage(Child, Message);
}

void TCustomComboBox::WndProc(TMessage& Message) {
  // Enter and Escape close an open list instead of reaching the form.
  if ((Message.Msg == WM_KEYDOWN || Message.Msg == CN_KEYDOWN) &&
      (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE) && FHandle && DroppedDown()) {
    if (Message.Msg == CN_KEYDOWN) {
      Message.Result = 0;  // let the key reach the window, which closes the list
      return;
    }
  }
  if (Message.Msg == WM_GETDLGCODE && FHandle && DroppedDown()) {
    // The inherited answer is kept and the bit added to it, so an open list gets Enter and Escape
    // before the dialog does.
    inherited::WndProc(Message);
    Message.Result |= DLGC_WANTALLKEYS;
    return;
  }
  inherited::WndProc(Message);
}

void TCustomComboBox::WMCreate(TMessage& Message) { DefaultHandler(&Message); }

int TCustomComboBox::SelStart() {
  DWORD s = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), 0);
  return int(s);
}

// Equal start and end place the caret without selecting. Both travel as 16-bit halves of one
// parameter.
void TCustomComboBox::SetSelStart(int Value) { SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(Value, Value)); }

int TCustomComboBox::SelLength() {
  DWORD s = 0, e = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  return int(e - s);
}

void TCustomComboBox::SetSelLength(int Value) {
  int s = SelStart();
  // With the start at 2 and a length of 3 the selection runs from 2 to 5.
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(s, s + Value));
}

void TCustomComboBox::CNCommand(TWMCommand& Message) {
  switch (Message.NotifyCode) {
    // Goes through SelectionChanged so that the text is up to date before any event is raised.
    case CBN_SELCHANGE: SelectionChanged(); break;
    case CBN_DBLCLK:
      DblClick();
      break;
    case CBN_EDITCHANGE:
      Change();
      break;
    case CBN_DROPDOWN:
      DropDown();
      break;
    case CBN_CLOSEUP:
      CloseUp();
      break;
  }
}

void TCustomComboBox::CNDrawItem(TWMDrawItem& Message) { DrawItemOn(Message, FCanvas); }

// A handler replaces the default drawing completely. Brush and font come prepared by DrawItemOn,
// and FCanvas has a DC only while that runs.
void TCustomComboBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  FCanvas->FillRect(Rect);
  if (Index >= 0 && Index < FItems->Count()) FCanvas->TextOut(Rect.left + 2, Rect.top, FItems->Strings(Index));
}

void TCustomComboBox::CNCtlColor(TWMCtlColor& Message) {
  SetTextColor(Message.ChildDC, ColorToRGB(FFont->Color()));
  SetBkColor(Message.ChildDC, ColorToRGB(Color()));
  Message.Result = reinterpret_cast<LRESULT>(BrushHandle());
}

// The inner edit and list ask their parent, the combo box window, for colours. Direct children get
// the control's own colours; other requests take the inherited way.
void TCustomComboBox::WMCtlColor(TWMCtlColor& Message) {
  if (Message.ChildWnd && GetParent(Message.ChildWnd) == FHandle) {
    CNCtlColor(Message);
    return;
  }
  RW_INHERITED(Message);
}

RW_REGISTER(TCustomComboBox) {
  b.prop(L"Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle);
  b.prop(L"CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase);
  b.prop(L"OnDrawItem", &TCustomComboBox::OnDrawItem, &TCustomComboBox::OnDrawItem);
  b.prop(L"OnMeasureItem", &TCustomComboBox::OnMeasureItem, &TCustomComboBox::OnMeasureItem);
  b.prop(L"Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
  b.message(CN_COMMAND, &TCustomComboBox::CNCommand);
  b.message(CN_DRAWITEM, &TCustomComboBox::CNDrawItem);
  b.message(CN_CTLCOLOREDIT, &TCustomComboBox::CNCtlColor);
  b.message(CN_CTLCOLORLISTBOX, &TCustomComboBox::CNCtlColor);
  b.message(CN_CTLCOLORSTATIC, &TCustomComboBox::CNCtlColor);
  b.message(WM_CTLCOLOREDIT, &TCustomComboBox::WMCtlColor);
  b.message(WM_CTLCOLORLISTBOX, &TCustomComboBox::WMCtlColor);
  b.message(WM_CTLCOLORSTATIC, &TCustomComboBox::WMCtlColor);
}

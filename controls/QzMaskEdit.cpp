/*
 * Fits typed, pasted and assigned text to an edit mask while the literals stay in place. Keys pass
 * through KeyToEdit and the inherited handler first, then go to ArrowKeys, HomeEndKeys, DeleteKeys
 * or CharInput, which read the selection with GetSel and place the caret with SetCursor. FCaretPos
 * remembers which end of a selection moves, because the window reports just an ordered range.
 * FOldValue holds the text Reset restores, and FReEnter keeps CMEnter from replacing it when
 * ValidateEdit takes the focus back.
 */
#include "QzMaskEdit.h"

#include <algorithm>

void TQzCustomMaskEdit::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FReEnter = false;
  FMaskBlank = DefaultBlank;
}

// ---------------------------------------------------------------------------------------
// The mask and the text.
void TQzCustomMaskEdit::SetEditMask(const UnicodeString& Value) {
  if (Value == FEditMask) return;
  // In the designer, giving a new non-empty mask drops the present text. During loading it is
  // kept, since the text may belong to that mask.
  if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading) && !Value.empty())
    inherited::SetText(UnicodeString());
  int s = 0, e = 0;
  if (FHandle) GetSel(s, e);
  // Must be read before the fields below change: GetTextValue needs the old mask, length and blank
  // to tell data from literals.
  const UnicodeString value = GetTextValue();
  FEditMask = Value;
  FMaxChars = MaskTextLength(Value);
  FMaskSave = MaskGetMaskSave(Value);
  FMaskBlank = MaskGetMaskBlank(Value);
  // Both calls go to the inherited setter, because the override would answer with FMaxChars
  // whenever a mask is set. Without a mask the limit stays 0.
  inherited::SetMaxLength(0);
  if (IsMasked()) inherited::SetMaxLength(FMaxChars);
  SetEditText(IsMasked() ? MaskDoFormatText(Value, value, FMaskBlank) : value);
  if (FHandle && Focused() && !ComponentState().Contains(csDesigning)) SetCursor(s);
}

// Drops literals, trims blanks at the open end, then turns the remaining blanks into spaces. With
// blank '_' and a literal at offset 2, "12/3_" gives "123_" and then "123", while "1_/3_" gives "1
// 3".
UnicodeString TQzCustomMaskEdit::GetTextValue() {
  UnicodeString t = EditText();
  if (!IsMasked()) return t;
  UnicodeString v;
  for (int i = 0; i < int(t.size()) && i < FMaxChars; ++i)
    if (!IsLiteral(i)) v += t[i];
  const bool reverse = MaskGetCurrentDirectives(FEditMask, 0).Contains(mdReverseDir);
  // A reversed mask fills from the right, so its unused positions lead: "__12" becomes "12".
  if (reverse) {
    size_t k = 0;
    while (k < v.size() && v[k] == FMaskBlank) ++k;
    v.erase(0, k);
  } else {
    while (!v.empty() && v.back() == FMaskBlank) v.pop_back();
  }
  if (FMaskBlank != L' ')
    for (wchar_t& c : v)
      if (c == FMaskBlank) c = L' ';
  return v;
}

// Writes the text as it stands, without laying it into the mask, so callers pass text that is
// already formatted. Setting text can leave a bare caret, which CheckCursor widens again.
void TQzCustomMaskEdit::SetEditText(const UnicodeString& Value) {
  if (Value == GetText()) return;
  inherited::SetText(Value);
  CheckCursor();
}

void TQzCustomMaskEdit::SetText(const UnicodeString& Value) {
  if (!IsMasked()) {
    inherited::SetText(Value);
    return;
  }
  // With FMaskSave set, Value is expected to carry its literals and is padded around them;
  // otherwise it holds data only and the literals are inserted.
  const UnicodeString t =
      FMaskSave ? PadInputLiterals(FEditMask, Value, FMaskBlank) : MaskDoFormatText(FEditMask, Value, FMaskBlank);
  if (ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading)) {
    int pos = 0;
    if (!Validate(t, pos)) throw EDBEditError(SMaskErr);
  }
  SetEditText(t);
}

// A mask fixes the length, so the requested value is ignored while one is set.
void TQzCustomMaskEdit::SetMaxLength(int Value) { inherited::SetMaxLength(IsMasked() ? FMaxChars : Value); }

void TQzCustomMaskEdit::Clear() { SetText(UnicodeString()); }

bool TQzCustomMaskEdit::IsLiteral(int Offset) const { return IsLiteralOffset(FEditMask, Offset); }

// ---------------------------------------------------------------------------------------
// Checking.
bool TQzCustomMaskEdit::EditCanModify() { return true; }

void TQzCustomMaskEdit::Reset() {
  if (!Modified()) return;
  SetEditText(FOldValue);
  SetModified(false);
}

// Walks text offsets, not mask offsets, as a mask also holds characters that take no place in the
// text. Optional positions and literals are skipped. With FMaxChars 4 and all positions required,
// "12" fails with Pos 2, because missing characters count as blanks.
bool TQzCustomMaskEdit::Validate(const UnicodeString& Value, int& Pos) {
  if (Value.empty()) return true;
  for (int i = 0; i < FMaxChars; ++i) {
    const int mo = OffsetToMaskOffset(FEditMask, i);
    if (MaskGetCharType(FEditMask, mo) != mcMask) continue;
    const wchar_t c = i < int(Value.size()) ? Value[i] : FMaskBlank;
    // A space counts as unfilled even when the blank is another character, except under mMskAscii,
    // where a typed space is a real value.
    if (c == FMaskBlank || (FEditMask[mo] != mMskAscii && c == L' ')) {
      Pos = i;
      return false;
    }
  }
  return true;
}

void TQzCustomMaskEdit::ValidateError() {
  MessageBeep(0);
  throw EDBEditError(SMaskEditErr);
}

void TQzCustomMaskEdit::ValidateEdit() {
  int pos = 0;
  if (!IsMasked() || !Modified() || Validate(EditText(), pos)) return;
  if (!ComponentState().Contains(csDesigning)) {
    // Raised before SetFocus, since the focus change can bring CMEnter, which would otherwise save
    // the unfinished text as the one Escape restores.
    FReEnter = true;
    if (CanFocus()) SetFocus();
  }
  // The caret has to be placed first, because ValidateError leaves by exception.
  SetCursor(pos);
  ValidateError();
}

// ---------------------------------------------------------------------------------------
// The caret.
void TQzCustomMaskEdit::GetSel(int& SelStart, int& SelStop) {
  DWORD s = 0, e = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  SelStart = int(s);
  SelStop = int(e);
}

void TQzCustomMaskEdit::SetSel(int SelStart, int SelStop) { SendMessageW(Handle(), EM_SETSEL, SelStart, SelStop); }

// Does not step over literals; callers choose an editable position first where that matters. For
// Pos 2 it selects from 3 back to 2, so GetSel then reports 2 and 3. At FMaxChars there is no
// character to cover and the selection is empty.
void TQzCustomMaskEdit::SetCursor(int Pos) {
  if (!FHandle) return;
  if (!IsMasked()) {
    Pos = std::clamp(Pos, 0, GetTextLen());
    SetSel(Pos, Pos);
    FCaretPos = Pos;
    return;
  }
  Pos = std::clamp(Pos, 0, FMaxChars);
  // While this is up, KeyToEdit skips the inherited key handlers.
  FSettingCursor = true;
  // The window keeps the caret at the second value: anchored after the character, on it.
  if (Pos < FMaxChars)
    SetSel(Pos + 1, Pos);
  else
    SetSel(Pos, Pos);
  FSettingCursor = false;
  FCaretPos = Pos;
}

void TQzCustomMaskEdit::CheckCursor() {
  if (!FHandle || !IsMasked()) return;
  int s = 0, e = 0;
  GetSel(s, e);
  // Just an empty selection is widened; a range chosen by the user stays as it is.
  if (s == e) SetCursor(s);
}

// Returns FMaxChars when no editable position follows, so the result can lie just past the last
// character.
int TQzCustomMaskEdit::GetNextEditChar(int Offset) {
  int r = std::max(Offset, 0);
  while (r < FMaxChars && IsLiteral(r)) ++r;
  return r;
}

int TQzCustomMaskEdit::GetPriorEditChar(int Offset) {
  int r = Offset;
  while (r >= 0 && IsLiteral(r)) --r;
  // Nothing editable lies to the left, so the search turns round. With a literal at 0 and the
  // caret on 1, CursorDec asks for 0, runs down to -1 and ends on 1 again.
  if (r < 0) r = GetNextEditChar(Offset);
  return r;
}

void TQzCustomMaskEdit::CursorInc(int CursorPos, int Incr) {
  int p = GetNextEditChar(CursorPos + Incr);
  if (IsLiteral(p)) p = CursorPos;
  SetCursor(p);
}

void TQzCustomMaskEdit::CursorDec(int CursorPos) { SetCursor(GetPriorEditChar(CursorPos - 1)); }

// ---------------------------------------------------------------------------------------
// Keys.
void TQzCustomMaskEdit::ArrowKeys(WORD Key, TShiftState Shift) {
  if (Shift.Contains(ssCtrl)) return;
  int s = 0, e = 0;
  GetSel(s, e);
  if (Shift.Contains(ssShift)) {
    if (Key == VK_RIGHT) {
      ++FCaretPos;
      // The overwrite caret on 2 is anchored at 3, so growing to the right needs the anchor at 2.
      // After SetSel(2, 3) the window extends to 4, and FCaretPos goes from 2 to 4 as well.
      if (e - s == 1) {
        SetSel(s, e);
        ++FCaretPos;
      }
      FCaretPos = std::min(FCaretPos, FMaxChars);
    } else {
      --FCaretPos;
      // Shrinking 2..4 from the right would leave a selection anchored at 2. Collapsing to 3 lets
      // the window step back to 2, which gives the normal overwrite caret on 2.
      if (e - s == 2 && FCaretPos > s) {
        SetSel(s + 1, s + 1);
        --FCaretPos;
      }
      FCaretPos = std::max(FCaretPos, 0);
    }
    return;
  }
  if (e - s <= 1) {
    if (Key == VK_LEFT)
      CursorDec(s);
    else if (s == e)
      SetCursor(s);
    else
      CursorInc(s, 1);
    return;
  }
  int p = FCaretPos;
  // A caret at the end of a range stands after its last character: 2..5 with the caret at 5
  // collapses onto 4.
  if (p == e) --p;
  SetCursor(p);
}

void TQzCustomMaskEdit::HomeEndKeys(WORD Key, TShiftState Shift) {
  int s = 0, e = 0;
  GetSel(s, e);
  if (Key == VK_HOME) {
    if (Shift.Contains(ssShift)) {
      // When the caret is at the right end, s is the anchor and the character on it stays
      // selected: 2..5 with the caret at 5 becomes 0..3. The End branch mirrors this.
      if (s != FCaretPos && e - s != 1) e = s + 1;
      SetSel(0, e);
      CheckCursor();
    } else {
      SetCursor(0);
    }
    FCaretPos = 0;
  } else {
    if (Shift.Contains(ssShift)) {
      if (e != FCaretPos && e - s != 1) s = e - 1;
      SetSel(s, FMaxChars);
      CheckCursor();
    } else {
      SetCursor(FMaxChars);
    }
    FCaretPos = FMaxChars;
  }
}

void TQzCustomMaskEdit::DeleteKeys(bool Backspace) {
  if (FReadOnly) return;
  int s = 0, e = 0;
  GetSel(s, e);
  // Backspace first steps to the previous editable position and blanks that. If the caret cannot
  // move, there is nothing before it to blank.
  if (e - s <= 1 && Backspace) {
    const int was = s;
    CursorDec(s);
    GetSel(s, e);
    if (s == was) return;
  }
  GetSel(s, e);
  if (s == e) return;
  const UnicodeString t = EditText();
  UnicodeString blanks;
  // The replacement is as long as the selection, so text behind it does not shift. Selecting 1..4
  // in "12/34" writes "_/_" when the blank is '_'.
  for (int i = s; i < e; ++i) blanks += IsLiteral(i) && i < int(t.size()) ? t[i] : FMaskBlank;
  SendMessageW(FHandle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(blanks.c_str()));
  if (e - s == 1)
    SetCursor(s);
  else
    SetCursor(GetNextEditChar(s));
}

bool TQzCustomMaskEdit::DoInputChar(wchar_t& Key, int Pos) {
  const int mo = OffsetToMaskOffset(FEditMask, Pos);
  const TMaskCharType type = MaskGetCharType(FEditMask, mo);
  // At a literal the key is accepted whatever it is and replaced by the literal itself.
  if (type == mcLiteral || type == mcIntlLiteral) {
    Key = MaskIntlLiteralToChar(FEditMask[mo]);
    return true;
  }
  if (type != mcMask && type != mcMaskOpt) return false;
  return MaskCharAccepts(FEditMask[mo], MaskGetCurrentDirectives(FEditMask, mo), Key);
}

bool TQzCustomMaskEdit::InputChar(wchar_t& Key, int Pos) {
  // Works on a copy, so a refused key reaches the literal comparison below unchanged.
  wchar_t k = Key;
  if (DoInputChar(k, Pos)) {
    Key = k;
    return true;
  }
  // Typing the separator that follows jumps past it.
  for (int i = Pos + 1; i < FMaxChars; ++i) {
    if (!IsLiteral(i)) continue;
    const wchar_t lit = MaskIntlLiteralToChar(FEditMask[OffsetToMaskOffset(FEditMask, i)]);
    if (Key == lit) {
      // False tells CharInput to write nothing. In "1_/__" with the caret on 1, typing '/' finds
      // the literal at 2 and moves to 3.
      SetCursor(i + 1);
      return false;
    }
    // Just the nearest literal after Pos is compared.
    break;
  }
  MessageBeep(0);
  return false;
}

void TQzCustomMaskEdit::CharInput(wchar_t Key) {
  if (Key == 27) {
    Reset();
    return;
  }
  // Backspace was already carried out by KeyDown, so its character is dropped here.
  if (!EditCanModify() || FReadOnly || Key == 8) return;
  if (Key == 13) {
    ValidateEdit();
    return;
  }
  int s = 0, e = 0;
  GetSel(s, e);
  // A range is blanked first and the key then goes to its first editable position.
  if (e - s > 1) {
    DeleteKeys(false);
    SetCursor(GetNextEditChar(s));
    GetSel(s, e);
  }
  wchar_t k = Key;
  if (!InputChar(k, s)) return;
  const wchar_t text[2] = {k, 0};
  SendMessageW(FHandle, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  // Counted from s, not from the window's caret, which the replacement has already moved.
  CursorInc(s, 1);
}

template <class F>
bool TQzCustomMaskEdit::KeyToEdit(F&& Inherited) {
  if (!IsMasked()) {
    Inherited();
    return false;
  }
  if (!FSettingCursor) {
    TControlWatch watch(this);
    Inherited();
    // A user handler may free the control, and then no member may be touched.
    if (!watch.Alive()) return false;
  }
  return true;
}

void TQzCustomMaskEdit::KeyDown(WORD& Key, TShiftState Shift) {
  if (!KeyToEdit([&] { inherited::KeyDown(Key, Shift); })) return;
  if (Key == 0 || Shift.Contains(ssAlt)) return;
  switch (Key) {
    case VK_LEFT:
    case VK_RIGHT:
      ArrowKeys(Key, Shift);
      // With Shift or Ctrl the key stays set, so the window does the selecting or word jump
      // itself.
      if (!Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) Key = 0;
      break;
    case VK_UP:
    case VK_DOWN:
      Key = 0;
      break;
    case VK_HOME:
    case VK_END:
      HomeEndKeys(Key, Shift);
      Key = 0;
      break;
    case VK_DELETE:
    case VK_BACK:
      // Shift+Delete is the standard cut shortcut, so it must not blank characters here.
      if (Key == VK_DELETE && Shift.Contains(ssShift)) {
        CheckCursor();
        break;
      }
      if (EditCanModify()) DeleteKeys(Key == VK_BACK);
      Key = 0;
      break;
    default:
      CheckCursor();
      break;
  }
}

void TQzCustomMaskEdit::KeyUp(WORD& Key, TShiftState Shift) {
  if (!KeyToEdit([&] { inherited::KeyUp(Key, Shift); })) return;
  // Ctrl+arrow was left to the window, which ends with a bare caret; releasing the key restores
  // the overwrite caret.
  if ((Key == VK_LEFT || Key == VK_RIGHT) && Shift.Contains(ssCtrl)) CheckCursor();
}

void TQzCustomMaskEdit::KeyPress(wchar_t& Key) {
  TControlWatch watch(this);
  inherited::KeyPress(Key);
  if (!watch.Alive() || !IsMasked()) return;
  // 3, 22 and 24 are Ctrl+C, Ctrl+V and Ctrl+X. They go on to the window; other characters are
  // consumed so that it does not insert them a second time.
  if (Key != 0 && Key != 3 && Key != 22 && Key != 24) {
    CharInput(Key);
    Key = 0;
  }
}

// ---------------------------------------------------------------------------------------
// Messages.
void TQzCustomMaskEdit::WMLButtonDown(TWMMouse& Message) {
  FBtnDownX = Message.XPos;
  RW_INHERITED(Message);
}

void TQzCustomMaskEdit::WMLButtonUp(TWMMouse& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive() || !IsMasked() || !FHandle) return;
  int s = 0, e = 0;
  GetSel(s, e);
  // The drag direction tells which end moves: released right of the press point, the caret is at
  // the end of the selection.
  FCaretPos = (s != e && Message.XPos > FBtnDownX) ? e : s;
  CheckCursor();
}

void TQzCustomMaskEdit::WMSetFocus(TWMSetFocus& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive() && IsMasked()) CheckCursor();
}

void TQzCustomMaskEdit::WMCut(TMessage& Message) {
  if (!IsMasked()) {
    RW_INHERITED(Message);
    return;
  }
  SendMessageW(FHandle, WM_COPY, 0, 0);
  DeleteKeys(false);
}

// Lays the clip over the mask from the selection start. A literal takes a clip character only when
// they match, so with '/' at offset 2 both "1234" and "12/34" give "12/34". A refused character
// leaves a blank and still uses up its position.
void TQzCustomMaskEdit::PasteText(const UnicodeString& Clip) {
  int s = 0, e = 0;
  GetSel(s, e);
  UnicodeString t = EditText();
  // Padding to full length makes t[p] valid for positions below FMaxChars.
  t.resize(std::max<size_t>(t.size(), size_t(FMaxChars)), FMaskBlank);
  for (int i = s; i < e && i < FMaxChars; ++i)
    if (!IsLiteral(i)) t[i] = FMaskBlank;
  int p = s;
  size_t k = 0;
  while (k < Clip.size() && p < FMaxChars) {
    if (IsLiteral(p)) {
      const wchar_t lit = MaskIntlLiteralToChar(FEditMask[OffsetToMaskOffset(FEditMask, p)]);
      t[p] = lit;
      if (Clip[k] == lit) ++k;
      ++p;
      continue;
    }
    wchar_t ch = Clip[k++];
    t[p] = DoInputChar(ch, p) ? ch : FMaskBlank;
    ++p;
  }
  SetEditText(t.substr(0, FMaxChars));
  SetCursor(p);
}

void TQzCustomMaskEdit::WMPaste(TMessage& Message) {
  if (!IsMasked()) {
    RW_INHERITED(Message);
    return;
  }
  if (FReadOnly || !OpenClipboard(FHandle)) return;
  UnicodeString clip;
  // With no text on the clipboard clip stays empty, and PasteText then just blanks the selection.
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      clip = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  PasteText(clip);
}

void TQzCustomMaskEdit::CMEnter(TMessage& Message) {
  if (!IsMasked()) {
    RW_INHERITED(Message);
    return;
  }
  TControlWatch watch(this);
  // On a return forced by ValidateEdit both the snapshot and the inherited enter handling are
  // skipped.
  if (!FReEnter) {
    FOldValue = EditText();
    RW_INHERITED(Message);
    if (!watch.Alive()) return;
  }
  FReEnter = false;
  CheckCursor();
}

void TQzCustomMaskEdit::CMExit(TMessage& Message) {
  if (IsMasked() && !ComponentState().Contains(csDesigning)) {
    // An exception here ends the method before the inherited exit handling runs.
    ValidateEdit();
    CheckCursor();
  }
  RW_INHERITED(Message);
}

void TQzCustomMaskEdit::CMTextChanged(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive() || !IsMasked()) return;
  // Text set from outside becomes the new value for Escape to restore.
  FOldValue = EditText();
  if (!FHandle) return;
  int s = 0, e = 0;
  GetSel(s, e);
  if (IsLiteral(s)) SetCursor(GetNextEditChar(s));
}

void TQzCustomMaskEdit::CMWantSpecialKey(TMessage& Message) {
  RW_INHERITED(Message);
  // Claims Escape only while there is a change to undo; otherwise the form may use it.
  if (IsMasked() && Message.WParam == VK_ESCAPE && Modified()) Message.Result = 1;
}

RW_REGISTER(TQzCustomMaskEdit) {
  b.message(WM_LBUTTONDOWN, &TQzCustomMaskEdit::WMLButtonDown);
  b.message(WM_LBUTTONUP, &TQzCustomMaskEdit::WMLButtonUp);
  b.message(WM_SETFOCUS, &TQzCustomMaskEdit::WMSetFocus);
  b.message(WM_CUT, &TQzCustomMaskEdit::WMCut);
  b.message(WM_PASTE, &TQzCustomMaskEdit::WMPaste);
  b.message(CM_ENTER, &TQzCustomMaskEdit::CMEnter);
  b.message(CM_EXIT, &TQzCustomMaskEdit::CMExit);
  b.message(CM_TEXTCHANGED, &TQzCustomMaskEdit::CMTextChanged);
  b.message(CM_WANTSPECIALKEY, &TQzCustomMaskEdit::CMWantSpecialKey);
}

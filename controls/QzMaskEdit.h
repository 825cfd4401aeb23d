// The skinned mask edit: input shaped by an edit mask (mask.h) over the skinned edit.
//
// With a mask, literals stay in place, the caret always covers one character (typing
// overwrites it), Delete and Backspace blank characters instead of removing them, Escape
// gives back the text of the moment the control was entered, and leaving or pressing Enter
// checks that every required position is filled (EDBEditError otherwise, with the focus
// put back on the first unfilled position). Without a mask every key behaves as in the
// skinned edit. Positions are 0-based character offsets into EditText.
//
// The overwrite caret is a one-character selection anchored after the caret, so that the
// window's own Shift+arrow handling grows it from the caret's side.
#pragma once

#include "QzEdit.h"
#include "mask.h"

class TQzCustomMaskEdit : public TQzCustomEdit {
  RW_CLASS(TQzCustomMaskEdit, TQzCustomEdit)
public:
  void Init(TComponent* AOwner) override;

  const UnicodeString& EditMask() const { return FEditMask; }
  void SetEditMask(const UnicodeString& Value);
  bool IsMasked() const { return !FEditMask.empty(); }
  // The window's text, literals and blanks included.
  UnicodeString EditText() { return GetText(); }
  void SetEditText(const UnicodeString& Value);
  // With a mask, Value is laid into it (with its literals when they are saved).
  void SetText(const UnicodeString& Value);
  void SetMaxLength(int Value) override;
  void Clear() override;
  wchar_t MaskBlank() const { return FMaskBlank; }
  int MaxChars() const { return FMaxChars; }
  // Where the caret logically is (the end that Shift+arrows move).
  int CaretPos() const { return FCaretPos; }
  // The value without literals, blanks trimmed as the mask says.
  UnicodeString GetTextValue();

  // Nothing changes the text unless this answers true.
  virtual bool EditCanModify();
  // Gives back the text saved on entering, when the text was modified.
  virtual void Reset();
  // True when every required position of Value is filled; else false with Pos set to the
  // first that is not. An empty Value passes.
  virtual bool Validate(const UnicodeString& Value, int& Pos);
  virtual void ValidateError();
  // Raises EDBEditError (after a beep) when a modified masked text fails Validate.
  virtual void ValidateEdit();

protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void KeyPress(wchar_t& Key) override;

  void GetSel(int& SelStart, int& SelStop);
  void SetSel(int SelStart, int SelStop);
  // The overwrite caret on Pos.
  void SetCursor(int Pos);
  void CheckCursor();
  int GetNextEditChar(int Offset);
  int GetPriorEditChar(int Offset);
  void CursorInc(int CursorPos, int Incr);
  void CursorDec(int CursorPos);
  // Checks Key for position Pos (it may become the literal there); a refused key that
  // equals the next literal moves the caret past it, any other refusal beeps.
  bool InputChar(wchar_t& Key, int Pos);
  bool DoInputChar(wchar_t& Key, int Pos);

private:
  // Runs the edit's own key handling (Inherited) unless the caret is being placed; true when
  // the mask goes on to handle the key (masked, and the control still alive).
  template <class F>
  bool KeyToEdit(F&& Inherited);
  bool IsLiteral(int Offset) const;
  void ArrowKeys(WORD Key, TShiftState Shift);
  void HomeEndKeys(WORD Key, TShiftState Shift);
  void DeleteKeys(bool Backspace);
  void CharInput(wchar_t Key);
  void PasteText(const UnicodeString& Clip);

protected:
  UnicodeString FEditMask;
  bool FReEnter = false;
  wchar_t FMaskBlank = DefaultBlank;
  int FMaxChars = 0;
  bool FMaskSave = true;
  int FCaretPos = 0;
  int FBtnDownX = 0;
  UnicodeString FOldValue;
  bool FSettingCursor = false;

protected:
  // Message handlers (reached through the class's message table).
  void WMLButtonDown(TWMMouse& Message);
  void WMLButtonUp(TWMMouse& Message);
  void WMSetFocus(TWMSetFocus& Message);
  void WMCut(TMessage& Message);
  void WMPaste(TMessage& Message);
  void CMEnter(TMessage& Message);
  void CMExit(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMWantSpecialKey(TMessage& Message);
};

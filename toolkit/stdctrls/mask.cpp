/*
 * Turns an edit mask into a list with one type per mask character and answers questions about
 * offsets, directives and fields from that list. Formatting builds on it: the shown characters
 * become slots, and a value is laid into the editable slots from the left or, under the reverse
 * directive, from the right. Nothing is cached, so a call that needs types reads the mask again
 * from its start. The results also depend on the locale: separators come from FormatSettings, and
 * the letter test asks the system.
 */
#include "mask.h"

#include <windows.h>

#include <vector>

const wchar_t* const SMaskErr = L"Invalid input value";
const wchar_t* const SMaskEditErr = L"Invalid input value.  Use escape key to abandon changes";

namespace {

// The type of every mask character, escapes followed from the start (so "\\" escapes
// a backslash and the character after it is read normally).
std::vector<TMaskCharType> Classify(const UnicodeString& M) {
  std::vector<TMaskCharType> t(M.size(), mcNone);
  // Once set, inFields stays set, so later semicolons are plain field characters. The mask 00;0;_
  // gives two mcMask, one mcFieldSeparator and three mcField.
  bool inFields = false, escaped = false;
  for (size_t i = 0; i < M.size(); ++i) {
    wchar_t c = M[i];
    if (inFields) {
      t[i] = mcField;
    } else if (escaped) {
      // The escape is tested before the separator, so \; puts a semicolon into the text instead of
      // ending the mask characters.
      t[i] = mcLiteral;
      escaped = false;
    } else if (c == MaskFieldSeparator) {
      t[i] = mcFieldSeparator;
      inFields = true;
    } else if (c == mDirLiteral) {
      t[i] = mcDirective;
      escaped = true;
    } else if (c == mDirReverse || c == mDirUpperCase || c == mDirLowerCase) {
      t[i] = mcDirective;
    } else if (c == mMskAlpha || c == mMskAlphaNum || c == mMskAscii || c == mMskNumeric) {
      t[i] = mcMask;
    } else if (c == mMskAlphaOpt || c == mMskAlphaNumOpt || c == mMskAsciiOpt || c == mMskNumericOpt ||
               c == mMskNumSymOpt) {
      t[i] = mcMaskOpt;
    } else if (c == mMskTimeSeparator || c == mMskDateSeparator) {
      t[i] = mcIntlLiteral;
    } else {
      t[i] = mcLiteral;
    }
  }
  return t;
}

bool IsShown(TMaskCharType T) { return T == mcLiteral || T == mcIntlLiteral || T == mcMask || T == mcMaskOpt; }
bool IsEditable(TMaskCharType T) { return T == mcMask || T == mcMaskOpt; }

bool IsKatakana(wchar_t Ch) {
  unsigned low = Ch & 0xFF;
  return PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_JAPANESE && low >= 161 && low <= 223;
}

bool IsLetter(wchar_t Ch) { return IsCharAlphaW(Ch) || IsKatakana(Ch); }
// Only the ASCII digits count; digits of other scripts are refused.
bool IsDigit(wchar_t Ch) { return Ch >= L'0' && Ch <= L'9'; }

}  // namespace

TMaskCharType MaskGetCharType(const UnicodeString& EditMask, int MaskOffset) {
  if (MaskOffset < 0 || MaskOffset >= int(EditMask.size())) return mcNone;
  return Classify(EditMask)[MaskOffset];
}

// Walks the whole mask because the reverse directive counts wherever it stands, while a case
// directive acts only on the positions after it. In >L<>L the L at offset 4 has no case directive:
// > sets upper, < swaps it for lower, and the > right after < removes lower and sets nothing.
TMaskDirectives MaskGetCurrentDirectives(const UnicodeString& EditMask, int MaskOffset) {
  TMaskDirectives r;
  auto t = Classify(EditMask);
  for (int i = 0; i < int(EditMask.size()); ++i) {
    if (t[i] != mcDirective) continue;
    wchar_t c = EditMask[i];
    if (c == mDirReverse) {
      r << mdReverseDir;
    } else if (i < MaskOffset && c == mDirUpperCase) {
      r >> mdLowerCase;
      // "<>" switches case conversion off.
      if (!(i > 0 && t[i - 1] == mcDirective && EditMask[i - 1] == mDirLowerCase)) r << mdUpperCase;
    } else if (i < MaskOffset && c == mDirLowerCase) {
      r >> mdUpperCase;
      r << mdLowerCase;
    }
  }
  if (MaskOffset >= 0 && MaskOffset < int(t.size()) && (t[MaskOffset] == mcLiteral || t[MaskOffset] == mcIntlLiteral))
    r << mdLiteralChar;
  return r;
}

wchar_t MaskIntlLiteralToChar(wchar_t IChar) {
  if (IChar == mMskTimeSeparator) return FormatSettings.TimeSeparator;
  if (IChar == mMskDateSeparator) return FormatSettings.DateSeparator;
  return IChar;
}

int MaskGetFldSeparator(const UnicodeString& EditMask) {
  auto t = Classify(EditMask);
  for (int i = 0; i < int(t.size()); ++i)
    if (t[i] == mcFieldSeparator) return i;
  return -1;
}

bool MaskGetMaskSave(const UnicodeString& EditMask) {
  int sep = MaskGetFldSeparator(EditMask);
  // A mask that ends in the separator, such as 00; has an empty second field and counts as saving
  // the literals.
  if (sep < 0 || sep + 1 >= int(EditMask.size())) return true;
  return EditMask[sep + 1] != MaskNoSave;
}

wchar_t MaskGetMaskBlank(const UnicodeString& EditMask) {
  int sep = MaskGetFldSeparator(EditMask);
  if (sep < 0) return DefaultBlank;
  // Escapes mean nothing after the first separator, so a plain search finds the second one. In
  // 00;1;* the separators stand at 2 and 4 and the blank is the * at 5.
  size_t second = EditMask.find(MaskFieldSeparator, sep + 1);
  if (second == UnicodeString::npos || second + 1 >= EditMask.size()) return DefaultBlank;
  return EditMask[second + 1];
}

int MaskTextLength(const UnicodeString& EditMask) {
  int n = 0;
  for (TMaskCharType t : Classify(EditMask)) n += IsShown(t);
  return n;
}

int MaskOffsetToOffset(const UnicodeString& EditMask, int MaskOffset) {
  auto t = Classify(EditMask);
  if (MaskOffset < 0 || MaskOffset >= int(t.size()) || !IsShown(t[MaskOffset])) return -1;
  int n = 0;
  // Counts the shown characters before the position. In !00\-0 the last 0 has mask offset 5; the
  // two digits and the dash come before it, so its text offset is 3.
  for (int i = 0; i < MaskOffset; ++i) n += IsShown(t[i]);
  return n;
}

int OffsetToMaskOffset(const UnicodeString& EditMask, int Offset) {
  if (Offset < 0) return -1;
  auto t = Classify(EditMask);
  // The counter moves only on shown characters, because the type test comes first in the
  // condition. This makes the function the inverse of MaskOffsetToOffset for shown positions.
  int n = 0;
  for (int i = 0; i < int(t.size()); ++i)
    if (IsShown(t[i]) && n++ == Offset) return i;
  return -1;
}

bool IsLiteralOffset(const UnicodeString& EditMask, int Offset) {
  int m = OffsetToMaskOffset(EditMask, Offset);
  if (m < 0) return false;
  TMaskCharType t = MaskGetCharType(EditMask, m);
  return t == mcLiteral || t == mcIntlLiteral;
}

// Ch is converted before it is tested, so the caller gets the converted character back even when
// the answer is false. CharUpperW and CharLowerW treat a pointer whose high part is zero as a
// single character, hence the casts.
bool MaskCharAccepts(wchar_t MaskChar, TMaskDirectives Directives, wchar_t& Ch) {
  if (Directives.Contains(mdUpperCase)) Ch = wchar_t(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(Ch)))));
  else if (Directives.Contains(mdLowerCase)) Ch = wchar_t(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(uintptr_t(Ch)))));
  switch (MaskChar) {
    case mMskAlpha:
    case mMskAlphaOpt:
      return IsLetter(Ch);
    case mMskAlphaNum:
    case mMskAlphaNumOpt:
      return IsLetter(Ch) || IsDigit(Ch);
    case mMskAscii:
    case mMskAsciiOpt:
      return Ch >= L' ';
    case mMskNumeric:
    case mMskNumericOpt:
      return IsDigit(Ch);
    case mMskNumSymOpt:
      return IsDigit(Ch) || Ch == L' ' || Ch == L'+' || Ch == L'-';
    default:
      return false;
  }
}

namespace {

// One shown position of the mask: its character and type.
struct TSlot {
  wchar_t Char;
  TMaskCharType Type;
};

// Locale separators are put in here, so the literal comparison in LayIntoMask sees the character
// the user sees and not the : or / of the mask.
std::vector<TSlot> Slots(const UnicodeString& M) {
  std::vector<TSlot> s;
  auto t = Classify(M);
  for (size_t i = 0; i < t.size(); ++i)
    if (IsShown(t[i])) s.push_back({t[i] == mcIntlLiteral ? MaskIntlLiteralToChar(M[i]) : M[i], t[i]});
  return s;
}

}  // namespace

namespace {

// Value laid into the shown positions of the mask (from the end under the reverse
// directive); with Literals, a character of Value equal to the mask's literal there is
// taken as that literal.
UnicodeString LayIntoMask(const UnicodeString& EditMask, const UnicodeString& Value, wchar_t Blank,
                          bool Literals) {
  auto slots = Slots(EditMask);
  // Starts with blanks everywhere, so editable slots the value does not reach need no further
  // step.
  UnicodeString r(slots.size(), Blank);
  bool reverse = MaskGetCurrentDirectives(EditMask, 0).Contains(mdReverseDir);
  if (!reverse) {
    // With the mask 00/00 and / as date separator, 1234 becomes 12/34. With Literals, 12/34 gives
    // the same text, because its own / is stepped over at the literal slot instead of filling the
    // next digit.
    size_t v = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      if (!IsEditable(slots[i].Type)) {
        r[i] = slots[i].Char;
        if (Literals && v < Value.size() && Value[v] == slots[i].Char) ++v;
      } else if (v < Value.size()) {
        r[i] = Value[v++];
      }
    }
  } else {
    // Signed indexes let both counters run down to -1. With !000, the value 12 and the blank _ the
    // result is _12; surplus characters are lost from the start of the value, not from its end.
    ptrdiff_t v = ptrdiff_t(Value.size()) - 1;
    for (ptrdiff_t i = ptrdiff_t(slots.size()) - 1; i >= 0; --i) {
      if (!IsEditable(slots[i].Type)) {
        r[i] = slots[i].Char;
        if (Literals && v >= 0 && Value[v] == slots[i].Char) --v;
      } else if (v >= 0) {
        r[i] = Value[v--];
      }
    }
  }
  return r;
}

}  // namespace

UnicodeString MaskDoFormatText(const UnicodeString& EditMask, const UnicodeString& Value, wchar_t Blank) {
  return LayIntoMask(EditMask, Value, Blank, false);
}

UnicodeString PadInputLiterals(const UnicodeString& EditMask, const UnicodeString& Value, wchar_t Blank) {
  return LayIntoMask(EditMask, Value, Blank, true);
}

UnicodeString FormatMaskText(const UnicodeString& EditMask, const UnicodeString& Value) {
  if (MaskGetMaskSave(EditMask)) return PadInputLiterals(EditMask, Value, L' ');
  return MaskDoFormatText(EditMask, Value, L' ');
}

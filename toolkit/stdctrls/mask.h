// Edit masks: the routines that read a mask and shape text by it. The mask edit control
// builds its typing, caret and validation rules on them.
//
// A mask has up to three fields separated by ';': the mask characters; "0" when literals
// are not part of the value (anything else: they are); the blank shown in unfilled places.
// Mask characters:
//   !  directive: blanks of the value are trimmed from the start instead of the end
//   >  directive: following letters become upper case; <  lower case; <> neither
//   \  directive: the next character is a literal
//   L  a letter (required)          l  a letter (optional)
//   A  a letter or digit (required) a  a letter or digit (optional)
//   C  any character (required)     c  any character (optional)
//   0  a digit (required)           9  a digit (optional)
//   #  a digit, a blank, '+' or '-' (optional)
//   :  the locale's time separator  /  the locale's date separator
//   anything else is a literal standing for itself.
//
// Offsets: a "mask offset" is a 0-based index into the mask text; an "offset" is a 0-based
// index into the edit text, which holds one character per non-directive mask character
// (literals included) and nothing for the directives.
#pragma once

#include "sysutils.h"
#include "typinfo.h"

// Thrown when masked text fails its check.
RW_EXCEPTION(EDBEditError, Exception);

// The two texts of EDBEditError: from a Text setter at design time, and from leaving or
// pressing Enter in a masked edit whose text is incomplete (two blanks after the period).
extern const wchar_t* const SMaskErr;
extern const wchar_t* const SMaskEditErr;

enum TMaskCharType {
  mcNone,            // past the end of the mask
  mcLiteral,         // a literal, also an escaped character
  mcIntlLiteral,     // ':' or '/', shown as the locale's separator
  mcDirective,       // ! > < or the escaping backslash itself
  mcMask,            // a required position
  mcMaskOpt,         // an optional position
  mcFieldSeparator,  // the ';' that ends the mask characters
  mcField            // a character of the second or third field
};

enum TMaskDirective { mdReverseDir, mdUpperCase, mdLowerCase, mdLiteralChar };
using TMaskDirectives = TSet<TMaskDirective>;

constexpr wchar_t mDirReverse = L'!';
constexpr wchar_t mDirUpperCase = L'>';
constexpr wchar_t mDirLowerCase = L'<';
constexpr wchar_t mDirLiteral = L'\\';
constexpr wchar_t mMskAlpha = L'L';
constexpr wchar_t mMskAlphaOpt = L'l';
constexpr wchar_t mMskAlphaNum = L'A';
constexpr wchar_t mMskAlphaNumOpt = L'a';
constexpr wchar_t mMskAscii = L'C';
constexpr wchar_t mMskAsciiOpt = L'c';
constexpr wchar_t mMskNumeric = L'0';
constexpr wchar_t mMskNumericOpt = L'9';
constexpr wchar_t mMskNumSymOpt = L'#';
constexpr wchar_t mMskTimeSeparator = L':';
constexpr wchar_t mMskDateSeparator = L'/';
constexpr wchar_t MaskFieldSeparator = L';';
constexpr wchar_t MaskNoSave = L'0';
constexpr wchar_t DefaultBlank = L'_';

// The type of the mask character at MaskOffset (escapes followed from the start).
TMaskCharType MaskGetCharType(const UnicodeString& EditMask, int MaskOffset);
// The directives in force at MaskOffset: '!' anywhere in the mask characters, the last
// case directive before it, and mdLiteralChar when the character there is a literal.
TMaskDirectives MaskGetCurrentDirectives(const UnicodeString& EditMask, int MaskOffset);
// ':' and '/' as the locale's time and date separators; any other character unchanged.
wchar_t MaskIntlLiteralToChar(wchar_t IChar);
// The mask offset of the ';' that ends the mask characters, or -1.
int MaskGetFldSeparator(const UnicodeString& EditMask);
// The second field: true unless it is "0" (an absent field counts as true).
bool MaskGetMaskSave(const UnicodeString& EditMask);
// The third field's first character, else DefaultBlank.
wchar_t MaskGetMaskBlank(const UnicodeString& EditMask);
// The length of the edit text the mask shapes.
int MaskTextLength(const UnicodeString& EditMask);
// Edit-text offset of the mask character at MaskOffset (-1 for a directive or past the
// mask characters).
int MaskOffsetToOffset(const UnicodeString& EditMask, int MaskOffset);
// Mask offset of edit-text position Offset (-1 past the end).
int OffsetToMaskOffset(const UnicodeString& EditMask, int Offset);
// True when edit-text position Offset holds a literal.
bool IsLiteralOffset(const UnicodeString& EditMask, int Offset);
// Whether Ch may stand at a position of mask character MaskChar under Directives; Ch is
// converted first by the case directives. Literal mask characters accept nothing here.
bool MaskCharAccepts(wchar_t MaskChar, TMaskDirectives Directives, wchar_t& Ch);

// Value (without literals) placed into the mask's editable positions, literals inserted,
// unfilled positions as Blank; from the end when the mask starts with the '!' rule. The
// result is always MaskTextLength characters long (surplus value characters are dropped).
UnicodeString MaskDoFormatText(const UnicodeString& EditMask, const UnicodeString& Value, wchar_t Blank);
// Value that already holds the literals (saved with them) laid over the mask: matching
// literals are consumed, missing ones put in, unfilled positions Blank.
UnicodeString PadInputLiterals(const UnicodeString& EditMask, const UnicodeString& Value, wchar_t Blank);
// A value as display text: with literals saved PadInputLiterals, else MaskDoFormatText,
// both with blanks as ' '.
UnicodeString FormatMaskText(const UnicodeString& EditMask, const UnicodeString& Value);

/*
 * Translates colours and character sets between numbers and identifier names, using two fixed
 * tables searched from top to bottom. The name and value lookups share a pair of templates that
 * report a miss by returning false. The string functions for colours add a numeric form for values
 * without a name, and ColorToRGB turns a colour into one that can be painted.
 */
#include "colors.h"

#include <windows.h>

namespace {

struct Named {
  int Value;
  const wchar_t* Name;
};

// The table length is deduced by the templates, so a new row needs no other change. If two rows
// ever shared a value, the first would supply the name.
const Named kColors[] = {
    {clBlack, L"clBlack"}, {clMaroon, L"clMaroon"}, {clGreen, L"clGreen"}, {clOlive, L"clOlive"},
    {clNavy, L"clNavy"}, {clPurple, L"clPurple"}, {clTeal, L"clTeal"}, {clGray, L"clGray"},
    {clSilver, L"clSilver"}, {clRed, L"clRed"}, {clLime, L"clLime"}, {clYellow, L"clYellow"},
    {clBlue, L"clBlue"}, {clFuchsia, L"clFuchsia"}, {clAqua, L"clAqua"}, {clWhite, L"clWhite"},
    {clMoneyGreen, L"clMoneyGreen"}, {clSkyBlue, L"clSkyBlue"}, {clCream, L"clCream"}, {clMedGray, L"clMedGray"},
    {clActiveBorder, L"clActiveBorder"}, {clActiveCaption, L"clActiveCaption"},
    {clAppWorkSpace, L"clAppWorkSpace"}, {clBackground, L"clBackground"}, {clBtnFace, L"clBtnFace"},
    {clBtnHighlight, L"clBtnHighlight"}, {clBtnShadow, L"clBtnShadow"}, {clBtnText, L"clBtnText"},
    {clCaptionText, L"clCaptionText"}, {clDefault, L"clDefault"},
    {clGradientActiveCaption, L"clGradientActiveCaption"},
    {clGradientInactiveCaption, L"clGradientInactiveCaption"}, {clGrayText, L"clGrayText"},
    {clHighlight, L"clHighlight"}, {clHighlightText, L"clHighlightText"}, {clHotLight, L"clHotLight"},
    {clInactiveBorder, L"clInactiveBorder"}, {clInactiveCaption, L"clInactiveCaption"},
    {clInactiveCaptionText, L"clInactiveCaptionText"}, {clInfoBk, L"clInfoBk"}, {clInfoText, L"clInfoText"},
    {clMenu, L"clMenu"}, {clMenuBar, L"clMenuBar"}, {clMenuHighlight, L"clMenuHighlight"},
    {clMenuText, L"clMenuText"}, {clNone, L"clNone"}, {clScrollBar, L"clScrollBar"},
    {cl3DDkShadow, L"cl3DDkShadow"}, {cl3DLight, L"cl3DLight"}, {clWindow, L"clWindow"},
    {clWindowFrame, L"clWindowFrame"}, {clWindowText, L"clWindowText"},
};

const Named kCharsets[] = {
    {ANSI_CHARSET, L"ANSI_CHARSET"}, {DEFAULT_CHARSET, L"DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, L"SYMBOL_CHARSET"}, {MAC_CHARSET, L"MAC_CHARSET"},
    {SHIFTJIS_CHARSET, L"SHIFTJIS_CHARSET"}, {HANGEUL_CHARSET, L"HANGEUL_CHARSET"},
    {JOHAB_CHARSET, L"JOHAB_CHARSET"}, {GB2312_CHARSET, L"GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, L"CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, L"GREEK_CHARSET"},
    {TURKISH_CHARSET, L"TURKISH_CHARSET"}, {HEBREW_CHARSET, L"HEBREW_CHARSET"},
    {ARABIC_CHARSET, L"ARABIC_CHARSET"}, {BALTIC_CHARSET, L"BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, L"RUSSIAN_CHARSET"}, {THAI_CHARSET, L"THAI_CHARSET"},
    {EASTEUROPE_CHARSET, L"EASTEUROPE_CHARSET"}, {OEM_CHARSET, L"OEM_CHARSET"},
    {VIETNAMESE_CHARSET, L"VIETNAMESE_CHARSET"},
};

// Case is ignored, and value is left untouched when no row matches.
template <size_t N>
bool ByName(const Named (&table)[N], const UnicodeString& ident, int& value) {
  for (const Named& n : table)
    if (SameText(ident, n.Name)) {
      value = n.Value;
      return true;
    }
  return false;
}

template <size_t N>
bool ByValue(const Named (&table)[N], int value, UnicodeString& ident) {
  for (const Named& n : table)
    if (n.Value == value) {
      ident = n.Name;
      return true;
    }
  return false;
}

}  // namespace

bool IdentToColor(const UnicodeString& Ident, int& Color) { return ByName(kColors, Ident, Color); }
bool ColorToIdent(int Color, UnicodeString& Ident) { return ByValue(kColors, Color, Ident); }

TColor StringToColor(const UnicodeString& S) {
  int v;
  // The name is tried first, then the number, so v is returned only after one of them has set it.
  // Both clLime and $0000FF00 give 65280.
  if (IdentToColor(S, v) || TryStrToInt(S, v)) return v;
  throw EConvertError(L"'" + S + L"' is not a valid integer value");
}

UnicodeString ColorToString(TColor Color) {
  UnicodeString s;
  if (ColorToIdent(Color, s)) return s;
  // The cast keeps system colours, which are negative as TColor, to their 32 bits. An unnamed
  // 0x123456 becomes $00123456, which StringToColor can read back.
  return L"$" + IntToHex((uint32_t)Color, 8);
}

uint32_t ColorToRGB(TColor Color) {
  // A high byte of 0xFF marks a system colour whose low byte is the index for GetSysColor:
  // clWindow is 0xFF000005, so index 5 is asked for. The answer follows the user's current Windows
  // colours, so a stored result can go out of date.
  if (((uint32_t)Color & 0xFF000000u) == (uint32_t)clSystemColor) return GetSysColor(Color & 0xFF);
  // Dropping the high byte also flattens the special values: clNone comes out as 0xFFFFFF, the
  // same as white, and clDefault as 0, the same as black. Callers that treat those two differently
  // have to test for them before converting.
  return (uint32_t)Color & 0xFFFFFF;
}

bool IdentToCharset(const UnicodeString& Ident, int& Charset) { return ByName(kCharsets, Ident, Charset); }
bool CharsetToIdent(int Charset, UnicodeString& Ident) { return ByValue(kCharsets, Charset, Ident); }

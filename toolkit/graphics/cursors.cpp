/*
 * Translates cursor numbers to names and back through one table, searched from the top in both
 * directions. IdentToCursor and CursorToIdent report a miss by returning false; the string
 * functions built on them then turn to plain numbers, so a cursor without a name still survives a
 * round trip. TCursorTypeInfo registers the same two lookups for the type.
 */
#include "cursors.h"

namespace {

struct TNamedCursor {
  int Value;
  const wchar_t* Name;
};

const TNamedCursor kCursors[] = {
    {crDefault, L"crDefault"},     {crArrow, L"crArrow"},       {crCross, L"crCross"},
    {crIBeam, L"crIBeam"},         {crSizeNESW, L"crSizeNESW"}, {crSizeNS, L"crSizeNS"},
    {crSizeNWSE, L"crSizeNWSE"},   {crSizeWE, L"crSizeWE"},     {crUpArrow, L"crUpArrow"},
    {crHourGlass, L"crHourGlass"}, {crDrag, L"crDrag"},         {crNoDrop, L"crNoDrop"},
    {crHSplit, L"crHSplit"},       {crVSplit, L"crVSplit"},     {crMultiDrag, L"crMultiDrag"},
    {crSQLWait, L"crSQLWait"},     {crNo, L"crNo"},             {crAppStart, L"crAppStart"},
    {crHelp, L"crHelp"},           {crHandPoint, L"crHandPoint"}, {crSizeAll, L"crSizeAll"},
    {crNone, L"crNone"},           {crSize, L"crSize"},
};

}  // namespace

bool IdentToCursor(const UnicodeString& Ident, int& Cursor) {
  for (const auto& c : kCursors)
    if (SameText(Ident, c.Name)) {
      Cursor = c.Value;
      return true;
    }
  return false;
}

bool CursorToIdent(int Cursor, UnicodeString& Ident) {
  // The first name of a number wins (crSizeAll before its alias crSize).
  for (const auto& c : kCursors)
    if (c.Value == Cursor) {
      Ident = c.Name;
      return true;
    }
  return false;
}

UnicodeString CursorToString(TCursor Cursor) {
  UnicodeString s;
  return CursorToIdent(Cursor, s) ? s : IntToStr(Cursor);
}

TCursor StringToCursor(const UnicodeString& S) {
  int v = 0;
  if (IdentToCursor(S, v)) return TCursor(v);
  // The range test keeps the cast from cutting the number: "-21" passes, while "40000" lies above
  // 32767 and raises the error.
  if (TryStrToInt(S, v) && v >= INT16_MIN && v <= INT16_MAX) return TCursor(v);
  throw EConvertError(L"'" + S + L"' is not a valid integer value");
}

PTypeInfo TCursorTypeInfo() {
  // The static initialiser runs once, so the names are registered a single time.
  static PTypeInfo ti = [] {
    PTypeInfo t = MakeIntegerTypeInfo(L"TCursor", INT16_MIN, INT16_MAX);
    RegisterIntegerConsts(t, &IdentToCursor, &CursorToIdent);
    return t;
  }();
  return ti;
}

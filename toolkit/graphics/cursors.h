// Cursor numbers and their names, as forms write them ("crHandPoint"). Negative numbers are
// the stock cursors; the screen's cursor list maps them to handles (and programs register
// their own under positive numbers).
#pragma once

#include <cstdint>

#include "classes.h"

using TCursor = int16_t;

constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12,
                  crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18,
                  crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22, crSize = crSizeAll;

bool IdentToCursor(const UnicodeString& Ident, int& Cursor);  // any case
bool CursorToIdent(int Cursor, UnicodeString& Ident);
// The name, else the number.
UnicodeString CursorToString(TCursor Cursor);
// A name or a number; anything else raises EConvertError.
TCursor StringToCursor(const UnicodeString& S);
// The type information of TCursor for published properties (its names are registered).
PTypeInfo TCursorTypeInfo();

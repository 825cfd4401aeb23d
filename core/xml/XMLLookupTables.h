// Constant tables shared by the XML DOM's text stream, parser, writer and path evaluator.
#pragma once

#include <cstdint>

// Class bits of XMLCharClasses, one byte per UTF-16 code unit.
enum : uint8_t {
  xccBaseChar = 0x01,
  xccCombiningChar = 0x02,
  xccDigit = 0x04,
  xccIdeographic = 0x08,
  xccLetter = 0x10,  // BaseChar or Ideographic
  xccExtender = 0x20,
  xccChar = 0x40,
  xccNameChar = 0x80,  // Letter, Digit, ".", "-", "_", ":", CombiningChar or Extender
};

// 65536 entries; 0xFFFE and 0xFFFF carry no bits.
extern const uint8_t* const XMLCharClasses;

struct TCodePage {
  uint16_t CodePage;
  const wchar_t* Name;
};
constexpr int XMLCodePageCount = 23;
extern const TCodePage XMLCodePages[XMLCodePageCount];

struct TCharRef {
  uint16_t Code;
  const wchar_t* Name;
};
constexpr int XMLCharRefCount = 101;
extern const TCharRef XMLCharRefs[XMLCharRefCount];

struct TErrorInfo {
  int Code;
  const wchar_t* Text;
};
constexpr int XMLErrorInfoCount = 131;
extern const TErrorInfo XMLErrorInfos[XMLErrorInfoCount];

// Names of node types 1-12 (index 0 is empty), used in messages.
extern const wchar_t* const XMLNodeTypeNames[13];

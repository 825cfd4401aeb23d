/*
 * Turns bytes into Base64 text: whole triples go through the main loop, a remainder of one or two
 * bytes is finished separately, and the wide-string form wraps the byte form.
 */
#include "Base64.h"

std::string Base64EncodeBytes(const std::string& Bytes, bool StripPadding) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((Bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Without the cast a byte of 0x80 or more could sign-extend and spill ones into the neighbouring
  // bits.
  auto at = [&](size_t k) { return static_cast<unsigned char>(Bytes[k]); };
  for (; i + 3 <= Bytes.size(); i += 3) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = Bytes.size() - i;
  if (rest == 1) {
    // The byte 0x4D gives indices 19 and 16, so "TQ" before padding.
    unsigned v = at(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (!StripPadding) out += "==";
  } else if (rest == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    if (!StripPadding) out += "=";
  }
  return out;
}

UnicodeString Base64Encode(const UnicodeString& Text, bool StripPadding) {
  std::string enc = Base64EncodeBytes(StringToAnsi(Text), StripPadding);
  return UnicodeString(enc.begin(), enc.end());
}

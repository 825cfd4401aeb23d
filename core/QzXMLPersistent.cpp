/*
 * Converts forms both ways: a binary form stream becomes XML text through TFormConverter, and
 * TXMLReader fills live components from XML form files. For each component the reader writes a
 * small binary header into FHeader for the toolkit's TReader, while properties and children come
 * from the element in FCurrentElement. References between objects are collected in FFixups and
 * resolved once the outermost component has been read. Values that objects define themselves are
 * rewritten as binary and handed to an ordinary TReader. The form loaders at the end read one file
 * per class, ancestors first, and can fall back to the resource.
 */
#include "QzXMLPersistent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "WideFileUtils.h"
#include "collection.h"
#include "consts.h"
#include "filer.h"
#include "streams.h"
#include "strings.h"
#include "threads.h"
#include "tpf0_codec.hpp"

RW_REGISTER(TXMLReader) {}

namespace {

// The length goes into a single byte in front of the name, so a name over 255 characters is
// refused rather than cut.
void AppendShort(std::string& out, const UnicodeString& s) {
  if (s.size() > 255) throw EReadError(SInvalidPropertyValue);
  out += static_cast<char>(s.size());
  out += StringToShortString(s);
}

// The four string forms are what language mode keeps among simple property values.
bool IsStringValue(uint8_t t) { return t == vaString || t == vaLString || t == vaWString || t == vaUTF8String; }
bool IsIntValue(uint8_t t) { return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64; }

// Shortest text in the platform's general format that reads back to the same value at the
// precision of its type (single or double).
UnicodeString ShortestFloatText(long double v, bool single) {
  // Nine significant digits are enough to tell any two single values apart, and seventeen do the
  // same for doubles, so the loop normally returns before the fallback. A single holding 0.1 is
  // done at d = 1 with the text 0.1. A NaN compares unequal even to itself and therefore ends at
  // the fallback.
  int maxDigits = single ? 9 : 17;
  UnicodeString text;
  for (int d = 1; d <= maxDigits; ++d) {
    text = FloatToStrF(v, ffGeneral, d, 0, InvariantFormatSettings);
    Extended back;
    if (!TryStrToFloat(text, back, InvariantFormatSettings)) continue;
    // Both sides are narrowed before comparing; at full extended precision a short text such as
    // 0.1 would differ from the stored single or double and more digits than needed would be
    // written.
    if (single ? static_cast<float>(back) == static_cast<float>(v) : static_cast<double>(back) == static_cast<double>(v))
      return text;
  }
  return FloatToStrF(v, ffGeneral, 18, 0, InvariantFormatSettings);
}

// The argument is the amount times 10000. For -12500 the whole part is 1 and the rest 2500, which
// loses its trailing zeros and gives -1.25; a whole amount gets no decimal point.
UnicodeString CurrencyText(int64_t scaled) {
  bool neg = scaled < 0;
  // Negating as unsigned also works for the smallest 64-bit value, whose positive counterpart does
  // not fit a signed integer.
  uint64_t a = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  UnicodeString r = (neg ? L"-" : L"") + std::to_wstring(a / 10000);
  unsigned frac = static_cast<unsigned>(a % 10000);
  if (frac) {
    wchar_t buf[8];
    // The leading zeros must stay: 10500 leaves the rest 500, padded to 0500 and trimmed to 05, so
    // the text is 1.05 and not 1.5.
    swprintf(buf, 8, L"%04u", frac);
    UnicodeString f = buf;
    while (!f.empty() && f.back() == L'0') f.pop_back();
    r += L"." + f;
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Binary form stream -> XML text.

[[noreturn]] void ThrowShortForm() { throw EReadError(SReadError); }

// Walks the stream once from front to back, apart from one step back per object that has lists or
// collections. Each method expects the read position exactly at its own data and leaves it just
// behind, so even a value that is not wanted must be read through. One instance serves one
// conversion, as FOut keeps growing.
class TFormConverter : private tpf0::ByteReader {
public:
  TFormConverter(const std::string& data, bool language) : ByteReader(data, &ThrowShortForm), FLanguage(language) {}

  // Reads a single root object with everything below it. Bytes behind it are left alone, and
  // Consumed then tells how many were used.
  UnicodeString Convert() {
    if (Raw(4) != std::string(tpf0::kSignature, 4)) throw EReadError(SInvalidImage);
    ConvertObject(0);
    return FOut;
  }
  size_t Consumed() const { return Pos(); }

private:
  // The type byte must already have been read. The casts to the narrow signed types restore the
  // sign: the byte 0xFF read as vaInt8 becomes -1, not 255.
  int64_t IntOf(uint8_t t) {
    switch (t) {
      case vaInt8: return static_cast<int8_t>(LE(1));
      case vaInt16: return static_cast<int16_t>(LE(2));
      case vaInt32: return static_cast<int32_t>(LE(4));
      case vaInt64: return static_cast<int64_t>(LE(8));
      default: throw EReadError(SInvalidImage);
    }
  }

  void Indent(int level) { FOut.append(static_cast<size_t>(level) * 2, L' '); }
  void Attr(const UnicodeString& name, const UnicodeString& value) {
    FOut += L" " + name + L"=\"" + EscapeXMLText(value, true) + L"\"";
  }

  // The message is built from FComponent and FProperty, so the converting methods must keep both
  // up to date while they read.
  [[noreturn]] void BadValue(uint8_t t) const {
    throw EReadError(FilerFormat(SPropertyException, {FComponent, L".", FProperty, IntToStr(t)}));
  }
  void CheckType(uint8_t t) const {
    if (t >= tpf0::kValueTypeCount) BadValue(t);
  }

  // The text of a simple value whose type byte was read.
  UnicodeString ValueText(uint8_t t) {
    // The letters added to some numbers keep their type in the text: s for single, c for currency,
    // d for date. WriteGuessedValue and ParseFloatText accept the same letters when the text is
    // read back.
    switch (t) {
      case vaNull: return L"Null";
      case vaInt8: case vaInt16: case vaInt32: case vaInt64: return IntToStr(IntOf(t));
      case vaExtended: {
        std::string b = Raw(10);
        return FloatToStrF(tpf0::DecodeExtended(reinterpret_cast<const uint8_t*>(b.data())), ffFixed, 16, 18,
                           InvariantFormatSettings);
      }
      case vaDouble: case vaDate: {
        // The eight bytes are the bit pattern of the number, so they are copied into the double; a
        // cast would convert the integer's value instead.
        uint64_t u = LE(8);
        double d;
        std::memcpy(&d, &u, 8);
        if (t == vaDate) return ShortestFloatText(d, false) + L"d";
        return FloatToStrF(d, ffFixed, 16, 18, InvariantFormatSettings);
      }
      case vaSingle: {
        uint32_t u = static_cast<uint32_t>(LE(4));
        float f;
        std::memcpy(&f, &u, 4);
        return ShortestFloatText(f, true) + L"s";
      }
      case vaCurrency: return CurrencyText(static_cast<int64_t>(LE(8))) + L"c";
      case vaString: return AnsiToString(ShortStr());
      case vaLString: return AnsiToString(Raw(static_cast<size_t>(LE(4))));
      case vaUTF8String: return Utf8ToString(Raw(static_cast<size_t>(LE(4))));
      case vaWString: {
        // The count is in 16-bit units, which is why twice as many bytes are needed.
        size_t n = static_cast<size_t>(LE(4));
        Need(n * 2);
        UnicodeString s(n, L'\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<wchar_t>(LE(2));
        return s;
      }
      case vaIdent: return ShortStringToString(ShortStr());
      case vaFalse: return L"False";
      case vaTrue: return L"True";
      case vaNil: return L"nil";
      case vaSet: {
        UnicodeString r = L"[";
        bool first = true;
        // A set has no count; its names follow each other until an empty one. An empty set gives
        // [].
        for (;;) {
          std::string e = ShortStr();
          if (e.empty()) break;
          if (!first) r += L", ";
          r += ShortStringToString(e);
          first = false;
        }
        return r + L"]";
      }
      case vaBinary: {
        std::string b = Raw(static_cast<size_t>(LE(4)));
        static const wchar_t hex[] = L"0123456789ABCDEF";
        UnicodeString r;
        for (size_t i = 0; i < b.size(); ++i) {
          // Values of 32 bytes or more start a new line before each block of 32: 40 bytes give a
          // line of 64 digits and one of 16. Shorter values stay on one line. HexTextToBinary
          // skips these breaks again.
          if (i % 32 == 0 && b.size() >= 32) r += L"\r\n";
          r += hex[static_cast<unsigned char>(b[i]) >> 4];
          r += hex[static_cast<unsigned char>(b[i]) & 15];
        }
        return r;
      }
      // Lists and collections would end here as well, so callers must branch off for them before
      // asking for a text.
      default:
        BadValue(t);
    }
  }

  // Values other than lists and collections are skipped by building their text and dropping it,
  // which moves the position by the right amount for every type. Lists and collections are
  // followed down to their closing zero byte.
  void SkipValue(uint8_t t) {
    CheckType(t);
    switch (t) {
      case vaList:
        while (Peek() != 0) SkipValue(U8());
        U8();
        break;
      case vaCollection:
        while (Peek() != 0) {
          // An item may begin with an integer index before its vaList byte. Two zero bytes close
          // the nesting: one ends the item's properties, the other the collection.
          if (IsIntValue(Peek())) IntOf(U8());
          if (U8() != vaList) throw EReadError(SInvalidImage);
          while (Peek() != 0) {
            ShortStr();
            SkipValue(U8());
          }
          U8();
        }
        U8();
        break;
      default:
        ValueText(t);
        break;
    }
  }

  // Puts the items into one element as lines of text: the strings a and b become a&#10;b&#10;.
  // TextLines splits such text into the same items again when the form is read.
  void ConvertList(int level, const UnicodeString& name) {
    Indent(level);
    FOut += L"<" + name + L">";
    while (Peek() != 0) {
      uint8_t t = U8();
      CheckType(t);
      if (t == vaList || t == vaCollection) {
        SkipValue(t);  // nested lists have no text form
        continue;
      }
      FOut += EscapeXMLText(ValueText(t), true) + L"&#10;";
    }
    U8();
    FOut += L"</" + name + L">\r\n";
  }

  // Each item becomes an empty item element with its properties as attributes. Lists and
  // collections inside an item cannot be attributes and are passed over.
  void ConvertCollection(int level, const UnicodeString& name) {
    Indent(level);
    FOut += L"<" + name + L">\r\n";
    while (Peek() != 0) {
      Indent(level + 1);
      FOut += L"<item";
      if (IsIntValue(Peek())) {
        int64_t index = IntOf(U8());
        // As an attribute, so that the converted form stays well-formed.
        if (!FLanguage) Attr(L"Index", IntToStr(index));
      }
      if (U8() != vaList) throw EReadError(SInvalidImage);
      while (Peek() != 0) {
        UnicodeString prop = ShortStringToString(ShortStr());
        // For the duration of the value, error messages show the property as collection name, dot,
        // item property.
        UnicodeString saved = FProperty;
        FProperty = name + L"." + prop;
        uint8_t t = U8();
        CheckType(t);
        if (t == vaList || t == vaCollection || (FLanguage && !IsStringValue(t)))
          SkipValue(t);
        else
          Attr(prop, ValueText(t));
        FProperty = saved;
      }
      U8();
      FOut += L"/>\r\n";
    }
    U8();
    Indent(level);
    FOut += L"</" + name + L">\r\n";
  }

  // Writes one component and, by recursion, its children. Attributes must all stand in the start
  // tag while lists and collections become child elements, and the stream may mix the two, so the
  // properties are read a second time when there is something structured among them.
  void ConvertObject(int level) {
    uint8_t flags = 0;
    bool hasChildPos = false;
    int64_t childPos = 0;
    // An optional byte before the class name has the mark in its upper four bits and the flags in
    // its lower four. Without the mark the byte is already the length of the class name and must
    // not be consumed.
    if ((Peek() & 0xF0) == tpf0::kPrefixMark) {
      flags = U8() & 0x0F;
      if (flags & tpf0::ffChildPos) {
        childPos = IntOf(U8());
        hasChildPos = true;
      }
    }
    UnicodeString cls = ShortStringToString(ShortStr());
    UnicodeString name = ShortStringToString(ShortStr());
    UnicodeString savedComponent = FComponent;
    FComponent = name.empty() ? cls : name;
    // In language mode elements are named after the component, so that its texts can be found by
    // name; an unnamed component falls back to its class.
    UnicodeString element = FLanguage ? (name.empty() ? cls : name) : cls;
    Indent(level);
    FOut += L"<" + element;
    if (!FLanguage) {
      // The inherited flag wins when both bits are set, because the attribute holds a single word.
      // ReadComponent turns the word back into the flag.
      if (flags & tpf0::ffInherited) Attr(L"FilerFlags", L"inherited");
      else if (flags & tpf0::ffInline) Attr(L"FilerFlags", L"inline");
      if (hasChildPos) Attr(L"ChildPos", IntToStr(childPos));
      if (!name.empty()) Attr(L"Name", name);
    }
    // First pass: simple values as attributes; lists and collections are counted.
    size_t firstProp = Pos();
    // Only whether this ends above zero matters: it decides if the second pass is needed.
    int structured = 0;
    while (Peek() != 0) {
      FProperty = ShortStringToString(ShortStr());
      uint8_t t = U8();
      CheckType(t);
      if (t == vaList || t == vaCollection) {
        ++structured;
        SkipValue(t);
      } else if (FLanguage && !IsStringValue(t)) {
        SkipValue(t);
      } else {
        Attr(FProperty, ValueText(t));
      }
    }
    U8();
    bool open = true;
    if (structured) {
      // Second pass over the same properties, this time writing what the first one skipped. Type
      // bytes need no check here since the first pass has checked each of them.
      Seek(firstProp);
      FOut += L">\r\n";
      open = false;
      while (Peek() != 0) {
        FProperty = ShortStringToString(ShortStr());
        uint8_t t = U8();
        // Lists and collections are written in language mode too; the choice of string values is
        // made inside ConvertCollection for item properties.
        if (t == vaList) ConvertList(level + 1, FProperty);
        else if (t == vaCollection) ConvertCollection(level + 1, FProperty);
        else SkipValue(t);
      }
      U8();
    }
    FProperty.clear();
    while (Peek() != 0) {
      // The start tag is closed only when a first child turns up, so a component without children
      // or structured properties can end with the short />.
      if (open) {
        FOut += L">\r\n";
        open = false;
      }
      ConvertObject(level + 1);
    }
    U8();
    if (open) {
      FOut += L"/>\r\n";
    } else {
      Indent(level);
      FOut += L"</" + element + L">\r\n";
    }
    FComponent = savedComponent;
  }

  bool FLanguage;
  UnicodeString FOut;
  UnicodeString FComponent;
  UnicodeString FProperty;
};

// Reads from the current position to the end; a count of zero or less ends the loop.
std::string ReadRest(TStream& s) {
  std::string data;
  char buf[16384];
  for (;;) {
    int32_t n = s.Read(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

UnicodeString ParseErrorText(TXMLDocument* d) {
  XMLRef<IXMLParseError> pe = d->GetParseError();
  if (!pe) return L"not well-formed XML";
  return Format(L"%s (line %d, column %d)", {pe->GetReason(), pe->GetLine(), pe->GetLinePos()});
}

}  // namespace

// The rest of the input is read at once, then the position is moved back to just behind the form,
// so data after it stays readable. With a start at 100, 60 bytes left and a form of 40, the input
// ends at 140. The output is plain wchar_t data without a byte order mark.
void FormStreamToXMLText(TStream& Input, TStream& Output, bool LanguageMode) {
  int64_t start = Input.Position();
  std::string data = ReadRest(Input);
  TFormConverter conv(data, LanguageMode);
  UnicodeString text;
  try {
    text = conv.Convert();
  } catch (...) {
    // After a failed conversion the end of the form is unknown, so the input is left behind
    // everything that was read.
    Input.SetPosition(start + static_cast<int64_t>(data.size()));
    throw;
  }
  Input.SetPosition(start + static_cast<int64_t>(conv.Consumed()));
  if (!text.empty()) Output.WriteBuffer(text.data(), static_cast<int32_t>(text.size() * sizeof(wchar_t)));
}

UnicodeString FormResourceToText(TStream& ResStream, bool LanguageMode) {
  TMemoryStream out;
  FormStreamToXMLText(ResStream, out, LanguageMode);
  // The stream holds whole wchar_t units, as FormStreamToXMLText writes them, so its size in bytes
  // divides evenly into characters.
  UnicodeString text(static_cast<size_t>(out.Size()) / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), out.Memory(), text.size() * sizeof(wchar_t));
  return text;
}

// The caller owns the returned document and must free it. If the text does not parse or has no
// document element, the document is freed here and an error raised, so the result is not null.
TXMLDocument* FormResourceToXML(TStream& ResStream, bool LanguageMode) {
  UnicodeString text = FormResourceToText(ResStream, LanguageMode);
  TXMLDocument* d = TXMLDocument::Create();
  try {
    if (!d->LoadXML(text)) throw EReadError(L"The converted form is not well-formed XML: " + ParseErrorText(d));
    if (!d->GetDocumentElement()) throw EReadError(L"The converted form holds no component");
  } catch (...) {
    d->Free();
    throw;
  }
  return d;
}

// ---------------------------------------------------------------------------------------
// Value texts.

bool ValueTypeFromName(const UnicodeString& Name, TValueType& Type) {
  // Names are compared without regard to case, and Type is left untouched for an unknown one, so
  // callers need the result. Boolean maps to an identifier because True and False are written as
  // names.
  static const struct {
    const wchar_t* Name;
    TValueType Type;
  } map[] = {
      {L"Integer", vaInt32}, {L"String", vaWString}, {L"Ident", vaIdent},      {L"Boolean", vaIdent},
      {L"Float", vaExtended}, {L"Single", vaSingle}, {L"Double", vaDouble},    {L"Currency", vaCurrency},
      {L"Int64", vaInt64},    {L"Date", vaDate},     {L"Set", vaSet},          {L"Binary", vaBinary},
      {L"List", vaList},      {L"Collection", vaCollection}, {L"nil", vaNil},
  };
  for (const auto& m : map)
    if (SameText(Name, m.Name)) {
      Type = m.Type;
      return true;
    }
  return false;
}

// Appends to Bytes, so the caller passes an empty string. Bytes decoded before a bad character
// stay in it when the result is false. Empty text is false, but text of blanks alone is true with
// nothing appended.
bool HexTextToBinary(const UnicodeString& Text, std::string& Bytes) {
  auto hexVal = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  if (Text.empty()) return false;
  size_t i = 0, n = Text.size();
  for (;;) {
    while (i < n && ((Text[i] >= 1 && Text[i] <= 32) || Text[i] >= 0xF8F6)) ++i;
    if (i >= n) return true;
    int got = 0;
    // Both digits of a byte must stand together, while blanks may separate bytes: 0A 0B is
    // accepted, 0 A is not. A run longer than 256 bytes goes on in the next round.
    while (got < 256 && i + 1 < n && hexVal(Text[i]) >= 0 && hexVal(Text[i + 1]) >= 0) {
      Bytes += static_cast<char>((hexVal(Text[i]) << 4) | hexVal(Text[i + 1]));
      i += 2;
      ++got;
    }
    // No pair could be read although text is left. ABC gives the byte AB and then stops here at
    // the single C.
    if (!got) return false;
  }
}

namespace {

// Float text in the user's locale, else as the form export writes it ("." and an optional
// type suffix s, c or d), so exported forms read back whatever the locale.
Extended ParseFloatText(const UnicodeString& text) {
  UnicodeString t = Trim(text);
  Extended v;
  // The locale comes first because people may type such values. 1.25c is no number there, so it
  // loses its letter and is read as 1.25 with the invariant settings.
  if (TryStrToFloat(t, v, FormatSettings)) return v;
  UnicodeString u = t;
  if (!u.empty()) {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so S, C and D count as
    // suffixes too.
    wchar_t last = static_cast<wchar_t>(u.back() | 0x20);
    if (last == L's' || last == L'c' || last == L'd') u.pop_back();
  }
  if (TryStrToFloat(u, v, InvariantFormatSettings)) return v;
  throw EConvertError(SInvalidFloat, {text});
}

// Set text: names separated by commas; blanks, tabs, line breaks and brackets ignored.
std::vector<UnicodeString> SetNames(const UnicodeString& text) {
  std::vector<UnicodeString> names;
  UnicodeString cur;
  auto flush = [&] {
    // Empty names are dropped, so [a, , b] gives a and b, and [] gives no names. In WriteSetText
    // an empty name would end the set early.
    if (!cur.empty()) names.push_back(cur);
    cur.clear();
  };
  for (wchar_t c : text) {
    if (c == L',') flush();
    else if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'[' || c == L']') continue;
    else cur += c;
  }
  flush();
  return names;
}

// Lines as a string list reads them: CR, LF or CR LF end a line; a last line without one
// counts when it is not empty.
std::vector<UnicodeString> TextLines(const UnicodeString& text) {
  std::vector<UnicodeString> lines;
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != L'\r' && text[j] != L'\n') ++j;
    lines.push_back(text.substr(i, j - i));
    // Testing CR before LF makes the pair one line end. Two LFs in a row still give an empty line
    // between them.
    if (j < n && text[j] == L'\r') ++j;
    if (j < n && text[j] == L'\n') ++j;
    i = j;
  }
  return lines;
}

bool IsElement(IXMLNode* n) { return n && n->GetNodeType() == ntElement; }

std::vector<XMLRef<IXMLNode>> ChildElements(IXMLNode* e) {
  std::vector<XMLRef<IXMLNode>> r;
  XMLRef<IXMLNodeList> kids = e->GetChildNodes();
  // A missing node list counts as empty, so an element without children gives an empty result.
  int n = kids ? kids->GetCount() : 0;
  for (int i = 0; i < n; ++i) {
    XMLRef<IXMLNode> k = kids->GetItem(i);
    if (IsElement(k.get())) r.push_back(k);
  }
  return r;
}

std::vector<XMLRef<IXMLNode>> AttributeNodes(IXMLNode* e) {
  std::vector<XMLRef<IXMLNode>> r;
  XMLRef<IXMLNamedNodeMap> attrs = e->GetAttributes();
  int n = attrs ? attrs->GetCount() : 0;
  for (int i = 0; i < n; ++i) r.push_back(attrs->GetItem(i));
  return r;
}

UnicodeString AttrOf(IXMLNode* e, const wchar_t* name) { return e->GetAttribute(name); }

// True when the element holds nothing but text (or nothing); Text gets it.
bool HoldsOnlyText(IXMLNode* e, UnicodeString* text = nullptr) {
  // Any other node inside, a comment node for instance, makes the result false, and the caller's
  // text is then left as it was. An empty element is true with empty text.
  XMLRef<IXMLNodeList> kids = e->GetChildNodes();
  int n = kids ? kids->GetCount() : 0;
  UnicodeString t;
  for (int i = 0; i < n; ++i) {
    XMLRef<IXMLNode> k = kids->GetItem(i);
    int type = k->GetNodeType();
    if (type != ntText && type != ntCData) return false;
    t += k->GetNodeValue();
  }
  if (text) *text = t;
  return true;
}

UnicodeString NodeText(IXMLNode* n) {
  // Lets callers treat attributes and elements alike. Direct text and CDATA are joined as they
  // stand; GetText is used only for elements with other content.
  if (n->GetNodeType() == ntAttribute) return n->GetNodeValue();
  UnicodeString t;
  if (HoldsOnlyText(n, &t)) return t;
  return n->GetText();
}

void WriteSetText(TWriter& w, const UnicodeString& text) {
  w.WriteValue(vaSet);
  for (const UnicodeString& n : SetNames(text)) {
    // AppendShort serves here for its length limit and its conversion to the byte form.
    std::string s;
    AppendShort(s, n);
    w.WriteStr(s.substr(1));  // the name without the length byte AppendShort put first
  }
  // The empty name ends the set; without it a reader would take the bytes that follow for further
  // names.
  w.WriteStr(std::string());
}

// The value of a defined property given as an attribute: its type is guessed from the text
// the form export writes (integers, True/False/nil/Null, floats with their suffix, sets);
// anything else is a string.
void WriteGuessedValue(TWriter& w, const UnicodeString& text) {
  // The order of the tests matters. Integers come before floats because 5 would pass as both, and
  // the suffix is tried only after the whole text has failed as a number. So 5 is an integer, 1.5
  // a float, 1.5s a single and 1.5c a currency value.
  UnicodeString t = Trim(text);
  int64_t i;
  if (TryStrToInt64(t, i)) {
    w.WriteInteger(i);
    return;
  }
  if (SameText(t, L"True") || SameText(t, L"False") || SameText(t, L"nil") || SameText(t, L"Null")) {
    w.WriteIdent(t);
    return;
  }
  if (t.size() >= 2 && t.front() == L'[' && t.back() == L']') {
    WriteSetText(w, t);
    return;
  }
  Extended v;
  if (!t.empty() && (TryStrToFloat(t, v, FormatSettings) || TryStrToFloat(t, v, InvariantFormatSettings))) {
    w.WriteFloat(v);
    return;
  }
  if (t.size() > 1) {
    wchar_t sfx = static_cast<wchar_t>(t.back() | 0x20);
    UnicodeString num = t.substr(0, t.size() - 1);
    if ((sfx == L's' || sfx == L'c' || sfx == L'd') && TryStrToFloat(num, v, InvariantFormatSettings)) {
      if (sfx == L's') w.WriteSingle(static_cast<float>(v));
      else if (sfx == L'c') w.WriteCurrency(Currency(v));
      else w.WriteDate(static_cast<double>(v));
      return;
    }
  }
  // The text goes out untrimmed, since leading and trailing blanks belong to a string.
  w.WriteWideString(text);
}

bool IsCollectionOf(TPersistent* obj, PPropInfo p) {
  // A null property is allowed, which lets callers pass the result of a failed look-up straight
  // in.
  return p && p->Kind() == tkClass && dynamic_cast<TCollection*>(GetObjectProp(obj, p)) != nullptr;
}

// Follows a dotted path to the object holding its last part; null when a part does not name
// a published object property.
TPersistent* FollowPath(TPersistent* obj, const UnicodeString& path, UnicodeString& last) {
  TPropPathEnd end = WalkPropertyPath(obj, path);
  // On failure last keeps its former value, so it may be used only when the result is not null.
  if (!end.Holder) return nullptr;
  last = end.Last;
  return static_cast<TPersistent*>(end.Holder);  // obj itself, or a persistent step
}

// The error of a property, already in its final form: outer properties pass it on.
RW_EXCEPTION(EXMLPropertyError, EReadError);

// Checks that an XML file ends after its document element was closed. The parser is lenient
// at the end of its input, so a cut-off file would otherwise read as a smaller form.
bool XMLTextIsComplete(const std::string& bytes) {
  // The bytes are widened to 16-bit units, by the byte order mark where there is one, so a single
  // scan serves all encodings. It counts open elements: <a><b/></a> returns to depth 0 and is
  // complete, <a><b/> stays at 1 and is not.
  std::vector<uint16_t> u;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      u.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      u.push_back(static_cast<uint16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1])));
  } else {
    // Markup characters are ASCII in UTF-8 and in the code pages the reader accepts.
    for (char c : bytes) u.push_back(static_cast<uint8_t>(c));
  }
  size_t n = u.size(), i = 0;
  auto startsWith = [&](size_t at, const char* s) {
    for (size_t k = 0; s[k]; ++k)
      if (at + k >= n || u[at + k] != static_cast<uint8_t>(s[k])) return false;
    return true;
  };
  auto find = [&](size_t from, const char* s) -> size_t {
    for (size_t at = from; at < n; ++at)
      if (startsWith(at, s)) return at;
    return SIZE_MAX;
  };
  int depth = 0;
  bool opened = false;
  while (i < n) {
    if (u[i] != '<') {
      ++i;
      continue;
    }
    size_t end;
    // Comments, CDATA and processing instructions may contain < and > that are no tags, so they
    // are jumped over whole. The plain <! test has to come after the first two, because it would
    // match them as well.
    if (startsWith(i, "<!--")) {
      if ((end = find(i + 4, "-->")) == SIZE_MAX) return false;
      i = end + 3;
    } else if (startsWith(i, "<![CDATA[")) {
      if ((end = find(i + 9, "]]>")) == SIZE_MAX) return false;
      i = end + 3;
    } else if (startsWith(i, "<?")) {
      if ((end = find(i + 2, "?>")) == SIZE_MAX) return false;
      i = end + 2;
    } else if (startsWith(i, "<!")) {
      // A document type may carry declarations in square brackets; a > in there does not end it.
      int brackets = 0;
      for (end = i + 2; end < n; ++end) {
        if (u[end] == '[') ++brackets;
        else if (u[end] == ']') --brackets;
        else if (u[end] == '>' && brackets <= 0) break;
      }
      if (end >= n) return false;
      i = end + 1;
    } else if (startsWith(i, "</")) {
      if ((end = find(i + 2, ">")) == SIZE_MAX) return false;
      --depth;
      i = end + 1;
    } else {
      // Inside quotes a > is part of an attribute value. Only the same kind of quote ends the
      // value, so an apostrophe within double quotes changes nothing.
      uint16_t quote = 0;
      for (end = i + 1; end < n; ++end) {
        if (quote) {
          if (u[end] == quote) quote = 0;
        } else if (u[end] == '"' || u[end] == '\'') {
          quote = u[end];
        } else if (u[end] == '>') {
          break;
        }
      }
      if (end >= n) return false;
      opened = true;
      // A slash right before the > closes the element at once, so the depth stays the same.
      if (u[end - 1] != '/') ++depth;
      i = end + 1;
    }
  }
  // Text without a start tag passes; whether there is a document element is checked by
  // LoadFromFile.
  return !opened || depth <= 0;
}

std::string ReadFileBytes(const UnicodeString& name) {
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  // A file that cannot be opened gives the same empty string as an empty file.
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string r;
  char buf[16384];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) r.append(buf, got);
  CloseHandle(h);
  return r;
}

// Ties the write lock to a scope so that it is released on exceptions as well.
// LoadFormFromXmlOrResource holds one while LoadXmlForm takes another, so the name space must let
// the writing thread enter again.
struct TNameSpaceWriteLock {
  TNameSpaceWriteLock() { GlobalNameSpace->BeginWrite(); }
  ~TNameSpaceWriteLock() { GlobalNameSpace->EndWrite(); }
  TNameSpaceWriteLock(const TNameSpaceWriteLock&) = delete;
  TNameSpaceWriteLock& operator=(const TNameSpaceWriteLock&) = delete;
};

}  // namespace

void WriteValueFromText(TWriter& Writer, TValueType Type, const UnicodeString& Text) {
  // Numbers, names and sets are read from the trimmed text; strings take Text itself to keep their
  // blanks.
  UnicodeString t = Trim(Text);
  switch (Type) {
    case vaInt8: case vaInt16: case vaInt32: Writer.WriteInteger(StrToInt(t)); break;
    case vaInt64: Writer.WriteInteger(StrToInt64(t)); break;
    case vaExtended: Writer.WriteFloat(ParseFloatText(t)); break;
    case vaSingle: Writer.WriteSingle(static_cast<float>(ParseFloatText(t))); break;
    case vaDouble: Writer.WriteDouble(static_cast<double>(ParseFloatText(t))); break;
    case vaCurrency: Writer.WriteCurrency(Currency(ParseFloatText(t))); break;
    case vaDate: {
      TDateTime d;
      // Date text in the user's format is tried first. A number with the suffix d, as the form
      // export writes dates, fails there and is read as a float.
      if (!TryStrToDateTime(t, d)) d = static_cast<double>(ParseFloatText(t));
      Writer.WriteDate(d);
      break;
    }
    case vaString: case vaLString: case vaWString: case vaUTF8String: Writer.WriteWideString(Text); break;
    case vaIdent: case vaFalse: case vaTrue: Writer.WriteIdent(t); break;
    case vaNil: Writer.WriteValue(vaNil); break;
    case vaNull: Writer.WriteValue(vaNull); break;
    case vaSet: WriteSetText(Writer, t); break;
    case vaList:
      Writer.WriteListBegin();
      Writer.WriteListEnd();
      break;
    case vaCollection:
      Writer.WriteValue(vaCollection);
      Writer.WriteListBegin();
      Writer.WriteListEnd();
      Writer.WriteListEnd();
      break;
    case vaBinary: {
      // With its length, as the binary value type carries it.
      std::string bytes;
      // Blank text stands for an empty value. It needs its own test because HexTextToBinary
      // refuses empty text.
      if (!t.empty() && !HexTextToBinary(t, bytes)) throw EReadError(SInvalidBinary);
      Writer.WriteBinary(bytes);
      break;
    }
  }
}

// Takes items in two shapes: lines of text, or one child element per item. DataType names the type
// of the items; a missing or unknown name makes them strings. An empty element gives an empty
// list.
void WriteListFromElement(TWriter& Writer, IXMLNode* Element) {
  TValueType itemType;
  if (!ValueTypeFromName(AttrOf(Element, L"DataType"), itemType)) itemType = vaWString;
  Writer.WriteListBegin();
  UnicodeString text;
  if (HoldsOnlyText(Element, &text)) {
    for (const UnicodeString& line : TextLines(text)) WriteValueFromText(Writer, itemType, line);
  } else {
    for (const XMLRef<IXMLNode>& c : ChildElements(Element)) WriteValueFromText(Writer, itemType, NodeText(c.get()));
  }
  Writer.WriteListEnd();
}

void WriteValueFromElement(TWriter& Writer, TValueType Type, IXMLNode* Element) {
  if (Type == vaList)
    WriteListFromElement(Writer, Element);
  else
    WriteValueFromText(Writer, Type, NodeText(Element));
}

// ---------------------------------------------------------------------------------------
// TXMLReader

// The toolkit's reader takes each component's binary header (class and name) from FHeader;
// the header stream is only pointed at here and filled before each component is read.
TXMLReader::TXMLReader() : TReader(&FHeader, 256) {}

TXMLReader::~TXMLReader() {
  // The base class must not touch the header stream once it is gone.
  TReader::FlushBuffer();
  FStream = nullptr;
  FreeDocument();
}

void TXMLReader::FreeDocument() {
  // The node references are dropped before the document they belong to is freed.
  FCurrentElement = nullptr;
  FRootElement = nullptr;
  if (FDocument) {
    FDocument->Free();
    FDocument = nullptr;
  }
}

// Names and event methods are looked up from the root, so both fields move together.
// ReadChildComponents puts them back separately because they may have differed before.
void TXMLReader::SetRoot(TComponent* Value) {
  FRoot = Value;
  FLookupRoot = Value;
}

// False means there is no form here: the file is missing, is a directory, or has a document
// element other than xform. A file that does not parse or is cut off raises an error instead, so a
// damaged form is not mistaken for an absent one.
bool TXMLReader::LoadFromFile(const UnicodeString& FileName) {
  FreeDocument();
  DWORD attr = GetFileAttributesW(FileName.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return false;
  TXMLDocument* d = TXMLDocument::Create();
  try {
    if (!d->Load(FileName))
      throw EReadError(L"Error reading form file " + FileName + L": " + ParseErrorText(d));
    XMLRef<IXMLElement> root = d->GetDocumentElement();
    if (!root || !SameXMLName(root->GetNodeName(), L"xform")) {
      d->Free();
      return false;
    }
    if (!XMLTextIsComplete(ReadFileBytes(FileName)))
      throw EReadError(L"Error reading form file " + FileName + L": the file ends before its elements are closed");
    // The reader owns the document from here on. The first child element of xform is the form;
    // without one the result is still true and RootElement stays empty.
    FDocument = d;
    std::vector<XMLRef<IXMLNode>> kids = ChildElements(root.get());
    if (!kids.empty()) FRootElement = kids.front();
  } catch (...) {
    FRootElement = nullptr;
    // Cleared before the document is freed, so that the destructor does not free it a second time.
    FDocument = nullptr;
    d->Free();
    throw;
  }
  return true;
}

void TXMLReader::SetHeader(const std::string& Bytes) {
  // Buffered bytes of the previous header have to go first, or the toolkit would read on in them.
  // The stream is rewound after writing because reading starts at its position.
  TReader::FlushBuffer();
  FHeader.Clear();
  FHeader.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  FHeader.SetPosition(0);
}

TComponent* TXMLReader::ReadRootComponent(TComponent* Root) {
  if (!FRootElement) return nullptr;
  // The root header is the signature, the class and the name. <TMainForm Name="MainForm"> gives
  // the signature, a 9 with TMainForm, and an 8 with MainForm.
  std::string header(tpf0::kSignature, 4);
  AppendShort(header, FRootElement->GetNodeName());
  AppendShort(header, AttrOf(FRootElement.get(), L"Name"));
  // ReadData takes the properties from this element, so it must be set before the toolkit's step
  // starts.
  FCurrentElement = FRootElement;
  SetHeader(header);
  // The toolkit's root step: unique root name, loading states, the loaded list or the open
  // global-loading bracket, fixups and clean-up of a root made here on an error.
  TComponent* result = TReader::ReadRootComponent(Root);
  FCurrentElement = nullptr;
  return result;
}

// Rebuilds the binary header that ConvertObject took apart: optional flag byte, optional child
// position, class, name. The element becomes current for ReadData, and the previous one comes back
// afterwards, also on an error.
void TXMLReader::ReadComponent(IXMLNode* Element) {
  std::string header;
  uint8_t flags = 0;
  UnicodeString filer = AttrOf(Element, L"FilerFlags");
  if (SameText(filer, L"inherited")) flags |= tpf0::ffInherited;
  else if (SameText(filer, L"inline")) flags |= tpf0::ffInline;
  UnicodeString childPos = AttrOf(Element, L"ChildPos");
  int pos = 0;
  // A ChildPos that is not a number is ignored, as if the attribute were absent.
  if (!childPos.empty() && TryStrToInt(childPos, pos)) flags |= tpf0::ffChildPos;
  if (flags) {
    // The prefix byte is written only when there is a flag, since a header without it starts
    // directly with the class name.
    header += static_cast<char>(tpf0::kPrefixMark | flags);
    if (flags & tpf0::ffChildPos) {
      std::string b;
      tpf0::ByteWriter(b).Integer(pos);
      header += b;
    }
  }
  AppendShort(header, Element->GetNodeName());
  AppendShort(header, AttrOf(Element, L"Name"));
  XMLRef<IXMLNode> saved = FCurrentElement;
  FCurrentElement = Element;
  SetHeader(header);
  auto restoreState = ScopeExit([&] { FCurrentElement = saved; });
  // Class look-up, creation, parent, name, loading and reading states, ReadState, the
  // loaded list, and freeing a component made here when its reading fails.
  TReader::ReadComponent(nullptr);
}

void TXMLReader::ReadData(TComponent* Instance) {
  // The outermost call creates the list and nested components add to it. A reference may name a
  // component further down the form, so references are resolved only when the whole tree exists.
  // On an error the list is deleted unresolved.
  if (!FFixups) {
    FFixups = new std::vector<TPropFixup>;
    {
      auto restoreState = ScopeExit([&] {
        delete FFixups;
        FFixups = nullptr;
      });
      ReadDataInner(Instance);
      DoFixupReferences();
    }
  } else {
    ReadDataInner(Instance);
  }
}

void TXMLReader::ReadDataInner(TComponent* Instance) {
  // Held in a local variable because reading nested components moves FCurrentElement.
  XMLRef<IXMLNode> element = FCurrentElement;
  if (!element) return;
  TComponent* oldOwner = FOwner;
  TComponent* oldParent = FParent;
  FParent = Instance->GetChildParent();
  FOwner = Instance->GetChildOwner();
  // A component that names no owner for its children leaves them to the root.
  if (!FOwner) FOwner = FRoot;
  auto restoreState = ScopeExit([&] {
    FOwner = oldOwner;
    FParent = oldParent;
    FCurrentElement = element;
  });
  // Properties come before children, so a child is read with its parent's values already set,
  // apart from references that wait in FFixups.
  ReadProperties(Instance, element.get());
  ReadChildComponents(Instance, element.get());
}

void TXMLReader::RunDefineProperties(TPersistent* Instance) {
  // DefineProperty learns from this field which object is asking. Reading a property can start
  // another round for a nested object, so the old value is put back.
  TPersistent* saved = FDefiningObject;
  FDefiningObject = Instance;
  auto restoreState = ScopeExit([&] { FDefiningObject = saved; });
  CallDefineProperties(Instance);
}

void TXMLReader::ReadProperties(TPersistent* Instance, IXMLNode* Element) {
  XMLRef<IXMLNode> savedCurrent = FCurrentElement;
  std::set<IXMLNode*> savedTaken;
  // Each object starts with an empty set of taken nodes; the outer object's set returns when this
  // one is finished.
  savedTaken.swap(FTaken);
  FCurrentElement = Element;
  auto restore = [&] {
    FCurrentElement = savedCurrent;
    FTaken.swap(savedTaken);
  };
  auto restoreState = ScopeExit([&] { restore(); });
  for (const XMLRef<IXMLNode>& a : AttributeNodes(Element))
    if (!SameXMLName(a->GetNodeName(), L"ClassName")) ReadProperty(Instance, a.get());
  // Attributes come first, then child elements by their marks: ClassName means an object held in a
  // property, Name a child component left for later. What remains is a collection, a typed value
  // or a dotted list. Anything else stays for the object's own definitions at the end.
  for (const XMLRef<IXMLNode>& c : ChildElements(Element)) {
    if (!AttrOf(c.get(), L"ClassName").empty()) {
      ReadSubObject(Instance, c.get());
      continue;
    }
    if (!AttrOf(c.get(), L"Name").empty()) continue;  // a child component, read later
    UnicodeString name = c->GetNodeName();
    bool valueType = !AttrOf(c.get(), L"ValueType").empty();
    if (!valueType) {
      // A collection as the form export writes it: items without a ClassName marker.
      UnicodeString last;
      TPersistent* owner = FollowPath(Instance, name, last);
      PPropInfo p = owner ? GetPropInfo(owner, last) : nullptr;
      if (IsCollectionOf(owner, p)) {
        FTaken.insert(c.get());
        XMLRef<IXMLNode> saved = FCurrentElement;
        FCurrentElement = c;
        try {
          ReadCollection(static_cast<TCollection*>(GetObjectProp(owner, p)), c.get());
        } catch (...) {
          FCurrentElement = saved;
          throw;
        }
        FCurrentElement = saved;
        continue;
      }
    }
    if (HoldsOnlyText(c.get()) && (valueType || name.find(L'.') != UnicodeString::npos)) {
      // A value element; a dotted one without a type is a list as the form export writes it.
      FTaken.insert(c.get());
      // For an element such as Items.Strings the path leads to the Items object, whose own
      // definitions then take the value called Strings.
      ReadProperty(Instance, c.get());
    }
  }
  // Values the object streams itself, from child elements named after them.
  IXMLNode* savedNode = FPropNode;
  // An empty FPropNode makes TakeDefinedNode search the child elements instead of offering one
  // given node.
  FPropNode = nullptr;
  try {
    RunDefineProperties(Instance);
  } catch (...) {
    FPropNode = savedNode;
    throw;
  }
  FPropNode = savedNode;
}

void TXMLReader::ReadProperty(TPersistent* Instance, IXMLNode* Node) {
  UnicodeString path = Node->GetNodeName();
  // For a component these names already went into the header built by ReadComponent or
  // ReadRootComponent. For other objects, such as collection items, they are ordinary properties.
  auto* component = dynamic_cast<TComponent*>(Instance);
  if (component && (SameText(path, L"Name") ||
                    (Node->GetNodeType() == ntAttribute && (SameText(path, L"FilerFlags") || SameText(path, L"ChildPos")))))
    return;  // set by the component steps
  IXMLNode* savedNode = FPropNode;
  UnicodeString savedName = FPropNodeName;
  bool savedTaken = FPropNodeTaken;
  auto restore = [&] {
    FInProperty = false;
    FPropNode = savedNode;
    FPropNodeName = savedName;
    FPropNodeTaken = savedTaken;
  };
  try {
    // Marks the stage in which Error may decide to drop a failure. It is switched off before the
    // object's own definitions run, so failures there are always passed on.
    FInProperty = true;
    TPropPathEnd end = WalkPropertyPath(Instance, path);
    if (!end.Holder) {
      // An unknown part of the path is named in the message; a known part that leads to no object
      // gives the general path error.
      if (end.Unknown) throw EReadError(FilerFormat(SUnknownProperty, {end.FailedPart}));
      throw EReadError(SInvalidPropertyPath);
    }
    auto* obj = static_cast<TPersistent*>(end.Holder);  // Instance, or a persistent step
    UnicodeString name = end.Last;
    if (PPropInfo p = GetPropInfo(obj, name)) {
      ReadNodeValue(obj, p, Node);
    } else {
      // Not published: the object's own definitions may take it from this node.
      FInProperty = false;
      // Offers this one node to the object's definitions under the last part of the path. A node
      // that no definition asks for is passed over without an error.
      FPropNode = Node;
      FPropNodeName = name;
      FPropNodeTaken = false;
      RunDefineProperties(obj);
    }
    restore();
  } catch (const EXMLPropertyError&) {
    restore();
    throw;
  } catch (const Exception& e) {
    // Must be copied before restore, which resets the field.
    bool inProperty = FInProperty;
    restore();
    UnicodeString objName = component ? component->Name() : UnicodeString();
    if (objName.empty()) objName = Instance->ClassName();
    // When Error returns true, this property is given up and reading goes on with the next one.
    if (inProperty && Error(e.Message())) return;
    throw EXMLPropertyError(FilerFormat(SPropertyException, {objName, L".", path, e.Message()}));
  }
}

void TXMLReader::ReadNodeValue(TPersistent* Instance, PPropInfo PropInfo, IXMLNode* Node) {
  TTypeKind kind = PropInfo->Kind();
  PTypeInfo type = PropInfo->PropType;
  bool collectionValue = false;
  if (kind == tkClass && Node->GetNodeType() == ntElement) {
    TValueType vt;
    collectionValue = ValueTypeFromName(AttrOf(Node, L"ValueType"), vt) && vt == vaCollection;
  }
  // A property that cannot be assigned is accepted in two cases: a subcomponent, where the node is
  // skipped, and a collection, which is filled in place.
  if (!PropInfo->Writable) {
    TObject* cur = kind == tkClass ? GetObjectProp(Instance, PropInfo) : nullptr;
    auto* sub = dynamic_cast<TComponent*>(cur);
    if (sub && sub->ComponentStyle().Contains(csSubComponent)) return;  // filled through its own path
    if (!(collectionValue && dynamic_cast<TCollection*>(cur))) throw EReadError(SReadOnlyProperty);
  }
  UnicodeString text = NodeText(Node);
  switch (kind) {
    case tkInteger:
    case tkInt64:
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      switch (SetPropFromText(Instance, PropInfo, text, TPropTextRules::Form)) {
        case TPropTextResult::NotANumber:
          throw EConvertError(SInvalidInteger, {kind == tkInt64 ? Trim(text) : text});
        case TPropTextResult::OutOfRange: throw EReadError(SInvalidPropertyValue);
        default: break;
      }
      break;
    case tkChar: case tkWChar:
      // Only the first character counts; empty text sets the zero character.
      if (!TrySetCharProp(Instance, PropInfo, text.empty() ? L'\0' : text[0]))
        throw EReadError(SInvalidPropertyValue);
      break;
    case tkEnumeration:
      if (!TrySetEnumProp(Instance, PropInfo, Trim(text))) throw EReadError(SInvalidPropertyValue);
      break;
    case tkFloat: SetFloatProp(Instance, PropInfo, ParseFloatText(text)); break;
    case tkSet: {
      // The bits are built from nothing, so the text replaces the whole set. Elements with the
      // ordinals 0 and 2 give 1 + 4 = 5. Names whose ordinal falls outside 0 to 31 are left out.
      uint32_t bits = 0;
      for (const UnicodeString& n : SetNames(text)) {
        int v = GetEnumValue(type->CompType, n);
        if (v >= 0 && v <= 31) bits |= uint32_t(1) << v;
      }
      SetOrdProp(Instance, PropInfo, bits);
      break;
    }
    case tkClass:
      if (collectionValue) {
        auto* coll = dynamic_cast<TCollection*>(GetObjectProp(Instance, PropInfo));
        if (!coll) throw EReadError(SInvalidPropertyValue);
        XMLRef<IXMLNode> saved = FCurrentElement;
        FCurrentElement = Node;
        {
          auto restoreState = ScopeExit([&] { FCurrentElement = saved; });
          ReadCollection(coll, Node);
        }
      } else {
        // The text names another object that may not have been read yet, so only a note is kept
        // for DoFixupReferences.
        AddFixup(Instance, PropInfo, Trim(text));
      }
      break;
    case tkMethod: {
      UnicodeString name = Trim(text);
      // Empty text and nil both clear the event.
      if (name.empty() || SameText(name, L"nil")) {
        SetMethodProp(Instance, PropInfo, TMethod{});
      } else {
        // The method is searched in FRoot, which is the inline component itself while its children
        // are being read.
        if (!TrySetMethodProp(Instance, PropInfo, FindMethod(FRoot, name))) throw EReadError(SInvalidPropertyValue);
      }
      break;
    }
    case tkInterface: AddFixup(Instance, PropInfo, Trim(text)); break;
    default:
      break;
  }
}

// ClassName serves only as a mark here: its value is not compared, and no object is created. The
// object must already exist in the property and is filled in place.
void TXMLReader::ReadSubObject(TPersistent* Instance, IXMLNode* Element) {
  UnicodeString name = Element->GetNodeName();
  PPropInfo p = GetPropInfo(Instance, name);
  if (!p) throw EReadError(FilerFormat(SUnknownProperty, {name}));
  auto* sub = dynamic_cast<TPersistent*>(p->Kind() == tkClass ? GetObjectProp(Instance, p) : nullptr);
  if (!sub) throw EReadError(SInvalidPropertyPath);
  XMLRef<IXMLNode> saved = FCurrentElement;
  FCurrentElement = Element;
  auto restoreState = ScopeExit([&] { FCurrentElement = saved; });
  if (auto* coll = dynamic_cast<TCollection*>(sub))
    ReadCollection(coll, Element);
  else
    ReadProperties(sub, Element);
}

void TXMLReader::ReadCollection(TCollection* Collection, IXMLNode* Element) {
  // Held until the last item is read, and released on errors too, so the collection sees one
  // change instead of one per item.
  Collection->BeginUpdate();
  auto restoreState = ScopeExit([&] { Collection->EndUpdate(); });
  // The items replace those already there. This matters when a descendant's file fills a
  // collection that an ancestor's file has filled before.
  Collection->Clear();
  for (const XMLRef<IXMLNode>& c : ChildElements(Element)) {
    TCollectionItem* item = Collection->Add();
    ReadProperties(item, c.get());
  }
}

void TXMLReader::ReadChildComponents(TComponent* Instance, IXMLNode* Element) {
  TComponent* oldRoot = FRoot;
  TComponent* oldLookup = FLookupRoot;
  // An inline component is the root for its own children, so their names and events are looked up
  // inside it and not in the surrounding form.
  if (Instance->ComponentState().Contains(csInline)) SetRoot(Instance);
  auto restoreState = ScopeExit([&] {
    FRoot = oldRoot;
    FLookupRoot = oldLookup;
  });
  for (const XMLRef<IXMLNode>& c : ChildElements(Element))
    if (!AttrOf(c.get(), L"Name").empty() && AttrOf(c.get(), L"ClassName").empty()) ReadComponent(c.get());
}

XMLRef<IXMLNode> TXMLReader::TakeDefinedNode(const UnicodeString& Name) {
  // Works in two ways. With a node on offer, it is given out once and only under its own name.
  // Otherwise the first free child element of that name is taken and remembered in FTaken, so that
  // no value is read twice.
  if (FPropNode) {
    if (FPropNodeTaken || !SameText(Name, FPropNodeName)) return nullptr;
    FPropNodeTaken = true;
    return FPropNode;
  }
  if (!FCurrentElement) return nullptr;
  for (const XMLRef<IXMLNode>& c : ChildElements(FCurrentElement.get())) {
    if (!SameXMLName(c->GetNodeName(), Name) || FTaken.count(c.get())) continue;
    // Elements with these marks are child components or objects held in properties, never plain
    // values.
    if (!AttrOf(c.get(), L"Name").empty() || !AttrOf(c.get(), L"ClassName").empty()) continue;
    FTaken.insert(c.get());
    return c;
  }
  return nullptr;
}

void TXMLReader::DefineProperty(const UnicodeString& Name, const TReaderProc& ReadData, const TWriterProc&,
                                bool) {
  if (!ReadData) return;
  const XMLRef<IXMLNode> held = TakeDefinedNode(Name);
  IXMLNode* source = held.get();
  if (!source) return;
  if (auto* strings = dynamic_cast<TStrings*>(FDefiningObject)) {
    // A string list takes the whole text, one line per string.
    strings->SetText(NodeText(source));
    return;
  }
  // The object's read procedure expects the binary form, so the text is first written as a typed
  // value into memory and then read from there by an ordinary reader.
  TMemoryStream ms;
  {
    TWriter w(&ms);
    if (source->GetNodeType() == ntAttribute) {
      WriteGuessedValue(w, source->GetNodeValue());
    } else {
      UnicodeString vtName = AttrOf(source, L"ValueType");
      TValueType vt;
      if (vtName.empty()) {
        WriteListFromElement(w, source);  // lines, as the form export writes lists
      } else if (ValueTypeFromName(vtName, vt)) {
        WriteValueFromElement(w, vt, source);
      } else {
        return;  // not a value
      }
    }
    // The writer's buffer has to reach the stream before the stream is rewound and read.
    w.FlushBuffer();
  }
  ms.SetPosition(0);
  TReader reader(&ms);
  // The temporary reader gets the same root, owner and parent, so names inside the value are
  // looked up in the form being read.
  reader.SetRoot(FRoot);
  reader.SetLookupRoot(FLookupRoot);
  reader.SetOwner(FOwner);
  reader.SetParent(FParent);
  try {
    ReadData(reader);
  } catch (...) {
    // A value the object cannot take is left out, as it is in the form files of the platform.
  }
}

void TXMLReader::DefineBinaryProperty(const UnicodeString& Name, const TStreamProc& ReadData, const TStreamProc&,
                                      bool) {
  if (!ReadData) return;
  const XMLRef<IXMLNode> source = TakeDefinedNode(Name);
  if (!source) return;
  const UnicodeString text = NodeText(source.get());
  // Blank text leaves this empty, and ReadData is still called, with an empty stream. Unlike in
  // DefineProperty, errors raised by ReadData are passed on.
  std::string bytes;
  // Damaged hexadecimal text is an error, never a shortened value.
  if (!Trim(text).empty() && !HexTextToBinary(text, bytes)) throw EReadError(SInvalidBinary);
  TMemoryStream ms;
  if (!bytes.empty()) ms.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  ms.SetPosition(0);
  ReadData(ms);
}

// ---------------------------------------------------------------------------------------
// Form files.

bool ReadXmlFormFile(const UnicodeString& FileName, TComponent*& Component) {
  // Component goes in as the object to fill and comes out as the one that was read. When the
  // result is false it has not been changed.
  TXMLReader reader;
  if (!reader.LoadFromFile(FileName)) return false;
  if (!reader.RootElement()) return false;
  Component = reader.ReadRootComponent(Component);
  return true;
}

namespace {
bool ReadClassChain(TComponent* Form, TClass c, TClass StopClass, const UnicodeString& folder,
                    UnicodeString& FileName) {
  // The walk ends at StopClass or TComponent, and neither of them has its file read.
  if (!c || c == TComponent::StaticClass() || c == StopClass) return false;
  // The parent class goes first so that a descendant's file can override its values. For
  // TChildForm derived from TBaseForm, TBaseForm.xfm is read before TChildForm.xfm, and FileName
  // ends up as the last file that was found.
  bool result = ReadClassChain(Form, c->Parent, StopClass, folder, FileName);
  UnicodeString file = folder + c->Name + L".xfm";
  TComponent* target = Form;
  if (ReadXmlFormFile(file, target)) {
    FileName = file;
    result = true;
  }
  return result;
}
}  // namespace

bool LoadXmlForm(TComponent* Form, TClass StopClass, const UnicodeString& Folder, UnicodeString& FileName) {
  TNameSpaceWriteLock lock;
  // An empty Folder stands for the application's folder.
  UnicodeString folder = Folder.empty() ? WideAppFilePath(UnicodeString()) : WideIncludeTrailingBackslash(Folder);
  TComponentState st = Form->ComponentState();
  // A form that is already loading, or is inline, belongs to a loading bracket opened elsewhere,
  // so none is opened here.
  bool bracket = !st.Contains(csLoading) && !st.Contains(csInline);
  if (bracket) BeginGlobalLoading();
  bool result = false;
  {
    auto restoreState = ScopeExit([&] {
      // Closes the bracket on errors too. The notification below is sent only when the chain was
      // read without an error, while the bracket is still open.
      if (bracket) EndGlobalLoading();
    });
    result = ReadClassChain(Form, Form->ClassType(), StopClass, folder, FileName);
    if (bracket) NotifyGlobalLoading();
  }
  return result;
}

bool LoadFormFromXmlOrResource(TComponent* Form, TClass StopClass, TClass ResourceStop, UnicodeString& FileName) {
  TNameSpaceWriteLock lock;
  FileName.clear();
  // The application's folder comes before its xforms folder, and the resource is last. A damaged
  // file raises its error here and does not lead on to the next source.
  if (LoadXmlForm(Form, StopClass, UnicodeString(), FileName)) return true;
  if (LoadXmlForm(Form, StopClass, WideAppFilePath(L"xforms"), FileName)) return true;
  // An empty name tells the caller that no XML file was used.
  FileName.clear();
  return InitInheritedComponent(Form, ResourceStop);
}

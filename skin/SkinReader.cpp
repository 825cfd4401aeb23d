// Reading skin files: XML documents into items, parts and states.
//
// Element and attribute names match without regard to case; only element children are read
// (a MapList reads every child node); unknown elements and attributes are ignored. Numbers,
// Booleans and words that do not read take their defaults; a colour that is no colour
// raises EConvertError and fails the whole file (the engine drops it).
#include "QzSkinEngine.h"
#include "QzXMLDOM.h"

namespace SkinText {

// Turns a parsed skin document into the engine's objects: attribute text goes through the small
// readers in SkinText, then each object's LoadFromElement fills its own fields and passes child
// elements on to the objects it owns. Control runs from LoadFromFile through LoadFromDocument to
// items, then parts, then states. Document order matters, since part numbers count on from the
// part before and a state is placed after the state before it. A new item, part, state or slice is
// held by an owning pointer until it has loaded, so a colour error raised midway also releases the
// unfinished object.
UnicodeString Attr(IXMLNode* Element, const wchar_t* Name) {
  return Element ? Element->GetAttribute(Name) : UnicodeString();
}

// Decimal, or hexadecimal after a dollar sign; nothing else.
static bool ParseInt(const UnicodeString& s, int& out) {
  // Attr gives an empty string for a null element, and this test turns that into "no number", so
  // the callers fall back to their defaults.
  if (s.empty()) return false;
  size_t i = 0;
  if (s[0] == L'$') {
    // One to eight digits may follow the dollar sign, so the value fits 32 bits and the
    // multiplication below cannot wrap.
    if (s.size() < 2 || s.size() > 9) return false;
    uint32_t v = 0;
    for (i = 1; i < s.size(); ++i) {
      const wchar_t c = s[i];
      int d = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10
            : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    // The bits are kept as they are: $FFFFFFFF comes out as -1.
    out = static_cast<int>(v);
    return true;
  }
  bool neg = false;
  if (s[0] == L'-' || s[0] == L'+') {
    neg = s[0] == L'-';
    i = 1;
  }
  // A sign with no digits after it is no number.
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < L'0' || s[i] > L'9') return false;
    v = v * 10 + (s[i] - L'0');
    // Testing after each digit keeps v far inside 64 bits however long the text is. 2147483648
    // itself must pass here because it is valid after a minus sign; the range check below rejects
    // it without one.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<int>(v);
  return true;
}

// The whole text must be a number: "12px" or " 5" gives Default, while "0" reads as a real 0.
int ReadInt(IXMLNode* Element, const wchar_t* Name, int Default) {
  int v = 0;
  return ParseInt(Attr(Element, Name), v) ? v : Default;
}

// The two words are tried first, then any number that ParseInt accepts: "-1" and "$10" are true,
// "0" is false. On failure out is left alone.
static bool ParseBool(const UnicodeString& s, bool& out) {
  if (SameText(s, L"True")) {
    out = true;
    return true;
  }
  if (SameText(s, L"False")) {
    out = false;
    return true;
  }
  int v = 0;
  if (!ParseInt(s, v)) return false;
  out = v != 0;
  return true;
}

bool ReadBool(IXMLNode* Element, const wchar_t* Name, bool Default) {
  bool v = false;
  return ParseBool(Attr(Element, Name), v) ? v : Default;
}

static TColor TextToColor(const UnicodeString& s) {
  // A colour name of the toolkit, "$hex" or a decimal number; anything else raises.
  return StringToColor(s);
}

// Only empty text selects Default. The exception for bad text is not caught here, so it passes up
// through the objects being loaded.
TColor ReadColor(IXMLNode* Element, const wchar_t* Name, TColor Default) {
  const UnicodeString s = Attr(Element, Name);
  return s.empty() ? Default : TextToColor(s);
}

bool IsElement(IXMLNode* Node, const wchar_t* Name) {
  return Node && Node->GetNodeType() == ntElement && SameXMLName(Node->GetNodeName(), Name);
}

}  // namespace SkinText

using namespace SkinText;

namespace {

// The element children of a node, in document order.
std::vector<XMLRef<IXMLNode>> ElementChildren(IXMLNode* Node) {
  // A null node or a missing list gives an empty vector, so callers can loop without testing
  // first.
  std::vector<XMLRef<IXMLNode>> out;
  if (!Node) return out;
  XMLRef<IXMLNodeList> list = Node->GetChildNodes();
  if (!list) return out;
  const int n = list->GetCount();
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    XMLRef<IXMLNode> c = list->GetItem(i);
    if (c && c->GetNodeType() == ntElement) out.push_back(c);
  }
  return out;
}

int AttributeCount(IXMLNode* Node) {
  XMLRef<IXMLNamedNodeMap> attrs = Node ? Node->GetAttributes() : nullptr;
  return attrs ? attrs->GetCount() : 0;
}

bool SameWord(const UnicodeString& a, const wchar_t* b) { return SameText(a, b); }

// Scaling happens while reading, so the stored fields already hold scaled values when Scale is
// true.
int ScaledIf(bool scale, int v) { return scale ? ScaleSkinValue(v) : v; }

// The Boolean words are accepted because a part without FillMode passes its Stretch attribute
// here: Stretch="True" gives 2 just as "stretch" does. Empty or unknown text gives 0.
uint8_t FillModeWord(const UnicodeString& w) {
  if (SameWord(w, L"none") || SameWord(w, L"False")) return 1;
  if (SameWord(w, L"stretch") || SameWord(w, L"True")) return 2;
  if (SameWord(w, L"center")) return 3;
  if (SameWord(w, L"tile")) return 4;
  if (SameWord(w, L"HCenterTile")) return 5;
  if (SameWord(w, L"VCenterTile")) return 6;
  return 0;
}

struct TCharsetName {
  const wchar_t* Name;
  int Value;
};
const TCharsetName KCharsets[] = {
    {L"ANSI_CHARSET", 0},       {L"DEFAULT_CHARSET", 1},     {L"SYMBOL_CHARSET", 2},
    {L"MAC_CHARSET", 77},       {L"SHIFTJIS_CHARSET", 128},  {L"HANGEUL_CHARSET", 129},
    {L"JOHAB_CHARSET", 130},    {L"GB2312_CHARSET", 134},    {L"CHINESEBIG5_CHARSET", 136},
    {L"GREEK_CHARSET", 161},    {L"TURKISH_CHARSET", 162},   {L"VIETNAMESE_CHARSET", 163},
    {L"HEBREW_CHARSET", 177},   {L"ARABIC_CHARSET", 178},    {L"BALTIC_CHARSET", 186},
    {L"RUSSIAN_CHARSET", 204},  {L"THAI_CHARSET", 222},      {L"EASTEUROPE_CHARSET", 238},
    {L"OEM_CHARSET", 255},
};

// A charset can be given by its full name or as a number, so "129" and "HANGEUL_CHARSET" are the
// same. Text that is neither gives 0.
int CharsetValue(const UnicodeString& s) {
  for (const TCharsetName& c : KCharsets)
    if (SameText(s, c.Name)) return c.Value;
  int v = 0;
  return ParseInt(s, v) ? v : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Leaf elements.

void TBorderMargins::LoadFromElement(IXMLNode* E) {
  // Scale is read first because it decides how the four sides are stored. A side that is missing
  // becomes 0 rather than keeping its old value.
  Scale = ReadBool(E, L"Scale", DefaultScale);
  Left = ScaledIf(Scale, ReadInt(E, L"Left", 0));
  Top = ScaledIf(Scale, ReadInt(E, L"Top", 0));
  Right = ScaledIf(Scale, ReadInt(E, L"Right", 0));
  Bottom = ScaledIf(Scale, ReadInt(E, L"Bottom", 0));
}

void TSkinItemPos::LoadFromElement(IXMLNode* E) {
  const UnicodeString rel = Attr(E, L"RelPos");
  if (rel.empty()) {
    RelPos = 9;
  } else {
    // The number must fit a byte: 300 gives 255 instead of wrapping round to 44.
    int v = 0;
    // A value that is no number is treated as absolute, as 9 is.
    RelPos = (ParseInt(rel, v) && v >= 0 && v <= 255) ? static_cast<uint8_t>(v) : 255;
  }
  Scale = ReadBool(E, L"Scale", true);
  X = ScaledIf(Scale, ReadInt(E, L"X", 0));
  Y = ScaledIf(Scale, ReadInt(E, L"Y", 0));
  X2 = ScaledIf(Scale, ReadInt(E, L"X2", 0));
  Y2 = ScaledIf(Scale, ReadInt(E, L"Y2", 0));
  Width = ScaledIf(Scale, ReadInt(E, L"Width", 0));
  Height = ScaledIf(Scale, ReadInt(E, L"Height", 0));
}

// Name, size, colour and charset change only when the element gives them, so a font copied from
// elsewhere keeps the rest. The style is always replaced, and no Style attribute means a plain
// font.
void TSkinFont::LoadFromElement(IXMLNode* E) {
  const UnicodeString name = Attr(E, L"Name");
  if (!name.empty()) Name = name;
  const int size = ReadInt(E, L"Size", 0);
  if (size != 0) Size = size;
  Color = ReadColor(E, L"Color", Color);
  const int charset = CharsetValue(Attr(E, L"Charset"));
  if (charset != 0) Charset = static_cast<uint8_t>(charset);
  // The words are searched for anywhere in the text, so "Bold,Italic" sets both. Lower case is
  // needed because find compares exactly.
  const UnicodeString style = LowerCase(Attr(E, L"Style"));
  TFontStyles s;
  if (style.find(L"bold") != UnicodeString::npos) s << fsBold;
  if (style.find(L"italic") != UnicodeString::npos) s << fsItalic;
  if (style.find(L"underline") != UnicodeString::npos) s << fsUnderline;
  if (style.find(L"strikeout") != UnicodeString::npos) s << fsStrikeOut;
  SetStyle(s);
  // TSkinItemState tests this flag to decide whether to take the part's font instead.
  Loaded = true;
}

void TSkinPen::LoadFromElement(IXMLNode* E) {
  Color = ReadColor(E, L"Color", clNone);
  // The index is cast to TPenStyle, so the words must stand in the order of that enumeration and
  // the loop's 9 must match their number. "dot" is index 2.
  static const wchar_t* const kStyles[] = {L"solid", L"dash", L"dot", L"dashdot", L"dashdotdot",
                                           L"clear", L"insideframe", L"userstyle", L"alternate"};
  const UnicodeString w = Attr(E, L"Style");
  Style = psSolid;
  for (int i = 0; i < 9; ++i)
    if (SameWord(w, kStyles[i])) Style = static_cast<TPenStyle>(i);
  Width = ReadInt(E, L"Width", 1);
}

void TSkinBrush::LoadFromElement(IXMLNode* E) {
  Color = ReadColor(E, L"Color", clNone);
  // As with the pen, the order must follow TBrushStyle and the loop's 8 must match the number of
  // words.
  static const wchar_t* const kStyles[] = {L"solid", L"clear", L"horizontal", L"vertical",
                                           L"fdiagonal", L"bdiagonal", L"cross", L"diagcross"};
  const UnicodeString w = Attr(E, L"Style");
  if (w.empty()) return;  // keeps solid
  // Set before the search so that an unknown word ends as solid, whatever the style was before.
  Style = bsSolid;
  for (int i = 0; i < 8; ++i)
    if (SameWord(w, kStyles[i])) Style = static_cast<TBrushStyle>(i);
}

void TSkinFrames::LoadFromElement(IXMLNode* E) {
  Left = ReadBool(E, L"left", false);
  Top = ReadBool(E, L"top", false);
  Right = ReadBool(E, L"right", false);
  Bottom = ReadBool(E, L"bottom", false);
}

void TSkinShadow::LoadFromElement(IXMLNode* E) {
  const UnicodeString w = Attr(E, L"style");
  // A missing style counts as "offset"; a word that is neither of the two gives 0.
  Style = (w.empty() || SameWord(w, L"offset")) ? 1 : SameWord(w, L"double") ? 2 : 0;
  X = ReadInt(E, L"X", 0);
  Y = ReadInt(E, L"Y", 0);
  X2 = ReadInt(E, L"X2", 0);
  Y2 = ReadInt(E, L"Y2", 0);
  Color = ReadColor(E, L"Color", clNone);
  Color2 = ReadColor(E, L"Color2", clNone);
}

void TSkinControlShape::LoadFromElement(IXMLNode* E) {
  const UnicodeString w = Attr(E, L"type");
  ShapeType = SameWord(w, L"Rect") ? fstRect : SameWord(w, L"RoundRect") ? fstRoundRect
            : SameWord(w, L"Ellipse") ? fstEllipse : SameWord(w, L"Auto") ? fstAuto : fstNormal;
  // The other shapes leave Width and Height as they were.
  if (ShapeType == fstRoundRect) {
    Width = ReadInt(E, L"width", 0);
    Height = ReadInt(E, L"height", 0);
  }
}

void TSkinAnimation::LoadFromElement(IXMLNode* E) {
  FrameCount = ReadInt(E, L"FrameCount", 1);
  FrameDelay = ReadInt(E, L"FrameDelay", 10);
  const UnicodeString w = Attr(E, L"Arrange");
  // False for a missing attribute or "Horizontal", true for every other word.
  Arrange = !(w.empty() || SameWord(w, L"Horizontal"));
}

void TSkinImageRef::LoadFromElement(IXMLNode* E) {
  Name = Attr(E, L"Name");
  Type = Attr(E, L"Type");
}

void TSkinMapList::LoadFromElement(IXMLNode* E) {
  // Loading again replaces the old entries instead of adding to them.
  Items.clear();
  XMLRef<IXMLNodeList> list = E ? E->GetChildNodes() : nullptr;
  const int n = list ? list->GetCount() : 0;
  for (int i = 0; i < n; ++i) {
    XMLRef<IXMLNode> c = list->GetItem(i);
    // A child that is no element still adds an entry with its initial values, so an index in Items
    // is a child node's position, not an element's.
    TSkinMapItem m;
    if (c && c->GetNodeType() == ntElement) {
      m.Id = ReadInt(c.get(), L"Id", 0);
      m.LangId = ReadInt(c.get(), L"LangId", 0);
      m.Mapto = ReadInt(c.get(), L"Mapto", 0);
    }
    Items.push_back(m);
  }
}

void TSkinItemSlice::LoadFromElement(IXMLNode* E) {
  Id = Attr(E, L"Id");
  const int l = ReadInt(E, L"Left", 0), t = ReadInt(E, L"Top", 0);
  SliceRect = {l, t, l + ReadInt(E, L"Width", 0), t + ReadInt(E, L"Height", 0)};
  TransparentColor = ReadColor(E, L"TransparentColor", TransparentColor);
  // The text form is used only when the separate attributes give no area. "5,6,20,10" becomes left
  // 5, top 6, right 25, bottom 16; left and top must come first because the far edges are added to
  // them. If reading stops early, the remaining edges keep their earlier values.
  if (IsRectEmpty(&SliceRect)) {
    // "left,top,width,height"; reading stops at the first piece that is no number (or -1).
    const UnicodeString text = Attr(E, L"rect");
    size_t pos = 0;
    for (int k = 0; k < 4 && !text.empty(); ++k) {
      const size_t comma = text.find(L',', pos);
      const UnicodeString piece = text.substr(pos, comma == UnicodeString::npos ? UnicodeString::npos : comma - pos);
      int v = 0;
      if (!ParseInt(piece, v) || v == -1) break;
      if (k == 0) SliceRect.left = v;
      else if (k == 1) SliceRect.top = v;
      else if (k == 2) SliceRect.right = SliceRect.left + v;
      else SliceRect.bottom = SliceRect.top + v;
      if (comma == UnicodeString::npos) break;
      pos = comma + 1;
    }
  }
  for (auto& c : ElementChildren(E))
    if (IsElement(c.get(), L"Margins")) Margins->LoadFromElement(c.get());
}

// ---------------------------------------------------------------------------------------
// States, parts, items.

void TSkinItemPart::LoadTransparency(IXMLNode* E) {
  // Each state calls this on its part while loading, and the part calls it for itself at the end.
  // All write the same two fields, so a later state overrides an earlier one and the part's own
  // attributes override them all. A colour alone switches the mode to 1.
  if (!Attr(E, L"TransparentColor").empty()) {
    TransparentColor = ReadColor(E, L"TransparentColor", TransparentColor);
    TransparentMode = 1;
  }
  const UnicodeString mode = Attr(E, L"TransparentMode");
  // Read after the colour so that an explicit mode wins; a word other than Mask or Alpha gives 0.
  if (!mode.empty()) TransparentMode = SameWord(mode, L"Mask") ? 1 : SameWord(mode, L"Alpha") ? 2 : 0;
}

void TSkinItemState::LoadFromElement(IXMLNode* E, TSkinItemState* Previous) {
  if (Part) Part->LoadTransparency(E);
  const UnicodeString kind = Attr(E, L"type");
  Kind = (SameWord(kind, L"box") || SameWord(kind, L"rectangle")) ? 1 : SameWord(kind, L"roundrect") ? 2
       : SameWord(kind, L"ellipse") ? 3 : SameWord(kind, L"horizontalline") ? 4
       : SameWord(kind, L"verticalline") ? 5 : 0;
  int v = 0;
  // ParseInt is called directly because a written 0 must be told apart from a missing value. A
  // state without Left or Top starts at the previous state's right or bottom edge: after one
  // ending at 20,10, a state with only Width 20 and Height 10 covers 20,10 to 40,20.
  if (ParseInt(Attr(E, L"Left"), v)) Left = v;
  else if (Previous) Left = Previous->Right;
  else Left = 0;
  if (ParseInt(Attr(E, L"Top"), v)) Top = v;
  else if (Previous) Top = Previous->Bottom;
  else Top = 0;
  Right = ReadInt(E, L"Right", 0);
  // A Right of 0 counts as not given, and Width then sets the edge; otherwise Width is ignored.
  // Bottom and Height work the same way.
  if (Right == 0) Right = Left + ReadInt(E, L"Width", 0);
  Bottom = ReadInt(E, L"Bottom", 0);
  if (Bottom == 0) Bottom = Top + ReadInt(E, L"Height", 0);

  // Counts the Margins elements, since their order tells them apart: the first fills Margins, the
  // second DestMargins, and later ones are ignored.
  int margins = 0;
  for (auto& c : ElementChildren(E)) {
    IXMLNode* n = c.get();
    if (IsElement(n, L"Color")) {
      const UnicodeString text = TrimXMLWhiteSpace(n->GetText());
      Color = text.empty() ? clNone : TextToColor(text);
    } else if (IsElement(n, L"Margins")) {
      if (margins == 0) Margins->LoadFromElement(n);
      else if (margins == 1) DestMargins->LoadFromElement(n);
      ++margins;
    } else if (IsElement(n, L"Spaces")) {
      Spaces->LoadFromElement(n);
    } else if (IsElement(n, L"Alignment")) {
      int a = 0;
      Alignment = ParseInt(TrimXMLWhiteSpace(n->GetText()), a) ? static_cast<uint8_t>(a) : 0;
    } else if (IsElement(n, L"Font")) {
      Font->LoadFromElement(n);
    } else if (IsElement(n, L"Pen")) {
      Pen->LoadFromElement(n);
    } else if (IsElement(n, L"Brush")) {
      Brush->LoadFromElement(n);
    } else if (IsElement(n, L"Shadow")) {
      Shadow->LoadFromElement(n);
    } else if (IsElement(n, L"Frame")) {
      Frames->LoadFromElement(n);
    } else if (IsElement(n, L"Animation")) {
      Animation->LoadFromElement(n);
    }
  }
  // A single Margins element serves for both sets.
  if (margins == 1) DestMargins->Assign(Margins.get());
  // Done after the loop because a Font element may stand anywhere among the children.
  if (!Font->Loaded && Part) Font->Assign(Part->Font.get());
}

void TSkinItemPart::LoadFromElement(IXMLNode* E) {
  XMLRef<IXMLNodeList> children = E->GetChildNodes();
  // True only for a bare element without attributes; any child node counts here, not just
  // elements.
  Blank = (!children || children->GetCount() == 0) && AttributeCount(E) == 0;
  // The default is the running number that TSkinItem stored in Id before this call.
  Id = ReadInt(E, L"id", Id);
  Name = Attr(E, L"Name");
  Visible = ReadBool(E, L"Visible", true);
  Enabled = ReadBool(E, L"Enabled", true);
  LangID = ReadInt(E, L"LangID", 0);
  KeepingSize = SameWord(Attr(E, L"KeepingSize"), L"Window") ? kstWindow : kstClient;
  const UnicodeString fill = Attr(E, L"FillMode");
  FillMode = FillModeWord(fill.empty() ? Attr(E, L"Stretch") : fill);
  Position->LoadFromElement(E);

  const auto elements = ElementChildren(E);
  // The font is read in a pass of its own, before any state, because states without a font copy it
  // even when the Font element comes after them. Only the first one counts.
  for (auto& c : elements)
    if (IsElement(c.get(), L"Font")) {
      Font->LoadFromElement(c.get());
      break;
    }
  Graphic->Folder = (Item && Item->File) ? Item->File->Folder : UnicodeString();

  TSkinItemState* previous = nullptr;
  for (auto& c : elements) {
    IXMLNode* n = c.get();
    if (IsElement(n, L"State")) {
      TOwned<TSkinItemState> s(Create<TSkinItemState>(Item, this));
      // Margins and font start from the previous state's; pen, brush, shadow and the others do not
      // carry over.
      if (previous) {
        s->Left = previous->Left;
        s->Top = previous->Top;
        s->Right = previous->Right;
        s->Bottom = previous->Bottom;
        s->Margins->Assign(previous->Margins.get());
        s->Font->Assign(previous->Font.get());
      }
      s->LoadFromElement(n, previous);
      States.push_back(std::move(s));
      Blank = false;
      // Taken from the list because s is empty after the move. The pointer stays good as the list
      // grows, since the list holds owners and not the states themselves.
      previous = States.back().get();
    } else if (IsElement(n, L"Position")) {
      // The part's own attributes were already read into Position. This element replaces them all,
      // because values it lacks go back to their defaults.
      Position->LoadFromElement(n);
    } else if (IsElement(n, L"Margins")) {
      Margins->LoadFromElement(n);
    } else if (IsElement(n, L"Padding")) {
      Padding->LoadFromElement(n);
    } else if (IsElement(n, L"Graphic")) {
      Graphic->LoadFromElement(n);
    } else if (IsElement(n, L"Shape")) {
      Shape->LoadFromElement(n);
    }
  }
  // Last, so that the part's attributes win over what its states have set.
  LoadTransparency(E);
}

void TSkinItem::LoadFromElement(IXMLNode* E) {
  BaseItemName = Attr(E, L"InheritFrom");
  PartIdStart = ReadInt(E, L"PartIdStart", 0);
  // Numbers count up from PartIdStart, and an explicit id moves the count: with a start of 0,
  // parts with no id, id 5 and no id become 0, 5 and 6.
  int running = PartIdStart;
  Graphic->Folder = File ? File->Folder : UnicodeString();
  for (auto& c : ElementChildren(E)) {
    IXMLNode* n = c.get();
    if (IsElement(n, L"Part")) {
      TOwned<TSkinItemPart> p(Create<TSkinItemPart>(this));
      p->Id = running;
      p->LoadFromElement(n);
      running = p->Id + 1;
      Parts.push_back(std::move(p));
    } else if (IsElement(n, L"Slice")) {
      TOwned<TSkinItemSlice> s(Create<TSkinItemSlice>(this));
      s->LoadFromElement(n);
      Slices->Items.push_back(std::move(s));
    } else if (IsElement(n, L"Graphic")) {
      Graphic->LoadFromElement(n);
    } else if (IsElement(n, L"MapList")) {
      // A fresh list each time, so the last MapList of an item is the one that counts.
      MapList.reset(Create<TSkinMapList>());
      MapList->LoadFromElement(n);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Files.

bool TSkinFile::LoadFromDocument(const UnicodeString& Name, IXMLNode* Root) {
  Graphic->Folder = Folder;
  bool result = false;
  for (auto& c : ElementChildren(Root)) {
    IXMLNode* n = c.get();
    if (IsElement(n, L"Item")) {
      // Set before the duplicate test: the result says that the document has an Item element, not
      // that one was added.
      result = true;
      UnicodeString itemName = Attr(n, L"name");
      // An item without a name goes by the name passed in, which is the file name when
      // LoadFromFile calls.
      if (itemName.empty()) itemName = Name;
      // The first of two equal names wins, within a file as across files.
      if (Engine && Engine->LookupSkinItem(itemName)) continue;
      TOwned<TSkinItem> item(Create<TSkinItem>(Engine, itemName, this));
      item->LoadFromElement(n);
      // Ownership is handed over only after the item has loaded completely.
      AddItem(item.release());
    } else if (IsElement(n, L"Graphic")) {
      Graphic->LoadFromElement(n);
    }
  }
  return result;
}

bool TSkinFile::LoadFromFile(const UnicodeString& Name) {
  // With no engine or no document the call fails before anything is changed, so the items already
  // loaded stay.
  TXMLDocument* doc = Engine ? Engine->Reader()->LoadXMLDocument(Name) : nullptr;
  if (!doc) return false;
  // The document goes whatever happens while reading it.
  struct TDocGuard {
    TXMLDocument* D;
    ~TDocGuard() { D->Free(); }
  } guard{doc};
  ClearItems();
  FileName = Name;
  // Must be set before the items load, because items and parts copy it into their graphics.
  Folder = ExtractFilePath(Name);
  // Declared after the guard, so this reference is released before the document is freed.
  XMLRef<IXMLElement> root = doc->GetDocumentElement();
  return LoadFromDocument(Name, root.get());
}

/*
 * Holds the working side of the skin model: copying skin values, placing and dressing controls,
 * finding parts and choosing the state to draw. A lookup runs from an item through its language
 * map to a part, then to one of the part's states, and a nil at one step passes on as nil to the
 * next. Images are found the other way round, climbing from state to part to item to file until
 * one names an image. Assign methods copy content but leave an object's own links to its owner,
 * item or engine alone. Filling an item from a base relies on each part's Blank flag, which
 * AddState clears.
 */
#include "SkinModel.h"

#include <cstdio>

#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "controls.h"

// Value is a by-value copy that is changed in place, so the caller's variable stays as it was and
// the result has to be used.
int ScaleSkinValue(int Value) {
  ScaleVarByDpi(Value);
  return Value;
}

// Each class the header declares with RW_CLASS has its matching line here.
RW_REGISTER(TBorderMargins) {}
RW_REGISTER(TSkinItemPos) {}
RW_REGISTER(TSkinFont) {}
RW_REGISTER(TSkinPen) {}
RW_REGISTER(TSkinBrush) {}
RW_REGISTER(TSkinFrames) {}
RW_REGISTER(TSkinShadow) {}
RW_REGISTER(TSkinControlShape) {}
RW_REGISTER(TSkinAnimation) {}
RW_REGISTER(TSkinImageRef) {}
RW_REGISTER(TSkinItemState) {}
RW_REGISTER(TSkinItemPart) {}
RW_REGISTER(TSkinMapList) {}
RW_REGISTER(TSkinItemSlice) {}
RW_REGISTER(TSkinSliceList) {}
RW_REGISTER(TSkinItem) {}

// ---------------------------------------------------------------------------------------
// Leaf values.

void TBorderMargins::Init(TPersistent* AOwner, bool ADefaultScale) {
  inherited::Init();
  FOwner = AOwner;
  DefaultScale = ADefaultScale;
  // Scale starts at the default, so margins that are never read from an element still carry a
  // defined flag.
  Scale = ADefaultScale;
}

// Copies the numbers as they stand without scaling them again; Scale only records what was done
// when they were read. The owner stays this object's own.
void TBorderMargins::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TBorderMargins*>(Source)) {
    Left = s->Left;
    Right = s->Right;
    Top = s->Top;
    Bottom = s->Bottom;
    Scale = s->Scale;
    DefaultScale = s->DefaultScale;
    return;
  }
  inherited::Assign(Source);
}

void TSkinItemPos::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinItemPos*>(Source)) {
    RelPos = s->RelPos;
    X = s->X;
    Y = s->Y;
    X2 = s->X2;
    Y2 = s->Y2;
    Width = s->Width;
    Height = s->Height;
    Scale = s->Scale;
    return;
  }
  inherited::Assign(Source);
}

// X and Y are distances from the edges the part is anchored to, and X2 and Y2 are the far gaps
// when both sides are anchored. In a parent of {0, 0, 200, 100}, RelPos 3 with X 10, Y 5, Width 50
// and Height 20 gives {140, 75, 190, 95}. RelPos 8 ignores Width and Height: X 10 and X2 15 span
// 10 to 185. Nothing is clamped, so a small parent can give an inverted rectangle.
RECT TSkinItemPos::CalcRect(const RECT& P) const {
  switch (RelPos) {
    case 1: return {P.right - X - Width, P.top + Y, P.right - X, P.top + Y + Height};
    case 2: return {P.left + X, P.bottom - Y - Height, P.left + X + Width, P.bottom - Y};
    case 3: return {P.right - X - Width, P.bottom - Y - Height, P.right - X, P.bottom - Y};
    case 4: return {P.left + X, P.top + Y, P.left + X + Width, P.bottom - Y2};
    case 5: return {P.left + X, P.top + Y, P.right - X2, P.top + Y + Height};
    case 6: return {P.right - X - Width, P.top + Y, P.right - X, P.bottom - Y2};
    case 7: return {P.left + X, P.bottom - Y - Height, P.right - X2, P.bottom - Y};
    case 8: return {P.left + X, P.top + Y, P.right - X2, P.bottom - Y2};
    default: return {P.left + X, P.top + Y, P.left + X + Width, P.top + Y + Height};
  }
}

// RelPos 9 with all numbers zero is the untouched default and counts as no position; RelPos 0 with
// zeros is a real one, the top left corner.
bool TSkinItemPos::IsAssigned() const {
  return RelPos < 9 || X != 0 || Y != 0 || X2 != 0 || Y2 != 0 || Width != 0 || Height != 0;
}

void TSkinItemPos::ApplyToControl(TControl* Control) const {
  if (!Control) return;
  TWinControl* parent = Control->Parent();
  // An unassigned position has zero Width and Height, so in effect only a control without a parent
  // can be resized here. Without a parent there is no client area to measure from, and the control
  // keeps its place.
  if (!parent || !IsAssigned()) {
    if (Width != 0 || Height != 0)
      Control->SetBounds(Control->Left(), Control->Top(), Width ? Width : Control->Width(),
                         Height ? Height : Control->Height());
    return;
  }
  // Indexed by RelPos, so the order has to match the cases of CalcRect; changing one without the
  // other would place controls differently from drawn parts.
  static const TAnchors kAnchors[9] = {
      {akLeft, akTop},          {akTop, akRight},         {akLeft, akBottom},
      {akRight, akBottom},      {akLeft, akTop, akBottom}, {akLeft, akTop, akRight},
      {akTop, akRight, akBottom}, {akLeft, akRight, akBottom}, {akLeft, akTop, akRight, akBottom},
  };
  int l = Control->Left(), t = Control->Top();
  // A zero Width or Height keeps the control's present size, whereas CalcRect would give an empty
  // extent.
  int w = Width ? Width : Control->Width();
  int h = Height ? Height : Control->Height();
  // Guards the table, which has no entry for 9.
  if (RelPos <= 8) {
    const TAnchors a = kAnchors[RelPos];
    Control->SetAnchors(a);
    const int pw = parent->ClientWidth(), ph = parent->ClientHeight();
    if (a.Contains(akLeft)) l = X;
    if (a.Contains(akTop)) t = Y;
    // Anchored on both sides, the width follows from the parent: client width 300, X 10 and X2 20
    // give 270. Anchored on the right only, the width is kept and the left edge is derived: width
    // 80 and X 10 give 300 - 80 - 10 = 210.
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft)) {
        l = X;
        w = pw - X2 - X;
      } else {
        l = pw - w - X;
      }
    }
    // The same rule for the vertical direction: with both edges the height is derived, with the
    // bottom alone the top is.
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop)) {
        t = Y;
        h = ph - Y2 - Y;
      } else {
        t = ph - h - Y;
      }
    }
  }
  Control->SetBounds(l, t, w, h);
}

void TSkinFont::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinFont*>(Source)) {
    Name = s->Name;
    Size = s->Size;
    Color = s->Color;
    Charset = s->Charset;
    Loaded = s->Loaded;
    SetStyle(s->Style);
    return;
  }
  // A toolkit font has a value for everything, so its style counts as given. Loaded is left alone
  // because nothing was read from an element.
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    Name = f->Name();
    Size = f->Size();
    Color = f->Color();
    Charset = static_cast<uint8_t>(f->Charset());
    SetStyle(f->Style());
    return;
  }
  inherited::Assign(Source);
}

void TSkinFont::AssignTo(TPersistent* Dest) {
  if (auto* f = dynamic_cast<TFont*>(Dest)) {
    ApplySkinFont(this, f);
    return;
  }
  inherited::AssignTo(Dest);
}

// A field at its unset value leaves the target as it was, so fonts can be layered: one that gives
// only Size 12 keeps the target's name and colour. It follows that a size or charset of 0 cannot
// be forced on the target.
void ApplySkinFont(const TSkinFont* Font, TFont* Target) {
  if (!Font || !Target) return;
  if (!Font->Name.empty()) Target->SetName(Font->Name);
  if (Font->Color != clNone) Target->SetColor(Font->Color);
  if (Font->Size != 0) Target->SetSize(Font->Size);
  if (Font->StyleGiven) Target->SetStyle(Font->Style);
  if (Font->Charset != 0) Target->SetCharset(Font->Charset);
}

void TSkinPen::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinPen*>(Source)) {
    Color = s->Color;
    Style = s->Style;
    Width = s->Width;
    return;
  }
  if (auto* p = dynamic_cast<TPen*>(Source)) {
    Color = p->Color();
    Style = p->Style();
    Width = p->Width();
    return;
  }
  inherited::Assign(Source);
}

void TSkinPen::AssignTo(TPersistent* Dest) {
  if (auto* p = dynamic_cast<TPen*>(Dest)) {
    // Only the colour has an unset value; style and width are written to the target even when they
    // are still the defaults.
    if (Color != clNone) p->SetColor(Color);
    p->SetStyle(Style);
    p->SetWidth(Width);
    return;
  }
  inherited::AssignTo(Dest);
}

void TSkinBrush::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinBrush*>(Source)) {
    Color = s->Color;
    Style = s->Style;
    return;
  }
  if (auto* b = dynamic_cast<TBrush*>(Source)) {
    Color = b->Color();
    Style = b->Style();
    return;
  }
  inherited::Assign(Source);
}

void TSkinBrush::AssignTo(TPersistent* Dest) {
  if (auto* b = dynamic_cast<TBrush*>(Dest)) {
    // As with the pen, clNone keeps the target's colour while the style is overwritten regardless.
    if (Color != clNone) b->SetColor(Color);
    b->SetStyle(Style);
    return;
  }
  inherited::AssignTo(Dest);
}

void TSkinFrames::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinFrames*>(Source)) {
    Left = s->Left;
    Top = s->Top;
    Right = s->Right;
    Bottom = s->Bottom;
    return;
  }
  inherited::Assign(Source);
}

void TSkinShadow::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinShadow*>(Source)) {
    X = s->X;
    Y = s->Y;
    X2 = s->X2;
    Y2 = s->Y2;
    Color = s->Color;
    Color2 = s->Color2;
    Style = s->Style;
    return;
  }
  inherited::Assign(Source);
}

void TSkinControlShape::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinControlShape*>(Source)) {
    ShapeType = s->ShapeType;
    Width = s->Width;
    Height = s->Height;
    return;
  }
  inherited::Assign(Source);
}

// SourceRect is frame 0, and each further frame lies one whole frame width or height on. With {0,
// 0, 16, 16} side by side, Index 2 gives {32, 0, 48, 16}. The result is not checked against the
// image size.
RECT TSkinAnimation::FrameRect(int Index, const RECT& SourceRect) const {
  RECT r = SourceRect;
  if (FrameCount > 1 && Index >= 0 && Index < FrameCount) {
    if (Arrange)
      OffsetRect(&r, 0, Index * (SourceRect.bottom - SourceRect.top));
    else
      OffsetRect(&r, Index * (SourceRect.right - SourceRect.left), 0);
  }
  return r;
}

void TSkinImageRef::Init(TQzSkinEngine* AEngine, TPersistent* AOwner) {
  inherited::Init();
  Engine = AEngine;
  FOwner = AOwner;
}

// Folder travels with Name, so the copy still refers to the folder of the skin file that declared
// the image. Engine and owner are not copied.
void TSkinImageRef::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinImageRef*>(Source)) {
    Name = s->Name;
    Type = s->Type;
    Folder = s->Folder;
    return;
  }
  inherited::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// States.

void TSkinItemState::Init(TSkinItem* AItem, TSkinItemPart* APart) {
  inherited::Init();
  Item = AItem;
  Part = APart;
  // Source margins count image pixels, so they default to unscaled; the destination margins and
  // spaces are screen measures and default to scaled.
  Margins.reset(Create<TBorderMargins>(static_cast<TPersistent*>(this), false));
  DestMargins.reset(Create<TBorderMargins>(static_cast<TPersistent*>(this), true));
  Spaces.reset(Create<TBorderMargins>(static_cast<TPersistent*>(this), true));
  Font.reset(Create<TSkinFont>());
  Pen.reset(Create<TSkinPen>());
  Brush.reset(Create<TSkinBrush>());
  Frames.reset(Create<TSkinFrames>());
  Shadow.reset(Create<TSkinShadow>());
  Animation.reset(Create<TSkinAnimation>(this));
}

void TSkinItemState::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TSkinItemState*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  // Reads through GetRect rather than the fields, so a source whose rectangle is still open gets
  // the chance to settle it from its image before it is copied.
  const RECT r = s->GetRect();
  Left = r.left;
  Top = r.top;
  Right = r.right;
  Bottom = r.bottom;
  Margins->Assign(s->Margins.get());
  DestMargins->Assign(s->DestMargins.get());
  Spaces->Assign(s->Spaces.get());
  Font->Assign(s->Font.get());
  Pen->Assign(s->Pen.get());
  Brush->Assign(s->Brush.get());
  Shadow->Assign(s->Shadow.get());
  Frames->Assign(s->Frames.get());
  Kind = s->Kind;
  Color = s->Color;
  IsGray = s->IsGray;
  Alignment = s->Alignment;
  // The animation stays this state's own: a copy of an animated state is not animated.
  RectChecked = false;
  // The flags and the region are results worked out from the source's image. They start afresh
  // because this state may belong to a part with another image.
  AlphaPrepared = false;
  RegionData.clear();
}

// Right == 0 stands for a rectangle not yet known, and GetBitmap is asked once to settle it. Even
// a plain size query can therefore reach the image cache. A rectangle with Right set is returned
// as read, whether or not it has been checked yet.
RECT TSkinItemState::GetRect() {
  if (!RectChecked && Right == 0) GetBitmap();
  return {Left, Top, Right, Bottom};
}

int TSkinItemState::GetWidth() {
  const RECT r = GetRect();
  return r.right - r.left;
}

int TSkinItemState::GetHeight() {
  const RECT r = GetRect();
  return r.bottom - r.top;
}

// Kind decides which test applies: an image state needs an area to copy from, while a shape has no
// use for the rectangle and needs something to draw with.
bool TSkinItemState::IsEmpty() {
  if (Kind == 0) {
    const RECT r = GetRect();
    return r.right <= r.left || r.bottom <= r.top;
  }
  return !Pen->IsSet() && !Brush->IsSet();
}

TSkinImageRef* TSkinItemState::GetImageRef() const {
  return Part ? Part->GetImageRef() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Parts.

void TSkinItemPart::Init(TSkinItem* AItem) {
  inherited::Init();
  Item = AItem;
  // The default Id is the part's place in the list. NewPart creates the part before appending it,
  // so the size does not count it yet: the first part gets 0, the third gets 2.
  Id = AItem ? static_cast<int>(AItem->Parts.size()) : 0;
  Position.reset(Create<TSkinItemPos>());
  Font.reset(Create<TSkinFont>());
  Shape.reset(Create<TSkinControlShape>());
  Graphic.reset(Create<TSkinImageRef>(AItem ? AItem->Engine : nullptr, static_cast<TPersistent*>(this)));
  Margins.reset(Create<TBorderMargins>(static_cast<TPersistent*>(this), true));
  Padding.reset(Create<TBorderMargins>(static_cast<TPersistent*>(this), true));
}

void TSkinItemPart::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TSkinItemPart*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  Id = s->Id;
  Name = s->Name;
  Position->Assign(s->Position.get());
  Font->Assign(s->Font.get());
  Margins->Assign(s->Margins.get());
  Padding->Assign(s->Padding.get());
  Graphic->Assign(s->Graphic.get());
  Shape->Assign(s->Shape.get());
  Enabled = s->Enabled;
  Visible = s->Visible;
  FillMode = s->FillMode;
  TransparentMode = s->TransparentMode;
  TransparentColor = s->TransparentColor;
  LangID = s->LangID;
  Blank = s->Blank;
  // Frees the old states, so pointers to them obtained earlier are dead after this. The copies are
  // added in source order because the position in the list is the state index.
  States.clear();
  for (auto& src : s->States) AddState()->Assign(src.get());
  // States added by AddState clear Blank; the copy keeps the source's.
  Blank = s->Blank;
}

// The returned pointer survives later additions, since the list holds owning pointers and growth
// moves only those. Clearing Blank keeps InheritFrom from replacing the part.
TSkinItemState* TSkinItemPart::AddState() {
  States.emplace_back(Create<TSkinItemState>(Item, this));
  Blank = false;
  return States.back().get();
}

TSkinItemState* TSkinItemPart::GetPartState(TSkinItemPart* Part, int Index) {
  if (!Part || Index < 0 || Index >= static_cast<int>(Part->States.size())) return nullptr;
  return Part->States[Index].get();
}

int TSkinItemPart::GetStateCount(TSkinItemPart* Part) {
  return Part ? static_cast<int>(Part->States.size()) : 0;
}

// State 0 stands for the whole part in size and colour queries; other states may differ.
int TSkinItemPart::GetWidth(TSkinItemPart* Part) {
  TSkinItemState* s = GetPartState(Part, 0);
  return s ? s->GetWidth() : 0;
}

int TSkinItemPart::GetHeight(TSkinItemPart* Part) {
  TSkinItemState* s = GetPartState(Part, 0);
  return s ? s->GetHeight() : 0;
}

SIZE TSkinItemPart::GetSize(TSkinItemPart* Part) {
  return {GetWidth(Part), GetHeight(Part)};
}

TColor TSkinItemPart::GetColor(TSkinItemPart* Part) {
  TSkinItemState* s = GetPartState(Part, 0);
  return s ? s->Color : clNone;
}

bool TSkinItemPart::IsTransparent(TSkinItemPart* Part) {
  return Part && (Part->TransparentMode == 1 || Part->TransparentMode == 2);
}

void TSkinItemPart::ApplyToControl(TSkinItemPart* Part, TControl* Control) {
  if (!Part || !Control) return;
  // In the designer the skin is applied only while Ctrl is held down; GetKeyState is negative for
  // a pressed key.
  if (Control->ComponentState().Contains(csDesigning) && GetKeyState(VK_CONTROL) >= 0) return;
  Part->Position->ApplyToControl(Control);
  const TColor color = GetColor(Part);
  if (color != clNone) Control->SetColor(color);
  // A part can only switch a control off or hide it. Enabled and Visible at true change nothing,
  // so a control the program disabled stays disabled.
  if (!Part->Enabled) Control->SetEnabled(false);
  if (!Part->Visible) Control->SetVisible(false);
  ApplySkinFont(Part->Font.get(), Control->Font());
}

TSkinImageRef* TSkinItemPart::GetImageRef() const {
  if (Graphic->IsAssigned()) return Graphic.get();
  return Item ? Item->GetImageRef() : nullptr;
}

// The copy is made on first use and then kept, so later changes to state 0 do not reach it. IsGray
// is set after Assign, which would otherwise overwrite it with the source's value.
TSkinItemState* TSkinItemPart::GetDisabledState() {
  if (!DisabledState && !States.empty()) {
    DisabledState.reset(Create<TSkinItemState>(Item, this));
    DisabledState->Assign(States[0].get());
    DisabledState->IsGray = true;
  }
  return DisabledState.get();
}

TSkinItemState* SelectPartState(TSkinItemPart* Part, bool Enabled, bool Hot, bool Down, bool Focused) {
  if (!Part) return nullptr;
  // The first true condition wins, so Hot and Down together give 2. The fallback does not step
  // through the order: Down on a part with only states 0 and 1 finds no index 2 and goes to state
  // 0, not to the hot one.
  const int index = !Enabled ? 3 : Down ? 2 : Hot ? 1 : Focused ? 4 : 0;
  TSkinItemState* s = GetPartState(Part, index);
  if (s && !s->IsEmpty()) return s;
  // A disabled part without a usable state 3 gets the grey copy of state 0. With no states at all
  // that is nil too, and so is the result.
  if (!Enabled) s = Part->GetDisabledState();
  if (!s) s = GetPartState(Part, 0);
  return s;
}

// For controls that do not show focus; index 4 is never asked for.
TSkinItemState* SelectPartStateNoFocus(TSkinItemPart* Part, bool Enabled, bool Hot, bool Down) {
  return SelectPartState(Part, Enabled, Hot, Down, false);
}

void TSkinMapList::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinMapList*>(Source)) {
    Items = s->Items;
    return;
  }
  inherited::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// Slices.

void TSkinItemSlice::Init(TSkinItem* AItem) {
  inherited::Init();
  Item = AItem;
  Margins.reset(Create<TBorderMargins>(static_cast<TPersistent*>(this), false));
}

// Item is kept, so a copied slice cuts its rectangle from the image of the item it now belongs to.
void TSkinItemSlice::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinItemSlice*>(Source)) {
    Id = s->Id;
    SliceRect = s->SliceRect;
    Margins->Assign(s->Margins.get());
    TransparentColor = s->TransparentColor;
    return;
  }
  inherited::Assign(Source);
}

// Here Id is compared exactly, unlike in FindById, which ignores case. Margins and the transparent
// colour play no part. A nil or another kind of graphic is unequal.
bool TSkinItemSlice::Equals(TGraphic* Graphic) {
  auto* s = dynamic_cast<TSkinItemSlice*>(Graphic);
  return s && s->Id == Id && s->Item == Item && EqualRect(&s->SliceRect, &SliceRect);
}

// With duplicate ids the first one in the list is found.
TSkinItemSlice* TSkinSliceList::FindById(const UnicodeString& Id) const {
  for (auto& s : Items)
    if (SameText(s->Id, Id)) return s.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Items.

void TSkinItem::Init(TQzSkinEngine* AEngine, const UnicodeString& AName, TSkinFile* AFile) {
  inherited::Init();
  Engine = AEngine;
  Name = AName;
  File = AFile;
  Slices.reset(Create<TSkinSliceList>());
  Graphic.reset(Create<TSkinImageRef>(AEngine, static_cast<TPersistent*>(this)));
  if (AFile) Graphic->Folder = AFile->Folder;
}

// Name, Engine and File stay this item's own. Old parts and slices are freed, so pointers to them
// must not be kept across the call.
void TSkinItem::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TSkinItem*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  BaseItemName = s->BaseItemName;
  PartIdStart = s->PartIdStart;
  Graphic->Assign(s->Graphic.get());
  // A missing map stays missing, so this item's former map cannot go on redirecting part ids.
  if (s->MapList) {
    MapList.reset(Create<TSkinMapList>());
    MapList->Assign(s->MapList.get());
  } else {
    MapList.reset();
  }
  Parts.clear();
  // NewPart ties each copy to this item; Assign then replaces the default Id and folder with the
  // source's.
  for (auto& p : s->Parts) NewPart()->Assign(p.get());
  Slices->Items.clear();
  for (auto& sl : s->Slices->Items) {
    Slices->Items.emplace_back(Create<TSkinItemSlice>(this));
    Slices->Items.back()->Assign(sl.get());
  }
}

TSkinItemPart* TSkinItem::GetPart(TSkinItem* Item, int Id) {
  if (!Item) return nullptr;
  int mapped = Id;
  if (Item->MapList) {
    // An entry for the current language beats one for any language, wherever they stand in the
    // list. With an entry of Id 2, LangId 7, Mapto 5 and the engine's language at 7, asking for
    // part 2 looks for part 5. The result is not mapped a second time.
    const int lang = Item->Engine ? Item->Engine->LangID : 0;
    bool found = false;
    for (const TSkinMapItem& m : Item->MapList->Items)
      if (m.Id == Id && m.LangId == lang) {
        mapped = m.Mapto;
        found = true;
        break;
      }
    // With language 0 the first pass has already looked at the general entries.
    if (!found && lang != 0)
      for (const TSkinMapItem& m : Item->MapList->Items)
        if (m.Id == Id && m.LangId == 0) {
          mapped = m.Mapto;
          break;
        }
  }
  for (auto& p : Item->Parts)
    if (p->Id == mapped) return p.get();
  // If the mapped part does not exist, the part originally asked for is tried, so in the example
  // part 2 is returned when there is no part 5. Without a redirection the search has already
  // failed.
  if (mapped == Id) return nullptr;
  for (auto& p : Item->Parts)
    if (p->Id == Id) return p.get();
  return nullptr;
}

int TSkinItem::GetPartCount(TSkinItem* Item) {
  return Item ? static_cast<int>(Item->Parts.size()) : 0;
}

// Index is the place in reading order, not the part's Id, and the language map is not consulted.
TSkinItemPart* TSkinItem::GetPartByIndex(TSkinItem* Item, int Index) {
  if (!Item || Index < 0 || Index >= static_cast<int>(Item->Parts.size())) return nullptr;
  return Item->Parts[Index].get();
}

// Names bypass the language map too. The first match in reading order wins, and case is ignored.
TSkinItemPart* TSkinItem::FindPartByName(TSkinItem* Item, const UnicodeString& Name) {
  if (!Item) return nullptr;
  for (auto& p : Item->Parts)
    if (SameText(p->Name, Name)) return p.get();
  return nullptr;
}

TSkinItemState* TSkinItem::GetNamedPartState(TSkinItem* Item, const UnicodeString& PartName, int Index) {
  return GetPartState(FindPartByName(Item, PartName), Index);
}

TSkinItemState* TSkinItem::GetPartStateByIndex(TSkinItem* Item, int Id, int Index) {
  return GetPartState(GetPart(Item, Id), Index);
}

TSkinItemState* TSkinItem::SelectState(TSkinItem* Item, int Id, bool Enabled, bool Hot, bool Down) {
  return SelectPartStateNoFocus(GetPart(Item, Id), Enabled, Hot, Down);
}

TSkinItemState* TSkinItem::SelectStateEx(TSkinItem* Item, int Id, bool Enabled, bool Hot, bool Down,
                                         bool Focused) {
  return SelectPartState(GetPart(Item, Id), Enabled, Hot, Down, Focused);
}

TSkinItemSlice* TSkinItem::FindSlice(TSkinItem* Item, const UnicodeString& Id) {
  return Item ? Item->Slices->FindById(Id) : nullptr;
}

// Looks at the first part only; states in later parts do not count.
bool TSkinItem::HasStates(TSkinItem* Item) {
  return Item && !Item->Parts.empty() && !Item->Parts[0]->States.empty();
}

void TSkinItem::InheritFrom(TSkinItem* Base) {
  // An item given as its own base would be copied onto itself while its parts are being walked.
  if (!Base || Base == this) return;
  // Replaces this item's image even when Base names none, so an image of its own has to be set
  // after this call to survive.
  Graphic->Assign(Base->Graphic.get());
  for (auto& b : Base->Parts) {
    TSkinItemPart* p = GetPart(this, b->Id);
    if (!p) p = NewPart();
    // A part with content is left whole; nothing is merged field by field. A part just made by
    // NewPart is blank, so it is always filled here and takes Base's Id. Assign copies Blank as
    // well, so a part that was blank in Base can still be filled by a later call.
    if (p->Blank) p->Assign(b.get());
  }
}

TSkinItemPart* TSkinItem::NewPart() {
  Parts.emplace_back(Create<TSkinItemPart>(this));
  TSkinItemPart* p = Parts.back().get();
  // Image names in the part are tied to the folder of the item's file; without a file the folder
  // is empty.
  p->Graphic->Folder = File ? File->Folder : UnicodeString();
  return p;
}

TSkinImageRef* TSkinItem::GetImageRef() const {
  if (Graphic->IsAssigned()) return Graphic.get();
  if (File && File->Graphic && File->Graphic->IsAssigned()) return File->Graphic.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Name(n).

bool ParseSkinName(const UnicodeString& Text, UnicodeString& Name, int& Id) {
  // Button(3) gives Button and 3, plain Button gives 0, and Button(3,1) gives 3 because a comma
  // ends the number too. Text and Name must be different variables: Name is written first, and
  // Text is read again afterwards.
  const size_t open = Text.find(L'(');
  Name = Text.substr(0, open);
  Id = 0;
  // Both outputs are already set here, so a failed call leaves an empty Name and Id 0.
  if (Name.empty()) return false;
  if (open != UnicodeString::npos) {
    const size_t end = Text.find_first_of(L"),", open + 1);
    // In Button(12) the bracket is at 6 and the end at 9, so 9 - 6 - 1 = 2 characters are taken. A
    // missing closing bracket takes the rest of the text.
    const UnicodeString number = Text.substr(open + 1, end == UnicodeString::npos ? UnicodeString::npos : end - open - 1);
    int v = 0;
    // Text that is not a number is no error; Id stays 0 and the name is still accepted.
    if (!number.empty() && TryStrToInt(number, v)) Id = v;
  }
  return true;
}

// Leaves out an Id of 0, which ParseSkinName gives back for a bare name, so Button with 3 becomes
// Button(3) and with 0 stays Button.
UnicodeString FormatSkinName(const UnicodeString& Name, int Id) {
  if (Name.empty() || Id == 0) return Name;
  return Name + L"(" + std::to_wstring(Id) + L")";
}

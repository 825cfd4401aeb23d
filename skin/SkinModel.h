// The skin model: named items with numbered parts, each part a list of visual states.
//
// A loaded skin is a tree of single owners: engine -> files -> items -> parts -> states.
// Every pointer a lookup returns stays valid until the next skin reload; users look their
// items up again on CM_SKINCHANGED. The model is used on the main thread only.
//
// Lookups never raise: a nil item, part or state, or an index out of range, gives nil (sizes
// 0, colours clNone, flags false). That is why the lookups are static functions taking the
// object: TSkinItem::GetPart(Item, 2) is safe with a nil Item.
//
// State indexes: 0 normal, 1 hot, 2 down, 3 disabled, 4 focused; further indexes are the
// control's own (the filled track of a progress bar). Margins are always Left, Right, Top,
// Bottom in that order. Objects are made with Create<T>(...) and freed with Free.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classes.h"
#include "colors.h"
#include "graphics.h"

class TQzSkinEngine;
class TSkinFile;
class TSkinItem;
class TSkinItemPart;
class TSkinItemState;
class TControl;
struct IXMLNode;

enum TControlShapeType { fstNormal, fstRect, fstRoundRect, fstEllipse, fstAuto };
enum TKeepingSizeType { kstUndefine, kstClient, kstWindow };

// Skin measurements are given for 96 pixels per inch and scaled to the screen's when read.
// The program forces the screen to 96 at start-up, so the scaling is normally 1:1.
int ScaleSkinValue(int Value);

// Four margins; Scale tells whether the values were scaled to the screen when read.
class TBorderMargins : public TPersistent {
  RW_CLASS(TBorderMargins, TPersistent)
public:
  void Init(TPersistent* AOwner, bool ADefaultScale);
  void Assign(TPersistent* Source) override;
  bool IsEmpty() const { return Left == 0 && Right == 0 && Top == 0 && Bottom == 0; }
  // Attributes Scale, Left, Top, Right, Bottom of a Margins, Padding or Spaces element;
  // Scale defaults to DefaultScale.
  void LoadFromElement(IXMLNode* Element);

  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
  bool Scale = false;
  bool DefaultScale = false;

protected:
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner = nullptr;
};

// Where a part sits in its parent. RelPos 0..8 anchors (see CalcRect), 9 absolute.
class TSkinItemPos : public TPersistent {
  RW_CLASS(TSkinItemPos, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  RECT CalcRect(const RECT& ParentRect) const;
  bool IsAssigned() const;
  // Anchors and bounds of a control placed by this position.
  void ApplyToControl(TControl* Control) const;
  // RelPos, Scale, X, Y, X2, Y2, Width, Height; what the element omits gets the defaults.
  void LoadFromElement(IXMLNode* Element);

  uint8_t RelPos = 9;
  int X = 0, Y = 0, X2 = 0, Y2 = 0, Width = 0, Height = 0;
  bool Scale = true;
};

// A partial font: only what was given is applied (ApplySkinFont).
class TSkinFont : public TPersistent {
  RW_CLASS(TSkinFont, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  void SetStyle(TFontStyles S) {
    Style = S;
    StyleGiven = true;
  }
  void LoadFromElement(IXMLNode* Element);

  UnicodeString Name;   // empty: not given
  int Size = 0;         // 0: not given
  TColor Color = clNone;
  uint8_t Charset = 0;  // 0: not given
  TFontStyles Style;
  bool StyleGiven = false;
  bool Loaded = false;  // read from a Font element

protected:
  void AssignTo(TPersistent* Dest) override;
};

// Applies what the skin font gives: Name when not empty, Color when given, Size when not 0,
// Style when given, Charset when not 0.
void ApplySkinFont(const TSkinFont* Font, TFont* Target);

class TSkinPen : public TPersistent {
  RW_CLASS(TSkinPen, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  bool IsSet() const { return Color != clNone || Style != psSolid; }
  void LoadFromElement(IXMLNode* Element);

  TColor Color = clNone;
  TPenStyle Style = psSolid;
  int Width = 1;

protected:
  void AssignTo(TPersistent* Dest) override;
};

class TSkinBrush : public TPersistent {
  RW_CLASS(TSkinBrush, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  bool IsSet() const { return Color != clNone; }
  void LoadFromElement(IXMLNode* Element);

  TColor Color = clNone;
  TBrushStyle Style = bsSolid;

protected:
  void AssignTo(TPersistent* Dest) override;
};

// Which edges a box state draws.
class TSkinFrames : public TPersistent {
  RW_CLASS(TSkinFrames, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  bool All() const { return Left && Top && Right && Bottom; }
  void LoadFromElement(IXMLNode* Element);

  bool Left = true, Top = true, Right = true, Bottom = true;
};

// Style 0 none, 1 offset, 2 double.
class TSkinShadow : public TPersistent {
  RW_CLASS(TSkinShadow, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  bool IsSet() const { return Style != 0 && (X != 0 || Y != 0); }
  void LoadFromElement(IXMLNode* Element);

  int X = 0, Y = 0, X2 = 0, Y2 = 0;
  TColor Color = clNone;
  TColor Color2 = clNone;
  uint8_t Style = 0;
};

// The window shape of a form; Width and Height are the corner ellipse of fstRoundRect.
class TSkinControlShape : public TPersistent {
  RW_CLASS(TSkinControlShape, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  void LoadFromElement(IXMLNode* Element);

  TControlShapeType ShapeType = fstNormal;
  int Width = 0;
  int Height = 0;
};

// A state image made of frames, side by side (Arrange false) or stacked (Arrange true).
class TSkinAnimation : public TPersistent {
  RW_CLASS(TSkinAnimation, TPersistent)
public:
  void Init(TSkinItemState* AState) {
    inherited::Init();
    State = AState;
  }
  // SourceRect shifted to frame Index; unshifted for an index out of range.
  RECT FrameRect(int Index, const RECT& SourceRect) const;
  void LoadFromElement(IXMLNode* Element);

  TSkinItemState* State = nullptr;
  int FrameCount = 1;
  int FrameDelay = 10;
  bool Arrange = false;
};

// Names an image of the skin; the image lives in the engine's shared cache, never here.
class TSkinImageRef : public TPersistent {
  RW_CLASS(TSkinImageRef, TPersistent)
public:
  void Init(TQzSkinEngine* AEngine, TPersistent* AOwner);
  void Assign(TPersistent* Source) override;
  bool IsAssigned() const { return !Name.empty(); }
  // Kind 1 a bitmap, 2 a GDI+ graphic, 0 either; owned by the engine's cache; nil when the
  // image is missing or is not of the kind asked for.
  TGraphic* GetImage(int Kind);
  void LoadFromElement(IXMLNode* Element);

  UnicodeString Name;
  UnicodeString Type;    // empty: the extension of Name
  UnicodeString Folder;  // of the skin file that declared it
  TQzSkinEngine* Engine = nullptr;

protected:
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner = nullptr;
};

// One visual state of a part.
class TSkinItemState : public TPersistent {
  RW_CLASS(TSkinItemState, TPersistent)
public:
  void Init(TSkinItem* AItem, TSkinItemPart* APart);
  void Assign(TPersistent* Source) override;

  RECT GetRect();
  int GetWidth();
  int GetHeight();
  // Image state: its rectangle is empty; shape state: neither pen nor brush is set.
  bool IsEmpty();
  TSkinImageRef* GetImageRef() const;
  // The state's bitmap from the shared cache, its rectangle checked against the image
  // (a rectangle that reaches outside becomes empty) and, for a part that is not alpha
  // drawn, that area made opaque; nil without an image.
  TBitmap* GetBitmap();
  // Attributes and children of a State element; Previous is the part's state before it.
  void LoadFromElement(IXMLNode* Element, TSkinItemState* Previous);

  TSkinItem* Item = nullptr;
  TSkinItemPart* Part = nullptr;
  uint8_t Kind = 0;  // 0 image, 1 box, 2 round rectangle, 3 ellipse, 4/5 horizontal/vertical line
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  TColor Color = clNone;
  uint8_t Alignment = 0;
  TOwned<TBorderMargins> Margins;      // source slice margins, in image pixels
  TOwned<TBorderMargins> DestMargins;  // slice margins in the destination
  TOwned<TBorderMargins> Spaces;       // insets between the state's edges and content
  TOwned<TSkinFont> Font;
  TOwned<TSkinPen> Pen;
  TOwned<TSkinBrush> Brush;
  TOwned<TSkinFrames> Frames;
  TOwned<TSkinShadow> Shadow;
  TOwned<TSkinAnimation> Animation;
  bool IsGray = false;  // the synthesized disabled state, drawn from a grey copy
  bool RectChecked = false;
  bool AlphaPrepared = false;
  std::vector<uint8_t> RegionData;  // region of the opaque pixels, made on first need
};

// One part of an item.
class TSkinItemPart : public TPersistent {
  RW_CLASS(TSkinItemPart, TPersistent)
public:
  void Init(TSkinItem* AItem);
  void Assign(TPersistent* Source) override;

  // nil-safe lookups
  static TSkinItemState* GetPartState(TSkinItemPart* Part, int Index);
  static int GetStateCount(TSkinItemPart* Part);
  static int GetWidth(TSkinItemPart* Part);
  static int GetHeight(TSkinItemPart* Part);
  static SIZE GetSize(TSkinItemPart* Part);
  static TColor GetColor(TSkinItemPart* Part);
  static bool IsTransparent(TSkinItemPart* Part);
  // Position, colour, enabled, visible and font onto a control.
  static void ApplyToControl(TSkinItemPart* Part, TControl* Control);

  // The part's image when it names one, else the item's.
  TSkinImageRef* GetImageRef() const;
  // The grey copy of state 0 answered for a disabled part; made once; nil without states.
  TSkinItemState* GetDisabledState();
  TSkinItemState* AddState();
  void LoadFromElement(IXMLNode* Element);
  // TransparentColor (which also sets mask mode) and TransparentMode of a Part or State.
  void LoadTransparency(IXMLNode* Element);

  TSkinItem* Item = nullptr;
  int Id = 0;
  UnicodeString Name;
  std::vector<TOwned<TSkinItemState>> States;  // the list order is the state index
  TOwned<TSkinItemState> DisabledState;
  TOwned<TSkinItemPos> Position;
  TOwned<TSkinFont> Font;
  TOwned<TSkinControlShape> Shape;
  TOwned<TSkinImageRef> Graphic;
  TOwned<TBorderMargins> Margins;
  TOwned<TBorderMargins> Padding;
  bool Enabled = true;
  bool Visible = true;
  uint8_t FillMode = 0;         // 0/2 stretch, 1 none, 3 centre, 4 tile, 5/6 centre tile h/v
  uint8_t TransparentMode = 0;  // 0 opaque, 1 mask colour, 2 alpha channel
  TColor TransparentColor = 0xFF00FF;
  int LangID = 0;
  TKeepingSizeType KeepingSize = kstUndefine;
  bool Blank = true;  // no content of its own: TSkinItem::InheritFrom may fill it
  bool IgnoreTransparency = false;
};

// State selection: disabled 3 wins over down 2, down over hot 1, hot over focused 4, else 0.
// A missing or empty state falls back as TSkinItem documents; nil without states.
TSkinItemState* SelectPartState(TSkinItemPart* Part, bool Enabled, bool Hot, bool Down, bool Focused);
TSkinItemState* SelectPartStateNoFocus(TSkinItemPart* Part, bool Enabled, bool Hot, bool Down);
inline TSkinItemState* GetPartState(TSkinItemPart* Part, int Index) {
  return TSkinItemPart::GetPartState(Part, Index);
}

// In language LangId use part Mapto in place of part Id; LangId 0 means any language.
struct TSkinMapItem {
  int Id = 0;
  int LangId = 0;
  int Mapto = 0;
};

class TSkinMapList : public TPersistent {
  RW_CLASS(TSkinMapList, TPersistent)
public:
  void Assign(TPersistent* Source) override;
  // One entry per child node, elements or not (a non-element gives 0, 0, 0).
  void LoadFromElement(IXMLNode* Element);
  std::vector<TSkinMapItem> Items;
};

// A named rectangle of its item's image, usable wherever a graphic is drawn.
class TSkinItemSlice : public TGraphic {
  RW_CLASS(TSkinItemSlice, TGraphic)
public:
  void Init(TSkinItem* AItem);
  void Assign(TPersistent* Source) override;

  bool Empty() const override { return SliceRect.right <= SliceRect.left || SliceRect.bottom <= SliceRect.top; }
  int Width() const override { return SliceRect.right - SliceRect.left; }
  int Height() const override { return SliceRect.bottom - SliceRect.top; }
  void SetWidth(int Value) override { SliceRect.right = SliceRect.left + Value; }
  void SetHeight(int Value) override { SliceRect.bottom = SliceRect.top + Value; }
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream*) override {}
  void LoadFromClipboardFormat(uint16_t, HANDLE, HPALETTE) override {}
  void SaveToClipboardFormat(uint16_t&, HANDLE&, HPALETTE&) override {}
  bool Equals(TGraphic* Graphic) override;
  void Draw(TCanvas* ACanvas, const RECT& Rect) override;
  // The item's bitmap; a slice with a transparent colour makes its rectangle opaque once.
  TBitmap* GetBitmap();
  void LoadFromElement(IXMLNode* Element);

  TSkinItem* Item = nullptr;
  UnicodeString Id;
  TOwned<TBorderMargins> Margins;
  RECT SliceRect{0, 0, 0, 0};
  TColor TransparentColor = clDefault;  // clDefault and clNone: no transparent colour
  bool AlphaPrepared = false;

protected:
  void AssignTo(TPersistent* Dest) override;
};

class TSkinSliceList : public TObject {
  RW_CLASS(TSkinSliceList, TObject)
public:
  TSkinItemSlice* FindById(const UnicodeString& Id) const;  // ignores case
  int Count() const { return static_cast<int>(Items.size()); }
  std::vector<TOwned<TSkinItemSlice>> Items;
};

// A named item.
class TSkinItem : public TPersistent {
  RW_CLASS(TSkinItem, TPersistent)
public:
  void Init(TQzSkinEngine* AEngine, const UnicodeString& AName, TSkinFile* AFile);
  void Assign(TPersistent* Source) override;

  // nil-safe lookups
  static TSkinItemPart* GetPart(TSkinItem* Item, int Id);  // after the language map
  static int GetPartCount(TSkinItem* Item);
  static TSkinItemPart* GetPartByIndex(TSkinItem* Item, int Index);
  static TSkinItemPart* FindPartByName(TSkinItem* Item, const UnicodeString& Name);
  static TSkinItemState* GetNamedPartState(TSkinItem* Item, const UnicodeString& PartName, int Index);
  static TSkinItemState* GetPartStateByIndex(TSkinItem* Item, int Id, int Index);
  static TSkinItemState* SelectState(TSkinItem* Item, int Id, bool Enabled, bool Hot, bool Down);
  static TSkinItemState* SelectStateEx(TSkinItem* Item, int Id, bool Enabled, bool Hot, bool Down,
                                       bool Focused);
  static TSkinItemSlice* FindSlice(TSkinItem* Item, const UnicodeString& Id);
  static bool HasStates(TSkinItem* Item);

  // Copies Base's image and fills this item's blank parts from Base's; nothing for nil.
  void InheritFrom(TSkinItem* Base);
  TSkinItemPart* NewPart();
  // The item's image when it names one, else its file's, else nil.
  TSkinImageRef* GetImageRef() const;
  void LoadFromElement(IXMLNode* Element);

  TQzSkinEngine* Engine = nullptr;
  TSkinFile* File = nullptr;
  UnicodeString Name;
  std::vector<TOwned<TSkinItemPart>> Parts;  // reading order
  TOwned<TSkinSliceList> Slices;
  TOwned<TSkinMapList> MapList;  // nil without a MapList element
  int PartIdStart = 0;
  UnicodeString BaseItemName;  // from InheritFrom
  TOwned<TSkinImageRef> Graphic;
};

// Name(n) names part n of item Name. ParseSkinName answers false when Name is empty.
bool ParseSkinName(const UnicodeString& Text, UnicodeString& Name, int& Id);
UnicodeString FormatSkinName(const UnicodeString& Name, int Id);

// Value readers of the skin files, shared with the engine's tests. An absent attribute and
// an empty one are the same and give the default.
namespace SkinText {
UnicodeString Attr(IXMLNode* Element, const wchar_t* Name);
int ReadInt(IXMLNode* Element, const wchar_t* Name, int Default);
bool ReadBool(IXMLNode* Element, const wchar_t* Name, bool Default);
// A colour name of the toolkit or a number; other text raises EConvertError, which makes
// the whole file fail to load.
TColor ReadColor(IXMLNode* Element, const wchar_t* Name, TColor Default);
bool IsElement(IXMLNode* Node, const wchar_t* Name);
}  // namespace SkinText

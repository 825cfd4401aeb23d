// Reading skin files: every attribute kind, case rules, defaults and failing files.
#include <functional>

#include "model_support.h"

namespace {

// Items must sit directly under one Skin root, so a row's text can be the bare elements and this
// adds the rest.
std::string Doc(const std::string& Body) { return "<?xml version=\"1.0\"?>\n<Skin>\n" + Body + "\n</Skin>\n"; }

// A missing state gives -1 on each side, so the comparison fails with readable numbers instead of
// a crash.
RECT Rect(TSkinItemState* S) { return S ? S->GetRect() : RECT{-1, -1, -1, -1}; }

// The do loop makes the checks a single statement that fits after an if, and r_ keeps S from being
// evaluated four times.
#define EXPECT_RECT(S, L, T, R, B)       \
  do {                                   \
    RECT r_ = Rect(S);                   \
    EXPECT_EQ(r_.left, L);               \
    EXPECT_EQ(r_.top, T);                \
    EXPECT_EQ(r_.right, R);              \
    EXPECT_EQ(r_.bottom, B);             \
  } while (0)

}  // namespace

// One item per row, read from its own file, then checked.
struct TReadCase {
  const char* Name;
  const char* Xml;
  // Gets the one item the row's file produced. An ASSERT inside leaves just this function, and the
  // loop goes on to the next row.
  std::function<void(TSkinItem*)> Check;
};

class SkinReadTable : public SkinEngineTest {};

TEST_F(SkinReadTable, AttributeKindsCaseAndDefaults) {
  // Item names differ from row to row on purpose. The files stay loaded side by side, and an item
  // whose name is already known is skipped, which would leave its file without the item to check.
  const TReadCase cases[] = {
      {"integers: decimal, dollar hex, signs; anything else gives the default",
       R"(<Item name="I"><Part id="$1F" X="12" Y="abc" Width="-5" Height="" X2="0x10" Y2="+7" /></Item>)",
       [](TSkinItem* it) {
         TSkinItemPart* p = TSkinItem::GetPartByIndex(it, 0);
         ASSERT_NE(p, nullptr);
         // The dollar sign marks hex: $1F is 31. The 0x form is not read, so X2 stays 0, whereas a
         // leading plus is accepted.
         EXPECT_EQ(p->Id, 31);
         EXPECT_EQ(p->Position->X, 12);
         EXPECT_EQ(p->Position->Y, 0);
         EXPECT_EQ(p->Position->Width, -5);
         EXPECT_EQ(p->Position->Height, 0);
         EXPECT_EQ(p->Position->X2, 0);
         EXPECT_EQ(p->Position->Y2, 7);
       }},
      {"Booleans: words in any case or numbers; other text keeps the default",
       R"(<Item name="B"><Part Visible="FALSE" Enabled="0" /><Part Visible="yes" Enabled="7" /></Item>)",
       [](TSkinItem* it) {
         TSkinItemPart* a = TSkinItem::GetPartByIndex(it, 0);
         TSkinItemPart* b = TSkinItem::GetPartByIndex(it, 1);
         ASSERT_TRUE(a && b);
         EXPECT_FALSE(a->Visible);
         EXPECT_FALSE(a->Enabled);
         // The default is true, so yes ends as true whether it is read as a word or passed over; 7
         // is true as a number other than 0.
         EXPECT_TRUE(b->Visible);
         EXPECT_TRUE(b->Enabled);
       }},
      {"colours: names, dollar hex, decimal; empty text is no colour",
       R"(<Item name="C"><Part>
            <State><Color>clRed</Color><Font Color="clWhite" /></State>
            <State><Color>$00112233</Color></State>
            <State><Color>255</Color></State>
            <State><Color></Color></State>
          </Part></Item>)",
       [](TSkinItem* it) {
         EXPECT_EQ(TSkinItem::GetPartStateByIndex(it, 0, 0)->Color, clRed);
         EXPECT_EQ(TSkinItem::GetPartStateByIndex(it, 0, 0)->Font->Color, clWhite);
         // In a TColor the lowest byte is red, so $00112233 means red 33, green 22 and blue 11,
         // not the order used in web colours.
         EXPECT_EQ(TSkinItem::GetPartStateByIndex(it, 0, 1)->Color, 0x00112233);
         EXPECT_EQ(TSkinItem::GetPartStateByIndex(it, 0, 2)->Color, 255);
         // Empty text is accepted as no colour, whereas unknown text makes the whole file fail, as
         // a later test shows.
         EXPECT_EQ(TSkinItem::GetPartStateByIndex(it, 0, 3)->Color, clNone);
       }},
      {"words match without case; unknown words give the value for other",
       R"(<Item name="W">
            <Part FillMode="STRETCH" TransparentMode="alpha" KeepingSize="window" />
            <Part FillMode="center" TransparentMode="bogus" KeepingSize="Client" />
            <Part FillMode="bogus" Stretch="none" />
            <Part Stretch="False" />
            <Part />
            <Part FillMode="tile" /><Part FillMode="hcentertile" /><Part FillMode="VCenterTile" />
          </Item>)",
       [](TSkinItem* it) {
         // P counts the parts in file order, from 0, whatever their ids.
         auto P = [&](int i) { return TSkinItem::GetPartByIndex(it, i); };
         EXPECT_EQ(P(0)->FillMode, 2);
         EXPECT_EQ(P(0)->TransparentMode, 2);
         EXPECT_EQ(P(0)->KeepingSize, kstWindow);
         EXPECT_EQ(P(1)->FillMode, 3);
         // An unknown mode gives the same 0 as none, and an unknown FillMode below does too, so a
         // misspelt word does not fail the file.
         EXPECT_EQ(P(1)->TransparentMode, 0);
         EXPECT_EQ(P(1)->KeepingSize, kstClient);
         // The mere presence of FillMode decides, even with an unknown word in it, so
         // Stretch="none" is not looked at.
         EXPECT_EQ(P(2)->FillMode, 0) << "Stretch is read only without FillMode";
         // With FillMode absent Stretch counts, and False gives 1, which differs from the 0 of a
         // part that says nothing.
         EXPECT_EQ(P(3)->FillMode, 1);
         EXPECT_EQ(P(4)->FillMode, 0);
         EXPECT_EQ(P(4)->KeepingSize, kstClient);
         EXPECT_EQ(P(5)->FillMode, 4);
         EXPECT_EQ(P(6)->FillMode, 5);
         EXPECT_EQ(P(7)->FillMode, 6);
       }},
      {"state kinds",
       R"(<Item name="K"><Part>
            <State type="Box" /><State type="rectangle" /><State type="RoundRect" /><State type="ellipse" />
            <State type="HorizontalLine" /><State type="verticalline" /><State type="star" /><State />
          </Part></Item>)",
       [](TSkinItem* it) {
         // Box and rectangle are two words for kind 1. Unknown and absent types both give 0, the
         // picture state.
         const int want[] = {1, 1, 2, 3, 4, 5, 0, 0};
         for (int i = 0; i < 8; ++i) EXPECT_EQ(TSkinItem::GetPartStateByIndex(it, 0, i)->Kind, want[i]) << i;
       }},
      {"element and attribute names match without case",
       R"(<ITEM NAME="Case"><part ID="3" fillmode="Tile"><STATE left="1" TOP="2" width="3" HEIGHT="4">
            <margins LEFT="5" /><FONT name="Tahoma" /></STATE></part></ITEM>)",
       [](TSkinItem* it) {
         // The part is found by its id 3, so this lookup already proves that the attribute written
         // as ID was read.
         TSkinItemState* s = TSkinItem::GetPartStateByIndex(it, 3, 0);
         ASSERT_NE(s, nullptr);
         EXPECT_EQ(TSkinItem::GetPart(it, 3)->FillMode, 4);
         // Width and Height become the far edges: 1 + 3 = 4 and 2 + 4 = 6.
         EXPECT_RECT(s, 1, 2, 4, 6);
         EXPECT_EQ(s->Margins->Left, 5);
         EXPECT_EQ(s->Font->Name, L"Tahoma");
       }},
      {"pens, brushes, frames, shadows and shapes",
       R"(<Item name="S"><Part><Shape type="RoundRect" width="6" height="7" />
            <State type="box"><Pen Color="clBlue" Style="DashDot" Width="2" /><Brush Color="clLime" Style="clear" />
              <Frame left="true" /><Shadow X="2" Y="3" Color="clGray" /></State>
            <State type="box"><Pen Style="weird" /><Brush /><Shadow style="double" X2="1" /></State>
            <State type="box"><Shadow style="other" X="4" /></State>
          </Part><Part><Shape type="auto" width="6" /></Part><Part><Shape type="square" /></Part></Item>)",
       [](TSkinItem* it) {
         TSkinItemPart* p = TSkinItem::GetPart(it, 0);
         EXPECT_EQ(p->Shape->ShapeType, fstRoundRect);
         EXPECT_EQ(p->Shape->Width, 6);
         EXPECT_EQ(p->Shape->Height, 7);
         TSkinItemState* a = GetPartState(p, 0);
         EXPECT_EQ(a->Pen->Color, clBlue);
         EXPECT_EQ(a->Pen->Style, psDashDot);
         EXPECT_EQ(a->Pen->Width, 2);
         EXPECT_EQ(a->Brush->Color, clLime);
         EXPECT_EQ(a->Brush->Style, bsClear);
         // Once a Frame element is there, the edges it does not name are off. State b has no Frame
         // and gets all four.
         EXPECT_TRUE(a->Frames->Left);
         EXPECT_FALSE(a->Frames->Top || a->Frames->Right || a->Frames->Bottom);
         // A shadow without a style word has 1, double has 2 and an unknown word 0.
         EXPECT_EQ(a->Shadow->Style, 1);
         EXPECT_TRUE(a->Shadow->IsSet());
         TSkinItemState* b = GetPartState(p, 1);
         EXPECT_EQ(b->Pen->Style, psSolid);
         EXPECT_EQ(b->Pen->Width, 1);
         EXPECT_EQ(b->Brush->Style, bsSolid);
         EXPECT_TRUE(b->Frames->All()) << "without a Frame element all edges are drawn";
         EXPECT_EQ(b->Shadow->Style, 2);
         EXPECT_FALSE(b->Shadow->IsSet()) << "only X or Y make a shadow drawn";
         // Both elements exist in this state, but neither gives a colour, and the colour is what
         // makes a pen or brush count.
         EXPECT_TRUE(b->IsEmpty()) << "a box without pen or brush is empty";
         EXPECT_FALSE(a->IsEmpty());
         EXPECT_EQ(GetPartState(p, 2)->Shadow->Style, 0);
         EXPECT_EQ(TSkinItem::GetPart(it, 1)->Shape->ShapeType, fstAuto);
         // The file says width 6 here, and it is dropped because the shape is not RoundRect.
         EXPECT_EQ(TSkinItem::GetPart(it, 1)->Shape->Width, 0) << "the corner size is read for RoundRect only";
         EXPECT_EQ(TSkinItem::GetPart(it, 2)->Shape->ShapeType, fstNormal);
       }},
      {"fonts: style letters anywhere, a Font element always sets the style, charset names",
       R"(<Item name="F"><Part><Font Name="Arial" Size="9" Style="Bold Italic" Charset="RUSSIAN_CHARSET" />
            <State><Font Style="xUnderlinex strikeout" Charset="130" /></State>
            <State><Font Color="clRed" /></State>
          </Part><Part><State /></Part></Item>)",
       [](TSkinItem* it) {
         TSkinItemPart* p = TSkinItem::GetPart(it, 0);
         EXPECT_EQ(p->Font->Name, L"Arial");
         EXPECT_EQ(p->Font->Size, 9);
         EXPECT_TRUE(p->Font->Style == (TFontStyles{fsBold, fsItalic}));
         // The charset is given by its name here and as a plain number in the next state.
         EXPECT_EQ(p->Font->Charset, 204);
         TSkinItemState* a = GetPartState(p, 0);
         // Style words are searched for inside the text, so the letters around Underline do no
         // harm and no separator is needed.
         EXPECT_TRUE(a->Font->Style == (TFontStyles{fsUnderline, fsStrikeOut}));
         EXPECT_EQ(a->Font->Charset, 130);
         EXPECT_TRUE(a->Font->Loaded);
         TSkinItemState* b = GetPartState(p, 1);
         // The style counts as given even though the attribute is missing, so applying this font
         // removes bold or italics from the target.
         EXPECT_TRUE(b->Font->StyleGiven);
         EXPECT_TRUE(b->Font->Style.Empty()) << "a Font element without Style makes it plain";
         EXPECT_EQ(b->Font->Color, clRed);
         TSkinItemState* c = TSkinItem::GetPartStateByIndex(it, 1, 0);
         EXPECT_FALSE(c->Font->Loaded) << "a state without a font takes its part's, which was never read";
         EXPECT_TRUE(c->Font->Style.Empty());
       }},
      {"positions: RelPos absent is absolute, no number is 255; a Position child resets what it omits",
       R"(<Item name="P"><Part RelPos="3" X="5" Width="9" /><Part X="1" /><Part RelPos="x" />
            <Part RelPos="1" X="4" Height="8"><Position Y="2" /></Part></Item>)",
       [](TSkinItem* it) {
         auto P = [&](int i) { return TSkinItem::GetPartByIndex(it, i)->Position.get(); };
         EXPECT_EQ(P(0)->RelPos, 3);
         EXPECT_EQ(P(0)->X, 5);
         EXPECT_EQ(P(0)->Width, 9);
         // Absent and unreadable differ: no RelPos gives 9, text that is no number gives 255.
         // CalcRect places both in the same way.
         EXPECT_EQ(P(1)->RelPos, 9);
         EXPECT_TRUE(P(1)->IsAssigned());
         EXPECT_EQ(P(2)->RelPos, 255);
         // The Position child replaces what the part's own attributes said. RelPos 1, X 4 and
         // Height 8 are lost, and the Y of 2 is what remains.
         EXPECT_EQ(P(3)->RelPos, 9);
         EXPECT_EQ(P(3)->X, 0);
         EXPECT_EQ(P(3)->Y, 2);
         EXPECT_EQ(P(3)->Height, 0);
       }},
      {"animation: vertical only when Arrange says something else than Horizontal",
       R"(<Item name="A"><Part><State Width="16" Height="16"><Animation FrameCount="3" FrameDelay="40" Arrange="Vertical" /></State>
            <State><Animation FrameCount="2" /></State><State><Animation Arrange="horizontal" /></State></Part></Item>)",
       [](TSkinItem* it) {
         TSkinAnimation* a = TSkinItem::GetPartStateByIndex(it, 0, 0)->Animation.get();
         EXPECT_EQ(a->FrameCount, 3);
         EXPECT_EQ(a->FrameDelay, 40);
         EXPECT_TRUE(a->Arrange);
         // Frame 2 of a vertical strip lies 2 * 16 = 32 pixels below the first, in the same
         // column.
         RECT r = a->FrameRect(2, RECT{0, 0, 16, 16});
         EXPECT_EQ(r.top, 32);
         EXPECT_EQ(r.left, 0);
         r = a->FrameRect(3, RECT{0, 0, 16, 16});
         EXPECT_EQ(r.top, 0) << "an index out of range draws the first frame";
         TSkinAnimation* b = TSkinItem::GetPartStateByIndex(it, 0, 1)->Animation.get();
         // No Arrange means horizontal, and a missing delay is 10. Frame 1 then starts at 1 * 16
         // to the right.
         EXPECT_FALSE(b->Arrange);
         EXPECT_EQ(b->FrameDelay, 10);
         EXPECT_EQ(b->FrameRect(1, RECT{0, 0, 16, 16}).left, 16);
         EXPECT_FALSE(TSkinItem::GetPartStateByIndex(it, 0, 2)->Animation->Arrange);
       }},
      {"slices: rectangle attributes, rect text, margins (the last wins)",
       R"(<Item name="L"><Slice Id="a" Left="1" Top="2" Width="3" Height="4" TransparentColor="clFuchsia"><Margins Left="1" /><Margins Left="2" Scale="True" /></Slice>
            <Slice Id="b" rect="2,3,10,20" /><Slice Id="c" rect="2,3,x,20" /><Slice Id="d" rect="5,-1,4,4" /><Slice Id="e" /></Item>)",
       [](TSkinItem* it) {
         TSkinItemSlice* a = TSkinItem::FindSlice(it, L"A");
         ASSERT_NE(a, nullptr) << "slice ids match without case";
         EXPECT_EQ(a->SliceRect.left, 1);
         EXPECT_EQ(a->SliceRect.top, 2);
         // The attributes give a size, so the right edge is 1 + 3 = 4 and the bottom 2 + 4 = 6.
         EXPECT_EQ(a->SliceRect.right, 4);
         EXPECT_EQ(a->SliceRect.bottom, 6);
         EXPECT_EQ(a->TransparentColor, clFuchsia);
         // A slice has one set of margins, so the second element overwrites the first. In a state
         // the second element would be the destination margins instead.
         EXPECT_EQ(a->Margins->Left, 2);
         EXPECT_TRUE(a->Margins->Scale);
         TSkinItemSlice* b = TSkinItem::FindSlice(it, L"b");
         EXPECT_EQ(b->SliceRect.left, 2);
         EXPECT_EQ(b->SliceRect.top, 3);
         // The text form is left, top, width, height: the right edge is 2 + 10 = 12 and the bottom
         // 3 + 20 = 23.
         EXPECT_EQ(b->SliceRect.right, 12);
         EXPECT_EQ(b->SliceRect.bottom, 23);
         EXPECT_EQ(b->Width(), 10);
         EXPECT_EQ(b->TransparentColor, clDefault) << "no transparent colour given";
         TSkinItemSlice* c = TSkinItem::FindSlice(it, L"c");
         EXPECT_EQ(c->SliceRect.left, 2);
         EXPECT_EQ(c->SliceRect.top, 3);
         // Reading stops at the x. What came before it is kept, and the far edges stay 0 even
         // though a valid 20 follows.
         EXPECT_EQ(c->SliceRect.right, 0);
         EXPECT_EQ(c->SliceRect.bottom, 0);
         TSkinItemSlice* d = TSkinItem::FindSlice(it, L"d");
         EXPECT_EQ(d->SliceRect.left, 5);
         // A negative number ends the reading just as text does, so the 4, 4 after it is not used.
         EXPECT_EQ(d->SliceRect.top, 0) << "-1 stops the reading";
         EXPECT_TRUE(TSkinItem::FindSlice(it, L"e")->Empty());
         EXPECT_EQ(TSkinItem::FindSlice(it, L"zz"), nullptr);
       }},
  };
  int n = 0;
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The running number gives each row a file of its own, so no row reads the text of another.
    const std::wstring file = L"case" + std::to_wstring(++n) + L".xml";
    ASSERT_TRUE(Load(file, Doc(c.Xml)));
    // The newest file is last in the list. Going through it instead of looking up a name means a
    // row that produced the wrong item is noticed.
    TSkinItemList* items = Engine->Files()->operator[](Engine->Files()->Count() - 1)->Items.get();
    // Checked before the item is taken, because Check relies on there being one.
    ASSERT_EQ(items->Count(), 1);
    c.Check((*items)[0]);
  }
}

TEST_F(SkinReadTable, ItemNamesFirstWinsAndUnnamedItemsTakeTheFileName) {
  ASSERT_TRUE(Load(L"one.xml", Doc(R"(<Item name="Button"><Part id="1" /></Item><Item name="button"><Part id="2" /></Item>)")));
  ASSERT_NE(Item(L"BUTTON"), nullptr);
  // Id 1 present and id 2 absent shows that the first item was kept whole and the second was not
  // merged into it.
  EXPECT_NE(TSkinItem::GetPart(Item(L"Button"), 1), nullptr);
  EXPECT_EQ(TSkinItem::GetPart(Item(L"Button"), 2), nullptr);
  EXPECT_EQ(Engine->Items()->Count(), 1);
  // A later file's item of the same name is skipped; the file still counts as a skin file.
  EXPECT_TRUE(Load(L"two.xml", Doc(R"(<Item name="BUTTON"><Part id="3" /></Item>)")));
  EXPECT_EQ(TSkinItem::GetPart(Item(L"Button"), 3), nullptr);
  EXPECT_EQ(Engine->Items()->Count(), 1);

  Write(L"Controls.xml", Doc(R"(<Item><Part /></Item>)"));
  // An item without a name takes the text passed to LoadSkinFile. The same file read as
  // Controls.xml therefore gives a second item under that name.
  ASSERT_TRUE(Engine->LoadSkinFile(L"Controls"));
  EXPECT_NE(Item(L"Controls"), nullptr);
  ASSERT_TRUE(Engine->LoadSkinFile(L"Controls.xml"));
  EXPECT_NE(Item(L"Controls.xml"), nullptr);
}

TEST_F(SkinReadTable, PartIdsRunFromPartIdStartAndRestartAtAnExplicitId) {
  // Numbering starts at 10, an explicit id takes over, and the next part continues from it: 10,
  // 20, 21.
  ASSERT_TRUE(Load(L"ids.xml", Doc(R"(<Item name="Ids" PartIdStart="10"><Part /><Part id="20" /><Part /></Item>)")));
  TSkinItem* it = Item(L"Ids");
  ASSERT_EQ(TSkinItem::GetPartCount(it), 3);
  EXPECT_EQ(TSkinItem::GetPartByIndex(it, 0)->Id, 10);
  EXPECT_EQ(TSkinItem::GetPartByIndex(it, 1)->Id, 20);
  EXPECT_EQ(TSkinItem::GetPartByIndex(it, 2)->Id, 21);
  EXPECT_EQ(it->PartIdStart, 10);
}

TEST_F(SkinReadTable, StatesContinueRightOrBelowAndTakeOverMarginsAndFont) {
  ASSERT_TRUE(Load(L"states.xml", Doc(R"(<Item name="R">
      <Part><State Top="0" Width="16" Height="16" /><State Top="0" Width="16" Height="16" /><State Top="0" Width="16" Height="16" /></Part>
      <Part><State Left="0" Top="0" Width="16" Height="16" /><State Left="0" Height="16" Width="16" /></Part>
      <Part>
        <State Width="8" Height="8"><Margins Left="1" Top="2" Right="3" Bottom="4" /><Font Name="Verdana" /></State>
        <State Width="8" Height="8" />
        <State Width="8" Height="8"><Margins Left="5" /><Margins Left="6" /><Margins Left="7" /></State>
      </Part></Item>)")));
  EXPECT_RECT(State(L"R", 0, 0), 0, 0, 16, 16);
  // No Left is given, so the state starts at the right edge of the one before: 16, and the third
  // at 32. A row of equal pictures needs just its sizes.
  EXPECT_RECT(State(L"R", 0, 1), 16, 0, 32, 16);
  EXPECT_RECT(State(L"R", 0, 2), 32, 0, 48, 16);
  // Here Left is given and Top is missing, so the state continues below: the top is the previous
  // bottom, 16.
  EXPECT_RECT(State(L"R", 1, 1), 0, 16, 16, 32);

  TSkinItemState* one = State(L"R", 2, 0);
  EXPECT_EQ(one->Margins->Left, 1);
  EXPECT_EQ(one->Margins->Bottom, 4);
  EXPECT_FALSE(one->Margins->Scale) << "a state's first Margins are in image pixels";
  EXPECT_EQ(one->DestMargins->Left, 1) << "one Margins element serves source and destination";
  EXPECT_EQ(one->DestMargins->Bottom, 4);
  TSkinItemState* next = State(L"R", 2, 1);
  EXPECT_EQ(next->Margins->Top, 2) << "taken over from the previous state";
  // Just the source margins are handed on; the destination margins start again at 0. A lone
  // Margins element, as in the first state, sets both.
  EXPECT_EQ(next->DestMargins->Top, 0);
  EXPECT_EQ(next->Font->Name, L"Verdana");
  TSkinItemState* three = State(L"R", 2, 2);
  // The first element is the source and the second the destination; the third, with Left 7, shows
  // up in neither.
  EXPECT_EQ(three->Margins->Left, 5);
  EXPECT_EQ(three->DestMargins->Left, 6);
  EXPECT_TRUE(three->DestMargins->Scale) << "destination margins scale by default";
}

TEST_F(SkinReadTable, PartTransparencyWinsOverItsStates) {
  ASSERT_TRUE(Load(L"tr.xml", Doc(R"(<Item name="T">
      <Part TransparentMode="Alpha"><State TransparentColor="$00123456" /></Part>
      <Part><State TransparentColor="clLime" /></Part>
      <Part TransparentColor="clRed" TransparentMode="none" />
      <Part />
    </Item>)")));
  // The part's own mode stays and the colour its state names is taken, so the two can come from
  // different elements.
  EXPECT_EQ(Part(L"T", 0)->TransparentMode, 2);
  EXPECT_EQ(Part(L"T", 0)->TransparentColor, 0x00123456);
  EXPECT_EQ(Part(L"T", 1)->TransparentMode, 1) << "a colour alone means mask mode";
  EXPECT_EQ(Part(L"T", 1)->TransparentColor, clLime);
  // An explicit none holds even next to a colour, which would otherwise mean mask mode. The colour
  // is still stored.
  EXPECT_EQ(Part(L"T", 2)->TransparentMode, 0);
  EXPECT_EQ(Part(L"T", 2)->TransparentColor, clRed);
  // The default colour is set even though the part is not transparent, so callers must ask
  // IsTransparent or the mode and not test the colour.
  EXPECT_EQ(Part(L"T", 3)->TransparentColor, 0xFF00FF);
  EXPECT_TRUE(TSkinItemPart::IsTransparent(Part(L"T", 0)));
  EXPECT_FALSE(TSkinItemPart::IsTransparent(Part(L"T", 3)));
}

TEST_F(SkinReadTable, BlankPartsImagesAndMapLists) {
  ASSERT_TRUE(Load(L"misc.xml", Doc(R"(<Graphic Name="file.png" />
      <Item name="M" InheritFrom="Base"><Graphic Name="item.bmp" Type="bmp" />
        <Part /><Part></Part><Part Name="Named"><Graphic Name="part.png" /></Part><Part id="5" />
        <MapList><Map Id="9" LangId="9" Mapto="9" /></MapList>
        <MapList>
          <Map Id="2" LangId="1033" Mapto="5" />
          <Map Id="3" LangId="0" Mapto="5" />
        </MapList>
      </Item><Item name="N"><Part /></Item>)")));
  TSkinItem* m = Item(L"M");
  EXPECT_EQ(m->BaseItemName, L"Base");
  // Both ways of writing an empty element count as blank. A name or picture is enough to end that,
  // and blank parts are the ones InheritFrom may fill.
  EXPECT_TRUE(TSkinItem::GetPartByIndex(m, 0)->Blank);
  EXPECT_TRUE(TSkinItem::GetPartByIndex(m, 1)->Blank);
  EXPECT_FALSE(TSkinItem::GetPartByIndex(m, 2)->Blank);
  EXPECT_EQ(TSkinItem::FindPartByName(m, L"NAMED"), TSkinItem::GetPartByIndex(m, 2));
  EXPECT_EQ(TSkinItem::GetPartByIndex(m, 2)->GetImageRef()->Name, L"part.png");
  // The picture is looked for in the part, then in its item, then in the file, and the nearest one
  // wins.
  EXPECT_EQ(TSkinItem::GetPartByIndex(m, 0)->GetImageRef()->Name, L"item.bmp");
  EXPECT_EQ(TSkinItem::GetPartByIndex(m, 0)->GetImageRef()->Type, L"bmp");
  EXPECT_EQ(TSkinItem::GetPart(Item(L"N"), 0)->GetImageRef()->Name, L"file.png") << "the file's image";

  // The later MapList replaced the first; white space between elements adds 0, 0, 0 entries.
  ASSERT_NE(m->MapList, nullptr);
  bool hasNine = false;
  for (const TSkinMapItem& e : m->MapList->Items) hasNine |= e.Id == 9;
  EXPECT_FALSE(hasNine);
  // GetPart maps the id by the engine's current language before it looks for the part. With 1033,
  // id 2 becomes 5; id 3 becomes 5 too, although no part has the id 3.
  Engine->LangID = 1033;
  EXPECT_EQ(TSkinItem::GetPart(m, 2)->Id, 5);
  EXPECT_EQ(TSkinItem::GetPart(m, 3)->Id, 5) << "LangId 0 serves languages without an entry";
  Engine->LangID = 1031;
  // Id 2 has an entry for 1033 alone, so under 1031 it stays unmapped and finds its own part.
  EXPECT_EQ(TSkinItem::GetPart(m, 2)->Id, 2);
  EXPECT_EQ(TSkinItem::GetPart(m, 3)->Id, 5);
  Engine->LangID = 0;
  EXPECT_EQ(TSkinItem::GetPart(m, 2)->Id, 2);
}

TEST_F(SkinReadTable, FailingFilesLeaveNothingBehind) {
  // Counted first, because a file may fail after some of its items were read and those must be
  // taken out again.
  const int before = Engine->Items()->Count();
  // A colour that is no colour anywhere fails the whole file, items read before it too.
  EXPECT_FALSE(Load(L"badcolour.xml", Doc(R"(<Item name="Good"><Part /></Item>
      <Item name="Bad"><Part><State><Color>notacolour</Color></State></Part></Item>)")));
  // Good was complete and valid, yet goes too: a file is kept or dropped as a whole.
  EXPECT_EQ(Item(L"Good"), nullptr);
  EXPECT_EQ(Item(L"Bad"), nullptr);
  EXPECT_FALSE(Load(L"badfont.xml", Doc(R"(<Item name="F"><Part><Font Color="blue-ish" /></Part></Item>)")));
  EXPECT_EQ(Item(L"F"), nullptr);
  // The document is well formed, but item2 is not an item, and a file without items does not count
  // as a skin file.
  EXPECT_FALSE(Load(L"noitems.xml", Doc(R"(<Graphic Name="x.png" /><item2 name="x" />)")));
  EXPECT_FALSE(Load(L"empty.xml", ""));
  EXPECT_FALSE(Load(L"notxml.xml", "this is not XML at all"));
  EXPECT_FALSE(Engine->LoadSkinFile(L"missing.xml"));
  EXPECT_FALSE(Engine->LoadSkinFile(L""));
  // A document that fails to parse part way is still read for what the parser produced;
  // either way nothing of a dropped file stays in the engine.
  const bool half = Load(L"broken.xml", "<Skin><Item name=\"Half\"><Part id=\"4\"/></Item><Item name=\"Cut\"><Part></Skin>");
  if (half)
    EXPECT_NE(Item(L"Half"), nullptr);
  else
    EXPECT_EQ(Engine->Items()->Count(), before);
}

TEST_F(SkinReadTable, LookupLoadsTheFileNamedAfterTheItemOnce) {
  // An empty name is answered at once and not taken as a file name.
  EXPECT_EQ(Engine->FindSkinItem(L""), nullptr);
  Write(L"ScrollBar.xml", Doc(R"(<Item name="ScrollBar"><Part><State Width="4" Height="4" /></Part></Item>)"));
  TSkinItem* sb = Engine->FindSkinItem(L"scrollbar");
  ASSERT_NE(sb, nullptr) << "the file named after the item is loaded on a miss";
  EXPECT_EQ(Engine->FindSkinPart(L"ScrollBar", 0), TSkinItem::GetPart(sb, 0));
  // A loaded item without the part gives null and not some other part.
  EXPECT_EQ(Engine->FindSkinPart(L"ScrollBar", 7), nullptr);

  // A file named after an item that it does not define is read once, not on every lookup.
  Write(L"Ghost.xml", Doc(R"(<Item name="Other"><Part /></Item>)"));
  // The number of files is the measure here: it grows by one at the first lookup and must stay
  // there, also for the name in capitals.
  const int files = Engine->Files()->Count();
  EXPECT_EQ(Engine->FindSkinItem(L"Ghost"), nullptr);
  EXPECT_EQ(Engine->Files()->Count(), files + 1);
  EXPECT_EQ(Engine->FindSkinItem(L"Ghost"), nullptr);
  EXPECT_EQ(Engine->FindSkinItem(L"GHOST"), nullptr);
  EXPECT_EQ(Engine->Files()->Count(), files + 1);

  // A name without a file is looked for once; a reload of the skin looks again.
  EXPECT_EQ(Engine->FindSkinItem(L"Late"), nullptr);
  Write(L"Late.xml", Doc(R"(<Item name="Late"><Part /></Item>)"));
  // The file exists by now, but the earlier miss is remembered, so a new file is not noticed until
  // the skin is reloaded.
  EXPECT_EQ(Engine->FindSkinItem(L"Late"), nullptr);
  ASSERT_TRUE(Engine->ReloadSkin());
  EXPECT_NE(Engine->FindSkinItem(L"Late"), nullptr);

  ASSERT_TRUE(Load(L"def.xml", Doc(R"(<Item name="Default"><Part /></Item>)")));
  // LookupSkinItem turns an empty name into the Default item, and FindSkinItem keeps answering
  // null, so callers choose the fallback by choosing the function.
  EXPECT_EQ(Engine->LookupSkinItem(L""), Item(L"Default"));
  EXPECT_EQ(Engine->FindSkinItem(L""), nullptr);
}

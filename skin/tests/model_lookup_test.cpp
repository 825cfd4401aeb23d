// The skin model's lookups and selection rules.
#include "model_support.h"

namespace {
// Widths serve as labels: in Sel the width is the state's index plus one. Part 1 lacks the states
// for disabled and focused, part 2 has an empty hot state and part 3 has no state. Base and
// Derived share the ids 0 and 1, of which Derived leaves 0 blank and lacks 4.
const char* kSelect = R"(<?xml version="1.0"?><Skin>
  <Item name="Sel">
    <Part id="0"><State Width="1" Height="1" /><State Width="2" Height="1" /><State Width="3" Height="1" />
                 <State Width="4" Height="1" /><State Width="5" Height="1" /></Part>
    <Part id="1"><State Width="1" Height="1" /><State Width="2" Height="1" /></Part>
    <Part id="2"><State Width="1" Height="1" /><State /></Part>
    <Part id="3" />
  </Item>
  <Item name="Base"><Graphic Name="base.png" />
    <Part id="0"><State Width="7" Height="7" /></Part>
    <Part id="1" Name="FromBase"><State Width="8" Height="8" /></Part>
    <Part id="4"><State Width="9" Height="9" /></Part>
  </Item>
  <Item name="Derived" InheritFrom="Base">
    <Part />
    <Part id="1" Name="Own"><State Width="2" Height="2" /></Part>
  </Item>
  <Item name="Ten" PartIdStart="10"><Part><State Width="1" Height="1" /></Part><Part><State Width="2" Height="2" /></Part></Item>
</Skin>)";
}  // namespace

class SkinModel : public SkinEngineTest {
protected:
  void SetUp() override {
    SkinEngineTest::SetUp();
    // The text is loaded afresh for each test, because selection adds grey copies and InheritFrom
    // changes the items.
    ASSERT_TRUE(Load(L"model.xml", kSelect));
  }
};

TEST_F(SkinModel, StateSelectionOrderAndFallbacks) {
  TSkinItemPart* full = Part(L"Sel", 0);
  struct {
    bool Enabled, Hot, Down, Focused;
    int Width;  // the width tells the state apart
  } rows[] = {
      {true, false, false, false, 1}, {true, true, false, false, 2}, {true, true, true, false, 3},
      {true, false, true, true, 3},   {true, false, false, true, 5}, {true, true, false, true, 2},
      {false, true, true, true, 4},   {false, false, false, false, 4},
  };
  // Disabled beats everything and gives state 3. Otherwise down gives 2, even when not hot, then
  // hot gives 1, then focus 4, and nothing gives 0. For example enabled, hot and focused is width
  // 2, state 1.
  for (auto& r : rows) {
    TSkinItemState* s = SelectPartState(full, r.Enabled, r.Hot, r.Down, r.Focused);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), r.Width) << r.Enabled << r.Hot << r.Down << r.Focused;
  }
  TSkinItemPart* two = Part(L"Sel", 1);
  EXPECT_EQ(SelectPartState(two, true, false, false, true), GetPartState(two, 0)) << "no state 4: state 0";
  // No state 3 exists, so disabled gets a grey copy made from state 0, as the width of 1 shows.
  TSkinItemState* grey = SelectPartState(two, false, false, false, false);
  ASSERT_NE(grey, nullptr);
  EXPECT_TRUE(grey->IsGray);
  EXPECT_EQ(grey->GetWidth(), 1);
  // Pointers are compared: the copy is made once and kept, so callers must not free it. The three
  // selection functions share it.
  EXPECT_EQ(SelectPartStateNoFocus(two, false, true, true), grey) << "the same grey copy every time";
  EXPECT_EQ(TSkinItem::SelectState(Item(L"Sel"), 1, false, false, false), grey);

  TSkinItemPart* emptyHot = Part(L"Sel", 2);
  EXPECT_EQ(SelectPartState(emptyHot, true, true, false, false), GetPartState(emptyHot, 1))
      << "an enabled part answers its chosen state even when it is empty";
  TSkinItemPart* none = Part(L"Sel", 3);
  // With no state at all there is nothing to fall back to or to copy in grey, so null is a normal
  // answer that callers must expect.
  EXPECT_EQ(SelectPartState(none, true, false, false, false), nullptr);
  EXPECT_EQ(SelectPartState(none, false, false, false, false), nullptr);
  EXPECT_EQ(SelectPartState(nullptr, true, false, false, false), nullptr);
  // The size and colour queries turn a missing part or state into 0 and clNone, which spares
  // callers a check of their own.
  EXPECT_EQ(TSkinItemPart::GetWidth(none), 0);
  EXPECT_EQ(TSkinItemPart::GetHeight(none), 0);
  EXPECT_EQ(TSkinItemPart::GetColor(none), clNone);
  EXPECT_EQ(TSkinItemPart::GetWidth(nullptr), 0);
  // A part's size is that of its first state, here width 1 and not the largest, 5.
  EXPECT_EQ(TSkinItemPart::GetSize(full).cx, 1);
}

TEST_F(SkinModel, NilSafeLookups) {
  EXPECT_EQ(TSkinItem::GetPart(nullptr, 0), nullptr);
  EXPECT_EQ(TSkinItem::GetPartByIndex(nullptr, 0), nullptr);
  // Sel has four parts, so 3 is the last valid index; both ends of the range are tried.
  EXPECT_EQ(TSkinItem::GetPartByIndex(Item(L"Sel"), 4), nullptr);
  EXPECT_EQ(TSkinItem::GetPartByIndex(Item(L"Sel"), -1), nullptr);
  // The part exists but has two states, so state 2 is one past the end.
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(Item(L"Sel"), 1, 2), nullptr);
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(Item(L"Sel"), 1, -1), nullptr);
  EXPECT_EQ(TSkinItem::GetNamedPartState(nullptr, L"x", 0), nullptr);
  EXPECT_EQ(TSkinItem::FindSlice(nullptr, L"x"), nullptr);
  EXPECT_EQ(TSkinItem::SelectStateEx(nullptr, 0, true, true, true, true), nullptr);
  EXPECT_FALSE(TSkinItem::HasStates(nullptr));
  EXPECT_TRUE(TSkinItem::HasStates(Item(L"Sel")));
  EXPECT_EQ(GetPartState(nullptr, 0), nullptr);
  EXPECT_EQ(TSkinItemPart::GetStateCount(nullptr), 0);
  EXPECT_FALSE(TSkinItemPart::IsTransparent(nullptr));
  // Part names match without case: the file says FromBase.
  EXPECT_EQ(TSkinItem::GetNamedPartState(Item(L"Base"), L"frombase", 0)->GetWidth(), 8);
  // PartIdStart 10: the states of parts 10 and 11.
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(Item(L"Ten"), 10, 0)->GetWidth(), 1);
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(Item(L"Ten"), 11, 0)->GetWidth(), 2);
  // In spite of its name, GetPartStateByIndex takes the part's id. Id 10 finds the first part of
  // Ten, while 0 finds nothing because the ids begin at 10.
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(Item(L"Ten"), 0, 0), nullptr);
}

TEST_F(SkinModel, InheritFromFillsOnlyBlankPartsAndCopiesAreNotAnimated) {
  TSkinItem* d = Item(L"Derived");
  // Loading the file does not apply the inheritance; the first part is still blank until
  // InheritFrom runs.
  ASSERT_TRUE(TSkinItem::GetPart(d, 0)->Blank);
  ASSERT_NE(TSkinItem::GetPart(Item(L"Base"), 0), nullptr);
  d->InheritFrom(Item(L"Base"));
  // The item gave no picture of its own, so the base's is taken along with the parts.
  EXPECT_EQ(d->Graphic->Name, L"base.png");
  ASSERT_NE(TSkinItem::GetPartStateByIndex(d, 0, 0), nullptr) << "a blank part is filled";
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(d, 0, 0)->GetWidth(), 7);
  EXPECT_EQ(TSkinItem::GetPart(d, 1)->Name, L"Own") << "a part with content keeps it";
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(d, 1, 0)->GetWidth(), 2);
  ASSERT_NE(TSkinItem::GetPartStateByIndex(d, 4, 0), nullptr) << "a missing part is added";
  EXPECT_EQ(TSkinItem::GetPartStateByIndex(d, 4, 0)->GetWidth(), 9);
  const int parts = TSkinItem::GetPartCount(d);
  // The second run finds no blank or missing part any more, so nothing is filled or added twice.
  d->InheritFrom(Item(L"Base"));
  EXPECT_EQ(TSkinItem::GetPartCount(d), parts) << "applying it again changes nothing";
  d->InheritFrom(nullptr);

  // Built by hand with a 10 x 10 rectangle, three frames and a rectangle marked as checked, so
  // that the copy shows which of these it takes over.
  TOwned<TSkinItemState> animated(Create<TSkinItemState>(d, TSkinItem::GetPart(d, 0)));
  animated->Right = 10;
  animated->Bottom = 10;
  animated->Animation->FrameCount = 3;
  animated->RectChecked = true;
  TOwned<TSkinItemState> copy(Create<TSkinItemState>(d, TSkinItem::GetPart(d, 0)));
  copy->Assign(animated.get());
  // The size comes across, but the copy has a single frame and its rectangle counts as unchecked,
  // so it is checked again before it is relied on.
  EXPECT_EQ(copy->Animation->FrameCount, 1);
  EXPECT_EQ(copy->GetWidth(), 10);
  EXPECT_FALSE(copy->RectChecked);
  EXPECT_THROW(copy->Assign(d), EConvertError) << "assigning an unrelated class raises";
}

TEST(SkinNames, ParseAndFormat) {
  struct {
    const wchar_t* Text;
    bool Ok;
    const wchar_t* Name;
    int Id;
  } rows[] = {
      {L"Button(2)", true, L"Button", 2}, {L"Button", true, L"Button", 0},  {L"(3)", false, L"", 0},
      {L"Button(x)", true, L"Button", 0}, {L"Button(2,3)", true, L"Button", 2}, {L"B(12", true, L"B", 12},
      {L"", false, L"", 0},               {L"Edit(3)", true, L"Edit", 3},
  };
  for (auto& r : rows) {
    // Both results start with junk so that a row also proves they are written when parsing fails:
    // (3) must leave an empty name and 0, not junk and 99.
    UnicodeString name = L"junk";
    int id = 99;
    // The number ends at the first character that is no digit: 2,3 gives 2, a missing closing
    // bracket still gives 12, and x gives 0 without failing the name.
    EXPECT_EQ(ParseSkinName(r.Text, name, id), r.Ok) << r.Text;
    EXPECT_EQ(name, r.Name) << r.Text;
    EXPECT_EQ(id, r.Id) << r.Text;
  }
  // Id 0 is left out, which matches the parser, where a name without brackets means 0.
  EXPECT_EQ(FormatSkinName(L"Button", 0), L"Button");
  EXPECT_EQ(FormatSkinName(L"Button", 2), L"Button(2)");
  // No name means no text at all, whatever the id.
  EXPECT_EQ(FormatSkinName(L"", 5), L"");
  EXPECT_EQ(FormatSkinName(L"B", -1), L"B(-1)");
}

TEST(SkinPosition, CalcRectByAnchor) {
  // The parent starts at (10, 20), not at the origin, so a result that forgot to add the parent's
  // offset would fail.
  const RECT parent{10, 20, 110, 220};
  struct {
    int RelPos;
    RECT Want;
  } rows[] = {
      {0, {11, 22, 14, 26}},   {1, {106, 22, 109, 26}},  {2, {11, 214, 14, 218}}, {3, {106, 214, 109, 218}},
      {4, {11, 22, 14, 214}},  {5, {11, 22, 105, 26}},   {6, {106, 22, 109, 214}}, {7, {11, 214, 105, 218}},
      {8, {11, 22, 105, 214}}, {9, {11, 22, 14, 26}},    {255, {11, 22, 14, 26}},
  };
  TOwned<TSkinItemPos> pos(Create<TSkinItemPos>());
  pos->X = 1;
  pos->Y = 2;
  pos->X2 = 5;
  pos->Y2 = 6;
  pos->Width = 3;
  pos->Height = 4;
  // RelPos 0 starts at 10 + 1 = 11. RelPos 1 measures X from the right: 110 - 1 = 109, less the
  // width 3 gives 106. RelPos 8 ignores the size and stretches to 110 - 5 = 105 and 220 - 6 = 214.
  // Values 9 and 255 act like 0.
  for (auto& r : rows) {
    pos->RelPos = static_cast<uint8_t>(r.RelPos);
    const RECT got = pos->CalcRect(parent);
    EXPECT_TRUE(EqualRect(&got, &r.Want)) << "RelPos " << r.RelPos << ": " << got.left << "," << got.top << ","
                                          << got.right << "," << got.bottom;
  }
  TOwned<TSkinItemPos> empty(Create<TSkinItemPos>());
  empty->X = 4;
  // An offset alone makes a position count as given, and clearing it undoes that.
  EXPECT_TRUE(empty->IsAssigned());
  RECT e = empty->CalcRect(parent);
  EXPECT_EQ(e.left, 14);
  EXPECT_EQ(e.right, 14) << "absolute with no size: an empty rectangle at the offset";
  empty->X = 0;
  EXPECT_FALSE(empty->IsAssigned());
}

TEST(SkinFonts, ApplyOnlyWhatWasGiven) {
  TOwned<TSkinFont> sf(Create<TSkinFont>());
  TOwned<TFont> f(Create<TFont>());
  f->SetName(L"Courier New");
  f->SetSize(12);
  f->SetColor(clGreen);
  f->SetStyle({fsItalic});
  // A fresh skin font has nothing set, so the target keeps its name, size, colour and italics.
  ApplySkinFont(sf.get(), f.get());
  EXPECT_EQ(f->Name(), L"Courier New");
  EXPECT_EQ(f->Size(), 12);
  EXPECT_EQ(f->Color(), clGreen);
  EXPECT_TRUE(f->Style() == TFontStyles{fsItalic}) << "a style never given is not applied";
  sf->Name = L"Tahoma";
  sf->Color = clWhite;
  sf->SetStyle({fsBold});
  f->Assign(sf.get());  // through AssignTo
  EXPECT_EQ(f->Name(), L"Tahoma");
  // The size was never set on the skin font, so 12 survives while the other values change.
  EXPECT_EQ(f->Size(), 12);
  EXPECT_EQ(f->Color(), clWhite);
  EXPECT_TRUE(f->Style() == TFontStyles{fsBold});
  TOwned<TSkinFont> back(Create<TSkinFont>());
  back->Assign(f.get());
  EXPECT_EQ(back->Size, 12);
  // Taking over a real font marks the style as given, so it will be applied later. Loaded stays
  // false, since nothing was read from a file.
  EXPECT_TRUE(back->StyleGiven);
  EXPECT_FALSE(back->Loaded);
  // A missing font on either side is ignored.
  ApplySkinFont(nullptr, f.get());
  ApplySkinFont(sf.get(), nullptr);
}

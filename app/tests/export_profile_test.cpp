// The output-profile catalogue over small profile files, the FourCC conversions, the encode
// record filled from a profile and the advanced settings, and the settings read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Langs.h"
#include "ProfilePane.h"
#include "ProfileSettings.h"
#include "export_support.h"
#include "rw_test.h"
#include "test_support.h"

using exporttest::TTestPane;

namespace {

// The catalogue looks up the current language; its manager goes at the end of the run.
const auto* const kLanguageEnvironment = AtEndOfRun(FreeLanguageMgr);

// Converts in two passes: the first call has no buffer and returns the byte count, the second
// fills a string of that size. The length is passed explicitly, so no terminating null is counted
// or written, and an empty input gives an empty string.
std::string Utf8(const std::wstring& w) {
  std::string s;
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  s.resize(size_t(n));
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Receiver for the list's change event. It ignores the sender and counts the calls, so a test can
// tell one notification for a load from one for each item.
class TChangeCounter : public TObject {
  RW_CLASS(TChangeCounter, TObject)
public:
  void Changed(TObject*) { ++Count; }
  int Count = 0;
};
RW_REGISTER(TChangeCounter) {}

class Catalogue : public ::testing::Test {
protected:
  // Returns the full path, so the call can stand directly as the argument of LoadFromFile. The
  // text goes out as UTF-8 without a byte order mark.
  std::wstring Write(const std::wstring& name, const std::wstring& xml) {
    const std::wstring path = dir / name;
    WriteAllBytes(path, Utf8(xml));
    return path;
  }
  // Declared before the pane and so destroyed after it: the folder is still there while the lists
  // go away.
  TempDir dir;
  TTestPane pane;
};

// Packs four characters with the first in the lowest byte, so F("MP4 ") is 0x2034504D. The
// parameter type accepts only literals of exactly four characters; a three-letter code must be
// written with its trailing space.
constexpr uint32_t F(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// The tests address these entries by position. With skip flags honoured, index 0 is id 1, index 1
// is id 12 (newid 40), and indexes 2 and 3 are the two entries with id 7. The element with id 2 is
// left out and Other is no format. Inserting an entry shifts the indexes used in several tests.
const wchar_t* const kFormats = LR"(<?xml version="1.0" encoding="utf-8"?>
<Formats>
  <FormatInfo id="1" categoryid="10" FourCC="MP4" icon="mp4" Format=".mp4">
    <name>MPEG-4</name><description>Phones and players</description>
    <EncParam>
      <Width>640</Width><Height>360</Height><FrameRate>29970</FrameRate>
      <VideoEncoder>H264</VideoEncoder><AudioEncoder>AAC</AudioEncoder>
      <VideoBitrate>1200000</VideoBitrate><AudioBitrate>128000</AudioBitrate>
      <SampleRate>44100</SampleRate><Channels>2</Channels>
      <ResizeStyle>1</ResizeStyle><Interpolation>2</Interpolation><Formate>3</Formate><Norm>1</Norm>
    </EncParam>
    <Resolution>320*240, 640*360,
      1280*720</Resolution>
    <FrameRate>25,29.97,30</FrameRate>
    <VideoBitrate>1200 kbps,800 kbps</VideoBitrate>
    <AudioBitrate>1280 kbps,128 kbps</AudioBitrate>
    <SampleRate>44100,48000</SampleRate>
    <Channel>1,2</Channel>
    <VideoEnclist>H264, MP4V</VideoEnclist>
    <AudioEnclist>AAC,,"A,B"</AudioEnclist>
  </FormatInfo>
  <formatinfo ID="2" NewId="40" skip="TRUE" FourCC="AVI"><name>Skipped</name></formatinfo>
  <FormatInfo id="12" newid="40" FourCC="AVI" Enabled="0"><name></name><description>Only a description</description></FormatInfo>
  <FormatInfo id="7" FourCC="WEBM"><name>Seven A</name></FormatInfo>
  <Other id="99"/>
  <FormatInfo id="7" FourCC="webm" categoryid="x"><name>Seven B</name>
    <EncParam><Width>wide</Width><Height>99999999999</Height><Channels>-2</Channels></EncParam></FormatInfo>
</Formats>)";

// Loads one catalogue and checks it item by item, then loads the same file again without skip
// flags and with a filter, and last a file that does not exist. Each load replaces the list, so
// the order of the steps matters.
TEST_F(Catalogue, FormatsReadWithSkipFlagsIdsAndOptionLists) {
  const std::wstring file = Write(L"format.dat", kFormats);
  TOwned<TChangeCounter> counter(Create<TChangeCounter>());
  pane.Formats->SetOnChange(Bind(counter.get(), &TChangeCounter::Changed));
  pane.Formats->LoadFromFile(file, true);
  EXPECT_EQ(counter->Count, 1) << "one notification for the whole load";
  // The counter dies at the end of the test body, before the pane does. Unhooking it keeps the
  // later loads and deletions from calling a freed object.
  pane.Formats->SetOnChange(nullptr);
  ASSERT_EQ(pane.Formats->Count(), 4);

  TProfileItem* mp4 = pane.Formats->Items(0);
  // The file says "MP4" with three letters; the code is padded with a space to four.
  EXPECT_EQ(mp4->FourCC, F("MP4 "));
  EXPECT_EQ(mp4->Extension, L".mp4");
  EXPECT_EQ(mp4->CategoryId, 10);
  EXPECT_EQ(mp4->VideoEncoder, F("H264"));
  EXPECT_EQ(mp4->AudioEncoder, F("AAC "));
  // The EncParam rate is in thousandths: 29970 in the file becomes 29.97 here, while the option
  // list holds the plain text "29.97".
  EXPECT_DOUBLE_EQ(mp4->FrameRate, 29.97);
  EXPECT_EQ(mp4->FrameRateText(), L"29.97 fps");
  EXPECT_EQ(mp4->ResolutionText(), L"640*360");
  EXPECT_EQ(mp4->ResizeStyle, 1);
  EXPECT_EQ(mp4->Interpolation, 2);
  EXPECT_EQ(mp4->Formate, 3);
  EXPECT_EQ(mp4->Norm, 1);
  ASSERT_EQ(mp4->ResolutionList->Count(), 3);
  EXPECT_EQ(mp4->ResolutionList->Strings(2), L"1280*720") << "a line break and its indent are skipped";
  ASSERT_EQ(mp4->VideoEncoderList->Count(), 2);
  EXPECT_EQ(mp4->VideoEncoderList->Strings(1), L"MP4V");
  EXPECT_EQ(EncoderListFourCC(mp4->VideoEncoderList, 0), F("H264"));
  EXPECT_EQ(EncoderListFourCC(mp4->VideoEncoderList, 1), F("MP4V"));
  ASSERT_EQ(mp4->AudioEncoderList->Count(), 2) << "the empty item is dropped";
  EXPECT_EQ(mp4->AudioEncoderList->Strings(1), L"\"A,B\"") << "quotes keep the comma and stay";
  EXPECT_EQ(EncoderListFourCC(mp4->AudioEncoderList, 0), F("AAC "));
  // Lookups of the defaults in their own lists; 128 also begins "1280", which comes first.
  EXPECT_EQ(mp4->IndexOfFrameRate(), 1);
  // The default 1200000 is looked up as kbps: 1200000 / 1000 = 1200, found in "1200 kbps" at index
  // 0.
  EXPECT_EQ(mp4->IndexOfVideoBitrate(), 0);
  EXPECT_EQ(mp4->IndexOfAudioBitrate(), 0);
  EXPECT_EQ(mp4->IndexOfSampleRate(), 0);
  // Two channels are the second entry of "1,2"; the result is a position, not the channel count.
  EXPECT_EQ(mp4->IndexOfChannels(), 1);

  TProfileItem* desc = pane.Formats->Items(1);
  // With an empty name the description moves up into its place and leaves the description empty.
  EXPECT_EQ(desc->Name, L"Only a description");
  EXPECT_EQ(desc->Description, L"");
  EXPECT_FALSE(desc->Enabled);
  // A newid takes precedence over the id. Lookups by effective id therefore find this item under
  // 40 and no longer under 12, while IndexOfId still goes by the plain 12.
  EXPECT_EQ(desc->EffectiveId(), 40);
  EXPECT_EQ(pane.Formats->FindByEffectiveId(40), desc);
  EXPECT_EQ(pane.Formats->IndexOfEffectiveId(12), -1);
  EXPECT_EQ(pane.Formats->IndexOfId(12), 1);
  // The largest plain id in the list is 12, so 40 can only come from a newid.
  EXPECT_EQ(pane.Formats->MaxId(), 40);
  EXPECT_EQ(desc->Width, 0) << "no EncParam: zeros";
  EXPECT_DOUBLE_EQ(desc->FrameRate, 0);
  EXPECT_EQ(desc->IndexOfFrameRate(), -1);

  EXPECT_EQ(pane.Formats->IndexOfId(7), 2);
  // The second argument is the index where the search starts, and that index is included: from 3
  // the item at 3 is found, from 4 the search is already past the end.
  EXPECT_EQ(pane.Formats->IndexOfId(7, 3), 3);
  EXPECT_EQ(pane.Formats->IndexOfId(7, 4), -1);
  TProfileItem* bad = pane.Formats->Items(3);
  EXPECT_EQ(bad->FourCC, F("webm")) << "case is kept";
  // The category id "x" and the width "wide" are not numbers and read as 0; neither costs the item
  // its place in the list.
  EXPECT_EQ(bad->CategoryId, 0);
  EXPECT_EQ(bad->Width, 0);
  EXPECT_EQ(bad->Height, 0) << "a number beyond 32 bits takes the default";
  // A negative number is still a number: the reader checks the syntax and not whether the value
  // makes sense.
  EXPECT_EQ(bad->Channels, -2);

  // Unflagged loading keeps the skipped element; MaxId is never lowered.
  pane.Formats->LoadFromFile(file, false);
  // The four items from before plus the skipped id 2. A load that appended would give 9.
  EXPECT_EQ(pane.Formats->Count(), 5);
  // Without skip flags two items have the effective id 40, and each call removes the first one
  // found. The largest id left is then 7, yet MaxId stays at 40.
  pane.Formats->Delete(pane.Formats->IndexOfEffectiveId(40));
  pane.Formats->Delete(pane.Formats->IndexOfEffectiveId(40));
  EXPECT_EQ(pane.Formats->MaxId(), 40);

  // The picker's container filter: exact text, case counts.
  pane.Filter->Add(L"WEBM");
  // Of the two entries with id 7 only the one spelt "WEBM" passes the filter; "webm" does not.
  pane.Formats->LoadFromFile(file, true);
  ASSERT_EQ(pane.Formats->Count(), 1);
  EXPECT_EQ(pane.Formats->Items(0)->Name, L"Seven A");

  // A missing file empties the list and raises nothing; the item of the previous load does not
  // stay behind.
  pane.Formats->LoadFromFile(dir / L"missing.dat", true);
  EXPECT_EQ(pane.Formats->Count(), 0);
}

// The same section is applied to both lists, which shows where they differ: a built-in format
// takes the translated name, a user format keeps its own.
TEST_F(Catalogue, TranslationsByPlainIdAndTheUserFormatRule) {
  pane.Formats->LoadFromFile(Write(L"format.dat", kFormats), true);
  pane.Users->LoadFromFile(Write(L"UserFormats.dat", LR"(<U><FormatInfo id="7" FourCC="MP4"><name>Mine</name>
      <description>old</description></FormatInfo></U>)"), true);
  ASSERT_EQ(pane.Users->Count(), 1);
  EXPECT_TRUE(pane.Users->Items(0)->IsUserFormat);
  // Gives one layout a width, so that the zero expected after the translation is a real change.
  pane.Formats->Items(2)->Layouts[1].Width = 5;

  // The entries with ID 0 and "abc" must reach no item, and the one with ID 40 would only match if
  // newid counted. The names checked below show that none of the three was used.
  XMLRef<IXMLDocument> doc = AdoptXMLDocument(XMLDocumentFromText(LR"(<Formats>
      <FormatInfo ID="7"><name>Sieben</name><description>Beschreibung</description></FormatInfo>
      <FormatInfo ID="12"><name></name><description>Nur Text</description></FormatInfo>
      <FormatInfo ID="40"><name>By newid</name></FormatInfo>
      <FormatInfo ID="0"><name>Zero</name></FormatInfo>
      <FormatInfo ID="abc"><name>NaN</name></FormatInfo></Formats>)"));
  XMLRef<IXMLElement> section = doc->GetDocumentElement();
  pane.Formats->ApplyTranslations(section.get());
  pane.Users->ApplyTranslations(section.get());
  // A null section is accepted and must undo nothing: the checks below see the result of the calls
  // before it.
  pane.Formats->ApplyTranslations(nullptr);

  EXPECT_EQ(pane.Formats->Items(2)->Name, L"Sieben");
  EXPECT_EQ(pane.Formats->Items(3)->Name, L"Sieben") << "both items with id 7";
  EXPECT_EQ(pane.Formats->Items(2)->Description, L"Beschreibung");
  EXPECT_EQ(pane.Formats->Items(2)->Layouts[1].Width, 0) << "layouts are zeroed";
  // id 12 (newid 40): translated by its id only; the description moves to the empty name.
  EXPECT_EQ(pane.Formats->Items(1)->Name, L"Only a description");
  EXPECT_EQ(pane.Formats->Items(1)->Description, L"Nur Text");
  // Id 1 has no entry in the section, so the item keeps its text from the file.
  EXPECT_EQ(pane.Formats->Items(0)->Name, L"MPEG-4");
  // A user format keeps its name; its description is translated.
  EXPECT_EQ(pane.Users->Items(0)->Name, L"Mine");
  EXPECT_EQ(pane.Users->Items(0)->Description, L"Beschreibung");
}

// The built-in formats are loaded once, before the loop, and only the user list reads the damaged
// files. Their count must stay 4 in every case, which shows that the two lists do not share a
// failure.
TEST_F(Catalogue, DamagedOrHostileUserFileLosesNoBuiltInFormat) {
  pane.Formats->LoadFromFile(Write(L"format.dat", kFormats), true);
  const struct {
    const char* name;
    // Raw bytes and not wide text, so that control characters and cut-off markup reach the parser
    // unchanged.
    std::string bytes;
    int users;  // what the lenient parser still reads
  } cases[] = {
      {"not xml", "\x01\x02 garbage <<<", 0},
      {"truncated", "<U><FormatInfo id=\"3\" FourCC=\"MP4\"><name>Half", 1},
      {"empty", "", 0},
      {"deep nesting", std::string(5000, '<'), 0},
      {"nested too deep", std::string("<U>") + [] { std::string s; for (int i = 0; i < 1500; ++i) s += "<a>"; return s; }(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAllBytes(dir / L"UserFormats.dat", c.bytes);
    // The same list is reused for all cases. The file truncated inside its name still yields one
    // item, and the empty file after it must bring the count back to 0.
    pane.Users->LoadFromFile(dir / L"UserFormats.dat", true);
    EXPECT_EQ(pane.Users->Count(), c.users);
    EXPECT_EQ(pane.Formats->Count(), 4);
  }
}

// One bad character in the second of three entries: the first stays, the list says which
// file and line stopped it, and a user file read so is not to be saved over.
TEST_F(Catalogue, FilesThatDoNotParseWholeAreReportedWithTheirLine) {
  // Each case puts one syntax error into the middle entry, once as a format and once as a
  // category, because both lists have to report it the same way.
  const struct {
    const char* What;
    const wchar_t* Format;
    const wchar_t* Category;
  } cases[] = {
      {"bare ampersand", L"<FormatInfo id=\"2\" FourCC=\"MP4\"><name>F2 & co</name></FormatInfo>",
       L"<category id=\"2\" title=\"C2 & co\"/>"},
      {"less-than in a text", L"<FormatInfo id=\"2\" FourCC=\"MP4\"><name>F2 < F3</name></FormatInfo>",
       L"<category id=\"2\" title=\"C2 < C3\"/>"},
      {"misspelt end tag", L"<FormatInfo id=\"2\" FourCC=\"MP4\"><name>F2</nmae></FormatInfo>",
       L"<category id=\"2\" title=\"C2\"></categroy>"},
      {"unquoted attribute", L"<FormatInfo id=2 FourCC=\"MP4\"><name>F2</name></FormatInfo>",
       L"<category id=2 title=\"C2\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::wstring users = Write(L"UserFormats.dat", std::wstring(L"<U>\n<FormatInfo id=\"1\" FourCC=\"MP4\"><name>F1</name></FormatInfo>\n") +
                                     c.Format + L"\n<FormatInfo id=\"3\" FourCC=\"MP4\"><name>F3</name></FormatInfo>\n</U>");
    pane.Users->LoadFromFile(users, true);
    // Only the first entry is certain. How many entries from the error onwards are kept is left
    // open, so the count is checked as a minimum.
    ASSERT_GE(pane.Users->Count(), 1);
    EXPECT_EQ(pane.Users->Items(0)->Name, L"F1");
    // The message must hold the full path followed directly by the line number, so the search text
    // is built from the path just written.
    EXPECT_NE(pane.Users->LoadError().find(users + L", line 3,"), UnicodeString::npos) << pane.Users->LoadError();
    EXPECT_FALSE(pane.Users->MayWriteBack());

    const std::wstring cats = Write(L"profile.dat", std::wstring(L"<P>\n<category id=\"1\" title=\"C1\"/>\n") + c.Category +
                                    L"\n<category id=\"3\" title=\"C3\"/>\n</P>");
    pane.Cats->LoadFromFile(cats, true);
    ASSERT_GE(pane.Cats->Count(), 1);
    EXPECT_EQ(pane.Cats->Items(0)->Title, L"C1");
    EXPECT_NE(pane.Cats->LoadError().find(cats + L", line 3,"), UnicodeString::npos) << pane.Cats->LoadError();
  }
  // A well-formed file read into the same list after four failed loads: the error text and the ban
  // on writing back must both be reset by the load.
  pane.Users->LoadFromFile(Write(L"UserFormats.dat", L"<U><FormatInfo id=\"1\"><name>F1 &amp; co</name></FormatInfo></U>"), true);
  EXPECT_EQ(pane.Users->LoadError(), L"");
  EXPECT_TRUE(pane.Users->MayWriteBack());
  EXPECT_EQ(pane.Users->Items(0)->Name, L"F1 & co");
}

// Formats and user formats are loaded before the categories, since FillItems picks from them. Six
// category elements are read and one is skipped, so the indexes 0 to 4 stand for the ids 10, 20,
// 30, 40 and 50.
TEST_F(Catalogue, CategoriesTypesColoursAndFilling) {
  pane.Formats->LoadFromFile(Write(L"format.dat", kFormats), true);
  pane.Users->LoadFromFile(Write(L"UserFormats.dat", LR"(<U><FormatInfo id="70" categoryid="3" FourCC="MP4">
      <name>Mine</name></FormatInfo></U>)"), true);
  pane.Cats->LoadFromFile(Write(L"profile.dat", LR"(<Profiles>
      <category id="10" title="Video" icon="v" class="Files" BackColor="$0000FF"/>
      <category id="11" title="Gone" skip="1"/>
      <category id="20" title="All" type="ALL" BackColor="clRed"/>
      <category id="30" title="Mine" type="custom" BackColor="no colour"/>
      <category id="40" title="Recent" type="recent"/>
      <category id="50" title="Odd" type="weird" BackColor=""/>
    </Profiles>)"), true);
  ASSERT_EQ(pane.Cats->Count(), 5);
  // The dollar sign marks a hexadecimal number. Red is in the low byte of such a colour, so
  // $0000FF and clRed come out as the same value.
  EXPECT_EQ(pane.Cats->Items(0)->BackColor, 0x0000FF);
  EXPECT_EQ(pane.Cats->Items(0)->Class, L"Files");
  EXPECT_EQ(pane.Cats->Items(1)->Type, pctAll);
  EXPECT_EQ(pane.Cats->Items(1)->BackColor, 0x0000FF) << "clRed";
  EXPECT_EQ(pane.Cats->Items(2)->BackColor, 0x1FFFFFFF) << "not a colour: none";
  // An unknown type word falls back to a normal category and does not reject the entry.
  EXPECT_EQ(pane.Cats->Items(4)->Type, pctNormal);
  EXPECT_EQ(pane.Cats->Items(4)->BackColor, 0x1FFFFFFF);
  EXPECT_EQ(pane.Cats->IndexOfType(pctRecent), 3);
  EXPECT_EQ(pane.Cats->IndexOfType(pctCustom), 2);
  EXPECT_EQ(pane.Cats->FindById(11), nullptr);
  EXPECT_TRUE(pane.Cats->HasNormalCategory(10));
  // The category with id 20 exists, but its type is "all"; the check asks for the type as well as
  // the id.
  EXPECT_FALSE(pane.Cats->HasNormalCategory(20));

  TProfileCategory* normal = pane.Cats->FindById(10);
  normal->FillItems();
  // Only the format with id 1 has categoryid 10.
  ASSERT_EQ(normal->Items->Count(), 1);
  EXPECT_EQ(normal->Items->Items(0)->Name, L"MPEG-4");
  // The category's list refers to items that belong to the pane's format list. If it owned them,
  // they would be freed twice.
  EXPECT_FALSE(normal->Items->OwnsItems());

  // "all": formats of normal categories and of none; user formats only while categories
  // are hidden.
  TProfileCategory* all = pane.Cats->FindById(20);
  all->FillItems();
  // Of the four formats one belongs to the normal category 10 and three have category id 0. The
  // user format is left out while categories are shown.
  EXPECT_EQ(all->Items->Count(), 4);
  pane.Show = false;
  all->FillItems();
  EXPECT_EQ(all->Items->Count(), 4) << "filled once";
  // Changing Show does not refill a category by itself. Reload drops the filled state, and the new
  // fill then adds the one user format: 4 + 1 = 5.
  all->Reload();
  EXPECT_EQ(all->Items->Count(), 5);

  TProfileCategory* custom = pane.Cats->FindById(30);
  custom->FillItems();
  ASSERT_EQ(custom->Items->Count(), 1);
  // Filling the custom category writes its own id into the user format, which came from the file
  // with 3.
  EXPECT_EQ(pane.Users->Items(0)->CategoryId, 30);
  TProfileCategory* recent = pane.Cats->FindById(40);
  recent->FillItems();
  EXPECT_EQ(recent->Items->Count(), 0);
  // Filled says that the fill has run, not that it found something, so an empty category is not
  // filled again each time.
  EXPECT_TRUE(recent->Filled);

  XMLRef<IXMLDocument> doc = AdoptXMLDocument(XMLDocumentFromText(LR"(<Profiles>
      <category ID="10" title="Videos" class=""/><category ID="0" title="Zero"/></Profiles>)"));
  // Set by hand so that the reset by the translation can be seen; a new title can change the
  // measured layout.
  normal->LayoutValid = true;
  XMLRef<IXMLElement> section = doc->GetDocumentElement();
  pane.Cats->ApplyTranslations(section.get());
  EXPECT_EQ(normal->Title, L"Videos");
  // An empty class attribute in the translation does not overwrite the one already there.
  EXPECT_EQ(normal->Class, L"Files");
  EXPECT_FALSE(normal->LayoutValid);
  normal->Invalidate();
  // One in total: the translation above resets the layout without telling the pane, and Invalidate
  // tells it once.
  EXPECT_EQ(pane.Invalidated, 1);
}

// Covers empty, one-item and two-item lists, and calls MoveNext again after the end, where it must
// keep returning false and not run past the list.
TEST_F(Catalogue, EnumeratorsAtTheirEdges) {
  int n = 0;
  for (TProfileItemListEnumerator e = pane.Formats->GetEnumerator(); e.MoveNext();) ++n;
  EXPECT_EQ(n, 0);
  TProfileItemListEnumerator none = pane.Formats->GetEnumerator();
  EXPECT_FALSE(none.MoveNext());
  EXPECT_FALSE(none.MoveNext());
  pane.Formats->Add(Create<TProfileItem>());
  pane.Formats->Add(Create<TProfileItem>());
  TProfileItemListEnumerator two = pane.Formats->GetEnumerator();
  ASSERT_TRUE(two.MoveNext());
  EXPECT_EQ(two.Current(), pane.Formats->Items(0));
  ASSERT_TRUE(two.MoveNext());
  EXPECT_EQ(two.Current(), pane.Formats->Items(1));
  EXPECT_FALSE(two.MoveNext());
  EXPECT_FALSE(two.MoveNext());

  TProfileCategoryListEnumerator cats = pane.Cats->GetEnumerator();
  EXPECT_FALSE(cats.MoveNext());
  pane.Cats->Add(Create<TProfileCategory>(&pane));
  // Fetches a new enumerator after the Add, because the old one has already reached its end.
  cats = pane.Cats->GetEnumerator();
  EXPECT_TRUE(cats.MoveNext());
  EXPECT_FALSE(cats.MoveNext());

  // Extract leaves the item to the caller; a non-owning list frees nothing.
  TProfileItem* first = pane.Formats->Items(0);
  // The item leaves the list unfreed, so the second call no longer finds it and returns null. From
  // here on the test has to free it.
  EXPECT_EQ(pane.Formats->Extract(first), first);
  EXPECT_EQ(pane.Formats->Extract(first), nullptr);
  // A list created with a null owner only refers to its items. Were Clear to free the item, the
  // Free below would be a second one.
  TOwned<TProfileItemList> refs(Create<TProfileItemList>(nullptr));
  refs->Add(first);
  refs->Clear();
  Free(first);
  // One item is left after the extraction, so index 5 is out of range and must raise, not return
  // null.
  ExpectRaises<EListError>([&] { pane.Formats->Items(5); });
}

// ---------------------------------------------------------------------------------------
// FourCCs and the encode record

TEST(FourCC, Conversions) {
  // Shorter text is padded with spaces and longer text is cut after four characters, so "H2645"
  // gives the code of "H264". Empty text is the exception: it gives 0 and not four spaces.
  const struct {
    const wchar_t* text;
    uint32_t code;
  } cases[] = {
      {L"", 0},
      {L"MP4", 0x2034504D},  // 'M' 'P' '4' ' '
      {L"YV12", 0x32315659},
      {L"H2645", F("H264")},
      {L"aac", F("aac ")},
      {L"A", F("A   ")},
  };
  for (const auto& c : cases) EXPECT_EQ(FourCCFromText(c.text), c.code) << rwtest_detail::Narrow(c.text);
  EXPECT_EQ(FourCCFromText(L"MP4"), F("MP4 "));
  // Letter case is part of the code, so a comparison of codes never treats "aac" and "AAC" as
  // equal.
  EXPECT_NE(FourCCFromText(L"aac"), FourCCFromText(L"AAC"));
  EXPECT_EQ(StrToFourCC(L"YV12"), 0x32315659u);
  EXPECT_EQ(StrToFourCC(L"COPY"), F("COPY"));
  // The way back keeps the padding: the text has four characters, with the space at the end.
  EXPECT_EQ(FourCCToText(F("MP4 ")), L"MP4 ");
  EXPECT_EQ(FourCCToText(0x32315659), L"YV12");
}

// One record is passed through all steps: cleared, filled from a profile, overlaid with the
// settings. It is cleared again wherever leftovers of the step before could hide an error.
TEST_F(Catalogue, EncodeRecordFromProfileAndAdvancedSettings) {
  pane.Formats->LoadFromFile(Write(L"format.dat", kFormats), true);
  auto p = std::make_unique<TEncodeParams>();
  // Fills the record with a non-zero pattern first, so that a byte which ClearEncodeParams leaves
  // alone shows up in the comparison.
  std::memset(p.get(), 0xCC, sizeof *p);
  ClearEncodeParams(*p);
  static const TEncodeParams zero{};
  EXPECT_EQ(p->Video.ImageFourCC, 0x32315659u);
  EXPECT_EQ(p->Video.BitsPerPixel, 12);
  EXPECT_EQ(p->Audio.BitsPerSample, 16);
  // A copy in which the three non-zero defaults are set to 0, so the whole record can be compared
  // with zeros while the original keeps its defaults for the next steps.
  auto rest = std::make_unique<TEncodeParams>(*p);
  rest->Video.ImageFourCC = 0;
  rest->Video.BitsPerPixel = 0;
  rest->Audio.BitsPerSample = 0;
  EXPECT_EQ(std::memcmp(rest.get(), &zero, sizeof zero), 0) << "every other byte is zero";

  // Without a profile the call reports false and leaves the container at the 0 set by the
  // clearing.
  EXPECT_FALSE(EncodeParamsFromProfile(nullptr, *p));
  EXPECT_EQ(p->ContainerFourCC, 0u);
  ASSERT_TRUE(EncodeParamsFromProfile(pane.Formats->Items(0), *p));
  EXPECT_EQ(p->ContainerFourCC, F("MP4 "));
  EXPECT_EQ(p->Video.FourCC, F("H264"));
  EXPECT_EQ(p->Video.Width, 640);
  EXPECT_EQ(p->Video.Height, 360);
  EXPECT_DOUBLE_EQ(p->Video.FrameRate, 29.97);
  EXPECT_EQ(p->Video.Bitrate, 1200000);
  EXPECT_EQ(p->Video.ResizeStyle, 1);
  EXPECT_EQ(p->Video.Interpolation, 2);
  EXPECT_EQ(p->Video.Formate, 3);
  EXPECT_EQ(p->Video.Norm, 1);
  EXPECT_EQ(p->Audio.FourCC, F("AAC "));
  EXPECT_EQ(p->Audio.SampleRate, 44100);
  EXPECT_EQ(p->Audio.Channels, 2);
  EXPECT_EQ(p->Audio.Bitrate, 128000);
  uint8_t gap[4];
  // Copies out the four bytes from offset 12 and joins them with OR, which gives 0 only if all
  // four are 0. Filling the record must not disturb them.
  std::memcpy(gap, reinterpret_cast<uint8_t*>(p.get()) + 12, 4);
  EXPECT_EQ(gap[0] | gap[1] | gap[2] | gap[3], 0);

  // A profile without EncParam: zero codecs, sizes and rates; container and constants set.
  ClearEncodeParams(*p);
  // Item 1 has a container but no EncParam, and the call still succeeds: a profile without codecs
  // is no failure.
  ASSERT_TRUE(EncodeParamsFromProfile(pane.Formats->Items(1), *p));
  EXPECT_EQ(p->ContainerFourCC, F("AVI "));
  EXPECT_EQ(p->Video.FourCC, 0u);
  EXPECT_EQ(p->Video.Width, 0);
  EXPECT_EQ(p->Audio.SampleRate, 0);
  EXPECT_EQ(p->Video.ImageFourCC, 0x32315659u);

  // The advanced settings replace nine values.
  TOwned<TCustomProfileSettings> s(Create<TCustomProfileSettings>());
  s->VideoFourCC = F("MP4V");
  s->VideoWidth = 320;
  s->VideoHeight = 240;
  s->VideoFrameRate = 25;
  s->VideoBitrate = 800000;
  s->AudioFourCC = F("MP3 ");
  s->AudioSampleRate = 48000;
  s->Channels = 6;
  s->AudioBitrate = 192000;
  // The profile is applied first and the settings after it. The container therefore changes from
  // AVI back to MP4, the width becomes 320 and not 640, and values the settings do not have stay
  // those of the profile.
  FillEncodeParams(pane.Formats->Items(0), s.get(), *p);
  EXPECT_EQ(p->ContainerFourCC, F("MP4 "));
  EXPECT_EQ(p->Video.FourCC, F("MP4V"));
  EXPECT_EQ(p->Video.Width, 320);
  EXPECT_EQ(p->Video.Height, 240);
  EXPECT_DOUBLE_EQ(p->Video.FrameRate, 25);
  EXPECT_EQ(p->Video.Bitrate, 800000);
  EXPECT_EQ(p->Video.ResizeStyle, 1) << "from the profile";
  EXPECT_EQ(p->Audio.FourCC, F("MP3 "));
  EXPECT_EQ(p->Audio.SampleRate, 48000);
  EXPECT_EQ(p->Audio.Channels, 6);
  EXPECT_EQ(p->Audio.Bitrate, 192000);
  // Without a profile only the nine values change.
  ClearEncodeParams(*p);
  FillEncodeParams(nullptr, s.get(), *p);
  EXPECT_EQ(p->ContainerFourCC, 0u);
  EXPECT_EQ(p->Video.Width, 320);
}

// Replaces the global Config by one on an empty file in a temporary folder, so the tests neither
// read nor change the user's settings. TearDown puts the old one back before the folder is
// removed.
class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    saved = Config;
    Config = TConfig::Init(dir / L"test.ini", L"");
  }
  void TearDown() override { Config = saved; }
  TempDir dir;
  TConfig saved;
};

TEST_F(Settings, AdvancedSettingsReadBackFromTheSettingsFile) {
  TOwned<TCustomProfileSettings> fresh(Create<TCustomProfileSettings>());
  EXPECT_EQ(fresh->FormatIdIndex, -1);
  // With no keys present the index keeps its starting value of -1, meaning no selection, which
  // differs from the valid position 0.
  fresh->Load();  // no keys at all
  EXPECT_EQ(fresh->FormatIdIndex, -1);
  EXPECT_EQ(fresh->FormatId, 0);
  // Load has a side effect: it leaves the shared Config pointing at this section.
  EXPECT_EQ(Config.Section, L"Output");

  TOwned<TCustomProfileSettings> s(Create<TCustomProfileSettings>());
  s->FormatId = 40;
  s->VideoFourCC = F("H264");
  // As a signed 32-bit number this is -524246912, which must turn into the same code again when
  // read.
  s->AudioFourCC = 0xE0C0A080;  // high byte set: survives the signed write
  s->VideoBitrate = 1200000;
  s->VideoFrameRate = 29.97;
  s->VideoWidth = 640;
  s->VideoHeight = 360;
  s->AudioBitrate = 128000;
  s->AudioSampleRate = 44100;
  s->Channels = 6;
  s->SettingType = 2;
  s->FormatIdIndex = 3;
  // The eight option indexes from here on are 1 to 8, all different, so two keys mixed up between
  // Save and Load would be noticed.
  s->VideoResoIndex = 1;
  s->VideoFrameRateIndex = 2;
  s->AudioEncoderIndex = 3;
  s->VideoEncoderIndex = 4;
  s->AudioBitrateIndex = 5;
  s->VideoBitrateIndex = 6;
  s->AudioSampleRateIndex = 7;
  s->AudioChannelsIndex = 8;
  s->Save();
  // "H264" is 0x34363248, which is 875967048; the value is stored as a number and not as its four
  // letters.
  EXPECT_EQ(Config.ReadStringW(L"Output", L"VideoFourCC", L""), L"875967048") << "decimal";

  // A new object, so that the values can only come from the file.
  TOwned<TCustomProfileSettings> back(Create<TCustomProfileSettings>());
  back->Load();
  EXPECT_EQ(back->FormatId, 40);
  EXPECT_EQ(back->VideoFourCC, F("H264"));
  EXPECT_EQ(back->AudioFourCC, 0xE0C0A080u);
  EXPECT_EQ(back->VideoBitrate, 1200000);
  EXPECT_DOUBLE_EQ(back->VideoFrameRate, 29.97);
  EXPECT_EQ(back->VideoWidth, 640);
  EXPECT_EQ(back->VideoHeight, 360);
  EXPECT_EQ(back->AudioBitrate, 128000);
  EXPECT_EQ(back->AudioSampleRate, 44100);
  EXPECT_EQ(back->Channels, 6);
  EXPECT_EQ(back->SettingType, 2);
  EXPECT_EQ(back->FormatIdIndex, 3);
  EXPECT_EQ(back->VideoResoIndex, 1);
  EXPECT_EQ(back->VideoFrameRateIndex, 2);
  EXPECT_EQ(back->AudioEncoderIndex, 3);
  EXPECT_EQ(back->VideoEncoderIndex, 4);
  EXPECT_EQ(back->AudioBitrateIndex, 5);
  EXPECT_EQ(back->VideoBitrateIndex, 6);
  EXPECT_EQ(back->AudioSampleRateIndex, 7);
  EXPECT_EQ(back->AudioChannelsIndex, 8);

  // Unreadable values keep the field; FormatId falls back to 0.
  Config.WriteStringW(L"Output", L"VideoWidth", L"wide");
  Config.WriteStringW(L"Output", L"FormatId", L"x");
  // Loads into an object that already holds 640 and 40: the unreadable width leaves the 640, while
  // the unreadable id replaces the 40 with 0.
  back->Load();
  EXPECT_EQ(back->VideoWidth, 640);
  EXPECT_EQ(back->FormatId, 0);
  Config.EraseSection(L"Output");
  TOwned<TCustomProfileSettings> after(Create<TCustomProfileSettings>());
  after->Load();
  EXPECT_EQ(after->FormatIdIndex, -1);
}

TEST_F(Settings, OutputFoldersAndAccounts) {
  // With no stored value the folder is "Output" under the given data folder. A missing backslash
  // is added between them and one is put at the end; the call with "C:\\Data\\" below gives the
  // same result.
  EXPECT_EQ(ReadOutputPath(OutputPathKey, L"C:\\Data"), L"C:\\Data\\Output\\");
  WriteOutputPath(DeviceOutputPathKey, L"D:\\Phone\\");
  EXPECT_EQ(ReadOutputPath(DeviceOutputPathKey, L"C:\\Data\\"), L"D:\\Phone\\");
  // Writing the device folder must not affect the other key, which still gives its default.
  EXPECT_EQ(ReadOutputPath(OutputPathKey, L"C:\\Data\\"), L"C:\\Data\\Output\\");

  Config.WriteStringW(L"Account", L"0", L"first");
  // The key numbers have a gap on purpose: the loader must go on past the missing 1 and 2 and put
  // this name at position 1.
  Config.WriteStringW(L"Account", L"3", L"second");
  TOwned<TStringList> list(Create<TStringList>());
  LoadAccountList(list.get());
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Strings(1), L"second");
  // A name of blanks only is empty once trimmed and is not added.
  AddAccount(list.get(), L"  ");
  AddAccount(list.get(), L"FIRST");
  EXPECT_EQ(list->Count(), 2) << "the same name in other letters changes nothing";
  EXPECT_EQ(list->Strings(0), L"first");
  // Each name is trimmed and put at the front. Two old names and nine new ones make eleven, one
  // above the limit of ten, so the last one, "second", drops out.
  for (int i = 0; i < 9; ++i) AddAccount(list.get(), L" user" + std::to_wstring(i) + L" ");
  ASSERT_EQ(list->Count(), 10);
  EXPECT_EQ(list->Strings(0), L"user8");
  EXPECT_EQ(list->Strings(9), L"first") << "the eleventh name dropped the oldest";
  // The name to delete is trimmed as well, and an unknown name is ignored: 10 - 1 = 9.
  DeleteAccount(list.get(), L" user8");
  DeleteAccount(list.get(), L"nobody");
  EXPECT_EQ(list->Count(), 9);
  SaveAccountList(list.get());
  TOwned<TStringList> back(Create<TStringList>());
  LoadAccountList(back.get());
  ASSERT_EQ(back->Count(), 9);
  EXPECT_EQ(back->Strings(0), L"user7");
  // Nine names take the keys 0 to 8, so a key 9 would be a leftover.
  EXPECT_FALSE(Config.ValueExists(L"Account", L"9"));
}

}  // namespace

/*
 * Checks TConfig and the free Ini functions against an ini file on disk. Some tests write the
 * file's bytes directly, to fix what the reader meets, while others go through the writers and
 * read the result back. Calls without a section argument use the section given to TConfig::Init,
 * here "Output". Failed or unreadable values show up as the caller's default, so the defaults are
 * chosen to differ from what a wrong parse would give.
 */
#include <gtest/gtest.h>

#include "SysConfigs.h"
#include "test_support.h"

namespace {

// Members initialise in declaration order: file needs dir, and cfg needs file. The accented file
// name makes each test also cover a non-ASCII path.
struct IniFile : ::testing::Test {
  TempDir dir;
  std::wstring file = dir / L"Réglages.ini";
  TConfig cfg = TConfig::Init(file, L"Output");
  void Raw(const std::string& text) { WriteAllBytes(file, text); }
};

}  // namespace

TEST_F(IniFile, IntegerEncodings) {
  Raw("[S]\r\na=0x1F\r\nb=0X1f\r\nc=$1F\r\nd=0x\r\ne=12abc\r\nf=-5\r\ng=\r\nh=99999999999\r\n");
  // 0x1F, 0X1f and $1F are hexadecimal: 1 * 16 + 15 = 31. A bare prefix, trailing letters, empty
  // text, a number beyond 32 bits and a missing key give the default 7, not 0 or a partial 12.
  struct { const wchar_t* key; int value; } cases[] = {
      {L"a", 31}, {L"b", 31}, {L"c", 31}, {L"d", 7}, {L"e", 7}, {L"f", -5}, {L"g", 7}, {L"h", 7}, {L"none", 7}};
  for (auto& c : cases) EXPECT_EQ(cfg.ReadSectionInteger(L"S", c.key, 7), c.value) << c.key;
}

TEST_F(IniFile, Booleans) {
  Raw("[S]\r\ntwo=2\r\nminus=-1\r\nzero=0\r\ntext=abc\r\n");
  // A number other than zero is true, even -1. Each default here is the opposite of the stored
  // value, so the result must come from the file; text that is no number returns the default,
  // hence the two calls for it.
  EXPECT_TRUE(cfg.ReadBool(L"S", L"two", false));
  EXPECT_TRUE(cfg.ReadBool(L"S", L"minus", false));
  EXPECT_FALSE(cfg.ReadBool(L"S", L"zero", true));
  EXPECT_TRUE(cfg.ReadBool(L"S", L"text", true));
  EXPECT_FALSE(cfg.ReadBool(L"S", L"text", false));
  cfg.WriteBool(L"S", L"t", true);
  cfg.WriteBool(L"S", L"f", false);
  EXPECT_EQ(cfg.ReadStringW(L"S", L"t", L""), L"1");
  EXPECT_EQ(cfg.ReadStringW(L"S", L"f", L""), L"0");
}

TEST_F(IniFile, StringsRoundTripAndLengthLimit) {
  cfg.WriteStringW(L"Account", L"Title", L"Été à Zürich ジ");
  EXPECT_EQ(cfg.ReadStringW(L"Account", L"Title", L""), L"Été à Zürich ジ");
  EXPECT_EQ(cfg.ReadString(L"Account", L"Missing", L"def"), L"def");
  cfg.WriteString(L"S", L"long", std::wstring(3000, L'q'));
  // Reading cuts a long value without an error: of the 3000 characters written, the first 2047
  // come back.
  EXPECT_EQ(cfg.ReadString(L"S", L"long", L""), std::wstring(2047, L'q'));
}

TEST_F(IniFile, LineBreaksCannotCreateKeysOrSections) {
  // Writing drops CR and LF, so this value stays on one line and its bracket and equals signs
  // remain plain text. Section and key names are treated alike: "Up\ndate" becomes "Update" and
  // "K\r\ney" becomes "Key".
  cfg.WriteStringW(L"Update", L"Version", L"1.0\r\nSetupFile=evil.exe\n[Other]\r\nx=1");
  EXPECT_FALSE(cfg.ValueExists(L"Update", L"SetupFile"));
  EXPECT_FALSE(cfg.ValueExists(L"Other", L"x"));
  std::vector<UnicodeString> keys;
  IniReadSection(file, L"Update", keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], L"Version");
  cfg.WriteStringW(L"Up\ndate", L"K\r\ney", L"v");
  EXPECT_EQ(cfg.ReadStringW(L"Update", L"Key", L""), L"v");
}

TEST_F(IniFile, CurrentSectionOperationsAndFloats) {
  cfg.WriteInteger(L"Width", 640);
  EXPECT_EQ(cfg.ReadSectionInteger(L"Output", L"Width", 0), 640);
  // FormatSettings is global, so it is saved and put back for later tests. ReadFloat has to run
  // before the restore, because "29,97" needs the comma as separator.
  TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = L',';
  cfg.WriteFloat(L"Fps", 29.97);
  EXPECT_EQ(cfg.ReadStringW(L"Output", L"Fps", L""), L"29,97");
  EXPECT_DOUBLE_EQ(cfg.ReadFloat(L"Fps", 0), 29.97);
  FormatSettings = saved;
  cfg.WriteString(L"Output", L"Bad", L"x1.5");
  EXPECT_DOUBLE_EQ(cfg.ReadFloat(L"Bad", 2.5), 2.5);
  EXPECT_DOUBLE_EQ(cfg.ReadFloat(L"Nothing", 2.5), 2.5);
}

TEST_F(IniFile, DateTimes) {
  TDateTime when = EncodeDate(2026, 12, 19) + EncodeTime(8, 30, 0, 0);
  cfg.WriteDateTime(L"System", L"LastCheck", when);
  // A TDateTime counts days, so 1e-6 is about 0.09 seconds: the time of day must survive the text
  // form to the second.
  EXPECT_NEAR(cfg.ReadDateTime(L"System", L"LastCheck", 0), when, 1e-6);
  cfg.WriteString(L"System", L"Broken", L"not a date");
  EXPECT_EQ(cfg.ReadDateTime(L"System", L"Broken", 42.0), 42.0);
}

TEST_F(IniFile, KeysSectionsAndManyKeys) {
  cfg.WriteBool(L"System", L"UpdateFlag", true);
  EXPECT_TRUE(cfg.ValueExists(L"System", L"updateflag"));
  cfg.DeleteKey(L"System", L"UpdateFlag");
  EXPECT_FALSE(cfg.ValueExists(L"System", L"UpdateFlag"));
  // Deleting a key that does not exist must pass quietly; an exception would fail the test.
  cfg.DeleteKey(L"System", L"NeverThere");

  // More key names than the first section buffer holds (twice over): every one is found.
  std::string text = "[Big]\r\n";
  size_t names = 0, count = 0;
  while (names <= 2 * IniSectionBufferChars) {
    std::string key = "SomeRatherLongKeyName" + std::to_string(count++);
    // Each name counts one extra character for its terminator in the list of names.
    names += key.size() + 1;
    text += key + "=1\r\n";
  }
  Raw(text);
  std::vector<UnicodeString> keys;
  IniReadSection(file, L"Big", keys);
  EXPECT_EQ(keys.size(), count);
  // count is already one past the last key, hence count - 1. The last name is the first to go if
  // the list is cut, and the odd case checks that lookup ignores case.
  EXPECT_TRUE(cfg.ValueExists(L"Big", L"somerATHERlongkeyname" + IntToStr(static_cast<int>(count - 1))));

  cfg.EraseSection(L"Big");
  // keys still holds the names from the earlier call, so this also proves that IniReadSection
  // clears its output.
  IniReadSection(file, L"Big", keys);
  EXPECT_TRUE(keys.empty());
}

TEST_F(IniFile, ManyValuesInOneWriteKeepTheRestOfTheFile) {
  Raw("[Output]\r\nkeep=1\r\nWIDTH=320\r\nlast=z\r\n[Other]\r\nWidth=7\r\n");
  // An existing key is replaced where it stands and takes the new spelling, so WIDTH becomes Width
  // in second place. Title is new and goes to the end of [Output], ahead of [Other], whose own
  // Width stays 7.
  IniWriteValues(file, L"Output", {{L"Width", L"640"}, {L"Title", L"Été\r\nx=1"}, {L"last", L"y"}});
  std::vector<UnicodeString> keys;
  IniReadSection(file, L"Output", keys);
  EXPECT_EQ(keys, (std::vector<UnicodeString>{L"keep", L"Width", L"last", L"Title"}));
  EXPECT_EQ(cfg.ReadStringW(L"Output", L"keep", L""), L"1");
  EXPECT_EQ(cfg.ReadSectionInteger(L"Output", L"width", 0), 640);
  EXPECT_EQ(cfg.ReadStringW(L"Output", L"last", L""), L"y");
  EXPECT_EQ(cfg.ReadStringW(L"Output", L"Title", L""), L"Étéx=1");
  EXPECT_EQ(cfg.ReadSectionInteger(L"Other", L"Width", 0), 7);
  IniWriteValues(file, L"New", {{L"a", L"1"}});
  EXPECT_EQ(cfg.ReadSectionInteger(L"New", L"a", 0), 1);
  EXPECT_THROW(IniWriteValues(dir / L"no\\such\\x.ini", L"S", {{L"k", L"v"}}), EIniWriteError);
}

TEST(IniFailures, WriteToMissingFolderRaisesWithFileName) {
  TempDir dir;
  std::wstring file = dir / L"no\\such\\folder\\x.ini";
  TConfig cfg = TConfig::Init(file, L"");
  // The message is compared as well as the type, which EXPECT_THROW cannot do.
  try {
    cfg.WriteString(L"S", L"k", L"v");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), L"Unable to write to " + file);
  }
  EXPECT_THROW(cfg.WriteBool(L"S", L"k", true), EIniWriteError);
  EXPECT_EQ(cfg.ReadStringW(L"S", L"k", L"d"), L"d");
  // A TConfig that never went through Init must accept both calls without throwing.
  TConfig empty;
  empty.UpdateFile();
  empty.Done();
}

/*
 * Runs TMemIniFile against a real file in the temp directory: parsing, typed values, hex data and
 * floats. Each test holds a TTempIni, which clears its path on construction and deletes the file
 * at the end. Tests that look at the file again, as bytes or through a second object, call
 * UpdateFile first.
 */
#include <gtest/gtest.h>

#include <string>

#include "inifiles.h"
#include "streams.h"

namespace {

struct TTempIni {
  UnicodeString Name;
  TTempIni() {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // The process id keeps parallel runs apart. Within one process the name is the same each time,
    // so only one TTempIni should live at once.
    Name = UnicodeString(dir) + L"rw_ini_" + IntToStr(GetCurrentProcessId()) + L".ini";
    DeleteFileW(Name.c_str());
  }
  ~TTempIni() { DeleteFileW(Name.c_str()); }
  void Write(const std::string& bytes) const {
    TFileStream f(Name, fmCreate);
    f.WriteBuffer(bytes.data(), (int32_t)bytes.size());
  }
  std::string Read() const {
    TFileStream f(Name, fmOpenRead);
    std::string b((size_t)f.Size(), '\0');
    // An empty file is returned as an empty string without a read.
    if (!b.empty()) f.ReadBuffer(b.data(), (int32_t)b.size());
    return b;
  }
};

}  // namespace

TEST(MemIniFile, ReadsTheWholeFileAndWritesItBack) {
  TTempIni tmp;
  tmp.Write("stray=1\r\n; comment\r\n[Main]\r\n  Width = 640 \r\nName=a=b\r\n\r\n[Other]\r\nFlag=0x1F\r\nBad=12x\r\n"
            "[main]\r\nHeight=480\r\n");
  TMemIniFile ini(tmp.Name);
  EXPECT_EQ(ini.ReadString(L"MAIN", L"width", L"-"), L"640");  // names and values trimmed
  EXPECT_EQ(ini.ReadString(L"Main", L"Name", L"-"), L"a=b");
  EXPECT_EQ(ini.ReadString(L"Main", L"Height", L"-"), L"480");  // a repeated section continues
  EXPECT_EQ(ini.ReadString(L"Main", L"stray", L"-"), L"-");     // lines before any section are dropped
  // Hexadecimal is accepted: 1 * 16 + 15 = 31. The 12x below is not a number as a whole, so the
  // default 7 comes back.
  EXPECT_EQ(ini.ReadInteger(L"Other", L"Flag", 0), 31);
  EXPECT_EQ(ini.ReadInteger(L"Other", L"Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool(L"Other", L"Flag", false));
  EXPECT_TRUE(ini.ReadBool(L"Other", L"Missing", true));
  EXPECT_TRUE(ini.SectionExists(L"other"));
  EXPECT_FALSE(ini.SectionExists(L"none"));
  EXPECT_TRUE(ini.ValueExists(L"Main", L"WIDTH"));

  TStringList names;
  ini.ReadSections(&names);
  // Three headers but two sections, as [main] continues [Main].
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(0), L"Main");
  ini.ReadSection(L"Main", &names);
  EXPECT_EQ(names.CommaText(), L"Width,Name,Height");

  ini.WriteString(L"Main", L"WIDTH", L"800");
  ini.WriteInteger(L"New", L"Count", -3);
  ini.WriteBool(L"New", L"On", true);
  ini.DeleteKey(L"Main", L"Name");
  ini.EraseSection(L"Other");
  ini.UpdateFile();
  // Encoding kept (the file had no mark): plain text, one blank line after each section.
  EXPECT_EQ(tmp.Read(), "[Main]\r\nWIDTH=800\r\nHeight=480\r\n\r\n[New]\r\nCount=-3\r\nOn=1\r\n\r\n");
}

TEST(MemIniFile, BinaryValuesAreUpperCaseHexPairs) {
  TTempIni tmp;
  {
    TMemIniFile ini(tmp.Name);  // no file yet: empty
    TStringList s;
    ini.ReadSections(&s);
    EXPECT_EQ(s.Count(), 0);
    TMemoryStream m;
    // The length is given because the data starts with a zero byte.
    m.WriteBuffer("\x00\xFF\xA0\x0B", 4);
    m.SetPosition(1);  // from the position on
    ini.WriteBinaryStream(L"{GUID}", L"Data", &m);
    ini.WriteString(L"{GUID}", L"Broken", L"0102zz03");
    EXPECT_EQ(ini.ReadString(L"{GUID}", L"Data", L""), L"FFA00B");
    ini.UpdateFile();
  }
  TMemIniFile ini(tmp.Name);
  TMemoryStream out;
  EXPECT_EQ(ini.ReadBinaryStream(L"{guid}", L"Data", &out), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), 3), "\xFF\xA0\x0B");
  TMemoryStream part;
  // 01 and 02 are read, then zz ends it; the valid 03 behind it is not reached.
  EXPECT_EQ(ini.ReadBinaryStream(L"{GUID}", L"Broken", &part), 2);  // up to the first bad pair
  TMemoryStream none;
  EXPECT_EQ(ini.ReadBinaryStream(L"{GUID}", L"Missing", &none), 0);
  EXPECT_EQ(none.Size(), 0);
}

TEST(MemIniFile, FloatsFollowTheUserFormat) {
  TTempIni tmp;
  TMemIniFile ini(tmp.Name);
  ini.WriteFloat(L"S", L"F", 2.5);
  // Compared with FloatToStr, not "2.5", as the decimal separator depends on the user's settings.
  EXPECT_EQ(ini.ReadString(L"S", L"F", L""), FloatToStr(2.5));
  EXPECT_EQ(ini.ReadFloat(L"S", L"F", 0), 2.5);
  ini.WriteString(L"S", L"G", L"junk");
  EXPECT_EQ(ini.ReadFloat(L"S", L"G", 1.25), 1.25);
}

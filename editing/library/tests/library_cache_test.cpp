// The library kept between runs: the cache file written when the module goes and read by
// the next one; damaged and hostile caches; a cache file another program holds open.
#include <fstream>
#include <functional>
#include <sstream>

#include "WideFileUtils.h"
#include "inifiles.h"
#include "library_support.h"

namespace {

using Strings = std::vector<std::wstring>;

using rwtest::ReadAll;
using rwtest::WriteAll;

class TCacheTest : public TLibraryTest {
protected:
  std::wstring CachePath() { return *Scratch / L"AVResource.ini"; }
  // Writes the cache of a library holding the three made media, in this order.
  void SaveThree() {
    Import({MediaFile(L"clip4s.avi"), MediaFile(L"tone3s.wav"), MediaFile(L"still.png")});
    Module->SaveCache(L"AVResource.ini");
  }
  // The cache's sections, in file order.
  Strings Sections() {
    TMemIniFile ini{UnicodeString(CachePath())};
    TStringList list;
    ini.ReadSections(&list);
    Strings r;
    for (int i = 0; i < list.Count(); ++i) r.push_back(std::wstring(list.Strings(i)));
    return r;
  }
  // Changes one value of one section of the saved cache.
  void Edit(int Section, const wchar_t* Key, const std::function<UnicodeString(UnicodeString)>& Change) {
    TMemIniFile ini{UnicodeString(CachePath())};
    UnicodeString s = UnicodeString(Sections()[Section]);
    UnicodeString v = ini.ReadString(s, Key, L"");
    UnicodeString nv = Change(v);
    if (nv == L"<delete>") ini.DeleteKey(s, Key);
    else ini.WriteString(s, Key, nv);
    ini.UpdateFile();
  }
  // Hex text of a 32-bit value at a byte offset of the record.
  static UnicodeString Patch32(UnicodeString Hex, size_t Offset, uint32_t Value) {
    static const wchar_t d[] = L"0123456789ABCDEF";
    for (int i = 0; i < 4; ++i) {
      uint8_t b = uint8_t(Value >> (8 * i));
      Hex[2 * (Offset + i)] = d[b >> 4];
      Hex[2 * (Offset + i) + 1] = d[b & 15];
    }
    return Hex;
  }
  Strings Load() {
    Module->LoadCache(L"AVResource.ini");
    return Captions();
  }
};

}  // namespace

TEST_F(TCacheTest, CloseAndReopenGivesTheSameItemsInOrder) {
  std::wstring gone = CopyOf(L"clip1s.avi", L"gone.avi");
  Import({MediaFile(L"clip4s.avi"), gone, MediaFile(L"tone3s.wav"), MediaFile(L"still.png")});
  Module->MediaViewer()->SetItemCaption(2, L"renamed");
  Module->MediaManager()->List()->GetItem(2)->SetDisplayName(L"renamed");
  Reopen();  // the module writes its cache as it goes
  ASSERT_TRUE(DeleteFileW(gone.c_str()));
  EXPECT_TRUE(Module->LoadCache(L"AVResource.ini"));
  EXPECT_EQ(Captions(), (Strings{L"clip4s", L"gone", L"renamed", L"still"}));
  EXPECT_EQ(Paths(), (Strings{L"clip4s.avi", L"gone.avi", L"tone3s.wav", L"still.png"}));
  EXPECT_EQ(Item(0)->MediaKind(), 1);
  EXPECT_EQ(Item(2)->MediaKind(), 2);
  EXPECT_NEAR(double(Item(0)->Duration), 4000, 100);
  ASSERT_NE(Item(3)->Thumbnail(), nullptr);
  EXPECT_NE(static_cast<uint32_t*>(Item(3)->Thumbnail()->ScanLine(30))[40] & 0xFFFFFF, 0u);
  // The file that went is a placeholder: no resource, no thumbnail, and no longer cached.
  EXPECT_EQ(Module->MediaManager()->List()->GetItem(1), nullptr);
  EXPECT_EQ(Item(1)->Thumbnail(), nullptr);
  EXPECT_EQ(Item(1)->MediaKind(), 1);
  // Loading is not an undoable step.
  EXPECT_EQ(Trail->Undo->GetUndoCount(), 0);
  Reopen();
  EXPECT_EQ(Sections().size(), 3u);
  EXPECT_TRUE(Module->LoadCache(L"AVResource.ini"));
  EXPECT_EQ(Captions(), (Strings{L"clip4s", L"renamed", L"still"}));
  TIntf<IUnknown> video, audio;
  MediaView->SetFocusedItem(Item(0));
  EXPECT_TRUE(Module->GetSelectedMediaStreams(video, audio));
  EXPECT_TRUE(video && audio);
}

TEST_F(TCacheTest, NoFileOrAnEmptyOneLoadsNothing) {
  EXPECT_FALSE(Module->LoadCache(L"AVResource.ini"));
  WriteAll(CachePath(), "");
  EXPECT_FALSE(Module->LoadCache(L"AVResource.ini"));
  EXPECT_EQ(Count(), 0);
  Module->SaveCache(L"");  // no name: nothing written
  EXPECT_EQ(ReadAll(CachePath()), "");
}

TEST_F(TCacheTest, DamagedCachesLoadTheSoundEntries) {
  SaveThree();
  const std::string good = ReadAll(CachePath());
  const size_t kHeaderWidth = 1792 + 4, kThumbWidth = 1784;
  struct Case {
    const char* Name;
    std::function<void()> Damage;
    Strings Loaded;
  } cases[] = {
      {"intact", [] {}, {L"clip4s", L"tone3s", L"still"}},
      {"cut in the middle of the second record",
       [&] { WriteAll(CachePath(), good.substr(0, good.find("AVFileInfo=", good.find("AVFileInfo=") + 1) + 1500)); },
       {L"clip4s"}},
      {"odd length", [&] { Edit(1, L"AVFileInfo", [](UnicodeString v) { return v + L"0"; }); },
       {L"clip4s", L"still"}},
      {"not hexadecimal", [&] { Edit(0, L"AVFileInfo", [](UnicodeString v) { v[40] = L'G'; return v; }); },
       {L"tone3s", L"still"}},
      {"record too short", [&] { Edit(2, L"AVFileInfo", [](UnicodeString v) { return v.substr(0, 2000); }); },
       {L"clip4s", L"tone3s"}},
      {"record too long", [&] { Edit(2, L"AVFileInfo", [](UnicodeString v) { return v + L"00"; }); },
       {L"clip4s", L"tone3s"}},
      {"no thumbnail key", [&] { Edit(1, L"ThumbnailData", [](UnicodeString) { return UnicodeString(L"<delete>"); }); },
       {L"clip4s", L"still"}},
      {"no record key", [&] { Edit(0, L"AVFileInfo", [](UnicodeString) { return UnicodeString(L"<delete>"); }); },
       {L"tone3s", L"still"}},
      // Sizes that claim more pixels than the cache holds: the item stays, and the engine
      // makes its thumbnail from the file again.
      {"oversized thumbnail",
       [&] {
         Edit(2, L"AVFileInfo", [&](UnicodeString v) { return Patch32(Patch32(v, kHeaderWidth, 1000), kThumbWidth, 1000); });
       },
       {L"clip4s", L"tone3s", L"still"}},
      {"pixels cut short",
       [&] { Edit(0, L"ThumbnailData", [](UnicodeString v) { return v.substr(0, v.size() / 2); }); },
       {L"clip4s", L"tone3s", L"still"}},
      // A path that fills its field to the end names no file: the entry is skipped.
      {"path without its end",
       [&] {
         Edit(1, L"AVFileInfo", [](UnicodeString v) {
           for (size_t i = 8; i < 528; i += 2) v.replace(2 * i, 4, L"4100");
           return v;
         });
       },
       {L"clip4s", L"still"}},
      {"garbage", [&] { WriteAll(CachePath(), "[{x}]\r\nAVFileInfo=zz\r\nThumbnailData=\r\n\x01\x02[\r\n"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Reopen();  // the module going writes its cache: damage the file after
    WriteAll(CachePath(), good);
    c.Damage();
    ASSERT_EQ(Load(), c.Loaded);
    // What loaded still works: it is written again on the way out.
    Reopen();
    EXPECT_EQ(Sections().size(), c.Loaded.size());
  }
}

TEST_F(TCacheTest, ADisplayNameFillingItsFieldIsNotReadPast) {
  std::wstring gone = CopyOf(L"clip1s.avi", L"gone.avi");
  Import({gone});
  Module->SaveCache(L"AVResource.ini");
  ASSERT_TRUE(DeleteFileW(gone.c_str()));
  Reopen();
  Edit(0, L"AVFileInfo", [](UnicodeString v) {
    for (size_t i = 528; i < 1048; i += 2) v.replace(2 * i, 4, L"5800");  // "XXXX..." to the end
    return v;
  });
  EXPECT_EQ(Load(), (Strings{L""}));
  EXPECT_EQ(Paths(), (Strings{L"gone.avi"}));
}

TEST_F(TCacheTest, ACacheHeldOpenElsewhereKeepsTheOldFile) {
  SaveThree();
  const std::string before = ReadAll(CachePath());
  HANDLE held = CreateFileW(CachePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  MediaView->SelectRange(0, 0);
  Module->DeleteSelected();
  Module->SaveCache(L"AVResource.ini");
  CloseHandle(held);
  EXPECT_EQ(ReadAll(CachePath()), before);
  EXPECT_FALSE(WideFileExists(UnicodeString(CachePath()) + L".tmp"));
  // Once let go, the next write replaces it.
  Module->SaveCache(L"AVResource.ini");
  EXPECT_EQ(Sections().size(), 2u);
}

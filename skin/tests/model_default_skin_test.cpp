// The shipped default skin: every file, item, part and state the program asks for by name
// is there, and every picture a state names lies inside an image that exists.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "model_support.h"

namespace {

// Each byte becomes one wide character, which is right for ASCII names only.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Width and height from a PNG header; false when the file is missing or not a PNG.
bool PngSize(const std::wstring& Path, int& W, int& H) {
  FILE* f = _wfopen(Path.c_str(), L"rb");
  if (!f) return false;
  unsigned char b[24] = {};
  const size_t n = fread(b, 1, sizeof b, f);
  fclose(f);
  // The signature takes 8 bytes, then the IHDR chunk's length and type take 8 more, so width
  // starts at byte 16 and height at byte 20. Both are stored high byte first: 00 00 01 00 is 256.
  if (n < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
  W = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  H = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

std::wstring SkinFolderBesideTests() {
  const std::wstring bin = WinePath("RW_BIN_DIR");
  return (bin.empty() ? std::wstring(L".") : bin) + L"\\Skin\\Default";
}

}  // namespace

class DefaultSkin : public ::testing::Test {
protected:
  void SetUp() override {
    // The engine has no owner component, so TearDown has to free it.
    Engine = Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr));
    Folder = SkinFolderBesideTests();
    Engine->SetSkinFolder(Folder);
    // The operator &= does not short-circuit, so all five files are tried even after one fails.
    // The result is only stored here, and each test asserts it before relying on the engine.
    for (const wchar_t* f : {L"MainFrm.xml", L"Controls.xml", L"EditForm.xml", L"ProfileIcons.xml", L"FormatImage.xml"})
      Startup &= Engine->LoadSkinFile(f);
  }
  void TearDown() override { FreeAndNil(Engine); }

  TQzSkinEngine* Engine = nullptr;
  std::wstring Folder;
  bool Startup = true;
};

TEST_F(DefaultSkin, StartupFilesLoadAndEveryListedNameIsThere) {
  ASSERT_TRUE(Startup) << "the five start-up files load from " << std::string(Folder.begin(), Folder.end());
  const std::wstring list = WinePath("RW_SOURCE_DIR") + L"\\resources\\skin\\names.txt";
  FILE* f = _wfopen(list.c_str(), L"rb");
  ASSERT_NE(f, nullptr) << "names list";
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);

  std::istringstream in(text);
  std::string line;
  int checked = 0;
  std::set<std::wstring> forms;
  while (std::getline(in, line)) {
    // The file is read in binary, so CRLF lines keep their '\r'; it is cut here to stay out of the
    // trace message.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string kind, a, b, c;
    // Entries may have fewer than four words, and the unused strings stay empty. The kinds that
    // call std::stoi need their numbers, because it throws on an empty string.
    words >> kind >> a >> b >> c;
    if (kind.empty() || kind[0] == '#') continue;
    SCOPED_TRACE(line);
    ++checked;
    const std::wstring name = Widen(a);
    if (kind == "file") {
      // A form's own file is read while the form loads, after start-up.
      EXPECT_TRUE(Engine->LoadSkinFile(name));
    } else if (kind == "item") {
      EXPECT_NE(Engine->FindSkinItem(name), nullptr);
    } else if (kind == "part") {
      EXPECT_NE(Engine->FindSkinPart(name, std::stoi(b)), nullptr);
    } else if (kind == "index") {
      EXPECT_NE(TSkinItem::GetPartByIndex(Engine->FindSkinItem(name), std::stoi(b)), nullptr);
    } else if (kind == "state") {
      EXPECT_NE(TSkinItem::GetPartStateByIndex(Engine->FindSkinItem(name), std::stoi(b), std::stoi(c)), nullptr);
    } else if (kind == "named") {
      EXPECT_NE(TSkinItem::FindPartByName(Engine->FindSkinItem(name), Widen(b)), nullptr);
    } else if (kind == "slices") {
      TSkinItem* item = Engine->FindSkinItem(name);
      // This one is fatal because item is dereferenced next; the checks on other kinds let the
      // loop go on and report further missing names.
      ASSERT_NE(item, nullptr);
      EXPECT_GT(item->Slices->Count(), 0);
    } else if (kind == "absent") {
      EXPECT_EQ(Engine->FindSkinItem(name), nullptr) << "a panel skin name that must draw no face";
    } else {
      ADD_FAILURE() << "unknown entry kind";
    }
  }
  // Guards against a list that is empty or cut short, which would otherwise pass with little or
  // nothing checked.
  EXPECT_GT(checked, 100);
}

TEST_F(DefaultSkin, EveryStateAndSlicePictureLiesInsideAnExistingImage) {
  ASSERT_TRUE(Startup);
  std::map<std::wstring, std::pair<int, int>> sizes;
  // Looks up an image's size by path and remembers it, so each file is opened once however many
  // states share it. A file that cannot be read is remembered as -1 by -1, which fails the width
  // check for each state that uses it.
  auto imageSize = [&](TSkinImageRef* ref, int& w, int& h) {
    const std::wstring path = Folder + L"\\" + ref->Name;
    auto it = sizes.find(path);
    if (it == sizes.end()) {
      int pw = -1, ph = -1;
      if (!PngSize(path, pw, ph)) pw = ph = -1;
      it = sizes.emplace(path, std::make_pair(pw, ph)).first;
    }
    w = it->second.first;
    h = it->second.second;
  };
  int states = 0;
  for (TSkinItem* item : Engine->Items()->Items()) {
    SCOPED_TRACE(std::string(item->Name.begin(), item->Name.end()));
    for (auto& part : item->Parts) {
      for (auto& s : part->States) {
        if (s->Kind != 0) continue;
        TSkinImageRef* ref = s->GetImageRef();
        ASSERT_NE(ref, nullptr) << "an image state without an image";
        int w, h;
        imageSize(ref, w, h);
        ASSERT_GT(w, 0) << "missing or unreadable image " << std::string(ref->Name.begin(), ref->Name.end());
        // Right and Bottom are exclusive: a state from 0 to 16 fits a 16-pixel-wide image exactly.
        // The last two comparisons refuse empty and reversed rectangles.
        EXPECT_TRUE(s->Left >= 0 && s->Top >= 0 && s->Right <= w && s->Bottom <= h && s->Right > s->Left &&
                    s->Bottom > s->Top)
            << "part " << part->Id;
        // Equality is allowed: margins of 8 and 8 in a 16-pixel picture leave a middle of zero
        // width, but not a negative one.
        EXPECT_LE(s->Margins->Left + s->Margins->Right, s->Right - s->Left) << "margins wider than the picture";
        TBitmap* bmp = s->GetBitmap();
        ASSERT_NE(bmp, nullptr) << "the image loads as a bitmap";
        EXPECT_EQ(bmp->PixelFormat(), pf32bit) << "skin pictures carry alpha";
        EXPECT_LE(s->Margins->Top + s->Margins->Bottom, s->Bottom - s->Top);
        ++states;
      }
    }
    for (auto& slice : item->Slices->Items) {
      int w, h;
      imageSize(item->GetImageRef(), w, h);
      EXPECT_TRUE(!slice->Empty() && slice->SliceRect.right <= w && slice->SliceRect.bottom <= h);
    }
  }
  // Without a lower bound, a skin with no items would pass, since the loops above would have
  // nothing to check.
  EXPECT_GT(states, 200);
}

TEST_F(DefaultSkin, ProfileIconSlicesDrawOntoACanvas) {
  ASSERT_TRUE(Startup);
  TSkinItem* icons = Engine->FindSkinItem(L"ProfileIcons");
  ASSERT_NE(icons, nullptr);
  TSkinItemSlice* mp4 = TSkinItem::FindSlice(icons, L"mp4");
  ASSERT_NE(mp4, nullptr);
  EXPECT_GT(mp4->Width(), 16);
  // Drawn over white at its own size: the tile covers the middle, the corners stay white.
  TOwned<TBitmap> target(Create<TBitmap>());
  target->SetPixelFormat(pf32bit);
  target->SetSize(mp4->Width(), mp4->Height());
  TCanvas* c = target->Canvas();
  c->Brush()->SetColor(clWhite);
  RECT all{0, 0, mp4->Width(), mp4->Height()};
  // FillRect leaves out the right and bottom edges, so a rectangle from (0, 0) to the full width
  // and height covers exactly the whole bitmap.
  FillRect(c->Handle(), &all, c->Brush()->Handle());
  c->Draw(0, 0, mp4);
  // GDI may batch its calls, so they are flushed before ScanLine reads the bitmap's memory
  // directly.
  GdiFlush();
  // Pixels lie in memory as blue, green, red, alpha, so bytes 2, 1 and 0 are passed to RGB in that
  // order.
  auto pixel = [&](int x, int y) {
    const auto* row = static_cast<const uint8_t*>(target->ScanLine(y));
    return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  };
  EXPECT_NE(pixel(mp4->Width() / 2, 4), RGB(255, 255, 255)) << "the tile was drawn";
  EXPECT_EQ(pixel(0, 0), RGB(255, 255, 255)) << "its transparent corner shows what was under it";

  // Assigning a slice to a bitmap must give the slice's own size, not that of the whole image it
  // is cut from.
  TOwned<TBitmap> copy(Create<TBitmap>());
  copy->Assign(mp4);
  EXPECT_EQ(copy->Width(), mp4->Width());
  EXPECT_EQ(copy->Height(), mp4->Height());
}

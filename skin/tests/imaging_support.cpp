/*
 * Connects the imaging tests with their wrapper through environment variables and files. Decodes
 * are read from .size and .bgra files beside each fixture, and ExpectDecode leaves .bgra and
 * .expect files beside each saved picture. The registered test environment starts GDI+, the
 * picture formats and colour blending before the first test, and stops them in reverse order after
 * the last.
 */
#include "imaging_support.h"

#include <cstdio>
#include <cstring>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"

namespace imaging {

namespace {

UnicodeString WinPath(const wchar_t* EnvName, const wchar_t* Name) {
  const wchar_t* dir = _wgetenv(EnvName);
  UnicodeString p = L"Z:";
  // With the variable unset, /tmp is used, so a name x.png becomes Z:\tmp\x.png.
  p += dir ? dir : L"/tmp";
  p += L"/";
  p += Name;
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

std::vector<uint8_t> ReadAll(const UnicodeString& Path) {
  std::vector<uint8_t> out;
  FILE* f = _wfopen(Path.c_str(), L"rb");
  // A missing file gives the same empty result as an empty one; Decoded rejects both by its size
  // checks.
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

// The units the program starts before anything draws.
class TImagingEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    StartupGdiplus();
    RegisterPictureFormats();
    InitColorBlend();
  }
  void TearDown() override {
    DoneColorBlend();
    UnregisterPictureFormats();
    ShutdownGdiplus();
  }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here.
const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new TImagingEnvironment);

}  // namespace

bool HaveFixtures() { return _wgetenv(L"IMG_FIXTURES") != nullptr; }
UnicodeString Fixture(const wchar_t* Name) { return WinPath(L"IMG_FIXTURES", Name); }
UnicodeString OutFile(const wchar_t* Name) { return WinPath(L"IMG_OUT", Name); }

uint32_t TDecoded::At(int X, int Y) const {
  uint32_t v;
  std::memcpy(&v, Bgra.data() + (size_t(Y) * Width + X) * 4, 4);
  return v;
}

TDecoded Decoded(const wchar_t* Name) {
  TDecoded d;
  UnicodeString base = Fixture(Name);
  auto size = ReadAll(base + L".size");
  std::string s(size.begin(), size.end());
  if (sscanf(s.c_str(), "%d %d", &d.Width, &d.Height) != 2) return TDecoded{};
  d.Bgra = ReadAll(base + L".bgra");
  // A 64 by 48 picture needs 64 * 48 * 4 = 12288 bytes; otherwise the result is 0 by 0.
  if (d.Bgra.size() != size_t(d.Width) * d.Height * 4) return TDecoded{};
  return d;
}

void ExpectDecode(const UnicodeString& Saved, int Width, int Height, const std::vector<uint8_t>& Pixels,
                  int Tolerance, bool MeanOnly) {
  FILE* f = _wfopen((Saved + L".bgra").c_str(), L"wb");
  // A fatal assertion returns from this function only; the calling test carries on.
  ASSERT_NE(f, nullptr);
  fwrite(Pixels.data(), 1, Pixels.size(), f);
  fclose(f);
  f = _wfopen((Saved + L".expect").c_str(), L"w");
  ASSERT_NE(f, nullptr);
  if (MeanOnly) fprintf(f, "mean %d %d %d\n", Tolerance, Width, Height);
  else if (Tolerance) fprintf(f, "tol %d %d %d\n", Tolerance, Width, Height);
  else fprintf(f, "exact %d %d\n", Width, Height);
  fclose(f);
}

std::vector<uint8_t> TTopDownDib::Bytes() const {
  auto* p = reinterpret_cast<const uint8_t*>(Bits());
  return std::vector<uint8_t>(p, p + size_t(Width()) * Height() * 4);
}

std::vector<uint8_t> FileBytes(const UnicodeString& Path) {
  TMemoryStream m;
  m.LoadFromFile(Path);
  auto* p = static_cast<uint8_t*>(m.Memory());
  return std::vector<uint8_t>(p, p + m.Size());
}

}  // namespace imaging

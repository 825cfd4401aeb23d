// GDI+ wrappers: the status rule, the stream adapter, loading against ffmpeg's decode, kept
// source bytes, colour keys, and damaged files.
#include <cstring>
#include <cstdio>

#include <windows.h>
#include <psapi.h>

#include "GDIPOBJ.h"
#include "imaging_support.h"

using namespace imaging;

namespace {

// Both buffers hold four bytes a pixel with alpha last, so index % 4 == 3 is the alpha byte that
// WithAlpha = false skips. Buffers of unequal size give 9999, which is above the 255 a byte can
// differ by and so fails every tolerance. Two empty buffers give 0, so callers must first know
// that there are pixels.
int MaxChannelDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool WithAlpha) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (WithAlpha || i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return a.size() == b.size() ? worst : 9999;
}

}  // namespace

TEST(GdipStatus, EachStatusRaisesItsClassAndMessage) {
  // IsClass is a plain function pointer, which the lambdas below convert to because they capture
  // nothing.
  struct Case {
    TGPStatus Status;
    const wchar_t* Message;
    bool (*IsClass)(const GDIPlusException&);
  };
  // The dynamic_cast looks at the object actually thrown, so a class derived from the named one
  // passes too.
  auto ext = [](const GDIPlusException& e) { return dynamic_cast<const ExternalException*>(&e) != nullptr; };
  auto arg = [](const GDIPlusException& e) { return dynamic_cast<const ArgumentException*>(&e) != nullptr; };
  auto oom = [](const GDIPlusException& e) { return dynamic_cast<const OutOfMemoryException*>(&e) != nullptr; };
  auto inv = [](const GDIPlusException& e) { return dynamic_cast<const InvalidOperationException*>(&e) != nullptr; };
  auto ni = [](const GDIPlusException& e) { return dynamic_cast<const NotImplementedException*>(&e) != nullptr; };
  auto fnf = [](const GDIPlusException& e) { return dynamic_cast<const FileNotFoundException*>(&e) != nullptr; };
  auto ovf = [](const GDIPlusException& e) { return dynamic_cast<const OverflowException*>(&e) != nullptr; };
  // Message and class are picked separately: 1 and 7 share both, while 3 and 5 share the class but
  // not the text. 21 and -5 lie on either side of the named codes and must fall back to
  // GdiplusUnknown instead of indexing outside a table.
  const Case cases[] = {
      {1, L"GdiplusGenericError", ext},      {2, L"GdiplusInvalidParameter", arg},
      {3, L"GdiplusOutOfMemory", oom},       {4, L"GdiplusObjectBusy", inv},
      {5, L"GdiplusInsufficientBuffer", oom}, {6, L"GdiplusNotImplemented", ni},
      {7, L"GdiplusGenericError", ext},      {8, L"GdiplusWrongState", inv},
      {9, L"GdiplusAborted", ext},           {10, L"GdiplusFileNotFound", fnf},
      {11, L"GdiplusOverflow", ovf},         {12, L"GdiplusAccessDenied", ext},
      {13, L"GdiplusUnknownImageFormat", arg}, {14, L"GdiplusFontFamilyNotFound", arg},
      {15, L"GdiplusFontStyleNotFound", arg}, {16, L"GdiplusNotTrueTypeFont_NoName", arg},
      {17, L"GdiplusUnsupportedGdiplusVersion", ext}, {18, L"GdiplusNotInitialized", ext},
      {19, L"GdiplusPropertyNotFoundError", arg}, {20, L"GdiplusPropertyNotSupportedError", arg},
      {21, L"GdiplusUnknown", ext},          {-5, L"GdiplusUnknown", ext},
  };
  for (const Case& c : cases) {
    try {
      CheckGdipStatus(c.Status);
      // Reached only when the call returns normally. It records the failure without leaving the
      // loop, so the remaining statuses are still checked.
      ADD_FAILURE() << "status " << c.Status << " did not raise";
    } catch (const GDIPlusException& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Status;
      // Works only because the exception is caught by reference; a catch by value would slice it
      // to GDIPlusException and each cast would give null.
      EXPECT_TRUE(c.IsClass(e)) << c.Status;
      EXPECT_EQ(e.Status, c.Status);
    }
  }
  EXPECT_NO_THROW(CheckGdipStatus(gpOk));
}

TEST(GdipWrappers, FailingCallKeepsTheStatus) {
  TGPBitmap bmp(4, 4, PixelFormat32bppARGB);
  EXPECT_EQ(bmp.LastStatus(), gpOk);
  // A frame past the end is refused.
  EXPECT_THROW(bmp.SelectActiveFrame(FrameDimensionTime, 5), GDIPlusException);
  // The status must still be readable from the object after the exception has passed.
  EXPECT_NE(bmp.LastStatus(), gpOk);
  // The constructor itself has to raise, since no object is left afterwards to ask for a status.
  EXPECT_THROW(TGPBitmap(0, 0, PixelFormat32bppARGB), ArgumentException);
}

TEST(GdipApi, ConversionsAndParameterBlocks) {
  EXPECT_EQ(MakeARGB(1, 2, 3, 4), 0x01020304u);
  // A COLORREF keeps red in the low byte, so RGB(10, 20, 30) is 0x001E140A. The conversion swaps
  // red and blue to 0x0A141E, and the overload without an alpha argument adds 0xFF on top.
  EXPECT_EQ(ColorRefToARGB(RGB(10, 20, 30)), 0xFF0A141Eu);
  EXPECT_EQ(ColorRefToARGB(90, RGB(10, 20, 30)), 0x5A0A141Eu);
  // The way back drops the alpha: 0x5A goes and only the three colours return.
  EXPECT_EQ(ARGBToColorRef(0x5A0A141E), RGB(10, 20, 30));
  // The result is still a RECT, but right and bottom now carry width and height: 12 - 2 = 10 and 8
  // - 3 = 5. GPRectToRect adds left and top again. Nothing in the type tells the two forms apart,
  // so callers must keep track of which one they hold.
  RECT r = RectToGPRect(RECT{2, 3, 12, 8});
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.bottom, 5);
  RECT back = GPRectToRect(r);
  EXPECT_EQ(back.right, 12);
  EXPECT_EQ(back.bottom, 8);

  TGPEncoderParameters list;
  MakeEncoderParameters(list, 2);
  SetEncoderParameter(list, 0, EncoderParameterLong(EncoderQuality, 77));
  SetEncoderParameter(list, 5, EncoderParameterLong(EncoderQuality, 1));  // outside: ignored (and not leaked)
  auto block = PackEncoderParameters(list);
  // The packed form is a 4-byte count followed by 28 bytes for each slot, here 60. The 28 are a
  // 16-byte GUID, two 4-byte numbers and a 4-byte pointer, so this layout holds for a 32-bit
  // build.
  ASSERT_EQ(block.size(), 4u + 2 * 28);
  uint32_t count;
  std::memcpy(&count, block.data(), 4);
  EXPECT_EQ(count, 2u);
  TEncoderParameter p0;
  // Copied out instead of cast in place, so the block needs no particular alignment. Only the
  // pointer in Value is copied, so the number it points to must still be alive when it is read
  // below.
  std::memcpy(&p0, block.data() + 4, 28);
  EXPECT_TRUE(SameGUID(p0.Guid, EncoderQuality));
  EXPECT_EQ(p0.Type, 4u);
  EXPECT_EQ(*static_cast<uint32_t*>(p0.Value), 77u);

  EXPECT_TRUE(SameGUID(GetEncoderInfo(ImageFormatPNG).FormatID, ImageFormatPNG));
  // A format without an encoder is answered with a null Clsid, not with an exception, so callers
  // have to test for it.
  EXPECT_TRUE(IsNullGUID(GetEncoderInfo(ImageFormatEMF).Clsid));  // no EMF encoder
}

// ---------------------------------------------------------------------------------------
TEST(GdipStreamAdapter, PositionsCountFromTheBase) {
  auto* mem = new TMemoryStream();
  std::vector<uint8_t> bytes(300);
  // The values wrap at 256, but from 0 to 255 each byte equals its own offset, which lets the
  // reads below show where in the stream they landed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  mem->WriteBuffer(bytes.data(), 300);
  // Has to come before the adapter is made: the position at that moment becomes the adapter's
  // zero.
  mem->SetPosition(100);
  // With soOwned nothing here deletes mem. The raw pointer is kept to look behind the adapter and
  // may be used only while s lives.
  TIntf<IStream> s(new TGPStreamAdapter(mem, soOwned));

  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  // 300 bytes less the 100 before the base.
  EXPECT_EQ(st.cbSize.QuadPart, 200u);
  EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
  EXPECT_EQ(s->Stat(nullptr, 0), S_OK);

  LARGE_INTEGER move;
  // Offset 10 from the base is byte 110 of the memory stream. The caller is told 10, and the byte
  // read is 110.
  move.QuadPart = 10;
  ULARGE_INTEGER pos{};
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 10u);
  uint8_t b = 0;
  ULONG got = 0;
  ASSERT_EQ(s->Read(&b, 1, &got), S_OK);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(b, 110);
  // Origin 3 is refused and the stream stays where it is.
  EXPECT_EQ(s->Seek(move, 3, &pos), STG_E_INVALIDFUNCTION);
  // 110 plus the one byte read. The refused seek has not moved it.
  EXPECT_EQ(mem->Position(), 111);
  // Counted from the end this is byte 250 of the memory stream, reported as 250 - 100 = 150.
  move.QuadPart = -50;
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 150u);

  EXPECT_EQ(s->Read(nullptr, 1, &got), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Write(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s->Revert(), STG_E_REVERTED);
  EXPECT_EQ(s->Commit(0), S_OK);
  // Starts as a non-null value so that the check below proves Clone clears the pointer even though
  // it refuses the call.
  IStream* clone = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  ULARGE_INTEGER off{}, cb{};
  EXPECT_EQ(s->LockRegion(off, cb, 0), STG_E_INVALIDFUNCTION);

  ULARGE_INTEGER size;
  // The size counts from the base as well: 20 leaves 100 + 20 = 120 bytes in the memory stream.
  size.QuadPart = 20;
  EXPECT_EQ(s->SetSize(size), S_OK);
  EXPECT_EQ(mem->Size(), 120);

  // CopyTo moves what is left, counting both ways.
  move.QuadPart = 0;
  // The last seek went to byte 250, past the new end at 120. Without going back to the base there
  // would be nothing left to copy.
  s->Seek(move, STREAM_SEEK_SET, nullptr);
  auto* target = new TMemoryStream();
  TIntf<IStream> t(new TGPStreamAdapter(target, soOwned));
  ULARGE_INTEGER want, read{}, written{};
  // More than the 20 bytes left. Running out of data is not an error: the call returns S_OK and
  // the two counts tell how much moved.
  want.QuadPart = 1000;
  EXPECT_EQ(s->CopyTo(t.Get(), want, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 20u);
  EXPECT_EQ(written.QuadPart, 20u);
  EXPECT_EQ(static_cast<uint8_t*>(target->Memory())[0], 100);
  // A copy with no target is refused, not followed.
  EXPECT_EQ(s->CopyTo(nullptr, want, nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST(GdipOleStream, ReadsWritesAndSeeksThroughTheInterface) {
  auto* mem = new TMemoryStream();
  TIntf<IStream> s(new TGPStreamAdapter(mem, soOwned));
  // Wraps the interface back into a toolkit stream, so each call runs through TOleStream, IStream
  // and the adapter before it reaches mem.
  TOleStream ole(s.Get());
  ole.WriteBuffer("abcdef", 6);
  // Writing left the position at 6, the end, so the read needs this seek first.
  EXPECT_EQ(ole.Seek(int32_t(2), soFromBeginning), 2);
  char c[2] = {};
  ole.ReadBuffer(c, 2);
  EXPECT_EQ(std::string(c, 2), "cd");
  EXPECT_EQ(ole.Size(), 6);
}

// ---------------------------------------------------------------------------------------
TEST(GdipLoad, PicturesMatchWhatFfmpegDecodes) {
  if (!HaveFixtures()) GTEST_SKIP() << "no fixtures (run through the wrapper)";
  // Tolerance is the largest difference allowed in a channel. The JPEG gets 6 because decoders may
  // round differently, and its alpha is left out; the lossless formats must match exactly.
  struct Case {
    const wchar_t* Name;
    int Tolerance;
    bool Alpha;
  } cases[] = {{L"rgb.png", 0, true}, {L"rgba.png", 0, true}, {L"pal.gif", 0, true},
               {L"rgb.tif", 0, true}, {L"photo.jpg", 6, false}, {L"anim.gif", 0, true}};
  for (const Case& c : cases) {
    TDecoded want = Decoded(c.Name);
    // Stops a failed reference decode here, before empty pixel data could be compared.
    ASSERT_GT(want.Width, 0) << c.Name;
    auto img = TGPImage::FromFile(Fixture(c.Name));
    ASSERT_EQ(img->Width(), want.Width) << c.Name;
    ASSERT_EQ(img->Height(), want.Height) << c.Name;
    EXPECT_LE(MaxChannelDiff(LockedPixels(img.get()), want.Bgra, c.Alpha), c.Tolerance) << c.Name;

    // The same from a stream that starts past other bytes.
    TMemoryStream m;
    m.WriteBuffer("0123456789", 10);
    auto file = FileBytes(Fixture(c.Name));
    m.WriteBuffer(file.data(), int32_t(file.size()));
    // The picture starts at the stream's current position, not at 0. A loader that rewinds would
    // meet the ten digits instead of a file header.
    m.SetPosition(10);
    auto fromStream = TGPImage::FromStream(&m);
    EXPECT_LE(MaxChannelDiff(LockedPixels(fromStream.get()), want.Bgra, c.Alpha), c.Tolerance) << c.Name;
  }
}

TEST(GdipLoad, PlainPngFilesAreReadAsTheSystemReadsThem) {
  if (!HaveFixtures()) GTEST_SKIP();
  // Plain files skip the system's decoder; the others (16 bits a channel, gamma) still use
  // it. Both must answer what the decoder answers for the same bytes.
  for (const wchar_t* name :
       {L"rgb.png", L"rgb_mixed.png", L"rgba_paeth.png", L"text.png", L"rgba16.png", L"gamma.png"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    auto img = TGPImage::FromFile(Fixture(name));
    // The stream load stands for the system's decoder, so the same bytes go through both routes.
    TMemoryStream m;
    auto bytes = FileBytes(Fixture(name));
    m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    m.SetPosition(0);
    auto system = TGPImage::FromStream(&m);
    ASSERT_EQ(img->Width(), system->Width());
    ASSERT_EQ(img->Height(), system->Height());
    EXPECT_EQ(img->PixelFormat(), system->PixelFormat());
    EXPECT_TRUE(SameGUID(img->RawFormat(), ImageFormatPNG));
    // Only the alpha flag is compared; the other flags may differ between the two routes.
    EXPECT_EQ(img->Flags() & ImageFlagsHasAlpha, system->Flags() & ImageFlagsHasAlpha);
    EXPECT_EQ(MaxChannelDiff(LockedPixels(img.get()), LockedPixels(system.get()), true), 0);
  }
  // A null answer, not an exception, means that this reader does not take the file. It covers a
  // PNG that needs the decoder, a file of another format and a missing one.
  EXPECT_EQ(TGPBitmap::FromPlainPng(Fixture(L"gamma.png")), nullptr);
  EXPECT_EQ(TGPBitmap::FromPlainPng(Fixture(L"photo.jpg")), nullptr);
  EXPECT_EQ(TGPBitmap::FromPlainPng(Fixture(L"missing.png")), nullptr);
}

TEST(GdipLoad, GifKeepsItsBytesAndSavesThemBack) {
  if (!HaveFixtures()) GTEST_SKIP();
  auto file = FileBytes(Fixture(L"pal.gif"));
  TMemoryStream m;
  std::vector<uint8_t> lead(100, 0xAB);
  m.WriteBuffer(lead.data(), 100);
  m.WriteBuffer(file.data(), int32_t(file.size()));
  m.SetPosition(100);
  auto img = TGPImage::FromStream(&m);
  ASSERT_NE(img->SourceData(), nullptr);
  // The kept copy starts at the picture and leaves out the 100 leading bytes.
  EXPECT_EQ(img->SourceData()->Size(), int64_t(file.size()));
  TMemoryStream out;
  img->Save(&out, ImageFormatGIF);
  // Fatal on purpose: with unequal sizes the memcmp below could read past the end of the shorter
  // buffer.
  ASSERT_EQ(out.Size(), int64_t(file.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), file.data(), file.size()), 0);
  // PNG keeps nothing.
  EXPECT_EQ(TGPImage::FromFile(Fixture(L"rgb.png"))->SourceData(), nullptr);
}

TEST(GdipLoad, DamagedFilesRaiseGdiplusErrors) {
  if (!HaveFixtures()) GTEST_SKIP();
  for (const wchar_t* name : {L"bad_truncated.png", L"bad_zero.png", L"bad_huge.png", L"bad_zero_frames.gif",
                              L"bad_huge.gif", L"bad_truncated.jpg", L"bad_truncated.tif", L"bad_garbage.png",
                              L"bad_empty.gif"}) {
    // Either step may raise, the load or the pixel read, and both count. An exception that is not
    // a GDIPlusException escapes and fails the test.
    bool raised = false;
    try {
      auto img = TGPImage::FromFile(Fixture(name));
      // A reader that accepts the header must still give pixels or fail cleanly.
      (void)LockedPixels(img.get());
    } catch (const GDIPlusException&) {
      raised = true;
    }
    EXPECT_TRUE(raised) << UnicodeString(name).size() << " " << std::string(name, name + wcslen(name));
    TMemoryStream m;
    auto bytes = FileBytes(Fixture(name));
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    m.SetPosition(0);
    // Stricter than the file check above: the error must come from the load or from asking for the
    // width, without any pixels being read.
    EXPECT_THROW(TGPImage::FromStream(&m)->Width(), GDIPlusException) << std::string(name, name + wcslen(name));
  }
}

TEST(GdipImage, MakeTransparentKeysOutOneColour) {
  TGPBitmap bmp(4, 2, PixelFormat32bppARGB);
  {
    // The inner block ends the graphics object before the bitmap is keyed and its pixels are read.
    auto g = TGPGraphics::FromImage(&bmp);
    g->Clear(0xFFFF00FF);
    TGPSolidBrush green(0xFF00FF00);
    // GDI+ takes width and height here. The rectangle starts at 0, 0, so it is the same in both
    // forms and needs no RectToGPRect.
    g->FillRectangle(&green, RECT{0, 0, 2, 2});
  }
  bmp.MakeTransparent(0xFFFF00FF);
  auto px = LockedPixels(&bmp);
  // Four bytes a pixel put offset 0 at column 0, inside the green half, and offset 12 at column 3,
  // in the keyed half. Read as a little-endian number, the B, G, R, A bytes become 0xAARRGGBB.
  uint32_t left, right;
  std::memcpy(&left, px.data(), 4);
  std::memcpy(&right, px.data() + 12, 4);
  EXPECT_EQ(left, 0xFF00FF00u);
  // Only the alpha of a keyed pixel is promised here; its colour is not checked.
  EXPECT_EQ(right >> 24, 0u);
  EXPECT_EQ(bmp.PixelFormat(), PixelFormat32bppARGB);
}

TEST(GdipGraphics, FillAndOutlineOnADC) {
  TTopDownDib dib(10, 10, 0xFF000000);
  {
    auto g = TGPGraphics::FromHDC(dib.DC());
    g->SetPageUnit(UnitPixel);
    TGPSolidBrush blue(MakeARGB(255, 0, 0, 255));
    // Converted to a width and height of 4, this covers columns and rows 2 to 5. Passed
    // unconverted, the 6s would count as sizes and the fill would reach 7, which the check at (7,
    // 7) would catch.
    g->FillRectangle(&blue, RectToGPRect(RECT{2, 2, 6, 6}));
    // The graphics object is busy while its DC is out, so each GetHDC needs its ReleaseHDC before
    // any further drawing.
    HDC dc = g->GetHDC();
    EXPECT_NE(dc, nullptr);
    g->ReleaseHDC(dc);
  }
  // The mask drops the top byte, so only the colour counts.
  EXPECT_EQ(dib.At(3, 3) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(dib.At(7, 7) & 0xFFFFFF, 0u);
}

TEST(GdipImage, MetafileKeepsItsBytesAndSavesThemBack) {
  // An EMF drawn with GDI: GDI+ has no encoder for it, so saving writes the loaded bytes.
  UnicodeString emf = OutFile(L"shape.emf");
  HDC mf = CreateEnhMetaFileW(nullptr, emf.c_str(), nullptr, nullptr);
  ASSERT_NE(mf, nullptr);
  Rectangle(mf, 0, 0, 40, 30);
  // Closing completes the file on disk and returns a handle. Deleting that handle frees the memory
  // but leaves the file, which is then loaded below.
  DeleteEnhMetaFile(CloseEnhMetaFile(mf));
  auto img = TGPImage::FromFile(emf);
  ASSERT_NE(dynamic_cast<TGPMetafile*>(img.get()), nullptr);
  ASSERT_NE(img->SourceData(), nullptr);
  const auto bytes = FileBytes(emf);
  EXPECT_EQ(img->SourceData()->Size(), int64_t(bytes.size()));
  TMemoryStream out;
  img->Save(&out, ImageFormatEMF);
  ASSERT_EQ(out.Size(), int64_t(bytes.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), bytes.data(), bytes.size()), 0);

  // (Icons cannot be checked here: this GDI+ reports a loaded icon as a BMP.)
}

// ---------------------------------------------------------------------------------------
namespace {

// A GIF GDI+ refuses: a 65535x65535 logical screen with one empty frame.
const std::vector<uint8_t> kOversizedGif = {
    'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x3B};
// A 1x1 GIF with a two-colour table.
const std::vector<uint8_t> kPixelGif = {
    'G', 'I', 'F', '8', '9', 'a', 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
    0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// Measures the memory committed to the process, not what is resident, so trimming of the working
// set does not disturb it. The structure starts zeroed, so a failed query gives 0.
size_t ProcessBytes() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PagefileUsage;
}

// The GDI+ status a load from these bytes raises, gpOk when it loads.
TGPStatus LoadStatus(const std::vector<uint8_t>& Data, bool Bitmap) {
  TMemoryStream s;
  s.WriteBuffer(Data.data(), int32_t(Data.size()));
  s.SetPosition(0);
  try {
    // The declaration is the whole body of the if, so the bitmap is destroyed right here, as is
    // the temporary image in the else branch. Both are gone before the stream they were loaded
    // from.
    if (Bitmap) TGPBitmap b(&s, 0);
    else TGPImage::FromStream(&s, 0);
    return gpOk;
  } catch (const GDIPlusException& e) {
    return e.Status;
  }
}

}  // namespace

TEST(GdipLoad, RefusedGifLoadsLeaveMemoryFlat) {
  for (bool bitmap : {false, true}) {
    // Also serves as a warm-up: whatever the first load sets up once is in place before the
    // baseline is taken.
    ASSERT_EQ(LoadStatus(kOversizedGif, bitmap), gpInvalidParameter);
    const int live = TObject::LiveInstances();
    const size_t before = ProcessBytes();
    for (int i = 0; i < 5000; ++i) LoadStatus(kOversizedGif, bitmap);
    const size_t after = ProcessBytes();
    std::printf("5000 refused GIF loads (%s): %+d KB, %+d toolkit objects\n", bitmap ? "bitmap" : "image",
                int((int64_t(after) - int64_t(before)) / 1024), TObject::LiveInstances() - live);
    // Must match exactly, since a single object left behind by a refused load would show up 5000
    // times.
    EXPECT_EQ(TObject::LiveInstances(), live);
    // The allowance is 2 MB for the whole run, about 419 bytes a load. It absorbs heap noise but
    // not a leaked buffer of any size.
    EXPECT_LT(after, before + (2u << 20));
  }
}

TEST(GdipLoad, GifsWithBrokenFramesAreRefusedAndWholeOnesLoad) {
  // Takes the data by value, so kPixelGif stays whole for the next case. Bytes are pairs of offset
  // and new value, written without a range check, so offsets must lie inside the data. Keep then
  // cuts the result to that length, and 0 means no cut: {{6, 0}} sets byte 6 to 0 and leaves the
  // length alone.
  auto with = [](std::vector<uint8_t> d, std::initializer_list<std::pair<size_t, uint8_t>> Bytes, size_t Keep = 0) {
    for (auto [at, v] : Bytes) d[at] = v;
    if (Keep) d.resize(Keep);
    return d;
  };
  struct Case {
    const char* What;
    std::vector<uint8_t> Data;
    TGPStatus Expected;
  };
  // Only the first two cases load. Losing the last byte is tolerated, while losing the last three
  // is not.
  const Case cases[] = {
      {"whole", kPixelGif, gpOk},
      {"no trailer", with(kPixelGif, {}, kPixelGif.size() - 1), gpOk},
      {"empty screen", with(kPixelGif, {{6, 0}}), gpInvalidParameter},
      {"empty frame", with(kPixelGif, {{32, 0}}), gpInvalidParameter},
      {"code size 12", with(kPixelGif, {{37, 12}}), gpInvalidParameter},
      {"data cut", with(kPixelGif, {}, kPixelGif.size() - 3), gpInvalidParameter},
      {"no pixel in the data", with(kPixelGif, {{38, 1}, {39, 0x2C}, {40, 0}}), gpInvalidParameter},
      {"no frame", with(kPixelGif, {{19, 0x3B}}), gpInvalidParameter},
  };
  // Passing false sends each case through TGPImage::FromStream; the TGPBitmap constructor is not
  // exercised here.
  for (const Case& c : cases) EXPECT_EQ(LoadStatus(c.Data, false), c.Expected) << c.What;
}

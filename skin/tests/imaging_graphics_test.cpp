// Picture classes over GDI+: registration, loading and drawing against ffmpeg's decode,
// picture data, saving (read back by ffmpeg), the GIF rules, sizes and sharing.
#include <cstring>

#include "GPGraphics.h"
#include "Quantizer.h"
#include "imaging_support.h"

using namespace imaging;

namespace {

// Builds a T, loads the named fixture into it and hands the owned graphic to the caller. A load
// that raises passes straight through to the test.
template <class T>
TOwned<T> Load(const wchar_t* Name) {
  auto g = Make<T>();
  g->LoadFromFile(Fixture(Name));
  return g;
}

}  // namespace

TEST(PictureFormats, SevenExtensionsAreRegistered) {
  struct Case {
    const wchar_t* Ext;
    TClass Class;
  } cases[] = {{L"jfif", TJPEGImage::StaticClass()}, {L"jpeg", TJPEGImage::StaticClass()},
               {L"JPG", TJPEGImage::StaticClass()},  {L"png", TPNGImage::StaticClass()},
               {L"gif", TGIFImage::StaticClass()},   {L"tif", TTIFImage::StaticClass()},
               {L"tiff", TTIFImage::StaticClass()},  {L"bmp", TBitmap::StaticClass()}};
  // The extensions are passed without a dot, and the upper-case JPG entry shows that the lookup
  // does not depend on lower case.
  for (const Case& c : cases) EXPECT_EQ(TPicture::FindGraphicClass(c.Ext), c.Class);
  auto jpeg = Make<TJPEGImage>();
  EXPECT_EQ(jpeg->Quality(), 90);
  EXPECT_EQ(jpeg->Transformation(), 0);
  EXPECT_TRUE(SameGUID(jpeg->FormatID(), ImageFormatJPEG));
  // The base class starts with quality 0, so the 90 above belongs to TJPEGImage. Without an image
  // it still reports pf32bit.
  auto plain = Make<TGPGraphic>();
  EXPECT_EQ(plain->Quality(), 0);
  EXPECT_EQ(plain->PixelFormat(), pf32bit);
  EXPECT_TRUE(plain->Empty());
}

TEST(PictureFormats, PicturesDrawWhatFfmpegDecodes) {
  if (!HaveFixtures()) GTEST_SKIP();
  struct Case {
    const wchar_t* Name;
    // Largest difference allowed in any one colour channel. The lossless files must match exactly;
    // two JPEG decoders may round differently, so the photo gets 6.
    int Tolerance;
  } cases[] = {{L"rgb.png", 0}, {L"pal.gif", 0}, {L"rgb.tif", 0}, {L"photo.jpg", 6}};
  for (const Case& c : cases) {
    TDecoded want = Decoded(c.Name);
    auto pic = Make<TPicture>();
    pic->LoadFromFile(Fixture(c.Name));
    ASSERT_NE(dynamic_cast<TGPGraphic*>(pic->Graphic()), nullptr);
    ASSERT_EQ(pic->Width(), want.Width);
    ASSERT_EQ(pic->Height(), want.Height);
    // The target starts opaque black and has the picture's exact size, so the drawing is not
    // scaled and every pixel can be compared.
    TTopDownDib dib(want.Width, want.Height, 0xFF000000);
    auto canvas = Make<TCanvas>();
    canvas->SetHandle(dib.DC());
    canvas->Draw(0, 0, pic->Graphic());
    // The DC belongs to dib, so the canvas lets go of it before both are destroyed.
    canvas->SetHandle(nullptr);
    int worst = 0;
    // The shifts 0, 8 and 16 pick blue, green and red; alpha is left out. Both channels are cast
    // to int before subtracting, so the difference can be negative and std::abs works as meant.
    for (int y = 0; y < want.Height; ++y)
      for (int x = 0; x < want.Width; ++x)
        for (int sh = 0; sh < 24; sh += 8)
          worst = std::max(worst, std::abs(int(dib.At(x, y) >> sh & 0xFF) - int(want.At(x, y) >> sh & 0xFF)));
    EXPECT_LE(worst, c.Tolerance) << std::string(c.Name, c.Name + wcslen(c.Name));
  }
}

TEST(PictureFormats, PixelFormatsFollowTheImage) {
  if (!HaveFixtures()) GTEST_SKIP();
  EXPECT_EQ(Load<TPNGImage>(L"rgba.png")->PixelFormat(), pf32bit);
  EXPECT_EQ(Load<TPNGImage>(L"rgb.png")->PixelFormat(), pf24bit);
  EXPECT_EQ(Load<TGIFImage>(L"pal.gif")->PixelFormat(), pf8bit);
  // The two conversions are checked apart because they are not full inverses: 48-bit colour comes
  // back from pfCustom, while pfDevice has no GDI+ counterpart and gives PixelFormatUndefined.
  EXPECT_EQ(PixelFormatFromGdip(PixelFormat16bppRGB565), pf16bit);
  EXPECT_EQ(PixelFormatFromGdip(PixelFormat48bppRGB), pfCustom);
  EXPECT_EQ(PixelFormatToGdip(pf15bit), PixelFormat16bppRGB555);
  EXPECT_EQ(PixelFormatToGdip(pfDevice), PixelFormatUndefined);
  EXPECT_EQ(PixelFormatToGdip(pfCustom), PixelFormat48bppRGB);
}

TEST(PictureFormats, DisplaySizeFollowsTheResolutionOfMetafileLikeImages) {
  // Scaling goes by screen resolution over image resolution: 200 * 120 / 96 = 250 and 100 * 120 /
  // 96 = 125.
  const SIZE scaled = ImageDisplaySize(ImageFlagsHasRealDPI, 200, 100, 96.0f, 96.0f, 120);
  EXPECT_EQ(scaled.cx, 250);
  EXPECT_EQ(scaled.cy, 125);
  // With the real pixel size flag added, the same numbers no longer scale and the width stays 200.
  const SIZE own = ImageDisplaySize(ImageFlagsHasRealDPI | ImageFlagsHasRealPixelSize, 200, 100, 96.0f, 96.0f, 120);
  EXPECT_EQ(own.cx, 200);
  // The 0.2 must count as zero too: used as a divisor it would give 200 * 120 / 0.2 = 120000
  // instead of 200.
  const SIZE noDpi = ImageDisplaySize(ImageFlagsHasRealDPI, 200, 100, 0.2f, 0.0f, 120);
  EXPECT_EQ(noDpi.cx, 200);  // a zero resolution cannot scale
}

TEST(PictureFormats, JpegParameterBlock) {
  // Transformation 0 adds no entry, so the block holds quality alone; 3 adds a second entry after
  // it.
  for (int transform : {0, 3}) {
    TGPEncoderParameters list;
    JPEGEncoderParameters(list, 90, uint8_t(transform));
    auto block = PackEncoderParameters(list);
    uint32_t count;
    // The block is a 4-byte count followed at once by the entries, so the first starts at byte 4
    // and the second at 4 + sizeof(TEncoderParameter). Copying with memcpy avoids reading through
    // a pointer that may be misaligned.
    std::memcpy(&count, block.data(), 4);
    ASSERT_EQ(count, transform ? 2u : 1u);
    TEncoderParameter q;
    std::memcpy(&q, block.data() + 4, sizeof q);
    EXPECT_TRUE(SameGUID(q.Guid, EncoderQuality));
    EXPECT_EQ(q.NumberOfValues, 1u);
    // Value is a pointer, not the number itself, so it is followed while list and block are both
    // still alive.
    EXPECT_EQ(*static_cast<uint32_t*>(q.Value), 90u);
    if (transform) {
      TEncoderParameter t;
      std::memcpy(&t, block.data() + 4 + sizeof t, sizeof t);
      EXPECT_TRUE(SameGUID(t.Guid, EncoderTransformation));
      EXPECT_EQ(*static_cast<uint32_t*>(t.Value), 3u);
    }
  }
}

TEST(PictureFormats, PictureDataIsAClassNameACountAndTheBytes) {
  if (!HaveFixtures()) GTEST_SKIP();
  auto pic = Make<TPicture>();
  pic->LoadFromFile(Fixture(L"rgba.png"));
  TMemoryStream data;
  pic->WriteData(&data);
  auto* p = static_cast<uint8_t*>(data.Memory());
  // The layout is a length byte (9), the name in bytes 1 to 9, a 4-byte count in bytes 10 to 13,
  // and the picture from byte 14 on. Hence the 14 taken off the size below, and 'P' at byte 15,
  // the second byte of the PNG signature.
  ASSERT_EQ(p[0], 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 9), "TPNGImage");
  int32_t count;
  std::memcpy(&count, p + 10, 4);
  EXPECT_EQ(int64_t(count), data.Size() - 14);
  EXPECT_EQ(p[15], 'P');

  // ReadData starts at the current position, which writing left at the end of the stream.
  data.SetPosition(0);
  auto back = Make<TPicture>();
  back->ReadData(&data);
  auto* g = dynamic_cast<TPNGImage*>(back->Graphic());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 64);
  EXPECT_EQ(g->PixelFormat(), pf32bit);
  // This compares whole BGRA buffers, so alpha has to survive the round trip as well as colour.
  EXPECT_EQ(LockedPixels(g->Image()), Decoded(L"rgba.png").Bgra);

  // A count larger than what follows is refused before anything is read.
  TMemoryStream bad;
  const uint8_t len = 9;
  bad.WriteBuffer(&len, 1);
  bad.WriteBuffer("TPNGImage", 9);
  // The count is still positive as a signed 32-bit number, so a test for negative counts would not
  // catch it; it has to be compared with the 4 bytes that follow.
  const int32_t huge = 0x7FFFFFF0;
  bad.WriteBuffer(&huge, 4);
  bad.WriteBuffer("\x89PNG", 4);
  bad.SetPosition(0);
  EXPECT_THROW(back->ReadData(&bad), EInvalidGraphic);
}

TEST(PictureFormats, GifSavesItsLoadedBytesUnchanged) {
  if (!HaveFixtures()) GTEST_SKIP();
  // The comparison is of bytes, not pixels, so encoding the picture again would show up even if it
  // looked the same. The animated file also shows that all its frames are kept.
  for (const wchar_t* name : {L"pal.gif", L"anim.gif"}) {
    auto gif = Load<TGIFImage>(name);
    UnicodeString out = OutFile((UnicodeString(L"copy_") + name).c_str());
    gif->SaveToFile(out);
    EXPECT_EQ(FileBytes(out), FileBytes(Fixture(name)));
    TMemoryStream m;
    gif->SaveToStream(&m);
    EXPECT_EQ(m.Size(), int64_t(FileBytes(Fixture(name)).size()));
  }
}

TEST(PictureFormats, PngSavedAsGifIsQuantizedAndReadableByFfmpeg) {
  if (!HaveFixtures()) GTEST_SKIP();
  auto png = Load<TPNGImage>(L"photo.png");
  auto gif = Make<TGIFImage>();
  gif->Assign(png.get());  // shares the image; saving goes through the GIF rule
  UnicodeString out = OutFile(L"photo_quantized.gif");
  gif->SaveToFile(out);
  auto back = TGPImage::FromFile(out);
  EXPECT_TRUE(SameGUID(back->RawFormat(), ImageFormatGIF));
  EXPECT_EQ(back->PixelFormat(), PixelFormat8bppIndexed);
  // The palette: 256 entries, the last opaque black.
  const int size = back->PaletteSize();
  // PaletteSize is in bytes. Using uint32_t elements aligns the block for the palette structure,
  // and the extra element covers a size that is not a multiple of 4. For 256 entries, 8 + 256 * 4
  // = 1032 bytes need 258 elements and 259 are allocated.
  std::vector<uint32_t> block(size_t(size) / 4 + 1);
  auto* pal = reinterpret_cast<TGPColorPalette*>(block.data());
  back->GetPalette(pal, size);
  ASSERT_EQ(pal->Count, 256u);
  EXPECT_EQ(pal->Entries[255], 0xFF000000u);
  // ffmpeg must decode exactly what GDI+ reads back.
  ExpectDecode(out, back->Width(), back->Height(), LockedPixels(back.get()));

  // The same through a stream at an offset.
  TMemoryStream m;
  // Three foreign bytes come first, so saving must continue at the current position and loading
  // must start at byte 3 rather than at the stream's beginning.
  m.WriteBuffer("xyz", 3);
  gif->SaveToStream(&m);
  m.SetPosition(3);
  EXPECT_EQ(TGPImage::FromStream(&m)->Width(), 640);
}

TEST(PictureFormats, SavedFilesReadBackByFfmpeg) {
  if (!HaveFixtures()) GTEST_SKIP();
  TDecoded rgb = Decoded(L"rgb.png");
  struct Case {
    // A lambda without captures converts to a plain function pointer, so each row can create its
    // own class. The caller owns the result, and the loop puts it into a TOwned at once.
    TGPGraphic* (*Make)();
    const wchar_t* Out;
    int Tolerance;
    bool Lossy;
  } cases[] = {
      {[]() -> TGPGraphic* { return Create<TPNGImage>(); }, L"saved.png", 0, false},
      {[]() -> TGPGraphic* { return Create<TTIFImage>(); }, L"saved.tif", 0, false},
      {[]() -> TGPGraphic* { return Create<TJPEGImage>(); }, L"saved.jpg", 12, true},
  };
  auto src = Load<TPNGImage>(L"rgb.png");
  for (const Case& c : cases) {
    TOwned<TGPGraphic> g(c.Make());
    g->Assign(src.get());
    UnicodeString out = OutFile(c.Out);
    g->SaveToFile(out);
    // The expected pixels are ffmpeg's decode of the source, not what GDI+ loaded, so a fault in
    // loading shows here as well as one in saving.
    ExpectDecode(out, rgb.Width, rgb.Height, rgb.Bgra, c.Tolerance, c.Lossy);
  }
  // A plain graphic loaded from a JPEG saves as JPEG.
  auto plain = Make<TGPGraphic>();
  plain->LoadFromFile(Fixture(L"photo.jpg"));
  UnicodeString out = OutFile(L"plain.jpg");
  plain->SaveToFile(out);
  auto back = TGPImage::FromFile(out);
  EXPECT_TRUE(SameGUID(back->RawFormat(), ImageFormatJPEG));
  TDecoded photo = Decoded(L"photo.jpg");
  ExpectDecode(out, photo.Width, photo.Height, photo.Bgra, 12, true);
}

TEST(PictureFormats, SizeChangesOnlyWhereAllowed) {
  if (!HaveFixtures()) GTEST_SKIP();
  auto loaded = Load<TPNGImage>(L"rgb.png");
  // A try block is used instead of EXPECT_THROW because the message text is checked too, and
  // ADD_FAILURE covers the case where nothing is raised.
  try {
    loaded->SetWidth(10);
    ADD_FAILURE() << "SetWidth on a loaded image did not raise";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), L"Cannot change the size of This image type");
  }
  EXPECT_EQ(loaded->Width(), 64);
  auto empty = Make<TPNGImage>();
  // With no image loaded, the width is only remembered: it reads back as 30, but the graphic stays
  // empty until the height is known too.
  EXPECT_NO_THROW(empty->SetWidth(30));
  EXPECT_EQ(empty->Width(), 30);
  EXPECT_TRUE(empty->Empty());
  empty->SetHeight(20);  // both set: a blank bitmap
  ASSERT_FALSE(empty->Empty());
  EXPECT_EQ(empty->Image()->Width(), 30);
  // Bitmap mode allows resizing a loaded image (it becomes blank).
  auto bm = Load<TGPGraphic>(L"rgb.png");
  bm->SetBitmapMode(true);
  bm->SetSize(8, 9);
  EXPECT_EQ(bm->Image()->Height(), 9);
}

TEST(PictureFormats, AssignFromATransparentBitmapKeysItsColourOut) {
  auto bmp = Solid32(4, 4, 0xFFFF00FF);  // magenta
  // Pixel (0, 0) becomes green and the other 15 stay magenta, the colour to be keyed out. Magenta
  // has equal red and blue, so it reads the same in ARGB and in COLORREF order.
  static_cast<uint32_t*>(bmp->ScanLine(0))[0] = 0xFF00FF00;
  bmp->SetTransparent(true);
  bmp->SetTransparentColor(clFuchsia);
  auto g = Make<TGPGraphic>();
  g->Assign(bmp.get());
  ASSERT_FALSE(g->Empty());
  auto px = LockedPixels(g->Image());
  uint32_t first, last;
  // The first four bytes are pixel (0, 0) and the last four are pixel (3, 3). Only alpha is
  // checked for the keyed pixel, so its remaining colour bytes are free to be anything.
  std::memcpy(&first, px.data(), 4);
  std::memcpy(&last, px.data() + px.size() - 4, 4);
  EXPECT_EQ(first, 0xFF00FF00u);
  EXPECT_EQ(last >> 24, 0u);
  // An empty bitmap gives an empty graphic.
  auto none = Make<TBitmap>();
  g->Assign(none.get());
  EXPECT_TRUE(g->Empty());
}

TEST(PictureFormats, AssignSharesTheImage) {
  if (!HaveFixtures()) GTEST_SKIP();
  auto a = Load<TPNGImage>(L"rgb.png");
  auto b = Make<TPNGImage>();
  b->Assign(a.get());
  EXPECT_EQ(a->Image(), b->Image());
  EXPECT_TRUE(a->Equals(b.get()));
  // Freeing the first graphic must not free the image, because b still uses it.
  a.reset();
  ASSERT_NE(b->Image(), nullptr);
  EXPECT_EQ(b->Image()->Width(), 64);
  // To a bitmap: the pixels, through a BMP stream.
  auto bmp = Make<TBitmap>();
  bmp->Assign(b.get());
  EXPECT_EQ(bmp->Width(), 64);
  TDecoded want = Decoded(L"rgb.png");
  EXPECT_EQ(bmp->PixelFormat(), pf24bit);
  // Pixel (7, 5) starts 7 * 3 = 21 bytes into its row at three bytes per pixel. The bytes are
  // joined blue lowest, which matches the low 24 bits of At.
  const uint8_t* p = static_cast<uint8_t*>(bmp->ScanLine(5)) + 7 * 3;
  EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), want.At(7, 5) & 0xFFFFFF);
}

TEST(PictureFormats, DamagedFilesLeaveTheGraphicEmpty) {
  if (!HaveFixtures()) GTEST_SKIP();
  for (const wchar_t* name : {L"bad_truncated.png", L"bad_zero.png", L"bad_huge.png", L"bad_zero_frames.gif",
                              L"bad_index.gif", L"bad_huge.gif", L"bad_garbage.png", L"bad_empty.gif"}) {
    auto g = Make<TGPGraphic>();
    // Either outcome is accepted: the file loads and can be drawn, or GDIPlusException is raised
    // and no half-loaded image remains. An exception of another type leaves the try block and
    // fails the test.
    try {
      g->LoadFromFile(Fixture(name));
      // A file some reader accepts must at least draw without harm.
      TTopDownDib dib(8, 8);
      auto c = Make<TCanvas>();
      c->SetHandle(dib.DC());
      c->StretchDraw(RECT{0, 0, 8, 8}, g.get());
      c->SetHandle(nullptr);
    } catch (const GDIPlusException&) {
      EXPECT_TRUE(g->Empty());
    }
  }
  // Draw never raises, even without a DC.
  auto g = Load<TPNGImage>(L"rgb.png");
  auto c = Make<TCanvas>();
  EXPECT_NO_THROW(g->Draw(c.get(), RECT{0, 0, 4, 4}));
}

TEST(PictureFormats, AnAlphaPictureAtItsOwnSizeBlendsAsGdiplusDrawsIt) {
  if (!HaveFixtures()) GTEST_SKIP();
  // The drawing keeps a premultiplied copy of a single-frame bitmap; over a background it
  // must give what GDI+ itself draws, on the first draw and on those from the copy, also
  // where the target's origin is moved.
  for (const wchar_t* name : {L"rgba.png", L"rgb.png", L"anim.gif"}) {
    auto g = Load<TGPGraphic>(name);
    const int w = g->Width(), h = g->Height();
    // The target is 8 pixels larger each way, which leaves a 4-pixel border where drawing outside
    // the rectangle would show. The background has three different channel values, so swapped
    // channels show too.
    TTopDownDib want(w + 8, h + 8, 0x336699);
    {
      // The inner block destroys the GDI+ graphics object, so its drawing is finished before the
      // pixels of want are read.
      auto gp = TGPGraphics::FromHDC(want.DC());
      gp->SetInterpolationMode(0);
      gp->SetSmoothingMode(0);
      gp->SetPixelOffsetMode(4);
      gp->DrawImage(g->Image(), RectToGPRectF(RECT{4, 4, 4 + w, 4 + h}));
    }
    for (int round = 0; round < 2; ++round) {
      TTopDownDib got(w + 8, h + 8, 0x336699);
      // A window origin of (-4, -4) puts logical (0, 0) at device (4, 4), the place where GDI+
      // drew into want.
      SetWindowOrgEx(got.DC(), -4, -4, nullptr);
      auto c = Make<TCanvas>();
      c->SetHandle(got.DC());
      g->Draw(c.get(), RECT{0, 0, w, h});
      c->SetHandle(nullptr);
      int worst = 0;
      for (int y = 0; y < h + 8; ++y)
        for (int x = 0; x < w + 8; ++x)
          for (int sh = 0; sh < 24; sh += 8)
            worst =
                std::max(worst, std::abs(int(got.At(x, y) >> sh & 0xFF) - int(want.At(x, y) >> sh & 0xFF)));
      // One step per channel is allowed, since premultiplying rounds to 8 bits before the blend
      // rounds again.
      EXPECT_LE(worst, 1) << std::string(name, name + wcslen(name)) << " round " << round;
    }
  }
}

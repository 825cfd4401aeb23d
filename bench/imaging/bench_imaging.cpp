// The per-pixel row blend over a 1920x1080 image against memcpy of the same bytes, and
// GIF saving (quantize, dither, encode) of a 640x480 photo against GDI+'s own GIF encoder
// on the same bitmap, with both outputs' mean colour errors. Prints ours / peer ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "Quantizer.h"
#include "rw_bench.h"
#include "rw_gp_pixels.h"

// After our headers: it defines the pixel formats as macros.
#include <gdiplus.h>

namespace {

using namespace rwbench;

struct TRand {
  uint32_t s = 2024;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s;
  }
};

void RowBlend() {
  const int w = 1920, h = 1080;
  const size_t n = size_t(w) * h;
  std::vector<uint32_t> src(n), dst(n), work(n), copy(n);
  TRand r;
  // Every alpha value alike: the blend does its arithmetic on most pixels.
  for (size_t i = 0; i < n; ++i) {
    src[i] = r.Next();
    dst[i] = r.Next() | 0xFF000000u;
  }
  // Blending in place again and again costs the same each time (the arithmetic does not
  // depend on the values), so no refill is needed between runs.
  work = dst;
  auto blend = [&](TBlendRowProc proc) {
    return Best(40, [&] {
      for (int y = 0; y < h; ++y) proc(src.data() + size_t(y) * w, work.data() + size_t(y) * w, w);
    });
  };
  const double memcpyMs = Best(40, [&] {
    for (int y = 0; y < h; ++y) std::memcpy(copy.data() + size_t(y) * w, src.data() + size_t(y) * w, size_t(w) * 4);
  });
  const double chosen = blend(&BlendPixelRow);
  const double plain = blend(&BlendPixelRowPlain);
  // A skin-like image: runs of clear and opaque pixels with soft edges between them.
  std::vector<uint32_t> skin(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t x = i % size_t(w);
    const uint32_t band = uint32_t((x / 64) % 5);
    const uint32_t a = band < 2 ? 0 : band < 4 ? 255 : (r.Next() & 0xFF);
    skin[i] = a << 24 | (src[i] & 0xFFFFFF);
  }
  src.swap(skin);
  const double skinMs = blend(&BlendPixelRow);
  std::printf("imaging row-blend-1920x1080: ratio %.2f (ours %.2f ms, memcpy %.2f ms)\n", chosen / memcpyMs, chosen,
              memcpyMs);
  std::printf("imaging row-blend-skin-alpha-1920x1080: ratio %.2f (ours %.2f ms, memcpy %.2f ms)\n", skinMs / memcpyMs,
              skinMs, memcpyMs);
  std::printf("imaging row-blend-plain-1920x1080: ratio %.2f (ours %.2f ms, memcpy %.2f ms)\n", plain / memcpyMs, plain,
              memcpyMs);
  std::fflush(stdout);
}

// Mean absolute colour difference per channel of a saved GIF against the original; -1
// when the file does not read back at the original's size.
double MeanError(TMemoryStream& Gif, const std::vector<uint8_t>& Original, int W, int H) {
  try {
    Gif.SetPosition(0);
    auto back = TGPImage::FromStream(&Gif);
    if (back->Width() != W || back->Height() != H) return -1;
    auto px = LockedPixels(back.get());
    double sum = 0;
    for (size_t i = 0; i < px.size(); ++i)
      if (i % 4 != 3) sum += std::abs(int(px[i]) - int(Original[i]));
    return sum / (double(W) * H * 3);
  } catch (const Exception&) {
    return -1;
  }
}

void GifSave(const UnicodeString& Photo) {
  TOwned<TPNGImage> png(Create<TPNGImage>());
  png->LoadFromFile(Photo);
  TGPImage* img = png->Image();
  const int w = img->Width(), h = img->Height();
  const auto original = LockedPixels(img);
  // The same bitmap for both: a 32-bit copy in memory.
  TGPBitmap bitmap(w, h, PixelFormat32bppARGB);
  {
    auto g = TGPGraphics::FromImage(&bitmap);
    g->SetPageUnit(UnitPixel);
    g->DrawImage(img, RECT{0, 0, w, h});
  }

  TMemoryStream ours, peer;
  const double oursMs = Best(5, [&] {
    ours.Clear();
    TOctreeQuantizer q(255, 8);
    auto indexed = q.Quantize(&bitmap);
    indexed->Save(&ours, ImageFormatGIF);
  });
  const double peerMs = Best(5, [&] {
    peer.Clear();
    bitmap.Save(&peer, ImageFormatGIF);
  });
  double peerError = MeanError(peer, original, w, h);
  const char* peerName = "GDI+";
  double peerTime = peerMs;
  if (peerError < 0) {
    // This GDI+ writes no readable GIF from a true-colour bitmap: it reduces the bitmap to
    // 8-bit indexed itself (a clone in that format, its own palette), then encodes that.
    peerName = "GDI+-8bit-clone";
    peerTime = Best(5, [&] {
      peer.Clear();
      Gdiplus::GpBitmap* eight = nullptr;
      if (Gdiplus::DllExports::GdipCloneBitmapAreaI(0, 0, w, h, PixelFormat8bppIndexed,
                                                    static_cast<Gdiplus::GpBitmap*>(bitmap.Native()), &eight) !=
          Gdiplus::Ok)
        throw Exception(L"GDI+ cannot make an 8-bit copy");
      TIntf<IStream> out;
      auto* adapter = new TStreamAdapter(&peer, soReference);
      *out.Put() = adapter;
      adapter->AddRef();
      const TImageCodecInfo enc = GetEncoderInfo(ImageFormatGIF);
      Gdiplus::GpStatus s = Gdiplus::DllExports::GdipSaveImageToStream(eight, out.Get(), &enc.Clsid, nullptr);
      Gdiplus::DllExports::GdipDisposeImage(eight);
      if (s != Gdiplus::Ok) throw Exception(L"GDI+ cannot save the 8-bit copy");
    });
    peerError = MeanError(peer, original, w, h);
  }
  const double oursError = MeanError(ours, original, w, h);
  std::printf("imaging gif-save-640x480: ratio %.2f (ours %.1f ms, %s %.1f ms)\n", oursMs / peerTime, oursMs, peerName,
              peerTime);
  std::printf("imaging gif-mean-colour-error-640x480: ratio %.2f (ours %.2f, %s %.2f)\n",
              peerError > 0 ? oursError / peerError : 0.0, oursError, peerName, peerError);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  InitColorBlend();
  StartupGdiplus();
  RegisterPictureFormats();
  int status = 0;
  try {
    RowBlend();
    if (argc > 1) GifSave(AnsiToString(argv[1]));
    else std::printf("imaging gif-save-640x480: no photo given\n");
  } catch (const Exception& e) {
    std::printf("imaging: failed: %s\n", e.what());
    status = 1;
  }
  UnregisterPictureFormats();
  ShutdownGdiplus();
  return status;
}

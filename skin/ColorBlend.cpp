#include "ColorBlend.h"

#include <cpuid.h>
#include <emmintrin.h>

#include <algorithm>

namespace {

bool GVector = false;
TBlendRowProc GBlendRow = &BlendPixelRowPlain;
TBlendRowMasterProc GBlendRowMaster = &BlendPixelRowMasterPlain;

inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int sb = int((s >> shift) & 0xFF), db = int((d >> shift) & 0xFF);
    // Always in 0..65535, so the vectorised form computes it in 16-bit lanes.
    out |= uint32_t(((db << 8) + (sb - db) * int(a) + 128) >> 8) << shift;
  }
  return out;
}

bool Cpuid1(unsigned& eax, unsigned& edx) {
  unsigned ebx = 0, ecx = 0;
  // __get_cpuid first checks that CPUID exists (the EFLAGS bit 21 test on 32-bit x86).
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0;
}

}  // namespace

bool HasMMX() {
  unsigned eax = 0, edx = 0;
  if (!Cpuid1(eax, edx)) return false;
  return ((eax >> 8) & 0xF) >= 5 && (edx & (1u << 23)) != 0;
}

bool HasSSE2() {
  unsigned eax = 0, edx = 0;
  return Cpuid1(eax, edx) && (edx & (1u << 26)) != 0;
}

bool SetupBlendRoutines() {
  GVector = HasSSE2();
  GBlendRow = GVector ? &BlendPixelRowSSE2 : &BlendPixelRowPlain;
  GBlendRowMaster = GVector ? &BlendPixelRowMasterSSE2 : &BlendPixelRowMasterPlain;
  return GVector;
}

bool BlendVectorised() { return GVector; }

void BlendPixelRow(const uint32_t* Src, uint32_t* Dst, int Count) { GBlendRow(Src, Dst, Count); }
void BlendPixelRowMaster(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Master) {
  GBlendRowMaster(Src, Dst, Count, Master);
}

void BlendPixelRowPlain(const uint32_t* Src, uint32_t* Dst, int Count) {
  for (int i = 0; i < Count; ++i) {
    const uint32_t s = Src[i], a = s >> 24;
    if (a == 0) continue;
    Dst[i] = a == 255 ? s : BlendPixel(s, Dst[i], a);
  }
}

void BlendPixelRowMasterPlain(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Master) {
  for (int i = 0; i < Count; ++i) {
    const uint32_t s = Src[i], a = s >> 24;
    if (a == 0) continue;
    const uint32_t w = ((a + 1) * Master) >> 8;
    if (w == 0) continue;
    Dst[i] = BlendPixel(s, Dst[i], w);
  }
}

namespace {

// Four pixels at once, the even bytes (blue, red) and the odd bytes (green, alpha) each in
// eight 16-bit lanes; W holds each pixel's weight in both of its lanes.
//   (d * 256 + (s - d) * w + 128) >> 8, wrapping in 16 bits: the exact value fits.
__attribute__((target("sse2"))) inline __m128i BlendLanes(__m128i s, __m128i d, __m128i w) {
  const __m128i low = _mm_set1_epi16(0x00FF), round = _mm_set1_epi16(128);
  const __m128i sEven = _mm_and_si128(s, low), dEven = _mm_and_si128(d, low);
  const __m128i sOdd = _mm_srli_epi16(s, 8), dOdd = _mm_srli_epi16(d, 8);
  __m128i even = _mm_add_epi16(_mm_slli_epi16(dEven, 8), _mm_mullo_epi16(_mm_sub_epi16(sEven, dEven), w));
  __m128i odd = _mm_add_epi16(_mm_slli_epi16(dOdd, 8), _mm_mullo_epi16(_mm_sub_epi16(sOdd, dOdd), w));
  even = _mm_srli_epi16(_mm_add_epi16(even, round), 8);
  odd = _mm_andnot_si128(low, _mm_add_epi16(odd, round));
  return _mm_or_si128(even, odd);
}

// Each pixel's alpha in both 16-bit lanes of its 32 bits.
__attribute__((target("sse2"))) inline __m128i AlphaLanes(__m128i s) {
  const __m128i a = _mm_srli_epi32(s, 24);
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

// Four pixels of BlendPixelRow.
__attribute__((target("sse2"))) inline void BlendFour(const uint32_t* Src, uint32_t* Dst) {
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src));
  const __m128i alpha = _mm_and_si128(s, opaque);
  const __m128i clear = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
  const __m128i full = _mm_cmpeq_epi32(alpha, opaque);
  if (_mm_movemask_epi8(_mm_or_si128(clear, full)) == 0xFFFF) {
    // Only clear and opaque pixels: no arithmetic, the opaque ones are copied whole.
    if (_mm_movemask_epi8(clear) == 0xFFFF) return;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, d)));
    return;
  }
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Dst));
  // Weight 256 for alpha 255 gives the source byte exactly, so opaque pixels need no
  // select; alpha 0 gives the destination exactly.
  // (full is -1 in the lanes of opaque pixels: subtracting it turns 255 into 256).
  const __m128i a = _mm_sub_epi32(_mm_srli_epi32(s, 24), full);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), BlendLanes(s, d, _mm_or_si128(a, _mm_slli_epi32(a, 16))));
}

}  // namespace

__attribute__((target("sse2"), force_align_arg_pointer)) void BlendPixelRowSSE2(const uint32_t* Src, uint32_t* Dst,
                                                                                 int Count) {
  int i = 0;
  for (; i + 8 <= Count; i += 8) {
    _mm_prefetch(reinterpret_cast<const char*>(Src + i) + 512, _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(Dst + i) + 512, _MM_HINT_T0);
    BlendFour(Src + i, Dst + i);
    BlendFour(Src + i + 4, Dst + i + 4);
  }
  for (; i + 4 <= Count; i += 4) BlendFour(Src + i, Dst + i);
  BlendPixelRowPlain(Src + i, Dst + i, Count - i);
}

__attribute__((target("sse2"), force_align_arg_pointer)) void BlendPixelRowMasterSSE2(const uint32_t* Src,
                                                                                       uint32_t* Dst, int Count,
                                                                                       uint8_t Master) {
  int i = 0;
  if (Master == 0) return;
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u)), one = _mm_set1_epi16(1), master = _mm_set1_epi16(Master);
  for (; i + 4 <= Count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), _mm_setzero_si128())) == 0xFFFF) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Dst + i));
    // W = ((a + 1) * Master) >> 8; a = 0 and W = 0 both leave the destination as it is.
    const __m128i w = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(AlphaLanes(s), one), master), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), BlendLanes(s, d, w));
  }
  BlendPixelRowMasterPlain(Src + i, Dst + i, Count - i, Master);
}

void BlendRowConstantAlpha(const uint32_t* Src, uint32_t* Dst, int Count, uint8_t Alpha) {
  const uint32_t a = Alpha, na = 256 - a;
  for (int i = 0; i < Count; ++i) {
    const uint32_t s = Src[i], d = Dst[i];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= ((((d >> shift) & 0xFF) * na + ((s >> shift) & 0xFF) * a) >> 8) << shift;
    Dst[i] = out;
  }
}

// ---------------------------------------------------------------------------------------
namespace {

// Wine reports a positive height for top-down sections too, so the row order is found by
// marking the first pixel in memory and reading back the DC's top-left device pixel (a
// blit from the DC, which its clipping region does not limit).
// A 1x1 32-bit section the probe reads into, kept for the thread (skin drawing asks often).
struct TProbe {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  uint32_t* Bits = nullptr;
  TProbe() {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 1;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    DC = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    Bitmap = CreateDIBSection(DC, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    Bits = static_cast<uint32_t*>(p);
    if (DC && Bitmap) Old = SelectObject(DC, Bitmap);
  }
  ~TProbe() {
    if (DC && Old) SelectObject(DC, Old);
    if (Bitmap) DeleteObject(Bitmap);
    if (DC) DeleteDC(DC);
  }
  TProbe(const TProbe&) = delete;
  TProbe& operator=(const TProbe&) = delete;
};

bool IsTopDown(HDC DC, uint32_t* Bits, int Width, int Height) {
  thread_local TProbe probe;
  if (!probe.Old || !probe.Bits) return false;
  POINT win{}, vp{};
  GetWindowOrgEx(DC, &win);
  GetViewportOrgEx(DC, &vp);
  GdiFlush();
  const uint32_t first = Bits[0];
  const uint32_t last = Bits[int64_t(Height - 1) * Width];
  // A mark that differs from the first pixel of the last row in its colour.
  uint32_t mark = (first ^ 0x00A5C3E1) & 0x00FFFFFF;
  if (mark == (last & 0x00FFFFFF)) mark ^= 0x00010101;
  Bits[0] = mark;
  BitBlt(probe.DC, 0, 0, 1, 1, DC, win.x - vp.x, win.y - vp.y, SRCCOPY);
  GdiFlush();
  const bool topDown = (*probe.Bits & 0x00FFFFFF) == mark;
  Bits[0] = first;
  return topDown;
}

}  // namespace

void* GetDCDibBits(HDC DC, int& Width, int& Height) {
  Width = Height = 0;
  HGDIOBJ bmp = DC ? GetCurrentObject(DC, OBJ_BITMAP) : nullptr;
  DIBSECTION ds{};
  if (!bmp || GetObjectW(bmp, sizeof ds, &ds) != int(sizeof ds) || !ds.dsBm.bmBits) return nullptr;
  // Only 32-bit sections: the row arithmetic below assumes four bytes a pixel.
  if (ds.dsBmih.biBitCount != 32) return nullptr;
  Width = ds.dsBmih.biWidth;
  Height = ds.dsBmih.biHeight;
  if (Height > 0 && Height > 1 && IsTopDown(DC, static_cast<uint32_t*>(ds.dsBm.bmBits), Width, Height)) Height = -Height;
  return ds.dsBm.bmBits;
}

namespace {

// True when every pixel of the source rectangle is readable and fully opaque.
bool SourceOpaque(HDC SrcDC, int X, int Y, int W, int H) {
  int sw, sh;
  auto* bits = static_cast<const uint32_t*>(GetDCDibBits(SrcDC, sw, sh));
  if (!bits) return false;
  POINT org{};
  GetWindowOrgEx(SrcDC, &org);
  const int x = X - org.x, y = Y - org.y, rows = std::abs(sh);
  if (x < 0 || y < 0 || x + W > sw || y + H > rows) return false;
  GdiFlush();
  for (int r = y; r < y + H; ++r) {
    const uint32_t* p = bits + int64_t(sh > 0 ? sh - r - 1 : r) * sw + x;
    for (int i = 0; i < W; ++i)
      if ((p[i] >> 24) != 255) return false;
  }
  return true;
}

}  // namespace

bool AlphaBlendDC(HDC DestDC, int XDest, int YDest, int WDest, int HDest, HDC SrcDC, int XSrc, int YSrc, int WSrc,
                  int HSrc, uint32_t BlendFunction) {
  if (WSrc <= 0 || HSrc <= 0) return false;
  if (WSrc != WDest || HSrc != HDest) {
    // Opaque pixels cover what lies under them: the stretch alone is the blend, without
    // two destination-sized copies (a window's stretched middle is most of its picture).
    if (WDest > 0 && HDest > 0 && uint8_t(BlendFunction >> 16) == 255 && uint8_t(BlendFunction >> 24) == 1 &&
        SourceOpaque(SrcDC, XSrc, YSrc, WSrc, HSrc)) {
      const int mode = SetStretchBltMode(DestDC, COLORONCOLOR);
      const bool ok =
          StretchBlt(DestDC, XDest, YDest, WDest, HDest, SrcDC, XSrc, YSrc, WSrc, HSrc, SRCCOPY) != FALSE;
      SetStretchBltMode(DestDC, mode);
      return ok;
    }
    return AlphaBlendDCStretched(DestDC, XDest, YDest, WDest, HDest, SrcDC, XSrc, YSrc, WSrc, HSrc, BlendFunction);
  }
  POINT so{}, dor{};
  GetWindowOrgEx(SrcDC, &so);
  GetWindowOrgEx(DestDC, &dor);
  const uint8_t constAlpha = uint8_t(BlendFunction >> 16), format = uint8_t(BlendFunction >> 24);
  if (format > 1) return true;
  int sw, sh, dw, dh;
  auto* sbits = static_cast<uint32_t*>(GetDCDibBits(SrcDC, sw, sh));
  auto* dbits = static_cast<uint32_t*>(GetDCDibBits(DestDC, dw, dh));
  if (!sbits || !dbits) {
    AlphaBlendDCStretched(DestDC, XDest, YDest, WDest, HDest, SrcDC, XSrc, YSrc, WSrc, HSrc, BlendFunction);
    return true;
  }
  // Device positions, then clipped to both sections together.
  int sx = XSrc - so.x, sy = YSrc - so.y, dx = XDest - dor.x, dy = YDest - dor.y, w = WSrc, h = HSrc;
  const int sRows = std::abs(sh), dRows = std::abs(dh);
  auto clip = [&](int& a, int& b, int& len, int limA, int limB) {
    int lead = std::max({0, -a, -b});
    a += lead;
    b += lead;
    len -= lead;
    len = std::min({len, limA - a, limB - b});
  };
  clip(sx, dx, w, sw, dw);
  clip(sy, dy, h, sRows, dRows);
  if (w <= 0 || h <= 0) return true;
  GdiFlush();
  for (int r = 0; r < h; ++r) {
    int srow = sy + r, drow = dy + r;
    if (sh > 0) srow = sh - srow - 1;
    if (dh > 0) drow = dh - drow - 1;
    const uint32_t* s = sbits + int64_t(srow) * sw + sx;
    uint32_t* d = dbits + int64_t(drow) * dw + dx;
    if (format == 0) BlendRowConstantAlpha(s, d, w, constAlpha);
    else if (constAlpha == 255) BlendPixelRow(s, d, w);
    else BlendPixelRowMaster(s, d, w, constAlpha);
  }
  return true;
}

bool AlphaBlendDCStretched(HDC DestDC, int XDest, int YDest, int WDest, int HDest, HDC SrcDC, int XSrc, int YSrc,
                           int WSrc, int HSrc, uint32_t BlendFunction) {
  if (WDest <= 0 || HDest <= 0 || WSrc <= 0 || HSrc <= 0) return false;
  TOwned<TBitmap> under(Create<TBitmap>()), over(Create<TBitmap>());
  under->SetPixelFormat(pf32bit);
  under->SetSize(WDest, HDest);
  over->SetPixelFormat(pf32bit);
  over->SetSize(WDest, HDest);
  TCanvas* uc = under->Canvas();
  TCanvas* oc = over->Canvas();
  uc->Lock();
  oc->Lock();
  bool ok = false;
  try {
    HDC u = uc->Handle(), o = oc->Handle();
    SetStretchBltMode(o, COLORONCOLOR);
    ok = BitBlt(u, 0, 0, WDest, HDest, DestDC, XDest, YDest, SRCCOPY) &&
         StretchBlt(o, 0, 0, WDest, HDest, SrcDC, XSrc, YSrc, WSrc, HSrc, SRCCOPY) &&
         AlphaBlendDC(u, 0, 0, WDest, HDest, o, 0, 0, WDest, HDest, BlendFunction) &&
         BitBlt(DestDC, XDest, YDest, WDest, HDest, u, 0, 0, SRCCOPY);
  } catch (...) {
    ok = false;
  }
  oc->Unlock();
  uc->Unlock();
  return ok;
}

bool BlendBitmaps32(TBitmap* Dest, TBitmap* Src, int DestX, int DestY, int SrcX, int SrcY, int Width, int Height,
                    uint8_t Master) {
  if (!Dest || !Src || Dest->PixelFormat() != pf32bit || Src->PixelFormat() != pf32bit) return false;
  // Clip both rectangles to their bitmaps together.
  int lead = std::max({0, -DestX, -SrcX});
  DestX += lead;
  SrcX += lead;
  Width -= lead;
  lead = std::max({0, -DestY, -SrcY});
  DestY += lead;
  SrcY += lead;
  Height -= lead;
  Width = std::min({Width, Dest->Width() - DestX, Src->Width() - SrcX});
  Height = std::min({Height, Dest->Height() - DestY, Src->Height() - SrcY});
  for (int r = 0; r < Height && Width > 0; ++r) {
    const auto* s = static_cast<const uint32_t*>(Src->ScanLine(SrcY + r)) + SrcX;
    auto* d = static_cast<uint32_t*>(Dest->ScanLine(DestY + r)) + DestX;
    BlendPixelRowMaster(s, d, Width, Master);
  }
  return true;
}

void InitColorBlend() { SetupBlendRoutines(); }
void DoneColorBlend() {}

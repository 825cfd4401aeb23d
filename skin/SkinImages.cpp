// Skin images: the shared cache behind every image reference, the file reader's image
// loading, and the bitmap a state or a slice draws from.
#include <algorithm>

#include "QzSkinEngine.h"

// The picture loaders of the bitmap utilities (LoadBitmapFile, LoadPNGAsBitmap,
// LoadGPGraphicFile) take over LoadGraphic when RW_SKIN_HAVE_LOADERS is defined; until
// then Windows bitmaps load through TBitmap and other types give no image.
#ifdef RW_SKIN_HAVE_LOADERS
#include "BmpUtils.h"
#endif

namespace {

// The text after the last dot when that dot comes after any backslash or colon.
UnicodeString ExtensionOf(const UnicodeString& Name) {
  const size_t dot = Name.rfind(L'.');
  if (dot == UnicodeString::npos) return UnicodeString();
  const size_t sep = Name.find_last_of(L"\\:/");
  if (sep != UnicodeString::npos && sep > dot) return UnicodeString();
  return Name.substr(dot + 1);
}

bool IsBitmap(TGraphic* G) { return dynamic_cast<TBitmap*>(G) != nullptr; }

// Alpha 255 for the pixels of R that lie inside a 32-bit bitmap; nothing outside it.
void MakeRectOpaque(TBitmap* Bmp, RECT R) {
  if (!Bmp || Bmp->PixelFormat() != pf32bit) return;
  R.left = std::max<LONG>(R.left, 0);
  R.top = std::max<LONG>(R.top, 0);
  R.right = std::min<LONG>(R.right, Bmp->Width());
  R.bottom = std::min<LONG>(R.bottom, Bmp->Height());
  for (LONG y = R.top; y < R.bottom; ++y) {
    auto* row = static_cast<uint8_t*>(Bmp->ScanLine(y));
    for (LONG x = R.left; x < R.right; ++x) row[x * 4 + 3] = 255;
  }
}

}  // namespace

TGraphic* TSkinImageRef::GetImage(int Kind) {
  if (Name.empty() || !Engine) return nullptr;
  const UnicodeString type = Type.empty() ? ExtensionOf(Name) : Type;
  TSkinShareImageList* cache = Engine->Images();
  if (TSkinImage* e = cache->Find(Name)) {
    TGraphic* image = e->Image.get();
    const bool fits = !(Kind == 1 && !IsBitmap(image)) && !(Kind == 2 && IsBitmap(image));
    if (fits) return image;
    cache->Remove(Name);
  }
  TGraphic* image = Engine->Reader()->LoadGraphic(Name, type, Kind, Folder);
  if (!image) return nullptr;
  // A loader may answer another kind than asked (a PNG kept as a GDI+ graphic): the
  // caller that wants a bitmap gets none rather than a graphic it would misuse.
  if (Kind == 1 && !IsBitmap(image)) {
    Free(image);
    return nullptr;
  }
  Engine->AddSharedImage(Name, image);
  return image;
}

TGraphic* TQzFileSkinReader::LoadGraphic(const UnicodeString& Name, const UnicodeString& Type, int Kind,
                                         const UnicodeString& Folder) {
  if (Name.empty()) return nullptr;
  UnicodeString path;
  const bool hasFolder = Name.find_first_of(L"\\/:") != UnicodeString::npos;
  if (hasFolder && Name[0] != L'.') {
    path = Name;
  } else {
    const UnicodeString base = !Folder.empty() ? Folder : SkinFolder;
    if (base.empty())
      path = Name;
    else
      path = (base.back() == L'\\' || base.back() == L'/') ? base + Name : base + L"\\" + Name;
  }
  const UnicodeString type = Type.empty() ? ExtensionOf(Name) : Type;
#ifdef RW_SKIN_HAVE_LOADERS
  if (Kind == 1) {
    if (type.empty() || SameText(type, L"bmp")) {
      try {
        return LoadBitmapFile(path);
      } catch (...) {
        return nullptr;
      }
    }
    return LoadPNGAsBitmap(path);
  }
  return LoadGPGraphicFile(path);
#else
  // Without the picture classes only Windows bitmaps load.
  if (Kind == 2 || !(type.empty() || SameText(type, L"bmp"))) return nullptr;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  TOwned<TBitmap> bmp(Create<TBitmap>());
  try {
    bmp->LoadFromFile(path);
    bmp->SetPixelFormat(pf24bit);
  } catch (...) {
    return nullptr;
  }
  return bmp.release();
#endif
}

TBitmap* TSkinItemState::GetBitmap() {
  TSkinImageRef* ref = GetImageRef();
  if (!ref) return nullptr;
  auto* bmp = dynamic_cast<TBitmap*>(ref->GetImage(1));
  if (!bmp) return nullptr;
  if (!RectChecked) {
    if (Right > bmp->Width() || Bottom > bmp->Height() || Left < 0 || Top < 0) Left = Top = Right = Bottom = 0;
    RectChecked = true;
  }
  if (Part && Part->TransparentMode != 2 && !AlphaPrepared) {
    // The cached bitmap is shared: this makes the area opaque for every user of it.
    if (!IsDebuggerPresent()) MakeRectOpaque(bmp, {Left, Top, Right, Bottom});
    AlphaPrepared = true;
  }
  return bmp;
}

TBitmap* TSkinItemSlice::GetBitmap() {
  TSkinImageRef* ref = Item ? Item->GetImageRef() : nullptr;
  auto* bmp = ref ? dynamic_cast<TBitmap*>(ref->GetImage(1)) : nullptr;
  if (!bmp) return nullptr;
  if (TransparentColor != clNone && TransparentColor != clDefault && !AlphaPrepared) {
    MakeRectOpaque(bmp, SliceRect);
    AlphaPrepared = true;
  }
  return bmp;
}

void TSkinItemSlice::AssignTo(TPersistent* Dest) {
  if (auto* s = dynamic_cast<TSkinItemSlice*>(Dest)) {
    s->Assign(this);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    TBitmap* src = GetBitmap();
    const int w = std::max(0, Width()), h = std::max(0, Height());
    b->SetPixelFormat(src && src->PixelFormat() == pf32bit ? pf32bit : pf24bit);
    b->SetSize(w, h);
    if (src && w > 0 && h > 0)
      BitBlt(b->Canvas()->Handle(), 0, 0, w, h, src->Canvas()->Handle(), SliceRect.left, SliceRect.top, SRCCOPY);
    if (TransparentColor != clNone && TransparentColor != clDefault) b->SetTransparentColor(TransparentColor);
    return;
  }
  inherited::AssignTo(Dest);
}

namespace {

// Nine-cell stretch of Src (in Bmp) into Dest with equal source and destination margins.
// Mode 0 copies, 1 leaves out the Key colour, 2 blends by the pixels' own (straight) alpha.
void DrawNineCells(HDC DC, const RECT& Dest, TBitmap* Bmp, const RECT& Src, const TBorderMargins* M, int Mode,
                   COLORREF Key) {
  const int sw = Src.right - Src.left, sh = Src.bottom - Src.top;
  const int dw = Dest.right - Dest.left, dh = Dest.bottom - Dest.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // The cells of one axis: source start and size, destination start and size.
  struct TCell {
    int S, SN, D, DN;
  };
  auto axis = [](int s0, int sn, int d0, int dn, int a, int b, TCell out[3]) {
    a = std::max(0, std::min(a, sn));
    b = std::max(0, std::min(b, sn - a));
    int da = a, db = b;
    if (da + db > dn) {  // the destination is narrower than its margins: shrink them
      da = MulDiv(dn, a, a + b);
      db = dn - da;
    }
    out[0] = {s0, a, d0, da};
    out[1] = {s0 + a, sn - a - b, d0 + da, dn - da - db};
    out[2] = {s0 + sn - b, b, d0 + dn - db, db};
  };
  TCell xs[3], ys[3];
  axis(Src.left, sw, Dest.left, dw, M ? M->Left : 0, M ? M->Right : 0, xs);
  axis(Src.top, sh, Dest.top, dh, M ? M->Top : 0, M ? M->Bottom : 0, ys);

  HDC src = Bmp->Canvas()->Handle();
  TOwned<TBitmap> pre;
  int ox = 0, oy = 0;
  if (Mode == 2) {
    // AlphaBlend wants premultiplied pixels; the skin's are straight.
    pre.reset(Create<TBitmap>());
    pre->SetPixelFormat(pf32bit);
    pre->SetSize(sw, sh);
    for (int y = 0; y < sh; ++y) {
      const auto* in = static_cast<const uint8_t*>(Bmp->ScanLine(Src.top + y)) + Src.left * 4;
      auto* out = static_cast<uint8_t*>(pre->ScanLine(y));
      for (int x = 0; x < sw; ++x) {
        const unsigned a = in[x * 4 + 3];
        for (int k = 0; k < 3; ++k) out[x * 4 + k] = static_cast<uint8_t>((in[x * 4 + k] * a + 127) / 255);
        out[x * 4 + 3] = static_cast<uint8_t>(a);
      }
    }
    src = pre->Canvas()->Handle();
    ox = Src.left;
    oy = Src.top;
  }
  SetStretchBltMode(DC, COLORONCOLOR);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (const TCell& cy : ys)
    for (const TCell& cx : xs) {
      if (cx.SN <= 0 || cy.SN <= 0 || cx.DN <= 0 || cy.DN <= 0) continue;
      if (Mode == 2)
        AlphaBlend(DC, cx.D, cy.D, cx.DN, cy.DN, src, cx.S - ox, cy.S - oy, cx.SN, cy.SN, blend);
      else if (Mode == 1)
        TransparentBlt(DC, cx.D, cy.D, cx.DN, cy.DN, src, cx.S, cy.S, cx.SN, cy.SN, Key);
      else
        StretchBlt(DC, cx.D, cy.D, cx.DN, cy.DN, src, cx.S, cy.S, cx.SN, cy.SN, SRCCOPY);
    }
}

}  // namespace

void TSkinItemSlice::Draw(TCanvas* ACanvas, const RECT& Rect) {
  TBitmap* bmp = GetBitmap();
  if (!ACanvas || !bmp || Width() < 1 || Height() < 1) return;
  // The slice rectangle is kept inside the image: a skin file may name any numbers.
  RECT src = SliceRect;
  RECT whole{0, 0, bmp->Width(), bmp->Height()};
  IntersectRect(&src, &src, &whole);
  if (IsRectEmpty(&src)) return;
  const bool keyed = TransparentColor != clNone && TransparentColor != clDefault;
  const int mode = keyed ? 1 : bmp->PixelFormat() == pf32bit ? 2 : 0;
  DrawNineCells(ACanvas->Handle(), Rect, bmp, src, Margins.get(), mode, keyed ? ColorToRGB(TransparentColor) : 0);
}

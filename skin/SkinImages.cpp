// Skin images: the shared cache behind every image reference, the file reader's image
// loading, and the bitmap a state or a slice draws from.
#include <algorithm>

#include "QzSkinEngine.h"

#include "SkinLoaders.h"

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

bool IsNameInsideFolder(const UnicodeString& Name) {
  if (Name.find(L':') != UnicodeString::npos || Name[0] == L'\\' || Name[0] == L'/') return false;
  size_t start = 0;
  while (start <= Name.size()) {
    const size_t end = std::min(Name.find_first_of(L"\\/", start), Name.size());
    // The system drops trailing dots and blanks of a step, so "..." and ". ." go up too.
    const UnicodeString step = Name.substr(start, end - start);
    if (step.find_first_not_of(L". ") == UnicodeString::npos && std::count(step.begin(), step.end(), L'.') >= 2)
      return false;
    start = end + 1;
  }
  return true;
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
  // Skins are shared files: a picture name stays inside the skin's folder, so no drive,
  // no root or network path and no ".." step.
  if (Name.empty() || !IsNameInsideFolder(Name)) return nullptr;
  UnicodeString path;
  const UnicodeString base = !Folder.empty() ? Folder : SkinFolder;
  if (base.empty())
    path = Name;
  else
    path = (base.back() == L'\\' || base.back() == L'/') ? base + Name : base + L"\\" + Name;
  return SkinLoadGraphicFile(path, Type.empty() ? ExtensionOf(Name) : Type, Kind);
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
    if (!IsDebuggerPresent()) SkinMakeRectOpaque(bmp, {Left, Top, Right, Bottom});
    AlphaPrepared = true;
  }
  return bmp;
}

TBitmap* TSkinItemSlice::GetBitmap() {
  TSkinImageRef* ref = Item ? Item->GetImageRef() : nullptr;
  auto* bmp = ref ? dynamic_cast<TBitmap*>(ref->GetImage(1)) : nullptr;
  if (!bmp) return nullptr;
  if (TransparentColor != clNone && TransparentColor != clDefault && !AlphaPrepared) {
    SkinMakeRectOpaque(bmp, SliceRect);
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
  const TSkinSliceMargins m{Margins->Left, Margins->Right, Margins->Top, Margins->Bottom};
  SkinDrawSliced(ACanvas->Handle(), Rect, bmp, src, m, m, mode, keyed ? ColorToRGB(TransparentColor) : 0, 0, nullptr);
}

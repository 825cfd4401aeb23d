/*
 * Keeps equally sized images in a system image list that is created only when first needed, and
 * tells subscribers about changes. Additions go through Handle(), which creates the list from the
 * stored size, mask and background; drawing, replacing and deleting first test the index against
 * Count(), which is 0 while there is no handle. A new size or mask setting frees the handle, so
 * the images are lost and the next addition starts a new list. Links and lists point at each
 * other, so each side cuts the connection when it is destroyed.
 */
#include "imglist.h"

#include <algorithm>

RW_REGISTER(TChangeLink) {}

void TChangeLink::Destroy() {
  if (FSender) FSender->UnRegisterChanges(this);
  inherited::Destroy();
}

void TChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TCustomImageList) {}

// The defaults equal the initial values of the fields in the class, such as 16 for both sizes;
// change the two together.
RW_REGISTER(TImageList) {
  b.prop(L"BkColor", &TImageList::BkColor, &TImageList::SetBkColor).type(TColorTypeInfo()).def(clNone);
  b.prop(L"BlendColor", &TImageList::BlendColor, &TImageList::SetBlendColor).type(TColorTypeInfo()).def(clNone);
  b.prop(L"DrawingStyle", &TImageList::DrawingStyle, &TImageList::SetDrawingStyle).def(dsNormal);
  b.prop(L"Height", &TImageList::Height, &TImageList::SetHeight).def(16);
  b.prop(L"ImageType", &TImageList::ImageType, &TImageList::SetImageType).def(itImage);
  b.prop(L"Masked", &TImageList::Masked, &TImageList::SetMasked).def(true);
  b.prop(L"Width", &TImageList::Width, &TImageList::SetWidth).def(16);
  b.prop(L"OnChange", &TImageList::OnChange, &TImageList::OnChange);
}

void TCustomImageList::Init(TComponent* AOwner) { inherited::Init(AOwner); }

void TCustomImageList::Destroy() {
  // Links outlive the list only as dangling subscriptions: cut them.
  for (TChangeLink* l : FClients) l->FSender = nullptr;
  FClients.clear();
  FreeHandle();
  inherited::Destroy();
}

void TCustomImageList::FreeHandle() {
  if (FHandle) ImageList_Destroy(FHandle);
  FHandle = nullptr;
}

HIMAGELIST TCustomImageList::Handle() {
  if (!FHandle) {
    FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | (FMasked ? ILC_MASK : 0), 4, 4);
    if (!FHandle) throw EOutOfResources(SOutOfResources);
    // SetBkColor only stores the colour while there is no handle, so it is applied here.
    ImageList_SetBkColor(FHandle, FBkColor == clNone ? CLR_NONE : ColorToRGB(FBkColor));
  }
  return FHandle;
}

int TCustomImageList::Count() { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

// The system list fixes its image size at creation, so the handle is dropped; an unchanged or
// non-positive value returns first and keeps the images.
void TCustomImageList::SetWidth(int Value) {
  if (Value == FWidth || Value <= 0) return;
  FWidth = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetHeight(int Value) {
  if (Value == FHeight || Value <= 0) return;
  FHeight = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetMasked(bool Value) {
  if (Value == FMasked) return;
  FMasked = Value;
  FreeHandle();
  Change();
}

void TCustomImageList::SetBkColor(TColor Value) {
  FBkColor = Value;
  if (FHandle) ImageList_SetBkColor(FHandle, Value == clNone ? CLR_NONE : ColorToRGB(Value));
  Change();
}

void TCustomImageList::Assign(TPersistent* Source) {
  if (auto* src = dynamic_cast<TCustomImageList*>(Source)) {
    FreeHandle();
    FWidth = src->FWidth;
    FHeight = src->FHeight;
    FMasked = src->FMasked;
    FBkColor = src->FBkColor;
    FBlendColor = src->FBlendColor;
    FDrawingStyle = src->FDrawingStyle;
    FImageType = src->FImageType;
    // A duplicate gives each list a handle of its own to destroy; a source without a handle leaves
    // this list without one too.
    if (src->FHandle) FHandle = ImageList_Duplicate(src->FHandle);
    Change();
    return;
  }
  inherited::Assign(Source);
}

int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (!Image || Image->Empty()) return -1;
  // With Width 16 and two images present, a 48-pixel strip becomes images 2 to 4 and the result is
  // 2.
  int i = ImageList_Add(Handle(), Image->Handle(), Mask && !Mask->Empty() ? Mask->Handle() : nullptr);
  Change();
  return i;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (!Image || Image->Empty()) return -1;
  COLORREF key = MaskColor == clDefault ? ColorToRGB(Image->TransparentColor() & 0xFFFFFF) : ColorToRGB(MaskColor);
  // The list changes the bitmap it is given (key pixels become black): give it a copy.
  TOwned<TBitmap> copy(Create<TBitmap>());
  copy->Assign(Image);
  if (copy->PixelFormat() == pf32bit) {
    // A list image with alpha ignores its mask: key pixels get alpha 0 instead.
    for (int y = 0; y < copy->Height(); ++y) {
      auto* row = static_cast<uint32_t*>(copy->ScanLine(y));
      for (int x = 0; x < copy->Width(); ++x) {
        uint32_t p = row[x];
        // Pixels hold red in bits 16 to 23 and a COLORREF holds it in the lowest byte, so red and
        // blue swap: 0xFF102030 becomes 0x302010, and alpha plays no part in the match.
        uint32_t rgb = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
        if (rgb == key) row[x] = 0;
      }
    }
  }
  int i = FMasked ? ImageList_AddMasked(Handle(), copy->Handle(), key) : ImageList_Add(Handle(), copy->Handle(), nullptr);
  Change();
  return i;
}

int TCustomImageList::AddIcon(TIcon* Image) {
  if (!Image || Image->Empty()) return -1;
  int i = ImageList_ReplaceIcon(Handle(), -1, Image->Handle());
  Change();
  return i;
}

// Passing this check also proves that FHandle is set, so Replace and Delete use it directly.
void TCustomImageList::CheckIndex(int Index) {
  if (Index < 0 || Index >= Count()) throw EInvalidOperation(SImageIndexError);
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index);
  if (!Image || !ImageList_Replace(FHandle, Index, Image->Handle(), Mask ? Mask->Handle() : nullptr))
    throw EInvalidOperation(SReplaceImage);
  Change();
}

void TCustomImageList::Delete(int Index) {
  CheckIndex(Index);
  // Later images move down by one: after deleting 1 of 0 to 3, the old 2 and 3 are 1 and 2.
  ImageList_Remove(FHandle, Index);
  Change();
}

void TCustomImageList::Clear() {
  if (FHandle) ImageList_Remove(FHandle, -1);
  Change();
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  if (!Canvas || Index < 0 || Index >= Count()) return;
  UINT style = FDrawingStyle == dsFocus      ? ILD_FOCUS
               : FDrawingStyle == dsSelected ? ILD_SELECTED
               : FDrawingStyle == dsTransparent ? ILD_TRANSPARENT
                                                : ILD_NORMAL;
  if (FImageType == itMask) style |= ILD_MASK;
  IMAGELISTDRAWPARAMS p{};
  p.cbSize = sizeof p;
  p.himl = FHandle;
  p.i = Index;
  p.hdcDst = Canvas->Handle();
  p.x = X;
  p.y = Y;
  p.rgbBk = CLR_DEFAULT;
  p.rgbFg = FBlendColor == clNone ? CLR_DEFAULT : ColorToRGB(FBlendColor);
  p.fStyle = style;
  p.fState = Enabled ? ILS_NORMAL : ILS_SATURATE;
  ImageList_DrawIndirect(&p);
}

bool TCustomImageList::GetBitmap(int Index, TBitmap* Image) {
  if (!Image || Index < 0 || Index >= Count()) return false;
  Image->SetPixelFormat(pf32bit);
  Image->SetSize(FWidth, FHeight);
  TCanvas* c = Image->Canvas();
  RECT r{0, 0, FWidth, FHeight};
  // Transparent parts are not drawn when the list has no background colour, so the bitmap needs a
  // known one first.
  c->Brush()->SetColor(FBkColor == clNone ? clBlack : FBkColor);
  c->FillRect(r);
  ImageList_Draw(FHandle, Index, c->Handle(), 0, 0, ILD_NORMAL);
  return true;
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value) return;
  // A link belongs to one list at a time. The old list sets FSender to null as it lets go, so this
  // comes before the new assignment.
  if (Value->FSender && Value->FSender != this) Value->FSender->UnRegisterChanges(Value);
  Value->FSender = this;
  if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  auto it = std::find(FClients.begin(), FClients.end(), Value);
  if (it == FClients.end()) return;
  FClients.erase(it);
  Value->FSender = nullptr;
}

void TCustomImageList::Change() {
  // A client may unregister from its handler: walk a copy.
  auto clients = FClients;
  // Links that an earlier handler removed are skipped, as they may be destroyed by then; links
  // added meanwhile wait for the next change. The list's own OnChange runs last.
  for (TChangeLink* l : clients)
    if (std::find(FClients.begin(), FClients.end(), l) != FClients.end()) l->Change();
  if (OnChange) OnChange(this);
}

/*
 * Builds the image view cells that show library resources. AddItem and InsertItem create a cell
 * off-screen, let the virtual FillItem fill it and then place it, so the media and transition
 * viewers differ mainly in what their FillItem adds. Placeholders take the same path from plain
 * values instead of a resource. The media viewer also passes caption edits on to its owner through
 * OnRename and OnCaption. Init has to run first, as it sets the view that the other methods use.
 */
#include "MediaResourceView.h"

#include <cstring>
#include <memory>

#include "WideFileUtils.h"
#include "typinfo.h"

RW_REGISTER(TMediaResourceItem) {}
RW_REGISTER(TMediaResourceViewer) {}
RW_REGISTER(TAVResourceViewer) {}
RW_REGISTER(TTransitionResourceViewer) {}

namespace {

// The largest thumbnail side taken from the engine or a cache.
constexpr int kMaxThumbnailSide = 4096;

struct TBitmapDeleter {
  // The bitmap is a TObject and is freed through TObject::Free, not delete; the smart pointer does
  // this on early returns and exceptions too.
  void operator()(TBitmap* B) const { TObject::Free(B); }
};
using TBitmapPtr = std::unique_ptr<TBitmap, TBitmapDeleter>;

// Video wins: both or video alone give 1, audio alone 2, neither 0.
uint8_t KindOf(bool HasAudio, bool HasVideo) { return HasVideo ? 1 : HasAudio ? 2 : 0; }

}  // namespace

TBitmap* MakeThumbnailBitmap(const BITMAPINFOHEADER* Header, const void* Bits) {
  // The caller owns the bitmap it gets; nil means the header or pixels were refused. A header
  // larger than 40 bytes passes here, unlike in the cache's own check.
  if (!Header || !Bits || Header->biSize < sizeof(BITMAPINFOHEADER) || Header->biCompression != BI_RGB) return nullptr;
  int w = Header->biWidth, h = Header->biHeight, bpp = Header->biBitCount;
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (w < 1 || h < 1 || w > kMaxThumbnailSide || h > kMaxThumbnailSide || (bpp != 24 && bpp != 32)) return nullptr;
  // Source rows are padded to 4 bytes: 81 pixels of 24 bits fill 243 bytes but lie 244 apart. Only
  // the 243 are copied, so the padding never reaches the bitmap.
  size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
  size_t rowBytes = size_t(w) * bpp / 8;
  TBitmapPtr bmp(Create<TBitmap>());
  bmp->SetPixelFormat(bpp == 32 ? pf32bit : pf24bit);
  bmp->SetSize(w, h);
  // The bitmap keeps its rows bottom-up, each RowBytes apart, from its last row's address.
  const uint8_t* src = static_cast<const uint8_t*>(Bits);
  // The last picture row has the lowest address, and row r lies h - 1 - r strides above it.
  auto* bottom = static_cast<uint8_t*>(bmp->ScanLine(h - 1));
  size_t dstStride = size_t(bmp->RowBytes());
  for (int row = 0; row < h; ++row) {
    // With 3 rows, picture row 0 is stored row 0 of a top-down source but stored row 2 of a
    // bottom-up one. Either way it is written 2 strides above the bottom row.
    const uint8_t* line = src + stride * size_t(topDown ? row : h - 1 - row);
    std::memcpy(bottom + dstStride * size_t(h - 1 - row), line, rowBytes);
  }
  // Gives up ownership, so the smart pointer does not free what is returned.
  return bmp.release();
}

// ---------------------------------------------------------------------------------------
void TMediaResourceViewer::Init(TQzCustomImageView* View) {
  inherited::Init();
  FView = View;
  // Plain defaults for all viewers; the media viewer turns both on again after this has run.
  FView->SetMultiSelAble(false);
  FView->SetShowItemHint(false);
}

TMediaResourceItem* TMediaResourceViewer::NewItem() {
  auto* item = Create<TMediaResourceItem>(FView);
  // Kept out of sight until the view gives the cell its place.
  item->SetBounds(-1000, -1000, item->Width(), item->Height());
  return item;
}

bool TMediaResourceViewer::Place(int Index, TMediaResourceItem* Item) {
  // A negative index means append, which the view may refuse; an insertion counts as done.
  if (Index < 0) return FView->AddItem(Item) >= 0;
  FView->InsertItem(Index, Item);
  return true;
}

void TMediaResourceViewer::FillItem(TMediaResourceItem* Item, TMediaResource* Resource) {
  UnicodeString text;
  Resource->GetDisplayName(text);
  Item->SetCaption(text);
  Item->Duration = Resource->GetDuration();
  Resource->GetTypeName(Item->MediaType);
  Resource->GetFileName(text);
  Item->SetFilePath(text);
}

bool TMediaResourceViewer::AddItem(TMediaResource* Resource) {
  if (!Resource) return false;
  TMediaResourceItem* item = NewItem();
  FillItem(item, Resource);
  if (Place(-1, item)) return true;
  // A refused cell never went to the view, so it is freed here.
  Free(item);
  return false;
}

bool TMediaResourceViewer::InsertItem(int Index, TMediaResource* Resource) {
  // An index equal to the count is allowed and puts the cell at the end: with 3 cells, 0 to 3 are
  // valid.
  if (!Resource || Index < 0 || Index > GetCount()) return false;
  TMediaResourceItem* item = NewItem();
  FillItem(item, Resource);
  return Place(Index, item);
}

void TMediaResourceViewer::DeleteItem(int Index) { FView->DeleteItem(Index); }
void TMediaResourceViewer::DeleteLastItem() { FView->DeleteLastItem(); }

bool TMediaResourceViewer::AddPlaceholder(const UnicodeString& Caption, const UnicodeString& TypeText, bool HasAudio,
                                          bool HasVideo, const UnicodeString& FilePath, int64_t DurationMs) {
  // The type text moves from second place to after the file path, since the shared method orders
  // its arguments differently.
  return PlacePlaceholder(-1, Caption, HasAudio, HasVideo, FilePath, TypeText, DurationMs);
}

bool TMediaResourceViewer::InsertPlaceholder(int Index, const UnicodeString& Caption, bool HasAudio, bool HasVideo,
                                             const UnicodeString& FilePath, const UnicodeString& TypeText,
                                             int64_t DurationMs) {
  // A negative index must stop here, because PlacePlaceholder would take it as a wish to append.
  if (Index < 0 || Index > GetCount()) return false;
  return PlacePlaceholder(Index, Caption, HasAudio, HasVideo, FilePath, TypeText, DurationMs);
}

bool TMediaResourceViewer::PlacePlaceholder(int Index, const UnicodeString& Caption, bool HasAudio, bool HasVideo,
                                            const UnicodeString& FilePath, const UnicodeString& TypeText,
                                            int64_t DurationMs) {
  TMediaResourceItem* item = NewItem();
  item->SetCaption(Caption);
  item->Duration = DurationMs;
  item->MediaType = TypeText;
  item->SetFilePath(FilePath);
  item->CheckFileExists = true;
  item->SetMediaKind(KindOf(HasAudio, HasVideo));
  if (Place(Index, item)) return true;
  Free(item);
  return false;
}

// ---------------------------------------------------------------------------------------
void TAVResourceViewer::Init(TQzCustomImageView* View) {
  // The base must go first: it sets FView and switches off the options turned on below.
  inherited::Init(View);
  FView->SetReadOnly(false);
  FView->OnModifyCaptionEvent = Bind(this, &TAVResourceViewer::DoModifyCaption);
  FView->OnCaptionChanged = Bind(this, &TAVResourceViewer::DoCaptionChanged);
  FView->SetMultiSelAble(true);
  FView->SetShowItemHint(true);
}

void TAVResourceViewer::Destroy() {
  // The view may outlive its viewer.
  if (FView) {
    // These events are bound to this object and would call into freed memory if the view fired
    // them later.
    FView->OnModifyCaptionEvent = nullptr;
    FView->OnCaptionChanged = nullptr;
  }
  inherited::Destroy();
}

void TAVResourceViewer::FillItem(TMediaResourceItem* Item, TMediaResource* Resource) {
  inherited::FillItem(Item, Resource);
  Item->CheckFileExists = true;
  if (auto* av = dynamic_cast<TAVResource*>(Resource))
    Item->SetMediaKind(KindOf(av->GetAudioCount() > 0, av->GetVideoCount() > 0));
  BITMAPINFOHEADER* header;
  void* bits;
  // The bitmap is handed over to the cell and not freed here; it is nil when the picture was
  // refused.
  if (Resource->GetThumbnail(header, bits)) Item->AdoptThumbnail(MakeThumbnailBitmap(header, bits));
}

void TAVResourceViewer::SetItemCaption(int Index, const UnicodeString& Caption) {
  if (TImageItem* item = FView->GetItem(Index)) item->SetCaption(Caption);
}

void TAVResourceViewer::SelectExisting(TStrings* Names) {
  FView->ClearSelection();
  bool found = false;
  // Stops as soon as no names are left. What remains in Names afterwards are the files not yet in
  // the view, which is what AddFiles goes on to import.
  for (int i = 0; i < FView->GetCount() && Names->Count() > 0; ++i) {
    TImageItem* item = FView->GetItem(i);
    bool listed = false;
    // Backwards, so deleting a name does not shift those still to be compared. The search goes on
    // after a match, so a file listed twice is removed twice; letter case does not matter.
    for (int n = Names->Count() - 1; n >= 0; --n)
      if (AnsiSameText(Names->Strings(n), item->FilePath())) {
        Names->Delete(n);
        listed = true;
      }
    if (!listed) continue;
    found = true;
    item->SetSelected(true);
    TImageItem* focused = FView->FocusedItem();
    // Moves the focus to the first match unless an earlier cell has it: with focus on 4 and
    // matches at 1 and 6, it goes to 1 and stays there.
    if (!focused || focused->GetIndex() >= i) FView->SetFocusedItem(item);
  }
  if (found && FView->CanFocus()) FView->SetFocus();
  FView->Invalidate();
}

void TAVResourceViewer::DoModifyCaption(TObject*, TObject* Sender, const UnicodeString& OldCaption,
                                        const UnicodeString& NewCaption, bool& Allow) {
  auto* item = dynamic_cast<TImageItem*>(Sender);
  // Without a handler Allow keeps the value the view passed in.
  if (OnRename && item) OnRename(item->GetIndex(), OldCaption, NewCaption, Allow);
}

void TAVResourceViewer::DoCaptionChanged(TObject*, TImageItem* Item) {
  if (OnCaption && Item) OnCaption(Item->GetIndex(), Item->Caption());
}

// ---------------------------------------------------------------------------------------
void TTransitionResourceViewer::Init(TQzCustomImageView* View) {
  // The base sets FView, which the next line needs.
  inherited::Init(View);
  FView->SetReadOnly(true);
}

void TTransitionResourceViewer::FillItem(TMediaResourceItem* Item, TMediaResource* Resource) {
  inherited::FillItem(Item, Resource);
  Item->CheckFileExists = false;
  UnicodeString file;
  Resource->GetThumbnailFile(file);
  // Without a picture file the cell keeps its caption and details and just shows no thumbnail.
  if (file.empty() || !WideFileExists(file)) return;
  TBitmapPtr bmp(Create<TBitmap>());
  try {
    bmp->LoadFromFile(file);
  } catch (const Exception&) {
    return;  // an unreadable picture leaves the cell without a thumbnail
  }
  // The bitmap stays with bmp, which frees it on return, unlike one passed to AdoptThumbnail.
  Item->SetThumbnail(bmp.get());
}

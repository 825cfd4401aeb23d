// The media library's two thumbnail views: the viewers turn a resource into a grid cell and
// keep the view's item order equal to the manager's list order (item i shows entry i).
//
// The media viewer's cells check their file (a missing file is drawn as such and cannot be
// renamed) and show the media kind; the transition viewer's cells do neither and cannot be
// renamed. A file that is gone comes back as a placeholder cell made from what was
// remembered of it.
//
// Ownership: the cells belong to the view, the resources to the managers; the viewers own
// nothing. Main thread only.
#pragma once

#include "MediaResource.h"
#include "QzImageView.h"

class TStrings;

// One thumbnail cell of the library.
class TMediaResourceItem : public TImageItem {
  RW_CLASS(TMediaResourceItem, TImageItem)
};

// A bitmap of an engine thumbnail (a bottom-up or top-down 24 or 32 bpp DIB), copied row by
// row by the DIB's stride; nil for a header that is not such a DIB. The caller frees it.
TBitmap* MakeThumbnailBitmap(const BITMAPINFOHEADER* Header, const void* Bits);

class TMediaResourceViewer : public TObject {
  RW_CLASS(TMediaResourceViewer, TObject)
public:
  using inherited::Init;
  // Turns the view's multiple selection and item hints off.
  virtual void Init(TQzCustomImageView* View);

  // Appends a cell made from the resource; false for nil or when the view refuses it.
  virtual bool AddItem(TMediaResource* Resource);
  // Inserts a cell at 0..count; false otherwise.
  virtual bool InsertItem(int Index, TMediaResource* Resource);
  virtual void DeleteItem(int Index);
  virtual void DeleteLastItem();
  // Cells for a missing file: no thumbnail, file check on, kind 1 with video, else 2 with
  // audio, else 0.
  bool AddPlaceholder(const UnicodeString& Caption, const UnicodeString& TypeText, bool HasAudio, bool HasVideo,
                      const UnicodeString& FilePath, int64_t DurationMs);
  bool InsertPlaceholder(int Index, const UnicodeString& Caption, bool HasAudio, bool HasVideo,
                         const UnicodeString& FilePath, const UnicodeString& TypeText, int64_t DurationMs);

  int GetCount() const { return FView->GetCount(); }
  TImageItem* GetItem(int Index) const { return FView->GetItem(Index); }
  const std::vector<TImageItem*>& GetSelectedItems() { return FView->GetSelectedItems(); }
  void ClearSelection() { FView->ClearSelection(); }
  TImageItem* GetFocusedItem() const { return FView->FocusedItem(); }
  TQzCustomImageView* View() const { return FView; }

protected:
  // Fills a new cell from the resource; the media viewer's cells check their file.
  virtual void FillItem(TMediaResourceItem* Item, TMediaResource* Resource);
  TMediaResourceItem* NewItem();
  bool Place(int Index, TMediaResourceItem* Item);  // Index -1 appends
  bool PlacePlaceholder(int Index, const UnicodeString& Caption, bool HasAudio, bool HasVideo,
                        const UnicodeString& FilePath, const UnicodeString& TypeText, int64_t DurationMs);

  TQzCustomImageView* FView = nullptr;
};

// (Index, OldCaption, NewCaption, Allow): a rename the user ended with a changed caption.
using TMediaRenameEvent =
    TEvent<void(int Index, const UnicodeString& OldCaption, const UnicodeString& NewCaption, bool& Allow)>;
// (Index, Caption): a cell's caption changed.
using TMediaCaptionEvent = TEvent<void(int Index, const UnicodeString& Caption)>;

class TAVResourceViewer : public TMediaResourceViewer {
  RW_CLASS(TAVResourceViewer, TMediaResourceViewer)
public:
  // The view becomes editable, with multiple selection and item hints.
  void Init(TQzCustomImageView* View) override;
  // 0 <= Index < count.
  void SetItemCaption(int Index, const UnicodeString& Caption);
  void BeginRename() { FView->RenameFocusedItem(); }
  // Selects the cells whose file is among Names (compared without regard to case), focuses
  // the first of them unless an earlier cell has the focus, and takes those names out of
  // Names: files already in the library are not imported again.
  void SelectExisting(TStrings* Names);

  TMediaRenameEvent OnRename;
  TMediaCaptionEvent OnCaption;

protected:
  void Destroy() override;
  void FillItem(TMediaResourceItem* Item, TMediaResource* Resource) override;

private:
  void DoModifyCaption(TObject* ImageViewSender, TObject* Sender, const UnicodeString& OldCaption,
                       const UnicodeString& NewCaption, bool& Allow);
  void DoCaptionChanged(TObject* Sender, TImageItem* Item);
};

class TTransitionResourceViewer : public TMediaResourceViewer {
  RW_CLASS(TTransitionResourceViewer, TMediaResourceViewer)
public:
  // The view becomes read-only.
  void Init(TQzCustomImageView* View) override;

protected:
  void FillItem(TMediaResourceItem* Item, TMediaResource* Resource) override;
};

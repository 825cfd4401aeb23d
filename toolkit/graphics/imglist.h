// TCustomImageList / TImageList: a row of same-sized images over a system image list, with
// change links so that controls showing its images repaint when it changes.
#pragma once

#include "graphics.h"

#include <commctrl.h>

#include <vector>

class TCustomImageList;

// A control's subscription to an image list: OnChange fires after every change of the list.
class TChangeLink : public TObject {
  RW_CLASS(TChangeLink, TObject)
public:
  TCustomImageList* Sender() const { return FSender; }
  void Change();
  TNotifyEvent OnChange;

protected:
  void Destroy() override;

private:
  friend class TCustomImageList;
  TCustomImageList* FSender = nullptr;
};

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };
RW_ENUM(TDrawingStyle, dsFocus, dsSelected, dsNormal, dsTransparent);
RW_ENUM(TImageType, itImage, itMask);

class TCustomImageList : public TComponent {
  RW_CLASS(TCustomImageList, TComponent)
public:
  void Init(TComponent* AOwner) override;
  void Assign(TPersistent* Source) override;

  // The system image list (32-bit colour with a mask), made on first use.
  HIMAGELIST Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  int Count();
  int Width() const { return FWidth; }
  // A new size clears the list.
  void SetWidth(int Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value);
  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value);
  TColor BlendColor() const { return FBlendColor; }
  void SetBlendColor(TColor Value) { FBlendColor = Value; }
  TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value) { FDrawingStyle = Value; }
  TImageType ImageType() const { return FImageType; }
  void SetImageType(TImageType Value) { FImageType = Value; }

  // Each answers the index of the first image added (a strip adds Width-wide images), or -1.
  int Add(TBitmap* Image, TBitmap* Mask);
  int AddMasked(TBitmap* Image, TColor MaskColor);
  int AddIcon(TIcon* Image);
  void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  void Delete(int Index);
  void Clear();
  // Draws image Index at (X, Y); out-of-range indexes draw nothing.
  void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
  // Image Index into Image (made Width x Height, 32-bit); false for an invalid index.
  bool GetBitmap(int Index, TBitmap* Image);

  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);
  TNotifyEvent OnChange;

protected:
  void Destroy() override;
  virtual void Change();
  void CheckIndex(int Index);

private:
  void FreeHandle();
  HIMAGELIST FHandle = nullptr;
  int FWidth = 16;
  int FHeight = 16;
  bool FMasked = true;
  TColor FBkColor = clNone;
  TColor FBlendColor = clNone;
  TDrawingStyle FDrawingStyle = dsNormal;
  TImageType FImageType = itImage;
  std::vector<TChangeLink*> FClients;
};

class TImageList : public TCustomImageList {
  RW_CLASS(TImageList, TCustomImageList)
};

inline constexpr const wchar_t* SImageIndexError = L"Invalid ImageList Index";
inline constexpr const wchar_t* SReplaceImage = L"Unable to Replace Image";

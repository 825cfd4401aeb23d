// Panels and images.
#pragma once

#include "stdctrls.h"

RW_DECLARE_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace);

// A container with bevels and an optional centred caption.
class TCustomPanel : public TCustomControl {
  RW_CLASS(TCustomPanel, TCustomControl)
public:
  void Init(TComponent* AOwner) override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TVerticalAlignment VerticalAlignment() const { return FVerticalAlignment; }
  void SetVerticalAlignment(TVerticalAlignment Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  bool FullRepaint() const { return FFullRepaint; }
  void SetFullRepaint(bool Value) { FFullRepaint = Value; }
  // The client area less border width and bevels.
  void AdjustClientRect(TRect& Rect) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  TAlignment FAlignment = taCenter;
  TVerticalAlignment FVerticalAlignment = taVerticalCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
  bool FShowCaption = true;
  bool FFullRepaint = true;

protected:
  // Message handlers (reached through the class's message table).
  void CMTextChanged(TMessage& Message);
};

// The rectangle for content of Width x Height inside Bounds: scaled down when Proportional
// and too large, scaled to fit when Stretch, centred when Center.
TRect FitRect(const TRect& Bounds, int Width, int Height, bool Stretch, bool Proportional, bool Center);

// Shows a picture: at its size, centred, stretched, or stretched keeping its proportions.
class TImage : public TGraphicControl {
  RW_CLASS(TImage, TGraphicControl)
public:
  void Init(TComponent* AOwner) override;

  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Where the picture is drawn in the client area.
  TRect DestRect();
  bool CanAutoSize(int& NewWidth, int& NewHeight) override;

protected:
  void Destroy() override;
  void Paint() override;
  void PictureChanged(TObject* Sender);

private:
  TPicture* FPicture = nullptr;
  bool FCenter = false;
  bool FStretch = false;
  bool FProportional = false;
  bool FTransparent = false;
};

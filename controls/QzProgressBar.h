// A window-less progress bar drawn from a skin part: state 0 the empty track, state 1 the
// filled one, optionally with the percentage as text; a plain blue and white bar when the
// skin lacks the part or a state.
//
// Repainting follows the visible steps: a new Position repaints only when it lies at least
// Step away from the last drawn one (or is 0 or Max), where Step is the range per pixel of
// the client width. OnChange fires after every change of Min, Max or Position.
#pragma once

#include "ControlLook.h"
#include "ControlSkinPart.h"
#include "SkinModel.h"
#include "controls.h"

class TQzProgressBar : public TSkinResolved<TGraphicControl> {
  RW_CLASS(TQzProgressBar, TSkinResolved<TGraphicControl>)
public:
  void Init(TComponent* AOwner) override;

  // The item name, followed by the part number in parentheses when it is not 0.
  UnicodeString SkinName() const { return FSkin.GetSkinName(); }
  void SetSkinName(const UnicodeString& Value);
  // The skin item it draws with unless told otherwise (the published default).
  static constexpr const wchar_t* kDefaultSkinName = L"ProgressBar";
  bool IsSkinNameStored() const { return FSkin.SkinName != kDefaultSkinName || FSkin.PartIndex != 0; }
  TSkinItemPart* SkinPart() const { return FSkin.Part; }

  int Max() const { return FMax; }
  // A value not above Min becomes Min + 1; Position follows a lower Max.
  void SetMax(int Value);
  int Min() const { return FMin; }
  // Position follows a higher Min; Min may end above Max.
  void SetMin(int Value);
  int Position() const { return FPosition; }
  // Clamped to Min, then to Max.
  void SetPosition(int Value);
  bool ShowPercent() const { return FShowPercent; }
  void SetShowPercent(bool Value);
  // Transparent: the parent shows where the skin's pictures are clear (not opaque).
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // The range one pixel stands for (at least 1), and the position last painted.
  int Step() const { return FStep; }
  int LastDrawn() const { return FLastDrawn; }

  TNotifyEvent OnChange;

protected:
  void Paint() override;
  void Resize() override;
  virtual void DoChange();

private:
  void ResolveSkin() override;
  void UpdateStep();
  TControlSkinPart FSkin;  // names its item in Init
  int FMax = 100;
  int FMin = 0;
  int FPosition = 0;
  int FStep = 1;
  int FLastDrawn = 0;
  bool FShowPercent = false;
  bool FTransparent = false;
};

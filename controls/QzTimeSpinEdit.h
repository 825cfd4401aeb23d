// An edit for a duration written as hh:mm:ss, with a column of two skinned spin buttons
// (up above, down below) in the non-client area at its right end.
//
// The value is a whole number of seconds, TotalSec, kept between MinSec and MaxSec. Typing
// goes through the fixed mask "!00:00:00;1;0" and is normalised after every key (00:75:00
// becomes 01:15:00, values outside the limits become the limit). Holding a spin button
// steps the section the caret is in (by Increment hours, minutes or seconds), first after
// the caret-blink time, then every 100 ms; a step that would leave the limits does nothing.
// OnTimeChanged only ever reports values inside the limits.
//
// Main thread only; the repeat timer is the window's timer 1.
#pragma once

#include "QzMaskEdit.h"

// The sections of hh:mm:ss. Their names live in the unit's namespace because the scroll
// styles of the standard controls already own ssNone; the other three are also global.
namespace QzTimeSpinEdit {
enum TSelSection { ssHour, ssMin, ssSec, ssNone };
}
using TSelSection = QzTimeSpinEdit::TSelSection;
using QzTimeSpinEdit::ssHour;
using QzTimeSpinEdit::ssMin;
using QzTimeSpinEdit::ssSec;
RW_ENUM(TSelSection, ssHour, ssMin, ssSec, ssNone);

using TOnTimeChanged = TEvent<void(TObject* Sender, int OldTime, int NowTime)>;

class TQzCustomTimeSpinEdit : public TQzCustomMaskEdit {
  RW_CLASS(TQzCustomTimeSpinEdit, TQzCustomMaskEdit)
public:
  void Init(TComponent* AOwner) override;

  int TotalSec();
  void SetTotalSec(int Value);
  int MaxSec() const { return FMaxSec; }
  void SetMaxSec(int Value);
  bool IsMaxSecStored() const { return FMaxSec != 18000; }
  int MinSec() const { return FMinSec; }
  void SetMinSec(int Value);
  bool IsMinSecStored() const { return FMinSec != 1; }
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  int SpinButtonWidth() const { return FSpinButtonWidth; }
  void SetSpinButtonWidth(int Value);
  const UnicodeString& UpButtonSkin() const { return FUpButtonSkin; }
  void SetUpButtonSkin(const UnicodeString& Value);
  const UnicodeString& DownButtonSkin() const { return FDownButtonSkin; }
  void SetDownButtonSkin(const UnicodeString& Value);
  TSelSection DefIncSection() const { return FDefIncSection; }
  void SetDefIncSection(TSelSection Value) { FDefIncSection = Value; }
  bool IsAutoSizeStored() const { return !AutoSize(); }

  bool UpHot() const { return FUpHot; }
  bool DownHot() const { return FDownHot; }
  bool UpPressed() const { return FUpPressed; }
  bool DownPressed() const { return FDownPressed; }
  void SetUpHot(bool Value);
  void SetDownHot(bool Value);
  void SetUpPressed(bool Value);
  void SetDownPressed(bool Value);
  TSkinItemPart* UpPart() const { return FUpPart; }
  TSkinItemPart* DownPart() const { return FDownPart; }
  int LastTime() const { return FLastTime; }
  bool SelectDefaultPending() const { return FSelectDefaultPending; }

  // The spin column on the screen (InScreen) or in window coordinates, and its halves.
  TRect GetSpinRect(bool InScreen);
  void SplitRect(const TRect& R, TRect& Up, TRect& Down);
  TSelSection SectionAtCaret();
  // One step of Section, up or down, unless it would leave the limits.
  void Spin(TSelSection Section, bool Up);

  static int TextToSeconds(const UnicodeString& Text);
  static UnicodeString SecondsToText(int S);

  TOnTimeChanged OnTimeChanged;

  void ValidateEdit() override;

protected:
  void PaintFrameExtras(const TRect& Rect) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void KeyPress(wchar_t& Key) override;
  // The section around the caret (after a click).
  virtual void SelectSection();
  // The typed text brought back into the limits and into hh:mm:ss.
  virtual void NormalizeTime();
  void SelectDefaultSection();
  void ResolveSpinSkins();
  void RedrawSpin();
  void DoTimeChanged(int OldTime, int NewTime);
  int Clamp(int Value) const;

protected:
  bool FUpHot = false;
  bool FDownHot = false;
  bool FUpPressed = false;
  bool FDownPressed = false;
  int FSpinButtonWidth = 19;
  UnicodeString FUpButtonSkin{L"TimeSpinEditUp"};
  UnicodeString FDownButtonSkin{L"TimeSpinEditDown"};
  TSkinItemPart* FUpPart = nullptr;    // not owned; looked up again after a skin reload
  TSkinItemPart* FDownPart = nullptr;  // not owned
  int FMaxSec = 359999;
  int FMinSec = 0;
  int FIncrement = 1;
  int FSpinValue = 0;
  int FLastTime = 0;
  bool FSelectDefaultPending = true;
  TSelSection FDefIncSection = ssSec;

private:
  void SetPressedFlag(bool& Flag, bool Value);

protected:
  // Message handlers (reached through the class's message table).
  void CNCommand(TWMCommand& Message);
  void WMPaste(TMessage& Message);
  void WMCut(TMessage& Message);
  void CMExit(TMessage& Message);
  void WMLButtonUp(TWMMouse& Message);
  void WMNCCalcSize(TWMNCCalcSize& Message);
  void WMNCHitTest(TWMNCHitTest& Message);
  void WMNCMouseMove(TMessage& Message);
  void WMMouseLeave(TMessage& Message);
  void WMNCMouseLeave(TMessage& Message);
  void WMNCLButtonDown(TMessage& Message);
  void WMNCLButtonUp(TMessage& Message);
  void WMTimer(TWMTimer& Message);
  void CMSkinChanged(TMessage& Message);
};

class TQzTimeSpinEdit : public TQzCustomTimeSpinEdit {
  RW_CLASS(TQzTimeSpinEdit, TQzCustomTimeSpinEdit)
};

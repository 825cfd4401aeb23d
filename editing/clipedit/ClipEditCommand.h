// The undoable commands of the clip dialogs. Each changes one setting of one engine clip
// through the clip's processor and, while it is attached to its dialog, keeps the dialog's
// control and the preview in step. Execute applies the new value, Unexecute the old one.
//
// A command that calls the engine answers the engine's result: a refused call is never
// reported as applied, and then neither the control nor the preview is changed. While a
// command changes a control it sets the control's Tag to 1 (and back to 0, also when an
// exception passes), so the dialog's change handlers record nothing.
//
// The rotation state of a clip is its angle (0, 90 or 270, counter-clockwise) and its flip
// state (bit 0 horizontal, bit 1 vertical); a half turn is flip state 3.
#pragma once

#include "BaseCommand.h"
#include "MediaPlayer.h"
#include "QzCheckBox.h"
#include "QzComboBox.h"
#include "QzSectionBar.h"
#include "QzTimeSpinEdit.h"
#include "QzTrackBar.h"
#include "intf.h"
#include "ve_ifaces.h"

// Between the clip video dialog's combo box items and the engine's values.
int ZoomIndexToValue(int Index);
int ZoomValueToIndex(int Value);
int EffectIndexToValue(int Index);
int EffectValueToIndex(int Value);
int InterlacingIndexToValue(int Index);
int InterlacingValueToIndex(int Value);

// The picture state after a rotation or flip. Op: 0 rotate +90, 1 rotate -90, 2 horizontal
// flip, 3 vertical flip. False (and the state unchanged) for an angle other than 0, 90, 270.
bool NextRotation(int Op, int& Angle, int& Flip);

// Tag 1 on each control for the scope (0 again after it, also when an exception passes):
// the dialogs' change handlers record nothing meanwhile.
template <class... C>
auto TagScope(C*... Controls) {
  (Controls->SetTag(1), ...);
  return ScopeExit([=] { (Controls->SetTag(0), ...); });
}

class TClipEditBaseCommand : public TBaseCommand {
  RW_CLASS(TClipEditBaseCommand, TBaseCommand)
};

class TCheckBoxCommand : public TClipEditBaseCommand {
  RW_CLASS(TCheckBoxCommand, TClipEditBaseCommand)
public:
  using inherited::Init;
  void Init(TQzCheckBox* ACheckBox);
  bool Execute() override;
  bool Unexecute() override;

private:
  TQzCheckBox* FCheckBox = nullptr;
};

class TTimeSpinEditCommand : public TClipEditBaseCommand {
  RW_CLASS(TTimeSpinEditCommand, TClipEditBaseCommand)
public:
  using inherited::Init;
  void Init(TQzTimeSpinEdit* AEdit, int AOldSeconds, int ANewSeconds);
  bool Execute() override { return Apply(FNewSeconds); }
  bool Unexecute() override { return Apply(FOldSeconds); }

private:
  bool Apply(int Seconds);
  TQzTimeSpinEdit* FEdit = nullptr;
  int FOldSeconds = 0, FNewSeconds = 0;
};

// Fades in milliseconds; with a bar, the bar shows them (Sec1 fade in, Sec2 fade out).
class TFadeInOutCommand : public TClipEditBaseCommand {
  RW_CLASS(TFadeInOutCommand, TClipEditBaseCommand)
public:
  using inherited::Init;
  void Init(TQzSectionBar* ABar, IAudioClipProcessor* AProcessor, int AOldIn, int AOldOut, int ANewIn, int ANewOut);
  bool Execute() override { return Apply(FNewIn, FNewOut); }
  bool Unexecute() override { return Apply(FOldIn, FOldOut); }

protected:
  bool Apply(int In, int Out);
  TQzSectionBar* FBar = nullptr;
  TIntf<IAudioClipProcessor> FProcessor;
  int FOldIn = 0, FOldOut = 0, FNewIn = 0, FNewOut = 0;
};

class TFadeInOutCommand2 : public TFadeInOutCommand {
  RW_CLASS(TFadeInOutCommand2, TFadeInOutCommand)
public:
  using inherited::Init;
  void Init(IAudioClipProcessor* AProcessor, int AOldIn, int AOldOut, int ANewIn, int ANewOut);
};

class TVolumeCommand : public TClipEditBaseCommand {
  RW_CLASS(TVolumeCommand, TClipEditBaseCommand)
public:
  using inherited::Init;
  void Init(TQzVideoTrackBar* ABar, IAudioClipProcessor* AProcessor, int ANewVolume, int AOldVolume);
  bool Execute() override { return Apply(FNewVolume); }
  bool Unexecute() override { return Apply(FOldVolume); }

protected:
  bool Apply(int Volume);
  TQzVideoTrackBar* FBar = nullptr;
  TIntf<IAudioClipProcessor> FProcessor;
  int FNewVolume = 0, FOldVolume = 0;
};

class TVolumeCommand2 : public TVolumeCommand {
  RW_CLASS(TVolumeCommand2, TVolumeCommand)
public:
  using inherited::Init;
  void Init(IAudioClipProcessor* AProcessor, int ANewVolume, int AOldVolume);
};

// ---------------------------------------------------------------------------------------
// Video commands. While Attached they update their dialog control and redraw the preview;
// the dialog detaches them when it closes, after which they touch only the engine clip.
class TVideoEditCommand : public TClipEditBaseCommand {
  RW_CLASS(TVideoEditCommand, TClipEditBaseCommand)
public:
  using inherited::Init;
  void Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor);
  bool Attached = true;

protected:
  void RefreshPreview();
  // Sets the engine through Set; while attached and with a control, shows the value through
  // Show (the control tagged meanwhile) and redraws the preview.
  template <class C, class S, class V>
  bool SetAndShow(C* Control, S Set, V Show) {
    if (!FProcessor) return false;
    if (!Attached || !Control) return SUCCEEDED(Set());
    auto tag = TagScope(Control);
    if (FAILED(Set())) return false;
    Show();
    RefreshPreview();
    return true;
  }
  TMediaPlayer* FPlayer = nullptr;
  TIntf<IVideoClipProcessor> FProcessor;
};

// One setting of the clip: the new value on Execute, the old one on Unexecute, each set in
// the engine through SetValue and shown in the dialog's control through Show.
class TVideoValueCommand : public TVideoEditCommand {
  RW_CLASS(TVideoValueCommand, TVideoEditCommand)
public:
  using inherited::Init;
  void Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor, TControl* AControl, int ANewValue,
            int AOldValue);
  bool Execute() override { return Apply(FNewValue); }
  bool Unexecute() override { return Apply(FOldValue); }

protected:
  virtual HRESULT SetValue(int Value) = 0;
  virtual void Show(int Value) = 0;

private:
  bool Apply(int Value);
  TControl* FControl = nullptr;
  int FNewValue = 0, FOldValue = 0;
};

// Zoom (resize method), effect and interlacing, each with its combo box.
class TVideoComboCommand : public TVideoValueCommand {
  RW_CLASS(TVideoComboCommand, TVideoValueCommand)
public:
  using inherited::Init;
  void Init(TMediaPlayer* APlayer, TQzComboBox* ACombo, IVideoClipProcessor* AProcessor, int ANewValue,
            int AOldValue);

protected:
  virtual int ValueToIndex(int Value) = 0;

private:
  void Show(int Value) override;
  TQzComboBox* FCombo = nullptr;
};

class TImageResizeMethodCommand : public TVideoComboCommand {
  RW_CLASS(TImageResizeMethodCommand, TVideoComboCommand)
protected:
  HRESULT SetValue(int Value) override { return FProcessor->SetResizeMethod(Value); }
  int ValueToIndex(int Value) override { return ZoomValueToIndex(Value); }
};

class TEffectCommand : public TVideoComboCommand {
  RW_CLASS(TEffectCommand, TVideoComboCommand)
protected:
  HRESULT SetValue(int Value) override { return FProcessor->SetEffect(Value); }
  int ValueToIndex(int Value) override { return EffectValueToIndex(Value); }
};

class TInterlacingCommand : public TVideoComboCommand {
  RW_CLASS(TInterlacingCommand, TVideoComboCommand)
protected:
  HRESULT SetValue(int Value) override { return FProcessor->SetInterlacing(Value); }
  int ValueToIndex(int Value) override { return InterlacingValueToIndex(Value); }
};

// Brightness, contrast and saturation (-100..100), each with its track bar. The engine is
// set once, by the command: the bar is moved without its change handler, which in the
// dialog would set the engine live a second time.
class TColorCommand : public TVideoValueCommand {
  RW_CLASS(TColorCommand, TVideoValueCommand)
public:
  using inherited::Init;
  void Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor, TQzVideoTrackBar* ABar, int ANewValue,
            int AOldValue);

private:
  void Show(int Value) override;
  TQzVideoTrackBar* FBar = nullptr;
};

class TBrightnessCommand : public TColorCommand {
  RW_CLASS(TBrightnessCommand, TColorCommand)
protected:
  HRESULT SetValue(int Value) override { return FProcessor->SetBrightness(Value); }
};

class TContrastCommand : public TColorCommand {
  RW_CLASS(TContrastCommand, TColorCommand)
protected:
  HRESULT SetValue(int Value) override { return FProcessor->SetContrast(Value); }
};

class TSaturationCommand : public TColorCommand {
  RW_CLASS(TSaturationCommand, TColorCommand)
protected:
  HRESULT SetValue(int Value) override { return FProcessor->SetSaturation(Value); }
};

// The crop rectangle (Left, Top, Right, Bottom in video pixels), with the overlay and the
// four bars (left, top, width, height).
class TCropCommand : public TVideoEditCommand {
  RW_CLASS(TCropCommand, TVideoEditCommand)
public:
  using inherited::Init;
  void Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor, TQzVideoTrackBar* ALeftBar,
            TQzVideoTrackBar* ATopBar, TQzVideoTrackBar* AWidthBar, TQzVideoTrackBar* AHeightBar,
            const TRect& ANewRect, const TRect& AOldRect);
  bool Execute() override { return Apply(FNewRect); }
  bool Unexecute() override { return Apply(FOldRect); }

private:
  bool Apply(const TRect& R);
  void ShowRect(const TRect& R);
  TQzVideoTrackBar* FLeftBar = nullptr;
  TQzVideoTrackBar* FTopBar = nullptr;
  TQzVideoTrackBar* FWidthBar = nullptr;
  TQzVideoTrackBar* FHeightBar = nullptr;
  TRect FNewRect{}, FOldRect{};
};

// A rotation or a flip of the picture as the user sees it.
class TRotationCommand : public TVideoEditCommand {
  RW_CLASS(TRotationCommand, TVideoEditCommand)
protected:
  // Reads the clip's state, steps it by Op (see NextRotation) and sets what changed.
  bool Turn(int Op);
};

class TCounterclockwiseCommand : public TRotationCommand {
  RW_CLASS(TCounterclockwiseCommand, TRotationCommand)
public:
  bool Execute() override { return Turn(0); }
  bool Unexecute() override { return Turn(1); }
};

class TClockwiseCommand : public TRotationCommand {
  RW_CLASS(TClockwiseCommand, TRotationCommand)
public:
  bool Execute() override { return Turn(1); }
  bool Unexecute() override { return Turn(0); }
};

class THorzFlipCommand : public TRotationCommand {
  RW_CLASS(THorzFlipCommand, TRotationCommand)
public:
  bool Execute() override { return Turn(2); }
  bool Unexecute() override { return Turn(2); }
};

class TVertFlipCommand : public TRotationCommand {
  RW_CLASS(TVertFlipCommand, TRotationCommand)
public:
  bool Execute() override { return Turn(3); }
  bool Unexecute() override { return Turn(3); }
};

// Back to angle 0 and no flip; false when there was nothing to reset.
class TRotationResetCommand : public TVideoEditCommand {
  RW_CLASS(TRotationResetCommand, TVideoEditCommand)
public:
  using inherited::Init;
  void Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor);
  bool Execute() override { return Apply(0, 0); }
  bool Unexecute() override { return Apply(FOldFlip, FOldAngle); }

private:
  bool Apply(int Flip, int Angle);
  int FOldFlip = 0, FOldAngle = 0;
};

// The clip video dialog: zoom (resize method), crop, effect, interlacing, brightness,
// contrast, saturation, rotation and flips of one video clip, previewed twice (processed
// with the crop overlay on the left, the clip's own picture on the right).
//
// Every change reaches the clip at once as a clip edit command kept on the dialog's own
// stack (Ctrl+Z, Ctrl+Y). OK hands that stack to the opener (CommandManager, nil when
// nothing can be undone) as one step; any other close undoes it and then puts back every
// setting the clip had when it was set, so a live change no command recorded goes as well.
#pragma once

#include <vector>

#include "SkinForm.h"
#include "intf.h"
#include "ve_ifaces.h"

class TCommandManager2;
class TMediaPlayer;
class TMPVCroper;
class TQzComboBox;
class TQzLabel;
class TQzPageControl;
class TQzPanel;
class TQzSkinButton;
class TQzTabSheet;
class TQzVideoTrackBar;
class TVideoEditCommand;

// Posted to itself when shown: the preview starts once the dialog is on screen.
inline constexpr UINT WM_STARTPREVIEW = WM_USER + 1;

class TVideoEditForm : public TSkinForm {
  RW_CLASS(TVideoEditForm, TSkinForm)
public:
  TQzLabel* lblPlayingFileName = nullptr;
  TQzPanel* pnlView1 = nullptr;
  TQzPanel* pnlView2 = nullptr;
  TQzPanel* pnlBg1 = nullptr;
  TQzPanel* pnlBg2 = nullptr;
  TQzVideoTrackBar* vtbPlayProgress = nullptr;
  TQzLabel* lblPlayedTime = nullptr;
  TQzLabel* lblMovieLength = nullptr;
  TQzSkinButton* btnPlay = nullptr;
  TQzSkinButton* btnPause = nullptr;
  TQzSkinButton* btnStop = nullptr;
  TQzPageControl* QzPageControl1 = nullptr;
  TQzTabSheet* tsCrop = nullptr;
  TQzTabSheet* tsEffect = nullptr;
  TQzTabSheet* tsRotate = nullptr;
  TQzComboBox* cbZoom = nullptr;
  TQzVideoTrackBar* vtbLeft = nullptr;
  TQzVideoTrackBar* vtbTop = nullptr;
  TQzVideoTrackBar* vtbWidth = nullptr;
  TQzVideoTrackBar* vtbHeight = nullptr;
  TQzLabel* lblLeftValue = nullptr;
  TQzLabel* lblTopValue = nullptr;
  TQzLabel* lblWidthValue = nullptr;
  TQzLabel* lblHeightValue = nullptr;
  TQzSkinButton* btnCropReset = nullptr;
  TQzComboBox* cbEffect = nullptr;
  TQzComboBox* cbInterlacing = nullptr;
  TQzVideoTrackBar* vtbBrightness = nullptr;
  TQzVideoTrackBar* vtbContrast = nullptr;
  TQzVideoTrackBar* vtbSaturation = nullptr;
  TQzLabel* lblBrightnessValue = nullptr;
  TQzLabel* lblContrastValue = nullptr;
  TQzLabel* lblSaturationValue = nullptr;
  TQzSkinButton* btnEffectReset = nullptr;
  TQzSkinButton* btnCounterclockwise = nullptr;
  TQzSkinButton* btnClockwise = nullptr;
  TQzSkinButton* btnHorzFlip = nullptr;
  TQzSkinButton* btnVertFlip = nullptr;
  TQzSkinButton* btnRotateReset = nullptr;
  TQzSkinButton* btnOk = nullptr;
  TQzSkinButton* btnCancel = nullptr;

  void SetClip(IInterface* AClip);
  void SetClipName(const WideString& Name);
  // After OK: the stack of applied commands, owned by the caller from then on; nil when
  // nothing was handed over.
  TCommandManager2* CommandManager() const { return FCommandManager; }
  TMediaPlayer* Player() const { return FPlayer; }
  IVideoClipProcessor* Processor() const { return FProcessor.Get(); }

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormClose(TObject* Sender, TCloseAction& Action);
  void SkinFormDestroy(TObject* Sender);
  void SkinFormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void WMStartPreview(TMessage& Message);

  void actPlayExecute(TObject* Sender);
  void actPauseExecute(TObject* Sender);
  void actStopExecute(TObject* Sender);
  void actSeekExecute(TObject* Sender);
  void vtbPlayProgressTrackButtonDown(TObject* Sender);
  void vtbPlayProgressTrackButtonUp(TObject* Sender);
  void actUndoExecute(TObject* Sender);
  void actRedoExecute(TObject* Sender);
  void actZoomChangedExecute(TObject* Sender);
  void actEffectChangedExecute(TObject* Sender);
  void actInterlacingChangedExecute(TObject* Sender);
  void actCropChangingExecute(TObject* Sender);
  void actCropDownExecute(TObject* Sender);
  void actCropUpExecute(TObject* Sender);
  void actCropResetExecute(TObject* Sender);
  void vtbCropMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void vtbCropMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void actBrightnessChangingExecute(TObject* Sender);
  void actContrastChangingExecute(TObject* Sender);
  void actSaturationChangingExecute(TObject* Sender);
  void vtbColorMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void vtbColorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void actlBrightnessExecute(TObject* Sender);
  void actContrastExecute(TObject* Sender);
  void actSaturationExecute(TObject* Sender);
  void actEffectResetExecute(TObject* Sender);
  void actCounterclockwiseExecute(TObject* Sender);
  void actClockwiseExecute(TObject* Sender);
  void actHorzFlipExecute(TObject* Sender);
  void actVertFlipExecute(TObject* Sender);
  void actRotationResetExecute(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void btnCancelClick(TObject* Sender);

private:
  // Every setting of the clip, as it was when the clip was set.
  struct TSnapshot {
    bool Taken = false;
    int Resize = 0, Effect = 0, Interlacing = 0, Brightness = 0, Contrast = 0, Saturation = 0, Flip = 0, Angle = 0;
    RECT Crop{};
  };
  TMPVCroper* Croper() const;
  void AssignStreams();
  void LoadClipSettings();
  void TakeSnapshot();
  void RestoreSnapshot();
  bool StartPreview();
  void PausePreview();
  void RefreshIfNotPlaying();
  void PlayerProgress(TObject* Sender, double Position, double Duration);
  void PlayerComplete(TObject* Sender);
  void CroperBeginChange(TMPVCroper* Sender);
  void CroperChanging(TMPVCroper* Sender);
  void CroperChange(TMPVCroper* Sender);
  void UpdateCropRanges();
  void UpdateCropBars();
  void UpdateCropLabels();
  void UpdateColorLabels();
  void ApplyCropBar(TQzVideoTrackBar* Bar);
  // Which: 0 brightness, 1 contrast, 2 saturation.
  void ColorChanging(TQzVideoTrackBar* Bar, int Which);
  template <class C>
  void CommitColor(TQzVideoTrackBar* Bar, int Start);
  template <class C>
  void CommitCombo(TQzComboBox* Combo, int NewValue, int OldValue);
  template <class C>
  void CommitRotation();
  bool Commit(TVideoEditCommand* Command);
  void DetachCommands();
  void ShowPlaying(bool Playing);

  TMediaPlayer* FPlayer = nullptr;
  TIntf<IInterface> FClip;
  TIntf<IVideoClipProcessor> FProcessor;
  TCommandManager2* FCommandManager = nullptr;
  bool FHandOver = false;
  TRect FCropStart{};  // left, top, width, height
  int FBrightnessStart = 0, FContrastStart = 0, FSaturationStart = 0;
  std::vector<TVideoEditCommand*> FCommands;  // not owned
  WideString FClipName;
  double FProcessedStart = 0, FSourceStart = 0;
  bool FStreamsMoved = false;
  TSnapshot FSnapshot;
};

// The clip audio dialog: the fade-in and fade-out of one audio clip as the two marks of a
// section bar over the clip's length (milliseconds), and its volume. Changes reach the clip
// live; each finished drag is a command on the dialog's own stack (Ctrl+Z, Ctrl+Y). The
// opener compares the initial and the final values after OK and records the difference;
// any other close puts the values the clip had when it was set back.
#pragma once

#include <cstdint>

#include "SkinForm.h"
#include "intf.h"
#include "ve_ifaces.h"

class TCommandManager2;
class TMediaPlayer;
class TQzLabel;
class TQzPanel;
class TQzSectionBar;
class TQzSkinButton;
class TQzSkinImage;
class TQzVideoTrackBar;

class TAudioEditForm : public TSkinForm {
  RW_CLASS(TAudioEditForm, TSkinForm)
public:
  TQzLabel* lblFadeIn = nullptr;
  TQzLabel* lblFadeOut = nullptr;
  TQzLabel* lblFadeInValue = nullptr;
  TQzLabel* lblFadeOutValue = nullptr;
  TQzLabel* lblFadeInUnit = nullptr;
  TQzLabel* lblFadeOutUnit = nullptr;
  TQzSectionBar* SecBarFade = nullptr;
  TQzSkinImage* sImageFadeIn = nullptr;
  TQzSkinImage* sImageFadeOut = nullptr;
  TQzSkinImage* sImageVol = nullptr;
  TQzSkinImage* QzSkinImage1 = nullptr;
  TQzVideoTrackBar* vtbVol = nullptr;
  TQzLabel* lbVolValue = nullptr;
  TQzSkinButton* btnPlay = nullptr;
  TQzSkinButton* btnStop = nullptr;
  TQzSkinButton* BtnOK = nullptr;
  TQzSkinButton* BtnCancel = nullptr;
  TQzPanel* pnlForPlayer = nullptr;

  // Read by the opener after the dialog closed.
  TIntf<IAudioClipProcessor> Processor;
  int InitialFadeIn = 0, InitialFadeOut = 0, FadeIn = 0, FadeOut = 0;
  int InitialVolume = 0, Volume = 0;

  void SetClip(IInterface* AClip);
  TCommandManager2* CommandManager() const { return FCommandManager; }
  TMediaPlayer* Player() const { return FPlayer; }
  // Whole seconds of Ms (halves to even); 0 without a clip.
  int MsToSeconds(int64_t Ms) const;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormClose(TObject* Sender, TCloseAction& Action);
  void SkinFormDestroy(TObject* Sender);
  void SkinFormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void SecBarFadeMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SecBarFadeSec1Changing(TObject* Sender);
  void SecBarFadeSec2Changing(TObject* Sender);
  void FadeInOutChanged(TObject* Sender);
  void vtbVolMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void vtbVolChanging(TObject* Sender);
  void vtbVolChange(TObject* Sender);
  void btnPlayClick(TObject* Sender);
  void btnStopClick(TObject* Sender);
  void BtnOKClick(TObject* Sender);
  void BtnCancelClick(TObject* Sender);

private:
  void LoadControls();
  void ShowFadeLabel(TQzLabel* Label, int Ms);
  void RestoreInitial();
  void RestoreStreamStart();
  void PlayerProgress(TObject* Sender, double Position, double Duration);
  void PlayerComplete(TObject* Sender);
  void ShowPlay(bool Play);

  TIntf<IInterface> FClip;
  int FadeStartIn = 0, FadeStartOut = 0, VolumeStart = 0;
  TMediaPlayer* FPlayer = nullptr;
  TCommandManager2* FCommandManager = nullptr;
  double StreamStart = 0;  // seconds
  bool FStreamMoved = false;
};

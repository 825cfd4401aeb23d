/*
 * Makes the edits of the clip dialogs undoable and converts between list positions and engine
 * values. Init stores the targets and, where needed, the old and new values; an Apply method sets
 * whichever value it is given, so the same code can serve both directions. The fade, volume and
 * crop commands write to the engine first and move the controls only if that succeeded, so a
 * refused change leaves the display as it was. Controls are moved under TagScope or with a handler
 * detached, so that the move is not taken for a user's edit. Crop and rotation commands end by
 * refreshing the preview.
 */
#include "ClipEditCommand.h"

#include "typinfo.h"

// The bodies are empty because the commands have no members to look up by name, unlike a form.
RW_REGISTER(TClipEditBaseCommand) {}
RW_REGISTER(TCheckBoxCommand) {}
RW_REGISTER(TTimeSpinEditCommand) {}
RW_REGISTER(TFadeInOutCommand) {}
RW_REGISTER(TFadeInOutCommand2) {}
RW_REGISTER(TVolumeCommand) {}
RW_REGISTER(TVolumeCommand2) {}
RW_REGISTER(TVideoEditCommand) {}
RW_REGISTER(TVideoValueCommand) {}
RW_REGISTER(TVideoComboCommand) {}
RW_REGISTER(TImageResizeMethodCommand) {}
RW_REGISTER(TEffectCommand) {}
RW_REGISTER(TInterlacingCommand) {}
RW_REGISTER(TColorCommand) {}
RW_REGISTER(TBrightnessCommand) {}
RW_REGISTER(TContrastCommand) {}
RW_REGISTER(TSaturationCommand) {}
RW_REGISTER(TCropCommand) {}
RW_REGISTER(TRotationCommand) {}
RW_REGISTER(TCounterclockwiseCommand) {}
RW_REGISTER(TClockwiseCommand) {}
RW_REGISTER(THorzFlipCommand) {}
RW_REGISTER(TVertFlipCommand) {}
RW_REGISTER(TRotationResetCommand) {}

// ---------------------------------------------------------------------------------------
int ZoomIndexToValue(int Index) {
  switch (Index) {
    case -1: return 1;
    case 0: return 0;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 4;
  }
}

// Must stay the inverse of ZoomIndexToValue for the listed values. An unknown value such as 9
// shows as item 0 and would be read back as 0.
int ZoomValueToIndex(int Value) {
  switch (Value) {
    case 1: return -1;  // no item for the native size
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 0;
  }
}

// The values are not consecutive: item 3 is 4 and item 4 is 32. An index outside the list,
// including -1, gives 0.
int EffectIndexToValue(int Index) {
  static const int kValues[] = {0, 1, 2, 4, 32};
  return Index >= 0 && Index < 5 ? kValues[Index] : 0;
}

// Change this together with the table above. A value outside it, such as 8, shows as item 0.
int EffectValueToIndex(int Value) {
  switch (Value) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// Positions and values are the same from 1 to 4; anything else, such as -1 or 5, becomes 0 in both
// directions.
int InterlacingIndexToValue(int Index) { return Index >= 1 && Index <= 4 ? Index : 0; }
int InterlacingValueToIndex(int Value) { return Value >= 1 && Value <= 4 ? Value : 0; }

// Looks up the state that follows one turn or flip. A half turn has no angle of its own: two +90
// turns from (0, 0) pass through (90, 0) to (0, 3), angle 0 with both flips. On false, Angle and
// Flip are untouched.
bool NextRotation(int Op, int& Angle, int& Flip) {
  // Rows: angle 0, 90, 270, each with flip state 0..3. Columns: rotate +90, rotate -90,
  // horizontal flip, vertical flip; each cell is (angle, flip state).
  static const int kTable[12][4][2] = {
      {{90, 0}, {270, 0}, {0, 1}, {0, 2}},     {{270, 1}, {90, 1}, {0, 0}, {0, 3}},
      {{270, 2}, {90, 2}, {0, 3}, {0, 0}},     {{270, 0}, {90, 0}, {0, 2}, {0, 1}},
      {{0, 3}, {0, 0}, {270, 2}, {270, 1}},    {{0, 1}, {0, 2}, {270, 3}, {270, 0}},
      {{0, 2}, {0, 1}, {270, 0}, {90, 0}},     {{0, 0}, {0, 3}, {90, 2}, {270, 2}},
      {{0, 0}, {0, 3}, {90, 2}, {90, 1}},      {{0, 2}, {0, 1}, {90, 3}, {270, 3}},
      {{0, 1}, {0, 2}, {270, 3}, {90, 3}},     {{0, 3}, {0, 0}, {270, 2}, {270, 1}},
  };
  const int row = Angle == 0 ? 0 : Angle == 90 ? 1 : Angle == 270 ? 2 : -1;
  if (row < 0 || Flip < 0 || Flip > 3 || Op < 0 || Op > 3) return false;
  // Four flip rows per angle: angle 270 with flip 2 is row 2 * 4 + 2 = 10, and Op 1 there gives
  // (0, 2).
  const int* cell = kTable[row * 4 + Flip][Op];
  Angle = cell[0];
  Flip = cell[1];
  return true;
}

// ---------------------------------------------------------------------------------------
void TCheckBoxCommand::Init(TQzCheckBox* ACheckBox) {
  inherited::Init();
  FCheckBox = ACheckBox;
}

bool TCheckBoxCommand::Execute() {
  FCheckBox->SetChecked(!FCheckBox->Checked());
  return true;
}

// Toggling is its own inverse, so no old state is kept; undo is right only while the box still has
// the state Execute left.
bool TCheckBoxCommand::Unexecute() { return Execute(); }

void TTimeSpinEditCommand::Init(TQzTimeSpinEdit* AEdit, int AOldSeconds, int ANewSeconds) {
  inherited::Init();
  FEdit = AEdit;
  FOldSeconds = AOldSeconds;
  FNewSeconds = ANewSeconds;
}

bool TTimeSpinEditCommand::Apply(int Seconds) {
  // The edit's Tag is raised while the time is set, so a handler that tests it can tell this from
  // typing.
  auto tag = TagScope(FEdit);
  FEdit->SetTotalSec(Seconds);
  return true;
}

void TFadeInOutCommand::Init(TQzSectionBar* ABar, IAudioClipProcessor* AProcessor, int AOldIn, int AOldOut,
                             int ANewIn, int ANewOut) {
  inherited::Init();
  FBar = ABar;
  FProcessor = AProcessor;
  FOldIn = AOldIn;
  FOldOut = AOldOut;
  FNewIn = ANewIn;
  FNewOut = ANewOut;
}

// A null bar is allowed: then only the clip is changed.
bool TFadeInOutCommand::Apply(int In, int Out) {
  if (!FProcessor || FAILED(FProcessor->SetFades(In, Out))) return false;
  if (FBar) {
    auto tag = TagScope(FBar);
    FBar->SetSec1(In);
    FBar->SetSec2(Out);
  }
  return true;
}

// Same command without a bar, for use where there is no dialog to update.
void TFadeInOutCommand2::Init(IAudioClipProcessor* AProcessor, int AOldIn, int AOldOut, int ANewIn, int ANewOut) {
  inherited::Init(nullptr, AProcessor, AOldIn, AOldOut, ANewIn, ANewOut);
}

// Takes the new volume before the old, while the fade command takes the old pair first; swapped
// arguments would still compile.
void TVolumeCommand::Init(TQzVideoTrackBar* ABar, IAudioClipProcessor* AProcessor, int ANewVolume, int AOldVolume) {
  inherited::Init();
  FBar = ABar;
  FProcessor = AProcessor;
  FNewVolume = ANewVolume;
  FOldVolume = AOldVolume;
}

bool TVolumeCommand::Apply(int Volume) {
  // Without a bar the engine's answer is the whole result.
  if (!FBar) return FProcessor && SUCCEEDED(FProcessor->SetVolume(Volume));
  auto tag = TagScope(FBar);
  if (!FProcessor || FAILED(FProcessor->SetVolume(Volume))) return false;
  FBar->SetPosition(Volume);
  return true;
}

void TVolumeCommand2::Init(IAudioClipProcessor* AProcessor, int ANewVolume, int AOldVolume) {
  inherited::Init(nullptr, AProcessor, ANewVolume, AOldVolume);
}

// ---------------------------------------------------------------------------------------
void TVideoEditCommand::Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor) {
  inherited::Init();
  FPlayer = APlayer;
  FProcessor = AProcessor;
}

// Refreshes only while Attached, so a command that is no longer attached does not touch the
// player.
void TVideoEditCommand::RefreshPreview() {
  if (Attached && FPlayer) FPlayer->Refresh(-1);
}

void TVideoValueCommand::Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor, TControl* AControl,
                              int ANewValue, int AOldValue) {
  inherited::Init(APlayer, AProcessor);
  FControl = AControl;
  FNewValue = ANewValue;
  FOldValue = AOldValue;
}

// The derived command supplies SetValue for the engine and Show for the control; combo and colour
// commands define their Show below.
bool TVideoValueCommand::Apply(int Value) {
  return SetAndShow(
      FControl, [&] { return SetValue(Value); }, [&] { Show(Value); });
}

void TVideoComboCommand::Init(TMediaPlayer* APlayer, TQzComboBox* ACombo, IVideoClipProcessor* AProcessor,
                              int ANewValue, int AOldValue) {
  // The combo is passed on as the general control and kept again in its own type, which Show needs
  // for SetItemIndex.
  inherited::Init(APlayer, AProcessor, ACombo, ANewValue, AOldValue);
  FCombo = ACombo;
}

// The command stores engine values, not list positions, so the value is converted before it is
// shown.
void TVideoComboCommand::Show(int Value) { FCombo->SetItemIndex(ValueToIndex(Value)); }

void TColorCommand::Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor, TQzVideoTrackBar* ABar,
                         int ANewValue, int AOldValue) {
  inherited::Init(APlayer, AProcessor, ABar, ANewValue, AOldValue);
  FBar = ABar;
}

void TColorCommand::Show(int Value) {
  // The dialog's live handler sets the engine on every move of the bar, Tag or not.
  const TNotifyEvent changing = FBar->OnChanging;
  // The copy above must be taken before this clears the handler; the scope exit puts it back
  // however the function is left.
  FBar->OnChanging = {};
  auto restore = ScopeExit([&] { FBar->OnChanging = changing; });
  FBar->SetPosition(Value);
}

void TCropCommand::Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor, TQzVideoTrackBar* ALeftBar,
                        TQzVideoTrackBar* ATopBar, TQzVideoTrackBar* AWidthBar, TQzVideoTrackBar* AHeightBar,
                        const TRect& ANewRect, const TRect& AOldRect) {
  inherited::Init(APlayer, AProcessor);
  FLeftBar = ALeftBar;
  FTopBar = ATopBar;
  FWidthBar = AWidthBar;
  FHeightBar = AHeightBar;
  FNewRect = ANewRect;
  FOldRect = AOldRect;
}

void TCropCommand::ShowRect(const TRect& R) {
  TMPVCroper* croper = FPlayer ? FPlayer->Croper() : nullptr;
  if (!croper || !FLeftBar || !FTopBar || !FWidthBar || !FHeightBar) return;
  // Notifications are off while the four sides are set one by one, since the rectangles in between
  // are neither the old nor the new one. The scope exit turns them back on before the bars' tags
  // are released.
  croper->Updating = true;
  croper->NotifyEnabled = false;
  auto tags = TagScope(FLeftBar, FTopBar, FWidthBar, FHeightBar);
  auto done = ScopeExit([&] {
    croper->NotifyEnabled = true;
    croper->Updating = false;
  });
  // The croper takes a position and a size: (10, 20, 110, 80) becomes left 10, top 20, width 100,
  // height 60.
  croper->SetCropLeft(R.left);
  croper->SetCropTop(R.top);
  croper->SetCropWidth(R.right - R.left);
  croper->SetCropHeight(R.bottom - R.top);
  // The limits are set before the position, so that the bar does not judge the new position by its
  // old range. They are read from the croper only after it has the new rectangle.
  auto range = [](TQzVideoTrackBar* Bar, int Min, int Max, int Position) {
    Bar->SetMin(Min);
    Bar->SetMax(Max);
    Bar->SetPosition(Position);
  };
  range(FLeftBar, 0, croper->GetMaxLeft(), R.left);
  range(FTopBar, 0, croper->GetMaxTop(), R.top);
  range(FWidthBar, croper->GetMinWidth(), croper->GetMaxWidth(), R.right - R.left);
  range(FHeightBar, croper->GetMinHeight(), croper->GetMaxHeight(), R.bottom - R.top);
}

// The clip is changed even when not Attached; only the croper and bars are then left alone.
bool TCropCommand::Apply(const TRect& R) {
  if (!FProcessor || FAILED(FProcessor->SetCrop(R.left, R.top, R.right, R.bottom))) return false;
  if (Attached) ShowRect(R);
  RefreshPreview();
  return true;
}

// Works from the clip's present state, not a stored one. From (90, 0), Op 0 leads to (0, 3): the
// angle is set first, then the flip, and if the flip fails the angle returns to 90. Only the parts
// that differ are written.
bool TRotationCommand::Turn(int Op) {
  if (!FProcessor) return false;
  int32_t angle = 0, second = 0, third = 0;
  if (FAILED(FProcessor->GetRotation(&angle, &second, &third))) return false;
  const int flip = FProcessor->GetFlip();
  int newAngle = angle, newFlip = flip;
  if (NextRotation(Op, newAngle, newFlip)) {
    if (newAngle != angle && FAILED(FProcessor->SetRotation(newAngle, 1, 1))) return false;
    if (newFlip != flip && FAILED(FProcessor->SetFlip(newFlip))) {
      // Half a change is no change: the angle goes back.
      if (newAngle != angle) FProcessor->SetRotation(angle, 1, 1);
      return false;
    }
  }
  RefreshPreview();
  return true;
}

// The state to return to is read here, so the command must be made before the reset is carried
// out.
void TRotationResetCommand::Init(TMediaPlayer* APlayer, IVideoClipProcessor* AProcessor) {
  inherited::Init(APlayer, AProcessor);
  if (!FProcessor) return;
  FOldFlip = FProcessor->GetFlip();
  int32_t angle = 0, second = 0, third = 0;
  if (SUCCEEDED(FProcessor->GetRotation(&angle, &second, &third))) FOldAngle = angle;
}

bool TRotationResetCommand::Apply(int Flip, int Angle) {
  // A clip that had neither flip nor rotation has nothing to reset; false keeps an empty step from
  // counting as done.
  if (!FProcessor || (FOldFlip == 0 && FOldAngle == 0)) return false;
  const int flipBefore = FProcessor->GetFlip();
  if (FAILED(FProcessor->SetFlip(Flip))) return false;
  if (FAILED(FProcessor->SetRotation(Angle, 1, 1))) {
    // Puts back the flip read at the start of this call, not FOldFlip, because the call may be
    // going in either direction.
    FProcessor->SetFlip(flipBefore);
    return false;
  }
  RefreshPreview();
  return true;
}

// The main window's preview and playback.
#include "MainFrm.h"

void TMainForm::rwFillPreview(TClassBuilder<TMainForm>&) {}

void TMainForm::CreatePreviewPlayer() {}
void TMainForm::BindTimelinePreview() {}
void TMainForm::PreviewControlsOff() {}
void TMainForm::StopPlaybackForLoad() {}
void TMainForm::StopPreview() {}
void TMainForm::PausePreviewIfPlaying() {}
void TMainForm::PreviewSpaceKey() {}
bool TMainForm::PreviewFullScreen() { return false; }
void TMainForm::LeavePreviewFullScreen() {}
void TMainForm::RefreshPreviewFrame() {}
void TMainForm::ResizePreviewView() {}

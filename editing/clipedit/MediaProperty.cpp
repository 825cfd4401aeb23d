/*
 * Fills the three memos of a library item's property dialog, with the line helpers of the clip
 * property dialog. Showing the form runs FillInfo, which writes the file lines from Resource and
 * then, for an audio/video resource, the lines of its first video and first audio stream. A stream
 * that is absent leaves its memo empty.
 */
#include "MediaProperty.h"

#include "ClipProperty.h"
#include "CommonFun.h"
#include "Langs.h"
#include "MediaResource.h"
#include "QzGroupBox.h"
#include "QzMemo.h"
#include "QzSkinButton.h"

RW_REGISTER(TMediaPropertyForm) {
  b.field(L"gbFileProperty", &TMediaPropertyForm::gbFileProperty);
  b.field(L"mmoFileInfo", &TMediaPropertyForm::mmoFileInfo);
  b.field(L"gbVideoProperty", &TMediaPropertyForm::gbVideoProperty);
  b.field(L"mmoVideoInfo", &TMediaPropertyForm::mmoVideoInfo);
  b.field(L"gbAudioProperty", &TMediaPropertyForm::gbAudioProperty);
  b.field(L"mmoAudioInfo", &TMediaPropertyForm::mmoAudioInfo);
  b.field(L"btnOk", &TMediaPropertyForm::btnOk);
  b.method(L"SkinFormCreate", &TMediaPropertyForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TMediaPropertyForm::SkinFormShow);
  b.method(L"btnOkClick", &TMediaPropertyForm::btnOkClick);
}

void TMediaPropertyForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
  SetDoubleBuffered(true);
}

void TMediaPropertyForm::SkinFormShow(TObject*) { FillInfo(); }

void TMediaPropertyForm::btnOkClick(TObject*) { Close(); }

void TMediaPropertyForm::FillInfo() {
  // Cleared before the Resource test, so a dialog without an item shows empty memos and no earlier
  // text.
  for (TQzMemo* m : {mmoFileInfo, mmoVideoInfo, mmoAudioInfo}) m->Lines()->Clear();
  if (!Resource) return;
  // The resource answers 0 or an empty text where the engine fails: every line is written.
  UnicodeString text;
  TStrings* file = mmoFileInfo->Lines();
  Resource->GetFileName(text);
  file->Add(PropertyLine(L"FrmVideoProperty_Location", text));
  // Without the reset, a GetTypeName that leaves its argument alone would show the file name again
  // as the type.
  text.clear();
  Resource->GetTypeName(text);
  file->Add(PropertyLine(L"FrmVideoProperty_Type", text));
  file->Add(PropertyLine(L"FrmVideoProperty_Size", FileSizeText(Resource->GetFileSize())));

  // A resource of another class ends here, with its file lines only.
  auto* av = dynamic_cast<TAVResource*>(Resource);
  if (!av) return;
  if (TVideoInfo* vi = av->GetVideoCount() >= 1 ? av->GetVideoInfo(0) : nullptr) {
    TStrings* video = mmoVideoInfo->Lines();
    video->Add(PropertyLine(L"FrmVideoProperty_VideoType", vi->GetCodecName()));
    UnicodeString t;
    // The duration is in milliseconds and the division drops the rest: 65999 gives 65 seconds,
    // where the clip property dialog would round to 66.
    SecondsToTimeText(static_cast<int>(Resource->GetDuration() / 1000), t);  // the whole file, truncated
    video->Add(PropertyLine(L"FrmVideoProperty_OriginalDuration", t));
    video->Add(PropertyLine(L"FrmVideoProperty_Bitrate", BitRateText(vi->GetBitRate())));
    int w = 0, h = 0;
    vi->GetFrameSize(w, h);
    video->Add(PropertyLine(L"FrmVideoProperty_Resolution", ResolutionText(w, h)));
    // Without a frame duration there is no rate to show.
    if (vi->GetFrameDuration() > 0)
      video->Add(PropertyLine(L"FrmVideoProperty_FrameRate", FrameRateText(vi->GetTimeScale(), vi->GetFrameDuration())));
  }
  // Not an alternative to the video branch: a file with both streams fills both memos. The count
  // is tested first, so stream 0 is asked for only if it exists.
  if (TAudioInfo* ai = av->GetAudioCount() >= 1 ? av->GetAudioInfo(0) : nullptr) {
    TStrings* audio = mmoAudioInfo->Lines();
    audio->Add(PropertyLine(L"FrmVideoProperty_AudioType", ai->GetCodecName()));
    audio->Add(PropertyLine(L"FrmVideoProperty_Sample", IntToStr(ai->GetSampleRate()) + L" Hz"));
    audio->Add(PropertyLine(L"FrmVideoProperty_Bitrate", BitRateText(ai->GetBitRate())));
    audio->Add(PropertyLine(L"FrmVideoProperty_Channel", IntToStr(ai->GetChannels())));
  }
}

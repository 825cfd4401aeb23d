#include "MediaProperty.h"

#include "ClipProperty.h"
#include "CommonFun.h"
#include "EngineQuery.h"
#include "Langs.h"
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

namespace {

// The engine's answers, 0 or empty where a call fails: every line is written.
UnicodeString EngineText(HRESULT Status, BSTR Value) {
  UnicodeString r = TakeBStr(Value);
  return SUCCEEDED(Status) ? r : UnicodeString();
}

}  // namespace

void TMediaPropertyForm::FillInfo() {
  TIntf<IAVResource> res = Query<IAVResource>(Resource.Get());
  for (TQzMemo* m : {mmoFileInfo, mmoVideoInfo, mmoAudioInfo}) m->Lines()->Clear();
  if (!res) return;
  BSTR b = nullptr;
  HRESULT hr = res->GetFileName(&b);
  TStrings* file = mmoFileInfo->Lines();
  file->Add(PropertyLine(L"FrmVideoProperty_Location", EngineText(hr, b)));
  b = nullptr;
  hr = res->GetTypeName(&b);
  file->Add(PropertyLine(L"FrmVideoProperty_Type", EngineText(hr, b)));
  int64_t size = 0;
  if (FAILED(res->GetFileSize(&size))) size = 0;
  file->Add(PropertyLine(L"FrmVideoProperty_Size", FileSizeText(size)));

  int32_t count = 0;
  TIntf<IVideoInfo> vi;
  if (SUCCEEDED(res->GetVideoCount(&count)) && count >= 1 && SUCCEEDED(res->GetVideoInfo(0, vi.Put())) && vi) {
    TStrings* video = mmoVideoInfo->Lines();
    b = nullptr;
    hr = vi->GetCodecName(&b);
    video->Add(PropertyLine(L"FrmVideoProperty_VideoType", EngineText(hr, b)));
    int64_t ms = 0;
    if (FAILED(res->GetDuration(&ms))) ms = 0;
    UnicodeString t;
    SecondsToTimeText(static_cast<int>(ms / 1000), t);  // the whole file, truncated
    video->Add(PropertyLine(L"FrmVideoProperty_OriginalDuration", t));
    int32_t bitRate = 0;
    if (FAILED(vi->GetBitRate(&bitRate))) bitRate = 0;
    video->Add(PropertyLine(L"FrmVideoProperty_Bitrate", BitRateText(bitRate)));
    int32_t w = 0, h = 0;
    if (FAILED(vi->GetFrameSize(&w, &h))) w = h = 0;
    video->Add(PropertyLine(L"FrmVideoProperty_Resolution", ResolutionText(w, h)));
    int32_t scale = 0, duration = 0;
    if (FAILED(vi->GetTimeScale(&scale))) scale = 0;
    if (FAILED(vi->GetFrameDuration(&duration))) duration = 0;
    // Without a frame duration there is no rate to show.
    if (duration > 0) video->Add(PropertyLine(L"FrmVideoProperty_FrameRate", FrameRateText(scale, duration)));
  }
  count = 0;
  TIntf<IAudioInfo> ai;
  if (SUCCEEDED(res->GetAudioCount(&count)) && count >= 1 && SUCCEEDED(res->GetAudioInfo(0, ai.Put())) && ai) {
    TStrings* audio = mmoAudioInfo->Lines();
    b = nullptr;
    hr = ai->GetCodecName(&b);
    audio->Add(PropertyLine(L"FrmVideoProperty_AudioType", EngineText(hr, b)));
    int32_t rate = 0, bitRate = 0, channels = 0;
    if (FAILED(ai->GetSampleRate(&rate))) rate = 0;
    audio->Add(PropertyLine(L"FrmVideoProperty_Sample", IntToStr(rate) + L" Hz"));
    if (FAILED(ai->GetBitRate(&bitRate))) bitRate = 0;
    audio->Add(PropertyLine(L"FrmVideoProperty_Bitrate", BitRateText(bitRate)));
    if (FAILED(ai->GetChannels(&channels))) channels = 0;
    audio->Add(PropertyLine(L"FrmVideoProperty_Channel", IntToStr(channels)));
  }
}

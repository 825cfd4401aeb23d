/*
 * Fills the two memos of a clip's property dialog from the engine's interfaces and holds the
 * helpers that format the lines. Init stores the clip, its source and the kind; showing the form
 * runs FillInfo, which writes the file lines and then lets the kind choose between video and audio
 * lines. A value the engine refuses to give costs only its own line, and the others still appear.
 * Init has to come before the form is shown, because without a clip or a source FillInfo leaves
 * both memos as they are.
 */
#include "ClipProperty.h"

#include <cmath>

#include "CommonFun.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "QzGroupBox.h"
#include "QzMemo.h"
#include "QzSkinButton.h"

RW_REGISTER(TClipPropertyForm) {
  b.field(L"gbFileProperty", &TClipPropertyForm::gbFileProperty);
  b.field(L"mmoFileInfo", &TClipPropertyForm::mmoFileInfo);
  b.field(L"gbProperty", &TClipPropertyForm::gbProperty);
  b.field(L"mmoVideoInfo", &TClipPropertyForm::mmoVideoInfo);
  b.field(L"btnOk", &TClipPropertyForm::btnOk);
  b.method(L"SkinFormCreate", &TClipPropertyForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TClipPropertyForm::SkinFormShow);
  b.method(L"btnOkClick", &TClipPropertyForm::btnOkClick);
}

UnicodeString PropertyLine(const wchar_t* Key, const UnicodeString& Value) { return GetLangString(Key) + L" " + Value; }

// The division runs in double, so the decimal is real; a very small file rounds down to nothing,
// as 10000 bytes give "0.0 MB".
UnicodeString FileSizeText(int64_t Bytes) {
  return Format(L"%.1f", {static_cast<double>(Bytes) / 1024 / 1024}) + L" MB";
}

// Integer division drops the remainder: 127999 gives "127 kbps", and a rate below 1000 gives "0
// kbps".
UnicodeString BitRateText(int32_t BitsPerSecond) { return IntToStr(BitsPerSecond / 1000) + L" kbps"; }

// The time scale counts units per second and the duration units per frame: 30000 / 1001 gives
// 29.97. The early return also keeps a zero out of the divisor.
UnicodeString FrameRateText(int32_t TimeScale, int32_t FrameDuration) {
  if (FrameDuration <= 0) return UnicodeString();
  return Format(L"%.2f", {static_cast<double>(TimeScale) / FrameDuration}) + L" fps";
}

UnicodeString ResolutionText(int32_t Width, int32_t Height) { return IntToStr(Width) + L" * " + IntToStr(Height); }

// Takes ownership: the caller must not use or free Text afterwards. The text is read with the
// BSTR's own length before the free; null gives an empty text, and SysFreeString ignores null.
UnicodeString TakeBStr(BSTR Text) {
  UnicodeString r = Text ? UnicodeString(Text, SysStringLen(Text)) : UnicodeString();
  SysFreeString(Text);
  return r;
}

void TClipPropertyForm::Init(IInterface* AClip, IInterface* AResource, uint8_t AKind) {
  Clip = AClip;
  Resource = AResource;
  Kind = AKind;
  inherited::Init(nullptr);
}

void TClipPropertyForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  TranslateForm(this);
}

void TClipPropertyForm::SkinFormShow(TObject*) { FillInfo(); }

void TClipPropertyForm::btnOkClick(TObject*) { Close(); }

void TClipPropertyForm::FillInfo() {
  if (!Resource || !Clip || !mmoFileInfo || !mmoVideoInfo) return;
  TIntf<IMediaResource> res = Query<IMediaResource>(Resource.Get());
  if (!res) return;
  TStrings* file = mmoFileInfo->Lines();
  file->BeginUpdate();
  // Ends the update on each way out, so an exception between the lines can't leave the memo
  // locked.
  auto endFile = ScopeExit([&] { file->EndUpdate(); });
  file->Clear();
  BSTR text = nullptr;
  if (SUCCEEDED(res->GetFileName(&text))) file->Add(PropertyLine(L"FrmVideoProperty_Location", TakeBStr(text)));
  // TakeBStr has freed the first string while text still points at it; the reset keeps a getter
  // that succeeds without writing from causing a second free.
  text = nullptr;
  if (SUCCEEDED(res->GetTypeName(&text))) file->Add(PropertyLine(L"FrmVideoProperty_Type", TakeBStr(text)));
  int64_t size = 0;
  if (SUCCEEDED(res->GetFileSize(&size))) file->Add(PropertyLine(L"FrmVideoProperty_Size", FileSizeText(size)));

  TStrings* info = mmoVideoInfo->Lines();
  info->BeginUpdate();
  auto endInfo = ScopeExit([&] { info->EndUpdate(); });
  info->Clear();
  // Kind 2 gets the same lines as kind 0. For a kind above 2 the second memo stays empty, as it
  // has just been cleared.
  if (Kind == 0 || Kind == 2) AddVideoInfo(info);
  else if (Kind == 1) AddAudioInfo(info);
}

void TClipPropertyForm::AddVideoInfo(TStrings* Lines) {
  TIntf<IAVResource> av = Query<IAVResource>(Resource.Get());
  int32_t count = 0;
  TIntf<IVideoInfo> vi;
  // The tests run left to right, so stream 0 is asked for only once the count has shown that it
  // exists.
  if (!av || FAILED(av->GetVideoCount(&count)) || count < 1 || FAILED(av->GetVideoInfo(0, vi.Put())) || !vi) return;
  BSTR codec = nullptr;
  if (SUCCEEDED(vi->GetCodecName(&codec))) Lines->Add(PropertyLine(L"FrmVideoProperty_VideoType", TakeBStr(codec)));
  // The clip's trimmed length, in whole seconds.
  if (TIntf<IClip> clip = Query<IClip>(Clip.Get())) {
    // In and out points count frames, so their distance over the frame rate gives seconds: in 50,
    // out 175 at rate 25 is 125 / 25 = 5. The rate > 0 test guards the division.
    int32_t rate = 0;
    int64_t in = 0, out = 0;
    if (SUCCEEDED(clip->GetFrameRate(&rate)) && rate > 0 && SUCCEEDED(clip->GetInPoint(&in)) &&
        SUCCEEDED(clip->GetOutPoint(&out))) {
      UnicodeString t;
      SecondsToTimeText(static_cast<int>(std::nearbyint(static_cast<double>(out - in) / rate)), t);
      Lines->Add(PropertyLine(L"FrmVideoProperty_OriginalDuration", t));
    }
  }
  int32_t bitRate = 0;
  if (SUCCEEDED(vi->GetBitRate(&bitRate))) Lines->Add(PropertyLine(L"FrmVideoProperty_Bitrate", BitRateText(bitRate)));
  int32_t w = 0, h = 0;
  if (SUCCEEDED(vi->GetFrameSize(&w, &h))) Lines->Add(PropertyLine(L"FrmVideoProperty_Resolution", ResolutionText(w, h)));
  int32_t duration = 0, scale = 0;
  // A duration of 0 or less is ruled out here too, since FrameRateText would answer an empty text
  // and leave a label without a value.
  if (SUCCEEDED(vi->GetFrameDuration(&duration)) && SUCCEEDED(vi->GetTimeScale(&scale)) && duration > 0)
    Lines->Add(PropertyLine(L"FrmVideoProperty_FrameRate", FrameRateText(scale, duration)));
}

void TClipPropertyForm::AddAudioInfo(TStrings* Lines) {
  TIntf<IAVResource> av = Query<IAVResource>(Resource.Get());
  int32_t count = 0;
  TIntf<IAudioInfo> ai;
  // Same order of tests as in AddVideoInfo; only the first audio stream is described.
  if (!av || FAILED(av->GetAudioCount(&count)) || count <= 0 || FAILED(av->GetAudioInfo(0, ai.Put())) || !ai) return;
  BSTR codec = nullptr;
  if (SUCCEEDED(ai->GetCodecName(&codec))) Lines->Add(PropertyLine(L"FrmVideoProperty_AudioType", TakeBStr(codec)));
  int32_t rate = 0;
  if (SUCCEEDED(ai->GetSampleRate(&rate))) Lines->Add(PropertyLine(L"FrmVideoProperty_Sample", IntToStr(rate) + L" Hz"));
  int32_t bitRate = 0;
  if (SUCCEEDED(ai->GetBitRate(&bitRate))) Lines->Add(PropertyLine(L"FrmVideoProperty_Bitrate", BitRateText(bitRate)));
  int32_t channels = 0;
  if (SUCCEEDED(ai->GetChannels(&channels))) Lines->Add(PropertyLine(L"FrmVideoProperty_Channel", IntToStr(channels)));
}

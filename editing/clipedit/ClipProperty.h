// The read-only property dialog of a timeline clip: its file's lines and the video or the
// audio lines of its source, each "<language text> <value>". The lines' texts are shared
// with the media property dialog.
#pragma once

#include <cstdint>

#include "SkinForm.h"
#include "intf.h"

class TQzGroupBox;
class TQzMemo;
class TQzSkinButton;
class TStrings;

// One property line: the language text of Key, a space, the value.
UnicodeString PropertyLine(const wchar_t* Key, const UnicodeString& Value);
// "1.5 MB" (bytes / 1024 / 1024, one decimal).
UnicodeString FileSizeText(int64_t Bytes);
// "128 kbps" (bits per second div 1000).
UnicodeString BitRateText(int32_t BitsPerSecond);
// "29.97 fps"; empty when the frame duration is 0 or less (no rate to show).
UnicodeString FrameRateText(int32_t TimeScale, int32_t FrameDuration);
// "720 * 576".
UnicodeString ResolutionText(int32_t Width, int32_t Height);
// The text of an engine string, freed.
UnicodeString TakeBStr(BSTR Text);

class TClipPropertyForm : public TSkinForm {
  RW_CLASS(TClipPropertyForm, TSkinForm)
public:
  using inherited::Init;
  // Kind: the timeline clip's kind (0 video, 1 audio).
  void Init(IInterface* AClip, IInterface* AResource, uint8_t AKind);

  TQzGroupBox* gbFileProperty = nullptr;
  TQzMemo* mmoFileInfo = nullptr;
  TQzGroupBox* gbProperty = nullptr;
  TQzMemo* mmoVideoInfo = nullptr;
  TQzSkinButton* btnOk = nullptr;

  TIntf<IInterface> Resource;
  TIntf<IInterface> Clip;
  uint8_t Kind = 0;

  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void FillInfo();

private:
  void AddVideoInfo(TStrings* Lines);
  void AddAudioInfo(TStrings* Lines);
};

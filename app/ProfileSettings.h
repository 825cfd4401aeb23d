// The encode parameter record of an export and the settings around it: FourCC conversions,
// filling TEncodeParams from an output profile and the wizard's advanced settings
// (TCustomProfileSettings, kept in the [Output] section), the output folders of [System]
// and the video-site account names of [Account].
#pragma once

#include <cstdint>

#include "ProfilePane.h"
#include "SysConfigs.h"
#include "strings.h"
#include "ve_records.h"

struct IFileFormatInfos;

// The first four character codes of Text (at least four characters), first in the lowest byte.
uint32_t StrToFourCC(const UnicodeString& Text);
// 0 for an empty text; else four blanks with the first (up to four) characters put in from
// the lowest byte up.
uint32_t FourCCFromText(const UnicodeString& Text);
// The four bytes as characters, lowest first; trailing blanks stay.
UnicodeString FourCCToText(uint32_t FourCC);

// The wizard's advanced settings of the last export; each field is named after its key.
class TCustomProfileSettings : public TObject {
  RW_CLASS(TCustomProfileSettings, TObject)
public:
  static constexpr const wchar_t* Section = L"Output";

  // Makes [Output] Config's current section and reads the keys; a missing or unreadable key
  // keeps the field's value (FormatId falls back to 0).
  void Load();
  // Makes [Output] current and writes every key; a failed write raises.
  void Save();

  int32_t FormatId = 0;
  int32_t VideoWidth = 0;
  double VideoFrameRate = 0;
  uint32_t AudioFourCC = 0;
  uint32_t VideoFourCC = 0;
  int32_t AudioBitrate = 0;
  int32_t VideoBitrate = 0;
  int32_t VideoHeight = 0;
  int32_t AudioSampleRate = 0;
  int32_t Channels = 0;
  int32_t FormatIdIndex = -1;  // -1: no saved choice
  int32_t VideoResoIndex = 0;
  int32_t VideoFrameRateIndex = 0;
  int32_t AudioEncoderIndex = 0;
  int32_t VideoEncoderIndex = 0;
  int32_t AudioBitrateIndex = 0;
  int32_t VideoBitrateIndex = 0;
  int32_t AudioSampleRateIndex = 0;
  int32_t AudioChannelsIndex = 0;
  uint8_t SettingType = 0;  // 0 device, 1 format, 2 video site
};

// Zeroes the record and writes its constant fields ('YV12', 12 bits per pixel, 16 bits per
// sample).
void ClearEncodeParams(TEncodeParams& Params);
// The profile's values and the constant fields; false (and no change) for nil.
bool EncodeParamsFromProfile(TProfileItem* Item, TEncodeParams& Params);
// The profile's values, then the nine advanced values of Settings over them.
void FillEncodeParams(TProfileItem* Item, TCustomProfileSettings* Settings, TEncodeParams& Params);

// Disables every format of List whose container the engine's format list does not hold, or
// whose default codecs or encoder-list entries that container does not take; such a format
// is shown but cannot be exported. Returns the number disabled. Formats is the engine's
// list (nil: every format with a container or codec is disabled).
int DisableUnsupportedFormats(TProfileItemList* List, IFileFormatInfos* Formats);

// [System] output folders: format exports and device exports. Default: the data folder's
// "Output\" folder.
inline constexpr const wchar_t* OutputPathKey = L"OutputPath";
inline constexpr const wchar_t* DeviceOutputPathKey = L"DeviceOutputPath";
UnicodeString ReadOutputPath(const wchar_t* Key, const UnicodeString& DataDir);
void WriteOutputPath(const wchar_t* Key, const UnicodeString& Folder);

// [Account] "0" to "9": video-site account names, newest first. Passwords are never stored.
void LoadAccountList(TStrings* Accounts);
// Trimmed; empty does nothing; a name already there (without regard to case) stays where it
// is; a new one goes on top and the list keeps ten.
void AddAccount(TStrings* Accounts, const UnicodeString& Name);
void DeleteAccount(TStrings* Accounts, const UnicodeString& Name);
void SaveAccountList(TStrings* Accounts);

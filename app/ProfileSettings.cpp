/*
 * Builds the encode parameter record of an export and keeps the user choices behind it. A profile
 * item fills the record first, then the stored wizard settings overwrite part of it, so the order
 * of those two steps decides the result. Separately, the engine's format list is turned into rows
 * of normalised codes, and profile items that do not fit them are switched off. Settings, output
 * folders and account names all go through the shared Config object; the account functions edit a
 * list in memory, which reaches the file only when it is saved.
 */
#include "ProfileSettings.h"

#include <cstring>
#include <vector>

#include "EngineQuery.h"
#include "WideFileUtils.h"
#include "sysutils.h"
#include "ve_ifaces.h"

RW_REGISTER(TCustomProfileSettings) {}

// A shorter text leaves the upper bytes zero, where FourCCFromText leaves blanks: "mp3" gives
// 0x0033706D here and 0x2033706D there.
uint32_t StrToFourCC(const UnicodeString& Text) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < Text.size(); ++i) v |= uint32_t(uint8_t(Text[i])) << (8 * i);
  return v;
}

uint32_t FourCCFromText(const UnicodeString& Text) { return ProfileFourCC(Text); }

// The result has four characters even for code 0, which gives four NUL characters and not an empty
// text.
UnicodeString FourCCToText(uint32_t FourCC) {
  UnicodeString s;
  for (int i = 0; i < 4; ++i) s += wchar_t((FourCC >> (8 * i)) & 0xFF);
  return s;
}

// ---------------------------------------------------------------------------------------
// TCustomProfileSettings

namespace {

using TSettings = TCustomProfileSettings;

// The keys of whole numbers beside FormatId, with their fields, for reading and writing.
constexpr struct {
  const wchar_t* Key;
  // Only int32_t members fit this pointer type, so the codes, the frame rate and SettingType have
  // their own lines in Load and Save.
  int32_t TSettings::*Field;
} kNumberKeys[] = {
    {L"VideoBitrate", &TSettings::VideoBitrate},
    {L"VideoWidth", &TSettings::VideoWidth},
    {L"VideoHeight", &TSettings::VideoHeight},
    {L"AudioBitrate", &TSettings::AudioBitrate},
    {L"AudioSampleRate", &TSettings::AudioSampleRate},
    {L"Channels", &TSettings::Channels},
    {L"FormatIdIndex", &TSettings::FormatIdIndex},
    {L"VideoResoIndex", &TSettings::VideoResoIndex},
    {L"VideoFrameRateIndex", &TSettings::VideoFrameRateIndex},
    {L"AudioEncoderIndex", &TSettings::AudioEncoderIndex},
    {L"VideoEncoderIndex", &TSettings::VideoEncoderIndex},
    {L"AudioBitrateIndex", &TSettings::AudioBitrateIndex},
    {L"VideoBitrateIndex", &TSettings::VideoBitrateIndex},
    {L"AudioSampleRateIndex", &TSettings::AudioSampleRateIndex},
    {L"AudioChannelsIndex", &TSettings::AudioChannelsIndex},
};

// Codes are stored as signed integers; the casts here and in Save keep all 32 bits, so a code with
// its top bit set survives as a negative number.
uint32_t ReadCode(const wchar_t* Key, uint32_t Def) {
  return static_cast<uint32_t>(Config.ReadInteger(Key, static_cast<int>(Def)));
}

}  // namespace

void TCustomProfileSettings::Load() {
  Config.Section = Section;
  FormatId = Config.ReadInteger(L"FormatId", 0);
  VideoFourCC = ReadCode(L"VideoFourCC", VideoFourCC);
  AudioFourCC = ReadCode(L"AudioFourCC", AudioFourCC);
  VideoFrameRate = Config.ReadFloat(L"VideoFrameRate", VideoFrameRate);
  SettingType = static_cast<uint8_t>(Config.ReadInteger(L"SettingType", SettingType));
  for (const auto& k : kNumberKeys) this->*k.Field = Config.ReadInteger(k.Key, this->*k.Field);
}

void TCustomProfileSettings::Save() {
  // The write below names its section itself; this line is what leaves Config on [Output] for the
  // caller.
  Config.Section = Section;
  // One write for all the keys: each single write rewrites the whole file, and the export
  // waits for this.
  std::vector<std::pair<UnicodeString, UnicodeString>> values = {
      {L"FormatId", IntToStr(FormatId)},
      {L"VideoFourCC", IntToStr(static_cast<int>(VideoFourCC))},
      {L"AudioFourCC", IntToStr(static_cast<int>(AudioFourCC))},
      {L"VideoFrameRate", FloatToStr(VideoFrameRate, FormatSettings)},
      {L"SettingType", IntToStr(SettingType)}};
  for (const auto& k : kNumberKeys) values.emplace_back(k.Key, IntToStr(this->*k.Field));
  IniWriteValues(Config.FileName, Section, values);
}

// ---------------------------------------------------------------------------------------
// The record

void ClearEncodeParams(TEncodeParams& Params) {
  // Must come before the constants, which it would otherwise wipe.
  std::memset(&Params, 0, sizeof Params);
  Params.Video.ImageFourCC = StrToFourCC(L"YV12");
  Params.Video.BitsPerPixel = 12;
  Params.Audio.BitsPerSample = 16;
}

// Assigns field by field without clearing the record first, so anything not assigned here keeps
// the caller's value.
bool EncodeParamsFromProfile(TProfileItem* Item, TEncodeParams& Params) {
  if (!Item) return false;
  Params.ContainerFourCC = Item->FourCC;
  Params.Video.FourCC = Item->VideoEncoder;
  Params.Video.Width = Item->Width;
  Params.Video.Height = Item->Height;
  Params.Video.FrameRate = Item->FrameRate;
  Params.Video.Bitrate = Item->VideoBitrate;
  Params.Video.ResizeStyle = Item->ResizeStyle;
  Params.Video.Interpolation = Item->Interpolation;
  Params.Video.Formate = Item->Formate;
  Params.Video.Norm = Item->Norm;
  Params.Audio.FourCC = Item->AudioEncoder;
  Params.Audio.SampleRate = Item->SampleRate;
  Params.Audio.Channels = Item->Channels;
  Params.Audio.Bitrate = Item->AudioBitrate;
  Params.Video.ImageFourCC = StrToFourCC(L"YV12");
  Params.Video.BitsPerPixel = 12;
  Params.Audio.BitsPerSample = 16;
  Params.Video.Reserved28 = Params.Video.Reserved32 = Params.Video.Reserved60 = Params.Video.Reserved64 = 0;
  Params.Audio.Reserved16 = Params.Audio.Reserved20 = 0;
  return true;
}

// With a null Item the settings are still applied, over whatever the record held. Container,
// resize style, interpolation, Formate and Norm never come from Settings. Values are copied
// untested: a profile width of 1280 with VideoWidth 0 ends as 0.
void FillEncodeParams(TProfileItem* Item, TCustomProfileSettings* Settings, TEncodeParams& Params) {
  EncodeParamsFromProfile(Item, Params);
  if (!Settings) return;
  Params.Video.FourCC = Settings->VideoFourCC;
  Params.Video.Width = Settings->VideoWidth;
  Params.Video.Height = Settings->VideoHeight;
  Params.Video.FrameRate = Settings->VideoFrameRate;
  Params.Video.Bitrate = Settings->VideoBitrate;
  Params.Audio.FourCC = Settings->AudioFourCC;
  Params.Audio.SampleRate = Settings->AudioSampleRate;
  Params.Audio.Channels = Settings->Channels;
  Params.Audio.Bitrate = Settings->AudioBitrate;
}

// ---------------------------------------------------------------------------------------
// Formats the engine can write

namespace {

struct TEngineRow {
  uint32_t Container = 0;
  std::vector<uint32_t> Video, Audio;
};

// Brings codes to one form for comparing: NUL bytes become blanks and a to z become capitals, so
// 0x0033706D and 0x2033706D both give 0x2033504D. Code 0 turns into four blanks, so callers must
// test for "none" beforehand.
uint32_t Upper(uint32_t Code) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t c = (Code >> (8 * i)) & 0xFF;
    if (c == 0) c = ' ';
    if (c >= 'a' && c <= 'z') c -= 32;
    v |= c << (8 * i);
  }
  return v;
}

std::vector<uint32_t> Codes(IEncoderInfos* List) {
  std::vector<uint32_t> r;
  ForEachItem<IEncoderInfo>(List, [&](IEncoderInfo* e) {
    r.push_back(Upper(e->GetFourCC()));
    return true;
  });
  return r;
}

// The codes are copied out, so the rows hold no engine objects. If an encoder list cannot be had,
// the row stays with that list empty, and a format naming such a codec then fails in Supported.
std::vector<TEngineRow> EngineRows(IFileFormatInfos* Formats) {
  std::vector<TEngineRow> rows;
  ForEachItem<IFileFormatInfo>(Formats, [&](IFileFormatInfo* f) {
    TEngineRow row;
    row.Container = Upper(f->GetFourCC());
    TIntf<IEncoderInfos> v, a;
    if (Take(v, [&](IEncoderInfos** p) { return f->GetVideoEncoders(p); })) row.Video = Codes(v.Get());
    if (Take(a, [&](IEncoderInfos** p) { return f->GetAudioEncoders(p); })) row.Audio = Codes(a.Get());
    rows.push_back(std::move(row));
    return true;
  });
  return rows;
}

// Only Code is normalised here; the list must already have gone through Upper.
bool Holds(const std::vector<uint32_t>& Codes, uint32_t Code) {
  for (uint32_t c : Codes)
    if (c == Upper(Code)) return true;
  return false;
}

bool Supported(TProfileItem* Item, const std::vector<TEngineRow>& Rows) {
  const TEngineRow* row = nullptr;
  // There is no early exit: if a container occurs twice, the last row decides and the codec lists
  // are not merged.
  for (const TEngineRow& r : Rows)
    if (Item->FourCC != 0 && r.Container == Upper(Item->FourCC)) row = &r;
  if (!row) return false;
  // No video or no audio (0) is always allowed; a named codec must be the container's.
  if (Item->VideoEncoder != 0 && !Holds(row->Video, Item->VideoEncoder)) return false;
  if (Item->AudioEncoder != 0 && !Holds(row->Audio, Item->AudioEncoder)) return false;
  // A single entry the container does not take rejects the whole format. Unlike the default codecs
  // above, an entry of 0 gets no exemption. Both lists must exist, though they may be empty.
  for (int i = 0; i < Item->VideoEncoderList->Count(); ++i)
    if (!Holds(row->Video, EncoderListFourCC(Item->VideoEncoderList, i))) return false;
  for (int i = 0; i < Item->AudioEncoderList->Count(); ++i)
    if (!Holds(row->Audio, EncoderListFourCC(Item->AudioEncoderList, i))) return false;
  return true;
}

}  // namespace

// Enabled is only ever cleared here, so a repeated call with a fuller engine list brings nothing
// back. Items already disabled are not counted.
int DisableUnsupportedFormats(TProfileItemList* List, IFileFormatInfos* Formats) {
  if (!List) return 0;
  const std::vector<TEngineRow> rows = EngineRows(Formats);
  int disabled = 0;
  for (int i = 0; i < List->Count(); ++i) {
    TProfileItem* item = List->Items(i);
    if (item->Enabled && !Supported(item, rows)) {
      item->Enabled = false;
      ++disabled;
    }
  }
  return disabled;
}

// ---------------------------------------------------------------------------------------
// Folders and accounts

UnicodeString ReadOutputPath(const wchar_t* Key, const UnicodeString& DataDir) {
  // Only the default gets its backslash ensured: "C:\Data" gives "C:\Data\Output\".
  return Config.ReadStringW(L"System", Key, WideIncludeTrailingBackslash(DataDir) + L"Output\\");
}

void WriteOutputPath(const wchar_t* Key, const UnicodeString& Folder) { Config.WriteStringW(L"System", Key, Folder); }

namespace {

constexpr int kMaxAccounts = 10;

int IndexOfAccount(TStrings* Accounts, const UnicodeString& Name) {
  for (int i = 0; i < Accounts->Count(); ++i)
    if (AnsiSameText(Accounts->Strings(i), Name)) return i;
  return -1;
}

}  // namespace

// Appends without clearing Accounts. Gaps close up: names under keys 0 and 2 become neighbours in
// the list.
void LoadAccountList(TStrings* Accounts) {
  for (int i = 0; i < kMaxAccounts; ++i) {
    const UnicodeString v = Config.ReadStringW(L"Account", IntToStr(i), L"");
    if (!v.empty()) Accounts->Add(v);
  }
}

void AddAccount(TStrings* Accounts, const UnicodeString& Name) {
  const UnicodeString n = Trim(Name);
  if (n.empty() || IndexOfAccount(Accounts, n) >= 0) return;
  // Insert first, then cut from the end: with ten names present, the new one takes index 0 and the
  // oldest, now at index 10, goes.
  Accounts->Insert(0, n);
  while (Accounts->Count() > kMaxAccounts) Accounts->Delete(Accounts->Count() - 1);
}

void DeleteAccount(TStrings* Accounts, const UnicodeString& Name) {
  const int i = IndexOfAccount(Accounts, Trim(Name));
  if (i >= 0) Accounts->Delete(i);
}

void SaveAccountList(TStrings* Accounts) {
  // Clear all ten keys first; otherwise, after a list shrinks from three names to two, key "2"
  // would remain and the removed name would return at the next load.
  for (int i = 0; i < kMaxAccounts; ++i) Config.DeleteKey(L"Account", IntToStr(i));
  for (int i = 0; i < Accounts->Count() && i < kMaxAccounts; ++i)
    Config.WriteStringW(L"Account", IntToStr(i), Accounts->Strings(i));
}

// The export setup wizard: three pages (device, file format, video site), each with a name,
// a format picker and an output folder, the advanced encoder settings, and on the video-site
// page the account, sign-in and upload fields. Next checks everything, hands the encode
// parameters, output file and timeline streams to the conversion driver, saves the
// settings and tells the main window to start the export. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ConvertClass.h"
#include "ProfileSettings.h"
#include "SkinForm.h"
#include "intf.h"
#include "ve_records.h"

class TQzSkinButton;
class TQzPanel;
class TQzEdit;
class TCustomEdit;
class TQzButtonEdit;
class TQzComboBox;
class TQzMemo;
class TQzCheckBox;
class TQzLabel;
class TQzGroupBox;
class TOvProfileEdit;
class TProfilePane;
class TProfileItem;
class TUpvaneerEx;
class TStringList;
struct IFileFormatInfos;
struct IMediaStream;

constexpr UINT WM_EXPORTSTART = WM_USER + 1;
constexpr UINT WM_EXPORTCLEANUP = 0x1CB7;

// Every notice and question of the export windows goes through here: Key is the language
// key, Text its text (with the argument put in), Caption the box's caption. Answers the
// button pressed. Tests answer in place of the message box.
using TExportNoticeProc = int (*)(const UnicodeString& Key, const UnicodeString& Text,
                                  const UnicodeString& Caption, UINT Flags);
extern TExportNoticeProc ExportNoticeProc;
// The language text of Key, its "%s" replaced by Arg, shown with the caption of "INF_INFO"
// (or of CaptionKey) and the information icon unless Flags name another.
int ExportNotice(const UnicodeString& Key, UINT Flags = MB_OK | MB_ICONINFORMATION,
                 const UnicodeString& Arg = {}, const UnicodeString& CaptionKey = L"INF_INFO");

// One logical drive as the upload-space fallback sees it.
struct TDriveRoom {
  UnicodeString Root;  // "D:\"
  UINT Type = DRIVE_UNKNOWN;
  int64_t Free = -1;      // bytes available to the user; -1 unknown
  bool HostRoot = false;  // the emulator's view of the host's whole file system
};
// The drives of this computer (tests give their own).
extern std::vector<TDriveRoom> (*ListDrivesProc)();
std::vector<TDriveRoom> ListLocalDrives();
// Free bytes of the volume of Path for the user; -1 when unknown (tests give their own).
extern int64_t (*FreeSpaceProc)(const UnicodeString& Path);
// The first drive other than CurrentRoot that is a ready fixed local disk (never the host's
// root under the emulator) with more than Need bytes free; empty when none.
UnicodeString ChooseUploadRoot(const std::vector<TDriveRoom>& Drives, const UnicodeString& CurrentRoot,
                               int64_t Need);

// What an entry mode opens: the page, the indexes to preselect and whether the advanced
// settings show first.
struct TEntryChoice {
  uint8_t Page = 0;
  int32_t DeviceIndex = 3;
  int32_t FormatIndex = 5;
  bool Expand = false;
};
TEntryChoice EntryModeChoice(uint8_t EntryMode, const TCustomProfileSettings& Saved);

// Text helpers of the name, title and description edits.
bool IsBadNameChar(wchar_t C);
UnicodeString StripFileNameChars(const UnicodeString& Text);
// The UTF-8 length of Text plus Typed minus the selection stays within Limit.
bool FitsByteLimit(const UnicodeString& Text, const UnicodeString& Selected, wchar_t Typed, int Limit);
// The longest prefix whose UTF-8 form has at most Limit bytes, never splitting a character.
UnicodeString TruncateUtf8(const UnicodeString& Text, int Limit);
// "640*360", "640x360": width and height (0 for what is not a number).
void ParseResolution(const UnicodeString& Text, int32_t& Width, int32_t& Height);

class TConvertPresetForm : public TSkinForm {
  RW_CLASS(TConvertPresetForm, TSkinForm)
public:
  TQzSkinButton *BtnDeviceUp = nullptr, *BtnDeviceDown = nullptr, *BtnVideoUp = nullptr,
                *BtnVideoDown = nullptr, *BtnYoutubeUp = nullptr, *BtnYoutubeDown = nullptr;
  TQzPanel *pnlDevice = nullptr, *pnlVideo = nullptr, *pnlYoutube = nullptr, *pnlFormart = nullptr;
  TQzEdit *EdtDeviceName = nullptr, *EdtName = nullptr, *edtPassword = nullptr, *EdtTitle = nullptr,
          *edtTags = nullptr;
  TOvProfileEdit *peDeviceProfile = nullptr, *peProfile = nullptr;
  TProfilePane *ProfilePane1 = nullptr, *ProfilePane2 = nullptr;
  TQzButtonEdit *beDeviceOutput = nullptr, *beOutput = nullptr;
  TQzComboBox *cmbAccount = nullptr, *cmbCategory = nullptr;
  TQzMemo* mmDescription = nullptr;
  TQzCheckBox* cbPrivate = nullptr;
  TQzSkinButton *btnAddAccount = nullptr, *btnDeleteAccount = nullptr, *btnNext = nullptr;
  TQzSkinButton *btnExpandFormat = nullptr, *BtnShrinkFormat = nullptr;
  TQzLabel *lblLogIn = nullptr, *lblSetting = nullptr;
  TQzGroupBox *gbVideo = nullptr, *gbAudio = nullptr;
  TQzComboBox *cboReso = nullptr, *cboVEnc = nullptr, *cboVFRate = nullptr, *cboVBRate = nullptr;
  TQzComboBox *cboSRate = nullptr, *cboAEnc = nullptr, *cboChannel = nullptr, *cboABRate = nullptr;

  // Set before Show.
  void SetUploader(TUpvaneerEx* Value);
  // Each keeps a reference to Value (nil lets go).
  void SetVideoStream(IMediaStream* Value) { FVideoStream = Value; }
  void SetAudioStream(IMediaStream* Value) { FAudioStream = Value; }
  TMediaConverter* Converter = nullptr;  // not owned
  uint8_t EntryMode = 7;
  HWND MainWindow = nullptr;  // gets WM_EXPORTSTART and WM_EXPORTCLEANUP

  // Read after WM_EXPORTSTART.
  uint8_t Page = 0;
  UnicodeString OutputFolder, OutputName;
  TUpvaneerEx* Uploader = nullptr;  // not owned
  UnicodeString OutputFile() const { return IncludeTrailingPathDelimiter(OutputFolder) + OutputName; }

  int32_t DeviceIndex = 3, FormatIndex = 5;
  bool VideoEnabled = false, AudioEnabled = false;
  TCustomProfileSettings* Settings = nullptr;
  TEncodeParams EncodeParams{};
  bool LoginDone = false, LoginOk = false;
  // How long the sign-in may take before the wizard gives up on it.
  DWORD LoginTimeoutMs = 60000;
  // The category document's address ([Http] "CategoryUrl").
  static constexpr const wchar_t* CategoryUrlKey = L"CategoryUrl";
  static constexpr const wchar_t* DefaultCategoryUrl =
      L"https://gdata.videosite.example/schemas/2007/categories.cat";

  // Handlers.
  void SkinFormCreate(TObject* Sender);
  void SkinFormShow(TObject* Sender);
  void SkinFormCloseQuery(TObject* Sender, bool& CanClose);
  void SkinFormClose(TObject* Sender, TCloseAction& Action);
  void SkinFormDestroy(TObject* Sender);
  void btnNextClick(TObject* Sender);
  void actSettingDeviceExecute(TObject* Sender);
  void actSettingVideoExecute(TObject* Sender);
  void actSettingYoutubeExecute(TObject* Sender);
  void actExpandExecute(TObject* Sender);
  void actShrinkExecute(TObject* Sender);
  void actProfileChangedExecute(TObject* Sender);
  void actNameChangedExecute(TObject* Sender);
  void beOutputButtonClick(TObject* Sender);
  void actAccountAndPassWordChangeExecute(TObject* Sender);
  void btnAddAccountClick(TObject* Sender);
  void btnDeleteAccountClick(TObject* Sender);
  void EdtNameKeyPress(TObject* Sender, wchar_t& Key);
  void EdtTitleChange(TObject* Sender);
  void EdtTitleKeyPress(TObject* Sender, wchar_t& Key);
  void mmDescriptionChange(TObject* Sender);
  void mmDescriptionKeyPress(TObject* Sender, wchar_t& Key);
  void edtTagsChange(TObject* Sender);
  void edtTagsKeyPress(TObject* Sender, wchar_t& Key);
  void CategoriesLoaded(TObject* Sender);
  void LoginFailed(TObject* Sender);
  void LoggedIn(TObject* Sender);

  // Steps of Next, public for the tests.
  bool LoginToSite();
  bool EnsureUploadSpace();
  // The resolution check's verdict.
  bool ReadAdvancedSettings();
  void StoreComboIndexes();
  void UpdateAdvancedSettings();
  TProfileItem* SelectedFormat();
  UnicodeString SelectedExtension();
  double GetLongestDuration();
  void StartCategoryDownload();
  bool SigningIn() const { return FSigningIn; }
  TStringList* Accounts() const { return FAccounts; }

  static constexpr int kTitleLimit = 100;
  static constexpr int kDescriptionLimit = 5000;

protected:
  void WndProc(TMessage& Message) override;

private:
  static constexpr UINT WM_CLOSEWIZARD = WM_USER + 20;
  void ShowPage(uint8_t APage);
  void ReloadPicker();
  void LoadPicker(TOvProfileEdit* Edit, bool Device, int32_t Index);
  void ProfileChanged();
  void UpdateOutputName();
  void UpdateFormatPicture();
  void FillAdvancedCombos(TProfileItem* Item);
  void FillEncoderCombos(uint32_t Container, uint32_t VideoCodec, uint32_t AudioCodec);
  void SelectProfileValues(TProfileItem* Item);
  void RestoreAdvancedSettings();
  void LayoutWindow();
  void SetUploadFieldsEnabled(bool Value);
  void PassUploadFields();
  void FillAccounts();
  void LimitText(TCustomEdit* Edit, int Limit);
  bool CheckOutputFile(bool AskReplace);
  bool TryNext();

  IFileFormatInfos* FFormatInfos = nullptr;
  TIntf<IMediaStream> FVideoStream, FAudioStream;
  TStringList* FAccounts = nullptr;
  bool FReloading = false;
  bool FExpanded = false;
  bool FSigningIn = false;
  bool FLoginAbort = false;
  bool FCategoriesStarted = false;
  bool FEditingText = false;
  bool FHandedOver = false;  // the export has gone to the main window: closing follows
};

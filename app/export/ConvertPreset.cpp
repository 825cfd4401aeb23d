// The category list runs on the network client, whose headers want winsock2 first.
#include <winsock2.h>

#include "ConvertPreset.h"

#include <algorithm>
#include <cmath>

#include "Categories.h"
#include "CommonFun.h"
#include "EngineQuery.h"
#include "Langs.h"
#include "ProfilePicker.h"
#include "QzCheckBox.h"
#include "QzComboBox.h"
#include "QzEdit.h"
#include "QzExtCtrls.h"
#include "QzGroupBox.h"
#include "QzMemo.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "SysConfigs.h"
#include "UpvaneEx.h"
#include "WideFileUtils.h"
#include "sysutils.h"
#include "ve_entry.h"

RW_REGISTER(TConvertPresetForm) {
// The member's name becomes the registered string, so F(EdtName) registers L"EdtName"; renaming a
// member renames its registration too.
#define F(n) b.field(L## #n, &TConvertPresetForm::n)
  F(BtnDeviceUp);
  F(BtnDeviceDown);
  F(BtnVideoUp);
  F(BtnVideoDown);
  F(BtnYoutubeUp);
  F(BtnYoutubeDown);
  F(pnlDevice);
  F(pnlVideo);
  F(pnlYoutube);
  F(pnlFormart);
  F(EdtDeviceName);
  F(EdtName);
  F(edtPassword);
  F(EdtTitle);
  F(edtTags);
  F(peDeviceProfile);
  F(peProfile);
  F(ProfilePane1);
  F(ProfilePane2);
  F(beDeviceOutput);
  F(beOutput);
  F(cmbAccount);
  F(cmbCategory);
  F(mmDescription);
  F(cbPrivate);
  F(btnAddAccount);
  F(btnDeleteAccount);
  F(btnNext);
  F(btnExpandFormat);
  F(BtnShrinkFormat);
  F(lblLogIn);
  F(lblSetting);
  F(gbVideo);
  F(gbAudio);
  F(cboReso);
  F(cboVEnc);
  F(cboVFRate);
  F(cboVBRate);
  F(cboSRate);
  F(cboAEnc);
  F(cboChannel);
  F(cboABRate);
#undef F
#define M(n) b.method(L## #n, &TConvertPresetForm::n)
  M(SkinFormCreate);
  M(SkinFormShow);
  M(SkinFormCloseQuery);
  M(SkinFormClose);
  M(SkinFormDestroy);
  M(btnNextClick);
  M(actSettingDeviceExecute);
  M(actSettingVideoExecute);
  M(actSettingYoutubeExecute);
  M(actExpandExecute);
  M(actShrinkExecute);
  M(actProfileChangedExecute);
  M(actNameChangedExecute);
  M(beOutputButtonClick);
  M(actAccountAndPassWordChangeExecute);
  M(btnAddAccountClick);
  M(btnDeleteAccountClick);
  M(EdtNameKeyPress);
  M(EdtTitleChange);
  M(EdtTitleKeyPress);
  M(mmDescriptionChange);
  M(mmDescriptionKeyPress);
  M(edtTagsChange);
  M(edtTagsKeyPress);
#undef M
}

// ---------------------------------------------------------------------------------------
namespace {

// The first parameter, the message key, is not used here. With no active window the box has no
// owner, and MB_TASKMODAL then still blocks this thread's other top-level windows.
int DefaultNotice(const UnicodeString&, const UnicodeString& Text, const UnicodeString& Caption, UINT Flags) {
  HWND owner = GetActiveWindow();
  return MessageBoxW(owner, Text.c_str(), Caption.c_str(), Flags | MB_TASKMODAL);
}

// Gives the bytes available to the current user, which a quota can make less than the disk's free
// total, or -1 when the path cannot be queried. The callers differ on -1: TryNext goes on with
// unknown space, while EnsureUploadSpace looks for another drive.
int64_t DefaultFreeSpace(const UnicodeString& Path) {
  ULARGE_INTEGER avail{}, total{}, free{};
  UnicodeString p = IncludeTrailingPathDelimiter(Path);
  if (!GetDiskFreeSpaceExW(p.c_str(), &avail, &total, &free)) return -1;
  return static_cast<int64_t>(avail.QuadPart);
}

// "D:\Video" gives "D:\", the form in which Windows lists its drives; a path without a drive
// letter, such as a network share, gives an empty string.
UnicodeString DriveRoot(const UnicodeString& Path) {
  if (Path.size() >= 2 && Path[1] == L':') return Path.substr(0, 2) + L"\\";
  return UnicodeString();
}

int Utf8Len(const UnicodeString& S) { return static_cast<int>(StringToUtf8(S).size()); }

UnicodeString WithoutAngles(const UnicodeString& S) {
  UnicodeString r;
  for (wchar_t c : S)
    if (c != L'<' && c != L'>') r += c;
  return r;
}

// Reads only the first word: "29.97 fps" gives 29.97. Empty text, or a word that does not begin
// with a number, gives Default.
double FirstNumber(const UnicodeString& Text, double Default) {
  const UnicodeString t = Trim(Text);
  const size_t sp = t.find(L' ');
  const UnicodeString word = sp == UnicodeString::npos ? t : t.substr(0, sp);
  if (word.empty()) return Default;
  wchar_t* end = nullptr;
  const double v = wcstod(word.c_str(), &end);
  return end == word.c_str() ? Default : v;
}

// Goes down through nested containers, so a control inside a panel inside Parent is switched too;
// Parent itself is left as it is.
void EnableTree(TWinControl* Parent, bool Value) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    c->SetEnabled(Value);
    if (auto* w = dynamic_cast<TWinControl*>(c)) EnableTree(w, Value);
  }
}

// The lists keep a codec's FourCC in the object slot as a plain integer cast to a pointer. No
// object stands behind it, so it must never be freed or dereferenced.
uint32_t ObjectFourCC(TStrings* Items, int Index) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Items->Objects(Index)));
}
TObject* FourCCObject(uint32_t F) { return reinterpret_cast<TObject*>(static_cast<uintptr_t>(F)); }

// The text of a drop-down list with entry Index chosen: the entry itself, one request to the
// list, where the window text takes several.
UnicodeString ChosenText(TQzComboBox* Combo, int Index) {
  return Index >= 0 ? Combo->Items()->Strings(Index) : Combo->Text();
}

// Waits for a window message or Ms, then handles what came.
void PumpFor(DWORD Ms) {
  // With no handles to wait for, this returns on the first input or after Ms, so Ms is an upper
  // bound. The dispatched messages run their handlers inside this call, and the form's state may
  // have changed when it returns.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, Ms, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

TExportNoticeProc ExportNoticeProc = &DefaultNotice;
// ListLocalDrives calls DefaultFreeSpace directly, so replacing this pointer changes the checks in
// TryNext and EnsureUploadSpace but not the sizes in the drive list.
int64_t (*FreeSpaceProc)(const UnicodeString& Path) = &DefaultFreeSpace;
std::vector<TDriveRoom> (*ListDrivesProc)() = &ListLocalDrives;

int ExportNotice(const UnicodeString& Key, UINT Flags, const UnicodeString& Arg,
                 const UnicodeString& CaptionKey) {
  UnicodeString text = GetLangString(Key);
  // Only the first "%s" is filled in; a text without one drops Arg.
  const size_t at = text.find(L"%s");
  if (at != UnicodeString::npos) text.replace(at, 2, Arg);
  return ExportNoticeProc(Key, text, GetLangString(CaptionKey), Flags);
}

std::vector<TDriveRoom> ListLocalDrives() {
  std::vector<TDriveRoom> out;
  wchar_t buf[257]{};
  const DWORD n = GetLogicalDriveStringsW(256, buf);
  // The call gives 0 on failure and the needed size when the buffer is too short; both end in an
  // empty list. The zeroed buffer is one longer than the size passed, so it stays terminated.
  if (n == 0 || n > 256) return out;
  // Under Wine one drive maps the host's root; it is never a place for our files.
  using TUnixName = char*(__cdecl*)(const wchar_t*);
  // Only Wine exports this function; on Windows the pointer is null and HostRoot keeps its initial
  // value.
  auto unixName = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  // The roots lie one after another, each with its own null, and an empty string ends them; the
  // step skips a root and its null.
  for (const wchar_t* p = buf; *p; p += wcslen(p) + 1) {
    TDriveRoom d;
    d.Root = p;
    d.Type = GetDriveTypeW(p);
    // Other kinds of drive are not asked for their space, and ChooseUploadRoot passes them over by
    // type.
    if (d.Type == DRIVE_FIXED) d.Free = DefaultFreeSpace(d.Root);
    if (unixName) {
      if (char* u = unixName(p)) {
        d.HostRoot = std::string(u) == "/";
        // Wine allocates the name on the process heap, so it is returned there.
        HeapFree(GetProcessHeap(), 0, u);
      }
    }
    out.push_back(d);
  }
  return out;
}

// Takes the first drive in list order that fits, not the one with the most room. The room must be
// above Need: for 500, a drive with 500 is passed over and one with 501 is taken. The current
// drive is skipped, as the caller has already found it too small. An empty result means no drive
// fits.
UnicodeString ChooseUploadRoot(const std::vector<TDriveRoom>& Drives, const UnicodeString& CurrentRoot,
                               int64_t Need) {
  for (const TDriveRoom& d : Drives) {
    if (SameText(d.Root, CurrentRoot) || d.Type != DRIVE_FIXED || d.HostRoot) continue;
    if (d.Free > Need) return d.Root;
  }
  return UnicodeString();
}

// Turns the way the wizard was opened into a start page and list entry. Mode 0 returns to the
// saved choice; the other listed modes name a fixed place.
TEntryChoice EntryModeChoice(uint8_t EntryMode, const TCustomProfileSettings& Saved) {
  TEntryChoice c;
  switch (EntryMode) {
    case 0:
      // With no saved entry the choice keeps the defaults of TEntryChoice.
      if (Saved.FormatIdIndex == -1) break;
      if (Saved.SettingType == 0) {
        c.DeviceIndex = Saved.FormatIdIndex;
      } else if (Saved.SettingType == 1) {
        c.Page = 1;
        c.FormatIndex = Saved.FormatIdIndex;
      } else {
        // The upload page takes no saved index, because ReloadPicker gives it a fixed format.
        c.Page = 2;
        c.Expand = true;
      }
      break;
    case 1: c.DeviceIndex = 7; break;
    case 2: c.DeviceIndex = 0; break;
    case 3:
    case 4:
    case 5:
    case 6: {
      // AVI, WMV, HTML5, other video formats: their places in the format list.
      static constexpr int32_t kFormatOf[] = {1, 0, 8, 5};
      c.Page = 1;
      // Mode 3 is the first of this group, so mode 5 reads element 2 and starts at format 8.
      c.FormatIndex = kFormatOf[EntryMode - 3];
      break;
    }
    case 8:
      c.Page = 2;
      c.Expand = true;
      break;
    // Modes not listed, 7 among them, keep the defaults.
    default: break;
  }
  return c;
}

// wcschr also finds the terminating null of the list, so without the second test a null character
// would count as bad.
bool IsBadNameChar(wchar_t C) { return wcschr(L"\\/:*?\"<>|", C) != nullptr && C != 0; }

UnicodeString StripFileNameChars(const UnicodeString& Text) {
  UnicodeString r;
  for (wchar_t c : Text)
    if (!IsBadNameChar(c)) r += c;
  return r;
}

// Measures the text as it would be after the key: the typed character is added and the selection
// it replaces is taken off, all in UTF-8 bytes. At a limit of 100, 98 bytes with nothing selected
// refuse a three-byte character (101) but accept a two-byte one.
bool FitsByteLimit(const UnicodeString& Text, const UnicodeString& Selected, wchar_t Typed, int Limit) {
  return Utf8Len(Text) + Utf8Len(UnicodeString(1, Typed)) - Utf8Len(Selected) <= Limit;
}

UnicodeString TruncateUtf8(const UnicodeString& Text, int Limit) {
  const std::string u = StringToUtf8(Text);
  if (static_cast<int>(u.size()) <= Limit) return Text;
  // u[end] is the first byte to be cut off. While it is a continuation byte, the cut would split a
  // character, so it moves back. "aé" is three bytes; with Limit 2 the cut moves from 2 to 1 and
  // leaves "a".
  size_t end = static_cast<size_t>(Limit);
  while (end > 0 && (static_cast<unsigned char>(u[end]) & 0xC0) == 0x80) --end;
  return Utf8ToString(u.substr(0, end));
}

// Expects digits, one separator of any kind, then digits to the end. "1280x720" gives 1280 and
// 720; "1280 x 720" gives 1280 and 0, because an "x" follows the separator; "720" gives 720 and 0.
// ReadAdvancedSettings then rejects the zero height while video is enabled.
void ParseResolution(const UnicodeString& Text, int32_t& Width, int32_t& Height) {
  Width = Height = 0;
  size_t i = 0;
  while (i < Text.size() && iswdigit(Text[i])) Width = Width * 10 + (Text[i++] - L'0');
  if (i == 0) Width = 0;
  if (i >= Text.size()) return;
  ++i;  // the separator
  size_t j = i;
  int32_t h = 0;
  while (j < Text.size() && iswdigit(Text[j])) h = h * 10 + (Text[j++] - L'0');
  // The rest must be a number as a whole.
  Height = (j > i && j == Text.size()) ? h : 0;
}

// ---------------------------------------------------------------------------------------
void TConvertPresetForm::SetUploader(TUpvaneerEx* Value) {
  Uploader = Value;
  if (!Value) return;
  // Both handlers only set flags, which the wait in LoginToSite watches. TConvertForm::SetUploader
  // puts its own handler on OnFailed when it is given the same uploader.
  Value->OnFailed = Bind(this, &TConvertPresetForm::LoginFailed);
  Value->OnLoggedIn = Bind(this, &TConvertPresetForm::LoggedIn);
}

void TConvertPresetForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  Settings = Create<TCustomProfileSettings>();
  Settings->Load();
#ifndef RW_NO_MEDIA_ENGINE
  // The form holds this reference until SkinFormDestroy releases it.
  OvCreateInstance(&ve::CLSID_FileFormatInfos, nullptr, 0, &ve::iid_of<IFileFormatInfos>(),
                   reinterpret_cast<void**>(&FFormatInfos));
#endif
  ClearEncodeParams(EncodeParams);
  for (TProfilePane* pane : {ProfilePane1, ProfilePane2})
    if (pane) pane->SetFileFormats(FFormatInfos);
  beOutput->SetText(ReadOutputPath(OutputPathKey, DataDir));
  beDeviceOutput->SetText(ReadOutputPath(DeviceOutputPathKey, DataDir));
  FAccounts = Create<TStringList>();
  LoadAccountList(FAccounts);
  FillAccounts();
  // These three limits are the edit's own maximum; the title and description are instead held to
  // UTF-8 bytes by LimitText.
  edtTags->SetMaxLength(30);
  EdtName->SetMaxLength(100);
  EdtDeviceName->SetMaxLength(100);
  // The folders change only through the button, whose handler makes sure that the folder exists
  // and stores it.
  beOutput->SetReadOnly(true);
  beDeviceOutput->SetReadOnly(true);
  EdtName->OnKeyPress = Bind(this, &TConvertPresetForm::EdtNameKeyPress);
  EdtDeviceName->OnKeyPress = Bind(this, &TConvertPresetForm::EdtNameKeyPress);
  EdtTitle->OnKeyPress = Bind(this, &TConvertPresetForm::EdtTitleKeyPress);
  mmDescription->OnKeyPress = Bind(this, &TConvertPresetForm::mmDescriptionKeyPress);
  edtTags->OnKeyPress = Bind(this, &TConvertPresetForm::edtTagsKeyPress);
  edtPassword->SetPasswordChar(L'*');
  lblLogIn->SetVisible(false);
  cbPrivate->SetChecked(true);
  pnlYoutube->SetVisible(false);
  TranslateForm(this);
  // Starts collapsed; SkinFormShow sets the state again from the entry choice.
  actShrinkExecute(nullptr);
}

void TConvertPresetForm::SkinFormShow(TObject*) {
  const TEntryChoice c = EntryModeChoice(EntryMode, *Settings);
  // Both indexes have to be set before ShowPage, since ReloadPicker selects its entry from them.
  DeviceIndex = c.DeviceIndex;
  FormatIndex = c.FormatIndex;
  FExpanded = c.Expand;
  ShowPage(c.Page);
  // Has to follow ShowPage: loading the picker refills the combos and selects the profile's own
  // values, which would overwrite the restored ones.
  RestoreAdvancedSettings();
}

void TConvertPresetForm::ShowPage(uint8_t APage) {
  // Page comes first because the calls below, ReloadPicker, ProfileChanged and LayoutWindow, all
  // work from it.
  Page = APage;
  BtnDeviceUp->SetVisible(Page != 0);
  BtnDeviceDown->SetVisible(Page == 0);
  BtnVideoUp->SetVisible(Page != 1);
  BtnVideoDown->SetVisible(Page == 1);
  BtnYoutubeUp->SetVisible(Page != 2);
  BtnYoutubeDown->SetVisible(Page == 2);
  pnlDevice->SetVisible(Page == 0);
  pnlVideo->SetVisible(Page == 1);
  pnlYoutube->SetVisible(Page == 2);
  // The category list is only needed for an upload: fetched when the page is first shown.
  if (Page == 2) StartCategoryDownload();
  ReloadPicker();
  if (Page == 2) {
    // The handler for a changed profile skips this step during a reload, so the upload page's
    // fixed indexes are set here.
    ProfileChanged();
    actAccountAndPassWordChangeExecute(nullptr);
  }
  LayoutWindow();
  TWinControl* focus = Page == 0   ? static_cast<TWinControl*>(EdtDeviceName)
                       : Page == 1 ? static_cast<TWinControl*>(EdtName)
                                   : static_cast<TWinControl*>(cmbAccount);
  if (Visible() && focus->CanFocus()) focus->SetFocus();
}

void TConvertPresetForm::LayoutWindow() {
  // The visible page, then (on the file pages) the format header, then the advanced boxes.
  TQzPanel* panel = Page == 0 ? pnlDevice : Page == 1 ? pnlVideo : pnlYoutube;
  // y runs down the window, each block adding its height and gap. With the panel ending at 200,
  // the header buttons stand at 206 and the advanced boxes at 234; on the upload page, which has
  // no header, the boxes stand at 206.
  int y = panel->Top() + panel->Height() + 6;
  const bool header = Page != 2;
  lblSetting->SetVisible(header);
  pnlFormart->SetVisible(header);
  btnExpandFormat->SetVisible(header && !FExpanded);
  BtnShrinkFormat->SetVisible(header && FExpanded);
  if (header) {
    lblSetting->SetTop(y + 4);
    btnExpandFormat->SetTop(y);
    BtnShrinkFormat->SetTop(y);
    y += 28;
  }
  // The upload page shows the boxes whatever FExpanded says, as it has no expand button.
  const bool advanced = FExpanded || Page == 2;
  gbVideo->SetVisible(advanced);
  gbAudio->SetVisible(advanced);
  if (advanced) {
    gbVideo->SetTop(y);
    gbAudio->SetTop(y);
    y += gbVideo->Height() + 8;
  }
  btnNext->SetTop(y);
  const int h = y + btnNext->Height() + 12;
  TSizeConstraints k = Constraints();
  // The lock on the old height has to be lifted first, or it would hold back the new client
  // height; the window is then locked again at its new size.
  k.MinHeight = k.MaxHeight = 0;
  SetConstraints(k);
  SetClientHeight(h);
  k.MinHeight = k.MaxHeight = Height();
  SetConstraints(k);
}

void TConvertPresetForm::actSettingDeviceExecute(TObject*) { ShowPage(0); }
void TConvertPresetForm::actSettingVideoExecute(TObject*) { ShowPage(1); }
void TConvertPresetForm::actSettingYoutubeExecute(TObject*) { ShowPage(2); }

void TConvertPresetForm::actExpandExecute(TObject*) {
  FExpanded = true;
  LayoutWindow();
}

void TConvertPresetForm::actShrinkExecute(TObject*) {
  FExpanded = false;
  LayoutWindow();
}

void TConvertPresetForm::LoadPicker(TOvProfileEdit* Edit, bool Device, int32_t Index) {
  TProfilePane* pane = Edit->Pane();
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  TSizeConstraints k = pane->Constraints();
  k.MinWidth = 470;
  // A screen lower than 960 pixels, such as one of 768, gets the small minimum so that the list
  // has a chance to fit.
  k.MinHeight = screenH >= 960 ? 430 : 220;
  pane->SetConstraints(k);
  Edit->SetText(UnicodeString());
  if (Device)
    pane->LoadProfileFiles(WideAppFilePath(DeviceProfileFileName), WideAppFilePath(DeviceFormatFileName),
                           WideAppFilePath(UserFormatFileName));
  else
    pane->LoadDefaultProfileFiles();
  // Dropping the selection first makes the next call a change even when Index is the entry
  // selected before.
  pane->SetSelectedIndex(-1);
  pane->SetSelectedIndex(Index);
  Edit->UpdateProfileText(nullptr);
  // Comes last because the combos are filled from the profile just selected.
  UpdateAdvancedSettings();
}

void TConvertPresetForm::ReloadPicker() {
  // Selection changes made while loading are not the user's: the pane passes through -1, and
  // without this flag ProfileChanged could store that as DeviceIndex or FormatIndex. The scope
  // guard clears the flag on every way out.
  FReloading = true;
  auto done = ScopeExit([&] { FReloading = false; });
  if (Page == 0)
    LoadPicker(peDeviceProfile, true, DeviceIndex);
  else
    LoadPicker(peProfile, false, Page == 1 ? FormatIndex : 5);
  UpdateFormatPicture();
  UpdateOutputName();
}

// The file page and the upload page share peProfile. The result can be null, which the helpers
// that fill combos, names and pictures test for.
TProfileItem* TConvertPresetForm::SelectedFormat() {
  TOvProfileEdit* e = Page == 0 ? peDeviceProfile : peProfile;
  return e->Pane()->GetSelectedProfile();
}

UnicodeString TConvertPresetForm::SelectedExtension() {
  TProfileItem* item = SelectedFormat();
  return item ? item->Extension : UnicodeString();
}

// Bad characters are removed from the typed name and the extension is appended as it is, with no
// dot added here. An upload is always written as "Temp", so uploads of one format reuse one name.
void TConvertPresetForm::UpdateOutputName() {
  const UnicodeString ext = SelectedExtension();
  if (Page == 0)
    OutputName = StripFileNameChars(EdtDeviceName->Text()) + ext;
  else if (Page == 1)
    OutputName = StripFileNameChars(EdtName->Text()) + ext;
  else
    OutputName = L"Temp" + ext;
}

void TConvertPresetForm::UpdateFormatPicture() {
  TProfileItem* item = SelectedFormat();
  if (!item || Page == 2) return;
  UnicodeString skin = item->Name;
  // On the video page three formats have a skin name that differs from their own; any other item's
  // Name is used directly.
  if (Page == 1) {
    if (skin == L"MP4 Video(MC)")
      skin = L"MP4VideoMC";
    else if (skin == L"MP4 Video(AVC)")
      skin = L"MP4VideoAVC";
    else if (skin == L"MP4 Video(Xvid)")
      skin = L"MP4VideoXvid";
  }
  pnlFormart->SetSkinName(skin);
}

void TConvertPresetForm::ProfileChanged() {
  if (Page == 0)
    DeviceIndex = peDeviceProfile->Pane()->SelectedIndex();
  else if (Page == 1)
    FormatIndex = peProfile->Pane()->SelectedIndex();
  else {
    // The upload page offers no choice and sets both indexes to fixed entries; these are also what
    // the other two pages select when the user goes back to them.
    DeviceIndex = 3;
    FormatIndex = 5;
  }
  UpdateAdvancedSettings();
  UpdateOutputName();
}

// During a reload the indexes and combos are left to LoadPicker; only the picture and, on the
// video page, the output name follow.
void TConvertPresetForm::actProfileChangedExecute(TObject*) {
  if (!FReloading) ProfileChanged();
  UpdateFormatPicture();
  if (Page == 1) UpdateOutputName();
}

void TConvertPresetForm::UpdateAdvancedSettings() {
  TProfileItem* item = SelectedFormat();
  if (!item) return;
  // Filling comes first: it sets VideoEnabled and AudioEnabled and supplies the lists in which
  // SelectProfileValues looks up its entries.
  FillAdvancedCombos(item);
  SelectProfileValues(item);
}

void TConvertPresetForm::FillAdvancedCombos(TProfileItem* Item) {
  auto fill = [](TQzComboBox* Combo, TStrings* From) {
    TStrings* items = Combo->Items();
    items->Clear();
    // A profile without this list leaves the combo empty.
    if (From)
      for (int i = 0; i < From->Count(); ++i) items->AddObject(From->Strings(i), From->Objects(i));
  };
  fill(cboVEnc, Item->VideoEncoderList);
  fill(cboAEnc, Item->AudioEncoderList);
  // Needs both encoder combos filled from the profile, because it acts differently on an empty
  // one.
  FillEncoderCombos(Item->FourCC, Item->VideoEncoder, Item->AudioEncoder);
  fill(cboReso, Item->ResolutionList);
  fill(cboVFRate, Item->FrameRateList);
  fill(cboVBRate, Item->VideoBitrateList);
  fill(cboSRate, Item->SampleRateList);
  fill(cboChannel, Item->ChannelList);
  // Only the combo's copy is renamed. ReadAdvancedSettings looks for this new text and turns it
  // back into 6 channels.
  for (int i = 0; i < cboChannel->Items()->Count(); ++i)
    if (cboChannel->Items()->Strings(i) == L"6 Channels") cboChannel->Items()->SetStrings(i, L"5.1 Channels");
  fill(cboABRate, Item->AudioBitrateList);
}

// Completes the encoder combos from the engine's description of the container, selects the
// profile's codecs and decides whether the video and audio boxes can be used.
void TConvertPresetForm::FillEncoderCombos(uint32_t Container, uint32_t VideoCodec, uint32_t AudioCodec) {
  const bool videoEmpty = cboVEnc->Items()->Count() == 0;
  const bool audioEmpty = cboAEnc->Items()->Count() == 0;
  TIntf<IFileFormatInfo> format;
  ForEachItem<IFileFormatInfo>(FFormatInfos, [&](IFileFormatInfo* f) {
    // A FourCC of 0 never matches; the false result ends the walk at the first match. With no
    // match, the combos keep just the profile's own entries.
    if (f->GetFourCC() != 0 && f->GetFourCC() == Container) format = f;
    return !format;
  });
  auto merge = [&](TQzComboBox* Combo, bool WasEmpty, bool Video, uint32_t Codec) {
    TStrings* items = Combo->Items();
    TIntf<IEncoderInfos> list;
    if (format && Take(list, [&](IEncoderInfos** p) {
          return Video ? format->GetVideoEncoders(p) : format->GetAudioEncoders(p);
        }))
      ForEachItem<IEncoderInfo>(list.Get(), [&](IEncoderInfo* e) {
        BSTR name = nullptr;
        e->GetName(&name);
        const UnicodeString text = name ? UnicodeString(name) : UnicodeString();
        if (name) SysFreeString(name);
        const uint32_t code = e->GetFourCC();
        // An empty combo takes each encoder of the container. Otherwise no entry is added: an
        // entry whose text is an encoder's FourCC, say "XVID", gets that encoder's name and code,
        // and the rest stay as they are. The trim drops the spaces that pad a short code.
        if (WasEmpty) {
          items->AddObject(text, FourCCObject(code));
          return true;
        }
        const UnicodeString code4 = Trim(FourCCToText(code));
        for (int k = 0; k < items->Count(); ++k)
          if (SameText(Trim(items->Strings(k)), code4)) {
            items->SetStrings(k, text);
            items->SetObjects(k, FourCCObject(code));
          }
        return true;
      });
    // The codec is looked up by its code, so this has to wait until the merge has set the codes.
    // An unknown codec falls back to the first entry.
    Combo->SetItemIndex(-1);
    for (int k = 0; k < items->Count(); ++k)
      if (ObjectFourCC(items, k) == Codec) {
        Combo->SetItemIndex(k);
        break;
      }
    if (Combo->ItemIndex() < 0 && items->Count() > 0) Combo->SetItemIndex(0);
  };
  merge(cboVEnc, videoEmpty, true, VideoCodec);
  merge(cboAEnc, audioEmpty, false, AudioCodec);
  // The COPY container turns the video settings off even when encoders are listed.
  VideoEnabled = cboVEnc->Items()->Count() > 0 && Container != StrToFourCC(L"COPY");
  AudioEnabled = cboAEnc->Items()->Count() > 0;
  EnableTree(gbVideo, VideoEnabled);
  EnableTree(gbAudio, AudioEnabled);
}

void TConvertPresetForm::SelectProfileValues(TProfileItem* Item) {
  if (VideoEnabled) {
    cboReso->SetItemIndex(cboReso->Items()->IndexOf(Item->ResolutionText()));
    cboVFRate->SetItemIndex(Item->IndexOfFrameRate());
    // A rate missing from the list is shown as text. The index stays negative, which makes
    // ReadAdvancedSettings read the text instead.
    if (cboVFRate->ItemIndex() < 0) cboVFRate->SetText(Item->FrameRateText());
    cboVBRate->SetItemIndex(Item->IndexOfVideoBitrate());
  } else {
    cboReso->SetItemIndex(-1);
    cboReso->SetText(UnicodeString());
    cboVFRate->SetItemIndex(-1);
    cboVFRate->SetText(UnicodeString());
    cboVBRate->SetItemIndex(-1);
  }
  cboSRate->SetItemIndex(AudioEnabled ? Item->IndexOfSampleRate() : -1);
  cboABRate->SetItemIndex(AudioEnabled ? Item->IndexOfAudioBitrate() : -1);
  cboChannel->SetItemIndex(AudioEnabled ? Item->IndexOfChannels() : -1);
}

// Saved indexes are positions in the lists of one format and mean nothing in another, so they are
// applied only when the picker shows the format with the saved id.
void TConvertPresetForm::RestoreAdvancedSettings() {
  const int32_t id = Settings->FormatId;
  const bool same = (Page == 0 && peDeviceProfile->Pane()->SelectedID() == id) ||
                    (peProfile->Pane()->SelectedID() != 0 && peProfile->Pane()->SelectedID() == id);
  if (!same) return;
  auto pick = [](TQzComboBox* c, int32_t i) {
    // An index beyond the end is ignored and the profile's value stays; -1 gets through and clears
    // the selection.
    if (i < c->Items()->Count()) c->SetItemIndex(i);
  };
  pick(cboSRate, Settings->AudioSampleRateIndex);
  pick(cboAEnc, Settings->AudioEncoderIndex);
  pick(cboChannel, Settings->AudioChannelsIndex);
  pick(cboABRate, Settings->AudioBitrateIndex);
  pick(cboReso, Settings->VideoResoIndex);
  pick(cboVEnc, Settings->VideoEncoderIndex);
  pick(cboVFRate, Settings->VideoFrameRateIndex);
  pick(cboVBRate, Settings->VideoBitrateIndex);
}

// Keeps positions, not values: ReadAdvancedSettings turns them into values right after, and
// RestoreAdvancedSettings uses them the next time. Nothing is saved until TryNext has passed its
// checks.
void TConvertPresetForm::StoreComboIndexes() {
  Settings->SettingType = Page;
  Settings->FormatIdIndex = (Page == 0 ? peDeviceProfile : peProfile)->Pane()->SelectedIndex();
  Settings->AudioSampleRateIndex = cboSRate->ItemIndex();
  Settings->AudioEncoderIndex = cboAEnc->ItemIndex();
  Settings->AudioChannelsIndex = cboChannel->ItemIndex();
  Settings->AudioBitrateIndex = cboABRate->ItemIndex();
  Settings->VideoResoIndex = cboReso->ItemIndex();
  Settings->VideoEncoderIndex = cboVEnc->ItemIndex();
  Settings->VideoFrameRateIndex = cboVFRate->ItemIndex();
  Settings->VideoBitrateIndex = cboVBRate->ItemIndex();
}

// Reads each combo once, with the indexes StoreComboIndexes has just taken.
bool TConvertPresetForm::ReadAdvancedSettings() {
  const UnicodeString reso = ChosenText(cboReso, Settings->VideoResoIndex);
  int32_t w = 0, h = 0;
  ParseResolution(reso, w, h);
  bool ok = true;
  // With video enabled, 1920x1080 passes and 2000x1000 does not. A bad size only makes the result
  // false; the remaining settings are still read, and TryNext stops on the result.
  if (VideoEnabled && (w < 80 || w > 1920 || h < 80 || h > 1280)) {
    ExportNotice(L"INF_Reso_Error", MB_OK | MB_ICONWARNING, {}, L"Info_Title");
    ok = false;
  }
  // The upload page leaves FormatId as it was.
  if (Settings->SettingType == 0)
    Settings->FormatId = peDeviceProfile->Pane()->SelectedID();
  else if (Settings->SettingType == 1)
    Settings->FormatId = peProfile->Pane()->SelectedID();
  // A size typed by hand is cut down to multiples of 16, so 1000x700 becomes 992x688; a size from
  // the list is kept exactly.
  if (Settings->VideoResoIndex < 0 && cboReso->Items()->IndexOf(reso) < 0) {
    w -= w % 16;
    h -= h % 16;
  }
  Settings->VideoWidth = w;
  Settings->VideoHeight = h;
  const UnicodeString rate = Trim(ChosenText(cboVFRate, Settings->VideoFrameRateIndex));
  // A first word of "0", or a text without a number, leaves the former rate in place; "25 fps"
  // sets 25.
  if (rate.substr(0, rate.find(L' ')) != L"0")
    Settings->VideoFrameRate = FirstNumber(rate, Settings->VideoFrameRate);
  const int vi = Settings->VideoEncoderIndex;
  // No chosen encoder is stored as 0.
  Settings->VideoFourCC = vi >= 0 && vi < cboVEnc->Items()->Count() ? ObjectFourCC(cboVEnc->Items(), vi) : 0;
  // The list counts in thousands: "1500 kbps" is stored as 1500000. Text without a number gives 0.
  Settings->VideoBitrate =
      static_cast<int32_t>(FirstNumber(ChosenText(cboVBRate, Settings->VideoBitrateIndex), 0) * 1000);
  const int ai = Settings->AudioEncoderIndex;
  Settings->AudioFourCC = ai >= 0 && ai < cboAEnc->Items()->Count() ? ObjectFourCC(cboAEnc->Items(), ai) : 0;
  Settings->AudioSampleRate =
      static_cast<int32_t>(FirstNumber(ChosenText(cboSRate, Settings->AudioSampleRateIndex), 0));
  Settings->AudioBitrate =
      static_cast<int32_t>(FirstNumber(ChosenText(cboABRate, Settings->AudioBitrateIndex), 0) * 1000);
  const UnicodeString ch = ChosenText(cboChannel, Settings->AudioChannelsIndex);
  // Has to be tested before the number is read, because "5.1 Channels" would otherwise come out as
  // 5. "2 Channels" gives 2, and text without a number gives 1.
  Settings->Channels =
      ch.find(L"5.1 Channels") != UnicodeString::npos ? 6 : static_cast<int32_t>(FirstNumber(ch, 1));
  return ok;
}

// ---------------------------------------------------------------------------------------
void TConvertPresetForm::actNameChangedExecute(TObject* Sender) {
  auto* edit = dynamic_cast<TQzEdit*>(Sender);
  if (edit) {
    const UnicodeString t = edit->Text(), s = StripFileNameChars(t);
    if (s != t) {
      const int caret = edit->SelStart();
      // If this raises the change event again, the text is already clean and the second call
      // changes nothing.
      edit->SetText(s);
      // The caret moves back by the number of characters removed: pasting "a:b" leaves "ab", with
      // the caret going from 3 to 2.
      edit->SetSelStart(std::max(0, caret - static_cast<int>(t.size() - s.size())));
    }
  }
  UpdateOutputName();
}

// A key set to 0 is dropped. Text that arrives in other ways, such as pasting, is cleaned by
// actNameChangedExecute.
void TConvertPresetForm::EdtNameKeyPress(TObject*, wchar_t& Key) {
  if (IsBadNameChar(Key)) Key = 0;
}

// Catches what the key handlers do not see, such as pasted text. The angle brackets go first, so
// they take nothing from the limit.
void TConvertPresetForm::LimitText(TCustomEdit* Edit, int Limit) {
  if (FEditingText) return;
  // Setting the text can raise the change event again; the flag stops that inner call.
  FEditingText = true;
  auto done = ScopeExit([&] { FEditingText = false; });
  const UnicodeString t = Edit->Text();
  const UnicodeString s = TruncateUtf8(WithoutAngles(t), Limit);
  if (s == t) return;
  const int caret = Edit->SelStart();
  Edit->SetText(s);
  // A caret beyond the shortened text is put at its end.
  Edit->SetSelStart(std::min(caret, static_cast<int>(s.size())));
}

void TConvertPresetForm::EdtTitleChange(TObject*) { LimitText(EdtTitle, kTitleLimit); }
void TConvertPresetForm::mmDescriptionChange(TObject*) { LimitText(mmDescription, kDescriptionLimit); }

// Backspace and control keys pass without being measured, so editing still works when the title is
// full.
void TConvertPresetForm::EdtTitleKeyPress(TObject*, wchar_t& Key) {
  if (Key == L'<' || Key == L'>')
    Key = 0;
  else if (Key != VK_BACK && Key >= 32 &&
           !FitsByteLimit(EdtTitle->Text(), EdtTitle->SelText(), Key, kTitleLimit))
    Key = 0;
}

// Enter is measured like a letter here, unlike in the title.
void TConvertPresetForm::mmDescriptionKeyPress(TObject*, wchar_t& Key) {
  if (Key == L'<' || Key == L'>')
    Key = 0;
  else if (Key != VK_BACK &&
           !FitsByteLimit(mmDescription->Text(), mmDescription->SelText(), Key, kDescriptionLimit))
    Key = 0;
}

// Only the angle brackets are removed; the length is held by the maximum set in SkinFormCreate.
void TConvertPresetForm::edtTagsChange(TObject*) {
  if (FEditingText) return;
  const UnicodeString t = edtTags->Text(), s = WithoutAngles(t);
  if (s == t) return;
  FEditingText = true;
  auto done = ScopeExit([&] { FEditingText = false; });
  const int caret = edtTags->SelStart();
  edtTags->SetText(s);
  edtTags->SetSelStart(std::min(caret, static_cast<int>(s.size())));
}

void TConvertPresetForm::edtTagsKeyPress(TObject*, wchar_t& Key) {
  if (Key == L'<' || Key == L'>') Key = 0;
}

// ---------------------------------------------------------------------------------------
void TConvertPresetForm::beOutputButtonClick(TObject* Sender) {
  TQzButtonEdit* edit = Sender == beDeviceOutput ? beDeviceOutput : beOutput;
  UnicodeString folder = edit->Text();
  // Asks again until an existing folder is chosen; cancelling leaves the field and the stored path
  // unchanged.
  for (;;) {
    if (!SelectDirectory(this, GetLangString(L"FrmSettings_SelectOutFolder"), UnicodeString(), folder,
                         sdNewUI | sdShowEdit | sdNewFolder))
      return;
    if (DirectoryExists(folder)) break;
    ExportNotice(L"FrmSettings_FolderNoExists");
  }
  edit->SetText(folder);
  WriteOutputPath(edit == beDeviceOutput ? DeviceOutputPathKey : OutputPathKey, folder);
  // TryNext reads the folder from the field again, so the field decides where the export goes.
  OutputFolder = folder;
}

void TConvertPresetForm::FillAccounts() {
  TStrings* items = cmbAccount->Items();
  items->Clear();
  for (int i = 0; i < FAccounts->Count(); ++i) items->Add(FAccounts->Strings(i));
  // Each add or delete rebuilds the list and so returns the selection to the first account.
  if (items->Count() > 0) cmbAccount->SetItemIndex(0);
  actAccountAndPassWordChangeExecute(nullptr);
}

void TConvertPresetForm::actAccountAndPassWordChangeExecute(TObject*) {
  // A name of spaces alone counts as none.
  const bool named = !Trim(cmbAccount->Text()).empty();
  btnAddAccount->SetEnabled(named);
  btnDeleteAccount->SetEnabled(named && cmbAccount->Items()->Count() > 0);
}

void TConvertPresetForm::btnAddAccountClick(TObject*) {
  AddAccount(FAccounts, cmbAccount->Text());
  FillAccounts();
}

void TConvertPresetForm::btnDeleteAccountClick(TObject*) {
  DeleteAccount(FAccounts, cmbAccount->Text());
  FillAccounts();
}

void TConvertPresetForm::StartCategoryDownload() {
  // Set before the download begins, so later visits to the page return at once, even after a
  // failed download.
  if (FCategoriesStarted) return;
  FCategoriesStarted = true;
  if (CategoryList) Free(CategoryList);
  CategoryList = nullptr;
  if (!CategoryFile.empty()) DeleteFileW(CategoryFile.c_str());
  CategoryFile = NewCategoryFileName(DataDir);
  const UnicodeString folder = WideExtractFileDir(CategoryFile);
  if (!DirectoryExists(folder)) WideForceDirectories(folder);
  CategoryList = Create<TYoutubeCategories>();
  // Bound before Start, so the result cannot arrive without a handler.
  CategoryList->OnLoaded = Bind(this, &TConvertPresetForm::CategoriesLoaded);
  CategoryList->Start(Config.ReadString(L"Http", CategoryUrlKey, DefaultCategoryUrl), CategoryFile);
}

void TConvertPresetForm::CategoriesLoaded(TObject*) {
  TStrings* items = cmbCategory->Items();
  items->Clear();
  // After a failed download the combo stays empty, and LoginToSite then reports the missing
  // category.
  if (!CategoryList || !CategoryList->Loaded()) return;
  // Labels go in by list order, so the combo's index is also the index into CategoryList;
  // PassUploadFields relies on this for GetTerm. Sorting the combo would send the wrong category.
  for (int i = 0; i < CategoryList->GetCount(); ++i) items->Add(CategoryList->GetLabel(i));
  if (items->Count() > 0) cmbCategory->SetItemIndex(0);
}

// LoginOk stays false, as LoginToSite set it, and that tells a refusal from a success.
void TConvertPresetForm::LoginFailed(TObject*) { LoginDone = true; }

void TConvertPresetForm::LoggedIn(TObject*) {
  LoginDone = true;
  LoginOk = true;
}

// A missing stream, or one that gives no information, counts as 0. The information object is
// handed over with a reference, released here.
double TConvertPresetForm::GetLongestDuration() {
  double longest = 0;
  for (IMediaStream* s : {FVideoStream.Get(), FAudioStream.Get()}) {
    if (!s) continue;
    IStreamInfo* info = nullptr;
    if (SUCCEEDED(s->GetInfo(&info)) && info) {
      longest = std::max(longest, info->GetDuration());
      info->Release();
    }
  }
  return longest;
}

void TConvertPresetForm::SetUploadFieldsEnabled(bool Value) {
  for (TWinControl* c : std::initializer_list<TWinControl*>{cmbAccount, edtPassword, cmbCategory, EdtTitle,
                                                            mmDescription, edtTags, cbPrivate})
    c->SetEnabled(Value);
  btnAddAccount->SetEnabled(Value);
  btnDeleteAccount->SetEnabled(Value);
  // Enabling everything ignores whether an account is named, so the two buttons are set again by
  // that rule.
  if (Value) actAccountAndPassWordChangeExecute(nullptr);
}

// Makes the local checks first, then signs in and waits while messages keep being handled. True
// means that the site accepted the account; a false result leaves the wizard open.
bool TConvertPresetForm::LoginToSite() {
  if (Trim(cmbCategory->Text()).empty()) {
    ExportNotice(L"FrmSettings_NotGetCategory");
    return false;
  }
  if (!IsNetworkUp()) {
    ExportNotice(L"FrmSettings_NetworkNotConnected");
    return false;
  }
  // Exactly 900 still passes.
  if (GetLongestDuration() > 900) {
    ExportNotice(L"FrmSettings_UploadToLong");
    return false;
  }
  if (!Uploader) {
    ExportNotice(L"FrmSettings_LogInFailed");
    return false;
  }
  Uploader->SetAccount(cmbAccount->Text(), edtPassword->Text());
  lblLogIn->SetVisible(true);
  // Cleared before Login, or the answer to an earlier try would end the wait at once.
  LoginDone = LoginOk = false;
  FLoginAbort = false;
  // The wait handles messages, so the user can still press close; while this is set,
  // SkinFormCloseQuery turns that into FLoginAbort. The fields are disabled for the same reason,
  // as they could otherwise change during the sign-in.
  FSigningIn = true;
  SetUploadFieldsEnabled(false);
  Uploader->Login();
  // The wait ends with the site's answer, at its time limit, or when the user closes the
  // window; a sign-in left running is cancelled, so no late answer reaches the wizard.
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  while (!LoginDone && !FLoginAbort && GetTickCount() - start < LoginTimeoutMs && Uploader->Busy())
    PumpFor(50);
  if (!LoginDone && Uploader->Busy()) Uploader->Cancel();
  FSigningIn = false;
  SetUploadFieldsEnabled(true);
  lblLogIn->SetVisible(false);
  if (!LoginOk) {
    // A user who closed the window gets no failure message.
    if (!FLoginAbort) ExportNotice(L"FrmSettings_LogInFailed");
    return false;
  }
  return true;
}

// True when the path is free, or when the existing file can be written and replaced. An upload
// passes false for AskReplace, since its temporary file is replaced without a question.
bool TConvertPresetForm::CheckOutputFile(bool AskReplace) {
  const UnicodeString path = OutputFile();
  if (!FileExists(path)) return true;
  // Opened as it is, never truncated: the user has not agreed to replace it yet.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Any failure to open the file for writing gives the same notice, whether another program holds
  // it or it is read-only.
  if (h == INVALID_HANDLE_VALUE) {
    ExportNotice(L"INF_FileUsingInfo", MB_OK | MB_ICONINFORMATION, path);
    return false;
  }
  CloseHandle(h);
  if (AskReplace && ExportNotice(L"INF_Replace_File", MB_YESNO | MB_ICONINFORMATION, OutputName) != IDYES)
    return false;
  return true;
}

// Moves the temporary file to another drive when its own lacks room. It runs after the converter
// has its parameters, which the estimated size is taken with.
bool TConvertPresetForm::EnsureUploadSpace() {
  const int64_t need = Converter->GetEstimatedSize();
  if (FreeSpaceProc(OutputFolder) > need) return true;
  const UnicodeString root = ChooseUploadRoot(ListDrivesProc(), DriveRoot(OutputFolder), need);
  if (root.empty()) {
    ExportNotice(L"INF_DiskNotEnough");
    return false;
  }
  const UnicodeString oldRoot = DriveRoot(OutputFolder);
  // The path is kept below the new root: "C:\App\Temp" with "D:\" chosen becomes "D:\App\Temp".
  OutputFolder = root + OutputFolder.substr(oldRoot.size());
  // TryNext has already given the converter the old path, so it has to be told the new one.
  Converter->SetOutputFile(OutputFile());
  if (!DirectoryExists(OutputFolder)) WideForceDirectories(OutputFolder);
  // The earlier check looked at the old folder; a file of the same name may also lie in this one.
  return CheckOutputFile(false);
}

// Runs after EnsureUploadSpace, so the file name given here already has the final folder.
void TConvertPresetForm::PassUploadFields() {
  Uploader->SetAccount(cmbAccount->Text(), edtPassword->Text());
  Uploader->SetFileName(OutputFile());
  Uploader->SetCategory(CategoryList ? CategoryList->GetTerm(cmbCategory->ItemIndex()) : UnicodeString());
  // A blank title becomes "My Video"; any other is passed untrimmed.
  Uploader->SetTitle(Trim(EdtTitle->Text()).empty() ? UnicodeString(L"My Video") : EdtTitle->Text());
  Uploader->SetDescription(mmDescription->Text());
  Uploader->SetKeywords(edtTags->Text());
  // A ticked box is passed as -1, an unticked one as 0.
  Uploader->SetPrivate(cbPrivate->Checked() ? -1 : 0);
}

// Takes the export from the checks to its start: name or sign-in, output file, settings,
// converter, disk space, save, start. A failing step returns false and leaves the wizard open for
// another try, so each step has to bear being repeated.
bool TConvertPresetForm::TryNext() {
  if (Page < 2) {
    TQzEdit* name = Page == 0 ? EdtDeviceName : EdtName;
    if (Trim(name->Text()).empty()) {
      if (name->CanFocus()) name->SetFocus();
      return false;
    }
  } else if (!LoginToSite()) {
    return false;
  }
  // The name and the folder have to be settled before the first use of OutputFile().
  UpdateOutputName();
  OutputFolder = Page == 0   ? beDeviceOutput->Text()
                 : Page == 1 ? beOutput->Text()
                             : IncludeTrailingPathDelimiter(DataDir) + L"Temp";
  if (!DirectoryExists(OutputFolder)) WideForceDirectories(OutputFolder);
  if (!CheckOutputFile(Page < 2)) return false;
  // The indexes come before the values, because ReadAdvancedSettings reads the combos through
  // them.
  StoreComboIndexes();
  if (!ReadAdvancedSettings()) return false;
  FillEncodeParams(SelectedFormat(), Settings, EncodeParams);
  Converter->SetEncodeParams(EncodeParams);
  Converter->SetOutputFile(OutputFile());
  // On a second try the streams may already be attached and are not set again.
  if (!Converter->AudioAttached()) Converter->SetAudioInput(FAudioStream.Get());
  if (!Converter->VideoAttached()) Converter->SetVideoInput(FVideoStream.Get());
  if (Page < 2) {
    const int64_t room = FreeSpaceProc(OutputFolder);
    // A size of -1 means that the room is unknown, and the export then goes on.
    if (room >= 0 && room < Converter->GetEstimatedSize()) {
      ExportNotice(L"INF_DiskNotEnough");
      return false;
    }
  } else if (!EnsureUploadSpace()) {
    return false;
  }
  // Saved only now, so an attempt that fails a check does not replace the stored settings.
  Settings->Save();
  if (Page == 2) PassUploadFields();
  // Set before the message is sent, because the progress window can take the activation while
  // SendMessage is still running.
  FHandedOver = true;
  if (MainWindow) SendMessageW(MainWindow, WM_EXPORTSTART, 0, 0);
  return true;
}

void TConvertPresetForm::btnNextClick(TObject*) {
  // The sign-in wait handles messages, so a second click could otherwise start TryNext inside
  // itself.
  btnNext->SetEnabled(false);
  auto enable = ScopeExit([&] { btnNext->SetEnabled(true); });
  if (!TryNext()) return;
  SetModalResult(mrOk);
  // Closed once the main window's start of the export has run: the progress window starts
  // the conversion first, so hiding this window never holds the export up.
  PostMessageW(Handle(), WM_CLOSEWIZARD, 0, 0);
}

void TConvertPresetForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CLOSEWIZARD) {
    Close();
    return;
  }
  // The progress window takes the activation from a wizard that is hidden a moment later:
  // the whole window need not be drawn again as inactive while the export starts.
  if (Message.Msg == WM_NCACTIVATE && !Message.WParam && FHandedOver) {
    // TRUE lets the change of activation go ahead; FALSE would refuse it.
    Message.Result = TRUE;
    return;
  }
  inherited::WndProc(Message);
}

void TConvertPresetForm::SkinFormCloseQuery(TObject*, bool& CanClose) {
  if (FSigningIn) {
    // Closing during the sign-in ends the wait; the window closes with the next try.
    FLoginAbort = true;
    CanClose = false;
    return;
  }
  // With mrOk the export has been handed to the main window, so cleanup is requested only when the
  // wizard is left without one.
  if (ModalResult() != mrOk && MainWindow) PostMessageW(MainWindow, WM_EXPORTCLEANUP, 0, 0);
}

// Runs however the wizard is closed, so added or deleted accounts are kept even when the export is
// cancelled.
void TConvertPresetForm::SkinFormClose(TObject*, TCloseAction&) { SaveAccountList(FAccounts); }

void TConvertPresetForm::SkinFormDestroy(TObject*) {
  Free(Settings);
  Settings = nullptr;
  if (FFormatInfos) FFormatInfos->Release();
  FFormatInfos = nullptr;
  // The panes were given this pointer in SkinFormCreate and must not keep it once the form has let
  // go of its reference.
  for (TProfilePane* pane : {ProfilePane1, ProfilePane2})
    if (pane) pane->SetFileFormats(nullptr);
  SetVideoStream(nullptr);
  SetAudioStream(nullptr);
  Free(FAccounts);
  FAccounts = nullptr;
  if (CategoryList) Free(CategoryList);
  CategoryList = nullptr;
}

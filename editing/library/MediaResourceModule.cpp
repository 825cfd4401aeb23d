/*
 * Runs the media library by pairing each list entry with the view cell of the same index. Imports,
 * deletions and renames are built as commands, executed here once and then handed to OnCommand;
 * when they are undone or redone later, the load commands report back through CommandExecuting and
 * CommandExecuted, which count a run in FCounter. The cache takes another path: records are
 * written as hexadecimal sections and come back through commands that are executed and freed at
 * once. Init must run before anything else, and Destroy saves the cache before it frees the lists.
 */
#include "MediaResourceModule.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CommonFun.h"
#include "WideFileUtils.h"
#include "inifiles.h"
#include "strings.h"
#include "sysutils.h"
#include "typinfo.h"

RW_REGISTER(TMediaResourceModule) {}

namespace {

const wchar_t* const kInfoKey = L"AVFileInfo";
const wchar_t* const kThumbnailKey = L"ThumbnailData";

UnicodeString CachePath(const UnicodeString& FileName) { return WideIncludeTrailingBackslash(DataDir) + FileName; }

// ---------------------------------------------------------------------------------------
// Values of the cache: bytes as upper-case hexadecimal pairs.

UnicodeString ToHex(const void* Data, size_t Size) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(Data);
  UnicodeString s(Size * 2, L'0');
  for (size_t i = 0; i < Size; ++i) {
    // The high half of the byte comes first: 0x3C gives digit 3, then digit C.
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

int HexDigit(wchar_t C) {
  if (C >= L'0' && C <= L'9') return C - L'0';
  if (C >= L'A' && C <= L'F') return C - L'A' + 10;
  // Lower case is accepted too, although ToHex writes upper case: 'b' gives 1 + 10 = 11.
  if (C >= L'a' && C <= L'f') return C - L'a' + 10;
  return -1;
}

// The bytes of a value; false (and nothing) for an odd length or a character that is no
// hexadecimal digit, so a damaged value is never half read.
bool FromHex(const UnicodeString& Text, std::vector<uint8_t>& Bytes) {
  Bytes.clear();
  // An empty text passes and yields no bytes, so callers have to check the size themselves.
  if (Text.size() % 2) return false;
  Bytes.resize(Text.size() / 2);
  for (size_t i = 0; i < Bytes.size(); ++i) {
    int hi = HexDigit(Text[2 * i]), lo = HexDigit(Text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      Bytes.clear();
      return false;
    }
    // The reverse of ToHex: "3C" gives 3 * 16 + 12 = 60.
    Bytes[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The record's blocks.

template <size_t N>
void PutText(ve_wchar (&Field)[N], const UnicodeString& Text) {
  // With a field of 4 characters, a text of 5 keeps its first 3 and the zero goes to Field[3].
  size_t n = std::min(Text.size(), N - 1);  // cut so that the terminating zero fits
  std::memcpy(Field, Text.data(), n * sizeof(ve_wchar));
  Field[n] = 0;
}

// Bytes of one pixel row as stored: rows start on 32-bit boundaries.
size_t StrideOf(const BITMAPINFOHEADER& H) { return (size_t(H.biWidth) * H.biBitCount + 31) / 32 * 4; }

// The pixel bytes a thumbnail header describes, 0 when it is not a thumbnail the engine
// takes (40-byte header, 1 to 1024 pixels a side, 24 or 32 bits, uncompressed).
size_t PixelBytes(const BITMAPINFOHEADER& H) {
  // A negative height marks rows stored top-down; the size depends on its magnitude alone.
  int h = H.biHeight < 0 ? -H.biHeight : H.biHeight;
  if (H.biSize != sizeof(BITMAPINFOHEADER) || H.biWidth < 1 || H.biWidth > 1024 || h < 1 || h > 1024 ||
      (H.biBitCount != 24 && H.biBitCount != 32) || H.biCompression != BI_RGB)
    return 0;
  // An 80 x 60 picture of 24 bits has rows of 1920 bits, or 240 bytes, and 14,400 bytes in all. At
  // 81 pixels a row needs 243 bytes and is stored as 244.
  return StrideOf(H) * size_t(h);
}

void FillCacheFileBlock(MediaInfoRecord& R, TMediaResource* Res) {
  UnicodeString text;
  Res->GetFileName(text);
  PutText(R.FileName, text);
  Res->GetDisplayName(text);
  PutText(R.DisplayName, text);
  Res->GetTypeName(text);
  PutText(R.TypeName, text);
  R.FileSize = Res->GetFileSize();
  // Other kinds of resource keep the zero counts of the cleared record.
  if (auto* av = dynamic_cast<TAVResource*>(Res)) {
    R.VideoCount = av->GetVideoCount();
    R.AudioCount = av->GetAudioCount();
  }
  R.DurationMs = int32_t(Res->GetDuration());
}

void FillCacheVideoBlock(MediaInfoRecord& R, TVideoInfo* V) {
  // Without such a stream the block keeps the zeros the record started with.
  if (!V) return;
  R.VideoTimeScale = V->GetTimeScale();
  R.VideoLength = V->GetDuration();
  R.VideoFrameDuration = V->GetFrameDuration();
  int a, b;
  V->GetFrameSize(a, b);
  R.VideoWidth = a;
  R.VideoHeight = b;
  V->GetAspect(a, b);
  R.VideoAspectA = a;
  R.VideoAspectB = b;
  PutText(R.VideoCodec, V->GetCodecName());
  R.VideoBitRate = V->GetBitRate();
}

void FillCacheAudioBlock(MediaInfoRecord& R, TAudioInfo* A) {
  if (!A) return;
  R.AudioTimeScale = A->GetTimeScale();
  R.AudioLength = A->GetDuration();
  R.AudioSampleRate = A->GetSampleRate();
  R.AudioChannels = A->GetChannels();
  PutText(R.AudioCodec, A->GetCodecName());
  R.AudioBitRate = A->GetBitRate();
  R.AudioSampleFormat = A->GetSampleFormat();
}

// The thumbnail's header and pixel address; answers the number of pixel bytes (0 for none).
size_t FillCacheThumbnailBlock(MediaInfoRecord& R, TMediaResource* Res) {
  BITMAPINFOHEADER* header;
  void* bits;
  if (!Res->GetThumbnail(header, bits)) return 0;
  // Checked before any field is set, so a refused header leaves the thumbnail block empty.
  size_t size = PixelBytes(*header);
  if (!size) return 0;
  R.ThumbHeader = *header;
  R.ThumbWidth = header->biWidth;
  // The sign of the height is kept, because ReadCacheSection compares this field with the header
  // again.
  R.ThumbHeight = header->biHeight;
  // Borrowed from the resource, not copied: the record must be written while the resource still
  // holds this thumbnail.
  R.ThumbBits = bits;
  UnicodeString file;
  Res->GetThumbnailFile(file);
  PutText(R.ThumbnailFile, file);
  return size;
}

void WriteCacheSection(TMemIniFile& Ini, const MediaInfoRecord& R, size_t PixelSize) {
  // A new GUID for each section keeps two items apart even when they share a file name.
  UnicodeString section = NewGUIDText();
  // The address is cleared in a copy because the pixels are still read through R.ThumbBits below.
  MediaInfoRecord stored = R;
  stored.ThumbBits = nullptr;  // an address means nothing in the file
  Ini.WriteString(section, kInfoKey, ToHex(&stored, sizeof stored));
  Ini.WriteString(section, kThumbnailKey, PixelSize ? ToHex(R.ThumbBits, PixelSize) : UnicodeString());
}

// One section read back: false when it is not to be loaded. Pixels that do not match their
// header are left out (the item comes back without its thumbnail).
bool ReadCacheSection(TMemIniFile& Ini, const UnicodeString& Section, MediaInfoRecord& R,
                      std::vector<uint8_t>& Pixels) {
  std::vector<uint8_t> info;
  // The size must match exactly before the bytes are copied over R: 2,360 bytes are 4,720 digits.
  // A record of another layout is refused here.
  if (!FromHex(Ini.ReadString(Section, kInfoKey, UnicodeString()), info) || info.size() != sizeof R) return false;
  UnicodeString pixelText = Ini.ReadString(Section, kThumbnailKey, UnicodeString());
  // A section with an empty thumbnail value is not loaded at all, whereas a value that is present
  // but does not fit its header costs the picture alone.
  if (pixelText.empty()) return false;
  std::memcpy(&R, info.data(), sizeof R);
  // Stays null unless the pixels pass the checks below, so an address from the file is never
  // followed.
  R.ThumbBits = nullptr;
  if (RecordText(R.FileName).empty()) return false;
  size_t expected = PixelBytes(R.ThumbHeader);
  // A header for 80 x 60 at 24 bits needs exactly 14,400 bytes here. ThumbBits then points into
  // the caller's vector and is good until that vector is refilled or freed.
  if (FromHex(pixelText, Pixels) && expected && Pixels.size() == expected && R.ThumbWidth == R.ThumbHeader.biWidth &&
      R.ThumbHeight == R.ThumbHeader.biHeight)
    R.ThumbBits = Pixels.data();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
void TMediaResourceModule::Init(TQzCustomImageView* MediaView, TQzCustomImageView* TransitionView) {
  inherited::Init();
  FMediaMgr = Create<TMediaResourceMgr>();
  FTransitionMgr = Create<TMediaResourceMgr>();
  FMediaViewer = Create<TAVResourceViewer>(MediaView);
  FMediaViewer->OnRename = Bind(this, &TMediaResourceModule::RenameItem);
  FMediaViewer->OnCaption = Bind(this, &TMediaResourceModule::DoItemCaption);
  FTransitionViewer = Create<TTransitionResourceViewer>(TransitionView);
  FFactory = Create<TSourceFactory>();
  FSelection = Create<TMediaResourceList>();
  // The entries belong to FMediaMgr; an owning selection would free library resources at its next
  // Clear.
  FSelection->SetOwnsObjects(false);
  FFailedFiles = Create<TStringList>();
  // One seed for the run: seeding from the clock on every pick repeats the same pick.
  Randomize();
}

void TMediaResourceModule::Destroy() {
  // Must come first, as it reads the resources of FMediaMgr.
  SaveCache(L"AVResource.ini");
  FreeAndNil(FFailedFiles);
  // Freed before the managers because it points at resources they own. The factory goes last,
  // after the resources made through it.
  FreeAndNil(FSelection);
  FreeAndNil(FMediaMgr);
  FreeAndNil(FTransitionMgr);
  FreeAndNil(FMediaViewer);
  FreeAndNil(FTransitionViewer);
  FreeAndNil(FFactory);
  inherited::Destroy();
}

// ---------------------------------------------------------------------------------------
// Import

void TMediaResourceModule::AddFiles(TStrings* Files) {
  TStringList names;
  // A copy, because SelectExisting deletes the names it finds and the caller's list must stay as
  // it was.
  names.Assign(Files);
  FMediaViewer->SelectExisting(&names);
  if (OnBeginGroup) OnBeginGroup(this);
  std::vector<TAVResourceLoadCommand*> made;
  // Runs on return and on an exception alike, so a group that was begun is also ended. The counts
  // are corrected first, before OnImportDone and OnEndGroup are told.
  auto finish = ScopeExit([&] {
    SetGroupCount(made);
    FinishImport();
  });
  StartImport();
  // Taken after SelectExisting, so files already in the library do not count towards the progress.
  int count = names.Count();
  for (int i = 0; i < count; ++i) {
    UnicodeString name = names.Strings(i);
    TAVResourceLoadCommand* cmd = AddFile(count, name);
    if (cmd) made.push_back(cmd);
    // Progress counts from 1: three files report 1, 2 and 3 of 3, failed ones included.
    ReportImportProgress(!cmd, name, count, i + 1);
  }
}

void TMediaResourceModule::SetGroupCount(const std::vector<TAVResourceLoadCommand*>& Commands) {
  // The commands were created with the number of files asked for. If 5 were asked for and 3
  // commands were made, each is set to 3; left at 5, a redo would never reach its count in
  // CommandExecuted.
  for (TAVResourceLoadCommand* c : Commands) c->SetCount(int(Commands.size()));
}

TAVResourceLoadCommand* TMediaResourceModule::AddFile(int Count, const UnicodeString& FileName) {
  if (!WideFileExists(FileName)) return nullptr;
  auto* cmd = Create<TAddAVResourceCommand>(Count, FMediaViewer, FMediaMgr, FFactory, FileName);
  if (!ExecuteOrFree(cmd)) return nullptr;
  // Hooked up after the first execution, since AddFiles reports that one itself; only later undo
  // and redo runs reach CommandExecuting and CommandExecuted.
  WatchProgress(cmd);
  // When HandOn answers false the command is already freed, so its pointer must not be passed on.
  return HandOn(cmd) ? cmd : nullptr;
}

bool TMediaResourceModule::ExecuteOrFree(TBaseCommand* Command) {
  bool ok = false;
  try {
    ok = Command->Execute();
  } catch (...) {
    // Freed before the exception goes on, because the caller never gets to hand the command over.
    // After a false answer, too, the caller's pointer is dead.
    Free(Command);
    throw;
  }
  if (!ok) Free(Command);
  return ok;
}

void TMediaResourceModule::StartImport() {
  // Failures are gathered per run; names of the last run would otherwise be reported again.
  FFailedFiles->Clear();
  if (OnImportStart) OnImportStart(this);
}

void TMediaResourceModule::FinishImport() {
  // The group ends even when the list's receiver fails.
  auto end = ScopeExit([&] {
    if (OnEndGroup) OnEndGroup(this);
  });
  if (OnImportDone) OnImportDone(this, FFailedFiles);
}

void TMediaResourceModule::ReportImportProgress(bool Failed, const UnicodeString& FileName, int Count, int Index) {
  if (Failed) FFailedFiles->Add(FileName);
  if (OnImportProgress) OnImportProgress(FileName, Index, Count);
}

bool TMediaResourceModule::HandOn(TBaseCommand* Command) {
  if (!OnCommand) {
    Free(Command);
    return false;
  }
  // From here on the receiver owns the command and decides how long it lives.
  OnCommand(Command);
  return true;
}

void TMediaResourceModule::WatchProgress(TAVResourceLoadCommand* Command) {
  Command->OnBefore = Bind(this, &TMediaResourceModule::CommandExecuting);
  Command->OnAfter = Bind(this, &TMediaResourceModule::CommandExecuted);
}

void TMediaResourceModule::CommandExecuting(TObject*) {
  // A zero counter means no run is open, so the first command of an undo or redo starts one and
  // the others join it.
  if (FCounter == 0) StartImport();
}

void TMediaResourceModule::EndReplay() {
  if (FCounter == 0) return;
  // Reset before the event fires, so a command run from its handler opens a new run instead of
  // continuing this one.
  FCounter = 0;
  if (OnImportDone) OnImportDone(this, FFailedFiles);
}

void TMediaResourceModule::CommandExecuted(TObject* Sender) {
  auto* cmd = dynamic_cast<TAVResourceLoadCommand*>(Sender);
  if (!cmd) return;
  ++FCounter;
  // Closes the run even when the progress handler raises. With a count of 3, the first two
  // commands leave FCounter at 1 and 2; the third reaches 3, resets it and fires OnImportDone.
  auto done = ScopeExit([&] {
    if (FCounter < cmd->Count()) return;
    FCounter = 0;
    if (OnImportDone) OnImportDone(this, FFailedFiles);
  });
  // FCounter was raised above, so it serves as the position counted from 1. A command whose last
  // result is false puts its file on the failed list.
  ReportImportProgress(!cmd->LastResult(), cmd->FileName(), cmd->Count(), FCounter);
}

// ---------------------------------------------------------------------------------------
// Deletion and renames

void TMediaResourceModule::CountFocusChange(TObject*) { ++FFocusChanges; }

bool TMediaResourceModule::DeleteSelected() {
  TQzCustomImageView* view = FMediaViewer->View();
  // Taken once up front, because the deletions below change the selection.
  std::vector<TImageItem*> selected = FMediaViewer->GetSelectedItems();
  // Every removed cell moves the focus (and the owner restarts its preview on each move):
  // the moves are held back and told once, when the deletion is over.
  TNotifyEvent focusHandler = view->OnItemFocusChanged;
  view->OnItemFocusChanged = Bind(this, &TMediaResourceModule::CountFocusChange);
  FFocusChanges = 0;
  auto finish = [&] {
    // The owner's handler is put back before it is called, so focus moves it causes reach it
    // directly and are not counted.
    view->OnItemFocusChanged = focusHandler;
    // The owner hears of the focus once, however many cells went, and not at all if the focus
    // stayed put.
    if (FFocusChanges > 0 && focusHandler) focusHandler(view);
    FFocusChanges = 0;
    if (OnEndGroup) OnEndGroup(this);
  };
  std::vector<TAVResourceLoadCommand*> made;
  if (OnBeginGroup) OnBeginGroup(this);
  // Also runs when a deletion raises; otherwise the view would keep the counting handler and the
  // group would stay open.
  auto end = ScopeExit([&] {
    SetGroupCount(made);
    finish();
  });
  int count = int(selected.size());
  // From the last cell to the first, so a deletion does not shift those still to come: cells 1, 3
  // and 4 go as 4, 3, 1. Path and index are read before the cell's command runs.
  for (int i = count - 1; i >= 0; --i)
    if (TAVResourceLoadCommand* cmd = DeleteAt(count, selected[i]->FilePath(), selected[i]->GetIndex()))
      made.push_back(cmd);
  return true;
}

TAVResourceLoadCommand* TMediaResourceModule::DeleteAt(int Count, const UnicodeString& FileName, int Index) {
  // One check covers view and list, since both use the same index.
  if (Index < 0 || Index >= FMediaMgr->List()->Count()) return nullptr;
  auto* cmd = Create<TDeleteAVResourceCommand>(Count, FMediaViewer, FMediaMgr, FFactory, Index, FileName);
  if (!ExecuteOrFree(cmd)) return nullptr;
  WatchProgress(cmd);
  return HandOn(cmd) ? cmd : nullptr;
}

void TMediaResourceModule::RenameItem(int Index, const UnicodeString& OldCaption, const UnicodeString& NewCaption,
                                      bool& Allow) {
  // The command renames the resource and the cell; the view must not apply it again.
  Allow = false;
  // The command takes the new caption before the old one, the reverse of this method's order.
  auto* cmd = Create<TRenameAVResourceCommand>(Index, FMediaViewer, FMediaMgr, NewCaption, OldCaption);
  // Renames are not watched and open no group, so they take no part in the progress count.
  if (ExecuteOrFree(cmd)) HandOn(cmd);
}

void TMediaResourceModule::DoItemCaption(int Index, const UnicodeString& Caption) {
  if (OnItemCaption) OnItemCaption(Index, Caption);
}

// ---------------------------------------------------------------------------------------
// Selection, streams, transitions

TMediaResource* TMediaResourceModule::EntryOf(TMediaResourceViewer* Viewer, TMediaResourceMgr* Manager) {
  // The focused cell decides, not the selected ones; with no focus the answer is nil.
  TImageItem* item = Viewer->GetFocusedItem();
  return item ? Manager->List()->GetItem(item->GetIndex()) : nullptr;
}

TMediaResource* TMediaResourceModule::GetSelectedMedia() { return EntryOf(FMediaViewer, FMediaMgr); }
TMediaResource* TMediaResourceModule::GetSelectedTransition() { return EntryOf(FTransitionViewer, FTransitionMgr); }

bool TMediaResourceModule::StreamsOf(TMediaResource* Resource, TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio) {
  // Cleared here because a nil resource never reaches the factory, which clears them as well.
  Video.Reset();
  Audio.Reset();
  return Resource && FFactory->GetStreams(Resource, Video, Audio);
}

bool TMediaResourceModule::GetSelectedMediaStreams(TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio) {
  return StreamsOf(GetSelectedMedia(), Video, Audio);
}

bool TMediaResourceModule::GetSelectedTransitionStreams(TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio) {
  return StreamsOf(GetSelectedTransition(), Video, Audio);
}

TTransitionResource* TMediaResourceModule::GetRandomTransition() {
  int n = FTransitionMgr->List()->Count();
  if (n <= 0) return nullptr;
  // Random(n) gives 0 to n - 1, so with 5 transitions the index runs from 0 to 4.
  return dynamic_cast<TTransitionResource*>(FTransitionMgr->List()->GetItem(Random(n)));
}

TMediaResourceList* TMediaResourceModule::GetSelectedMediaList() {
  // The same list is refilled on each call: callers must not free it, and its contents last until
  // the next call or until the resources are deleted.
  FSelection->Clear();
  for (TImageItem* item : FMediaViewer->GetSelectedItems()) FSelection->Add(FMediaMgr->List()->GetItem(item->GetIndex()));
  return FSelection;
}

void TMediaResourceModule::LoadTransitions() {
  TMediaResourceList* list = FTransitionMgr->List();
  int n = FFactory->GetTransitionCount();
  for (int i = 0; i < n; ++i) {
    TTransitionResource* t = FFactory->GetTransition(i);
    // A transition that cannot be had is left out of both list and view, so the indexes still
    // agree.
    if (!t) continue;
    list->Add(t);
    // If the view refuses the cell, the entry just added is removed again, which frees it as the
    // list owns it. Otherwise later cells would show the wrong entries.
    if (!FTransitionViewer->AddItem(t)) list->Delete(list->Count() - 1);
  }
}

// ---------------------------------------------------------------------------------------
// The cache

void TMediaResourceModule::AddByInfo(int Count, const MediaInfoRecord& Info) {
  // Loading the cache is not a step the user can undo: the command is not handed on.
  auto* cmd = Create<TAddAVResourceByInfoCommand>(Count, FMediaViewer, FMediaMgr, FFactory, Info);
  // Frees the command whether it succeeds, refuses or raises; an exception goes on to LoadCache,
  // which skips that entry.
  auto freeCmd = ScopeExit([&] { Free(cmd); });
  cmd->Execute();
}

bool TMediaResourceModule::LoadCache(const UnicodeString& FileName) {
  UnicodeString path = CachePath(FileName);
  if (FileName.empty() || !WideFileExists(path)) return false;
  try {
    TMemIniFile ini(path);
    TStringList sections;
    ini.ReadSections(&sections);
    int count = sections.Count();
    // Kept outside the loop to reuse its memory. The record points into it while AddByInfo runs,
    // so it must not be touched before that returns.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < count; ++i) {
      // Cleared on each pass, so nothing of one entry carries over into the next.
      MediaInfoRecord record{};
      try {
        if (ReadCacheSection(ini, sections.Strings(i), record, pixels)) AddByInfo(count, record);
      } catch (const Exception&) {
        // One entry the engine or the view refused; the others still load.
      }
    }
    return count > 0;
  } catch (const Exception&) {
    return false;  // an unreadable file
  }
}

void TMediaResourceModule::SaveCache(const UnicodeString& FileName) {
  if (FileName.empty()) return;
  UnicodeString path = CachePath(FileName);
  // Written beside the cache, then moved over it: a write that fails part-way, or a cache
  // held open by another program, leaves the last good file in place.
  UnicodeString temp = path + L".tmp";
  try {
    TMemIniFile ini(temp);
    // A temporary file left by an interrupted run would be read in by the constructor; its
    // sections are dropped here.
    ini.Clear();
    TMediaResourceList* list = FMediaMgr->List();
    for (int i = 0; i < list->Count(); ++i) {
      TMediaResource* res = list->GetItem(i);
      if (!res) continue;  // a placeholder: its file is gone
      try {
        MediaInfoRecord record{};
        // Only the low seven bits are stored: 0x81 becomes 0x01.
        record.Kind = res->GetKind() & 0x7F;
        FillCacheFileBlock(record, res);
        if (auto* av = dynamic_cast<TAVResource*>(res)) {
          // Only the first video and the first audio stream are described, however many the counts
          // report.
          FillCacheVideoBlock(record, av->GetVideoInfo(0));
          FillCacheAudioBlock(record, av->GetAudioInfo(0));
        }
        size_t pixels = FillCacheThumbnailBlock(record, res);
        WriteCacheSection(ini, record, pixels);
      } catch (const Exception&) {
        // This entry is left out; the rest are written.
      }
    }
    // The sections are held in memory until this call writes them to the temporary file.
    ini.UpdateFile();
  } catch (...) {
    // The half-written file is removed and the failure is not passed on, which lets Destroy carry
    // on with its cleanup.
    WideDeleteFile(temp);
    return;
  }
  // The old cache is replaced only by a finished file. If the move fails, the new file is dropped
  // and the old one stays.
  if (!WideMoveFile(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) WideDeleteFile(temp);
}

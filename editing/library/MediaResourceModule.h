// The media library as the main window sees it: the imported media files and the engine's
// transitions, each shown in one image view. It imports files (with progress and a list of
// the files that failed), deletes and renames items, answers what is selected, makes preview
// streams of the selected item and keeps the library between runs in a cache file in the
// per-user data folder.
//
// Every change is a command handed out through OnCommand, inside OnBeginGroup/OnEndGroup
// for imports and deletions; the owner executes nothing itself and puts the commands on its
// undo manager. A handed-out command belongs to the receiver; without a receiver the module
// frees it. The failed-file list given to OnImportDone belongs to the module and is valid
// during the call.
//
// Item i of the media view always shows entry i of the media list (nil for a file that was
// missing when it came back), and the same holds for transitions.
//
// The cache: one section per media item, named by a new GUID, with "AVFileInfo" (the
// 2,360-byte description) and "ThumbnailData" (the thumbnail's pixel rows), each byte as two
// upper-case hexadecimal digits. It is written to a temporary file that then replaces the
// old one, so a failed write keeps the last good cache. Reading takes what is sound: a
// description that is not exactly one record of hexadecimal pairs, or that names no file, is
// skipped; pixels that do not match their header only cost the thumbnail.
//
// Main thread only.
#pragma once

#include <vector>

#include "MediaResourceCommands.h"
#include "MediaResourceMgr.h"
#include "MediaResourceView.h"

class TStringList;
class TStrings;

using TCommandEvent = TEvent<void(TBaseCommand* Command)>;
using TImportProgressEvent = TEvent<void(const UnicodeString& FileName, int Index, int Count)>;
using TImportDoneEvent = TEvent<void(TObject* Module, TStringList* FailedFiles)>;

class TMediaResourceModule : public TObject {
  RW_CLASS(TMediaResourceModule, TObject)
public:
  using inherited::Init;
  void Init(TQzCustomImageView* MediaView, TQzCustomImageView* TransitionView);

  void SetThumbnailFolder(const UnicodeString& Folder) { FFactory->SetThumbnailFolder(Folder); }
  // Files already in the library are selected instead; the others are imported in order.
  void AddFiles(TStrings* Files);
  // Deletes every selected media item, as one group; always true.
  bool DeleteSelected();
  void BeginRename() { FMediaViewer->BeginRename(); }

  TMediaResource* GetSelectedMedia();
  TMediaResource* GetSelectedTransition();
  // A fresh pair of streams of the selected item each time; both cleared on failure.
  bool GetSelectedMediaStreams(TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio);
  bool GetSelectedTransitionStreams(TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio);
  // A transition picked at random; nil without transitions.
  TTransitionResource* GetRandomTransition();
  // The entries of the selected media items in the view's order (nil entries included).
  TMediaResourceList* GetSelectedMediaList();
  void LoadTransitions();
  // Closes a run of redone or undone library commands that an undo or redo stopped short of
  // its count (a step refused or raised): OnImportDone fires with what failed, and the next
  // run starts afresh. Does nothing when no run is open.
  void EndReplay();

  // The cache file FileName in the data folder. LoadCache answers whether the file held at
  // least one section; SaveCache does nothing without a name.
  bool LoadCache(const UnicodeString& FileName);
  void SaveCache(const UnicodeString& FileName);

  TMediaResourceMgr* MediaManager() const { return FMediaMgr; }
  TMediaResourceMgr* TransitionManager() const { return FTransitionMgr; }
  TAVResourceViewer* MediaViewer() const { return FMediaViewer; }
  TTransitionResourceViewer* TransitionViewer() const { return FTransitionViewer; }
  TSourceFactory* Factory() const { return FFactory; }

  TNotifyEvent OnBeginGroup, OnEndGroup, OnImportStart;
  TCommandEvent OnCommand;
  TImportProgressEvent OnImportProgress;
  TImportDoneEvent OnImportDone;
  TMediaCaptionEvent OnItemCaption;

protected:
  void Destroy() override;

private:
  // Each answers the command it handed on, or nil.
  TAVResourceLoadCommand* AddFile(int Count, const UnicodeString& FileName);
  TAVResourceLoadCommand* DeleteAt(int Count, const UnicodeString& FileName, int Index);
  // The commands of one import or deletion count only those that were made, so that their
  // redo or undo ends its progress at the last of them.
  static void SetGroupCount(const std::vector<TAVResourceLoadCommand*>& Commands);
  void AddByInfo(int Count, const MediaInfoRecord& Info);
  // Executes a new command; one that refuses or raises is freed.
  static bool ExecuteOrFree(TBaseCommand* Command);
  // False when there was no receiver and the command was freed.
  bool HandOn(TBaseCommand* Command);
  void WatchProgress(TAVResourceLoadCommand* Command);
  void StartImport();
  void FinishImport();
  void ReportImportProgress(bool Failed, const UnicodeString& FileName, int Count, int Index);
  void RenameItem(int Index, const UnicodeString& OldCaption, const UnicodeString& NewCaption, bool& Allow);
  void DoItemCaption(int Index, const UnicodeString& Caption);
  void CommandExecuting(TObject* Sender);
  void CommandExecuted(TObject* Sender);
  void CountFocusChange(TObject* Sender);
  TMediaResource* EntryOf(TMediaResourceViewer* Viewer, TMediaResourceMgr* Manager);
  bool StreamsOf(TMediaResource* Resource, TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio);

  TSourceFactory* FFactory = nullptr;
  TMediaResourceMgr* FMediaMgr = nullptr;
  TMediaResourceMgr* FTransitionMgr = nullptr;
  TAVResourceViewer* FMediaViewer = nullptr;
  TTransitionResourceViewer* FTransitionViewer = nullptr;
  TMediaResourceList* FSelection = nullptr;
  TStringList* FFailedFiles = nullptr;
  int FCounter = 0;           // redone or undone library commands counted so far
  int FFocusChanges = 0;      // focus changes held back during a deletion
};

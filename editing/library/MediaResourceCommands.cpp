/*
 * Carries out and takes back the library's edits, working on two sequences that must stay in step:
 * the manager's list and the viewer's cells, where one index means the same item in both. Adds,
 * and the undo of a deletion, go through Run, which calls a Load method between the progress
 * handlers. Load puts in either an opened resource or a placeholder, and the Put methods take the
 * list entry out again if the viewer refuses the cell. The commands keep plain pointers to viewer,
 * manager and factory, so those have to outlive them.
 */
#include "MediaResourceCommands.h"

#include "WideFileUtils.h"
#include "controls.h"
#include "typinfo.h"

RW_REGISTER(TSwitchViewCommand) {}
RW_REGISTER(TAVResourceLoadCommand) {}
RW_REGISTER(TAddAVResourceCommand) {}
RW_REGISTER(TDeleteAVResourceCommand) {}
RW_REGISTER(TRenameAVResourceCommand) {}
RW_REGISTER(TAddAVResourceByInfoCommand) {}

namespace {

// A nil control is skipped, so a switch command can be made with fewer than four buttons.
void Show(TControl* C, bool Visible) {
  if (C) C->SetVisible(Visible);
}

// The kind flags of a remembered kind: 1 is video with sound, 2 sound only.
bool HasAudioKind(uint8_t Kind) { return Kind == 1 || Kind == 2; }
bool HasVideoKind(uint8_t Kind) { return Kind == 1; }

}  // namespace

// ---------------------------------------------------------------------------------------
void TSwitchViewCommand::Init(TWinControl* Panel, TWinControl* FocusPanel, TControl* B1, TControl* B2, TControl* B3,
                              TControl* B4) {
  inherited::Init();
  FPanel = Panel;
  FFocusPanel = FocusPanel;
  FB1 = B1;
  FB2 = B2;
  FB3 = B3;
  FB4 = B4;
}

void TSwitchViewCommand::ShowButtons(bool Switched) {
  Show(FB1, !Switched);
  Show(FB2, Switched);
  Show(FB3, Switched);
  Show(FB4, !Switched);
}

bool TSwitchViewCommand::Execute() {
  // Fails before anything is touched, so the buttons never change without the panel.
  if (!FPanel) return false;
  FPanel->BringToFront();
  // A panel that can't take the focus still comes to the front, and the buttons still switch.
  if (FPanel->CanFocus()) FPanel->SetFocus();
  ShowButtons(true);
  return true;
}

bool TSwitchViewCommand::Unexecute() {
  if (!FPanel) return false;
  FPanel->SendToBack();
  if (FFocusPanel && FFocusPanel->CanFocus()) FFocusPanel->SetFocus();
  ShowButtons(false);
  return true;
}

// ---------------------------------------------------------------------------------------
void TAVResourceLoadCommand::Setup(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager,
                                   TSourceFactory* Factory, const UnicodeString& FileName) {
  FCount = Count;
  FViewer = Viewer;
  FManager = Manager;
  FFactory = Factory;
  FFileName = FileName;
}

bool TAVResourceLoadCommand::Run(bool (TAVResourceLoadCommand::*Load)()) {
  // Runs before the guard below exists: if this handler raises, neither Load nor OnAfter is
  // called.
  if (OnBefore) OnBefore(this);
  bool ok = false;
  // A load that raises counts as failed; the handlers hear of it either way.
  auto after = ScopeExit([&] {
    // Stored before OnAfter, so the handler can ask LastResult. When Load raises, ok still has its
    // initial false.
    FLastResult = ok;
    if (OnAfter) OnAfter(this);
  });
  ok = (this->*Load)();
  return ok;
}

bool TAVResourceLoadCommand::RemoveLast() {
  // Does not check that the last entry is the one this command added; it relies on commands being
  // undone newest first.
  TMediaResourceList* list = List();
  if (list->Count() == 0) return false;
  list->Delete(list->Count() - 1);
  FViewer->DeleteLastItem();
  return true;
}

bool TAVResourceLoadCommand::PutPlaceholder(int Index, const UnicodeString& Caption, uint8_t Kind,
                                            const UnicodeString& TypeText, int64_t DurationMs) {
  TMediaResourceList* list = List();
  bool ok;
  if (Index < 0) {
    // The nil entry holds the item's place, so that the entries and cells after it keep matching
    // indexes.
    list->Add(nullptr);
    // The type text comes second here but after the file name in InsertPlaceholder. Both are
    // strings, so the compiler would not notice them swapped.
    ok = FViewer->AddPlaceholder(Caption, TypeText, HasAudioKind(Kind), HasVideoKind(Kind), FFileName, DurationMs);
    if (!ok) list->Delete(list->Count() - 1);
  } else {
    // Inserting moves the later entries up by one, and the viewer has to do the same with its
    // cells.
    list->Insert(Index, nullptr);
    ok = FViewer->InsertPlaceholder(Index, Caption, HasAudioKind(Kind), HasVideoKind(Kind), FFileName, TypeText,
                                    DurationMs);
    if (!ok) list->Delete(Index);
  }
  return ok;
}

bool TAVResourceLoadCommand::PutResource(int Index, TAVResource* Resource) {
  TMediaResourceList* list = List();
  if (Index < 0) {
    int at = list->Add(Resource);
    if (FViewer->AddItem(Resource)) return true;
    // Uses the position Add returned to take out exactly the entry just made.
    list->Delete(at);
    return false;
  }
  list->Insert(Index, Resource);
  if (FViewer->InsertItem(Index, Resource)) return true;
  list->Delete(Index);
  return false;
}

void TAVResourceLoadCommand::Remember(TImageItem* Item) {
  // Without a cell the earlier values stay; for a new command these are an empty caption, no
  // duration and kind 1.
  if (!Item) return;
  FCaption = Item->Caption();
  FDuration = Item->Duration;
  FTypeText = Item->MediaType;
  FKind = Item->MediaKind();
}

// ---------------------------------------------------------------------------------------
void TAddAVResourceCommand::Init(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager,
                                 TSourceFactory* Factory, const UnicodeString& FileName) {
  inherited::Init();
  Setup(Count, Viewer, Manager, Factory, FileName);
}

// Run takes a pointer to a member of the shared base class, so the derived Load has to be cast.
// That is valid because Run calls it on this same object.
bool TAddAVResourceCommand::Execute() { return Run(static_cast<bool (TAVResourceLoadCommand::*)()>(&TAddAVResourceCommand::Load)); }

bool TAddAVResourceCommand::Load() {
  // The placeholder is built from what the last successful load remembered, or from the field
  // defaults if there was none.
  if (!WideFileExists(FFileName)) return PutPlaceholder(-1, FCaption, FKind, FTypeText, FDuration);
  TAVResource* r = FFactory->OpenFile(FFileName);
  if (!r || !PutResource(-1, r)) return false;
  // The resource was appended, so its cell is the last one. It is read after each successful load,
  // ready for a later redo that finds the file gone.
  Remember(FViewer->GetItem(FViewer->GetCount() - 1));
  return true;
}

bool TAddAVResourceCommand::Unexecute() { return RemoveLast(); }

// ---------------------------------------------------------------------------------------
void TDeleteAVResourceCommand::Init(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager,
                                    TSourceFactory* Factory, int Index, const UnicodeString& FileName) {
  inherited::Init();
  Setup(Count, Viewer, Manager, Factory, FileName);
  FIndex = Index;
  // The cell has to be read now, since Execute removes it and its caption, type and duration with
  // it.
  Remember(Viewer->GetItem(Index));
}

bool TDeleteAVResourceCommand::Execute() {
  TMediaResourceList* list = List();
  // Checked before either side changes, so a bad index leaves list and viewer alike.
  if (FIndex < 0 || FIndex >= list->Count()) return false;
  list->Delete(FIndex);
  FViewer->DeleteItem(FIndex);
  return true;
}

bool TDeleteAVResourceCommand::Unexecute() {
  return Run(static_cast<bool (TAVResourceLoadCommand::*)()>(&TDeleteAVResourceCommand::Load));
}

bool TDeleteAVResourceCommand::Load() {
  // An index equal to the count is allowed here, unlike in Execute. If the last of five items was
  // deleted, four remain and index 4 puts it back at the end.
  if (FIndex < 0 || FIndex > List()->Count()) return false;
  if (!WideFileExists(FFileName)) return PutPlaceholder(FIndex, FCaption, FKind, FTypeText, FDuration);
  TAVResource* r = FFactory->OpenFile(FFileName);
  // A file that exists but can't be opened makes the undo fail; only a missing file gets a
  // placeholder.
  if (!r) return false;
  // An item the user renamed comes back under its new name.
  if (!FCaption.empty()) r->SetDisplayName(FCaption);
  // The name is set before this call, so the viewer receives a resource that already carries it.
  return PutResource(FIndex, r);
}

// ---------------------------------------------------------------------------------------
void TRenameAVResourceCommand::Init(int Index, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager,
                                    const UnicodeString& NewName, const UnicodeString& OldName) {
  inherited::Init();
  FIndex = Index;
  FViewer = Viewer;
  FManager = Manager;
  FNewName = NewName;
  FOldName = OldName;
}

bool TRenameAVResourceCommand::Apply(const UnicodeString& Name) {
  TMediaResourceList* list = FManager->List();
  if (FIndex < 0 || FIndex >= list->Count()) return false;
  // A placeholder has a nil entry and so no resource to rename; only its cell's caption changes.
  if (TMediaResource* r = list->GetItem(FIndex)) r->SetDisplayName(Name);
  FViewer->SetItemCaption(FIndex, Name);
  return true;
}

bool TRenameAVResourceCommand::Execute() { return Apply(FNewName); }
bool TRenameAVResourceCommand::Unexecute() { return Apply(FOldName); }

// ---------------------------------------------------------------------------------------
void TAddAVResourceByInfoCommand::Init(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager,
                                       TSourceFactory* Factory, const MediaInfoRecord& Info) {
  inherited::Init();
  FInfo = Info;
  // The path is empty when the record's field holds no terminating zero.
  Setup(Count, Viewer, Manager, Factory, RecordText(FInfo.FileName));
}

bool TAddAVResourceByInfoCommand::Execute() {
  bool ok = Run(static_cast<bool (TAVResourceLoadCommand::*)()>(&TAddAVResourceByInfoCommand::Load));
  // Load has finished with the record by now, so a redo passes OpenInfo a record without pixels.
  FInfo.ThumbBits = nullptr;
  return ok;
}

bool TAddAVResourceByInfoCommand::Load() {
  if (!WideFileExists(FFileName)) {
    // Video decides first: 1 video and 2 audio streams give kind 1, no video and 1 audio give 2,
    // and neither gives 0, which sets no kind flag on the cell.
    uint8_t kind = FInfo.VideoCount != 0 ? 1 : FInfo.AudioCount != 0 ? 2 : 0;
    return PutPlaceholder(-1, RecordText(FInfo.DisplayName), kind, RecordText(FInfo.TypeName), FInfo.DurationMs);
  }
  TAVResource* r = FFactory->OpenInfo(FInfo);
  // Nothing is remembered from the new cell, because the record already holds all that a
  // placeholder needs.
  return r && PutResource(-1, r);
}

bool TAddAVResourceByInfoCommand::Unexecute() { return RemoveLast(); }

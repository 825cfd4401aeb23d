// The media library's undoable commands (see BaseCommand.h for the protocol): switching the
// library between its media and transition panels, adding a file, adding a file from its
// cached description, deleting an item and renaming an item.
//
// Every add appends at the end and its undo removes the last entry, so a group of adds
// undone newest first removes the entries it added. A deletion remembers its index; a group
// of deletions made from the last selected item to the first is undone from the first index
// to the last. A file that is gone when an add is redone or a deletion undone comes back as
// a placeholder cell with a nil list entry, made from what the command remembered.
//
// The add and delete commands tell the library about each re-added item through their
// before- and after-handlers (progress of redone imports and undone deletions); the first
// Execute of an add runs before the handlers are set.
#pragma once

#include "BaseCommand.h"
#include "MediaResourceMgr.h"
#include "MediaResourceView.h"

class TControl;
class TWinControl;

class TSwitchViewCommand : public TBaseCommand {
  RW_CLASS(TSwitchViewCommand, TBaseCommand)
public:
  using inherited::Init;
  // Execute shows Panel (in front, focused), hides B1 and B4 and shows B2 and B3; Unexecute
  // sends it back, focuses FocusPanel and does the reverse with the buttons.
  void Init(TWinControl* Panel, TWinControl* FocusPanel, TControl* B1, TControl* B2, TControl* B3, TControl* B4);
  bool Execute() override;
  bool Unexecute() override;

private:
  // B2 and B3 shown and B1 and B4 hidden when Switched, the reverse otherwise.
  void ShowButtons(bool Switched);

  TWinControl* FPanel = nullptr;
  TWinControl* FFocusPanel = nullptr;
  TControl* FB1 = nullptr;
  TControl* FB2 = nullptr;
  TControl* FB3 = nullptr;
  TControl* FB4 = nullptr;
};

// What the add, delete and add-by-info commands share: the size of their import or deletion,
// the file, where the item goes, the progress handlers and the last result.
class TAVResourceLoadCommand : public TBaseCommand {
  RW_CLASS(TAVResourceLoadCommand, TBaseCommand)
public:
  int Count() const { return FCount; }
  // The number of commands made by the import or deletion this one belongs to.
  void SetCount(int Value) { FCount = Value; }
  const UnicodeString& FileName() const { return FFileName; }
  bool LastResult() const { return FLastResult; }

  TNotifyEvent OnBefore, OnAfter;

protected:
  void Setup(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager, TSourceFactory* Factory,
             const UnicodeString& FileName);
  TMediaResourceList* List() const { return FManager->List(); }
  // Runs Load between the two handlers; the after-handler also runs when Load raises.
  bool Run(bool (TAVResourceLoadCommand::*Load)());
  // Removes the last entry and the last cell (the undo of an add).
  bool RemoveLast();
  // A placeholder at Index (-1 appends) with a nil entry; the entry goes again when the view
  // refuses the cell.
  bool PutPlaceholder(int Index, const UnicodeString& Caption, uint8_t Kind, const UnicodeString& TypeText,
                      int64_t DurationMs);
  // The resource at Index (-1 appends); the entry goes again when the view refuses the cell.
  bool PutResource(int Index, TAVResource* Resource);
  void Remember(TImageItem* Item);

  int FCount = 0;
  UnicodeString FFileName;
  TSourceFactory* FFactory = nullptr;
  TMediaResourceMgr* FManager = nullptr;
  TAVResourceViewer* FViewer = nullptr;
  bool FLastResult = false;
  UnicodeString FCaption;
  int64_t FDuration = 0;
  UnicodeString FTypeText;
  uint8_t FKind = 1;
};

class TAddAVResourceCommand : public TAVResourceLoadCommand {
  RW_CLASS(TAddAVResourceCommand, TAVResourceLoadCommand)
public:
  using inherited::Init;
  void Init(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager, TSourceFactory* Factory,
            const UnicodeString& FileName);
  bool Execute() override;
  bool Unexecute() override;

private:
  bool Load();
};

class TDeleteAVResourceCommand : public TAVResourceLoadCommand {
  RW_CLASS(TDeleteAVResourceCommand, TAVResourceLoadCommand)
public:
  using inherited::Init;
  // Remembers the cell at Index as it is now.
  void Init(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager, TSourceFactory* Factory, int Index,
            const UnicodeString& FileName);
  bool Execute() override;
  bool Unexecute() override;
  int Index() const { return FIndex; }

private:
  bool Load();
  int FIndex = -1;
};

class TRenameAVResourceCommand : public TBaseCommand {
  RW_CLASS(TRenameAVResourceCommand, TBaseCommand)
public:
  using inherited::Init;
  void Init(int Index, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager, const UnicodeString& NewName,
            const UnicodeString& OldName);
  bool Execute() override;
  bool Unexecute() override;

private:
  bool Apply(const UnicodeString& Name);
  int FIndex = -1;
  UnicodeString FOldName, FNewName;
  TMediaResourceMgr* FManager = nullptr;
  TAVResourceViewer* FViewer = nullptr;
};

class TAddAVResourceByInfoCommand : public TAVResourceLoadCommand {
  RW_CLASS(TAddAVResourceByInfoCommand, TAVResourceLoadCommand)
public:
  using inherited::Init;
  // Keeps a copy of the record; its pixels are read by the first Execute only (the engine
  // copies them), so the copy forgets their address afterwards.
  void Init(int Count, TAVResourceViewer* Viewer, TMediaResourceMgr* Manager, TSourceFactory* Factory,
            const MediaInfoRecord& Info);
  bool Execute() override;
  bool Unexecute() override;

private:
  bool Load();
  MediaInfoRecord FInfo{};
};

// A text field of a record up to its first zero; empty when the field holds no zero (a text
// longer than its field is not used, and nothing past the field is read).
template <size_t N>
UnicodeString RecordText(const ve_wchar (&Field)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (Field[i] == 0) return UnicodeString(reinterpret_cast<const wchar_t*>(Field), i);
  return UnicodeString();
}

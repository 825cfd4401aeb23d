// Shared set-up of the media-library tests: a shown skinned form with the media and the
// transition views, a library module over them wired to an undo manager the way the main
// window wires it, a record of its progress events, and the media the wrapper made.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandManager.h"
#include "EditingMedia.h"
#include "MediaResourceModule.h"
#include "SkinForm.h"
#include "rw_skin_test.h"

// What the module reported, and the undo manager it feeds.
class TLibraryTrail : public TObject {
  RW_CLASS(TLibraryTrail, TObject)
public:
  void Init() override;
  void BeginGroup(TObject*);
  void EndGroup(TObject*);
  void Command(TBaseCommand* C) { Undo->AddCommand(C); }
  void ImportStart(TObject*) { Events.push_back(L"start"); }
  void Progress(const UnicodeString& File, int Index, int Count);
  void Done(TObject*, TStringList* Failed);
  void FocusChanged(TObject*) { ++Focus; }

  TCommandManager* Undo = nullptr;
  std::vector<std::wstring> Events;  // "start", "begin", "end", "3/5 name", "done"
  std::vector<std::wstring> Failed;  // the last failed-file list
  int Focus = 0;

protected:
  void Destroy() override;
};

class TLibraryTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A module over fresh views (the old one, if any, is freed first, writing its cache).
  void Reopen();
  void Import(const std::vector<std::wstring>& Files);
  // A copy of a made medium in the scratch folder, which the test may delete.
  std::wstring CopyOf(const wchar_t* Name, const std::wstring& As);
  std::vector<std::wstring> Captions();
  std::vector<std::wstring> Paths();
  TImageItem* Item(int I) { return Module->MediaViewer()->GetItem(I); }
  int Count() { return Module->MediaViewer()->GetCount(); }

  static TSkinForm* Form;
  TQzImageView* MediaView = nullptr;
  TQzImageView* TransitionView = nullptr;
  TMediaResourceModule* Module = nullptr;
  TLibraryTrail* Trail = nullptr;
  TScratch* Scratch = nullptr;
};

/*
 * Runs each library test on a fresh module and a pair of views, in a scratch folder of its own,
 * while one form serves the whole suite. The trail turns the module's events into short strings
 * that tests compare in order, and passes groups and commands on to a real undo manager. Reopen
 * stands for closing and restarting the program: undo commands go first, then the module, which
 * writes its cache, then the views it works on.
 */
#include "library_support.h"

#include <fstream>

#include "CommonFun.h"
#include "WideFileUtils.h"
#include "typinfo.h"

RW_REGISTER(TLibraryTrail) {}

void TLibraryTrail::Init() {
  inherited::Init();
  Undo = Create<TCommandManager>();
}

void TLibraryTrail::Destroy() {
  FreeAndNil(Undo);
  inherited::Destroy();
}

void TLibraryTrail::BeginGroup(TObject*) {
  Events.push_back(L"begin");
  Undo->BeginGroup();
}

void TLibraryTrail::EndGroup(TObject*) {
  Events.push_back(L"end");
  Undo->EndGroup();
}

// Keeps the bare file name, so expected strings such as "3/5 tone3s.wav" do not depend on the
// folder.
void TLibraryTrail::Progress(const UnicodeString& File, int Index, int Count) {
  Events.push_back(std::to_wstring(Index) + L"/" + std::to_wstring(Count) + L" " +
                   std::wstring(WideExtractFileName(File)));
}

void TLibraryTrail::Done(TObject*, TStringList* List) {
  Events.push_back(L"done");
  // Each import replaces the list of the one before, so a run without failures leaves it empty.
  Failed.clear();
  for (int i = 0; i < List->Count(); ++i) Failed.push_back(std::wstring(WideExtractFileName(List->Strings(i))));
}

// ---------------------------------------------------------------------------------------
TSkinForm* TLibraryTest::Form = nullptr;

void TLibraryTest::SetUpTestSuite() { Form = ShowSkinForm(40, 40, 560, 480); }

void TLibraryTest::TearDownTestSuite() {
  Free(Form);
  Form = nullptr;
  Pump();
}

void TLibraryTest::SetUp() {
  Scratch = new TScratch();
  // Must be set before the module exists, since the cache is read and written in this folder.
  DataDir = UnicodeString(Scratch->Path()) + L"\\";
  Trail = Create<TLibraryTrail>();
  Reopen();
}

void TLibraryTest::TearDown() {
  Trail->Undo->Clear();
  // The module writes its cache as it goes, so DataDir and the scratch folder have to outlast it.
  FreeAndNil(Module);
  FreeAndNil(MediaView);
  FreeAndNil(TransitionView);
  FreeAndNil(Trail);
  Pump();
  DataDir.clear();
  delete Scratch;
}

void TLibraryTest::Reopen() {
  Trail->Undo->Clear();  // its commands know the old module's lists and views
  // On the first call, from SetUp, the module and views are still nullptr and there is nothing to
  // free.
  FreeAndNil(Module);
  FreeAndNil(MediaView);
  FreeAndNil(TransitionView);
  MediaView = Create<TQzImageView>(Form);
  MediaView->SetParent(Form);
  MediaView->SetBounds(10, 10, 400, 300);
  MediaView->OnItemFocusChanged = Bind(Trail, &TLibraryTrail::FocusChanged);
  TransitionView = Create<TQzImageView>(Form);
  TransitionView->SetParent(Form);
  TransitionView->SetBounds(10, 320, 400, 120);
  Module = Create<TMediaResourceModule>(MediaView, TransitionView);
  // The cache is not loaded here; a test that wants the earlier items calls LoadCache itself.
  Module->OnBeginGroup = Bind(Trail, &TLibraryTrail::BeginGroup);
  Module->OnEndGroup = Bind(Trail, &TLibraryTrail::EndGroup);
  Module->OnCommand = Bind(Trail, &TLibraryTrail::Command);
  Module->OnImportStart = Bind(Trail, &TLibraryTrail::ImportStart);
  Module->OnImportProgress = Bind(Trail, &TLibraryTrail::Progress);
  Module->OnImportDone = Bind(Trail, &TLibraryTrail::Done);
}

void TLibraryTest::Import(const std::vector<std::wstring>& Files) {
  // The module takes names already in the library out of the list it is given, so it gets a list
  // of its own and Files stays as it was.
  TStringList list;
  for (const auto& f : Files) list.Add(f);
  Module->AddFiles(&list);
}

std::wstring TLibraryTest::CopyOf(const wchar_t* Name, const std::wstring& As) {
  std::wstring to = *Scratch / As;
  CopyFileW(MediaFile(Name).c_str(), to.c_str(), FALSE);
  return to;
}

std::vector<std::wstring> TLibraryTest::Captions() {
  std::vector<std::wstring> r;
  for (int i = 0; i < Count(); ++i) r.push_back(std::wstring(Item(i)->Caption()));
  return r;
}

std::vector<std::wstring> TLibraryTest::Paths() {
  std::vector<std::wstring> r;
  for (int i = 0; i < Count(); ++i) r.push_back(std::wstring(WideExtractFileName(Item(i)->FilePath())));
  return r;
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

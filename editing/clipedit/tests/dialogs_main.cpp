/*
 * Builds the engine project the dialog suites work on, drives modal dialogs from inside their own
 * message loop, and starts the test program. A project is made in order: service, program,
 * resource library, then one clip for each file that opens. For a dialog, ShowModalAnd stores the
 * form and the action in two globals and starts a timer; the timer callback, run by the modal
 * loop, takes them out and acts once the form is visible. Since there is one such slot, only one
 * dialog can be waiting for its action at a time.
 */
#include <memory>

#include "EngineQuery.h"
#include "Langs.h"
#include "WideFileUtils.h"
#include "dialogs_support.h"
#include "forms.h"
#include "rw_fixture_env.h"
#include "rw_png.h"
#include "rw_test.h"
#include "ve_entry.h"

std::wstring FixturePath(const wchar_t* FileName) { return rwtest::WinePathIn(L"RW_EDIT_MEDIA", FileName); }

namespace {

// Creates a clip of the resource and inserts it at position 0 of the first track: a video track
// for Kind 0, an audio track otherwise. The first failing call ends the chain and an empty pointer
// comes back. P needs its Service and Program already.
TIntf<IClip> PlaceClip(TProject& P, int32_t Kind, IAVResource* Resource) {
  ClipCreatingArgs args{Kind, Resource};
  TIntf<IClip> clip;
  TIntf<ITrackList> tracks;
  TIntf<IUnknown> track;
  if (FAILED(P.Service->CreateClip(&args, clip.Put())) ||
      FAILED(Kind == 0 ? P.Program->GetVideoTracks(tracks.Put()) : P.Program->GetAudioTracks(tracks.Put())) ||
      FAILED(tracks->GetTrack(0, track.Put())))
    return {};
  int64_t actual = 0;
  if (TIntf<ITrack> t = Query<ITrack>(track.Get()); !t || FAILED(t->InsertClip(clip.Get(), 0, &actual))) return {};
  return clip;
}

}  // namespace

// Failures are not reported here but leave members empty, which TClipDialogTest::SetUp checks for
// its clip. The two files are handled separately, so one that does not open does not cost the
// other its clip.
TProject::TProject(const wchar_t* VideoFile, const wchar_t* AudioFile) {
  char buffer[512] = {};
  if (FAILED(CreateServiceInstance(Service.Put())) || FAILED(Service->CreateProgram(buffer, Program.Put())) ||
      FAILED(CreateResourceInstance(Library.Put())))
    return;
  if (SUCCEEDED(Library->OpenFile(FixturePath(VideoFile).c_str(), VideoResource.Put())))
    Video = PlaceClip(*this, 0, VideoResource.Get());
  if (SUCCEEDED(Library->OpenFile(FixturePath(AudioFile).c_str(), AudioResource.Put())))
    Audio = PlaceClip(*this, 1, AudioResource.Get());
}

std::wstring TProject::Text() {
  TIntf<IProgramSerializer> s = Query<IProgramSerializer>(Program.Get());
  BSTR text = nullptr;
  if (!s || FAILED(s->SaveToText(&text))) return L"(no text)";
  // The length comes from SysStringLen, and a null BSTR counts as empty text. The copy must be
  // made before the string is freed.
  std::wstring t = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return t;
}

namespace {

TSkinForm* PendingForm = nullptr;
std::function<void()> PendingAct;

void CALLBACK ActOnShownForm(HWND, UINT, UINT_PTR Id, DWORD) noexcept {
  if (!PendingForm || !PendingForm->HandleAllocated() || !IsWindowVisible(PendingForm->Handle())) return;
  // The timer is stopped and the slot emptied before the action runs, because the action may pump
  // messages in WaitFor and a further tick would enter here again.
  KillTimer(nullptr, Id);
  auto act = std::move(PendingAct);
  SetForegroundWindow(PendingForm->Handle());
  PendingForm = nullptr;
  // An exception leaving this noexcept callback would end the whole program, so it is turned into
  // a test failure.
  try {
    act();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the action raised: " << e.what();
  }
}

}  // namespace

int ShowModalAnd(TSkinForm* Form, const std::function<void()>& Act) {
  PendingForm = Form;
  PendingAct = Act;
  // Without a window the requested id is ignored and SetTimer returns a new one, which is needed
  // to stop it. It ticks every 50 ms until the form is visible.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &ActOnShownForm);
  const int result = Form->ShowModal();
  // Covers a dialog that closed before its action ran; a late tick then finds no form either.
  KillTimer(nullptr, timer);
  PendingForm = nullptr;
  return result;
}

void ClickAt(TControl* Control, int X, int Y) { PostClick(Control, X, Y); }

void Drag(TControl* Control, int X0, int Y0, int X1, int Y1) { PostDrag(Control, X0, Y0, X1, Y1); }

void Click(TControl* Control) { ClickAt(Control, Control->Width() / 2, Control->Height() / 2); }

void CtrlKey(WORD Key) { SendKey(Key, {VK_CONTROL}); }

bool WaitFor(const std::function<bool()>& Done, int Ms) { return PumpUntil(Done, Ms); }

void SaveShot(TSkinForm* Form, const wchar_t* Name) {
  HWND w = Form->Handle();
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The condition is never true, so this gives the form 300 ms of message handling to finish
  // painting before the picture is taken.
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(rwpng::SaveWindowShot(w, Name).empty()) << "no picture of " << rwtest_detail::Narrow(Name);
}

void UseEnglish() {
  static bool loaded = false;
  if (loaded) return;
  // Set before loading, so a failed load is reported once and not tried again by later tests.
  loaded = true;
  ASSERT_GT(LoadLanguages(WideAppFilePath(L"Languages\\*.dat")), 0) << "the English language file beside the tests";
  ASSERT_TRUE(SelectLanguage(L"ENU"));
}

int main(int argc, char** argv) {
  TSkinTestSetup setup;
  setup.ExtraSkinFiles = {L"MainFrm.xml", L"EditForm.xml", L"VideoEditForm.xml", L"AudioEditForm.xml",
                          L"TransEditForm.xml", L"ClipPropertyForm.xml", L"MediaPropertyForm.xml"};
  setup.BeforeTearDown = [] { FreeLanguageMgr(); };
  return RunSkinTests(argc, argv, setup);
}

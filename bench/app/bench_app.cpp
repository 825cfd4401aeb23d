// The main window against its peers, in one run:
// - start-up: Reelwright.exe started until its main window shows and waits for input,
//   against Wine's own notepad started and waited for the same way;
// - a project of 500 clips opened through the window (worker thread, please-wait window,
//   the timeline rebuilt) against the timeline service's own load of the same text, and the
//   longest gap between the ticks of a 50 ms timer while the window loads;
// - undo and redo of a 100-file import through the window against the import group's own
//   undo and redo.
// Rounds alternate between ours and the peer; the figures are medians.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CommandManager.h"
#include "MainFrm.h"
#include "MediaResourceModule.h"
#include "QzImageView.h"
#include "ShowProgress.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "WideFileUtils.h"
#include "program_setup.h"
#include "rw_bench.h"
#include "ve_entry.h"

namespace {

// Drains whatever is queued and returns at once when the queue is empty. It does not wait for
// messages still to come, so callers that depend on a later event use PumpUntil.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Done is tested before the clock, so a condition that already holds returns true without handling
// a message. The unsigned subtraction keeps the elapsed time right when GetTickCount wraps.
bool PumpUntil(const std::function<bool()>& Done, DWORD Ms = 60000) {
  const DWORD start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - start > Ms) return false;
    // No handles are passed, so this wakes on input or after 10 ms. The short timeout gets Done
    // tested again even when a change of state posts no message to this thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Application->ProcessMessages();
  }
  return true;
}

// ---- start-up

struct TFind {
  DWORD Pid;
  std::function<bool(HWND)> Ready;
  HWND Found = nullptr;
};

// Returning FALSE ends the enumeration at the first match. The process id is compared first, so
// Ready sees just the visible windows of the started program.
BOOL CALLBACK FindWindowOf(HWND W, LPARAM P) {
  auto* f = reinterpret_cast<TFind*>(P);
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  if (pid == f->Pid && IsWindowVisible(W) && f->Ready(W)) {
    f->Found = W;
    return FALSE;
  }
  return TRUE;
}

// Milliseconds from the start of Command until a visible window Ready accepts exists and the
// program waits for input; the program is closed again. Negative when it never got there.
double StartUntilReady(const std::wstring& Command, const std::function<bool(HWND)>& Ready) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line buffer, so it gets a modifiable copy.
  std::wstring cmd = Command;
  const double t0 = rwbench::NowMs();
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  TFind f{pi.dwProcessId, Ready};
  double ms = -1;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&f));
    if (f.Found) {
      // The wait for idle belongs to the measured time, so the clock is read after it.
      WaitForInputIdle(pi.hProcess, 10000);
      ms = rwbench::NowMs() - t0;
      break;
    }
    // This wait is both the 2 ms pause between two searches and the check for a program that ended
    // early. In that case ms stays -1.
    if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) break;
  }
  if (f.Found) PostMessageW(f.Found, WM_CLOSE, 0, 0);
  // Closing lies outside the figure. A program whose window was not found gets no WM_CLOSE, so it
  // is ended by force once these 30 seconds have passed.
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ms;
}

std::wstring TitleOf(HWND W) {
  wchar_t t[256] = {};
  GetWindowTextW(W, t, 255);
  return t;
}

std::wstring ClassOf(HWND W) {
  wchar_t c[64] = {};
  GetClassNameW(W, c, 63);
  return c;
}

// Ours and Peer are written after all three rounds have succeeded; one failed start on either side
// leaves them untouched.
bool StartUp(double& Ours, double& Peer) {
  std::vector<double> ours, peer;
  for (int i = 0; i < 3; ++i) {
    double o = StartUntilReady(L"Reelwright.exe", [](HWND W) {
      // Both parts must be in the title, so another visible window of the process, or the main
      // window before its caption is set, does not stop the clock.
      std::wstring t = TitleOf(W);
      return t.find(L" - ") != std::wstring::npos && t.find(UntitledProject) != std::wstring::npos;
    });
    double p =
        StartUntilReady(L"notepad.exe", [](HWND W) { return _wcsicmp(ClassOf(W).c_str(), L"Notepad") == 0; });
    if (o < 0 || p < 0) return false;
    ours.push_back(o);
    peer.push_back(p);
  }
  Ours = rwbench::Median(ours);
  Peer = rwbench::Median(peer);
  return true;
}

// ---- the window in-process

double LastTick = 0, LongestGap = 0;
// Runs on the thread that dispatches the timer's messages, so LastTick and LongestGap need no
// lock. With a start at 0 and ticks at 50 and 260, LongestGap goes to 50 and then to 210.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) noexcept {
  const double now = rwbench::NowMs();
  if (now - LastTick > LongestGap) LongestGap = now - LastTick;
  LastTick = now;
}

bool MakeProject(TMainForm* Form, const std::wstring& Media, const std::wstring& File) {
  ITessary* lib = nullptr;
  if (CreateResourceInstance(&lib) != S_OK || !lib) return false;
  TIntf<ITessary> library;
  *library.Put() = lib;
  IAVResource* r = nullptr;
  if (library->OpenFile(Media.c_str(), &r) != S_OK || !r) return false;
  TIntf<IInterface> res;
  *res.Put() = static_cast<IUnknown*>(r);
  ITLService* s = Form->TimelineServiceRef.Get();
  TIntf<IInterface> track;
  s->GetTrack(0, 0, track);
  // The clips share one resource and start 4000 apart, so the last, i = 499, is inserted at
  // 1996000. The cast widens i before the multiplication.
  for (int i = 0; i < 500; ++i) {
    TIntf<IInterface> clip;
    int64_t duration = 0, actual = 0;
    if (!s->CreateClip(0, res.Get(), clip, duration) ||
        !s->InsertClip(clip.Get(), track.Get(), int64_t(i) * 4000, actual))
      return false;
  }
  Form->ChooseSaveName = [&](UnicodeString& Name) {
    Name = File.c_str();
    return true;
  };
  DeleteFileW(File.c_str());
  bool saved = Form->SaveProjectToFile();
  // The window goes back to a new project, so the first timed open does not start with these clips
  // loaded. The result of the save is already held in saved.
  Form->NewProject();
  return saved;
}

// Gap is raised to the worst value over the rounds and not reset here, so the caller must pass it
// in as 0.
bool OpenProject(TMainForm* Form, const std::wstring& Media, double& Ours, double& Peer, double& Gap) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring file = std::wstring(tmp) + L"rw-bench-500.rwsp";
  if (!MakeProject(Form, Media, file)) return false;
  UnicodeString text;
  WideString wide;
  std::vector<double> ours, peer;
  // Without a window the timer's messages go to this thread's queue, and Tick runs when they are
  // dispatched. The gap therefore shows how long the thread went without handling messages.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, &Tick);
  for (int i = 0; i < 3; ++i) {
    // Handles what the previous round left behind before the clock and the gap are reset.
    Pump();
    LastTick = rwbench::NowMs();
    LongestGap = 0;
    const double t0 = rwbench::NowMs();
    Form->OpenProjectFile(file.c_str());
    const double o = rwbench::NowMs() - t0;
    // Closes the last interval by hand. A load of 300 ms during which no timer message was
    // dispatched would otherwise report a gap of 0 instead of 300.
    Tick(nullptr, 0, 0, 0);
    Gap = std::max(Gap, LongestGap);
    // Success is judged by the outcome: the window must have taken over the file name and its
    // timeline must hold at least 500 clips.
    if (Form->ProjectFile != file.c_str() ||
        Form->FTimeLineControl->TracksManager()->AllClips().size() < 500) {
      KillTimer(nullptr, timer);
      return false;
    }
    ours.push_back(o);
    // The text for the peer is taken once, from the first project opened, and reused in later
    // rounds. Saving it falls between the two timed stretches.
    if (wide.empty() && !Form->TimelineServiceRef->SaveProject(wide)) return false;
    Form->NewProject();
    Pump();
    const double t1 = rwbench::NowMs();
    bool loaded = Form->TimelineServiceRef->LoadProject(wide);
    peer.push_back(rwbench::NowMs() - t1);
    if (!loaded) return false;
    // The service was loaded directly, so the timeline is brought in line with it before the
    // project is dropped. The peer's time has already been taken.
    Form->FTimeLineControl->RebuildFromService(0);
    Form->NewProject();
  }
  KillTimer(nullptr, timer);
  DeleteFileW(file.c_str());
  Ours = rwbench::Median(ours);
  Peer = rwbench::Median(peer);
  return true;
}

// A plain system window of the please-wait window's size, owned by the main window, created,
// shown on top, painted and destroyed: the least any window shown during a load costs here.
double BareWindowMs(HWND Owner) {
  static const wchar_t* kClass = L"RwBenchBareWindow";
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  RegisterClassW(&wc);
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    Pump();
    const double t0 = rwbench::NowMs();
    HWND w =
        CreateWindowExW(0, kClass, L"", WS_POPUP, 400, 400, 434, 171, Owner, nullptr, wc.hInstance, nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Forces the paint now instead of leaving it to the queue, and the Pump after DestroyWindow
    // handles what the destruction left behind, so both costs fall within this round.
    UpdateWindow(w);
    Pump();
    DestroyWindow(w);
    Pump();
    times.push_back(rwbench::NowMs() - t0);
  }
  return rwbench::Median(times);
}

bool UndoRedoImport(TMainForm* Form, const std::wstring& Folder, double& Ours, double& Peer) {
  TStringList files;
  for (int i = 0; i < 100; ++i) {
    wchar_t name[16];
    // The import folder must hold f000.wav to f099.wav; i = 7 gives f007.wav.
    swprintf(name, 16, L"f%03d.wav", i);
    files.Add((WideIncludeTrailingBackslash(Folder.c_str()) + name));
  }
  Form->AddMediaFiles(&files);
  // The item count alone is not enough: the please-wait window must be gone too before a step
  // counts as finished.
  auto settled = [&] { return Form->ivMedia->Items().size() == 100 && !ShowProgressWindow; };
  // Returns false so that a failing step can report its state and leave in one statement.
  auto unsettled = [&](const char* When) {
    std::fprintf(stderr, "app undo-redo-100-import: %s: %d library items, please-wait window %s\n", When,
                 int(Form->ivMedia->Items().size()), ShowProgressWindow ? "open" : "closed");
    return false;
  };
  if (!PumpUntil(settled)) return unsettled("after the import");
  // The cast gives null when the newest undo step is not a command group. The pointer is used in
  // all five rounds, so the step has to survive the window's own undo and redo.
  auto* group = dynamic_cast<TCommandManager*>(Form->UndoManager->PeekUndo());
  if (!group) return unsettled("no undo step of the import");
  std::vector<double> ours, peer;
  for (int i = 0; i < 5; ++i) {
    Pump();
    double t0 = rwbench::NowMs();
    // No messages are pumped here between undo and redo. The pair ends with the 100 items back,
    // which is what settled tests, and the wait for that is part of the time.
    Form->actUndoExecute(nullptr);
    Form->actRedoExecute(nullptr);
    if (!PumpUntil(settled)) return unsettled("after the window's undo and redo");
    ours.push_back(rwbench::NowMs() - t0);
    Pump();
    t0 = rwbench::NowMs();
    // Goes past the undo manager. As the group is undone and then redone, the library ends up
    // matching what the undo list expects.
    group->Unexecute();
    group->Execute();
    if (!PumpUntil(settled)) return unsettled("after the group's undo and redo");
    peer.push_back(rwbench::NowMs() - t0);
  }
  Ours = rwbench::Median(ours);
  Peer = rwbench::Median(peer);
  return true;
}

}  // namespace

// Returns 2 for missing arguments, 1 when a measurement failed and 0 otherwise. A failed
// measurement does not stop the ones after it.
int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_app.exe MEDIA.avi IMPORT-FOLDER\n");
    return 2;
  }
  int status = 0;
  double ours = 0, peer = 0;
  if (StartUp(ours, peer))
    rwbench::Report("app", "startup", ours, "notepad", peer);
  else {
    std::fprintf(stderr, "app startup: a program did not show its window\n");
    status = 1;
  }
  UnicodeString ini =
      SetUpProgram(L"rwbenchapp", "[Product]\r\nProductName=Reelwright\r\nDefLanguage=ENU\r\n");
  {
    auto* form = Create<TMainForm>(static_cast<TComponent*>(nullptr));
    // Questions put through this hook are answered with No, so they do not hold up an unattended
    // run.
    form->Ask = [](const UnicodeString&, UINT) { return IDNO; };
    form->SetBounds(0, 0, 1280, 1000);
    form->Show();
    Pump();
    double gap = 0;
    if (OpenProject(form, argv[1], ours, peer, gap)) {
      rwbench::Report("app", "open-500-clips", ours, "service-load", peer);
      rwbench::Report("app", "open-500-clips-longest-tick-gap", gap, "limit", 200);
      // Not a figure of ours: how far below the peer the platform's own floor lies.
      rwbench::Report("app", "open-500-clips-bare-window", BareWindowMs(form->Handle()), "service-load",
                      peer);
    } else {
      std::fprintf(stderr, "app open-500-clips: the project did not open\n");
      status = 1;
    }
    if (UndoRedoImport(form, argv[2], ours, peer))
      rwbench::Report("app", "undo-redo-100-import", ours, "command-group", peer);
    else {
      std::fprintf(stderr, "app undo-redo-100-import: the import did not settle\n");
      status = 1;
    }
    form->Hide();
    // The form has to be gone before TearDownProgram undoes the set-up it was created under.
    Free(form);
  }
  TearDownProgram(ini);
  return status;
}

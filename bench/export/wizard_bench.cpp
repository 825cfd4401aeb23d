// An export through the wizard's windows (Next, then the progress window to its end)
// against the conversion driver alone with the same encode parameters, on the same
// timeline program. Run by wizard.py, which makes the source clip.
#define RW_BENCH_SKIN
#include "bench_support.h"

#include <cstdio>
#include <string>

#include "Convert.h"
#include "ConvertPreset.h"
#include "ExportFixture.h"
#include "Langs.h"
#include "QzEdit.h"
#include "SysConfigs.h"
#include "ve_entry.h"

namespace {

// Set by MainProc and polled by ThroughWindows, both on the thread that pumps messages. It must be
// false again before each Next click, or the wait would end at once on the previous round's
// result.
bool Done = false;
// Non-null only while ThroughWindows has an export under way; MainProc ignores WM_EXPORTSTART
// otherwise.
TConvertPresetForm* Wizard = nullptr;
// Created inside MainProc but freed by ThroughWindows once the wait is over.
TConvertForm* Progress = nullptr;
// As the main window does: the progress window opens when the wizard's Next succeeds.
LRESULT CALLBACK MainProc(HWND W, UINT M, WPARAM P, LPARAM L) noexcept {
    if (M == WM_EXPORTDONE || M == WM_EXPORTCLEANUP) Done = true;
    // The handler is noexcept, so an exception leaving it would terminate the process. The catch
    // ends the wait instead, which would otherwise run to its limit with no progress window to
    // finish it.
    if (M == WM_EXPORTSTART && Wizard) try {
            Progress = Create<TConvertForm>(static_cast<TComponent*>(nullptr));
            Progress->MainWindow = W;
            Progress->Wizard = Wizard;
            Progress->SetOutputFile(Wizard->OutputFile());
            Progress->SetConverter(Wizard->Converter);
            Progress->Show();
        } catch (...) {
            Done = true;
        }
    return DefWindowProcW(W, M, P, L);
}
// The driver's end, either way.
struct TEndWatch : TObject {
    RW_CLASS(TEndWatch, TObject)
    bool Ended = false;
    // Bound to both the finished and the failed event, so a failed conversion ends the wait as
    // well.
    void End(TObject*) { Ended = true; }
};

// Installed as ExportNoticeProc: it answers yes to every notice without showing anything, so no
// question waits for a user.
int NoNotice(const UnicodeString&, const UnicodeString&, const UnicodeString&, UINT) { return IDYES; }

// Times one export from the Next click until Done is set. Building the wizard falls outside the
// figure, while opening the progress window falls inside it, because MainProc does that during the
// wait. Used receives the wizard's parameters for DriverAlone.
double ThroughWindows(exporttest::TProgram& Program, HWND Main, const UnicodeString& Folder,
                      TEncodeParams& Used) {
    auto* conv = Create<TMediaConverter>();
    auto* wizard = Create<TConvertPresetForm>(static_cast<TComponent*>(nullptr));
    wizard->MainWindow = Main;
    wizard->EntryMode = 6;
    wizard->Converter = conv;
    wizard->SetVideoStream(Program.Video().Get());
    wizard->SetAudioStream(Program.Audio().Get());
    wizard->Show();
    wizard->EdtName->SetText(L"bench wizard");
    wizard->beOutput->SetText(Folder);
    Done = false;
    // Published before the click, since MainProc needs it when WM_EXPORTSTART arrives.
    Wizard = wizard;
    const double t0 = rwbench::NowMs();
    wizard->btnNextClick(nullptr);
    exporttest::PumpUntil([] { return Done; }, 300000);
    const double ms = rwbench::NowMs() - t0;
    // Taken before the wizard that holds the parameters is freed.
    Used = wizard->EncodeParams;
    // The progress window was handed both the wizard and the converter, so it goes first, then the
    // wizard, and the converter last.
    Free(Progress);
    Progress = nullptr;
    Free(wizard);
    Wizard = nullptr;
    // The streams come from the program, which later rounds use again, so the converter lets go of
    // them before it is freed.
    conv->SetVideoInput(nullptr);
    conv->SetAudioInput(nullptr);
    Free(conv);
    return ms;
}

double DriverAlone(exporttest::TProgram& Program, const TEncodeParams& Params, const std::wstring& Out) {
    auto* conv = Create<TMediaConverter>();
    // Lives on the stack and outlasts the converter, which is freed before this function returns.
    TEndWatch watch;
    conv->OnFinished = Bind(&watch, &TEndWatch::End);
    conv->OnFailed = Bind(&watch, &TEndWatch::End);
    const double t0 = rwbench::NowMs();
    conv->SetEncodeParams(Params);
    conv->SetOutputFile(Out);
    conv->SetAudioInput(Program.Audio().Get());
    conv->SetVideoInput(Program.Video().Get());
    conv->Start();
    exporttest::PumpUntil([&] { return watch.Ended; }, 300000);
    const double ms = rwbench::NowMs() - t0;
    conv->SetVideoInput(nullptr);
    conv->SetAudioInput(nullptr);
    Free(conv);
    return ms;
}

}  // namespace

RW_REGISTER(TEndWatch) {}

int main() {
    FCInitPlugins();
    const std::wstring out = exporttest::OutPath(L"");
    // An empty path short-circuits the test, so the skin is not started without an output folder.
    if (out.empty() ||
        !StartSkinBench("export", {L"Controls.xml", L"ProfileIcons.xml", L"FormatImage.xml"})) {
        std::printf("export wizard-mp4: failed: run through bench/export/wizard.py\n");
        return 1;
    }
    Config = TConfig::Init(UnicodeString(out) + L"\\bench.ini", L"");
    LoadLanguages(WideAppFilePath(L"Languages\\*.dat"));
    SelectLanguage(L"ENU");
    ExportNoticeProc = &NoNotice;
    WNDCLASSW wc{};
    // The window has no size and no visible style; it exists to receive the export messages
    // through MainProc.
    wc.lpfnWndProc = &MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RwBenchMain";
    RegisterClassW(&wc);
    HWND main = CreateWindowW(L"RwBenchMain", L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    int status = 0;
    {
        // The inner block destroys the program before the languages, the configuration and the
        // skin are shut down below.
        exporttest::TProgram program;
        if (!program.Build(6000)) {
            std::printf("export wizard-mp4: failed: no source clip\n");
            status = 1;
        } else {
            std::vector<double> ours, driver;
            TEncodeParams used{};
            for (int i = 0; i < 5; ++i) {
                // The wizard must run first in each round: it fills used, which the driver then
                // encodes with.
                ours.push_back(ThroughWindows(program, main, UnicodeString(out), used));
                driver.push_back(DriverAlone(program, used, out + L"\\bench driver.mp4"));
            }
            // With five rounds a median is the third value in order: 900, 910, 920, 950 and 2000
            // ms give 920, so one stalled run does not shift it.
            const double o = rwbench::Median(ours), d = rwbench::Median(driver);
            rwbench::Report("export", "wizard-mp4", o, "driver", d, 1);
        }
    }
    DestroyWindow(main);
    FreeLanguageMgr();
    Config.Done();
    StopSkinBench();
    return status;
}

// Times one move, one trim and one split, each with its undo, through the timeline service
// and an undo manager, on a program of 10 clips and on one of 500 clips in the same run, and
// saving then loading each program. Prints the cost at 500 against the cost at 10.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandManager.h"
#include "TimelineService.h"
#include "rw_bench.h"
#include "typinfo.h"
#include "ve_entry.h"

namespace {

using namespace rwbench;

// The three edits as the timeline's commands make them: each reads what it needs to revert.
class TBenchCommand : public TBaseCommand {
  RW_CLASS(TBenchCommand, TBaseCommand)
public:
  using inherited::Init;
  void Init(ITLService* AService, IInterface* ATrack, IInterface* AClip, int AKind) {
    inherited::Init();
    S = AService;
    Track = ATrack;
    Clip = AClip;
    Kind = AKind;
  }
  bool Execute() override {
    TClipInfo i;
    if (!S->GetClipInfo(Track, Clip, i)) return false;
    int64_t actual;
    switch (Kind) {
    case 0:
      Old = i.Position;
      return S->MoveClip(Clip, Track, i.Position + 40, actual, true);
    case 1:
      Old = i.OutPoint;
      return S->SetClipTrim(Clip, false, i.OutPoint - 500, actual);
    default: {
      Old = i.OutPoint;
      const int64_t at = i.InPoint + (i.OutPoint - i.InPoint) / 2;
      if (!Copy) S->CloneClip(Clip, Copy);
      return Copy && S->SetClipTrim(Clip, false, at, actual) && S->SetClipTrim(Copy.Get(), true, at, actual) &&
             S->InsertClip(Copy.Get(), Track, i.Position + (at - i.InPoint), actual);
    }
    }
  }
  bool Unexecute() override {
    int64_t actual;
    switch (Kind) {
    case 0: return S->MoveClip(Clip, Track, Old, actual, false);
    case 1: return S->SetClipTrim(Clip, false, Old, actual);
    default: return S->RemoveClip(Copy.Get(), Track) && S->SetClipTrim(Clip, false, Old, actual);
    }
  }

private:
  ITLService* S = nullptr;
  IInterface* Track = nullptr;
  IInterface* Clip = nullptr;
  int Kind = 0;
  int64_t Old = 0;
  TIntf<IInterface> Copy;
};

struct TProgram {
  TIntf<ITLService> Service;
  TIntf<IInterface> Video, Audio;
  TIntf<IInterface> Middle;  // the video clip that is edited
  int Clips = 0;
};

bool Build(TProgram& P, IInterface* Resource, int Clips) {
  P.Service = TIntf<ITLService>(Create<TTimeLineService>());
  P.Service->GetTrack(0, 0, P.Video);
  P.Service->GetTrack(1, 0, P.Audio);
  if (!P.Video || !P.Audio) return false;
  // Linked pairs laid end to end, 4 s each.
  for (int i = 0; i < Clips / 2; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      TIntf<IInterface> clip;
      int64_t duration = 0, actual = 0;
      if (!P.Service->CreateClip(static_cast<uint8_t>(kind), Resource, clip, duration)) return false;
      if (!P.Service->InsertClip(clip.Get(), (kind ? P.Audio : P.Video).Get(), int64_t(i) * duration, actual))
        return false;
      P.Service->SetClipProperty(clip.Get(), L"LINK", 1000 + i);
      if (kind == 0 && i == Clips / 4) P.Middle = clip;
    }
  }
  P.Clips = Clips;
  return true;
}

// Milliseconds for one round of the three edits, each done, recorded and undone.
double EditRound(TProgram& P, TCommandManager* Undo, int Rounds) {
  const double t0 = NowMs();
  for (int r = 0; r < Rounds; ++r) {
    for (int kind = 0; kind < 3; ++kind) {
      auto* c = Create<TBenchCommand>(P.Service.Get(), P.Video.Get(), P.Middle.Get(), kind);
      if (!c->Execute()) {
        Free(c);
        std::printf("error: an edit failed\n");
        std::exit(1);
      }
      Undo->AddCommand(c);
      Undo->Undo();
    }
  }
  return (NowMs() - t0) / Rounds;
}

double SaveLoad(TProgram& P) {
  const double t0 = NowMs();
  WideString text;
  if (!P.Service->SaveProject(text) || !P.Service->LoadProject(text)) {
    std::printf("error: save or load failed\n");
    std::exit(1);
  }
  return NowMs() - t0;
}

}  // namespace
RW_REGISTER(TBenchCommand) {}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: bench_timeline <media file>\n");
    return 2;
  }
  ITessary* lib = nullptr;
  if (FAILED(CreateResourceInstance(&lib)) || !lib) {
    std::printf("error: no resource library\n");
    return 1;
  }
  IAVResource* res = nullptr;
  if (FAILED(lib->OpenFile(argv[1], &res)) || !res) {
    std::printf("error: cannot open the media file\n");
    return 1;
  }
  TProgram small, large;
  if (!Build(small, res, 10) || !Build(large, res, 500)) {
    std::printf("error: cannot lay out the programs\n");
    return 1;
  }
  TOwned<TCommandManager> undo(Create<TCommandManager>());
  undo->SetUndoLimit(10000);

  // Turns of both sizes, so that drift on a shared machine hits both alike.
  const int rounds = 200;
  EditRound(small, undo.get(), rounds);
  EditRound(large, undo.get(), rounds);
  std::vector<double> smallEdit, largeEdit, smallSave, largeSave;
  for (int turn = 0; turn < 15; ++turn) {
    smallEdit.push_back(EditRound(small, undo.get(), rounds));
    largeEdit.push_back(EditRound(large, undo.get(), rounds));
  }
  for (int turn = 0; turn < 7; ++turn) {
    smallSave.push_back(SaveLoad(small) / small.Clips);
    largeSave.push_back(SaveLoad(large) / large.Clips);
  }
  const double e10 = Median(smallEdit), e500 = Median(largeEdit);
  const double s10 = Median(smallSave), s500 = Median(largeSave);
  std::printf("timeline edits-500-clips: ratio %.2f (ours %.4f ms, 10-clips %.4f ms)\n",
              e500 / e10, e500, e10);
  std::printf("timeline save-load-per-clip-500-clips: ratio %.2f (ours %.4f ms, 10-clips %.4f ms)\n", s500 / s10, s500,
              s10);
  undo.reset();
  small.Service.Reset();
  large.Service.Reset();
  res->Release();
  lib->Release();
  return 0;
}

// The timeline on screen with 500 clips against the same timeline with 10, side by side on
// one form, each over its own program of the real editing engine: a full repaint of the same
// visible span, one scroll step, rebuilding the controls from the program (per clip, with the
// engine's thumbnails timed apart), and one paint of the ruler at two hours against one
// minute. Rounds are interleaved so that machine noise hits both alike; the figures are
// medians. A cost that grows with the number of clips shows as a ratio above 1.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#define RW_BENCH_SKIN
#include "bench_support.h"
#include "ForwardingService.h"
#include "CommandManager.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "ve_entry.h"

RW_REGISTER(TForwardingService) {}

// Times the engine's thumbnails, which a rebuild asks for once per video clip.
class TThumbTimer : public TForwardingService {
  RW_CLASS(TThumbTimer, TForwardingService)
public:
  double Ms = 0;
  bool GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header, void*& Bits) override;
};
RW_REGISTER(TThumbTimer) {}

// The main window's side of an edit: one undo step per group.
class TUndoSide : public TObject {
  RW_CLASS(TUndoSide, TObject)
public:
  TCommandManager* Undo = nullptr;
  void BeginGroup(TObject*) { Undo->BeginGroup(); }
  void EndGroup(TObject*) { Undo->EndGroup(); }
};
RW_REGISTER(TUndoSide) {}

namespace {

void Report(const char* Figure, double Ours, double Peer, const char* PeerName) {
  std::printf("timeline-ui %s: ratio %.2f (ours %.3f ms, %s %.3f ms)\n", Figure, Peer > 0 ? Ours / Peer : 0.0, Ours,
              PeerName, Peer);
  std::fflush(stdout);
}

struct TTimeline {
  TTimeLineService* Service = nullptr;
  TIntf<ITLService> Intf;
  TThumbTimer* Timer = nullptr;
  TIntf<ITLService> TimerIntf;
  TTracksManager* Manager = nullptr;
  int Clips = 0;
  TCommandManager* Undo = nullptr;
  TUndoSide* Side = nullptr;
};

// A clip in view: the first whose left edge is on screen.
TBaseClip* ClipInView(TTracksManager* M) {
  for (TBaseClip* c : M->VideoTrack()->Items()->List())
    if (c->Left() >= 100 && c->Left() < 600) return c;
  return M->VideoTrack()->Items()->List().front();
}

void SelectOnlyClip(TTracksManager* M, TBaseClip* C) {
  M->SelectOnly(C->Track(), C, nullptr);
  C->SetSelected(true);
}

// Deleting the clip in view and undoing it, both painted.
double EditAndUndo(TTimeline& T) {
  TBaseClip* c = ClipInView(T.Manager);
  SelectOnlyClip(T.Manager, c);
  UpdateWindow(T.Manager->Handle());
  const double t0 = rwbench::NowMs();
  T.Manager->DeleteSelection();
  UpdateWindow(T.Manager->Handle());
  T.Undo->Undo();
  UpdateWindow(T.Manager->Handle());
  return rwbench::NowMs() - t0;
}

// Ghosts of the clip in view moved by Dx, painted.
double GhostStep(TTracksManager* M, int Dx) {
  const double t0 = rwbench::NowMs();
  M->MoveGhosts(Dx);
  UpdateWindow(M->Handle());
  return rwbench::NowMs() - t0;
}

double BandStep(TTracksManager* M, int X) {
  const double t0 = rwbench::NowMs();
  M->UpdateSelectionRect(nullptr, TPoint{90, 40}, TPoint{X, 150}, 0);
  UpdateWindow(M->Handle());
  return rwbench::NowMs() - t0;
}

double TrimStep(TTracksManager* M, TBaseClip* C, int Delta) {
  const double t0 = rwbench::NowMs();
  M->ClipTrimEvent(C, Delta, false, 1);
  UpdateWindow(M->Handle());
  return rwbench::NowMs() - t0;
}

// Clips of 4 s end to end on the video row, every third with a linked sound on the first
// audio row, made through the service and then shown by a rebuild.
bool MakeTimeline(TTimeline& T, TWinControl* Host, int Top, int Clips, IInterface* Media) {
  T.Service = Create<TTimeLineService>();
  T.Intf = TIntf<ITLService>(T.Service);
  TIntf<IInterface> video, audio;
  T.Intf->GetTrack(0, 0, video);
  T.Intf->GetTrack(1, 0, audio);
  if (!video || !audio) return false;
  for (int i = 0; i < Clips; ++i) {
    TIntf<IInterface> clip;
    int64_t length = 0, at = 0;
    if (!T.Intf->CreateClip(0, Media, clip, length) || !T.Intf->InsertClip(clip.Get(), video.Get(), i * length, at))
      return false;
    if (i % 3 == 0 && i + 1 < Clips) {
      TIntf<IInterface> sound;
      if (!T.Intf->CreateClip(1, Media, sound, length) || !T.Intf->InsertClip(sound.Get(), audio.Get(), at, at))
        return false;
      T.Intf->SetClipProperty(clip.Get(), L"LINK", 1000 + i);
      T.Intf->SetClipProperty(sound.Get(), L"LINK", 1000 + i);
      ++i;  // the pair counts as two clips
    }
  }
  T.Timer = Create<TThumbTimer>(T.Intf.Get());
  T.TimerIntf = TIntf<ITLService>(T.Timer);
  T.Manager = Create<TTracksManager>(Host);
  T.Manager->SetParent(Host);
  T.Manager->SetBounds(8, Top, 800, 235);
  T.Manager->SetTLService(T.TimerIntf.Get());
  T.Undo = Create<TCommandManager>();
  T.Side = Create<TUndoSide>();
  T.Side->Undo = T.Undo;
  T.Manager->OnCommand = Bind(T.Undo, &TCommandManager::AddCommand);
  T.Manager->OnBeginGroup = Bind(T.Side, &TUndoSide::BeginGroup);
  T.Manager->OnEndGroup = Bind(T.Side, &TUndoSide::EndGroup);
  T.Manager->RebuildFromService();
  T.Clips = int(T.Manager->AllClips().size());
  // The position a minute in: the short timeline scrolls too, so both steps really scroll.
  T.Manager->SetPosition(60000);
  T.Manager->ExtendTracks();
  return true;
}

double Repaint(TTracksManager* M) {
  const double t0 = rwbench::NowMs();
  InvalidateRect(M->Handle(), nullptr, TRUE);
  UpdateWindow(M->Handle());
  return rwbench::NowMs() - t0;
}

// One line step, alternating right and left so that both stay in range, painted before it
// returns.
double Scroll(TTracksManager* M, bool Right) {
  const double t0 = rwbench::NowMs();
  SendMessageW(M->Handle(), WM_HSCROLL, Right ? SB_LINERIGHT : SB_LINELEFT, 0);
  UpdateWindow(M->Handle());
  return rwbench::NowMs() - t0;
}

// Rebuild per clip, the engine's thumbnails left out (they are reported apart).
void Rebuild(TTimeline& T, std::vector<double>& PerClip, std::vector<double>& ThumbPerClip) {
  T.Timer->Ms = 0;
  const double t0 = rwbench::NowMs();
  T.Manager->RebuildFromService();
  UpdateWindow(T.Manager->Handle());
  const double total = rwbench::NowMs() - t0;
  PerClip.push_back((total - T.Timer->Ms) / T.Clips);
  ThumbPerClip.push_back(T.Timer->Ms / T.Clips);
}

// One paint of the ruler's visible part, as the area paints it.
double RulerPaint(TTimeRuler* R, HDC DC, int VisibleWidth) {
  const double t0 = rwbench::NowMs();
  const int saved = SaveDC(DC);
  IntersectClipRect(DC, 0, 0, VisibleWidth, R->Height());
  R->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  RestoreDC(DC, saved);
  GdiFlush();
  return rwbench::NowMs() - t0;
}

}  // namespace

bool TThumbTimer::GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header, void*& Bits) {
  const double t0 = rwbench::NowMs();
  const bool ok = inherited::GetClipThumbnail(Width, Height, Clip, Header, Bits);
  Ms += rwbench::NowMs() - t0;
  return ok;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_timeline-ui MEDIA\n");
    return 2;
  }
  if (!StartSkinBench("timeline-ui", {L"Controls.xml", L"MainFrm.xml"})) return 1;
  ITessary* lib = nullptr;
  if (FAILED(CreateResourceInstance(&lib)) || !lib) {
    std::fprintf(stderr, "bench timeline-ui: no media library\n");
    return 1;
  }
  TIntf<ITessary> library;
  *library.Put() = lib;
  IAVResource* media = nullptr;
  if (FAILED(library->OpenFile(argv[1], &media)) || !media) {
    std::fprintf(stderr, "bench timeline-ui: cannot open %ls\n", argv[1]);
    return 1;
  }
  TIntf<IInterface> resource;
  *resource.Put() = static_cast<IUnknown*>(media);

  // One form each: a form holds one tracks manager (its name is fixed).
  TSkinForm* forms[2] = {};
  for (int i = 0; i < 2; ++i) {
    forms[i] = CreateNew<TSkinForm>(nullptr);
    forms[i]->SetShowAnimate(false);
    forms[i]->SetBounds(20, 20 + i * 300, 840, 290);
    forms[i]->Show();
  }
  Application->ProcessMessages();

  TTimeline small, large;
  const double t0 = rwbench::NowMs();
  if (!MakeTimeline(small, forms[0], 20, 10, resource.Get()) || !MakeTimeline(large, forms[1], 20, 500, resource.Get())) {
    std::fprintf(stderr, "bench timeline-ui: the engine refused the clips\n");
    return 1;
  }
  std::fprintf(stderr, "bench timeline-ui: %d and %d clips made in %.0f ms\n", small.Clips, large.Clips, rwbench::NowMs() - t0);
  Application->ProcessMessages();

  for (int i = 0; i < 5; ++i) {
    Repaint(small.Manager);
    Repaint(large.Manager);
  }
  std::vector<double> paintSmall, paintLarge, scrollSmall, scrollLarge;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 10; ++i) paintSmall.push_back(Repaint(small.Manager));
    for (int i = 0; i < 10; ++i) paintLarge.push_back(Repaint(large.Manager));
    for (int i = 0; i < 10; ++i) scrollSmall.push_back(Scroll(small.Manager, i % 2 == 0));
    for (int i = 0; i < 10; ++i) scrollLarge.push_back(Scroll(large.Manager, i % 2 == 0));
    Application->ProcessMessages();
  }
  Report("repaint-500", rwbench::Median(paintLarge), rwbench::Median(paintSmall), "10-clips");
  Report("scroll-step-500", rwbench::Median(scrollLarge), rwbench::Median(scrollSmall), "10-clips");

  std::vector<double> rebuildSmall, rebuildLarge, thumbSmall, thumbLarge;
  for (int round = 0; round < 3; ++round) {
    Rebuild(small, rebuildSmall, thumbSmall);
    Rebuild(large, rebuildLarge, thumbLarge);
  }
  Report("rebuild-per-clip-500", rwbench::Median(rebuildLarge), rwbench::Median(rebuildSmall), "10-clips");
  Report("thumbnails-per-clip-500", rwbench::Median(thumbLarge), rwbench::Median(thumbSmall), "10-clips");

  // Rulers as long as two hours and one minute of content at the default scale.
  TTimeRuler* longRuler = large.Manager->Ruler();
  TTimeRuler* shortRuler = small.Manager->Ruler();
  longRuler->SetWidth(int(large.Manager->MsToPixels(2 * 3600 * 1000)));
  shortRuler->SetWidth(int(small.Manager->MsToPixels(60 * 1000)));
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 800, 40);
  HGDIOBJ old = SelectObject(mem, bmp);
  ReleaseDC(nullptr, screen);
  for (int i = 0; i < 5; ++i) {
    RulerPaint(longRuler, mem, 783);
    RulerPaint(shortRuler, mem, 783);
  }
  std::vector<double> rulerLong, rulerShort;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 10; ++i) rulerLong.push_back(RulerPaint(longRuler, mem, 783));
    for (int i = 0; i < 10; ++i) rulerShort.push_back(RulerPaint(shortRuler, mem, 783));
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  Report("ruler-paint-2h", rwbench::Median(rulerLong), rwbench::Median(rulerShort), "1-minute");

  // Editing: one delete and its undo; ghost, rubber-band and trim steps.
  for (int i = 0; i < 2; ++i) {
    EditAndUndo(small);
    EditAndUndo(large);
  }
  std::vector<double> editSmall, editLarge;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < 3; ++i) editSmall.push_back(EditAndUndo(small));
    for (int i = 0; i < 3; ++i) editLarge.push_back(EditAndUndo(large));
    Application->ProcessMessages();
  }
  Report("edit-undo-500", rwbench::Median(editLarge), rwbench::Median(editSmall), "10-clips");

  std::vector<double> ghostSmall, ghostLarge, bandSmall, bandLarge, trimSmall, trimLarge;
  TTimeline* both[2] = {&small, &large};
  for (int round = 0; round < 6; ++round) {
    for (TTimeline* t : both) {
      TTracksManager* m = t->Manager;
      SelectOnlyClip(m, ClipInView(m));
      m->ClipDragEvent(nullptr, nullptr, TPoint{}, TPoint{}, 0);
      auto& ghosts = t == &small ? ghostSmall : ghostLarge;
      for (int i = 0; i < 10; ++i) ghosts.push_back(GhostStep(m, 30 + (i % 2) * 7));
      m->ClipDragEvent(nullptr, nullptr, TPoint{}, TPoint{}, 2);  // a click: nothing moves
      auto& band = t == &small ? bandSmall : bandLarge;
      for (int i = 0; i < 10; ++i) band.push_back(BandStep(m, 300 + (i % 2) * 40));
      m->UpdateSelectionRect(nullptr, TPoint{90, 40}, TPoint{90, 40}, 1);
      TBaseClip* c = ClipInView(m);
      m->ClipTrimEvent(c, 0, false, 0);
      auto& trim = t == &small ? trimSmall : trimLarge;
      for (int i = 0; i < 10; ++i) trim.push_back(TrimStep(m, c, -10 - (i % 2) * 7));
      m->ClipTrimEvent(c, 0, false, 1);
      m->ClipTrimEvent(c, 0, false, 2);
      Application->ProcessMessages();
    }
  }
  Report("ghost-step-500", rwbench::Median(ghostLarge), rwbench::Median(ghostSmall), "10-clips");
  Report("band-step-500", rwbench::Median(bandLarge), rwbench::Median(bandSmall), "10-clips");
  Report("trim-step-500", rwbench::Median(trimLarge), rwbench::Median(trimSmall), "10-clips");

  // The commands may hold controls: they go before the forms.
  for (TTimeline* t : both) {
    Free(t->Undo);
    Free(t->Side);
  }
  for (TSkinForm* f : forms) Free(f);
  small.TimerIntf.Reset();
  large.TimerIntf.Reset();
  small.Intf.Reset();
  large.Intf.Reset();
  resource.Reset();
  library.Reset();
  StopSkinBench();
  return 0;
}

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
};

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

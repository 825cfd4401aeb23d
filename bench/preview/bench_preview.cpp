// The preview player against the engine's player alone, both with a 640 x 360 view on the
// same panel, fed the same kind of streams of the same PAL clip, measured interleaved in
// this process (medians):
// - first-frame-streams: handing a fresh pair of streams over and showing the first frame
//   (ours: SetStreams with its audio chain, then Seek; the engine: SetStream on its view,
//   the sound straight into the player, then Seek);
// - first-frame-seek: a seek while stopped, to the frame shown;
// - setting-to-frame: a clip's brightness changed and the frame shown again (ours: the
//   brightness command attached to its bar and player; the engine: the setter and Refresh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ClipEditCommand.h"
#include "ColorBlend.h"
#include "EngineQuery.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinForm.h"
#include "ve_entry.h"
#include "rw_bench.h"

namespace {

double Clock() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

void Report(const char* Figure, double Ours, double Engine) {
  std::printf("preview %s: ratio %.2f (ours %.3f ms, engine %.3f ms)\n", Figure, Engine > 0 ? Ours / Engine : 0.0,
              Ours, Engine);
  std::fflush(stdout);
}

// The engine's player alone, with one view.
struct TEnginePlayer {
  TIntf<IMediaPlayer> Player;
  TIntf<IPlayerViewMgr> Views;
  TIntf<IPlayerView> View;
  TIntf<IAudioInput> Audio;
  bool Make(HWND Parent, const RECT& R) {
    Player = CreateEngineObject<IMediaPlayer>(ve::CLSID_MediaPlayer);
    if (!Player || FAILED(Player->GetViewManager(Views.Put())) || !Views) return false;
    *View.Put() = Views->CreateView(Parent, &R);
    Audio = Query<IAudioInput>(Player.Get());
    return View && Audio;
  }
  void SetStreams(IMediaStream* Video, IMediaStream* Sound) {
    View->SetStream(1, Video);
    Audio->SetInput(Sound);
  }
};

struct TPair {
  TIntf<IMediaStream> Video, Audio;
};

TPair Streams(IMediaStreamFactory* Factory, IAVResource* Resource) {
  TPair p;
  TIntf<IUnknown> v, a;
  if (SUCCEEDED(Factory->CreateStreams(Resource, v.Put(), a.Put()))) {
    p.Video = Query<IMediaStream>(v.Get());
    p.Audio = Query<IMediaStream>(a.Get());
  }
  return p;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: bench_preview <media file>\n");
    return 2;
  }
  InitializeUnits({GDIPOBJUnit, GPGraphicsUnit, ColorBlendUnit, QzSkinEngineUnit, FormBaseUnit});
  InitForms();
  int status = 0;
  {
    TIntf<ITessary> lib;
    TIntf<IAVResource> res;
    TIntf<IMediaStreamFactory> factory;
    TIntf<ICorvane> service;
    if (FAILED(CreateResourceInstance(lib.Put())) || FAILED(lib->OpenFile(argv[1], res.Put())) ||
        FAILED(lib->GetStreamFactory(factory.Put())) || FAILED(CreateServiceInstance(service.Put()))) {
      std::printf("error: the engine cannot open %ls\n", argv[1]);
      return 1;
    }
    auto* form = CreateNew<TSkinForm>(nullptr);
    form->SetShowAnimate(false);
    form->SetBounds(20, 20, 700, 460);
    auto* panel = Create<TQzPanel>(form);
    panel->SetParent(form);
    panel->SetSkinName(L"NONE");
    panel->SetBounds(10, 10, 640, 360);
    auto* bar = Create<TQzVideoTrackBar>(form);
    bar->SetParent(form);
    bar->SetBounds(10, 380, 300, 20);
    bar->SetMin(-100);
    bar->SetMax(100);
    form->Show();
    Application->ProcessMessages();

    const RECT view{0, 0, 640, 360};
    auto* ours = Create<TMediaPlayer>(TRect(view), panel);
    TEnginePlayer engine;
    if (!engine.Make(panel->Handle(), view)) {
      std::printf("error: no engine player\n");
      return 1;
    }

    // First frame after the streams are handed over.
    std::vector<double> oursStreams, engineStreams;
    for (int round = 0; round < 21; ++round) {
      for (int side = 0; side < 2; ++side) {
        TPair p = Streams(factory.Get(), res.Get());
        const bool mine = (side + round) % 2 == 0;
        const double t0 = Clock();
        if (mine) {
          ours->SetStreams(p.Video.Get(), p.Audio.Get());
          ours->Seek(0, 0.0);
        } else {
          engine.SetStreams(p.Video.Get(), p.Audio.Get());
          engine.Player->Seek(0.0, 0);
        }
        (mine ? oursStreams : engineStreams).push_back(Clock() - t0);
        if (mine) ours->SetStreams(nullptr, nullptr);
        else engine.SetStreams(nullptr, nullptr);
      }
      Application->ProcessMessages();
    }

    // First frame after a seek while stopped.
    TPair a = Streams(factory.Get(), res.Get()), b = Streams(factory.Get(), res.Get());
    ours->SetStreams(a.Video.Get(), a.Audio.Get());
    engine.SetStreams(b.Video.Get(), b.Audio.Get());
    std::vector<double> oursSeek, engineSeek;
    const double targets[] = {2.0, 7.52, 4.2, 9.0, 1.12, 6.36, 3.0, 8.4, 0.48, 5.6};
    for (int round = 0; round < 3; ++round)
      for (double t : targets) {
        double t0 = Clock();
        ours->Seek(0, t);
        oursSeek.push_back(Clock() - t0);
        t0 = Clock();
        engine.Player->Seek(t, 0);
        engineSeek.push_back(Clock() - t0);
        Application->ProcessMessages();
      }
    ours->SetStreams(nullptr, nullptr);
    engine.SetStreams(nullptr, nullptr);

    // A clip setting changed, to the next frame shown: a clip of its own for each player.
    struct TClipOut {
      TIntf<IClip> Clip;
      TIntf<IVideoClipProcessor> Processor;
      TIntf<IMediaStream> Output;
    };
    auto makeClip = [&](TClipOut& C) {
      ClipCreatingArgs args{0, res.Get()};
      return SUCCEEDED(service->CreateClip(&args, C.Clip.Put())) &&
             (C.Processor = Query<IVideoClipProcessor>(C.Clip.Get())) &&
             SUCCEEDED(C.Processor->GetOutput(C.Output.Put())) && C.Output;
    };
    TClipOut mine, theirs;
    if (!makeClip(mine) || !makeClip(theirs)) {
      std::printf("error: no processed clip\n");
      status = 1;
    } else {
      ours->SetStreams(mine.Output.Get(), nullptr);
      ours->Seek(0, 2.0);
      engine.View->SetStream(1, theirs.Output.Get());
      engine.Player->Seek(2.0, 0);
      std::vector<double> oursSetting, engineSetting;
      auto* cmd = Create<TBrightnessCommand>(ours, mine.Processor.Get(), bar, 60, 0);
      for (int i = 0; i < 40; ++i) {
        for (int side = 0; side < 2; ++side) {
          const bool me = (side + i) % 2 == 0;
          const double t0 = Clock();
          if (me) {
            if (i % 4 < 2) cmd->Execute();
            else cmd->Unexecute();
          } else {
            theirs.Processor->SetBrightness(i % 4 < 2 ? 60 : 0);
            engine.Player->Refresh(-1);
          }
          (me ? oursSetting : engineSetting).push_back(Clock() - t0);
        }
        Application->ProcessMessages();
      }
      Free(cmd);
      ours->SetStreams(nullptr, nullptr);
      engine.View->SetStream(1, nullptr);
      Report("first-frame-streams", Median(oursStreams), Median(engineStreams));
      Report("first-frame-seek", Median(oursSeek), Median(engineSeek));
      Report("setting-to-frame", Median(oursSetting), Median(engineSetting));
    }
    Free(ours);
    engine = TEnginePlayer{};
    Free(form);
  }
  DoneForms();
  FinalizeUnits();
  return status;
}

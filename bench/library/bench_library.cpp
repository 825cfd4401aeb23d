// The media library in one run, each figure against a peer measured interleaved with it:
//   import-20: importing 20 files into the library (engine, resources, cells, thumbnails)
//     against the engine's own open plus thumbnail of the same files;
//   grid-1000: making the media view's 1000 cells from resources, painted, against filling
//     a plain list view (large icons from an image list) with the same thumbnails and names;
//   cache-500: reading and writing the cache with 500 items against the same with 10.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#define RW_BENCH_SKIN
#include "CommonFun.h"
#include "EngineQuery.h"
#include "MediaResourceModule.h"
#include "bench_support.h"
#include "inifiles.h"
#include "ve_entry.h"

namespace {

const auto Clock = rwbench::NowMs;
using rwbench::Median;

void Report(const char* Figure, double Ours, const char* Peer, double PeerMs) {
  std::printf("library %s: ratio %.2f (ours %.1f ms, %s %.1f ms)\n", Figure, PeerMs > 0 ? Ours / PeerMs : 0.0, Ours,
              Peer, PeerMs);
  std::fflush(stdout);
}

TSkinForm* gForm = nullptr;
constexpr int kViewW = 620, kViewH = 440;

// A library on fresh views of the form.
struct TLibrary {
  TQzImageView* Media = nullptr;
  TQzImageView* Transitions = nullptr;
  TMediaResourceModule* Module = nullptr;
  TLibrary() {
    Media = Create<TQzImageView>(gForm);
    Media->SetParent(gForm);
    Media->SetBounds(8, 8, kViewW, kViewH);
    Transitions = Create<TQzImageView>(gForm);
    Module = Create<TMediaResourceModule>(Media, Transitions);
  }
  ~TLibrary() {
    Free(Module);
    Free(Media);
    Free(Transitions);
  }
};

// Import: the same 20 files, each round into a new library.
void BenchImport(const std::vector<UnicodeString>& Files) {
  TIntf<ITessary> engine;
  Take(engine, [](ITessary** out) { return CreateResourceInstance(out); });
  std::vector<double> ours, peer;
  auto runPeer = [&] {
    double t0 = Clock();
    for (const UnicodeString& f : Files) {
      TIntf<IAVResource> r;
      if (!Take(r, [&](IAVResource** out) { return engine->OpenFile(f.c_str(), out); })) continue;
      r->SetThumbnailSize(80, 60);
      BITMAPINFOHEADER* h;
      void* bits;
      r->GetThumbnail(&h, &bits);
    }
    peer.push_back(Clock() - t0);
  };
  auto runOurs = [&] {
    TLibrary lib;
    TStringList list;
    for (const UnicodeString& f : Files) list.Add(f);
    double t0 = Clock();
    lib.Module->AddFiles(&list);
    ours.push_back(Clock() - t0);
    if (lib.Media->GetCount() != int(Files.size())) std::fprintf(stderr, "bench library: an import failed\n");
  };
  // Each goes first in every other round, so neither always meets warm files.
  for (int round = 0; round < 9; ++round) {
    if (round % 2) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
  }
  Report("import-20", Median(ours), "engine open+thumbnail", Median(peer));
}

// The grid: the media view's cells against a list view, from the same resources.
void BenchGrid(TMediaResourceList* Resources) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  std::vector<double> ours, peer;
  for (int round = 0; round < 3; ++round) {
    double t0 = Clock();
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_ICON, 8, 8, kViewW, kViewH,
                              gForm->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    HIMAGELIST images = ImageList_Create(80, 60, ILC_COLOR32, Resources->Count(), 16);
    SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, LPARAM(images));
    // Filled as a list view is filled for speed: its room reserved, drawing held back.
    SendMessageW(lv, LVM_SETITEMCOUNT, Resources->Count(), 0);
    SendMessageW(lv, WM_SETREDRAW, FALSE, 0);
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < Resources->Count(); ++i) {
      TMediaResource* r = Resources->GetItem(i);
      BITMAPINFOHEADER* h;
      void* bits;
      int image = -1;
      if (r->GetThumbnail(h, bits)) {
        HBITMAP bmp = CreateDIBitmap(screen, h, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS);
        image = ImageList_Add(images, bmp, nullptr);
        DeleteObject(bmp);
      }
      UnicodeString name;
      r->GetDisplayName(name);
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = i;
      item.pszText = const_cast<wchar_t*>(name.c_str());
      item.iImage = image;
      SendMessageW(lv, LVM_INSERTITEMW, 0, LPARAM(&item));
    }
    ReleaseDC(nullptr, screen);
    SendMessageW(lv, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(lv, nullptr, TRUE);
    UpdateWindow(lv);
    peer.push_back(Clock() - t0);
    DestroyWindow(lv);
    ImageList_Destroy(images);

    auto* view = Create<TQzImageView>(gForm);
    view->SetParent(gForm);
    view->SetBounds(8, 8, kViewW, kViewH);
    Application->ProcessMessages();
    auto* viewer = Create<TAVResourceViewer>(view);
    t0 = Clock();
    for (int i = 0; i < Resources->Count(); ++i) viewer->AddItem(Resources->GetItem(i));
    UpdateWindow(view->Handle());
    ours.push_back(Clock() - t0);
    Free(viewer);
    Free(view);
    Application->ProcessMessages();
  }
  Report("grid-1000", Median(ours), "list view", Median(peer));
}

// A cache of N items made from the sections of a saved one, repeated under new names.
void WriteCache(const UnicodeString& Source, const UnicodeString& Target, int N) {
  TMemIniFile from(Source);
  TStringList sections;
  from.ReadSections(&sections);
  WideDeleteFile(Target);
  TMemIniFile to(Target);
  for (int i = 0; i < N; ++i) {
    UnicodeString s = sections.Strings(i % sections.Count());
    UnicodeString name = NewGUIDText();
    to.WriteString(name, L"AVFileInfo", from.ReadString(s, L"AVFileInfo", L""));
    to.WriteString(name, L"ThumbnailData", from.ReadString(s, L"ThumbnailData", L""));
  }
  to.UpdateFile();
}

double LoadAndSave(const UnicodeString& Name) {
  TLibrary lib;
  double t0 = Clock();
  lib.Module->LoadCache(Name);
  lib.Module->SaveCache(Name);
  return Clock() - t0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_library MEDIA-FOLDER\n");
    return 2;
  }
  if (!StartSkinBench("library", {L"Controls.xml"})) return 1;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  UnicodeString work = UnicodeString(temp) + L"rw-bench-library-" + IntToStr(int(GetCurrentProcessId()));
  WideForceDirectories(work);
  DataDir = work + L"\\";

  // 20 distinct files: the made media, each under two names.
  const wchar_t* media[] = {L"mpeg4_bframes.avi", L"h264_aac.mp4", L"anamorphic.mp4", L"mjpeg_pcm.avi",
                            L"vp8_vorbis.webm",   L"mpeg2.mpg",    L"h264_ac3.mkv",   L"still.png",
                            L"still.jpg",         L"noise.avi"};
  std::vector<UnicodeString> files;
  for (int i = 0; i < 20; ++i) {
    UnicodeString from = UnicodeString(argv[1]) + L"\\" + media[i % 10];
    UnicodeString to = DataDir + IntToStr(i) + L"-" + media[i % 10];
    CopyFileW(from.c_str(), to.c_str(), FALSE);
    files.push_back(to);
  }

  gForm = CreateNew<TSkinForm>(nullptr);
  gForm->SetShowAnimate(false);
  gForm->SetBounds(20, 20, kViewW + 40, kViewH + 60);
  gForm->Show();
  Application->ProcessMessages();

  BenchImport(files);

  {
    // The 20 files' cache, and 1000 resources rebuilt from it for the grid.
    TLibrary lib;
    TStringList list;
    for (const UnicodeString& f : files) list.Add(f);
    lib.Module->AddFiles(&list);
    lib.Module->SaveCache(L"seed.ini");
  }
  WriteCache(DataDir + L"seed.ini", DataDir + L"grid.ini", 1000);
  {
    TLibrary lib;
    lib.Module->LoadCache(L"grid.ini");
    BenchGrid(lib.Module->MediaManager()->List());
    lib.Module->SaveCache(L"");
  }

  WriteCache(DataDir + L"seed.ini", DataDir + L"c10.ini", 10);
  WriteCache(DataDir + L"seed.ini", DataDir + L"c500.ini", 500);
  std::vector<double> small, large;
  for (int round = 0; round < 3; ++round) {
    small.push_back(LoadAndSave(L"c10.ini"));
    large.push_back(LoadAndSave(L"c500.ini"));
  }
  Report("cache-500", Median(large), "10-items", Median(small));

  Free(gForm);
  StopSkinBench();
  for (const UnicodeString& f : files) WideDeleteFile(f);
  for (const wchar_t* n : {L"seed.ini", L"grid.ini", L"c10.ini", L"c500.ini", L"AVResource.ini"})
    WideDeleteFile(DataDir + n);
  RemoveDirectoryW(work.c_str());
  return 0;
}

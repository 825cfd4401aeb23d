// ./rw bench skin: the default skin beside the program, loaded whole (every file and every
// image) against decoding the same PNG files with GDI+ alone; and a sliced skin picture
// drawn into an 800x600 32-bit target against one GDI+ DrawImage into the same target.
// Prints ours / peer ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GDIPOBJ.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "rw_bench.h"

// After our headers: it defines the pixel formats as macros.
#include <gdiplus.h>

namespace {

using namespace rwbench;

std::wstring SkinFolder() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dir = exe;
  dir.resize(dir.find_last_of(L'\\') + 1);
  return dir + L"Skin\\Default";
}

std::vector<std::wstring> FilesOf(const std::wstring& Folder, const wchar_t* Pattern) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((Folder + L"\\" + Pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

// Every file of the skin, then every image any state or slice names.
int LoadWholeSkin(const std::wstring& Folder, const std::vector<std::wstring>& Xml) {
  TOwned<TQzSkinEngine> engine(Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr)));
  engine->SetSkinFolder(Folder);
  for (const std::wstring& f : Xml) engine->LoadSkinFile(f);
  int images = 0;
  for (TSkinItem* item : engine->Items()->Items()) {
    if (TSkinImageRef* ref = item->GetImageRef()) images += ref->GetImage(1) != nullptr;
    for (auto& p : item->Parts)
      if (p->Graphic->IsAssigned()) images += p->Graphic->GetImage(1) != nullptr;
  }
  return images;
}

// What GDI+ alone needs to make the same pictures usable: decode each into 32-bit pixels.
int DecodeWithGdiplus(const std::wstring& Folder, const std::vector<std::wstring>& Png) {
  using namespace Gdiplus;
  int n = 0;
  for (const std::wstring& f : Png) {
    GpBitmap* bmp = nullptr;
    if (DllExports::GdipCreateBitmapFromFile((Folder + L"\\" + f).c_str(), &bmp) != Ok || !bmp) continue;
    UINT w = 0, h = 0;
    DllExports::GdipGetImageWidth(bmp, &w);
    DllExports::GdipGetImageHeight(bmp, &h);
    Rect r(0, 0, INT(w), INT(h));
    BitmapData data{};
    if (DllExports::GdipBitmapLockBits(bmp, &r, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) == Ok) {
      DllExports::GdipBitmapUnlockBits(bmp, &data);
      ++n;
    }
    DllExports::GdipDisposeImage(bmp);
  }
  return n;
}

void LoadBench(const std::wstring& Folder) {
  const std::vector<std::wstring> xml = FilesOf(Folder, L"*.xml");
  const std::vector<std::wstring> png = FilesOf(Folder, L"*.png");
  if (xml.empty() || png.empty()) {
    std::printf("skin load-default: no skin beside the program\n");
    return;
  }
  int ours = 0, peer = 0;
  double oursMs = 0, peerMs = 0;
  BestOfTurns(9, [&] { ours = LoadWholeSkin(Folder, xml); }, [&] { peer = DecodeWithGdiplus(Folder, png); }, oursMs,
              peerMs);
  std::printf("skin load-default: ratio %.2f (ours %.2f ms, gdiplus %.2f ms) [%d images, gdiplus %d]\n",
              oursMs / peerMs, oursMs, peerMs, ours, peer);
  std::fflush(stdout);
}

void DrawBench(const std::wstring& Folder) {
  using namespace Gdiplus;
  TOwned<TQzSkinEngine> engine(Create<TQzSkinEngine>(static_cast<TComponent*>(nullptr)));
  engine->SetSkinFolder(Folder);
  engine->LoadSkinFile(L"Controls.xml");
  TSkinItemState* state = TSkinItem::GetPartStateByIndex(engine->FindSkinItem(L"SkinForm"), 0, 1);
  TBitmap* bmp = state ? state->GetBitmap() : nullptr;
  if (!bmp) {
    std::printf("skin draw-sliced-800x600: no form picture\n");
    return;
  }
  const RECT src = state->GetRect();
  TOwned<TBitmap> target(Create<TBitmap>());
  target->SetPixelFormat(pf32bit);
  target->SetSize(800, 600);
  HDC dc = target->Canvas()->Handle();
  const RECT dest{0, 0, 800, 600};
  const double oursMs = Best(30, [&] {
    for (int i = 0; i < 10; ++i) DrawSkinStateDC(state, dc, dest);
    GdiFlush();
  });

  // The peer draws the same PNG once, stretched to the same size.
  GpBitmap* image = nullptr;
  const std::wstring file = Folder + L"\\SkinForm.png";
  DllExports::GdipCreateBitmapFromFile(file.c_str(), &image);
  GpGraphics* g = nullptr;
  DllExports::GdipCreateFromHDC(dc, &g);
  double peerMs = 0;
  if (image && g) {
    DllExports::GdipSetInterpolationMode(g, Gdiplus::InterpolationModeNearestNeighbor);
    peerMs = Best(30, [&] {
      for (int i = 0; i < 10; ++i)
        DllExports::GdipDrawImageRectRectI(g, image, 0, 0, 800, 600, src.left, src.top, src.right - src.left,
                                           src.bottom - src.top, Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
      DllExports::GdipFlush(g, Gdiplus::FlushIntentionSync);
      GdiFlush();
    });
  }
  if (g) DllExports::GdipDeleteGraphics(g);
  if (image) DllExports::GdipDisposeImage(image);
  std::printf("skin draw-sliced-800x600: ratio %.2f (ours %.3f ms, gdiplus %.3f ms)\n",
              peerMs > 0 ? oursMs / peerMs : 0.0, oursMs / 10, peerMs / 10);
  std::fflush(stdout);
}

}  // namespace

int main() {
  try {
    StartupGdiplus();
    const std::wstring folder = SkinFolder();
    LoadBench(folder);
    DrawBench(folder);
    ShutdownGdiplus();
  } catch (const std::exception& e) {
    std::printf("skin: failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

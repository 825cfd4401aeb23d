// The profile picker open on a category of 240 formats (written in the catalogue's own
// format file layout, each with a name and a two-line description), measured in this
// process: a one-line scroll of the items (pixels moved, the uncovered strip painted)
// against a full repaint of the items area, and a re-layout whose item measurements are
// cached against the first layout, which measures every item. Medians of many rounds,
// interleaved.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#define RW_BENCH_SKIN
#include "Langs.h"
#include "ProfilePicker.h"
#include "bench_support.h"

namespace {

constexpr int kFormats = 240;

const auto Clock = rwbench::NowMs;
using rwbench::Median;

std::wstring WriteFormats() {
  static const char* icons[] = {"mp4", "avi", "wmv", "mov", "mkv", "flv", "webm", "mp3"};
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"bench-picker-formats.dat";
  std::ofstream out(path.c_str(), std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Formats>\n";
  for (int i = 0; i < kFormats; ++i)
    out << "  <FormatInfo id=\"" << 1000 + i << "\" categoryid=\"" << 1 + i % 3 << "\" FourCC=\"MP4\" icon=\""
        << icons[i % 8] << "\" Format=\".mp4\"><name>Format number " << i
        << "</name><description>H.264 video with AAC audio at a bit rate that suits playback on most "
           "computers and players, number "
        << i << "</description></FormatInfo>\n";
  out << "</Formats>\n";
  return path;
}

void ForgetMeasurements(TProfilePane* Pane, bool Items) {
  for (int i = 0; Items && i < Pane->FormatItems()->Count(); ++i)
    for (auto& l : Pane->FormatItems()->Items(i)->Layouts) l = TProfileItemLayout{};
  for (int i = 0; i < Pane->CateList()->Count(); ++i) Pane->CateList()->Items(i)->ResetLayout();
}

double Layout(TProfilePane* Pane, bool Cached) {
  ForgetMeasurements(Pane, !Cached);
  const double t0 = Clock();
  Pane->LayoutPane();
  return Clock() - t0;
}

void Report(const char* Figure, double Ours, const char* PeerName, double Peer) {
  std::printf("picker %s: ratio %.2f (ours %.3f ms, %s %.3f ms)\n", Figure, Peer > 0 ? Ours / Peer : 0.0, Ours,
              PeerName, Peer);
  std::fflush(stdout);
}

}  // namespace

int main() {
  if (!StartSkinBench("picker", {L"Controls.xml", L"ProfileIcons.xml"})) return 1;
  const std::wstring formats = WriteFormats();
  auto* form = CreateNew<TSkinForm>(nullptr);
  form->SetShowAnimate(false);
  form->SetBounds(20, 20, 560, 120);
  form->Show();
  auto* edit = Create<TOvProfileEdit>(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 300, 24);
  edit->SetPopupDirection(wpdDown);
  TProfilePane* pane = edit->Pane();
  pane->SetCateImagesSkin(L"ProfileMenuIcons");
  pane->SetItemImagesSkin(L"ProfileIcons");
  // A pane as tall as a long list gets on a 1024-line screen: ten rows and more.
  pane->Constraints().MinHeight = 640;
  pane->LoadProfileFiles(WideAppFilePath(ProfileFileName), formats, L"");
  pane->SetCurrentCategory(pane->CateList()->IndexOfType(pctAll));
  edit->DropDown();
  Application->ProcessMessages();
  TProfileCategory* all = pane->OpenCategory();
  if (!all || all->Items->Count() < kFormats) {
    std::fprintf(stderr, "bench picker: the category holds %d formats\n", all ? all->Items->Count() : 0);
    return 1;
  }
  const HWND wnd = pane->Handle();
  const auto scroll = [&](int Dy) {
    const double t0 = Clock();
    pane->ScrollItems(Dy);
    return Clock() - t0;
  };
  const auto repaint = [&] {
    RECT a = pane->ItemsRect();
    const double t0 = Clock();
    InvalidateRect(wnd, &a, FALSE);
    UpdateWindow(wnd);
    return Clock() - t0;
  };
  pane->ScrollItems(pane->ContentHeight() / 2);
  UpdateWindow(wnd);
  std::vector<double> line, full, first, cached;
  for (int round = 0; round < 12; ++round) {
    // Interleaved, so that the load of the machine weighs on both alike.
    for (int i = 0; i < 30; ++i) {
      line.push_back(scroll(i % 2 ? -pane->ItemHeight() : pane->ItemHeight()));
      full.push_back(repaint());
    }
    for (int i = 0; i < 3; ++i) first.push_back(Layout(pane, false));
    for (int i = 0; i < 3; ++i) cached.push_back(Layout(pane, true));
    Application->ProcessMessages();
  }
  Report("scroll-line-240", Median(line), "full-repaint", Median(full));
  Report("relayout-cached-240", Median(cached), "first-layout", Median(first));

  pane->ClosePane();
  Free(form);
  DeleteFileW(formats.c_str());
  FreeLanguageMgr();
  StopSkinBench();
  return 0;
}

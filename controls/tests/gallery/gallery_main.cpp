// Builds each group's gallery form from the registered rows, shows it on the test display
// and saves what the screen shows as artifacts/gallery-<group>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "gallery.h"
#include "rw_png.h"
#include "rw_skin_test.h"
#include "stdctrls.h"

namespace {
class TGalleryTitle : public TCustomLabel {
  RW_CLASS(TGalleryTitle, TCustomLabel)
};
}  // namespace
RW_REGISTER(TGalleryTitle) {}

namespace gallery {
namespace {
std::vector<TRow>& Rows() {
  static std::vector<TRow> rows;
  return rows;
}

constexpr int kFormWidth = 1240;
constexpr int kTitleWidth = 150;
constexpr int kMargin = 12;
constexpr int kGap = 10;
constexpr int kMaxRowHeight = 260;
}  // namespace

TRegistrar::TRegistrar(const char* Group, int Order, const char* Title, TBuildRow Build) {
  Rows().push_back({Group, Order, Title, Build});
}

void Settle(int Ms) {
  DWORD end = GetTickCount() + DWORD(Ms);
  while (int(GetTickCount() - end) < 0) {
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

namespace {
UnicodeString Wide(const char* S) { return UnicodeString(S, S + strlen(S)); }

// One gallery form: a title per row on the left, the row's controls beside it. Answers
// the path of the screenshot, empty when the capture failed.
std::wstring ShowGroup(const std::string& Group, std::vector<int>& Heights, size_t& Colours) {
  std::vector<TRow> rows;
  for (const TRow& r : Rows())
    if (Group == r.Group) rows.push_back(r);
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Order < b.Order; });

  auto* form = CreateNew<TSkinForm>(nullptr);
  form->SetShowAnimate(false);
  form->SetCaption(Wide(("Gallery: " + Group).c_str()));
  form->SetBounds(10, 10, kFormWidth, 200);
  int top = kMargin;
  int width = kFormWidth - kTitleWidth - 3 * kMargin;
  for (const TRow& r : rows) {
    auto* title = Create<TGalleryTitle>(form);
    title->SetParent(form);
    title->SetTransparent(true);
    title->Font()->SetColor(TColor(0x404040));
    title->SetBounds(kMargin, top + 4, kTitleWidth, 20);
    title->SetCaption(Wide(r.Title));
    int h = r.Build(form, kMargin + kTitleWidth, top, width);
    Heights.push_back(h);
    top += std::max(h, 24) + kGap;
  }
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  form->Show();
  Settle(200);
  // The skinned frame's height is known once the form is shown.
  int frame = form->Height() - form->ClientHeight();
  form->SetBounds(10, 10, kFormWidth, std::min(top + kMargin + frame, 1000));
  Settle(800);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle(400);
  RECT r;
  GetWindowRect(form->Handle(), &r);
  std::vector<uint32_t> px = rwpng::CaptureScreen(r);
  Free(form);
  std::set<uint32_t> seen;
  for (size_t i = 0; i < px.size() && seen.size() < 64; i += 7) seen.insert(px[i] & 0xFFFFFF);
  Colours = seen.size();
  std::wstring path = rwpng::ArtifactDir() + L"\\gallery-" + std::wstring(Group.begin(), Group.end()) + L".png";
  if (px.empty() || !rwpng::Save(path, px.data(), r.right - r.left, r.bottom - r.top)) return {};
  return path;
}
}  // namespace

// Every group that has rows gets a form; each row must place something, and the picture
// must not be nearly one flat colour (a form that never painted).
TEST(Gallery, EveryGroupIsShownAndSaved) {
  std::set<std::string> groups;
  for (const TRow& r : Rows()) groups.insert(r.Group);
  if (groups.empty()) GTEST_SKIP() << "no gallery rows are built";
  for (const std::string& g : groups) {
    std::vector<int> heights;
    size_t colours = 0;
    std::wstring path = ShowGroup(g, heights, colours);
    ASSERT_FALSE(path.empty()) << g;
    EXPECT_GE(colours, 16u) << g << ": the form shows almost one colour";
    for (size_t i = 0; i < heights.size(); ++i) {
      EXPECT_GT(heights[i], 0) << g << " row " << i;
      EXPECT_LE(heights[i], kMaxRowHeight) << g << " row " << i;
    }
    std::wcout << L"gallery saved: " << path << std::endl;
  }
}
}  // namespace gallery

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

// Showing an answer in the HTML view (load, layout and first paint in a shown window): a
// 1 MB document against the same view showing a 10 KB document of the same kind, scaled
// per byte, so a ratio near 1 means the cost grows linearly with the size. Three kinds:
// release notes (headings and lists), plain lines with breaks, and unclosed list items.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "htmlview.h"
#include "rw_bench.h"

namespace {

// The view as a window of its own on the screen.
class TShownView : public THtmlView {
  RW_CLASS(TShownView, THtmlView)
protected:
  void CreateParams(TCreateParams& Params) override {
    inherited::CreateParams(Params);
    Params.Style = (Params.Style & ~DWORD(WS_CHILD)) | WS_POPUP;
    Params.WndParent = nullptr;
  }
};

// Documents of about Bytes characters.
UnicodeString Notes(size_t Bytes) {
  UnicodeString h;
  for (int v = 0; h.size() < Bytes; ++v) {
    h += L"<h3>Version 3." + std::to_wstring(v) + L"</h3><ul>";
    h += L"<li>The player keeps &amp; shows its <b>position</b> after a seek</li>";
    h += L"<li>Fixed: <a href=\"https://example.com/notes\">exports</a> of long clips</li></ul>\r\n";
  }
  return h;
}
UnicodeString Lines(size_t Bytes) {
  UnicodeString h;
  for (int v = 0; h.size() < Bytes; ++v) h += L"Line " + std::to_wstring(v) + L" of the answer<br>\r\n";
  return h;
}
UnicodeString OpenItems(size_t Bytes) {
  UnicodeString h = L"<ul>";
  while (h.size() < Bytes) h += L"<li>";
  return h;
}

// Milliseconds from LoadFromString to the end of the first paint.
double Show(THtmlView* View, const UnicodeString& Html) {
  View->LoadFromString(L"");
  UpdateWindow(View->Handle());
  const auto t0 = std::chrono::steady_clock::now();
  View->LoadFromString(Html);
  UpdateWindow(View->Handle());
  GdiFlush();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

RW_REGISTER(TShownView) {}

int main() {
  TShownView* view = Create<TShownView>(nullptr);
  view->SetBounds(20, 20, 640, 480);
  view->HandleNeeded();
  ShowWindow(view->Handle(), SW_SHOWNOACTIVATE);
  struct TKind {
    const char* Name;
    UnicodeString (*Make)(size_t);
  } kinds[] = {{"notes", Notes}, {"lines", Lines}, {"open-li", OpenItems}};
  for (const TKind& k : kinds) {
    const UnicodeString small = k.Make(10 * 1024), large = k.Make(1024 * 1024);
    std::vector<double> s, l;
    for (int i = 0; i < 5; ++i) {
      s.push_back(Show(view, small));
      l.push_back(Show(view, large));
    }
    const double ms = Median(l), scaled = Median(s) * double(large.size()) / double(small.size());
    std::printf("htmlview %s-1mb: ratio %.2f (ours %.1f ms, 10kb-scaled %.1f ms)\n", k.Name, ms / scaled, ms, scaled);
  }
  Free(view);
  return 0;
}

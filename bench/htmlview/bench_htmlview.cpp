// Showing an answer in the HTML view (load, layout and first paint in a shown window): a
// 1 MB document against the same view showing a 10 KB document of the same kind, scaled
// per byte, so a ratio near 1 means the cost grows linearly with the size. Three kinds:
// release notes (headings and lists), plain lines with breaks, and unclosed list items.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "htmlview.h"

namespace {

double Ms() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

class TBenchHost : public TCustomControl {
  RW_CLASS(TBenchHost, TCustomControl)
public:
  void Init(TComponent* AOwner) override {
    inherited::Init(AOwner);
    FControlStyle << csAcceptsControls;
    FVisible = false;
  }

protected:
  void CreateParams(TCreateParams& Params) override {
    inherited::CreateParams(Params);
    Params.Style = WS_POPUP | WS_CLIPCHILDREN;
    Params.WndParent = nullptr;
  }
};

// A document of about Bytes characters.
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
  Pump();
  const double t0 = Ms();
  View->LoadFromString(Html);
  UpdateWindow(View->Handle());
  GdiFlush();
  return Ms() - t0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

RW_REGISTER(TBenchHost) {}

int main() {
  TBenchHost* host = Create<TBenchHost>(nullptr);
  host->SetBounds(20, 20, 640, 480);
  THtmlView* view = Create<THtmlView>(host);
  view->SetBounds(0, 0, 640, 480);
  view->SetParent(host);
  host->Show();
  Pump();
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
  Free(host);
  Pump();
  return 0;
}

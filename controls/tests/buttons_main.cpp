#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "buttons_support.h"

RW_REGISTER(TClickLog) {}

TDib::TDib(int W, int H, COLORREF Fill) : FW(W), FH(H) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = -H;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  FDC = CreateCompatibleDC(nullptr);
  FBmp = CreateDIBSection(FDC, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
  FOld = SelectObject(FDC, FBmp);
  const uint32_t p = (GetRValue(Fill) << 16) | (GetGValue(Fill) << 8) | GetBValue(Fill);
  for (int i = 0; i < W * H; ++i) FBits[i] = p;
}

TDib::~TDib() {
  SelectObject(FDC, FOld);
  DeleteObject(FBmp);
  DeleteDC(FDC);
}

COLORREF TDib::At(int X, int Y) const {
  GdiFlush();
  const uint32_t p = FBits[Y * FW + X];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::string Hex(COLORREF c) {
  char b[16];
  snprintf(b, sizeof b, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return b;
}

void DrawStateInto(TDib& Dib, TSkinItemState* State, const RECT& Rect) {
  TOwned<TCanvas> c(Create<TCanvas>());
  c->SetHandle(Dib.DC());
  DrawSkinState(State, c.get(), Rect);
  c->SetHandle(nullptr);
}

// One form serves a whole suite: freeing a shown top-level window costs Wine about two
// seconds. Each test frees the controls it put on it.
void ButtonsTest::SetUpTestSuite() {
  SetCursorPos(1, 1);  // away from the test forms
  Form = CreateNew<TSkinForm>(nullptr);
  Form->SetShowAnimate(false);
  Form->SetBounds(200, 150, 420, 260);
  Form->Show();
  Pump();
}

void ButtonsTest::TearDownTestSuite() {
  TObject::Free(Form);
  Form = nullptr;
  Pump();
}

void ButtonsTest::SetUp() {
  ASSERT_TRUE(Form);
  FOwnComponents = Form->ComponentCount();
  Form->SetFocus();
  Form->SetModalResult(mrNone);
  Pump();
}

void ButtonsTest::TearDown() {
  // What the test made, last first; the form's own parts stay.
  while (Form->ComponentCount() > FOwnComponents) TObject::Free(Form->Components(Form->ComponentCount() - 1));
  Pump();
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{}, {L"MainFrm.xml"}, {}}); }

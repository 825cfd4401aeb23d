// The bars' tests: units, forms layer and the default skin, and the shared helpers.
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "FormBase.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "WideFileUtils.h"
#include "bars_support.h"
#include "forms.h"

// X and Y count from the state's rectangle inside the bitmap and must stay within it. A pixel has
// alpha in its top byte and blue in its lowest, while a COLORREF has red lowest, hence the
// repacking. Without a picture the test fails and Opaque keeps its old value.
COLORREF StatePixel(TSkinItemState* State, int X, int Y, bool* Opaque) {
  TBitmap* bmp = State ? State->GetBitmap() : nullptr;
  if (!bmp) {
    ADD_FAILURE() << "the state has no picture";
    return 0;
  }
  const RECT r = State->GetRect();
  const uint32_t p = static_cast<const uint32_t*>(bmp->ScanLine(r.top + Y))[r.left + X];
  if (Opaque) *Opaque = (p >> 24) == 0xFF;
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int DiffParentPaint(TControl* Control) {
  TWinControl* parent = Control->Parent();
  TDib whole(parent->Width(), parent->Height()), alone(Control->Width(), Control->Height());
  parent->PaintTo(whole.DC(), 0, 0);
  PaintInto(Control, alone);
  int n = 0;
  for (int y = 0; y < alone.Height(); ++y)
    for (int x = 0; x < alone.Width(); ++x)
      if (whole.At(Control->Left() + x, Control->Top() + y) != alone.At(x, y)) ++n;
  return n;
}

RW_REGISTER(TBarHost) {}

void TBarHost::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FVisible = false;  // shown by ShowHost
  // As a COLORREF this is RGB(32, 48, 64), the default fill of TDib. A transparent bar painted
  // alone thus lies on the same colour as on the host, which DiffParentPaint relies on.
  SetColor(TColor(0x403020));
}

TBarHost* ShowHost(int W, int H) {
  auto* host = Create<TBarHost>(nullptr);
  host->SetBounds(40, 40, W, H);
  host->Show();
  // The real pointer rests away from the bars, so the system's own enter and leave
  // tracking stays out of the tests.
  SetCursorPos(900, 900);
  Pump();
  return host;
}

namespace {
// Moves a point of the bar into its parent's client area: (60, 8) on a bar at (20, 20) becomes
// (80, 28).
LPARAM At(TControl* C, int X, int Y) { return MAKELPARAM(C->Left() + X, C->Top() + Y); }
}  // namespace

void MouseDownAt(TControl* C, int X, int Y, UINT Msg) {
  const WPARAM keys = Msg == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON;
  SendMessageW(C->Parent()->Handle(), Msg, keys, At(C, X, Y));
}
void MouseMoveAt(TControl* C, int X, int Y, bool LeftDown) {
  SendMessageW(C->Parent()->Handle(), WM_MOUSEMOVE, LeftDown ? MK_LBUTTON : 0, At(C, X, Y));
}
void MouseUpAt(TControl* C, int X, int Y, UINT Msg) {
  SendMessageW(C->Parent()->Handle(), Msg, 0, At(C, X, Y));
}
// Performed on the control itself, so no pointer movement is needed.
void MouseLeave(TControl* C) { C->Perform(CM_MOUSELEAVE, 0, 0); }

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }

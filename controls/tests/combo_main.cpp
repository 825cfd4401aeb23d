/*
 * Runs the combo-box tests and provides what they share: one host form, made on first request and
 * reused, and the painting of a combo into a bitmap. Fixtures ask for the form in their set-up,
 * and main's clean-up frees it when the run ends.
 */
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "FormBase.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "combo_support.h"

namespace {
TForm* gHost = nullptr;
}  // namespace

TForm* ShowHostForm() {
  if (!gHost) {
    gHost = CreateNew<TForm>(nullptr);
    gHost->SetBounds(100, 100, 400, 300);
    gHost->SetColor(TColor(kHostRgb));
    gHost->Show();
  }
  SetForegroundWindow(gHost->Handle());
  Pump();
  return gHost;
}

// Leaves gHost null, so a later request would make a new form and not return a dead one.
void FreeHostForm() { FreeAndNil(gHost); }

void RenderCombo(TQzCustomComboBox* Combo, TDib& Dib) {
  if (TSkinFadeAnimator* a = Combo->FadeAnimator()) {
    Combo->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);  // hands the animator the state
    // Waits at most three seconds; the erase and paint below then overwrite whatever frame of the
    // fade the first paint left.
    PumpUntil([&] { return !a->Running(); }, 3000);
  }
  Combo->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dib.DC()), reinterpret_cast<LPARAM>(Dib.DC()));
  Combo->Perform(WM_PAINT, reinterpret_cast<WPARAM>(Dib.DC()), 0);
}

int main(int argc, char** argv) { return RunSkinTests(argc, argv, {{}, {}, [] {
    FreeHostForm();
    RemoveScrollHooks();
  }}); }

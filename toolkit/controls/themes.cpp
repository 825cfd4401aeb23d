/*
 * Draws standard elements with the system's visual styles, and draws no element when themes are
 * off. DrawElement gets its handle from Theme, which first asks ThemesEnabled and then keeps one
 * open handle per element class in FThemes. The automatic answer is cached as well, so
 * UpdateThemes must run after a theme change to close the handles and forget that answer.
 */
#include "themes.h"

#include <vssym32.h>

namespace {
// Indexed by TThemedElement, so the order must stay that of the enum.
const wchar_t* const kClassNames[teElementCount] = {L"BUTTON", L"EDIT", L"SCROLLBAR", L"TAB", L"TOOLBAR", L"PROGRESS"};
}

TThemeServices::~TThemeServices() {
  for (HTHEME& t : FThemes)
    if (t) {
      CloseThemeData(t);
      t = nullptr;
    }
}

bool CommonControlsV6Active() {
  // Wine's version 6 library reports 5.81 through DllGetVersion, so ask the activation
  // context whether it redirects comctl32 to the side-by-side assembly.
  ACTCTX_SECTION_KEYED_DATA data{};
  data.cbSize = sizeof data;
  return FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data) != 0;
}

bool TThemeServices::ThemesAvailable() { return IsThemeActive() != FALSE; }

bool TThemeServices::ThemesEnabled() {
  switch (FOverride) {
    case toForceThemed: return true;
    case toForceClassic: return false;
    default: break;
  }
  if (FEnabled < 0) FEnabled = (IsThemeActive() && IsAppThemed() && CommonControlsV6Active()) ? 1 : 0;
  return FEnabled == 1;
}

void TThemeServices::SetOverride(TThemeOverride Value) {
  // Handles and the cached answer from before the change are dropped, so the next call to Theme
  // decides anew.
  FOverride = Value;
  UpdateThemes();
}

void TThemeServices::UpdateThemes() {
  for (HTHEME& t : FThemes)
    if (t) {
      CloseThemeData(t);
      t = nullptr;
    }
  FEnabled = -1;
}

HTHEME TThemeServices::Theme(TThemedElement Element) {
  if (Element < 0 || Element >= teElementCount || !ThemesEnabled()) return nullptr;
  // A failed open leaves null in the slot, so the next call tries again.
  if (!FThemes[Element]) FThemes[Element] = OpenThemeData(nullptr, kClassNames[Element]);
  return FThemes[Element];
}

// Each run of details follows the order of the platform's states, so a state is the first one plus
// the distance: tbCheckBoxCheckedHot lies 5 after tbCheckBoxUncheckedNormal, which gives 1 + 5 =
// 6, CBS_CHECKEDHOT. Details outside the runs keep Part and State 0.
TThemedElementDetails TThemeServices::GetElementDetails(TThemedButton Detail) const {
  TThemedElementDetails d;
  d.Element = teButton;
  if (Detail >= tbPushButtonNormal && Detail <= tbPushButtonDefaulted) {
    d.Part = BP_PUSHBUTTON;
    d.State = PBS_NORMAL + (Detail - tbPushButtonNormal);
  } else if (Detail >= tbRadioButtonUncheckedNormal && Detail <= tbRadioButtonCheckedDisabled) {
    d.Part = BP_RADIOBUTTON;
    d.State = RBS_UNCHECKEDNORMAL + (Detail - tbRadioButtonUncheckedNormal);
  } else if (Detail >= tbCheckBoxUncheckedNormal && Detail <= tbCheckBoxMixedDisabled) {
    d.Part = BP_CHECKBOX;
    d.State = CBS_UNCHECKEDNORMAL + (Detail - tbCheckBoxUncheckedNormal);
  } else if (Detail == tbGroupBoxNormal || Detail == tbGroupBoxDisabled) {
    d.Part = BP_GROUPBOX;
    d.State = Detail == tbGroupBoxNormal ? GBS_NORMAL : GBS_DISABLED;
  } else if (Detail == tbUserButton) {
    d.Part = BP_USERBUTTON;
  }
  return d;
}

void TThemeServices::DrawElement(HDC DC, const TThemedElementDetails& Details, const TRect& R, const TRect* ClipRect) {
  HTHEME t = Theme(Details.Element);
  if (!t) return;
  DrawThemeBackground(t, DC, Details.Part, Details.State, &R, ClipRect);
}

void TThemeServices::DrawParentBackground(HWND Window, HDC Target, const TThemedElementDetails* Details,
                                          bool OnlyIfTransparent, const TRect* Bounds) {
  if (!Window || !Target) return;
  if (OnlyIfTransparent && Details) {
    // An opaque element would cover the parent's look anyway, so painting it is skipped, as it is
    // when there is no theme.
    HTHEME t = Theme(Details->Element);
    if (!t || !IsThemeBackgroundPartiallyTransparent(t, Details->Part, Details->State)) return;
  }
  RECT r;
  if (Bounds) r = *Bounds;
  // This makes the parent draw itself into Target by sending it WM_ERASEBKGND and WM_PRINTCLIENT.
  DrawThemeParentBackground(Window, Target, Bounds ? &r : nullptr);
}

TThemeServices* ThemeServices() {
  // Made on the first call and shared by the whole process; its destructor closes the handles at
  // exit.
  static TThemeServices services;
  return &services;
}

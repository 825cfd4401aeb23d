// Theme services: visual-style drawing of standard elements, or nothing when themes are off.
//
// ThemesEnabled needs an active theme, an application allowed to use it and the common
// controls of version 6 in the process's activation context (a manifest). Tests force one
// path or the other with SetThemeOverride.
#pragma once

#include <windows.h>
#include <uxtheme.h>

#include "ctltypes.h"

enum TThemedElement { teButton, teEdit, teScrollBar, teTab, teToolBar, teProgress, teElementCount };

// Button elements, in the platform's order.
enum TThemedButton {
  tbButtonDontCare, tbButtonRoot,
  tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled, tbPushButtonDefaulted,
  tbRadioButtonUncheckedNormal, tbRadioButtonUncheckedHot, tbRadioButtonUncheckedPressed,
  tbRadioButtonUncheckedDisabled, tbRadioButtonCheckedNormal, tbRadioButtonCheckedHot,
  tbRadioButtonCheckedPressed, tbRadioButtonCheckedDisabled,
  tbCheckBoxUncheckedNormal, tbCheckBoxUncheckedHot, tbCheckBoxUncheckedPressed, tbCheckBoxUncheckedDisabled,
  tbCheckBoxCheckedNormal, tbCheckBoxCheckedHot, tbCheckBoxCheckedPressed, tbCheckBoxCheckedDisabled,
  tbCheckBoxMixedNormal, tbCheckBoxMixedHot, tbCheckBoxMixedPressed, tbCheckBoxMixedDisabled,
  tbGroupBoxNormal, tbGroupBoxDisabled, tbUserButton
};

struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int Part = 0;
  int State = 0;
};

enum TThemeOverride { toAuto, toForceThemed, toForceClassic };

class TThemeServices {
public:
  TThemeServices() = default;
  ~TThemeServices();
  TThemeServices(const TThemeServices&) = delete;
  TThemeServices& operator=(const TThemeServices&) = delete;

  // Themed drawing is to be used (after the override).
  bool ThemesEnabled();
  // A theme is active on the system, whether or not this process may use it.
  bool ThemesAvailable();
  TThemedElementDetails GetElementDetails(TThemedButton Detail) const;
  // Draws the element into R on DC (nothing when the element's theme cannot be opened).
  void DrawElement(HDC DC, const TThemedElementDetails& Details, const TRect& R, const TRect* ClipRect = nullptr);
  // Paints the parent window's look under Window into Target (Bounds in Window's client
  // coordinates, or the whole client area). With OnlyIfTransparent, only when the
  // element has transparent parts.
  void DrawParentBackground(HWND Window, HDC Target, const TThemedElementDetails* Details, bool OnlyIfTransparent,
                            const TRect* Bounds = nullptr);
  // The theme handle of an element class, opened on first use; null without themes.
  HTHEME Theme(TThemedElement Element);
  // Closes the handles (after WM_THEMECHANGED) and reads the state again.
  void UpdateThemes();

  TThemeOverride Override() const { return FOverride; }
  void SetOverride(TThemeOverride Value);

private:
  HTHEME FThemes[teElementCount] = {};
  TThemeOverride FOverride = toAuto;
  int FEnabled = -1;  // cached automatic answer; -1 = not yet asked
};

TThemeServices* ThemeServices();
// The common controls of version 6 are active for this process (a manifest asks for them).
bool CommonControlsV6Active();

// Acting on a modal window from inside its loop, once it shows, as a user would.
#pragma once

#include <windows.h>

#include <functional>

#include "forms.h"

// A left click in the middle of a windowed control, through its message queue.
template <class C>
void ClickControl(C* Control) {
  HWND w = Control->Handle();
  LPARAM at = MAKELPARAM(Control->Width() / 2, Control->Height() / 2);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(w, WM_LBUTTONUP, 0, at);
}

// Calls Show (which shows a form of class F modally and answers) and, once that form is
// shown, runs Act on it from a timer of the modal loop. Answers what Show answered.
template <class F, class ShowFn>
auto ShowModalAnd(const std::function<void(F*)>& Act, ShowFn Show) {
  static std::function<void(F*)> pending;
  pending = Act;
  struct Timer {
    static void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD) noexcept {
      for (int i = 0; Screen && i < Screen->FormCount(); ++i)
        if (auto* f = dynamic_cast<F*>(Screen->Forms(i)); f && f->Visible() && f->HandleAllocated()) {
          KillTimer(nullptr, Id);
          auto act = std::move(pending);
          pending = nullptr;
          if (act) act(f);
          return;
        }
    }
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 50, &Timer::Tick);
  auto result = Show();
  KillTimer(nullptr, timer);
  pending = nullptr;
  return result;
}

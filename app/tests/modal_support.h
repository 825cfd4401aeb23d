// Acting on a modal window from inside its loop, once it shows, as a user would.
#pragma once

#include <windows.h>

#include <functional>

#include "forms.h"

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

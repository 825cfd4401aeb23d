// What the controls and standard-controls tests put their controls on: a top-level popup
// window of the controls layer, white, hidden until shown, taking child controls.
#pragma once

#include "rw_gui_test.h"

class TTopLevelTestWindow : public TTestTopWindow {
  RW_CLASS(TTopLevelTestWindow, TTestTopWindow)
public:
  void Init(TComponent* AOwner) override;

protected:
  void CreateParams(TCreateParams& Params) override;
};

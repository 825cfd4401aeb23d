// What the controls and standard-controls tests put their controls on: a top-level popup
// window of the controls layer, white, hidden until shown, taking child controls.
#pragma once

#include "controls.h"

class TTopLevelTestWindow : public TCustomControl {
  RW_CLASS(TTopLevelTestWindow, TCustomControl)
public:
  void Init(TComponent* AOwner) override;

protected:
  void CreateParams(TCreateParams& Params) override;
};

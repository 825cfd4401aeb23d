#include "toplevel_support.h"

void TTopLevelTestWindow::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csAcceptsControls;
  FVisible = false;
  SetColor(clWhite);
}

void TTopLevelTestWindow::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Dialog-like: siblings clipped too, and Tab moves between the children.
  Params.Style |= WS_CLIPSIBLINGS;
  Params.ExStyle = WS_EX_CONTROLPARENT;
}

RW_REGISTER(TTopLevelTestWindow) {}

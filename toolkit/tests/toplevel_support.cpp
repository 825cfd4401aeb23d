#include "toplevel_support.h"

void TTopLevelTestWindow::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csAcceptsControls;
  FVisible = false;
  SetColor(clWhite);
}

void TTopLevelTestWindow::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  Params.ExStyle = WS_EX_CONTROLPARENT;
  Params.WndParent = nullptr;
}

RW_REGISTER(TTopLevelTestWindow) {}

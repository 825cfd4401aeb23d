#include "MainFrm.h"

#include "CommonFun.h"
#include "Langs.h"
#include "SplashFrm.h"

RW_REGISTER(TMainForm) { b.method(L"SkinFormShow", &TMainForm::SkinFormShow); }

void TMainForm::Loaded() {
  inherited::Loaded();
  FixChildFonts(this);
  TranslateForm(this);
}

void TMainForm::SkinFormShow(TObject*) { CloseSplash(); }

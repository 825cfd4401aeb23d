/*
 * Fills a modal dialog from the program's own data. SkinFormCreate fits fonts and language once,
 * SkinFormShow has ShowInfo read the version and the addresses on showing, and ShowAboutBox owns
 * the form from creation to release.
 */
#include "AbortFrm.h"

#include "CommonFun.h"
#include "Langs.h"
#include "QzButton.h"
#include "QzExtCtrls.h"
#include "SplashFrm.h"
#include "SysConfigs.h"

RW_REGISTER(TFrmAbout) {
  b.field(L"imgBan", &TFrmAbout::imgBan);
  b.field(L"lblVersion", &TFrmAbout::lblVersion);
  b.field(L"lblSupport", &TFrmAbout::lblSupport);
  b.field(L"lblSupurl", &TFrmAbout::lblSupurl);
  b.field(L"lblHomePage", &TFrmAbout::lblHomePage);
  b.field(L"lblHPurl", &TFrmAbout::lblHPurl);
  b.field(L"lblDeveloped", &TFrmAbout::lblDeveloped);
  b.field(L"btnOK", &TFrmAbout::btnOK);
  b.method(L"SkinFormCreate", &TFrmAbout::SkinFormCreate);
  b.method(L"SkinFormShow", &TFrmAbout::SkinFormShow);
  b.method(L"btnOKClick", &TFrmAbout::btnOKClick);
}

void TFrmAbout::SkinFormCreate(TObject*) {
  FixChildFonts(this, false);
  TranslateForm(this);
}

void TFrmAbout::SkinFormShow(TObject*) { ShowInfo(); }

void TFrmAbout::btnOKClick(TObject*) { SetModalResult(mrOk); }

UnicodeString TFrmAbout::GetVersionText() { return ProgramVersionText(); }

UnicodeString TFrmAbout::ReadLink(const UnicodeString& Section, const UnicodeString& Key) {
  return Config.ReadStringW(Section, Key, L"");
}

void TFrmAbout::ShowInfo() {
  if (lblVersion) lblVersion->SetCaption(L"Version: " + GetVersionText());
  // Label and settings key travel as a pair, so an address cannot land on the other label; a null
  // label is skipped and the loop goes on.
  for (auto [label, key] : {std::pair{lblSupurl, L"SupportPage"}, std::pair{lblHPurl, L"HomePage"}}) {
    if (!label) continue;
    label->SetCaption(ReadLink(L"HTTP", key));
    label->SetHyperLink(label->Caption());
  }
}

bool ShowAboutBox(TComponent* Owner) {
  auto* form = Create<TFrmAbout>(Owner);
  // Frees the form on return and also when ShowModal raises; the comparison with mrOk is finished
  // by then.
  auto release = ScopeExit([&] { Free(form); });
  return form->ShowModal() == mrOk;
}

/*
 * Shows the program version on a splash window while start-up goes on. The show handler builds the
 * caption once and Paint draws it over the skin; SplashWindow holds the single instance, which
 * ShowSplash creates and CloseSplash frees.
 */
#include "SplashFrm.h"

#include "CommonFun.h"
#include "Langs.h"
#include "WideFileUtils.h"

TFrmSplash* SplashWindow = nullptr;

RW_REGISTER(TFrmSplash) {
  b.method(L"SkinFormCreate", &TFrmSplash::SkinFormCreate);
  b.method(L"SkinFormShow", &TFrmSplash::SkinFormShow);
}

UnicodeString GetFileVersionText(const UnicodeString& FileName) {
  uint64_t v = WideGetFileVersion(FileName);
  // Each 32-bit half holds two 16-bit parts: a high half of 0x00020001 gives 2 and 1, a low half
  // of 0x0000000C gives 0 and 12.
  auto hi = uint32_t(v >> 32), lo = uint32_t(v);
  return Format(L"%d.%d.%d.%d", {int(hi >> 16), int(hi & 0xFFFF), int(lo >> 16), int(lo & 0xFFFF)});
}

UnicodeString TFrmSplash::GetVersionText() { return ProgramVersionText(); }

UnicodeString ProgramVersionText() {
  UnicodeString text = GetFileVersionText(WideParamStr(0));
  int dots = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == L'.' && ++dots == 3) return text.substr(0, i);
  return UnicodeString();
}

void TFrmSplash::SkinFormCreate(TObject*) {
  FixChildFonts(this, false);
  TranslateForm(this);
}

void TFrmSplash::SkinFormShow(TObject*) {
  if (Application && Application->HandleAllocated()) ShowWindow(Application->Handle(), SW_HIDE);
  FVersionCaption = GetLangString(L"FrmSplash_Version") + GetVersionText();
  Invalidate();
}

void TFrmSplash::Paint() {
  inherited::Paint();
  // A paint before the show handler has run finds no text yet.
  if (FVersionCaption.empty()) return;
  HDC dc = Canvas()->Handle();
  Canvas()->SetFont(Font());
  Canvas()->Font()->SetColor(clWhite);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // A band 20 pixels high near the lower edge: with a client height of 300 it runs from 270 to
  // 290.
  RECT r{16, ClientHeight() - 30, ClientWidth() - 16, ClientHeight() - 10};
  DrawTextW(dc, FVersionCaption.c_str(), int(FVersionCaption.size()), &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void ShowSplash() {
  if (SplashWindow) return;
  SplashWindow = Create<TFrmSplash>(static_cast<TComponent*>(nullptr));
  // A splash that took the activation would be handed back by the window system on close,
  // and under X a window that was active is unmapped only after the window manager's answer.
  SplashWindow->SetShowNoActivate(true);
  SplashWindow->Show();
  // Paints at once, since the message loop is not running yet during start-up.
  SplashWindow->Update();
}

void CloseSplash() {
  if (!SplashWindow) return;
  TFrmSplash* w = SplashWindow;
  // Cleared before Close, so a nested call of CloseSplash returns at its null test instead of
  // freeing the window twice.
  SplashWindow = nullptr;
  w->Close();
  Free(w);
}

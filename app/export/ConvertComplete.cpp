/*
 * Shows one of two results in the same window: a finished file with its browse button, or, after
 * SetUploadUrl, the caption and link of an uploaded video. SkinFormCreate hides the link controls,
 * SetUploadUrl swaps the two sets and SkinFormShow places whichever is visible, so SetUploadUrl
 * has to run after creation and before showing. Showing also posts a message to this window that
 * hides the progress window. The buttons and the link set mrOk and close, and closing posts the
 * cleanup message to the main window.
 */
#include "ConvertComplete.h"

#include <shellapi.h>

#include "CommonFun.h"
#include "ConvertPreset.h"
#include "Langs.h"
#include "QzExtCtrls.h"
#include "QzSkinButton.h"
#include "sysutils.h"

RW_REGISTER(TConvertCompleteForm) {
  b.field(L"lblCompleted", &TConvertCompleteForm::lblCompleted);
  b.field(L"lblUploadURL", &TConvertCompleteForm::lblUploadURL);
  b.field(L"lblUploadCompleted", &TConvertCompleteForm::lblUploadCompleted);
  b.field(L"imgCompleted", &TConvertCompleteForm::imgCompleted);
  b.field(L"btnBrowseFile", &TConvertCompleteForm::btnBrowseFile);
  b.field(L"btnDone", &TConvertCompleteForm::btnDone);
  b.method(L"SkinFormCreate", &TConvertCompleteForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TConvertCompleteForm::SkinFormShow);
  b.method(L"SkinFormClose", &TConvertCompleteForm::SkinFormClose);
  b.method(L"btnBrowseFileClick", &TConvertCompleteForm::btnBrowseFileClick);
  b.method(L"btnDoneClick", &TConvertCompleteForm::btnDoneClick);
  b.method(L"lblUploadURLClick", &TConvertCompleteForm::lblUploadURLClick);
}

namespace {
void ShellOpenLink(const UnicodeString& Url) {
  ShellExecuteW(nullptr, L"open", Url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
}  // namespace

void (*OpenLinkProc)(const UnicodeString& Url) = &ShellOpenLink;

bool IsWebAddress(const UnicodeString& Url) {
  for (const wchar_t* scheme : {L"http://", L"https://"}) {
    const size_t n = wcslen(scheme);
    if (Url.size() > n && SameText(Url.substr(0, n), scheme)) {
      const wchar_t c = Url[n];
      return c != L'/' && c != L'\\' && !iswspace(c);
    }
  }
  return false;
}

void TConvertCompleteForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  SetDoubleBuffered(true);
  TranslateForm(this);
  lblUploadURL->SetVisible(false);
  // A link's "&" is text, not an accelerator.
  lblUploadURL->SetShowAccelChar(false);
  lblUploadCompleted->SetVisible(false);
}

void TConvertCompleteForm::SetUploadUrl(const std::string& Url) {
  const UnicodeString u = Utf8ToString(Url);
  lblUploadURL->SetCaption(u);
  lblUploadURL->SetHyperLink(u);
  lblUploadURL->SetIsHyperLink(true);
  lblUploadURL->SetVisible(true);
  lblUploadCompleted->SetVisible(true);
  btnBrowseFile->SetVisible(false);
  lblCompleted->SetVisible(false);
}

void TConvertCompleteForm::SkinFormShow(TObject*) {
  const int cw = ClientWidth(), ch = ClientHeight();
  lblCompleted->SetLeft((cw - lblCompleted->Width()) / 2);
  lblCompleted->SetTop(ch / 2 - 50);
  lblUploadCompleted->SetBounds(lblCompleted->Left(), lblCompleted->Top(), lblUploadCompleted->Width(),
                                lblUploadCompleted->Height());
  imgCompleted->SetLeft(lblCompleted->Left() - imgCompleted->Width() - 5);
  imgCompleted->SetTop(lblCompleted->Top() + lblCompleted->Height() / 2 - imgCompleted->Height() / 2);
  btnBrowseFile->SetTop(lblCompleted->Top() + 50);
  lblUploadURL->SetLeft(btnBrowseFile->Left());
  lblUploadURL->SetTop(btnBrowseFile->Top());
  // Posted, not called, so the progress window is hidden only after this handler has returned.
  PostMessageW(Handle(), WM_HIDEPROGRESSFORM, 0, 0);
  TSizeConstraints k = Constraints();
  // An equal minimum and maximum lock the height; the width limits stay as they were.
  k.MinHeight = k.MaxHeight = Height();
  SetConstraints(k);
  // Runs last because it shifts the positions computed above by fixed amounts.
  if (lblUploadURL->Visible()) {
    imgCompleted->SetLeft(imgCompleted->Left() - 70);
    lblUploadCompleted->SetLeft(lblUploadCompleted->Left() - 70);
    lblUploadURL->SetLeft(lblUploadURL->Left() - 120);
    lblUploadURL->SetTop(lblUploadCompleted->Top() + imgCompleted->Height());
  }
}

void TConvertCompleteForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HIDEPROGRESSFORM) {
    if (ProgressForm) ProgressForm->Hide();
    return;
  }
  inherited::WndProc(Message);
}

void TConvertCompleteForm::btnBrowseFileClick(TObject*) {
  ShowInExplorer(OutputFile);
  SetModalResult(mrOk);
  Close();
}

void TConvertCompleteForm::btnDoneClick(TObject*) {
  SetModalResult(mrOk);
  Close();
}

void TConvertCompleteForm::lblUploadURLClick(TObject*) {
  const UnicodeString url = lblUploadURL->HyperLink();
  // Any other text is not opened, since the shell would also start files and programs; the window
  // closes either way.
  if (IsWebAddress(url)) OpenLinkProc(url);
  SetModalResult(mrOk);
  Close();
}

void TConvertCompleteForm::SkinFormClose(TObject*, TCloseAction&) {
  if (MainWindow) PostMessageW(MainWindow, WM_EXPORTCLEANUP, 0, 0);
}

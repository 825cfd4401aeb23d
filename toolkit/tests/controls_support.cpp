/*
 * Turns mouse enters and leaves into text, builds the shown test form and gives the panel answers
 * that a test can set. The window procedures record or answer a message first, then pass it to the
 * inherited handler unless the panel has answered it.
 */
#include "controls_support.h"

#include <string>

std::wstring DescribeHover(const TMessage& m) {
  const wchar_t* name = m.Msg == CM_MOUSEENTER ? L"enter" : m.Msg == CM_MOUSELEAVE ? L"leave" : L"?";
  std::wstring who = L"self";
  if (m.LParam) who = reinterpret_cast<TControl*>(m.LParam)->Name();
  return std::wstring(name) + L"(" + who + L")";
}

void TTestForm::Paint() {}

void TTestForm::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE)
    Trail.push_back(L"form:" + DescribeHover(Message));
  inherited::WndProc(Message);
}

RW_REGISTER(TTestForm) {}

RW_REGISTER(TBox) {}

void TPanelBox::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csAcceptsControls;
}
void TPanelBox::WndProc(TMessage& Message) {
  // A DlgCode of 0 means no answer is set, and the inherited handler decides.
  if (Message.Msg == WM_GETDLGCODE && DlgCode) {
    Message.Result = DlgCode;
    return;
  }
  if (Message.Msg == CM_WANTSPECIALKEY && WantSpecial) {
    Message.Result = 1;
    return;
  }
  inherited::WndProc(Message);
}
RW_REGISTER(TPanelBox) {}

TTestForm* NewTestForm() {
  TTestForm* f = Create<TTestForm>(nullptr);
  f->SetBounds(100, 100, 400, 300);
  f->Show();
  Pump();
  return f;
}

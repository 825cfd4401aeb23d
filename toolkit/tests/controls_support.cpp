#include "controls_support.h"

#include <string>

namespace {
std::wstring Describe(const TMessage& m) {
  const wchar_t* name = m.Msg == CM_MOUSEENTER ? L"enter" : m.Msg == CM_MOUSELEAVE ? L"leave" : L"?";
  std::wstring who = L"self";
  if (m.LParam) who = reinterpret_cast<TControl*>(m.LParam)->Name();
  return std::wstring(name) + L"(" + who + L")";
}
}  // namespace

void TTestForm::Paint() {}

void TTestForm::WndProc(TMessage& Message) {
  if (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE) Trail.push_back(L"form:" + Describe(Message));
  inherited::WndProc(Message);
}

RW_REGISTER(TTestForm) {}

void TBox::Click() {
  ++Clicks;
  inherited::Click();
}
void TBox::DblClick() {
  ++DblClicks;
  inherited::DblClick();
}
void TBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  ++Downs;
  inherited::MouseDown(Button, Shift, X, Y);
}
void TBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  ++Ups;
  inherited::MouseUp(Button, Shift, X, Y);
}
void TBox::Paint() {
  ++Paints;
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(Rect(0, 0, Width(), Height()));
}
void TBox::WndProc(TMessage& Message) {
  if (Trail && (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE))
    Trail->push_back(Name() + L":" + Describe(Message));
  inherited::WndProc(Message);
}
RW_REGISTER(TBox) {}

void TPanelBox::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csAcceptsControls;
}
void TPanelBox::Click() {
  ++Clicks;
  inherited::Click();
}
void TPanelBox::DblClick() {
  ++DblClicks;
  inherited::DblClick();
}
void TPanelBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  ++Downs;
  inherited::MouseDown(Button, Shift, X, Y);
}
void TPanelBox::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(Rect(0, 0, Width(), Height()));
}
void TPanelBox::WndProc(TMessage& Message) {
  if (Trail && (Message.Msg == CM_MOUSEENTER || Message.Msg == CM_MOUSELEAVE))
    Trail->push_back(Name() + L":" + Describe(Message));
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

/*
 * Keeps a duration as hh:mm:ss text and steps it with two buttons painted in a non-client strip
 * beside the text. The text itself holds the value: it is parsed whenever seconds are needed, and
 * changes are written back as text and reported through DoTimeChanged. Hit testing makes the strip
 * non-client, mouse moves set the hot flags, a press turns hot into pressed, and pressed makes the
 * first step and starts the timer for the others. The selection start names the section to step,
 * so code that rewrites the text saves and restores the selection. TControlWatch guards paths
 * where an event handler may free the control.
 */
#include "QzTimeSpinEdit.h"

#include <cstdio>

#include "ControlProps.h"
#include "Langs.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "themes.h"

namespace {

constexpr UINT_PTR kSpinTimer = 1;
constexpr UINT kRepeatMs = 100;
constexpr int kMaxSeconds = 359999;  // 99:59:59

// The cast to short keeps the sign: on a monitor left of the primary one, a low word of 0xFFF6
// means -10, not 65526.
int XOf(LPARAM L) { return short(LOWORD(L)); }
int YOf(LPARAM L) { return short(HIWORD(L)); }

// Two characters from Start as a decimal number; 0 when they are not one.
int Field(const UnicodeString& Text, size_t Start) {
  if (Text.size() < Start + 2) return 0;
  int v = 0;
  for (size_t i = Start; i < Start + 2; ++i) {
    // A single non-digit voids the whole field: "5 " reads as 0, not 5.
    if (Text[i] < L'0' || Text[i] > L'9') return 0;
    v = v * 10 + (Text[i] - L'0');
  }
  return v;
}

}  // namespace

void TQzCustomTimeSpinEdit::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle << csCaptureMouse;
  FSelectDefaultPending = true;
  FDefIncSection = ssSec;
  FSpinButtonWidth = 19;
  FUpButtonSkin = L"TimeSpinEditUp";
  FDownButtonSkin = L"TimeSpinEditDown";
  FIncrement = 1;
  FMaxSec = kMaxSeconds;
  SetAutoSize(false);
  SetBounds(Left(), Top(), 75, 21);
  // The mask fixes the layout the parser and the section code count on: hours at 0, minutes at 3,
  // seconds at 6, with colons at 2 and 5.
  SetEditMask(L"!00:00:00;1;0");
  SetEditText(L"00:00:00");
  ResolveSpinSkins();
}

// ---------------------------------------------------------------------------------------
// The value.
int TQzCustomTimeSpinEdit::TextToSeconds(const UnicodeString& Text) {
  // Minutes and seconds above 59 are accepted and carried: "01:90:30" gives 3600 + 5400 + 30 =
  // 9030, which SecondsToText writes as "02:30:30".
  return Field(Text, 0) * 3600 + Field(Text, 3) * 60 + Field(Text, 6);
}

UnicodeString TQzCustomTimeSpinEdit::SecondsToText(int S) {
  const unsigned h = unsigned(S) / 3600;
  const unsigned m = (unsigned(S) - h * 3600) / 60;
  const unsigned s = unsigned(S) - h * 3600 - m * 60;
  wchar_t buf[32];
  swprintf(buf, 32, L"%.2u:%.2u:%.2u", h, m, s);
  return buf;
}

int TQzCustomTimeSpinEdit::Clamp(int Value) const {
  if (Value > FMaxSec) return FMaxSec;
  if (Value < FMinSec) return FMinSec;
  return Value;
}

int TQzCustomTimeSpinEdit::TotalSec() { return TextToSeconds(EditText()); }

void TQzCustomTimeSpinEdit::SetTotalSec(int Value) {
  // A negative value is ignored, not raised to MinSec; 0 does go through Clamp.
  if (Value < 0) return;
  int s = 0, e = 0;
  if (FHandle) GetSel(s, e);
  const int old = TextToSeconds(EditText());
  const int v = Clamp(Value);
  SetEditText(SecondsToText(v));
  // Reported even when the new value equals the old one.
  DoTimeChanged(old, v);
  if (FHandle) SetSel(s, e);
}

void TQzCustomTimeSpinEdit::SetMaxSec(int Value) {
  if (Value < 0) return;
  // Only the limit changes here; the text is held to it at the next assignment or normalisation.
  FMaxSec = Value > kMaxSeconds ? kMaxSeconds : Value;
}

void TQzCustomTimeSpinEdit::SetMinSec(int Value) {
  if (Value < 0) return;
  // With MaxSec 0 there is no value below it: the limit stays at 0.
  if (Value >= FMaxSec) Value = FMaxSec > 0 ? FMaxSec - 1 : 0;
  FMinSec = Value;
}

// FLastTime is updated after the event, so a handler still finds the previously reported value in
// LastTime(). CNCommand compares with it to avoid reporting the same value again.
void TQzCustomTimeSpinEdit::DoTimeChanged(int OldTime, int NewTime) {
  if (OnTimeChanged) OnTimeChanged(this, OldTime, NewTime);
  FLastTime = NewTime;
}

// Replaces the inherited check with nothing; NormalizeTime turns whatever was typed into a valid
// time instead.
void TQzCustomTimeSpinEdit::ValidateEdit() {}

// ---------------------------------------------------------------------------------------
// Sections.
TSelSection TQzCustomTimeSpinEdit::SectionAtCaret() {
  if (!FHandle) return QzTimeSpinEdit::ssNone;
  int s = 0, e = 0;
  GetSel(s, e);
  // A selection start on a colon (2 or 5) or at the end (8) belongs to no section, and Spin then
  // changes nothing.
  switch (s) {
    case 0:
    case 1:
      return ssHour;
    case 3:
    case 4:
      return ssMin;
    case 6:
    case 7:
      return ssSec;
    default:
      return QzTimeSpinEdit::ssNone;
  }
}

void TQzCustomTimeSpinEdit::SelectSection() {
  // The user has now picked a section, so the next spin press must not jump to DefIncSection.
  FSelectDefaultPending = false;
  if (!FHandle) return;
  int s = 0, e = 0;
  GetSel(s, e);
  const UnicodeString t = EditText();
  // With exactly a colon selected, the section before it is taken: s = 2 selects 0 to 2. A bare
  // caret at 2 falls through to the switch and takes the section after it, 3 to 5.
  if (e - s == 1 && s < int(t.size()) && t[s] == L':') {
    SetSel(s - 2, s);
    return;
  }
  switch (s) {
    case 0:
    case 1:
      SetSel(0, 2);
      break;
    case 2:
    case 5:
      SetSel(s + 1, s + 3);
      break;
    case 3:
    case 4:
      SetSel(3, 5);
      break;
    case 6:
    case 7:
    case 8:
      SetSel(6, 8);
      break;
    default:
      break;
  }
}

void TQzCustomTimeSpinEdit::SelectDefaultSection() {
  if (FHandle) {
    switch (FDefIncSection) {
      case ssHour:
        SetSel(0, 2);
        break;
      case ssMin:
        SetSel(3, 5);
        break;
      default:
        SetSel(6, 8);
        break;
    }
  }
  FSelectDefaultPending = false;
}

// Steps the total rather than the digits, so a section carries into the next: a minute up from
// 00:59:30 is 3570 + 60 = 3630, or 01:00:30.
void TQzCustomTimeSpinEdit::Spin(TSelSection Section, bool Up) {
  FSpinValue = TotalSec();
  const int previous = FSpinValue;
  int s = 0, e = 0;
  if (FHandle) GetSel(s, e);
  const int sign = Up ? 1 : -1;
  int step = 0;
  switch (Section) {
    case ssHour:
      step = FIncrement * 3600;
      break;
    case ssMin:
      step = FIncrement * 60;
      break;
    case ssSec:
      step = FIncrement;
      break;
    default:
      break;
  }
  if (step) {
    FSpinValue += sign * step;
    // A step past a limit is dropped whole, not cut to the limit: with MaxSec 7200, an hour up
    // from 01:30:00 would be 9000, so the text stays.
    if (FSpinValue < FMinSec || FSpinValue > FMaxSec) {
      FSpinValue = previous;
    } else {
      SetEditText(SecondsToText(FSpinValue));
      DoTimeChanged(previous, FSpinValue);
    }
  }
  // Restoring the selection lets the next timer tick find the same section.
  if (FHandle) SetSel(s, e);
}

void TQzCustomTimeSpinEdit::NormalizeTime() {
  int s = 0, e = 0;
  // Read after the inherited key handling has moved the caret, so restoring it leaves the caret
  // where typing put it.
  if (FHandle) GetSel(s, e);
  const int v = TextToSeconds(EditText());
  SetEditText(SecondsToText(Clamp(v)));
  // Both values reported are inside the limits, as EN_CHANGE reports them.
  DoTimeChanged(Clamp(v), TextToSeconds(EditText()));
  if (FHandle) SetSel(s, e);
}

// ---------------------------------------------------------------------------------------
// Keys and messages.
void TQzCustomTimeSpinEdit::KeyDown(WORD& Key, TShiftState Shift) {
  // Taken before the inherited call, which may clear Key; a Key of 0 afterwards shows that the
  // Delete was consumed.
  const bool deleting = Key == VK_DELETE && IsMasked();
  TControlWatch watch(this);
  inherited::KeyDown(Key, Shift);
  // Delete blanks digits without a character following (unlike Backspace), so the value
  // is brought back into the limits here.
  if (deleting && Key == 0 && watch.Alive()) NormalizeTime();
}
void TQzCustomTimeSpinEdit::KeyUp(WORD& Key, TShiftState Shift) { inherited::KeyUp(Key, Shift); }

void TQzCustomTimeSpinEdit::KeyPress(wchar_t& Key) {
  // Passes only digits, Backspace (8) and the dot. Control characters such as Ctrl+V (22) are
  // swallowed too.
  if (Key != 8 && Key != L'.' && (Key < L'0' || Key > L'9')) {
    Key = 0;
    return;
  }
  TControlWatch watch(this);
  inherited::KeyPress(Key);
  if (watch.Alive()) NormalizeTime();
}

void TQzCustomTimeSpinEdit::CNCommand(TWMCommand& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive() || Message.NotifyCode != EN_CHANGE) return;
  // Typed text may stand outside the limits until it is normalised: report the value it
  // becomes.
  const int v = Clamp(TextToSeconds(EditText()));
  // Different texts can clamp to one value: with MaxSec 3600 already reported, typing 02:00:00
  // clamps to 3600 again and raises no event here.
  if (v != FLastTime) DoTimeChanged(FLastTime, v);
}

// Neither the inherited nor the default handler is called, so pasted text never reaches the edit.
void TQzCustomTimeSpinEdit::WMPaste(TMessage&) {}

void TQzCustomTimeSpinEdit::WMCut(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive()) NormalizeTime();
}

void TQzCustomTimeSpinEdit::CMExit(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  // After focus returns, the first spin press starts again at DefIncSection.
  if (watch.Alive()) FSelectDefaultPending = true;
}

void TQzCustomTimeSpinEdit::WMLButtonUp(TWMMouse& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  // While the mouse is captured by a spin press, the release arrives as this client message, even
  // over the strip or outside the window, so the press has to end here as well.
  SetUpPressed(false);
  SetDownPressed(false);
  SelectSection();
}

void TQzCustomTimeSpinEdit::WMNCCalcSize(TWMNCCalcSize& Message) {
  RW_INHERITED(Message);
  // rgrc[0] is the client rectangle after the inherited call; narrowing it makes the strip
  // non-client and keeps the edit's text out of it.
  Message.CalcSize_Params->rgrc[0].right -= FSpinButtonWidth;
}

TRect TQzCustomTimeSpinEdit::GetSpinRect(bool InScreen) {
  TRect r{0, 0, Width(), Height()};
  if (InScreen && FHandle) {
    RECT w;
    GetWindowRect(FHandle, &w);
    r = w;
  }
  // Example without themes: a 75 by 21 control with a 2 pixel frame gives top 2, bottom 19, right
  // 73 and left 73 - 19 - 1 = 53.
  r.top += FFrameSize.y;
  r.bottom -= FFrameSize.y;
  r.right -= FFrameSize.x;
  if (ThemeServices()->ThemesEnabled()) {
    r.top -= 1;
    r.bottom += 1;
    r.right += 1;
  }
  r.left = r.right - FSpinButtonWidth - 1;
  return r;
}

void TQzCustomTimeSpinEdit::SplitRect(const TRect& R, TRect& Up, TRect& Down) {
  // With an odd height the middle row belongs to neither half: from 2 to 19, half is 8, so Up is 2
  // to 10 and Down 11 to 19.
  const int half = (R.bottom - R.top) / 2;
  Up = TRect{R.left, R.top, R.right, R.top + half};
  Down = TRect{R.left, R.bottom - half, R.right, R.bottom};
}

void TQzCustomTimeSpinEdit::WMNCHitTest(TWMNCHitTest& Message) {
  RW_INHERITED(Message);
  if (ComponentState().Contains(csDesigning)) return;
  const POINT p{Message.XPos, Message.YPos};
  const TRect r = GetSpinRect(true);
  // HTOBJECT makes Windows send non-client mouse messages for the strip, which the WMNC handlers
  // below rely on.
  if (PtInRect(&r, p)) Message.Result = HTOBJECT;
}

void TQzCustomTimeSpinEdit::WMNCMouseMove(TMessage& Message) {
  TRect up, down;
  SplitRect(GetSpinRect(true), up, down);
  const POINT p{XOf(Message.LParam), YOf(Message.LParam)};
  SetUpHot(PtInRect(&up, p) != FALSE);
  SetDownHot(PtInRect(&down, p) != FALSE);
  if (FUpHot || FDownHot) {
    // Leave tracking ends once it has fired, so it is requested again on moves over a button;
    // without it a button would stay hot after the mouse left.
    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE | TME_NONCLIENT, FHandle, HOVER_DEFAULT};
    TrackMouseEvent(&t);
  }
  DefaultHandler(&Message);
}

void TQzCustomTimeSpinEdit::WMMouseLeave(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  SetUpHot(false);
  SetDownHot(false);
}

void TQzCustomTimeSpinEdit::WMNCMouseLeave(TMessage& Message) {
  SetUpHot(false);
  SetDownHot(false);
  DefaultHandler(&Message);
}

void TQzCustomTimeSpinEdit::WMNCLButtonDown(TMessage& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (!watch.Alive()) return;
  // The hot flags from the last mouse move decide which button was hit; the position is not tested
  // again.
  if (FUpHot)
    SetUpPressed(true);
  else if (FDownHot)
    SetDownPressed(true);
  else
    return;
  // Pressing may move the focus and raise OnTimeChanged, either of which can free the control.
  if (watch.Alive()) SetMouseCapture(true);
}

void TQzCustomTimeSpinEdit::WMNCLButtonUp(TMessage& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (!watch.Alive()) return;
  SetMouseCapture(false);
  SetUpPressed(false);
  SetDownPressed(false);
}

void TQzCustomTimeSpinEdit::WMTimer(TWMTimer& Message) {
  DefaultHandler(&Message);
  if (Message.TimerID != kSpinTimer || !FHandle) return;
  // Setting the same timer id replaces the running timer, so the long first delay becomes the
  // short repeat interval.
  SetTimer(FHandle, kSpinTimer, kRepeatMs, nullptr);
  if (FUpPressed)
    Spin(SectionAtCaret(), true);
  else if (FDownPressed)
    Spin(SectionAtCaret(), false);
}

void TQzCustomTimeSpinEdit::CMSkinChanged(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (watch.Alive()) ResolveSpinSkins();
}

// ---------------------------------------------------------------------------------------
// The spin buttons.
void TQzCustomTimeSpinEdit::ResolveSpinSkins() {
  FUpPart = SkinEngine ? SkinEngine->FindSkinPart(FUpButtonSkin, 0) : nullptr;
  FDownPart = SkinEngine ? SkinEngine->FindSkinPart(FDownButtonSkin, 0) : nullptr;
}

void TQzCustomTimeSpinEdit::SetUpButtonSkin(const UnicodeString& Value) {
  if (Value == FUpButtonSkin) return;
  FUpButtonSkin = Value;
  ResolveSpinSkins();
}

void TQzCustomTimeSpinEdit::SetDownButtonSkin(const UnicodeString& Value) {
  if (Value == FDownButtonSkin) return;
  FDownButtonSkin = Value;
  ResolveSpinSkins();
}

void TQzCustomTimeSpinEdit::SetSpinButtonWidth(int Value) {
  if (Value == FSpinButtonWidth) return;
  FSpinButtonWidth = Value;
  if (FHandle)
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TQzCustomTimeSpinEdit::RedrawSpin() {
  if (!FHandle) return;
  TRect r = GetSpinRect(false);
  // RedrawWindow expects client coordinates, while GetSpinRect(false) counts from the window's
  // corner. RDW_FRAME is needed because the strip is non-client.
  OffsetRect(&r, -FFrameSize.x, -FFrameSize.y);
  RedrawWindow(FHandle, &r, nullptr, RDW_FRAME | RDW_NOERASE | RDW_INVALIDATE);
}

void TQzCustomTimeSpinEdit::SetUpHot(bool Value) {
  // Mouse moves set this repeatedly; the test avoids a repaint on each one.
  if (Value == FUpHot) return;
  FUpHot = Value;
  RedrawSpin();
}

void TQzCustomTimeSpinEdit::SetDownHot(bool Value) {
  if (Value == FDownHot) return;
  FDownHot = Value;
  RedrawSpin();
}

void TQzCustomTimeSpinEdit::SetPressedFlag(bool& Flag, bool Value) {
  TControlWatch watch(this);
  // Focus comes first, then the pending default section, so that the caret stands in a section
  // before Spin asks for it. Both happen even when the flag does not change.
  if (FHandle && CanFocus() && !Focused()) SetFocus();
  if (!watch.Alive()) return;
  if (FSelectDefaultPending) SelectDefaultSection();
  // On release both flags are set to false, and only the one that was set goes on to stop the
  // timer.
  if (Value == Flag) return;
  Flag = Value;
  RedrawSpin();
  if (!FHandle) return;
  if (Value) {
    SetTimer(FHandle, kSpinTimer, GetCaretBlinkTime(), nullptr);
    // The first step is made at once. The address of Flag tells which button it is: up when it is
    // FUpPressed.
    Spin(SectionAtCaret(), &Flag == &FUpPressed);
  } else {
    KillTimer(FHandle, kSpinTimer);
  }
}

void TQzCustomTimeSpinEdit::SetUpPressed(bool Value) { SetPressedFlag(FUpPressed, Value); }
void TQzCustomTimeSpinEdit::SetDownPressed(bool Value) { SetPressedFlag(FDownPressed, Value); }

void TQzCustomTimeSpinEdit::PaintFrameExtras(const TRect& Rect) {
  inherited::PaintFrameExtras(Rect);
  TRect up, down;
  SplitRect(GetSpinRect(false), up, down);
  struct TButton {
    TSkinItemPart* Part;
    const TRect& R;
    bool Pressed, Hot;
    int Lift;
  } buttons[] = {{FUpPart, up, FUpPressed, FUpHot, 2}, {FDownPart, down, FDownPressed, FDownHot, 1}};
  for (const TButton& b : buttons) {
    // Pressed (2) wins over hot (1), and hot over normal (0).
    TSkinItemState* s = GetPartState(b.Part, b.Pressed ? 2 : b.Hot ? 1 : 0);
    if (!s) continue;
    const int x = b.R.left + (b.R.right - b.R.left - s->GetWidth()) / 2;
    // Centred in its half, then raised by Lift, 2 pixels for up and 1 for down.
    const int y = b.R.top + (b.R.bottom - b.R.top - s->GetHeight()) / 2 - b.Lift;
    DrawSkinStateAt(s, FFrameCanvas, x, y);
  }
}

RW_REGISTER(TQzCustomTimeSpinEdit) {
  b.message(CN_COMMAND, &TQzCustomTimeSpinEdit::CNCommand);
  b.message(WM_PASTE, &TQzCustomTimeSpinEdit::WMPaste);
  b.message(WM_CUT, &TQzCustomTimeSpinEdit::WMCut);
  b.message(CM_EXIT, &TQzCustomTimeSpinEdit::CMExit);
  b.message(WM_LBUTTONUP, &TQzCustomTimeSpinEdit::WMLButtonUp);
  b.message(WM_NCCALCSIZE, &TQzCustomTimeSpinEdit::WMNCCalcSize);
  b.message(WM_NCHITTEST, &TQzCustomTimeSpinEdit::WMNCHitTest);
  b.message(WM_NCMOUSEMOVE, &TQzCustomTimeSpinEdit::WMNCMouseMove);
  b.message(WM_MOUSELEAVE, &TQzCustomTimeSpinEdit::WMMouseLeave);
  b.message(WM_NCMOUSELEAVE, &TQzCustomTimeSpinEdit::WMNCMouseLeave);
  b.message(WM_NCLBUTTONDOWN, &TQzCustomTimeSpinEdit::WMNCLButtonDown);
  // The second of two quick clicks arrives as a double-click message; handled as a press, it steps
  // as well.
  b.message(WM_NCLBUTTONDBLCLK, &TQzCustomTimeSpinEdit::WMNCLButtonDown);
  b.message(WM_NCLBUTTONUP, &TQzCustomTimeSpinEdit::WMNCLButtonUp);
  b.message(WM_TIMER, &TQzCustomTimeSpinEdit::WMTimer);
  b.message(CM_SKINCHANGED, &TQzCustomTimeSpinEdit::CMSkinChanged);
}

RW_REGISTER(TQzTimeSpinEdit) {
  b.prop(L"Increment", &TQzTimeSpinEdit::Increment, &TQzTimeSpinEdit::SetIncrement).def();
  // These setters depend on each other: MinSec is cut against the current MaxSec, and TotalSec
  // against both, so assign MaxSec first, then MinSec, then TotalSec.
  b.prop(L"MaxSec", &TQzTimeSpinEdit::MaxSec, &TQzTimeSpinEdit::SetMaxSec).stored(&TQzTimeSpinEdit::IsMaxSecStored);
  b.prop(L"MinSec", &TQzTimeSpinEdit::MinSec, &TQzTimeSpinEdit::SetMinSec).stored(&TQzTimeSpinEdit::IsMinSecStored);
  b.prop(L"TotalSec", &TQzTimeSpinEdit::TotalSec, &TQzTimeSpinEdit::SetTotalSec);
  b.prop(L"SpinButtonWidth", &TQzTimeSpinEdit::SpinButtonWidth, &TQzTimeSpinEdit::SetSpinButtonWidth);
  b.prop(L"UpButtonSkin", &TQzTimeSpinEdit::UpButtonSkin, &TQzTimeSpinEdit::SetUpButtonSkin);
  b.prop(L"DownButtonSkin", &TQzTimeSpinEdit::DownButtonSkin, &TQzTimeSpinEdit::SetDownButtonSkin);
  b.prop(L"OnTimeChanged", &TQzTimeSpinEdit::OnTimeChanged, &TQzTimeSpinEdit::OnTimeChanged);
  b.prop(L"DefIncSection", &TQzTimeSpinEdit::DefIncSection, &TQzTimeSpinEdit::SetDefIncSection).def();
  b.prop(L"BorderColor", &TQzTimeSpinEdit::BorderColor, &TQzTimeSpinEdit::SetBorderColor)
      .type(TColorTypeInfo())
      .def();
  b.prop(L"SkinName", &TQzTimeSpinEdit::SkinName, &TQzTimeSpinEdit::SetSkinName)
      .stored(&TQzTimeSpinEdit::IsSkinNameStored);
  b.prop(L"AutoSize", &TQzTimeSpinEdit::AutoSize, &TQzTimeSpinEdit::SetAutoSize)
      .stored(&TQzTimeSpinEdit::IsAutoSizeStored);
  b.prop(L"OnChange", &TQzTimeSpinEdit::OnChange, &TQzTimeSpinEdit::OnChange);
  PublishWinControlProps(b);
}

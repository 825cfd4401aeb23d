// TControl and its action link.
#include "controls_private.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

using namespace rwcontrols;

// ---------------------------------------------------------------------------------------
// TControl
void TControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FWindowProc = Bind(this, &TControl::WndProc);
  FFont = Create<TFont>();
  FFont->SetOwnerObject(this);
  // Hooked up last, so that creating the font and giving it its owner object cannot run
  // FontChanged and clear FParentFont.
  FFont->OnChange = Bind(this, &TControl::FontChanged);
}

void TControl::FontChanged(TObject*) {
  // A change made to the font directly ends the following of the parent's font. When
  // CMParentFontChanged assigns the parent's font it puts the flag back afterwards.
  FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool Value) { SetFollowsParent(FParentFont, Value, CM_PARENTFONTCHANGED); }

void TControl::CMParentFontChanged(TMessage& Message) {
  if (!FParentFont) return;
  // A nonzero WParam says that LParam carries the font itself; otherwise the parent's font is
  // used. With no font from either, the control keeps its own.
  TFont* from = Message.WParam ? reinterpret_cast<TFont*>(Message.LParam) : (FParent ? FParent->Font() : nullptr);
  if (from) FFont->Assign(from);
  FParentFont = true;
}

void TControl::Destroy() {
  // Nothing may reach this object through the process-wide pointers any more.
  if (gCaptureControl == this) SetCaptureControl(nullptr);
  if (gMouseControl == this) gMouseControl = nullptr;
  if (gFocusedControl == static_cast<TControl*>(this)) gFocusedControl = nullptr;
  gDrag.Forget(this);
  SetAction(nullptr);
  if (FParent) FParent->RemoveControl(this);
  // Every watch still on the chain loses its pointer, which is how a method that ran an event
  // handler learns from Alive that the handler freed this control.
  for (TControlWatch* w = FWatches; w; w = w->FNext) w->FControl = nullptr;
  FWatches = nullptr;
  FreeAndNil(FFont);
  inherited::Destroy();
}

// AdjustSize and UpdateAnchorRules return at once while csLoading is set, so the size and anchor
// distances they left alone during streaming are worked out here, after inherited::Loaded.
void TControl::Loaded() {
  inherited::Loaded();
  if (FParent) {
    if (FParentColor) ParentColorChanged();
    UpdateAnchorRules();
  }
  if (FAutoSize) AdjustSize();
  RequestAlign();
}

TComponent* TControl::GetParentComponent() { return FParent; }

void TControl::SetName(const UnicodeString& NewName) {
  UnicodeString old = Name();
  // Decided before the name changes, since the text is compared with the old one. With name and
  // text both Button1, renaming to OkButton also gives the text OkButton; a text of Save stays as
  // it is. While streaming, the text is left alone.
  bool follow = FControlStyle.Contains(csSetCaption) && !ComponentState().Contains(csLoading) &&
                !ComponentState().Contains(csReading) && GetText() == old;
  inherited::SetName(NewName);
  if (follow) SetText(NewName);
}
void TControl::SetParentComponent(TComponent* Value) {
  if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (AParent == this) throw EInvalidOperation(L"A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) {
    AParent->InsertControl(this);
    UpdateAnchorRules();
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Limits the requested size in place, before the comparison, so a request that the constraints
  // turn back into the present bounds ends on the next line with no repaint and no OnResize.
  FConstraints.Apply(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // The old rectangle is invalidated while the fields still hold it, and the new one after
  // StoreBounds. Done later, the area the control leaves would not be repainted.
  InvalidateControl(Visible(), false);
  const bool resized = StoreBounds(ALeft, ATop, AWidth, AHeight);
  Invalidate();
  UpdateAnchorRules();
  // OnResize may free this control, so the parent is asked to align it only when the watch says it
  // still exists.
  TControlWatch watch(this);
  if (resized) Resize();
  if (watch.Alive()) RequestAlign();
}

bool TControl::StoreBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  return resized;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

void TControl::WMContextMenu(TMessage& Message) {
  // The message carries screen coordinates, or -1, -1 when asked from the keyboard.
  TPoint p = Point(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
  TPoint local = (p.x == -1 && p.y == -1) ? p : ScreenToClient(p);
  bool handled = false;
  TControlWatch watch(this);
  DoContextPopup(local, handled);
  if (!watch.Alive()) return;
  if (handled) Message.Result = 1;
  else DefaultHandler(&Message);
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

void TControl::SetClientSize(int W, int H) {
  TRect r = ClientRect();
  // Keeps what the frame takes and swaps only the client part. With a width of 120, a client width
  // of 112 and W of 200, the new width is 120 - 112 + 200 = 208.
  SetBounds(FLeft, FTop, FWidth - (r.right - r.left) + W, FHeight - (r.bottom - r.top) + H);
}

// Adds this control's position to its parent's origin, which is found the same way. A parent
// origin of 100, 50 and a control at 10, 20 give 110, 70.
TPoint TControl::GetClientOrigin() {
  if (!FParent) return Point(FLeft, FTop);
  TPoint p = FParent->GetClientOrigin();
  return Point(p.x + FLeft, p.y + FTop);
}

TPoint TControl::ClientToScreen(const TPoint& P) {
  TPoint o = GetClientOrigin();
  return Point(P.x + o.x, P.y + o.y);
}

TPoint TControl::ScreenToClient(const TPoint& P) {
  TPoint o = GetClientOrigin();
  return Point(P.x - o.x, P.y - o.y);
}

TPoint TControl::ClientToParent(const TPoint& P, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  if (!AParent) throw EInvalidOperation(L"Control has no parent");
  TPoint r = P;
  for (TControl* c = this; c != AParent; c = c->FParent) {
    if (!c->FParent) throw EInvalidOperation(L"The control is not a child of the given parent");
    r.x += c->FLeft;
    r.y += c->FTop;
  }
  return r;
}

void TControl::SetAlign(TAlign Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  // Each alignment brings its own anchors and overwrites those set before, so SetAnchors has to
  // follow SetAlign to last. alTop, for one, gives left, top and right. Setting the present
  // alignment again returns above and leaves the anchors alone.
  if (Value == alLeft || Value == alRight) FAnchors = {akLeft, akTop, akBottom};
  else if (Value == alTop || Value == alBottom) FAnchors = {akLeft, akTop, akRight};
  else if (Value == alClient) FAnchors = {akLeft, akTop, akRight, akBottom};
  else FAnchors = {akLeft, akTop};
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  UpdateAnchorRules();
}

void TControl::SetConstraints(const TSizeConstraints& Value) {
  FConstraints = Value;
  SetBounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

void TControl::AdjustSize() {
  if (ComponentState().Contains(csLoading)) return;
  int w = FWidth, h = FHeight;
  // CanAutoSize gets the present size by reference and may change it. The one in TControl returns
  // false, so a control that does not override it keeps its size.
  if (CanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
}

bool TControl::CanAutoSize(int&, int&) { return false; }

void TControl::SetPadding(const TRect& Value) {
  FPadding = Value;
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
}

void TControl::UpdateAnchorRules() {
  if (!FParent || ComponentState().Contains(csLoading)) return;
  TRect pr = FParent->ClientRect();
  UpdateAnchorRules(pr.right, pr.bottom);
}

void TControl::UpdateAnchorRules(int ParentWidth, int ParentHeight) {
  FOriginalParentSize = Point(ParentWidth, ParentHeight);
  // Holds the distances from the control's right and bottom edges to those of the parent's client
  // area. In a parent 300 wide, a control at left 10 with width 80 gets 300 - 90 = 210.
  FAnchorOrigin = Point(ParentWidth - (FLeft + FWidth), ParentHeight - (FTop + FHeight));
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  VisibleChanging();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value, 0);
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

// A windowed control answers from its own FShowing flag. Any other must be visible and have a
// parent that shows; the parent is windowed, so its flag settles the question.
bool TControl::Showing() {
  if (auto* w = dynamic_cast<TWinControl*>(this)) return w->FShowing;
  return FVisible && FParent && FParent->Showing();
}

void TControl::SetText(const UnicodeString& Value) {
  if (GetText() == Value) return;
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
  Perform(CM_TEXTCHANGED, 0, 0);
}

UnicodeString TControl::GetText() {
  int len = GetTextLen();
  if (len <= 0) return {};
  // One character more than the length leaves room for the closing zero that WM_GETTEXT writes.
  // For abc the buffer is 4, the answer 3, and the resize drops the zero. The clamp keeps a
  // negative or too large answer from setting the length.
  UnicodeString s(len + 1, L'\0');
  int got = int(Perform(WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(s.data())));
  s.resize(std::max(0, std::min(got, len)));
  return s;
}

int TControl::GetTextLen() { return int(Perform(WM_GETTEXTLENGTH, 0, 0)); }

void TControl::SetTextBuf(const UnicodeString& Value) { FText = Value; }

void TControl::SetColor(TColor Value) {
  if (Value == FColor) {
    FParentColor = false;
    return;
  }
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool Value) { SetFollowsParent(FParentColor, Value, CM_PARENTCOLORCHANGED); }

void TControl::ParentColorChanged() {
  if (FParent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

void TControl::SetFollowsParent(bool& Flag, bool Value, UINT ParentChanged) {
  if (Value == Flag) return;
  // The flag is stored first because the handlers of these messages do nothing while it is false.
  // Turning it on takes over the parent's value right away; turning it off keeps the present
  // value.
  Flag = Value;
  if (Value && FParent) Perform(ParentChanged, 0, 0);
}

void TControl::SetShowHint(bool Value) {
  FParentShowHint = false;
  if (Value == FShowHint) return;
  FShowHint = Value;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool Value) {
  SetFollowsParent(FParentShowHint, Value, CM_PARENTSHOWHINTCHANGED);
}

TBiDiMode TControl::BiDiMode() const {
  return FParentBiDiMode && FParent ? FParent->BiDiMode() : FBiDiMode;
}

void TControl::SetBiDiMode(TBiDiMode Value) {
  // Compared with the effective mode, which may come from the parent, and before the flag is
  // cleared, so a repaint follows only when that mode really changes.
  bool changed = Value != BiDiMode();
  FBiDiMode = Value;
  FParentBiDiMode = false;
  if (changed) Invalidate();
}

void TControl::SetParentBiDiMode(bool Value) {
  if (Value == FParentBiDiMode) return;
  TBiDiMode before = BiDiMode();
  // Freezes the mode in effect so far as the control's own, so that ceasing to follow the parent
  // does not change how it looks.
  if (!Value) FBiDiMode = before;
  FParentBiDiMode = Value;
  if (BiDiMode() != before) Invalidate();
}

bool TControl::UseRightToLeftAlignment() const { return SysLocale.MiddleEast && BiDiMode() == bdRightToLeft; }

bool TControl::UseRightToLeftReading() const { return SysLocale.MiddleEast && BiDiMode() != bdLeftToRight; }

int TControl::DrawTextBiDiModeFlags(int Flags) const {
  if (UseRightToLeftAlignment()) {
    // Left alignment is the absence of DT_RIGHT and DT_CENTER, since DT_LEFT is 0. So right
    // becomes left, left becomes right, and centred text stays centred.
    if (Flags & DT_RIGHT) Flags &= ~DT_RIGHT;
    else if (!(Flags & DT_CENTER)) Flags |= DT_RIGHT;
  }
  if (UseRightToLeftReading()) Flags |= DT_RTLREADING;
  return Flags;
}

void TControl::SetCursor(TCursor Value) {
  if (Value == FCursor) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!FParent || !IsVisible || !FParent->HandleAllocated()) return;
  // A control without a window is painted on its parent's, so its bounds there are what gets
  // invalidated below. A windowed control leaves here.
  if (dynamic_cast<TWinControl*>(this)) return;
  RECT r = BoundsRect();
  // A control parked or scrolled outside its parent shows nothing there to repaint (a grid
  // of thousands of cells would otherwise make a window call for each one it moves).
  if (r.right <= 0 || r.bottom <= 0 || r.left >= FParent->Width() || r.top >= FParent->Height()) return;
  const bool erase = !(IsOpaque || FControlStyle.Contains(csOpaque));
  if (FParent->FChildRepaintHold > 0) {
    // While the parent holds repaints, the rectangles grow into one: 0,0-10,10 and 20,0-30,10 give
    // 0,0-30,10. UnionRect ignores an empty rectangle, so the first is taken as it is. One control
    // that needs erasing makes the whole held area erase.
    UnionRect(&FParent->FHeldRepaint, &FParent->FHeldRepaint, &r);
    FParent->FHeldErase = FParent->FHeldErase || erase;
    return;
  }
  InvalidateRect(FParent->Handle(), &r, erase);
}

void TControl::Invalidate() { InvalidateControl(Visible(), FControlStyle.Contains(csOpaque)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  if (!FParent || !Visible() || !FParent->HandleAllocated()) return;
  // An opaque control covers its own area, so it is painted at once, clipped to its bounds. Any
  // other goes through the parent's paint cycle, which can draw what lies behind it.
  if (FControlStyle.Contains(csOpaque)) {
    HDC dc = GetDC(FParent->Handle());
    int saved = SaveDC(dc);
    IntersectClipRect(dc, FLeft, FTop, FLeft + FWidth, FTop + FHeight);
    // The control itself, then the ones above it.
    FParent->PaintControls(dc, this);
    RestoreDC(dc, saved);
    ReleaseDC(FParent->Handle(), dc);
  } else {
    Invalidate();
    Update();
  }
}

namespace {

// Item to the top (the end) or the bottom of its siblings' list; false when it is not there.
template <class T>
bool MoveToEnd(std::vector<T*>& List, T* Item, bool ToTop) {
  auto it = std::find(List.begin(), List.end(), Item);
  if (it == List.end()) return false;
  List.erase(it);
  List.insert(ToTop ? List.end() : List.begin(), Item);
  return true;
}

}  // namespace

bool TControl::MoveWindowedChild(bool ToTop) {
  auto* w = dynamic_cast<TWinControl*>(this);
  if (!w) return false;
  // True means that this is a windowed control, even if it is missing from the list, so the
  // callers do not go on to search FControls for it. They have checked FParent beforehand.
  if (!MoveToEnd(FParent->FWinControls, w, ToTop)) return true;
  if (w->HandleAllocated())
    SetWindowPos(w->Handle(), ToTop ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  w->Invalidate();
  return true;
}

void TControl::BringToFront() {
  if (!FParent || MoveWindowedChild(true)) return;
  if (MoveToEnd(FParent->FControls, this, true)) Invalidate();
}

void TControl::SendToBack() {
  if (!FParent || MoveWindowedChild(false)) return;
  if (MoveToEnd(FParent->FControls, this, false)) Invalidate();
}

// Calls the window procedure directly and returns once the message is handled, so it also serves
// controls without a window handle. The result is 0 unless a handler sets it.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  m.Result = 0;
  WindowProc()(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  if (IsMouseMsg(Message.Msg)) {
    // Without double clicks, the second press of a double click is a press.
    if (!FControlStyle.Contains(csDoubleClicks) &&
        (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK))
      Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    // In each of the three pairs the double click lies two above the press, as 0x206 and 0x204 for
    // the right button, so one subtraction has turned any of them into its press before this
    // switch looks at it.
    switch (Message.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (FDragMode == dmAutomatic && !ComponentState().Contains(csDesigning)) {
          // The press goes no further: returning before Dispatch keeps WMLButtonDown from running
          // for it, so it does not set csClicked, without which a release makes no click.
          BeginDrag(false);
          return;
        }
        FControlState << csLButtonDown;
        break;
      case WM_LBUTTONUP:
        FControlState >> csLButtonDown;
        break;
    }
  }
  Dispatch(&Message);
}

void TControl::DefaultHandler(void* Message) {
  auto& m = *static_cast<TMessage*>(Message);
  switch (m.Msg) {
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<wchar_t*>(m.LParam);
      int room = int(m.WParam);
      if (!buf || room <= 0) {
        m.Result = 0;
        break;
      }
      // Copies at most room - 1 characters to leave a place for the closing zero: Hello with a
      // room of 4 gives Hel and the result 3, which does not count the zero.
      int n = std::min<int>(room - 1, int(FText.size()));
      std::copy(FText.begin(), FText.begin() + n, buf);
      buf[n] = 0;
      m.Result = n;
      break;
    }
    case WM_GETTEXTLENGTH:
      m.Result = LRESULT(FText.size());
      break;
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const wchar_t*>(m.LParam);
      SetTextBuf(text ? UnicodeString(text) : UnicodeString());
      m.Result = TRUE;
      break;
    }
    default:
      break;
  }
}

bool TControl::MouseCapture() { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  // Also keeps a control that does not hold the capture from releasing another's: for it, false
  // already equals MouseCapture, so it returns here.
  if (MouseCapture() == Value) return;
  SetCaptureControl(Value ? this : nullptr);
}

void TControl::BeginDrag(bool Immediate, int Threshold) { gDrag.Begin(this, Immediate, Threshold); }

void TControl::EndDrag(bool Drop) {
  if (Dragging()) gDrag.Done(Drop);
}

bool TControl::Dragging() { return gDrag.Control == this; }

void TControl::Click() {
  // ActionChange copies the action's handler into OnClick, so the two compare equal for a control
  // that took it over. The click then goes through the link, and TCustomAction::Execute can
  // update, test Enabled and flip Checked, which a direct call of OnClick would skip. With a
  // different handler in OnClick, that handler runs and the action does not.
  TBasicAction* action = Action();
  // OnClick runs unless it is the action's own handler, which the action runs itself.
  if (OnClick && (!action || !(OnClick.Method() == action->OnExecute.Method()))) {
    OnClick(this);
  } else if (FActionLink && action && !ComponentState().Contains(csDesigning)) {
    TControlWatch watch(this);
    FActionLink->Execute(this);
    if (watch.Alive() && FActionLink && FActionLink->Action()) FActionLink->Action()->SetActionComponent(nullptr);
  } else if (OnClick) {
    OnClick(this);
  }
}

TBasicAction* TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TControl::SetAction(TBasicAction* Value) {
  // Both directions of the free notification go with the old action, so it must not keep
  // this control as the one executing it.
  auto release = [this](TBasicAction* old) {
    if (!old) return;
    if (old->ActionComponent() == this) old->SetActionComponent(nullptr);
    old->RemoveFreeNotification(this);
  };
  if (!Value) {
    if (FActionLink) {
      release(FActionLink->Action());
      FreeAndNil(FActionLink);
    }
    return;
  }
  if (Value == Action()) return;
  if (!FActionLink) {
    FActionLink = Create<TControlActionLink>();
    FActionLink->SetClient(this);
  } else {
    release(FActionLink->Action());
  }
  FActionLink->SetAction(Value);
  FActionLink->OnChange = Bind(this, &TControl::DoActionChange);
  ActionChange(Value, ComponentState().Contains(csLoading));
  Value->FreeNotification(this);
}

void TControl::DoActionChange(TObject* Sender) {
  if (FActionLink && Sender == FActionLink->Action()) ActionChange(Sender, false);
}

// Copies the action's state to the control. With CheckDefaults, as SetAction asks while loading, a
// value is replaced only if it still looks unset: an empty caption or one equal to the name, an
// empty hint, Enabled or Visible at true, no OnClick. So a streamed Enabled of false is kept.
void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  if (!CheckDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!CheckDefaults || FEnabled) SetEnabled(a->Enabled());
  if (!CheckDefaults || FHint.empty()) SetHint(a->Hint());
  if (!CheckDefaults || FVisible) SetVisible(a->Visible());
  if (!CheckDefaults || !OnClick) OnClick = TNotifyEvent::FromMethod(a->OnExecute.Method());
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && FActionLink && AComponent == FActionLink->Action()) SetAction(nullptr);
}

// ---------------------------------------------------------------------------------------
bool TControlActionLink::IsCaptionLinked() {
  // The action still holds its old caption when TellClients calls the links, so equality means
  // that the control shows that caption. The tests below work the same way for their own property.
  return Custom() && FClient && FClient->Caption() == Custom()->Caption();
}
bool TControlActionLink::IsEnabledLinked() { return Custom() && FClient && FClient->Enabled() == Custom()->Enabled(); }
bool TControlActionLink::IsHintLinked() { return Custom() && FClient && FClient->Hint() == Custom()->Hint(); }
bool TControlActionLink::IsVisibleLinked() { return Custom() && FClient && FClient->Visible() == Custom()->Visible(); }
bool TControlActionLink::IsOnExecuteLinked() {
  return FAction && FClient && FClient->OnClick.Method() == FAction->OnExecute.Method();
}
void TControlActionLink::SetCaption(const UnicodeString& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TControlActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TControlActionLink::SetHint(const UnicodeString& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
}
void TControlActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}

RW_REGISTER(TControlActionLink) {}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Changed() { Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this)); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::DoMouseDown(TWMMouse& Message, TMouseButton Button, TShiftState Shift) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseDown(Button, KeysToShiftState(WORD(Message.Keys)) + Shift, Message.XPos, Message.YPos);
}

void TControl::DoMouseUp(TWMMouse& Message, TMouseButton Button) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseUp(Button, KeysToShiftState(WORD(Message.Keys)), Message.XPos, Message.YPos);
}

void TControl::WMLButtonDown(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  // With the capture, the release reaches this control even when the pointer has left it, so
  // WMLButtonUp can clear csClicked.
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (FControlStyle.Contains(csClickEvents)) FControlState << csClicked;
  DoMouseDown(Message, mbLeft, {});
}

void TControl::WMRButtonDown(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseDown(Message, mbRight, {});
}
void TControl::WMMButtonDown(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseDown(Message, mbMiddle, {});
}

void TControl::WMLButtonDblClk(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  TControlWatch watch(this);
  // csClicked is not set here, so the release that ends a double click brings no second Click.
  if (FControlStyle.Contains(csClickEvents)) DblClick();
  if (watch.Alive()) DoMouseDown(Message, mbLeft, {ssDouble});
}

void TControl::WMRButtonDblClk(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseDown(Message, mbRight, {ssDouble});
}

void TControl::WMLButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
  TControlWatch watch(this);
  if (FControlState.Contains(csClicked)) {
    // Cleared before Click, which may free this control or run a message loop of its own. A
    // release outside the client area clears the flag as well but makes no click.
    FControlState >> csClicked;
    if (PtInRect(ClientRect(), Point(Message.XPos, Message.YPos))) Click();
  }
  if (watch.Alive()) DoMouseUp(Message, mbLeft);
}

void TControl::WMRButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseUp(Message, mbRight);
}
void TControl::WMMButtonUp(TWMMouse& Message) {
  DefaultHandler(&Message);
  DoMouseUp(Message, mbMiddle);
}

void TControl::WMMouseMove(TWMMouse& Message) {
  DefaultHandler(&Message);  // the window's own handling first (system buttons)
  if (!FControlStyle.Contains(csNoStdEvents))
    MouseMove(KeysToShiftState(WORD(Message.Keys)), Message.XPos, Message.YPos);
}

void TControl::MouseWheelHandler(TMessage& Message) {
  TWinControl* form = GetParentForm(this);
  if (form && form != static_cast<TControl*>(this)) form->MouseWheelHandler(Message);
  else Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

void TControl::WMMouseWheel(TWMMouseWheel& Message) {
  TMessage m{};
  m.Msg = CM_MOUSEWHEEL;
  // Repacks the message for CMMouseWheel, with the shift state in the low word and the delta in
  // the high one. WORD keeps the bits of a negative delta: -120 travels as 0xFF88.
  m.WParam = MAKEWPARAM(KeysToShiftState(WORD(Message.Keys)).Bits(), WORD(Message.WheelDelta));
  m.LParam = MAKELPARAM(Message.XPos, Message.YPos);
  TControlWatch watch(this);
  MouseWheelHandler(m);
  Message.Result = m.Result;
  // Unhandled, a system control may still scroll itself; a plain window would only pass
  // the message up to windows that have just seen it through CM_MOUSEWHEEL.
  auto* w = dynamic_cast<TWinControl*>(this);
  if (watch.Alive() && !m.Result && w && w->DefWndProc() && w->DefWndProc() != &DefWindowProcW)
    DefaultHandler(&Message);
}

void TControl::CMMouseWheel(TCMMouseWheel& Message) {
  TControlWatch watch(this);
  TShiftState shift = TShiftState::FromBits(Message.ShiftState);
  bool handled = DoMouseWheel(shift, Message.WheelDelta, Point(Message.XPos, Message.YPos));
  Message.Result = handled;
  // An unhandled wheel message climbs to the parent with the same parameters, and the parent's
  // answer becomes this control's. It goes on until a control handles it or there is no parent.
  if (!handled && watch.Alive() && FParent)
    Message.Result = FParent->Perform(CM_MOUSEWHEEL, reinterpret_cast<TMessage&>(Message).WParam,
                                      reinterpret_cast<TMessage&>(Message).LParam);
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  TControlWatch watch(this);
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  // A freed control counts as handled, which keeps CMMouseWheel from sending the message on.
  if (handled || !watch.Alive()) return true;
  FWheelAccumulator += WheelDelta;
  // Collects small deltas until they make a full notch of 120. Three of 40 give 40, 80 and 120,
  // and the third runs one step up and leaves 0. One of -300 runs two steps down and leaves -60
  // for the next message. With several steps, the answer of the last one is returned.
  while (std::abs(FWheelAccumulator) >= WHEEL_DELTA) {
    bool down = FWheelAccumulator < 0;
    FWheelAccumulator += down ? WHEEL_DELTA : -WHEEL_DELTA;
    handled = down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
    if (!watch.Alive()) return true;
  }
  return handled;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
  return handled;
}

void TControl::WMCancelMode(TMessage&) {
  if (MouseCapture()) {
    SetMouseCapture(false);
    // Without this, a later release inside the control would still count as a click.
    FControlState >> csClicked;
  }
}

void TControl::CMMouseEnter(TCMMouseEnterLeave& Message) { MouseCrossed(Message.Control, true); }

void TControl::CMMouseLeave(TCMMouseEnterLeave& Message) { MouseCrossed(Message.Control, false); }

void TControl::MouseCrossed(TControl* Child, bool Entered) {
  TControlWatch watch(this);
  // A null Child means that the pointer crossed this control itself, so its event runs. The parent
  // then gets the message with this control as Child, and parents further up pass it on without
  // running their own events.
  if (!Child) {
    FMouseInClient = Entered;
    // A copy, so that the event being run outlives the control if its handler frees it.
    const TNotifyEvent event = Entered ? OnMouseEnter : OnMouseLeave;
    if (event) event(this);
  }
  if (watch.Alive() && FParent)
    FParent->Perform(Entered ? CM_MOUSEENTER : CM_MOUSELEAVE, 0,
                     reinterpret_cast<LPARAM>(Child ? Child : this));
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

void TControl::CMVisibleChanged(TMessage& Message) { InvalidateControl(Message.WParam != 0, false); }

void TControl::CMParentColorChanged(TMessage& Message) {
  if (!FParentColor) return;
  TColor c = Message.WParam ? TColor(Message.LParam) : (FParent ? FParent->Color() : FColor);
  SetColor(c);
  // SetColor clears the flag as it does for an explicit colour. This control is still following
  // its parent, so the flag is put back.
  FParentColor = true;
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (FParentShowHint && FParent && FShowHint != FParent->ShowHint()) {
    SetShowHint(FParent->ShowHint());
    FParentShowHint = true;
  }
}

void TControl::CMHintShow(TCMHintShow& Message) { Message.Result = 0; }

void TControl::CMDrag(TCMDrag& Message) { DoDragMsg(Message); }

void TControl::DoDragMsg(TCMDrag& Message) {
  TDragRec* rec = Message.DragRec;
  if (!rec) return;
  TObject* source = rec->Source;
  if (auto* d = dynamic_cast<TDragControlObject*>(rec->Source)) source = d->Control();
  TPoint p = ScreenToClient(rec->Pos);
  switch (Message.DragMessage) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accept = false;
      TDragState st = Message.DragMessage == dmDragEnter   ? dsDragEnter
                      : Message.DragMessage == dmDragLeave ? dsDragLeave
                                                           : dsDragMove;
      DragOver(source, p.x, p.y, st, accept);
      Message.Result = accept;
      break;
    }
    case dmDragDrop:
      DragDrop(source, p.x, p.y);
      break;
    default:
      break;
  }
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
  // No handler means refusal. With one, Accept starts as true, so a handler that does not touch it
  // accepts.
  Accept = bool(OnDragOver);
  if (Accept) OnDragOver(this, Source, X, Y, State, Accept);
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TControl::CMTextChanged(TMessage&) { Invalidate(); }

RW_REGISTER(TControl) {
  // What every control publishes; descendants publish the rest as their streams need.
  b.prop(L"Left", &TControl::Left, &TControl::SetLeft);
  b.prop(L"Top", &TControl::Top, &TControl::SetTop);
  b.prop(L"Width", &TControl::Width, &TControl::SetWidth);
  b.prop(L"Height", &TControl::Height, &TControl::SetHeight);
  b.prop(L"Cursor", &TControl::Cursor, &TControl::SetCursor).type(TCursorTypeInfo()).def(crDefault);
  b.prop(L"Hint", &TControl::Hint, &TControl::SetHint);
  // These entries tie each message to its method. A new handler needs its own line here, as its
  // name alone does not connect it to a message.
  b.message(WM_LBUTTONDOWN, &TControl::WMLButtonDown);
  b.message(WM_RBUTTONDOWN, &TControl::WMRButtonDown);
  b.message(WM_MBUTTONDOWN, &TControl::WMMButtonDown);
  b.message(WM_LBUTTONDBLCLK, &TControl::WMLButtonDblClk);
  b.message(WM_RBUTTONDBLCLK, &TControl::WMRButtonDblClk);
  b.message(WM_LBUTTONUP, &TControl::WMLButtonUp);
  b.message(WM_RBUTTONUP, &TControl::WMRButtonUp);
  b.message(WM_MBUTTONUP, &TControl::WMMButtonUp);
  b.message(WM_MOUSEMOVE, &TControl::WMMouseMove);
  b.message(WM_CANCELMODE, &TControl::WMCancelMode);
  b.message(CM_MOUSEENTER, &TControl::CMMouseEnter);
  b.message(CM_MOUSELEAVE, &TControl::CMMouseLeave);
  b.message(CM_ENABLEDCHANGED, &TControl::CMEnabledChanged);
  b.message(CM_VISIBLECHANGED, &TControl::CMVisibleChanged);
  b.message(CM_PARENTCOLORCHANGED, &TControl::CMParentColorChanged);
  b.message(CM_PARENTSHOWHINTCHANGED, &TControl::CMParentShowHintChanged);
  b.message(CM_HINTSHOW, &TControl::CMHintShow);
  b.message(CM_DRAG, &TControl::CMDrag);
  b.message(CM_TEXTCHANGED, &TControl::CMTextChanged);
  b.message(CM_COLORCHANGED, &TControl::CMEnabledChanged);  // a repaint either way
  b.message(CM_FONTCHANGED, &TControl::CMEnabledChanged);
  b.message(CM_PARENTFONTCHANGED, &TControl::CMParentFontChanged);
  b.message(CM_MOUSEWHEEL, &TControl::CMMouseWheel);
  b.message(WM_MOUSEWHEEL, &TControl::WMMouseWheel);
  b.message(WM_CONTEXTMENU, &TControl::WMContextMenu);
}


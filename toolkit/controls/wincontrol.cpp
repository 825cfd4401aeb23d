// TWinControl: windows, painting, reflection, keys and focus.
#include "controls_private.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "themes.h"

using namespace rwcontrols;

// ---------------------------------------------------------------------------------------
// TWinControl
void TWinControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

void TWinControl::Destroy() {
  Destroying();
  // Children first see their windows go with ours; then they are freed, last first.
  if (FHandle) DestroyWindowHandle();
  while (!FControls.empty() || !FWinControls.empty()) {
    TControl* c = !FWinControls.empty() ? static_cast<TControl*>(FWinControls.back()) : FControls.back();
    // Taking the child out of the lists before freeing it is what lets the loop come to an end.
    RemoveControl(c);
    TObject::Free(c);
  }
  if (FBrush) DeleteObject(FBrush);
  FBrush = nullptr;
  inherited::Destroy();
}

void TWinControl::Loaded() {
  inherited::Loaded();
  // AlignControl drops requests while csLoading is set, so the layout is caught up here.
  Realign();
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FHandle;
}

// Windows are made from the top down, because a child window needs its parent's handle. If making
// the parent's window has already made this one, CreateHandle returns at once.
void TWinControl::HandleNeeded() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Places a control without a TWinControl parent inside a foreign window. An existing window is
// moved over, or destroyed when Value is null; with FParent set the call does nothing.
void TWinControl::SetParentWindow(HWND Value) {
  if (FParent || Value == FParentWindow) return;
  if (FHandle && Value) ::SetParent(FHandle, Value);
  else if (FHandle) DestroyHandle();
  FParentWindow = Value;
  UpdateControlState();
}

void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
  // Points into FText, so FText must not change until the window has been created.
  Params.Caption = FText.c_str();
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) {
    // WS_CLIPCHILDREN keeps the container's own painting off its child windows, and
    // WS_EX_CONTROLPARENT lets dialog navigation go down into them.
    Params.Style |= WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  // Asking for the parent's Handle creates the parent's window if it is not there yet.
  Params.WndParent = FParent ? FParent->Handle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = DefWindowProcW;
  // A shared system handle: loaded once instead of for every window made.
  static const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  Params.WindowClass.hCursor = arrow;
  Params.WindowClass.hInstance = GetModuleHandleW(nullptr);
  UnicodeString name = ClassName();
  // Longer names are cut, leaving room for the closing zero.
  size_t n = std::min(name.size(), std::size(Params.WinClassName) - 1);
  std::copy(name.begin(), name.begin() + n, Params.WinClassName);
  Params.WinClassName[n] = 0;
}

// Builds the window on top of an existing class: WindowClass becomes a copy of that class, so
// CreateWnd keeps its procedure as FDefWndProc and DefaultHandler hands messages on to it. Params
// must already hold the control's own styles.
void TWinControl::CreateSubClass(TCreateParams& Params, const wchar_t* ControlClassName) {
  static bool commonInit = false;
  if (!commonInit) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                             ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    commonInit = true;
  }
  WNDCLASSW wc{};
  // System classes are asked first, then those registered by this module; a name unknown to both
  // raises the system's error.
  if (!GetClassInfoW(nullptr, ControlClassName, &wc) && !GetClassInfoW(GetModuleHandleW(nullptr), ControlClassName, &wc))
    RaiseLastOSError();
  // Keep our class name and instance; take the system class's procedure and looks.
  DWORD keepStyle = Params.WindowClass.style;
  Params.WindowClass = wc;
  // The class must not share or own DCs or be global under our name. CS_DBLCLKS is put back when
  // Params asked for it, even if the copied class lacks it.
  Params.WindowClass.style = wc.style & ~(CS_OWNDC | CS_CLASSDC | CS_PARENTDC | CS_GLOBALCLASS);
  Params.WindowClass.style |= keepStyle & CS_DBLCLKS;
  Params.WindowClass.hInstance = GetModuleHandleW(nullptr);
}

// Registers the window class on first use with InitWndProc as its procedure, then creates the
// window. The procedure that CreateParams chose goes to FDefWndProc and handles what the control
// leaves over. Throws when a child style has no parent window, and raises the system's error when
// registering or creating fails.
void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if (!p.WndParent && (p.Style & WS_CHILD))
    throw EInvalidOperation(Format(L"Control '%s' has no parent window", {Name()}));
  FDefWndProc = p.WindowClass.lpfnWndProc;
  WNDCLASSW existing{};
  bool registered = GetClassInfoW(p.WindowClass.hInstance, p.WinClassName, &existing);
  // A class of this name with another procedure would never bring its messages to our objects, so
  // it is replaced.
  if (!registered || existing.lpfnWndProc != &TWinControl::InitWndProc) {
    if (registered) UnregisterClassW(p.WinClassName, p.WindowClass.hInstance);
    WNDCLASSW wc = p.WindowClass;
    wc.lpfnWndProc = &TWinControl::InitWndProc;
    // Added to the count instead of replacing it, because a copied class's procedure relies on the
    // extra bytes it asked for.
    wc.cbWndExtra += sizeof(LONG_PTR);  // the object's slot
    wc.lpszClassName = p.WinClassName;
    wc.lpszMenuName = nullptr;
    if (!RegisterClassW(&wc)) RaiseLastOSError();
  }
  // The original class procedure may differ per class of the same name (superclasses);
  // the control keeps the one its CreateParams chose.
  tCreationControl = this;
  {
    // Cleared even when creation fails or throws, so that a later window is not bound to this
    // control by mistake.
    auto restoreState = ScopeExit([&] { tCreationControl = nullptr; });
    CreateWindowHandle(p);
  }
  if (!FHandle) RaiseLastOSError();
  // A new window starts with the system font. No redraw is asked for, since nothing has been
  // painted yet.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()), FALSE);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  HWND h = CreateWindowExW(Params.ExStyle, Params.WinClassName, Params.Caption, Params.Style, Params.X,
                           Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr,
                           Params.WindowClass.hInstance, Params.Param);
  // InitWndProc has normally set FHandle during the call; this covers a window whose messages did
  // not pass through it.
  if (h && !FHandle) {
    FHandle = h;
    BindObject(h, this);
  }
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  CreateWnd();
  // Keep the window's place among its siblings as in the child list.
  if (FParent) {
    auto& list = FParent->FWinControls;
    auto it = std::find(list.begin(), list.end(), this);
    HWND after = HWND_TOP;
    // Finds the first later sibling that already has a window. With children 0, 1 and 2 of which 0
    // and 2 have windows, child 1 is put directly below child 2 and so stays above child 0.
    for (auto j = it; j != list.end(); ++j)
      if (*j != this && (*j)->FHandle) {
        after = (*j)->FHandle;
        break;
      }
    // Windows of later children lie above ours: put ours below the first one made, or on
    // top when there is none (a new child window does not always start there).
    SetWindowPos(FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // From here on GetClientRect measures the real window, so the children refresh their anchor
  // data.
  for (TControl* c : FControls) c->UpdateAnchorRules();
  for (TWinControl* c : FWinControls) c->UpdateAnchorRules();
}

void TWinControl::DestroyWnd() {
  // The window holds the text while it exists; keep it for the next one.
  FText = GetText();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState << csDestroyingHandle;
  HWND h = FHandle;
  if (h) DestroyWindow(h);
  FControlState >> csDestroyingHandle;
  FShowing = false;
  // WMNCDestroy has normally cleared FHandle by now. The comparison leaves alone a different
  // handle that was set in the meantime.
  if (FHandle == h) {
    FHandle = nullptr;
  }
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Children go first, so that each can read its text back in DestroyWnd; destroying the parent's
  // window first would take theirs away unread.
  for (TWinControl* c : FWinControls) c->DestroyHandle();
  DestroyWnd();
}

void TWinControl::RecreateWnd() {
  if (FHandle) Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  // Asked before the window goes, since the focus is lost with it.
  bool wasFocused = Focused();
  FControlState << csRecreating;
  DestroyHandle();
  // Makes the window again only if the control is visible and its ancestors are showing; otherwise
  // it is created when next needed.
  UpdateControlState();
  FControlState >> csRecreating;
  if (wasFocused && FHandle) ::SetFocus(FHandle);
}

// Creates the missing windows of a visible subtree and announces a change of FShowing through
// CM_SHOWINGCHANGED. A hidden control gets no window here. Children come before the control
// itself, so they are ready when their container appears.
void TWinControl::UpdateShowing() {
  bool show = FVisible;
  if (show) {
    if (!FHandle) CreateHandle();
    // Runs over a copy of the list, because handlers called on the way may add or remove children.
    for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->UpdateShowing();
  }
  if (FHandle && FShowing != show) {
    // Set before the message, because CMShowingChanged reads it to choose between showing and
    // hiding. If a handler throws, the old value returns and a later call tries again.
    FShowing = show;
    try {
      Perform(CM_SHOWINGCHANGED, 0, 0);
    } catch (...) {
      FShowing = !FShowing;
      throw;
    }
  }
}

void TWinControl::UpdateControlState() {
  TWinControl* c = this;
  while (c->FParent) {
    c = c->FParent;
    // Under an ancestor that is not showing there is nothing to do yet: this control is reached
    // when that ancestor's UpdateShowing runs.
    if (!c->Showing()) return;
  }
  // The top of the tree is a window of its own (a form) or sits in a foreign window.
  UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&) {
  UINT flags = FShowing ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::CMVisibleChanged2(TMessage& Message) {
  TControlWatch watch(this);
  RW_INHERITED(Message);
  if (!watch.Alive()) return;
  // Forgets a focused control that has just been hidden, itself or inside this one, so that wheel
  // messages and Tab no longer start from it.
  if (!FVisible && gFocusedControl && (gFocusedControl == this || ContainsControl(gFocusedControl)))
    gFocusedControl = nullptr;
  UpdateControlState();
}

void TWinControl::CMEnabledChanged2(TMessage& Message) {
  if (!Enabled() && (gFocusedControl == this)) gFocusedControl = nullptr;
  if (FHandle) EnableWindow(FHandle, Enabled());
  RW_INHERITED(Message);
}

void TWinControl::CMShowHintChanged(TMessage&) { NotifyControls(CM_PARENTSHOWHINTCHANGED); }

void TWinControl::CMFontChanged(TMessage& Message) {
  RW_INHERITED(Message);
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->Handle()), TRUE);
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChanged(TMessage& Message) {
  RW_INHERITED(Message);
  Invalidate();
  NotifyControls(CM_PARENTCOLORCHANGED);
}

// One index runs over both lists, graphic children first: with 3 graphic and 2 windowed children,
// index 4 is FWinControls[1]. An index out of range throws.
TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError(Format(L"List index out of bounds (%d)", {Index}));
  if (Index < int(FControls.size())) return FControls[Index];
  return FWinControls[Index - FControls.size()];
}

void TWinControl::InsertControl(TControl* AControl) {
  // The parent link and the lists come first, because the notifications below make the child look
  // at its parent's colour, font and buffering.
  AControl->FParent = this;
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    FWinControls.push_back(w);
    // The tab order is a list of its own, so it can change without touching the stacking order in
    // FWinControls.
    FTabList.push_back(w);
  } else {
    FControls.push_back(AControl);
  }
  if (AControl->FParentColor) AControl->ParentColorChanged();
  if (AControl->FParentFont) AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl); w && w->FParentDoubleBuffered)
    w->SetParentDoubleBuffered(true);
  if (AControl->FParentShowHint) AControl->Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    w->UpdateControlState();
  } else {
    AControl->Invalidate();
  }
  Realign();
  // Sent with TRUE once the child is in place; RemoveControl sends FALSE while the child is still
  // in the list, so a handler sees it as a member both times.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), TRUE);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl->FParent != this) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), FALSE);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // The focus record must not point into a subtree that is leaving.
    if (gFocusedControl && (gFocusedControl == w || w->ContainsControl(gFocusedControl))) gFocusedControl = nullptr;
    // A window cannot outlive the tie to its parent's window.
    w->DestroyHandle();
    std::erase(FWinControls, w);
    std::erase(FTabList, w);
  } else {
    // Done while FParent is still set, because a graphic child is painted on its parent's window.
    AControl->InvalidateControl(AControl->Visible(), false);
    std::erase(FControls, AControl);
  }
  AControl->FParent = nullptr;
  Realign();
}

// A control counts as containing itself; null is contained in nothing.
bool TWinControl::ContainsControl(TControl* Control) {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

// Finds the topmost child at Pos, given in this control's client coordinates. Later children lie
// higher, so the lists are searched from the end, and windowed children come first because their
// windows cover graphic ones. A child can decline the point by answering CM_HITTEST with a nonzero
// result.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls, bool AllLevels) {
  auto hit = [&](TControl* c) {
    TRect r = c->BoundsRect();
    return PtInRect(r, Pos) && (c->Visible() || c->ComponentState().Contains(csDesigning)) &&
           (c->Enabled() || AllowDisabled) && c->Perform(CM_HITTEST, 0, MAKELPARAM(Pos.x - c->Left(), Pos.y - c->Top())) == 0;
  };
  if (AllowWinControls)
    for (auto it = FWinControls.rbegin(); it != FWinControls.rend(); ++it)
      if (hit(*it)) {
        if (AllLevels) {
          // The point moves into the child's own coordinates before the search goes a level
          // deeper.
          TPoint p = Point(Pos.x - (*it)->Left(), Pos.y - (*it)->Top());
          if (TControl* deeper = (*it)->ControlAtPos(p, AllowDisabled, true, true)) return deeper;
        }
        return *it;
      }
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

// Offers the message to the children in turn until one sets a nonzero Result. It works on copies
// of the lists, since a handler may change them. Callers start with Result 0, or the first child
// would end the round.
void TWinControl::Broadcast(void* Message) {
  auto& m = *static_cast<TMessage*>(Message);
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc()(m);
    if (m.Result) return;
  }
  for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) {
    c->WindowProc()(m);
    if (m.Result) return;
  }
}

// Unlike Broadcast, this does not stop at an answer: the children are told whatever their siblings
// reply.
void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{};
  m.Msg = Msg;
  for (TControl* c : std::vector<TControl*>(FControls)) c->WindowProc()(m);
  for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->WindowProc()(m);
}

// Holds are counted, and the release that brings the count to 0 sends the gathered rectangle as
// one repaint. The record is emptied first so that the next hold starts fresh. A release without a
// hold does nothing.
void TWinControl::ReleaseChildRepaints() {
  if (FChildRepaintHold <= 0 || --FChildRepaintHold > 0) return;
  const RECT r = FHeldRepaint;
  FHeldRepaint = RECT{};
  const bool erase = FHeldErase;
  FHeldErase = false;
  if (!IsRectEmpty(&r) && HandleAllocated()) InvalidateRect(FHandle, &r, erase);
}

// Pairs with DisableAlign. Calls may nest, and the outermost one starts the single layout pass.
void TWinControl::EnableAlign() {
  if (--FAlignLevel == 0) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

// Starts a layout pass of the children; AControl is the child whose move asked for it, or null.
// Requests are dropped, not queued, while alignment is held back, loading or destruction is under
// way, or a pass is already running.
void TWinControl::AlignControl(TControl* AControl) {
  if (FAlignLevel > 0 || FControlState.Contains(csAligning) || ComponentState().Contains(csLoading) ||
      ComponentState().Contains(csDestroying))
    return;
  TRect r = GetClientRect();
  AdjustClientRect(r);
  // Placing a child asks its parent to align again; this flag keeps that from starting a second
  // pass inside the first.
  FControlState << csAligning;
  auto restoreState = ScopeExit([&] { FControlState >> csAligning; });
  AlignControls(AControl, r);
}

void TWinControl::AdjustClientRect(TRect& Rect) {
  Rect.left += FPadding.left;
  Rect.top += FPadding.top;
  Rect.right -= FPadding.right;
  Rect.bottom -= FPadding.bottom;
}

void TWinControl::CustomAlignPosition(TControl*, int&, int&, int&, int&, TRect&) {}

// Computes the size at which the client area just holds the children. With FWidth 200, a client
// width of 190, the farthest right edge at 120 and a right padding of 5, the width is 10 + 120 + 5
// = 135. Returns false and leaves both values alone when no child counts.
bool TWinControl::CanAutoSize(int& NewWidth, int& NewHeight) {
  int right = 0, bottom = 0;
  bool any = false;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // A child filling the client area would only report the present size back.
    if (!c->Visible() || c->Align() == alClient) continue;
    any = true;
    right = std::max(right, c->Left() + c->Width());
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  if (!any) return false;
  TRect cr = GetClientRect();
  NewWidth = FWidth - (cr.right - cr.left) + right + FPadding.right;
  NewHeight = FHeight - (cr.bottom - cr.top) + bottom + FPadding.bottom;
  return true;
}

void TWinControl::ApplyAnchors(TControl* c, const TRect& Area) {
  // No parent size has been recorded, so there are no distances to keep.
  if (c->FOriginalParentSize.x == 0 && c->FOriginalParentSize.y == 0) return;
  TAnchors a = c->FAnchors;
  int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
  int pw = Area.right, ph = Area.bottom;
  // FAnchorOrigin.x is the gap to the parent's right edge. With a gap of 20 in a parent 300 wide,
  // a control 80 wide anchored only on the right moves to 300 - 20 - 80 = 200; anchored on the
  // left as well, at Left 30, it stretches to 300 - 20 - 30 = 250. The bottom edge works the same
  // way.
  if (a.Contains(akRight)) {
    if (a.Contains(akLeft)) w = pw - c->FAnchorOrigin.x - l;
    else l = pw - c->FAnchorOrigin.x - w;
  }
  if (a.Contains(akBottom)) {
    if (a.Contains(akTop)) h = ph - c->FAnchorOrigin.y - t;
    else t = ph - c->FAnchorOrigin.y - h;
  }
  if (l != c->FLeft || t != c->FTop || w != c->FWidth || h != c->FHeight) {
    TPoint keep = c->FAnchorOrigin;
    c->SetBounds(l, t, w, h);
    c->FAnchorOrigin = keep;  // the distances stay those first recorded
  }
}

// Places anchored children first, against the full client area, then lets the aligned ones take
// their strips out of R. What remains of R goes to alClient, and automatic sizing comes last
// because it measures the finished layout.
void TWinControl::AlignControls(TControl* AControl, TRect& R) {
  // Most containers hold only plain children: nothing to place.
  auto needs = [](TControl* c) {
    return c->FAlign != alNone || c->FAnchors.Contains(akRight) || c->FAnchors.Contains(akBottom) ||
           !c->FAnchors.Contains(akLeft) || !c->FAnchors.Contains(akTop);
  };
  if (std::none_of(FControls.begin(), FControls.end(), needs) &&
      std::none_of(FWinControls.begin(), FWinControls.end(), needs)) {
    if (FAutoSize) AdjustSize();
    return;
  }
  std::vector<TControl*> all(FControls.begin(), FControls.end());
  all.insert(all.end(), FWinControls.begin(), FWinControls.end());
  TRect client = GetClientRect();
  for (TControl* c : all)
    if (c->FAlign == alNone && c->Visible()) ApplyAnchors(c, client);
  // The order decides who gets the corners: top and bottom strips take the full width before left
  // and right. In an R of 300 by 200, a top bar 20 high and a left bar 50 wide leave (50, 20) to
  // (300, 200) for alClient.
  static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient, alCustom};
  for (TAlign al : order) {
    std::vector<TControl*> list;
    for (TControl* c : all)
      if (c->FAlign == al && (c->Visible() || c->ComponentState().Contains(csDesigning))) list.push_back(c);
    // The control being moved keeps the place its new position asks for.
    auto key = [&](TControl* c) {
      // Sorts so that the child nearest its edge is placed first. Bottom and right edges are
      // negated: children ending at 200 and 180 get -200 and -180, so the one at 200 takes the
      // outer strip.
      switch (al) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
      int ka = key(a), kb = key(b);
      // At equal places the child being moved goes first, so dropping it onto a sibling's place
      // puts it outside that sibling.
      if (ka == kb) return a == AControl && b != AControl;
      return ka < kb;
    });
    for (TControl* c : list) {
      int w = c->FWidth, h = c->FHeight;
      int rw = R.right - R.left, rh = R.bottom - R.top;
      switch (al) {
        case alTop:
          c->SetBounds(R.left, R.top, rw, h);
          // Reads the height back after SetBounds instead of using h, because the child's
          // constraints may have changed it.
          R.top += c->FHeight;
          break;
        case alBottom:
          c->SetBounds(R.left, R.bottom - h, rw, h);
          R.bottom -= c->FHeight;
          break;
        case alLeft:
          c->SetBounds(R.left, R.top, w, rh);
          R.left += c->FWidth;
          break;
        case alRight:
          c->SetBounds(R.right - w, R.top, w, rh);
          R.right -= c->FWidth;
          break;
        case alClient:
          c->SetBounds(R.left, R.top, rw, rh);
          break;
        case alCustom: {
          int l = c->FLeft, t = c->FTop;
          // The base version changes nothing, so an alCustom child stays put unless a derived
          // class places it; such a class may also shrink R for those that follow.
          CustomAlignPosition(c, l, t, w, h, R);
          c->SetBounds(l, t, w, h);
          break;
        }
        default:
          break;
      }
    }
  }
  if (FAutoSize) AdjustSize();
}

// Asks Windows instead of gFocusedControl, which keeps its value while the focus is in another
// program.
bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

bool TWinControl::CanFocus() {
  // A hidden or disabled ancestor rules the focus out just as the control's own state does.
  for (TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

void TWinControl::SetTabStop(bool Value) {
  if (Value == FTabStop) return;
  FTabStop = Value;
  // CreateParams sets the style for windows made later; a window that exists already has to be
  // changed in place.
  if (FHandle) {
    LONG s = GetWindowLongW(FHandle, GWL_STYLE);
    SetWindowLongW(FHandle, GWL_STYLE, Value ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP));
  }
}

int TWinControl::TabOrder() {
  if (!FParent) return -1;
  return IndexIn(FParent->FTabList, this);
}

void TWinControl::SetTabOrder(int Value) { UpdateTabOrder(Value); }

// Value counts in the list without this control, so it is the final index. A negative or too large
// value puts the control at the end.
void TWinControl::UpdateTabOrder(int Value) {
  if (!FParent) return;
  auto& l = FParent->FTabList;
  std::erase(l, this);
  if (Value < 0 || Value > int(l.size())) Value = int(l.size());
  l.insert(l.begin() + Value, this);
}

// Lists the whole subtree in tab order, with each container directly before its own children.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

// Walks the tab order as a ring from CurControl and returns the first control that passes the
// checks, or null after a full round. CheckParent limits the search to direct children.
TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  int start = int(std::find(list.begin(), list.end(), CurControl) - list.begin());
  // An unknown or null CurControl starts one step outside the ring: of 5 controls, forward gives
  // (4 + 1) % 5 = 0, the first, and backward gives (0 - 1 + 5) % 5 = 4, the last.
  if (start == n) start = GoForward ? n - 1 : 0;
  for (int k = 1; k <= n; ++k) {
    int i = GoForward ? (start + k) % n : (start - k + n) % n;
    TWinControl* c = list[i];
    if (c == CurControl) break;
    if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // With tab stops the search crosses containers; without them, as for arrow keys, it stays among
  // direct children.
  if (TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) c->SetFocus();
}

void TWinControl::SetDoubleBuffered(bool Value) {
  // Setting the value directly ends following the parent. Callers that pass on a parent's value
  // set the flag again afterwards.
  FParentDoubleBuffered = false;
  if (Value == FDoubleBuffered) return;
  FDoubleBuffered = Value;
  Invalidate();
  // Children that follow their parent's buffering follow this one.
  for (TWinControl* c : FWinControls)
    if (c->FParentDoubleBuffered) {
      c->SetDoubleBuffered(Value);
      // The call above has just cleared it, and the child must go on following.
      c->FParentDoubleBuffered = true;
    }
}

void TWinControl::SetParentDoubleBuffered(bool Value) {
  FParentDoubleBuffered = Value;
  if (Value && FParent && FParent->FDoubleBuffered != FDoubleBuffered) {
    SetDoubleBuffered(FParent->FDoubleBuffered);
    FParentDoubleBuffered = true;
  }
}

void TWinControl::MouseWheelHandler(TMessage& Message) {
  // At the top of the tree the wheel goes to the focused control inside it.
  if (!FParent && gFocusedControl && gFocusedControl != this && ContainsControl(gFocusedControl)) {
    Message.Result = gFocusedControl->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
    return;
  }
  inherited::MouseWheelHandler(Message);
}

void TWinControl::SetParentBackground(bool Value) {
  if (Value == ParentBackground()) return;
  if (Value) FControlStyle << csParentBackground;
  else FControlStyle >> csParentBackground;
  Invalidate();
}

// The brush belongs to this control and is made again when FColor has changed, so a caller must
// neither delete it nor keep it.
HBRUSH TWinControl::BrushHandle() {
  if (!FBrush || FBrushColor != FColor) {
    if (FBrush) DeleteObject(FBrush);
    FBrush = CreateSolidBrush(ColorToRGB(FColor));
    FBrushColor = FColor;
  }
  return FBrush;
}

// Draws the control and its child windows into any DC with the top left corner at X, Y. The origin
// and clip are restored at the end, so the caller's DC comes back as it was.
void TWinControl::PaintTo(HDC DC, int X, int Y) {
  HandleNeeded();
  int saved = SaveDC(DC);
  MoveWindowOrg(DC, X, Y);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  FControlState << csPaintCopy;
  // Equal WParam and LParam tell WMEraseBkgnd to fill even when the control is double buffered.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  FControlState >> csPaintCopy;
  // Goes through the list from the bottom window up, so that overlapping children cover each other
  // as on the screen.
  for (TWinControl* c : FWinControls)
    if (c->Visible()) c->PaintTo(DC, c->FLeft, c->FTop);
  RestoreDC(DC, saved);
}

// Paints the graphic children from First upwards, or from the start when First is null or not in
// the list. Each gets the DC shifted to its own corner and clipped to its size, and RestoreDC
// undoes that before the next one.
void TWinControl::PaintControls(HDC DC, TControl* First) {
  size_t i = 0;
  if (First) {
    auto it = std::find(FControls.begin(), FControls.end(), First);
    i = it == FControls.end() ? 0 : size_t(it - FControls.begin());
  }
  for (; i < FControls.size(); ++i) {
    TControl* c = FControls[i];
    if (!c->Visible() && !c->ComponentState().Contains(csDesigning)) continue;
    RECT r = c->BoundsRect();
    // A child wholly outside the clip region is not asked to paint.
    if (!RectVisible(DC, &r)) continue;
    // The child learns for the length of its paint that it is being drawn into a copy.
    if (FControlState.Contains(csPaintCopy)) c->FControlState << csPaintCopy;
    int saved = SaveDC(DC);
    MoveWindowOrg(DC, c->FLeft, c->FTop);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
    c->FControlState >> csPaintCopy;
  }
}

// By default the window's own class procedure paints, with the DC handed over in WParam;
// TCustomControl overrides this to call Paint.
void TWinControl::PaintWindow(HDC DC) {
  TMessage m{};
  m.Msg = WM_PAINT;
  m.WParam = reinterpret_cast<WPARAM>(DC);
  DefaultHandler(&m);
}

// True when the clip region is empty; a failed call counts as something to show.
bool NothingShows(HDC DC) {
  RECT box;
  return GetClipBox(DC, &box) == NULLREGION;
}

// Paints the window itself and then its graphic children on top. A DC that comes with the message
// is used as it is; only without one do BeginPaint and EndPaint frame the work.
void TWinControl::PaintHandler(TWMPaint& Message) {
  PAINTSTRUCT ps{};
  HDC dc = Message.DC;
  if (!dc) {
    dc = BeginPaint(FHandle, &ps);
    if (NothingShows(dc)) {
      EndPaint(FHandle, &ps);
      return;
    }
  }
  // SaveDC returns a nonzero number, so 0 means that nothing has been excluded and there is
  // nothing to restore.
  int clip = 0;
  // Opaque graphic children paint all of their area: leave it to them.
  for (TControl* c : FControls)
    if ((c->Visible() || c->ComponentState().Contains(csDesigning)) && c->ControlStyle().Contains(csOpaque)) {
      if (!clip) clip = SaveDC(dc);
      ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
    }
  TControlWatch watch(this);
  PaintWindow(dc);
  // The excluded areas must open again before PaintControls, or the opaque children could not draw
  // there.
  if (clip) RestoreDC(dc, clip);
  if (watch.Alive()) PaintControls(dc, nullptr);
  if (!Message.DC && watch.Alive()) EndPaint(FHandle, &ps);
}

// Takes one of three ways. A plain control without graphic children leaves the painting to its
// class procedure; others go through PaintHandler. A buffered control without a given DC sends
// itself WM_PAINT again with a memory DC, which then takes one of the first two ways.
void TWinControl::WMPaint(TWMPaint& Message) {
  if (!FDoubleBuffered || Message.DC) {
    if (!FControlState.Contains(csCustomPaint) && FControls.empty()) {
      DefaultHandler(&Message);
      return;
    }
    PaintHandler(Message);
    return;
  }
  // Buffered: erase and paint into a memory bitmap, then one copy to the window.
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(FHandle, &ps);
  if (NothingShows(dc)) {
    EndPaint(FHandle, &ps);
    return;
  }
  RECT cr;
  ::GetClientRect(FHandle, &cr);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, cr.right, cr.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  TControlWatch watch(this);
  // Kept for EndPaint, because a handler may free the control, and FHandle with it.
  HWND wnd = FHandle;
  // WParam equal to LParam marks this as the erase meant for the bitmap.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
  if (watch.Alive()) Perform(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
  BitBlt(dc, 0, 0, cr.right, cr.bottom, mem, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a DC.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(wnd, &ps);
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  TMessage& raw = reinterpret_cast<TMessage&>(Message);
  if (FControlStyle.Contains(csParentBackground) && FParent) {
    if (ThemeServices()->ThemesEnabled())
      ThemeServices()->DrawParentBackground(FHandle, Message.DC, nullptr, false);
    else
      PerformEraseBackground(this, Message.DC);
  } else if (!FDoubleBuffered || raw.WParam == WPARAM(raw.LParam)) {
    // Buffered windows erase only into their memory bitmap (WParam = LParam there).
    RECT r = GetClientRect();
    FillRect(Message.DC, &r, BrushHandle());
  }
  // Set in each case, so Windows takes the background as erased even when a buffered window has
  // left it to its bitmap.
  Message.Result = 1;
}

// Sends a notification back to the child it came from, raised by CN_BASE: a button's WM_COMMAND to
// its parent returns to the button as CN_BASE + WM_COMMAND. It works on a copy, so the caller's
// message keeps its number. Returns false when no control of ours belongs to the handle.
bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage& Message) {
  TWinControl* c = FindControl(ControlHandle);
  if (!c) return false;
  TMessage m = Message;
  m.Msg = CN_BASE + Message.Msg;
  m.Result = 0;
  c->WindowProc()(m);
  Message.Result = m.Result;
  return true;
}

void TWinControl::WMCommand(TWMCommand& Message) {
  if (!DoControlMsg(Message.Ctl, reinterpret_cast<TMessage&>(Message))) DefaultHandler(&Message);
}

void TWinControl::WMNotify(TWMNotify& Message) {
  if (!Message.NMHdr || !DoControlMsg(Message.NMHdr->hwndFrom, reinterpret_cast<TMessage&>(Message)))
    DefaultHandler(&Message);
}

// Finds the child in the place where each message carries it: in the draw structure, as a control
// id in WParam, or as a handle in LParam. Without a child of ours the window's default handling
// gets the message.
void TWinControl::WMReflect(TMessage& Message) {
  HWND child = nullptr;
  switch (Message.Msg) {
    case WM_DRAWITEM:
      // For a menu item hwndItem holds a menu handle, not a window.
      if (auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam); d && d->CtlType != ODT_MENU)
        child = d->hwndItem;
      break;
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
      // A zero id comes from a menu and names no child.
      if (Message.WParam) child = GetDlgItem(FHandle, int(Message.WParam));
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
      // Null for the window's own scroll bars, which therefore end in the default handling.
      child = reinterpret_cast<HWND>(Message.LParam);
      break;
  }
  if (!child || !DoControlMsg(child, Message)) DefaultHandler(&Message);
}

void TWinControl::WMSize(TWMSize& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (watch.Alive()) Realign();
}

void TWinControl::WMMove(TWMMove& Message) { DefaultHandler(&Message); }

void TWinControl::WMWindowPosChanged(TWMWindowPosMsg& Message) {
  TControlWatch watch(this);
  // When this reaches DefWindowProc, WM_MOVE and WM_SIZE are sent from inside it, before the
  // fields below are updated.
  DefaultHandler(&Message);
  if (!watch.Alive() || !FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  // A child's Left and Top count from its parent's client area, so the screen rectangle is
  // converted; other windows keep screen coordinates.
  if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) MapWindowPoints(nullptr, GetParent(FHandle), reinterpret_cast<POINT*>(&r), 2);
  int l = r.left, t = r.top, w = r.right - r.left, h = r.bottom - r.top;
  // Brings the fields in line with the window, whether SetBounds, the user or the system moved it.
  if (l != FLeft || t != FTop || w != FWidth || h != FHeight) {
    const bool resized = StoreBounds(l, t, w, h);
    UpdateAnchorRules();
    if (resized) {
      Realign();
      if (watch.Alive()) Resize();
    }
  }
}

TRect TWinControl::GetClientRect() {
  if (FHandle) {
    RECT r;
    ::GetClientRect(FHandle, &r);
    return r;
  }
  return inherited::GetClientRect();
}

TPoint TWinControl::GetClientOrigin() {
  if (FHandle) {
    POINT p{0, 0};
    ::ClientToScreen(FHandle, &p);
    return p;
  }
  return inherited::GetClientOrigin();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Applied before the comparison, so asking for a size that the constraints turn back into the
  // present one does nothing.
  FConstraints.Apply(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool resized = AWidth != FWidth || AHeight != FHeight;
  // A minimized window is left alone, and only the fields take the new bounds.
  if (FHandle && !IsIconic(FHandle)) {
    // The window reports the new bounds back through WM_WINDOWPOSCHANGED.
    const UINT unpainted = TMovesUnpainted::Covers(this) ? SWP_NOREDRAW : 0;
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE | unpainted);
  }
  // After a normal move WMWindowPosChanged has stored these values already and this part is
  // skipped.
  if (FLeft != ALeft || FTop != ATop || FWidth != AWidth || FHeight != AHeight) {
    // No window (or it kept other bounds): the fields take the asked ones.
    StoreBounds(ALeft, ATop, AWidth, AHeight);
    if (resized) {
      TControlWatch watch(this);
      Realign();
      if (!watch.Alive()) return;
      if (!FHandle) Resize();
      if (!watch.Alive()) return;
    }
  }
  UpdateAnchorRules();
  RequestAlign();
}

void TWinControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent && !AParent && FHandle) DestroyHandle();
  inherited::SetParent(AParent);
}

bool TWinControl::IsVisible() { return FHandle ? IsWindowVisible(FHandle) != 0 : FVisible; }

void TWinControl::Invalidate() {
  // An opaque control covers its whole area itself, so erasing first would only flicker.
  if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// The end of the message chain: what no handler has answered goes to the class procedure chosen by
// CreateParams, or to the base class when there is no window.
void TWinControl::DefaultHandler(void* Message) {
  if (FHandle) {
    auto& m = *static_cast<TMessage*>(Message);
    m.Result = CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, m.Msg, m.WParam, m.LParam);
    return;
  }
  inherited::DefaultHandler(Message);
}

// Passes a mouse message on to a graphic child, which has no window to receive it. While this
// window has the capture the capturing child gets it, wherever the pointer is; otherwise the child
// under the pointer does. False means that the window keeps the message.
bool TWinControl::IsControlMouseMsg(TWMMouse& Message) {
  TControl* c = nullptr;
  TPoint p = Point(Message.XPos, Message.YPos);
  if (FHandle && GetCapture() == FHandle) {
    if (gCaptureControl && gCaptureControl->FParent == this) c = gCaptureControl;
  } else {
    c = ControlAtPos(p, false);
  }
  if (!c) return false;
  // The point is moved into the child's coordinates: (50, 60) reaches a child at (40, 40) as (10,
  // 20).
  Message.Result = c->Perform(Message.Msg, Message.Keys, MAKELPARAM(p.x - c->FLeft, p.y - c->FTop));
  return true;
}

void TWinControl::WndProc(TMessage& Message) {
  // The handlers called below may free this control, so its members are read again only while the
  // watch says it lives.
  TControlWatch watch(this);
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      // Enter and leave follow the control under the pointer, also while captured.
      TPoint p = Point(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
      TControl* target = nullptr;
      if (FHandle && GetCapture() == FHandle) {
        target = FindDragTarget(ClientToScreen(p), true);
      } else {
        target = ControlAtPos(p, true);
        if (!target) target = this;
      }
      // May run leave and enter handlers before the move itself is delivered.
      SetMouseControl(target);
      if (!watch.Alive()) return;
      [[fallthrough]];
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      if (IsControlMouseMsg(reinterpret_cast<TWMMouse&>(Message))) {
        // The window itself still gets its default handling (focus on click, etc.).
        if (watch.Alive() && Message.Result == 0 && FHandle)
          DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      break;
  }
  if (watch.Alive()) inherited::WndProc(Message);
}

namespace {
TMovesUnpainted* gMovesUnpainted = nullptr;  // the innermost living scope (main thread)
}  // namespace

// While this object lives, SetBounds moves Window and the windows inside it without redrawing, and
// the destructor then repaints them all at once. Scopes form a stack through FOuter, so they must
// end in the reverse order of their making, and Window must outlive its scope.
TMovesUnpainted::TMovesUnpainted(TWinControl* Window) : FWindow(Window), FOuter(gMovesUnpainted) {
  gMovesUnpainted = this;
}

TMovesUnpainted::~TMovesUnpainted() {
  gMovesUnpainted = FOuter;
  if (FWindow && FWindow->HandleAllocated())
    RedrawWindow(FWindow->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// True when the control or one of its ancestors is the window of a living scope, outer ones
// included.
bool TMovesUnpainted::Covers(const TControl* Control) {
  for (const TMovesUnpainted* s = gMovesUnpainted; s; s = s->FOuter)
    for (const TControl* c = Control; c; c = c->Parent())
      if (c == s->FWindow) return true;
  return false;
}

void TWinControl::MainWndProc(TMessage& Message) {
  // The caller is noexcept, so an exception that got past this point would end the program.
  Guard([&] { WindowProc()(Message); });
}

// The procedure of the windows registered by CreateWnd. It finds the object in the window's slot,
// packs the parameters into a TMessage and lets the object handle it.
LRESULT CALLBACK TWinControl::InitWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  // The window is of one of our classes: its slot is there.
  auto* c = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(Wnd, ObjectSlot(Wnd)));
  // The slot is still empty at the first message of a new window, so the control is taken from
  // CreateWnd. Clearing the variable at once keeps windows created from within its handlers from
  // being bound to the same control.
  if (!c && tCreationControl) {
    c = tCreationControl;
    tCreationControl = nullptr;
    c->FHandle = Wnd;
    BindObject(Wnd, c);
  }
  // Without an object, as after WMNCDestroy has emptied the slot, Windows does the work.
  if (!c) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  m.Result = 0;
  c->MainWndProc(m);  // may free c
  return m.Result;
}

// The last message a window gets. The slot is emptied after the default handling, which still
// needs the window, and FHandle is cleared only if it still names this one.
void TWinControl::WMNCDestroy(TMessage& Message) {
  HWND h = FHandle;
  DefaultHandler(&Message);
  if (h) BindObject(h, nullptr);
  if (FHandle == h) {
    FHandle = nullptr;
    FShowing = false;
  }
}

void TWinControl::WMNCPaint(TMessage& Message) {
  // A window whose client area is all of it has nothing non-client to paint; the system's
  // painter would still take a window DC and its visible region for nothing.
  RECT wr, cr;
  POINT origin{0, 0};
  if (::GetWindowRect(FHandle, &wr) && ::GetClientRect(FHandle, &cr) && ::ClientToScreen(FHandle, &origin) &&
      origin.x == wr.left && origin.y == wr.top && cr.right == wr.right - wr.left &&
      cr.bottom == wr.bottom - wr.top) {
    Message.Result = 0;
    return;
  }
  DefaultHandler(&Message);
}

// The text is answered by the window itself, which holds it while it exists; DestroyWnd fetches it
// back.
void TWinControl::WMGetText(TMessage& Message) { DefaultHandler(&Message); }
void TWinControl::WMGetTextLength(TMessage& Message) { DefaultHandler(&Message); }
void TWinControl::WMSetText(TWMSetText& Message) { DefaultHandler(&Message); }

void TWinControl::WMSetFocus(TWMSetFocus& Message) {
  TControlWatch watch(this);
  DefaultHandler(&Message);
  if (!watch.Alive()) return;
  TWinControl* old = gFocusedControl;
  if (old == this) return;
  // Set before the exit and enter messages, so that a handler which moves the focus again can be
  // noticed below.
  gFocusedControl = this;
  // Leave every container of the old control that does not hold this one, innermost
  // first, then enter the containers of this one down to it.
  std::vector<TWinControl*> leaving, entering;
  // Moving from an edit in one panel to an edit in another on the same form leaves the old edit
  // and its panel, has the form in common, and enters the new panel and then the new edit. Without
  // an old control, the containers are entered from the top down.
  for (TWinControl* c = old; c && !c->ContainsControl(this); c = c->FParent) leaving.push_back(c);
  TWinControl* common = leaving.empty() ? old : leaving.back()->FParent;
  for (TWinControl* c = this; c && c != common; c = c->FParent) entering.insert(entering.begin(), c);
  for (TWinControl* c : leaving) {
    TControlWatch cw(c);
    c->Perform(CM_EXIT, 0, 0);
    // A handler has moved the focus on, and the inner call has already reported that change.
    if (!watch.Alive() || gFocusedControl != this) return;
    if (!cw.Alive()) break;  // its parents went with it
  }
  for (TWinControl* c : entering) {
    c->Perform(CM_ENTER, 0, 0);
    if (!watch.Alive() || gFocusedControl != this) return;
  }
  if (TWinControl* form = GetParentForm(this)) form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
}

// gFocusedControl stays as it is, so when the focus returns to the same control WMSetFocus reports
// no exit or enter.
void TWinControl::WMKillFocus(TWMKillFocus& Message) { DefaultHandler(&Message); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::CMFocusChanged(TCMFocusChanged& Message) { Broadcast(&Message); }

void TWinControl::WMSetCursor(TWMSetCursor& Message) {
  // Borders and other windows' areas are left to the default handling.
  if (Message.CursorWnd == FHandle && Message.HitTest == HTCLIENT) {
    // A cursor set for the whole screen wins, then that of the graphic child under the pointer,
    // then the window's own. If all are crDefault, the window class decides.
    TCursor cur = gScreenCursor;
    if (cur == crDefault) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      cur = c ? c->Cursor() : FCursor;
      if (cur == crDefault && c) cur = FCursor;
    }
    if (cur != crDefault) {
      ::SetCursor(GetCursorHandle(cur));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(&Message);
}

void TWinControl::WMMouseLeave(TMessage& Message) {
  // Only when the control under the pointer was shown by this window.
  if (gMouseControl && (gMouseControl == this || (gMouseControl->FParent == this &&
                                                  !dynamic_cast<TWinControl*>(gMouseControl)))) {
    SetMouseControl(nullptr);
  }
  DefaultHandler(&Message);
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(wchar_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

namespace {
// A key of a control on a form goes to the form's key preview first, then to Run (the
// control's handler, which may change or clear the key). Handled: the preview took it, the
// control was freed on the way, or the handler cleared the key.
template <class Key, class Run>
bool RunKeyEvent(TWinControl* Control, TWMKey& Message, int Kind, Run run) {
  TControlWatch watch(Control);
  TWinControl* form = GetParentForm(Control);
  if ((form && form != Control && form->FormKeyPreview(Message, Kind)) || !watch.Alive()) return true;
  Key key = Key(Message.CharCode);
  run(key);
  if (!watch.Alive()) return true;
  // Written back so that the default handling sees the key as the handler left it.
  Message.CharCode = WORD(key);
  return key == 0;
}

// A key message its handlers leave unhandled goes on to the default handling, unless they
// freed the control.
template <class Do>
void KeyOrDefault(TWinControl* Control, TWMKey& Message, Do doKey) {
  bool handled = false;
  TControlWatch watch(Control);
  doKey(handled);
  if (!handled && watch.Alive()) Control->DefaultHandler(&Message);
}
}  // namespace

void TWinControl::DoKeyDown(TWMKey& Message, bool& Handled) {
  // Kinds 0, 1 and 2 tell the form's preview a key press, a key release and a character apart.
  Handled = RunKeyEvent<WORD>(this, Message, 0,
                              [&](WORD& Key) { KeyDown(Key, KeyDataToShiftState(Message.KeyData)); });
}

void TWinControl::DoKeyUp(TWMKey& Message, bool& Handled) {
  Handled = RunKeyEvent<WORD>(this, Message, 1,
                              [&](WORD& Key) { KeyUp(Key, KeyDataToShiftState(Message.KeyData)); });
}

void TWinControl::DoKeyPress(TWMKey& Message, bool& Handled) {
  Handled = RunKeyEvent<wchar_t>(this, Message, 2, [&](wchar_t& Key) { KeyPress(Key); });
}

void TWinControl::WMKeyDown(TWMKey& Message) {
  KeyOrDefault(this, Message, [&](bool& Handled) { DoKeyDown(Message, Handled); });
}

void TWinControl::WMSysKeyDown(TWMKey& Message) { WMKeyDown(Message); }

void TWinControl::WMKeyUp(TWMKey& Message) {
  KeyOrDefault(this, Message, [&](bool& Handled) { DoKeyUp(Message, Handled); });
}

void TWinControl::WMSysKeyUp(TWMKey& Message) { WMKeyUp(Message); }

void TWinControl::WMChar(TWMKey& Message) {
  KeyOrDefault(this, Message, [&](bool& Handled) { DoKeyPress(Message, Handled); });
}

bool TWinControl::IsShortCut(TWMKey&) { return false; }

// Decides whether a key is used up before it is delivered normally. The form's shortcuts come
// first, then the chain of parents, then dialog navigation.
void TWinControl::CNKeyDown(TWMKey& Message) {
  // Taken unless the end is reached: the early returns, also those after the control was freed,
  // report the key as used.
  Message.Result = 1;
  TControlWatch watch(this);
  TWinControl* form = GetParentForm(this);
  if (form && form->IsShortCut(Message)) return;
  if (!watch.Alive()) return;
  if (Perform(CM_CHILDKEY, Message.CharCode, reinterpret_cast<LPARAM>(this)) != 0 || !watch.Alive()) return;
  // The dialog code by which a control claims the key for itself; 0 for keys that are not dialog
  // keys.
  LRESULT mask = 0;
  switch (Message.CharCode) {
    case VK_TAB:
      mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
      mask = DLGC_WANTALLKEYS;
      break;
  }
  // The key goes to the form only if the control claims it in neither answer. An edit that replies
  // DLGC_WANTTAB keeps Tab, which then does not move the focus.
  if (mask && Perform(CM_WANTSPECIALKEY, Message.CharCode, Message.KeyData) == 0 && watch.Alive() &&
      (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0 && watch.Alive()) {
    // Looked up again, because the handlers called so far may have moved the control to another
    // form.
    form = GetParentForm(this);
    if (form && form->Perform(CM_DIALOGKEY, Message.CharCode, Message.KeyData) != 0) return;
  }
  if (watch.Alive()) Message.Result = 0;
}

void TWinControl::CNKeyUp(TWMKey& Message) { Message.Result = 0; }
void TWinControl::CNChar(TWMKey& Message) {
  // A character no control wants as text may be an accelerator of the form.
  Message.Result = 0;
  TControlWatch watch(this);
  // A control that takes characters keeps them: Result stays 0 and the form is not asked.
  if ((Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) || !watch.Alive()) return;
  if (TWinControl* form = GetParentForm(this))
    if (form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0) Message.Result = 1;
}

void TWinControl::CNSysKeyDown(TWMKey& Message) {
  Message.Result = 1;
  TWinControl* form = GetParentForm(this);
  if (form && form->IsShortCut(Message)) return;
  Message.Result = 0;
}

void TWinControl::CNSysChar(TWMKey& Message) {
  Message.Result = 0;
  // Alt+Space opens the window menu, so it is left to Windows.
  if (Message.CharCode == VK_SPACE) return;
  if (TWinControl* form = GetParentForm(this))
    if (form->Perform(CM_DIALOGCHAR, Message.CharCode, Message.KeyData) != 0) Message.Result = 1;
}

void TWinControl::CMChildKey(TCMChildKey& Message) {
  // Climbs parent by parent, so a derived container at any level can take the key; at the top
  // Result stays as it was.
  if (FParent) Message.Result = FParent->Perform(CM_CHILDKEY, Message.CharCode, reinterpret_cast<LPARAM>(Message.Sender));
}

void TWinControl::CMDialogKey(TWMKey& Message) {
  // At the top of the tree Tab and the arrows move the focus; every container passes dialog
  // keys on to its children (buttons answer Enter and Escape).
  if (!FParent && !(KeyDataToShiftState(Message.KeyData) * TShiftState{ssAlt, ssCtrl}).Bits()) {
    // Null when the focus is outside this tree; SelectNext then begins at the first or last
    // control.
    TWinControl* cur = gFocusedControl && ContainsControl(gFocusedControl) ? gFocusedControl : nullptr;
    switch (Message.CharCode) {
      case VK_TAB:
        // GetKeyState is negative while a key is held, so Shift turns the direction round.
        SelectNext(cur, GetKeyState(VK_SHIFT) >= 0, true);
        Message.Result = 1;
        return;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (cur && cur->FParent) {
          // Arrows move among the siblings in the same container, tab stops or not, with right and
          // down going forward.
          cur->FParent->SelectNext(cur, Message.CharCode == VK_RIGHT || Message.CharCode == VK_DOWN, false);
          Message.Result = 1;
          return;
        }
        break;
    }
  }
  Broadcast(&Message);
}

void TWinControl::CMDialogChar(TWMKey& Message) { Broadcast(&Message); }

// Looks at direct windowed children only and ignores case; null when there is none of that name.
TWinControl* TWinControl::FindChildControl(const UnicodeString& ControlName) {
  for (TWinControl* c : FWinControls)
    if (SameText(c->Name(), ControlName)) return c;
  return nullptr;
}

RW_REGISTER(TWinControl) {
  b.message(WM_PAINT, &TWinControl::WMPaint);
  b.message(WM_ERASEBKGND, &TWinControl::WMEraseBkgnd);
  b.message(WM_COMMAND, &TWinControl::WMCommand);
  b.message(WM_NOTIFY, &TWinControl::WMNotify);
  // These messages share one handler, which works out the child from the message; WM_COMMAND and
  // WM_NOTIFY carry theirs differently and have their own.
  for (UINT m : {WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM, WM_HSCROLL, WM_VSCROLL,
                 WM_CTLCOLORMSGBOX, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX, WM_CTLCOLORBTN, WM_CTLCOLORDLG,
                 WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC, WM_CHARTOITEM, WM_VKEYTOITEM})
    b.message(m, &TWinControl::WMReflect);
  b.message(WM_SIZE, &TWinControl::WMSize);
  b.message(WM_MOVE, &TWinControl::WMMove);
  b.message(WM_WINDOWPOSCHANGED, &TWinControl::WMWindowPosChanged);
  b.message(WM_SETFOCUS, &TWinControl::WMSetFocus);
  b.message(WM_KILLFOCUS, &TWinControl::WMKillFocus);
  b.message(WM_SETCURSOR, &TWinControl::WMSetCursor);
  b.message(WM_KEYDOWN, &TWinControl::WMKeyDown);
  b.message(WM_SYSKEYDOWN, &TWinControl::WMSysKeyDown);
  b.message(WM_KEYUP, &TWinControl::WMKeyUp);
  b.message(WM_SYSKEYUP, &TWinControl::WMSysKeyUp);
  b.message(WM_CHAR, &TWinControl::WMChar);
  b.message(WM_MOUSELEAVE, &TWinControl::WMMouseLeave);
  b.message(WM_NCDESTROY, &TWinControl::WMNCDestroy);
  b.message(WM_NCPAINT, &TWinControl::WMNCPaint);
  b.message(WM_GETTEXT, &TWinControl::WMGetText);
  b.message(WM_GETTEXTLENGTH, &TWinControl::WMGetTextLength);
  b.message(WM_SETTEXT, &TWinControl::WMSetText);
  b.message(WM_PRINTCLIENT, &TWinControl::WMPrintClient);
  b.message(CN_KEYDOWN, &TWinControl::CNKeyDown);
  b.message(CN_KEYUP, &TWinControl::CNKeyUp);
  b.message(CN_CHAR, &TWinControl::CNChar);
  b.message(CN_SYSKEYDOWN, &TWinControl::CNSysKeyDown);
  b.message(CN_SYSCHAR, &TWinControl::CNSysChar);
  b.message(CM_CHILDKEY, &TWinControl::CMChildKey);
  b.message(CM_DIALOGKEY, &TWinControl::CMDialogKey);
  b.message(CM_DIALOGCHAR, &TWinControl::CMDialogChar);
  b.message(CM_FOCUSCHANGED, &TWinControl::CMFocusChanged);
  b.message(CM_ENTER, &TWinControl::CMEnter);
  b.message(CM_EXIT, &TWinControl::CMExit);
  b.message(CM_RECREATEWND, &TWinControl::CMRecreateWnd);
  b.message(CM_COLORCHANGED, &TWinControl::CMColorChanged);
  b.message(CM_FONTCHANGED, &TWinControl::CMFontChanged);
  b.message(CM_SHOWHINTCHANGED, &TWinControl::CMShowHintChanged);
  b.message(CM_ENABLEDCHANGED, &TWinControl::CMEnabledChanged2);
  b.message(CM_SHOWINGCHANGED, &TWinControl::CMShowingChanged);
  b.message(CM_VISIBLECHANGED, &TWinControl::CMVisibleChanged2);
}

void TWinControl::WMPrintClient(TMessage& Message) {
  FControlState << csPrintClient;
  // A WM_PAINT with a DC skips both BeginPaint and the buffer, so the client area is drawn
  // straight into the caller's DC.
  Perform(WM_PAINT, Message.WParam, 0);
  FControlState >> csPrintClient;
}


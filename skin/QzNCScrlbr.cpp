/*
 * Paints a window's non-client scroll bars through a painter instead of the system and handles the
 * mouse on them. TNCScrollBar sees the messages by replacing a control's window procedure
 * (HookControl) or subclassing a bare handle (HookWindow); both lead to HandleMessage, where
 * BeforeMessage may swallow a message and AfterMessage follows the previous handler. Its FRecord
 * hangs on the window as a property, through which process-wide hooks on the scroll functions find
 * it, withhold the system's redraw and repaint the bar. Hooks and property must go before the
 * object does.
 */
#include "QzNCScrlbr.h"

#include <commctrl.h>

#include <algorithm>

#include "QzApiHook.h"
#include "QzCommon.h"
#include "QzSkinEngine.h"
#include "SkinDraw.h"
#include "themes.h"
#include "threads.h"

namespace {

// Shares the window's timer numbers with the control itself, so WM_TIMER with another number is
// passed on.
constexpr UINT_PTR kRepeatTimer = 0xFFFF;
// Procedure and id together name a subclass: setting both again on one window replaces the object
// behind it and does not stack a second one.
constexpr UINT_PTR kSubclassId = 0x515A;  // "QZ"
constexpr UINT LVM_DELETEALLITEMS_ = 0x1009;
const wchar_t kPropName[] = L"QZ_HOOK_WNDPROP";

// Registered on the first call; later calls return the same value.
ATOM HookAtom() {
  static ATOM atom = GlobalAddAtomW(kPropName);
  return atom;
}

TScrollHookRecord* RecordOf(HWND Wnd) {
  if (!Wnd) return nullptr;
  // GetPropW takes an atom in the low word of the name pointer. Windows without the property give
  // nil, which is how the process-wide hooks tell foreign windows apart.
  return static_cast<TScrollHookRecord*>(GetPropW(Wnd, reinterpret_cast<LPCWSTR>(uintptr_t(HookAtom()))));
}

bool IsEmpty(const TRect& R) { return R.right <= R.left || R.bottom <= R.top; }

// ---- the plain look ---------------------------------------------------------------------
class TDefaultScrollPainter : public TNCScrollPainter {
public:
  // Any name will do, so with this painter a bar is active whenever it is enabled.
  bool HasItem(const UnicodeString&) override { return true; }
  bool DrawPart(HDC DC, const UnicodeString&, int PartId, const TRect& R, const TNCPartState& S, bool) override {
    RECT r = R;
    UINT inactive = S.Enabled ? 0 : DFCS_INACTIVE;
    UINT pushed = S.Down ? DFCS_PUSHED | DFCS_FLAT : 0;
    switch (PartId) {
      case sbpHorzTrack:
      case sbpVertTrack:
        FillRect(DC, &r, GetSysColorBrush(COLOR_SCROLLBAR));
        return true;
      case sbpLeftArrow:
        return DrawFrameControl(DC, &r, DFC_SCROLL, DFCS_SCROLLLEFT | inactive | pushed);
      case sbpRightArrow:
        return DrawFrameControl(DC, &r, DFC_SCROLL, DFCS_SCROLLRIGHT | inactive | pushed);
      case sbpUpArrow:
        return DrawFrameControl(DC, &r, DFC_SCROLL, DFCS_SCROLLUP | inactive | pushed);
      case sbpDownArrow:
        return DrawFrameControl(DC, &r, DFC_SCROLL, DFCS_SCROLLDOWN | inactive | pushed);
      case sbpHorzThumb:
      case sbpVertThumb:
        return DrawFrameControl(DC, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
      default:
        return false;  // glyphs are part of the arrow faces here
    }
  }
};

// ---- the skin's look ----------------------------------------------------------------------
TNCScrollPainter* PlainPainter();

class TSkinScrollPainter : public TNCScrollPainter {
public:
  // A skin without the item leaves the window its system bars; without any skin engine
  // the bars keep the plain look.
  bool HasItem(const UnicodeString& Name) override { return Engine() ? Item(Name) != nullptr : PlainPainter()->HasItem(Name); }
  // False means nothing was drawn. With an engine but no such item the answer is false; with no
  // engine, or an item lacking this part, the plain painter draws it. A part without a usable
  // state also gives false.
  bool DrawPart(HDC DC, const UnicodeString& Name, int PartId, const TRect& R, const TNCPartState& S,
                bool Centered) override {
    TSkinItem* item = Item(Name);
    if (!item) return Engine() ? false : PlainPainter()->DrawPart(DC, Name, PartId, R, S, Centered);
    TSkinItemPart* part = TSkinItem::GetPart(item, PartId);
    if (!part) return PlainPainter()->DrawPart(DC, Name, PartId, R, S, Centered);
    // The tracks have one face whatever the bar's state.
    TSkinItemState* state = PartId == sbpHorzTrack || PartId == sbpVertTrack
                                ? TSkinItemPart::GetPartState(part, 0)
                                : TSkinItem::SelectState(item, PartId, S.Enabled, S.Hot, S.Down);
    if (!state) return false;
    RECT r = R;
    DrawSkinStateDC(state, DC, r, 0, 0, nullptr, Centered, Centered);
    return true;  // shape states draw and answer false; the part is the skin's either way
  }

private:
  // An engine being destroyed counts as none, so a repaint during shutdown does not reach into it.
  static TQzSkinEngine* Engine() { return SkinEngine && !SkinEngine->Destroying() ? SkinEngine : nullptr; }
  static TSkinItem* Item(const UnicodeString& Name) { return Engine() ? Engine()->FindSkinItem(Name) : nullptr; }
};

// ---- the hooked scroll functions -----------------------------------------------------------
using TSetScrollInfoFn = int(WINAPI*)(HWND, int, LPCSCROLLINFO, BOOL);
using TSetScrollPosFn = int(WINAPI*)(HWND, int, int, BOOL);
using TSetScrollRangeFn = BOOL(WINAPI*)(HWND, int, int, int, BOOL);
using TGetScrollInfoFn = BOOL(WINAPI*)(HWND, int, LPSCROLLINFO);

// The functions the replacements call: the trampolines while hooked, else the exports.
void* gSetScrollInfo = nullptr;
void* gSetScrollPos = nullptr;
void* gSetScrollRange = nullptr;
void* gGetScrollInfo = nullptr;
// A bare cast without a check: the type must match the function the pointer was filled with,
// calling convention included.
template <class F>
F Real(void* P) {
  return reinterpret_cast<F>(P);
}
bool gHooksInstalled = false;

// Whether a redraw asked for on Wnd is done by the skin instead.
TScrollHookRecord* Suppressing(HWND Wnd, BOOL Redraw) {
  // A call with Redraw FALSE would not have drawn anything, so it needs no repaint by the skin and
  // gives nil.
  TScrollHookRecord* r = Redraw ? RecordOf(Wnd) : nullptr;
  return r && r->Active && r->SuppressRedraw ? r : nullptr;
}

void RepaintAfter(HWND Wnd, TScrollHookRecord* R, bool ForInfo) {
  // ListReset is set while a list view deletes all its items; SetScrollInfo calls made during that
  // time do not repaint.
  if (!R || !IsWindowVisible(Wnd) || (ForInfo && R->ListReset)) return;
  Guard([&] { R->Owner->PaintNonClient(nullptr, nullptr); });
}

// The system stores the new values first, told not to draw, and the skin repaints after that; the
// other way round it would paint the old position. Windows without an active record get the
// caller's Redraw unchanged.
int WINAPI HookedSetScrollInfo(HWND Wnd, int Bar, LPCSCROLLINFO Info, BOOL Redraw) {
  TScrollHookRecord* r = Suppressing(Wnd, Redraw);
  int result = Real<TSetScrollInfoFn>(gSetScrollInfo)(Wnd, Bar, Info, r ? FALSE : Redraw);
  RepaintAfter(Wnd, r, true);
  return result;
}

int WINAPI HookedSetScrollPos(HWND Wnd, int Bar, int Pos, BOOL Redraw) {
  TScrollHookRecord* r = Suppressing(Wnd, Redraw);
  int result = Real<TSetScrollPosFn>(gSetScrollPos)(Wnd, Bar, Pos, r ? FALSE : Redraw);
  // Unlike SetScrollInfo, a change of position or range repaints even during a list reset.
  RepaintAfter(Wnd, r, false);
  return result;
}

BOOL WINAPI HookedSetScrollRange(HWND Wnd, int Bar, int Min, int Max, BOOL Redraw) {
  TScrollHookRecord* r = Suppressing(Wnd, Redraw);
  BOOL result = Real<TSetScrollRangeFn>(gSetScrollRange)(Wnd, Bar, Min, Max, r ? FALSE : Redraw);
  RepaintAfter(Wnd, r, false);
  return result;
}

BOOL WINAPI HookedGetScrollInfo(HWND Wnd, int Bar, LPSCROLLINFO Info) {
  BOOL ok = Real<TGetScrollInfoFn>(gGetScrollInfo)(Wnd, Bar, Info);
  if (ok && Info && (Info->fMask & SIF_TRACKPOS)) {
    TScrollHookRecord* r = RecordOf(Wnd);
    // During our own thumb loop the system knows of no drag, so its track position would be stale.
    // This is also how a program gets the full 32 bits, since the scroll message carries just 16.
    if (r && r->Active && r->Owner->Tracking()) Info->nTrackPos = r->TrackPos;
  }
  return ok;
}

using TDispatchFn = LRESULT(WINAPI*)(const MSG*);
void* gDispatchMessageA = nullptr;
void* gDispatchMessageW = nullptr;

// A timer procedure of a control (its smooth scrolling) redraws the system's bars directly:
// the bars leave the window region for the time of the call, then the skin repaints.
LRESULT DispatchTimer(void* RealFn, const MSG* Msg) {
  auto real = Real<TDispatchFn>(RealFn);
  // lParam holds the timer procedure; with 0 the message goes to the window procedure like any
  // other and needs no care here.
  if (!Msg || Msg->message != WM_TIMER || Msg->lParam == 0) return real(Msg);
  TScrollHookRecord* r = RecordOf(Msg->hwnd);
  if (!r || !r->Active || !r->TimerDispatch) return real(Msg);
  HRGN old = nullptr;
  // Read once before the call, so that the region is put back even if the timer procedure changes
  // the setting.
  bool cut = r->HideSystemScrollPaint;
  if (cut) old = TNCScrollBar::CutScrollBarsFromWindowRegion(Msg->hwnd);
  LRESULT result = real(Msg);
  // The procedure may have destroyed the window. A nil region means the window had none before,
  // and SetWindowRgn then removes the cut one; otherwise the window takes over the old region.
  if (cut && IsWindow(Msg->hwnd)) SetWindowRgn(Msg->hwnd, old, FALSE);
  // The record is looked up again before use, because it may have gone with its owner during the
  // call.
  if (IsWindow(Msg->hwnd) && RecordOf(Msg->hwnd) == r) RepaintAfter(Msg->hwnd, r, false);
  return result;
}
LRESULT WINAPI HookedDispatchMessageA(const MSG* Msg) { return DispatchTimer(gDispatchMessageA, Msg); }
LRESULT WINAPI HookedDispatchMessageW(const MSG* Msg) { return DispatchTimer(gDispatchMessageW, Msg); }

// Under Wine the system's own controls (those made without the version 6 common controls)
// set their scroll state through win32u directly, past every user32 export.
void* gNtUserSetScrollInfo = nullptr;
void* gNtTrampoline = nullptr;

// When a hooked user32 function ends up here it has already turned Redraw to FALSE, so Suppressing
// gives nil and the bar is painted once, not twice.
int WINAPI HookedNtUserSetScrollInfo(HWND Wnd, int Bar, LPCSCROLLINFO Info, BOOL Redraw) {
  TScrollHookRecord* r = Suppressing(Wnd, Redraw);
  int result = Real<TSetScrollInfoFn>(gNtUserSetScrollInfo)(Wnd, Bar, Info, r ? FALSE : Redraw);
  RepaintAfter(Wnd, r, true);
  return result;
}

// Wine's ntdll exports this function and the one of Windows does not.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Real is the address of the variable the replacement calls through. Trampoline is non-nil only
// while this entry's hook is recorded as placed, which tells RemoveScrollHooks what to undo.
struct THookSlot {
  const char* Name;
  void* Replacement;
  void** Real;
  void* Trampoline;
};
// SetScrollInfo has to stay first: InstallScrollHooks judges success by entry 0.
THookSlot gSlots[] = {
    {"SetScrollInfo", reinterpret_cast<void*>(&HookedSetScrollInfo), &gSetScrollInfo, nullptr},
    {"SetScrollPos", reinterpret_cast<void*>(&HookedSetScrollPos), &gSetScrollPos, nullptr},
    {"SetScrollRange", reinterpret_cast<void*>(&HookedSetScrollRange), &gSetScrollRange, nullptr},
    {"GetScrollInfo", reinterpret_cast<void*>(&HookedGetScrollInfo), &gGetScrollInfo, nullptr},
    {"DispatchMessageA", reinterpret_cast<void*>(&HookedDispatchMessageA), &gDispatchMessageA, nullptr},
    {"DispatchMessageW", reinterpret_cast<void*>(&HookedDispatchMessageW), &gDispatchMessageW, nullptr},
};

// The real functions while no hook is placed (for the replacements' callers in between).
void ResolveReal() {
  HMODULE u = GetModuleHandleW(L"user32.dll");
  for (THookSlot& s : gSlots)
    if (!*s.Real) *s.Real = reinterpret_cast<void*>(GetProcAddress(u, s.Name));
}

TNCScrollPainter* PlainPainter() {
  static TDefaultScrollPainter painter;
  return &painter;
}

}  // namespace

TNCScrollPainter* DefaultScrollPainter() { return PlainPainter(); }

// One shared instance that lives as long as the program; the bars keep a bare pointer to it and do
// not own it.
TNCScrollPainter* SkinScrollPainter() {
  static TSkinScrollPainter painter;
  return &painter;
}

// Called for each window that is registered; after the first success it returns at once. True
// means that at least SetScrollInfo is hooked, while others may have been refused.
bool InstallScrollHooks() {
  if (gHooksInstalled) return true;
  ResolveReal();
  // Inline hooks reach every caller of the exports; import patching would miss callers
  // inside user32 and those that took the address with GetProcAddress.
  // Each replacement calls through its pointer, which the hook sets to the trampoline
  // before the jump is written.
  // All in one write: each write stops every other thread of the process once.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // One place more than the table has, for the win32u function under Wine.
  TInlineHook hooks[std::size(gSlots) + 1];
  size_t count = 0;
  for (THookSlot& s : gSlots)
    hooks[count++] =
        TInlineHook{reinterpret_cast<void*>(GetProcAddress(user32, s.Name)), s.Replacement, s.Real, false};
  const bool nt = UnderWine() && GetModuleHandleW(L"win32u.dll");
  if (nt) {
    // The variable first holds the export as the function to hook; its address then goes along as
    // the place for the trampoline, which overwrites it.
    gNtUserSetScrollInfo = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"win32u.dll"), "NtUserSetScrollInfo"));
    hooks[count++] = TInlineHook{gNtUserSetScrollInfo, reinterpret_cast<void*>(&HookedNtUserSetScrollInfo),
                                 &gNtUserSetScrollInfo, false};
  }
  HookInlineAll(hooks, int(count));
  // Without SetScrollInfo the hooks do not count as placed.
  if (!hooks[0].Placed) {
    // Undoes those that did take, then points the variables back at the exports, so that no call
    // goes on through a trampoline.
    for (size_t i = 1; i < count; ++i)
      if (hooks[i].Placed) UnhookInline(*hooks[i].Trampoline);
    for (THookSlot& s : gSlots) *s.Real = reinterpret_cast<void*>(GetProcAddress(user32, s.Name));
    if (nt)
      gNtUserSetScrollInfo =
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"win32u.dll"), "NtUserSetScrollInfo"));
    return false;
  }
  // hooks was filled in the order of gSlots, so the same index fits both. An entry that was
  // refused keeps a nil Trampoline and calls the export.
  for (size_t i = 0; i < std::size(gSlots); ++i)
    if (hooks[i].Placed) gSlots[i].Trampoline = *gSlots[i].Real;
  if (nt && hooks[count - 1].Placed) gNtTrampoline = gNtUserSetScrollInfo;
  gHooksInstalled = true;
  return true;
}

void RemoveScrollHooks() {
  if (!gHooksInstalled) return;
  HMODULE u = GetModuleHandleW(L"user32.dll");
  for (THookSlot& s : gSlots) {
    if (!s.Trampoline) continue;
    // The real function first: a call arriving meanwhile goes the unhooked way.
    void* t = s.Trampoline;
    s.Trampoline = nullptr;
    // If unhooking fails the jump is still in place, so Real has to stay on the trampoline; the
    // export would lead back into the replacement.
    if (UnhookInline(t)) *s.Real = reinterpret_cast<void*>(GetProcAddress(u, s.Name));
  }
  if (gNtTrampoline) {
    void* t = gNtTrampoline;
    gNtTrampoline = nullptr;
    if (UnhookInline(t))
      gNtUserSetScrollInfo = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"win32u.dll"), "NtUserSetScrollInfo"));
  }
  gHooksInstalled = false;
}

bool ScrollHooksInstalled() { return gHooksInstalled; }

// =======================================================================================
// TSkinControl
void TSkinControl::Init(TWinControl* AControl, TNCScrollPainter* APainter) {
  inherited::Init();
  FControl = AControl;
  FPainter = APainter ? APainter : SkinScrollPainter();
}

// The control must get its old procedure back before the object goes, or its next message would
// call into freed memory. The saved procedure replaces whatever is installed by then, so anything
// hooked over this one has to be removed earlier.
void TSkinControl::Destroy() {
  if (FHookedControl && FSavedWindowProc) {
    FHookedControl->SetWindowProc(FSavedWindowProc);
    FSavedWindowProc = TWndMethod();
  }
  DetachWindow();
  inherited::Destroy();
}

void TSkinControl::DetachWindow() {
  // The window may be gone already, and its subclass with it; only the flag is left to clear then.
  if (FSubclassed && FWindow && IsWindow(FWindow)) RemoveWindowSubclass(FWindow, &SubclassProc, kSubclassId);
  FSubclassed = false;
}

void TSkinControl::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TSkinControl*>(Source)) {
    // Copies the references without hooking anything; the source keeps its own hooks.
    FHookedControl = s->FHookedControl;
    FControl = s->FControl;
    return;
  }
  inherited::Assign(Source);
}

// True lets HandleMessage pass the message on; false means it is finished and Message.Result is
// final.
bool TSkinControl::BeforeMessage(TMessage& Message) {
  if (Message.Msg == WM_NCDESTROY) {
    // WM_NCDESTROY is the last message of a window, so the earlier handlers get it before this
    // object lets go of the handle. The false answer keeps it from being passed on a second time.
    CallPrevious(Message);
    WindowDestroyed();
    return false;
  }
  return true;
}

void TSkinControl::AfterMessage(TMessage& Message) {
  if (Message.Msg == WM_SETREDRAW) FRedraw = Message.WParam != 0;
}

void TSkinControl::FillBackground(HDC DC, const TRect& Rect) {
  RECT r = Rect;
  FillRect(DC, &r, GetSysColorBrush(COLOR_BTNFACE));
}

void TSkinControl::AttachControl() {
  // Runs once per object: a second pass would save our own procedure as the previous one and
  // recurse without end.
  if (FAttached || !FControl) return;
  FAttached = true;
  FWindow = FControl->Handle();
  FHookedControl = FControl;
  FSavedWindowProc = FControl->WindowProc();
  FControl->SetWindowProc(Bind(this, &TSkinControl::ControlMessage));
  FControl->SetDoubleBuffered(true);
  FHadFocus = FControl->Focused();
  FControl->Invalidate();
}

void TSkinControl::AttachWindow(HWND Wnd) {
  // Leaves the former window first. The object's address travels as the subclass data, so the
  // subclass must not outlive the object; Destroy sees to that.
  DetachWindow();
  FWindow = Wnd;
  if (Wnd && SetWindowSubclass(Wnd, &SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    FSubclassed = true;
}

void TSkinControl::CallPrevious(TMessage& Message) {
  // A saved procedure means the control was hooked; otherwise the message came through the
  // subclass and goes on down its chain.
  if (FSavedWindowProc) {
    FSavedWindowProc(Message);
    return;
  }
  Message.Result = DefSubclassProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

void TSkinControl::HandleMessage(TMessage& Message) {
  // A control can recreate its window, so the handle is refreshed with each message; a kept one
  // would name a dead window.
  if (FHookedControl && FHookedControl->HandleAllocated()) FWindow = FHookedControl->Handle();
  if (BeforeMessage(Message)) {
    CallPrevious(Message);
    AfterMessage(Message);
  }
}

void TSkinControl::ControlMessage(TMessage& Message) { HandleMessage(Message); }

LRESULT CALLBACK TSkinControl::SubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                            DWORD_PTR Data) noexcept {
  auto* self = reinterpret_cast<TSkinControl*>(Data);
  return SubclassedMessage(Wnd, Msg, WParam, LParam, Bind(self, &TSkinControl::HandleMessage));
}

// With a DC given (printing) it draws there and leaves the DC to the caller. Without one it gets a
// window DC and releases it even when Draw throws.
void TSkinControl::PaintNonClient(HDC DC, HRGN Region) {
  if (!FWindow) return;
  RECT wr;
  if (!GetWindowRect(FWindow, &wr)) return;
  FWindowRect = wr;
  TRect r = Rect(0, 0, wr.right - wr.left, wr.bottom - wr.top);
  // Painting faults must not reach the window procedure's caller.
  try {
    if (DC) {
      Draw(DC, r);
      return;
    }
    HDC dc = GetNCWindowDC(FWindow, Region);
    if (!dc) return;
    auto release = ScopeExit([&] { ReleaseDC(FWindow, dc); });
    Draw(dc, r);
  } catch (...) {
  }
}

void TSkinControl::Draw(HDC, const TRect&) {}

RW_REGISTER(TSkinControl) {}

// =======================================================================================
// TNCScrollBar
void TNCScrollBar::Init(TWinControl* AControl, TNCScrollPainter* APainter) {
  inherited::Init(AControl, APainter);
  // Leads the hooks from the window's property back to this object.
  FRecord.Owner = this;
  HookAtom();
}

void TNCScrollBar::Destroy() {
  // The timer needs FWindow, so it stops first. The property goes only if it is ours, because
  // RegisterWindow leaves another object's record in place; left behind, ours would point at freed
  // memory.
  StopRepeat();
  if (FWindow && IsWindow(FWindow) && RecordOf(FWindow) == &FRecord)
    RemovePropW(FWindow, reinterpret_cast<LPCWSTR>(uintptr_t(HookAtom())));
  inherited::Destroy();
}

void TNCScrollBar::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TNCScrollBar*>(Source)) {
    FHookedControl = s->FHookedControl;
    FControl = s->FControl;
    // The record is copied whole but keeps its own owner; with the source's, repaints for this
    // window would go to the other object.
    TNCScrollBar* owner = FRecord.Owner;
    FRecord = s->FRecord;
    FRecord.Owner = owner;
    FAddSizeGrid = s->FAddSizeGrid;
    FSkinName = s->FSkinName;
    FSizeGridSkinName = s->FSizeGridSkinName;
    FEnabled = s->FEnabled;
    return;
  }
  inherited::Assign(Source);
}

void TNCScrollBar::ResolveSkinItems() {
  // Has to run again when a name or the skin changes. Active then decides both sides: the message
  // handling and the suppressed redraw of the hooks.
  FHasScrollItem = FPainter->HasItem(FSkinName);
  FHasGripItem = FPainter->HasItem(FSizeGridSkinName);
  FRecord.Active = FEnabled && FHasScrollItem;
}

void TNCScrollBar::SetSkinName(const UnicodeString& Value) {
  if (Value == FSkinName) return;
  FSkinName = Value;
  ResolveSkinItems();
}

void TNCScrollBar::SetSizeGridSkinName(const UnicodeString& Value) {
  if (Value == FSizeGridSkinName) return;
  FSizeGridSkinName = Value;
  ResolveSkinItems();
}

void TNCScrollBar::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  FRecord.Active = FEnabled && FHasScrollItem;
  if (FWindow)
    SetWindowPos(FWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TNCScrollBar::RegisterWindow() {
  // The first object on a window keeps it; a second one does not replace the property.
  if (!RecordOf(FWindow)) SetPropW(FWindow, reinterpret_cast<LPCWSTR>(uintptr_t(HookAtom())), &FRecord);
  InstallScrollHooks();
}

void TNCScrollBar::HookControl(TWinControl* Control, bool OwnThumbTracking) {
  // May be called again, for instance after the control got a new window: handle, items and
  // property are refreshed, while FHooked keeps the window procedure from being wrapped twice.
  // Wrapped twice, the saved procedure would be our own.
  FHotElement = seNone;
  FHookedControl = Control;
  FWindow = Control->Handle();
  ResolveSkinItems();
  RegisterWindow();
  FOwnThumbTracking = OwnThumbTracking;
  if (FHooked) return;
  FSavedWindowProc = Control->WindowProc();
  Control->SetWindowProc(Bind(this, &TNCScrollBar::ControlMessage));
  FTracking = false;
  FHooked = true;
}

void TNCScrollBar::HookWindow(HWND Wnd, bool OwnThumbTracking) {
  FHotElement = seNone;
  // The subclass on the former window goes before FWindow changes, because DetachWindow works on
  // FWindow.
  DetachWindow();
  FWindow = Wnd;
  ResolveSkinItems();
  RegisterWindow();
  FOwnThumbTracking = OwnThumbTracking;
  AttachWindow(Wnd);
  FHooked = true;
}

// ---- geometry ---------------------------------------------------------------------------
void TNCScrollBar::GetScrollBarRects(HWND Wnd, TRect& Horz, TRect& Vert, TRect& Grip) {
  // All three stay empty when the window has no bar style, and the callers test for that.
  Horz = Vert = Grip = TRect{};
  DWORD style = DWORD(GetWindowLongW(Wnd, GWL_STYLE)), ex = DWORD(GetWindowLongW(Wnd, GWL_EXSTYLE));
  if (!(style & (WS_HSCROLL | WS_VSCROLL))) return;
  TRect c;
  if (!GetClientRect(Wnd, &c)) return;
  RECT wr;
  GetWindowRect(Wnd, &wr);
  POINT o{0, 0};
  ClientToScreen(Wnd, &o);
  // From client to window coordinates, the system in which all bar rectangles are kept.
  OffsetRect(&c, o.x - wr.left, o.y - wr.top);
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  // The bars lie just outside the client area. A client area at (2, 2, 302, 202) with 17-pixel
  // bars gives (2, 202, 302, 219) below and (302, 2, 319, 202) on the right, with the corner at
  // (302, 202, 319, 219).
  if (style & WS_HSCROLL) Horz = Rect(c.left, c.bottom, c.right, c.bottom + cy);
  if (style & WS_VSCROLL) {
    if (ex & WS_EX_LEFTSCROLLBAR) Vert = Rect(c.left - cx, c.top, c.left, c.bottom);
    else Vert = Rect(c.right, c.top, c.right + cx, c.bottom);
  }
  if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) Grip = Rect(Vert.left, Horz.top, Vert.right, Horz.bottom);
}

void TNCScrollBar::UpdateGeometry() {
  // Fills the arrays in which index 0 is the horizontal bar and 1 the vertical one. It must run
  // before hit testing or painting, since styles and sizes change without notice.
  FStyle = DWORD(GetWindowLongW(FWindow, GWL_STYLE));
  FExStyle = DWORD(GetWindowLongW(FWindow, GWL_EXSTYLE));
  FGripShown = (FStyle & WS_HSCROLL) && (FStyle & WS_VSCROLL);
  GetScrollBarRects(FWindow, FBarRect[0], FBarRect[1], FGripRect);
  // With a vertical bar alone the added grip is cut from its lower end: (302, 2, 319, 202) becomes
  // a grip at (302, 185, 319, 202) and a bar that ends at 185.
  if (!FGripShown && FAddSizeGrid && (FStyle & WS_VSCROLL)) {
    FGripShown = true;
    TRect& v = FBarRect[1];
    int w = v.right - v.left;
    FGripRect = Rect(v.left, v.bottom - w, v.right, v.bottom);
    v.bottom -= w;
    if (FGripRect.top < 0) FGripRect.top = 0;
  }
  FGeo[0].Style = WS_HSCROLL;
  FGeo[1].Style = WS_VSCROLL;
  // Half the bar at most, so the two arrows cannot overlap: a bar 20 long gets arrows of 10, not
  // 17.
  FGeo[0].Arrow = std::min(GetSystemMetrics(SM_CXHSCROLL), int(FBarRect[0].right - FBarRect[0].left) / 2);
  FGeo[1].Arrow = std::min(GetSystemMetrics(SM_CXHSCROLL), int(FBarRect[1].bottom - FBarRect[1].top) / 2);
}

void TNCScrollBar::UpdateScrollInfo(int Bar) {
  // During a drag ThumbPosFromPoint sets the thumb; reading the system's position here would make
  // it jump back.
  if (FTracking) return;
  TBarGeometry& g = FGeo[Bar];
  const TRect& r = FBarRect[Bar];
  int length = Bar == 0 ? r.right - r.left : r.bottom - r.top;
  g.ArrowSize = GetSystemMetrics(Bar == 0 ? SM_CXHSCROLL : SM_CYVSCROLL);
  g.Track = std::max(0, length - 2 * g.ArrowSize);
  g.ThumbLength = GetSystemMetrics(Bar == 0 ? SM_CXHTHUMB : SM_CYVTHUMB);
  SCROLLINFO& si = FInfo[Bar];
  si = SCROLLINFO{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  // This goes through our own GetScrollInfo hook as well.
  GetScrollInfo(FWindow, Bar == 0 ? SB_HORZ : SB_VERT, &si);
  // The high bit of GetVersion is set on the Windows 95 family; elsewhere the thumb is at least 16
  // pixels long.
  int minThumb = (GetVersion() & 0x80000000) ? g.ArrowSize / 2 : 16;
  int range = si.nMax - si.nMin + 1;
  // The thumb is to the track as the page is to the range: range 100, page 25 and a track of 200
  // give 50. A page of 0 keeps the system's thumb size.
  if (si.nPage != 0) g.ThumbLength = std::max(MulDiv(int(si.nPage), g.Track, range), minThumb);
  g.ThumbLength = std::min(g.ThumbLength, g.Track);
  g.ThumbShown = range > 0 && int(si.nPage) < range;
  // While the system itself drags the thumb, nPos may lag behind; FUseTrackPos marks the time from
  // the press to the release.
  int pos = FUseTrackPos ? si.nTrackPos : si.nPos;
  if (range == int(si.nPage)) {
    g.ThumbPos = 0;
    g.ThumbLength -= 1;
  } else if (range - int(si.nPage) != 0) {
    // The highest position is range minus page, so that value maps to the free track. With range
    // 100, page 25, track 200 and thumb 50, position 30 gives 30 * 150 / 75 = 60, and 75 gives
    // 150, the very end. The test above keeps the divisor from being 0.
    g.ThumbPos = std::min(MulDiv(pos - si.nMin, g.Track - g.ThumbLength, range - int(si.nPage)), g.Track - g.ThumbLength);
  } else {
    g.ThumbPos = 0;
  }
  if (g.ThumbPos < 0) g.ThumbPos = 0;
}

// Pos is a client coordinate along the bar, which starts where the client area does. With arrows
// 17, track 200, thumb at 60 and 50 long, 10 is the first arrow, 50 the page before, 100 the
// thumb, 150 the page after, 220 the second arrow, and 234 onwards gives -1. The codes have the
// same values for horizontal bars.
int TNCScrollBar::PosToScrollCode(int Pos, int Bar) {
  const TBarGeometry& g = FGeo[Bar];
  int a = g.Arrow, t = g.Track, p = g.ThumbPos, l = g.ThumbLength;
  if (Pos < a) return SB_LINEUP;
  if (Pos < a + p) return SB_PAGEUP;
  if (Pos < a + p + l) return SB_THUMBTRACK;
  if (Pos < a + t) return SB_PAGEDOWN;
  if (Pos < 2 * a + t) return SB_LINEDOWN;
  return -1;
}

// ---- painting -----------------------------------------------------------------------------
void TNCScrollBar::Draw(HDC DC, const TRect& Rect) {
  DWORD style = DWORD(GetWindowLongW(FWindow, GWL_STYLE));
  if (!(style & (WS_HSCROLL | WS_VSCROLL))) {
    // Cleared so that a later test of the mouse position does not find bars that are gone.
    FBarRect[0] = FBarRect[1] = FGripRect = TRect{};
    return;
  }
  UpdateGeometry();
  int ww = Rect.right - Rect.left, wh = Rect.bottom - Rect.top;
  // A bar with the style set but larger than the window, as in one shrunk very small, is left out.
  auto fits = [&](const TRect& r) {
    int w = r.right - r.left, h = r.bottom - r.top;
    return !IsEmpty(r) && w <= ww && h <= wh;
  };
  bool h = (style & WS_HSCROLL) != 0, v = (style & WS_VSCROLL) != 0;
  if (h && fits(FBarRect[0])) PaintBar(DC, FBarRect[0], 0);
  if (v && fits(FBarRect[1])) PaintBar(DC, FBarRect[1], 1);
  if ((h && v) || (v && FAddSizeGrid)) PaintSizeGrip(DC);
}

void TNCScrollBar::PaintBar(HDC DC, const TRect& R, int Bar) {
  // Brings thumb and track up to date, so it has to precede everything that reads g. A bar whose
  // page covers its range has no thumb and shows disabled arrows.
  UpdateScrollInfo(Bar);
  const TBarGeometry& g = FGeo[Bar];
  bool enabled = g.ThumbShown;
  int s = g.ArrowSize;
  int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0 || w > 10000 || h > 10000) return;
  HDC mem = CreateCompatibleDC(DC);
  HBITMAP bmp = CreateCompatibleBitmap(DC, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Ends in the order GDI needs: the bitmap must be out of the DC before it can be deleted.
  auto free = ScopeExit([&] {
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  });
  // Starts from what is on screen, so transparent places in the skin's parts keep it. All parts
  // are laid over it in memory and copied back once, without flicker.
  BitBlt(mem, 0, 0, w, h, DC, R.left, R.top, SRCCOPY);
  SetStretchBltMode(mem, COLORONCOLOR);
  const bool horz = Bar == 0;
  FPainter->DrawPart(mem, FSkinName, horz ? sbpHorzTrack : sbpVertTrack, Rect(0, 0, w, h), TNCPartState{}, false);
  int length = horz ? w : h;
  // A bar too short for both arrows is divided between them: length 20 with arrows of 17 gives 10
  // each.
  if (length < 2 * s) s = length / 2;
  TRect first = horz ? Rect(0, 0, s, h) : Rect(0, 0, w, s);
  TRect second = horz ? Rect(w - s, 0, w, h) : Rect(0, h - s, w, h);
  struct TArrow {
    const TRect& R;
    int Part, Glyph;
    TNCScrollElement Element;
  } const arrows[] = {
      {first, horz ? sbpLeftArrow : sbpUpArrow, horz ? sbpLeftGlyph : sbpUpGlyph, horz ? seLeftArrow : seUpArrow},
      {second, horz ? sbpRightArrow : sbpDownArrow, horz ? sbpRightGlyph : sbpDownGlyph,
       horz ? seRightArrow : seDownArrow},
  };
  for (const TArrow& a : arrows) {
    TNCPartState st{enabled, FHotElement == a.Element, FPressedElement == a.Element};
    FPainter->DrawPart(mem, FSkinName, a.Part, a.R, st, false);
    FPainter->DrawPart(mem, FSkinName, a.Glyph, a.R, st, true);
  }
  // ThumbPos counts from the end of the first arrow, hence the added s: 17 + 60 puts the thumb at
  // 77.
  TRect thumb = horz ? Bounds(s + g.ThumbPos, 0, g.ThumbLength, h) : Bounds(0, s + g.ThumbPos, w, g.ThumbLength);
  // A thumb that fills the track has nowhere to go and is not drawn.
  if (enabled && g.Track > 0 && g.ThumbLength < g.Track) {
    TNCScrollElement e = horz ? seHorzThumb : seVertThumb;
    TNCPartState st{enabled, FHotElement == e, FPressedElement == e};
    FPainter->DrawPart(mem, FSkinName, horz ? sbpHorzThumb : sbpVertThumb, thumb, st, false);
    FPainter->DrawPart(mem, FSkinName, horz ? sbpHorzGrip : sbpVertGrip, thumb, TNCPartState{FEnabled, st.Hot, st.Down},
                       true);
  }
  BitBlt(DC, R.left, R.top, w, h, mem, 0, 0, SRCCOPY);
}

bool TNCScrollBar::GripCanSize() {
  // The nearest window up the parent chain with a sizing frame decides. Its client area must end
  // exactly where the grip begins: if it is this window, with a client area up to (302, 202), the
  // corner between the bars starts at that same point. No such window means no grip.
  for (HWND w = FWindow; w; w = GetParent(w)) {
    if (!(GetWindowLongW(w, GWL_STYLE) & WS_THICKFRAME)) continue;
    RECT c;
    if (!GetClientRect(w, &c)) return false;
    POINT br{c.right, c.bottom};
    ClientToScreen(w, &br);
    RECT wr;
    GetWindowRect(FWindow, &wr);
    return br.x == wr.left + FGripRect.left && br.y == wr.top + FGripRect.top;
  }
  return false;
}

void TNCScrollBar::PaintSizeGrip(HDC DC) {
  if (!FGripShown || IsEmpty(FGripRect)) return;
  TNCPartState st{true, FGripHot, false};
  // Background first, from the skin or else in the button colour. The gripper itself is drawn over
  // it only where dragging can size a window.
  if (!FHasGripItem || !FPainter->DrawPart(DC, FSizeGridSkinName, sgpBackground, FGripRect, st, false))
    FillBackground(DC, FGripRect);
  if (!(FAddSizeGrid || GripCanSize())) return;
  // A skin without a gripper falls through to the theme's, and without themes to the classic one.
  if (FHasGripItem && FPainter->DrawPart(DC, FSizeGridSkinName, sgpGripper, FGripRect, st, true)) return;
  bool left = (FExStyle & WS_EX_LEFTSCROLLBAR) != 0;
  if (ThemeServices()->ThemesEnabled()) {
    constexpr int kSizeBoxPart = 10, kRightAlign = 1, kLeftAlign = 2;  // SBP_SIZEBOX, SZB_*
    ThemeServices()->DrawElement(DC, TThemedElementDetails{teScrollBar, kSizeBoxPart, left ? kLeftAlign : kRightAlign},
                                 FGripRect);
    return;
  }
  RECT r = FGripRect;
  DrawFrameControl(DC, &r, DFC_SCROLL, left ? DFCS_SCROLLSIZEGRIPRIGHT : DFCS_SCROLLSIZEGRIP);
}

// Gives back the window's former region, or nil if it had none; the caller owns it and returns it
// with SetWindowRgn. The region is set without a redraw, so nothing flashes on screen.
HRGN TNCScrollBar::CutScrollBarsFromWindowRegion(HWND Wnd) {
  HRGN old = CreateRectRgn(0, 0, 0, 0);
  HRGN now = CreateRectRgn(0, 0, 0, 0);
  bool hadRegion = GetWindowRgn(Wnd, old) != ERROR;
  if (hadRegion) {
    CombineRgn(now, old, nullptr, RGN_COPY);
  } else {
    DeleteObject(old);
    old = nullptr;
    RECT wr;
    GetWindowRect(Wnd, &wr);
    SetRectRgn(now, 0, 0, wr.right - wr.left + 1, wr.bottom - wr.top + 1);
  }
  ExcludeScrollBarsFromRegion(Wnd, now, false);
  if (!SetWindowRgn(Wnd, now, FALSE)) DeleteObject(now);  // the window owns it otherwise
  return old;
}

// The DC's origin must be the window's top-left corner, as with a window DC or that of WM_PRINT.
void TNCScrollBar::ExcludeScrollBarsFromDC(HWND Wnd, HDC DC) {
  TRect h, v, g;
  GetScrollBarRects(Wnd, h, v, g);
  for (const TRect& r : {h, v, g})
    if (!IsEmpty(r)) ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
}

void TNCScrollBar::ExcludeScrollBarsFromRegion(HWND Wnd, HRGN Rgn, bool ToScreen) {
  TRect h, v, g;
  GetScrollBarRects(Wnd, h, v, g);
  RECT wr{};
  // WM_NCPAINT regions are in screen coordinates, window regions in window coordinates. For the
  // latter wr stays zero and the offset below moves nothing.
  if (ToScreen) GetWindowRect(Wnd, &wr);
  for (TRect r : {h, v, g}) {
    if (IsEmpty(r)) continue;
    OffsetRect(&r, wr.left, wr.top);
    HRGN bar = CreateRectRgnIndirect(&r);
    CombineRgn(Rgn, Rgn, bar, RGN_DIFF);
    DeleteObject(bar);
  }
}

// True means the frame is done, or there is none, and the system's painter can be skipped. False
// leaves all of it to that painter: captions, sizing frames, edges, menus, mirrored layouts and
// shaped windows are not drawn here.
bool TNCScrollBar::PaintPlainFrame() {
  const LONG style = GetWindowLongW(FWindow, GWL_STYLE), ex = GetWindowLongW(FWindow, GWL_EXSTYLE);
  if (style & (WS_DLGFRAME | WS_THICKFRAME)) return false;  // a caption or a sizing frame
  if (ex & (WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE |
            WS_EX_LEFTSCROLLBAR | WS_EX_LAYOUTRTL))
    return false;
  // Asked only of windows that are no children, since a child has its identifier in the menu's
  // place.
  if (!(style & WS_CHILD) && GetMenu(FWindow)) return false;
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  const bool shaped = GetWindowRgn(FWindow, shape) != ERROR;
  DeleteObject(shape);
  if (shaped) return false;
  if (!(style & WS_BORDER)) return true;
  RECT wr;
  if (!GetWindowRect(FWindow, &wr)) return false;
  POINT origin{0, 0};
  ClientToScreen(FWindow, &origin);
  // The border is as wide as the client area is set in from the window's top-left corner.
  const int w = origin.x - wr.left, h = origin.y - wr.top;
  if (w <= 0 || h <= 0) return false;
  HDC dc = GetNCWindowDC(FWindow, nullptr);
  if (!dc) return false;
  auto release = ScopeExit([&] { ReleaseDC(FWindow, dc); });
  const int cx = wr.right - wr.left, cy = wr.bottom - wr.top;
  HGDIOBJ old = SelectObject(dc, GetSysColorBrush(COLOR_WINDOWFRAME));
  // Top and bottom run the full width and the sides fit between them, so no pixel is painted
  // twice. The brush belongs to the system and is not deleted.
  PatBlt(dc, 0, 0, cx, h, PATCOPY);
  PatBlt(dc, 0, cy - h, cx, h, PATCOPY);
  PatBlt(dc, 0, h, w, cy - 2 * h, PATCOPY);
  PatBlt(dc, cx - w, h, w, cy - 2 * h, PATCOPY);
  SelectObject(dc, old);
  return true;
}

// ---- messages -------------------------------------------------------------------------------
POINT TNCScrollBar::ScreenPointOf(LPARAM ScreenPoint) {
  // The words are signed: on a screen left of the main one 0xFFF6 is -10, not 65526.
  return POINT{short(LOWORD(ScreenPoint)), short(HIWORD(ScreenPoint))};
}

TPoint TNCScrollBar::ClientPoint(LPARAM ScreenPoint) {
  POINT p{short(LOWORD(ScreenPoint)), short(HIWORD(ScreenPoint))};
  ScreenToClient(FWindow, &p);
  return p;
}

void TNCScrollBar::StopRepeat() {
  if (FRepeatTimer && FWindow) KillTimer(FWindow, kRepeatTimer);
  // The timer handler reads this flag after its scroll message, so clearing it also stops a repeat
  // that is just under way.
  FRepeatTimer = false;
}

bool TNCScrollBar::BeforeMessage(TMessage& Message) {
  // Without an active skin the window keeps its system bars, and the messages pass untouched.
  if (!FRecord.Active) return inherited::BeforeMessage(Message);
  switch (Message.Msg) {
    case WM_NCPAINT: {
      // The system's (themed) painter would draw the bars only for them to be clipped away,
      // several milliseconds each time; a thin border is all else there is to draw.
      if (PaintPlainFrame()) {
        PaintNonClient(nullptr, nullptr);
        return false;
      }
      HRGN rgn = CreateRectRgn(0, 0, 0, 0);
      // 0 and 1 both stand for the whole window. The system's painter needs a real region from
      // which the bars can be cut, so one is built in screen coordinates.
      if (Message.WParam == 0 || Message.WParam == 1) {
        RECT wr;
        GetWindowRect(FWindow, &wr);
        if (GetWindowRgn(FWindow, rgn) != ERROR) {
          OffsetRgn(rgn, wr.left, wr.top);
        } else {
          SetRectRgn(rgn, wr.left, wr.top, wr.right + 1, wr.bottom + 1);
        }
      } else {
        CombineRgn(rgn, reinterpret_cast<HRGN>(Message.WParam), nullptr, RGN_COPY);
      }
      ExcludeScrollBarsFromRegion(FWindow, rgn, true);
      WPARAM saved = Message.WParam;
      // The previous handler sees the reduced region and leaves the bars alone. The caller's value
      // comes back at the end of the scope, since the message is not ours, and the temporary
      // region is deleted.
      Message.WParam = reinterpret_cast<WPARAM>(rgn);
      auto restore = ScopeExit([&] {
        Message.WParam = saved;
        DeleteObject(rgn);
      });
      CallPrevious(Message);
      // After the previous handler, so the skin's bars end up on top.
      PaintNonClient(nullptr, nullptr);
      return false;
    }
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
      return !HandleMouseMove(Message);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return !HandleButtonDown(Message);
    case WM_NCLBUTTONUP:
      StopRepeat();
      FUseTrackPos = false;
      FRecord.ThumbDown = false;
      FPressedElement = seNone;
      // On a bar the release goes to the previous handler first, and the repaint then shows
      // nothing pressed.
      if (Message.WParam == HTHSCROLL || Message.WParam == HTVSCROLL) {
        CallPrevious(Message);
        Repaint();
        return false;
      }
      return true;
    case WM_TIMER:
      if (Message.WParam != kRepeatTimer) return true;
      // The scroll handler may end the repeat, so the timer is set again only if the flag still
      // stands. The first wait is the caret blink time, the later ones 50 ms; the same number
      // replaces the running timer.
      SendMessageW(FWindow, FRepeatMessage, WPARAM(FRepeatCode), 0);
      if (FRepeatTimer) SetTimer(FWindow, kRepeatTimer, 50, nullptr);
      return false;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      bool horz = Message.Msg == WM_HSCROLL;
      // The pressed element follows the scroll code, so the arrows also show as pressed when the
      // system's own loop or the program sends the message.
      switch (LOWORD(Message.WParam)) {
        case SB_LINEUP:
          FPressedElement = horz ? seLeftArrow : seUpArrow;
          break;
        case SB_LINEDOWN:
          FPressedElement = horz ? seRightArrow : seDownArrow;
          break;
        case SB_PAGEUP:
        case SB_PAGEDOWN:
          FPressedElement = seNone;
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          FPressedElement = horz ? seHorzThumb : seVertThumb;
          break;
      }
      CallPrevious(Message);
      // The program may follow the drag without setting a new position, so the thumb is repainted
      // here.
      if (LOWORD(Message.WParam) == SB_THUMBTRACK) Repaint();
      if (LOWORD(Message.WParam) == SB_ENDSCROLL) {
        FPressedElement = seNone;
        FUseTrackPos = false;
        FRecord.ThumbDown = false;
        Repaint();
      }
      return false;
    }
    case WM_LBUTTONUP:
      // The release may come as a client message when the mouse left the bar with the button down;
      // the repeat would otherwise go on.
      StopRepeat();
      if (FPressedElement != seNone) {
        FPressedElement = seNone;
        CallPrevious(Message);
        Repaint();
        return false;
      }
      return true;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
      if (FHotElement != seNone) {
        POINT p;
        GetCursorPos(&p);
        RECT wr;
        GetWindowRect(FWindow, &wr);
        TPoint wp{p.x - wr.left, p.y - wr.top};
        // Going from the client area onto a bar also sends a leave message. The cursor is then
        // still over a bar, so the highlight stays.
        if (PtInRect(FBarRect[0], wp) || PtInRect(FBarRect[1], wp)) return true;
        StopRepeat();
        CallPrevious(Message);
        bool changed = FPressedElement != seNone || FHotElement != seNone;
        FPressedElement = FHotElement = seNone;
        if (changed) Repaint();
        return false;
      }
      if (Message.Msg == WM_NCMOUSELEAVE) Repaint();
      return true;
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      int saved = SaveDC(dc);
      // Keeps the system's bars out of the print. RestoreDC lifts the exclusion before the skin
      // draws its own in the same place.
      ExcludeScrollBarsFromDC(FWindow, dc);
      CallPrevious(Message);
      RestoreDC(dc, saved);
      if (Message.LParam & PRF_NONCLIENT) PaintNonClient(dc, nullptr);
      return false;
    }
    case LVM_DELETEALLITEMS_:
      // Answers true, so AfterMessage runs once the items are gone and takes the mark off again.
      if (FHookedControl) FRecord.ListReset = true;
      return true;
    default:
      return inherited::BeforeMessage(Message);
  }
}

void TNCScrollBar::AfterMessage(TMessage& Message) {
  switch (Message.Msg) {
    // Reached only for messages that BeforeMessage let through.
    case WM_WINDOWPOSCHANGED:
      if (FRecord.Active && !FHookedControl) Repaint();
      break;
    case WM_NCDESTROY:
      StopRepeat();
      break;
    case LVM_DELETEALLITEMS_:
      if (FHookedControl) FRecord.ListReset = false;
      break;
    case 0xB3E8:  // CM_SKINCHANGED
      // Also runs while the bars are inactive, so they can come alive when the new skin has the
      // item.
      ResolveSkinItems();
      break;
    default:
      inherited::AfterMessage(Message);
  }
}

// Answers whether the move was used up; BeforeMessage turns that round. It finds the element under
// the mouse and repaints only when that changed.
bool TNCScrollBar::HandleMouseMove(TMessage& Message) {
  TPoint p;
  WPARAM hit = HTNOWHERE;
  UpdateGeometry();
  if (Message.Msg == WM_NCMOUSEMOVE) {
    p = ClientPoint(Message.LParam);
    hit = Message.WParam;
  } else {
    // Client moves arrive while the mouse is captured, so the bar under the cursor is worked out
    // here in window coordinates; the point itself stays in client coordinates for
    // PosToScrollCode.
    p = TPoint{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))};
    POINT s = p;
    ClientToScreen(FWindow, &s);
    RECT wr;
    GetWindowRect(FWindow, &wr);
    TPoint wp{s.x - wr.left, s.y - wr.top};
    if (PtInRect(FBarRect[1], wp)) hit = HTVSCROLL;
    else if (PtInRect(FBarRect[0], wp)) hit = HTHSCROLL;
    else if (FAddSizeGrid && FGripShown && PtInRect(FGripRect, wp)) hit = HTBOTTOMRIGHT;
  }
  TNCScrollElement old = FHotElement;
  if (hit == HTHSCROLL || hit == HTVSCROLL) {
    int bar = hit == HTHSCROLL ? 0 : 1;
    UpdateScrollInfo(bar);
    int code = PosToScrollCode(bar == 0 ? p.x : p.y, bar);
    if (code == SB_LINEUP) FHotElement = bar == 0 ? seLeftArrow : seUpArrow;
    else if (code == SB_LINEDOWN) FHotElement = bar == 0 ? seRightArrow : seDownArrow;
    else if (code == SB_THUMBTRACK) FHotElement = bar == 0 ? seHorzThumb : seVertThumb;
    else FHotElement = seNone;
  } else if ((hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) && FAddSizeGrid) {
    if (!FGripHot) {
      // Set once on entering, so the repaint and cursor change do not recur with each move across
      // the grip.
      FGripHot = true;
      if (GetCapture() == FWindow) FSavedCursor = SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
      FHotElement = seNone;
      Repaint();
    }
    return true;
  } else {
    if (FGripHot) {
      FGripHot = false;
      if (FSavedCursor) SetCursor(FSavedCursor);
      FSavedCursor = nullptr;
    }
    FHotElement = seNone;
  }
  if (FHotElement != old) Repaint();
  if (FHotElement != seNone) {
    // A request for the leave message serves once, so it is renewed with each move over an
    // element.
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE | TME_NONCLIENT;
    tme.hwndTrack = FWindow;
    TrackMouseEvent(&tme);
  }
  return hit == HTHSCROLL || hit == HTVSCROLL;
}

bool TNCScrollBar::HandleButtonDown(TMessage& Message) {
  UpdateGeometry();
  TPoint p = ClientPoint(Message.LParam);
  UINT msg = 0;
  // -2 means the press was on no bar, while PosToScrollCode gives -1 for a point beyond the bar's
  // end.
  int code = -2;
  int bar = 0;
  TNCScrollElement old = FPressedElement;
  if (Message.WParam == HTHSCROLL) {
    msg = WM_HSCROLL;
    bar = 0;
    UpdateScrollInfo(0);
    code = PosToScrollCode(p.x, 0);
    // 0, 1 and 5 are SB_LINEUP, SB_LINEDOWN and SB_THUMBTRACK.
    FPressedElement = code == 0 ? seLeftArrow : code == 1 ? seRightArrow : code == 5 ? seHorzThumb : seNone;
  } else if (Message.WParam == HTVSCROLL) {
    msg = WM_VSCROLL;
    bar = 1;
    UpdateScrollInfo(1);
    code = PosToScrollCode(p.y, 1);
    FPressedElement = code == 0 ? seUpArrow : code == 1 ? seDownArrow : code == 5 ? seVertThumb : seNone;
  } else if ((Message.WParam == HTBOTTOMLEFT || Message.WParam == HTBOTTOMRIGHT) && FAddSizeGrid) {
    SizeGripDrag(ScreenPointOf(Message.LParam));
    return true;
  }
  if (FPressedElement != old) Repaint();
  if (msg == 0) return false;
  // Arrows and pages: scroll once right away, then let the timer repeat the same message until the
  // button is released.
  if (code >= 0 && code <= 3) {
    FRepeatMessage = msg;
    FRepeatCode = code;
    SendMessageW(FWindow, msg, WPARAM(code), 0);
    if (SetTimer(FWindow, kRepeatTimer, GetCaretBlinkTime(), nullptr)) FRepeatTimer = true;
    return true;
  }
  if (code == SB_THUMBTRACK) {
    FUseTrackPos = true;
    FRecord.ThumbDown = true;
    FThumbPosAtPress = FGeo[bar].ThumbPos;
    POINT cp;
    GetCursorPos(&cp);
    // Taken from the message and in screen coordinates, as ThumbPosFromPoint expects.
    FPressPoint = TPoint{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))};
    (void)cp;
    // Either our own loop runs the whole drag before this returns, or false hands the press to the
    // system's loop.
    if (FOwnThumbTracking) {
      TrackThumb(bar, msg);
      return true;
    }
    return false;
  }
  // Beyond the shortened bar lies the added grip, even when the hit test reported the scroll bar.
  if (code == -1 && FAddSizeGrid) {
    SizeGripDrag(ScreenPointOf(Message.LParam));
    return true;
  }
  return false;
}

// False ends the caller's loop: on WM_QUIT, or when the queue is empty and the capture has gone to
// another window.
bool TNCScrollBar::NextLoopMessage(MSG& Msg) {
  for (;;) {
    if (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
      if (Msg.message == WM_QUIT) {
        PostQuitMessage(int(Msg.wParam));  // for the loop outside this one
        return false;
      }
      return true;
    }
    if (GetCapture() != FWindow) return false;  // the capture went elsewhere
    // The main thread first runs calls queued for it by other threads, which would otherwise hang
    // for the length of the drag. It sleeps only when there were none.
    if (!(GetCurrentThreadId() == MainThreadID && CheckSynchronize())) WaitMessage();
  }
}

int TNCScrollBar::ThumbPosFromPoint(int Bar, const TPoint& P) {
  TBarGeometry& g = FGeo[Bar];
  const SCROLLINFO& si = FInfo[Bar];
  // With track 200, thumb 50, range 0 to 99 and page 25, a thumb at 60 pulled 30 pixels gives
  // offset 90. The highest position is 75 and the free track 150, so the position is 90 * 75 / 150
  // = 45.
  int offset = (Bar == 0 ? P.x - FPressPoint.x : P.y - FPressPoint.y) + FThumbPosAtPress;
  if (offset < 0) offset = 0;
  int maxPos = si.nPage != 0 ? si.nMax - int(si.nPage) + 1 : si.nMax;
  int freeSpace = g.Track - g.ThumbLength;
  int pos;
  // At or past the end the result is exactly maxPos. This branch also takes a free track of 0, so
  // there is no division by it.
  if (offset < freeSpace) {
    pos = MulDiv(offset, maxPos - si.nMin, freeSpace) + si.nMin;
  } else {
    offset = freeSpace;
    pos = maxPos;
  }
  if (pos < si.nMin) pos = si.nMin;
  // The thumb follows the mouse by pixels and does not snap to the rounded position.
  g.ThumbPos = offset;
  return pos;
}

void TNCScrollBar::TrackThumb(int Bar, UINT ScrollMessage) {
  UpdateGeometry();
  // Must come before FTracking is set, after which it returns without reading anything.
  UpdateScrollInfo(Bar);
  FThumbPosAtPress = FGeo[Bar].ThumbPos;
  FTracking = true;
  FRecord.TrackPos = FInfo[Bar].nPos;
  SetCapture(FWindow);
  auto finish = ScopeExit([&] {
    // Tracking ends first, so the repaints caused by the final messages read the real position
    // again. They are sent on every way out of the loop, the final position before the end of
    // scrolling.
    FTracking = false;
    SendMessageW(FWindow, ScrollMessage, MAKEWPARAM(SB_THUMBPOSITION, WORD(FRecord.TrackPos)), 0);
    SendMessageW(FWindow, ScrollMessage, SB_ENDSCROLL, 0);
    if (GetCapture() == FWindow) ReleaseCapture();
  });
  MSG msg;
  while (NextLoopMessage(msg)) {
    if (msg.message == WM_CANCELMODE || msg.message == WM_CAPTURECHANGED) {
      DispatchMessageW(&msg);
      break;
    }
    if (msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSEMOVE) {
      // The button was released without this loop seeing it.
      if (msg.message == WM_MOUSEMOVE && !(msg.wParam & MK_LBUTTON)) break;
      POINT sp{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
      if (msg.message == WM_MOUSEMOVE) ClientToScreen(msg.hwnd, &sp);
      int pos = ThumbPosFromPoint(Bar, sp);
      if (pos == FRecord.TrackPos) {
        // The position is the same but the thumb may have moved by some pixels.
        Repaint();
        continue;
      }
      FRecord.TrackPos = pos;
      // The message carries 16 bits: 70000 arrives as 4464. A handler that needs more asks
      // GetScrollInfo, which answers with FRecord.TrackPos.
      SendMessageW(FWindow, ScrollMessage, MAKEWPARAM(SB_THUMBTRACK, WORD(pos)), 0);
      // Paints the scrolled content now; a steady run of mouse messages would hold it back.
      UpdateWindow(FWindow);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // Ends after the dispatch, so the window has seen the release.
    if (msg.message == WM_NCLBUTTONUP || msg.message == WM_LBUTTONUP) break;
  }
}

void TNCScrollBar::SizeGripDrag(POINT Start) {
  HCURSOR old = SetCursor(LoadCursorW(nullptr, (FExStyle & WS_EX_LEFTSCROLLBAR) ? IDC_SIZENESW : IDC_SIZENWSE));
  SetCapture(FWindow);
  // The drag is measured from the press, which the cursor may have left already.
  POINT start = Start;
  RECT wr;
  GetWindowRect(FWindow, &wr);
  SIZE size{wr.right - wr.left, wr.bottom - wr.top};
  // Runs on every way out. The repaint comes while the capture is still held.
  auto finish = ScopeExit([&] {
    SetCursor(old);
    Repaint();
    if (GetCapture() == FWindow) ReleaseCapture();
  });
  POINT last = start;
  MSG msg;
  while (NextLoopMessage(msg)) {
    if (msg.message == WM_CANCELMODE || msg.message == WM_CAPTURECHANGED) break;
    if (msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSEMOVE) {
      if (msg.message == WM_MOUSEMOVE && !(msg.wParam & MK_LBUTTON)) break;
      POINT p{short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
      if (msg.message == WM_MOUSEMOVE) ClientToScreen(msg.hwnd, &p);
      // Resizing can bring mouse messages without movement; they would resize the window again for
      // nothing.
      if (p.x == last.x && p.y == last.y) continue;
      last = p;
      // Measured from the start each time, so no error adds up: a 400 x 300 window pressed at
      // (500, 400) and dragged to (530, 420) becomes 430 x 320.
      SetWindowPos(FWindow, nullptr, 0, 0, size.cx + p.x - start.x, size.cy + p.y - start.y, 0x136);
      UpdateWindow(FWindow);
      continue;
    }
    if (msg.message == WM_NCLBUTTONUP || msg.message == WM_LBUTTONUP) break;
    if (msg.message == WM_KEYDOWN) {
      if (msg.wParam == VK_ESCAPE) break;  // the size reached stays
      // Other keys are dropped during the drag.
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

RW_REGISTER(TNCScrollBar) {
  b.prop(L"AddSizeGrid", &TNCScrollBar::AddSizeGrid, &TNCScrollBar::SetAddSizeGrid);
  b.prop(L"SkinName", &TNCScrollBar::SkinName, &TNCScrollBar::SetSkinName);
  b.prop(L"SizeGridSkinName", &TNCScrollBar::SizeGridSkinName, &TNCScrollBar::SetSizeGridSkinName);
  b.prop(L"Enabled", &TNCScrollBar::Enabled, &TNCScrollBar::SetEnabled);
}

void QzNCScrlbrInitialization() { HookAtom(); }

void QzNCScrlbrFinalization() {
  // The hooks go first, because they look up windows by the atom.
  RemoveScrollHooks();
  if (ATOM a = HookAtom()) GlobalDeleteAtom(a);
}

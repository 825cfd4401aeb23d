// Process-wide state of the controls layer: window lookup, capture, the control under the
// pointer, focus, cursors, utility and subclassed windows, and the message loop's steps.
#include "controls_private.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

using namespace rwcontrols;

namespace rwcontrols {

thread_local TWinControl* tCreationControl = nullptr;
TControl* gCaptureControl = nullptr;
TControl* gMouseControl = nullptr;
TWinControl* gFocusedControl = nullptr;
TCursor gScreenCursor = crDefault;
TDragLoop gDrag;

int ObjectSlot(HWND Wnd) { return int(GetClassLongPtrW(Wnd, GCL_CBWNDEXTRA)) - int(sizeof(LONG_PTR)); }
void BindObject(HWND Wnd, TWinControl* Control) {
  SetWindowLongPtrW(Wnd, ObjectSlot(Wnd), reinterpret_cast<LONG_PTR>(Control));
}

void MoveWindowOrg(HDC DC, int DX, int DY) {
  POINT p;
  GetWindowOrgEx(DC, &p);
  SetWindowOrgEx(DC, p.x - DX, p.y - DY, nullptr);
}

bool IsMouseMsg(UINT Msg) { return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST && Msg != WM_MOUSEWHEEL; }

void SetMouseControl(TControl* NewControl) {
  if (NewControl == gMouseControl) return;
  TControl* old = gMouseControl;
  gMouseControl = NewControl;
  if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
  if (NewControl && gMouseControl == NewControl) {
    NewControl->Perform(CM_MOUSEENTER, 0, 0);
    if (gMouseControl != NewControl) return;  // freed or replaced by its handler
    // Ask for a leave notice from the window that shows the new control.
    TWinControl* w = dynamic_cast<TWinControl*>(NewControl);
    if (!w) w = NewControl->Parent();
    if (w && w->HandleAllocated()) {
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, w->Handle(), HOVER_DEFAULT};
      TrackMouseEvent(&t);
    }
  }
}

}  // namespace rwcontrols

namespace {

// The cursor list, indexed by cursor number + 32768; null = the default cursor.
struct TStockCursor {
  TCursor Index;
  LPCWSTR Id;
  // The drag cursors are distinct handles even while they look like the arrow, so that
  // their places count as taken in the list.
  bool OwnCopy;
};
const TStockCursor kStockCursors[] = {
    {crDefault, IDC_ARROW, false},
    {crArrow, IDC_ARROW, false},
    {crCross, IDC_CROSS, false},
    {crIBeam, IDC_IBEAM, false},
    {TCursor(-5), IDC_SIZEALL, false},
    {crSizeNESW, IDC_SIZENESW, false},
    {crSizeNS, IDC_SIZENS, false},
    {crSizeNWSE, IDC_SIZENWSE, false},
    {crSizeWE, IDC_SIZEWE, false},
    {crUpArrow, IDC_UPARROW, false},
    {crHourGlass, IDC_WAIT, false},
    {crDrag, IDC_ARROW, true},
    {crNoDrop, IDC_NO, false},
    {crHSplit, IDC_SIZEWE, false},
    {crVSplit, IDC_SIZENS, false},
    {crMultiDrag, IDC_ARROW, true},
    {crSQLWait, IDC_WAIT, false},
    {crNo, IDC_NO, false},
    {crAppStart, IDC_APPSTARTING, false},
    {crHelp, IDC_HELP, false},
    {crHandPoint, IDC_HAND, false},
    {crSizeAll, IDC_SIZEALL, false},
};
constexpr int kLowestStock = crSizeAll;

struct TCursorList {
  std::vector<HCURSOR> Handles = std::vector<HCURSOR>(65536, nullptr);
  // Stock cursors are loaded when first asked for: loading them all costs start-up time.
  bool Pending[1 - kLowestStock] = {};
  TCursorList() {
    for (const TStockCursor& s : kStockCursors) Pending[-s.Index] = true;
  }
  static bool IsStock(TCursor Index) { return Index <= 0 && Index >= kLowestStock; }
  const TStockCursor* PendingStock(TCursor Index) const {
    if (!IsStock(Index) || !Pending[-Index]) return nullptr;
    for (const TStockCursor& s : kStockCursors)
      if (s.Index == Index) return &s;
    return nullptr;
  }
  HCURSOR& Slot(TCursor Index) {
    if (const TStockCursor* s = PendingStock(Index)) {
      Pending[-Index] = false;
      HCURSOR h = LoadCursorW(nullptr, s->Id);
      Handles[Index + 32768] = s->OwnCopy && h ? CopyCursor(h) : h;
    }
    return Handles[Index + 32768];
  }
  void Set(TCursor Index, HCURSOR Handle) {
    if (IsStock(Index)) Pending[-Index] = false;
    Handles[Index + 32768] = Handle;
  }
};

TCursorList& CursorTable() {
  static TCursorList table;
  return table;
}

}  // namespace

TSysLocaleRec SysLocale;


int (*ScreenPixelsPerInchHook)() = nullptr;

TShiftState KeysToShiftState(WORD Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s << ssShift;
  if (Keys & MK_CONTROL) s << ssCtrl;
  if (Keys & MK_LBUTTON) s << ssLeft;
  if (Keys & MK_RBUTTON) s << ssRight;
  if (Keys & MK_MBUTTON) s << ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s << ssAlt;
  return s;
}

TShiftState KeyDataToShiftState(LONG KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
  if (KeyData & 0x20000000) s << ssAlt;
  return s;
}

TWinControl* FindControl(HWND Handle) {
  // Only windows of our classes carry the slot.
  if (!Handle || reinterpret_cast<WNDPROC>(GetClassLongPtrW(Handle, GCLP_WNDPROC)) != TWinControl::ClassWndProc())
    return nullptr;
  return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(Handle, ObjectSlot(Handle)));
}

TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  HWND w = WindowFromPoint(Pos);
  TWinControl* c = nullptr;
  while (w && !(c = FindControl(w))) w = GetParent(w);
  if (!c) return nullptr;
  TControl* g = c->ControlAtPos(c->ScreenToClient(Pos), AllowDisabled);
  return g ? g : c;
}

TControl* GetCaptureControl() {
  TWinControl* w = FindControl(GetCapture());
  if (w && gCaptureControl && gCaptureControl->Parent() == w) return gCaptureControl;
  return w;
}

void SetCaptureControl(TControl* Control) {
  gCaptureControl = nullptr;
  if (GetCapture()) ReleaseCapture();
  if (!Control) return;
  TWinControl* w = dynamic_cast<TWinControl*>(Control);
  if (!w) {
    if (!Control->Parent()) return;
    gCaptureControl = Control;
    w = Control->Parent();
  }
  SetCapture(w->Handle());
}

TControl* MouseControl() { return gMouseControl; }

void CheckMouseControl() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  SetMouseControl(FindDragTarget(p, true));
}

TWinControl* GetParentForm(TControl* Control) {
  if (!Control) return nullptr;
  TControl* c = Control;
  while (c->Parent()) c = c->Parent();
  return dynamic_cast<TWinControl*>(c);
}

TWinControl* FocusedControl() { return gFocusedControl; }

HCURSOR GetCursorHandle(TCursor Index) {
  auto& t = CursorTable();
  HCURSOR h = t.Slot(Index);
  return h ? h : t.Slot(crDefault);
}

void SetCursorHandle(TCursor Index, HCURSOR Handle) {
  if (Index == crDefault && !Handle) return;  // the default stays a real cursor
  CursorTable().Set(Index, Handle);
}

bool CursorSlotFree(TCursor Index) {
  auto& t = CursorTable();
  // A stock cursor of its own shape is a taken place; it is not loaded to learn that.
  if (const TStockCursor* s = t.PendingStock(Index))
    if (s->Id != IDC_ARROW || s->OwnCopy) return false;
  return GetCursorHandle(Index) == GetCursorHandle(crDefault);
}

TCursor ScreenCursor() { return gScreenCursor; }
void SetScreenCursor(TCursor Value) {
  if (Value == gScreenCursor) return;
  gScreenCursor = Value;
  POINT p;
  GetCursorPos(&p);
  SetCursorPos(p.x, p.y);  // makes the window under the pointer ask again
}

void PerformEraseBackground(TControl* Control, HDC DC) {
  if (!Control || !Control->Parent()) return;
  POINT last;
  GetWindowOrgEx(DC, &last);
  SetWindowOrgEx(DC, last.x + Control->Left(), last.y + Control->Top(), nullptr);
  Control->Parent()->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  SetWindowOrgEx(DC, last.x, last.y, nullptr);
}

// ---------------------------------------------------------------------------------------
TControlWatch::TControlWatch(TControl* AControl) : FControl(AControl) {
  if (FControl) {
    FNext = FControl->FWatches;
    FControl->FWatches = this;
  }
}

TControlWatch::~TControlWatch() {
  if (!FControl) return;
  // Watches nest on the stack, so this one is the newest of its control.
  TControlWatch** p = &FControl->FWatches;
  while (*p && *p != this) p = &(*p)->FNext;
  if (*p) *p = FNext;
}


// ---------------------------------------------------------------------------------------
// Utility windows.
namespace {

LRESULT CALLBACK UtilWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) noexcept {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (!method || !*method) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  // The method may free the window (and its record): only the local is read afterwards.
  TWndMethod call = *method;
  Guard([&] { call(m); });
  return m.Result;
}

const wchar_t* const kUtilClass = L"RwUtilWindow";

}  // namespace

HWND AllocateHWnd(TWndMethod Method) {
  static bool registered = false;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &UtilWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = kUtilClass;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) RaiseLastOSError();
    registered = true;
  }
  // Message-only: it takes posted messages and timers; a hidden top-level window would also
  // cost a window of the display server under Wine.
  HWND w = CreateWindowExW(0, kUtilClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
  if (!w) RaiseLastOSError();
  if (Method) SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(Method)));
  return w;
}

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd) return;
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
  delete method;
}

// ---------------------------------------------------------------------------------------
// Subclassed system children.
namespace {

constexpr UINT_PTR kChildSubclassId = 0x52574331;  // one subclass of ours per child

LRESULT CALLBACK ChildSubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                   DWORD_PTR RefData) noexcept {
  auto* method = reinterpret_cast<TWndMethod*>(RefData);
  TWndMethod call = *method;
  if (Msg != WM_NCDESTROY) return SubclassedMessage(Wnd, Msg, WParam, LParam, call);
  RemoveWindowSubclass(Wnd, &ChildSubclassProc, kChildSubclassId);
  delete method;
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  Guard([&] { call(m); });
  return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

}  // namespace

void SubclassChildWindow(HWND Child, TWndMethod Method) {
  if (!Child || !Method) return;
  RemoveChildSubclass(Child);
  auto* record = new TWndMethod(Method);
  if (!SetWindowSubclass(Child, &ChildSubclassProc, kChildSubclassId, reinterpret_cast<DWORD_PTR>(record))) {
    delete record;
    RaiseLastOSError();
  }
}

void RemoveChildSubclass(HWND Child) {
  DWORD_PTR ref = 0;
  if (!GetWindowSubclass(Child, &ChildSubclassProc, kChildSubclassId, &ref)) return;
  RemoveWindowSubclass(Child, &ChildSubclassProc, kChildSubclassId);
  delete reinterpret_cast<TWndMethod*>(ref);
}

void DefChildProc(HWND Child, TMessage& Message) {
  Message.Result = DefSubclassProc(Child, Message.Msg, Message.WParam, Message.LParam);
}

LRESULT SubclassedMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, TWndMethod Method) noexcept {
  TMessage m{};
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  if (!Guard([&] { Method(m); })) return DefSubclassProc(Wnd, Msg, WParam, LParam);
  return m.Result;
}

// ---------------------------------------------------------------------------------------
// The message loop's steps of this layer.
bool IsKeyMsg(MSG& Msg) {
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  if (IsDragging() && Msg.message == WM_KEYDOWN && Msg.wParam == VK_ESCAPE) {
    CancelDrag();
    return true;
  }
  HWND w = Msg.hwnd;
  TWinControl* c = FindControl(w);
  // A system child inside one of our controls (a combo box's edit) speaks through it.
  while (!c && w) {
    w = GetParent(w);
    c = FindControl(w);
  }
  if (!c) return false;
  LRESULT r = 0;
  bool ok = Guard([&] { r = c->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam); });
  return ok && r != 0;
}

void ProcessControlMessage(MSG& Msg) {
  if (IsKeyMsg(Msg)) return;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
}

void ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    ProcessControlMessage(msg);
  }
}

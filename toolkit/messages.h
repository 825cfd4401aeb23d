// Window and component messages in the platform's layout and numbering.
//
// A class handles a message by registering a handler in its RW_REGISTER block:
//   b.message(WM_PAINT, &TMyControl::WMPaint);      // void WMPaint(TWMPaint& Message)
// TObject::Dispatch calls the handler of the nearest class that has one, else the virtual
// DefaultHandler. Inside a handler, RW_INHERITED(Message) passes the message on to the
// ancestor's handler for the same number (or DefaultHandler when no ancestor has one).
//
// The handler's parameter is checked against the message number at compile time (see
// TMessageNumber at the end): each cracker lists the messages it carries, a message listed
// for a cracker takes that cracker or TMessage, and TMessage takes any message.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Message records are read through each other's types (a TMessage handed to a handler
// that takes a cracker), so they may alias any object.
#define RW_MESSAGE_RECORD struct __attribute__((__may_alias__))

// The generic message record; crackers for single messages share its layout.
RW_MESSAGE_RECORD TMessage {
  UINT Msg;
  union {
    struct {
      WORD WParamLo;
      WORD WParamHi;
      WORD LParamLo;
      WORD LParamHi;
      WORD ResultLo;
      WORD ResultHi;
    };
    struct {
      WPARAM WParam;
      LPARAM LParam;
      LRESULT Result;
    };
  };
};
static_assert(sizeof(void*) != 4 || sizeof(TMessage) == 16, "TMessage layout");
static_assert(offsetof(TMessage, WParam) == sizeof(UINT) || sizeof(void*) != 4, "TMessage layout");

// Messages without parameters.
RW_MESSAGE_RECORD TWMNoParams {
  UINT Msg;
  WPARAM Unused0;
  LPARAM Unused1;
  LRESULT Result;
};
static_assert(sizeof(TWMNoParams) == sizeof(TMessage), "cracker layout");

// Crackers of single messages: the same 16 bytes (on 32-bit Windows) as TMessage, with the
// parameters split as the system packs them.
#define RW_CRACKER_LAYOUT(T)                                                              \
  static_assert(sizeof(void*) != 4 || sizeof(T) == sizeof(TMessage), #T " layout");    \
  static_assert(sizeof(void*) != 4 || offsetof(T, Result) == offsetof(TMessage, Result), #T " layout")

RW_MESSAGE_RECORD TWMKey {  // WM_KEYDOWN/UP, WM_CHAR, WM_SYSKEYDOWN/UP, WM_SYSCHAR, CM_DIALOGKEY/CHAR, CN_KEY*
  UINT Msg;
  WORD CharCode;
  WORD Unused;
  LONG KeyData;
  LRESULT Result;
};
using TWMChar = TWMKey;
using TWMKeyDown = TWMKey;
using TWMKeyUp = TWMKey;
using TWMSysChar = TWMKey;
using TWMSysKeyDown = TWMKey;
using TCMDialogKey = TWMKey;
using TCMDialogChar = TWMKey;
RW_CRACKER_LAYOUT(TWMKey);

RW_MESSAGE_RECORD TWMMouse {  // WM_*BUTTON*, WM_MOUSEMOVE
  UINT Msg;
  WPARAM Keys;
  SHORT XPos;
  SHORT YPos;
  LRESULT Result;
};
using TWMLButtonDown = TWMMouse;
using TWMLButtonUp = TWMMouse;
using TWMLButtonDblClk = TWMMouse;
using TWMRButtonDown = TWMMouse;
using TWMRButtonUp = TWMMouse;
using TWMMButtonDown = TWMMouse;
using TWMMouseMove = TWMMouse;
RW_CRACKER_LAYOUT(TWMMouse);

RW_MESSAGE_RECORD TWMMouseWheel {
  UINT Msg;
  SHORT Keys;
  SHORT WheelDelta;
  SHORT XPos;
  SHORT YPos;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMMouseWheel);

RW_MESSAGE_RECORD TWMNCHitTest {
  UINT Msg;
  WPARAM Unused;
  SHORT XPos;
  SHORT YPos;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMNCHitTest);

RW_MESSAGE_RECORD TWMPaint {  // WM_PAINT: DC is the device context to paint on when not zero
  UINT Msg;
  HDC DC;
  LPARAM Unused;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMPaint);

RW_MESSAGE_RECORD TWMEraseBkgnd {
  UINT Msg;
  HDC DC;
  LPARAM Unused;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMEraseBkgnd);

RW_MESSAGE_RECORD TWMCommand {  // WM_COMMAND, CN_COMMAND
  UINT Msg;
  WORD ItemID;
  WORD NotifyCode;
  HWND Ctl;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMCommand);

RW_MESSAGE_RECORD TWMNotify {  // WM_NOTIFY, CN_NOTIFY
  UINT Msg;
  WPARAM IDCtrl;
  NMHDR* NMHdr;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMNotify);

RW_MESSAGE_RECORD TWMDrawItem {  // WM_DRAWITEM, CN_DRAWITEM
  UINT Msg;
  WPARAM Ctl;
  DRAWITEMSTRUCT* DrawItemStruct;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMDrawItem);

RW_MESSAGE_RECORD TWMMeasureItem {  // WM_MEASUREITEM, CN_MEASUREITEM
  UINT Msg;
  WPARAM IDCtl;
  MEASUREITEMSTRUCT* MeasureItemStruct;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMMeasureItem);

RW_MESSAGE_RECORD TWMCtlColor {  // WM_CTLCOLOR*, CN_CTLCOLOR*
  UINT Msg;
  HDC ChildDC;
  HWND ChildWnd;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMCtlColor);

RW_MESSAGE_RECORD TWMScroll {  // WM_HSCROLL/VSCROLL, CN_HSCROLL/VSCROLL
  UINT Msg;
  SHORT ScrollCode;
  SHORT Pos;
  HWND ScrollBar;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMScroll);

RW_MESSAGE_RECORD TWMSize {
  UINT Msg;
  WPARAM SizeType;
  WORD Width;
  WORD Height;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMSize);

RW_MESSAGE_RECORD TWMMove {
  UINT Msg;
  WPARAM Unused;
  SHORT XPos;
  SHORT YPos;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMMove);

RW_MESSAGE_RECORD TWMSetCursor {
  UINT Msg;
  HWND CursorWnd;
  SHORT HitTest;
  WORD MouseMsg;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMSetCursor);

RW_MESSAGE_RECORD TWMSetFocus {  // WM_SETFOCUS, WM_KILLFOCUS
  UINT Msg;
  HWND FocusedWnd;
  LPARAM Unused;
  LRESULT Result;
};
using TWMKillFocus = TWMSetFocus;
RW_CRACKER_LAYOUT(TWMSetFocus);

RW_MESSAGE_RECORD TWMActivate {
  UINT Msg;
  WORD Active;  // WA_INACTIVE, WA_ACTIVE, WA_CLICKACTIVE
  WORD Minimized;
  HWND ActiveWindow;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMActivate);

RW_MESSAGE_RECORD TWMSysCommand {
  UINT Msg;
  WPARAM CmdType;
  SHORT XPos;
  SHORT YPos;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMSysCommand);

RW_MESSAGE_RECORD TWMTimer {
  UINT Msg;
  WPARAM TimerID;
  TIMERPROC TimerProc;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMTimer);

RW_MESSAGE_RECORD TWMWindowPosMsg {  // WM_WINDOWPOSCHANGING/CHANGED
  UINT Msg;
  WPARAM Unused;
  WINDOWPOS* WindowPos;
  LRESULT Result;
};
using TWMWindowPosChanged = TWMWindowPosMsg;
using TWMWindowPosChanging = TWMWindowPosMsg;
RW_CRACKER_LAYOUT(TWMWindowPosMsg);

RW_MESSAGE_RECORD TWMNCCalcSize {
  UINT Msg;
  BOOL CalcValidRects;
  NCCALCSIZE_PARAMS* CalcSize_Params;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMNCCalcSize);

RW_MESSAGE_RECORD TWMShowWindow {
  UINT Msg;
  BOOL Show;
  LPARAM Status;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMShowWindow);

RW_MESSAGE_RECORD TWMGetDlgCode {
  UINT Msg;
  WPARAM Unused;
  MSG* Msg2;  // the message being examined, or null
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMGetDlgCode);

RW_MESSAGE_RECORD TWMSetText {
  UINT Msg;
  WPARAM Unused;
  const wchar_t* Text;
  LRESULT Result;
};
RW_CRACKER_LAYOUT(TWMSetText);

// RW_INHERITED(Message): inside a handler of class T, the ancestor's handler.
#define RW_INHERITED(Message) this->DispatchFrom(inherited::StaticClass(), &(Message))

// Component messages.
constexpr UINT CM_BASE = 0xB000;
constexpr UINT CM_ACTIVATE = CM_BASE + 0;
constexpr UINT CM_DEACTIVATE = CM_BASE + 1;
constexpr UINT CM_GOTFOCUS = CM_BASE + 2;
constexpr UINT CM_LOSTFOCUS = CM_BASE + 3;
constexpr UINT CM_CANCELMODE = CM_BASE + 4;
constexpr UINT CM_DIALOGKEY = CM_BASE + 5;
constexpr UINT CM_DIALOGCHAR = CM_BASE + 6;
constexpr UINT CM_FOCUSCHANGED = CM_BASE + 7;
constexpr UINT CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr UINT CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr UINT CM_HITTEST = CM_BASE + 10;
constexpr UINT CM_VISIBLECHANGED = CM_BASE + 11;
constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr UINT CM_COLORCHANGED = CM_BASE + 13;
constexpr UINT CM_FONTCHANGED = CM_BASE + 14;
constexpr UINT CM_CURSORCHANGED = CM_BASE + 15;
constexpr UINT CM_CTL3DCHANGED = CM_BASE + 16;
constexpr UINT CM_PARENTCTL3DCHANGED = CM_BASE + 17;
constexpr UINT CM_TEXTCHANGED = CM_BASE + 18;
constexpr UINT CM_MOUSEENTER = CM_BASE + 19;
constexpr UINT CM_MOUSELEAVE = CM_BASE + 20;
constexpr UINT CM_MENUCHANGED = CM_BASE + 21;
constexpr UINT CM_APPKEYDOWN = CM_BASE + 22;
constexpr UINT CM_APPSYSCOMMAND = CM_BASE + 23;
constexpr UINT CM_BUTTONPRESSED = CM_BASE + 24;
constexpr UINT CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr UINT CM_ENTER = CM_BASE + 26;
constexpr UINT CM_EXIT = CM_BASE + 27;
constexpr UINT CM_ICONCHANGED = CM_BASE + 29;
constexpr UINT CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr UINT CM_WINDOWHOOK = CM_BASE + 32;
constexpr UINT CM_RELEASE = CM_BASE + 33;
constexpr UINT CM_SHOWHINTCHANGED = CM_BASE + 34;
constexpr UINT CM_PARENTSHOWHINTCHANGED = CM_BASE + 35;
constexpr UINT CM_SYSCOLORCHANGE = CM_BASE + 36;
constexpr UINT CM_WININICHANGE = CM_BASE + 37;
constexpr UINT CM_FONTCHANGE = CM_BASE + 38;
constexpr UINT CM_TIMECHANGE = CM_BASE + 39;
constexpr UINT CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr UINT CM_CONTROLLISTCHANGE = CM_BASE + 44;
constexpr UINT CM_CHILDKEY = CM_BASE + 46;
constexpr UINT CM_DRAG = CM_BASE + 47;
constexpr UINT CM_HINTSHOW = CM_BASE + 48;
constexpr UINT CM_DIALOGHANDLE = CM_BASE + 49;
constexpr UINT CM_ISTOOLCONTROL = CM_BASE + 50;
constexpr UINT CM_RECREATEWND = CM_BASE + 51;
constexpr UINT CM_INVALIDATE = CM_BASE + 52;
constexpr UINT CM_SYSFONTCHANGED = CM_BASE + 53;
constexpr UINT CM_CONTROLCHANGE = CM_BASE + 54;
constexpr UINT CM_CHANGED = CM_BASE + 55;
constexpr UINT CM_DOCKCLIENT = CM_BASE + 56;
constexpr UINT CM_UNDOCKCLIENT = CM_BASE + 57;
constexpr UINT CM_FLOAT = CM_BASE + 58;
constexpr UINT CM_BORDERCHANGED = CM_BASE + 59;
constexpr UINT CM_BIDIMODECHANGED = CM_BASE + 60;
constexpr UINT CM_PARENTBIDIMODECHANGED = CM_BASE + 61;
constexpr UINT CM_ALLCHILDRENFLIPPED = CM_BASE + 62;
constexpr UINT CM_ACTIONUPDATE = CM_BASE + 63;
constexpr UINT CM_ACTIONEXECUTE = CM_BASE + 64;
constexpr UINT CM_HINTSHOWPAUSE = CM_BASE + 65;
constexpr UINT CM_DOCKNOTIFICATION = CM_BASE + 66;
constexpr UINT CM_MOUSEWHEEL = CM_BASE + 67;
constexpr UINT CM_ISSHORTCUT = CM_BASE + 68;
constexpr UINT CM_INVALIDATEDOCKHOST = CM_BASE + 70;
constexpr UINT CM_SETACTIVECONTROL = CM_BASE + 71;
constexpr UINT CM_POPUPHWNDDESTROY = CM_BASE + 72;
constexpr UINT CM_CREATEPOPUP = CM_BASE + 73;
constexpr UINT CM_DESTROYHANDLE = CM_BASE + 74;
constexpr UINT CM_MOUSEACTIVATE = CM_BASE + 75;
constexpr UINT CM_CONTROLLISTCHANGING = CM_BASE + 76;
constexpr UINT CM_DOUBLEBUFFEREDCHANGED = CM_BASE + 79;
constexpr UINT CM_PARENTDOUBLEBUFFEREDCHANGED = CM_BASE + 80;
constexpr UINT CM_THEMECHANGED = CM_BASE + 81;
static_assert(CM_RECREATEWND == 0xB033 && CM_HINTSHOW == 0xB030 && CM_SYSCOLORCHANGE == 0xB024,
              "component message numbers");

// Notifications reflected back to the control that caused them.
constexpr UINT CN_BASE = 0xBC00;
constexpr UINT CN_CHARTOITEM = CN_BASE + WM_CHARTOITEM;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_COMPAREITEM = CN_BASE + WM_COMPAREITEM;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;
constexpr UINT CN_CTLCOLORMSGBOX = CN_BASE + WM_CTLCOLORMSGBOX;
constexpr UINT CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT CN_DELETEITEM = CN_BASE + WM_DELETEITEM;
constexpr UINT CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr UINT CN_HSCROLL = CN_BASE + WM_HSCROLL;
constexpr UINT CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr UINT CN_PARENTNOTIFY = CN_BASE + WM_PARENTNOTIFY;
constexpr UINT CN_VKEYTOITEM = CN_BASE + WM_VKEYTOITEM;
constexpr UINT CN_VSCROLL = CN_BASE + WM_VSCROLL;
constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
constexpr UINT CN_NOTIFY = CN_BASE + WM_NOTIFY;
static_assert(CN_COMMAND == 0xBD11 && CN_NOTIFY == 0xBC4E && CN_DRAWITEM == 0xBC2B &&
                  CN_KEYDOWN == 0xBD00 && CN_CHAR == 0xBD02 && CN_SYSCHAR == 0xBD06 &&
                  CN_CTLCOLORMSGBOX == 0xBD32 && CN_CTLCOLORSTATIC == 0xBD38,
              "notification message numbers");

// ---------------------------------------------------------------------------------------
// Which messages a cracker carries. A cracker declared elsewhere lists its messages once,
// at global scope, next to its declaration:
//   RW_CRACKER_MESSAGES(TCMHintShow, CM_HINTSHOW);
// Unlisted record types (TWMNoParams, say) serve only messages no cracker here lists.
template <class M>
struct TCrackerMessages {
  static constexpr bool Listed = false;
  static constexpr UINT Messages[1] = {0};
};
#define RW_CRACKER_MESSAGES(T, ...)                 \
  template <>                                       \
  struct TCrackerMessages<T> {                      \
    static constexpr bool Listed = true;            \
    static constexpr UINT Messages[] = {__VA_ARGS__}; \
  }

RW_CRACKER_MESSAGES(TWMKey, WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR,
                    CM_DIALOGKEY, CM_DIALOGCHAR, CN_KEYDOWN, CN_KEYUP, CN_CHAR, CN_SYSKEYDOWN,
                    CN_SYSCHAR);
RW_CRACKER_MESSAGES(TWMMouse, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                    WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP,
                    WM_MBUTTONDBLCLK);
RW_CRACKER_MESSAGES(TWMMouseWheel, WM_MOUSEWHEEL);
RW_CRACKER_MESSAGES(TWMNCHitTest, WM_NCHITTEST);
RW_CRACKER_MESSAGES(TWMPaint, WM_PAINT);
RW_CRACKER_MESSAGES(TWMEraseBkgnd, WM_ERASEBKGND);
RW_CRACKER_MESSAGES(TWMCommand, WM_COMMAND, CN_COMMAND);
RW_CRACKER_MESSAGES(TWMNotify, WM_NOTIFY, CN_NOTIFY);
RW_CRACKER_MESSAGES(TWMDrawItem, WM_DRAWITEM, CN_DRAWITEM);
RW_CRACKER_MESSAGES(TWMMeasureItem, WM_MEASUREITEM, CN_MEASUREITEM);
RW_CRACKER_MESSAGES(TWMCtlColor, WM_CTLCOLORMSGBOX, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX,
                    WM_CTLCOLORBTN, WM_CTLCOLORDLG, WM_CTLCOLORSCROLLBAR, WM_CTLCOLORSTATIC,
                    CN_CTLCOLORMSGBOX, CN_CTLCOLOREDIT, CN_CTLCOLORLISTBOX, CN_CTLCOLORBTN,
                    CN_CTLCOLORDLG, CN_CTLCOLORSCROLLBAR, CN_CTLCOLORSTATIC);
RW_CRACKER_MESSAGES(TWMScroll, WM_HSCROLL, WM_VSCROLL, CN_HSCROLL, CN_VSCROLL);
RW_CRACKER_MESSAGES(TWMSize, WM_SIZE);
RW_CRACKER_MESSAGES(TWMMove, WM_MOVE);
RW_CRACKER_MESSAGES(TWMSetCursor, WM_SETCURSOR);
RW_CRACKER_MESSAGES(TWMSetFocus, WM_SETFOCUS, WM_KILLFOCUS);
RW_CRACKER_MESSAGES(TWMActivate, WM_ACTIVATE);
RW_CRACKER_MESSAGES(TWMSysCommand, WM_SYSCOMMAND);
RW_CRACKER_MESSAGES(TWMTimer, WM_TIMER);
RW_CRACKER_MESSAGES(TWMWindowPosMsg, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED);
RW_CRACKER_MESSAGES(TWMNCCalcSize, WM_NCCALCSIZE);
RW_CRACKER_MESSAGES(TWMShowWindow, WM_SHOWWINDOW);
RW_CRACKER_MESSAGES(TWMGetDlgCode, WM_GETDLGCODE);
RW_CRACKER_MESSAGES(TWMSetText, WM_SETTEXT);

template <class M>
consteval bool rwCrackerCarries(UINT Msg) {
  for (UINT m : TCrackerMessages<M>::Messages)
    if (m == Msg) return true;
  return false;
}
// True when one of the crackers above carries Msg.
consteval bool rwMessageHasCracker(UINT Msg) {
  return rwCrackerCarries<TWMKey>(Msg) || rwCrackerCarries<TWMMouse>(Msg) ||
         rwCrackerCarries<TWMMouseWheel>(Msg) || rwCrackerCarries<TWMNCHitTest>(Msg) ||
         rwCrackerCarries<TWMPaint>(Msg) || rwCrackerCarries<TWMEraseBkgnd>(Msg) ||
         rwCrackerCarries<TWMCommand>(Msg) || rwCrackerCarries<TWMNotify>(Msg) ||
         rwCrackerCarries<TWMDrawItem>(Msg) || rwCrackerCarries<TWMMeasureItem>(Msg) ||
         rwCrackerCarries<TWMCtlColor>(Msg) || rwCrackerCarries<TWMScroll>(Msg) ||
         rwCrackerCarries<TWMSize>(Msg) || rwCrackerCarries<TWMMove>(Msg) ||
         rwCrackerCarries<TWMSetCursor>(Msg) || rwCrackerCarries<TWMSetFocus>(Msg) ||
         rwCrackerCarries<TWMActivate>(Msg) || rwCrackerCarries<TWMSysCommand>(Msg) ||
         rwCrackerCarries<TWMTimer>(Msg) || rwCrackerCarries<TWMWindowPosMsg>(Msg) ||
         rwCrackerCarries<TWMNCCalcSize>(Msg) || rwCrackerCarries<TWMShowWindow>(Msg) ||
         rwCrackerCarries<TWMGetDlgCode>(Msg) || rwCrackerCarries<TWMSetText>(Msg);
}

// Not constexpr on purpose: reaching it at compile time is the error the compiler shows.
void message_handler_parameter_is_not_the_cracker_of_this_message();

// The message number of b.message(Msg, &T::Handler), checked against the handler's
// parameter type M while compiling. TMessage handlers take any number, also one known only
// at run time (a registered window message).
template <class M>
struct TMessageNumber {
  UINT Value;
  consteval TMessageNumber(UINT Msg)
    requires(!std::is_same_v<M, TMessage>)
      : Value(Msg) {
    // An own record under a component message must say which messages it carries.
    const bool componentMessage = Msg >= CM_BASE && Msg < CN_BASE;
    bool fits = TCrackerMessages<M>::Listed ? rwCrackerCarries<M>(Msg)
                                            : !rwMessageHasCracker(Msg) && !componentMessage;
    if (!fits) message_handler_parameter_is_not_the_cracker_of_this_message();
  }
  constexpr TMessageNumber(UINT Msg)
    requires(std::is_same_v<M, TMessage>)
      : Value(Msg) {}
};

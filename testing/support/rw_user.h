// Drives a real program as a user does, from a test process in the same Wine session: finds
// windows by class and caption, clicks and types through SendInput (the system's input
// queue, so the program cannot tell it from a person), saves screenshots, and asks the host
// side (testing/desktop/user_env.py) for what only the X display can do: files dropped from
// outside (X drag and drop) and ffprobe's view of a written file.
//   HWND main = rwuser::WaitTop(pid, L"TMainForm", L"Reelwright - ", 60000);
//   rwuser::Click(rwuser::Center(button));
//   rwuser::Chord({VK_CONTROL, 'S'});
#pragma once

#include <windows.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "rw_png.h"
#include "rw_test.h"

namespace rwuser {

inline std::wstring ClassOf(HWND Wnd) {
  wchar_t cls[128] = {};
  GetClassNameW(Wnd, cls, 127);
  return cls;
}

// The caption or text; a window that does not answer within a second has none.
inline std::wstring TextOf(HWND Wnd) {
  wchar_t text[512] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(Wnd, WM_GETTEXT, 511, LPARAM(text), SMTO_ABORTIFHUNG, 1000, &got);
  return text;
}

inline DWORD ProcessOf(HWND Wnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Wnd, &pid);
  return pid;
}

inline RECT RectOf(HWND Wnd) {
  RECT r{};
  GetWindowRect(Wnd, &r);
  return r;
}

inline POINT Center(HWND Wnd) {
  RECT r = RectOf(Wnd);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline bool StartsWith(const std::wstring& Text, const std::wstring& Prefix) {
  return Text.rfind(Prefix, 0) == 0;
}

// Windows the system enumerates (top-level ones when Parent is null, else Parent's
// descendants) that Keep accepts, in the system's order (topmost first).
inline std::vector<HWND> Enumerate(HWND Parent, const std::function<bool(HWND)>& Keep) {
  struct TQuery {
    const std::function<bool(HWND)>* Keep;
    std::vector<HWND> Found;
  } q{&Keep, {}};
  struct TCallback {
    static BOOL CALLBACK Each(HWND w, LPARAM p) {
      auto* q = reinterpret_cast<TQuery*>(p);
      if ((*q->Keep)(w)) q->Found.push_back(w);
      return TRUE;
    }
  };
  if (Parent)
    EnumChildWindows(Parent, &TCallback::Each, LPARAM(&q));
  else
    EnumWindows(&TCallback::Each, LPARAM(&q));
  return q.Found;
}

// The visible top-level windows of process Pid (0: any process) whose class is Class (empty:
// any) and whose caption starts with Caption, topmost first.
inline std::vector<HWND> TopWindows(DWORD Pid, const std::wstring& Class = L"",
                                    const std::wstring& Caption = L"") {
  return Enumerate(nullptr, [&](HWND w) {
    return IsWindowVisible(w) && (!Pid || ProcessOf(w) == Pid) && (Class.empty() || ClassOf(w) == Class) &&
           (Caption.empty() || StartsWith(TextOf(w), Caption));
  });
}

inline HWND FindTop(DWORD Pid, const std::wstring& Class, const std::wstring& Caption = L"") {
  std::vector<HWND> all = TopWindows(Pid, Class, Caption);
  return all.empty() ? nullptr : all.front();
}

// Waits for such a window; null when none came within Ms.
inline HWND WaitTop(DWORD Pid, const std::wstring& Class, const std::wstring& Caption, int Ms) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = FindTop(Pid, Class, Caption)) != nullptr; }, Ms);
  return found;
}

// The visible descendants of Parent of class Class (empty: any) whose text is Text (empty:
// any), in the system's order.
inline std::vector<HWND> Children(HWND Parent, const std::wstring& Class, const std::wstring& Text = L"") {
  return Enumerate(Parent, [&](HWND w) {
    return IsWindowVisible(w) && (Class.empty() || ClassOf(w) == Class) &&
           (Text.empty() || TextOf(w) == Text);
  });
}

inline HWND FindChild(HWND Parent, const std::wstring& Class, const std::wstring& Text = L"") {
  std::vector<HWND> all = Children(Parent, Class, Text);
  return all.empty() ? nullptr : all.front();
}

// ---- input: the system's queue, as a mouse and a keyboard give it
inline void Send(INPUT In) { SendInput(1, &In, sizeof In); }

inline void MoveTo(POINT At) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = LONG((At.x * 65535LL + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
  in.mi.dy = LONG((At.y * 65535LL + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  Send(in);
  WaitUntil(
      [&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == At.x && p.y == At.y;
      },
      2000);
}

inline void Button(bool Right, bool Down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Right ? (Down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                        : (Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
  Send(in);
}

inline void Click(POINT At, bool Right = false) {
  MoveTo(At);
  Button(Right, true);
  Button(Right, false);
}

inline void DoubleClick(POINT At) {
  Click(At);
  Button(false, true);
  Button(false, false);
}

inline void KeyEvent(WORD Vk, bool Up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Vk;
  in.ki.wScan = WORD(MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  Send(in);
}

inline void Key(WORD Vk, int Times = 1) {
  for (int i = 0; i < Times; ++i) {
    KeyEvent(Vk, false);
    KeyEvent(Vk, true);
  }
}

// Keys held together and let go in reverse: {VK_CONTROL, 'S'}.
inline void Chord(std::initializer_list<WORD> Keys) {
  for (WORD k : Keys) KeyEvent(k, false);
  for (auto k = std::rbegin(Keys); k != std::rend(Keys); ++k) KeyEvent(*k, true);
}

inline void Type(const std::wstring& Text) {
  for (wchar_t c : Text) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = WORD(c);
    in.ki.dwFlags = KEYEVENTF_UNICODE;
    Send(in);
    in.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    Send(in);
  }
}

// Brings the program's window to the front as a click on its caption would.
inline bool Activate(HWND Wnd) {
  SetForegroundWindow(Wnd);
  return WaitUntil([&] { return GetForegroundWindow() == Wnd; }, 5000);
}

// ---- what the screen shows
// The pixels of a screen area (0x00RRGGBB), to see that it changed.
inline std::vector<uint32_t> Pixels(RECT Area) {
  const int w = Area.right - Area.left, h = Area.bottom - Area.top;
  std::vector<uint32_t> out;
  if (w <= 0 || h <= 0) return out;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  BitBlt(dc, 0, 0, w, h, screen, Area.left, Area.top, SRCCOPY);
  GdiFlush();
  if (bits) out.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(w) * h);
  for (uint32_t& p : out) p &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

// Waits until the area shows the same in two looks Gap ms apart (windows that just came or
// went are drawn); false when it still changes after Ms.
inline bool WaitStill(RECT Area, int Gap = 100, int Ms = 5000) {
  std::vector<uint32_t> last = Pixels(Area);
  DWORD next = GetTickCount() + DWORD(Gap);
  return WaitUntil(
      [&] {
        if (int(GetTickCount() - next) < 0) return false;
        std::vector<uint32_t> now = Pixels(Area);
        next = GetTickCount() + DWORD(Gap);
        bool same = now == last;
        last.swap(now);
        return same;
      },
      Ms);
}

// The runs of light columns (text drawn light on a dark bar) across Area, split where Gap
// or more columns hold no light pixel: where a bar's captions sit, left to right.
inline std::vector<RECT> LightRuns(RECT Area, int Gap = 10) {
  std::vector<uint32_t> px = Pixels(Area);
  const int w = Area.right - Area.left, h = Area.bottom - Area.top;
  std::vector<RECT> runs;
  int dark = Gap;
  for (int x = 0; x < w && !px.empty(); ++x) {
    bool light = false;
    for (int y = 0; y < h && !light; ++y) {
      uint32_t p = px[size_t(y) * w + x];
      light = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
    }
    if (!light) {
      ++dark;
      continue;
    }
    if (dark >= Gap) runs.push_back({Area.left + x, Area.top, Area.left + x + 1, Area.bottom});
    runs.back().right = Area.left + x + 1;
    dark = 0;
  }
  return runs;
}

inline RECT Screen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

inline bool SaveScreen(const std::wstring& Path) {
  RECT r = Screen();
  std::vector<uint32_t> pixels = Pixels(r);
  return !pixels.empty() && rwpng::Save(Path, pixels.data(), r.right, r.bottom);
}

// ---- paths and the host side
inline std::wstring Env(const wchar_t* Name) {
  wchar_t v[1024] = {};
  DWORD n = GetEnvironmentVariableW(Name, v, 1023);
  return n > 0 && n < 1023 ? std::wstring(v, n) : std::wstring();
}

// A Unix path as the program sees it (Wine's Z: drive).
inline std::wstring WinPath(std::wstring Unix) {
  for (wchar_t& c : Unix)
    if (c == L'/') c = L'\\';
  return L"Z:" + Unix;
}

inline std::string Utf8(const std::wstring& Text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, Text.c_str(), int(Text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.c_str(), int(Text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

inline std::string ReadFile(const std::wstring& Path) {
  std::ifstream in(Path.c_str(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One request to the host side (see user_env.py); its answer, or "" when none came in Ms.
inline std::string Host(const std::wstring& Request, int Ms = 120000) {
  static int serial = 0;
  const std::wstring dir = WinPath(Env(L"RW_USER_REQUESTS"));
  const std::wstring name =
      dir + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
  {
    std::ofstream tmp((name + L".tmp").c_str(), std::ios::binary);
    tmp << Utf8(Request);
  }
  MoveFileW((name + L".tmp").c_str(), (name + L".req").c_str());
  const std::wstring ans = name + L".ans";
  if (!WaitUntil([&] { return GetFileAttributesW(ans.c_str()) != INVALID_FILE_ATTRIBUTES; }, Ms)) return "";
  std::string text = ReadFile(ans);
  DeleteFileW(ans.c_str());
  return text;
}

// Drags the files from outside the program and drops them at the screen point.
inline std::string DropFiles(const std::vector<std::wstring>& Files, POINT At) {
  std::wstring req = L"drop " + std::to_wstring(At.x) + L" " + std::to_wstring(At.y) + L" ";
  for (size_t i = 0; i < Files.size(); ++i) req += (i ? L"|" : L"") + Files[i];
  return Host(req);
}

// ffprobe's and ffmpeg's view of a written file: key=value lines (see convert_env.py).
inline std::string Probe(const std::wstring& File) { return Host(L"probe " + File); }

inline std::string Value(const std::string& KeyValues, const std::string& Key) {
  std::istringstream in(KeyValues);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(Key + "=", 0) == 0) return line.substr(Key.size() + 1);
  return "";
}

// The lines of a text without their surrounding blanks, empty ones left out.
inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    size_t from = line.find_first_not_of(" \t"), to = line.find_last_not_of(" \t\r");
    if (from != std::string::npos) out.push_back(line.substr(from, to - from + 1));
  }
  return out;
}

// ---- menus as the form file gives them
// The place of menu item Name among the items a keyboard reaches in its menu (visible, not
// separators), read from the form text; -1 when the form has no such item. A user opens the
// menu and presses Down that many times plus one.
inline int MenuPlace(const std::string& Form, const std::string& Name) {
  struct TItem {
    std::string Name;
    int Depth;
    bool Counts;
  };
  std::vector<TItem> items;
  int depth = 0;
  for (const std::string& t : Lines(Form)) {
    if (t.rfind("object ", 0) == 0) {
      ++depth;
      size_t colon = t.find(':');
      if (t.find(": TMenuItem") != std::string::npos) items.push_back({t.substr(7, colon - 7), depth, true});
    } else if (t == "end") {
      --depth;
    } else if (!items.empty() && items.back().Depth == depth &&
               (t == "Visible = False" || t == "Caption = '-'")) {
      items.back().Counts = false;
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Name != Name) continue;
    int place = 0;
    for (size_t j = i; j-- > 0 && items[j].Depth >= items[i].Depth;)
      if (items[j].Depth == items[i].Depth && items[j].Counts) ++place;
    return place;
  }
  return -1;
}

// Where the form file puts control Name, relative to the form's client area (the places of
// its parents added up): for the window-less controls (skinned buttons), which a test
// cannot find as windows. Empty when the form has no such control.
inline RECT FormRect(const std::string& Form, const std::string& Name) {
  struct TObj {
    std::string Name;
    int Left = 0, Top = 0, Width = 0, Height = 0;
  };
  std::vector<TObj> open;
  for (const std::string& t : Lines(Form)) {
    if (t.rfind("object ", 0) == 0) {
      open.push_back({t.substr(7, t.find(':') - 7)});
    } else if (t == "end" && !open.empty()) {
      if (open.back().Name == Name && open.size() > 1) {
        RECT r{0, 0, open.back().Width, open.back().Height};
        for (size_t i = 1; i < open.size(); ++i) OffsetRect(&r, open[i].Left, open[i].Top);
        return r;
      }
      open.pop_back();
    } else if (!open.empty()) {
      int* field = t.rfind("Left = ", 0) == 0     ? &open.back().Left
                   : t.rfind("Top = ", 0) == 0    ? &open.back().Top
                   : t.rfind("Width = ", 0) == 0  ? &open.back().Width
                   : t.rfind("Height = ", 0) == 0 ? &open.back().Height
                                                  : nullptr;
      if (field) *field = atoi(t.c_str() + t.find('=') + 2);
    }
  }
  return RECT{};
}

// The screen point at the middle of control Name of the form file, on the form's window.
inline POINT FormPoint(HWND Window, const std::string& Form, const std::string& Name) {
  RECT r = FormRect(Form, Name);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(Window, &p);
  return p;
}

}  // namespace rwuser

/*
 * Plays an engine stream inside a panel and lays an adjustable crop rectangle over the video
 * window. Mouse messages caught on the video window or on the handles become screen-pixel offsets,
 * which the croper scales to video pixels, clamps and turns back into control positions. Engine
 * notifications arrive on another thread, leave position and duration under a lock, and are posted
 * to a hidden window that raises the events. Init must build the view before the croper, because
 * the overlay's windows are created inside the video window, and Destroy takes things down with
 * the callback first and the lock last.
 */
#include "MediaPlayer.h"

#include <windowsx.h>

#include <algorithm>

#include "EngineQuery.h"
#include "forms.h"
#include "sysutils.h"
#include "typinfo.h"
#include "ve_entry.h"

RW_REGISTER(TMPVOverlayControl) {
  b.message(WM_ERASEBKGND, &TMPVOverlayControl::WMEraseBkgnd);
  b.message(WM_SYSCOMMAND, &TMPVOverlayControl::WMSysCommand);
}
RW_REGISTER(TMPVFrameLine) {}
RW_REGISTER(TMPVResizeHandler) { b.message(WM_SETCURSOR, &TMPVResizeHandler::WMSetCursor); }
RW_REGISTER(TMPVCroper) {}
RW_REGISTER(TMediaPlayer) {}

namespace {

int RoundInt(double V) { return static_cast<int>(Round(V)); }

const wchar_t kPlayerProp[] = L"RwMediaPlayer";

}  // namespace

// ---------------------------------------------------------------------------------------
bool GetMinAnimate() {
  // The zeroed structure makes a failed query read as animation off. Windows requires cbSize to be
  // set before the call.
  ANIMATIONINFO info{};
  info.cbSize = sizeof info;
  SystemParametersInfoW(SPI_GETANIMATION, sizeof info, &info, 0);
  return info.iMinAnimate != 0;
}

void SetMinAnimate(bool Value) {
  ANIMATIONINFO info{};
  info.cbSize = sizeof info;
  info.iMinAnimate = Value ? 1 : 0;
  // The last argument is 0, so the setting is neither written to the user's profile nor broadcast
  // to other windows.
  SystemParametersInfoW(SPI_SETANIMATION, sizeof info, &info, 0);
}

// The animation setting belongs to the whole desktop, so it is switched only when it was on and is
// put back right after the call. If it was already off, nothing is written.
void ShowWindowNoAnimation(HWND Wnd, int Cmd) {
  if (GetMinAnimate()) {
    SetMinAnimate(false);
    ShowWindow(Wnd, Cmd);
    SetMinAnimate(true);
  } else {
    ShowWindow(Wnd, Cmd);
  }
}

// ---------------------------------------------------------------------------------------
void TMPVOverlayControl::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  TControlStyle s = ControlStyle();
  s >> csDoubleClicks;
  s << csNoDesignVisible;
  SetControlStyle(s);
}

// Must run before the control's window is created, because CreateParams reads FCroper to find the
// parent window. TMPVCroper::Init keeps to that order.
void TMPVOverlayControl::Attach(TMPVCroper* ACroper, int AKind) {
  FCroper = ACroper;
  FKind = AKind;
}

void TMPVOverlayControl::CreateParams(TCreateParams& Params) {
  // The inherited call comes first so that it cannot overwrite the parent chosen below. Without a
  // live video window its own choice stands.
  inherited::CreateParams(Params);
  // Drawn over the video: the engine's window is the one the user sees under the rectangle.
  if (FCroper && FCroper->VideoWindow() && IsWindow(FCroper->VideoWindow())) Params.WndParent = FCroper->VideoWindow();
}

// A nonzero result tells Windows that the background is done. The Paint methods cover the whole
// client area, so erasing first would only add flicker.
void TMPVOverlayControl::WMEraseBkgnd(TWMEraseBkgnd& Message) { Message.Result = 1; }

void TMPVOverlayControl::WMSysCommand(TWMSysCommand& Message) {
  // Windows uses the low four bits of the command internally, so they are masked off before the
  // comparison. Swallowing SC_CLOSE keeps Alt+F4 from closing a single line or handle.
  if ((Message.CmdType & 0xFFF0) == SC_CLOSE) return;
  RW_INHERITED(Message);
}

void TMPVFrameLine::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  TControlStyle s = ControlStyle();
  s >> csClickEvents;
  s >> csOpaque;
  s << csNoStdEvents;
  SetControlStyle(s);
  SetColor(clWhite);
}

void TMPVFrameLine::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->Pen()->SetColor(clWhite);
  c->Pen()->SetStyle(psSolid);
  // The white fill shows through the gaps of the black dotted pen, so the line can be seen on both
  // dark and bright pictures. On the two-pixel right and bottom lines the second pixel row stays
  // white.
  c->FillRect(TRect{0, 0, Width(), Height()});
  c->Pen()->SetStyle(psDot);
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetWidth(1);
  c->Pen()->SetMode(pmCopy);
  c->MoveTo(0, 0);
  if (Kind() == 1 || Kind() == 3) c->LineTo(Width(), 0);
  else c->LineTo(0, Height());
}

void TMPVResizeHandler::Init(TComponent* AOwner) {
  inherited::Init(AOwner);
  SetColor(clBlack);
}

void TMPVResizeHandler::Paint() {
  TCanvas* c = Canvas();
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetColor(clWhite);
  c->Pen()->SetWidth(1);
  c->Brush()->SetColor(Color());
  c->Rectangle(0, 0, Width(), Height());
}

void TMPVResizeHandler::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // A handle without a croper never starts a drag, and the later mouse methods depend on
  // FDragging.
  if (Button != mbLeft || !Croper()) return;
  FDragging = true;
  FStartX = X;
  FStartY = Y;
  Croper()->BeginChange();
}

// X and Y are relative to the handle, which moves itself. With a grab at x = 3 and the mouse now
// at 10, ResizeBy gets 7; once the handle has moved 7 pixels the mouse reads 3 again and the next
// step is 0. If a limit holds the edge back, the remaining difference is simply offered again on
// the next move.
void TMPVResizeHandler::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  // The handle moves with its edge, so the grab point stays under the mouse.
  if (FDragging && Croper()) Croper()->ResizeBy(Kind(), X - FStartX, Y - FStartY);
}

void TMPVResizeHandler::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  if (Croper()) Croper()->EndChange();
}

void TMPVResizeHandler::WMSetCursor(TWMSetCursor& Message) {
  // Only the handle's own client area gets a resize cursor; other cases go to the inherited
  // handling.
  if (HandleAllocated() && Message.CursorWnd == Handle() && Message.HitTest == HTCLIENT) {
    // Indexed by Kind. Opposite corners share a diagonal, so 0 and 7 use one cursor and 2 and 5
    // the other; the clamp keeps an unexpected Kind inside the table.
    static const TCursor kCursors[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                        crSizeWE,   crSizeNESW, crSizeNS, crSizeNWSE};
    ::SetCursor(Screen->Cursors(kCursors[std::clamp(Kind(), 0, 7)]));
    Message.Result = 1;
    return;
  }
  RW_INHERITED(Message);
}

// ---------------------------------------------------------------------------------------
void TMPVCroper::Init(TQzPanel* Panel, HWND VideoWindow, int VideoWidth, int VideoHeight) {
  inherited::Init();
  FVideoWindow = VideoWindow;
  FVideoWidth = VideoWidth;
  FVideoHeight = VideoHeight;
  // Reads FVideoWindow, so that field has to be set before this call.
  ComputeScales(VideoWidth, VideoHeight);
  FCropLeft = FCropTop = 0;
  FCropWidth = VideoWidth;
  FCropHeight = VideoHeight;
  for (int k = 0; k < 4; ++k) {
    // Created without an owner, so Destroy has to free the lines and handles itself.
    Lines[k] = Create<TMPVFrameLine>(nullptr);
    Lines[k]->Attach(this, k);
  }
  for (int k = 0; k < 8; ++k) {
    Handles[k] = Create<TMPVResizeHandler>(nullptr);
    Handles[k]->Attach(this, k);
  }
  auto place = [&](TMPVOverlayControl* c) {
    // Hidden before it gets a parent, so nothing flashes up at a stale position. HandleNeeded then
    // creates the window at once, while the video window is known to exist.
    c->SetVisible(false);
    c->SetParent(Panel);
    if (Panel && FVideoWindow && IsWindow(FVideoWindow)) c->HandleNeeded();
  };
  for (auto* l : Lines) place(l);
  for (auto* h : Handles) place(h);
  UpdateControls();
}

void TMPVCroper::Destroy() {
  for (auto*& l : Lines) FreeAndNil(l);
  for (auto*& h : Handles) FreeAndNil(h);
  inherited::Destroy();
}

// Finds the margins of a picture that is fitted into the client area with its proportions kept.
// For a 1920x1080 video in an 800x600 client, the client is relatively narrower, so the picture is
// 800 / 1.778 = 450 high and FOffsetY becomes (600 - 450) / 2 = 75. Empty sizes and equal
// proportions leave both margins at 0.
void TMPVCroper::ComputeOffsets(const TRect& Client, int W, int H) {
  FOffsetX = FOffsetY = 0;
  if (W == 0 || H == 0) return;
  const int cw = Client.right - Client.left, ch = Client.bottom - Client.top;
  if (cw <= 0 || ch <= 0) return;
  const double a = double(cw) / double(ch), v = double(W) / double(H);
  if (a == v) return;
  if (a > v) FOffsetX = RoundInt(cw - v * ch) / 2;
  else FOffsetY = RoundInt(ch - cw / v) / 2;
}

// The scales are video pixels per screen pixel, taken over the picture without its margins. The
// 800x600 case leaves an 800x450 picture, so both scales are 1920 / 800 = 1080 / 450 = 2.4. A
// video size of 0 also gives scale 0, which the other methods treat as nothing to show.
void TMPVCroper::ComputeScales(int W, int H) {
  RECT rc{};
  // A failed query becomes an empty rectangle and ends in the zero-scale branch below.
  if (!FVideoWindow || !GetClientRect(FVideoWindow, &rc)) rc = RECT{};
  const TRect client{rc.left, rc.top, rc.right, rc.bottom};
  ComputeOffsets(client, W, H);
  const int dw = (rc.right - rc.left) - 2 * FOffsetX, dh = (rc.bottom - rc.top) - 2 * FOffsetY;
  // A window with no drawable area gives no scale: the overlay stays empty.
  if (dw <= 0 || dh <= 0) {
    FScaleX = FScaleY = 0;
    return;
  }
  FScaleX = double(W) / dw;
  FScaleY = double(H) / dh;
}

void TMPVCroper::SetVideoSize(int Width, int Height) {
  // Works from the arguments, not from the fields, so the fields may be stored afterwards. No
  // event fires for this reset.
  ComputeScales(Width, Height);
  FCropLeft = FCropTop = 0;
  FCropWidth = Width;
  FCropHeight = Height;
  FVideoWidth = Width;
  FVideoHeight = Height;
  UpdateControls();
}

void TMPVCroper::UpdateScale() {
  // The crop is kept in video pixels, so a resized window changes only where it is drawn, and no
  // rounding builds up in the rectangle itself.
  ComputeScales(FVideoWidth, FVideoHeight);
  UpdateControls();
}

void TMPVCroper::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  for (auto* l : Lines) l->SetVisible(Value);
  for (auto* h : Handles) h->SetVisible(Value);
}

TRect TMPVCroper::GetCropRect() const {
  return TRect{FCropLeft, FCropTop, FCropLeft + FCropWidth, FCropTop + FCropHeight};
}

// The result is relative to the picture's corner, so callers add the margins to get window
// coordinates. At scale 2.4, a crop with left 240 and width 480 gives 100 to 300. A zero scale
// leaves that axis at 0, which avoids the division.
TRect TMPVCroper::GetScreenRect() const {
  TRect r{};
  if (FScaleX != 0) {
    r.left = RoundInt(FCropLeft / FScaleX);
    r.right = RoundInt((FCropLeft + FCropWidth) / FScaleX);
  }
  if (FScaleY != 0) {
    r.top = RoundInt(FCropTop / FScaleY);
    r.bottom = RoundInt((FCropTop + FCropHeight) / FScaleY);
  }
  return r;
}

int TMPVCroper::GetScreenWidth() const {
  const TRect r = GetScreenRect();
  return r.right - r.left;
}

int TMPVCroper::GetScreenHeight() const {
  const TRect r = GetScreenRect();
  return r.bottom - r.top;
}

// Sixteen screen pixels expressed in video pixels: at scale 2.4 this is 38. The limit therefore
// changes with the window's size, and the handles stay far enough apart to grab.
int TMPVCroper::GetMinWidth() const { return RoundInt(FScaleX * 16); }
int TMPVCroper::GetMinHeight() const { return RoundInt(FScaleY * 16); }

bool TMPVCroper::HitTest(const TPoint& P) const {
  if (FScaleX == 0 || FScaleY == 0) return false;
  TRect r = GetScreenRect();
  // P counts from the window's corner, margins included, so the rectangle is shifted to match. The
  // right and bottom edges are exclusive.
  OffsetRect(&r, FOffsetX, FOffsetY);
  return P.x >= r.left && P.x < r.right && P.y >= r.top && P.y < r.bottom;
}

// The left and top lines are one pixel wide and lie inside the crop; the right and bottom ones are
// two pixels wide and straddle the edge. Without a scale the empty rectangle gives the control no
// size.
TRect TMPVCroper::GetLineRect(int Kind) const {
  if (FScaleX == 0 || FScaleY == 0) return TRect{};
  const TRect r = GetScreenRect();
  const int ox = FOffsetX, oy = FOffsetY;
  switch (Kind) {
    case 0: return TRect{r.left + ox, r.top + oy, r.left + ox + 1, r.bottom + oy};
    case 1: return TRect{r.left + ox, r.top + oy, r.right + ox, r.top + oy + 1};
    case 2: return TRect{r.right + ox - 1, r.top + oy, r.right + ox + 1, r.bottom + oy};
    case 3: return TRect{r.left + ox, r.bottom + oy - 1, r.right + ox, r.bottom + oy + 1};
    default: return TRect{};
  }
}

TRect TMPVCroper::GetHandleRect(int Kind) const {
  if (FScaleX == 0 || FScaleY == 0 || Kind < 0 || Kind > 7) return TRect{};
  const int w = GetScreenWidth(), h = GetScreenHeight();
  // Column and row of each handle: 0 is the start, 1 the middle and 2 the end of the side. Kind 4
  // is column 2, row 1, so on a 200x100 rectangle it sits at 200, 50.
  static const int kx[8] = {0, 1, 2, 0, 2, 0, 1, 2}, ky[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  auto at = [](int side, int n) { return n == 0 ? 0 : n == 1 ? side / 2 : side; };
  const int x = at(w, kx[Kind]) + GetScreenLeft() + FOffsetX, y = at(h, ky[Kind]) + GetScreenTop() + FOffsetY;
  // An 8x8 square centred on the point.
  return TRect{x - 4, y - 4, x + 4, y + 4};
}

void TMPVCroper::UpdateControls() {
  auto place = [](TControl* c, const TRect& r) { c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); };
  for (int k = 0; k < 4; ++k)
    if (Lines[k]) place(Lines[k], GetLineRect(k));
  for (int k = 0; k < 8; ++k)
    if (Handles[k]) place(Handles[k], GetHandleRect(k));
}

void TMPVCroper::Fire(const TCroperEvent& Event) {
  if (Event && NotifyEnabled) Event(this);
}

// With Video 1920, Min 38, Start 0 and Size 1000, a request for 1500 is accepted and Size drops to
// 420 so that the end stays at 1920. The floor of 0 is applied last and wins. Only a request equal
// to the current start answers false.
bool TMPVCroper::TSpan::SetStart(int Value) {
  if (Value == Start) return false;
  Start = std::max(std::min(Value, Video - Min), 0);
  const int over = Video - Start - Size;
  if (over < 0) Size += over;
  return true;
}

bool TMPVCroper::TSpan::SetSize(int Value) {
  if (Value == Size) return false;
  // With Start 1500 in a 1920 picture, a request for 600 is cut to 420. The least size is applied
  // last and so takes precedence over the room that is left.
  Size = std::max(std::min(Value, Video - Start), Min);
  return true;
}

bool TMPVCroper::TSpan::DragStart(int Value) {
  if (Value == Start) return false;
  // The start may approach the fixed end only up to Min. With Start 100, Size 300 and Min 38, a
  // request for 390 stops at 362; Size becomes 38 and the end is still 400.
  const int start = std::max(std::min(Value, Start + Size - Min), 0);
  Size += Start - start;
  Start = start;
  return true;
}

void TMPVCroper::Changed() {
  UpdateControls();
  Fire(OnChange);
}

void TMPVCroper::SetCropLeft(int Value) {
  // The span holds references to the crop fields, so its step writes straight into the rectangle.
  // Its limits are computed anew for each call.
  if (Horz().SetStart(Value)) Changed();
}

void TMPVCroper::SetCropTop(int Value) {
  if (Vert().SetStart(Value)) Changed();
}

void TMPVCroper::SetCropWidth(int Value) {
  if (Horz().SetSize(Value)) Changed();
}

void TMPVCroper::SetCropHeight(int Value) {
  if (Vert().SetSize(Value)) Changed();
}

// Keeps the rectangle from before the drag. During the drag only OnChanging fires; EndChange
// compares with this copy, so a click that moves nothing raises no OnChange.
void TMPVCroper::BeginChange() {
  FSavedRect = GetCropRect();
  Fire(OnBeginChange);
}

void TMPVCroper::EndChange() {
  const TRect now = GetCropRect();
  if (!EqualRect(&FSavedRect, &now)) Fire(OnChange);
}

void TMPVCroper::MoveBy(int DX, int DY) {
  // DX and DY are screen pixels: 10 at scale 2.4 moves the crop by 24 video pixels. The size never
  // changes here, so the start is held between 0 and the picture's extent less the crop.
  FCropLeft = std::max(std::min(RoundInt(DX * FScaleX) + FCropLeft, FVideoWidth - FCropWidth), 0);
  FCropTop = std::max(std::min(RoundInt(DY * FScaleY) + FCropTop, FVideoHeight - FCropHeight), 0);
  UpdateControls();
  Fire(OnChanging);
}

void TMPVCroper::ResizeBy(int Kind, int DX, int DY) {
  const double x = DX * FScaleX, y = DY * FScaleY;
  // A corner belongs to two sides and an edge handle to one. Kind 5, for example, sets left and
  // bottom, so DX moves the start of one axis while DY changes the size of the other.
  const bool left = Kind == 0 || Kind == 3 || Kind == 5, right = Kind == 2 || Kind == 4 || Kind == 7;
  const bool top = Kind == 0 || Kind == 1 || Kind == 2, bottom = Kind == 5 || Kind == 6 || Kind == 7;
  // A dragged left or top side moves while the opposite one stays.
  if (left && Horz().DragStart(RoundInt(x) + FCropLeft)) UpdateControls();
  if (right && Horz().SetSize(RoundInt(x) + FCropWidth)) UpdateControls();
  if (top && Vert().DragStart(RoundInt(y) + FCropTop)) UpdateControls();
  if (bottom && Vert().SetSize(RoundInt(y) + FCropHeight)) UpdateControls();
  Fire(OnChanging);
}

// ---------------------------------------------------------------------------------------
void TMediaPlayer::Init(const TRect& Rect, TQzPanel* Panel) {
  inherited::Init();
  FPanel = Panel;
  // The lock must exist before the callback is installed, since PlayerNotify enters it.
  InitializeCriticalSection(&FLock);
  FLockMade = true;
  // A missing engine object leaves the player without media: every operation answers false.
  FPlayer = CreateEngineObject<IMediaPlayer>(ve::CLSID_MediaPlayer);
  if (FPlayer && SUCCEEDED(FPlayer->GetViewManager(FViewManager.Put())) && FViewManager && Panel) {
    RECT r = Rect;
    *FMainView.Put() = FViewManager->CreateView(Panel->Handle(), &r);
  }
  FPlayerAudioInput = Query<IAudioInput>(FPlayer.Get());
  FVolumeSetting = CreateEngineObject<IVolumeSetting>(ve::CLSID_VolumeSetting);
  FVolumeInput = Query<IAudioInput>(FVolumeSetting.Get());
  FVolumeOutput = Query<IAudioOutput>(FVolumeSetting.Get());
  FAudioProcess = CreateEngineObject<IAudioProcess>(ve::CLSID_AudioProcess);
  FProcessInput = Query<IAudioInput>(FAudioProcess.Get());
  FProcessOutput = Query<IAudioOutput>(FAudioProcess.Get());
  // The player is usable only with its view and the whole audio chain. Dropping both here lets
  // later code test FPlayer alone and then use the view and the chain without further checks.
  if (!FMainView || !FPlayerAudioInput || !FVolumeInput || !FVolumeOutput || !FProcessInput || !FProcessOutput) {
    FMainView.Reset();
    FPlayer.Reset();
  }
  // Created before the callback is set, because PlayerNotify posts to this window.
  FNotifyWindow = AllocateHWnd(Bind(this, &TMediaPlayer::NotifyWndProc));
  if (FPlayer) FPlayer->SetCallback(&TMediaPlayer::PlayerNotify, this);
  if (FPanel) {
    // The previous procedure is kept so that PanelWndProc can pass messages on and Destroy can put
    // it back.
    FOldPanelProc = FPanel->WindowProc();
    FPanel->SetWindowProc(Bind(this, &TMediaPlayer::PanelWndProc));
    FPanelHooked = true;
  }
  FVideoWindow = FMainView ? FMainView->GetWindow() : nullptr;
  SubclassVideoWindow();
  // The video size is not known yet, so the overlay starts with zero scales and stays empty until
  // SetStreams supplies a picture.
  FCroper = Create<TMPVCroper>(Panel, FVideoWindow, 0, 0);
  if (FPlayer) {
    FPlayer->Play();
    FPlayer->Stop();
  }
}

void TMediaPlayer::Destroy() {
  // Handlers are cleared first, so that neither stopping the engine nor leaving full screen below
  // calls back into an owner that is itself going away.
  OnProgress = {};
  OnComplete = {};
  OnSpaceKey = {};
  OnFullScreenChange = {};
  if (FPlayer) {
    FPlayer->Stop();
    // No notification may reach this object once it starts to go.
    FPlayer->SetCallback(nullptr, nullptr);
  }
  FPaused = false;
  // The panel must not stay a top-level window when its player goes.
  SetFullScreen(false);
  // Done while the views still hold the window, so that its own procedure handles the messages of
  // its destruction.
  RestoreVideoWindow();
  if (FPanelHooked && FPanel) FPanel->SetWindowProc(FOldPanelProc);
  FPanelHooked = false;
  // The overlay's windows live inside the video window: they go before the views do.
  FreeAndNil(FCroper);
  // A parked video window is a child of the hidden window, which is destroyed further down, so it
  // goes back to the panel first.
  if (FVideoParked && FVideoWindow && IsWindow(FVideoWindow) && FPanel && FPanel->HandleAllocated())
    SetParent(FVideoWindow, FPanel->Handle());
  FPlayerAudioInput.Reset();
  FMainView.Reset();
  FSecondView.Reset();
  FViewManager.Reset();
  FPlayer.Reset();
  FVolumeInput.Reset();
  FVolumeOutput.Reset();
  FVolumeSetting.Reset();
  FProcessInput.Reset();
  FProcessOutput.Reset();
  FAudioProcess.Reset();
  FVideoWindow = nullptr;
  if (FNotifyWindow) DeallocateHWnd(FNotifyWindow);
  FNotifyWindow = nullptr;
  if (FLockMade) DeleteCriticalSection(&FLock);
  FLockMade = false;
  inherited::Destroy();
}

int32_t __stdcall TMediaPlayer::PlayerNotify(void* User, int32_t Message, int32_t WParam, intptr_t LParam) {
  auto* self = static_cast<TMediaPlayer*>(User);
  // Without an OnProgress handler nothing is stored or posted, so OnComplete is not raised either.
  if (!self || Message != int32_t(WM_PLAYERNOTIFY) || !self->OnProgress) return 0;
  // Asked before the lock is taken, so the engine is never called while the lock is held.
  const double duration = self->FPlayer ? self->FPlayer->GetDuration() : 0.0;
  EnterCriticalSection(&self->FLock);
  self->FDuration = duration;
  // For message 1, LParam points to the position. The value is copied here, and the posted message
  // carries no pointer that could outlive this call.
  if (WParam == 1 && LParam) self->FPosition = *reinterpret_cast<const double*>(LParam);
  LeaveCriticalSection(&self->FLock);
  // Posted, not sent, so the engine's thread does not wait for the GUI thread.
  PostMessageW(self->FNotifyWindow, WM_PLAYERNOTIFY, WPARAM(WParam), 0);
  return 0;
}

void TMediaPlayer::NotifyWndProc(TMessage& Message) {
  if (Message.Msg != WM_PLAYERNOTIFY) {
    Message.Result = DefWindowProcW(FNotifyWindow, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  // Both values are copied out so that the handler runs without the lock and cannot hold up the
  // engine's thread.
  EnterCriticalSection(&FLock);
  const double position = FPosition, duration = FDuration;
  LeaveCriticalSection(&FLock);
  // A notification may still be queued when playback is paused or stopped; it is dropped here.
  // Completion is tested separately, because the player may already count as stopped by then.
  if (OnProgress && !FPaused && !IsStopped()) OnProgress(this, position, duration);
  if (Message.WParam == 2 && OnComplete) OnComplete(this);
}

void TMediaPlayer::PanelWndProc(TMessage& Message) {
  // The engine's video window is a child of the panel's window: it waits in the hidden
  // window while the panel's window is made again, and returns into the new one.
  if (Message.Msg == WM_DESTROY && FVideoWindow && IsWindow(FVideoWindow) && !FFullScreen && FNotifyWindow) {
    ShowWindow(FVideoWindow, SW_HIDE);
    SetParent(FVideoWindow, FNotifyWindow);
    FVideoParked = true;
  }
  // Runs between the two moves on purpose: at WM_DESTROY the video window has to be out before
  // Windows destroys the panel's children, and at WM_CREATE it goes in after the panel has handled
  // the message.
  if (FOldPanelProc) FOldPanelProc(Message);
  // Full screen, the video window fills the host, which the window manager may size late.
  if (Message.Msg == WM_SIZE && FFullScreen && FHostLifted && FVideoWindow && IsWindow(FVideoWindow))
    SetWindowPos(FVideoWindow, nullptr, 0, 0, LOWORD(Message.LParam), HIWORD(Message.LParam),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (Message.Msg == WM_CREATE && FVideoParked && FVideoWindow && IsWindow(FVideoWindow) && FPanel->HandleAllocated()) {
    SetParent(FVideoWindow, FPanel->Handle());
    ShowWindow(FVideoWindow, SW_SHOWNA);
    FVideoParked = false;
  }
}

void TMediaPlayer::SubclassVideoWindow() {
  // A stored old procedure means the window is already subclassed. Doing it twice would make
  // VideoWndProc forward to itself.
  if (!FVideoWindow || FOldWndProc) return;
  // Set before the procedure is swapped, because VideoWndProc finds its object through this
  // property.
  SetPropW(FVideoWindow, kPlayerProp, this);
  FOldWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(FVideoWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TMediaPlayer::VideoWndProc)));
}

void TMediaPlayer::RestoreVideoWindow() {
  if (!FVideoWindow || !FOldWndProc) return;
  if (IsWindow(FVideoWindow)) {
    // The reverse order of subclassing: the procedure goes back before the property disappears.
    SetWindowLongPtrW(FVideoWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FOldWndProc));
    RemovePropW(FVideoWindow, kPlayerProp);
  }
  FOldWndProc = nullptr;
}

LRESULT CALLBACK TMediaPlayer::VideoWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* self = static_cast<TMediaPlayer*>(GetPropW(Wnd, kPlayerProp));
  if (!self || !self->FOldWndProc) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  LRESULT result = 0;
  if (!Guard([&] { result = self->VideoMessage(Wnd, Msg, WParam, LParam); })) result = 0;
  return result;
}

LRESULT TMediaPlayer::VideoMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Copied up front, so the call at the end has a valid procedure even if handling the message
  // clears the field.
  const WNDPROC old = FOldWndProc;
  // These macros keep the sign, which matters during a captured drag, when the mouse can be left
  // of or above the window. The values mean a position only for mouse messages.
  const int x = GET_X_LPARAM(LParam), y = GET_Y_LPARAM(LParam);
  if (Msg == WM_LBUTTONDOWN) {
    const DWORD now = GetTickCount();
    // Zero means that no first press is waiting, so a tick count that happens to be 0 is stored as
    // 1.
    if (FLastClickTick == 0) {
      FLastClickTick = now ? now : 1;
    } else {
      // With a double-click time of 500 ms, presses at ticks 10000 and 10300 count as a pair. The
      // unsigned subtraction stays right when the tick counter wraps. Either way the wait ends, so
      // a third press starts a new pair.
      if (now - FLastClickTick <= GetDoubleClickTime()) {
        if (DblClickFullScreen) SetFullScreen(!FFullScreen);
        else if (FFullScreen) SetFullScreen(false);
      }
      FLastClickTick = 0;
    }
    CropMouseDown(x, y);
  } else {
    // Any other message arriving after the time has run out drops the waiting press.
    if (FLastClickTick && GetTickCount() - FLastClickTick > GetDoubleClickTime()) FLastClickTick = 0;
    switch (Msg) {
      case WM_MOUSEMOVE: CropMouseMove(x, y); break;
      case WM_LBUTTONUP: CropMouseUp(); break;
      case WM_CAPTURECHANGED:
        // LParam is the window that takes the capture. Losing it to another window ends the drag,
        // since the button release may never arrive here.
        if (FDragging && HWND(LParam) != Wnd) CropMouseUp();
        break;
      case WM_SETCURSOR:
        // Returning at once keeps the engine's procedure from replacing the cursor.
        if (CropSetCursor(HWND(WParam), static_cast<SHORT>(LOWORD(LParam)))) return 1;
        break;
      case WM_KEYDOWN:
        if (WParam == VK_ESCAPE && FFullScreen) SetFullScreen(false);
        else if (WParam == VK_SPACE && OnSpaceKey) OnSpaceKey(this);
        break;
      default: break;
    }
  }
  // Handled messages are passed on as well, and the overlay is rescaled only after the engine has
  // dealt with the new size.
  const LRESULT r = CallWindowProcW(old, Wnd, Msg, WParam, LParam);
  // The overlay follows the window's size (a new view size, full screen in and out).
  if (Msg == WM_SIZE && FCroper) FCroper->UpdateScale();
  return r;
}

void TMediaPlayer::CropMouseDown(int X, int Y) {
  if (!FCroper || !FCroper->HitTest(TPoint{X, Y})) return;
  FDragging = true;
  FLastX = X;
  FLastY = Y;
  // With the capture, moves and the release keep arriving when the mouse leaves the window.
  SetCapture(FVideoWindow);
  FCroper->BeginChange();
}

void TMediaPlayer::CropMouseMove(int X, int Y) {
  if (!FDragging || !FCroper) return;
  FCroper->MoveBy(X - FLastX, Y - FLastY);
  // The video window stands still during the drag, unlike a handle, so each step is measured from
  // the previous point and not from the first one.
  FLastX = X;
  FLastY = Y;
}

void TMediaPlayer::CropMouseUp() {
  const bool was = FDragging;
  // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED
  // straight back to this window and the drag would otherwise be ended twice.
  FDragging = false;
  if (was && GetCapture() == FVideoWindow) ReleaseCapture();
  if (FCroper) FCroper->EndChange();
}

bool TMediaPlayer::CropSetCursor(HWND Wnd, int HitTest) {
  if (!FCroper || !FCroper->Visible() || Wnd != FVideoWindow || HitTest != HTCLIENT) return false;
  POINT p{};
  // WM_SETCURSOR carries no mouse position, so it is fetched and converted to the window's
  // coordinates.
  GetCursorPos(&p);
  ScreenToClient(FVideoWindow, &p);
  if (!FCroper->HitTest(TPoint{p.x, p.y})) return false;
  ::SetCursor(Screen->Cursors(crSizeAll));
  return true;
}

void TMediaPlayer::FitCropToVideo(IMediaStream* Stream) {
  TIntf<IStreamInfo> info;
  if (!Stream || FAILED(Stream->GetInfo(info.Put())) || !info || !FCroper) return;
  const VideoFormat* f = info->GetVideoFormat();
  if (!f) return;
  int32_t w = 0, h = 0;
  // Crop coordinates refer to the size computed here with the aspect values, not to the format's
  // raw width and height.
  ve::DisplaySize(f->Width, f->Height, f->AspectX, f->AspectY, &w, &h);
  FCroper->SetVideoSize(w, h);
}

void TMediaPlayer::AddSecondView(const TRect& Rect, HWND ParentWnd) {
  if (!FViewManager) return;
  // The previous second view is released before a new one is created.
  FSecondView.Reset();
  RECT r = Rect;
  *FSecondView.Put() = FViewManager->CreateView(ParentWnd, &r);
}

void TMediaPlayer::SetStreams(IMediaStream* Video, IMediaStream* Audio) {
  if (!FPlayer) return;
  FHasVideo = Video != nullptr;
  FHasAudio = Audio != nullptr;
  FMainView->SetStream(1, Video);
  // The chain is wired from source to player, since each stage's output has to be fetched before
  // the next stage can take it. A null Audio is passed in as well, which replaces an earlier
  // stream.
  FProcessInput->SetInput(Audio);
  TIntf<IMediaStream> processed, leveled;
  FProcessOutput->GetOutput(processed.Put());
  FVolumeInput->SetInput(processed.Get());
  FVolumeOutput->GetOutput(leveled.Put());
  FPlayerAudioInput->SetInput(leveled.Get());
  FMediaAssigned = true;
  if (Video) FitCropToVideo(Video);
}

void TMediaPlayer::SetSecondStream(IMediaStream* Stream) {
  if (!Stream || !FSecondView) return;
  // The main playback is stopped before the view gets another stream. The answer is ignored,
  // because Stop also says false when SetStreams has set nothing.
  Stop();
  FSecondView->SetStream(0, Stream);
  FMediaAssigned = true;
}

// Needs only the engine player, so a range can be set before any stream is assigned.
bool TMediaPlayer::SetPlayRange(double Start, double Stop) {
  return FPlayer && SUCCEEDED(FPlayer->SetRange(Start, Stop));
}

bool TMediaPlayer::Play() {
  if (!Ready()) return false;
  FPaused = false;
  if (FAILED(FPlayer->Play())) return false;
  return FMediaAssigned;
}

bool TMediaPlayer::Pause() {
  if (!Ready()) return false;
  // Set before the engine is asked, so progress that is already queued is dropped by
  // NotifyWndProc.
  FPaused = true;
  return SUCCEEDED(FPlayer->Pause());
}

bool TMediaPlayer::Resume() {
  if (!Ready()) return false;
  FPaused = false;
  return SUCCEEDED(FPlayer->Resume());
}

bool TMediaPlayer::Stop() {
  if (!Ready()) return false;
  const HRESULT hr = FPlayer->Stop();
  FPaused = false;
  return SUCCEEDED(hr);
}

bool TMediaPlayer::Seek(int Mode, double Seconds) {
  if (!Ready()) return false;
  const HRESULT hr = FPlayer->Seek(Seconds, Mode);
  EnterCriticalSection(&FLock);
  FPosition = Seconds;
  LeaveCriticalSection(&FLock);
  // NotifyWndProc holds back progress while stopped or paused, so a seek in those states reports
  // its position directly. The requested position is stored and reported whatever the engine
  // answered.
  if ((IsStopped() || FPaused) && OnProgress) OnProgress(this, Seconds, GetDuration());
  return SUCCEEDED(hr);
}

bool TMediaPlayer::Refresh(int Mode) { return FPlayer && SUCCEEDED(FPlayer->Refresh(Mode)); }

void TMediaPlayer::SetVolume(int Volume) {
  if (FVolumeSetting) FVolumeSetting->SetVolume(Volume);
}

int TMediaPlayer::GetVolume() { return FVolumeSetting ? FVolumeSetting->GetVolume() : 0; }

double TMediaPlayer::GetDuration() { return FPlayer ? FPlayer->GetDuration() : 0.0; }

double TMediaPlayer::GetPosition() {
  // The engine's thread writes this value, and a double may be read half updated in a 32-bit
  // process.
  EnterCriticalSection(&FLock);
  const double p = FPosition;
  LeaveCriticalSection(&FLock);
  return p;
}

// Without a player the answer is 0, the same as stopped, so IsStopped holds.
int TMediaPlayer::GetState() { return FPlayer ? FPlayer->GetState() : 0; }

HWND TMediaPlayer::GetVideoWindow() { return FMainView ? FMainView->GetWindow() : nullptr; }

void TMediaPlayer::SetViewSize(int Width, int Height) {
  if (!FMainView) return;
  // Also moves the view to its parent's corner. The WM_SIZE that follows a changed size brings the
  // overlay along through VideoMessage.
  SetWindowPos(GetVideoWindow(), nullptr, 0, 0, Width, Height, SWP_NOACTIVATE | SWP_NOZORDER);
}

namespace {

// The window's rectangle in its parent's client coordinates (the screen's for a top-level one).
RECT RectInParent(HWND Wnd) {
  RECT r{};
  GetWindowRect(Wnd, &r);
  // GetAncestor gives the real parent, where GetParent could give a popup's owner. For a top-level
  // window that is the desktop, and the screen coordinates are kept.
  if (HWND parent = GetAncestor(Wnd, GA_PARENT); parent && parent != GetDesktopWindow())
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void PlaceWindow(HWND Wnd, HWND After, const RECT& R, UINT Flags) {
  SetWindowPos(Wnd, After, R.left, R.top, R.right - R.left, R.bottom - R.top, Flags | SWP_NOACTIVATE);
}

}  // namespace

void TMediaPlayer::SetFullScreen(bool Value) {
  if (Value == FFullScreen) return;
  // Changed before any window is touched, because the messages sent during the switch reach
  // PanelWndProc and VideoMessage, which read this flag.
  FFullScreen = Value;
  const HWND video = GetVideoWindow();
  if (video && IsWindow(video)) {
    const HWND host = GetParent(video);
    if (!Value) {
      // Left whatever the host's placement became meanwhile.
      if (FHostLifted) {
        FHostLifted = false;
        const LONG_PTR style = GetWindowLongPtrW(host, GWL_STYLE);
        // Windows expects the child style before a window gets a parent, and the popup style only
        // after it has lost one, hence the opposite order when entering full screen.
        SetWindowLongPtrW(host, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
        SetParent(host, FSavedParent);
        ShowWindowNoAnimation(host, SW_RESTORE);
        ShowWindowNoAnimation(video, SW_RESTORE);
        PlaceWindow(video, nullptr, FSavedViewRect, SWP_NOZORDER);
        // SWP_FRAMECHANGED makes Windows apply the changed style, and HWND_NOTOPMOST takes back
        // the topmost state.
        PlaceWindow(host, HWND_NOTOPMOST, FSavedHostRect, SWP_FRAMECHANGED);
      } else {
        ShowWindowNoAnimation(host, SW_RESTORE);
        ShowWindowNoAnimation(video, SW_RESTORE);
        SetWindowPos(host, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      }
      RECT rc{};
      GetClientRect(host, &rc);
      // Sent explicitly so that the panel lays out its contents even when the calls above produced
      // no size change.
      SendMessageW(host, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
      SetFocus(video);
    } else if (host) {
      // Parent and rectangles are read before the host is detached, since both rectangles are
      // relative to the parents of that moment.
      FSavedParent = GetParent(host);
      FSavedHostRect = RectInParent(host);
      FSavedViewRect = RectInParent(video);
      // A top-level window of its own, over everything, on the monitor's whole area (task
      // bars included, which a maximised window would keep free).
      const LONG_PTR style = GetWindowLongPtrW(host, GWL_STYLE);
      SetParent(host, nullptr);
      SetWindowLongPtrW(host, GWL_STYLE, (style & ~LONG_PTR(WS_CHILD)) | WS_POPUP);
      // Set before the host is resized, so that PanelWndProc already fits the video window to each
      // WM_SIZE.
      FHostLifted = true;
      MONITORINFO mi{};
      mi.cbSize = sizeof mi;
      GetMonitorInfoW(MonitorFromWindow(host, MONITOR_DEFAULTTONEAREST), &mi);
      ShowWindowNoAnimation(host, SW_SHOWNA);
      PlaceWindow(host, HWND_TOPMOST, mi.rcMonitor, 0);
      ShowWindowNoAnimation(video, SW_SHOWMAXIMIZED);
      RECT client{};
      GetClientRect(host, &client);
      PlaceWindow(video, nullptr, client, SWP_NOZORDER);
      SetFocus(video);
    }
  }
  if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
    SetFocus(Application->MainForm()->Handle());
  // Raised on each change of the flag, even when there was no video window to move.
  if (OnFullScreenChange) OnFullScreenChange(this);
}

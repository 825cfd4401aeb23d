// The preview player over the engine's player, and the crop overlay on its video window.
//
// TMediaPlayer owns the engine player with its main view (and an optional second view), the
// audio chain stream -> audio process -> volume setting -> player, a hidden window that
// brings the engine's notifications to the GUI thread, a subclass of the main view's video
// window (double click for full screen, Esc, Space, dragging the crop rectangle) and the
// crop overlay. Positions and durations are seconds.
//
// TMPVCroper keeps a crop rectangle in video pixels and shows it over the video window as
// four dotted lines and eight square handles. The picture is letterboxed by the engine, so
// the overlay keeps the screen-to-video scale and the letterbox margins; they follow the
// video window's size. The lines and handles have the panel as their toolkit parent but
// their windows live inside the video window, also after the panel's window is re-created.
//
// Threads: the engine calls PlayerNotify on its own thread; it touches only the position
// and the duration, under FLock, and posts to the hidden window. Everything else runs on
// the GUI thread. Free a player before its panel.
#pragma once

#include <windows.h>

#include "QzPanel.h"
#include "controls.h"
#include "intf.h"
#include "ve_ifaces.h"

class TMPVCroper;

// The notification the engine's player sends (and the hidden window receives).
inline constexpr UINT WM_PLAYERNOTIFY = 3025;

// ShowWindow with the minimize and restore animation switched off for the call.
void ShowWindowNoAnimation(HWND Wnd, int Cmd);
bool GetMinAnimate();
void SetMinAnimate(bool Value);

using TPlayerProgressEvent = TEvent<void(TObject* Sender, double Position, double Duration)>;

// ---------------------------------------------------------------------------------------
// A frame line (Kind 0 left, 1 top, 2 right, 3 bottom) or a resize handle (Kind 0 top-left,
// 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom, 7 bottom-right).
class TMPVOverlayControl : public TCustomControl {
  RW_CLASS(TMPVOverlayControl, TCustomControl)
public:
  using inherited::Init;
  void Init(TComponent* AOwner) override;
  int Kind() const { return FKind; }
  TMPVCroper* Croper() const { return FCroper; }
  void Attach(TMPVCroper* ACroper, int AKind);

protected:
  // The window goes into the overlay's video window whenever it is made.
  void CreateParams(TCreateParams& Params) override;

public:
  void WMEraseBkgnd(TWMEraseBkgnd& Message);
  void WMSysCommand(TWMSysCommand& Message);

private:
  TMPVCroper* FCroper = nullptr;
  int FKind = 0;
};

class TMPVFrameLine : public TMPVOverlayControl {
  RW_CLASS(TMPVFrameLine, TMPVOverlayControl)
public:
  void Init(TComponent* AOwner) override;

protected:
  void Paint() override;
};

class TMPVResizeHandler : public TMPVOverlayControl {
  RW_CLASS(TMPVResizeHandler, TMPVOverlayControl)
public:
  void Init(TComponent* AOwner) override;
  bool Dragging() const { return FDragging; }

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

public:
  void WMSetCursor(TWMSetCursor& Message);

private:
  bool FDragging = false;
  int FStartX = 0, FStartY = 0;
};

using TCroperEvent = TEvent<void(TMPVCroper* Sender)>;

// ---------------------------------------------------------------------------------------
class TMPVCroper : public TObject {
  RW_CLASS(TMPVCroper, TObject)
public:
  using inherited::Init;
  void Init(TQzPanel* Panel, HWND VideoWindow, int VideoWidth, int VideoHeight);

  TMPVResizeHandler* Handles[8] = {};
  TMPVFrameLine* Lines[4] = {};

  HWND VideoWindow() const { return FVideoWindow; }
  int VideoWidth() const { return FVideoWidth; }
  int VideoHeight() const { return FVideoHeight; }
  double ScaleX() const { return FScaleX; }
  double ScaleY() const { return FScaleY; }
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  int CropLeft() const { return FCropLeft; }
  int CropTop() const { return FCropTop; }
  int CropWidth() const { return FCropWidth; }
  int CropHeight() const { return FCropHeight; }
  bool Visible() const { return FVisible; }

  // Events fire only while NotifyEnabled; Updating is a guard the overlay never reads.
  bool NotifyEnabled = true;
  bool Updating = false;
  TCroperEvent OnBeginChange;
  TCroperEvent OnChange;
  TCroperEvent OnChanging;

  TRect GetCropRect() const;
  TRect GetScreenRect() const;
  int GetScreenLeft() const { return GetScreenRect().left; }
  int GetScreenTop() const { return GetScreenRect().top; }
  int GetScreenWidth() const;
  int GetScreenHeight() const;
  int GetMinWidth() const;
  int GetMinHeight() const;
  int GetMaxLeft() const { return FVideoWidth - GetMinWidth(); }
  int GetMaxTop() const { return FVideoHeight - GetMinHeight(); }
  int GetMaxWidth() const { return FVideoWidth - FCropLeft; }
  int GetMaxHeight() const { return FVideoHeight - FCropTop; }
  // P in video window client coordinates.
  bool HitTest(const TPoint& P) const;
  TRect GetLineRect(int Kind) const;
  TRect GetHandleRect(int Kind) const;

  // The rectangle becomes the whole picture.
  void SetVideoSize(int Width, int Height);
  // The scales and margins again from the video window's size; the rectangle stays.
  void UpdateScale();
  void SetVisible(bool Value);
  void SetCropLeft(int Value);
  void SetCropTop(int Value);
  void SetCropWidth(int Value);
  void SetCropHeight(int Value);
  void BeginChange();
  void EndChange();
  void MoveBy(int DX, int DY);
  void ResizeBy(int Kind, int DX, int DY);
  void UpdateControls();

protected:
  void Destroy() override;

private:
  // One axis of the rectangle in video pixels: its start and size, the picture's extent and
  // the least size. Each step answers whether the rectangle changed.
  struct TSpan {
    int& Start;
    int& Size;
    int Video;
    int Min;
    // The size shrinks where the end would leave the picture.
    bool SetStart(int Value);
    bool SetSize(int Value);
    // The end stays where it is.
    bool DragStart(int Value);
  };
  TSpan Horz() { return {FCropLeft, FCropWidth, FVideoWidth, GetMinWidth()}; }
  TSpan Vert() { return {FCropTop, FCropHeight, FVideoHeight, GetMinHeight()}; }
  void Changed();
  void ComputeOffsets(const TRect& Client, int W, int H);
  void ComputeScales(int W, int H);
  void Fire(const TCroperEvent& Event);

  HWND FVideoWindow = nullptr;
  int FVideoWidth = 0, FVideoHeight = 0;
  double FScaleX = 0, FScaleY = 0;
  int FCropLeft = 0, FCropTop = 0, FCropWidth = 0, FCropHeight = 0;
  bool FVisible = false;
  TRect FSavedRect{};
  int FOffsetX = 0, FOffsetY = 0;
};

// ---------------------------------------------------------------------------------------
class TMediaPlayer : public TObject {
  RW_CLASS(TMediaPlayer, TObject)
public:
  using inherited::Init;
  // Rect: the view inside the panel, normally its client rectangle.
  void Init(const TRect& Rect, TQzPanel* Panel);

  void AddSecondView(const TRect& Rect, HWND ParentWnd);
  void SetStreams(IMediaStream* Video, IMediaStream* Audio);
  void SetSecondStream(IMediaStream* Stream);
  bool SetPlayRange(double Start, double Stop);
  bool Play();
  bool Pause();
  bool Resume();
  bool Stop();
  bool Seek(int Mode, double Seconds);
  bool Refresh(int Mode);
  void SetVolume(int Volume);
  int GetVolume();
  double GetDuration();
  double GetPosition();
  int GetState();
  bool IsStopped() { return GetState() == 0; }
  bool IsPlaying() { return GetState() == 1; }
  bool IsPaused() { return GetState() == 2; }
  void SetFullScreen(bool Value);
  void SetViewSize(int Width, int Height);
  HWND GetVideoWindow();

  bool FullScreen() const { return FFullScreen; }
  bool Paused() const { return FPaused; }
  bool MediaAssigned() const { return FMediaAssigned; }
  bool HasVideo() const { return FHasVideo; }
  bool HasAudio() const { return FHasAudio; }
  TMPVCroper* Croper() const { return FCroper; }
  TQzPanel* Panel() const { return FPanel; }
  IMediaPlayer* EnginePlayer() const { return FPlayer.Get(); }

  bool DblClickFullScreen = true;
  TPlayerProgressEvent OnProgress;
  TNotifyEvent OnComplete;
  TNotifyEvent OnSpaceKey;
  TNotifyEvent OnFullScreenChange;

protected:
  void Destroy() override;

private:
  static int32_t __stdcall PlayerNotify(void* User, int32_t Message, int32_t WParam, intptr_t LParam);
  void NotifyWndProc(TMessage& Message);
  void PanelWndProc(TMessage& Message);
  static LRESULT CALLBACK VideoWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT VideoMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  void SubclassVideoWindow();
  void RestoreVideoWindow();
  void FitCropToVideo(IMediaStream* Stream);
  void CropMouseDown(int X, int Y);
  void CropMouseMove(int X, int Y);
  void CropMouseUp();
  bool CropSetCursor(HWND Wnd, int HitTest);
  bool Ready() const { return FPlayer && (FHasVideo || FHasAudio); }

  TQzPanel* FPanel = nullptr;
  TIntf<IMediaPlayer> FPlayer;
  TIntf<IPlayerView> FMainView;
  TIntf<IPlayerView> FSecondView;
  TIntf<IPlayerViewMgr> FViewManager;
  TIntf<IAudioInput> FPlayerAudioInput;
  TIntf<IVolumeSetting> FVolumeSetting;
  TIntf<IAudioInput> FVolumeInput;
  TIntf<IAudioOutput> FVolumeOutput;
  TIntf<IAudioProcess> FAudioProcess;
  TIntf<IAudioInput> FProcessInput;
  TIntf<IAudioOutput> FProcessOutput;
  double FPosition = 0;
  double FDuration = 0;
  HWND FNotifyWindow = nullptr;
  CRITICAL_SECTION FLock{};
  bool FLockMade = false;
  bool FFullScreen = false;
  HWND FSavedParent = nullptr;
  bool FHostLifted = false;  // the host was made a top-level window by full screen
  RECT FSavedHostRect{};     // the host in its parent before full screen
  RECT FSavedViewRect{};     // the video window in its host before full screen
  HWND FVideoWindow = nullptr;
  WNDPROC FOldWndProc = nullptr;
  DWORD FLastClickTick = 0;
  bool FMediaAssigned = false;
  bool FPaused = false;
  TMPVCroper* FCroper = nullptr;
  bool FDragging = false;
  int FLastX = 0, FLastY = 0;
  bool FHasVideo = false, FHasAudio = false;
  TWndMethod FOldPanelProc;
  bool FPanelHooked = false;
  bool FVideoParked = false;  // the video window waits in the hidden window for a new panel window
};

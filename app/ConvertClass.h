// The conversion driver: one export through the engine's converter. It owns the converter
// with its encode-parameter object, inputs and checker, a processing chain between the
// timeline's output streams and the converter (audio process; frame-rate slider, then
// resizer), and a hidden window that brings the engine's notifications to the GUI thread.
//
// Threads: ConverterNotify runs on engine threads and only posts to the hidden window; every
// other member, and the three events, belong to the GUI thread. No lock is used. Destroy
// stops the engine first (the engine's Stop joins its worker, and no notification follows),
// so nothing is posted to a freed object; messages already queued die with the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "controls.h"
#include "events.h"
#include "system.h"
#include "ve_ifaces.h"

constexpr UINT WM_CONVERTPROGRESS = WM_USER + 1;  // wParam: progress, 0..10000
constexpr UINT WM_CONVERTFINISHED = WM_USER + 2;
constexpr UINT WM_CONVERTFAILED = WM_USER + 3;

using TConvertProgressEvent = TEvent<void(TObject* Sender, int32_t Value)>;

// Where the driver gets the engine's objects: OvCreateInstance in the program; tests may
// hand in their own.
using TOvCreateInstance = HRESULT(__stdcall*)(const GUID* ClassId, IUnknown* Outer, int32_t Flags,
                                              const GUID* InterfaceId, void** Object);

// Raised when the engine's converter or one of its processing nodes cannot be made.
RW_EXCEPTION(EMediaConverterError, Exception);

// The processing chain between the timeline's streams and the converter's inputs.
class TMediaStreamTransfer : public TObject {
  RW_CLASS(TMediaStreamTransfer, TObject)
public:
  // Makes the audio process, the slider and the resizer; raises EMediaConverterError when
  // one cannot be made.
  void Init(TOvCreateInstance Factory);

  // Input -> audio process; Output gets a reference (nil on failure).
  HRESULT BuildAudioChain(IMediaStream* Input, IMediaStream** Output);
  // Input -> slider -> resizer; Output gets a reference (nil on failure).
  HRESULT BuildVideoChain(IMediaStream* Input, IMediaStream** Output);
  HRESULT SetSampleRate(int32_t Value);
  HRESULT SetChannels(int32_t Value);
  HRESULT SetFrameRate(double Value);
  // SetSize, then SetMode, then SetFlag; the result of the last call.
  HRESULT SetVideoSize(int32_t Width, int32_t Height, int32_t Mode, int32_t Flag);

protected:
  void Destroy() override;

private:
  IAudioProcess* FAudioProcess = nullptr;
  IVideoSlider* FVideoSlider = nullptr;
  IVideoResizer* FVideoResizer = nullptr;
};

class TMediaConverter : public TObject {
  RW_CLASS(TMediaConverter, TObject)
public:
  // The engine's objects through OvCreateInstance.
  void Init() override;
  // Through Factory. Raises EMediaConverterError when the converter, its parameter object,
  // its inputs or a chain node cannot be had (the checker may be missing: the parameters
  // then go to the engine unchecked).
  void Init(TOvCreateInstance Factory);

  // Hands a checked copy of Params (the caller's record is never changed) to the engine and
  // the chain; the result of the last resizer call. A container the checker does not know
  // makes the engine's run fail (OnFailed), so such parameters are never exported.
  HRESULT SetEncodeParams(const TEncodeParams& Params);
  HRESULT SetOutputFile(const UnicodeString& FileName);
  // Attaches a timeline output stream through the chain; nil detaches. A stream of length 0
  // or less is detached (the attached flag is still set).
  void SetVideoInput(IMediaStream* Stream);
  void SetAudioInput(IMediaStream* Stream);
  int64_t GetEstimatedSize();
  bool SetRange(double Start, double Stop);
  // From 0 to one tenth of a second before the end of the longest input.
  bool Start();
  bool Pause();
  bool Resume();
  bool Stop();

  double Duration() const { return FDuration; }
  bool VideoAttached() const { return FVideoAttached; }
  bool AudioAttached() const { return FAudioAttached; }
  HWND Handle() const { return FWindow; }

  TConvertProgressEvent OnProgress;
  TNotifyEvent OnFailed;
  TNotifyEvent OnFinished;

protected:
  void Destroy() override;

private:
  void WndProc(TMessage& Message);
  void AttachInput(IMediaStream* Stream, bool Video);

  TMediaStreamTransfer* FTransfer = nullptr;
  IMediaConverter* FConverter = nullptr;
  IMediaEncParam* FEncParam = nullptr;
  IVideoInput* FVideoInput = nullptr;
  IAudioInput* FAudioInput = nullptr;
  ICheckEncParams* FChecker = nullptr;
  TStreamParamsDesc FVideoDesc{};
  TStreamParamsDesc FAudioDesc{};
  std::vector<uint8_t> FVideoBlock, FAudioBlock;  // the engine reads them through the descriptors
  double FDuration = 0;
  HWND FWindow = nullptr;
  bool FVideoAttached = false;
  bool FAudioAttached = false;
};

// The converter's callback (registered with the driver as its user value): kind 0 posts
// WM_CONVERTPROGRESS, kind 1 posts WM_CONVERTFINISHED (arg 0) or WM_CONVERTFAILED (arg 1);
// anything else is ignored. Always answers 1. Runs on engine threads.
int32_t __stdcall ConverterNotify(void* User, int32_t Kind, int32_t Arg1, int32_t Arg2);

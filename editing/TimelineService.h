// The timeline service over the editing engine (Corvane): the program, its tracks and
// clips, the project text, and the media files found missing while a project loads.
//
// Lifetime: the service is reference-counted; make it with Create<TTimeLineService>() and
// keep it through TIntf<ITLService> (or TIntf<IUnknown>). It makes the editing service once
// (CreateServiceInstance) and an empty current program; when the engine cannot be had, the
// object still exists and every operation fails.
//
// Units: see ITHService.h. The rate of a track or clip is the engine's integer frame rate;
// the conversions are the four functions below, each computed in 80-bit floating point in a
// fixed order of operations, rounding halves to the even neighbour.
#pragma once

#include <cstdint>

#include "ITHService.h"
#include "strings.h"
#include "ve_ifaces.h"

// ---------------------------------------------------------------------------------------
// Milliseconds and frames. Each answers false (and leaves the result alone) when the rate is
// 0 or less, an exact product does not fit 64 bits, or the result does not fit Int64.

// RoundHalfEven(Ms / 1000 * Rate): InsertClip and MoveTransition.
bool MsToFramesScaled(int64_t Ms, int32_t Rate, int64_t& Frames);
// RoundHalfEven(Frames / Rate * 1000): InsertClip, MoveTransition, CreateClip, GetClipInfo.
bool FramesToMsScaled(int64_t Frames, int32_t Rate, int64_t& Ms);
// RoundHalfEven(exact(Ms * Rate) / 1000): MoveClip and SetClipTrim.
bool MsToFramesExact(int64_t Ms, int32_t Rate, int64_t& Frames);
// RoundHalfEven(exact(Frames * 1000) / Rate): MoveClip, SetClipTrim and, with the stream's
// time scale for Rate, the media durations.
bool FramesToMsExact(int64_t Frames, int32_t Rate, int64_t& Ms);

// ---------------------------------------------------------------------------------------
// Collects the missing media files the engine reports while a project loads: each path once,
// compared without regard to case, in the order reported. The engine calls it on the loading
// thread; only the load and the listener touch the list, never at the same time.
class TProjectEventListener : public TInterfacedObject, public IEventListener {
  RW_CLASS(TProjectEventListener, TInterfacedObject)
public:
  void Init() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TInterfacedObject::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TInterfacedObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TInterfacedObject::Release(); }
  // 0x10001 (a missing file): the path is recorded and -1 answered; other events are ignored.
  // Always answers 0.
  HRESULT STDMETHODCALLTYPE OnEvent(void* Sender, EngineEvent* Event) override;

  TStringList* MissingFiles() const { return FMissingFiles; }

protected:
  bool GetInterface(REFIID riid, void** ppv) override;
  void Destroy() override;

private:
  TStringList* FMissingFiles = nullptr;
};

// Shows the missing files of a project load (the main window shows the error list with the
// heading key it is given). Runs on the main thread; the load waits until it returns.
using TShowErrorInfoEvent = TEvent<void(TObject* Sender, TStringList* Lines, const UnicodeString& TitleKey)>;

// Where the service gets the editing engine: CreateServiceInstance in the program; tests may
// hand in their own.
using TCorvaneFactory = HRESULT(__stdcall*)(ICorvane** Service);

class TTimeLineService : public TInterfacedObject, public ITLService {
  RW_CLASS(TTimeLineService, TInterfacedObject)
public:
  // Heading key of the missing-media list.
  static constexpr const wchar_t* MissingMediaTitleKey = L"Project_file_Not_deleted";

  // The engine from CreateServiceInstance.
  void Init() override;
  // The engine from Factory (nil: none).
  void Init(TCorvaneFactory Factory);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TInterfacedObject::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TInterfacedObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TInterfacedObject::Release(); }

  // ITLService
  void CloneClip(IInterface* Clip, TIntf<IInterface>& NewClip) override;
  void GetTrack(uint8_t Kind, int Index, TIntf<IInterface>& Track) override;
  bool CreateClip(uint8_t Kind, IInterface* Resource, TIntf<IInterface>& Clip, int64_t& DurationMs) override;
  bool InsertClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs) override;
  bool RemoveClip(IInterface* Clip, IInterface* Track) override;
  bool MoveClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs,
                bool WantResult) override;
  bool MoveTransition(IInterface* TransClip, IInterface* HostClip, IInterface* Track, int64_t PositionMs,
                      int64_t& ActualMs, bool WantResult) override;
  bool SetClipTrim(IInterface* Clip, bool IsIn, int64_t Ms, int64_t& ActualMs) override;
  bool GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header,
                        void*& Bits) override;
  bool GetClipCount(IInterface* Track, int& Count) override;
  bool GetClip(IInterface* Track, int Index, TIntf<IInterface>& Clip) override;
  bool GetClipInfo(IInterface* Track, IInterface* Clip, TClipInfo& Info) override;
  bool SetClipProperty(IInterface* Clip, const wchar_t* Name, int Value) override;
  bool GetClipProperty(IInterface* Clip, const wchar_t* Name, int& Value) override;
  int64_t GetVideoDuration(IInterface* Resource) override;
  int64_t GetAudioDuration(IInterface* Resource) override;
  bool SetAudioFade(IInterface* Clip, int FadeIn, int FadeOut) override;
  bool GetAudioFade(IInterface* Clip, int& FadeIn, int& FadeOut) override;
  bool LoadProject(const WideString& Text) override;
  bool SaveProject(WideString& Text) override;

  // The rendered timeline picture and sound of the current program (for an export).
  bool GetVideoStream(TIntf<IInterface>& Stream);
  bool GetAudioStream(TIntf<IInterface>& Stream);

  // Why the last LoadProject failed: the engine's status (or E_FAIL, E_POINTER for a text the
  // service refused itself) and a short English reason for the log; S_OK and "" after a load
  // that succeeded, S_FALSE when it succeeded with missing media.
  HRESULT GetLastLoadStatus() const { return FLastLoadStatus; }
  const UnicodeString& GetLastLoadError() const { return FLastLoadError; }
  // The missing files of the last load, in the order reported (empty without an engine).
  TStringList* GetMissingFiles() const { return FListener ? FListener->MissingFiles() : nullptr; }

  const TShowErrorInfoEvent& GetOnShowErrorInfo() const { return FOnShowErrorInfo; }
  void SetOnShowErrorInfo(const TShowErrorInfoEvent& Value) { FOnShowErrorInfo = Value; }

protected:
  void Destroy() override;

private:
  // The missing-file list through OnShowErrorInfo, on the main thread.
  void ShowMissingFiles();
  void SetLoadResult(HRESULT Status, const wchar_t* Reason);
  // The engine's track and clip an edit of Clip on Track works on; false without the
  // engine or when either is not the engine's.
  bool EditTargets(IInterface* Clip, IInterface* Track, TIntf<IClip>& AClip, TIntf<ITrack>& ATrack) const;

  TIntf<ICorvane> FService;
  TIntf<IProgram> FProgram;
  TProjectEventListener* FListener = nullptr;  // kept alive by FListenerIntf
  TIntf<IEventListener> FListenerIntf;
  TShowErrorInfoEvent FOnShowErrorInfo;
  HRESULT FLastLoadStatus = S_OK;
  UnicodeString FLastLoadError;
};

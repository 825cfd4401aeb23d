/*
 * Drives one export through COM-style engine objects. Init makes the processing nodes, the
 * converter and a hidden window; SetEncodeParams then gives one checked set of parameters to the
 * converter and to the chain. AttachInput threads a source stream through the chain into the
 * converter and keeps the longest duration, from which Start derives its range, so inputs have to
 * be attached before Start. Engine notifications reach the events by way of posted window
 * messages.
 */
#include "ConvertClass.h"

#include <cstring>

#include "sysutils.h"

#ifndef RW_NO_MEDIA_ENGINE
#include "ve_entry.h"
#endif

RW_REGISTER(TMediaStreamTransfer) {}
RW_REGISTER(TMediaConverter) {}

namespace {

template <class I>
I* Make(TOvCreateInstance Factory, const GUID& ClassId) {
  void* obj = nullptr;
  if (!Factory || FAILED(Factory(&ClassId, nullptr, 0, &ve::iid_of<I>(), &obj))) return nullptr;
  return static_cast<I*>(obj);
}

// A non-null result carries a reference of its own, which the caller has to release.
template <class I>
I* Query(IUnknown* Obj) {
  void* p = nullptr;
  if (!Obj || FAILED(Obj->QueryInterface(ve::iid_of<I>(), &p))) return nullptr;
  return static_cast<I*>(p);
}

// The pointer is cleared before Release runs, so code reached from inside Release already finds
// null and cannot release twice.
template <class I>
void ReleaseAndNil(I*& P) {
  if (P) {
    I* tmp = P;
    P = nullptr;
    tmp->Release();
  }
}

TOvCreateInstance EngineFactory() {
#ifdef RW_NO_MEDIA_ENGINE
  // With a null factory Make yields null for each class, so both Init methods end in
  // EMediaConverterError instead of calling into an engine that is not linked.
  return nullptr;
#else
  return &OvCreateInstance;
#endif
}

// Links Node's input to Input and hands out Node's output (one reference).
template <class In, class Out>
HRESULT Link(IUnknown* Node, IMediaStream* Input, IMediaStream** Output) {
  // Both interfaces are temporary references on the same node and are released below whatever the
  // outcome; the node itself stays alive through its owner's member.
  In* in = Query<In>(Node);
  Out* out = Query<Out>(Node);
  HRESULT hr = in && out ? in->SetInput(Input) : E_NOINTERFACE;
  // The output is asked for only after the input was accepted.
  if (SUCCEEDED(hr)) hr = out->GetOutput(Output);
  if (in) in->Release();
  if (out) out->Release();
  if (FAILED(hr) && *Output) ReleaseAndNil(*Output);
  // Success without a stream is turned into a failure, so a caller that sees SUCCEEDED may use the
  // output without a null test of its own.
  if (SUCCEEDED(hr) && !*Output) hr = E_POINTER;
  return hr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TMediaStreamTransfer

void TMediaStreamTransfer::Init(TOvCreateInstance Factory) {
  inherited::Init();
  FAudioProcess = Make<IAudioProcess>(Factory, ve::CLSID_AudioProcess);
  FVideoSlider = Make<IVideoSlider>(Factory, ve::CLSID_VideoSlider);
  FVideoResizer = Make<IVideoResizer>(Factory, ve::CLSID_VideoResizer);
  if (!FAudioProcess || !FVideoSlider || !FVideoResizer)
    throw EMediaConverterError(L"The media engine's processing nodes could not be created.");
}

void TMediaStreamTransfer::Destroy() {
  ReleaseAndNil(FAudioProcess);
  ReleaseAndNil(FVideoSlider);
  ReleaseAndNil(FVideoResizer);
  inherited::Destroy();
}

HRESULT TMediaStreamTransfer::BuildAudioChain(IMediaStream* Input, IMediaStream** Output) {
  if (!Output) return E_POINTER;
  *Output = nullptr;
  return Link<IAudioInput, IAudioOutput>(FAudioProcess, Input, Output);
}

HRESULT TMediaStreamTransfer::BuildVideoChain(IMediaStream* Input, IMediaStream** Output) {
  if (!Output) return E_POINTER;
  *Output = nullptr;
  // The stream between slider and resizer. The reference held here is dropped after the second
  // link, whether that worked or not; it is still null when the first link failed.
  IMediaStream* slid = nullptr;
  HRESULT hr = Link<IVideoInput, IVideoOutput>(FVideoSlider, Input, &slid);
  if (SUCCEEDED(hr)) hr = Link<IVideoInput, IVideoOutput>(FVideoResizer, slid, Output);
  ReleaseAndNil(slid);
  return hr;
}

HRESULT TMediaStreamTransfer::SetSampleRate(int32_t Value) { return FAudioProcess->SetFirstSetting(Value); }

HRESULT TMediaStreamTransfer::SetChannels(int32_t Value) { return FAudioProcess->SetSecondSetting(Value); }

// The node takes the double as two 32-bit integers holding its raw bits, in memory order. For
// 25.0, bits 0x4039000000000000, halves[0] is 0 and halves[1] is 0x40390000. A numeric conversion
// to int would send something else.
HRESULT TMediaStreamTransfer::SetFrameRate(double Value) {
  int32_t halves[2];
  static_assert(sizeof halves == sizeof Value);
  std::memcpy(halves, &Value, sizeof Value);
  return FVideoSlider->SetSettings(halves[0], halves[1]);
}

HRESULT TMediaStreamTransfer::SetVideoSize(int32_t Width, int32_t Height, int32_t Mode, int32_t Flag) {
  FVideoResizer->SetSize(Width, Height);
  FVideoResizer->SetMode(Mode);
  return FVideoResizer->SetFlag(Flag);
}

// ---------------------------------------------------------------------------------------
// TMediaConverter

void TMediaConverter::Init() { Init(EngineFactory()); }

void TMediaConverter::Init(TOvCreateInstance Factory) {
  inherited::Init();
  FTransfer = Create<TMediaStreamTransfer>(Factory);
  FConverter = Make<IMediaConverter>(Factory, ve::CLSID_MediaConverter);
  if (!FConverter) throw EMediaConverterError(L"The media engine's converter could not be created.");
  // The window exists before the engine can call back.
  FWindow = AllocateHWnd(Bind(this, &TMediaConverter::WndProc));
  FConverter->SetCallback(&ConverterNotify, this);
  // A failed call may leave the pointer in any state, so it is set to null here for the common
  // test below.
  if (FAILED(FConverter->GetEncParam(&FEncParam))) FEncParam = nullptr;
  FVideoInput = Query<IVideoInput>(FConverter);
  FAudioInput = Query<IAudioInput>(FConverter);
  if (!FEncParam || !FVideoInput || !FAudioInput)
    throw EMediaConverterError(L"The media engine's converter could not be created.");
  FChecker = Make<ICheckEncParams>(Factory, ve::CLSID_CheckEncParams);
}

void TMediaConverter::Destroy() {
  // The converter is null when Init raised before making it; the releases below accept null too.
  if (FConverter) {
    // Stop joins the engine's worker; with the callback cleared nothing can reach us later.
    FConverter->Stop();
    FConverter->SetCallback(nullptr, nullptr);
  }
  Free(FTransfer);
  FTransfer = nullptr;
  ReleaseAndNil(FChecker);
  ReleaseAndNil(FEncParam);
  ReleaseAndNil(FVideoInput);
  ReleaseAndNil(FAudioInput);
  ReleaseAndNil(FConverter);
  FVideoBlock.clear();
  FAudioBlock.clear();
  if (FWindow) {
    DeallocateHWnd(FWindow);
    FWindow = nullptr;
  }
  inherited::Destroy();
}

HRESULT TMediaConverter::SetEncodeParams(const TEncodeParams& Params) {
  TEncodeParams local;
  std::memcpy(&local, &Params, sizeof local);
  if (FChecker) FChecker->Check(&local);
  FEncParam->SetContainer(local.ContainerFourCC);

  // The engine copies each block; ours stay until the driver dies, as it may read them.
  std::vector<uint8_t> video(reinterpret_cast<const uint8_t*>(&local.Video),
                             reinterpret_cast<const uint8_t*>(&local.Video) + kVideoBlockSize);
  std::vector<uint8_t> audio(reinterpret_cast<const uint8_t*>(&local.Audio),
                             reinterpret_cast<const uint8_t*>(&local.Audio) + kAudioBlockSize);
  // The descriptor points into the vector's buffer. The swap further down moves that buffer into
  // the member without changing its address, so the pointer stays valid, while the blocks of an
  // earlier call are freed only after the engine has received the new ones.
  FVideoDesc = TStreamParamsDesc{local.Video.FourCC, kVideoBlockSize, video.data()};
  FEncParam->SetStreamParams(ve::kStreamParamsVideo, &FVideoDesc);
  FAudioDesc = TStreamParamsDesc{local.Audio.FourCC, kAudioBlockSize, audio.data()};
  FEncParam->SetStreamParams(ve::kStreamParamsAudio, &FAudioDesc);
  FVideoBlock.swap(video);
  FAudioBlock.swap(audio);

  // The chain is fed from the checked copy too, so it delivers the same rates and size that the
  // encoder was told to expect.
  FTransfer->SetSampleRate(local.Audio.SampleRate);
  FTransfer->SetChannels(local.Audio.Channels);
  FTransfer->SetFrameRate(local.Video.FrameRate);
  return FTransfer->SetVideoSize(local.Video.Width, local.Video.Height, 0, 1);
}

HRESULT TMediaConverter::SetOutputFile(const UnicodeString& FileName) {
  return FConverter->SetOutputFile(FileName.c_str());
}

void TMediaConverter::SetVideoInput(IMediaStream* Stream) { AttachInput(Stream, true); }

void TMediaConverter::SetAudioInput(IMediaStream* Stream) { AttachInput(Stream, false); }

// Serves both kinds of input. Each way out sets the converter's input, either to the end of the
// chain or to null, so no earlier stream stays connected by accident.
void TMediaConverter::AttachInput(IMediaStream* Stream, bool Video) {
  auto setInput = [&](IMediaStream* s) {
    if (Video) FVideoInput->SetInput(s);
    else FAudioInput->SetInput(s);
  };
  if (!Stream) {
    setInput(nullptr);
    return;
  }
  (Video ? FVideoAttached : FAudioAttached) = true;
  double length = 0;
  IStreamInfo* info = nullptr;
  if (SUCCEEDED(Stream->GetInfo(&info)) && info) {
    length = info->GetDuration();
    info->Release();
  }
  // Keeps the maximum over all attached inputs: video of 12.5 s followed by audio of 30 s gives
  // 30. Detaching a stream does not lower it.
  if (length > FDuration) FDuration = length;
  // Written as a negation so that a NaN duration is refused as well as zero and negative ones.
  if (!(length > 0)) {
    setInput(nullptr);
    return;
  }
  Stream->Seek(0.0, 0);
  IMediaStream* output = nullptr;
  const HRESULT hr = Video ? FTransfer->BuildVideoChain(Stream, &output) : FTransfer->BuildAudioChain(Stream, &output);
  if (FAILED(hr) || !output) {
    setInput(nullptr);
    return;
  }
  output->Seek(0.0, 0);
  setInput(output);
  // Drops the reference received from the chain, once the stream has been handed over.
  output->Release();
}

int64_t TMediaConverter::GetEstimatedSize() { return FEncParam ? FEncParam->GetEstimatedSize() : 0; }

bool TMediaConverter::SetRange(double StartAt, double StopAt) { return FConverter->SetRange(StartAt, StopAt) >= 0; }

bool TMediaConverter::Start() {
  // With a longest input of 30 s the range is 0 to 29.9 s. It replaces a range set earlier through
  // SetRange.
  SetRange(0, FDuration - 0.1);
  return FConverter->Start() >= 0;
}

bool TMediaConverter::Pause() { return FConverter->Pause() >= 0; }

bool TMediaConverter::Resume() { return FConverter->Resume() >= 0; }

bool TMediaConverter::Stop() { return FConverter->Stop() >= 0; }

// Handlers must not free this object: FWindow is still read for DefWindowProcW after the event
// returns.
void TMediaConverter::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CONVERTPROGRESS:
      if (OnProgress) OnProgress(this, static_cast<int32_t>(Message.WParam));
      break;
    case WM_CONVERTFINISHED:
      if (OnFinished) OnFinished(this);
      break;
    case WM_CONVERTFAILED:
      if (OnFailed) OnFailed(this);
      break;
    default:
      break;
  }
  Message.Result = DefWindowProcW(FWindow, Message.Msg, Message.WParam, Message.LParam);
}

int32_t __stdcall ConverterNotify(void* User, int32_t Kind, int32_t Arg1, int32_t Arg2) {
  auto* self = static_cast<TMediaConverter*>(User);
  if (!self) return 1;
  const HWND wnd = self->Handle();
  if (Kind == ve::kConverterProgress) {
    PostMessageW(wnd, WM_CONVERTPROGRESS, static_cast<WPARAM>(Arg1), static_cast<LPARAM>(Arg2));
  } else if (Kind == ve::kConverterEnd) {
    // Only 0 and 1 are passed on for an end notification; another value posts nothing, so neither
    // OnFinished nor OnFailed fires.
    if (Arg1 == 0) PostMessageW(wnd, WM_CONVERTFINISHED, static_cast<WPARAM>(Arg1), static_cast<LPARAM>(Arg2));
    else if (Arg1 == 1) PostMessageW(wnd, WM_CONVERTFAILED, static_cast<WPARAM>(Arg1), static_cast<LPARAM>(Arg2));
  }
  return 1;
}

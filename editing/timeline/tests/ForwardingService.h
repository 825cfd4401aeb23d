// An ITLService that hands every call to another one.
#pragma once

#include "ITHService.h"
#include "system.h"

// Hands every call to another service; tests and benchmarks override the calls they watch.
// RW_REGISTER(TForwardingService) goes in one source file of each program that uses it.
class TForwardingService : public TInterfacedObject, public ITLService {
  RW_CLASS(TForwardingService, TInterfacedObject)
public:
  using inherited::Init;
  // The base Init runs first, then the wrapped service is stored. AInner must be a live service,
  // because each forwarding method goes straight through FInner without testing it for null.
  // Without the using line above, this overload would hide the Init of the base.
  void Init(ITLService* AInner) {
    inherited::Init();
    FInner = TIntf<ITLService>(AInner);
  }
  // ITLService brings its own QueryInterface, AddRef and Release, so all three are answered here
  // by TInterfacedObject. The object thus has one reference count whichever base it is held
  // through, and a query concerns this object, not the wrapped service.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TInterfacedObject::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TInterfacedObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TInterfacedObject::Release(); }

  // The forwarders pass arguments, out references and results through untouched, so a subclass
  // that overrides one method changes just that call. Calls the inner service makes on itself do
  // not come back through here: an override sees what the caller asks for, not what follows from
  // it inside.
  void CloneClip(IInterface* Clip, TIntf<IInterface>& NewClip) override { FInner->CloneClip(Clip, NewClip); }
  void GetTrack(uint8_t Kind, int Index, TIntf<IInterface>& Track) override { FInner->GetTrack(Kind, Index, Track); }
  bool CreateClip(uint8_t Kind, IInterface* Resource, TIntf<IInterface>& Clip, int64_t& DurationMs) override {
    return FInner->CreateClip(Kind, Resource, Clip, DurationMs);
  }
  bool InsertClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs) override {
    return FInner->InsertClip(Clip, Track, PositionMs, ActualMs);
  }
  bool RemoveClip(IInterface* Clip, IInterface* Track) override { return FInner->RemoveClip(Clip, Track); }
  // PositionMs is the wish and ActualMs the answer, filled by the wrapped service. An override
  // that answers without calling FInner leaves ActualMs as the caller passed it unless it sets it
  // itself.
  bool MoveClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs, bool WantResult) override {
    return FInner->MoveClip(Clip, Track, PositionMs, ActualMs, WantResult);
  }
  bool MoveTransition(IInterface* TransClip, IInterface* HostClip, IInterface* Track, int64_t PositionMs,
                      int64_t& ActualMs, bool WantResult) override {
    return FInner->MoveTransition(TransClip, HostClip, Track, PositionMs, ActualMs, WantResult);
  }
  bool SetClipTrim(IInterface* Clip, bool IsIn, int64_t Ms, int64_t& ActualMs) override {
    return FInner->SetClipTrim(Clip, IsIn, Ms, ActualMs);
  }
  bool GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header, void*& Bits) override {
    return FInner->GetClipThumbnail(Width, Height, Clip, Header, Bits);
  }
  bool GetClipCount(IInterface* Track, int& Count) override { return FInner->GetClipCount(Track, Count); }
  bool GetClip(IInterface* Track, int Index, TIntf<IInterface>& Clip) override { return FInner->GetClip(Track, Index, Clip); }
  bool GetClipInfo(IInterface* Track, IInterface* Clip, TClipInfo& Info) override {
    return FInner->GetClipInfo(Track, Clip, Info);
  }
  bool SetClipProperty(IInterface* Clip, const wchar_t* Name, int Value) override {
    return FInner->SetClipProperty(Clip, Name, Value);
  }
  bool GetClipProperty(IInterface* Clip, const wchar_t* Name, int& Value) override {
    return FInner->GetClipProperty(Clip, Name, Value);
  }
  int64_t GetVideoDuration(IInterface* Resource) override { return FInner->GetVideoDuration(Resource); }
  int64_t GetAudioDuration(IInterface* Resource) override { return FInner->GetAudioDuration(Resource); }
  bool SetAudioFade(IInterface* Clip, int FadeIn, int FadeOut) override { return FInner->SetAudioFade(Clip, FadeIn, FadeOut); }
  bool GetAudioFade(IInterface* Clip, int& FadeIn, int& FadeOut) override {
    return FInner->GetAudioFade(Clip, FadeIn, FadeOut);
  }
  bool LoadProject(const WideString& Text) override { return FInner->LoadProject(Text); }
  bool SaveProject(WideString& Text) override { return FInner->SaveProject(Text); }

protected:
  // Set in Init, and protected so that an override can still pass on the calls it does not want to
  // answer itself.
  TIntf<ITLService> FInner;
};

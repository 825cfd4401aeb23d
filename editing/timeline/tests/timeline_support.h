// What the timeline suites share: a tracks manager on a shown form, the timeline service over
// the real engine with the media the wrapper made, a service that refuses chosen calls, and
// pixels read back from a 32-bit DIB.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "CommandManager.h"
#include "SkinForm.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "skin_tests.h"
#include "ve_ifaces.h"

// Windows path of a medium the wrapper made; empty without the wrapper.
std::wstring MediaFile(const wchar_t* Name);

// Forwards to another service and refuses the calls a test switches off.
class TRefusingService : public TInterfacedObject, public ITLService {
  RW_CLASS(TRefusingService, TInterfacedObject)
public:
  using inherited::Init;
  void Init(ITLService* AInner);
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return TInterfacedObject::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return TInterfacedObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TInterfacedObject::Release(); }

  bool RefuseRemove = false, RefuseInsert = false, RefuseTrim = false, RefuseMove = false;
  int Thumbnails = 0;

  void CloneClip(IInterface* Clip, TIntf<IInterface>& NewClip) override { FInner->CloneClip(Clip, NewClip); }
  void GetTrack(uint8_t Kind, int Index, TIntf<IInterface>& Track) override { FInner->GetTrack(Kind, Index, Track); }
  bool CreateClip(uint8_t Kind, IInterface* Resource, TIntf<IInterface>& Clip, int64_t& DurationMs) override {
    return FInner->CreateClip(Kind, Resource, Clip, DurationMs);
  }
  bool InsertClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs) override {
    return !RefuseInsert && FInner->InsertClip(Clip, Track, PositionMs, ActualMs);
  }
  bool RemoveClip(IInterface* Clip, IInterface* Track) override { return !RefuseRemove && FInner->RemoveClip(Clip, Track); }
  bool MoveClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs, bool WantResult) override {
    return !RefuseMove && FInner->MoveClip(Clip, Track, PositionMs, ActualMs, WantResult);
  }
  bool MoveTransition(IInterface* TransClip, IInterface* HostClip, IInterface* Track, int64_t PositionMs,
                      int64_t& ActualMs, bool WantResult) override {
    return FInner->MoveTransition(TransClip, HostClip, Track, PositionMs, ActualMs, WantResult);
  }
  bool SetClipTrim(IInterface* Clip, bool IsIn, int64_t Ms, int64_t& ActualMs) override {
    return !RefuseTrim && FInner->SetClipTrim(Clip, IsIn, Ms, ActualMs);
  }
  bool GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header, void*& Bits) override {
    ++Thumbnails;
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

private:
  TIntf<ITLService> FInner;
};

// A top-down 32-bit DIB section in a memory DC.
class TDib {
public:
  TDib(int W, int H);
  ~TDib();
  TDib(const TDib&) = delete;
  TDib& operator=(const TDib&) = delete;
  HDC DC() const { return FDC; }
  // 0x00RRGGBB
  uint32_t At(int X, int Y) const { return FBits[Y * FW + X] & 0xFFFFFF; }
  const uint32_t* Bits() const { return FBits; }
  int Width() const { return FW; }
  int Height() const { return FH; }

private:
  int FW, FH;
  HDC FDC = nullptr;
  HBITMAP FBmp = nullptr;
  HGDIOBJ FOld = nullptr;
  uint32_t* FBits = nullptr;
};

inline uint32_t Rgb(TColor C) { return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF); }

// A tracks manager (800 x 203) on a shown skinned form, bound to the timeline service over the
// real engine, with the commands it runs kept by an undo manager.
class TimelineOnScreen : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  bool HasEngine() const { return Intf && Library; }
  TIntf<IInterface> Open(const wchar_t* MediaName);
  TIntf<IInterface> FirstTransition();
  // One batch add of a clip of Kind (0 video, 1 audio, 2 both) from Resource on Row at Ms.
  TBaseClip* AddClip(uint8_t Kind, const TIntf<IInterface>& Resource, int Row, int64_t Ms);
  WideString Text();
  // Runs a command as the gestures do and keeps it for undo.
  bool Run(TBaseCommand* Command) { return Manager->RunCommand(Command); }
  void KeepCommand(TBaseCommand* Command) { Undo->AddCommand(Command); }
  // The whole area painted into a DIB.
  void PaintInto(TDib& Dib);

  bool WithEngine = true;  // set before SetUp: bind the service over the real engine
  TSkinForm* Form = nullptr;
  TTracksManager* Manager = nullptr;
  TTimeLineService* Service = nullptr;
  TIntf<ITLService> Intf;
  TIntf<ITessary> Library;
  TOwned<TCommandManager> Undo;
};

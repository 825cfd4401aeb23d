// The media library's resources: one object per imported media file (TAVResource) and one
// per transition of the engine's library (TTransitionResource), over the engine's resource
// interfaces, so that views, commands and dialogs read names, kinds, durations, thumbnails
// and stream details without talking to the engine.
//
// No operation raises for an engine failure: texts answer empty, numbers 0, GetThumbnail
// false, and the setters do nothing without an interface.
//
// Lifetime: resources are made by the source factory (MediaResourceMgr.h) and owned by a
// manager's list from then on. A resource keeps its engine interface and its stream details
// until it is freed. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "intf.h"
#include "system.h"
#include "ve_ifaces.h"

// What a video and an audio stream's details answer alike, over the stream's engine
// interface I.
template <class I>
class TStreamInfo : public TObject {
  RW_TEMPLATE_CLASS(TStreamInfo, TObject)
public:
  using TEngineIntf = I;
  using inherited::Init;
  void Init(I* Intf);
  int GetTimeScale();
  int64_t GetDuration();  // time-scale units
  UnicodeString GetCodecName();
  int GetBitRate();

protected:
  TIntf<I> FIntf;
};

// One video stream's details.
class TVideoInfo : public TStreamInfo<IVideoInfo> {
  RW_CLASS(TVideoInfo, TStreamInfo<IVideoInfo>)
public:
  int GetFrameDuration();
  bool GetFrameSize(int& Width, int& Height);
  bool GetFrameSize(POINT& Size);
  bool GetAspect(int& A, int& B);
};

// One audio stream's details.
class TAudioInfo : public TStreamInfo<IAudioInfo> {
  RW_CLASS(TAudioInfo, TStreamInfo<IAudioInfo>)
public:
  int GetSampleRate();
  int GetChannels();
  int GetSampleFormat();
};

class TMediaResource : public TObject {
  RW_CLASS(TMediaResource, TObject)
public:
  // The engine's kind code (ours: 1 video, 2 audio, 3 still, 4 transition); 0 without one.
  virtual uint8_t GetKind();
  virtual void SetThumbnailSize(int Width, int Height);
  // Both outs are nil first; the memory belongs to the engine resource.
  virtual bool GetThumbnail(BITMAPINFOHEADER*& Header, void*& Bits);
  virtual void GetThumbnailFile(UnicodeString& Text);
  virtual void GetDisplayName(UnicodeString& Name);
  virtual void SetDisplayName(const UnicodeString& Name);
  virtual void GetFileName(UnicodeString& Path);
  virtual void GetInfoText(UnicodeString& Text);
  virtual void GetTypeName(UnicodeString& Text);
  virtual int64_t GetDuration();  // ms
  virtual int64_t GetFileSize();  // bytes
  // The wrapped engine interface, a new reference (empty without one).
  virtual TIntf<IUnknown> GetIntf() = 0;

protected:
  // The engine interface the eleven operations above forward to.
  virtual IMediaResource* MediaIntf() const = 0;
};

// An imported media file.
class TAVResource : public TMediaResource {
  RW_CLASS(TAVResource, TMediaResource)
public:
  // Keeps the interface and lists its streams; a stream the engine fails to describe is
  // left out, so list positions can differ from the engine's indexes.
  using inherited::Init;
  void Init(IAVResource* Intf);
  TIntf<IUnknown> GetIntf() override;
  virtual int GetVideoCount();
  virtual int GetAudioCount();
  // Nil outside 0..count-1.
  virtual TVideoInfo* GetVideoInfo(int Index);
  virtual TAudioInfo* GetAudioInfo(int Index);

protected:
  void Destroy() override;
  IMediaResource* MediaIntf() const override { return FIntf.Get(); }

private:
  TIntf<IAVResource> FIntf;
  std::vector<TVideoInfo*> FVideo;
  std::vector<TAudioInfo*> FAudio;
};

// One transition of the engine's library.
class TTransitionResource : public TMediaResource {
  RW_CLASS(TTransitionResource, TMediaResource)
public:
  using inherited::Init;
  void Init(ITransitionResource* Intf);
  TIntf<IUnknown> GetIntf() override;
  virtual int GetTransitionValue();
  virtual void GetTransitionText(UnicodeString& Text);

protected:
  IMediaResource* MediaIntf() const override { return FIntf.Get(); }

private:
  TIntf<ITransitionResource> FIntf;
};

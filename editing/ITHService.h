// The timeline service interface: the one way the timeline control and the main window reach
// the editing engine's program, tracks and clips.
//
// Every time that crosses it is a signed 64-bit number of milliseconds; the service converts
// to and from the engine's frames. Engine objects (tracks, clips, resources) cross as plain
// IInterface references and each operation queries the interface it needs. An operation that
// fails answers false (or nil, or 0) and leaves what it was given as it was: a nil argument,
// an object without the needed interface, a failed engine call and a time that cannot be
// converted are all failures. No operation raises for an engine failure.
//
// Main thread only, except LoadProject, which may run on a worker thread while the main
// thread keeps dispatching (it hands the missing-media list to the main thread and waits).
#pragma once

#include <windows.h>

#include <cstdint>

#include "system.h"

// One engine clip described in milliseconds (GetClipInfo).
struct TClipInfo {
  int32_t ClipType = 0;        // 0 video, 1 audio, 2 transition
  int32_t TrackKind = 0;       // the row: 0 video, 1 first audio, 2 second audio; not filled by
                               // GetClipInfo (the tracks manager sets it)
  WideString SourceName;       // display name of the source
  int64_t SourceDuration = 0;  // ms, as the source gives it
  int64_t Position = 0;        // ms, start on the track
  int64_t InPoint = 0;         // ms
  int64_t OutPoint = 0;        // ms
  TIntf<IInterface> Resource;  // the source
};

// Never queried for: holders keep it by reference.
struct ITLService : IUnknown {
  // NewClip := a detached copy of the clip, or nil.
  virtual void CloneClip(IInterface* Clip, TIntf<IInterface>& NewClip) = 0;
  // Kind 0 video tracks, 1 audio tracks (any other kind gives nil); Index within the kind.
  virtual void GetTrack(uint8_t Kind, int Index, TIntf<IInterface>& Track) = 0;
  // A new clip of the resource: Kind 0 video, 1 audio, 2 transition.
  virtual bool CreateClip(uint8_t Kind, IInterface* Resource, TIntf<IInterface>& Clip,
                          int64_t& DurationMs) = 0;
  // ActualMs: where the engine put it.
  virtual bool InsertClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs) = 0;
  virtual bool RemoveClip(IInterface* Clip, IInterface* Track) = 0;
  // ActualMs is asked for and written only when WantResult.
  virtual bool MoveClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs,
                        bool WantResult) = 0;
  // Keeps the transition 100 frames inside its host clip.
  virtual bool MoveTransition(IInterface* TransClip, IInterface* HostClip, IInterface* Track, int64_t PositionMs,
                              int64_t& ActualMs, bool WantResult) = 0;
  // The in point (IsIn) or the out point; a transition's out point of 0 ms becomes 100 frames.
  virtual bool SetClipTrim(IInterface* Clip, bool IsIn, int64_t Ms, int64_t& ActualMs) = 0;
  // Header and Bits belong to the clip and stay valid until its next thumbnail request.
  virtual bool GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header,
                                void*& Bits) = 0;
  virtual bool GetClipCount(IInterface* Track, int& Count) = 0;
  virtual bool GetClip(IInterface* Track, int Index, TIntf<IInterface>& Clip) = 0;
  // Fills the fields in declaration order (but TrackKind, and ClipType last); a failure leaves
  // the later ones as they were.
  virtual bool GetClipInfo(IInterface* Track, IInterface* Clip, TClipInfo& Info) = 0;
  virtual bool SetClipProperty(IInterface* Clip, const wchar_t* Name, int Value) = 0;
  virtual bool GetClipProperty(IInterface* Clip, const wchar_t* Name, int& Value) = 0;
  // Of the resource's first video (audio) stream, in ms; 0 when there is none.
  virtual int64_t GetVideoDuration(IInterface* Resource) = 0;
  virtual int64_t GetAudioDuration(IInterface* Resource) = 0;
  virtual bool SetAudioFade(IInterface* Clip, int FadeIn, int FadeOut) = 0;
  virtual bool GetAudioFade(IInterface* Clip, int& FadeIn, int& FadeOut) = 0;
  // Replaces the program by the one the text describes; a text the engine refuses changes
  // nothing. Missing media files are listed once each, on the main thread, before it answers.
  virtual bool LoadProject(const WideString& Text) = 0;
  virtual bool SaveProject(WideString& Text) = 0;
};

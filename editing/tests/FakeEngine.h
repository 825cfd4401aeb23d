// A small editing engine of our own for the timeline service's tests: any frame rate (25
// for the cases in milliseconds that show the rounding), every call recorded, answers set
// by the test.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "rw_com_ref.h"
#include "ve_ifaces.h"

namespace fake {

// Reference counting and QueryInterface over the listed interfaces.
template <class... I>
class TCom : public I... {
public:
  virtual ~TCom() = default;
  // The listed interfaces are tried in order and the first match wins, since a filled out pointer
  // stops the later ones. An interface that is only a base of a listed one is not found here;
  // Resource adds its own check for that.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // With several interfaces there are several IUnknown bases. Going through the first listed one
    // gives the same pointer each time, as COM identity asks, and avoids an ambiguous cast.
    if (IsEqualIID(iid, IID_IUnknown)) *out = static_cast<IUnknown*>(static_cast<std::tuple_element_t<0, std::tuple<I...>>*>(this));
    ((IsEqualIID(iid, ve::iid_of<I>()) && !*out ? (*out = static_cast<I*>(this), 0) : 0), ...);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local, as the member must not be read after the delete.
    const ULONG n = --FRefs;
    if (n == 0) delete this;
    return n;
  }

private:
  // Starts at one, which is the creator's reference. That is why methods handing out a fresh
  // object do not call AddRef, while those lending an existing one do.
  std::atomic<ULONG> FRefs{1};
};

// A clip as the service sees it: a plain IInterface.
inline IUnknown* U(IClip* C) { return C; }

template <class T>
using Ref = TComRef<T>;

// A clip whose state the test sets and reads directly. Points and lengths are in frames at Rate:
// the default 0 to 250 at 25 makes 10 seconds.
class Clip : public TCom<IClip, IAudioClipProcessor> {
public:
  std::int32_t Type = ve::kClipVideo;
  std::int32_t Rate = 25;
  // A failing status makes GetFrameRate leave the caller's variable untouched.
  HRESULT RateStatus = S_OK;
  std::int64_t In = 0, Out = 250;
  std::optional<std::int64_t> AnswerActual;  // what Set*Point answers instead of the frames asked
  // The frame last asked for, before AnswerActual replaces it; -1 means the point was never set.
  std::int64_t AskedIn = -1, AskedOut = -1;
  std::map<std::wstring, std::int32_t> Props;
  std::int32_t FadeIn = 0, FadeOut = 0;
  IMediaResource* Source = nullptr;  // not owned

  std::int32_t VE_CALL GetClipType() override { return Type; }
  HRESULT VE_CALL SetProperty(const wchar_t* n, std::int32_t v) override {
    Props[n] = v;
    return S_OK;
  }
  // An unknown name writes 0 and answers S_FALSE. SUCCEEDED is true for that as well, so only a
  // comparison with S_OK tells a stored 0 from a missing property.
  HRESULT VE_CALL GetProperty(const wchar_t* n, std::int32_t* v) override {
    auto it = Props.find(n);
    *v = it == Props.end() ? 0 : it->second;
    return it == Props.end() ? S_FALSE : S_OK;
  }
  HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
  HRESULT VE_CALL GetFrameRate(std::int32_t* r) override {
    if (SUCCEEDED(RateStatus)) *r = Rate;
    return RateStatus;
  }
  HRESULT VE_CALL SetInPoint(std::int64_t f, std::int64_t* a) override { return SetPoint(f, AskedIn, In, a); }
  HRESULT VE_CALL GetInPoint(std::int64_t* f) override {
    *f = In;
    return S_OK;
  }
  HRESULT VE_CALL SetOutPoint(std::int64_t f, std::int64_t* a) override {
    return SetPoint(f, AskedOut, Out, a);
  }
  HRESULT VE_CALL GetOutPoint(std::int64_t* f) override {
    *f = Out;
    return S_OK;
  }
  // Keeps what was asked; the point becomes AnswerActual when set, else what was asked.
  HRESULT SetPoint(std::int64_t F, std::int64_t& Asked, std::int64_t& Point, std::int64_t* A) {
    // Asked and Point are the in or the out pair of fields. With AnswerActual at 12, a request for
    // 10 leaves 10 in Asked and puts 12 in both the point and the answer. A must not be null here,
    // unlike in Track::MoveClip.
    Asked = F;
    Point = AnswerActual.value_or(F);
    *A = Point;
    return S_OK;
  }
  HRESULT VE_CALL Reserved12() override { return E_NOTIMPL; }
  // The out point is exclusive, so 0 to 250 is 250 frames. Nothing keeps Out above In, and the
  // result can be negative.
  std::int64_t VE_CALL GetLength() override { return Out - In; }
  HRESULT VE_CALL SetThumbnailSize(std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER**, void**) override { return E_FAIL; }
  HRESULT VE_CALL Clone(IClip** c) override {
    // The copy carries its own first reference, which passes to the caller.
    auto* copy = new Clip(*this);
    *c = copy;
    return S_OK;
  }
  HRESULT VE_CALL GetSource(IMediaResource** s) override {
    *s = Source;
    // Without a source the caller gets null and E_FAIL. Otherwise the reference added is the
    // caller's; the clip holds none itself, so the resource must outlive it.
    if (!Source) return E_FAIL;
    Source->AddRef();
    return S_OK;
  }
  HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
  HRESULT VE_CALL GetOutput(IMediaStream** o) override {
    *o = nullptr;
    return E_NOTIMPL;
  }
  std::int32_t VE_CALL GetVolume() override { return 100; }
  HRESULT VE_CALL SetVolume(std::int32_t) override { return S_OK; }
  HRESULT VE_CALL SetFades(std::int32_t a, std::int32_t b) override {
    FadeIn = a;
    FadeOut = b;
    return S_OK;
  }
  HRESULT VE_CALL GetFades(std::int32_t* a, std::int32_t* b) override {
    *a = FadeIn;
    *b = FadeOut;
    return S_OK;
  }

  Clip() = default;
  // The base is built afresh, so a copy starts with one reference instead of the original's count.
  // RateStatus, AnswerActual, the asked points and the fades are not copied and return to their
  // defaults.
  Clip(const Clip& o)
      : TCom(), Type(o.Type), Rate(o.Rate), In(o.In), Out(o.Out), Props(o.Props), Source(o.Source) {}
};

// Keeps clips with their positions in the order of insertion, not sorted by position. Overlaps and
// repeated clips are accepted, and the searches by clip stop at the first match.
class Track : public TCom<ITrack> {
public:
  std::int32_t Rate = 25;
  std::vector<std::pair<IClip*, std::int64_t>> Clips;  // not owned; the tests keep them
  std::optional<std::int64_t> AnswerActual;
  // Shared by InsertClip and MoveClip, so it shows the later of the two requests.
  std::int64_t AskedFrames = -1;
  // Tells whether the last MoveClip came without a place for the actual position.
  bool ActualWasNil = false;

  HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
  HRESULT VE_CALL GetFrameRate(std::int32_t* r) override {
    *r = Rate;
    return S_OK;
  }
  HRESULT VE_CALL GetClipCount(std::int32_t* n) override {
    *n = std::int32_t(Clips.size());
    return S_OK;
  }
  HRESULT VE_CALL GetClip(std::int32_t i, IUnknown** c) override {
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    if (i < 0 || std::size_t(i) >= Clips.size()) return E_INVALIDARG;
    *c = Clips[std::size_t(i)].first;
    (*c)->AddRef();
    return S_OK;
  }
  HRESULT VE_CALL InsertClip(IClip* c, std::int64_t f, std::int64_t* a) override {
    AskedFrames = f;
    // No reference is taken, so the clip must stay alive while it is listed. The position stored
    // is AnswerActual when set, else the frame asked, and the caller is told the stored one.
    Clips.emplace_back(c, AnswerActual.value_or(f));
    *a = Clips.back().second;
    return S_OK;
  }
  HRESULT VE_CALL RemoveClip(IClip* c) override {
    for (auto it = Clips.begin(); it != Clips.end(); ++it)
      if (it->first == c) {
        // Erasing invalidates the iterator, so the loop is left at once.
        Clips.erase(it);
        return S_OK;
      }
    return E_INVALIDARG;
  }
  HRESULT VE_CALL MoveClip(IClip* c, std::int64_t f, std::int64_t* a) override {
    AskedFrames = f;
    // Noted before the search, so it is recorded even when the clip is not on this track.
    ActualWasNil = a == nullptr;
    for (auto& e : Clips)
      if (e.first == c) {
        e.second = AnswerActual.value_or(f);
        if (a) *a = e.second;
        return S_OK;
      }
    return E_INVALIDARG;
  }
  HRESULT VE_CALL GetClipPosition(IClip* c, std::int64_t* f) override {
    for (auto& e : Clips)
      if (e.first == c) {
        *f = e.second;
        return S_OK;
      }
    return E_INVALIDARG;
  }
};

class TrackList : public TCom<ITrackList> {
public:
  std::vector<Track*> Tracks;  // owned
  // Gives back each track's creation reference. A track still held through GetTrack lives on until
  // its holder releases it.
  ~TrackList() override {
    for (Track* t : Tracks) t->Release();
  }
  HRESULT VE_CALL GetCount(std::int32_t* n) override {
    *n = std::int32_t(Tracks.size());
    return S_OK;
  }
  HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT VE_CALL GetTrack(std::int32_t i, IUnknown** t) override {
    if (i < 0 || std::size_t(i) >= Tracks.size()) return E_INVALIDARG;
    *t = Tracks[std::size_t(i)];
    (*t)->AddRef();
    return S_OK;
  }
};

class Service;

// What a program's load does: the status it answers and the missing files it reports first.
struct LoadScript {
  // Answered only after the events have gone out, so a failing load still reports its missing
  // files.
  HRESULT Status = S_OK;
  std::vector<std::wstring> Missing;
  std::vector<std::int32_t> Answers;  // what the listener wrote, per event
  std::vector<DWORD> Threads;         // the thread of each load
  std::wstring LastText;
};

// A program with fixed track lists whose load is played from the owner's LoadScript. The
// constructor and LoadFromText are defined below Service, because the load reaches into its
// members.
class Program : public TCom<IProgram, IProgramSerializer> {
public:
  Program(Service* owner, int id);
  ~Program() override {
    video->Release();
    audio->Release();
  }
  const int Id;
  // A plain pointer with no reference, so the service must outlive a program that is still to be
  // loaded.
  Service* const Owner;
  TrackList* video = new TrackList;
  TrackList* audio = new TrackList;

  HRESULT VE_CALL GetVideoTracks(ITrackList** t) override {
    *t = video;
    video->AddRef();
    return S_OK;
  }
  HRESULT VE_CALL GetAudioTracks(ITrackList** t) override {
    *t = audio;
    audio->AddRef();
    return S_OK;
  }
  // The program itself serves as the stream object, so a caller can compare identities but gets no
  // frames from it.
  HRESULT VE_CALL GetVideoStream(IUnknown** s) override {
    *s = static_cast<IProgram*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT VE_CALL GetAudioStream(IUnknown** s) override {
    *s = nullptr;
    return E_NOTIMPL;
  }
  HRESULT VE_CALL Reserved3() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved4() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved5() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
  HRESULT VE_CALL LoadFromText(const wchar_t* text) override;
  HRESULT VE_CALL SaveToText(BSTR* text) override {
    // The first program of a service gives "program 1". The string is a BSTR that the caller frees
    // with SysFreeString.
    const std::wstring s = L"program " + std::to_wstring(Id);
    *text = SysAllocStringLen(s.data(), UINT(s.size()));
    return S_OK;
  }
};

class Service : public TCom<ICorvane> {
public:
  std::vector<IEventListener*> Listeners;
  // Counts programs created and numbers them from 1; it does not go down when one is released.
  int Programs = 0;
  int Removed = 0;
  LoadScript Load;
  std::int32_t ClipRate = 25;

  HRESULT VE_CALL AddListener(IEventListener* l) override {
    // The reference is given back by RemoveListener or by the destructor. A listener added twice
    // is stored twice, hears each event twice and needs two removals.
    l->AddRef();
    Listeners.push_back(l);
    return S_OK;
  }
  HRESULT VE_CALL RemoveListener(IEventListener* l) override {
    for (auto it = Listeners.begin(); it != Listeners.end(); ++it)
      if (*it == l) {
        // Erased before the release, which may destroy the listener, so the list does not keep a
        // dead pointer.
        Listeners.erase(it);
        l->Release();
        ++Removed;
        return S_OK;
      }
    // An unknown listener changes nothing and is not counted in Removed.
    return S_FALSE;
  }
  HRESULT VE_CALL CreateClip(const ClipCreatingArgs* args, IClip** c) override {
    // Refused without a resource, and the caller's pointer is not written.
    if (!args->Resource) return E_POINTER;
    auto* clip = new Clip;
    clip->Type = args->Kind;
    clip->Rate = ClipRate;
    // At the default rate of 25, 1003 frames last 40.12 seconds, so the length is not a whole
    // number of seconds.
    clip->Out = 1003;
    clip->Source = args->Resource;
    *c = clip;
    return S_OK;
  }
  HRESULT VE_CALL Reserved6() override { return E_NOTIMPL; }
  HRESULT VE_CALL Reserved7() override { return E_NOTIMPL; }
  HRESULT VE_CALL CreateProgram(void*, IProgram** p) override {
    *p = new Program(this, ++Programs);
    return S_OK;
  }
  ~Service() override {
    // Listeners left at the end are released but not added to Removed, which counts explicit
    // removals only.
    for (IEventListener* l : Listeners) l->Release();
  }
};

inline Program::Program(Service* owner, int id) : Id(id), Owner(owner) {
  // One video track and two audio tracks; each list takes over the creation reference of its
  // tracks.
  video->Tracks.push_back(new Track);
  audio->Tracks.push_back(new Track);
  audio->Tracks.push_back(new Track);
}

inline HRESULT VE_CALL Program::LoadFromText(const wchar_t* text) {
  // Taken by reference, so what is recorded here can be read by the test after the load.
  LoadScript& s = Owner->Load;
  s.LastText = text;
  s.Threads.push_back(GetCurrentThreadId());
  // Each path goes to every listener before the next path does. Two paths and two listeners give
  // four answers, in that order, and the event further down adds one more per listener.
  for (const std::wstring& path : s.Missing) {
    for (IEventListener* l : Owner->Listeners) {
      // A new event for each listener, so one listener's answer does not reach the next.
      EngineEvent ev{};
      ev.Id = ve::kEventMediaMissing;
      ev.Path = path.c_str();
      l->OnEvent(this, &ev);
      s.Answers.push_back(ev.Answer);
    }
  }
  // An event the service does not know is ignored.
  for (IEventListener* l : Owner->Listeners) {
    EngineEvent ev{};
    ev.Id = 0x20002;
    ev.Path = L"ignored";
    // Preset so that a listener leaving the event alone shows up as a 7 in Answers.
    ev.Answer = 7;
    l->OnEvent(this, &ev);
    s.Answers.push_back(ev.Answer);
  }
  return s.Status;
}

// One class answers for video and audio alike; the methods both interfaces declare share a single
// body.
class VideoInfo : public TCom<IVideoInfo, IAudioInfo> {
public:
  std::int32_t Scale = 25;
  std::int64_t Length = 100;
  HRESULT VE_CALL GetTimeScale(std::int32_t* s) override {
    *s = Scale;
    return S_OK;
  }
  HRESULT VE_CALL GetLength(std::int64_t* l) override {
    *l = Length;
    return S_OK;
  }
  HRESULT VE_CALL GetFrameDuration(std::int32_t* d) override {
    *d = 1;
    return S_OK;
  }
  HRESULT VE_CALL GetFrameSize(std::int32_t*, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetAspect(std::int32_t*, std::int32_t*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetCodecName(BSTR*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetBitRate(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetSampleRate(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetChannels(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetSampleFormat(std::int32_t*) override { return E_NOTIMPL; }
};

// A media resource with at most one video and one audio stream.
class Resource : public TCom<IAVResource> {
public:
  VideoInfo* Video = nullptr;  // owned when set
  VideoInfo* Audio = nullptr;
  // In milliseconds, and in step with a default VideoInfo: 100 frames at 25 are 4 seconds.
  std::int64_t Duration = 4000;
  std::wstring Name = L"beach";
  ~Resource() override {
    if (Video) Video->Release();
    if (Audio) Audio->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // TCom compares only the listed IAVResource, so its base interface is answered here. A null
    // out pointer falls through to TCom, which returns E_POINTER.
    if (out && IsEqualIID(iid, ve::IID_IMediaResource)) {
      *out = static_cast<IMediaResource*>(this);
      AddRef();
      return S_OK;
    }
    return TCom::QueryInterface(iid, out);
  }
  std::uint8_t VE_CALL GetKind() override { return 1; }
  HRESULT VE_CALL SetThumbnailSize(std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER**, void**) override { return E_FAIL; }
  HRESULT VE_CALL GetThumbnailFile(BSTR*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetDisplayName(BSTR* n) override {
    *n = SysAllocString(Name.c_str());
    return S_OK;
  }
  HRESULT VE_CALL SetDisplayName(const wchar_t*) override { return S_OK; }
  HRESULT VE_CALL GetFileName(BSTR*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetInfoText(BSTR*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetTypeName(BSTR*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetDuration(std::int64_t* ms) override {
    *ms = Duration;
    return S_OK;
  }
  HRESULT VE_CALL GetFileSize(std::int64_t*) override { return E_NOTIMPL; }
  HRESULT VE_CALL GetVideoCount(std::int32_t* n) override {
    *n = Video ? 1 : 0;
    return S_OK;
  }
  HRESULT VE_CALL GetAudioCount(std::int32_t* n) override {
    *n = Audio ? 1 : 0;
    return S_OK;
  }
  HRESULT VE_CALL GetVideoInfo(std::int32_t i, IVideoInfo** v) override {
    // With one stream at most, 0 is the only valid index, and only when the stream is set.
    if (i != 0 || !Video) return E_INVALIDARG;
    *v = Video;
    Video->AddRef();
    return S_OK;
  }
  HRESULT VE_CALL GetAudioInfo(std::int32_t i, IAudioInfo** a) override {
    if (i != 0 || !Audio) return E_INVALIDARG;
    *a = Audio;
    Audio->AddRef();
    return S_OK;
  }
};

}  // namespace fake

/*
 * Carries out the timeline's operations on the media engine. An operation typically queries the
 * interfaces it needs, turns milliseconds into frames at the track's or clip's rate, calls the
 * engine, and turns the engine's answer back before it writes any result. The engine service, the
 * current program and an event listener are set up by Init and shared by the methods. While a
 * project loads, the engine reports missing media to the listener, whose list LoadProject then
 * shows. A load fills a second program and swaps it in only on success, so the current one stays
 * usable until then.
 */
#include "TimelineService.h"

#include <cmath>

#include "EngineQuery.h"
#include "threads.h"
#include "typinfo.h"
#include "ve_entry.h"

RW_REGISTER(TProjectEventListener) {}
RW_REGISTER(TTimeLineService) {}

namespace {

// ---------------------------------------------------------------------------------------
// The conversions need the x87 unit's 64-bit precision and rounding to nearest. New
// Windows threads start at 53-bit precision (and a project loads on a worker thread), so
// each conversion sets the control word for its own span and restores it after.
class TExtendedPrecision {
public:
  TExtendedPrecision() {
#if defined(__i386__)
    asm volatile("fnstcw %0" : "=m"(FSaved));
    // Only the precision and rounding fields change; the exception masks stay as they were. A
    // control word of 0x027F, for example, becomes 0x037F.
    FWanted = static_cast<uint16_t>((FSaved & ~0x0F00u) | 0x0300u);  // PC = 64 bits, RC = nearest
    if (FWanted != FSaved) asm volatile("fldcw %0" : : "m"(FWanted) : "memory");
#endif
  }
  ~TExtendedPrecision() {
#if defined(__i386__)
    if (FWanted != FSaved) asm volatile("fldcw %0" : : "m"(FSaved) : "memory");
#endif
  }
  TExtendedPrecision(const TExtendedPrecision&) = delete;
  TExtendedPrecision& operator=(const TExtendedPrecision&) = delete;

private:
  uint16_t FSaved = 0;
  uint16_t FWanted = 0;
};

// Keeps the compiler from moving a computation across the control-word changes: the value
// is "rewritten" in memory at this point, so its uses come after and its definition before.
template <class T>
inline void Fence(T& Value) {
  asm volatile("" : "+m"(Value));
}

// The nearest Int64, halves to even; false outside Int64 (and for NaN).
bool RoundHalfEven(long double X, int64_t& Out) {
  // rintl follows the rounding mode in force, so halves go to even only while a TExtendedPrecision
  // is alive: 2.5 gives 2 and 3.5 gives 4.
  const long double r = rintl(X);
  // The upper bound is exclusive because 2^63 itself does not fit. The condition is written as a
  // negated "in range" so that NaN, which fails every comparison, is refused too.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
  Out = static_cast<int64_t>(r);
  return true;
}

// Value / Divisor * Factor or Value * Factor / Divisor in extended precision, with an
// integer product formed exactly first when Exact.
bool Convert(int64_t Value, int64_t Factor, int64_t Divisor, bool Exact, int64_t& Out) {
  // A rate of 0 or below from the engine ends here as a failed conversion, whichever side of the
  // division it is on.
  if (Factor <= 0 || Divisor <= 0) return false;
  TExtendedPrecision precision;
  int64_t v = Value, f = Factor, d = Divisor;
  Fence(v);
  Fence(f);
  Fence(d);
  long double x;
  if (Exact) {
    int64_t product;
    // The exact form gives up when the product leaves 64 bits, where the other form can still
    // answer. In return its halves are true halves: 60 ms at rate 25 is 1500 / 1000 = 1.5, which
    // gives 2.
    if (__builtin_mul_overflow(v, f, &product)) return false;
    x = static_cast<long double>(product) / static_cast<long double>(d);
  } else {
    // Dividing first cannot overflow an integer, but the quotient is already rounded: 60 / 1000
    // has no exact binary form, so a result that should be a half may fall to either side of it.
    x = static_cast<long double>(v) / static_cast<long double>(d) * static_cast<long double>(f);
  }
  // Together with the fences on the inputs and on r, this holds the division and the rounding
  // between the two control-word changes.
  Fence(x);
  int64_t r;
  const bool ok = RoundHalfEven(x, r);
  Fence(r);
  if (ok) Out = r;
  return ok;
}

// ---------------------------------------------------------------------------------------
// The status of these two calls is not looked at: a failed call leaves the rate at 1.
int32_t RateOf(ITrack* Track) {
  int32_t rate = 1;
  Track->GetFrameRate(&rate);
  return rate;
}

int32_t RateOf(IClip* Clip) {
  int32_t rate = 1;
  Clip->GetFrameRate(&rate);
  return rate;
}

// A transition keeps this many frames away from its host clip's ends; a transition's out
// point of 0 ms becomes this length.
constexpr int64_t TransitionMargin = 100;

constexpr int32_t EngineMediaMissing = ve::kEventMediaMissing;
constexpr HRESULT EngineUnknownProject = ve::kStatusUnknownProject;
constexpr HRESULT EngineMediaOutOfLimits = ve::kStatusMediaOutOfLimits;

}  // namespace

// Milliseconds to frames multiplies by the rate and divides by 1000; the way back swaps the two,
// so 1000 ms at rate 25 is 25 frames and 25 frames are 1000 ms. An operation should use the same
// form in both directions, or a value near a half can come back different.
bool MsToFramesScaled(int64_t Ms, int32_t Rate, int64_t& Frames) { return Convert(Ms, Rate, 1000, false, Frames); }
bool FramesToMsScaled(int64_t Frames, int32_t Rate, int64_t& Ms) { return Convert(Frames, 1000, Rate, false, Ms); }
bool MsToFramesExact(int64_t Ms, int32_t Rate, int64_t& Frames) { return Convert(Ms, Rate, 1000, true, Frames); }
bool FramesToMsExact(int64_t Frames, int32_t Rate, int64_t& Ms) { return Convert(Frames, 1000, Rate, true, Ms); }

// ---------------------------------------------------------------------------------------
void TProjectEventListener::Init() {
  inherited::Init();
  FMissingFiles = Create<TStringList>();  // compares without regard to case
}

void TProjectEventListener::Destroy() {
  FreeAndNil(FMissingFiles);
  inherited::Destroy();
}

bool TProjectEventListener::GetInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, ve::IID_IEventListener)) {
    *ppv = static_cast<IEventListener*>(this);
    return true;
  }
  return inherited::GetInterface(riid, ppv);
}

// The engine calls this during a load. Events of other kinds are answered with 0 and left
// unchanged.
HRESULT STDMETHODCALLTYPE TProjectEventListener::OnEvent(void* /*Sender*/, EngineEvent* Event) {
  if (!Event || Event->Id != EngineMediaMissing) return 0;
  Event->Answer = -1;  // keep the file's clips, offline
  // The answer is already set by now, so it stands even if recording the name fails. No C++
  // exception may travel back through the engine's call.
  try {
    if (Event->Path) {
      const UnicodeString path(Event->Path);
      // Several clips can use the same file; the lookup keeps one entry for each, and paths that
      // differ only in case count as one.
      if (FMissingFiles->IndexOf(path) < 0) FMissingFiles->Add(path);
    }
  } catch (...) {
    // Out of memory while recording a name: the load goes on without it.
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
#ifdef RW_NO_EDITING_ENGINE
void TTimeLineService::Init() { Init(nullptr); }
#else
// With the engine built in, its own factory is used. Under RW_NO_EDITING_ENGINE the factory is
// nullptr, FService stays empty, and the operations that need it answer failure.
void TTimeLineService::Init() { Init(&CreateServiceInstance); }
#endif

void TTimeLineService::Init(TCorvaneFactory Factory) {
  inherited::Init();
  // Without a service no listener is made either, so code that uses FListener must have tested
  // FService first, as LoadProject does.
  if (!Factory || !Take(FService, Factory)) return;
  char buffer[512] = {};  // neither filled nor read by either side
  // A failure here is let pass: the service then runs without a program, which is why methods that
  // use FProgram test it. A later successful LoadProject can still supply one.
  Take(FProgram, [&](IProgram** p) { return FService->CreateProgram(buffer, p); });
  FListener = Create<TProjectEventListener>();
  // This reference keeps the listener alive; FListener is a plain pointer to the same object, used
  // to reach its list.
  FListenerIntf = TIntf<IEventListener>(FListener);
  FService->AddListener(FListenerIntf.Get());
}

void TTimeLineService::Destroy() {
  // The listener is taken off the engine before its reference goes, so the engine cannot send an
  // event to a destroyed object. The program is released before the service that made it.
  if (FService && FListenerIntf) FService->RemoveListener(FListenerIntf.Get());
  FListener = nullptr;
  FListenerIntf.Reset();
  FProgram.Reset();
  FService.Reset();
  inherited::Destroy();
}

void TTimeLineService::CloneClip(IInterface* Clip, TIntf<IInterface>& NewClip) {
  // Cleared first, so each early return below leaves nil.
  NewClip.Reset();
  TIntf<IClip> clip = Query<IClip>(Clip);
  if (!clip) return;
  TIntf<IClip> copy;
  if (Take(copy, [&](IClip** p) { return clip->Clone(p); })) NewClip = TIntf<IInterface>(copy.Get());
}

void TTimeLineService::GetTrack(uint8_t Kind, int Index, TIntf<IInterface>& Track) {
  Track.Reset();
  // Kinds above 1 must be turned away here, because the choice below treats everything but 0 as
  // audio.
  if (!FProgram || Kind > 1) return;
  TIntf<ITrackList> list;
  if (!Take(list, [&](ITrackList** p) { return Kind == 0 ? FProgram->GetVideoTracks(p) : FProgram->GetAudioTracks(p); }))
    return;
  TIntf<IUnknown> track;
  if (!Take(track, [&](IUnknown** p) { return list->GetTrack(Index, p); })) return;
  // The query is only a test: an object that is not an ITrack is dropped and Track stays nil.
  if (Query<ITrack>(track.Get())) Track = track;
}

bool TTimeLineService::CreateClip(uint8_t Kind, IInterface* Resource, TIntf<IInterface>& Clip,
                                  int64_t& DurationMs) {
  if (!FService) return false;
  TIntf<IMediaResource> resource = Query<IMediaResource>(Resource);
  if (!resource) return false;
  // The remaining fields go to the engine as zero. The resource pointer is borrowed, kept alive by
  // the local reference for the length of the call.
  ClipCreatingArgs args{};
  args.Kind = Kind;
  args.Resource = resource.Get();
  TIntf<IClip> clip;
  if (!Take(clip, [&](IClip** p) { return FService->CreateClip(&args, p); })) return false;
  int32_t rate = 1;
  // Here a failed rate call ends the operation instead of falling back to 1, since a wrong rate
  // would give a wrong duration.
  if (FAILED(clip->GetFrameRate(&rate))) return false;
  int64_t ms;
  // Converted before anything is handed over, so the clip and its duration are set together or not
  // at all: 250 frames at rate 25 give 10000 ms.
  if (!FramesToMsScaled(clip->GetLength(), rate, ms)) return false;
  Clip = TIntf<IInterface>(clip.Get());
  DurationMs = ms;
  return true;
}

// The common start of InsertClip, RemoveClip and MoveClip. After a false answer one of the two
// references may still be filled; the callers hold them in locals, which release it.
bool TTimeLineService::EditTargets(IInterface* Clip, IInterface* Track, TIntf<IClip>& AClip,
                                   TIntf<ITrack>& ATrack) const {
  if (!FService) return false;
  ATrack = Query<ITrack>(Track);
  AClip = Query<IClip>(Clip);
  return ATrack && AClip;
}

bool TTimeLineService::InsertClip(IInterface* Clip, IInterface* Track, int64_t PositionMs,
                                  int64_t& ActualMs) {
  TIntf<IClip> clip;
  TIntf<ITrack> track;
  if (!EditTargets(Clip, Track, clip, track)) return false;
  const int32_t rate = RateOf(track.Get());
  int64_t frames, actual = 0, ms;
  if (!MsToFramesScaled(PositionMs, rate, frames)) return false;
  // The engine may place the clip elsewhere than asked, so the answer is built from the position
  // it reports and not from PositionMs.
  if (FAILED(track->InsertClip(clip.Get(), frames, &actual))) return false;
  if (!FramesToMsScaled(actual, rate, ms)) return false;
  ActualMs = ms;
  return true;
}

bool TTimeLineService::RemoveClip(IInterface* Clip, IInterface* Track) {
  TIntf<IClip> clip;
  TIntf<ITrack> track;
  return EditTargets(Clip, Track, clip, track) && SUCCEEDED(track->RemoveClip(clip.Get()));
}

bool TTimeLineService::MoveClip(IInterface* Clip, IInterface* Track, int64_t PositionMs, int64_t& ActualMs,
                                bool WantResult) {
  TIntf<IClip> clip;
  TIntf<ITrack> track;
  if (!EditTargets(Clip, Track, clip, track)) return false;
  const int32_t rate = RateOf(track.Get());
  int64_t frames, actual = 0, ms;
  // Moving uses the exact conversions both ways, while InsertClip uses the scaled ones.
  if (!MsToFramesExact(PositionMs, rate, frames)) return false;
  // Without WantResult the engine gets no place to report to, and ActualMs is left alone.
  if (FAILED(track->MoveClip(clip.Get(), frames, WantResult ? &actual : nullptr))) return false;
  if (!WantResult) return true;
  if (!FramesToMsExact(actual, rate, ms)) return false;
  ActualMs = ms;
  return true;
}

bool TTimeLineService::MoveTransition(IInterface* TransClip, IInterface* HostClip, IInterface* Track,
                                      int64_t PositionMs, int64_t& ActualMs, bool WantResult) {
  if (!FService) return false;
  TIntf<ITrack> track = Query<ITrack>(Track);
  TIntf<IClip> trans = Query<IClip>(TransClip);
  TIntf<IClip> host = Query<IClip>(HostClip);
  if (!track || !trans || !host) return false;
  const int32_t rate = RateOf(track.Get());
  int64_t hostStart = 0;
  // Positions on the track are frames at the track's rate, so the requested time is converted at
  // that rate too and can be compared with the host's start and end directly.
  if (FAILED(track->GetClipPosition(host.Get(), &hostStart))) return false;
  const int64_t hostLength = host->GetLength();
  int64_t frames, hostEnd, ms;
  if (!MsToFramesScaled(PositionMs, rate, frames)) return false;
  // Besides the sum for the host's end, this makes sure that adding or subtracting the margin
  // below cannot overflow.
  if (__builtin_add_overflow(hostStart, hostLength, &hostEnd) || hostStart > INT64_MAX - TransitionMargin ||
      hostEnd < INT64_MIN + TransitionMargin)
    return false;
  // A position at or before the host's start, or at or after its end, is moved inside by the
  // margin; one strictly between them is passed on unchanged. With a host from frame 500 to 750,
  // 500 becomes 600 and 760 becomes 650.
  if (frames <= hostStart) frames = hostStart + TransitionMargin;
  if (frames >= hostEnd) frames = hostEnd - TransitionMargin;
  int64_t actual = 0;
  if (FAILED(track->MoveClip(trans.Get(), frames, WantResult ? &actual : nullptr))) return false;
  if (!WantResult) return true;
  if (!FramesToMsScaled(actual, rate, ms)) return false;
  ActualMs = ms;
  return true;
}

bool TTimeLineService::SetClipTrim(IInterface* Clip, bool IsIn, int64_t Ms, int64_t& ActualMs) {
  if (!FService) return false;
  TIntf<IClip> clip = Query<IClip>(Clip);
  if (!clip) return false;
  // No track is given here, so the clip's own rate is used in both directions.
  const int32_t rate = RateOf(clip.Get());
  int64_t frames, actual = 0, ms;
  if (!MsToFramesExact(Ms, rate, frames)) return false;
  HRESULT hr;
  if (IsIn) {
    hr = clip->SetInPoint(frames, &actual);
  } else {
    // Only a transition's out point is treated this way; an in point of 0 stays 0. The test is on
    // the milliseconds asked for, not on the converted frames. If the engine accepts the 100
    // frames at rate 25, ActualMs becomes 4000.
    if ((clip->GetClipType() & 0xFF) == ve::kClipTransition && Ms == 0) frames = TransitionMargin;
    hr = clip->SetOutPoint(frames, &actual);
  }
  if (FAILED(hr) || !FramesToMsExact(actual, rate, ms)) return false;
  ActualMs = ms;
  return true;
}

bool TTimeLineService::GetClipThumbnail(int Width, int Height, IInterface* Clip, BITMAPINFOHEADER*& Header,
                                        void*& Bits) {
  if (Width <= 0 || Height <= 0) return false;
  TIntf<IClip> clip = Query<IClip>(Clip);
  // The size is a setting of the clip, so it has to be set before the picture is asked for.
  if (!clip || FAILED(clip->SetThumbnailSize(Width, Height))) return false;
  BITMAPINFOHEADER* header = nullptr;
  void* bits = nullptr;
  // A successful call with a missing header or missing bits also counts as a failure; the caller's
  // two pointers are written together or not at all.
  if (FAILED(clip->GetThumbnail(&header, &bits)) || !header || !bits) return false;
  Header = header;
  Bits = bits;
  return true;
}

bool TTimeLineService::GetClipCount(IInterface* Track, int& Count) {
  TIntf<ITrack> track = Query<ITrack>(Track);
  int32_t n = 0;
  if (!track || FAILED(track->GetClipCount(&n))) return false;
  Count = n;
  return true;
}

bool TTimeLineService::GetClip(IInterface* Track, int Index, TIntf<IInterface>& Clip) {
  TIntf<ITrack> track = Query<ITrack>(Track);
  TIntf<IUnknown> clip;
  // The item is handed over without checking that it is a clip; operations that later receive it
  // query for IClip themselves.
  if (!track || !Take(clip, [&](IUnknown** p) { return track->GetClip(Index, p); })) return false;
  Clip = clip;
  return true;
}

bool TTimeLineService::GetClipInfo(IInterface* Track, IInterface* Clip, TClipInfo& Info) {
  TIntf<ITrack> track = Query<ITrack>(Track);
  TIntf<IClip> clip = Query<IClip>(Clip);
  if (!track || !clip) return false;
  int32_t rate = 1;
  // The track's rate converts the position as well as the in and out points below, so a failure to
  // get it ends the call before any field is written.
  if (FAILED(track->GetFrameRate(&rate))) return false;
  int64_t frames = 0, ms;
  if (FAILED(track->GetClipPosition(clip.Get(), &frames)) || !FramesToMsScaled(frames, rate, ms)) return false;
  // Fields are written as they become known: position, source duration, name, resource, in point,
  // out point, clip type. After a false answer Info can hold a mix of new and old values.
  Info.Position = ms;
  TIntf<IMediaResource> source;
  if (!Take(source, [&](IMediaResource** p) { return clip->GetSource(p); })) return false;
  int64_t duration = 0;
  if (FAILED(source->GetDuration(&duration))) return false;
  // Taken as the source gives it, with no frame conversion.
  Info.SourceDuration = duration;
  BSTR name = nullptr;
  if (FAILED(source->GetDisplayName(&name))) return false;
  Info.SourceName = TakeBstr(name);
  Info.Resource = TIntf<IInterface>(source.Get());
  if (FAILED(clip->GetInPoint(&frames)) || !FramesToMsScaled(frames, rate, ms)) return false;
  Info.InPoint = ms;
  if (FAILED(clip->GetOutPoint(&frames)) || !FramesToMsScaled(frames, rate, ms)) return false;
  Info.OutPoint = ms;
  // Only the low seven bits are kept as the type.
  Info.ClipType = clip->GetClipType() & 0x7F;
  return true;
}

bool TTimeLineService::SetClipProperty(IInterface* Clip, const wchar_t* Name, int Value) {
  TIntf<IClip> clip = Query<IClip>(Clip);
  return clip && Name && SUCCEEDED(clip->SetProperty(Name, Value));
}

bool TTimeLineService::GetClipProperty(IInterface* Clip, const wchar_t* Name, int& Value) {
  TIntf<IClip> clip = Query<IClip>(Clip);
  int32_t v = 0;
  if (!clip || !Name || FAILED(clip->GetProperty(Name, &v))) return false;
  Value = v;  // a property never set reads 0
  return true;
}

namespace {

// A stream's length in milliseconds; 0 without a time scale or when it does not fit.
template <class TInfo>
int64_t StreamDurationMs(TInfo* Info) {
  // The scale is the number of length units in a second: a length of 90000 at scale 30000 gives
  // 3000 ms. Starting from 0 makes a scale that is never filled in end as a duration of 0.
  int32_t scale = 0;
  int64_t length = 0, ms = 0;
  Info->GetTimeScale(&scale);
  Info->GetLength(&length);
  if (scale == 0 || !FramesToMsExact(length, scale, ms)) return 0;
  return ms;
}

}  // namespace

int64_t TTimeLineService::GetVideoDuration(IInterface* Resource) {
  // The object must answer as a media resource and as an IAVResource; lacking either, it has a
  // duration of 0, the same answer as for a missing stream.
  if (!FService || !Query<IMediaResource>(Resource)) return 0;
  TIntf<IAVResource> av = Query<IAVResource>(Resource);
  TIntf<IVideoInfo> info;
  if (!av || !Take(info, [&](IVideoInfo** p) { return av->GetVideoInfo(0, p); })) return 0;
  return StreamDurationMs(info.get());
}

int64_t TTimeLineService::GetAudioDuration(IInterface* Resource) {
  if (!FService || !Query<IMediaResource>(Resource)) return 0;
  TIntf<IAVResource> av = Query<IAVResource>(Resource);
  TIntf<IAudioInfo> info;
  if (!av || !Take(info, [&](IAudioInfo** p) { return av->GetAudioInfo(0, p); })) return 0;
  return StreamDurationMs(info.get());
}

bool TTimeLineService::SetAudioFade(IInterface* Clip, int FadeIn, int FadeOut) {
  TIntf<IAudioClipProcessor> audio = Query<IAudioClipProcessor>(Clip);
  // Fade values pass to the engine and back as they are; no rate or millisecond conversion is
  // applied.
  return audio && SUCCEEDED(audio->SetFades(FadeIn, FadeOut));
}

bool TTimeLineService::GetAudioFade(IInterface* Clip, int& FadeIn, int& FadeOut) {
  TIntf<IAudioClipProcessor> audio = Query<IAudioClipProcessor>(Clip);
  int32_t in = 0, out = 0;
  if (!audio || FAILED(audio->GetFades(&in, &out))) return false;
  FadeIn = in;
  FadeOut = out;
  return true;
}

// Status and reason are set as a pair on each path through LoadProject, so a reason from an
// earlier load does not linger. S_OK is a complete load, S_FALSE a load with missing media, and a
// failure code a refused one.
void TTimeLineService::SetLoadResult(HRESULT Status, const wchar_t* Reason) {
  FLastLoadStatus = Status;
  FLastLoadError = Reason;
}

// The text is outside input (users move, edit and share project files): the engine parses
// all of it before it applies anything, and a text it refuses leaves the current program
// untouched, since the load goes into a fresh program that replaces the current one only on
// success.
bool TTimeLineService::LoadProject(const WideString& Text) {
  if (!FService) {
    SetLoadResult(E_FAIL, L"the media engine is not available");
    return false;
  }
  // The listener adds to this list while the engine loads, so it must be emptied before the load
  // starts.
  FListener->MissingFiles()->Clear();  // also when no program can be had: no stale list
  TIntf<IProgram> program;
  char buffer[512] = {};
  if (!Take(program, [&](IProgram** p) { return FService->CreateProgram(buffer, p); })) {
    SetLoadResult(E_FAIL, L"the media engine could not make a program");
    return false;
  }

  bool loaded = false;
  // A NUL would end the text early for the engine, which could then take a cut text whole.
  if (Text.find(L'\0') != WideString::npos) {
    SetLoadResult(E_FAIL, L"the project text is damaged (it holds a NUL character)");
  } else if (TIntf<IProgramSerializer> serializer = Query<IProgramSerializer>(program.Get()); !serializer) {
    SetLoadResult(E_NOINTERFACE, L"the media engine cannot read project texts");
  } else {
    // The engine calls the listener's OnEvent from inside this call, so the missing files are
    // known when it returns.
    const HRESULT status = serializer->LoadFromText(Text.c_str());
    // The two specific codes are tested before the general failure test, which would otherwise
    // give them the less helpful reason.
    if (status == EngineUnknownProject) {
      SetLoadResult(status, L"the text is not a project of a version this program reads");
    } else if (status == EngineMediaOutOfLimits) {
      SetLoadResult(status, Format(L"a media record of the project is outside what the media engine keeps (frames of "
                                   L"at most %d pixels a side, at most %d Hz and %d sound channels, frame rates and "
                                   L"aspects in lowest terms)",
                                   {ve::kMaxMediaFrameSide, ve::kMaxMediaSampleRate, ve::kMaxMediaChannels})
                                .c_str());
    } else if (FAILED(status)) {
      SetLoadResult(status, L"the project text is damaged or incomplete");
    } else {
      loaded = true;
      SetLoadResult(FListener->MissingFiles()->Count() > 0 ? S_FALSE : S_OK, L"");
    }
  }

  // The list is shown after a failure as well; the program is swapped (or dropped) even when
  // showing it raises, and the error goes on afterwards.
  std::exception_ptr showError;
  if (FListener->MissingFiles()->Count() > 0) {
    try {
      ShowMissingFiles();
    } catch (...) {
      showError = std::current_exception();
    }
  }
  // Until this line FProgram is still the earlier program, also while the missing files are being
  // shown. The assignment lets go of the earlier program's reference.
  if (loaded) FProgram = program;
  // After a failed load this drops the half-filled program before any stored error is raised
  // again.
  program.Reset();
  if (showError) std::rethrow_exception(showError);
  return loaded;
}

void TTimeLineService::ShowMissingFiles() {
  // With no handler set the list is not shown, but it stays in the listener and the result of the
  // load is the same.
  if (!FOnShowErrorInfo) return;
  // The handler and the list pointer are copied for the closure. The list belongs to the listener
  // and is not changed meanwhile by this load, since the engine call is over and Synchronize
  // waits.
  TShowErrorInfoEvent show = FOnShowErrorInfo;
  TStringList* lines = FListener->MissingFiles();
  // On the main thread this runs at once; from a worker it waits until the main thread ran it.
  TThread::Synchronize(nullptr, [this, show, lines] { show(this, lines, MissingMediaTitleKey); });
}

bool TTimeLineService::SaveProject(WideString& Text) {
  // An empty FProgram passes through the query as nil, so a service without a program answers
  // false here.
  TIntf<IProgramSerializer> serializer = Query<IProgramSerializer>(FProgram.Get());
  if (!serializer) return false;
  BSTR text = nullptr;
  if (FAILED(serializer->SaveToText(&text))) return false;
  // Written only after the engine succeeded; the engine's string is freed in the same step.
  Text = TakeBstr(text);
  return true;
}

// The stream comes from the program held at the time of the call. One fetched before a successful
// LoadProject came from the earlier program, so it has to be asked for again after a load.
bool TTimeLineService::GetVideoStream(TIntf<IInterface>& Stream) {
  TIntf<IUnknown> stream;
  if (!FProgram || !Take(stream, [&](IUnknown** p) { return FProgram->GetVideoStream(p); })) return false;
  Stream = stream;
  return true;
}

bool TTimeLineService::GetAudioStream(TIntf<IInterface>& Stream) {
  TIntf<IUnknown> stream;
  if (!FProgram || !Take(stream, [&](IUnknown** p) { return FProgram->GetAudioStream(p); })) return false;
  Stream = stream;
  return true;
}

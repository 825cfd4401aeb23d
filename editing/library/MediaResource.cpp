/*
 * Turns the engine's result codes and out pointers into plain return values. Nearly every getter
 * passes a small lambda to Number, Pair or Text, and these helpers decide in one place what a
 * missing interface or a failed call answers. TMediaResource reaches the engine through MediaIntf,
 * which its two derived classes supply from their own FIntf. TAVResource asks for its streams
 * once, in Init, and from then on answers counts and details from its own lists. It owns those
 * stream objects until Destroy.
 */
#include "MediaResource.h"

#include "EngineQuery.h"
#include "typinfo.h"

RW_REGISTER(TVideoInfo) {}
RW_REGISTER(TAudioInfo) {}
RW_REGISTER(TMediaResource) {}
RW_REGISTER(TAVResource) {}
RW_REGISTER(TTransitionResource) {}

namespace {

// A number the engine answers through an out pointer; 0 without the interface or on failure.
template <class T, class P, class F>
T Number(P* Intf, F&& Call) {
  T v{};
  // Returns a fresh zero instead of v, so a value written by a call that then failed never gets
  // out.
  if (!Intf || FAILED(Call(Intf, &v))) return T{};
  return v;
}

// Two numbers the engine answers through out pointers; both 0 and false without the
// interface or on failure.
template <class P, class F>
bool Pair(P* Intf, int& A, int& B, F&& Call) {
  // The outs are cleared first and the engine writes to locals. If a call stored 720 for the width
  // and then failed, the caller would still see 0 and 0, never half a pair.
  A = B = 0;
  int32_t a = 0, b = 0;
  if (!Intf || FAILED(Call(Intf, &a, &b))) return false;
  A = a;
  B = b;
  return true;
}

// A text the engine answers as a BSTR; empty without the interface or on failure, which callers
// can't tell from a text that is really empty.
template <class P, class F>
UnicodeString Text(P* Intf, F&& Call) {
  BSTR b = nullptr;
  if (!Intf || FAILED(Call(Intf, &b))) return UnicodeString();
  return TakeBstr(b);
}

// Wraps each stream of one kind that the engine describes; Count and Get are the resource's
// calls for that kind.
template <class TInfo, class FCount, class FGet>
void ListStreams(IAVResource* Res, FCount Count, FGet Get, std::vector<TInfo*>& Out) {
  using I = typename TInfo::TEngineIntf;
  int32_t n = 0;
  // A failed count is treated as no streams, so Get is not called with a guessed index.
  if (FAILED((Res->*Count)(&n))) n = 0;
  for (int32_t i = 0; i < n; ++i) {
    TIntf<I> info;
    // A stream whose description fails is skipped and the loop goes on. With three streams where
    // index 1 fails, the list holds the engine's 0 and 2 at positions 0 and 1.
    if (Take(info, [&](I** out) { return (Res->*Get)(i, out); })) Out.push_back(Create<TInfo>(info.Get()));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
template <class I>
void TStreamInfo<I>::Init(I* Intf) {
  inherited::Init();
  FIntf = Intf;
}
template <class I>
int TStreamInfo<I>::GetTimeScale() {
  // A failure answers 0, so a caller that divides by the time scale has to check it first.
  return Number<int32_t>(FIntf.Get(), [](I* i, int32_t* v) { return i->GetTimeScale(v); });
}
template <class I>
int64_t TStreamInfo<I>::GetDuration() {
  // The engine calls this value the length; it is 64 bits wide, unlike the time scale it is
  // counted in.
  return Number<int64_t>(FIntf.Get(), [](I* i, int64_t* v) { return i->GetLength(v); });
}
template <class I>
UnicodeString TStreamInfo<I>::GetCodecName() {
  return Text(FIntf.Get(), [](I* i, BSTR* b) { return i->GetCodecName(b); });
}
template <class I>
int TStreamInfo<I>::GetBitRate() {
  return Number<int32_t>(FIntf.Get(), [](I* i, int32_t* v) { return i->GetBitRate(v); });
}
// The template's members are defined in this file, so other files can link to them only through
// these instantiations. A stream class over a third interface needs its own line here.
template class TStreamInfo<IVideoInfo>;
template class TStreamInfo<IAudioInfo>;

// ---------------------------------------------------------------------------------------
int TVideoInfo::GetFrameDuration() {
  return Number<int32_t>(FIntf.Get(), [](IVideoInfo* i, int32_t* v) { return i->GetFrameDuration(v); });
}
bool TVideoInfo::GetFrameSize(int& Width, int& Height) {
  return Pair(FIntf.Get(), Width, Height,
              [](IVideoInfo* i, int32_t* w, int32_t* h) { return i->GetFrameSize(w, h); });
}
bool TVideoInfo::GetFrameSize(POINT& Size) {
  int w, h;
  // The other overload sets both numbers even when it fails, so w and h are defined afterwards and
  // Size becomes 0 by 0.
  bool ok = GetFrameSize(w, h);
  Size = POINT{w, h};
  return ok;
}
bool TVideoInfo::GetAspect(int& A, int& B) {
  return Pair(FIntf.Get(), A, B, [](IVideoInfo* i, int32_t* a, int32_t* b) { return i->GetAspect(a, b); });
}

// ---------------------------------------------------------------------------------------
int TAudioInfo::GetSampleRate() {
  return Number<int32_t>(FIntf.Get(), [](IAudioInfo* i, int32_t* v) { return i->GetSampleRate(v); });
}
int TAudioInfo::GetChannels() {
  return Number<int32_t>(FIntf.Get(), [](IAudioInfo* i, int32_t* v) { return i->GetChannels(v); });
}
int TAudioInfo::GetSampleFormat() {
  return Number<int32_t>(FIntf.Get(), [](IAudioInfo* i, int32_t* v) { return i->GetSampleFormat(v); });
}

// ---------------------------------------------------------------------------------------
uint8_t TMediaResource::GetKind() { return MediaIntf() ? MediaIntf()->GetKind() : 0; }

void TMediaResource::SetThumbnailSize(int Width, int Height) {
  // The engine's result is dropped, so a refused size goes unnoticed by the caller.
  if (MediaIntf()) MediaIntf()->SetThumbnailSize(Width, Height);
}

bool TMediaResource::GetThumbnail(BITMAPINFOHEADER*& Header, void*& Bits) {
  Header = nullptr;
  Bits = nullptr;
  BITMAPINFOHEADER* h = nullptr;
  void* b = nullptr;
  // Success with either pointer nil also counts as no thumbnail. The outs are filled only
  // together, so a true result means both can be used.
  if (!MediaIntf() || FAILED(MediaIntf()->GetThumbnail(&h, &b)) || !h || !b) return false;
  Header = h;
  Bits = b;
  return true;
}

void TMediaResource::GetThumbnailFile(UnicodeString& Text) {
  // The parameter is also called Text and hides the helper, so the helper needs the leading
  // colons. Where the parameter has another name, as in GetDisplayName, the plain call is enough.
  Text = ::Text(MediaIntf(), [](IMediaResource* i, BSTR* b) { return i->GetThumbnailFile(b); });
}
void TMediaResource::GetDisplayName(UnicodeString& Name) {
  Name = Text(MediaIntf(), [](IMediaResource* i, BSTR* b) { return i->GetDisplayName(b); });
}
void TMediaResource::SetDisplayName(const UnicodeString& Name) {
  if (MediaIntf()) MediaIntf()->SetDisplayName(Name.c_str());
}
void TMediaResource::GetFileName(UnicodeString& Path) {
  Path = Text(MediaIntf(), [](IMediaResource* i, BSTR* b) { return i->GetFileName(b); });
}
void TMediaResource::GetInfoText(UnicodeString& Text) {
  Text = ::Text(MediaIntf(), [](IMediaResource* i, BSTR* b) { return i->GetInfoText(b); });
}
void TMediaResource::GetTypeName(UnicodeString& Text) {
  Text = ::Text(MediaIntf(), [](IMediaResource* i, BSTR* b) { return i->GetTypeName(b); });
}
int64_t TMediaResource::GetDuration() {
  return Number<int64_t>(MediaIntf(), [](IMediaResource* i, int64_t* v) { return i->GetDuration(v); });
}
int64_t TMediaResource::GetFileSize() {
  return Number<int64_t>(MediaIntf(), [](IMediaResource* i, int64_t* v) { return i->GetFileSize(v); });
}

// ---------------------------------------------------------------------------------------
void TAVResource::Init(IAVResource* Intf) {
  inherited::Init();
  FIntf = Intf;
  // Without an interface both lists stay empty and the counts answer 0.
  if (!FIntf) return;
  // The type of the list passed last decides which class wraps the streams, so the count call, the
  // info call and the list must all be of the same kind.
  ListStreams(FIntf.Get(), &IAVResource::GetVideoCount, &IAVResource::GetVideoInfo, FVideo);
  ListStreams(FIntf.Get(), &IAVResource::GetAudioCount, &IAVResource::GetAudioInfo, FAudio);
}

// Frees the stream objects before the resource lets go of its own interface, and the inherited
// part comes last. Pointers handed out by GetVideoInfo and GetAudioInfo are dead after this.
void TAVResource::Destroy() {
  for (TVideoInfo* v : FVideo) Free(v);
  for (TAudioInfo* a : FAudio) Free(a);
  FVideo.clear();
  FAudio.clear();
  FIntf.Reset();
  inherited::Destroy();
}

TIntf<IUnknown> TAVResource::GetIntf() { return TIntf<IUnknown>(FIntf.Get()); }
// Counts the streams that could be described, which may be fewer than the engine reports, so it is
// the right bound for GetVideoInfo.
int TAVResource::GetVideoCount() { return int(FVideo.size()); }
int TAVResource::GetAudioCount() { return int(FAudio.size()); }
TVideoInfo* TAVResource::GetVideoInfo(int Index) {
  // Index is a position in the list, not the engine's stream index. The resource keeps ownership
  // of the object it returns.
  return Index >= 0 && Index < int(FVideo.size()) ? FVideo[Index] : nullptr;
}
TAudioInfo* TAVResource::GetAudioInfo(int Index) {
  return Index >= 0 && Index < int(FAudio.size()) ? FAudio[Index] : nullptr;
}

// ---------------------------------------------------------------------------------------
void TTransitionResource::Init(ITransitionResource* Intf) {
  inherited::Init();
  FIntf = Intf;
}
TIntf<IUnknown> TTransitionResource::GetIntf() { return TIntf<IUnknown>(FIntf.Get()); }
int TTransitionResource::GetTransitionValue() {
  // A failure gives 0, with nothing to tell it from a real value of 0.
  return Number<int32_t>(FIntf.Get(), [](ITransitionResource* i, int32_t* v) { return i->GetTransitionValue(v); });
}
void TTransitionResource::GetTransitionText(UnicodeString& Text) {
  Text = ::Text(FIntf.Get(), [](ITransitionResource* i, BSTR* b) { return i->GetTransitionText(b); });
}

/*
 * Holds the library's resource lists and turns engine objects into resources. An insertion or
 * removal goes through the list's Notify to OnNotify, which the manager binds to its own virtual
 * Notify. The factory gets the engine library first and the stream factory and transition manager
 * from it, so each request checks the interface it depends on before calling it.
 */
#include "MediaResourceMgr.h"

#include "EngineQuery.h"
#include "typinfo.h"
#include "ve_entry.h"

RW_REGISTER(TMediaResourceList) {}
RW_REGISTER(TMediaResourceMgr) {}
RW_REGISTER(TSourceFactory) {}

// ---------------------------------------------------------------------------------------
TMediaResource* TMediaResourceList::GetItem(int Index) const {
  return Index >= 0 && Index < Count() ? static_cast<TMediaResource*>(Items(Index)) : nullptr;
}

void TMediaResourceList::Notify(void* Ptr, TListNotification Action) {
  // The handler runs before the base because an owning list frees a removed item, and the pointer
  // would dangle after that.
  if (OnNotify) OnNotify(static_cast<TMediaResource*>(static_cast<TObject*>(Ptr)), Action);
  inherited::Notify(Ptr, Action);
}

// ---------------------------------------------------------------------------------------
void TMediaResourceMgr::Init() {
  inherited::Init();
  FList = Create<TMediaResourceList>();
  FList->SetOwnsObjects(true);
  FList->OnNotify = Bind(this, &TMediaResourceMgr::Notify);
}

void TMediaResourceMgr::Destroy() {
  // The list goes while this object is still whole, since a removal it reports calls back into
  // Notify.
  FreeAndNil(FList);
  inherited::Destroy();
}

void TMediaResourceMgr::Notify(TMediaResource*, TListNotification) {}

// ---------------------------------------------------------------------------------------
void TSourceFactory::Init() {
  inherited::Init();
  Load();
}

void TSourceFactory::Load() {
#ifndef RW_NO_RESOURCE_ENGINE
  // Without the library the other two stay empty. Either of those can also fail alone: HasEngine
  // is then still true while GetStreams or GetTransition answers false or nil.
  if (!Take(FLibrary, [](ITessary** out) { return CreateResourceInstance(out); })) return;
  Take(FStreams, [&](IMediaStreamFactory** out) { return FLibrary->GetStreamFactory(out); });
  if (Take(FTransitions, [&](IVideoTransMgr** out) { return FLibrary->GetTransitionManager(out); }))
    FTransitions->Load();
#endif
}

void TSourceFactory::Destroy() {
  // Released in reverse order of Load, the library they came from last.
  FTransitions.Reset();
  FStreams.Reset();
  FLibrary.Reset();
  inherited::Destroy();
}

TAVResource* TSourceFactory::Wrap(IAVResource* Resource) {
  TAVResource* r = Create<TAVResource>(Resource);
  r->SetThumbnailSize(80, 60);
  return r;
}

TAVResource* TSourceFactory::OpenFile(const UnicodeString& Path) {
  TIntf<IAVResource> res;
  if (!FLibrary || !Take(res, [&](IAVResource** out) { return FLibrary->OpenFile(Path.c_str(), out); })) return nullptr;
  return Wrap(res.Get());
}

TAVResource* TSourceFactory::OpenInfo(const MediaInfoRecord& Info) {
  TIntf<IAVResource> res;
  if (!FLibrary || !Take(res, [&](IAVResource** out) { return FLibrary->OpenInfo(&Info, out); })) return nullptr;
  return Wrap(res.Get());
}

int TSourceFactory::GetTransitionCount() {
  int32_t n = 0;
  // A failed call or a negative count reads as 0, which makes GetTransition refuse each index.
  if (!FTransitions || FAILED(FTransitions->GetCount(&n)) || n < 0) return 0;
  return n;
}

TTransitionResource* TSourceFactory::GetTransition(int Index) {
  if (Index < 0 || Index >= GetTransitionCount()) return nullptr;
  TIntf<ITransitionResource> t;
  if (!Take(t, [&](ITransitionResource** out) { return FTransitions->GetItem(Index, out); })) return nullptr;
  return Create<TTransitionResource>(t.Get());
}

bool TSourceFactory::GetStreams(TMediaResource* Resource, TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio) {
  // Cleared first, so the early returns below cannot leave streams of an earlier call.
  Video.Reset();
  Audio.Reset();
  if (!FStreams || !Resource) return false;
  TIntf<IUnknown> intf = Resource->GetIntf();
  TIntf<IMediaResource> res = Query<IMediaResource>(intf.Get());
  if (!res) return false;
  IUnknown* v = nullptr;
  IUnknown* a = nullptr;
  if (FAILED(FStreams->CreateStreams(res.Get(), &v, &a))) return false;
  // Attach takes over the references CreateStreams handed out, so no extra release is needed here.
  Video = TIntf<IUnknown>::Attach(v);
  Audio = TIntf<IUnknown>::Attach(a);
  return true;
}

void TSourceFactory::SetThumbnailFolder(const UnicodeString& Folder) {
  if (FLibrary && SUCCEEDED(FLibrary->SetThumbnailFolder(Folder.c_str()))) FThumbnailFolder = Folder;
}

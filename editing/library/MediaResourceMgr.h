// The lists of the media library and the one holder of the engine's resource library.
//
// TMediaResourceList: a list of resources (owning or not, as its maker says; nil entries
// allowed) that tells a handler about every insertion and removal.
// TMediaResourceMgr: owns one such list, and so every resource in it.
// TSourceFactory: opens files, rebuilds resources from their cached description, lists the
// transitions and makes preview streams. When the engine cannot be had, the factory stays
// empty and every operation answers nil, 0 or false.
//
// Main thread only.
#pragma once

#include "MediaResource.h"
#include "events.h"
#include "lists.h"

// (Item, Action) for every insertion or removal.
using TMediaResourceNotifyEvent = TEvent<void(TMediaResource* Item, TListNotification Action)>;

class TMediaResourceList : public TObjectList {
  RW_CLASS(TMediaResourceList, TObjectList)
public:
  int Add(TMediaResource* Resource) { return TObjectList::Add(Resource); }
  void Insert(int Index, TMediaResource* Resource) { TObjectList::Insert(Index, Resource); }
  // The resource or nil entry at Index; nil outside the list.
  TMediaResource* GetItem(int Index) const;

  TMediaResourceNotifyEvent OnNotify;

protected:
  void Notify(void* Ptr, TListNotification Action) override;
};

class TMediaResourceMgr : public TObject {
  RW_CLASS(TMediaResourceMgr, TObject)
public:
  void Init() override;
  TMediaResourceList* List() const { return FList; }
  virtual void Notify(TMediaResource* Item, TListNotification Action);

protected:
  void Destroy() override;

private:
  TMediaResourceList* FList = nullptr;
};

class TSourceFactory : public TObject {
  RW_CLASS(TSourceFactory, TObject)
public:
  void Init() override;

  // A resource of the file (thumbnails 80 x 60), nil when the engine cannot open it.
  TAVResource* OpenFile(const UnicodeString& Path);
  // A resource rebuilt from its description; the engine copies the record and its pixels.
  TAVResource* OpenInfo(const MediaInfoRecord& Info);
  int GetTransitionCount();
  // Nil outside 0..count-1 (the engine is not asked then).
  TTransitionResource* GetTransition(int Index);
  // A fresh pair of streams of the resource on every call; both cleared on failure.
  bool GetStreams(TMediaResource* Resource, TIntf<IUnknown>& Video, TIntf<IUnknown>& Audio);
  // The folder is remembered only when the engine accepts it.
  void SetThumbnailFolder(const UnicodeString& Folder);
  const UnicodeString& ThumbnailFolder() const { return FThumbnailFolder; }
  bool HasEngine() const { return bool(FLibrary); }

protected:
  void Destroy() override;

private:
  void Load();
  TAVResource* Wrap(IAVResource* Resource);

  UnicodeString FThumbnailFolder;
  TIntf<ITessary> FLibrary;
  TIntf<IMediaStreamFactory> FStreams;
  TIntf<IVideoTransMgr> FTransitions;
};

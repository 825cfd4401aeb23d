// Base facilities of the program: worker threads, a locked queue, a window-less timer,
// owning and event lists, the identifier list, the shared singleton, Unicode file and
// string streams and the token scanner.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "classes.h"
#include "component.h"
#include "lists.h"
#include "streams.h"
#include "threads.h"

// ---------------------------------------------------------------------------------------
// Set by the application object at start-up: reports the exception being handled (called
// from inside a catch block) the way main-thread exceptions are reported.
extern TNotifyEvent ApplicationHandleException;

// Reports the exception being handled through ApplicationHandleException, when set.
void HandleThreadException(TObject* Sender);

// Base of the program's worker threads.
class TQzThread : public TThread {
  RW_CLASS(TQzThread, TThread)
protected:
  // The termination event runs guarded: its exception goes to HandleThreadException.
  void DoTerminate() override;
  void Destroy() override;
};

// First-in first-out queue of pointers it does not own; every operation takes one lock
// (guards FList). The underlying list holds the newest item at index 0.
class TThreadedQueue : public TObject {
  RW_CLASS(TThreadedQueue, TObject)
public:
  TThreadedQueue() = default;
  ~TThreadedQueue() override;
  void* Push(void* Item);
  void* Pop();   // EListError "List index out of bounds (-1)" when empty
  void* Peek();  // the same
  int Count();
  void Clear();
  TList* LockList();
  void UnlockList();

private:
  // The item pushed first (taken off when Take); raises when the queue is empty.
  void* Oldest(bool Take);
  TCriticalSection FLock;
  TList FList;
};

// A timer that needs no window: a thread timer of the creating thread, whose message
// loop must run. Armed exactly while Interval != 0, Enabled and OnTimer is assigned.
class TWndLessTimer : public TComponent {
  RW_CLASS(TWndLessTimer, TComponent)
public:
  void Init(TComponent* AOwner) override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  const TNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(const TNotifyEvent& Value);
  // The system timer identifier, 0 when not armed.
  UINT_PTR TimerID() const { return FTimerID; }

protected:
  void Destroy() override;
  void UpdateTimer();
  virtual void Timer();

private:
  static void CALLBACK TimerProc(HWND, UINT msg, UINT_PTR id, DWORD) noexcept;

  UINT_PTR FTimerID = 0;
  uint32_t FInterval = 1000;
  bool FEnabled = true;
  TNotifyEvent FOnTimer;
};

class TQzTimer : public TWndLessTimer {
  RW_CLASS(TQzTimer, TWndLessTimer)
};

// ---------------------------------------------------------------------------------------
enum TQzListAction { qlaAdded = 0, qlaExtracted = 1, qlaDeleted = 2 };
using TQzListNotifyEvent = TEvent<void(void* Item, TQzListAction Action)>;

// A list that may own its objects and reports every insertion, extraction and deletion.
class TQzObjectList : public TList {
  RW_CLASS(TQzObjectList, TList)
public:
  explicit TQzObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  ~TQzObjectList() override;
  int Add(TObject* AObject) { return TList::Add(AObject); }
  TObject* Items(int Index) const { return static_cast<TObject*>(TList::Items(Index)); }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  const TQzListNotifyEvent& OnNotify() const { return FOnNotify; }
  void SetOnNotify(const TQzListNotifyEvent& Value) { FOnNotify = Value; }

protected:
  void Notify(void* Ptr, TListNotification Action) override;

private:
  bool FOwnsObjects = true;
  TQzListNotifyEvent FOnNotify;
};

// A list of method pointers without duplicates (same code and same object).
class TQzEventList : public TObject {
  RW_CLASS(TQzEventList, TObject)
public:
  int Add(const TMethod& Method);
  int Remove(const TMethod& Method);
  int IndexOf(const TMethod& Method) const;
  void Delete(int Index);
  const TMethod& GetItem(int Index) const { return FItems[Index]; }
  int Count() const { return FCount; }
  int Capacity() const { return (int)FItems.size(); }
  void SetCapacity(int NewCapacity);

  template <class Sig>
  int Add(const TEvent<Sig>& e) { return Add(e.Method()); }
  template <class Sig>
  int Remove(const TEvent<Sig>& e) { return Remove(e.Method()); }
  template <class Sig>
  int IndexOf(const TEvent<Sig>& e) const { return IndexOf(e.Method()); }

private:
  std::vector<TMethod> FItems;  // size = capacity
  int FCount = 0;
};


// (identifier, object) pairs, optionally kept in ascending order of identifier.
class TIdentList : public TObject {
  RW_CLASS(TIdentList, TObject)
public:
  ~TIdentList() override;
  int Add(int32_t Ident, TObject* AObject);
  TObject* FindObject(int32_t Ident);
  bool Find(int32_t Ident, int& Index);
  int32_t Idents(int Index) const;
  TObject* Objects(int Index) const;
  int Count() const { return FCount; }
  int Capacity() const { return (int)FItems.size(); }
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

private:
  struct Entry {
    int32_t Ident;
    TObject* Object;
  };
  void InsertItem(int Index, int32_t Ident, TObject* AObject);

  std::vector<Entry> FItems;  // size = capacity
  int FCount = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  TNotifyEvent FOnChange;
};

// One shared, counted instance: NewInstance<T>() answers the shared object (made on first
// use) and counts a user; ReleaseInstance() drops one, freeing the object at zero.
class TSingleton : public TObject {
  RW_CLASS(TSingleton, TObject)
public:
  template <class T>
  static T* NewInstance() {
    TSingleton* s = SharedSlot();
    if (!s) {
      s = new T();
      SharedSlot() = s;
    }
    s->FUsers.fetch_add(1);
    return static_cast<T*>(s);
  }
  void ReleaseInstance();
  int Users() const { return FUsers.load(); }
  static TSingleton* Instance() { return SharedSlot(); }

protected:
  TSingleton() = default;

private:
  static TSingleton*& SharedSlot();
  std::atomic<int> FUsers{0};
};

// ---------------------------------------------------------------------------------------
// A handle stream opened (or, with fmCreate, created) by a Unicode file name.
class TWideFileStream : public THandleStream {
  RW_CLASS(TWideFileStream, THandleStream)
public:
  TWideFileStream(const UnicodeString& AFileName, uint32_t Mode);
  ~TWideFileStream() override;
  const UnicodeString& FileName() const { return FFileName; }

private:
  UnicodeString FFileName;
};

// A stream over its own 8-bit string.
class TAnsiStringStream : public TStream {
  RW_CLASS(TAnsiStringStream, TStream)
public:
  explicit TAnsiStringStream(const AnsiString& AString = AnsiString()) : FDataString(AString) {}
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int32_t NewSize) override;
  void SetSize(int64_t NewSize) override { SetSize((int32_t)NewSize); }
  int64_t Size() override { return (int64_t)FDataString.size(); }
  const AnsiString& DataString() const { return FDataString; }

private:
  AnsiString FDataString;
  int32_t FPosition = 0;
};

// A read-only stream over a memory block that stays the caller's.
class TTempMemoryStream : public TCustomMemoryStream {
  RW_CLASS(TTempMemoryStream, TCustomMemoryStream)
public:
  TTempMemoryStream(const void* Ptr, int64_t ASize);
  int32_t Write(const void* Buffer, int32_t Count) override;  // EStreamError "not support write."
};

// The next token of Text from the 1-based Position up to a delimiter (characters below 256);
// Position moves past the delimiter. Two delimiters in a row give an empty token.
void ScanToken(const UnicodeString& Text, int& Position, const UnicodeString& Delimiters, UnicodeString& Token);

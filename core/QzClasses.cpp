/*
 * Implements largely independent building blocks: a locked queue, timers without windows, several
 * lists, a counted shared object, streams and a tokenizer. Errors raised in a thread's termination
 * event or in a timer callback end up in HandleThreadException, which passes them to the
 * application's handler. Timers are found again through one mutex-guarded map from system
 * identifier to object. The event and identifier lists keep their capacity as the vector size and
 * their live entries in a separate count, and share one growth rule.
 */
#include "QzClasses.h"

#include <map>
#include <mutex>

#include "WideFileUtils.h"
#include "consts.h"

RW_REGISTER(TIdentList) {}
RW_REGISTER(TQzEventList) {}
RW_REGISTER(TQzObjectList) {}
RW_REGISTER(TSingleton) {}
RW_REGISTER(TThreadedQueue) {}

TNotifyEvent ApplicationHandleException;

void HandleThreadException(TObject* Sender) {
  if (ApplicationHandleException) ApplicationHandleException(Sender);
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TQzThread) {}

void TQzThread::DoTerminate() {
  try {
    inherited::DoTerminate();
  } catch (...) {
    HandleThreadException(this);
  }
}

void TQzThread::Destroy() {
  // Cleared first so that a thread ending while it is being destroyed does not free the object a
  // second time.
  SetFreeOnTerminate(false);
  inherited::Destroy();
}

// ---------------------------------------------------------------------------------------
TThreadedQueue::~TThreadedQueue() { Clear(); }

void* TThreadedQueue::Push(void* Item) {
  FLock.Enter();
  {
    auto restoreState = ScopeExit([&] { FLock.Leave(); });
    // After pushing A, B and C the list reads C, B, A, and Oldest takes from the end, so A leaves
    // first.
    FList.Insert(0, Item);
  }
  return Item;
}

namespace {
[[noreturn]] void RaiseEmpty() { throw EListError(Format(SListIndexError, {-1})); }
}  // namespace

void* TThreadedQueue::Oldest(bool Take) {
  FLock.Enter();
  auto leave = ScopeExit([&] { FLock.Leave(); });
  const int n = FList.Count();
  if (n == 0) RaiseEmpty();
  void* item = FList.Items(n - 1);
  if (Take) FList.Delete(n - 1);
  return item;
}

void* TThreadedQueue::Pop() { return Oldest(true); }

void* TThreadedQueue::Peek() { return Oldest(false); }

int TThreadedQueue::Count() {
  FLock.Enter();
  int n = FList.Count();
  FLock.Leave();
  return n;
}

void TThreadedQueue::Clear() {
  FLock.Enter();
  FList.Clear();
  FLock.Leave();
}

TList* TThreadedQueue::LockList() {
  // The lock stays held on return, so each call needs a matching UnlockList, or the queue calls of
  // other threads block.
  FLock.Enter();
  return &FList;
}

void TThreadedQueue::UnlockList() { FLock.Leave(); }

// ---------------------------------------------------------------------------------------
namespace {

// Thread timers carry no object, so their identifiers map back to the timers here.
std::mutex timersLock;  // guards timers: timers of several threads may fire
std::map<UINT_PTR, TWndLessTimer*>& Timers() {
  static std::map<UINT_PTR, TWndLessTimer*> m;
  return m;
}

}  // namespace

RW_REGISTER(TWndLessTimer) {
  b.prop(L"Enabled", &TWndLessTimer::Enabled, &TWndLessTimer::SetEnabled).def(true);
  b.prop(L"Interval", &TWndLessTimer::Interval, &TWndLessTimer::SetInterval).def(1000);
  b.prop(L"OnTimer", &TWndLessTimer::OnTimer, &TWndLessTimer::SetOnTimer);
}

RW_REGISTER(TQzTimer) {}

void TWndLessTimer::Init(TComponent* AOwner) { inherited::Init(AOwner); }

void TWndLessTimer::Destroy() {
  // Disarming removes the map entry, so a timer message still waiting in the queue finds no timer
  // instead of a destroyed one.
  FEnabled = false;
  UpdateTimer();
  inherited::Destroy();
}

// Disarms first and arms again only when all three conditions hold, so a changed property restarts
// the interval from zero. Must run on the thread that armed the timer, since a thread timer
// belongs to it.
void TWndLessTimer::UpdateTimer() {
  if (FTimerID != 0) {
    KillTimer(nullptr, FTimerID);
    std::lock_guard<std::mutex> g(timersLock);
    Timers().erase(FTimerID);
    FTimerID = 0;
  }
  if (FInterval != 0 && FEnabled && FOnTimer) {
    std::lock_guard<std::mutex> g(timersLock);
    FTimerID = SetTimer(nullptr, 0, FInterval, &TWndLessTimer::TimerProc);
    if (FTimerID == 0) throw EOutOfResources(L"Not enough timers available");
    Timers()[FTimerID] = this;
  }
}

void TWndLessTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TWndLessTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TWndLessTimer::SetOnTimer(const TNotifyEvent& Value) {
  // There is no test for an equal value here: assigning the same handler again also restarts the
  // interval.
  FOnTimer = Value;
  UpdateTimer();
}

void TWndLessTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void CALLBACK TWndLessTimer::TimerProc(HWND, UINT msg, UINT_PTR id, DWORD) noexcept {
  if (msg != WM_TIMER) return;
  TWndLessTimer* timer = nullptr;
  {
    // The lock is released before the event runs, because a handler that changes its timer enters
    // UpdateTimer, which takes the same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> g(timersLock);
    auto it = Timers().find(id);
    if (it != Timers().end()) timer = it->second;
  }
  if (!timer) return;
  try {
    timer->Timer();
  } catch (...) {
    HandleThreadException(timer);
  }
}

// ---------------------------------------------------------------------------------------
TQzObjectList::~TQzObjectList() { Clear(); }

// The event runs before an owned object is freed, so its handler can still use the object.
// Extracted items are reported but not freed.
void TQzObjectList::Notify(void* Ptr, TListNotification Action) {
  if (FOnNotify) FOnNotify(Ptr, static_cast<TQzListAction>(Action));
  if (FOwnsObjects && Action == lnDeleted) TObject::Free(static_cast<TObject*>(Ptr));
  TList::Notify(Ptr, Action);
}

// ---------------------------------------------------------------------------------------
namespace {

// Growth of the hand-made lists: by 4 up to 8, by 16 up to 64, then by a quarter.
int GrowCapacity(int capacity) {
  // Starting from empty, the capacities are 4, 8, 12, 28, 44, 60, 76 and 95.
  if (capacity > 64) return capacity + capacity / 4;
  if (capacity > 8) return capacity + 16;
  return capacity + 4;
}

constexpr int kMaxListSize = 134217727;

}  // namespace

int TQzEventList::IndexOf(const TMethod& Method) const {
  for (int i = 0; i < FCount; ++i)
    if (FItems[i] == Method) return i;
  return -1;
}

int TQzEventList::Add(const TMethod& Method) {
  int i = IndexOf(Method);
  if (i >= 0) return i;
  if (FCount == Capacity()) SetCapacity(GrowCapacity(Capacity()));
  FItems[FCount] = Method;
  return FCount++;
}

int TQzEventList::Remove(const TMethod& Method) {
  int i = IndexOf(Method);
  if (i >= 0) Delete(i);
  return i;
}

void TQzEventList::Delete(int Index) {
  if (Index < 0 || Index >= FCount) throw EListError(Format(SListIndexError, {Index}));
  for (int i = Index; i + 1 < FCount; ++i) FItems[i] = FItems[i + 1];
  FItems[--FCount] = TMethod{};
}

void TQzEventList::SetCapacity(int NewCapacity) {
  if (NewCapacity < FCount || NewCapacity > kMaxListSize) throw EListError(Format(SListCapacityError, {NewCapacity}));
  FItems.resize(NewCapacity);
}

// ---------------------------------------------------------------------------------------
TIdentList::~TIdentList() { FOnChange = nullptr; }

// Binary search that needs ascending order. Index receives the place of the match, or the place
// where Ident would have to be inserted. With dupAccept a hit keeps searching to the left and ends
// on the first equal entry; otherwise lo = mid ends the loop at once. In 3, 5, 5, 9 under
// dupAccept, 5 gives index 1, and 6 gives false with index 3.
bool TIdentList::Find(int32_t Ident, int& Index) {
  bool found = false;
  int lo = 0, hi = FCount - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int32_t v = FItems[mid].Ident;
    if (v < Ident) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (v == Ident) {
        found = true;
        if (FDuplicates != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

// An unsorted list appends without looking for duplicates. In a sorted one dupIgnore returns the
// existing index and does not store AObject, while dupAccept puts the new entry before its equals.
int TIdentList::Add(int32_t Ident, TObject* AObject) {
  int index = FCount;
  if (FSorted && Find(Ident, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EListError(SDuplicateString);
  }
  InsertItem(index, Ident, AObject);
  return index;
}

void TIdentList::InsertItem(int Index, int32_t Ident, TObject* AObject) {
  if (FCount == Capacity()) FItems.resize(GrowCapacity(Capacity()));
  for (int i = FCount; i > Index; --i) FItems[i] = FItems[i - 1];
  FItems[Index] = Entry{Ident, AObject};
  ++FCount;
  if (FOnChange) FOnChange(this);
}

TObject* TIdentList::FindObject(int32_t Ident) {
  if (FSorted) {
    int i;
    return Find(Ident, i) ? FItems[i].Object : nullptr;
  }
  for (int i = 0; i < FCount; ++i)
    if (FItems[i].Ident == Ident) return FItems[i].Object;
  return nullptr;
}

int32_t TIdentList::Idents(int Index) const {
  if (Index < 0 || Index >= FCount) throw EListError(Format(SListIndexError, {Index}));
  return FItems[Index].Ident;
}

TObject* TIdentList::Objects(int Index) const {
  if (Index < 0 || Index >= FCount) throw EListError(Format(SListIndexError, {Index}));
  return FItems[Index].Object;
}

void TIdentList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  if (Value) {  // keep the order of equal identifiers
    // Only the first FCount entries are sorted; the spare slots behind them would otherwise mix in
    // as identifier 0.
    std::stable_sort(FItems.begin(), FItems.begin() + FCount,
                     [](const Entry& a, const Entry& b) { return a.Ident < b.Ident; });
  }
  FSorted = Value;
}

// ---------------------------------------------------------------------------------------
TSingleton*& TSingleton::SharedSlot() {
  static TSingleton* slot = nullptr;
  return slot;
}

void TSingleton::ReleaseInstance() {
  // fetch_sub returns the count before the decrement, so 1 means the last user. The slot is
  // emptied before the delete, so the next NewInstance builds a new object.
  if (FUsers.fetch_sub(1) == 1) {
    if (SharedSlot() == this) SharedSlot() = nullptr;
    delete this;
  }
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TWideFileStream) {}

namespace {

HANDLE OpenWide(const UnicodeString& name, uint32_t mode) {
  HANDLE h = mode == fmCreate ? WideFileCreate(name) : WideFileOpen(name, mode);
  if (h == INVALID_HANDLE_VALUE) {
    // The error code is read before WideExpandFileName is called, which could change it.
    UnicodeString why = SysErrorMessage(GetLastError());
    UnicodeString full = WideExpandFileName(name);
    if (mode == fmCreate) throw EFCreateError(Format(SFCreateError, {full, why}));
    throw EFOpenError(Format(SFOpenError, {full, why}));
  }
  return h;
}

}  // namespace

TWideFileStream::TWideFileStream(const UnicodeString& AFileName, uint32_t Mode)
    : THandleStream(OpenWide(AFileName, Mode)), FFileName(AFileName) {}

TWideFileStream::~TWideFileStream() {
  if (Handle() != INVALID_HANDLE_VALUE && Handle() != nullptr) CloseHandle(Handle());
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TAnsiStringStream) {}

int32_t TAnsiStringStream::Read(void* Buffer, int32_t Count) {
  int32_t n = (int32_t)FDataString.size() - FPosition;
  // With 10 bytes and position 8, a request for 5 returns 2.
  if (n > Count) n = Count;
  if (n <= 0) return 0;
  memcpy(Buffer, FDataString.data() + FPosition, n);
  FPosition += n;
  return n;
}

int32_t TAnsiStringStream::Write(const void* Buffer, int32_t Count) {
  if (Count < 0) return 0;
  // The string is made to end where the write ends: at position 2 in "abcdef", writing "XY" leaves
  // "abXY".
  FDataString.resize((size_t)FPosition + Count);
  memcpy(FDataString.data() + FPosition, Buffer, Count);
  FPosition += Count;
  return Count;
}

int32_t TAnsiStringStream::Seek(int32_t Offset, uint16_t Origin) {
  int64_t len = (int64_t)FDataString.size();
  int64_t p = FPosition;
  switch (Origin) {
    case 0: p = Offset; break;
    case 1: p += Offset; break;
    // Offset counts back from the end: with length 10, an Offset of 3 gives 7.
    case 2: p = len - Offset; break;
    default: break;
  }
  if (p < 0) p = 0;
  if (p > len) p = len;
  FPosition = (int32_t)p;
  return FPosition;
}

int64_t TAnsiStringStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  return Seek((int32_t)Offset, (uint16_t)Origin);
}

void TAnsiStringStream::SetSize(int32_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  FDataString.resize(NewSize);
  if (FPosition > NewSize) FPosition = NewSize;
}

// ---------------------------------------------------------------------------------------
RW_REGISTER(TTempMemoryStream) {}

TTempMemoryStream::TTempMemoryStream(const void* Ptr, int64_t ASize) { SetPointer(const_cast<void*>(Ptr), ASize); }

int32_t TTempMemoryStream::Write(const void*, int32_t) { throw EStreamError(L"not support write."); }

// ---------------------------------------------------------------------------------------
void ScanToken(const UnicodeString& Text, int& Position, const UnicodeString& Delimiters, UnicodeString& Token) {
  // With "a,,b" and the delimiter ",", calls starting at Position 1 give "a", "" and "b" and leave
  // Position at 3, 4 and 5. An empty token therefore does not mean the end; a Position beyond the
  // length does. A trailing delimiter yields no further empty token.
  Token.clear();
  int len = (int)Text.size();
  int start = Position;
  if (Position < 1) Position = start = 1;
  while (Position <= len) {
    wchar_t c = Text[Position - 1];
    if (c < 256 && Delimiters.find(c) != UnicodeString::npos) {
      Token = Text.substr(start - 1, Position - start);
      ++Position;
      return;
    }
    if (Position == len) {
      Token = Text.substr(start - 1, Position - start + 1);
      ++Position;
      return;
    }
    ++Position;
  }
}

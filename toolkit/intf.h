// TIntf<I>: the one counted-interface reference of the tree, for COM interfaces and our own
// counted interfaces alike (the XML DOM's XMLRef is this template). Copying adds a
// reference, destruction releases it; Attach and Detach hand a reference over without
// counting.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

template <class I>
class TIntf {
public:
  TIntf() = default;
  TIntf(std::nullptr_t) {}
  // Shares p: adds a reference.
  TIntf(I* p) : FPtr(p) {
    if (FPtr) FPtr->AddRef();
  }
  TIntf(const TIntf& o) : TIntf(o.FPtr) {}
  TIntf(TIntf&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
  // From a reference to a derived interface.
  template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
  TIntf(const TIntf<J>& o) : TIntf(static_cast<I*>(o.Get())) {}
  ~TIntf() { Reset(); }
  TIntf& operator=(TIntf o) noexcept {
    std::swap(FPtr, o.FPtr);
    return *this;
  }
  // Takes over a reference the caller already holds.
  static TIntf Attach(I* p) {
    TIntf r;
    r.FPtr = p;
    return r;
  }
  void Reset() {
    if (I* p = FPtr) {
      FPtr = nullptr;
      p->Release();
    }
  }
  I* Get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  I& operator*() const { return *FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  // For out-parameters of COM calls: releases the current pointer first.
  I** Put() {
    Reset();
    return &FPtr;
  }
  // Hands the reference over without releasing it.
  I* Detach() { return std::exchange(FPtr, nullptr); }
  friend bool operator==(const TIntf& a, const TIntf& b) { return a.FPtr == b.FPtr; }
  bool operator==(std::nullptr_t) const { return FPtr == nullptr; }

  // The spellings of the XML DOM's code.
  I* get() const { return FPtr; }
  I* detach() { return Detach(); }

private:
  I* FPtr = nullptr;
};

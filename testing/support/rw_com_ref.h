// A test's hold on one COM reference, released when it goes out of scope. Plain COM, so
// tests of every layer (the engine's too) can use it.
//   TComRef<IClip> clip;
//   ASSERT_EQ(svc->CreateClip(&args, clip.put()), S_OK);
//   TComRef<IUnknown> kept(made);  // adopts a reference the test already holds
#pragma once

template <class T>
struct TComRef {
  T* p = nullptr;
  TComRef() = default;
  explicit TComRef(T* adopt) : p(adopt) {}
  // A copy holds a reference of its own.
  TComRef(const TComRef& o) : p(o.p) {
    if (p) p->AddRef();
  }
  TComRef& operator=(const TComRef& o) {
    if (this != &o) {
      reset();
      p = o.p;
      if (p) p->AddRef();
    }
    return *this;
  }
  ~TComRef() { reset(); }
  void reset() {
    if (p) {
      p->Release();
      p = nullptr;
    }
  }
  // Where a call puts a new reference; the old one is released first.
  T** put() {
    reset();
    return &p;
  }
  void** pv() { return reinterpret_cast<void**>(put()); }
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Method pointers for events: an object plus one of its member functions, comparable as a
// whole (handlers are compared and removed by identity, so std::function will not do).
//
//   TNotifyEvent FOnChange;
//   FOnChange = Bind(this, &TMyForm::ListChanged);
//   if (FOnChange) FOnChange(this);
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

class TObject;

// Identity of a handler signature; a published method may only be bound to a property of
// the same signature.
using TSignatureId = const void*;
template <class Sig>
TSignatureId SignatureId() {
  static const char id = 0;
  return &id;
}

// The untyped form of every event: the object, the member-function bytes and the call thunk
// that knows how to call them.
struct TMethod {
  TObject* Data = nullptr;
  alignas(void*) unsigned char Code[2 * sizeof(void*)] = {};
  void (*Thunk)() = nullptr;  // type-erased TEvent<Sig>::Call pointer; null = unassigned
  TSignatureId Signature = nullptr;

  explicit operator bool() const { return Thunk != nullptr; }
  friend bool operator==(const TMethod& a, const TMethod& b) {
    return a.Data == b.Data && a.Thunk == b.Thunk && std::memcmp(a.Code, b.Code, sizeof a.Code) == 0;
  }
};

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
public:
  using Signature = R(A...);
  TEvent() = default;
  TEvent(std::nullptr_t) {}

  template <class C, class M>
  TEvent(C* obj, R (M::*pm)(A...)) {
    static_assert(sizeof pm <= sizeof FMethod.Code, "member pointer too large");
    if (!obj || !pm) return;
    FMethod.Data = static_cast<M*>(obj);
    std::memcpy(FMethod.Code, &pm, sizeof pm);
    FMethod.Thunk = reinterpret_cast<void (*)()>(&CallMember<M>);
    FMethod.Signature = SignatureId<Sig>();
  }

  // From the untyped form; a method of another signature yields an unassigned event.
  static TEvent FromMethod(const TMethod& m) {
    TEvent e;
    if (m.Thunk && m.Signature == SignatureId<Sig>()) e.FMethod = m;
    return e;
  }
  const TMethod& Method() const { return FMethod; }
  TObject* Data() const { return FMethod.Data; }

  explicit operator bool() const { return FMethod.Thunk != nullptr; }
  R operator()(A... args) const {
    auto call = reinterpret_cast<R (*)(const TMethod&, A...)>(FMethod.Thunk);
    return call(FMethod, std::forward<A>(args)...);
  }

  friend bool operator==(const TEvent& a, const TEvent& b) { return a.FMethod == b.FMethod; }
  friend bool operator==(const TEvent& a, std::nullptr_t) { return !a; }

private:
  using Sig = R(A...);
  template <class M>
  static R CallMember(const TMethod& m, A... args) {
    R (M::*pm)(A...);
    std::memcpy(&pm, m.Code, sizeof pm);
    return (static_cast<M*>(m.Data)->*pm)(std::forward<A>(args)...);
  }

  TMethod FMethod;
};

// Bind(obj, &C::Method) gives the event of the method's own signature.
template <class C, class M, class R, class... A>
TEvent<R(A...)> Bind(C* obj, R (M::*pm)(A...)) {
  return TEvent<R(A...)>(obj, pm);
}

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// Asking an engine object for another of its interfaces, making one by class id, and taking
// over what an engine call answers through its out values (those of a failed call are not to
// be used, not even released; out texts are system strings the caller frees).
#pragma once

#include "intf.h"
#include "system.h"
#include "ve_entry.h"
#include "ve_ifaces.h"

// The object's I, or nil when it has none (or P is nil).
template <class I>
TIntf<I> Query(IUnknown* P) {
  TIntf<I> r;
  I* raw = nullptr;
  if (P && SUCCEEDED(P->QueryInterface(ve::iid_of<I>(), reinterpret_cast<void**>(&raw))) && raw) *r.Put() = raw;
  return r;
}

// A new engine object of the class (Comhold's OvCreateInstance) as I; nil when it cannot be made.
template <class I>
TIntf<I> CreateEngineObject(const GUID& ClassId) {
  void* raw = nullptr;
  TIntf<I> r;
  if (SUCCEEDED(OvCreateInstance(&ClassId, nullptr, 0, &ve::iid_of<I>(), &raw)) && raw) *r.Put() = static_cast<I*>(raw);
  return r;
}

// Adopts what Call answers through its out pointer, but only when it succeeded.
template <class I, class F>
bool Take(TIntf<I>& Out, F&& Call) {
  I* raw = nullptr;
  if (FAILED(Call(&raw)) || !raw) return false;
  *Out.Put() = raw;
  return true;
}

// Calls Fn with each item of an engine list (GetCount and GetItem); an item the list does
// not give is passed over, and the walk ends where Fn answers false.
template <class I, class L, class F>
void ForEachItem(L* List, F&& Fn) {
  int32_t n = 0;
  if (!List || FAILED(List->GetCount(&n))) return;
  for (int32_t i = 0; i < n; ++i) {
    TIntf<I> item;
    if (Take(item, [&](I** p) { return List->GetItem(i, p); }) && !Fn(item.Get())) return;
  }
}

// The text of an out string, which is freed.
inline UnicodeString TakeBstr(BSTR B) {
  UnicodeString s = B ? UnicodeString(B, SysStringLen(B)) : UnicodeString();
  SysFreeString(B);
  return s;
}

// Asking an engine object for another of its interfaces, and making one by class id.
#pragma once

#include "intf.h"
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

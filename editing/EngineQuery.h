// Asking an engine object for another of its interfaces.
#pragma once

#include "intf.h"
#include "ve_ifaces.h"

// The object's I, or nil when it has none (or P is nil).
template <class I>
TIntf<I> Query(IUnknown* P) {
  TIntf<I> r;
  I* raw = nullptr;
  if (P && SUCCEEDED(P->QueryInterface(ve::iid_of<I>(), reinterpret_cast<void**>(&raw))) && raw) *r.Put() = raw;
  return r;
}

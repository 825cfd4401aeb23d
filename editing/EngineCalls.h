// Small adapters for calls into the media engine's interfaces, shared by the editing units.
//
// The engine's out values of a failed call are not to be used, not even released; out texts
// are system strings that the caller frees.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "intf.h"
#include "system.h"
#include "ve_guids.h"
#include "ve_ifaces.h"

// The interface I of P, or an empty reference.
template <class I>
TIntf<I> Query(IUnknown* P) {
  TIntf<I> r;
  I* raw = nullptr;
  if (P && SUCCEEDED(P->QueryInterface(ve::iid_of<I>(), reinterpret_cast<void**>(&raw))) && raw) *r.Put() = raw;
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

// The text of an out string, which is freed.
inline UnicodeString TakeBstr(BSTR B) {
  UnicodeString s = B ? UnicodeString(B, SysStringLen(B)) : UnicodeString();
  SysFreeString(B);
  return s;
}

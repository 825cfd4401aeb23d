// Small COM plumbing of the editing service: the guard that keeps C++
// exceptions inside and text helpers; the reference-counted base and smart
// pointer are the engine's (../com_base.h).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "../com_base.h"
#include "ve_ifaces.h"

namespace ve::edit {

// Runs fn; bad_alloc becomes E_OUTOFMEMORY, anything else the fallback, so
// nothing crosses a COM slot.
template <class F, class R = std::invoke_result_t<F>>
R Guard(F&& fn, R fallback) noexcept {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        if constexpr (std::is_same_v<R, HRESULT>) return E_OUTOFMEMORY;
        return fallback;
    } catch (...) {
        return fallback;
    }
}

template <class F>
HRESULT GuardHr(F&& fn) noexcept {
    return Guard(std::forward<F>(fn), HRESULT(E_FAIL));
}

// The engine's reference-counted base and smart pointer (com_base.h), also under
// the names of this namespace.
using ve::ComObject;
using ve::ComPtr;
using ve::MakeCom;
using ve::Out;

// Out texts are BSTRs.
inline HRESULT ToBstr(const std::wstring& s, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), UINT(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Takes over a BSTR answered by a foreign call.
inline std::wstring TakeBstr(BSTR b) {
    if (!b) return {};
    std::wstring s(b, SysStringLen(b));
    SysFreeString(b);
    return s;
}

}  // namespace ve::edit

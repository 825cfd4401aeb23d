// Hand-written COM plumbing of the engine: the reference-counted base and
// smart pointer (com_base.h, shared with the editing service), the guard that
// keeps every C++ exception inside the engine, and text helpers.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "com_base.h"
#include "ve_ifaces.h"

namespace ve {

// Private interfaces of the engine that cross between its own objects.
struct IVeResourcePriv;

// Text of the last failure on this thread (ours; never shown to users).
void SetLastErrorText(const char* text);
const char* LastErrorText();

// Runs fn; any exception becomes a status (or the fallback value for slots
// that answer a value), so nothing crosses the COM boundary.
template <class F, class R = std::invoke_result_t<F>>
R guard(F&& fn, R fallback) noexcept {
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        SetLastErrorText("out of memory");
        if constexpr (std::is_same_v<R, HRESULT>) return E_OUTOFMEMORY;
        return fallback;
    } catch (const std::exception& e) {
        SetLastErrorText(e.what());
        return fallback;
    } catch (...) {
        SetLastErrorText("unknown failure");
        return fallback;
    }
}

template <class F>
HRESULT guard_hr(F&& fn) noexcept {
    return guard(std::forward<F>(fn), HRESULT(E_FAIL));
}

template <class I>
struct iface_tag {};


// Out texts: BSTRs; a missing out pointer is E_POINTER.
inline HRESULT ToBstr(const std::wstring& s, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), UINT(s.size()));
    return *out || s.empty() ? S_OK : E_OUTOFMEMORY;
}

// In texts: nil is refused, the text is copied.
inline bool FromInText(const wchar_t* in, std::wstring& out) {
    if (!in) return false;
    out.assign(in);
    return true;
}

// A zero-terminated text of at most n characters from a fixed field.
template <class C>
std::wstring FromField(const C* field, std::size_t n) {
    std::size_t len = 0;
    while (len < n && field[len] != 0) ++len;
    std::wstring s(len, L'\0');
    for (std::size_t i = 0; i < len; ++i) s[i] = wchar_t(field[i]);
    return s;
}

// Copies s into a fixed field, cut so that the terminating zero fits; the rest is zero.
template <class C>
void ToField(const std::wstring& s, C* field, std::size_t n) {
    const std::size_t len = s.size() < n ? s.size() : n - 1;
    for (std::size_t i = 0; i < n; ++i) field[i] = i < len ? C(s[i]) : C(0);
}

std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

}  // namespace ve

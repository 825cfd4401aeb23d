// Small COM plumbing of the editing service: a reference-counted base with
// QueryInterface over its interfaces, a smart pointer, the guard that keeps
// C++ exceptions inside, and text helpers.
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

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Shares: adds a reference.
    explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    // A new reference for an out pointer.
    template <class U>
    void CopyTo(U** out) const {
        *out = static_cast<U*>(p_);
        if (p_) p_->AddRef();
    }
    // QueryInterface into another smart pointer.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> r;
        if (p_) p_->QueryInterface(iid_of<U>(), reinterpret_cast<void**>(r.put()));
        return r;
    }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// ComObject<I...>: count starting at 1 for the creator; QI answers each I,
// the processor parent and IMediaResource parent ids, and QueryExtra.
template <class... Is>
class ComObject : public Is... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT VE_CALL QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(iid, IID_Unknown)) {
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!(TryQI<Is>(iid, out) || ...)) {
            if (!QueryExtra(iid, out)) return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG VE_CALL AddRef() override { return ULONG(++refs_); }
    ULONG VE_CALL Release() override {
        const long n = --refs_;
        if (n == 0) delete this;
        return ULONG(n);
    }

protected:
    virtual ~ComObject() = default;
    // Interfaces that are not base classes; *out is set without AddRef.
    virtual bool QueryExtra(REFIID, void**) { return false; }

private:
    using First = std::tuple_element_t<0, std::tuple<Is...>>;

    template <class I>
    bool TryQI(REFIID iid, void** out) {
        if (IsEqualGUID(iid, iid_of<I>()) || ParentMatches<I>(iid)) {
            *out = static_cast<I*>(this);
            return true;
        }
        return false;
    }
    template <class I>
    static bool ParentMatches(REFIID iid) {
        if constexpr (std::is_base_of_v<IMediaResource, I> && !std::is_same_v<IMediaResource, I>)
            return IsEqualGUID(iid, iid_of<IMediaResource>());
        else if constexpr (std::is_base_of_v<IClipProcessor, I> && !std::is_same_v<IClipProcessor, I>)
            return IsEqualGUID(iid, iid_of<IClipProcessor>());
        return false;
    }

    std::atomic<long> refs_{1};
};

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

// The engine's COM object template and smart pointer, one for the engine and
// its editing service: ComObject<I...> counts references (1 for the creator)
// and answers QueryInterface for each I, their parent interface ids and
// QueryExtra; ComPtr<T> holds one reference; Out answers a getter's value.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ve_ifaces.h"

namespace ve {

// ComObject<Impl, I...>: reference count starting at 1 for the creator.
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
            *out = static_cast<IUnknown*>(static_cast<first_t*>(this));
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
    // Extra interfaces reached by QI that are not base classes (none by default).
    virtual bool QueryExtra(REFIID, void**) { return false; }

private:
    using first_t = std::tuple_element_t<0, std::tuple<Is...>>;

    // Checks I and every parent interface it derives from that has an id.
    template <class I>
    bool TryQI(REFIID iid, void** out) {
        if (Matches<I>(iid)) {
            *out = static_cast<I*>(this);
            return true;
        }
        return false;
    }
    template <class I>
    static bool Matches(REFIID iid) {
        if (IsEqualGUID(iid, iid_of<I>())) return true;
        if constexpr (std::is_base_of_v<IMediaResource, I> && !std::is_same_v<IMediaResource, I>)
            return IsEqualGUID(iid, iid_of<IMediaResource>());
        else if constexpr (std::is_base_of_v<IClipProcessor, I> && !std::is_same_v<IClipProcessor, I>)
            return IsEqualGUID(iid, iid_of<IClipProcessor>());
        return false;
    }

    std::atomic<long> refs_{1};
};

// A getter's out value: E_POINTER where the caller gave no place for it.
template <class T, class V>
HRESULT Out(T* p, V v) {
    if (!p) return E_POINTER;
    *p = T(v);
    return S_OK;
}

// Two out values answered together (a size, an aspect): both places, or E_POINTER.
template <class T, class V>
HRESULT Out(T* a, T* b, V va, V vb) {
    if (!a || !b) return E_POINTER;
    *a = T(va);
    *b = T(vb);
    return S_OK;
}

// Smart pointer for our own and foreign interfaces.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Shares: adds a reference.
    explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    // Takes over the creator's reference.
    static ComPtr Adopt(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    ~ComPtr() { if (p_) p_->Release(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put() { reset(); return &p_; }
    void reset() { if (p_) std::exchange(p_, nullptr)->Release(); }
    // Hands a new reference to an out pointer.
    void CopyTo(T** out) const { *out = p_; if (p_) p_->AddRef(); }
    template <class U>
    void CopyTo(U** out) const { *out = static_cast<U*>(p_); if (p_) p_->AddRef(); }
    T* Detach() { return std::exchange(p_, nullptr); }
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

}  // namespace ve

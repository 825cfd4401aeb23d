// Hand-written COM plumbing of the engine: a reference-counted base with
// QueryInterface over a list of interfaces, the guard that keeps every C++
// exception inside the engine, and text helpers.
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

// Smart pointer for our own and foreign interfaces.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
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

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args) {
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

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

// Small COM base: a non-delegating IUnknown with an atomic count, and a
// scoped holder of a critical section.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace scombase {

// Same table head as IUnknown, so the non-delegating part can be handed out
// as the object's IUnknown.
struct INonDelegatingUnknown {
    virtual HRESULT __stdcall InnerQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG __stdcall InnerAddRef() = 0;
    virtual ULONG __stdcall InnerRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown() : m_pUnknown(this), m_cRef(0) {}
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT __stdcall InnerQueryInterface(REFIID iid, void** out) override;
    ULONG __stdcall InnerAddRef() override;
    ULONG __stdcall InnerRelease() override;
    virtual ~CUnknown() = default;

protected:
    INonDelegatingUnknown* Outer() const { return m_pUnknown; }

private:
    INonDelegatingUnknown* m_pUnknown;  // always the object itself
    volatile LONG m_cRef;
};

// The three IUnknown operations of an interface part, forwarded to the
// object's non-delegating ones.
#define SCOM_DECLARE_IUNKNOWN                                                              \
    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {                    \
        return Outer()->InnerQueryInterface(iid, out);                                     \
    }                                                                                      \
    ULONG __stdcall AddRef() override { return Outer()->InnerAddRef(); }                   \
    ULONG __stdcall Release() override { return Outer()->InnerRelease(); }

// Hands out an interface part with one reference added.
inline HRESULT GetInterface(IUnknown* part, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = part;
    part->AddRef();
    return S_OK;
}

class CCritSec {
public:
    CCritSec() { InitializeCriticalSection(&m_cs); }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    CRITICAL_SECTION* Get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};

// Enters the section when made, leaves it when destroyed unless released before.
class CRecursiveLock {
public:
    explicit CRecursiveLock(CCritSec& cs) : m_pcs(cs.Get()) { EnterCriticalSection(m_pcs); }
    virtual ~CRecursiveLock() { Release(); }
    CRecursiveLock(const CRecursiveLock&) = delete;
    CRecursiveLock& operator=(const CRecursiveLock&) = delete;
    void Release() {
        if (m_pcs != nullptr) {
            LeaveCriticalSection(m_pcs);
            m_pcs = nullptr;
        }
    }

private:
    CRITICAL_SECTION* m_pcs;
};

}  // namespace scombase

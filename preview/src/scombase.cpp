#include "scombase.h"

namespace scombase {

HRESULT __stdcall CUnknown::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        // The non-delegating part has IUnknown's table head.
        *out = static_cast<INonDelegatingUnknown*>(this);
        InnerAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG __stdcall CUnknown::InnerAddRef() {
    const LONG n = InterlockedIncrement(&m_cRef);
    return n > 1 ? ULONG(n) : 1;
}

ULONG __stdcall CUnknown::InnerRelease() {
    const LONG n = InterlockedDecrement(&m_cRef);
    if (n != 0) return n > 1 ? ULONG(n) : 1;
    // References taken and dropped during destruction must not destroy it again.
    m_cRef = 1;
    delete this;
    return 0;
}

}  // namespace scombase

// In-process server: the class table, the class factory and the one export.
#include <new>

#include "CGlimmet.h"

namespace {

// A row pairs a class id with its creator, which returns an object already holding one reference,
// or nil with the reason in result.
struct ClassRow {
    const GUID* clsid;
    scombase::CUnknown* (*create)(IUnknown* outer, HRESULT* result);
};

// Each factory keeps a pointer to its row, so the rows must have static storage.
const ClassRow kClassTable[] = {
    {&ve::CLSID_Glimmet, &CGlimmet::CreateInstance},
};

volatile LONG g_serverLocks = 0;

class CFactory final : public IClassFactory {
public:
    // The count starts at 1 because DllGetClassObject passes this reference straight to its caller
    // without an AddRef.
    explicit CFactory(const ClassRow* row) : m_cRef(1), m_pRow(row) {}

    HRESULT __stdcall QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
            AddRef();
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG __stdcall AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }

    ULONG __stdcall Release() override {
        const LONG n = InterlockedDecrement(&m_cRef);
        if (n > 0) return ULONG(n);
        delete this;
        return 0;
    }

    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        try {
            if (out == nullptr) return E_POINTER;
            *out = nullptr;
            // Under COM's aggregation rule an outer object may ask only for IUnknown, so another
            // id is refused before an object is built.
            if (outer != nullptr && !IsEqualGUID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
            HRESULT hr = E_FAIL;
            scombase::CUnknown* object = m_pRow->create(outer, &hr);
            // A creator that returns nil but leaves a success code in hr still yields E_FAIL, so
            // S_OK is not reported without an object.
            if (object == nullptr) return FAILED(hr) ? hr : E_FAIL;
            hr = object->InnerQueryInterface(iid, out);
            object->InnerRelease();  // the creation reference; an unknown id leaves nothing behind
            return hr;
        } catch (...) {
            // C++ exceptions must not cross a COM call into the caller.
            return E_FAIL;
        }
    }

    HRESULT __stdcall LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&g_serverLocks);
        else
            InterlockedDecrement(&g_serverLocks);
        return S_OK;
    }

private:
    // Private, so outside code cannot delete a factory past its count.
    ~CFactory() = default;
    volatile LONG m_cRef;
    const ClassRow* m_pRow;
};

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    try {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Tested before the class id, so an unknown class asked for with a wrong interface gives
        // E_NOINTERFACE.
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        for (const ClassRow& row : kClassTable) {
            if (!IsEqualGUID(clsid, *row.clsid)) continue;
            CFactory* factory = new (std::nothrow) CFactory(&row);
            if (factory == nullptr) return E_OUTOFMEMORY;
            *out = static_cast<IClassFactory*>(factory);
            return S_OK;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

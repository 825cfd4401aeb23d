// The library's exports.  Nothing may leave them as a C++ exception.
#include "../include/Upvaneer.h"

#include "UploadLog.h"
#include "UploaderImpl.h"

#include <new>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// S_OK says only that ppObj was usable; the caller learns from a non-null *ppObj that an uploader
// was made.
extern "C" HRESULT __stdcall YTCreateUploader(Upvaneer** ppObj)
{
    if (ppObj == nullptr)
        return E_POINTER;
    try {
        *ppObj = new (std::nothrow) UploaderImpl();
    } catch (...) {
        *ppObj = nullptr;
    }
    UPV_CHECK(*ppObj != NULL);
    return S_OK;
}

extern "C" HRESULT __stdcall YTDestroyUploader(Upvaneer* pObj)
{
    if (pObj == nullptr)
        return E_POINTER;
    try {
        // An object of another class gives null here and is left undeleted.
        UploaderImpl* pTemp = dynamic_cast<UploaderImpl*>(pObj);
        if (!UPV_CHECK(pTemp != NULL))
            return S_OK;
        // The destructor cancels and joins a running task, so this call can block for a while.
        delete pTemp;
    } catch (...) {
    }
    return S_OK;
}

extern "C" HRESULT __stdcall YTSetLogFunction(UploadLogFunction fnLog)
{
    if (fnLog == nullptr)
        return E_POINTER;
    SetLogFunction(fnLog);
    return S_OK;
}

// Tessary.dll: the media resource library's entry.
#include "entry_core.h"
#include "ve_entry.h"

extern "C" HRESULT __stdcall CreateResourceInstance(ITessary** library) {
    return ve_CreateResourceLib(library);
}

// Corvane.dll: the editing service's entry.
#include "entry_core.h"
#include "ve_entry.h"

extern "C" HRESULT __stdcall CreateServiceInstance(ICorvane** service) {
    return ve_CreateService(service);
}

// Ov_EncMgr.dll: the encoder plug-ins.
#include "entry_core.h"
#include "ve_entry.h"

extern "C" HRESULT __stdcall FCInitPlugins(void) {
    return ve_InitEncoders();
}

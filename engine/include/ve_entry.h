// The four entry functions of the engine libraries (stdcall, exported
// undecorated; the import libraries come from the same .def files).
#pragma once

#include "ve_ifaces.h"

extern "C" {

// Corvane: the editing service.
HRESULT __stdcall CreateServiceInstance(ICorvane** service);

// Tessary: the media resource library.
HRESULT __stdcall CreateResourceInstance(ITessary** library);

// Comhold: an engine object by class id; outer must be nil and flags 0.
HRESULT __stdcall OvCreateInstance(const GUID* classId, IUnknown* outer, std::int32_t flags,
                                   const GUID* interfaceId, void** object);

// Ov_EncMgr: loads the encoder plug-ins; called once at start-up, result not read.
HRESULT __stdcall FCInitPlugins(void);

}  // extern "C"

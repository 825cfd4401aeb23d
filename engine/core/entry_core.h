// What EngineCore.dll exports to the four library shims (cdecl, plain C names),
// and the factories behind them.
#pragma once

#include "ve_ifaces.h"

#ifdef VE_BUILDING_CORE
#define VE_CORE_API __declspec(dllexport)
#else
#define VE_CORE_API __declspec(dllimport)
#endif

extern "C" {
VE_CORE_API HRESULT ve_CreateService(ICorvane** service);
VE_CORE_API HRESULT ve_CreateResourceLib(ITessary** library);
VE_CORE_API HRESULT ve_OvCreateInstance(const GUID* classId, IUnknown* outer, std::int32_t flags,
                                        const GUID* interfaceId, void** object);
VE_CORE_API HRESULT ve_InitEncoders(void);
}

namespace ve {
HRESULT CreateResourceLibrary(ITessary** out);
HRESULT CreateEditingService(ICorvane** out);
}  // namespace ve

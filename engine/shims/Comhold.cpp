// Comhold.dll: engine objects by class identifier.
#include "entry_core.h"
#include "ve_entry.h"

// Forwards object creation by class and interface identifier to ve_OvCreateInstance, passing the
// five arguments and its HRESULT through unchanged.
extern "C" HRESULT __stdcall OvCreateInstance(const GUID* classId, IUnknown* outer, std::int32_t flags,
                                              const GUID* interfaceId, void** object) {
    return ve_OvCreateInstance(classId, outer, flags, interfaceId, object);
}

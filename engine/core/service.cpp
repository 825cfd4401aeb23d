// The editing service (programs, tracks, clips, project text) is the next
// stage of the engine; until it lands the service is not offered.
#include "com.h"
#include "entry_core.h"

namespace ve {

HRESULT CreateEditingService(ICorvane** out) {
    *out = nullptr;
    return E_NOTIMPL;
}

}  // namespace ve

// Corvane's editing service (programs, tracks, clips, project text) lives in edit/;
// it reopens media through this engine's own resource library.
#include "com.h"
#include "entry_core.h"
#include "render.h"
#include "ve_edit.h"

namespace ve {

HRESULT CreateEditingService(ICorvane** out) {
    if (!out) return E_POINTER;
    static const bool wired = (ve_edit_SetResourceLibraryFactory(&ve_CreateResourceLib), RegisterRenderer(), true);
    (void)wired;
    return ve_edit_CreateService(out);
}

}  // namespace ve

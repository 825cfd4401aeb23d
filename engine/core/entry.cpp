/*
 * These are the plain C entry points of the engine. Those that create an object check the out
 * pointer and null it before any work, then run the rest inside guard_hr. The service, the
 * resource library and the encoder setup go on only when FFLoad succeeds, while
 * ve_OvCreateInstance looks the class up in kClasses and leaves the loading of FFmpeg to the
 * factories.
 */
#include "entry_core.h"

#include "com.h"
#include "convert.h"
#include "ff.h"
#include "formats.h"
#include "nodes.h"
#include "player.h"

namespace ve {
namespace {

using Factory = HRESULT (*)(IUnknown** out);

// The typed local is needed because an IFileFormatInfos** cannot be passed as an IUnknown**; it
// stays null on failure, and so does *out.
HRESULT MakeFormatList(IUnknown** out) {
    IFileFormatInfos* f = nullptr;
    const HRESULT hr = CreateFileFormatInfos(&f);
    *out = f;
    return hr;
}

struct ClassRow {
    const GUID* clsid;
    Factory make;  // nil: not built yet
};

const ClassRow kClasses[] = {
    {&CLSID_MediaPlayer, &CreateMediaPlayer},    {&CLSID_VolumeSetting, &CreateVolumeNode},
    {&CLSID_AudioProcess, &CreateAudioProcessNode},
    {&CLSID_MediaConverter, &CreateMediaConverter}, {&CLSID_CheckEncParams, &CreateEncodeParamsChecker},
    {&CLSID_VideoSlider, &CreateVideoSliderNode},
    {&CLSID_VideoResizer, &CreateVideoResizerNode}, {&CLSID_FileFormatInfos, &MakeFormatList},
};

}  // namespace
}  // namespace ve

using namespace ve;

extern "C" HRESULT ve_CreateService(ICorvane** service) {
    if (!service) return E_POINTER;
    *service = nullptr;
    return guard_hr([&]() -> HRESULT {
        if (!FFLoad()) return E_FAIL;
        return CreateEditingService(service);
    });
}

extern "C" HRESULT ve_CreateResourceLib(ITessary** library) {
    if (!library) return E_POINTER;
    *library = nullptr;
    return guard_hr([&]() -> HRESULT {
        if (!FFLoad()) return E_FAIL;  // the caller's factory stays empty
        return CreateResourceLibrary(library);
    });
}

extern "C" HRESULT ve_OvCreateInstance(const GUID* classId, IUnknown* outer, std::int32_t /*flags*/,
                                       const GUID* interfaceId, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!classId || !interfaceId) return E_POINTER;
    if (outer) return CLASS_E_NOAGGREGATION;
    return guard_hr([&]() -> HRESULT {
        for (const ClassRow& row : kClasses) {
            if (!IsEqualGUID(*row.clsid, *classId)) continue;
            if (!row.make) return CLASS_E_CLASSNOTAVAILABLE;
            IUnknown* made = nullptr;
            const HRESULT hr = row.make(&made);
            // A factory that reports success but yields no object becomes E_FAIL, so
            // QueryInterface is not called through null.
            if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
            const HRESULT q = made->QueryInterface(*interfaceId, object);
            // Drops the factory's reference on both outcomes: after a successful query the
            // caller's own reference keeps the object alive.
            made->Release();
            return q;
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

extern "C" HRESULT ve_InitEncoders(void) {
    return guard_hr([]() -> HRESULT {
        if (!FFLoad()) return E_FAIL;
        // S_FALSE still passes a SUCCEEDED test, so a caller that cares about an empty registry
        // must compare with S_OK.
        return FormatRegistry().empty() ? S_FALSE : S_OK;
    });
}

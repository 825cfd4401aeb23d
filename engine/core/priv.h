// Interfaces private to the engine, reached by QueryInterface between our own
// objects. Foreign objects never answer them, and callers fall back.
#pragma once

#include "com.h"
#include "probe.h"

namespace ve {

// {9E0F7C3A-41B2-4D6B-8C1E-5A7D2F30B911}
inline constexpr GUID IID_IVeResourcePriv = {0x9E0F7C3A, 0x41B2, 0x4D6B,
                                             {0x8C, 0x1E, 0x5A, 0x7D, 0x2F, 0x30, 0xB9, 0x11}};

struct IVeResourcePriv : IUnknown {
    // The probed values of a media file (probing the file on first use when
    // the resource came from a cached record); nil for a transition or a file
    // that no longer opens.
    virtual const MediaValues* VE_CALL Values() = 0;
    // 0 for media, the transition's index + 1 for a transition.
    virtual std::int32_t VE_CALL TransitionId() = 0;
};

template <> struct iid_traits<IVeResourcePriv> {
    static constexpr const GUID& value = IID_IVeResourcePriv;
};

}  // namespace ve

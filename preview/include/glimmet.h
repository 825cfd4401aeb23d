// Public interfaces of the preview filter Glimmet: a pass-through video node
// (IVideoInput, IVideoOutput) that captures the next frame as a 32-bit
// bottom-up bitmap on request (IGlimmet, IDibImage).
#pragma once

#include "ve_ifaces.h"

// The captured picture. Every getter answers -1 (or nil) while it is empty.
// Pointers stay valid until the next capture or the bitmap's destruction.
struct IDibImage : IUnknown {
    virtual LONG VE_CALL GetWidth() = 0;                 // 3
    virtual LONG VE_CALL GetHeight() = 0;                // 4: positive, rows bottom-up
    virtual LONG VE_CALL GetBitCount() = 0;              // 5
    virtual LONG VE_CALL GetImageSize() = 0;             // 6
    virtual LONG VE_CALL GetStride() = 0;                // 7
    virtual BITMAPINFO* VE_CALL GetBitmapInfo() = 0;     // 8
    virtual void* VE_CALL GetBits() = 0;                 // 9
    virtual LONG VE_CALL GetHeaderSize() = 0;            // 10
};

struct IGlimmet : IUnknown {
    // 3: arms the capture of the next frame and hands out the bitmap at once.
    virtual HRESULT VE_CALL GetImage(IDibImage** image) = 0;
};

namespace ve {

// {F590E2B0-C009-4BAA-8293-6838D8A6B63E}
inline constexpr GUID CLSID_Glimmet = {0xF590E2B0, 0xC009, 0x4BAA, {0x82, 0x93, 0x68, 0x38, 0xD8, 0xA6, 0xB6, 0x3E}};
// {A91C9247-7AEF-4774-A96E-BEA4F550C61E}
inline constexpr GUID IID_IGlimmet = {0xA91C9247, 0x7AEF, 0x4774, {0xA9, 0x6E, 0xBE, 0xA4, 0xF5, 0x50, 0xC6, 0x1E}};
// {2E1ADF80-6F97-47F5-A3AA-9EB80EE12D3F}
inline constexpr GUID IID_IDibImage = {0x2E1ADF80, 0x6F97, 0x47F5, {0xA3, 0xAA, 0x9E, 0xB8, 0x0E, 0xE1, 0x2D, 0x3F}};

template <> struct iid_traits<::IGlimmet> { static constexpr const GUID& value = IID_IGlimmet; };
template <> struct iid_traits<::IDibImage> { static constexpr const GUID& value = IID_IDibImage; };

}  // namespace ve

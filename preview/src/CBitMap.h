// The captured frame: a 32 bpp bottom-up DIB handed out through IDibImage.
#pragma once

#include "glimmet.h"
#include "scombase.h"

class CBitMap : public scombase::CUnknown, public IDibImage {
public:
    // A new, empty bitmap with no reference yet; nil when memory runs out.
    static CBitMap* Create();

    HRESULT __stdcall InnerQueryInterface(REFIID iid, void** out) override;
    ~CBitMap() override;
    // Replaces the picture with the frame; nil or an unusable frame empties it.
    virtual HRESULT SetFrame(const VideoFrame* frame);

    SCOM_DECLARE_IUNKNOWN

    LONG __stdcall GetWidth() override;
    LONG __stdcall GetHeight() override;
    LONG __stdcall GetBitCount() override;
    LONG __stdcall GetImageSize() override;
    LONG __stdcall GetStride() override;
    BITMAPINFO* __stdcall GetBitmapInfo() override;
    void* __stdcall GetBits() override;
    LONG __stdcall GetHeaderSize() override;

private:
    CBitMap() = default;
    void FreePicture();

    BITMAPINFOHEADER* m_pHeader = nullptr;  // 44 bytes: header and one colour entry
    std::uint8_t* m_pBits = nullptr;
    scombase::CCritSec m_cs;
};

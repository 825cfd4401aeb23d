/*
 * Turns one YUV 4:2:0 video frame into a 32-bit bottom-up bitmap and answers questions about it.
 * SetFrame builds header and pixels in fresh memory, and the getters read them under the same
 * lock, so a getter called from another thread meets a whole picture or none. The header pointer
 * doubles as the sign that there is a picture, which is why header and pixels are set and cleared
 * together.
 */
#include "CBitMap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "yuv420.h"

namespace {
constexpr size_t kHeaderRoom = 44;
constexpr size_t kSpareBytes = 1024;
// Largest picture whose byte count (4 * w * h plus the spare room) fits a LONG.
constexpr long long kMaxImageBytes = 0x7FFFFFFFLL - LONG(kSpareBytes);
}  // namespace

CBitMap* CBitMap::Create() { return new (std::nothrow) CBitMap(); }

CBitMap::~CBitMap() { FreePicture(); }

void CBitMap::FreePicture() {
    std::free(m_pBits);
    std::free(m_pHeader);
    m_pBits = nullptr;
    m_pHeader = nullptr;
}

HRESULT __stdcall CBitMap::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, ve::IID_IDibImage)) return scombase::GetInterface(static_cast<IDibImage*>(this), out);
    return CUnknown::InnerQueryInterface(iid, out);
}

HRESULT CBitMap::SetFrame(const VideoFrame* frame) {
    try {
        scombase::CRecursiveLock lock(m_cs);
        // Freed before any check, so the failures below leave the bitmap empty instead of holding
        // the previous picture. Pointers handed out earlier by GetBits or GetBitmapInfo end here.
        FreePicture();
        if (frame == nullptr) return E_FAIL;
        const int w = frame->Width, h = frame->Height;
        // A frame we cannot read safely leaves the bitmap empty.
        if (w <= 0 || h <= 0 || frame->Y == nullptr || frame->U == nullptr || frame->V == nullptr)
            return E_FAIL;
        // Chroma rows have half the width, rounded up: 5 pixels need 2 + 1 = 3 samples.
        const int chromaW = w / 2 + (w & 1);
        if (frame->StrideY < w || frame->StrideU < chromaW || frame->StrideV < chromaW) return E_FAIL;
        // 4LL widens the product: 30000 x 30000 asks for 3600000000 bytes and is refused, where
        // int arithmetic would overflow.
        if (4LL * w * h > kMaxImageBytes) return E_FAIL;

        const LONG rowBytes = ((32 * w + 31) / 32) * 4;
        auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, kHeaderRoom));
        if (header == nullptr) return E_OUTOFMEMORY;
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = w;
        header->biHeight = h;  // positive: rows bottom-up
        header->biPlanes = 1;
        header->biBitCount = 32;
        header->biCompression = BI_RGB;
        header->biSizeImage = DWORD(rowBytes) * DWORD(h);
        auto* bits = static_cast<std::uint8_t*>(std::malloc(size_t(header->biSizeImage) + kSpareBytes));
        if (bits == nullptr) {
            std::free(header);
            return E_OUTOFMEMORY;
        }
        ConvertYuv420ToBgr32(header, bits, frame->Y, frame->U, frame->V, frame->StrideY, frame->StrideU,
                             frame->StrideV);
        // Stored only after the conversion, so the early returns above leave both members null.
        m_pHeader = header;
        m_pBits = bits;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

LONG __stdcall CBitMap::GetWidth() {
    scombase::CRecursiveLock lock(m_cs);
    return m_pHeader ? m_pHeader->biWidth : -1;
}

LONG __stdcall CBitMap::GetHeight() {
    scombase::CRecursiveLock lock(m_cs);
    return m_pHeader ? m_pHeader->biHeight : -1;
}

LONG __stdcall CBitMap::GetBitCount() {
    scombase::CRecursiveLock lock(m_cs);
    return m_pHeader ? m_pHeader->biBitCount : -1;
}

LONG __stdcall CBitMap::GetImageSize() {
    scombase::CRecursiveLock lock(m_cs);
    return m_pHeader ? LONG(m_pHeader->biSizeImage) : -1;
}

LONG __stdcall CBitMap::GetStride() {
    scombase::CRecursiveLock lock(m_cs);
    if (!m_pHeader) return -1;
    // Rounds the row to whole 4-byte units: 3 pixels at 32 bits give (96 + 31) >> 3 = 15, cut to
    // 12.
    return ((LONG(m_pHeader->biBitCount) * m_pHeader->biWidth + 31) >> 3) & ~LONG(3);
}

BITMAPINFO* __stdcall CBitMap::GetBitmapInfo() {
    scombase::CRecursiveLock lock(m_cs);
    return m_pHeader ? reinterpret_cast<BITMAPINFO*>(m_pHeader) : nullptr;
}

void* __stdcall CBitMap::GetBits() {
    scombase::CRecursiveLock lock(m_cs);
    return m_pHeader ? m_pBits : nullptr;
}

LONG __stdcall CBitMap::GetHeaderSize() {
    scombase::CRecursiveLock lock(m_cs);
    if (!m_pHeader) return -1;
    // SetFrame writes 32 bits, so its pictures end here with 40. The colour table sizes below are
    // for 8 bits or fewer, such as 40 + 4 * 256 = 1064 for 8.
    if (m_pHeader->biBitCount > 8) return 40;
    if (m_pHeader->biClrUsed != 0) return LONG(40 + 4 * m_pHeader->biClrUsed);
    return LONG(40 + 4 * (1u << m_pHeader->biBitCount));
}

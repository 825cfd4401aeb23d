/*
 * Passes calls and frames through from the upstream stream stored by SetInput, and copies one
 * frame into a bitmap on request. GetImage only sets a flag and hands out the bitmap; the next
 * ReadFrame that has an upstream clears the flag and fills the bitmap. m_cs guards the upstream
 * pointer, and the stream calls hold it while they run, so SetInput on another thread cannot
 * release a stream in the middle of a call.
 */
#include "CGlimmet.h"

#include <new>

using scombase::CRecursiveLock;

scombase::CUnknown* CGlimmet::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
    CBitMap* bitmap = CBitMap::Create();
    CGlimmet* node = bitmap ? new (std::nothrow) CGlimmet(bitmap) : nullptr;
    if (node == nullptr) {
        // Nobody holds a reference yet, so the bitmap is deleted directly instead of released.
        if (bitmap) delete bitmap;
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    node->InnerAddRef();
    if (result) *result = S_OK;
    return node;
}

CGlimmet::CGlimmet(CBitMap* bitmap) : m_pBitmap(bitmap) {
    // Held until the destructor, so m_pBitmap stays valid for the node's whole life. A caller's
    // own reference from GetImage can keep the bitmap alive longer.
    static_cast<IDibImage*>(m_pBitmap)->AddRef();
}

CGlimmet::~CGlimmet() {
    if (m_pUpstream) m_pUpstream->Release();
    m_pUpstream = nullptr;
    static_cast<IDibImage*>(m_pBitmap)->Release();
}

HRESULT __stdcall CGlimmet::InnerQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, ve::IID_IGlimmet)) return scombase::GetInterface(static_cast<IGlimmet*>(this), out);
    if (IsEqualGUID(iid, ve::IID_IVideoInput))
        return scombase::GetInterface(static_cast<IVideoInput*>(this), out);
    if (IsEqualGUID(iid, ve::IID_IVideoOutput))
        return scombase::GetInterface(static_cast<IVideoOutput*>(this), out);
    // IMediaStream is reached only through GetOutput.
    return CUnknown::InnerQueryInterface(iid, out);
}

HRESULT __stdcall CGlimmet::GetImage(IDibImage** image) {
    try {
        if (image == nullptr) return E_POINTER;
        // Set without taking m_cs, so a ReadFrame in progress does not hold this line up. Two
        // calls before the next frame lead to a single capture, and both callers get the same
        // bitmap, which a later capture overwrites.
        InterlockedExchange(&m_capture, 1);
        return static_cast<IDibImage*>(m_pBitmap)->QueryInterface(ve::IID_IDibImage, reinterpret_cast<void**>(image));
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT __stdcall CGlimmet::SetInput(IMediaStream* upstream) {
    try {
        CRecursiveLock lock(m_cs);
        if (upstream) upstream->AddRef();  // first, in case it is the stream we hold
        IMediaStream* old = m_pUpstream;
        // A null upstream disconnects the node; the stream calls then answer E_FAIL, zero or null.
        m_pUpstream = upstream;
        if (old) old->Release();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT __stdcall CGlimmet::GetOutput(IMediaStream** output) {
    try {
        if (output == nullptr) return E_POINTER;
        // An out pointer carries nothing in: what it holds is not ours to release.
        return scombase::GetInterface(static_cast<IMediaStream*>(this), reinterpret_cast<void**>(output));
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT __stdcall CGlimmet::GetInfo(IStreamInfo** info) {
    try {
        CRecursiveLock lock(m_cs);
        if (m_pUpstream) return m_pUpstream->GetInfo(info);
        if (info) *info = nullptr;
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT __stdcall CGlimmet::GetTimeRange(StreamTimeRange* range) {
    try {
        CRecursiveLock lock(m_cs);
        return m_pUpstream ? m_pUpstream->GetTimeRange(range) : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

double __stdcall CGlimmet::Seek(double seconds, std::int32_t mode) {
    try {
        CRecursiveLock lock(m_cs);
        return m_pUpstream ? m_pUpstream->Seek(seconds, mode) : 0.0;
    } catch (...) {
        return 0.0;
    }
}

VideoFrame* __stdcall CGlimmet::ReadFrame() {
    try {
        CRecursiveLock lock(m_cs);
        if (!m_pUpstream) return nullptr;  // an armed capture stays armed
        VideoFrame* frame = m_pUpstream->ReadFrame();
        // Disarm before filling, so a GetImage arriving meanwhile waits for the next frame.
        if (InterlockedExchange(&m_capture, 0) != 0) m_pBitmap->SetFrame(frame);  // nil empties it
        return frame;
    } catch (...) {
        return nullptr;
    }
}

std::int32_t __stdcall CGlimmet::GetFlags() {
    try {
        CRecursiveLock lock(m_cs);
        return m_pUpstream ? m_pUpstream->GetFlags() : 0;
    } catch (...) {
        return 0;
    }
}

double __stdcall CGlimmet::GetPosition() {
    try {
        CRecursiveLock lock(m_cs);
        return m_pUpstream ? m_pUpstream->GetPosition() : 0.0;
    } catch (...) {
        return 0.0;
    }
}

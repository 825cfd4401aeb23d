// The preview node: forwards every stream call to its upstream under one
// lock and captures the next frame that passes when asked.
#pragma once

#include "CBitMap.h"
#include "glimmet.h"
#include "scombase.h"

class CGlimmet : public scombase::CUnknown,
                 public IGlimmet,
                 public IVideoInput,
                 public IVideoOutput,
                 public IMediaStream {
public:
    // Class-table creation function: the new node with one reference, or nil
    // with E_OUTOFMEMORY. The outer unknown is ignored.
    static scombase::CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);

    HRESULT __stdcall InnerQueryInterface(REFIID iid, void** out) override;
    ~CGlimmet() override;

    SCOM_DECLARE_IUNKNOWN

    // IGlimmet
    HRESULT __stdcall GetImage(IDibImage** image) override;
    // IVideoInput
    HRESULT __stdcall SetInput(IMediaStream* upstream) override;
    // IVideoOutput
    HRESULT __stdcall GetOutput(IMediaStream** output) override;
    // IMediaStream, forwarded
    HRESULT __stdcall GetInfo(IStreamInfo** info) override;
    HRESULT __stdcall GetTimeRange(StreamTimeRange* range) override;
    double __stdcall Seek(double seconds, std::int32_t mode) override;
    VideoFrame* __stdcall ReadFrame() override;
    std::int32_t __stdcall GetFlags() override;
    double __stdcall GetPosition() override;

private:
    explicit CGlimmet(CBitMap* bitmap);

    IMediaStream* m_pUpstream = nullptr;  // one reference held
    scombase::CCritSec m_cs;              // guards the upstream and the forwarding
    volatile LONG m_capture = 0;          // armed by GetImage
    CBitMap* m_pBitmap;                   // one reference held on its IDibImage
};

// FFmpeg for the engine. The DLLs lie beside the engine and are bound through
// delay-import libraries; FFLoad() loads each by full path from our own folder
// and checks the version majors before anything calls into them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace ve {

// True when every FFmpeg DLL is loaded with the expected version.
bool FFLoad();
// Why FFLoad failed (empty when it did not).
std::wstring FFLoadError();
// The folder holding EngineCore.dll, with a trailing backslash.
std::wstring EngineFolder();

struct AVFormatCloser { void operator()(AVFormatContext* p) const { avformat_close_input(&p); } };
struct AVCodecCloser { void operator()(AVCodecContext* p) const { avcodec_free_context(&p); } };
struct AVFrameFree { void operator()(AVFrame* p) const { av_frame_free(&p); } };
struct AVPacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct SwsFree { void operator()(SwsContext* p) const { sws_freeContext(p); } };
struct SwrFree { void operator()(SwrContext* p) const { swr_free(&p); } };

using FormatPtr = std::unique_ptr<AVFormatContext, AVFormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, AVCodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, AVFrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

inline FramePtr NewFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr NewPacket() { return PacketPtr(av_packet_alloc()); }

}  // namespace ve

/*
 * Fits encoding settings to what a container and its encoders accept, estimates the size of the
 * result, and opens the FFmpeg encoders. Settings should go through CheckEncodeParams first, since
 * the estimate and the two open functions use the numbers largely as given. The rate classes tie
 * these steps together: the open functions cap controlled encoders at 1.5 times the nominal bit
 * rate, and EstimateSize counts on that cap. The tables are constant, so calls share no changing
 * state.
 */
#include "encoders.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ve {
namespace {

// Takes exactly four characters, so shorter codes must be padded with spaces, as in "TS  ".
constexpr std::uint32_t F(const char (&s)[5]) { return fourcc(s[0], s[1], s[2], s[3]); }

// How an encoder's output size is bounded.
enum class Rate {
    Cbr,         // constant bit rate: nominal x 1.02
    Controlled,  // runs with a max rate of 1.5x nominal: counted at 1.6x
    Raw,         // exact (frames or samples times their size)
    Bounded,     // lossless or palette: at most the raw size and a margin
};

// One encoder's limits, found by its FFmpeg name. A defaultBitrate of 0 also marks an encoder
// without a bit rate setting: CheckAudio then only clears negative values, and OpenAudioEncoder
// leaves the context's bit rate alone.
struct AudioRules {
    const char* ff;
    // The order matters, because Nearest gives a tie to the earlier entry.
    std::vector<int> rates;  // allowed sample rates, nearest wins; empty: 8000..192000
    int defaultRate;
    int maxChannels;
    int defaultBitrate;            // for two channels; scaled for more
    std::vector<int> bitrates;     // allowed bit rates (kbit/s), nearest wins; empty: any
    std::vector<int> lowBitrates;  // the table below 32 kHz (MPEG-2 half rates)
    Rate rate;
};

const std::vector<AudioRules>& AudioTable() {
    // Built on first use and kept until the program ends, so the pointers AudioRulesOf hands out
    // stay valid.
    static const std::vector<AudioRules> t = {
        {"pcm_s16le", {}, 48000, 8, 0, {}, {}, Rate::Raw},
        {"libmp3lame", {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000}, 44100, 2, 128000,
         {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, Rate::Cbr},
        {"aac", {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000}, 48000, 6,
         128000, {}, {}, Rate::Controlled},
        {"ac3", {48000, 44100, 32000}, 48000, 6, 192000,
         {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640}, {}, Rate::Cbr},
        {"mp2", {44100, 48000, 32000, 22050, 24000, 16000}, 48000, 2, 192000,
         {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, Rate::Cbr},
        {"wmav2", {44100, 48000, 32000, 22050, 16000, 11025, 8000}, 44100, 2, 128000, {}, {}, Rate::Cbr},
        {"libvorbis", {}, 48000, 8, 128000, {}, {}, Rate::Controlled},
        {"flac", {}, 48000, 8, 0, {}, {}, Rate::Bounded},
    };
    return t;
}

const AudioRules* AudioRulesOf(const char* ff) {
    for (const auto& r : AudioTable())
        if (std::strcmp(r.ff, ff) == 0) return &r;
    return nullptr;
}

Rate VideoRate(const char* ff) {
    if (std::strcmp(ff, "rawvideo") == 0) return Rate::Raw;
    if (std::strcmp(ff, "gif") == 0) return Rate::Bounded;
    // Every name not listed above counts as controlled, so a new lossless encoder needs its own
    // line here, or it would get a bit rate and a wrong estimate.
    return Rate::Controlled;
}

// The legal picture sizes of H.263 (sub-QCIF to 16CIF).
constexpr int kH263Sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
// The frame rates MPEG-1 and MPEG-2 can signal.
constexpr double kMpegRates[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};

// The list must not be empty. Only a strictly smaller distance replaces the best, so 46050 Hz,
// midway between 44100 and 48000, becomes 44100 for libmp3lame but 48000 for aac, which lists
// 48000 first.
int Nearest(const std::vector<int>& list, int v) {
    int best = list.front();
    for (int x : list)
        if (std::abs(x - v) < std::abs(best - v)) best = x;
    return best;
}

bool IsMpegVideo(const EncoderRow* e) {
    return e && (std::strcmp(e->ffname, "mpeg1video") == 0 || std::strcmp(e->ffname, "mpeg2video") == 0);
}

// A video bit rate that suits the picture: 0.1 bit per pixel and frame.
int DefaultVideoBitrate(int w, int h, double fps) {
    // 640x480 at 25 fps gives 768000 bit/s; the limits keep tiny and huge pictures between 100
    // kbit/s and 20 Mbit/s.
    const double b = double(w) * h * fps * 0.1;
    return int(std::clamp(b, 100000.0, 20000000.0));
}

// Raises the flag only on a real difference and never lowers it, so one flag can collect the
// changes of the whole check.
template <class T>
void Set(T& field, T value, bool& changed) {
    if (field != value) {
        field = value;
        changed = true;
    }
}

// Settles the codec first, then rate and size, and the bit rate last, because each step depends on
// the ones before it.
void CheckVideo(const FormatRow& fmt, TEncodeParams& p, bool& ch) {
    TVideoEncodeBlock& v = p.Video;
    Set(v.ImageFourCC, kFourCC_YV12, ch);
    Set(v.BitsPerPixel, 12, ch);
    if (fmt.video.empty()) {
        Set(v.FourCC, 0u, ch);
        return;
    }
    if (v.FourCC == 0) return;  // no video stream
    const EncoderRow* e = FindEncoder(fmt.video, v.FourCC);
    if (!e) {
        // An unknown codec is replaced by the container's first row, so the order of the rows
        // decides the fallback.
        e = &fmt.video.front();
        Set(v.FourCC, e->fourcc, ch);
    } else if (e->fourcc != v.FourCC) {
        Set(v.FourCC, e->fourcc, ch);  // the table's spelling
    }
    // Frame rate.
    double fps = v.FrameRate;
    if (!(fps > 0)) fps = 25;  // also NaN
    fps = std::clamp(fps, 1.0, 60.0);
    if (IsMpegVideo(e)) {
        // Takes the closest rate that can be signalled: 29.97 becomes 30000/1001, and 15 becomes
        // 24000/1001, the lowest there is.
        double best = kMpegRates[0];
        for (double r : kMpegRates)
            if (std::fabs(r - fps) < std::fabs(best - fps)) best = r;
        fps = best;
    }
    // Picture size.
    int w = v.Width, h = v.Height;
    if (w <= 0 || h <= 0) {
        w = 640;
        h = 480;
    }
    // Clearing the low bit makes both sides even, as 4:2:0 chroma has half the width and height:
    // 853 becomes 852. Both limits are even, so the result stays in range.
    w = std::clamp(w, 16, 4096) & ~1;
    h = std::clamp(h, 16, 4096) & ~1;
    if (std::strcmp(e->ffname, "h263") == 0) {
        int bi = 0;
        double bd = 1e300;
        for (int i = 0; i < 5; ++i) {
            // Compares areas by the logarithm of their ratio, so half and double the area are
            // equally far off. 640x480 is 1.1 away from 352x288 but 0.28 from 704x576, which wins.
            // The aspect ratio plays no part.
            const double d = std::fabs(std::log(double(kH263Sizes[i][0]) * kH263Sizes[i][1] / (double(w) * h)));
            if (d < bd) {
                bd = d;
                bi = i;
            }
        }
        w = kH263Sizes[bi][0];
        h = kH263Sizes[bi][1];
    }
    if (SameFourCC(fmt.fourcc, F("VOB "))) {
        // DVD video: PAL or NTSC by the norm; without one, by the rate.
        const bool ntsc = v.Norm == 2 || (v.Norm != 1 && std::fabs(fps - 30000.0 / 1001) < 0.6);
        w = 720;
        h = ntsc ? 480 : 576;
        fps = ntsc ? 30000.0 / 1001 : 25.0;
    }
    Set(v.Width, w, ch);
    Set(v.Height, h, ch);
    if (std::memcmp(&v.FrameRate, &fps, sizeof fps) != 0) {
        v.FrameRate = fps;
        ch = true;
    }
    // Needs the final size and rate, so it must stay below the DVD step. A positive bit rate is
    // kept as asked.
    if (VideoRate(e->ffname) == Rate::Controlled && v.Bitrate <= 0)
        Set(v.Bitrate, DefaultVideoBitrate(w, h, fps), ch);
    if (v.Bitrate < 0) Set(v.Bitrate, 0, ch);
}

void CheckAudio(const FormatRow& fmt, TEncodeParams& p, bool& ch) {
    TAudioEncodeBlock& a = p.Audio;
    Set(a.BitsPerSample, 16, ch);
    if (fmt.audio.empty()) {
        Set(a.FourCC, 0u, ch);
        return;
    }
    if (a.FourCC == 0) return;  // no sound
    const EncoderRow* e = FindEncoder(fmt.audio, a.FourCC);
    if (!e) e = &fmt.audio.front();
    Set(a.FourCC, e->fourcc, ch);
    const AudioRules* r = AudioRulesOf(e->ffname);
    // An encoder without rules keeps its channels, sample rate and bit rate unchecked.
    if (!r) return;
    int channels = a.Channels <= 0 ? 2 : a.Channels;
    channels = std::clamp(channels, 1, r->maxChannels);
    int rate = a.SampleRate <= 0 ? r->defaultRate : a.SampleRate;
    // A copy, so that the FLV case can narrow the list without touching the shared table.
    std::vector<int> rates = r->rates;
    // FLV signals MP3 only at these rates.
    if (SameFourCC(fmt.fourcc, F("FLV ")) && std::strcmp(e->ffname, "libmp3lame") == 0) rates = {44100, 22050, 11025};
    rate = rates.empty() ? std::clamp(rate, 8000, 192000) : Nearest(rates, rate);
    int bitrate = a.Bitrate;
    if (r->defaultBitrate > 0) {
        // More than two channels get double the default: six channels of ac3 start from 384000.
        if (bitrate <= 0) bitrate = channels > 2 ? r->defaultBitrate * 2 : r->defaultBitrate;
        // The table depends on the sample rate already settled above; encoders without a low table
        // use the normal one at every rate.
        const std::vector<int>& table = rate < 32000 && !r->lowBitrates.empty() ? r->lowBitrates : r->bitrates;
        if (!table.empty()) {
            // Rounds to whole kbit/s before the lookup: for libmp3lame at 44100 Hz, 100000 becomes
            // 100, then 96, and so 96000.
            bitrate = Nearest(table, (bitrate + 500) / 1000) * 1000;
        } else {
            // With no table the limits grow with the channels, 32000 to 640000 for stereo; wmav2
            // is then held to a range that ignores them.
            bitrate = std::clamp(bitrate, 16000 * channels, 320000 * channels);
            if (std::strcmp(e->ffname, "wmav2") == 0) bitrate = std::clamp(bitrate, 24000, 320000);
        }
    } else if (bitrate < 0) {
        bitrate = 0;
    }
    Set(a.Channels, channels, ch);
    Set(a.SampleRate, rate, ch);
    Set(a.Bitrate, bitrate, ch);
}

// Prefers planar 4:2:0 and otherwise takes the encoder's first format. gif and mjpeg are decided
// by name, before their lists are looked at.
AVPixelFormat PixelFormatFor(const AVCodec* c) {
    if (std::strcmp(c->name, "gif") == 0) return AV_PIX_FMT_RGB8;
    if (std::strcmp(c->name, "mjpeg") == 0) return AV_PIX_FMT_YUVJ420P;
    if (!c->pix_fmts) return AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* f = c->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P) return *f;
    return c->pix_fmts[0];
}

// Prefers planar float, then interleaved float, then whatever the encoder lists first; whoever
// feeds the encoder must read the choice from the context.
AVSampleFormat SampleFormatFor(const AVCodec* c) {
    if (!c->sample_fmts) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = c->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP) return *f;
    for (const AVSampleFormat* f = c->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLT) return *f;
    return c->sample_fmts[0];
}

std::string AvError(int e) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, buf, sizeof buf);
    return buf;
}

bool Open(AVCodecContext* ctx, const AVCodec* c, AVDictionary** opts, OpenedEncoder& out) {
    const int e = avcodec_open2(ctx, c, opts);
    // avcodec_open2 leaves the options it did not recognise in the dictionary, so it is freed on
    // success and failure alike. An unknown option therefore passes without an error.
    av_dict_free(opts);
    if (e < 0) {
        out.error = std::string(c->name) + " refuses the settings: " + AvError(e);
        // Dropping the context means a failed open leaves only the row and the error text behind.
        out.ctx.reset();
        return false;
    }
    return true;
}

// Bytes each packet costs in the container beyond its payload, at most.
double PacketOverhead(std::uint32_t container) {
    if (SameFourCC(container, F("TS  "))) return 376;  // PES header and the last cell's padding
    if (SameFourCC(container, F("MPG ")) || SameFourCC(container, F("VOB "))) return 2048;  // a pack
    if (SameFourCC(container, F("WMV ")) || SameFourCC(container, F("WMA "))) return 128;
    return 64;
}

}  // namespace

const EncoderRow* FindEncoder(const std::vector<EncoderRow>& list, std::uint32_t fourcc) {
    // The first match wins, and the result points into the caller's list, so it lives only as long
    // as that list.
    for (const auto& e : list)
        if (SameFourCC(e.fourcc, fourcc)) return &e;
    return nullptr;
}

AVRational RateOf(double fps) {
    // Written this way round so that NaN is caught too; CheckVideo falls back to the same 25.
    if (!(fps > 0)) return AVRational{25, 1};
    const double n = fps * 1001.0 / 1000.0;
    // Finds the NTSC family: 29.97 x 1.001 is 29.99997, close enough to 30 to give 30000/1001.
    // Whole rates such as 25 fail the first test and go on to av_d2q, which gives 25/1.
    if (std::fabs(fps - std::round(fps)) > 1e-6 && std::fabs(n - std::round(n)) < 2e-3)
        return AVRational{int(std::lround(n)) * 1000, 1001};
    AVRational r = av_d2q(fps, 60000);
    if (r.num <= 0 || r.den <= 0) r = AVRational{25, 1};
    return r;
}

int EncoderThreads() {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    return std::clamp(int(si.dwNumberOfProcessors), 1, 8);
}

// S_FALSE means the settings were usable only after changes, which are already in p. An unknown
// container returns before anything is written.
HRESULT CheckEncodeParams(TEncodeParams& p) {
    const FormatRow* fmt = FindFormat(p.ContainerFourCC);
    if (!fmt) return E_INVALIDARG;
    bool changed = false;
    if (fmt->fourcc != p.ContainerFourCC) Set(p.ContainerFourCC, fmt->fourcc, changed);
    CheckVideo(*fmt, p, changed);
    CheckAudio(*fmt, p, changed);
    return changed ? S_FALSE : S_OK;
}

// Leans to the high side throughout. An unknown container or a length that is zero, negative or
// NaN gives 0.
std::int64_t EstimateSize(const TEncodeParams& p, double seconds) {
    const FormatRow* fmt = FindFormat(p.ContainerFourCC);
    if (!fmt || !(seconds > 0)) return 0;
    // The cap, about eleven and a half days, keeps the total well inside 64 bits.
    seconds = std::min(seconds, 1e6);
    double bytes = 0, packets = 0;
    if (const EncoderRow* e = p.Video.FourCC ? FindEncoder(fmt->video, p.Video.FourCC) : nullptr) {
        const AVRational r = RateOf(p.Video.FrameRate);
        const double fps = av_q2d(r);
        // Rounded up with one frame to spare: 10 seconds at 25 fps count as 251.
        const double frames = std::ceil(seconds * fps) + 1;
        const double px = double(p.Video.Width) * p.Video.Height;
        packets += frames;
        switch (VideoRate(e->ffname)) {
            // Planar 4:2:0 takes 1.5 bytes per pixel.
            case Rate::Raw: bytes += frames * px * 1.5; break;
            // 8-bit LZW codes grow to at most 12 bits; a local palette per frame.
            case Rate::Bounded: bytes += frames * (px * 1.5 + 1024); break;
            default: {
                // 1 Mbit/s for 10 seconds gives 2,000,000 bytes plus 187,500 for the buffer, which
                // OpenVideoEncoder sets to at most one second at the max rate.
                const double nominal = p.Video.Bitrate;
                // The VBV buffer may be spent on top of the max rate.
                bytes += nominal * 1.6 * seconds / 8 + nominal * 1.5 / 8;
                // Key frames of an almost empty picture still cost their headers.
                bytes += frames * 256;
                break;
            }
        }
    }
    if (const EncoderRow* e = p.Audio.FourCC ? FindEncoder(fmt->audio, p.Audio.FourCC) : nullptr) {
        const AudioRules* r = AudioRulesOf(e->ffname);
        const double samples = std::ceil(seconds * p.Audio.SampleRate) + 4096;
        const double raw = samples * p.Audio.Channels * 2;
        // Dividing by the shortest frame gives the highest packet count, and so the highest
        // container cost.
        packets += samples / 576;  // the shortest frames we make
        if (r) {
            switch (r->rate) {
                case Rate::Raw: bytes += raw; break;
                case Rate::Bounded: bytes += raw * 1.02 + 64 * samples / 1024; break;
                case Rate::Cbr: bytes += p.Audio.Bitrate * 1.02 * (seconds + 0.2) / 8; break;
                case Rate::Controlled: bytes += p.Audio.Bitrate * 1.6 * (seconds + 0.2) / 8 + 8192; break;
            }
        }
    }
    bytes += packets * PacketOverhead(fmt->fourcc);
    // The margin is added whatever the streams hold, so even settings with no stream at all give 1
    // MiB.
    bytes = bytes * 1.02 + 1024.0 * 1024.0;
    return std::int64_t(std::ceil(bytes));
}

namespace {

// The encoder of the container's row for the FourCC (`kind`: "video" or "audio"); nullptr
// with `out.error` set when the container or FFmpeg has none.
const AVCodec* FindCodec(const std::vector<EncoderRow>& rows, std::uint32_t fourcc, const char* kind,
                         OpenedEncoder& out) {
    // Clears whatever an earlier attempt left, so the row, context and error all belong to this
    // call.
    out = OpenedEncoder{};
    out.row = FindEncoder(rows, fourcc);
    if (!out.row) {
        out.error = std::string("the container offers no such ") + kind + " codec";
        return nullptr;
    }
    const AVCodec* c = avcodec_find_encoder_by_name(out.row->ffname);
    if (!c) out.error = std::string("no encoder ") + out.row->ffname;
    return c;
}

// The encoder's context, with the global header the muxer needs.
AVCodecContext* NewContext(const AVCodec* c, const AVOutputFormat* muxer, OpenedEncoder& out) {
    // `out` owns the context; the returned pointer is borrowed and ends with it. The global header
    // flag has to be set before the encoder is opened, which is when the headers are made.
    out.ctx.reset(avcodec_alloc_context3(c));
    if (!out.ctx) throw std::bad_alloc();
    if (muxer->flags & AVFMT_GLOBALHEADER) out.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return out.ctx.get();
}

}  // namespace

bool OpenVideoEncoder(const FormatRow& fmt, const TVideoEncodeBlock& v, const AVOutputFormat* muxer,
                      OpenedEncoder& out) {
    const AVCodec* c = FindCodec(fmt.video, v.FourCC, "video", out);
    if (!c) return false;
    AVCodecContext* ctx = NewContext(c, muxer, out);
    const AVRational rate = RateOf(v.FrameRate);
    ctx->width = v.Width;
    ctx->height = v.Height;
    // One tick is one frame, 1001/30000 s at 29.97 fps, so a frame's timestamp is simply its
    // number.
    ctx->time_base = av_inv_q(rate);
    ctx->framerate = rate;
    ctx->pix_fmt = PixelFormatFor(c);
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->thread_count = EncoderThreads();
    AVDictionary* opts = nullptr;
    const std::string name = c->name;
    if (VideoRate(c->name) == Rate::Controlled) {
        ctx->bit_rate = v.Bitrate;
        // EstimateSize relies on this 1.5 factor and on the one-second buffer below; change them
        // together.
        ctx->rc_max_rate = std::int64_t(v.Bitrate) * 3 / 2;
        // The buffer field is an int while the max rate has 64 bits, so a very high rate is cut
        // here instead of wrapping.
        ctx->rc_buffer_size = int(std::min<std::int64_t>(ctx->rc_max_rate, INT32_MAX));
        // A key frame every two seconds for these two, 50 frames at 25 fps; the other controlled
        // encoders get one every 12 frames.
        ctx->gop_size = name == "libopenh264" || name == "libvpx" ? int(std::lround(av_q2d(rate) * 2)) : 12;
        // Without B-frames, packets leave the encoder in display order.
        ctx->max_b_frames = 0;
    }
    if (name == "libopenh264") {
        ctx->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
        av_dict_set(&opts, "rc_mode", "bitrate", 0);
        // Keeps the encoder from dropping frames to hold its bit rate.
        av_dict_set(&opts, "allow_skip_frames", "0", 0);
    } else if (name == "libvpx") {
        av_dict_set(&opts, "deadline", "realtime", 0);
        av_dict_set(&opts, "cpu-used", "8", 0);
    } else if (name == "mjpeg") {
        // Goes with the full-range pixel format that PixelFormatFor picks for mjpeg.
        ctx->color_range = AVCOL_RANGE_JPEG;
    } else if (name == "mpeg1video" || name == "mpeg2video") {
        // Within what the MPEG video buffer may hold.
        ctx->rc_buffer_size = int(std::min<std::int64_t>(ctx->rc_buffer_size, name == "mpeg1video" ? 327680 : 1835008));
    }
    return Open(ctx, c, &opts, out);
}

bool OpenAudioEncoder(const FormatRow& fmt, const TAudioEncodeBlock& a, const AVOutputFormat* muxer,
                      OpenedEncoder& out) {
    const AVCodec* c = FindCodec(fmt.audio, a.FourCC, "audio", out);
    if (!c) return false;
    // Checked before a context exists, as the sample rate becomes the denominator of the time
    // base.
    if (a.SampleRate <= 0 || a.Channels <= 0 || a.Channels > 8) {
        out.error = "no sample rate or channel count";
        return false;
    }
    AVCodecContext* ctx = NewContext(c, muxer, out);
    ctx->sample_rate = a.SampleRate;
    av_channel_layout_default(&ctx->ch_layout, a.Channels);
    ctx->sample_fmt = SampleFormatFor(c);
    // One tick is one sample, so timestamps count samples.
    ctx->time_base = AVRational{1, a.SampleRate};
    ctx->thread_count = 1;
    const AudioRules* r = AudioRulesOf(c->name);
    if (r && r->defaultBitrate > 0) {
        ctx->bit_rate = a.Bitrate;
        // Only aac and libvorbis are in this class; the constant-rate encoders need no ceiling.
        if (r->rate == Rate::Controlled) ctx->rc_max_rate = std::int64_t(a.Bitrate) * 3 / 2;
    }
    AVDictionary* opts = nullptr;
    if (std::strcmp(c->name, "libmp3lame") == 0) av_dict_set(&opts, "abr", "0", 0);  // CBR
    return Open(ctx, c, &opts, out);
}

}  // namespace ve

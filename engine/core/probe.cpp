/*
 * Turns the stream headers of an opened container into a plain MediaValues record. The best video
 * and audio streams are chosen first and put at the front of their lists, and the other usable
 * streams follow in container order. Still pictures get a fixed length and rate and no audio.
 * Kind, duration, type name and absent bit rates are worked out last, because they depend on the
 * finished lists.
 */
#include "probe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

#include "avio_file.h"
#include "com.h"
#include "names.h"

namespace ve {

// Only the last extension goes, so "clip.final.mp4" gives "clip.final". A name that starts with
// its only dot, such as ".mp4", is kept whole rather than becoming empty.
std::wstring DisplayNameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

namespace {

bool Decodable(const AVStream* st) {
    return avcodec_find_decoder(st->codecpar->codec_id) != nullptr;
}

// Cover art in a music file is stored as a video stream; counted as one, it would turn a song into
// a video.
bool IsCover(const AVStream* st) {
    return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// The stream's own duration wins over the container's, which is in AV_TIME_BASE units. 0 means
// that neither is known.
double StreamSeconds(const AVFormatContext* fmt, const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return st->duration * av_q2d(st->time_base);
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return fmt->duration / double(AV_TIME_BASE);
    return 0;
}

// Tries the average rate, then r_frame_rate, then 25. Rates outside 0.5 to 1000 are refused, so a
// 90000/1 clock tick is not taken for a frame rate.
AVRational FrameRateOf(const AVStream* st) {
    auto sane = [](AVRational r) { return r.num > 0 && r.den > 0 && av_q2d(r) >= 0.5 && av_q2d(r) <= 1000; };
    AVRational r = st->avg_frame_rate;
    if (!sane(r)) r = st->r_frame_rate;
    if (!sane(r)) r = AVRational{25, 1};
    int num = 0, den = 0;
    av_reduce(&num, &den, r.num, r.den, INT32_MAX);
    return AVRational{num, den};
}

std::int32_t ClampRate(std::int64_t v) {
    return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : std::int32_t(v);
}

// FFmpeg's choice is used unless it is a cover picture; then the first decodable stream of the
// type is taken, or -1. The choice is not tested for a decoder here: add in ProbeMedia does that.
int BestOrFirst(AVFormatContext* fmt, AVMediaType type) {
    const int best = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
    if (best >= 0 && !(type == AVMEDIA_TYPE_VIDEO && IsCover(fmt->streams[best]))) return best;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        if (st->codecpar->codec_type == type && Decodable(st) && !IsCover(st)) return int(i);
    }
    return -1;
}

bool IsStillFormat(const AVFormatContext* fmt) {
    // image2 and the picture demuxers (png_pipe, jpeg_pipe, ...).
    const std::string name = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    const std::string suffix = "_pipe";
    return name == "image2" ||
           (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

VideoStreamValues VideoValues(AVFormatContext* fmt, AVStream* st, bool still) {
    VideoStreamValues v;
    v.index = st->index;
    const AVCodecParameters* par = st->codecpar;
    v.width = par->width;
    v.height = par->height;
    if (still) {
        v.timeScale = kStillRate;
        v.frameDuration = 1;
        v.length = kStillFrames;
        v.seconds = double(kStillFrames) / kStillRate;
    } else {
        const AVRational fps = FrameRateOf(st);
        v.timeScale = fps.num;
        v.frameDuration = fps.den;
        v.seconds = StreamSeconds(fmt, st);
        // One unit is 1/num second, so 10 s at 30000/1001 is 300000 units, of which a frame takes
        // 1001.
        v.length = std::llround(v.seconds * fps.num);
    }
    AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0 && v.width > 0 && v.height > 0) {
        int a = 0, b = 0;
        // Pixel shape times picture size gives the display shape: 720x576 with 16:15 pixels is
        // 11520:8640, reduced to 4:3.
        av_reduce(&a, &b, std::int64_t(sar.num) * v.width, std::int64_t(sar.den) * v.height, 1 << 20);
        v.aspectA = a;
        v.aspectB = b;
    }
    v.codec = CodecFriendlyName(par->codec_id);
    v.bitRate = ClampRate(par->bit_rate);
    return v;
}

AudioStreamValues AudioValues(AVFormatContext* fmt, AVStream* st) {
    AudioStreamValues a;
    a.index = st->index;
    const AVCodecParameters* par = st->codecpar;
    a.sampleRate = par->sample_rate;
    a.timeScale = par->sample_rate;
    a.channels = par->ch_layout.nb_channels;
    a.seconds = StreamSeconds(fmt, st);
    a.length = std::llround(a.seconds * a.sampleRate);
    // Codecs that state no sample depth are reported as 16 bits.
    a.sampleFormat = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample
                     : par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample
                                                       : 16;
    a.codec = CodecFriendlyName(par->codec_id);
    a.bitRate = ClampRate(par->bit_rate);
    return a;
}

}  // namespace

bool ProbeMedia(const std::wstring& path, MediaValues& out) {
    out = MediaValues{};
    if (!FFLoad()) return false;
    Demuxer d;
    if (!d.Open(path)) return false;
    AVFormatContext* fmt = d.fmt.get();

    const bool still = IsStillFormat(fmt);
    const int bestV = BestOrFirst(fmt, AVMEDIA_TYPE_VIDEO);
    const int bestA = still ? -1 : BestOrFirst(fmt, AVMEDIA_TYPE_AUDIO);
    auto add = [&](int i) {
        AVStream* st = fmt->streams[i];
        if (!Decodable(st)) return;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !IsCover(st)) {
            if (st->codecpar->width <= 0 || st->codecpar->height <= 0) return;
            out.video.push_back(VideoValues(fmt, st, still));
        } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !still) {
            if (st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0) return;
            out.audio.push_back(AudioValues(fmt, st));
        }
    };
    // The order matters: the code below treats video[0] and audio[0] as the main streams.
    if (bestV >= 0) add(bestV);
    if (bestA >= 0) add(bestA);
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != bestV && int(i) != bestA) add(int(i));
    if (out.video.empty() && out.audio.empty()) return false;
    if (still && out.video.empty()) return false;

    // Video bit rate: what the container leaves after the audio, when the codec gives none.
    if (!out.video.empty() && out.video[0].bitRate == 0 && fmt->bit_rate > 0 && !still) {
        // A total of 5000000 with 192000 of audio leaves 4808000 for the picture. ClampRate turns
        // a negative rest into 0, which means unknown.
        std::int64_t rest = fmt->bit_rate;
        for (const auto& a : out.audio) rest -= a.bitRate;
        out.video[0].bitRate = ClampRate(rest);
    }
    // With several audio streams the container's total could not be assigned to one of them, so
    // this needs exactly one.
    if (out.video.empty() && out.audio.size() == 1 && out.audio[0].bitRate == 0 && fmt->bit_rate > 0)
        out.audio[0].bitRate = ClampRate(fmt->bit_rate);

    out.still = still;
    // Still is tested first, since a still picture has a video stream too.
    out.kind = still ? kKindStill : !out.video.empty() ? kKindVideo : kKindAudio;
    out.path = path;
    out.displayName = DisplayNameOf(path);
    out.fileSize = d.input.Size();
    double longest = 0;
    for (const auto& v : out.video) longest = std::max(longest, v.seconds);
    for (const auto& a : out.audio) longest = std::max(longest, a.seconds);
    out.durationMs = std::llround(longest * 1000.0);
    out.typeName = ContainerFriendlyName(fmt->iformat ? fmt->iformat->name : "", path, out.kind,
                                         out.video.empty() ? AV_CODEC_ID_NONE
                                                           : fmt->streams[out.video[0].index]->codecpar->codec_id);
    return true;
}

}  // namespace ve

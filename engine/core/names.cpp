/*
 * Gives codecs and containers the names shown to users. CodecFriendlyName prefers its own table
 * and falls back on FFmpeg's descriptors. ContainerFriendlyName trusts the file extension first,
 * provided it agrees with the content on being a still image, then the codec for stills, and last
 * the demuxer name. Neither function returns an empty name for an unknown input; they end in
 * general words such as "Unknown" or "Video File".
 */
#include "names.h"

#include <cstring>
#include <cwctype>

#include "com.h"
#include "probe.h"

namespace ve {
namespace {

struct CodecName {
    AVCodecID id;
    const wchar_t* name;
};

// Searched from the top, and an entry here wins over FFmpeg's own long name. A codec that is not
// listed still gets a name from its descriptor.
const CodecName kCodecs[] = {
    {AV_CODEC_ID_H264, L"H.264/AVC"}, {AV_CODEC_ID_HEVC, L"H.265/HEVC"},
    {AV_CODEC_ID_MPEG4, L"MPEG-4 Visual"}, {AV_CODEC_ID_MSMPEG4V1, L"MS MPEG-4 V1"},
    {AV_CODEC_ID_MSMPEG4V2, L"MS MPEG-4 V2"}, {AV_CODEC_ID_MSMPEG4V3, L"MS MPEG-4 V3 (DivX 3)"},
    {AV_CODEC_ID_MPEG1VIDEO, L"MPEG-1 Video"}, {AV_CODEC_ID_MPEG2VIDEO, L"MPEG-2 Video"},
    {AV_CODEC_ID_MJPEG, L"Motion JPEG"}, {AV_CODEC_ID_VP8, L"VP8"}, {AV_CODEC_ID_VP9, L"VP9"},
    {AV_CODEC_ID_AV1, L"AV1"}, {AV_CODEC_ID_WMV1, L"Windows Media Video 7"},
    {AV_CODEC_ID_WMV2, L"Windows Media Video 8"}, {AV_CODEC_ID_WMV3, L"Windows Media Video 9"},
    {AV_CODEC_ID_VC1, L"VC-1"}, {AV_CODEC_ID_H263, L"H.263"}, {AV_CODEC_ID_H263P, L"H.263+"},
    {AV_CODEC_ID_FLV1, L"Sorenson Spark"}, {AV_CODEC_ID_THEORA, L"Theora"},
    {AV_CODEC_ID_DVVIDEO, L"DV Video"}, {AV_CODEC_ID_RAWVIDEO, L"Uncompressed Video"},
    {AV_CODEC_ID_PRORES, L"Apple ProRes"}, {AV_CODEC_ID_PNG, L"PNG"}, {AV_CODEC_ID_BMP, L"BMP"},
    {AV_CODEC_ID_GIF, L"GIF"}, {AV_CODEC_ID_TIFF, L"TIFF"}, {AV_CODEC_ID_WEBP, L"WebP"},
    {AV_CODEC_ID_AAC, L"AAC"}, {AV_CODEC_ID_MP3, L"MP3"}, {AV_CODEC_ID_MP2, L"MPEG Audio Layer 2"},
    {AV_CODEC_ID_MP1, L"MPEG Audio Layer 1"}, {AV_CODEC_ID_AC3, L"Dolby Digital (AC-3)"},
    {AV_CODEC_ID_EAC3, L"Dolby Digital Plus (E-AC-3)"}, {AV_CODEC_ID_DTS, L"DTS"},
    {AV_CODEC_ID_VORBIS, L"Vorbis"}, {AV_CODEC_ID_OPUS, L"Opus"}, {AV_CODEC_ID_FLAC, L"FLAC"},
    {AV_CODEC_ID_ALAC, L"Apple Lossless"}, {AV_CODEC_ID_WMAV1, L"Windows Media Audio 1"},
    {AV_CODEC_ID_WMAV2, L"Windows Media Audio 2"}, {AV_CODEC_ID_WMAPRO, L"Windows Media Audio Pro"},
    {AV_CODEC_ID_AMR_NB, L"AMR-NB"}, {AV_CODEC_ID_AMR_WB, L"AMR-WB"},
    {AV_CODEC_ID_PCM_S16LE, L"PCM 16-bit"}, {AV_CODEC_ID_PCM_S16BE, L"PCM 16-bit (big-endian)"},
    {AV_CODEC_ID_PCM_U8, L"PCM 8-bit"}, {AV_CODEC_ID_PCM_S24LE, L"PCM 24-bit"},
    {AV_CODEC_ID_PCM_S32LE, L"PCM 32-bit"}, {AV_CODEC_ID_PCM_F32LE, L"PCM 32-bit float"},
    {AV_CODEC_ID_PCM_ALAW, L"A-law"}, {AV_CODEC_ID_PCM_MULAW, L"u-law"},
    {AV_CODEC_ID_ADPCM_IMA_WAV, L"IMA ADPCM"}, {AV_CODEC_ID_ADPCM_MS, L"Microsoft ADPCM"},
};

struct ContainerName {
    const char* ext;  // matched first, by file extension
    const wchar_t* name;
};

// The extensions must be lower case and without the dot, since the file's extension is lowered
// before an exact compare. The word "Image" in a display name is also what marks an entry as a
// still picture, so a new image entry needs it.
const ContainerName kByExtension[] = {
    {"avi", L"AVI Video"}, {"mp4", L"MP4 Video"}, {"m4v", L"MP4 Video"}, {"mov", L"QuickTime Video"},
    {"3gp", L"3GP Video"}, {"3g2", L"3G2 Video"}, {"mkv", L"Matroska Video"}, {"webm", L"WebM Video"},
    {"flv", L"Flash Video"}, {"wmv", L"Windows Media Video"}, {"asf", L"Windows Media Video"},
    {"mpg", L"MPEG Video"}, {"mpeg", L"MPEG Video"}, {"vob", L"DVD Video"}, {"ts", L"MPEG-TS Video"},
    {"m2ts", L"MPEG-TS Video"}, {"mts", L"MPEG-TS Video"}, {"dv", L"DV Video"}, {"ogv", L"Ogg Video"},
    {"mp3", L"MP3 Audio"}, {"wav", L"WAV Audio"}, {"m4a", L"M4A Audio"}, {"aac", L"AAC Audio"},
    {"wma", L"Windows Media Audio"}, {"ogg", L"Ogg Audio"}, {"oga", L"Ogg Audio"}, {"flac", L"FLAC Audio"},
    {"ac3", L"AC-3 Audio"}, {"aif", L"AIFF Audio"}, {"aiff", L"AIFF Audio"}, {"amr", L"AMR Audio"},
    {"png", L"PNG Image"}, {"jpg", L"JPEG Image"}, {"jpeg", L"JPEG Image"}, {"bmp", L"BMP Image"},
    {"gif", L"GIF Image"}, {"tif", L"TIFF Image"}, {"tiff", L"TIFF Image"}, {"webp", L"WebP Image"},
};

// Makes one wide character from each byte, which is right for ASCII text. The cast to unsigned
// char keeps bytes above 127 from being sign-extended; a null pointer gives an empty string.
std::wstring Widen(const char* s) {
    std::wstring w;
    for (; s && *s; ++s) w.push_back(wchar_t(static_cast<unsigned char>(*s)));
    return w;
}

}  // namespace

std::wstring CodecFriendlyName(AVCodecID id) {
    for (const auto& c : kCodecs)
        if (c.id == id) return c.name;
    // The descriptor is null for an id FFmpeg does not know, hence the checks before each use.
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    if (d && d->long_name) return Widen(d->long_name);
    if (d && d->name) return Widen(d->name);
    return L"Unknown";
}

std::wstring ContainerFriendlyName(const char* demuxer, const std::wstring& path, int kind, AVCodecID videoCodec) {
    const auto dot = path.find_last_of(L'.');
    const auto slash = path.find_last_of(L"\\/");
    // A dot counts only after the last separator: in "C:\clips.v2\movie" it belongs to the folder,
    // so the file has no extension.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        std::string ext;
        // Characters outside ASCII become '?', which no table entry contains, so such an extension
        // matches nothing and the content decides.
        for (wchar_t c : path.substr(dot + 1)) ext.push_back(c < 128 ? char(std::towlower(c)) : '?');
        for (const auto& c : kByExtension)
            if (ext == c.ext) {
                // An image by content but named otherwise keeps the content's name below.
                const bool image = std::wcsstr(c.name, L"Image") != nullptr;
                // Only image against non-image is compared. A still named photo.jpg is "JPEG
                // Image", but a .gif that is not of the still kind skips "GIF Image" and is named
                // by its demuxer below.
                if (image == (kind == kKindStill)) return c.name;
            }
    }
    // The codec names the picture here: PNG content in a file called clip.mp4 becomes "PNG Image".
    if (kind == kKindStill) {
        const std::wstring codec = CodecFriendlyName(videoCodec);
        return codec + L" Image";
    }
    const std::string d = demuxer ? demuxer : "";
    if (d == "avi") return L"AVI Video";
    // Searched as a substring because FFmpeg's name for this demuxer is a comma-separated list
    // that includes mov and 3gp too; the Matroska demuxer is likewise shared with WebM.
    if (d.find("mp4") != std::string::npos) return L"MP4 Video";
    if (d.find("matroska") != std::string::npos) return L"Matroska Video";
    if (d == "flv") return L"Flash Video";
    // This container carries both kinds, so the kind picks the name; the same holds for Ogg below.
    if (d == "asf") return kind == kKindAudio ? L"Windows Media Audio" : L"Windows Media Video";
    if (d == "mpeg") return L"MPEG Video";
    if (d == "mpegts") return L"MPEG-TS Video";
    if (d == "mp3") return L"MP3 Audio";
    if (d == "wav") return L"WAV Audio";
    if (d == "ogg") return kind == kKindAudio ? L"Ogg Audio" : L"Ogg Video";
    if (d == "flac") return L"FLAC Audio";
    // Reached for demuxers not handled above and for a null demuxer name, which was turned into an
    // empty string.
    return kind == kKindAudio ? L"Audio File" : L"Video File";
}

}  // namespace ve

/*
 * Builds the list of output formats that the loaded FFmpeg can really produce and offers it
 * through COM objects. AllRows holds the full wish list; Build filters it once into g_rows, which
 * FormatRegistry hands out and nothing changes afterwards. The COM classes are thin views:
 * FileFormatInfos reads the registry, FileFormatInfo and EncoderInfos refer into it, and
 * EncoderInfo carries its own copy of one row. Those references and the pointers from FindFormat
 * hold only because g_rows stays put after the build.
 */
#include "formats.h"

#include <cctype>
#include <mutex>

#include "ff.h"

namespace ve {
namespace {

// The parameter type accepts only literals of exactly four characters, which is why short codes
// are padded with blanks, as in "TS  ".
constexpr std::uint32_t F(const char (&s)[5]) { return fourcc(s[0], s[1], s[2], s[3]); }

// Video encoders by FourCC.
const EncoderRow H264{F("H264"), "libopenh264", L"H.264"};
const EncoderRow MP4V{F("MP4V"), "mpeg4", L"MPEG-4"};
const EncoderRow XVID{F("XVID"), "mpeg4", L"Xvid MPEG-4"};
const EncoderRow DIV3{F("DIV3"), "msmpeg4", L"DivX 3 (MS MPEG-4 V3)"};
const EncoderRow MJPG{F("MJPG"), "mjpeg", L"Motion JPEG"};
const EncoderRow I420{F("I420"), "rawvideo", L"Uncompressed I420"};
const EncoderRow WMV1{F("WMV1"), "wmv1", L"Windows Media Video 7"};
const EncoderRow WMV2{F("WMV2"), "wmv2", L"Windows Media Video 8"};
const EncoderRow VP80{F("VP80"), "libvpx", L"VP8"};
const EncoderRow FLV1{F("FLV1"), "flv", L"Flash Video (Sorenson H.263)"};
const EncoderRow H263{F("H263"), "h263", L"H.263"};
const EncoderRow MPG1{F("MPG1"), "mpeg1video", L"MPEG-1"};
const EncoderRow MPG2{F("MPG2"), "mpeg2video", L"MPEG-2"};
const EncoderRow GIFV{F("GIF "), "gif", L"GIF"};
// Audio encoders by FourCC.
const EncoderRow PCM_{F("PCM "), "pcm_s16le", L"PCM"};
const EncoderRow MP3_{F("MP3 "), "libmp3lame", L"MP3"};
const EncoderRow AAC_{F("AAC "), "aac", L"AAC"};
const EncoderRow AC3_{F("AC3 "), "ac3", L"Dolby Digital (AC-3)"};
const EncoderRow MP2_{F("MP2 "), "mp2", L"MPEG Audio Layer 2"};
const EncoderRow WMA2{F("WMA2"), "wmav2", L"Windows Media Audio 2"};
const EncoderRow VORB{F("VORB"), "libvorbis", L"Vorbis"};
const EncoderRow FLAC{F("FLAC"), "flac", L"FLAC"};

// Order matters here: Build keeps it, FindFormat returns the first match, and the first video
// encoder that survives the filter becomes the default. AVI without mpeg4, for example, starts
// with MJPG instead of XVID.
std::vector<FormatRow> AllRows() {
    return {
        {F("AVI "), "avi", L"AVI", L".avi", {XVID, MJPG, DIV3, H264, I420}, {MP3_, PCM_, AC3_}},
        {F("MP4 "), "mp4", L"MP4", L".mp4", {H264, MP4V}, {AAC_, MP3_}},
        {F("MOV "), "mov", L"MOV", L".mov", {H264, MP4V, MJPG}, {AAC_, PCM_}},
        {F("3GP "), "3gp", L"3GP", L".3gp", {MP4V, H263}, {AAC_}},
        {F("WMV "), "asf", L"WMV", L".wmv", {WMV2, WMV1}, {WMA2}},
        {F("MKV "), "matroska", L"MKV", L".mkv", {H264, MP4V, VP80}, {AAC_, VORB, MP3_, AC3_}},
        {F("WEBM"), "webm", L"WebM", L".webm", {VP80}, {VORB}},
        {F("FLV "), "flv", L"FLV", L".flv", {FLV1, H264}, {MP3_, AAC_}},
        {F("MPG "), "mpeg", L"MPEG", L".mpg", {MPG1}, {MP2_}},
        {F("VOB "), "dvd", L"VOB", L".vob", {MPG2}, {AC3_, MP2_}},
        {F("TS  "), "mpegts", L"TS", L".ts", {MPG2, H264}, {MP2_, AAC_, AC3_}},
        {F("GIF "), "gif", L"GIF", L".gif", {GIFV}, {}},
        {F("WAV "), "wav", L"WAV", L".wav", {}, {PCM_}},
        {F("MP3 "), "mp3", L"MP3", L".mp3", {}, {MP3_}},
        {F("M4A "), "ipod", L"M4A", L".m4a", {}, {AAC_}},
        {F("WMA "), "asf", L"WMA", L".wma", {}, {WMA2}},
        {F("OGG "), "ogg", L"OGG", L".ogg", {}, {VORB}},
        {F("FLAC"), "flac", L"FLAC", L".flac", {}, {FLAC}},
    };
}

// Guards the one write of g_rows; after it the rows are read without a lock.
std::once_flag g_once;
std::vector<FormatRow> g_rows;

void Build() {
    // Leaves the registry empty for the rest of the process, since the once flag counts this as a
    // finished build.
    if (!FFLoad()) return;
    auto has = [](const EncoderRow& e) { return avcodec_find_encoder_by_name(e.ffname) != nullptr; };
    // Taken by value, because the two encoder lists of the row are replaced below.
    for (FormatRow row : AllRows()) {
        if (!av_guess_format(row.muxer, nullptr, nullptr)) continue;
        std::vector<EncoderRow> v, a;
        for (const auto& e : row.video)
            if (has(e)) v.push_back(e);
        for (const auto& e : row.audio)
            if (has(e)) a.push_back(e);
        // Drops formats left with no encoder at all, such as WAV without pcm_s16le. WEBM with
        // libvorbis but no libvpx passes this test and is dropped by the next one. The reverse is
        // allowed: a video format whose audio encoders are all missing stays as video only.
        if (v.empty() && a.empty()) continue;
        // A format that lists video keeps only rows that can still carry it.
        if (!row.video.empty() && v.empty()) continue;
        row.video = std::move(v);
        row.audio = std::move(a);
        g_rows.push_back(std::move(row));
    }
}

// Copying the row is cheap: it is a number and two pointers to string literals, which live as long
// as the process.
class EncoderInfo final : public ComObject<IEncoderInfo> {
public:
    explicit EncoderInfo(const EncoderRow& e) : e_(e) {}
    std::uint32_t VE_CALL GetFourCC() override { return e_.fourcc; }
    HRESULT VE_CALL GetName(BSTR* name) override { return guard_hr([&] { return ToBstr(e_.name, name); }); }

private:
    EncoderRow e_;
};

// Keeps a reference, not a copy, so it must be given a vector that outlives it; FileFormatInfo
// passes lists inside the registry.
class EncoderInfos final : public ComObject<IEncoderInfos> {
public:
    explicit EncoderInfos(const std::vector<EncoderRow>& rows) : rows_(rows) {}
    HRESULT VE_CALL GetCount(std::int32_t* count) override {
        if (!count) return E_POINTER;
        *count = std::int32_t(rows_.size());
        return S_OK;
    }
    HRESULT VE_CALL GetItem(std::int32_t index, IEncoderInfo** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        // An index outside 0 to count - 1 is an error, and *item is already null by then.
        if (index < 0 || std::size_t(index) >= rows_.size()) return E_INVALIDARG;
        return guard_hr([&] {
            *item = new EncoderInfo(rows_[std::size_t(index)]);
            return S_OK;
        });
    }

private:
    const std::vector<EncoderRow>& rows_;  // the registry lives for the process
};

class FileFormatInfo final : public ComObject<IFileFormatInfo> {
public:
    explicit FileFormatInfo(const FormatRow& row) : row_(row) {}
    std::uint32_t VE_CALL GetFourCC() override { return row_.fourcc; }
    HRESULT VE_CALL GetName(BSTR* name) override { return guard_hr([&] { return ToBstr(row_.name, name); }); }
    HRESULT VE_CALL GetExtension(BSTR* ext) override {
        return guard_hr([&] { return ToBstr(row_.extension, ext); });
    }
    // Bit 1 stands for video and bit 2 for audio, taken from the filtered lists: a complete MP4
    // row gives 3, WAV gives 2 and GIF gives 1.
    std::int32_t VE_CALL GetFlags() override {
        return (row_.video.empty() ? 0 : 1) | (row_.audio.empty() ? 0 : 2);
    }
    HRESULT VE_CALL GetAudioEncoders(IEncoderInfos** list) override { return List(row_.audio, list); }
    HRESULT VE_CALL GetVideoEncoders(IEncoderInfos** list) override { return List(row_.video, list); }

private:
    // An empty list is not an error: asking WAV for its video encoders yields an object whose
    // count is 0. The rows must belong to the registry, because the new object only refers to
    // them.
    static HRESULT List(const std::vector<EncoderRow>& rows, IEncoderInfos** list) {
        if (!list) return E_POINTER;
        *list = nullptr;
        return guard_hr([&] {
            *list = new EncoderInfos(rows);
            return S_OK;
        });
    }
    const FormatRow& row_;
};

// Has no state of its own; an index means the same format for the whole process, since the
// registry does not change once built.
class FileFormatInfos final : public ComObject<IFileFormatInfos> {
public:
    HRESULT VE_CALL GetCount(std::int32_t* count) override {
        if (!count) return E_POINTER;
        *count = std::int32_t(FormatRegistry().size());
        return S_OK;
    }
    HRESULT VE_CALL GetItem(std::int32_t index, IFileFormatInfo** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        const auto& rows = FormatRegistry();
        if (index < 0 || std::size_t(index) >= rows.size()) return E_INVALIDARG;
        return guard_hr([&] {
            *item = new FileFormatInfo(rows[std::size_t(index)]);
            return S_OK;
        });
    }
};

// Normalises a FourCC byte by byte, each staying in its position. Zero bytes become blanks, so a
// code written as 't','s',0,0 equals "TS  ". The mask keeps the value within 0 to 255, as toupper
// requires.
std::uint32_t Upper(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned c = (v >> (8 * i)) & 0xFF;
        if (c == 0) c = ' ';
        r |= std::uint32_t(std::toupper(int(c))) << (8 * i);
    }
    return r;
}

}  // namespace

const std::vector<FormatRow>& FormatRegistry() {
    std::call_once(g_once, [] {
        // An exception half way through clears the rows, so callers see a complete registry or an
        // empty one. Letting it escape would leave the once flag open, and a second run would
        // append to the rows already there.
        try { Build(); } catch (...) { g_rows.clear(); }
    });
    return g_rows;
}

bool SameFourCC(std::uint32_t a, std::uint32_t b) { return Upper(a) == Upper(b); }

// Returns null for a container that is unknown or was filtered out. Rows are told apart by FourCC
// and not by muxer, since WMV and WMA share "asf".
const FormatRow* FindFormat(std::uint32_t container) {
    for (const auto& r : FormatRegistry())
        if (SameFourCC(r.fourcc, container)) return &r;
    return nullptr;
}

// Expects a non-null out. The allocation can throw; ve_OvCreateInstance reaches this inside
// guard_hr.
HRESULT CreateFileFormatInfos(IFileFormatInfos** out) {
    *out = nullptr;
    // Without this check a failed load would look like a valid but empty list.
    if (!FFLoad()) return E_FAIL;
    *out = new FileFormatInfos();
    return S_OK;
}

}  // namespace ve

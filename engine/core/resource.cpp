/*
 * Builds the media resource object, either from a fresh probe of a file or from a checked cached
 * record, and answers questions about it. Getters read a constant set of shown values, so most of
 * them need no lock. What the shown values lack, such as further streams or a picture for the
 * thumbnail, comes from a second set, the file's own values, probed at most once and on first
 * need. One mutex guards that probe and the thumbnail slot, and code already holding it must use
 * the variants that do not lock. Record counts are set before the object is handed out and stay
 * fixed afterwards.
 */
#include "resource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "thumbs.h"

namespace ve {
namespace {

// What video and audio streams both answer, read from their probed values.
template <class I, class V>
class StreamInfo : public ComObject<I> {
public:
    // Takes a copy of the values, so an information object stays usable after the resource that
    // made it has gone.
    explicit StreamInfo(const V& v) : v_(v) {}
    HRESULT VE_CALL GetTimeScale(std::int32_t* s) override { return Out(s, v_.timeScale); }
    HRESULT VE_CALL GetLength(std::int64_t* u) override { return Out(u, v_.length); }
    HRESULT VE_CALL GetCodecName(BSTR* name) override {
        return guard_hr([&] { return ToBstr(v_.codec, name); });
    }
    HRESULT VE_CALL GetBitRate(std::int32_t* b) override { return Out(b, v_.bitRate); }

protected:
    // Constant after construction, which is why the getters above read it without a lock.
    const V v_;
};

class VideoInfo final : public StreamInfo<IVideoInfo, VideoStreamValues> {
public:
    using StreamInfo::StreamInfo;
    HRESULT VE_CALL GetFrameDuration(std::int32_t* u) override { return Out(u, v_.frameDuration); }
    HRESULT VE_CALL GetFrameSize(std::int32_t* w, std::int32_t* h) override {
        return Out(w, h, v_.width, v_.height);
    }
    HRESULT VE_CALL GetAspect(std::int32_t* a, std::int32_t* b) override {
        return Out(a, b, v_.aspectA, v_.aspectB);
    }
};

class AudioInfo final : public StreamInfo<IAudioInfo, AudioStreamValues> {
public:
    using StreamInfo::StreamInfo;
    HRESULT VE_CALL GetSampleRate(std::int32_t* hz) override { return Out(hz, v_.sampleRate); }
    HRESULT VE_CALL GetChannels(std::int32_t* c) override { return Out(c, v_.channels); }
    HRESULT VE_CALL GetSampleFormat(std::int32_t* f) override { return Out(f, v_.sampleFormat); }
};

// Joins one piece per stream, for example "video 1280x720 25.000 fps h264; audio 48000 Hz 2 ch
// aac". The frame rate is time scale over frame duration (30000 / 1001 shows as 29.970), and a
// zero duration shows 0.000 instead of dividing by it.
std::wstring InfoTextOf(const MediaValues& m) {
    std::wstring t;
    wchar_t buf[160];
    for (const auto& v : m.video) {
        swprintf(buf, 160, L"video %dx%d %.3f fps %ls; ", int(v.width), int(v.height),
                 v.frameDuration ? double(v.timeScale) / v.frameDuration : 0.0, v.codec.c_str());
        t += buf;
    }
    for (const auto& a : m.audio) {
        swprintf(buf, 160, L"audio %d Hz %d ch %ls; ", int(a.sampleRate), int(a.channels), a.codec.c_str());
        t += buf;
    }
    // Each piece ends in "; ", so the last two characters are cut; without streams the text is
    // empty and there is nothing to cut.
    if (!t.empty()) t.resize(t.size() - 2);
    return t;
}

// Keeps two sets of values: shown_ for the getters and file_ for opening streams. A probed
// resource holds the same values in both; a record's resource fills file_ only when asked.
class AVResource final : public ComObject<IAVResource, IVeResourcePriv> {
public:
    // From probing: the values are the file's.
    explicit AVResource(MediaValues v) : shown_(std::move(v)), probed_(true), name_(shown_.displayName) {
        // Copied from shown_, because v has already been moved from. With probed_ true and fileOk_
        // true by default, ValuesLocked answers at once and does not probe again.
        file_ = shown_;
    }
    // From a cached record: the file is probed only when streams are asked for.
    AVResource(MediaValues v, Thumbnail cached, std::wstring thumbFile)
        : shown_(std::move(v)),
          name_(shown_.displayName),
          cached_(std::move(cached)),
          thumbFile_(std::move(thumbFile)) {}

    std::uint8_t VE_CALL GetKind() override { return std::uint8_t(shown_.kind); }

    HRESULT VE_CALL SetThumbnailSize(std::int32_t w, std::int32_t h) override {
        return thumb_.SetSize(mu_, w, h);
    }

    HRESULT VE_CALL GetThumbnail(BITMAPINFOHEADER** header, void** bits) override {
        // The drawing function runs with mu_ held by the slot, so it calls ValuesLocked; calling
        // Values here would lock the same non-recursive mutex twice.
        return thumb_.Get(mu_, header, bits, [&](std::int32_t tw, std::int32_t th, Thumbnail& t) {
            // Without a usable cached picture the file itself must be probed and drawn; a file
            // that can't be probed fails the call.
            if (!cached_.valid()) {
                const MediaValues* m = ValuesLocked();
                return m && MakeMediaThumbnail(*m, tw, th, t);
            }
            if (cached_.header.biWidth == tw && cached_.header.biHeight == th) {
                t = cached_;
            } else {
                // The cached rows are stored bottom-up and are turned top-down before being
                // scaled: with 60 rows, row 0 of the copy comes from cached row 59.
                std::vector<std::uint32_t> top(cached_.bits.size());
                const int w = cached_.header.biWidth, h = cached_.header.biHeight;
                for (int r = 0; r < h; ++r)
                    std::copy_n(cached_.bits.data() + std::size_t(h - 1 - r) * w, w,
                                top.data() + std::size_t(r) * w);
                t.Allocate(tw, th);
                DrawFittedBgra(top.data(), w, h, t);
            }
            return true;
        });
    }

    HRESULT VE_CALL GetThumbnailFile(BSTR* path) override {
        return guard_hr([&] { return ToBstr(thumbFile_, path); });
    }
    HRESULT VE_CALL GetDisplayName(BSTR* name) override { return name_.Get(name); }
    HRESULT VE_CALL SetDisplayName(const wchar_t* name) override { return name_.Set(name); }
    HRESULT VE_CALL GetFileName(BSTR* path) override {
        return guard_hr([&] { return ToBstr(shown_.path, path); });
    }
    HRESULT VE_CALL GetInfoText(BSTR* text) override {
        return guard_hr([&] { return ToBstr(InfoTextOf(shown_), text); });
    }
    HRESULT VE_CALL GetTypeName(BSTR* name) override {
        return guard_hr([&] { return ToBstr(shown_.typeName, name); });
    }
    HRESULT VE_CALL GetDuration(std::int64_t* ms) override { return Out(ms, shown_.durationMs); }
    HRESULT VE_CALL GetFileSize(std::int64_t* bytes) override { return Out(bytes, shown_.fileSize); }
    HRESULT VE_CALL GetVideoCount(std::int32_t* count) override {
        return CountOf(&MediaValues::video, countV_, count);
    }
    HRESULT VE_CALL GetAudioCount(std::int32_t* count) override {
        return CountOf(&MediaValues::audio, countA_, count);
    }
    HRESULT VE_CALL GetVideoInfo(std::int32_t index, IVideoInfo** info) override {
        return InfoAt<VideoInfo>(&MediaValues::video, index, countV_, info);
    }
    HRESULT VE_CALL GetAudioInfo(std::int32_t index, IAudioInfo** info) override {
        return InfoAt<AudioInfo>(&MediaValues::audio, index, countA_, info);
    }

    // The pointer is used after the lock is released. That holds because file_ is not written
    // again once probing is done, so it stays good for as long as the resource lives. The first
    // call on a record's resource may open the file, and other users of mu_ wait meanwhile.
    const MediaValues* VE_CALL Values() override {
        return guard([&]() -> const MediaValues* {
            std::lock_guard<std::mutex> lock(mu_);
            return ValuesLocked();
        }, static_cast<const MediaValues*>(nullptr));
    }
    // Zero marks ordinary media; CreateSourceStreams takes only ids above zero as transitions.
    std::int32_t VE_CALL TransitionId() override { return 0; }

    // Record counts may name streams beyond the one described in the record.
    void SetRecordCounts(std::int32_t v, std::int32_t a) {
        // The counts are read without a lock, so this must be called before the resource is
        // shared.
        countV_ = v;
        countA_ = a;
    }

private:
    // The file's own values, probed once.
    const MediaValues* ValuesLocked() {
        // The caller must hold mu_. Gives null when the file could not be probed.
        if (!probed_) {
            // Set before the attempt, so a failure, even by exception, is remembered: later calls
            // give null without trying the file again.
            probed_ = true;
            fileOk_ = false;
            // Probed into a local first, so a failed attempt leaves nothing half-filled in file_.
            MediaValues m;
            if (ProbeMedia(shown_.path, m)) {
                file_ = std::move(m);
                fileOk_ = true;
            }
        }
        return fileOk_ ? &file_ : nullptr;
    }

    // The streams of a kind: the record's count when it gave one, else the probed list's.
    template <class V>
    HRESULT CountOf(std::vector<V> MediaValues::*list, std::int32_t recordCount, std::int32_t* count) {
        // A record count of 0 is a real answer and wins too; only a negative one falls back to the
        // length of the list.
        return Out(count, recordCount >= 0 ? recordCount : std::int32_t((shown_.*list).size()));
    }
    // A new information object of the stream at index of a kind.
    template <class Info, class V, class I>
    HRESULT InfoAt(std::vector<V> MediaValues::*list, std::int32_t index, std::int32_t recordCount,
                   I** info) {
        if (!info) return E_POINTER;
        *info = nullptr;
        // The output is already null here, so a bad index or an exception leaves the caller with
        // null and an error code.
        return guard_hr([&]() -> HRESULT {
            const V* v = StreamAt(list, index, recordCount);
            if (!v) return E_INVALIDARG;
            *info = new Info(*v);
            return S_OK;
        });
    }
    template <class V>
    const V* StreamAt(std::vector<V> MediaValues::*list, std::int32_t index, std::int32_t recordCount) {
        // Looks in the shown values first and opens the file only for streams they don't describe.
        // For a record with 3 audio streams, index 0 comes from the record, 1 and 2 cause a probe,
        // and 3 is refused. If the file turns out to have only 2, index 2 gives null as well.
        if (index < 0) return nullptr;
        const std::vector<V>& mine = shown_.*list;
        const std::int32_t count = recordCount >= 0 ? recordCount : std::int32_t(mine.size());
        if (index >= count) return nullptr;
        if (std::size_t(index) < mine.size()) return &mine[std::size_t(index)];
        // Locked only from here on, since shown_ and the counts do not change. The result points
        // into file_, which stays put after the lock ends.
        std::lock_guard<std::mutex> lock(mu_);
        const MediaValues* f = ValuesLocked();
        if (!f || std::size_t(index) >= (f->*list).size()) return nullptr;
        return &(f->*list)[std::size_t(index)];
    }

    std::mutex mu_;
    // Must stay declared before name_, whose initialiser reads the display name from it.
    const MediaValues shown_;  // what the getters answer
    MediaValues file_;         // the file's probed values, for streams
    bool probed_ = false;
    // True from the start for the probed constructor; the record path clears it before its own
    // probe.
    bool fileOk_ = true;
    // -1 means that no record gave a count.
    std::int32_t countV_ = -1, countA_ = -1;
    ShownName name_;
    Thumbnail cached_;
    std::wstring thumbFile_;
    ThumbSlot thumb_;
};

}  // namespace

bool ParseMediaRecord(const MediaInfoRecord& r, MediaValues& m, Thumbnail& thumb, std::wstring& thumbFile) {
    // Both outputs are emptied first, so nothing from an earlier use survives, whatever the
    // result.
    m = MediaValues{};
    thumb = Thumbnail{};
    // Only the low seven bits select the kind; higher bits are ignored.
    const int kind = r.Kind & 0x7F;
    if (kind != kKindVideo && kind != kKindAudio && kind != kKindStill) return false;
    // Wrong counts, sizes or durations reject the whole record, while negative numbers inside a
    // stream's description below are merely raised to 0. At least one stream of either kind is
    // required.
    if (r.VideoCount < 0 || r.VideoCount > 64 || r.AudioCount < 0 || r.AudioCount > 64) return false;
    if (r.VideoCount == 0 && r.AudioCount == 0) return false;
    if (r.FileSize < 0 || r.DurationMs < 0) return false;
    m.kind = kind;
    m.still = kind == kKindStill;
    // Every text is bounded by its field, terminated or not.
    m.path = FromField(r.FileName, 260);
    if (m.path.empty()) return false;
    m.displayName = FromField(r.DisplayName, 260);
    m.typeName = FromField(r.TypeName, 64);
    thumbFile = FromField(r.ThumbnailFile, 262);
    m.fileSize = r.FileSize;
    m.durationMs = r.DurationMs;
    // A record describes just one stream per kind, so the list gets one entry even when the count
    // is larger; StreamAt finds the others in the file.
    if (r.VideoCount > 0) {
        VideoStreamValues v;
        v.timeScale = std::max(0, r.VideoTimeScale);
        v.length = std::max<std::int64_t>(0, r.VideoLength);
        v.frameDuration = std::max(0, r.VideoFrameDuration);
        v.width = std::max(0, r.VideoWidth);
        v.height = std::max(0, r.VideoHeight);
        v.aspectA = std::max(0, r.VideoAspectA);
        v.aspectB = std::max(0, r.VideoAspectB);
        v.codec = FromField(r.VideoCodec, 128);
        v.bitRate = std::max(0, r.VideoBitRate);
        // Length is counted in time scale units: 5000 at a scale of 1000 is 5 seconds. A scale of
        // 0 gives 0 seconds instead of a division by zero.
        v.seconds = v.timeScale > 0 ? double(v.length) / v.timeScale : 0;
        m.video.push_back(v);
    }
    if (r.AudioCount > 0) {
        AudioStreamValues a;
        a.timeScale = std::max(0, r.AudioTimeScale);
        a.length = std::max<std::int64_t>(0, r.AudioLength);
        a.sampleRate = std::max(0, r.AudioSampleRate);
        a.channels = std::max(0, r.AudioChannels);
        a.codec = FromField(r.AudioCodec, 128);
        a.bitRate = std::max(0, r.AudioBitRate);
        a.sampleFormat = r.AudioSampleFormat;
        a.seconds = a.timeScale > 0 ? double(a.length) / a.timeScale : 0;
        m.audio.push_back(a);
    }

    // The thumbnail: only a sane header, and only the bytes it describes.
    const BITMAPINFOHEADER& h = r.ThumbHeader;
    // A negative height marks a bitmap stored from the top row down; the size is its absolute
    // value.
    const int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const bool topDown = h.biHeight < 0;
    if (h.biSize == 40 && w >= 1 && w <= 1024 && hh >= 1 && hh <= 1024 &&
        (h.biBitCount == 24 || h.biBitCount == 32) && h.biCompression == BI_RGB && r.ThumbBits) {
        const std::size_t bpp = h.biBitCount / 8;
        const std::size_t total = std::size_t(w) * hh * bpp;  // what the cache holds: no row padding
        // 24-bit rows are stepped at a multiple of 4 bytes, though the total counts none of that
        // padding. With width 5 and 3 rows the stride is 16 and the total 45: rows 0 and 1 end at
        // bytes 15 and 31, but row 2 would end at 47, so the loop stops before it. Widths whose
        // rows need no padding, such as 80 (240 bytes), are read completely.
        const std::size_t stride = h.biBitCount == 32 ? std::size_t(w) * 4 : ((std::size_t(w) * 3 + 3) & ~std::size_t(3));
        const auto* src = static_cast<const std::uint8_t*>(r.ThumbBits);
        thumb.Allocate(w, hh);
        for (int row = 0; row < hh; ++row) {
            const std::size_t off = std::size_t(row) * stride;
            if (off + std::size_t(w) * bpp > total) break;  // never read past the cached bytes
            // The result is kept bottom-up, so rows of a top-down source are reversed: of 60 rows,
            // source row 0 goes to row 59.
            const int dstRow = topDown ? hh - 1 - row : row;
            std::uint32_t* d = thumb.bits.data() + std::size_t(dstRow) * w;
            for (int c = 0; c < w; ++c) {
                const std::uint8_t* p = src + off + std::size_t(c) * bpp;
                // Source bytes are blue, green, red. Alpha is set to opaque, and the fourth byte
                // of a 32-bit pixel is ignored.
                d[c] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
            }
        }
    }
    return true;
}

// The output is written only on success.
HRESULT OpenMediaResource(const std::wstring& path, IAVResource** out) {
    MediaValues m;
    if (!ProbeMedia(path, m)) return E_FAIL;
    *out = new AVResource(std::move(m));
    return S_OK;
}

HRESULT OpenMediaResourceFromRecord(const MediaInfoRecord* record, IAVResource** out) {
    MediaValues m;
    Thumbnail t;
    std::wstring tf;
    // One copy first: the caller frees its buffers as soon as we answer.
    MediaInfoRecord copy;
    // The copy is shallow: ThumbBits still points into the caller's memory, so the pixels must be
    // converted by ParseMediaRecord before this returns.
    std::memcpy(&copy, record, sizeof copy);
    if (!ParseMediaRecord(copy, m, t, tf)) return E_INVALIDARG;
    // Parsing has limited both counts to 0 to 64, so they are never taken for the -1 that means
    // "not given".
    const std::int32_t v = copy.VideoCount, a = copy.AudioCount;
    auto* r = new AVResource(std::move(m), std::move(t), std::move(tf));
    // Done before the pointer is given out, as the counts have no lock.
    r->SetRecordCounts(v, a);
    *out = r;
    return S_OK;
}

}  // namespace ve

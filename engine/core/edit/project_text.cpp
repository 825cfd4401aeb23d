/*
 * Turns a ProjectDoc into text and reads such text back. The writer sorts each track by a complete
 * key, numbers the media by first use, then emits a header, a rate line, the media lines, three
 * track sections and an end line. The parser cuts the text into lines and the lines into fields,
 * and reads the fields through a lookup that refuses missing, repeated and unknown keys.
 * ParseProject tracks which section it is in and moves its local document to the caller only after
 * the last check. Both directions share the track heads and the escape table, but the keys are
 * spelled out on each side, so a format change has to be made in both.
 */
#include "project_text.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>
#include <tuple>

namespace ve::edit {
namespace {

using std::int32_t;
using std::int64_t;
using std::wstring;
using std::wstring_view;

// The index is the track number. The writer emits all three heads even for empty tracks, and the
// parser accepts them only in this order.
const wchar_t* const kTrackHeads[3] = {L"track video", L"track audio 1", L"track audio 2"};

// ------------------------------------------------------------------ writing

wstring Num(int64_t v) { return std::to_wstring(v); }

// ASCII only, and without space, equals sign or quote, because those three end a bare word when
// the line is read back.
bool IsBareChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           c == L'.' || c == L'-';
}

// Keys and property names stay bare when they can, so "prop LINK=5".
wstring Token(const wstring& s) {
    // An empty string must be quoted: ReadWord refuses a bare word of no characters, but reads ""
    // as an empty quoted one.
    if (!s.empty() && std::all_of(s.begin(), s.end(), IsBareChar)) return s;
    return QuoteText(s);
}

// Besides being the tail of a media line, this text is the identity of a media entry: WriteProject
// gives two entries one number when their bodies match. A field left out here would therefore
// merge entries that differ only in it.
wstring MediaBody(const MediaDesc& m) {
    return L"kind=" + Num(m.kind) + L" dur=" + Num(m.dur) + L" size=" + Num(m.size) + L" v=" + Num(m.width) +
           L"x" + Num(m.height) + L" fps=" + Num(m.fpsNum) + L"/" + Num(m.fpsDen) + L" dar=" + Num(m.darX) +
           L":" + Num(m.darY) + L" a=" + Num(m.rate) + L"/" + Num(m.channels) + L" name=" + QuoteText(m.name) +
           L" path=" + QuoteText(m.path);
}

// The clip's lines (its own line, then its sorted properties), with the
// given media number.
wstring ClipBlock(const ClipDoc& c, int mediaNumber) {
    // The media number is a parameter because WriteProject calls this twice: with 0 to get a sort
    // key, then with the real number for the output.
    wstring s;
    switch (c.kind) {
    case ClipKind::Video: {
        const VideoSettings& v = c.video;
        s = L"clip type=video media=" + Num(mediaNumber) + L" pos=" + Num(c.pos) + L" in=" + Num(c.in) +
            L" out=" + Num(c.out) + L" resize=" + Num(v.resize) + L" crop=" + Num(v.cropLeft) + L"," +
            Num(v.cropTop) + L"," + Num(v.cropRight) + L"," + Num(v.cropBottom) + L" rot=" + Num(v.rotation) +
            L" flip=" + Num(v.flip) + L" effect=" + Num(v.effect) + L" interlace=" + Num(v.interlacing) +
            L" bright=" + Num(v.brightness) + L" contrast=" + Num(v.contrast) + L" sat=" + Num(v.saturation);
        break;
    }
    case ClipKind::Audio:
        s = L"clip type=audio media=" + Num(mediaNumber) + L" pos=" + Num(c.pos) + L" in=" + Num(c.in) +
            L" out=" + Num(c.out) + L" vol=" + Num(c.audio.volume) + L" fade=" + Num(c.audio.fadeIn) + L"," +
            Num(c.audio.fadeOut);
        break;
    case ClipKind::Transition:
        // Only the length of a transition is written, not its in point. With in=5 and out=30 the
        // line says len=25, and ParseTransition reads that back as in=0, out=25.
        s = L"trans id=" + Token(c.transition) + L" pos=" + Num(c.pos) + L" len=" + Num(c.out - c.in);
        break;
    }
    // The map iterates in key order, so the same properties give the same lines whatever order
    // they were set in.
    for (const auto& [name, value] : c.props) s += L"\r\nprop " + Token(name) + L"=" + Num(value);
    return s;
}

// ------------------------------------------------------------------ parsing

struct Field {
    wstring key;
    // Quoting is remembered because it matters to the readers: KeyValues refuses quoted keys,
    // while a prop line may have one.
    bool keyQuoted = false;
    bool hasValue = false;
    wstring value;
    bool valueQuoted = false;
};

// Leaves v untouched when c is not a hex digit.
bool IsHex(wchar_t c, int& v) {
    if (c >= L'0' && c <= L'9') v = c - L'0';
    else if (c >= L'a' && c <= L'f') v = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') v = c - L'A' + 10;
    else return false;
    return true;
}

// The escapes of a quoted string besides \uXXXX: the letter after the backslash and the
// character it stands for.
constexpr struct {
    // Used in both directions, by Unescaped and EscapeOf. Zero means "not found" in both, so
    // neither column may contain it.
    wchar_t letter, stands;
} kEscapes[] = {{L'\\', L'\\'}, {L'"', L'"'}, {L'r', L'\r'}, {L'n', L'\n'}, {L't', L'\t'}};

// The character an escape letter stands for; 0 for none.
wchar_t Unescaped(wchar_t letter) {
    for (const auto& e : kEscapes)
        if (e.letter == letter) return e.stands;
    return 0;
}

// The escape letter of a character; 0 for none.
wchar_t EscapeOf(wchar_t c) {
    for (const auto& e : kEscapes)
        if (e.stands == c) return e.letter;
    return 0;
}

// A quoted string starting at s[i] == '"'; i ends after the closing quote.
bool ReadQuoted(wstring_view s, std::size_t& i, wstring& out) {
    // Skips the opening quote, which the caller has already seen.
    ++i;
    out.clear();
    while (i < s.size()) {
        const wchar_t c = s[i++];
        if (c == L'"') return true;
        // Raw control characters are refused; QuoteText writes them as escapes, so a tab inside
        // quotes has to appear as \t.
        if (c < 0x20) return false;
        if (c != L'\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) return false;
        const wchar_t e = s[i++];
        if (const wchar_t stands = Unescaped(e)) {
            out += stands;
        } else if (e == L'u') {
            // All four digits must lie inside the line before s[i + k] is read.
            if (i + 4 > s.size()) return false;
            int code = 0;
            for (int k = 0; k < 4; ++k) {
                int d = 0;
                if (!IsHex(s[i + k], d)) return false;
                code = code * 16 + d;
            }
            i += 4;
            out += wchar_t(code);
        } else {
            return false;
        }
    }
    return false;  // unterminated
}

// Wider than IsBareChar, since bare values also hold list separators, as in v=1920x1080, fps=25/1
// or crop=0,0,0,0.
bool IsPlainChar(wchar_t c) { return c > L' ' && c != L'=' && c != L'"' && c != 0x7F; }

// Reads one bare or quoted word and leaves i on the character after it. The caller decides whether
// that character is allowed.
bool ReadWord(wstring_view s, std::size_t& i, wstring& out, bool& quoted) {
    quoted = false;
    if (i < s.size() && s[i] == L'"') {
        quoted = true;
        return ReadQuoted(s, i, out);
    }
    const std::size_t start = i;
    while (i < s.size() && IsPlainChar(s[i])) ++i;
    // No progress means an empty word, which is what refuses "key=" without a value and two spaces
    // in a row.
    if (i == start) return false;
    out.assign(s.substr(start, i - start));
    return true;
}

// Fields separated by single spaces: word or word=word.
bool SplitFields(wstring_view s, std::vector<Field>& out) {
    // The caller reuses one vector for every line, so fields of the previous line must go first.
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        Field f;
        if (!ReadWord(s, i, f.key, f.keyQuoted)) return false;
        if (i < s.size() && s[i] == L'=') {
            ++i;
            f.hasValue = true;
            if (!ReadWord(s, i, f.value, f.valueQuoted)) return false;
        }
        out.push_back(std::move(f));
        if (i == s.size()) break;
        // A space must have another field after it, so a trailing space fails. So does text glued
        // to a closing quote, as in "a"b.
        if (s[i] != L' ' || i + 1 == s.size()) return false;
        ++i;
    }
    return true;
}

// Accepts an optional minus and decimal digits, nothing else: no plus sign and no blanks. Leading
// zeros are allowed within the digit limit. out is written only on success.
bool ParseInt(wstring_view s, int64_t lo, int64_t hi, int64_t& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && s[i] == L'-') {
        neg = true;
        ++i;
    }
    // Refuses an empty string or a lone minus, and more than 19 digits, the length of the largest
    // int64_t.
    if (i == s.size() || s.size() - i > 19) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const wchar_t c = s[i];
        if (c < L'0' || c > L'9') return false;
        const int d = c - L'0';
        // Checks before multiplying, as signed overflow is undefined. With v = 922337203685477580,
        // a next digit of 7 gives exactly the maximum and passes; with 8 the limit drops to ...579
        // and v is refused.
        if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return false;
        v = v * 10 + d;
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// The cast to T does not check anything, so lo and hi must lie within the range of T.
template <class T>
bool ParseIntTo(wstring_view s, int64_t lo, int64_t hi, T& out) {
    int64_t v = 0;
    if (!ParseInt(s, lo, hi, v)) return false;
    out = T(v);
    return true;
}

// "a<sep>b<sep>..." into n integers.
bool ParseList(wstring_view s, wchar_t sep, int64_t lo, int64_t hi, int n, int64_t* out) {
    // For "25/1" with n = 2, the first pass finds the slash at 2, parses "25" and drops three
    // characters; the last pass requires that no separator is left and parses "1". Too few or too
    // many parts both fail.
    for (int k = 0; k < n; ++k) {
        const std::size_t cut = k + 1 < n ? s.find(sep) : wstring_view::npos;
        if (k + 1 < n && cut == wstring_view::npos) return false;
        if (k + 1 == n && s.find(sep) != wstring_view::npos) return false;
        if (!ParseInt(s.substr(0, cut), lo, hi, out[k])) return false;
        if (cut != wstring_view::npos) s.remove_prefix(cut + 1);
    }
    return true;
}

// key=value fields of a line; every key named exactly once.
class KeyValues {
public:
    // The map keeps pointers into fields, so the vector must stay alive and unchanged while this
    // object is in use.
    bool Load(const std::vector<Field>& fields, std::size_t first) {
        for (std::size_t k = first; k < fields.size(); ++k) {
            const Field& f = fields[k];
            if (!f.hasValue || f.keyQuoted) return false;
            // emplace does not replace an existing key, so a repeated key is detected here instead
            // of one value silently winning.
            if (!map_.emplace(f.key, &f).second) return false;
        }
        return true;
    }
    // A bare value.
    bool Bare(const wchar_t* key, wstring_view& out) {
        // The view handed out points into the Field's own string and lives only as long as the
        // fields do.
        const Field* f = Take(key);
        if (!f || f->valueQuoted) return false;
        out = f->value;
        return true;
    }
    bool Quoted(const wchar_t* key, wstring& out) {
        const Field* f = Take(key);
        if (!f || !f->valueQuoted) return false;
        out = f->value;
        return true;
    }
    // For values written by Token, which may be bare or quoted depending on their characters.
    bool Any(const wchar_t* key, wstring& out) {
        const Field* f = Take(key);
        if (!f) return false;
        out = f->value;
        return true;
    }
    template <class T>
    bool Int(const wchar_t* key, int64_t lo, int64_t hi, T& out) {
        wstring_view v;
        return Bare(key, v) && ParseIntTo(v, lo, hi, out);
    }
    bool List(const wchar_t* key, wchar_t sep, int64_t lo, int64_t hi, int n, int64_t* out) {
        wstring_view v;
        return Bare(key, v) && ParseList(v, sep, lo, hi, n, out);
    }
    // Finds unknown keys by counting: each successful Take adds one, so a key nobody asked for
    // leaves used_ below the map size. This holds only if a reader asks for each key at most once.
    bool AllUsed() const { return used_ == map_.size(); }

private:
    const Field* Take(const wchar_t* key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        ++used_;
        return it->second;
    }
    std::map<wstring, const Field*> map_;
    std::size_t used_ = 0;
};

constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();

// The first field is the bare media number; the key=value fields after it may come in any order. m
// may be partly filled on failure, so the caller must drop it then.
bool ParseMedia(const std::vector<Field>& f, int64_t& number, MediaDesc& m) {
    if (f.size() < 2 || f[0].hasValue || f[0].keyQuoted) return false;
    if (!ParseInt(f[0].key, 1, 1'000'000, number)) return false;
    KeyValues kv;
    if (!kv.Load(f, 1)) return false;
    int64_t v[2], fps[2], dar[2], a[2];
    if (!kv.Int(L"kind", 0, 255, m.kind) || !kv.Int(L"dur", 0, kMaxFrames, m.dur) ||
        !kv.Int(L"size", 0, std::numeric_limits<int64_t>::max(), m.size) ||
        !kv.List(L"v", L'x', 0, 65535, 2, v) || !kv.List(L"fps", L'/', 0, kI32Max, 2, fps) ||
        !kv.List(L"dar", L':', 0, kI32Max, 2, dar) || !kv.List(L"a", L'/', 0, kI32Max, 2, a) ||
        !kv.Quoted(L"name", m.name) || !kv.Quoted(L"path", m.path) || !kv.AllUsed())
        return false;
    // Width and height are both zero (no picture) or both set, and likewise rate and channels. The
    // frame rate's denominator must be at least 1, though its numerator may be 0.
    if ((v[0] == 0) != (v[1] == 0) || fps[1] < 1 || (a[0] == 0) != (a[1] == 0)) return false;
    m.width = int32_t(v[0]);
    m.height = int32_t(v[1]);
    m.fpsNum = int32_t(fps[0]);
    m.fpsDen = int32_t(fps[1]);
    m.darX = int32_t(dar[0]);
    m.darY = int32_t(dar[1]);
    m.rate = int32_t(a[0]);
    m.channels = int32_t(a[1]);
    return true;
}

// A clip line; media numbers are resolved by the caller.
bool ParseClip(const std::vector<Field>& f, int64_t& mediaNumber, ClipDoc& c) {
    KeyValues kv;
    if (!kv.Load(f, 0)) return false;
    wstring_view type;
    if (!kv.Bare(L"type", type)) return false;
    if (type == L"video") c.kind = ClipKind::Video;
    else if (type == L"audio") c.kind = ClipKind::Audio;
    else return false;
    // out must be greater than in, so a clip covers at least one frame. The upper limit set by the
    // media's length is checked in ParseProject, which knows the media.
    if (!kv.Int(L"media", 1, 1'000'000, mediaNumber) || !kv.Int(L"pos", 0, kMaxFrames, c.pos) ||
        !kv.Int(L"in", 0, kMaxFrames, c.in) || !kv.Int(L"out", 1, kMaxFrames, c.out) || c.out <= c.in)
        return false;
    if (c.kind == ClipKind::Video) {
        VideoSettings& v = c.video;
        int64_t crop[4];
        if (!kv.Int(L"resize", kI32Min, kI32Max, v.resize) ||
            !kv.List(L"crop", L',', kI32Min, kI32Max, 4, crop) || !kv.Int(L"rot", kI32Min, kI32Max, v.rotation) ||
            !kv.Int(L"flip", kI32Min, kI32Max, v.flip) || !kv.Int(L"effect", kI32Min, kI32Max, v.effect) ||
            !kv.Int(L"interlace", kI32Min, kI32Max, v.interlacing) ||
            !kv.Int(L"bright", kI32Min, kI32Max, v.brightness) ||
            !kv.Int(L"contrast", kI32Min, kI32Max, v.contrast) || !kv.Int(L"sat", kI32Min, kI32Max, v.saturation))
            return false;
        // ParseList has already bounded each number to the int32_t range, so these casts lose
        // nothing.
        v.cropLeft = int32_t(crop[0]);
        v.cropTop = int32_t(crop[1]);
        v.cropRight = int32_t(crop[2]);
        v.cropBottom = int32_t(crop[3]);
        if (!ValidVideoSettings(v)) return false;
    } else {
        int64_t fade[2];
        if (!kv.Int(L"vol", kI32Min, kI32Max, c.audio.volume) || !kv.List(L"fade", L',', kI32Min, kI32Max, 2, fade))
            return false;
        c.audio.fadeIn = int32_t(fade[0]);
        c.audio.fadeOut = int32_t(fade[1]);
        if (!ValidAudioSettings(c.audio)) return false;
    }
    // Also refuses keys of the other kind: an audio clip with a crop field still has that key
    // unread here.
    return kv.AllUsed();
}

bool ParseTransition(const std::vector<Field>& f, ClipDoc& c) {
    KeyValues kv;
    if (!kv.Load(f, 0)) return false;
    c.kind = ClipKind::Transition;
    // A transition has no source range, so in is 0 and out holds the length directly.
    c.in = 0;
    if (!kv.Any(L"id", c.transition) || c.transition.empty() || !kv.Int(L"pos", 0, kMaxFrames, c.pos) ||
        !kv.Int(L"len", 1, kMaxTransitionFrames, c.out) || !kv.AllUsed())
        return false;
    return true;
}

bool ParseProp(const std::vector<Field>& f, ClipDoc& c) {
    // A prop line is a single name=number field. The name may be quoted, but an empty one is
    // refused even as "".
    if (f.size() != 1 || !f[0].hasValue || f[0].valueQuoted || f[0].key.empty()) return false;
    int32_t v = 0;
    if (!ParseIntTo(f[0].value, kI32Min, kI32Max, v)) return false;
    // A second property of the same name on one clip is an error, not an overwrite.
    return c.props.emplace(f[0].key, v).second;
}

// Accepts CR LF, lone CR and lone LF as breaks. The views point into text, which must outlive
// them. "a" followed by CR LF gives two lines, "a" and an empty one, and empty text gives one
// empty line.
std::vector<wstring_view> SplitLines(wstring_view text) {
    std::vector<wstring_view> lines;
    std::size_t start = 0;
    // Runs one step past the last character so that the final line is added even without a break
    // after it.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == L'\r' || text[i] == L'\n') {
            lines.push_back(text.substr(start, i - start));
            // Skips the LF of a CR LF pair, which would otherwise count as an extra empty line.
            if (i < text.size() && text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            start = i + 1;
        }
    }
    return lines;
}

}  // namespace

// The counterpart of ReadQuoted. Everything outside printable ASCII is escaped, so the result is
// pure ASCII.
wstring QuoteText(const wstring& s) {
    static const wchar_t hex[] = L"0123456789ABCDEF";
    wstring out = L"\"";
    for (const wchar_t c : s) {
        if (const wchar_t letter = EscapeOf(c)) {
            out += L'\\';
            out += letter;
        } else if (c < 0x20 || c >= 0x7F) {
            // Writes four hex digits from the top nibble down: 0x00E9 becomes 0, 0, E, 9.
            const unsigned u = unsigned(c) & 0xFFFF;
            out += L"\\u";
            out += hex[(u >> 12) & 15];
            out += hex[(u >> 8) & 15];
            out += hex[(u >> 4) & 15];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += L'"';
    return out;
}

wstring WriteProject(const ProjectDoc& doc) {
    // Sort each track: (pos, clip before transition, in, out, media path,
    // media description, the clip's own lines).
    struct Item {
        // Points into doc.tracks, which does not change during the call.
        const ClipDoc* clip;
        int64_t pos;
        int isTrans;
        int64_t in, out;
        wstring path, media, block;
    };
    std::vector<Item> tracks[3];
    for (int t = 0; t < 3; ++t) {
        for (const ClipDoc& c : doc.tracks[t]) {
            // Media numbers depend on the sorted order, so they cannot take part in the sort. The
            // block is built with number 0, and path and description stand in for the media.
            Item it{&c, c.pos, c.kind == ClipKind::Transition ? 1 : 0, c.in, c.out, {}, {}, ClipBlock(c, 0)};
            if (c.kind != ClipKind::Transition && c.media >= 0 && std::size_t(c.media) < doc.media.size()) {
                it.path = doc.media[std::size_t(c.media)].path;
                it.media = MediaBody(doc.media[std::size_t(c.media)]);
            }
            tracks[t].push_back(std::move(it));
        }
        // Items that tie on every key produce identical lines, so it does not matter that
        // std::sort is not stable.
        std::sort(tracks[t].begin(), tracks[t].end(), [](const Item& a, const Item& b) {
            return std::tie(a.pos, a.isTrans, a.in, a.out, a.path, a.media, a.block) <
                   std::tie(b.pos, b.isTrans, b.in, b.out, b.path, b.media, b.block);
        });
    }
    // Media numbered by first use; equal descriptions share a number.
    std::vector<wstring> mediaBodies;
    // Returns the 1-based number of a description, adding it on first sight. It must be called in
    // output order for numbers to follow first use.
    auto numberOf = [&](const wstring& body) {
        auto it = std::find(mediaBodies.begin(), mediaBodies.end(), body);
        if (it != mediaBodies.end()) return int(it - mediaBodies.begin()) + 1;
        mediaBodies.push_back(body);
        return int(mediaBodies.size());
    };
    // The tracks are rendered before the header because the media lines, which come earlier in the
    // text, are known only once every clip has its number.
    wstring body;
    for (int t = 0; t < 3; ++t) {
        body += L"\r\n";
        body += kTrackHeads[t];
        for (const Item& it : tracks[t]) {
            // A transition line has no media field, so its 0 is never printed and no media entry
            // is made for it.
            const int n = it.clip->kind == ClipKind::Transition ? 0 : numberOf(it.media);
            body += L"\r\n" + ClipBlock(*it.clip, n);
        }
    }
    wstring out = L"VEPROJECT " + Num(kProjectVersion) + L"\r\nrate " + Num(kTimelineRate);
    for (std::size_t k = 0; k < mediaBodies.size(); ++k) out += L"\r\nmedia " + Num(int64_t(k + 1)) + L" " + mediaBodies[k];
    out += body;
    out += L"\r\nend";
    return out;
}

// Walks the lines once with three pieces of state: the media numbers seen, the current track, and
// whether the end line has come. Everything goes into a local document, so an early return leaves
// result as it was.
HRESULT ParseProject(const wchar_t* text, ProjectDoc& result) {
    if (!text) return E_POINTER;
    wstring_view all(text);
    // Drops a leading byte order mark, which would otherwise make the header comparison fail.
    if (!all.empty() && all[0] == 0xFEFF) all.remove_prefix(1);
    const std::vector<wstring_view> lines = SplitLines(all);
    if (lines.empty() || lines[0] != L"VEPROJECT 1") return kStatusUnknownProject;

    ProjectDoc doc;
    // Numbers in the text need not be consecutive or start at 1; they only have to be unique and
    // declared before use.
    std::map<int64_t, int> mediaIndex;  // number -> index
    std::vector<Field> fields;
    int track = -1;  // -1 before the first track line
    bool ended = false;
    std::size_t i = 1;
    if (i >= lines.size() || lines[i] != L"rate 1000") return E_FAIL;
    for (++i; i < lines.size(); ++i) {
        const wstring_view line = lines[i];
        if (ended) {
            if (!line.empty()) return E_FAIL;  // only a trailing line break may follow
            continue;
        }
        if (line == L"end") {
            // The end line is valid only in the last section, so all three track heads must be
            // present.
            if (track != 2) return E_FAIL;
            ended = true;
            continue;
        }
        // Compared as a whole line before any field splitting. A repeated or out-of-order head
        // falls through to the keyword chain, where "track" is not known, and fails.
        if (track < 2 && line == kTrackHeads[track + 1]) {
            ++track;
            continue;
        }
        const std::size_t sp = line.find(L' ');
        // A blank line before the end line has no space in it and fails here.
        if (sp == wstring_view::npos) return E_FAIL;
        const wstring_view keyword = line.substr(0, sp);
        if (!SplitFields(line.substr(sp + 1), fields)) return E_FAIL;
        if (keyword == L"media") {
            // Media lines must all come before the first track head, so clips can be resolved as
            // they are read.
            if (track != -1) return E_FAIL;
            int64_t number = 0;
            MediaDesc m;
            if (!ParseMedia(fields, number, m)) return E_FAIL;
            if (!mediaIndex.emplace(number, int(doc.media.size())).second) return E_FAIL;
            doc.media.push_back(std::move(m));
        } else if (keyword == L"clip") {
            if (track < 0) return E_FAIL;
            ClipDoc c;
            int64_t number = 0;
            if (!ParseClip(fields, number, c)) return E_FAIL;
            // Track 0 takes only video clips, tracks 1 and 2 only audio clips.
            if ((track == 0) != (c.kind == ClipKind::Video)) return E_FAIL;
            auto it = mediaIndex.find(number);
            if (it == mediaIndex.end()) return E_FAIL;
            const MediaDesc& m = doc.media[std::size_t(it->second)];
            // Together with ParseClip this ensures 0 <= in < out <= dur for every clip accepted.
            if (c.out > m.dur) return E_FAIL;
            if (c.kind == ClipKind::Video ? !m.HasVideo() : !m.HasAudio()) return E_FAIL;
            c.media = it->second;
            doc.tracks[track].push_back(std::move(c));
        } else if (keyword == L"trans") {
            if (track != 0) return E_FAIL;
            ClipDoc c;
            if (!ParseTransition(fields, c)) return E_FAIL;
            doc.tracks[track].push_back(std::move(c));
        } else if (keyword == L"prop") {
            // A property belongs to the clip or transition read last on the current track, so it
            // cannot directly follow a track head.
            if (track < 0 || doc.tracks[track].empty()) return E_FAIL;
            if (!ParseProp(fields, doc.tracks[track].back())) return E_FAIL;
        } else {
            return E_FAIL;
        }
    }
    // Without the end line the text was cut short, even if every line so far was valid.
    if (!ended) return E_FAIL;
    // A record the media layer would not give back would save as something else.
    for (const MediaDesc& m : doc.media)
        if (!IsKeptMediaDesc(m)) return kStatusMediaOutOfLimits;
    result = std::move(doc);
    return S_OK;
}

}  // namespace ve::edit

// Inner parts of the engine, tested directly: transitions, cached-record
// reading, FourCC matching, names.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "formats.h"
#include "probe.h"
#include "resource.h"
#include "transitions.h"

namespace {

using namespace ve;

// Calls the engine's internal functions directly on small inputs built in memory, so no media
// fixture is needed. The transition tests render from two generated or flat pictures and compare
// whole planes or one row. The record tests start from BaseRecord, change a few fields and hand
// the result to ParseMediaRecord; their pixels sit in a GuardedBuffer, where reading one byte too
// many faults instead of passing unnoticed. The last tests check FourCC comparison and display
// names on literal values.
void Gradient(I420Image& img, int seed) {
    img.Allocate(64, 48);
    for (std::size_t i = 0; i < img.y.size(); ++i) img.y[i] = std::uint8_t((i * 7 + seed) & 255);
    for (std::size_t i = 0; i < img.u.size(); ++i) img.u[i] = std::uint8_t((i * 3 + seed) & 255);
    for (std::size_t i = 0; i < img.v.size(); ++i) img.v[i] = std::uint8_t((i * 5 + seed * 2) & 255);
}

// Seeds 1 and 101 make the two luma planes differ by 100 modulo 256 at every index, so an output
// cannot equal both pictures by chance.
TEST(Transitions, EndsAreExactlyTheTwoPictures) {
    I420Image a, b, out;
    Gradient(a, 1);
    Gradient(b, 101);
    // Pins the size of the table: a new transition has to be counted here and in the library
    // listing test of media_test.cpp.
    ASSERT_EQ(TransitionCount(), 15);
    for (int i = 0; i < TransitionCount(); ++i) {
        RenderTransition(i, a, b, 0.0, out);
        EXPECT_EQ(out.y, a.y) << TransitionAt(i).key;
        EXPECT_EQ(out.u, a.u) << TransitionAt(i).key;
        RenderTransition(i, a, b, 1.0, out);
        EXPECT_EQ(out.y, b.y) << TransitionAt(i).key;
        EXPECT_EQ(out.v, b.v) << TransitionAt(i).key;
        // Halfway is neither picture.
        RenderTransition(i, a, b, 0.5, out);
        EXPECT_NE(out.y, a.y) << TransitionAt(i).key;
        EXPECT_NE(out.y, b.y) << TransitionAt(i).key;
        // Looking up a key must lead back to its own index, which also means that no two entries
        // share a key.
        EXPECT_EQ(TransitionIndexOf(TransitionAt(i).key), i);
    }
    EXPECT_EQ(TransitionIndexOf("nosuch"), -1);
}

TEST(Transitions, WipeRightCoversAShareOfTheWidth) {
    I420Image a, b, out;
    a.Allocate(64, 48);
    a.Fill(16, 128, 128);
    b.Allocate(64, 48);
    b.Fill(235, 128, 128);
    // 0.25 * 64 = 16, and column 16 itself already belongs to B, so 17 columns read 235 and the
    // other 47 read 16.
    RenderTransition(TransitionIndexOf("wiperight"), a, b, 0.25, out);
    // B has reached column 16 (the edge column is B's, as in xfade).
    for (int x = 0; x < 64; ++x) EXPECT_EQ(out.y[std::size_t(10) * 64 + x], x <= 16 ? 235 : 16) << x;
}

// A buffer whose last byte sits just before an inaccessible page.
struct GuardedBuffer {
    std::uint8_t* base = nullptr;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Takes enough pages for n bytes plus one more that is made inaccessible. For n = 9450 that is
    // 3 + 1 pages, and data starts at 12288 - 9450 = 2838 bytes into the block, so data[n] is the
    // first byte of the forbidden page.
    explicit GuardedBuffer(std::size_t n) : size(n) {
        const std::size_t page = 4096, pages = (n + page - 1) / page + 1;
        base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, pages * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
        data = base + (pages - 1) * page - n;
    }
    // MEM_RELEASE needs the address VirtualAlloc returned and a size of 0, hence base and not
    // data.
    ~GuardedBuffer() { VirtualFree(base, 0, MEM_RELEASE); }
};

// A zeroed record with one video stream: 100 units at 25 per second make 4 s. The thumbnail header
// and pointer stay zero, which stands for no thumbnail until a test fills them in.
MediaInfoRecord BaseRecord() {
    MediaInfoRecord r;
    std::memset(&r, 0, sizeof r);
    r.Kind = 1;
    const wchar_t path[] = L"C:\\clips\\x.avi";
    std::memcpy(r.FileName, path, sizeof path);
    r.VideoCount = 1;
    r.VideoTimeScale = 25;
    r.VideoFrameDuration = 1;
    r.VideoLength = 100;
    r.VideoWidth = 320;
    r.VideoHeight = 240;
    return r;
}

TEST(CachedRecord, PixelsAreReadOnlyAsFarAsTheHeaderSays) {
    // 70 x 45 at 24 bpp: DIB rows would be padded to 212 bytes, the cache holds 70*45*3 bytes.
    const int w = 70, h = 45;
    // A reader that assumed padded rows would want 212 * 45 = 9540 bytes, 90 more than the buffer
    // has, and would run into the guard page.
    GuardedBuffer buf(std::size_t(w) * h * 3);
    // The first three bytes are 0, 1 and 2, read as blue, green and red, which gives the 0x020100
    // expected below.
    for (std::size_t i = 0; i < buf.size; ++i) buf.data[i] = std::uint8_t(i % 251);
    MediaInfoRecord r = BaseRecord();
    r.ThumbHeader.biSize = 40;
    r.ThumbHeader.biWidth = w;
    r.ThumbHeader.biHeight = h;
    r.ThumbHeader.biPlanes = 1;
    r.ThumbHeader.biBitCount = 24;
    r.ThumbBits = buf.data;
    MediaValues m;
    Thumbnail t;
    std::wstring tf;
    ASSERT_TRUE(ParseMediaRecord(r, m, t, tf));  // would fault past the end
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.header.biBitCount, 32);
    EXPECT_EQ(t.header.biWidth, w);
    // The first row comes through in order.
    EXPECT_EQ(t.bits[0] & 0xFFFFFF, 0x020100u);

    // 32 bpp, top-down: rows are flipped into our bottom-up form.
    GuardedBuffer buf32(std::size_t(4) * 3 * 4);
    auto* px = reinterpret_cast<std::uint32_t*>(buf32.data);
    // Row 0 holds 0x010101, row 1 0x020202 and row 2 0x030303, all with a zero top byte; the
    // parsed pixels must come back with 0xFF there.
    for (int i = 0; i < 12; ++i) px[i] = 0x00010101u * std::uint32_t(i / 4 + 1);
    r.ThumbHeader.biWidth = 4;
    // A negative height marks a top-down picture in a BITMAPINFOHEADER.
    r.ThumbHeader.biHeight = -3;
    r.ThumbHeader.biBitCount = 32;
    r.ThumbBits = buf32.data;
    ASSERT_TRUE(ParseMediaRecord(r, m, t, tf));
    ASSERT_TRUE(t.valid());
    EXPECT_EQ(t.header.biHeight, 3);
    EXPECT_EQ(t.bits[0], 0xFF030303u);  // bottom row first: the top-down picture's last row
    // Index 8 is the start of the third stored row at width 4, the top of the picture.
    EXPECT_EQ(t.bits[8], 0xFF010101u);
}

TEST(CachedRecord, ValuesComeFromTheRecord) {
    MediaInfoRecord r = BaseRecord();
    r.AudioCount = 1;
    r.AudioSampleRate = 48000;
    r.AudioTimeScale = 48000;
    r.AudioLength = 96000;
    r.AudioChannels = 2;
    r.DurationMs = 4000;
    MediaValues m;
    Thumbnail t;
    std::wstring tf;
    ASSERT_TRUE(ParseMediaRecord(r, m, t, tf));
    EXPECT_FALSE(t.valid());  // no header: no thumbnail
    ASSERT_EQ(m.video.size(), 1u);
    ASSERT_EQ(m.audio.size(), 1u);
    EXPECT_EQ(m.path, L"C:\\clips\\x.avi");
    // Each stream uses its own time scale: 100 / 25 = 4 s of video, 96000 / 48000 = 2 s of audio.
    EXPECT_DOUBLE_EQ(m.video[0].seconds, 4.0);
    EXPECT_DOUBLE_EQ(m.audio[0].seconds, 2.0);
    EXPECT_EQ(m.durationMs, 4000);
}

TEST(FourCC, MatchingIgnoresCaseAndPadding) {
    EXPECT_TRUE(SameFourCC(fourcc('M', 'P', '4', ' '), fourcc('m', 'p', '4', ' ')));
    EXPECT_TRUE(SameFourCC(fourcc('M', 'P', '4', ' '), fourcc('m', 'p', '4', '\0')));
    // Trailing spaces and trailing zero bytes count as the same padding, also when two places are
    // padded.
    EXPECT_TRUE(SameFourCC(fourcc('T', 'S', ' ', ' '), fourcc('t', 's', '\0', '\0')));
    EXPECT_FALSE(SameFourCC(fourcc('M', 'P', '4', ' '), fourcc('M', 'P', '3', ' ')));
}

TEST(Names, DisplayNameDropsFolderAndExtension) {
    // Only the last dot starts the extension. Both slash directions end a folder, and a dot in
    // first place is part of the name.
    EXPECT_EQ(DisplayNameOf(L"C:\\a\\b\\beach.day.mp4"), L"beach.day");
    EXPECT_EQ(DisplayNameOf(L"Z:/tmp/clip"), L"clip");
    EXPECT_EQ(DisplayNameOf(L".hidden"), L".hidden");
}

}  // namespace

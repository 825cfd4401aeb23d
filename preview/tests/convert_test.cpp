// The YUV 4:2:0 to 32-bit conversion, checked pixel by pixel against a
// plain per-pixel reference and against the published colour values.
#include <cmath>
#include <cstring>

#include "glimmet_support.h"

namespace {

using gt::Ref;

// Channels are ints, not bytes, so the difference of two colours can go negative and std::abs
// works on it. The field order matches the byte order At reads from a bitmap pixel.
struct Bgr {
    int b, g, r;
};

int Clamp8(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

// Reference: each pixel on its own, straight from its planes.
Bgr Reference(gt::Picture& p, int x, int row) {
    // Halving both coordinates gives each 2x2 block one chroma sample: pixels (2,2) and (3,3) both
    // read chroma (1,1).
    const int Y = p.Y(x, row), U = p.U(x / 2, row / 2), V = p.V(x / 2, row / 2);
    // Fixed point with 13 fraction bits: 9536/8192 is about 1.164, and the constant terms fold in
    // the offsets of 16 and 128. The shift rounds down, with no half added first. For Y=235,
    // U=V=128, blue is 2240960 + 2116096 - 2268594 = 2088462, which shifts to 254, not 255.
    // Clamping comes after the shift because sums can fall below 0 or beyond 255.
    return Bgr{Clamp8((9536 * Y + 16532 * U - 2268594) >> 13),
               Clamp8((9536 * Y + 1109918 - 3203 * U - 6660 * V) >> 13),
               Clamp8((9536 * Y + 13074 * V - 1826095) >> 13)};
}

// The same colour from the BT.601 limited-range formulas in floating point.
Bgr Bt601(int Y, int U, int V) {
    const double y = 1.164 * (Y - 16);
    // Floor rather than a plain cast, which would round negative values towards zero; this matches
    // the rounding of the shift in Reference.
    return Bgr{Clamp8(int(std::floor(y + 2.018 * (U - 128)))),
               Clamp8(int(std::floor(y - 0.391 * (U - 128) - 0.813 * (V - 128)))),
               Clamp8(int(std::floor(y + 1.596 * (V - 128))))};
}

// Captures one frame through a node and answers the image.
Ref<IDibImage> Capture(gt::Picture& pic) {
    // Declared before the node, so it outlives it: the node holds a plain COM reference to this
    // stack object, and its Release only lowers a counter.
    gt::FakeStream up;
    up.frames = {&pic.frame};
    gt::Node node = gt::NewNode();
    Ref<IDibImage> img;
    // An empty image tells the caller that no node could be made; the tests stop on it with
    // ASSERT_TRUE.
    if (!node.stream) return img;
    node.input->SetInput(&up);
    // GetImage comes before the read because it arms the capture; the bitmap gets its pixels while
    // ReadFrame passes the frame on.
    node.glimmet->GetImage(img.put());
    node.stream->ReadFrame();
    node.input->SetInput(nullptr);
    return img;
}

Bgr At(IDibImage* img, int x, int row) {
    const auto* bits = static_cast<const std::uint8_t*>(img->GetBits());
    // The bitmap is stored bottom-up, so frame row 0 is the last one in memory. With height 3 and
    // stride 12, row 0 starts at byte 24 and row 2 at byte 0. The fourth byte of each pixel is not
    // compared.
    const std::uint8_t* px = bits + size_t(img->GetHeight() - 1 - row) * img->GetStride() + size_t(x) * 4;
    return Bgr{px[0], px[1], px[2]};
}

// Padding is in bytes per row beyond the visible samples. Case {3, 2, 5, 1} gives a Y stride of 8,
// a U stride of 3 and a V stride of 6, as Picture widens V further.
struct SizeCase {
    int w, h, padY, padC;
};

TEST(GlimmetConvert, MatchesThePerPixelReferenceOnOddSizesAndPaddedStrides) {
    const SizeCase cases[] = {
        {1, 1, 0, 0},  {1, 2, 0, 0},  {2, 1, 0, 0},   {2, 2, 0, 0},   {3, 3, 0, 0},  {3, 2, 5, 1},
        {2, 3, 1, 7},  {5, 7, 3, 2},  {17, 9, 15, 9}, {33, 1, 0, 0},  {1, 33, 4, 4}, {64, 48, 0, 0},
        {64, 48, 64, 32}, {161, 119, 31, 13}, {639, 479, 1, 1},
    };
    std::uint32_t seed = 1;
    for (const SizeCase& c : cases) {
        gt::Picture pic(c.w, c.h, c.padY, c.padC);
        // Seeds count up from 1, so each size gets its own picture and a failure repeats exactly
        // on the next run.
        pic.FillRandom(seed++);
        Ref<IDibImage> img = Capture(pic);
        ASSERT_TRUE(img);
        ASSERT_EQ(img->GetWidth(), c.w);
        ASSERT_EQ(img->GetHeight(), c.h);
        ASSERT_EQ(img->GetStride(), c.w * 4);
        int wrong = 0;
        for (int row = 0; row < c.h; ++row)
            for (int x = 0; x < c.w; ++x) {
                const Bgr want = Reference(pic, x, row), got = At(img.get(), x, row);
                if (want.b != got.b || want.g != got.g || want.r != got.r) {
                    // Just the first five bad pixels are printed, while wrong goes on counting so
                    // the check after the loops reports the total.
                    if (++wrong <= 5)
                        ADD_FAILURE() << c.w << "x" << c.h << " pad " << c.padY << "/" << c.padC << " pixel (" << x
                                      << "," << row << "): want " << want.b << "," << want.g << "," << want.r
                                      << " got " << got.b << "," << got.g << "," << got.r;
                }
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    }
}

TEST(GlimmetConvert, AgreesWithTheBt601FormulasWithinRounding) {
    gt::Picture pic(64, 64);
    pic.FillRandom(99);
    Ref<IDibImage> img = Capture(pic);
    ASSERT_TRUE(img);
    for (int row = 0; row < 64; ++row)
        for (int x = 0; x < 64; ++x) {
            const Bgr want = Bt601(pic.Y(x, row), pic.U(x / 2, row / 2), pic.V(x / 2, row / 2));
            const Bgr got = At(img.get(), x, row);
            // One level of slack is needed because the integer coefficients are rounded, so a
            // value close to a whole number can floor to either side of it.
            ASSERT_LE(std::abs(want.b - got.b), 1) << x << "," << row;
            ASSERT_LE(std::abs(want.g - got.g), 1) << x << "," << row;
            ASSERT_LE(std::abs(want.r - got.r), 1) << x << "," << row;
        }
}

struct ColourCase {
    int Y, U, V;
    Bgr expected;
};

// Expected values are written out rather than computed, so an error shared by Reference and the
// converter would still show. Example: {81, 90, 240} gives red 2084081 >> 13 = 254, while green
// and blue come out slightly negative and clamp to 0.
TEST(GlimmetConvert, PublishedColoursAndClamping) {
    const ColourCase cases[] = {
        {16, 128, 128, {0, 0, 0}},        // black
        {235, 128, 128, {254, 254, 254}}, // limited-range white, no rounding term
        {255, 128, 128, {255, 255, 255}},
        {128, 128, 128, {130, 130, 130}},
        {0, 0, 0, {0, 135, 0}},           // blue and red clamp at 0
        {255, 255, 255, {255, 125, 255}}, // blue and red clamp at 255
        {0, 255, 0, {237, 35, 0}},
        {255, 0, 255, {19, 225, 255}},
        {81, 90, 240, {0, 0, 254}},       // red
        {145, 54, 34, {0, 255, 0}},       // green clamps high
        {41, 240, 110, {255, 0, 0}},      // blue
        {100, 200, 50, {243, 133, 0}},
    };
    for (const ColourCase& c : cases) {
        for (int size : {1, 2, 3}) {  // lone pixel, one block, blocks with odd edges
            gt::Picture pic(size, size, 1, 1);
            pic.Fill(std::uint8_t(c.Y), std::uint8_t(c.U), std::uint8_t(c.V));
            Ref<IDibImage> img = Capture(pic);
            ASSERT_TRUE(img);
            for (int row = 0; row < size; ++row)
                for (int x = 0; x < size; ++x) {
                    const Bgr got = At(img.get(), x, row);
                    EXPECT_EQ(got.b, c.expected.b) << c.Y << "," << c.U << "," << c.V << " size " << size;
                    EXPECT_EQ(got.g, c.expected.g) << c.Y << "," << c.U << "," << c.V << " size " << size;
                    EXPECT_EQ(got.r, c.expected.r) << c.Y << "," << c.U << "," << c.V << " size " << size;
                }
        }
    }
}

TEST(GlimmetConvert, TopFrameRowLandsInTheLastBitmapRow) {
    gt::Picture pic(3, 3);
    pic.Fill(16, 128, 128);
    for (int x = 0; x < 3; ++x) pic.Y(x, 0) = 255;  // top row white
    Ref<IDibImage> img = Capture(pic);
    ASSERT_TRUE(img);
    const auto* bits = static_cast<const std::uint8_t*>(img->GetBits());
    for (int x = 0; x < 3; ++x) {
        // The offsets use a literal stride of 12 (3 pixels of 4 bytes) instead of At, so the row
        // order is checked without relying on that helper's own flip.
        EXPECT_EQ(bits[2 * 12 + x * 4], 255) << "last bitmap row";
        EXPECT_EQ(bits[0 * 12 + x * 4], 0) << "first bitmap row is the bottom frame row";
        EXPECT_EQ(bits[1 * 12 + x * 4], 0);
    }
}

TEST(GlimmetConvert, EachBlockUsesItsOwnChroma) {
    // 3x3: blocks (0,0) full, (1,0) last column, (0,1) last row, (1,1) last pixel.
    gt::Picture pic(3, 3);
    pic.Fill(128, 128, 128);
    pic.U(0, 0) = 255;  // top-left block bluish
    pic.V(1, 0) = 255;  // right column, top rows reddish
    pic.U(0, 1) = 0;    // bottom row, left
    pic.V(1, 1) = 0;    // bottom-right pixel
    Ref<IDibImage> img = Capture(pic);
    ASSERT_TRUE(img);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x) {
            const Bgr want = Reference(pic, x, row), got = At(img.get(), x, row);
            EXPECT_EQ(got.b, want.b) << x << "," << row;
            EXPECT_EQ(got.g, want.g) << x << "," << row;
            EXPECT_EQ(got.r, want.r) << x << "," << row;
        }
    // These four pixels are also checked against fixed values. Neutral chroma would give 130 at
    // Y=128, so a block that took a neutral neighbour's sample could not reach 255 or 0 here.
    EXPECT_EQ(At(img.get(), 1, 1).b, 255);
    EXPECT_EQ(At(img.get(), 2, 1).r, 255);
    EXPECT_EQ(At(img.get(), 0, 2).b, 0);
    EXPECT_EQ(At(img.get(), 2, 2).r, 0);
}

}  // namespace

/*
 * Turns separate Y, U and V planes into 32-bit pixels with integers scaled by 8192. The chroma
 * terms are worked out once per 2x2 block and shared by its pixels; each pixel adds its own luma
 * product, then shifts and clamps. Whole blocks come first, then an odd last column, then an odd
 * last row with its corner. The product tables are constants, so calls share no mutable state.
 */
#include "yuv420.h"

namespace {

// 9536 * i and 6660 * i: the luma and the V-for-green products.
struct Tables {
    std::int32_t luma[256];
    std::int32_t vGreen[256];
    constexpr Tables() : luma(), vGreen() {
        for (int i = 0; i < 256; ++i) {
            luma[i] = 9536 * i;
            vGreen[i] = 6660 * i;
        }
    }
};
constexpr Tables kTables;

// Chroma terms of one 2x2 block.
struct Chroma {
    std::int32_t b, g, r;
};

inline Chroma ChromaOf(std::uint8_t u, std::uint8_t v) {
    // The constants fold in the offsets of 16 for luma and 128 for chroma. With u = v = 128 the
    // terms are -152498, -152546 and -152623; luma 16 adds 152576, and the sums 78, 30 and -47 all
    // end as 0.
    return Chroma{16532 * std::int32_t(u) - 2268594,
                  1109918 - 3203 * std::int32_t(u) - kTables.vGreen[v],
                  13074 * std::int32_t(v) - 1826095};
}

inline std::uint8_t Clamp(std::int32_t x) {
    x >>= 13;  // arithmetic shift: negative values stay negative
    // Bright input can pass the top: luma 255 with u = v = 128 gives blue 2279182 >> 13 = 278,
    // stored as 255.
    return x < 0 ? 0 : x > 255 ? 255 : std::uint8_t(x);
}

inline void Put(std::uint8_t* px, std::int32_t yk, const Chroma& c) {
    px[0] = Clamp(yk + c.b);
    px[1] = Clamp(yk + c.g);
    px[2] = Clamp(yk + c.r);
    // px[3] is not written
}

}  // namespace

void ConvertYuv420ToBgr32(const BITMAPINFOHEADER* header, std::uint8_t* pixels, const std::uint8_t* y,
                          const std::uint8_t* u, const std::uint8_t* v, int strideY, int strideU, int strideV) {
    const int w = header->biWidth;
    const int h = header->biHeight;
    // A negative height, which marks a top-down bitmap, also returns here with nothing written.
    if (w <= 0 || h <= 0) return;
    // No row padding is needed, since 32-bit pixels already end on a DWORD boundary.
    const std::ptrdiff_t row = std::ptrdiff_t(w) * 4;
    // Bitmap row of frame row fy (bottom-up).
    auto out = [&](int fy) { return pixels + std::ptrdiff_t(h - 1 - fy) * row; };

    // Both halves round down: 5x3 gives 2 by 1 blocks, leaving column 4 and row 2 to the branches
    // below.
    const int pairsY = h / 2, pairsX = w / 2;
    for (int by = 0; by < pairsY; ++by) {
        const int fy = by * 2;
        const std::uint8_t* y0 = y + std::ptrdiff_t(fy) * strideY;
        const std::uint8_t* y1 = y0 + strideY;
        const std::uint8_t* ur = u + std::ptrdiff_t(by) * strideU;
        const std::uint8_t* vr = v + std::ptrdiff_t(by) * strideV;
        std::uint8_t* o0 = out(fy);
        std::uint8_t* o1 = out(fy + 1);
        for (int bx = 0; bx < pairsX; ++bx) {
            const int fx = bx * 2;
            const Chroma c = ChromaOf(ur[bx], vr[bx]);
            Put(o0 + fx * 4, kTables.luma[y0[fx]], c);
            Put(o0 + fx * 4 + 4, kTables.luma[y0[fx + 1]], c);
            Put(o1 + fx * 4, kTables.luma[y1[fx]], c);
            Put(o1 + fx * 4 + 4, kTables.luma[y1[fx + 1]], c);
        }
    }
    if (w & 1) {
        // Last column: two pixels per block.
        const int fx = w - 1, cx = fx / 2;
        // Stops at the paired rows; when the height is odd too, the corner pixel is left to the
        // last-row branch.
        for (int by = 0; by < pairsY; ++by) {
            const int fy = by * 2;
            const Chroma c = ChromaOf(u[std::ptrdiff_t(by) * strideU + cx], v[std::ptrdiff_t(by) * strideV + cx]);
            Put(out(fy) + fx * 4, kTables.luma[y[std::ptrdiff_t(fy) * strideY + fx]], c);
            Put(out(fy + 1) + fx * 4, kTables.luma[y[std::ptrdiff_t(fy + 1) * strideY + fx]], c);
        }
    }
    if (h & 1) {
        // Last row, from the last luma row and the last chroma row.
        const int fy = h - 1, cy = fy / 2;
        const std::uint8_t* yr = y + std::ptrdiff_t(fy) * strideY;
        const std::uint8_t* ur = u + std::ptrdiff_t(cy) * strideU;
        const std::uint8_t* vr = v + std::ptrdiff_t(cy) * strideV;
        std::uint8_t* o = out(fy);
        for (int bx = 0; bx < pairsX; ++bx) {
            const int fx = bx * 2;
            const Chroma c = ChromaOf(ur[bx], vr[bx]);
            Put(o + fx * 4, kTables.luma[yr[fx]], c);
            Put(o + fx * 4 + 4, kTables.luma[yr[fx + 1]], c);
        }
        if (w & 1) {
            const int fx = w - 1;
            // In a 5x3 frame this is pixel (4, 2) with chroma (2, 1), so the chroma planes must
            // hold their sizes rounded up.
            Put(o + fx * 4, kTables.luma[yr[fx]], ChromaOf(ur[fx / 2], vr[fx / 2]));
        }
    }
}

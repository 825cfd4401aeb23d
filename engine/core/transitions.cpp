#include "transitions.h"

#include <algorithm>
#include <cmath>

namespace ve {
namespace {

const TransitionEntry kEntries[] = {
    {"crossfade", L"Cross Fade"},     {"fadeblack", L"Fade Through Black"},
    {"wipeleft", L"Wipe Left"},       {"wiperight", L"Wipe Right"},
    {"wipeup", L"Wipe Up"},           {"wipedown", L"Wipe Down"},
    {"slideleft", L"Slide Left"},     {"slideright", L"Slide Right"},
    {"circleopen", L"Circle Open"},   {"circleclose", L"Circle Close"},
    {"barnh", L"Barn Door Horizontal"}, {"barnv", L"Barn Door Vertical"},
    {"clock", L"Clock Wipe"},         {"dissolve", L"Dissolve"},
    {"zoomin", L"Zoom In"},
};
constexpr int kCount = int(sizeof kEntries / sizeof kEntries[0]);

constexpr double kPi = 3.14159265358979323846;

// Masked transitions: the pixel shows b once p passes its key in [0, 1).
double KeyOf(int index, double x, double y, int w, int h) {
    const double cx = w / 2.0, cy = h / 2.0;
    const double maxR = std::sqrt(cx * cx + cy * cy) + 1e-9;
    double k = 0;
    switch (index) {
        case 2: k = 1.0 - x / w; break;               // wipeleft: b enters from the right
        case 3: k = x / w; break;                     // wiperight
        case 4: k = 1.0 - y / h; break;               // wipeup: b enters from the bottom
        case 5: k = y / h; break;                     // wipedown
        case 8: k = std::hypot(x - cx, y - cy) / maxR; break;          // circleopen
        case 9: k = 1.0 - std::hypot(x - cx, y - cy) / maxR; break;    // circleclose
        case 10: k = std::fabs(y - cy) / cy; break;   // barnh: doors open from the middle line
        case 11: k = std::fabs(x - cx) / cx; break;   // barnv
        case 12: {                                    // clock: clockwise from twelve
            double a = std::atan2(x - cx, cy - y);
            if (a < 0) a += 2 * kPi;
            k = a / (2 * kPi);
            break;
        }
        case 13: {                                    // dissolve: fixed noise
            std::uint32_t s = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
            s ^= s >> 13;
            s *= 0x5bd1e995u;
            s ^= s >> 15;
            k = (s & 0xFFFFFF) / double(0x1000000);
            break;
        }
        default: break;
    }
    return std::clamp(k, 0.0, 0.999999);
}

void Plane(int index, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* o, int w, int h, double scale,
           double p, std::uint8_t black, int fullW, int fullH) {
    const int q = int(std::lround(p * 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            int v = a[i];
            switch (index) {
                case 0: v = (a[i] * (256 - q) + b[i] * q + 128) >> 8; break;
                case 1: {
                    if (p < 0.5) {
                        const int k = int(std::lround(p * 2 * 256));
                        v = (a[i] * (256 - k) + black * k + 128) >> 8;
                    } else {
                        const int k = int(std::lround((p - 0.5) * 2 * 256));
                        v = (black * (256 - k) + b[i] * k + 128) >> 8;
                    }
                    break;
                }
                case 6: case 7: {                     // slides: b pushes a out
                    const int off = int(std::lround(p * w));
                    if (index == 6) {                 // slideleft: b comes from the right
                        v = x < w - off ? a[std::size_t(y) * w + x + off] : b[std::size_t(y) * w + x - (w - off)];
                    } else {
                        v = x >= off ? a[std::size_t(y) * w + x - off] : b[std::size_t(y) * w + x + (w - off)];
                    }
                    break;
                }
                case 14: {                            // zoomin: a grows while b fades in
                    const double z = 1.0 + p;
                    const int sx = std::clamp(int((x + 0.5 - w / 2.0) / z + w / 2.0), 0, w - 1);
                    const int sy = std::clamp(int((y + 0.5 - h / 2.0) / z + h / 2.0), 0, h - 1);
                    v = (a[std::size_t(sy) * w + sx] * (256 - q) + b[i] * q + 128) >> 8;
                    break;
                }
                default: {
                    // Keys are taken at the full-size pixel centre, so chroma follows luma.
                    const double fx = (x + 0.5) * scale, fy = (y + 0.5) * scale;
                    v = p > KeyOf(index, fx, fy, fullW, fullH) ? b[i] : a[i];
                    break;
                }
            }
            o[i] = std::uint8_t(v);
        }
}

}  // namespace

int TransitionCount() { return kCount; }
const TransitionEntry& TransitionAt(int index) { return kEntries[std::clamp(index, 0, kCount - 1)]; }
int TransitionIndexOf(const std::string& key) {
    for (int i = 0; i < kCount; ++i)
        if (key == kEntries[i].key) return i;
    return -1;
}

void RenderTransition(int index, const I420Image& a, const I420Image& b, double p, I420Image& out) {
    p = std::clamp(p, 0.0, 1.0);
    out.Allocate(a.width, a.height);
    if (p <= 0.0) {
        out = a;
        return;
    }
    if (p >= 1.0) {
        out = b;
        return;
    }
    Plane(index, a.y.data(), b.y.data(), out.y.data(), a.width, a.height, 1.0, p, 16, a.width, a.height);
    Plane(index, a.u.data(), b.u.data(), out.u.data(), a.strideC(), a.heightC(), 2.0, p, 128, a.width, a.height);
    Plane(index, a.v.data(), b.v.data(), out.v.data(), a.strideC(), a.heightC(), 2.0, p, 128, a.width, a.height);
}

// A: a blue field with a light disc; B: an orange field with a dark square.
void DemoPictureA(int w, int h, I420Image& out) {
    out.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w * 0.5) / (h * 0.3), dy = (y - h * 0.5) / (h * 0.3);
            const bool disc = dx * dx + dy * dy < 1.0;
            out.y[std::size_t(y) * w + x] = std::uint8_t(disc ? 200 : 60 + 40 * y / std::max(1, h));
        }
    for (int y = 0; y < out.heightC(); ++y)
        for (int x = 0; x < out.strideC(); ++x) {
            out.u[std::size_t(y) * out.strideC() + x] = 170;
            out.v[std::size_t(y) * out.strideC() + x] = 110;
        }
}

void DemoPictureB(int w, int h, I420Image& out) {
    out.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool square = std::abs(x - w / 2) < h / 4 && std::abs(y - h / 2) < h / 4;
            out.y[std::size_t(y) * w + x] = std::uint8_t(square ? 50 : 150 + 30 * x / std::max(1, w));
        }
    for (int y = 0; y < out.heightC(); ++y)
        for (int x = 0; x < out.strideC(); ++x) {
            out.u[std::size_t(y) * out.strideC() + x] = 80;
            out.v[std::size_t(y) * out.strideC() + x] = 190;
        }
}

void I420ToThumbnail(const I420Image& img, Thumbnail& out) {
    out.Allocate(img.width, img.height);
    DrawFitted(img, img.width, img.height, out);
}

}  // namespace ve

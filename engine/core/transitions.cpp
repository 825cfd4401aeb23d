/*
 * Renders the mix of two equally sized I420 pictures at a point of a transition, and draws the
 * demo pictures used to show one. RenderTransition settles the end points, then runs Plane over Y,
 * U and V with the same index and P. Plane decides pixel by pixel from its position and P, with no
 * state between calls, so frames can be rendered in any order.
 */
#include "transitions.h"

#include <algorithm>
#include <cmath>

namespace ve {
namespace {

// The position in this table is the index that Plane switches on and the base of the public
// transition value, so a new entry belongs at the end together with its own case; without one it
// renders as a cross fade.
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

// The transitions follow the usual xfade definitions, with P = 1 - p the share
// of A still shown, evaluated in single precision and truncated to 8 bits as
// that filter does; masks are taken at luma coordinates so chroma follows luma.
inline float Mix(float a, float b, float m) { return a * m + b * (1.f - m); }
// Is 0 up to e0, 1 from e1 and eased between them: SmoothStep(0.5, 1, 0.75) has t = 0.5 and gives
// 0.5.
inline float SmoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}
// The fractional part of a hash of the position, with no random state. A pixel gets the same value
// in each frame, so the dissolve does not flicker.
inline float Frand(int x, int y) {
    const float r = std::sin(float(x) * 12.9898f + float(y) * 78.233f) * 43758.545f;
    return r - std::floor(r);
}

// The three planes share the size pw by ph, and their rows follow one another without padding,
// since Plane steps by pw.
struct PlaneArgs {
    const std::uint8_t* a;
    const std::uint8_t* b;
    std::uint8_t* o;
    int pw, ph;      // plane size
    int sx;          // 1 for luma, 2 for chroma: plane to luma coordinates
    int W, H;        // luma size
    std::uint8_t black;
};

// P runs from near 1 down to near 0 as the transition advances, the reverse of RenderTransition's
// p.
void Plane(int index, const PlaneArgs& q, float P) {
    const int pw = q.pw, ph = q.ph, W = q.W, H = q.H;
    for (int y = 0; y < ph; ++y) {
        const std::uint8_t* a = q.a + std::size_t(y) * pw;
        const std::uint8_t* b = q.b + std::size_t(y) * pw;
        std::uint8_t* o = q.o + std::size_t(y) * pw;
        const int Y = y * q.sx;
        for (int x = 0; x < pw; ++x) {
            const int X = x * q.sx;
            float v;
            switch (index) {
                case 0: v = Mix(a[x], b[x], P); break;
                case 1: {
                    // A shows only while P is above 0.8. At P = 0.5 it is gone, and the result is
                    // about 34 % B over black.
                    const float bg = q.black;
                    v = Mix(Mix(a[x], bg, SmoothStep(0.8f, 1.f, P)), Mix(bg, b[x], SmoothStep(0.2f, 1.f, P)), P);
                    break;
                }
                // With W = 320 and P = 0.75 the edge is at 240: column 240 is still A and 241 is
                // B, so the edge moves left as P falls.
                case 2: v = X > int(float(W) * P) ? b[x] : a[x]; break;
                case 3: v = X > int(float(W) * (1.f - P)) ? a[x] : b[x]; break;
                case 4: v = Y > int(float(H) * P) ? b[x] : a[x]; break;
                case 5: v = Y > int(float(H) * (1.f - P)) ? a[x] : b[x]; break;
                case 6: case 7: {
                    // Offsets are in the plane's own pixels. For slideleft with pw = 320 and P =
                    // 0.75, z is -240: column 0 takes A's column 80, and column 240 takes B's
                    // column 0.
                    const int z = index == 6 ? int(-P * float(pw)) : int(P * float(pw));
                    const int zx = z + x;
                    // In C++ the remainder of a negative number is negative, so pw is added to
                    // bring it back into the row.
                    const int zz = zx % pw + pw * (zx < 0);
                    v = (zx >= 0 && zx < pw) ? q.b[std::size_t(y) * pw + zz] : q.a[std::size_t(y) * pw + zz];
                    break;
                }
                case 8: case 9: {
                    // Half the diagonal, so the distance from the centre runs from 0 to about 1 at
                    // the corners. At P = 0.5, circleopen has B in the centre and A in the
                    // corners; circleclose is the reverse.
                    const float z = std::hypot(float(W / 2), float(H / 2));
                    const float pp = ((index == 8 ? P : 1.f - P) - 0.5f) * 3.f;
                    const float sm = std::hypot(float(X - W / 2), float(Y - H / 2)) / z + pp;
                    v = index == 8 ? Mix(a[x], b[x], SmoothStep(0.f, 1.f, sm)) : Mix(b[x], a[x], SmoothStep(0.f, 1.f, sm));
                    break;
                }
                case 10: {
                    const float h2 = float(H) / 2.f;
                    // At P = 0.5 this is 1 on the middle row and 0 at the top edge, so B opens
                    // from the middle outwards. The next case does the same across columns.
                    const float sm = 2.f - std::fabs((float(Y) - h2) / h2) - P * 2.f;
                    v = Mix(b[x], a[x], SmoothStep(0.f, 1.f, sm));
                    break;
                }
                case 11: {
                    const float w2 = float(W) / 2.f;
                    const float sm = 2.f - std::fabs((float(X) - w2) / w2) - P * 2.f;
                    v = Mix(b[x], a[x], SmoothStep(0.f, 1.f, sm));
                    break;
                }
                case 12: {
                    // X comes first in atan2, so the angle is 0 straight down and jumps between pi
                    // and -pi straight up. B therefore starts at the top and sweeps clockwise.
                    const float sm = std::atan2(float(X - W / 2), float(Y - H / 2)) -
                                     (P - 0.5f) * float(3.14159265358979323846 * 2.5);
                    v = Mix(b[x], a[x], SmoothStep(0.f, 1.f, sm));
                    break;
                }
                case 13: {
                    // With the test below this amounts to Frand + P >= 1: at P = 0.75 about three
                    // quarters of the pixels are still A.
                    const float sm = Frand(X, Y) * 2.f + P * 2.f - 1.5f;
                    v = sm >= 0.5f ? a[x] : b[x];
                    break;
                }
                case 14: {
                    const float w = float(pw), h = float(ph);
                    // A is magnified while P falls from 1 to 0.5, where zf reaches 0 and each
                    // pixel samples A's centre. The blend towards B begins only below 0.5.
                    const float zf = SmoothStep(0.5f, 1.f, P);
                    const float u = 0.5f + (float(x) / w - 0.5f) * zf, vv = 0.5f + (float(y) / h - 0.5f) * zf;
                    const int iu = std::clamp(int(std::ceil(u * (w - 1))), 0, pw - 1);
                    const int iv = std::clamp(int(std::ceil(vv * (h - 1))), 0, ph - 1);
                    v = Mix(q.a[std::size_t(iv) * pw + iu], b[x], SmoothStep(0.f, 0.5f, P));
                    break;
                }
                default: v = Mix(a[x], b[x], P); break;
            }
            o[x] = std::uint8_t(std::clamp(v, 0.f, 255.f));
        }
    }
}

}  // namespace

int TransitionCount() { return kCount; }
// Clamping makes the -1 of an unknown key the first entry, crossfade, which is also what Plane's
// default case draws.
const TransitionEntry& TransitionAt(int index) { return kEntries[std::clamp(index, 0, kCount - 1)]; }
int TransitionIndexOf(const std::string& key) {
    for (int i = 0; i < kCount; ++i)
        if (key == kEntries[i].key) return i;
    return -1;
}

// out must be a different image from a and b, because the slides and the zoom read pixels other
// than the one being written.
void RenderTransition(int index, const I420Image& a, const I420Image& b, double p, I420Image& out) {
    p = std::clamp(p, 0.0, 1.0);
    if (p <= 0.0) {
        out = a;
        return;
    }
    // Pictures of different sizes cannot be mixed pixel by pixel, so b is shown for the whole
    // transition.
    if (p >= 1.0 || a.width != b.width || a.height != b.height) {
        out = b;
        return;
    }
    if (out.width != a.width || out.height != a.height) out.Allocate(a.width, a.height);
    const float P = float(1.0 - p);
    const int W = a.width, H = a.height;
    Plane(index, {a.y.data(), b.y.data(), out.y.data(), W, H, 1, W, H, 0}, P);
    // Chroma passes 2 as the step to luma coordinates and 128, the neutral value, as black; luma
    // uses 1 and 0.
    Plane(index, {a.u.data(), b.u.data(), out.u.data(), a.strideC(), a.heightC(), 2, W, H, 128}, P);
    Plane(index, {a.v.data(), b.v.data(), out.v.data(), a.strideC(), a.heightC(), 2, W, H, 128}, P);
}

// A: a blue field with a light disc; B: an orange field with a dark square.
void DemoPictureA(int w, int h, I420Image& out) {
    out.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both axes are divided by 0.3 of the height, which keeps the disc round at any aspect
            // ratio.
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
            // Both sides are measured by the height, so the shape stays square: h = 240 gives 119
            // pixels each way.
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
    // Allocated first because DrawFitted draws into the buffer; passing the picture's own size
    // leaves the aspect ratio uncorrected.
    out.Allocate(img.width, img.height);
    DrawFitted(img, img.width, img.height, out);
}

}  // namespace ve

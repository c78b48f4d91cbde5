#pragma once
// Reference arithmetic for the RDP tests, written from the command formats' equations.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/rdp/rdp_commands.h"

namespace rdp_test {

// Where the tests place their colour image, and the width of their square 32-bit images.
constexpr uint32_t kImage = 0x100000;
constexpr uint32_t kW = 64;
// Where the scan-out tests place the frame buffer.
constexpr uint32_t kOrigin = 0x100000;

// A 5-bit colour channel widened to 8 bits as the hardware does.
inline int expand5(int v) { return (v << 3) | (v >> 2); }

// The edges of a triangle on sub-scanline s (quarter lines), as the console steps them: the major
// edge XH + DxHDy (s - y0) / 4 (y0 the start of YH's line), the minor edge XM + DxMDy (s - y0) / 4
// above YM and XL + DxLDy (s - YM) / 4 from YM down, each slope without its lowest three bits and
// the edges kept to 15 fraction bits. left and right are s15.16.
inline void reference_edges(const Tri& t, int s, int64_t& left, int64_t& right) {
    const int64_t y0 = t.yh & ~3;
    const int64_t major = t.xh + (((int64_t{t.dxhdy} & ~7) * (s - y0)) >> 2);
    const int64_t minor = s < t.ym ? t.xm + (((int64_t{t.dxmdy} & ~7) * (s - y0)) >> 2)
                                   : t.xl + (((int64_t{t.dxldy} & ~7) * (s - t.ym)) >> 2);
    left = (t.left_major ? major : minor) & ~int64_t{1};
    right = (t.left_major ? minor : major) & ~int64_t{1};
}

// The sample test one sample at a time. A pixel has eight samples, two on each of its quarter
// lines: at quarter pixels 0 and 2 on quarter lines 0 and 2, at 1 and 3 on quarter lines 1 and 3.
// A sample on quarter line s inside the triangle and the scissor counts when left <= its x < right
// there. Returns each pixel's count of samples inside.
inline std::vector<int> reference_samples(const Tri& t, int sc_xh, int sc_yh, int sc_xl, int sc_yl, int size) {
    std::vector<int> count(static_cast<size_t>(size * size), 0);
    for (int y = 0; y < size; ++y)
        for (int s = 4 * y; s < 4 * y + 4; ++s) {
            if (s < t.yh || s >= t.yl || s < sc_yh || s >= sc_yl) continue;
            int64_t left, right;
            reference_edges(t, s, left, right);
            for (int x = 0; x < size; ++x)
                for (int q = (s & 1); q < 4; q += 2) {
                    const int64_t sx = (int64_t{x} << 16) + q * 16384;
                    if (sx >= left && sx < right && 4 * x + q >= sc_xh && 4 * x + q < sc_xl)
                        ++count[static_cast<size_t>(y * size + x)];
                }
        }
    return count;
}

// The pixels drawn: with anti-aliasing those with a sample inside, without it those whose one
// sample point, the left edge on the line's first quarter line, is inside.
inline std::vector<bool> reference_coverage(const Tri& t, int sc_xh, int sc_yh, int sc_xl, int sc_yl, int size,
                                            bool antialias = false) {
    std::vector<bool> lit(static_cast<size_t>(size * size), false);
    if (antialias) {
        std::vector<int> n = reference_samples(t, sc_xh, sc_yh, sc_xl, sc_yl, size);
        for (size_t i = 0; i < n.size(); ++i) lit[i] = n[i] > 0;
        return lit;
    }
    for (int y = 0; y < size; ++y) {
        const int s = 4 * y;
        if (s < t.yh || s >= t.yl || s < sc_yh || s >= sc_yl) continue;
        int64_t left, right;
        reference_edges(t, s, left, right);
        for (int x = 0; x < size; ++x) {
            const int64_t sx = int64_t{x} << 16;
            lit[static_cast<size_t>(y * size + x)] = sx >= left && sx < right && 4 * x >= sc_xh && 4 * x < sc_xl;
        }
    }
    return lit;
}

// Fill mode: on each line, whole pixels from the one holding the leftmost edge to the one holding
// the rightmost, over the quarter lines inside the triangle and the scissor, the edges clipped to
// the scissor (a quarter line wholly left or right of it draws nothing).
inline std::vector<bool> reference_fill(const Tri& t, int sc_xh, int sc_yh, int sc_xl, int sc_yl, int size) {
    std::vector<bool> lit(static_cast<size_t>(size * size), false);
    const int64_t clip_left = int64_t{sc_xh} << 14, clip_right = int64_t{sc_xl} << 14;
    for (int y = 0; y < size; ++y) {
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int s = 4 * y; s < 4 * y + 4; ++s) {
            if (s < t.yh || s >= t.yl || s < sc_yh || s >= sc_yl) continue;
            int64_t left, right;
            reference_edges(t, s, left, right);
            if (right < clip_left || left > clip_right) continue;
            lo = std::min(lo, std::max(left, clip_left));
            hi = std::max(hi, std::min(right, clip_right));
        }
        if (lo == INT64_MAX) continue;
        for (int64_t x = lo >> 16; x <= hi >> 16; ++x)
            if (x >= 0 && x < size) lit[static_cast<size_t>(y * size + x)] = true;
    }
    return lit;
}

inline int32_t fx(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

// A triangle's edges from values in pixels and pixels per line.
inline Tri edges(bool lft, int yh, int ym, int yl, double xh, double dxh, double xm, double dxm, double xl, double dxl) {
    Tri t;
    t.left_major = lft;
    t.yh = yh;
    t.ym = ym;
    t.yl = yl;
    t.xh = fx(xh);
    t.dxhdy = fx(dxh);
    t.xm = fx(xm);
    t.dxmdy = fx(dxm);
    t.xl = fx(xl);
    t.dxldy = fx(dxl);
    return t;
}


// The combiner's (A - B) x C + D with the 9-bit clamp: 0x100..0x17F is 255, 0x180..0x1FF is 0.
inline int combine(int a, int b, int c, int d) {
    int v = (((a - b) * c + d * 256 + 128) >> 8) & 0x1FF;
    if (v & 0x100) return (v & 0x80) ? 0 : 255;
    return v;
}

// The 18-bit depth as stored: the exponent counts the leading ones (at most 7), the mantissa is
// the 11 bits after the first zero.
inline uint32_t stored_depth(uint32_t z18) {
    uint32_t e = 0;
    while (e < 7 && ((z18 >> (17 - e)) & 1)) ++e;
    uint32_t shift = e >= 6 ? 0 : 6 - e;
    return (e << 11) | ((z18 >> shift) & 0x7FF);
}

}  // namespace rdp_test

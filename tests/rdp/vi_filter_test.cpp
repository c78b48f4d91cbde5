// The VI's filters on tiny pictures, each against its rule evaluated here: scaling, anti-aliasing,
// divot, dither filter, gamma, interlaced fields, and the picture kept over an invalid VI. (The VI
// conformance set pins the console's exact pictures for the fetch and the filters at 1:1 scale.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/rdp/rdp_commands.h"

namespace rdp_test {
namespace {

constexpr uint32_t kStatus16 = 2, kStatus32 = 3;
constexpr uint32_t kGammaDither = 1u << 2, kGamma = 1u << 3, kDivot = 1u << 4, kSerrate = 1u << 6;
constexpr uint32_t kDitherFilter = 1u << 16;
constexpr uint32_t kResampleOnly = 2u << 8, kReplicate = 3u << 8;  // aa modes 2 and 3; 0 anti-aliases

struct Picture {
    std::vector<rdp::RGBA> px;
    unsigned w = 0, h = 0;
    const rdp::RGBA& at(unsigned x, unsigned y) const { return px[size_t(y) * w + x]; }
};

rdp::ScanoutOptions options(bool scale = false) {
    rdp::ScanoutOptions o;
    o.vi.scale = scale;
    return o;
}

// A VI over a picture `width` pixels wide: `screen_w` active pixels and `lines` lines per field.
void set_vi(Rig& rig, uint32_t status, uint32_t width, uint32_t screen_w, uint32_t lines, uint32_t x_scale = 0x400,
            uint32_t y_scale = 0x400, uint32_t origin = kOrigin) {
    rig.cp.set_vi_register(rdp::kViStatus, status);
    rig.cp.set_vi_register(rdp::kViOrigin, origin);
    rig.cp.set_vi_register(rdp::kViWidth, width);
    rig.cp.set_vi_register(rdp::kViHStart, (108u << 16) | (108 + screen_w));
    rig.cp.set_vi_register(rdp::kViVStart, (35u << 16) | (35 + lines * 2));
    rig.cp.set_vi_register(rdp::kViXScale, x_scale);
    rig.cp.set_vi_register(rdp::kViYScale, y_scale);
}

Picture scan(Rig& rig, const rdp::ScanoutOptions& o) {
    Picture p;
    rig.cp.scanout_sync(p.px, p.w, p.h, o);
    EXPECT_EQ(p.px.size(), size_t(p.w) * p.h);
    return p;
}


// 32-bit pixels: colour and coverage (alpha's top three bits).
void put_pixel32(Rig& rig, uint32_t width, uint32_t x, uint32_t y, int r, int g, int b, uint32_t cvg) {
    rig.put32(kOrigin + (y * width + x) * 4, (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | (cvg << 5));
}

// Scaling keeps the fetch's size: pixel (i, j) at the offsets' fractions past fetched pixel (i, j)
// (2.10), bilinear with 5-bit fractions, down first, then across (each step rounds); replicate mode
// drops the fractions. The last line blends with the framebuffer line below it, the last column with
// the pixel after it in memory (here the next line's first).
TEST(RdpVi, ScalingResamplesWithOffsets) {
    Rig rig;
    std::mt19937 rng(3);
    int src[8][320][3];
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 320; ++x) {
            uint16_t v = static_cast<uint16_t>(rng() | 1);
            rig.put16(kOrigin + (y * 320 + x) * 2, v);
            src[y][x][0] = vi_channel(v >> 11), src[y][x][1] = vi_channel(v >> 6), src[y][x][2] = vi_channel(v >> 1);
        }
    for (uint32_t mode : {kResampleOnly, kReplicate}) {
        SCOPED_TRACE(mode);
        const uint32_t x_scale = 0x200 | (0x0A0u << 16), y_scale = 0x2C0 | (0x180u << 16);
        set_vi(rig, kStatus16 | mode, 320, 640, 10, x_scale, y_scale);
        Picture p = scan(rig, options(true));
        const int fetch_w = (640 * 0x200) >> 10, fetch_h = (10 * 0x2C0) >> 10;
        ASSERT_EQ(p.w, unsigned(fetch_w));
        ASSERT_EQ(p.h, unsigned(fetch_h));
        auto lerp = [](int a, int b, int f) { return a + (((b - a) * f + 16) >> 5); };
        for (unsigned j = 0; j < p.h; ++j)
            for (unsigned i = 0; i < p.w; ++i) {
                uint32_t sx = 0x0A0 + (i << 10), sy = 0x180 + (j << 10);
                int x = int(sx >> 10), y = int(sy >> 10);
                int xf = mode == kReplicate ? 0 : int(sx >> 5) & 31, yf = mode == kReplicate ? 0 : int(sy >> 5) & 31;
                // Pixel x of line y as memory holds it, its line running on into the next.
                auto in_memory = [&](int x, int y, int c) { return src[y + x / 320][x % 320][c]; };
                for (int c = 0; c < 3; ++c) {
                    int want = lerp(lerp(in_memory(x, y, c), in_memory(x, y + 1, c), yf),
                                    lerp(in_memory(x + 1, y, c), in_memory(x + 1, y + 1, c), yf), xf);
                    const rdp::RGBA& got = p.at(i, j);
                    ASSERT_EQ(c == 0 ? got.r : c == 1 ? got.g : got.b, want) << i << "," << j << " channel " << c;
                }
            }
    }
}

// Anti-aliasing: a partly covered pixel keeps (cvg + 1) eighths of its colour and takes the rest
// from a background bounded by the second largest (hi) and second smallest (lo) of six neighbours
// (x - 1 and x + 1 above and below, x - 2 and x + 2 beside it): hi + lo - own, clamped to [lo, hi].
// A neighbour not fully covered stands for the pixel's own colour; the other pixels around are
// never read (they hold 255 here).
TEST(RdpVi, AntiAliasingBlendsEdgePixelsAgainstTheirNeighboursBackground) {
    struct Neighbour {
        int value;
        uint32_t cvg;
    };
    struct Case {
        const char* name;
        int own;
        uint32_t cvg;
        Neighbour six[6];  // (1, 0), (3, 0), (0, 1), (4, 1), (1, 2), (3, 2) around (2, 1)
        int want;
    };
    const Case cases[] = {
        // lo 20, hi 210, background 130: (100 x 4 + 130 x 4 + 4) >> 3.
        {"within bounds", 100, 3, {{10, 7}, {200, 7}, {20, 7}, {210, 7}, {30, 7}, {220, 7}}, 115},
        // lo 60, hi 90: 150 - 10 clamps to 90; (10 + 90 x 7 + 4) >> 3.
        {"clamped to hi", 10, 0, {{50, 7}, {60, 7}, {70, 7}, {80, 7}, {90, 7}, {100, 7}}, 80},
        // 150 - 250 clamps to lo 60; (250 x 7 + 60 + 4) >> 3.
        {"clamped to lo", 250, 6, {{50, 7}, {60, 7}, {70, 7}, {80, 7}, {90, 7}, {100, 7}}, 226},
        // The two partly covered neighbours count as 100: lo 100, hi 200, background 200.
        {"partly covered neighbours", 100, 3, {{0, 5}, {200, 7}, {200, 7}, {0, 0}, {200, 7}, {200, 7}}, 150},
        {"fully covered", 100, 7, {{0, 7}, {0, 7}, {0, 7}, {0, 7}, {0, 7}, {0, 7}}, 100},
    };
    const int at[6][2] = {{1, 0}, {3, 0}, {0, 1}, {4, 1}, {1, 2}, {3, 2}};
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 5; ++x) put_pixel32(rig, 5, x, y, 255, 255, 255, 7);
        put_pixel32(rig, 5, 2, 1, c.own, c.own / 2, 255 - c.own, c.cvg);
        for (int k = 0; k < 6; ++k) {
            const Neighbour& q = c.six[k];
            put_pixel32(rig, 5, uint32_t(at[k][0]), uint32_t(at[k][1]), q.value, q.value / 2, 255 - q.value, q.cvg);
        }
        set_vi(rig, kStatus32, 5, 5, 3);
        const rdp::RGBA got = scan(rig, options()).at(2, 1);
        EXPECT_EQ(got.r, c.want);
        // Each channel apart: g holds the halves, b the values turned upside down.
        auto reference = [&](auto channel) {
            int v[6];
            for (int k = 0; k < 6; ++k) v[k] = c.six[k].cvg == 7 ? channel(c.six[k].value) : channel(c.own);
            std::sort(v, v + 6);
            const int own = channel(c.own), background = std::clamp(v[4] + v[1] - own, v[1], v[4]);
            return c.cvg == 7 ? own : (own * int(c.cvg + 1) + background * int(7 - c.cvg) + 4) >> 3;
        };
        EXPECT_EQ(got.g, reference([](int v) { return v / 2; }));
        EXPECT_EQ(got.b, reference([](int v) { return 255 - v; }));
    }
}

// Divot, in the anti-aliasing modes only: where a pixel or its left or right neighbour is partly
// covered, each channel becomes the median of the three, as anti-aliasing left them (the picture
// with the divot bit clear). In resample-only mode the divot bit changes nothing. The edge pixels'
// outer neighbours are the pixels beside the picture's line in memory: the framebuffer's two columns
// right of the picture, and the pixel before the origin; all fully covered, so that anti-aliasing
// leaves them as stored.
TEST(RdpVi, DivotIsAThreePixelMedianBesidePartlyCoveredPixels) {
    constexpr uint32_t kWidth = 14, kShown = 12;
    Rig rig;
    std::mt19937 rng(8);
    uint32_t cvg[3][kWidth];
    // Colours: stored[1 + y] for framebuffer line y; of stored[0] only the last, the pixel before the origin.
    int stored[4][kWidth][3];
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            int* v = stored[y][x];
            for (int c = 0; c < 3; ++c) v[c] = int(rng() & 0xFF);
            if (y == 0) continue;
            // Runs of fully covered pixels, so that some pixels have no partly covered neighbour.
            cvg[y - 1][x] = x >= kShown || rng() % 3 ? 7 : rng() % 7;
            put_pixel32(rig, kWidth, x, y - 1, v[0], v[1], v[2], cvg[y - 1][x]);
        }
    const int* before_origin = stored[0][kWidth - 1];
    rig.put32(kOrigin - 4, (uint32_t(before_origin[0]) << 24) | (uint32_t(before_origin[1]) << 16) |
                               (uint32_t(before_origin[2]) << 8) | (7u << 5));
    for (uint32_t mode : {0u, kResampleOnly}) {
        SCOPED_TRACE(mode);
        set_vi(rig, kStatus32 | mode, kWidth, kShown, 2);
        const Picture before = scan(rig, options());
        set_vi(rig, kStatus32 | mode | kDivot, kWidth, kShown, 2);
        const Picture p = scan(rig, options());
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < kShown; ++x) {
                // Memory's pixel k of the line, from its first; those outside the picture fully covered.
                auto coverage = [&](int k) { return k < 0 || k >= int(kShown) ? 7u : cvg[y][k]; };
                const bool edge = std::min({coverage(int(x) - 1), coverage(int(x)), coverage(int(x) + 1)}) < 7;
                for (int c = 0; c < 3; ++c) {
                    auto channel = [&](int k) {
                        if (k < 0) return stored[y][kWidth - 1][c];  // the line before's last
                        if (k >= int(kShown)) return stored[y + 1][k][c];
                        const rdp::RGBA& q = before.at(unsigned(k), y);
                        return int(c == 0 ? q.r : c == 1 ? q.g : q.b);
                    };
                    const int a = channel(int(x) - 1), b = channel(int(x)), d = channel(int(x) + 1);
                    const int median = std::max(std::min(a, b), std::min(std::max(a, b), d));
                    const int want = mode == 0 && edge ? median : b;
                    const rdp::RGBA& got = p.at(x, y);
                    ASSERT_EQ(c == 0 ? got.r : c == 1 ? got.g : got.b, want) << x << "," << y;
                }
            }
    }
}

// The filters of a picture's edge pixels read past its columns, from memory as it lies (the line
// before's last pixels on the left, the rest of the framebuffer line and the next line's first on the
// right), never the edge pixel repeated: a picture is the middle of the one of a window four pixels
// wider each side, whichever filters run, over random pixels partly covered here and there.
TEST(RdpVi, FiltersReadPastThePictureFromMemory) {
    struct Case {
        const char* name;
        uint32_t status, x_scale;
    };
    constexpr uint32_t kFractions = 0x1A0u << 16;
    const Case cases[] = {
        {"16-bit, aa mode 0, divot, dither filter", kStatus16 | kDivot | kDitherFilter | kGamma, 0x400},
        {"32-bit, aa mode 1, divot, x fraction", kStatus32 | (1u << 8) | kDivot, kFractions | 0x400},
        {"32-bit, dither filter alone, x fraction", kStatus32 | kResampleOnly | kDitherFilter, kFractions | 0x400},
    };
    constexpr uint32_t kWidth = 24, kShown = 12, kWider = kShown + 8, kLines = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t bpp = (c.status & 3) == kStatus32 ? 4 : 2;
        Rig rig;
        std::mt19937 rng(21);
        for (uint32_t a = 0; a < kWidth * (kLines + 4) * bpp; a += 4) rig.put32(kOrigin + a, rng());
        for (uint32_t a = 0; a < kWidth * (kLines + 4) * bpp; a += 8)
            rig.cp.hidden_rdram_in_place()[(kOrigin + a) >> 3] = static_cast<uint8_t>(rng());
        // Both pictures start well inside the framebuffer's memory: the wider one's window 4 pixels left.
        const uint32_t first = kOrigin + (kWidth + 8) * bpp;
        set_vi(rig, c.status, kWidth, kShown, kLines, c.x_scale, 0x400, first);
        const Picture picture = scan(rig, options(true));
        set_vi(rig, c.status, kWidth, kWider, kLines, c.x_scale, 0x400, first - 4 * bpp);
        const Picture wider = scan(rig, options(true));
        ASSERT_EQ(picture.w, kShown);
        ASSERT_EQ(wider.w, kWider);
        for (unsigned y = 0; y < kLines; ++y)
            for (unsigned x = 0; x < kShown; ++x) {
                const rdp::RGBA &got = picture.at(x, y), &want = wider.at(x + 4, y);
                ASSERT_EQ(got.r, want.r) << x << "," << y;
                ASSERT_EQ(got.g, want.g) << x << "," << y;
                ASSERT_EQ(got.b, want.b) << x << "," << y;
            }
    }
}

// With a y step below one line, a pair of lines the VI blends on two output lines in a row has its
// lower line filtered, the second time, as if the line below it were itself: the dither filter takes
// the line's own x - 1, x and x + 1 for the line below's; anti-aliasing its own x - 2 and x + 2 for
// the line below's x - 1 and x + 1. Picture line j at Y_SCALE 0x200 blends lines j and j + 1, its
// output line's previous one the same pair when the y offset's fraction is 0x200 or more. Each such
// picture line is the one of a step of a whole line over a framebuffer whose line j + 2 is made to
// hold those neighbours; the first line, and every line at a fraction below the step, the usual one.
TEST(RdpVi, TheLowerLineOfAPairBlendedTwiceIsFilteredAsItsOwnLineBelow) {
    struct Case {
        const char* name;
        uint32_t status;
        uint32_t y_offset;
        bool again;  // the offset's fraction is the step or more
    };
    const Case cases[] = {
        {"dither filter", kStatus32 | kResampleOnly | kDitherFilter, 0x240, true},
        {"anti-aliasing and divot", kStatus32 | kDivot, 0x200, true},
        {"anti-aliasing, gamma, y offset over a line", kStatus32 | (1u << 8) | kGamma, 0x7E0, true},
        {"dither filter below the step", kStatus32 | kResampleOnly | kDitherFilter, 0x1E0, false},
        {"anti-aliasing below the step", kStatus32 | kDivot, 0x100, false},
    };
    constexpr uint32_t kW = 16, kLines = 8, kBelow = 4;  // kBelow: lines in memory past the picture's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool anti_alias = (c.status & kResampleOnly) == 0;
        std::mt19937 rng(5);
        uint32_t fb[kLines + kBelow][kW];
        for (auto& line : fb)
            for (uint32_t& px : line) {
                // Anti-aliasing: partly covered pixels 4 apart (3, 7, 11), their neighbours below never shared.
                const uint32_t x = static_cast<uint32_t>(&px - line);
                const uint32_t cvg = anti_alias && x % 4 == 3 && x < 12 ? rng() % 7 : 7;
                px = (rng() & 0xFFFFFF00u) | (cvg << 5);
            }
        auto scan_of = [&](const uint32_t (&memory)[kLines + kBelow][kW], uint32_t y_scale, uint32_t lines) {
            Rig rig;
            for (uint32_t y = 0; y < kLines + kBelow; ++y)
                for (uint32_t x = 0; x < kW; ++x) rig.put32(kOrigin + (y * kW + x) * 4, memory[y][x]);
            set_vi(rig, c.status, kW, kW, lines, 0x400, (c.y_offset << 16) | y_scale);
            return scan(rig, options(true));
        };
        const Picture stretched = scan_of(fb, 0x200, kLines * 2), usual = scan_of(fb, 0x400, kLines);
        ASSERT_EQ(stretched.h, kLines);
        const uint32_t first = c.y_offset >> 10;
        for (uint32_t j = 0; j + 1 < kLines; ++j) {
            SCOPED_TRACE(j);
            uint32_t made[kLines + kBelow][kW];
            std::memcpy(made, fb, sizeof fb);
            const uint32_t lower = first + j + 1;
            if (c.again && j > 0) {
                for (uint32_t x = 0; x < kW; ++x) {
                    // The line below as the second filtering sees it.
                    const bool partly = (fb[lower][x] >> 5 & 7) < 7;
                    if (!anti_alias) made[lower + 1][x] = fb[lower][x];
                    if (anti_alias && partly) {
                        made[lower + 1][x - 1] = fb[lower][x - 2];
                        made[lower + 1][x + 1] = fb[lower][x + 2];
                    }
                }
            }
            const Picture want = c.again && j > 0 ? scan_of(made, 0x400, kLines) : usual;
            // The line's ends are left out: their neighbours beside the picture are not the made line's.
            for (uint32_t x = 1; x + 1 < kW; ++x) {
                const rdp::RGBA &got = stretched.at(x, j), &w = want.at(x, j);
                ASSERT_EQ(got.r, w.r) << x;
                ASSERT_EQ(got.g, w.g) << x;
                ASSERT_EQ(got.b, w.b) << x;
            }
        }
    }
}

// The dither filter: a flat undithered area stays as it is; a flat colour dithered to 5 bits comes
// back nearer its 8-bit value on average. The area reaches a line below the picture, which the VI
// reads for the last line's neighbours, and a line above it and another below that, whose pixels
// next to those lines' ends in memory are the neighbours of the picture's corner pixels.
TEST(RdpVi, DitherFilterRestoresFlatDitheredColour) {
    const uint32_t kW = 32;
    struct Case {
        const char* name;
        uint32_t dither;  // 3 = none
    };
    for (const Case& c : {Case{"undithered", 3}, Case{"magic square", 0}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Modes m;
        m.rgb_dither = c.dither;
        rig.run({set_color_image(kSize16, kW, kOrigin - kW * 2), set_scissor(0, 0, kW << 2, (kW + 3) << 2),
                 set_other_modes(m), set_prim_color(0x6497CBFFu),
                 set_combine(Cycle{15, 15, 31, 3, 7, 7, 7, 3}, Cycle{15, 15, 31, 3, 7, 7, 7, 3}),
                 fill_rect(0, 0, kW << 2, (kW + 3) << 2)});
        set_vi(rig, kStatus16 | kResampleOnly | kDitherFilter, kW, kW, kW);
        Picture on = scan(rig, options());
        rdp::ScanoutOptions off_opt = options();
        off_opt.vi.dither_filter = false;
        Picture off = scan(rig, off_opt);
        const int original[3] = {0x64, 0x97, 0xCB};
        double err_on = 0, err_off = 0;
        for (unsigned i = 0; i < on.px.size(); ++i) {
            const rdp::RGBA &a = on.px[i], &b = off.px[i];
            const int va[3] = {a.r, a.g, a.b}, vb[3] = {b.r, b.g, b.b};
            for (int ch = 0; ch < 3; ++ch) {
                err_on += std::abs(va[ch] - original[ch]);
                err_off += std::abs(vb[ch] - original[ch]);
                if (c.dither == 3) {
                    ASSERT_EQ(va[ch], vb[ch]) << i;
                }
            }
        }
        if (c.dither != 3) {
            EXPECT_LT(err_on, err_off);
        }
    }
}

// A large picture (640 x 480 at 1x, 320 x 240 at 4x) is made by the pool in bands of lines: every
// stage on, over random memory with dithered rectangles drawn fully covered here and there, it is the
// picture one thread makes, byte for byte, and again with the offsets and a weave, and with the lower
// lines of pairs blended twice.
TEST(RdpVi, ThePoolScansALargePictureOutAsOneThread) {
    struct Case {
        uint32_t flags, width, lines;
    };
    for (const Case& c : {Case{0, 640, 480}, Case{rdp::kUpscaling4x, 320, 240}}) {
        SCOPED_TRACE(c.width);
        std::vector<Picture> pictures;
        for (unsigned threads : {1u, 4u}) {
            Rig rig(threads, c.flags);
            std::mt19937 rng(7);
            for (uint32_t i = 0; i < c.width * c.lines / 2; ++i) rig.put32(kOrigin + i * 4, rng());
            Modes m;
            m.rgb_dither = 0;
            CommandList list = {set_color_image(kSize16, c.width, kOrigin), set_scissor(0, 0, c.width << 2, c.lines << 2),
                                set_other_modes(m), set_combine(Cycle{15, 15, 31, 3, 7, 7, 7, 3}, Cycle{15, 15, 31, 3, 7, 7, 7, 3})};
            for (int k = 0; k < 40; ++k) {
                const uint32_t x = rng() % (c.width - 40), y = rng() % (c.lines - 40);
                list.push_back(set_prim_color(rng() | 0xFF));
                list.push_back(fill_rect(x << 2, y << 2, (x + 8 + rng() % 32) << 2, (y + 8 + rng() % 32) << 2));
            }
            list.push_back(sync_full());
            rig.run(list);
            const uint32_t status = kStatus16 | kDitherFilter | kDivot | kGamma | kGammaDither;
            set_vi(rig, status, c.width, c.width, c.lines, (0x100u << 16) | 0x3F0, (0x80u << 16) | 0x3E0);
            pictures.push_back(scan(rig, options(true)));
            set_vi(rig, status | kSerrate, c.width, c.width, c.lines / 2);
            pictures.push_back(scan(rig, options(true)));
            // Half a line a step, past a fraction of it: every band's first line but the picture's
            // first blends a lower line filtered twice.
            set_vi(rig, status, c.width, c.width, c.lines * 2, 0x400, (0x260u << 16) | 0x200);
            pictures.push_back(scan(rig, options(true)));
        }
        ASSERT_GE(uint64_t{pictures[0].w} * pictures[0].h, 256u * 1024) << "large enough for the pool";
        constexpr size_t kPictures = 3;
        for (size_t k = 0; k < kPictures; ++k) {
            const Picture &one = pictures[k], &pooled = pictures[k + kPictures];
            ASSERT_EQ(one.px.size(), pooled.px.size());
            EXPECT_EQ(std::memcmp(one.px.data(), pooled.px.data(), one.px.size() * sizeof(rdp::RGBA)), 0) << k;
        }
    }
}

// The filters take several pixels a register, the lines' ends and short lines pixel by pixel, and an
// upscaled fetch reads the kit's surface in runs: over random pictures of every width from 1 to 13
// pixels and some wider, partly covered pixels everywhere, each stage and aa mode, offsets with
// fractions, pairs of lines blended twice, 16 and 32 bits, weave and upscaling with game code's own
// pixels among the kit's, every picture keeps the bytes the scan-out gave when it went pixel by pixel
// (their hashes), on the widest vectors the processor has and on four pixels a register alike.
TEST(RdpVi, RandomPicturesKeepTheirBytesThroughEveryStage) {
    struct Case {
        uint32_t flags, status, screen_w, lines, x_scale, y_scale;
        bool weave;
        uint64_t hash;
    };
    constexpr uint32_t kEvery = kDitherFilter | kDivot | kGamma | kGammaDither;
    constexpr uint32_t kFractions = (0x1F0u << 16) | 0x400, kYFractions = (0x0A0u << 16) | 0x400;
    // A y step of half a line at a fraction past it: lower lines of pairs blended twice.
    constexpr uint32_t kPairsTwice = (0x260u << 16) | 0x200;
    const Case cases[] = {
        {0, kStatus16 | kEvery, 1, 3, 0x400, 0x400, false, 0x9909B70E05046754ull},
        {0, kStatus16 | kEvery, 2, 4, kFractions, kYFractions, false, 0x61A5857877B65651ull},
        {0, kStatus16 | kEvery, 3, 5, 0x400, 0x400, false, 0xCDBF529EDA52C316ull},
        {0, kStatus16 | kEvery, 4, 3, kFractions, kYFractions, false, 0x9C2DF1FC11C53A76ull},
        {0, kStatus16 | kEvery, 5, 6, 0x400, kYFractions, false, 0x69CC015FFD438FB6ull},
        {0, kStatus16 | kEvery, 6, 4, kFractions, 0x400, false, 0x220A26C7DF35CC2Full},
        {0, kStatus16 | kEvery, 7, 5, kFractions, kYFractions, false, 0x6CA33BE04F12235Aull},
        {0, kStatus16 | kEvery, 8, 3, 0x400, 0x400, false, 0x270AA70D7144BAD4ull},
        {0, kStatus16 | kEvery, 9, 7, kFractions, kYFractions, false, 0xEDB3346BC15BCAEEull},
        {0, kStatus16 | kEvery | (1u << 8), 10, 4, kFractions, kYFractions, false, 0x7B6D99C3A36BD193ull},
        {0, kStatus16 | kEvery, 11, 5, 0x400, 0x400, false, 0x45EF5785488CB2A4ull},
        {0, kStatus16 | kEvery, 12, 6, kFractions, kYFractions, false, 0x253A149EE9E148F7ull},
        {0, kStatus16 | kEvery, 13, 3, kFractions, 0x400, false, 0x60860E697D78289Cull},
        {0, kStatus32 | kEvery, 37, 9, kFractions, kYFractions, false, 0x4DB16CD65E0AE196ull},
        {0, kStatus32 | kEvery | (1u << 8), 22, 6, 0x400, 0x400, false, 0xD6B9FA847AC4B157ull},
        {0, kStatus32 | kDivot, 29, 5, kFractions, kYFractions, false, 0x14F473E51CBB909Full},
        {0, kStatus16 | kDitherFilter, 19, 5, kFractions, kYFractions, false, 0x6A50DD2B8A899EFAull},
        {0, kStatus16 | kEvery | kResampleOnly, 23, 5, kFractions, kYFractions, false, 0xB9235D3717411C74ull},
        {0, kStatus16 | kEvery | kReplicate, 23, 5, kFractions, kYFractions, false, 0x45B43112D9AA900Eull},
        {0, kStatus16 | kGammaDither, 17, 4, 0x200, 0x400, false, 0x2EDCAF30974051AFull},
        {0, kStatus16 | kEvery | kSerrate, 21, 4, kFractions, 0x400, true, 0xA618A1168A786104ull},
        {0, kStatus16 | kEvery, 64, 16, kFractions, kYFractions, false, 0x40037BE95A160F19ull},
        {rdp::kUpscaling4x, kStatus16 | kEvery, 27, 10, kFractions, kYFractions, false, 0x5B4AB140AD08A3A9ull},
        {rdp::kUpscaling4x, kStatus32 | kEvery, 14, 6, 0x400, 0x400, false, 0xE0B6430D2B5CEEDBull},
        {rdp::kUpscaling2x, kStatus16 | kEvery | kSerrate, 18, 5, kFractions, 0x400, true, 0xE024B3EA0B744D75ull},
        {0, kStatus16 | kEvery, 21, 12, kFractions, kPairsTwice, false, 0x2937950EC8AC0762ull},
        {0, kStatus32 | kEvery | (1u << 8), 30, 10, 0x400, kPairsTwice, false, 0xC92DA35DBD5ACC78ull},
        {rdp::kUpscaling4x, kStatus32 | kEvery, 9, 8, kFractions, kPairsTwice, false, 0x78B28CBFA8FDE451ull},
    };
    // Where the processor has AVX2, its eight-pixel path and the four-pixel one (else the latter twice).
    for (size_t run = 0; run < 2 * std::size(cases); ++run) {
        const size_t k = run % std::size(cases);
        const Case& c = cases[k];
        rdp::allow_wide_vectors(run < std::size(cases));
        SCOPED_TRACE(testing::Message() << "case " << k << (run < std::size(cases) ? ", widest vectors" : ", four-pixel path"));
        const bool wide = (c.status & 3) == kStatus32;
        const uint32_t width = c.screen_w + 5;  // the framebuffer's line, wider than the picture
        Rig rig(1, c.flags);
        std::mt19937 rng(static_cast<uint32_t>(k) + 1);
        // Flat colours dithered by the kit, fully covered, where game code then writes noise here and there.
        Modes m;
        CommandList list = {set_color_image(wide ? kSize32 : kSize16, width, kOrigin),
                            set_scissor(0, 0, width << 2, (c.lines * 2 + 4) << 2), set_other_modes(m),
                            set_combine(Cycle{15, 15, 31, 3, 7, 7, 7, 3}, Cycle{15, 15, 31, 3, 7, 7, 7, 3})};
        for (int r = 0; r < 6; ++r) {
            const uint32_t x = rng() % width, y = rng() % (c.lines * 2), side = 2 + rng() % 6;
            list.push_back(set_prim_color(rng() | 0xFF));
            list.push_back(fill_rect(x << 2, y << 2, (x + side) << 2, (y + side) << 2));
        }
        list.push_back(sync_full());
        rig.run(list);
        const uint32_t bytes = width * (c.lines * 2 + 4) * (wide ? 4 : 2);
        for (uint32_t a = 0; a < bytes; a += 4)
            if (rng() % 3 == 0) rig.put32(kOrigin + a, rng());
        for (uint32_t a = 0; a < bytes; a += 8) rig.cp.hidden_rdram_in_place()[(kOrigin + a) >> 3] = static_cast<uint8_t>(rng());
        set_vi(rig, c.status, width, c.screen_w, c.lines, c.x_scale, c.y_scale);
        rdp::ScanoutOptions o = options(true);
        o.upscale_deinterlacing = !c.weave;
        Picture p = scan(rig, o);
        if (c.weave) {
            rig.cp.set_vi_register(rdp::kViVCurrent, 1);
            p = scan(rig, o);
        }
        ASSERT_GT(p.px.size(), 0u);
        uint64_t hash = 0xCBF29CE484222325ull;
        auto mix = [&](uint8_t b) { hash = (hash ^ b) * 0x100000001B3ull; };
        for (uint32_t v : {p.w, p.h}) mix(static_cast<uint8_t>(v)), mix(static_cast<uint8_t>(v >> 8));
        for (const rdp::RGBA& q : p.px) mix(q.r), mix(q.g), mix(q.b), mix(q.a);
        EXPECT_EQ(hash, c.hash);
    }
    rdp::allow_wide_vectors(true);
}

// Gamma: 2 x floor(sqrt(64 x v)), always even, and with gamma dither 2 x floor(sqrt(64 x v + d)) for
// a d of 0 to 63. Gamma dither without gamma adds 0 or 1 to each channel apart (255 stays 255).
TEST(RdpVi, GammaAndGammaDitherFollowTheSquareRoot) {
    Rig rig;
    for (uint32_t x = 0; x < 256; ++x) put_pixel32(rig, 256, x, 0, int(x), int(255 - x), int(x / 2), 7);
    struct Case {
        const char* name;
        uint32_t bits;
    };
    for (const Case& c : {Case{"gamma", kGamma}, Case{"gamma and dither", kGamma | kGammaDither},
                          Case{"dither alone", kGammaDither}}) {
        SCOPED_TRACE(c.name);
        set_vi(rig, kStatus32 | kResampleOnly | c.bits, 256, 256, 1);
        Picture p = scan(rig, options());
        ASSERT_EQ(p.w, 256u);
        const bool gamma = c.bits & kGamma, dither = c.bits & kGammaDither;
        int dithered = 0, channels_apart = 0;
        for (unsigned x = 0; x < 256; ++x) {
            const int in[3] = {int(x), int(255 - x), int(x / 2)};
            const int got[3] = {p.at(x, 0).r, p.at(x, 0).g, p.at(x, 0).b};
            int added[3];
            for (int k = 0; k < 3; ++k) {
                const int low = gamma ? 2 * int(std::sqrt(64.0 * in[k])) : in[k];
                const int high = gamma ? 2 * int(std::sqrt(64.0 * in[k] + 63)) : std::min(in[k] + 1, 255);
                if (!dither) {
                    ASSERT_EQ(got[k], low) << x;
                } else {
                    ASSERT_GE(got[k], low) << x;
                    ASSERT_LE(got[k], high) << x;
                }
                if (gamma) {
                    ASSERT_EQ(got[k] % 2, 0) << x;
                }
                added[k] = got[k] - low;
                dithered += added[k] != 0;
            }
            channels_apart += added[0] != added[1] || added[1] != added[2];
        }
        if (dither) {
            EXPECT_GT(dithered, 100);
            EXPECT_GT(channels_apart, 50);
        }
    }
}

// Interlaced fields: weave puts field 0 on the even lines and field 1 on the odd ones, beside the
// other field's last picture; upscale deinterlacing doubles each line, field 1 a line lower.
TEST(RdpVi, SerratedFieldsWeaveOrUpscale) {
    const uint32_t kFieldA = kOrigin, kFieldB = kOrigin + 0x1000;
    Rig rig;
    for (uint32_t y = 0; y < 4; ++y) {
        put_pixel32(rig, 1, 0, y, int(10 + y), 0, 0, 7);
        rig.put32(kFieldB + y * 4, (uint32_t(100 + y) << 24) | (7u << 5));
    }
    for (bool weave : {true, false}) {
        SCOPED_TRACE(weave ? "weave" : "upscale");
        rdp::ScanoutOptions o = options();
        o.upscale_deinterlacing = !weave;
        set_vi(rig, kStatus32 | kResampleOnly | kSerrate, 1, 1, 4, 0x400, 0x400, kFieldA);
        rig.cp.set_vi_register(rdp::kViVCurrent, 0);
        Picture even = scan(rig, o);
        ASSERT_EQ(even.h, 8u);
        set_vi(rig, kStatus32 | kResampleOnly | kSerrate, 1, 1, 4, 0x400, 0x400, kFieldB);
        rig.cp.set_vi_register(rdp::kViVCurrent, 1);
        Picture odd = scan(rig, o);
        ASSERT_EQ(odd.h, 8u);
        for (unsigned k = 0; k < 8; ++k) {
            if (weave) {
                EXPECT_EQ(odd.at(0, k).r, (k & 1) ? 100 + k / 2 : 10 + k / 2) << k;
            } else {
                EXPECT_EQ(even.at(0, k).r, 10 + k / 2) << k;
                EXPECT_EQ(odd.at(0, k).r, 100 + (k == 0 ? 0 : (k - 1) / 2)) << k;
            }
        }
        // The serrate option off: one field, progressive.
        o.vi.serrate = false;
        EXPECT_EQ(scan(rig, o).h, 4u);
    }
}

// A field with a y step of 2 reads every other line of a framebuffer that holds the whole frame: its
// fetch already holds both fields' lines, each once, and is shown as fetched, whichever deinterlacing.
TEST(RdpVi, FieldsOfAWholeFrameFramebufferAreShownAsFetched) {
    Rig rig;
    for (uint32_t y = 0; y < 9; ++y) put_pixel32(rig, 1, 0, y, int(10 + y), 0, 0, 7);
    for (bool weave : {true, false}) {
        SCOPED_TRACE(weave ? "weave" : "upscale");
        rdp::ScanoutOptions o = options();
        o.upscale_deinterlacing = !weave;
        for (uint32_t field : {0u, 1u}) {
            // Field 1 starts a line lower.
            set_vi(rig, kStatus32 | kResampleOnly | kSerrate, 1, 1, 4, 0x400, 0x800, kOrigin + 4 * field);
            rig.cp.set_vi_register(rdp::kViVCurrent, field);
            Picture p = scan(rig, o);
            ASSERT_EQ(p.h, 8u);
            for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(p.at(0, k).r, 10 + field + k) << field << " " << k;
        }
    }
}

// Each option switched off gives what the VI gives with the stage's own bit clear: exactly its
// effect is left out, and the fixture shows that effect.
TEST(RdpVi, EachOptionLeavesOutExactlyItsStage) {
    Rig rig;
    std::mt19937 rng(12);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            put_pixel32(rig, 6, x, y, int(rng() & 0xFF), int(rng() & 0xFF), int(rng() & 0xFF), (rng() & 1) ? 7 : rng() % 7);
    struct Case {
        const char* name;
        uint32_t bits;  // the stage's status bits (aa: none, the VI then in resample-only mode)
        bool rdp::ScanoutOptions::Vi::*option;
    };
    const Case cases[] = {{"aa", 0, &rdp::ScanoutOptions::Vi::aa},
                          {"divot", kDivot, &rdp::ScanoutOptions::Vi::divot_filter},
                          {"dither filter", kDitherFilter, &rdp::ScanoutOptions::Vi::dither_filter},
                          {"gamma", kGamma, &rdp::ScanoutOptions::Vi::gamma},
                          {"gamma dither", kGammaDither, &rdp::ScanoutOptions::Vi::gamma_dither},
                          {"serrate", kSerrate, &rdp::ScanoutOptions::Vi::serrate}};
    const uint32_t all = kStatus32 | kDivot | kDitherFilter | kGamma | kGammaDither | kSerrate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_vi(rig, all, 6, 6, 6);
        rdp::ScanoutOptions o = options();
        Picture with = scan(rig, o);
        o.vi.*c.option = false;
        Picture option_off = scan(rig, o);
        // The same stage off through the VI: its bits cleared (aa: resample-only mode).
        set_vi(rig, c.bits ? all & ~c.bits : all | kResampleOnly, 6, 6, 6);
        Picture bit_off = scan(rig, options());
        ASSERT_EQ(option_off.w, bit_off.w);
        ASSERT_EQ(option_off.h, bit_off.h);
        EXPECT_EQ(0, std::memcmp(option_off.px.data(), bit_off.px.data(), option_off.px.size() * sizeof(rdp::RGBA)));
        EXPECT_TRUE(with.h != option_off.h ||
                    std::memcmp(with.px.data(), option_off.px.data(), with.px.size() * sizeof(rdp::RGBA)) != 0);
    }
}

// An invalid VI after a good picture: the picture again when the options keep it, else 0 x 0.
// Hostile registers give a clipped or empty picture and read nothing outside game memory.
TEST(RdpVi, InvalidViPersistsThePictureAndHostileRegistersStayInBounds) {
    for (bool persist : {true, false}) {
        Rig rig;
        put_pixel32(rig, 4, 1, 1, 50, 60, 70, 7);
        rdp::ScanoutOptions o = options();
        o.persist_frame_on_invalid_input = persist;
        set_vi(rig, kStatus32, 4, 4, 4);
        Picture good = scan(rig, o);
        ASSERT_EQ(good.w, 4u);
        const uint32_t bad_h_start[] = {0, (300u << 16) | 200, 0x03FF03FF};
        for (uint32_t h : bad_h_start) {
            rig.cp.set_vi_register(rdp::kViHStart, h);
            Picture p = scan(rig, o);
            if (persist) {
                ASSERT_EQ(p.w, good.w);
                EXPECT_EQ(p.at(1, 1).g, 60);
            } else {
                EXPECT_EQ(p.w, 0u);
                EXPECT_EQ(p.h, 0u);
            }
        }
        set_vi(rig, 0, 4, 4, 4);  // blank
        EXPECT_EQ(scan(rig, o).w, persist ? 4u : 0u);
    }
    Rig rig;
    struct Hostile {
        uint32_t status, origin, width, h_start, v_start, x_scale, y_scale;
    };
    const Hostile cases[] = {
        {kStatus32 | kDivot | kDitherFilter, kRdramSize - 4, 0xFFF, 0x000003FF, 0x000003FF, 0x0FFF0FFF, 0x0FFF0FFF},
        {kStatus16 | kSerrate | kGamma, 0xFFFFFFFE, 0xFFF, 0x000003FF, 0x000003FF, 0xFFF, 0xFFF},
        {kStatus16, kRdramSize - 2, 0, 0x006C02EC, 0x00230203, 0x400, 0x400},
    };
    for (const Hostile& h : cases) {
        rig.cp.set_vi_register(rdp::kViStatus, h.status);
        rig.cp.set_vi_register(rdp::kViOrigin, h.origin);
        rig.cp.set_vi_register(rdp::kViWidth, h.width);
        rig.cp.set_vi_register(rdp::kViHStart, h.h_start);
        rig.cp.set_vi_register(rdp::kViVStart, h.v_start);
        rig.cp.set_vi_register(rdp::kViXScale, h.x_scale);
        rig.cp.set_vi_register(rdp::kViYScale, h.y_scale);
        for (bool scale : {false, true}) {
            Picture p = scan(rig, options(scale));
            EXPECT_LE(p.w, 2048u);
            EXPECT_LE(p.h, 4096u);
        }
    }
}

}  // namespace
}  // namespace rdp_test

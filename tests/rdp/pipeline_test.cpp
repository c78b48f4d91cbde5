// Shaded and depth-tested drawing, the colour combiner, the blender and 16-bit dither, each against
// the console's equations evaluated here.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/rdp/pipeline.h"
#include "tests/rdp/rdp_reference.h"

namespace rdp_test {
namespace {

constexpr uint32_t kDepth = 0x200000;

uint32_t px32(Rig& rig, uint32_t x, uint32_t y) { return rig.u32(kImage + (y * kW + x) * 4); }

CommandList setup32() {
    return {set_color_image(kSize32, kW, kImage), set_z_image(kDepth), set_scissor(0, 0, kW << 2, kW << 2)};
}

// A 16 x 16 square at (8, 8) drawn as one triangle with a flat shade colour.
Command flat_square(int r, int g, int b, int a, int32_t z = 0, bool depth = false) {
    Tri t = edges(true, 8 * 4, 24 * 4, 24 * 4, 8, 0, 24, 0, 24, 0);
    t.shade = true;
    int v[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c) t.rgba[c] = v[c] << 16;
    t.depth = depth;
    t.z = z;
    return triangle(t);
}

TEST(RdpShade, ShadedTriangleMatchesStartPlusGradients) {
    Tri t = edges(true, 9, 70, 150, 6.5, 0.4, 6.5, 1.7, 0, 0);
    t.xl = t.xm + static_cast<int32_t>((int64_t{t.dxmdy} * (t.ym - (t.yh & ~3))) >> 2);
    t.dxldy = fx(-1.3);
    t.shade = true;
    const double start[4] = {12.5, 200.25, 40.0, 255.0}, dx[4] = {4.75, -3.2, 0.5, -2.0}, de[4] = {3.5, 1.25, 4.1, 0};
    for (int c = 0; c < 4; ++c) {
        t.rgba[c] = fx(start[c]);
        t.drgba_dx[c] = fx(dx[c]);
        t.drgba_de[c] = fx(de[c]);
    }
    Rig rig;
    CommandList list = setup32();
    Modes m;  // one cycle, blender passing the combined colour
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(kShadeCycle, kShadeCycle));
    list.push_back(triangle(t));
    rig.run(list);

    std::vector<bool> lit = reference_coverage(t, 0, 0, kW << 2, kW << 2, kW);
    std::vector<int> samples = reference_samples(t, 0, 0, kW << 2, kW << 2, kW);
    int drawn = 0;
    for (uint32_t y = 0; y < kW; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint32_t p = px32(rig, x, y);
            if (!lit[y * kW + x]) {
                ASSERT_EQ(p, 0u) << x << "," << y;
                continue;
            }
            ++drawn;
            double lines = y - std::floor(t.yh / 4.0);
            double major_x = (t.xh + double(t.dxhdy) * lines) / 65536.0;
            for (int c = 0; c < 3; ++c) {
                double v = start[c] + de[c] * lines + dx[c] * (x - major_x);
                int expect = std::clamp(static_cast<int>(std::floor(v)), 0, 255);
                int got = static_cast<int>((p >> (24 - 8 * c)) & 0xFF);
                ASSERT_NEAR(got, expect, 1) << "channel " << c << " at " << x << "," << y;
            }
            // The pixel's own samples less one in the alpha byte (clamp without a blend).
            ASSERT_EQ(p & 0xFF, static_cast<uint32_t>(samples[y * kW + x] - 1) << 5);
        }
    EXPECT_GT(drawn, 250);
}

Modes depth_modes(uint32_t z_mode, bool prim) {
    Modes m;
    m.z_compare = m.z_update = true;
    m.z_mode = z_mode;
    m.z_prim = prim;
    return m;
}

// Clears the depth image to the farthest value (0xFFFC: exponent 7, mantissa all ones, largest slope).
CommandList clear_depth() {
    return {set_color_image(kSize16, kW, kDepth), set_other_modes(fill_modes()), set_fill_color(0xFFFCFFFCu),
            fill_rect(0, 0, (kW - 1) << 2, (kW - 1) << 2), set_color_image(kSize32, kW, kImage)};
}

TEST(RdpDepth, NearerOfTwoOverlappingTrianglesWinsInEitherOrder) {
    for (bool near_first : {false, true})
        for (bool near_shaded : {true, false}) {  // commands 0x0D and 0x09 (black without shade)
            SCOPED_TRACE(near_first ? "near first" : "far first");
            SCOPED_TRACE(near_shaded ? "shaded" : "unshaded");
            Rig rig;
            CommandList list = setup32();
            for (auto& c : clear_depth()) list.push_back(c);
            list.push_back(set_other_modes(depth_modes(0, false)));
            list.push_back(set_combine(kShadeCycle, kShadeCycle));
            // Far red square at (8, 8), near green one moved right by 8 and sloping in depth.
            Command far = flat_square(255, 0, 0, 255, 0x6000 << 16, true);
            Tri nt = edges(true, 8 * 4, 24 * 4, 24 * 4, 16, 0, 32, 0, 32, 0);
            nt.shade = near_shaded;
            nt.depth = true;
            nt.rgba[1] = 255 << 16;
            nt.z = 0x2000 << 16;
            nt.dzdx = 0x40 << 16;
            nt.dzde = 0x10 << 16;
            nt.dzdy = 0x10 << 16;
            Command near = triangle(nt);
            list.push_back(near_first ? near : far);
            list.push_back(near_first ? far : near);
            rig.run(list);
            const uint32_t near_color = near_shaded ? 0x00FF00E0u : 0x000000E0u;
            EXPECT_EQ(px32(rig, 10, 10), 0xFF0000E0u);  // only the far one
            EXPECT_EQ(px32(rig, 20, 12), near_color);   // overlap: the near one
            EXPECT_EQ(px32(rig, 30, 12), near_color);
            // The near triangle's depth at (20, 12): z + DzDe x 4 lines + DzDx x 4 pixels from its
            // major edge at x = 16, in 15.3 bits.
            uint32_t z18 = (0x2000u + 0x10 * 4 + 0x40 * 4) << 3;
            EXPECT_EQ(rig.u16(kDepth + (12 * kW + 20) * 2) >> 2, stored_depth(z18));
        }
}

TEST(RdpDepth, ModesAndPrimitiveDepth) {
    struct Case {
        const char* name;
        uint32_t z_mode;
        uint32_t prim_z;
        bool drawn;
        uint32_t cvg = 7;  // stored when drawn
    };
    // The stored surface is prim depth 0x3000 with slope 0x80, which the compare counts twice at
    // that depth: coplanar within 0x100 whole units (eight 18-bit steps each) either side. Whole pixels over it overflow its coverage: opaque needs strictly
    // nearer. Interpenetrating lets a pixel in front within that window keep the share of its
    // samples it lies in front by, in eighths of the window (0x20) as the depths' bits above an
    // eighth differ.
    const Case cases[] = {
        {"opaque nearer", 0, 0x2FFF, true},
        {"opaque equal", 0, 0x3000, false},
        {"opaque farther", 0, 0x3001, false},
        {"transparent nearer", 2, 0x1000, true},
        {"decal on the surface", 3, 0x3000, true},
        {"decal within the slope", 3, 0x3100, true},
        {"decal beyond the slope", 3, 0x3101, false},
        {"decal in front within the slope", 3, 0x2F00, true},
        {"decal in front beyond the slope", 3, 0x2EFF, false},
        {"interpenetrating equal", 1, 0x3000, false},
        {"interpenetrating in front by an eighth", 1, 0x2FE0, true, 0},
        {"interpenetrating in front by half", 1, 0x2F80, true, 3},
        {"interpenetrating in front by the window", 1, 0x2F00, true, 7},
        {"interpenetrating in front beyond the window", 1, 0x1000, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        CommandList list = setup32();
        for (auto& cmd : clear_depth()) list.push_back(cmd);
        Modes write = depth_modes(0, true);
        write.z_compare = false;
        list.push_back(set_other_modes(write));
        list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
        list.push_back(set_prim_color(0x0000FFFFu));
        list.push_back(set_prim_depth(0x3000, 0x80));
        list.push_back(fill_rect(0, 0, 8 << 2, 8 << 2));
        list.push_back(set_other_modes(depth_modes(c.z_mode, true)));
        list.push_back(set_prim_color(0xFF0000FFu));
        list.push_back(set_prim_depth(c.prim_z, 1));
        list.push_back(fill_rect(0, 0, 8 << 2, 8 << 2));
        rig.run(list);
        EXPECT_EQ(px32(rig, 3, 3), c.drawn ? 0xFF000000u | (c.cvg << 5) : 0x0000FFE0u);
    }
}

TEST(RdpDepth, StoredFormatOfPrimitiveDepths) {
    struct Case {
        uint32_t prim_z, prim_dz;
        uint16_t word;
        uint8_t hidden;
    };
    // Word: 14-bit depth above the slope code's top two bits; the hidden bits hold its low two. A
    // primitive's slope is not rounded up: its code ORs the positions of the delta's set bits.
    const Case cases[] = {
        {0x1000, 1, 0x0800, 0},           // 0x08000: exponent 0, mantissa 0x200; slope 1, code 0
        {0x6000, 0x4000, 0x4003, 2},      // 0x30000: exponent 2; slope 2^14, code 14
        {0x7F00, 0x8000, 0xE003, 3},      // 0x3F800: exponent 7; code 15
        {0x7FFF, 3, 0xFFE0, 1},           // 0x3FFF8: exponent 7, mantissa 0x7F8; bits 0 and 1, code 1
        {0x5555, 0x100, 0x3556, 0},       // 0x2AAA8: exponent 1, mantissa 0x555; code 8
        {0x5555, 0xEA, 0x3555, 3},        // bits 1, 3, 5, 6, 7: code 7, not rounded up to 8
        {0x5555, 0x180, 0x3557, 3},       // bits 7 and 8: code 15, not 8 or 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prim_z);
        Rig rig;
        CommandList list = setup32();
        Modes m = depth_modes(0, true);
        m.z_compare = false;
        list.push_back(set_other_modes(m));
        list.push_back(set_prim_depth(c.prim_z, c.prim_dz));
        list.push_back(fill_rect(0, 0, 4 << 2, 1 << 2));
        rig.run(list);
        EXPECT_EQ(rig.u16(kDepth + 2), c.word);
        EXPECT_EQ(stored_depth(c.prim_z << 3), uint32_t{c.word} >> 2);
        uint32_t a = kDepth + 2;
        EXPECT_EQ((rig.cp.hidden_rdram()[a >> 3] >> (((a >> 1) & 3) * 2)) & 3, c.hidden);
    }
}

// Every 18-bit depth stores as its form (the depths past 18 bits as the farthest); a depth read
// back from the image is the lowest 18-bit depth of its stored form: every form's depth stores as
// that form again, and the depth below it as another.
TEST(RdpDepth, StoredFormsOfDepthsAndTheDepthsReadBack) {
    for (uint32_t z18 = 0; z18 < (1u << 18) + 4; ++z18)
        ASSERT_EQ(rdp::compress_depth(z18), stored_depth(std::min<uint32_t>(z18, 0x3FFFF))) << z18;
    for (uint32_t form = 0; form < (1u << 14); ++form) {
        const uint32_t z18 = rdp::decompress_depth(static_cast<uint16_t>(form));
        ASSERT_EQ(stored_depth(z18), form) << z18;
        if (form > 0) ASSERT_NE(stored_depth(z18 - 1), form) << z18;
    }
}

// Combiner inputs of the cases below.
constexpr int kPrim[4] = {200, 100, 50, 128};
constexpr int kEnv[4] = {20, 40, 250, 64};
constexpr int kShade[4] = {90, 180, 30, 200};

int input(int sel, int ch, int combined, bool is_c) {
    if (is_c) {
        switch (sel) {
        case 3: return kPrim[ch];
        case 4: return kShade[ch];
        case 5: return kEnv[ch];
        case 10: return kPrim[3];
        case 11: return kShade[3];
        case 12: return kEnv[3];
        case 0: return combined;
        default: return 0;
        }
    }
    switch (sel) {
    case 0: return combined;
    case 3: return kPrim[ch];
    case 4: return kShade[ch];
    case 5: return kEnv[ch];
    case 6: return 256;
    default: return 0;
    }
}

int reference_cycle(const Cycle& cy, int ch, int combined) {
    return combine(input(cy.a, ch, combined, false), input(cy.b, ch, combined, false), input(cy.c, ch, combined, true),
                   input(cy.d, ch, combined, false));
}

// Two-cycle mode's first cycle as the second reads it: the sum's 9 bits, 0x180..0x1FF below zero.
int reference_first_cycle(const Cycle& cy, int ch) {
    const int sum = (input(cy.a, ch, 0, false) - input(cy.b, ch, 0, false)) * input(cy.c, ch, 0, true) +
                    input(cy.d, ch, 0, false) * 256 + 128;
    const int nine = (sum >> 8) & 0x1FF;
    return nine >= 0x180 ? nine - 0x200 : nine;
}

TEST(RdpCombiner, OneAndTwoCyclesWithPrimitiveEnvironmentShadeAndConstants) {
    struct Case {
        const char* name;
        bool two_cycle;
        Cycle c0, c1;
    };
    const Cycle lerp{3, 5, 11, 5, 7, 7, 7, 7};      // (prim - env) x shade alpha + env
    const Cycle modulate{3, 15, 4, 7, 7, 7, 7, 7};  // prim x shade
    const Cycle overflow{6, 15, 3, 5, 7, 7, 7, 7};  // one x prim + env: past 255
    const Cycle negative{5, 3, 10, 7, 7, 7, 7, 7};  // (env - prim) x prim alpha: below 0
    const Cycle wraps{6, 15, 11, 3, 7, 7, 7, 7};    // shade alpha + prim: 0x190 reads as negative
    const Cycle env_alpha{4, 15, 12, 3, 7, 7, 7, 7}; // shade x env alpha + prim
    const Case cases[] = {
        {"lerp", false, lerp, lerp},
        {"modulate", false, modulate, modulate},
        {"overflow clamps to 255", false, overflow, overflow},
        {"negative clamps to 0", false, negative, negative},
        {"nine-bit wrap", false, wraps, wraps},
        {"environment alpha", false, env_alpha, env_alpha},
        {"two cycles: prim x env, then combined x shade", true, {3, 15, 5, 7, 7, 7, 7, 7}, {0, 15, 4, 7, 7, 7, 7, 7}},
        {"two cycles: lerp, then (combined - env) x prim alpha + shade", true, lerp, {0, 5, 10, 4, 7, 7, 7, 7}},
        {"two cycles: combined as C", true, modulate, {5, 15, 0, 3, 7, 7, 7, 7}},
        {"two cycles: a sum past 255 reaches the second unclamped", true, overflow, {0, 15, 12, 7, 7, 7, 7, 7}},
        {"two cycles: a sum below 0 reaches the second unclamped", true, negative, {5, 0, 12, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        CommandList list = setup32();
        Modes m;
        m.cycle = c.two_cycle ? 1 : 0;
        list.push_back(set_other_modes(m));
        list.push_back(set_combine(c.c0, c.c1));
        list.push_back(set_prim_color(0xC8643280u));
        list.push_back(set_env_color(0x1428FA40u));
        list.push_back(flat_square(kShade[0], kShade[1], kShade[2], kShade[3]));
        rig.run(list);
        uint32_t p = px32(rig, 12, 12);
        for (int ch = 0; ch < 3; ++ch) {
            int expect = c.two_cycle ? reference_cycle(c.c1, ch, reference_first_cycle(c.c0, ch)) : reference_cycle(c.c1, ch, 0);
            EXPECT_EQ(static_cast<int>((p >> (24 - 8 * ch)) & 0xFF), expect) << "channel " << ch;
        }
    }
}

// A state's primitives whose attributes' flags match have their spans planned once: triangles of
// one state that differ in shade, in depth and in depth slope, blended over memory with coverage,
// leave the bytes and hidden bits they leave each drawn under a state of its own.
TEST(RdpDepth, TrianglesOfOneStateDrawAsUnderStatesOfTheirOwn) {
    Modes m = depth_modes(0, false);
    m.antialias = m.image_read = true;
    m.m1a[0] = 0, m.m1b[0] = 0, m.m2a[0] = 1, m.m2b[0] = 0;  // pixel x its alpha + memory x (1 - alpha)
    auto drawn = [&](bool own_states) {
        CommandList list = setup32();
        for (auto& c : clear_depth()) list.push_back(c);
        list.push_back(set_combine(kShadeCycle, kShadeCycle));
        for (int i = 0; i < 8; ++i) {
            if (own_states || i == 0) list.push_back(set_other_modes(m));
            const int yh = (4 + 2 * i) * 4 + 1;
            const double xh = 4 + 3 * i + 0.3;
            Tri t = edges(true, yh, yh + 40, yh + 80, xh, 0.2, xh, 1.1, xh + 11, -0.9);
            t.shade = i < 4 || i >= 6;
            for (int c = 0; c < 4; ++c) {
                t.rgba[c] = (60 + 20 * i + 30 * c) << 16;
                t.drgba_dx[c] = (c + 1) << 14;
                t.drgba_de[c] = -(c << 13);
            }
            t.depth = i % 4 != 3;
            t.z = (0x3000 + 0x400 * (i % 4)) << 16;
            t.dzdx = (0x8 << (i % 5)) << 16;
            t.dzde = 0x20 << 16;
            list.push_back(triangle(t));
        }
        Rig rig;
        rig.run(list);
        return std::make_pair(rig.words, rig.cp.hidden_rdram());
    };
    const auto shared = drawn(false), own = drawn(true);
    EXPECT_TRUE(shared.first == own.first);
    EXPECT_TRUE(shared.second == own.second);
}

// The blender forced: P x A + M x B in 32nds, A the top five bits of its alpha and B 1 - A as 32 - A,
// or memory's coverage. Weighing memory's coverage without the depth compare, A keeps its top three
// bits and B is the coverage's top five bits past a shift of 4 for a flat triangle, with its low two
// bits set, plus one: full coverage weighs as one sample, 4. Only the last cycle weighing P by the
// pixel's alpha against 1 - A passes an opaque pixel unblended; the first of two blends it.
TEST(RdpBlender, BlendsWithMemoryAndFog) {
    const int mem[3] = {40, 90, 160};
    const int prim[3] = {200, 100, 50};
    const int fog[4] = {10, 220, 90, 0};
    const int shade_a = 170;
    auto one_minus = [](int p, int alpha, int m) { return (p * (alpha >> 3) + m * (32 - (alpha >> 3))) >> 5; };
    auto memory_weight = [](int p, int alpha, int m) { return (p * ((alpha >> 3) & 0x1C) + m * 4) >> 5; };
    enum Expect { kMemory, kPixel, kFogged, kFoggedOverMemory, kFoggedOverMemoryAlpha };
    struct Case {
        const char* name;
        Modes modes;
        int alpha;  // the primitive's
        Expect expect;
    };
    Modes memory;  // pixel x its alpha + memory x (1 - alpha)
    memory.force_blend = memory.image_read = true;
    memory.m1a[0] = 0, memory.m1b[0] = 0, memory.m2a[0] = 1, memory.m2b[0] = 0;
    Modes unforced = memory;  // no force-blend: the pixel passes unblended
    unforced.force_blend = false;
    Modes memory_first = memory;  // the same blend as the first of two cycles; the second passes it
    memory_first.cycle = 1;
    memory_first.force_blend = false;
    Modes fogged;  // cycle 0: fog x shade alpha + pixel x (1 - shade alpha); cycle 1 passes it on
    fogged.cycle = 1;
    fogged.m1a[0] = 3, fogged.m1b[0] = 2, fogged.m2a[0] = 0, fogged.m2b[0] = 0;
    fogged.m1a[1] = 0, fogged.m1b[1] = 0, fogged.m2a[1] = 1, fogged.m2b[1] = 1;
    Modes fog_then_memory = fogged;  // cycle 1 then blends the fogged pixel with memory
    fog_then_memory.force_blend = fog_then_memory.image_read = true;
    fog_then_memory.m2b[1] = 0;
    Modes memory_alpha = fog_then_memory;  // B = memory's coverage (full, 0xE0)
    memory_alpha.m2b[1] = 1;
    const Case cases[] = {
        {"memory", memory, 100, kMemory},
        {"no force-blend", unforced, 100, kPixel},
        {"opaque pixel", memory, 255, kPixel},
        {"opaque pixel in the first of two cycles", memory_first, 255, kMemory},
        {"fog", fogged, 100, kFogged},
        {"fog then memory", fog_then_memory, 100, kFoggedOverMemory},
        {"fog then memory alpha", memory_alpha, 100, kFoggedOverMemoryAlpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (uint32_t y = 8; y < 24; ++y)
            for (uint32_t x = 8; x < 24; ++x) rig.put32(kImage + (y * kW + x) * 4, 0x285AA0E0u);
        CommandList list = setup32();
        list.push_back(set_other_modes(c.modes));
        list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
        list.push_back(set_prim_color(0xC8643200u | static_cast<uint32_t>(c.alpha)));
        list.push_back(set_fog_color(0x0ADC5A00u));
        list.push_back(flat_square(0, 0, 0, shade_a));
        rig.run(list);
        uint32_t p = px32(rig, 12, 12);
        for (int ch = 0; ch < 3; ++ch) {
            const int fogged_ch = one_minus(fog[ch], shade_a, prim[ch]);
            const int expect[] = {one_minus(prim[ch], c.alpha, mem[ch]), prim[ch], fogged_ch,
                                  one_minus(fogged_ch, c.alpha, mem[ch]), memory_weight(fogged_ch, c.alpha, mem[ch])};
            EXPECT_EQ(static_cast<int>((p >> (24 - 8 * ch)) & 0xFF), expect[c.expect]) << "channel " << ch;
        }
    }
}

// The sums of a forced blend keep 8 bits: pixel x 1 + memory x 1 past 255 wraps.
TEST(RdpBlender, AdditiveSumsWrap) {
    Rig rig;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) rig.put32(kImage + (y * kW + x) * 4, 0xC0400FE0u);
    Modes add;
    add.force_blend = add.image_read = true;
    add.m1a[0] = 0, add.m1b[0] = 0, add.m2a[0] = 1, add.m2b[0] = 2;  // pixel x alpha + memory x one
    CommandList list = setup32();
    list.push_back(set_other_modes(add));
    list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
    list.push_back(set_prim_color(0x804020A0u));
    list.push_back(fill_rect(0, 0, 8 << 2, 8 << 2));
    rig.run(list);
    const int a = 0xA0 >> 3;  // 20 of 32
    const int want[3] = {((0x80 * a) >> 5) + 0xC0 - 256, ((0x40 * a) >> 5) + 0x40, ((0x20 * a) >> 5) + 0x0F};
    const uint32_t p = px32(rig, 3, 3);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(static_cast<int>((p >> (24 - 8 * ch)) & 0xFF), want[ch]) << ch;
}

TEST(RdpColorImage, SixteenBitOutputWithAndWithoutDither) {
    const int color[3] = {0x7B, 0x45, 0xC2};  // dropped bits 3, 5 and 2
    const uint8_t magic[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {3, 5, 2, 4}, {7, 1, 6, 0}};
    const uint8_t bayer[4][4] = {{0, 4, 1, 5}, {4, 0, 5, 1}, {3, 7, 2, 6}, {7, 3, 6, 2}};
    for (uint32_t sel : {0u, 1u, 3u}) {
        SCOPED_TRACE(sel);
        Rig rig;
        Modes m;
        m.rgb_dither = sel;
        rig.run({set_color_image(kSize16, kW, kImage), set_scissor(0, 0, kW << 2, kW << 2), set_other_modes(m),
                 set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}), set_prim_color(0x7B45C2FFu),
                 fill_rect(0, 0, 8 << 2, 8 << 2)});
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                int d = sel == 0 ? magic[y & 3][x & 3] : sel == 1 ? bayer[y & 3][x & 3] : 8;
                uint32_t expect = 1;  // full coverage: the alpha bit set
                for (int ch = 0; ch < 3; ++ch) {
                    int c5 = std::min(31, (color[ch] >> 3) + ((color[ch] & 7) > d ? 1 : 0));
                    expect |= static_cast<uint32_t>(c5) << (11 - 5 * ch);
                }
                ASSERT_EQ(rig.u16(kImage + (y * kW + x) * 2), expect) << x << "," << y;
            }
    }
}

TEST(RdpColorImage, AlphaCompareAgainstBlendAlpha) {
    for (uint32_t prim_alpha : {100u, 200u}) {
        Rig rig;
        Modes m;
        m.alpha_compare = true;
        CommandList list = setup32();
        list.push_back(set_other_modes(m));
        list.push_back(set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3}));
        list.push_back(set_blend_color(0x00000080u));
        list.push_back(set_prim_color(0xFFFFFF00u | prim_alpha));
        list.push_back(fill_rect(0, 0, 4 << 2, 4 << 2));
        rig.run(list);
        EXPECT_EQ(px32(rig, 1, 1), prim_alpha >= 0x80 ? 0xFFFFFFE0u : 0u) << prim_alpha;
    }
}

}  // namespace
}  // namespace rdp_test

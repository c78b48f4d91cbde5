// The command processor as a whole: the tile pool against one thread, the timeline across
// threads, and hostile command words.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "kit/rdp/pipeline.h"
#include "tests/rdp/rdp_scenes.h"

namespace rdp_test {
namespace {

// A long batch whose every rectangle loads its own texture, more loads than a batch keeps copies
// of TMEM for: the pool draws it as it comes until the copies run out, the rest at its end. The
// rectangles are large, so that the pool draws behind the loads.
CommandList loads_past_the_copies_list() {
    CommandList list = {set_color_image(kSize16, 320, 0x100000), set_scissor(0, 0, 320 << 2, 240 << 2),
                        set_other_modes(fill_modes()), set_fill_color(0x00010001u), fill_rect(0, 0, 319 << 2, 239 << 2)};
    Modes m;
    m.alpha_compare = true;
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(kTexelCycle, kTexelCycle));
    for (uint32_t k = 0; k < rdp::kMaxTmemCopies + 100; ++k) {
        list.push_back(set_texture_image(kTexRgba, kBits16, 16, 0x300000 + (k * 34) % 0xC00));
        TileSetup t;
        t.size = kBits16;
        t.line = 4;
        t.mask_s = 4;
        t.mask_t = 3;
        list.push_back(set_tile(t));
        list.push_back(load_tile(0, 0, 0, 15 << 2, 7 << 2));
        TexRect r;
        r.xh = (k * 37 % 256) << 2;
        r.yh = (k * 23 % 192) << 2;
        r.xl = r.xh + (64 << 2);
        r.yl = r.yh + (48 << 2);
        list.push_back(texture_rect(r));
    }
    list.push_back(sync_full());
    return list;
}

// The pool draws a long batch as it comes; then a scissor wider than the image lets a triangle's
// rows share memory, which no two threads may draw at once: the batch must end before it.
CommandList rows_sharing_after_a_long_batch_list() {
    CommandList list = textured_race_list(11, 300, 0x100000, 0x300000);
    list.pop_back();  // its full sync
    list.push_back(set_scissor(0, 0, 400 << 2, 240 << 2));
    list.push_back(set_combine(kShadeCycle, kShadeCycle));
    const Vertex a{300, 20, 255, 0, 0, 255, 0}, b{390, 200, 0, 255, 0, 255, 0}, c{250, 230, 0, 0, 255, 255, 0};
    list.push_back(triangle(triangle_from_vertices(a, b, c, true, false)));
    const CommandList more = race_like_list(12, 300, 0x100000);
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// A 16-bit 320 x 240 image at 0x100000 filled with `fill`, its depth image at 0x200000 cleared to
// the farthest.
CommandList image_over_cleared_depth(uint32_t fill) {
    return {set_color_image(kSize16, 320, 0x200000), set_scissor(0, 0, 320 << 2, 240 << 2),
            set_other_modes(fill_modes()),           set_fill_color(0xFFFCFFFCu),
            fill_rect(0, 0, 319 << 2, 239 << 2),     set_z_image(0x200000),
            set_color_image(kSize16, 320, 0x100000), set_fill_color(fill),
            fill_rect(0, 0, 319 << 2, 239 << 2)};
}

// The words of memory and the hidden bits a list leaves, drawn through the kit's loops or, with
// `general`, each span through the general loop; `prepare` fills memory first.
std::pair<std::vector<uint32_t>, std::vector<uint8_t>> drawn_bytes(const CommandList& list, bool general,
                                                                   const std::function<void(Rig&)>& prepare = {}) {
    Rig rig;
    if (prepare) prepare(rig);
    rdp::use_general_pixel_loop(general);
    rig.run(list);
    rdp::use_general_pixel_loop(false);
    return std::make_pair(rig.words, rig.cp.hidden_rdram());
}

// Tiles 0 to 5 as the levels of one texture of `kind` (RGBA16, IA16, CI8, I8, I4, RGBA32), each half
// the last's size, over the texture bytes store_race_textures leaves, loaded whole; `mirror` picks
// which levels mirror s, and one in five of its values shifts s down and t up (a shifted tile's
// coordinates take another path than an unshifted one's).
void mip_level_tiles(CommandList& list, uint32_t kind, uint32_t mirror) {
    for (uint32_t level = 0; level < 6; ++level) {
        TileSetup t;
        t.tile = level;
        const uint32_t formats[] = {kTexRgba, kTexIa, kTexCi, kTexI, kTexI, kTexRgba};
        const uint32_t sizes[] = {kBits16, kBits16, kBits8, kBits8, kBits4, kBits32};
        t.fmt = formats[kind];
        t.size = sizes[kind];
        t.line = std::max(1u, 8u >> level);
        t.tmem = (level * 0x30) & 0xFF;
        t.mask_s = t.mask_t = 5 - std::min(level, 4u);
        t.mirror_s = (mirror + level) & 1;
        t.clamp_t = level == 5;
        if (mirror % 5 == 3) t.shift_s = 1, t.shift_t = 15;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(level, 0, 0, (31u >> level) << 2, (31u >> level) << 2));
    }
}

// A random textured triangle over the 320 x 240 image: its corners within 60 pixels of a centre,
// with random shade, depth, w, and s and t within `texels` (s10.5) of zero, and up to five mip
// levels past its tile.
Tri random_mip_mapped_triangle(std::mt19937& rng, bool shade, bool depth, double texels = 4096) {
    std::uniform_real_distribution<double> px(0, 320), py(0, 240), size(4, 60), col(0, 255), uv(-texels, texels),
        ww(0x800, 0x7FFF), zz(0, 30000);
    const double cx = px(rng), cy = py(rng), s = size(rng);
    Vertex v[3];
    for (Vertex& vv : v)
        vv = Vertex{cx + (col(rng) / 255 - 0.5) * 2 * s, cy + (col(rng) / 255 - 0.5) * 2 * s, col(rng), col(rng), col(rng),
                    col(rng), zz(rng), uv(rng), uv(rng), ww(rng)};
    Tri t = triangle_from_vertices(v[0], v[1], v[2], shade, depth, true);
    t.levels = rng() % 6;
    return t;
}

// Textured triangles in blocks of modes: one and two cycles, perspective or not, point sampled or
// filtered, RGBA16, IA16, CI8, I8, I4 and RGBA32 texels, shaded or not, with depth or lean. With
// `lod`, the LOD picks their tiles (with sharpen or detail in some blocks), the combiners reading
// texel 1, the LOD fraction and (two-cycle) the next pixel's texel. The tiles, 0 to 5, lie over the
// texture bytes store_race_textures leaves, loaded whole.
CommandList texture_kinds_list(uint32_t seed, unsigned count, bool lod) {
    std::mt19937 rng(seed);
    CommandList list = image_over_cleared_depth(0x00010001u);
    load_whole_tmem(list, 0x300000);
    list.push_back(set_prim_color(0x80808080u, 0x60, 3));
    // Texel 1 less texel 0 by the LOD fraction, plus texel 0; then times shade, or with texel 1 (the
    // next pixel's texel 0) by shade alpha.
    const Cycle between_levels{2, 1, 13, 1, 2, 1, 0, 1}, times_shade{0, 15, 4, 7, 0, 7, 4, 7};
    const Cycle toward_next{2, 0, 11, 0, 0, 7, 4, 7}, level_times_shade{1, 15, 4, 7, 1, 7, 4, 7};
    const Cycle texel1_by_fraction{2, 15, 13, 7, 2, 7, 0, 7};
    for (unsigned i = 0; i < count; ++i) {
        const unsigned block = i / 12;
        const bool shade = block % 5 != 4, depth = block % 4 == 3;
        if (i % 12 == 0) {
            const uint32_t kind = block % 6;  // RGBA16, IA16, CI8, I8, I4, RGBA32
            mip_level_tiles(list, kind, block);
            Modes m;
            m.lod = lod;
            m.cycle = block & 1;
            m.persp = (block >> 1) & 1;
            m.bilinear = block % 7 != 2;
            m.sharpen = lod && block % 7 == 1;
            m.detail = lod && block % 7 == 4;
            m.tlut = kind == 2;
            m.rgb_dither = block % 4;
            m.z_compare = m.z_update = depth;
            list.push_back(set_other_modes(m));
            const Cycle first = !lod ? level_times_shade : block % 3 == 2 ? texel1_by_fraction : between_levels;
            const Cycle second = m.cycle && lod && block % 8 == 3 ? toward_next : shade ? times_shade : kTexelCycle;
            list.push_back(m.cycle ? set_combine(first, second)
                                   : set_combine(level_times_shade, lod && block % 3 == 2 ? texel1_by_fraction : level_times_shade));
        }
        list.push_back(triangle(random_mip_mapped_triangle(rng, shade, depth)));
    }
    list.push_back(sync_full());
    return list;
}

// Texture rectangles at quarter-pixel edges and shaded, textured triangles blended by force with a
// constant colour, in one cycle and in two (the first passing the pixel), for each way of storing
// coverage: the blend colour by the pixel's alpha (the primitive's, dithered), the fog colour by the
// shade's.
CommandList forced_constant_blends_list() {
    CommandList list = {set_color_image(kSize16, 320, 0x100000), set_scissor(0, 0, 320 << 2, 240 << 2),
                        set_blend_color(0x3090C080u), set_fog_color(0xE0205870u), set_prim_color(0x000000A4u)};
    TileSetup wrapped;
    wrapped.mask_s = 5;
    wrapped.mask_t = 4;
    const CommandList texture = texture_16bit_tile(0x300000 + kRaceRgba16, 32, 16, wrapped);
    list.insert(list.end(), texture.begin(), texture.end());
    const Cycle texel_primitive_alpha{15, 15, 31, 1, 7, 7, 7, 3}, modulate{1, 15, 4, 7, 1, 7, 4, 7};
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
    constexpr uint32_t kPixel = 0, kBlendColour = 2, kFog = 3, kShadeAlpha = 2, kZero = 3, kOne = 2;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> col(0, 255), uv(0, 1024);
    for (uint32_t cycles = 1; cycles <= 2; ++cycles)
        for (uint32_t cvg_dest = 0; cvg_dest < 3; ++cvg_dest)
            for (uint32_t shaded = 0; shaded < 2; ++shaded) {
                Modes m;
                m.cycle = cycles - 1;
                m.force_blend = true;
                m.rgb_dither = 0;
                m.alpha_dither = 1;
                m.cvg_dest = cvg_dest;
                const uint32_t last = cycles - 1;
                m.m1a[last] = shaded ? kFog : kBlendColour;
                m.m1b[last] = shaded ? kShadeAlpha : kPixel;
                if (cycles == 2) m.m1b[0] = kZero, m.m2b[0] = kOne;  // the first cycle passes the pixel
                list.push_back(set_other_modes(m));
                const Cycle own = shaded ? modulate : texel_primitive_alpha;
                list.push_back(set_combine(own, cycles == 2 ? pass : own));
                const uint32_t x = 4 + 50 * (cvg_dest * 2 + shaded), y = 4 + 110 * (cycles - 1);
                if (!shaded) {
                    TexRect r;
                    r.xh = (x << 2) + 1, r.yh = (y << 2) + 2, r.xl = ((x + 40) << 2) + 3, r.yl = ((y + 30) << 2) + 1;
                    r.s = 3 << 5, r.dsdx = 3 << 8;
                    list.push_back(texture_rect(r));
                    continue;
                }
                Vertex v[3] = {{x + 0.3, y + 1.6, 0, 0, 0, 0, 0, 0, 0, 0x7FFF},
                               {x + 45.2, y + 20.1, 0, 0, 0, 0, 0, 0, 0, 0x7FFF},
                               {x + 8.7, y + 100.5, 0, 0, 0, 0, 0, 0, 0, 0x7FFF}};
                for (Vertex& vv : v) vv.r = col(rng), vv.g = col(rng), vv.b = col(rng), vv.a = col(rng), vv.s = uv(rng), vv.t = uv(rng);
                list.push_back(triangle(triangle_from_vertices(v[0], v[1], v[2], true, false, true)));
            }
    list.push_back(sync_full());
    return list;
}

// Two-cycle texture rectangles blended by force with the blend colour by the pixel's alpha (half of
// them at quarter-pixel edges), which the kit draws as one cycle where their first blender cycle
// passes the pixel and their second combiner cycle the first's result; and each way of falling
// short of that one at a time: `first` and `second` the combiner's cycles, `modes` changed by `vary`.
struct TwoCycleRectCase {
    const char* name;
    Cycle first, second;
    void (*vary)(Modes& m);
};
CommandList two_cycle_rects_list(const TwoCycleRectCase& c) {
    CommandList list = image_over_cleared_depth(0x42134213u);
    for (const Command& k : {set_blend_color(0x3090C080u), set_prim_color(0x8060A0C4u), set_env_color(0x40E0A0B8u),
                             set_key_r(0x80, 0x40, 0x90), set_key_gb(0x70, 0x60, 0x30, 0xA0, 0x50, 0x80)})
        list.push_back(k);
    TileSetup wrapped;
    wrapped.mask_s = 5;
    wrapped.mask_t = 4;
    const CommandList texture = texture_16bit_tile(0x300000 + kRaceRgba16, 32, 16, wrapped);
    list.insert(list.end(), texture.begin(), texture.end());
    Modes m;
    m.cycle = 1;
    m.force_blend = true;
    m.rgb_dither = 0;
    m.alpha_dither = 1;
    m.bilinear = true;
    constexpr uint32_t kBlendColour = 2, kZero = 3, kOne = 2;
    m.m1a[1] = kBlendColour;
    m.m1b[0] = kZero, m.m2b[0] = kOne;  // the first cycle passes the pixel
    c.vary(m);
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(c.first, c.second));
    for (uint32_t quarter = 0; quarter < 2; ++quarter) {
        TexRect r;
        const uint32_t y = 10 + 60 * quarter;
        r.xh = (8 << 2) + quarter, r.yh = (y << 2) + 2 * quarter, r.xl = (200 << 2) + 3 * quarter, r.yl = ((y + 40) << 2) + quarter;
        r.s = 3 << 5, r.dsdx = 3 << 8, r.dtdy = 1 << 9;
        list.push_back(texture_rect(r));
    }
    list.push_back(sync_full());
    return list;
}

// Shaded, perspective-textured triangles over depth whose combiner blends texel 0 with a constant
// colour, (texel 0 - K) x F + K, by the shade's alpha, the shade or a constant, alpha by each kind
// of the same, in one cycle and in two (the second passing the first), filtered from one tile or
// with the LOD picking it, over memory by the pixel's alpha or anti-aliased with the alpha compare.
CommandList constant_blends_list(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(0, 320), py(0, 240), size(4, 40), col(0, 255), uv(-2048, 2048),
        ww(0x1000, 0x7FFF), zz(0, 30000);
    CommandList list = image_over_cleared_depth(0x42134213u);
    for (const Command& c : {set_prim_color(0xC0307090u), set_env_color(0x40E0A0B8u), set_blend_color(0x20406060u)})
        list.push_back(c);
    TileSetup wrapped;
    wrapped.mask_s = wrapped.mask_t = 5;
    const CommandList texture = texture_16bit_tile(0x300000 + kRaceRgba16, 32, 32, wrapped);
    list.insert(list.end(), texture.begin(), texture.end());
    const Cycle blends[] = {
        {1, 5, 11, 5, 7, 7, 7, 4},  // (texel 0 - environment) x shade alpha + environment, shade alpha
        {1, 3, 12, 3, 1, 7, 4, 7},  // (texel 0 - primitive) x environment alpha + primitive, texel 0 x shade alpha
        {1, 5, 4, 5, 1, 5, 4, 5},   // (texel 0 - environment) x shade + environment in every channel
        {1, 5, 3, 5, 7, 7, 7, 3},   // (texel 0 - environment) x primitive + environment, primitive alpha
    };
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
    for (uint32_t mode = 0; mode < 8; ++mode)
        for (const Cycle& blend : blends) {
            Modes m;
            m.cycle = mode & 1;
            m.lod = (mode >> 1) & 1;
            m.persp = m.bilinear = true;
            m.z_compare = m.z_update = true;
            m.image_read = true;
            m.antialias = m.alpha_compare = (mode >> 2) & 1;
            m.force_blend = !m.antialias;
            m.m2a[m.cycle] = 1;                     // memory by 1 - A, or by its coverage
            if (m.antialias) m.m2b[m.cycle] = 1;
            if (m.cycle) m.m1b[0] = 3, m.m2b[0] = 2;                // the first cycle passes the pixel
            list.push_back(set_other_modes(m));
            list.push_back(set_combine(blend, m.cycle ? pass : blend));
            for (int k = 0; k < 10; ++k) {
                const double cx = px(rng), cy = py(rng), s = size(rng);
                Vertex v[3];
                for (Vertex& vv : v)
                    vv = Vertex{cx + (col(rng) / 255 - 0.5) * 2 * s, cy + (col(rng) / 255 - 0.5) * 2 * s, col(rng), col(rng),
                                col(rng), col(rng), zz(rng), uv(rng), uv(rng), ww(rng)};
                list.push_back(triangle(triangle_from_vertices(v[0], v[1], v[2], true, true, true)));
            }
        }
    list.push_back(sync_full());
    return list;
}

// Shaded and unshaded perspective-textured triangles whose two cycles blend the pixel's two mip
// levels, (texel 1 - texel 0) x F + texel 0 with F the LOD fraction or the primitive's, the second
// cycle multiplying the blend by the shade or passing it on, sharpened (a negative fraction) or
// not: without depth (lean), and over depth, opaque or anti-aliased over memory; RGBA16, I4, CI8
// and RGBA32 levels.
CommandList lod_blends_list(uint32_t seed) {
    std::mt19937 rng(seed);
    CommandList list = image_over_cleared_depth(0x42134213u);
    load_whole_tmem(list, 0x300000);
    list.push_back(set_prim_color(0x80808080u, 0xA7, 1));
    const Cycle by_lod{2, 1, 13, 1, 2, 1, 0, 1}, by_primitive{2, 1, 14, 1, 2, 1, 6, 1};
    const Cycle times_shade{0, 15, 4, 7, 0, 7, 4, 7}, pass{15, 15, 31, 0, 7, 7, 7, 0};
    for (uint32_t mode = 0; mode < 24; ++mode) {
        const uint32_t kinds[] = {0, 4, 2, 5};  // RGBA16, I4, CI8, RGBA32
        mip_level_tiles(list, kinds[mode % 4], mode);
        Modes m;
        m.cycle = 1;
        m.lod = m.persp = m.bilinear = true;
        m.sharpen = mode % 3 == 1;
        m.tlut = kinds[mode % 4] == 2;
        m.z_compare = m.z_update = (mode >> 2) % 3 != 0;
        m.antialias = m.image_read = m.alpha_cvg_sel = (mode >> 2) % 3 == 2;
        m.m1b[0] = 3, m.m2b[0] = 2;  // the first cycle passes the pixel
        if (m.antialias) m.m2a[1] = m.m2b[1] = 1;  // the last weighs memory by its coverage
        list.push_back(set_other_modes(m));
        list.push_back(set_combine(mode & 1 ? by_primitive : by_lod, mode & 2 ? pass : times_shade));
        const bool shade = mode % 5 != 4;
        // Sharpened, magnified: the fraction is negative, the first cycle's sum outside 0 .. 255.
        const double texels = m.sharpen ? 256 : 4096;
        for (int k = 0; k < 10; ++k) list.push_back(triangle(random_mip_mapped_triangle(rng, shade, m.z_compare, texels)));
    }
    list.push_back(sync_full());
    return list;
}

// Lean spans (no depth, memory or next-pixel stages) are drawn by a loop of their own, which works
// texel 0 times shade out from the pixel's own values, and spans whose tiles the LOD picks by a loop
// made for the LOD, and filtered spans of one tile by loops made for its texels: the race-like frame
// (one cycle, and two with fog; CI4, CI8 and RGBA16 texels; partly covered edge pixels), the
// untextured one, textured triangles of many modes and texel kinds, with LOD and without, and the
// one blending by force with constant colours, (memory spans) those blending texel 0 with a
// constant colour, and those blending two mip levels, lean and not, leave the bytes, hidden bits
// included, that every span through the general loop leaves. So do the race-like frames over an
// image that runs past the end of memory from the middle of line 99 on (a triangle's spans there
// lie inside, partly inside or not at all).
TEST(RdpPixelLoops, LeanSpansLeaveTheBytesOfTheGeneralLoop) {
    const uint32_t at_end = kRdramSize - 100 * 320 * 2 + 320;
    const CommandList lists[] = {textured_race_list(21, 300, 0x100000, 0x300000), race_like_list(22, 300, 0x100000),
                                 texture_kinds_list(23, 600, true), texture_kinds_list(24, 600, false),
                                 forced_constant_blends_list(), constant_blends_list(25), lod_blends_list(26),
                                 textured_race_list(27, 300, at_end, 0x300000), race_like_list(28, 300, at_end)};
    for (const CommandList& list : lists) {
        auto textures = [](Rig& rig) { store_race_textures(rig, 0x300000, 5); };
        EXPECT_TRUE(drawn_bytes(list, false, textures) == drawn_bytes(list, true, textures));
    }
}

// Two-cycle rectangles drawn as one cycle leave the bytes of the general loop's two cycles, and so
// do those that differ from their one-cycle form in one stage (see two_cycle_rects_list).
TEST(RdpPixelLoops, TwoCycleRectanglesAsOneCycleLeaveTheBytesOfTheGeneralLoop) {
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0}, texel_primitive_alpha{15, 15, 31, 1, 7, 7, 7, 3};
    const TwoCycleRectCase cases[] = {
        {"first blender cycle B one, A zero", texel_primitive_alpha, pass, [](Modes&) {}},
        {"first blender cycle B 1 - A", texel_primitive_alpha, pass, [](Modes& m) { m.m1b[0] = 0, m.m2b[0] = 0; }},
        {"first blender cycle B one, A the pixel's alpha", texel_primitive_alpha, pass, [](Modes& m) { m.m1b[0] = 0; }},
        {"second combiner cycle adds the first's result times the primitive colour", texel_primitive_alpha,
         {0, 15, 3, 0, 0, 7, 3, 0}, [](Modes&) {}},
        {"first combiner cycle reads the pixel before's", {1, 0, 10, 0, 1, 7, 7, 0}, pass, [](Modes&) {}},
        {"chroma key, its alpha compared", texel_primitive_alpha, pass, [](Modes& m) { m.key = m.alpha_compare = true; }},
    };
    for (const TwoCycleRectCase& c : cases) {
        const CommandList list = two_cycle_rects_list(c);
        auto textures = [](Rig& rig) { store_race_textures(rig, 0x300000, 5); };
        EXPECT_TRUE(drawn_bytes(list, false, textures) == drawn_bytes(list, true, textures)) << c.name;
    }
}

// States whose pixels read memory, anti-alias or test depth, each over the last's drawing: anti-
// aliased opaque surfaces (one cycle, and two with fog first), forced blends with memory, the depth
// modes with coverage clamped, wrapped, zapped and saved, the alpha compare, the primitive's depth,
// the dithers, translucent surfaces' colour on coverage, edges cut out by coverage times alpha, and
// two-cycle mode's compare of the next pixel's alpha: of the shade's, scaled by coverage or not, and
// of the primitive's, dithered around the blend colour's, of unshaded triangles' too, their first
// cycle taking the primitive colour or reading the pixel before's; some again with other combiners.
// Shaded, depth-tested triangles with random alpha over a 16- or 32-bit image and its depth image.
CommandList memory_states_list(uint32_t seed, uint32_t size, uint32_t z_image = 0x300000, uint32_t color_image = 0x100000) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(-10, 170), py(-10, 130), col(0, 255), zz(0, 30000);
    CommandList list = {set_z_image(z_image),
                        set_color_image(kSize16, 160, z_image),
                        set_scissor(0, 0, 160 << 2, 120 << 2),
                        set_other_modes(fill_modes()),
                        set_fill_color(0xFFFCFFFCu),
                        fill_rect(0, 0, 159 << 2, 119 << 2),
                        set_color_image(size, 160, color_image),
                        set_fill_color(size == kSize32 ? 0x406080E0u : 0x42134213u),
                        fill_rect(0, 0, 159 << 2, 119 << 2),
                        set_fog_color(0x80A0C0FFu),
                        set_blend_color(0x20406080u),
                        set_prim_color(0x3060907Cu),
                        set_prim_depth(0x2345, 0x40)};
    auto modes = [](uint32_t cycle, std::array<uint32_t, 4> last, bool aa, bool read, bool force) {
        Modes m;
        m.cycle = cycle;
        m.z_compare = m.z_update = true;
        m.antialias = aa;
        m.alpha_cvg_sel = aa;
        m.image_read = read;
        m.force_blend = force;
        const int c = static_cast<int>(cycle);
        m.m1a[c] = last[0], m.m1b[c] = last[1], m.m2a[c] = last[2], m.m2b[c] = last[3];
        if (cycle == 1) m.m1a[0] = 0, m.m1b[0] = 3, m.m2a[0] = 0, m.m2b[0] = 2;  // the first cycle passes the pixel
        return m;
    };
    constexpr std::array<uint32_t, 4> kCoverageWeighed{0, 0, 1, 1}, kOverMemory{0, 0, 1, 0}, kPass{0, 3, 0, 2};
    std::vector<Modes> states = {modes(0, kCoverageWeighed, true, true, false), modes(1, kCoverageWeighed, true, true, false),
                                 modes(0, kOverMemory, false, true, true), modes(1, kOverMemory, false, true, true),
                                 modes(0, kPass, false, false, false), modes(0, kCoverageWeighed, true, true, false),
                                 modes(0, kCoverageWeighed, true, true, false), modes(0, kOverMemory, false, true, true),
                                 modes(0, kCoverageWeighed, true, true, false), modes(1, kPass, false, false, false),
                                 modes(0, kOverMemory, true, true, true), modes(1, kOverMemory, true, true, true),
                                 modes(0, kCoverageWeighed, true, true, false), modes(1, kOverMemory, false, true, true),
                                 modes(1, kCoverageWeighed, true, true, false), modes(1, kOverMemory, false, true, true),
                                 modes(1, kOverMemory, false, true, true), modes(1, kOverMemory, false, true, true)};
    states[1].m1a[0] = 3, states[1].m1b[0] = 2, states[1].m2b[0] = 0;  // fog by shade alpha first
    states[2].rgb_dither = states[2].alpha_dither = 0;
    states[4].rgb_dither = 1, states[4].alpha_dither = 2;
    states[5].z_mode = 1, states[5].cvg_dest = 1;  // interpenetrating, coverage wrapped
    states[6].z_mode = 3, states[6].cvg_dest = 2, states[6].z_update = false;  // decal, zapped
    states[7].z_mode = 2, states[7].cvg_dest = 3, states[7].rgb_dither = 2;   // transparent, saved
    states[8].alpha_compare = true, states[8].rgb_dither = 0, states[8].alpha_dither = 1;
    states[9].z_prim = true;
    for (Modes* m : {&states[10], &states[11]})  // translucent: colour on coverage, wrapped
        m->color_on_cvg = true, m->alpha_cvg_sel = false, m->cvg_dest = 1, m->z_mode = 2, m->z_update = false;
    states[12].cvg_x_alpha = states[12].alpha_compare = true;  // cut-out edges
    states[13].alpha_compare = true, states[13].alpha_dither = 1;
    states[14].cvg_x_alpha = states[14].alpha_compare = true;  // cut-out edges, two cycles
    states[15].alpha_compare = true, states[15].alpha_dither = 1;
    for (Modes* m : {&states[16], &states[17]}) m->alpha_compare = true, m->alpha_dither = 1;
    const Cycle primitive_alpha{15, 15, 31, 4, 7, 7, 7, 3}, primitive{15, 15, 31, 3, 7, 7, 7, 3};
    const Cycle toward_primitive{3, 0, 10, 0, 3, 0, 3, 0}, pass{15, 15, 31, 0, 7, 7, 7, 0};
    const Cycle cycles[][2] = {{primitive, pass}, {toward_primitive, pass}};
    auto vertex = [&] { return Vertex{px(rng), py(rng), col(rng), col(rng), col(rng), col(rng), zz(rng)}; };
    for (size_t i = 0; i < states.size(); ++i) {
        list.push_back(set_other_modes(states[i]));
        if (i >= 16)
            list.push_back(set_combine(cycles[i - 16][0], cycles[i - 16][1]));
        else
            list.push_back(set_combine(kShadeCycle, i == 15 ? primitive_alpha : kShadeCycle));
        const bool shaded = i < 16;
        for (int k = 0; k < 25; ++k) list.push_back(triangle(triangle_from_vertices(vertex(), vertex(), vertex(), shaded, true)));
    }
    // Combiners working out a product per channel of the shade and a constant colour (in two-cycle
    // mode the first cycle, the second passing it on), and one that does not, over some of the states.
    const Cycle shade_times_primitive{4, 15, 3, 7, 4, 7, 3, 7}, environment_times_shade{5, 15, 4, 7, 5, 7, 4, 7};
    const Cycle primitive_alone{15, 15, 31, 3, 7, 7, 7, 3}, shade_less_primitive{4, 3, 5, 7, 4, 3, 5, 7};
    list.push_back(set_prim_color(0x90C03080u));
    list.push_back(set_env_color(0x50A0F0C0u));
    const std::pair<size_t, Cycle> products[] = {{0, shade_times_primitive}, {1, environment_times_shade},
                                                 {3, primitive_alone},       {9, shade_times_primitive},
                                                 {12, environment_times_shade}, {2, shade_less_primitive}};
    for (const auto& [state, combine] : products) {
        list.push_back(set_other_modes(states[state]));
        list.push_back(set_combine(combine, states[state].cycle ? pass : combine));
        for (int k = 0; k < 25; ++k) list.push_back(triangle(triangle_from_vertices(vertex(), vertex(), vertex(), true, true)));
    }
    list.push_back(sync_full());
    return list;
}

// Spans that read memory, anti-alias or test depth are drawn by a loop of their own: it leaves the
// bytes of the colour and depth images, hidden bits included, that every span through the general
// loop leaves. Also with the depth image over the colour image's own bytes, or half a line along
// (a pixel's colour write then changes the hidden bits its depth test read, or another pixel's), and
// with the colour or the depth image running past the end of memory from line 60 on (30 for a 32-bit
// colour image: a triangle's lines then lie partly inside, and its spans inside are told apart from
// those that are not).
TEST(RdpPixelLoops, MemorySpansLeaveTheBytesOfTheGeneralLoop) {
    const uint32_t at_end = kRdramSize - 60 * 160 * 2;
    const std::pair<uint32_t, uint32_t> images[] = {
        {0x300000u, 0x100000u}, {0x100000u, 0x100000u}, {0x100000u + 160, 0x100000u}, {0x300000u, at_end}, {at_end, 0x100000u}};
    for (uint32_t size : {kSize16, kSize32})
        for (const auto& [z_image, color_image] : images) {
            SCOPED_TRACE(size);
            SCOPED_TRACE(z_image);
            SCOPED_TRACE(color_image);
            const CommandList list = memory_states_list(31 + size, size, z_image, color_image);
            const auto kit = drawn_bytes(list, false), plain = drawn_bytes(list, true);
            EXPECT_TRUE(kit.first == plain.first);
            EXPECT_TRUE(kit.second == plain.second);
        }
}

// Untextured shaded triangles without depth whose combiner mixes constants by the shade, (K1 - K2) x
// shade + K2 and its kin, by the loops made for the mix: lean in one cycle, memory weighed by its
// coverage, colour on coverage (the selectors' loop) in one cycle and two, two cycles comparing the
// next pixel's alpha, fog first. Mixes by the shade's alpha, constants whose sum leaves 0 .. 255, and
// two cycles whose first passes a constant on to the second's mix.
CommandList shade_mix_list(uint32_t seed, uint32_t size) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(-10, 170), py(-10, 130), col(0, 255);
    CommandList list = {set_color_image(size, 160, 0x100000),
                        set_scissor(0, 0, 160 << 2, 120 << 2),
                        set_other_modes(fill_modes()),
                        set_fill_color(size == kSize32 ? 0x406080E0u : 0x42134213u),
                        fill_rect(0, 0, 159 << 2, 119 << 2),
                        set_fog_color(0x80A0C0FFu),
                        set_blend_color(0x20406080u),
                        set_prim_color(0x3060907Cu),
                        set_env_color(0xD0A0F0C0u)};
    auto modes = [](uint32_t cycle, std::array<uint32_t, 4> last, bool aa) {
        Modes m;
        m.cycle = cycle;
        m.antialias = m.alpha_cvg_sel = m.image_read = aa;
        const int c = static_cast<int>(cycle);
        m.m1a[c] = last[0], m.m1b[c] = last[1], m.m2a[c] = last[2], m.m2b[c] = last[3];
        if (cycle == 1) m.m1a[0] = 0, m.m1b[0] = 3, m.m2a[0] = 0, m.m2b[0] = 2;  // the first cycle passes the pixel
        return m;
    };
    constexpr std::array<uint32_t, 4> kCoverageWeighed{0, 0, 1, 1}, kOverMemory{0, 0, 1, 0}, kPass{0, 3, 0, 2};
    std::vector<Modes> states = {modes(0, kPass, false),          modes(0, kPass, false),
                                 modes(0, kCoverageWeighed, true), modes(0, kOverMemory, true),
                                 modes(1, kOverMemory, true),      modes(1, kOverMemory, true),
                                 modes(1, kCoverageWeighed, true)};
    states[1].rgb_dither = 0, states[1].alpha_dither = 1;
    for (Modes* m : {&states[3], &states[4]})  // translucent: colour on coverage, wrapped
        m->color_on_cvg = true, m->alpha_cvg_sel = false, m->cvg_dest = 1;
    states[5].alpha_compare = true, states[5].alpha_dither = 1, states[5].force_blend = true;
    states[6].m1a[0] = 3, states[6].m1b[0] = 2, states[6].m2b[0] = 0;  // fog by shade alpha first
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
    const Cycle mix{3, 5, 4, 5, 3, 5, 4, 5}, by_shade_alpha{5, 3, 11, 3, 5, 3, 4, 3}, past_255{6, 5, 4, 6, 6, 5, 4, 6};
    const Cycle environment_on{15, 15, 31, 5, 7, 7, 7, 5}, mix_toward_combined{3, 0, 4, 0, 3, 0, 4, 0};
    auto vertex = [&] { return Vertex{px(rng), py(rng), col(rng), col(rng), col(rng), col(rng), 0}; };
    for (const Modes& m : states)
        for (const Cycle& cycle : {mix, by_shade_alpha, past_255}) {
            list.push_back(set_other_modes(m));
            list.push_back(m.cycle ? set_combine(cycle, pass) : set_combine(cycle, cycle));
            for (int k = 0; k < 12; ++k) list.push_back(triangle(triangle_from_vertices(vertex(), vertex(), vertex(), true, false)));
            if (!m.cycle) continue;
            list.push_back(set_combine(environment_on, mix_toward_combined));
            for (int k = 0; k < 12; ++k) list.push_back(triangle(triangle_from_vertices(vertex(), vertex(), vertex(), true, false)));
        }
    list.push_back(sync_full());
    return list;
}

TEST(RdpPixelLoops, ShadeMixSpansLeaveTheBytesOfTheGeneralLoop) {
    for (uint32_t size : {kSize16, kSize32}) {
        SCOPED_TRACE(size);
        const CommandList list = shade_mix_list(41 + size, size);
        EXPECT_TRUE(drawn_bytes(list, false).first == drawn_bytes(list, true).first);
    }
}

// Untextured, unshaded rectangles of one colour blended by force over memory by their alpha are drawn
// by a loop of their own, which works out each column of the dither matrices once: over random
// memory they leave the bytes, hidden bits included, that the general loop leaves, by image size,
// cycles (two with a first blender cycle of fog by the shade's alpha), alpha (none, translucent,
// opaque), dithers (noise's left to the memory spans' loop), the alpha compare, image reads and the
// coverage destinations.
TEST(RdpPixelLoops, OneColourRectanglesOverMemoryLeaveTheBytesOfTheGeneralLoop) {
    struct State {
        uint32_t cycle, rgb_dither, alpha_dither, cvg_dest;
        bool image_read, alpha_compare;
    };
    const State states[] = {{0, 3, 3, 0, false, false}, {0, 0, 1, 0, false, true}, {0, 1, 0, 2, true, false},
                            {1, 0, 3, 3, true, false},  {1, 3, 1, 1, false, true}, {0, 3, 3, 3, false, false},
                            {0, 2, 3, 1, true, false}};
    const Cycle primitive{15, 15, 31, 3, 7, 7, 7, 3}, primitive_toward_environment{3, 5, 10, 5, 3, 5, 3, 5};
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
    for (uint32_t size : {kSize16, kSize32}) {
        SCOPED_TRACE(size);
        CommandList list = {set_color_image(size, 160, 0x100000), set_scissor(0, 0, 160 << 2, 120 << 2),
                            set_blend_color(0x20406080u), set_env_color(0x50A0F0C0u), set_fog_color(0x80A0C0FFu)};
        uint32_t k = 0;
        for (const State& s : states)
            for (uint32_t alpha : {0x00u, 0x7Cu, 0xFFu})
                for (const Cycle& c : {primitive, primitive_toward_environment}) {
                    Modes m;
                    m.cycle = s.cycle;
                    m.rgb_dither = s.rgb_dither, m.alpha_dither = s.alpha_dither, m.cvg_dest = s.cvg_dest;
                    m.image_read = s.image_read, m.alpha_compare = s.alpha_compare, m.force_blend = true;
                    m.m1a[s.cycle] = 0, m.m1b[s.cycle] = 0, m.m2a[s.cycle] = 1, m.m2b[s.cycle] = 0;
                    if (s.cycle == 1) m.m1a[0] = 3, m.m1b[0] = 2, m.m2a[0] = 0, m.m2b[0] = 0;
                    list.push_back(set_other_modes(m));
                    list.push_back(set_combine(c, s.cycle ? pass : c));
                    list.push_back(set_prim_color((0x30609000u + k * 0x0B070300u) | alpha));
                    const uint32_t x0 = (k * 7) % 100, y0 = (k * 5) % 90;
                    list.push_back(fill_rect(x0 << 2, y0 << 2, (x0 + 3 + k % 50) << 2, (y0 + 2 + k % 20) << 2));
                    ++k;
                }
        list.push_back(sync_full());
        auto random_memory = [](Rig& rig) {
            std::mt19937 rng(77);
            for (uint32_t a = 0x100000; a < 0x100000 + 160 * 120 * 4; a += 2) rig.put16(a, static_cast<uint16_t>(rng()));
        };
        const auto kit = drawn_bytes(list, false, random_memory), general = drawn_bytes(list, true, random_memory);
        EXPECT_TRUE(kit.first == general.first);
        EXPECT_TRUE(kit.second == general.second);
    }
}

// Textured spans whose loop is made for their tile's texels, by kind and filter, cycles, shade and
// depth: triangles sampling random TMEM, blended over memory, leave the bytes of the colour and depth
// images, hidden bits included, that the general loop leaves.
TEST(RdpPixelLoops, TexelSpansLeaveTheBytesOfTheGeneralLoop) {
    struct TexelCase {
        const char* name;
        uint32_t cycle, fmt, size;
        bool bilinear, shade, depth;
    };
    const TexelCase cases[] = {
        {"two cycles, bilinear rgba16, unshaded, depth", 1, kTexRgba, kBits16, true, false, true},
        {"one cycle, bilinear rgba32, unshaded, depth", 0, kTexRgba, kBits32, true, false, true},
        {"one cycle, point ia8, unshaded", 0, kTexIa, kBits8, false, false, false},
        {"two cycles, point i4, shaded", 1, kTexI, kBits4, false, true, false},
    };
    constexpr uint32_t kTexels = 0x200000;
    const Cycle texel0{15, 15, 31, 1, 7, 7, 7, 1}, pass{15, 15, 31, 0, 7, 7, 7, 0};
    for (const TexelCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommandList list = {set_z_image(0x300000),        set_color_image(kSize16, 160, 0x300000),
                            set_scissor(0, 0, 160 << 2, 120 << 2), set_other_modes(fill_modes()),
                            set_fill_color(0x8000800Cu),    fill_rect(0, 0, 159 << 2, 119 << 2),
                            set_color_image(kSize16, 160, 0x100000), set_fill_color(0x42134213u),
                            fill_rect(0, 0, 159 << 2, 119 << 2)};
        load_whole_tmem(list, kTexels);
        TileSetup t;
        t.fmt = c.fmt;
        t.size = c.size;
        t.line = 8;
        t.mask_s = t.mask_t = 5;
        list.push_back(set_tile(t));
        list.push_back(set_tile_size(0, 0, 0, 31 << 2, 31 << 2));
        Modes m;
        m.cycle = c.cycle;
        m.bilinear = c.bilinear;
        m.z_compare = m.z_update = c.depth;
        m.force_blend = m.image_read = true;
        const int last = static_cast<int>(c.cycle);
        m.m1a[last] = 0, m.m1b[last] = 0, m.m2a[last] = 1, m.m2b[last] = 0;  // over memory by the pixel's alpha
        if (c.cycle == 1) m.m1a[0] = 0, m.m1b[0] = 3, m.m2a[0] = 0, m.m2b[0] = 2;  // the first cycle passes the pixel
        list.push_back(set_other_modes(m));
        list.push_back(set_combine(texel0, c.cycle == 1 ? pass : texel0));
        std::mt19937 rng(5 + c.cycle);
        std::uniform_real_distribution<double> px(-10, 170), py(-10, 130), col(0, 255), zz(0, 30000), st(-200, 1200);
        auto vertex = [&] {
            return Vertex{px(rng), py(rng), col(rng), col(rng), col(rng), col(rng), zz(rng), st(rng), st(rng)};
        };
        for (int k = 0; k < 20; ++k)
            list.push_back(triangle(triangle_from_vertices(vertex(), vertex(), vertex(), c.shade, c.depth, true)));
        list.push_back(sync_full());
        auto texels = [&](Rig& rig) {
            std::mt19937 random(77);
            for (uint32_t a = 0; a < 4096; a += 2) rig.put16(kTexels + a, static_cast<uint16_t>(random()));
        };
        const auto kit = drawn_bytes(list, false, texels), general = drawn_bytes(list, true, texels);
        EXPECT_TRUE(kit.first == general.first);
        EXPECT_TRUE(kit.second == general.second);
    }
}

// Textured rectangles whose combiner mixes constants by texel 0 ((prim - env) x texel 0 + env and
// its kin), blended by force over random memory, by the memory loop made for the mix: by texel 0 and
// by its alpha, alpha as texel alpha times a constant (A and C swapped) or mixed alike, colour of
// constants alone, sums past 255 and below zero; by the texels the loops are made for (point and
// bilinear IA8, bilinear CI8 and IA16, point IA16 through the tile's sampler), dithers, the alpha
// compare, and two cycles comparing the next pixel's alpha.
// They leave the bytes, hidden bits included, that the general loop leaves.
TEST(RdpPixelLoops, TexelMixSpansLeaveTheBytesOfTheGeneralLoop) {
    struct Texels {
        uint32_t fmt, size;
        bool bilinear;
    };
    const Texels texels[] = {{kTexIa, kBits8, false}, {kTexIa, kBits8, true}, {kTexCi, kBits8, true}, {kTexIa, kBits16, false},
                             {kTexIa, kBits16, true}};
    const Cycle tint{3, 5, 1, 5, 1, 7, 3, 7}, primitive_by_texel_alpha{15, 15, 31, 3, 1, 7, 3, 7};
    const Cycle by_texel_alpha{5, 3, 8, 3, 3, 5, 1, 5}, past_255{6, 5, 1, 6, 6, 5, 1, 6}, below_zero{3, 5, 1, 7, 3, 5, 1, 7};
    const Cycle pass{15, 15, 31, 0, 7, 7, 7, 0};
    constexpr uint32_t kTexels = 0x200000;
    for (uint32_t size : {kSize16, kSize32}) {
        SCOPED_TRACE(size);
        CommandList list = {set_color_image(size, 160, 0x100000), set_scissor(0, 0, 160 << 2, 120 << 2),
                            set_prim_color(0x3060D07Cu), set_env_color(0xD0A020C0u), set_blend_color(0x20406060u)};
        load_whole_tmem(list, kTexels);
        uint32_t k = 0;
        for (const Texels& t : texels)
            for (const Cycle& c : {tint, primitive_by_texel_alpha, by_texel_alpha, past_255, below_zero}) {
                TileSetup tile;
                tile.fmt = t.fmt, tile.size = t.size, tile.line = 8, tile.mask_s = tile.mask_t = 5;
                list.push_back(set_tile(tile));
                list.push_back(set_tile_size(0, 0, 0, 31 << 2, 31 << 2));
                Modes m;
                m.bilinear = t.bilinear, m.tlut = t.fmt == kTexCi, m.force_blend = true;
                m.rgb_dither = k % 3 == 1 ? 0 : 3, m.alpha_dither = k % 3 == 1 ? 1 : 3, m.alpha_compare = k % 3 == 2;
                // Every fourth in two cycles comparing the next pixel's alpha, the first blender cycle passing the pixel.
                m.cycle = k % 4 == 3 ? 1 : 0;
                m.alpha_compare |= m.cycle == 1;
                const int last = static_cast<int>(m.cycle);
                m.m1a[last] = 0, m.m1b[last] = 0, m.m2a[last] = 1, m.m2b[last] = 0;  // over memory by the pixel's alpha
                if (m.cycle == 1) m.m1a[0] = 0, m.m1b[0] = 3, m.m2a[0] = 0, m.m2b[0] = 2;
                list.push_back(set_other_modes(m));
                list.push_back(set_combine(c, m.cycle ? pass : c));
                TexRect r;
                r.xh = ((k * 13) % 100) << 2, r.yh = ((k * 7) % 90) << 2;
                r.xl = r.xh + ((20 + k % 37) << 2) + 2, r.yl = r.yh + ((6 + k % 23) << 2) + 1;
                r.s = static_cast<int32_t>(k * 11) << 5, r.t = static_cast<int32_t>(k * 3) << 4;
                r.dsdx = k % 2 ? 1 << 10 : 3 << 8, r.dtdy = 5 << 8;
                list.push_back(texture_rect(r));
                ++k;
            }
        list.push_back(sync_full());
        auto random_memory = [](Rig& rig) {
            std::mt19937 rng(78);
            for (uint32_t a = 0x100000; a < 0x100000 + 160 * 120 * 4; a += 2) rig.put16(a, static_cast<uint16_t>(rng()));
            for (uint32_t a = 0; a < 4096; a += 2) rig.put16(kTexels + a, static_cast<uint16_t>(rng()));
        };
        const auto kit = drawn_bytes(list, false, random_memory), general = drawn_bytes(list, true, random_memory);
        EXPECT_TRUE(kit.first == general.first);
        EXPECT_TRUE(kit.second == general.second);
    }
}

TEST(RdpTilePool, WritesTheSameBytesAsOneThread) {
    const CommandList lists[] = {mixed_list(1),
                                 mixed_list(2),
                                 race_like_list(7, 400, 0x100000),
                                 textured_race_list(8, 400, 0x100000, 0x300000),
                                 loads_past_the_copies_list(),
                                 rows_sharing_after_a_long_batch_list()};
    for (const CommandList& list : lists) {
        Rig single(1);
        store_race_textures(single, 0x300000, 5);
        single.run(list);
        for (unsigned threads : {3u, 4u}) {
            SCOPED_TRACE(threads);
            Rig pooled(threads);
            store_race_textures(pooled, 0x300000, 5);
            ASSERT_EQ(pooled.cp.tile_threads(), threads);
            pooled.run(list);
            EXPECT_TRUE(pooled.words == single.words);
            EXPECT_TRUE(pooled.cp.hidden_rdram() == single.cp.hidden_rdram());
        }
    }
}

TEST(RdpTilePool, RunsEveryJobOnceWhateverTheCountAndTheGapBetweenRuns) {
    // Counts about the most one ticket holds (65,535) and past it; runs back to back (the helpers
    // watching for the next) and after pauses (the helpers asleep).
    rdp::TilePool pool(4);
    std::vector<std::atomic<uint8_t>> hits(0x12345);
    for (unsigned count : {1u, 7u, 32u, 0xFFFFu, 0x10000u, 0x12345u}) {
        for (int pause_ms : {0, 3}) {
            for (int round = 0; round < (count >= 1000 ? 2 : pause_ms ? 20 : 300); ++round) {
                if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                for (unsigned i = 0; i < count; ++i) hits[i].store(0, std::memory_order_relaxed);
                pool.run([&](unsigned i) { hits[i].fetch_add(1, std::memory_order_relaxed); }, count);
                unsigned wrong = 0;
                for (unsigned i = 0; i < count; ++i) wrong += hits[i].load(std::memory_order_relaxed) != 1;
                ASSERT_EQ(wrong, 0u) << count << " jobs, round " << round << ", pause " << pause_ms << " ms";
            }
        }
    }
}

TEST(RdpTilePool, DrawsALongBatchWhoseCommandsComeFarApartAsOneThreadDoes) {
    // The batch is drawn as it comes, and the threads drawing it fall asleep, the one watching for
    // the next primitive too, at each pause in the commands: each part after a pause must wake one
    // of them, and the parts too long for it more (and be drawn as one thread draws it).
    const CommandList list = textured_race_list(13, 600, 0x100000, 0x300000);
    Rig single(1);
    store_race_textures(single, 0x300000, 5);
    single.run(list);
    for (size_t pauses : {1u, 7u}) {
        SCOPED_TRACE(pauses);
        Rig pooled(4);
        store_race_textures(pooled, 0x300000, 5);
        const size_t part = list.size() / (pauses + 1);
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0 && i % part == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pooled.send(list[i]);
        }
        pooled.cp.wait_for_timeline(pooled.cp.signal_timeline());
        EXPECT_TRUE(pooled.words == single.words);
        EXPECT_TRUE(pooled.cp.hidden_rdram() == single.cp.hidden_rdram());
    }
}

TEST(RdpTilePool, StartedRunsEveryJobOnceByItsFinish) {
    // The helpers alone until finish(), the caller then too; one thread runs them all at finish().
    for (unsigned threads : {1u, 4u}) {
        rdp::TilePool pool(threads);
        for (unsigned count : {1u, 3u, 7u, 32u}) {
            std::vector<std::atomic<uint8_t>> hits(count);
            const std::function<void(unsigned)> job = [&](unsigned i) { hits[i].fetch_add(1, std::memory_order_relaxed); };
            pool.start(job, count);
            pool.finish();
            unsigned wrong = 0;
            for (unsigned i = 0; i < count; ++i) wrong += hits[i].load(std::memory_order_relaxed) != 1;
            EXPECT_EQ(wrong, 0u) << count << " jobs on " << threads << " threads";
        }
    }
}

TEST(RdpTilePool, DrawsReadAfterWriteInOrderWithinOneList) {
    // Each blend reads the pixel the previous one wrote: the result depends on every step.
    Modes add;
    add.force_blend = add.image_read = true;
    add.m1a[0] = 0, add.m1b[0] = 0, add.m2a[0] = 1, add.m2b[0] = 2;  // pixel x a + memory x 1, 8 bits
    CommandList list = {set_color_image(kSize32, 64, 0x100000), set_scissor(0, 0, 64 << 2, 64 << 2),
                        set_other_modes(add), set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3})};
    for (uint32_t i = 0; i < 16; ++i) {
        list.push_back(set_prim_color(((i * 16) << 24) | 0x80u));
        list.push_back(fill_rect(0, 0, 64 << 2, 64 << 2));
    }
    Rig single(1), pooled(4);
    single.run(list);
    pooled.run(list);
    EXPECT_TRUE(pooled.words == single.words);
    uint32_t r = 0;
    for (uint32_t i = 0; i < 16; ++i) r = ((i * 16 * (0x80 >> 3) + r * 32) >> 5) & 0xFF;
    EXPECT_EQ(single.u32(0x100000 + (40 * 64 + 40) * 4) >> 24, r);
}

TEST(RdpTimeline, WaitReturnsOnceEarlierCommandsAreInMemoryAcrossThreads) {
    // Each round fills its own 64 x 64 image eight times; another thread waits for the round's
    // point and must then see the last fill in every corner.
    Rig rig(4);
    auto image = [](uint32_t round) { return 0x100000u + round * 0x4000u; };
    auto final_color = [](uint32_t round) { return 0x01000000u * round + 0xE0u; };
    std::atomic<uint64_t> point{0};
    std::atomic<int> seen{0};
    std::thread waiter([&] {
        for (uint32_t round = 1; round <= 30; ++round) {
            uint64_t v;
            while ((v = point.load()) < round) std::this_thread::yield();
            rig.cp.wait_for_timeline(round);
            for (uint32_t a : {image(round), image(round) + (63 * 64 + 63) * 4})
                if (rig.u32(a) == final_color(round)) seen.fetch_add(1);
        }
    });
    for (uint32_t round = 1; round <= 30; ++round) {
        rig.send({set_color_image(kSize32, 64, image(round)), set_scissor(0, 0, 64 << 2, 64 << 2),
                  set_other_modes(fill_modes())});
        for (uint32_t k = 0; k < 8; ++k) {
            rig.send(set_fill_color(k == 7 ? final_color(round) : 0x12345678u));
            rig.send(fill_rect(0, 0, 63 << 2, 63 << 2));
        }
        uint64_t v = rig.cp.signal_timeline();
        EXPECT_EQ(v, round);
        point.store(v);
    }
    waiter.join();
    EXPECT_EQ(seen.load(), 60);
    // A point never signalled waits only for the last one.
    rig.cp.wait_for_timeline(1000);
}

// Commands of any opcode and length with random words, plus colour and depth images at the view's
// last bytes. The view sits between guard bytes that must stay untouched.
TEST(RdpHostile, RandomWordsStayInsideTheView) {
    constexpr uint32_t kGuard = 4096;
    std::vector<uint32_t> buffer((kRdramSize + 2 * kGuard) / 4, 0xA5A5A5A5u);
    {
        rdp::CommandProcessor cp(buffer.data(), kGuard, kRdramSize, kRdramSize / 8, 0, 4);
        auto send = [&](const Command& c) { cp.enqueue_command(static_cast<unsigned>(c.size()), c.data()); };
        std::mt19937 rng(12345);
        const unsigned lengths[] = {1, 2, 4, 8, 12, 24, 28, 40, 44};
        for (int i = 0; i < 3000; ++i) {
            Command c(lengths[rng() % 9]);
            for (uint32_t& w : c) w = rng();
            // Keep most drawing inside a modest scissor so the run stays short under the sanitizers.
            if (i % 16 == 0) send(set_scissor(rng() % 256, rng() % 256, rng() % 1024, rng() % 1024));
            uint32_t op = c[0] >> 24 & 0x3F;
            if (op == 0x2D && rng() % 4) continue;
            send(c);
        }
        for (uint32_t size : {2u, 3u}) {
            send(set_color_image(size, 320, kRdramSize - 4));
            send(set_z_image(kRdramSize - 2));
            send(set_scissor(0, 0, 320 << 2, 240 << 2));
            Modes m;
            m.z_compare = m.z_update = m.image_read = m.force_blend = true;
            m.cvg_dest = 1;
            send(set_other_modes(m));
            send(fill_rect(0, 0, 320 << 2, 240 << 2));
            send(set_other_modes(fill_modes()));
            send(fill_rect(0, 0, 319 << 2, 239 << 2));
            send(set_color_image(size, 1024, 0xFFFFFF));
            send(fill_rect(0, 0, 319 << 2, 239 << 2));
        }
        cp.set_vi_register(rdp::kViStatus, 3);
        cp.set_vi_register(rdp::kViOrigin, kRdramSize - 8);
        cp.set_vi_register(rdp::kViWidth, 640);
        cp.set_vi_register(rdp::kViHStart, 0x006C02EC);
        cp.set_vi_register(rdp::kViVStart, 0x00230203);
        cp.set_vi_register(rdp::kViXScale, 0xFFF);
        cp.set_vi_register(rdp::kViYScale, 0xFFF);
        std::vector<rdp::RGBA> pixels;
        unsigned w = 0, h = 0;
        cp.scanout_sync(pixels, w, h);
        EXPECT_EQ(pixels.size(), size_t{w} * h);
    }
    for (uint32_t i = 0; i < kGuard / 4; ++i) {
        ASSERT_EQ(buffer[i], 0xA5A5A5A5u) << i;
        ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xA5A5A5A5u) << i;
    }
}

}  // namespace
}  // namespace rdp_test

// The per-pixel pipeline of one span: attributes, colour combiner, alpha compare, coverage, depth,
// blender and the write to the colour and depth images.
//
// Coverage: a pixel comes with the number of its samples inside the primitive (1 .. 8). Coverage
// times alpha scales that number by the combined alpha (with anti-aliasing a pixel left with none
// is not drawn); alpha from coverage hands the blender 32 per sample (eight make 255), or the
// scaled product. Memory's coverage is read with image reads on, else taken as full.
// Anti-aliasing blends a partly covered pixel with memory unless the depth test finds memory's
// surface hidden behind it; a whole pixel, or one over a hidden surface, replaces memory (the VI
// smooths silhouette edges from the stored coverage).
// Colour on coverage writes the colour only when the pixel's and memory's samples together reach
// full coverage; otherwise only the coverage changes.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/plain_span.h"

namespace rdp {
namespace {

// The blender's coverage shifts (see BlenderInputs) are at most this; without the depth compare the
// pixel's own slope code sets them, by how far it lies below the largest.
constexpr int32_t kMaxCoverageShift = 4;
int32_t coverage_shift_alone(int32_t code) {
    return std::min(kMaxCoverageShift, static_cast<int32_t>(kMaxDepthSlopeCode) - code);
}

// SET_PRIM_DEPTH's depth is the 15 bits above the 18-bit depth's lowest three.
constexpr uint32_t kPrimDepthMask = 0x7FFF;
constexpr unsigned kPrimDepthShift = 3;

int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t sign_extend_bits(int32_t v, int bits) {
    const uint32_t m = 1u << (bits - 1);
    return static_cast<int32_t>(((static_cast<uint32_t>(v) & ((m << 1) - 1)) ^ m) - m);
}

// A shade channel of a pixel whose attribute, stepped across the line, is `v` (s15.16 in 32 bits).
// A partly covered pixel takes it at its first covered sample, `qx` quarter pixels right and `qy`
// sub-scanlines down, from the value to 2 fraction bits and the steps to 2 (13 bits each), summed
// to 4 fraction bits. The 9 bits kept saturate: 0x100 .. 0x17F is 255, 0x180 .. 0x1FF went below 0.
int32_t shade_channel(int64_t v, int32_t step, int32_t step_y, int qx, int qy) {
    int32_t c = low32(v) >> 14;
    if (qx | qy)
        c = ((c << 2) + qx * sign_extend_bits(step >> 14, 13) + qy * sign_extend_bits(step_y >> 14, 13)) >> 4;
    else
        c >>= 2;
    return combiner_clamp(c);
}

// The 18-bit depth the compare sees, from 22 bits of the attribute (3 fraction bits of a unit
// past the 18, 2 more for a partly covered pixel's offset to its first covered sample, as with
// the shade, the steps to 22 bits). With one bit more kept, past 0x3FFFF (that bit set alone) it
// is the farthest depth; with the top bit set as well it went below zero, 0. A depth far outside
// either way wraps into the other.
uint32_t depth_at(int64_t v, int32_t step, int32_t step_y, int qx, int qy) {
    int32_t z = (low32(v) >> 10) & 0x3FFFFF;
    if (qx | qy)
        z = ((z << 2) + qx * sign_extend_bits(step >> 10, 22) + qy * sign_extend_bits(step_y >> 10, 22)) >> 5;
    else
        z >>= 3;
    switch ((z >> 17) & 3) {
    case 2: return 0x3FFFF;
    case 3: return 0;
    default: return static_cast<uint32_t>(z) & 0x3FFFF;
    }
}

// Texels 0 and 1 where a tile holds YUV texels. A cycle whose bi_lerp bit is 0 converts its texel
// to RGB (sampled as a converting cycle picks it, unblended); one whose bit is 1 filters it and
// passes it unconverted. One-cycle mode follows cycle 0's bit. With convert_one the second cycle
// takes the first cycle's texel, unconverted, rather than sampling its own tile.
void sample_yuv_pixel(const RenderState& st, const TileSampler& tile0, const TileSampler& tile1, TexCoord c,
                      bool texel1, CombinerInputs& in) {
    const OtherModes& m = st.modes;
    Color raw0{};
    if (tile0.yuv) {
        raw0 = sample_yuv(st, tile0, c.s, c.t, m.bi_lerp0);
        in.texel0 = m.bi_lerp0 ? raw0 : convert_yuv(st, raw0);
    } else {
        tile0(st, c.s, c.t, in.texel0);
        raw0 = in.texel0;
    }
    if (!texel1) return;
    Color raw1 = raw0;
    if (!m.convert_one) {
        if (!tile1.yuv) {
            tile1(st, c.s, c.t, in.texel1);
            return;
        }
        raw1 = sample_yuv(st, tile1, c.s, c.t, m.bi_lerp1);
    }
    in.texel1 = m.bi_lerp1 ? raw1 : convert_yuv(st, raw1);
}

// The LOD's neighbours: the next pixel in the span's drawing order (left of this one when the
// span is drawn right to left) at the full step, and the pixel one line down from s, t and w and
// their steps per line each kept to one fraction bit (half a unit) before the sum.
constexpr int64_t kLineNeighbourBits = ~((int64_t{1} << 15) - 1);

// The LOD's measure of a coordinate's step: a negative difference counts as its ones' complement
// (one less than its magnitude).
inline int32_t lod_step(int32_t d) { return d < 0 ? ~d : d; }

// Texel 0 and texel 1 of a pixel at s, t and w (s15.16), and the LOD fraction from the
// coordinates of its neighbours (above). One-cycle mode runs the texture unit once: its texel 1
// is texel 0; two-cycle mode fetches texel 1 only for a combiner that reads it. Without texel 1
// the combiner's plans read texel 0 in its place (see redirect_texel1), so nothing is copied.
void sample_pixel(const RenderState& st, const TileSampler* samplers, const SpanAttributes& a, const int64_t* v,
                  bool texel1, bool yuv, CombinerInputs& in) {
    TexCoord c = texture_coord(a.perspective, v[0], v[1], v[2]);
    LodChoice lod;
    lod.tile0 = a.tile;
    lod.tile1 = (a.tile + 1u) & 7;
    if (st.modes.tex_lod_en) {
        // Upscaled pixels step a part of a console pixel's step: the neighbours are taken a console
        // pixel away, so that the console's level is kept.
        const int64_t next = a.right_to_left ? -int64_t{st.scale} : int64_t{st.scale};
        TexCoord cx = texture_coord(a.perspective, v[0] + next * a.tex_dx[0], v[1] + next * a.tex_dx[1],
                                    v[2] + next * a.tex_dx[2]);
        auto below = [&](int c) {
            return (v[c] & kLineNeighbourBits) + ((a.tex_dy[c] * st.scale) & kLineNeighbourBits);
        };
        TexCoord cy = texture_coord(a.perspective, below(0), below(1), below(2));
        int32_t step = std::max(std::max(lod_step(cx.s - c.s), lod_step(cx.t - c.t)),
                                std::max(lod_step(cy.s - c.s), lod_step(cy.t - c.t)));
        lod = choose_lod(st, a.tile, a.levels, step);
        in.lod_frac = lod.frac;
    }
    if (yuv) {
        sample_yuv_pixel(st, samplers[lod.tile0 & 7], samplers[lod.tile1 & 7], c, texel1, in);
        return;
    }
    samplers[lod.tile0 & 7](st, c.s, c.t, in.texel0);
    if (texel1) samplers[lod.tile1 & 7](st, c.s, c.t, in.texel1);
}

// The per-state part of drawing a span; the combiner's plans point into `in`, which every span
// drawn by the thread reuses.
struct SpanSetup {
    uint64_t serial = 0, tmem_version = 0;
    CombinerInputs in;
    CombinerPlan plan[2];
    TileSampler samplers[8];
    PaletteColors palette;  // decoded when a tile reads the palette
    bool reads_memory = false, reads_texture = false, reads_texel1 = false, needs_noise = false;
    bool reads_next_texel = false;  // two-cycle mode's second cycle reads texel 1: the next pixel's texel 0
    bool yuv = false;               // a tile holds YUV texels
    CombinerInputs next;            // the next pixel's texels
    bool d_only[2] = {};            // a cycle whose A and B are one input: its result is D, clamped
    bool reads_coverage = false;  // memory's coverage: with image reads, and to keep it (save)
    bool counts_samples = false;  // whether any stage sees a pixel's coverage short of full
    bool plain_writes = false;    // see plain_writes()
    bool lean = false;            // see lean_span()
    uint32_t prim_dz = 1;
    // The loops of plain spans (see plain_span.h) by tile (kNoTile: the pixels sample no texel) and
    // shade; none where the general loop draws them.
    static constexpr unsigned kNoTile = 8;
    PlainSpanLoop plain_loops[kNoTile + 1][2] = {};
};

PlainSpanSetup plain_span_setup(SpanSetup& setup, const TileSampler* sampler) {
    // One-cycle mode runs the combiner's second cycle.
    return PlainSpanSetup{setup.in, setup.plan[1], setup.d_only[1], setup.needs_noise, sampler};
}

// A plan's inputs from texel 1 read texel 0 instead: the pixel's texel 1 when the texture unit
// does not fetch one of its own.
void redirect_texel1(CombinerPlan& plan, CombinerInputs& in) {
    auto redirect = [&](const int32_t*& input) {
        if (input == &in.texel1.r) input = &in.texel0.r;
        if (input == &in.texel1.g) input = &in.texel0.g;
        if (input == &in.texel1.b) input = &in.texel0.b;
        if (input == &in.texel1.a) input = &in.texel0.a;
    };
    for (auto& term : plan.rgb)
        for (const int32_t*& input : term) redirect(input);
    for (const int32_t*& input : plan.alpha) redirect(input);
}

// Whether a whole pixel of a one-cycle span writes the combined colour alone, with full coverage:
// nothing reads memory's colour or coverage, nothing scales or replaces the pixel's coverage or
// alpha, there is no depth, the blender passes the pixel through unblended, and the image is of
// 16 or 32 bits (an 8-bit image's bytes depend on their neighbours).
bool plain_writes(const RenderState& st) {
    const OtherModes& m = st.modes;
    return m.cycle_type == kOneCycle && !m.key_en && !m.cvg_times_alpha && !m.alpha_cvg_select && !m.force_blend &&
           !m.antialias_en && m.blend_m1a[0] == 0 && !m.color_on_cvg && !m.image_read_en && m.cvg_dest != kCvgSave &&
           !m.z_compare_en && !m.z_update_en && st.color.size >= kSize16;
}

// Whether a span's pixels run none of the stages that read memory's colour or coverage, scale or
// replace a pixel's coverage or alpha, key, blend by force or by coverage, test or write depth, or
// compare the next pixel's alpha, and write a 16- or 32-bit image: most shaded, textured triangles'.
// Such a pixel stores its own coverage (or full) and the blender's first cycle sees no memory.
bool lean_span(const RenderState& st, const SpanSetup& setup) {
    const OtherModes& m = st.modes;
    return !m.antialias_en && !m.cvg_times_alpha && !m.alpha_cvg_select && !m.key_en && !m.image_read_en &&
           !setup.reads_memory && !setup.reads_coverage && !m.color_on_cvg && !m.force_blend && !m.z_compare_en &&
           !m.z_update_en && !(m.cycle_type == kTwoCycle && m.alpha_compare_en) && st.color.size >= kSize16;
}

void prepare_span_setup(const RenderState& st, SpanSetup& setup) {
    const OtherModes& m = st.modes;
    const bool two_cycle = m.cycle_type == kTwoCycle;
    setup.serial = st.serial;
    setup.tmem_version = st.tmem_version ? *st.tmem_version : 0;
    setup.reads_texture = combiner_reads_texture(st, two_cycle);
    // Two-cycle mode's first cycle reads the pixel's texel 1; the second cycle's texel 1 is the next
    // pixel's texel 0 (the texture unit runs a pixel ahead).
    setup.reads_texel1 = two_cycle && combiner_cycle_reads_texel1(st.combine[0]);
    setup.reads_next_texel = two_cycle && setup.reads_texture && combiner_cycle_reads_texel1(st.combine[1]);
    setup.plan[0] = plan_combiner_cycle(st, st.combine[0], setup.in);
    setup.plan[1] = plan_combiner_cycle(st, st.combine[1], setup.in, setup.reads_next_texel);
    if (!setup.reads_texel1)
        for (CombinerPlan& p : setup.plan) redirect_texel1(p, setup.in);
    // (A - B) x C + D with A - B zero is D: (256 D + 128) >> 8.
    for (int cy = 0; cy < 2; ++cy) {
        const CombinerPlan& p = setup.plan[cy];
        setup.d_only[cy] = p.alpha[0] == p.alpha[1];
        for (int i = 0; i < 3; ++i) setup.d_only[cy] &= p.rgb[0][i] == p.rgb[1][i];
    }
    // The memory colour is read only where the blender can see it.
    setup.reads_memory = m.image_read_en;
    for (int cy = 0; cy <= (two_cycle ? 1 : 0); ++cy)
        setup.reads_memory |= m.blend_m1a[cy] == 1 || m.blend_m2a[cy] == 1 || m.blend_m2b[cy] == 1;
    setup.reads_coverage = m.image_read_en || m.cvg_dest == kCvgSave;
    // Otherwise every pixel drawn may count as whole: zap stores full and save keeps memory's.
    setup.counts_samples = m.cvg_dest == kCvgClamp || m.cvg_dest == kCvgWrap || m.antialias_en ||
                           m.cvg_times_alpha || m.alpha_cvg_select || m.color_on_cvg || m.z_compare_en;
    setup.plain_writes = plain_writes(st);
    setup.lean = lean_span(st, setup);
    setup.yuv = false;
    if (setup.reads_texture) {
        bool palette = false;
        for (unsigned i = 0; i < 8; ++i) palette |= reads_palette(st, i);
        if (palette) decode_palette(st, setup.palette);
        for (unsigned i = 0; i < 8; ++i) {
            setup.samplers[i] = plan_tile_sampler(st, i, setup.palette);
            setup.yuv |= setup.samplers[i].yuv;
        }
    }
    setup.prim_dz = primitive_depth_slope(st.prim_dz);
    // Noise feeds the combiner's noise input and the dithered alpha compare only.
    setup.needs_noise = m.alpha_compare_en && m.dither_alpha_en;
    for (const CombinerPlan& p : setup.plan)
        for (int i = 0; i < 3; ++i) setup.needs_noise |= p.rgb[0][i] == &setup.in.noise;
    for (unsigned tile = 0; tile <= SpanSetup::kNoTile; ++tile) {
        const TileSampler* sampler = tile != SpanSetup::kNoTile && setup.reads_texture ? &setup.samplers[tile] : nullptr;
        for (unsigned shade = 0; shade < 2; ++shade)
            setup.plain_loops[tile][shade] =
                setup.plain_writes ? plain_span_loop(st, sampler, shade != 0, plain_span_setup(setup, sampler), setup.yuv)
                                   : nullptr;
    }
}

// Whether the addresses of pixels [x0, x1) of line y step along it by the pixel's size: none of
// them is clamped (see pixel_address).
bool line_addresses_step(const ImageState& img, int32_t y, int32_t x0, int32_t x1) {
    return y >= 0 && x0 >= 0 && pixel_address(img, x1 - 1, y) != 0xFFFFFFFFu;
}
uint32_t pixel_bytes(const ImageState& img) { return img.size == kSize32 ? 4 : img.size == kSize16 ? 2 : 1; }

// The pixels of a span in one- or two-cycle mode, made for what the span's state and primitive use:
// the cycles, texturing, shade and depth (chosen per span from the state's set-up), and whether the
// span is lean (see lean_span). Flattened: the stages a pixel runs, small functions each, are inlined
// into the span's loop.
template <bool TwoCycle, bool Textured, bool Shade, bool Depth, bool Lean>
[[gnu::flatten]] void draw_pixels(const RdramView& mem, const RenderState& st, int32_t y, int32_t x0, int32_t x1,
                                  const SpanAttributes& attrs, int64_t dx16, const LineCoverage* coverage,
                                  SpanSetup& setup) {
    const ImageState& img = st.color;
    const OtherModes& m = st.modes;
    const RdramView& zmem = st.depth_mem ? *st.depth_mem : mem;
    constexpr bool two_cycle = TwoCycle;
    // A lean span runs none of these stages: they are known off there.
    const bool reads_memory = !Lean && setup.reads_memory, reads_coverage = !Lean && setup.reads_coverage;
    const bool image_read = !Lean && m.image_read_en, antialias = !Lean && m.antialias_en, key = !Lean && m.key_en;
    const bool cvg_times_alpha = !Lean && m.cvg_times_alpha, alpha_cvg_select = !Lean && m.alpha_cvg_select;
    const bool force_blend = !Lean && m.force_blend, color_on_cvg = !Lean && m.color_on_cvg;
    constexpr bool use_depth = Depth;
    uint32_t dz_new = 1;
    if (m.z_source_prim)
        dz_new = setup.prim_dz;
    else if (attrs.depth)
        dz_new = round_depth_slope(attrs.depth_slope);

    const int32_t code_new = static_cast<int32_t>(depth_slope_code(dz_new));
    constexpr bool textured = Textured;
    const bool texel1 = setup.reads_texel1;

    // Attributes and texture coordinates step from the span's start.
    int64_t v[5], tex[3];
    for (int c = 0; c < 5; ++c) v[c] = attrs.start[c] + ((attrs.step[c] * dx16) >> 16);
    for (int c = 0; c < 3; ++c) tex[c] = attrs.tex[c] + ((attrs.tex_dx[c] * dx16) >> 16);
    CombinerInputs& in = setup.in;
    in.combined = in.texel0 = in.texel1 = in.shade = Color{};
    in.lod_frac = 0;
    // A primitive without texture coordinates whose combiner reads texels samples its tile at
    // s = t = 0, for every pixel.
    if (!attrs.texture && setup.reads_texture) {
        const int64_t origin[3] = {};
        sample_pixel(st, setup.samplers, attrs, origin, texel1, setup.yuv, in);
    }
    const CombinerPlan& plan0 = setup.plan[0];
    const CombinerPlan& plan1 = setup.plan[1];

    // The next pixel in the span's drawing order.
    const int32_t ahead = attrs.right_to_left ? -1 : 1;
    // The colour the combiner works out for pixel `px` with attributes `pv` and texture coordinates
    // `pt`, taken at its first covered sample `qx`, `qy`, and the alpha the alpha compare sees of it
    // (the key's own with chroma key in one-cycle mode); sets the pixel's shade.
    struct Combined {
        Color c;
        int32_t compare_a = 0;
    };
    auto combine_raw = [&](int32_t px, const int64_t* pv, const int64_t* pt, int qx, int qy) {
        if constexpr (Shade)
            in.shade = Color{shade_channel(pv[0], low32(attrs.step[0]), low32(attrs.step_y[0]), qx, qy),
                             shade_channel(pv[1], low32(attrs.step[1]), low32(attrs.step_y[1]), qx, qy),
                             shade_channel(pv[2], low32(attrs.step[2]), low32(attrs.step_y[2]), qx, qy),
                             shade_channel(pv[3], low32(attrs.step[3]), low32(attrs.step_y[3]), qx, qy)};
        if (textured) {
            sample_pixel(st, setup.samplers, attrs, pt, texel1, setup.yuv, in);
            if (setup.reads_next_texel) {
                int64_t next[3];
                for (int k = 0; k < 3; ++k) next[k] = pt[k] + ahead * attrs.tex_dx[k];
                sample_pixel(st, setup.samplers, attrs, next, false, setup.yuv, setup.next);
                in.next_texel0 = setup.next.texel0;
            }
        }
        in.noise = setup.needs_noise ? static_cast<int32_t>(pixel_noise(px, y) & 0xFF) : 0;
        // One-cycle mode runs the combiner's second cycle.
        auto run_cycle = [](const CombinerPlan& p, bool d_only) {
            if (!d_only) return run_combiner(p);
            return Color{combiner_clamp(*p.rgb[3][0]), combiner_clamp(*p.rgb[3][1]), combiner_clamp(*p.rgb[3][2]),
                         combiner_clamp(*p.alpha[3])};
        };
        // A first cycle whose A and B are one input passes D, already an input's 9 bits, unchanged.
        auto run_first = [](const CombinerPlan& p, bool d_only) {
            if (!d_only) return run_first_cycle(p);
            return Color{*p.rgb[3][0], *p.rgb[3][1], *p.rgb[3][2], *p.alpha[3]};
        };
        if (two_cycle) in.combined = run_first(plan0, setup.d_only[0]);
        Combined k{run_cycle(plan1, setup.d_only[1])};
        Color& c = k.c;
        // With chroma key on, the pixel takes the key's alpha (the last cycle's sum per channel
        // against the key's widths, see chroma_key_alpha) and the blender weighs by it. In one-cycle
        // mode the alpha compare sees it too, and neither adds the alpha dither (fitted: five pixels
        // of set 3's key_yuv_05 and key_yuv_06 blend by the undithered key, and no keyed pixel of
        // the three sets is drawn otherwise). Two-cycle mode's compare sees the next pixel's alpha
        // as the combiner made it, and both take the dither (key_yuv_01 of set 3 needs it).
        // The colour is the last cycle's A input alone: the sum goes to the key.
        k.compare_a = c.a;
        if (key) {
            c.a = chroma_key_alpha(plan1);
            if (!two_cycle) k.compare_a = c.a;
            c.r = combiner_clamp(*plan1.rgb[0][0]);
            c.g = combiner_clamp(*plan1.rgb[0][1]);
            c.b = combiner_clamp(*plan1.rgb[0][2]);
        }
        return k;
    };
    // The combiner's colour as it is handed on: its samples scaled by coverage times alpha, and
    // `alpha_dither` added to it and the compare's alpha (but for one-cycle mode's key alpha); false
    // when anti-aliasing then leaves it no sample to draw.
    const bool undithered_key = key && !two_cycle;
    auto coverage_alpha = [&](Combined& k, int32_t alpha_dither, uint32_t& samples) {
        Color& c = k.c;
        // Coverage times alpha scales the samples by the combined alpha, in eighths, to four bits.
        int32_t scaled = 0;
        if (cvg_times_alpha) {
            scaled = (std::clamp(c.a, 0, 255) * static_cast<int32_t>(samples) + 4) >> 3;
            samples = static_cast<uint32_t>(scaled >> 5) & 0xF;
            // Left with none, the pixel is drawn by its sample point only without anti-aliasing.
            if (samples == 0 && antialias) return false;
        }
        // Alpha from coverage replaces the combined alpha (with coverage times alpha, by the
        // scaled product); otherwise the alpha dither is added to it.
        if (alpha_cvg_select) {
            c.a = std::min(cvg_times_alpha ? scaled : static_cast<int32_t>(samples * 32), 255);
            k.compare_a = c.a;
        } else {
            if (!undithered_key) {
                c.a = std::min(c.a + alpha_dither, 255);
                k.compare_a = std::min(k.compare_a + alpha_dither, 255);
            }
        }
        return true;
    };
    auto combine_at = [&](int32_t px, int32_t alpha_dither, const int64_t* pv, const int64_t* pt, uint32_t& samples,
                          int qx, int qy, Color& c) {
        Combined k = combine_raw(px, pv, pt, qx, qy);
        const bool drawn = coverage_alpha(k, alpha_dither, samples);
        c = k.c;
        return drawn;
    };
    // Two-cycle mode compares the combined alpha of the pixel after this one in the span's drawing
    // order (right to left for a triangle whose major edge is right), its combiner running a pixel
    // ahead, with this pixel's alpha dither.
    const bool compare_next = !Lean && two_cycle && m.alpha_compare_en;
    // Each pixel's combiner then serves twice, as the next pixel of the one before it in drawing
    // order and as itself: the last two it worked out are kept, by pixel and first covered sample
    // (a pixel's own may take another one than it does as the next), with their shade.
    struct Kept {
        int32_t x = 0;
        int qx = -1, qy = -1;
        Combined c;
        Color shade;
    };
    Kept kept[2];
    unsigned last_kept = 0;
    // Kept out of line: the loop holds the common path once.
    auto combine_kept = [&](int32_t px, const int64_t* pv, const int64_t* pt, int qx, int qy)
                            __attribute__((noinline)) {
        for (const Kept& k : kept)
            if (k.x == px && k.qx == qx && k.qy == qy) {
                in.shade = k.shade;
                return k.c;
            }
        Kept& k = kept[last_kept ^= 1];
        k.c = combine_raw(px, pv, pt, qx, qy);
        k.x = px;
        k.qx = qx;
        k.qy = qy;
        k.shade = in.shade;
        return k.c;
    };
    // With the scissor keeping one field, the dither matrices step a row every other line.
    const int32_t dither_y = st.scissor.field ? y >> 1 : y;
    // The blender's output for a pixel of combined colour `c` at `addr`.
    auto blend_pixel = [&](const Color& c, uint32_t addr, int32_t alpha_dither, int32_t shift_a, int32_t shift_b,
                           Blend blend) {
        BlenderInputs b;
        b.pixel = c;
        if (reads_memory) b.memory = read_memory_color(mem, img, addr, image_read);
        // The blender's shade alpha is dithered as the pixel's is.
        b.shade_alpha = std::min(in.shade.a + alpha_dither, 255);
        b.coverage_shift_a = static_cast<uint8_t>(shift_a);
        b.coverage_shift_b = static_cast<uint8_t>(shift_b);
        if (!two_cycle) return run_blender_cycle(st, 0, blend, b, Color{});
        const Color first = run_blender_cycle(st, 0, Blend::kForced, b, Color{});
        return run_blender_cycle(st, 1, blend, b, first);
    };
    std::optional<ByteLine> bytes;
    if (img.size <= kSize8)
        bytes.emplace(m.image_read_en || img.size == kSize4 ? ByteLine::Partner::kMemory : ByteLine::Partner::kComputed,
                      img.size == kSize4);
    const bool carried = bytes && m.image_read_en && img.size == kSize8 && st.byte_buffer;
    if (carried) bytes->carry(st.byte_buffer, mem, pixel_address(img, x0, y), pixel_address(img, x1, y));

    // Only the attributes the pixel reads step.
    auto step_attributes = [&] {
        if constexpr (Shade)
            for (int c = 0; c < 4; ++c) v[c] += attrs.step[c];
        if constexpr (Depth) v[4] += attrs.step[4];
        if constexpr (Textured)
            for (int c = 0; c < 3; ++c) tex[c] += attrs.tex_dx[c];
    };
    auto alpha_dither_at = [&](int32_t x) {
        return m.alpha_dither_sel != 3 ? alpha_dither_value(m.alpha_dither_sel, m.rgb_dither_sel, x, dither_y) : 0;
    };
    // The alpha compare keeps a pixel whose alpha reaches the blend colour's, or the noise's with
    // dithered alpha.
    auto passes_alpha_compare = [&](int32_t compared, int32_t x) {
        if (!m.alpha_compare_en) return true;
        const uint32_t noise = setup.needs_noise ? pixel_noise(x, y) : 0;
        const int32_t threshold = m.dither_alpha_en ? static_cast<int32_t>((noise >> 8) & 0xFF) : st.blend.a;
        return compared >= threshold;
    };

    // Every pixel whole (or counted so) and written plainly (see plain_writes): the stages that
    // would leave the combined colour and full coverage as they are are left out. Most texture
    // rectangles' lines are drawn so.
    const bool all_whole =
        !coverage || !setup.counts_samples || (coverage->full_x0 <= x0 && x1 <= coverage->full_x1);
    if (!two_cycle && setup.plain_writes && all_whole) {
        constexpr uint32_t kWholeStored = kFullCoverage - 1;
        const bool stepped = line_addresses_step(img, y, x0, x1);
        const uint32_t step = pixel_bytes(img);
        uint32_t addr = pixel_address(img, x0, y);
        const unsigned tile = textured ? attrs.tile & 7u : SpanSetup::kNoTile;
        if (const PlainSpanLoop loop = setup.plain_loops[tile][Shade]) {
            const TileSampler* sampler = textured ? &setup.samplers[tile] : nullptr;
            loop(mem, st, attrs, PlainSpan{y, x0, x1, dither_y, v, tex, addr, stepped}, plain_span_setup(setup, sampler));
            return;
        }
        for (int32_t x = x0; x < x1; ++x, addr += step) {
            if (x != x0) step_attributes();
            const Combined k = combine_raw(x, v, tex, 0, 0);
            if (!passes_alpha_compare(std::min(k.c.a + alpha_dither_at(x), 255), x)) continue;
            write_color(mem, st, stepped ? addr : pixel_address(img, x, y), x, dither_y, k.c, kWholeStored, nullptr);
        }
        return;
    }

    for (int32_t x = x0; x < x1; ++x) {
        if (x != x0) step_attributes();
        uint32_t samples = kFullCoverage;
        // A partly covered pixel takes its shade and depth at its first covered sample; its
        // texture coordinates stay the pixel's.
        int qx = 0, qy = 0;
        if (coverage && setup.counts_samples && !coverage->whole(x)) {
            samples = coverage->count(x, qx, qy);
            if (samples == 0) continue;
        }
        const int32_t alpha_dither = alpha_dither_at(x);
        int32_t compared = 0;
        if (compare_next) {
            const int32_t next = x + ahead;
            int64_t nv[5], nt[3];
            for (int c = 0; c < 5; ++c) nv[c] = v[c] + ahead * attrs.step[c];
            for (int c = 0; c < 3; ++c) nt[c] = tex[c] + ahead * attrs.tex_dx[c];
            // Its samples are counted whatever the pixels the span draws: without anti-aliasing a
            // pixel past them may still hold some.
            uint32_t next_samples = next < x0 || next >= x1 ? 0 : kFullCoverage;
            int nqx = 0, nqy = 0;
            if (coverage) next_samples = coverage->whole(next) ? kFullCoverage : coverage->count(next, nqx, nqy);
            Combined nc = combine_kept(next, nv, nt, nqx, nqy);
            compared = coverage_alpha(nc, alpha_dither, next_samples) ? nc.compare_a : 0;
        }
        Combined k = compare_next ? combine_kept(x, v, tex, qx, qy) : combine_raw(x, v, tex, qx, qy);
        if (!coverage_alpha(k, alpha_dither, samples)) continue;
        if (!compare_next) compared = k.compare_a;
        const Color& c = k.c;
        if (!passes_alpha_compare(compared, x)) continue;

        const uint32_t addr = pixel_address(img, x, y);
        const uint32_t stored = reads_coverage ? read_coverage(mem, img, addr) : 7;
        uint32_t memory_cvg = image_read ? stored : 7;
        // The pixel's samples and memory's (its stored value plus one) overflow a whole pixel: the
        // pixel then lies over another surface rather than completing memory's.
        const bool overflow = memory_cvg + samples > 7;

        uint32_t z_addr = 0, z_new = 0;
        bool memory_hidden = false;
        // The blender's coverage shifts: without the compare, by the pixel's slope alone.
        int32_t shift_a = 0, shift_b = coverage_shift_alone(code_new);
        if (use_depth) {
            z_addr = (st.z_addr & ~1u) + static_cast<uint32_t>((static_cast<uint64_t>(y) * img.width + x) * 2);
            z_new = m.z_source_prim ? (uint32_t{st.prim_z} & kPrimDepthMask) << kPrimDepthShift
                                    : depth_at(v[4], low32(attrs.step[4]), low32(attrs.step_y[4]), qx, qy);
            if (m.z_compare_en) {
                uint32_t dz_mem = 0;
                uint32_t z_mem = read_depth(zmem, z_addr, dz_mem);
                DepthResult d = depth_compare(m.z_mode, z_new, dz_new, z_mem, dz_mem, samples, overflow);
                if (!d.pass) continue;
                const int32_t code_mem = static_cast<int32_t>(depth_slope_code(dz_mem));
                shift_a = std::clamp(code_new - code_mem, 0, kMaxCoverageShift);
                shift_b = std::clamp(code_mem - code_new, 0, kMaxCoverageShift);
                memory_hidden = d.memory_hidden;
                samples = d.coverage;
                // Interpenetration can leave none: without anti-aliasing the pixel's sample point
                // still draws it.
                if (samples == 0 && m.antialias_en) continue;
            }
        }
        // Anti-aliasing draws a pixel over a hidden surface as if memory held no coverage; without
        // it the coverage stored still adds memory's.
        if (memory_hidden && antialias) memory_cvg = 0;
        const Blend blend = force_blend                                     ? Blend::kForced
                            : antialias && !overflow && !memory_hidden ? Blend::kAntialias
                                                                       : Blend::kNone;
        const uint32_t new_cvg = coverage_to_store(m.cvg_dest, samples, memory_cvg, stored, blend != Blend::kNone);
        if (color_on_cvg && !overflow) {
            write_coverage(mem, img, addr, new_cvg);
        } else {
            const Color out = blend_pixel(c, addr, alpha_dither, shift_a, shift_b, blend);
            write_color(mem, st, addr, x, dither_y, out, new_cvg, bytes ? &*bytes : nullptr);
        }
        if (use_depth && m.z_update_en) write_depth(zmem, z_addr, z_new, dz_new);
    }
    if (bytes && !bytes->unpaired().empty()) {
        // The pixels the pipeline worked out beside even bytes written alone give those bytes'
        // ninth bits: each is coloured as drawn, its shade taken at its first covered sample.
        // ByteLine has written the bit its buffer held, which stands where the pixel has none.
        const uint32_t row = pixel_address(img, 0, y);
        // With image reads the pipeline works out every pixel up to the one holding the line's
        // rightmost edge, sampled or not. Where it stops short of the pixel beside an even byte,
        // the buffer keeps there what a line wrote or read last: a line drawn left to right
        // leaves it in the byte's ninth bit; one drawn right to left, its first pixel, reads
        // memory's byte there (ByteLine wrote that bit already).
        int64_t right_edge = INT64_MIN;
        if (carried && coverage)
            for (int k = 0; k < 4; ++k) right_edge = std::max(right_edge, coverage->right[k]);
        for (size_t i = 0; i < bytes->unpaired().size(); ++i) {
            const uint32_t even = bytes->unpaired()[i];
            const int32_t x = static_cast<int32_t>(even - row) + 1;
            const bool worked_out = !carried || !coverage || (right_edge >> 16) >= x;
            if (!worked_out) {
                const int16_t held = bytes->carried()[i];
                if (!attrs.right_to_left && held >= 0) mem.store_ninth_bit(even, held & 1);
                continue;
            }
            int64_t pv[5], pt[3];
            for (int c = 0; c < 5; ++c) pv[c] = attrs.start[c] + ((attrs.step[c] * dx16) >> 16) + (x - x0) * attrs.step[c];
            for (int c = 0; c < 3; ++c) pt[c] = attrs.tex[c] + ((attrs.tex_dx[c] * dx16) >> 16) + (x - x0) * attrs.tex_dx[c];
            uint32_t samples = kFullCoverage;
            int qx = 0, qy = 0;
            if (coverage && !coverage->whole(x)) samples = coverage->count(x, qx, qy);
            // Without image reads the pipeline does not work out a pixel with no sample; with them
            // it takes one so as a whole one.
            if (samples == 0 && !carried) continue;
            if (samples == 0) samples = kFullCoverage;
            const int32_t alpha_dither = alpha_dither_at(x);
            Color c;
            combine_at(x, alpha_dither, pv, pt, samples, qx, qy, c);
            // Its samples overflow memory's coverage, taken as full without image reads: only a
            // forced blend blends it.
            const Blend blend = m.force_blend ? Blend::kForced : Blend::kNone;
            const Color out = blend_pixel(c, even + 1, alpha_dither, 0, coverage_shift_alone(code_new), blend);
            const int32_t dither = dither_value(m.rgb_dither_sel, x, dither_y);
            mem.store_ninth_bit(even, dither::channel8(out.g, dither < 0 ? 7 : dither) & 1);
        }
    }
}

// A 16-bit fill of the pixels at [addr, end): the fill word covers two pixels, so that each whole
// 8-byte block in memory takes the word twice and its four pixels' hidden bits in one byte.
void fill_line16(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t end, uint32_t fill) {
    for (; addr < end && (addr & 7) != 0; addr += 2) write_fill(mem, img, addr, fill);
    const uint8_t even = (fill >> 16) & 1 ? 3 : 0, odd = fill & 1 ? 3 : 0;
    const uint8_t hidden = static_cast<uint8_t>(even | odd << 2 | even << 4 | odd << 6);
    for (; end - addr >= 8 && mem.fits(addr, 8); addr += 8) {
        mem.store32(addr, fill);
        mem.store32(addr + 4, fill);
        mem.store_hidden_block(addr, hidden);
    }
    for (; addr < end; addr += 2) write_fill(mem, img, addr, fill);
}

// Fill mode's pixels [x0, x1) of line y. Where no address on the line is clamped (see
// pixel_address) they step along it rather than being worked out for each pixel.
void fill_line(const RdramView& mem, const ImageState& img, int32_t y, int32_t x0, int32_t x1, uint32_t fill) {
    if (x0 >= x1) return;
    if (line_addresses_step(img, y, x0, x1)) {
        const uint32_t step = pixel_bytes(img);
        uint32_t addr = pixel_address(img, x0, y);
        // (The end past the last pixel must not wrap round.)
        if (img.size == kSize16 && addr <= 0xFFFFFFFFu - static_cast<uint32_t>(x1 - x0) * step)
            return fill_line16(mem, img, addr, addr + static_cast<uint32_t>(x1 - x0) * step, fill);
        for (int32_t x = x0; x < x1; ++x, addr += step) write_fill(mem, img, addr, fill);
        return;
    }
    for (int32_t x = x0; x < x1; ++x) write_fill(mem, img, pixel_address(img, x, y), fill);
}

using DrawPixels = void (*)(const RdramView&, const RenderState&, int32_t, int32_t, int32_t, const SpanAttributes&,
                            int64_t, const LineCoverage*, SpanSetup&);
// A lean state has no depth.
template <bool TwoCycle, bool Textured, bool Shade>
DrawPixels draw_pixels_for(bool depth, bool lean) {
    return depth  ? &draw_pixels<TwoCycle, Textured, Shade, true, false>
           : lean ? &draw_pixels<TwoCycle, Textured, Shade, false, true>
                  : &draw_pixels<TwoCycle, Textured, Shade, false, false>;
}
template <bool TwoCycle, bool Textured>
DrawPixels draw_pixels_for(bool shade, bool depth, bool lean) {
    return shade ? draw_pixels_for<TwoCycle, Textured, true>(depth, lean)
                 : draw_pixels_for<TwoCycle, Textured, false>(depth, lean);
}
template <bool TwoCycle>
DrawPixels draw_pixels_for(bool textured, bool shade, bool depth, bool lean) {
    return textured ? draw_pixels_for<TwoCycle, true>(shade, depth, lean)
                    : draw_pixels_for<TwoCycle, false>(shade, depth, lean);
}

}  // namespace

void draw_span(const RdramView& mem, const RenderState& st, int32_t y, int32_t x0, int32_t x1,
               const SpanAttributes& attrs, int64_t dx16, const LineCoverage* coverage) {
    const ImageState& img = st.color;
    const OtherModes& m = st.modes;
    if (m.cycle_type == kFill) {
        if (st.scale > 1 && img.size == kSize16) {
            // The fill word's halves go to even and odd console pixels, whole blocks of the upscaled image.
            const int32_t n = st.scale;
            for (int32_t x = x0; x < x1;) {
                const int32_t console_x = x / n;
                // Left of 0 a block would straddle the division's rounding: one pixel at a time there.
                const int32_t block_end = x < 0 ? x + 1 : std::min(x1, (console_x + 1) * n);
                const uint32_t half = console_x & 1 ? st.fill_color & 0xFFFF : st.fill_color >> 16;
                fill_line(mem, img, y, x, block_end, half | (half << 16));
                x = block_end;
            }
            return;
        }
        fill_line(mem, img, y, x0, x1, st.fill_color);
        return;
    }
    if (m.cycle_type == kCopy) return;  // copy mode draws texture rectangles only

    // What the state implies for every span is worked out once per state and thread: the spans of a
    // small triangle are a few pixels long. The samplers keep the texels they read last: a TMEM
    // changed since (a new version, or none to tell) plans them anew.
    thread_local SpanSetup setup;
    if (setup.serial != st.serial || st.serial == 0 || !st.tmem_version || setup.tmem_version != *st.tmem_version)
        prepare_span_setup(st, setup);
    const bool textured = attrs.texture && setup.reads_texture;
    const bool depth = m.z_compare_en || m.z_update_en;
    const DrawPixels draw = m.cycle_type == kTwoCycle ? draw_pixels_for<true>(textured, attrs.shade, depth, setup.lean)
                                                      : draw_pixels_for<false>(textured, attrs.shade, depth, setup.lean);
    // In one-cycle mode each pixel is worked out on its own. A plainly written span with a long run
    // of whole pixels (a large triangle's, an upscaled one's) is drawn in three parts, so that the
    // run goes the plain way: the partly covered ends, and the run between them. The attributes
    // start each part where the whole span's would have stepped to (dx16 counts whole pixels).
    constexpr int32_t kLeastPlainRun = 16;
    if (setup.plain_writes && coverage && setup.counts_samples && (dx16 & 0xFFFF) == 0) {
        const int32_t whole0 = std::clamp(coverage->full_x0, x0, x1), whole1 = std::clamp(coverage->full_x1, whole0, x1);
        if (whole1 - whole0 >= kLeastPlainRun && (whole0 > x0 || whole1 < x1)) {
            auto part = [&](int32_t from, int32_t to) {
                if (from < to) draw(mem, st, y, from, to, attrs, dx16 + int64_t{from - x0} * 65536, coverage, setup);
            };
            part(x0, whole0);
            part(whole0, whole1);
            part(whole1, x1);
            return;
        }
    }
    draw(mem, st, y, x0, x1, attrs, dx16, coverage, setup);
}

}  // namespace rdp

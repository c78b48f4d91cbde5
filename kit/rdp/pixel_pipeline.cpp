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
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <optional>

#include "kit/threads/per_thread.h"
#include "kit/rdp/bilinear_filter.h"
#include "kit/rdp/flatten.h"
#include "kit/rdp/pipeline.h"
#include "kit/rdp/plain_span.h"
#include "kit/rdp/texture_lod.h"

namespace rdp {
namespace {

// The blender's coverage shifts (see BlenderInputs) are at most this; without the depth compare the
// pixel's own slope code sets them, by how far it lies below the largest.
constexpr int32_t kMaxCoverageShift = 4;
int32_t coverage_shift_alone(int32_t code) {
    return std::min(kMaxCoverageShift, static_cast<int32_t>(kMaxDepthSlopeCode) - code);
}
// With the compare, by how far the pixel's slope code and memory's differ, each way: the pixel's
// weight shifts by how far its code lies above memory's, memory's by how far below.
struct CoverageShifts {
    uint8_t a, b;
};
constexpr uint32_t kSlopeCodes = kMaxDepthSlopeCode + 1;
struct CoverageShiftTable {
    CoverageShifts by_codes[kSlopeCodes][kSlopeCodes];  // [the pixel's code][memory's]
    constexpr CoverageShiftTable() : by_codes() {
        for (uint32_t pixel = 0; pixel < kSlopeCodes; ++pixel)
            for (uint32_t memory = 0; memory < kSlopeCodes; ++memory) {
                const int32_t above = static_cast<int32_t>(pixel) - static_cast<int32_t>(memory);
                by_codes[pixel][memory] = {static_cast<uint8_t>(std::clamp(above, 0, kMaxCoverageShift)),
                                           static_cast<uint8_t>(std::clamp(-above, 0, kMaxCoverageShift))};
            }
    }
};
inline constexpr CoverageShiftTable kCoverageShifts{};
// A span's pixels, of slope code `code`, read theirs by memory's code.
const CoverageShifts* coverage_shifts(int32_t code) { return kCoverageShifts.by_codes[code]; }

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
// A whole pixel's is whole_shade_channel's.
int32_t sampled_shade_channel(int64_t v, int32_t step, int32_t step_y, int qx, int qy) {
    const int32_t c = low32(v) >> 14;
    return combiner_clamp(((c << 2) + qx * sign_extend_bits(step >> 14, 13) + qy * sign_extend_bits(step_y >> 14, 13)) >> 4);
}

// A whole pixel's four shade channels from its attributes `pv`, each as whole_shade_channel gives
// it, side by side: the 9 bits above a channel's 16 fraction bits offset by 128, so that their clamp
// (0x100 .. 0x17F is 255, 0x180 .. 0x1FF went below 0: see combiner_clamp) is a clamp of -128 .. 383
// to 0 .. 255, taken in 16-bit lanes. (Four table reads cost a pixel a dozen instructions more.)
Color whole_shade(const int64_t* pv) {
    auto lanes = [](const int64_t* p) { return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); };
    // The low halves of the four channels' attributes.
    const __m128i low = _mm_castps_si128(_mm_shuffle_ps(lanes(pv), lanes(pv + 2), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i offset = _mm_and_si128(_mm_add_epi32(_mm_srli_epi32(low, 16), _mm_set1_epi32(0x80)), _mm_set1_epi32(0x1FF));
    const __m128i narrow = _mm_packs_epi32(_mm_sub_epi32(offset, _mm_set1_epi32(0x80)), _mm_setzero_si128());
    const __m128i clamped = _mm_min_epi16(_mm_max_epi16(narrow, _mm_setzero_si128()), _mm_set1_epi16(255));
    Color c;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&c), _mm_unpacklo_epi16(clamped, _mm_setzero_si128()));
    return c;
}
// V x F rounded, (V F + 128) >> 8, in every channel at once, for V in 0 .. 255 and F in 0 .. 256: the
// product, rounded, stays under 2^16, so each 32-bit lane is multiplied as its low 16 bits alone (its
// high half zero in both).
Color byte_product(const Color& v, const Color& f) {
    auto lanes = [](const Color& c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c)); };
    const __m128i rounded = _mm_add_epi32(_mm_mullo_epi16(lanes(v), lanes(f)), _mm_set1_epi32(0x80));
    Color c;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&c), _mm_srli_epi32(rounded, 8));
    return c;
}

// The 18-bit depth the compare sees, from 22 bits of the attribute (3 fraction bits of a unit
// past the 18, 2 more for a partly covered pixel's offset to its first covered sample, as with
// the shade, the steps to 22 bits). With one bit more kept, past 0x3FFFF (that bit set alone) it
// is the farthest depth; with the top bit set as well it went below zero, 0. A depth far outside
// either way wraps into the other.
// `step` and `step_y` are the attribute's steps so cut (depth_step), as a span works them out once.
int32_t depth_step(int32_t step) { return sign_extend_bits(step >> 10, 22); }
uint32_t depth_at(int64_t v, int32_t step, int32_t step_y, int qx, int qy) {
    int32_t z = (low32(v) >> 10) & 0x3FFFFF;
    if (qx | qy)
        z = ((z << 2) + qx * step + qy * step_y) >> 5;
    else
        z >>= 3;
    // Most depths lie inside (the bit past the 18 clear): one test for them.
    constexpr int32_t kPast = 1 << 18, kBelowZero = 1 << 17;
    if (!(z & kPast)) [[likely]] return static_cast<uint32_t>(z) & 0x3FFFF;
    return z & kBelowZero ? 0 : 0x3FFFF;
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

// Texel 0 and texel 1 of the pixel at x whose s, t and w are `v` (s15.16), its coordinates `c`, and
// the LOD fraction (see texture_lod.cpp). One-cycle mode runs the texture unit once: its texel 1 is texel 0;
// two-cycle mode fetches texel 1 only for a combiner that reads it. Without texel 1 the combiner's
// plans read texel 0 in its place (see redirect_texel1), so nothing is copied.
void sample_pixel(const RenderState& st, const TileSampler* samplers, const SpanAttributes& a, const int64_t* v,
                  TexCoord c, int32_t x, bool texel1, bool yuv, CombinerInputs& in) {
    LodChoice lod;
    lod.tile0 = a.tile;
    lod.tile1 = (a.tile + 1u) & 7;
    if (st.modes.tex_lod_en) {
        lod = pixel_lod(st, a, v, c, x);
        in.lod_frac = lod.frac;
    }
    if (yuv) {
        sample_yuv_pixel(st, samplers[lod.tile0 & 7], samplers[lod.tile1 & 7], c, texel1, in);
        return;
    }
    samplers[lod.tile0 & 7](st, c.s, c.t, in.texel0);
    if (texel1) samplers[lod.tile1 & 7](st, c.s, c.t, in.texel1);
}

}  // namespace

// The texels a span's pixels read, where its loop is made for them: one tile's bilinear filter, for
// the kinds textured triangles read most, inlined into the loop; one tile's point sample (kPoint..),
// for the kinds the point-sampled triangles read most; or the tiles the LOD picks, its neighbours'
// offsets worked out once for the span (kMipLevels); kAny calls the tile's sampler.
enum class SpanTexels : uint8_t {
    kAny, kPalette4, kPalette8, kRgba16, kI4, kI8, kIa8, kIa16, kRgba32,
    kPointPalette8, kPointRgba16, kPointRgba32, kPointIa8, kPointI4,
    kMipLevels
};
constexpr bool point_sampled(SpanTexels t) {
    return t == SpanTexels::kPointPalette8 || t == SpanTexels::kPointRgba16 || t == SpanTexels::kPointRgba32 ||
           t == SpanTexels::kPointIa8 || t == SpanTexels::kPointI4;
}
// The texel kind a span's loop samples inline, and its colour indexes' size (palettes).
constexpr TexelKind span_texel_kind(SpanTexels t) {
    return t == SpanTexels::kRgba16 || t == SpanTexels::kPointRgba16   ? TexelKind::kRgba16
           : t == SpanTexels::kI4 || t == SpanTexels::kPointI4         ? TexelKind::kI4
           : t == SpanTexels::kI8                                      ? TexelKind::kI8
           : t == SpanTexels::kIa16                                    ? TexelKind::kIa16
           : t == SpanTexels::kRgba32 || t == SpanTexels::kPointRgba32 ? TexelKind::kRgba32
           : t == SpanTexels::kIa8 || t == SpanTexels::kPointIa8       ? TexelKind::kIa8
                                                                       : TexelKind::kPaletteRgba;
}
constexpr int span_index_size(SpanTexels t) {
    return t == SpanTexels::kPalette4                                        ? kSize4
           : t == SpanTexels::kPalette8 || t == SpanTexels::kPointPalette8 ? kSize8
                                                                             : filter::kTileIndexSize;
}
// The texels of a tile whose pixels read texel 0 alone, by the state's sampling: a loop made for them,
// or kAny.
constexpr SpanTexels span_texels_of(TexelKind kind, uint8_t index_size, bool bilinear) {
    if (!bilinear)
        return kind == TexelKind::kPaletteRgba && index_size == kSize8 ? SpanTexels::kPointPalette8
               : kind == TexelKind::kRgba16                            ? SpanTexels::kPointRgba16
               : kind == TexelKind::kRgba32                            ? SpanTexels::kPointRgba32
               : kind == TexelKind::kIa8                               ? SpanTexels::kPointIa8
               : kind == TexelKind::kI4                                ? SpanTexels::kPointI4
                                                                       : SpanTexels::kAny;
    return kind == TexelKind::kPaletteRgba || kind == TexelKind::kPaletteIa
               ? (index_size == kSize4 ? SpanTexels::kPalette4 : SpanTexels::kPalette8)
           : kind == TexelKind::kRgba16 ? SpanTexels::kRgba16
           : kind == TexelKind::kI4     ? SpanTexels::kI4
           : kind == TexelKind::kI8     ? SpanTexels::kI8
           : kind == TexelKind::kIa8    ? SpanTexels::kIa8
           : kind == TexelKind::kIa16   ? SpanTexels::kIa16
           : kind == TexelKind::kRgba32 ? SpanTexels::kRgba32
                                        : SpanTexels::kAny;
}

// The blender's last cycle as a memory span's loop works it out (see draw_memory_pixels): by the
// state's selectors, or by those of the states most drawn, known at compile time: an anti-aliased
// surface weighing memory by its coverage (P pixel, A its alpha, M memory, B memory's coverage),
// a forced blend over memory by the pixel's alpha (B 1 - A), and an opaque pixel passed through
// (no blend and no memory read).
enum class MemoryBlend : uint8_t { kAny, kCoverageWeighed, kOverMemory, kOpaque };

// The combiner's equation as a lean or memory span's loop works it out (see draw_lean_pixels,
// draw_memory_pixels): through the plans, or as a product in every channel (one-cycle mode's cycle;
// in two-cycle mode the first cycle, the second passing its result on, or the second, the first
// passing an input on: see equation_cycle), from the pixel's own values
// (see ProductTerms): texel 0 times shade, texel 0 alone, texel 0 times the primitive colour, shade
// alone, ...; or (kWithConstant) a blend of texel 0 with a constant colour (see ProductTerms), its
// loop made apart (a branch per pixel in the products' cost set 3's persp category 1% more
// instructions), for memory spans only (no lean span of the sets draws one); or (kLodBlend) two-cycle
// mode's blend of a pixel's two mip levels (see LodBlendTerms), for spans whose tiles the LOD picks;
// or (kShadeMix) a mix of the state's constants by the shade (see ShadeMixTerms), for untextured
// shaded spans; or (kTexelMix) the same mix by texel 0, for textured spans.
enum class LeanEquation : uint8_t { kPlanned, kProduct, kWithConstant, kLodBlend, kShadeMix, kTexelMix };

// A combiner cycle that works out V x F in every channel, rounded: (A - B) x C + D with B and D zero
// (A and C the two), or with A and B one input (D and one, 256). V is texel 0 in a textured span,
// the shade or one in an untextured one; F is the shade, or a constant of the state (0 .. 255) in
// every channel. The shade and texel 0, where the loop is made for its texels, lie in 0 .. 255 as
// well: the product, rounded, needs no clamp then. (The kinds are the same in every channel: a
// choice per channel cost the products of texel 0 and shade more than the plans they replace.)
//
// Or, for kWithConstant, a cycle whose colour blends texel 0 with a constant K of the state by F:
// (texel 0 - K) x F + K, B and D the one constant, F the shade's alpha, the shade, or a constant
// (the same kind in each colour channel); its alpha V x F as a product's, or (V - K) x F + K
// likewise, V texel 0's alpha, the shade's, or one. K lying in 0 .. 255 and F in 0 .. 256, the sum
// lies between V and K: it too needs no clamp where V lies in 0 .. 255 (V one, K is zero and F a
// constant: the sum is F).
enum class ProductInput : uint8_t { kTexel0, kShade, kOne };
enum class ProductFactor : uint8_t { kConstant, kShade, kShadeAlpha };
struct ProductTerms {
    ProductInput v = ProductInput::kOne;
    bool factor_is_shade = false;
    Color factor;  // F, where it is a constant
    ProductFactor colour_factor = ProductFactor::kConstant;  // the colour channels' F, kWithConstant
    ProductInput alpha_v = ProductInput::kOne;                // alpha's V, kWithConstant
    bool alpha_factor_is_shade = false;                       // alpha's F, kWithConstant
    Color offset;                                             // K, kWithConstant
    Color rounded_offset;                                     // K x 256 plus the rounding
};

// A two-cycle combiner whose first cycle blends the pixel's two texels by a fraction F,
// (texel 1 - texel 0) x F + texel 0 in every channel, F the LOD fraction or a constant of the state
// (the primitive's LOD fraction) in every channel; and whose second cycle passes the first's result
// on, or multiplies it by the shade (its alpha by the shade's alpha). Mip-mapped surfaces draw so
// (the LOD categories of sets 2 and 3, almost every pixel). The sums are the planned cycles' own
// (first_cycle_channel, then combine_channel): a sharpened fraction is negative, which takes the
// first cycle's sum outside 0 .. 255.
struct LodBlendTerms {
    bool by_lod_fraction = false;  // F is the pixel's LOD fraction, else `fraction`
    Color fraction;
    bool times_shade = false;  // the second cycle multiplies by the shade, else passes its input
};

// A cycle that mixes constants of the state by the shade, (A - B) x C + D in every channel with A,
// B and D constants (the primitive and environment colours, mostly: (K1 - K2) x shade + K2) and C the
// shade: in the colour channels each one's own or the shade's alpha in all three, in alpha the
// shade's alpha; in two-cycle mode the cycle equation_cycle finds. Untextured
// shaded surfaces draw so (most of set 1's shaded category). The sum is the planned cycle's own,
// clamped: the constants may lie anywhere in the inputs' 9 bits. (The first cycle's sum, wrapped to
// 9 bits and clamped by the second, comes to the one cycle's clamp of it.) The same terms mix by
// texel 0 where C reads it rather than the shade (kTexelMix: the menus' tinted texts and icons).
// Alpha's C may also be a constant, the channel a constant then (its difference zero).
struct ShadeMixTerms {
    bool colour_by_alpha = false;  // the colour channels' C is the factor's alpha
    Color difference;              // A - B
    Color rounded_offset;          // D x 256 plus the rounding
};

// The fields of a two-cycle state that its one-cycle form (see as_one_cycle) replaces.
struct OneCycleFields {
    OtherModes modes;
    CombinerCycle last;
};

// The switches of the stages a span that is not lean runs, as its state sets them (see SpanStages):
// side by side in the order SpanStages keeps them, so that a span takes them as one word rather
// than gathering each from the state and the set-up (two dozen instructions a span).
struct StageSwitches {
    bool reads_memory = false, reads_coverage = false, image_read = false, antialias = false, key = false;
    bool cvg_times_alpha = false, alpha_cvg_select = false, force_blend = false, color_on_cvg = false;
};

// The per-state part of drawing a span; the combiner's plans point into `in`, which every span
// drawn by the thread reuses.
struct SpanSetup {
    uint64_t serial = 0, tmem_version = 0;
    // The state planned from, kept whole: the combiner's plans point into it, and a state that
    // differs from it only in TMEM (a load between two rectangles) keeps the plans (see
    // prepare_span_setup).
    RenderState basis;
    bool planned = false, general_only = false;
    // A two-cycle state drawn as the one-cycle state it draws alike (see draws_as_one_cycle): `basis`
    // holds that state, and `two_cycle` the fields it changed, to tell the next state from the live one.
    bool as_one_cycle = false;
    OneCycleFields two_cycle;
    bool reads_palette = false;  // a tile's sampler reads the decoded palette
    CombinerInputs in;
    CombinerPlan plan[2];
    TileSampler samplers[8];
    PaletteColors palette;  // decoded when a tile reads the palette
    bool reads_memory = false, reads_texture = false, reads_texel1 = false, needs_noise = false;
    bool reads_next_texel = false;  // two-cycle mode's second cycle reads texel 1: the next pixel's texel 0
    bool yuv = false;               // a tile holds YUV texels
    // Whether a textured pixel reads texel 0 alone, from its primitive's tile (no LOD, no YUV), and
    // the loops made for each tile's texels then (see span_texels_of).
    bool texel0_alone = false;
    SpanTexels span_texels[8] = {};
    // Whether a textured pixel's tiles are picked by its LOD (no YUV): its span's loop is then made
    // for the LOD (SpanTexels::kMipLevels).
    bool mip_levels = false;
    CombinerInputs next;            // the next pixel's texels
    bool d_only[2] = {};            // a cycle whose A and B are one input: its result is D, clamped
    bool reads_coverage = false;  // memory's coverage: with image reads, and to keep it (save)
    bool counts_samples = false;  // whether any stage sees a pixel's coverage short of full
    bool plain_writes = false;    // see plain_writes()
    bool lean = false;            // see lean_span()
    bool memory = false;          // see memory_span()
    bool compares_own_alpha = false;  // see compares_own_alpha()
    StageSwitches switches;
    // An untextured, unshaded pixel's combiner reads the same inputs at every pixel: no noise, and in
    // two-cycle mode a first cycle that does not read the combined colour (the pixel before's).
    bool same_untextured_colour = false;
    MemoryBlend memory_blend = MemoryBlend::kAny;
    bool first_cycle_alone = false;  // two-cycle mode's first blender cycle reads no memory
    LeanEquation lean_equation = LeanEquation::kPlanned;
    ProductTerms product;  // with LeanEquation::kProduct
    LodBlendTerms lod_blend;  // with LeanEquation::kLodBlend
    ShadeMixTerms shade_mix;  // with LeanEquation::kShadeMix
    // The colour dither by dither row and column, -1 for none; noise is drawn per pixel instead.
    int8_t dither_rows[4][4] = {};
    // The alpha dither by dither row and column, where it is not noise (none: 0).
    int8_t alpha_dither_rows[4][4] = {};
    // Two-cycle mode's first blender cycle, planned from `basis`, for a lean span and a memory span
    // whose first cycle reads no memory.
    ForcedFirstCycle forced_first;
    uint32_t prim_dz = 1;
    // The loops of plain spans (see plain_span.h) by tile (kNoTile: the pixels sample no texel) and
    // shade; none until a span needs it.
    static constexpr unsigned kNoTile = 8;
    PlainSpanLoop plain_loops[kNoTile + 1][2] = {};
};

namespace {

// A plain span's pixel through the texture unit, where no plain loop is made for its texels: one
// cycle, texel 1 no texel of its own.
void plain_pixel_texels(const RenderState& st, const TileSampler* samplers, const SpanAttributes& a,
                        const int64_t* tex, int32_t x, bool yuv, CombinerInputs& in) {
    sample_pixel(st, samplers, a, tex, texture_coord(a.perspective, tex[0], tex[1], tex[2]), x, false, yuv, in);
}

PlainSpanSetup plain_span_setup(SpanSetup& setup, const TileSampler* sampler) {
    // One-cycle mode runs the combiner's second cycle.
    return PlainSpanSetup{setup.in,      setup.plan[1], setup.d_only[1],   setup.needs_noise,
                          sampler,       setup.samplers, setup.yuv,        &plain_pixel_texels};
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

// Whether a whole pixel of a one-cycle span writes its own colour with full coverage: nothing reads
// memory's colour or coverage, nothing scales or replaces the pixel's coverage or alpha, there is no
// depth, the blender's cycle reads neither memory's colour nor its coverage (it passes the combined
// colour or a constant one, or blends the two by force), and the image is of 16 or 32 bits (an
// 8-bit image's bytes depend on their neighbours). A forced blend leaves a whole pixel's coverage
// full as well: memory's, unread, counts as full.
bool plain_writes(const RenderState& st) {
    const OtherModes& m = st.modes;
    constexpr uint8_t kMemorySel = 1, kMemoryCoverageSel = 1;
    return m.cycle_type == kOneCycle && !m.key_en && !m.cvg_times_alpha && !m.alpha_cvg_select && !m.antialias_en &&
           m.blend_m1a[0] != kMemorySel && (!m.force_blend || (m.blend_m2a[0] != kMemorySel &&
                                                              m.blend_m2b[0] != kMemoryCoverageSel)) &&
           !m.color_on_cvg && !m.image_read_en && m.cvg_dest != kCvgSave && !m.z_compare_en && !m.z_update_en &&
           st.color.size >= kSize16;
}

// Whether a span's pixels run none of the stages that read memory's colour or coverage, scale or
// replace a pixel's coverage or alpha, key, blend by coverage, test or write depth, or compare the
// next pixel's alpha, and write a 16- or 32-bit image: most shaded, textured triangles', and
// rectangles' blended by force with a constant colour. Such a pixel stores its own coverage (or
// full) and the blender's cycles see no memory.
bool lean_span(const RenderState& st, const SpanSetup& setup) {
    const OtherModes& m = st.modes;
    constexpr uint8_t kMemoryCoverageSel = 1;
    const bool last_weighs_memory = m.blend_m2b[m.cycle_type == kTwoCycle ? 1 : 0] == kMemoryCoverageSel;
    return !m.antialias_en && !m.cvg_times_alpha && !m.alpha_cvg_select && !m.key_en && !m.image_read_en &&
           !setup.reads_memory && !setup.reads_coverage && !m.color_on_cvg && !(m.force_blend && last_weighs_memory) &&
           !m.z_compare_en && !m.z_update_en && (m.cycle_type != kTwoCycle || !m.alpha_compare_en || setup.compares_own_alpha) &&
           st.color.size >= kSize16;
}

// Whether a span that is not lean runs none of the stages the memory spans' loop leaves out (see
// draw_memory_pixels): a key; and writes a 16- or 32-bit image. Most depth-tested, blended or
// anti-aliased triangles' spans, translucent surfaces' colour on coverage among them, and two-cycle
// mode's spans comparing the next pixel's alpha.
bool memory_span(const RenderState& st, const SpanSetup& setup) {
    const OtherModes& m = st.modes;
    return !setup.lean && !m.key_en && st.color.size >= kSize16;
}

// Whether two-cycle mode's compare of the next pixel's alpha (see SpanStages::compare_next) decides
// as a compare of the pixel's own alpha would: the compare passes every alpha (its threshold the
// blend colour's alpha 0, not dithered), or the last cycle gives every pixel one alpha, which
// coverage neither scales nor replaces. Its alpha reads no input the pixel works out (a texel, the
// shade, the LOD fraction, the first cycle's alpha where that does) but through A - B of one input.
bool compares_own_alpha(const RenderState& st) {
    const OtherModes& m = st.modes;
    if (!m.dither_alpha_en && st.blend.a <= 0) return true;
    if (m.cvg_times_alpha || m.alpha_cvg_select) return false;
    auto varies = [](const CombinerCycle& c, bool combined_varies) {
        constexpr uint8_t kCombined = 0, kTexel0 = 1, kTexel1 = 2, kShade = 4, kLodFraction = 0;
        auto abd = [&](uint8_t sel) {
            return sel == kTexel0 || sel == kTexel1 || sel == kShade || (sel == kCombined && combined_varies);
        };
        const bool c_varies = c.alpha_c == kLodFraction || c.alpha_c == kTexel0 || c.alpha_c == kTexel1 ||
                              c.alpha_c == kShade;
        return abd(c.alpha_d) || (c.alpha_a != c.alpha_b && (abd(c.alpha_a) || abd(c.alpha_b) || c_varies));
    };
    return !varies(st.combine[1], varies(st.combine[0], true));
}

// Whether a combiner cycle reads the combined colour or alpha (two-cycle mode's first cycle: the
// pixel before's).
bool cycle_reads_combined(const CombinerCycle& c) {
    constexpr uint8_t kCombined = 0, kCombinedAlphaC = 7;
    return c.rgb_a == kCombined || c.rgb_b == kCombined || c.rgb_c == kCombined || c.rgb_c == kCombinedAlphaC ||
           c.rgb_d == kCombined || c.alpha_a == kCombined || c.alpha_b == kCombined || c.alpha_d == kCombined;
}

// The blender's last cycle of a memory span (see MemoryBlend).
MemoryBlend memory_blend(const RenderState& st, const SpanSetup& setup) {
    const OtherModes& m = st.modes;
    // Colour on coverage is left to the loop of any selectors: a branch per pixel in the others cost
    // the spans without it (set 1's zbuf category 1% more instructions).
    if (m.color_on_cvg) return MemoryBlend::kAny;
    const int last = m.cycle_type == kTwoCycle ? 1 : 0;
    auto selectors = [&](uint8_t m1a, uint8_t m1b, uint8_t m2a, uint8_t m2b) {
        return m.blend_m1a[last] == m1a && m.blend_m1b[last] == m1b && m.blend_m2a[last] == m2a && m.blend_m2b[last] == m2b;
    };
    if (m.antialias_en && !m.force_blend && m.image_read_en && selectors(0, 0, 1, 1)) return MemoryBlend::kCoverageWeighed;
    if (!m.antialias_en && m.force_blend && selectors(0, 0, 1, 0)) return MemoryBlend::kOverMemory;
    if (!m.antialias_en && !m.force_blend && !setup.reads_memory && !setup.reads_coverage && m.blend_m1a[last] == 0)
        return MemoryBlend::kOpaque;
    return MemoryBlend::kAny;
}

// Whether a combiner input is one of the pixel's own (`pixel`) rather than a constant of the state.
bool pixel_input(const CombinerInputs& pixel, const int32_t* input) {
    const char* p = reinterpret_cast<const char*>(input);
    const char* start = reinterpret_cast<const char*>(&pixel);
    return p >= start && p < start + sizeof(CombinerInputs);
}

// The terms of a channel of a cycle working out (V - K) x F + K (see ProductTerms), false for any
// other equation: a, b, c and d are its inputs, `passes` whether A and B are one input in each
// channel of its group (D then V or F, the other none: one, K zero). `first` and `second` are A and
// C, K the value of B and D, constants of the state and one value; with K zero the two are a
// product's, in either order.
bool channel_terms(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, bool passes,
                   const CombinerInputs& pixel, const int32_t*& first, const int32_t*& second, int32_t& offset) {
    offset = 0;
    if (passes) {
        first = d;
        second = nullptr;  // one
        return true;
    }
    first = a;
    second = c;
    if (pixel_input(pixel, b) || pixel_input(pixel, d) || *b != *d) return false;
    offset = *b;
    return offset >= 0 && offset <= 255;
}

// Whether the two cycles of a state with LOD on blend the pixel's two mip levels (see
// LodBlendTerms), and their terms: the first cycle's A texel 1, B and D texel 0 and C one fraction
// in each channel; the second's D the combined colour and alpha with A and B one input, or A the
// combined ones, C the shade's and B and D zero.
bool lod_blend_terms(const RenderState& st, const SpanSetup& setup, LodBlendTerms& t) {
    if (st.modes.cycle_type != kTwoCycle || !st.modes.tex_lod_en || setup.reads_next_texel) return false;
    const CombinerInputs& in = setup.in;
    const CombinerPlan& first = setup.plan[0];
    const CombinerPlan& last = setup.plan[1];
    const int32_t* texel0[4] = {&in.texel0.r, &in.texel0.g, &in.texel0.b, &in.texel0.a};
    const int32_t* texel1[4] = {&in.texel1.r, &in.texel1.g, &in.texel1.b, &in.texel1.a};
    const int32_t* combined[4] = {&in.combined.r, &in.combined.g, &in.combined.b, &in.combined.a};
    const int32_t* shade[4] = {&in.shade.r, &in.shade.g, &in.shade.b, &in.shade.a};
    // Term k (A, B, C, D) of channel i (alpha the fourth).
    auto term = [](const CombinerPlan& p, int i, int k) { return i < 3 ? p.rgb[k][i] : p.alpha[k]; };
    auto zero = [&](const int32_t* input) { return !pixel_input(in, input) && *input == 0; };
    const bool by_lod = term(first, 0, 2) == &in.lod_frac;
    bool passes = setup.d_only[1], times_shade = true;
    int32_t fraction[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (term(first, i, 0) != texel1[i] || term(first, i, 1) != texel0[i] || term(first, i, 3) != texel0[i])
            return false;
        const int32_t* f = term(first, i, 2);
        if (by_lod ? f != &in.lod_frac : pixel_input(in, f)) return false;
        fraction[i] = by_lod ? 0 : *f;
        passes &= term(last, i, 3) == combined[i];
        times_shade &= term(last, i, 0) == combined[i] && zero(term(last, i, 1)) && term(last, i, 2) == shade[i] &&
                       zero(term(last, i, 3));
    }
    if (!passes && !times_shade) return false;
    t.by_lod_fraction = by_lod;
    t.fraction = Color{fraction[0], fraction[1], fraction[2], fraction[3]};
    t.times_shade = !passes;
    return true;
}

// The one cycle a lean or memory span's equation is read from (see LeanEquation): one-cycle mode's;
// in two-cycle mode the first where the second passes its result on (A and B one input, D the
// combined colour and alpha), or else the second with its combined inputs reading the first's D where
// the first passes D on (A and B one input, D none of the combined ones, the pixel before's): the
// first cycle hands D's 9 bits on unchanged, and the second's sum is clamped as one cycle's. (The
// second cycle folded so goes in `folded`.) None for two cycles that both work a sum out.
const CombinerPlan* equation_cycle(const RenderState& st, const SpanSetup& setup, CombinerPlan& folded) {
    if (st.modes.cycle_type != kTwoCycle) return &setup.plan[1];
    const CombinerInputs& in = setup.in;
    const int32_t* combined[4] = {&in.combined.r, &in.combined.g, &in.combined.b, &in.combined.a};
    const CombinerPlan& first = setup.plan[0];
    const CombinerPlan& last = setup.plan[1];
    bool passes = setup.d_only[1] && last.alpha[3] == combined[3];
    for (int i = 0; i < 3; ++i) passes &= last.rgb[3][i] == combined[i];
    if (passes) return &first;
    if (!setup.d_only[0]) return nullptr;
    const int32_t* handed[4] = {first.rgb[3][0], first.rgb[3][1], first.rgb[3][2], first.alpha[3]};
    for (const int32_t* d : handed)
        if (std::find(std::begin(combined), std::end(combined), d) != std::end(combined)) return nullptr;
    folded = last;
    auto fold = [&](const int32_t*& input) {
        for (int i = 0; i < 4; ++i)
            if (input == combined[i]) input = handed[i];
    };
    for (auto& term : folded.rgb)
        for (const int32_t*& input : term) fold(input);
    for (const int32_t*& input : folded.alpha) fold(input);
    return &folded;
}

// Whether a lean or memory span's cycle `p` (see equation_cycle) mixes constants by `factor` (see
// ShadeMixTerms), the shade or texel 0, and the mix's terms. A channel whose A is the factor and B
// zero mixes by it as well, A and C swapped ((F - 0) x K = (K - 0) x F: the menus' texel alpha times
// the primitive's); one of constants alone is its constant sum (difference zero).
bool shade_mix_terms(const CombinerInputs& in, const CombinerPlan& p, const Color& factor, ShadeMixTerms& t) {
    const int32_t* by[4] = {&factor.r, &factor.g, &factor.b, &factor.a};
    // Term k (A, B, C, D) of channel i (alpha the fourth).
    auto term = [](const CombinerPlan& p, int i, int k) { return i < 3 ? p.rgb[k][i] : p.alpha[k]; };
    const bool by_alpha = p.rgb[2][0] == by[3];
    int32_t difference[4], offset[4];
    for (int i = 0; i < 4; ++i) {
        const int32_t* f = by[i < 3 && !by_alpha ? i : 3];
        const int32_t *a = term(p, i, 0), *b = term(p, i, 1), *c = term(p, i, 2), *d = term(p, i, 3);
        if (c != f && a == f && !pixel_input(in, b) && *b == 0) std::swap(a, c);
        if (pixel_input(in, a) || pixel_input(in, b) || pixel_input(in, d)) return false;
        if (c == f) {
            difference[i] = *a - *b;
            offset[i] = *d;
        } else if (!pixel_input(in, c)) {
            difference[i] = 0;
            offset[i] = combine_channel(*a, *b, *c, *d);
        } else {
            return false;
        }
    }
    t.colour_by_alpha = by_alpha;
    t.difference = Color{difference[0], difference[1], difference[2], difference[3]};
    t.rounded_offset = Color{offset[0] * 256 + 0x80, offset[1] * 256 + 0x80, offset[2] * 256 + 0x80, offset[3] * 256 + 0x80};
    return true;
}

// Whether a lean or memory span's cycle `p` (see equation_cycle) works out a product or a blend of
// texel 0 with a constant (see LeanEquation), and its terms.
LeanEquation product_equation(const CombinerInputs& in, const CombinerPlan& p, ProductTerms& out) {
    const int32_t* texel[4] = {&in.texel0.r, &in.texel0.g, &in.texel0.b, &in.texel0.a};
    const int32_t* shade[4] = {&in.shade.r, &in.shade.g, &in.shade.b, &in.shade.a};
    bool rgb_passes = true;
    for (int i = 0; i < 3; ++i) rgb_passes &= p.rgb[0][i] == p.rgb[1][i];
    const bool alpha_passes = p.alpha[0] == p.alpha[1];
    // Each channel's V, F and K.
    ProductInput v[4];
    ProductFactor f[4];
    int32_t factor[4] = {}, offset[4] = {};
    for (int i = 0; i < 4; ++i) {
        const int32_t *first, *second;
        const bool fits = i < 3 ? channel_terms(p.rgb[0][i], p.rgb[1][i], p.rgb[2][i], p.rgb[3][i], rgb_passes, in, first, second, offset[i])
                                : channel_terms(p.alpha[0], p.alpha[1], p.alpha[2], p.alpha[3], alpha_passes, in, first, second, offset[i]);
        if (!fits) return LeanEquation::kPlanned;
        // V: texel 0, the shade, or one; F the other, the shade, its alpha or a constant. A product's
        // two may swap; with K, A is V.
        if (offset[i] == 0 && (second == texel[i] || (second == shade[i] && first != texel[i]))) std::swap(first, second);
        if (first == texel[i]) v[i] = ProductInput::kTexel0;
        else if (first == shade[i]) v[i] = ProductInput::kShade;
        else if (!second) v[i] = ProductInput::kOne, second = first;
        else return LeanEquation::kPlanned;
        f[i] = second == shade[i] ? ProductFactor::kShade : second == shade[3] ? ProductFactor::kShadeAlpha : ProductFactor::kConstant;
        if (f[i] == ProductFactor::kConstant) {
            if (!second || pixel_input(in, second) || *second < 0 || *second > 255) {
                if (second || v[i] == ProductInput::kOne) return LeanEquation::kPlanned;
                factor[i] = 256;  // V alone
            } else {
                factor[i] = *second;
            }
        }
    }
    ProductTerms t;
    t.factor = Color{factor[0], factor[1], factor[2], factor[3]};
    t.v = v[0];
    t.factor_is_shade = f[0] == ProductFactor::kShade;
    bool product = true;
    for (int i = 0; i < 4; ++i)
        product &= offset[i] == 0 && v[i] == t.v && f[i] == f[0] && f[i] != ProductFactor::kShadeAlpha;
    // A blend: texel 0 in each colour channel, by one kind of F.
    bool blend = v[0] == ProductInput::kTexel0;
    for (int i = 0; i < 3; ++i) blend &= v[i] == v[0] && f[i] == f[0];
    if (!product && !blend) return LeanEquation::kPlanned;
    if (!product) {
        t.colour_factor = f[0];
        t.alpha_v = v[3];
        t.alpha_factor_is_shade = f[3] != ProductFactor::kConstant;
        t.offset = Color{offset[0], offset[1], offset[2], offset[3]};
        t.rounded_offset = Color{offset[0] * 256 + 0x80, offset[1] * 256 + 0x80, offset[2] * 256 + 0x80, offset[3] * 256 + 0x80};
    }
    out = t;
    return product ? LeanEquation::kProduct : LeanEquation::kWithConstant;
}

// The equation a lean or memory span's loop works out (see LeanEquation), and its terms, from the
// cycle equation_cycle finds. Its texel 0 is the pixel's own (the texture unit fetches no texel 1 and
// reads no next pixel's), but for a blend of two mip levels.
LeanEquation lean_equation(const RenderState& st, SpanSetup& setup) {
    // (A lean span blending by force has a loop of its own, which runs the plans.)
    if (!(setup.lean || setup.memory) || (setup.lean && st.modes.force_blend)) return LeanEquation::kPlanned;
    if (lod_blend_terms(st, setup, setup.lod_blend)) return LeanEquation::kLodBlend;
    if (setup.reads_texel1 || setup.reads_next_texel) return LeanEquation::kPlanned;
    CombinerPlan folded;
    const CombinerPlan* cycle = equation_cycle(st, setup, folded);
    if (!cycle) return LeanEquation::kPlanned;
    const LeanEquation product = product_equation(setup.in, *cycle, setup.product);
    if (product != LeanEquation::kPlanned) return product;
    // (A product of the shade and a constant is a mix too, the cheaper way.)
    if (shade_mix_terms(setup.in, *cycle, setup.in.shade, setup.shade_mix)) return LeanEquation::kShadeMix;
    return shade_mix_terms(setup.in, *cycle, setup.in.texel0, setup.shade_mix) ? LeanEquation::kTexelMix
                                                                                : LeanEquation::kPlanned;
}

// Whether a two-cycle state draws each pixel as one-cycle mode would draw it by its first combiner
// cycle and its last blender cycle (see as_one_cycle): its second combiner cycle passes the first's
// result (A and B one input, so D, the combined colour and alpha, clamped, which is one cycle's
// clamped sum: the first cycle's 9 bits clamp as the one cycle's sum does); its first cycle reads
// neither the pixel before's combined colour nor texel 1 (one cycle's texel 1 is texel 0); its
// first blender cycle hands the pixel on whole (P and M the pixel, weighed 32nds that sum to 32:
// B 1 - A, or B one with A zero); and the stages the two modes run apart are off: LOD, the key, YUV
// texels, and the compare of the next pixel's alpha where it may differ from the pixel's own. Most
// two-cycle texture rectangles draw so (sets 1's texrect and 2's menu): as one cycle they take the
// plain spans' and the one-cycle loops made for their texels.
bool draws_as_one_cycle(const RenderState& st) {
    const OtherModes& m = st.modes;
    if (m.cycle_type != kTwoCycle || m.tex_lod_en || m.key_en) return false;
    // Colour A and B share the six common inputs; from 8 on both are zero (6 and 7 differ).
    constexpr uint8_t kCombined = 0, kCommonInputs = 6, kFirstRgbZero = 8;
    const CombinerCycle& first = st.combine[0];
    const CombinerCycle& last = st.combine[1];
    const bool rgb_passes = (last.rgb_a == last.rgb_b && last.rgb_a < kCommonInputs) ||
                            (last.rgb_a >= kFirstRgbZero && last.rgb_b >= kFirstRgbZero);
    // (Alpha's A and B read the same list: one selector, one input.)
    const bool alpha_passes = last.alpha_a == last.alpha_b;
    if (!rgb_passes || !alpha_passes || last.rgb_d != kCombined || last.alpha_d != kCombined) return false;
    if (cycle_reads_combined(first) || combiner_cycle_reads_texel1(first)) return false;
    constexpr uint8_t kPixelSel = 0, kOneMinusA = 0, kOneSel = 2, kZeroAlpha = 3;
    const bool pixel_whole = m.blend_m1a[0] == kPixelSel && m.blend_m2a[0] == kPixelSel &&
                             (m.blend_m2b[0] == kOneMinusA || (m.blend_m2b[0] == kOneSel && m.blend_m1b[0] == kZeroAlpha));
    if (!pixel_whole || (m.alpha_compare_en && !compares_own_alpha(st))) return false;
    for (const TileDesc& tile : st.tiles)
        if (texel_kind(st, tile) == TexelKind::kYuv16) return false;
    return true;
}
// The one-cycle form of such a state: its first combiner cycle and last blender cycle as one
// cycle's (one-cycle mode runs the combiner's second cycle and the blender's first).
void fold_to_one_cycle(RenderState& st) {
    OtherModes& m = st.modes;
    m.cycle_type = kOneCycle;
    st.combine[1] = st.combine[0];
    m.blend_m1a[0] = m.blend_m1a[1];
    m.blend_m1b[0] = m.blend_m1b[1];
    m.blend_m2a[0] = m.blend_m2a[1];
    m.blend_m2b[0] = m.blend_m2b[1];
}
// The state's two-cycle fields put in place of the set-up's, or back: `basis` and `fields` swap theirs.
void swap_two_cycle_fields(RenderState& basis, OneCycleFields& fields) {
    std::swap(basis.modes, fields.modes);
    std::swap(basis.combine[1], fields.last);
}

// See use_general_pixel_loop (rdp.h): read once per state and thread, when its set-up is made.
std::atomic<bool> general_pixel_loop_only{false};

// Whether two states differ only in the texture they read: their tiles, and the TMEM (its bytes,
// version and decoded palette). The set-up plans its samplers from those, all else from the rest.
bool differ_only_in_texture(const RenderState& a, const RenderState& b) {
    static_assert(std::is_standard_layout_v<RenderState> && std::is_trivially_copyable_v<RenderState>);
    static_assert(offsetof(RenderState, tiles) < offsetof(RenderState, tmem) &&
                  offsetof(RenderState, tmem) < offsetof(RenderState, shared_palette) &&
                  offsetof(RenderState, tmem_version) < offsetof(RenderState, shared_palette) &&
                  offsetof(RenderState, shared_palette) < offsetof(RenderState, color));
    // Compared as bytes: padding that differs only makes the set-up plan again.
    auto bytes = [](const RenderState& st, size_t offset) { return reinterpret_cast<const char*>(&st) + offset; };
    const size_t first = offsetof(RenderState, modes), gap = offsetof(RenderState, tiles);
    const size_t resume = offsetof(RenderState, color);
    return std::memcmp(bytes(a, first), bytes(b, first), gap - first) == 0 &&
           std::memcmp(bytes(a, resume), bytes(b, resume), sizeof(RenderState) - resume) == 0;
}

// What the tiles of the set-up's state decide: the samplers (with the palette decoded, where one reads
// it) and the loops made for their texels, none made yet.
void plan_texture_reads(SpanSetup& setup) {
    const RenderState& st = setup.basis;
    const OtherModes& m = st.modes;
    setup.yuv = false;
    setup.reads_palette = false;
    if (setup.reads_texture) {
        for (unsigned i = 0; i < 8; ++i) setup.reads_palette |= reads_palette(st, i);
        const PaletteColors& decoded = setup.reads_palette ? shared_palette(st, setup.palette) : setup.palette;
        for (unsigned i = 0; i < 8; ++i) {
            setup.samplers[i] = plan_tile_sampler(st, i, decoded);
            setup.yuv |= setup.samplers[i].yuv;
        }
    }
    setup.texel0_alone = !setup.general_only && setup.reads_texture && !m.tex_lod_en && !setup.yuv &&
                          !setup.reads_texel1 && !setup.reads_next_texel;
    setup.mip_levels = !setup.general_only && setup.reads_texture && m.tex_lod_en && !setup.yuv;
    for (unsigned i = 0; setup.texel0_alone && i < 8; ++i)
        setup.span_texels[i] = span_texels_of(texel_kind(st, st.tiles[i]), st.tiles[i].size, m.sample_type != 0);
    // Each plain loop is made when a span first needs it: a state mostly draws from one tile, with
    // shade or without (made for every tile and both, they were two fifths of the menu frame's
    // set-up on the pool).
    for (auto& loops : setup.plain_loops) loops[0] = loops[1] = nullptr;
}

// The set-up of a state that differs from the last one planned only in TMEM: the samplers forget the
// texels they kept and read the palette decoded from the new TMEM; the rest stands. (On the menu
// frame each rectangle loads its own texture: planning each whole was a tenth of its instructions.)
void refresh_tmem(const RenderState& st, SpanSetup& setup) {
    if (setup.reads_palette) {
        const PaletteColors& decoded = shared_palette(st, setup.palette);
        for (TileSampler& sampler : setup.samplers)
            if (sampler.palette) sampler.palette = decoded.data();
    }
    for (const TileSampler& sampler : setup.samplers) sampler.forget_texels();
}

void prepare_span_setup(const RenderState& live, SpanSetup& setup) {
    const bool general_only = general_pixel_loop_only.load(std::memory_order_relaxed);
    // A state drawn as one cycle is told from the live one by its own two-cycle fields.
    if (setup.as_one_cycle) swap_two_cycle_fields(setup.basis, setup.two_cycle);
    const bool same_plans = setup.planned && setup.general_only == general_only && differ_only_in_texture(live, setup.basis);
    if (setup.as_one_cycle) swap_two_cycle_fields(setup.basis, setup.two_cycle);
    setup.serial = live.serial;
    setup.tmem_version = live.tmem_version ? *live.tmem_version : 0;
    if (same_plans) {
        // Only the samplers, where the tiles differ too (a rectangle that sets its tile's size
        // besides loading its texture: most of the menus' rectangles).
        const bool same_tiles = std::memcmp(live.tiles, setup.basis.tiles, sizeof live.tiles) == 0;
        if (!same_tiles) std::memcpy(setup.basis.tiles, live.tiles, sizeof live.tiles);
        setup.basis.tmem = live.tmem;
        setup.basis.tmem_version = live.tmem_version;
        setup.basis.shared_palette = live.shared_palette;
        same_tiles ? refresh_tmem(live, setup) : plan_texture_reads(setup);
        return;
    }
    setup.basis = live;
    setup.planned = true;
    setup.general_only = general_only;
    setup.as_one_cycle = !general_only && draws_as_one_cycle(live);
    if (setup.as_one_cycle) {
        setup.two_cycle = OneCycleFields{live.modes, live.combine[1]};
        fold_to_one_cycle(setup.basis);
    }
    // Planned from the set-up's own copy, which lives as long as the plans.
    const RenderState& st = setup.basis;
    const OtherModes& m = st.modes;
    const bool two_cycle = m.cycle_type == kTwoCycle;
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
    setup.switches = StageSwitches{setup.reads_memory, setup.reads_coverage, m.image_read_en,   m.antialias_en,
                                   m.key_en,           m.cvg_times_alpha,     m.alpha_cvg_select, m.force_blend,
                                   m.color_on_cvg};
    // Otherwise every pixel drawn may count as whole: zap stores full and save keeps memory's.
    setup.counts_samples = m.cvg_dest == kCvgClamp || m.cvg_dest == kCvgWrap || m.antialias_en ||
                           m.cvg_times_alpha || m.alpha_cvg_select || m.color_on_cvg || m.z_compare_en;
    setup.plain_writes = !general_only && plain_writes(st);
    setup.compares_own_alpha = two_cycle && m.alpha_compare_en && compares_own_alpha(st);
    setup.lean = !general_only && lean_span(st, setup);
    setup.memory = !general_only && memory_span(st, setup);
    // (Only a memory span's loop reads these two.)
    setup.memory_blend = setup.memory ? memory_blend(st, setup) : MemoryBlend::kAny;
    setup.first_cycle_alone = setup.memory && m.blend_m1a[0] != 1 && m.blend_m2a[0] != 1 && m.blend_m2b[0] != 1;
    setup.forced_first = ForcedFirstCycle(st);
    plan_texture_reads(setup);
    setup.lean_equation = lean_equation(st, setup);
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t k = 0; k < 4; ++k)
            setup.dither_rows[row][k] = static_cast<int8_t>(m.rgb_dither_sel == 2 ? 0 : dither_value(m.rgb_dither_sel, k, row));
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t k = 0; k < 4; ++k)
            setup.alpha_dither_rows[row][k] = static_cast<int8_t>(
                m.alpha_dither_sel >= 2 ? 0 : alpha_dither_value(m.alpha_dither_sel, m.rgb_dither_sel, k, row));
    setup.prim_dz = primitive_depth_slope(st.prim_dz);
    // Noise feeds the combiner's noise input and the dithered alpha compare only.
    setup.needs_noise = m.alpha_compare_en && m.dither_alpha_en;
    for (const CombinerPlan& p : setup.plan)
        for (int i = 0; i < 3; ++i) setup.needs_noise |= p.rgb[0][i] == &setup.in.noise;
    setup.same_untextured_colour = !setup.needs_noise && !(two_cycle && cycle_reads_combined(st.combine[0]));
}

// Whether the addresses of pixels [x0, x1) of line y step along it by the pixel's size: none of
// them is clamped (see pixel_address).
bool line_addresses_step(const ImageState& img, int32_t y, int32_t x0, int32_t x1) {
    return y >= 0 && x0 >= 0 && pixel_address(img, x1 - 1, y) != 0xFFFFFFFFu;
}
// (By table: a memory span's set-up asks it several times, and the chain of compares cost more.)
uint32_t pixel_bytes(const ImageState& img) {
    static constexpr uint8_t kBytes[4] = {1, 1, 2, 4};  // by PixelSize, a two-bit field
    return kBytes[img.size & 3];
}
// Whether pixels [x0, x1) of lines y0 ..= y1 of an image whose first pixel lies at `base`, `width`
// pixels of `bytes` a line, have bytes inside `mem` that do not wrap round: from the first line's
// first pixel to the last line's end, which holds every line's own. Sets them, [first, end). Worked
// in 64 bits, where a clamped address (see pixel_address) lies past 32.
[[gnu::always_inline]] inline bool block_bytes_inside(const RdramView& mem, uint64_t base, uint32_t width, uint64_t bytes,
                                                      int32_t y0, int32_t y1, int32_t x0, int32_t x1, uint32_t& first,
                                                      uint32_t& end) {
    if ((y0 | x0) < 0 || x0 >= x1 || y0 > y1) return false;
    const uint64_t first64 = base + (static_cast<uint64_t>(y0) * width + static_cast<uint64_t>(x0)) * bytes;
    const uint64_t end64 = base + (static_cast<uint64_t>(y1) * width + static_cast<uint64_t>(x1)) * bytes;
    if (end64 > 0xFFFFFFFFu) return false;
    first = static_cast<uint32_t>(first64);
    end = static_cast<uint32_t>(end64);
    return mem.holds(first, end);
}
// Whether colour bytes [first, end) in `mem` and depth bytes [z_first, z_end) in `zmem` lie apart
// (see SpanDepth::hidden_stays).
inline bool depth_bytes_apart(const RdramView& mem, const RdramView& zmem, uint32_t first, uint32_t end, uint32_t z_first,
                              uint32_t z_end) {
    return zmem.hidden != mem.hidden || z_end <= first || end <= z_first;
}
// The colour image's first pixel, its address aligned to the pixel's size.
uint32_t image_base(const ImageState& img) {
    return img.size == kSize32 ? img.addr & ~3u : img.size == kSize16 ? img.addr & ~1u : img.addr;
}
// Whether pixels [x0, x1) of line y, x0 < x1, have addresses that step along it (see
// line_addresses_step) and bytes [first, end) that do not wrap round and lie in `mem`; sets
// `first` and `end`. (Inline: every span of a memory loop asks, and the two addresses clamped took a
// few dozen instructions.)
[[gnu::always_inline]] inline bool span_bytes_inside(const RdramView& mem, const ImageState& img, int32_t y, int32_t x0,
                                                     int32_t x1, uint32_t& first, uint32_t& end) {
    return block_bytes_inside(mem, image_base(img), img.width, pixel_bytes(img), y, y, x0, x1, first, end);
}

// The stages a pixel of a span runs in one- or two-cycle mode, a function each, made for what the
// span's state and primitive use: the cycles, texturing, shade and depth (chosen per span from the
// state's set-up), whether the span is lean (see lean_span), and the texels it filters (see
// SpanTexels). The span's loops are flattened: the stages are inlined into them. The general loop
// and each memory span's loop are functions of their own rather than inlined into draw_pixels: a
// span pays one call, and each instance of draw_pixels stays small (holding eight loops each, the
// unit took 11 minutes to compile at -O3, against 5 so).
template <bool TwoCycle, bool Textured, bool Shade, bool Depth, bool Lean, SpanTexels Texels = SpanTexels::kAny>
struct SpanStages {
    static constexpr bool kDepth = Depth, kTwoCycle = TwoCycle, kTextured = Textured, kShade = Shade;
    static constexpr SpanTexels kTexels = Texels;
    // The colour the combiner works out for a pixel, and the alpha the alpha compare sees of it
    // (the key's own with chroma key in one-cycle mode).
    struct Combined {
        Color c;
        int32_t compare_a = 0;
    };

    const RdramView& mem;
    const RenderState& st;
    const OtherModes& m;
    const ImageState& img;
    const RdramView& zmem;
    const SpanAttributes& attrs;
    SpanSetup& setup;
    CombinerInputs& in;
    const int32_t y;
    // With the scissor keeping one field, the dither matrices step a row every other line.
    const int32_t dither_y;
    // A lean span runs none of these stages: they are known off there. (Taken from the set-up's
    // switches, which hold them in this order: see StageSwitches.)
    const bool reads_memory = !Lean && setup.switches.reads_memory, reads_coverage = !Lean && setup.switches.reads_coverage;
    const bool image_read = !Lean && setup.switches.image_read, antialias = !Lean && setup.switches.antialias;
    const bool key = !Lean && setup.switches.key, cvg_times_alpha = !Lean && setup.switches.cvg_times_alpha;
    const bool alpha_cvg_select = !Lean && setup.switches.alpha_cvg_select, force_blend = !Lean && setup.switches.force_blend;
    const bool color_on_cvg = !Lean && setup.switches.color_on_cvg;
    // The code of the pixel's depth slope.
    const int32_t code_new;
    // The next pixel in the span's drawing order.
    const int32_t ahead;
    // Two-cycle mode compares the combined alpha of the pixel after this one in the span's drawing
    // order (right to left for a triangle whose major edge is right), its combiner running a pixel
    // ahead, with this pixel's alpha dither.
    bool compare_next() const { return !Lean && TwoCycle && m.alpha_compare_en; }
    // Each pixel's combiner then serves twice, as the next pixel of the one before it in drawing
    // order and as itself: the last two it worked out are kept, by pixel and first covered sample
    // (a pixel's own may take another one than it does as the next), with their shade. (Kept apart
    // from the stages, which the loop then holds in registers.)
    struct KeptCombined {
        struct Kept {
            int32_t x = 0;
            int qx = -1, qy = -1;
            Combined c;
            Color shade;
        };
        Kept kept[2];
        unsigned last = 0;
    };
    // The span's start lies dx16 (s15.16 pixels) left of its first pixel x0.
    const int32_t x0;
    const int64_t dx16;
    // The tile a loop made for its texels samples (see filtered_texel), found once for the span; and
    // whether its pixels' perspective quotients are offset alone (neither axis shifted: see
    // offset_quotient).
    const TileSampler& span_sampler;
    const bool offsets_quotients;
    // Whether the divides of the span's pixels, and of the one past either end that two-cycle mode's
    // compare sees, neither overflow nor clamp (see quotients_inside): they then take the divide
    // without the checks. (Off for pixels past the span's own, which finish_byte_line works out.)
    bool divides_inside = false;
    // Spans this long or longer are checked: a shorter one's check costs about what its pixels save
    // (checking every span, the race-like frame took 2% more instructions).
    static constexpr int64_t kLeastCheckedDivides = 8;
    // A span whose tiles the LOD picks: what its pixels' LOD shares (others keep nothing, which
    // every span would otherwise clear).
    struct NoLodPlan {};
    std::conditional_t<Texels == SpanTexels::kMipLevels, LodPlan, NoLodPlan> lod_plan;
    explicit SpanStages(const Span& span)
        : mem(*span.mem), st(*span.st), m(st.modes), img(st.color), zmem(*span.zmem), attrs(*span.attrs),
          setup(*span.setup), in(setup.in), y(span.y), dither_y(y >> span.dither_shift),
          // (A lean span's blender weighs by no coverage: its slope is not needed.)
          code_new(Lean ? 0 : static_cast<int32_t>(depth_slope_code(span.dz))),
          ahead(attrs.right_to_left ? -1 : 1), x0(span.x0), dx16(span.dx16), span_sampler(*span.sampler),
          offsets_quotients(span.offsets_quotients) {
        if constexpr (Textured) {
            int64_t first[3] = {}, last[3] = {};
            if (attrs.perspective && int64_t{span.x1} - span.x0 >= kLeastCheckedDivides) {
                divides_run(span, first, last);
                divides_inside = quotients_inside(first, last);
            }
            if constexpr (Texels == SpanTexels::kMipLevels) {
                lod_plan = plan_lod(st, attrs);
                lod_plan.neighbours_inside = divides_inside && lod_neighbours_inside(lod_plan, first, last);
            }
        }
        // (A product in a lean span reads none of them but the texel sampled below.)
        if (!Lean || equation() == LeanEquation::kPlanned) clear_inputs();
        sample_origin();
    }
    // The combiner's inputs the plans read, cleared for the span.
    void clear_inputs() {
        in.combined = in.texel0 = in.texel1 = in.shade = Color{};
        in.lod_frac = 0;
    }
    // A primitive without texture coordinates whose combiner reads texels samples its tile at
    // s = t = 0, for every pixel.
    void sample_origin() {
        if (!attrs.texture && setup.reads_texture) {
            const int64_t origin[3] = {};
            sample_pixel(st, setup.samplers, attrs, origin, texture_coord(attrs.perspective, 0, 0, 0), x0,
                         setup.reads_texel1, setup.yuv, in);
        }
    }

    // The s, t and w of the pixel one before the span's first and one past its last (see
    // divides_inside).
    void divides_run(const Span& span, int64_t* first, int64_t* last) const {
        int64_t v[5];
        first_attributes(v, first);
        const int64_t after = int64_t{span.x1} - span.x0;
        for (int c = 0; c < 3; ++c) {
            last[c] = first[c] + after * attrs.tex_dx[c];
            first[c] -= attrs.tex_dx[c];
        }
    }
    // For pixels outside the span's.
    void check_every_divide() {
        divides_inside = false;
        if constexpr (Texels == SpanTexels::kMipLevels) lod_plan.neighbours_inside = false;
    }
    // The texture coordinates of a pixel whose s, t and w are `pt`.
    TexCoord coord(const int64_t* pt) const {
        return divides_inside ? inside_texture_coord(pt[0], pt[1], pt[2])
                              : texture_coord(attrs.perspective, pt[0], pt[1], pt[2]);
    }

    // The first pixel's attributes (shade r, g, b, a and depth) and texture coordinates (s, t, w).
    // Those the pixels do not read are left at zero.
    // (dx16 counts whole pixels: a step times their number, rather than times dx16 shifted back.)
    void first_attributes(int64_t* v, int64_t* tex) const {
        const int64_t n = dx16 >> 16;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) v[c] = Shade ? attrs.start[c] + attrs.step[c] * n : 0;
        v[4] = Depth ? attrs.start[4] + attrs.step[4] * n : 0;
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) tex[c] = Textured ? attrs.tex[c] + attrs.tex_dx[c] * n : 0;
    }
    // Pixel x's.
    void attributes_at(int32_t x, int64_t* v, int64_t* tex) const {
        first_attributes(v, tex);
        const int64_t n = int64_t{x} - x0;
        for (int c = 0; c < 5; ++c) v[c] += n * attrs.step[c];
        for (int c = 0; c < 3; ++c) tex[c] += n * attrs.tex_dx[c];
    }
    // To the next pixel's: only the attributes the pixel reads step.
    void step(int64_t* v, int64_t* tex) const {
        if constexpr (Shade)
            for (int c = 0; c < 4; ++c) v[c] += attrs.step[c];
        if constexpr (Depth) v[4] += attrs.step[4];
        if constexpr (Textured)
            for (int c = 0; c < 3; ++c) tex[c] += attrs.tex_dx[c];
    }

    // The coverage whose samples a span's pixels count: none when no stage sees a pixel's coverage
    // short of full, so that each counts as whole.
    const LineCoverage* counted(const LineCoverage* coverage) const {
        return setup.counts_samples ? coverage : nullptr;
    }
    // Pixel x's samples and its first covered sample `qx`, `qy` by `counted` (see counted); false for
    // a pixel with none inside, which is not drawn.
    static bool pixel_samples(const LineCoverage* counted, int32_t x, uint32_t& samples, int& qx, int& qy) {
        samples = kFullCoverage;
        qx = qy = 0;
        if (!counted || counted->whole(x)) return true;
        samples = counted->count(x, qx, qy);
        return samples != 0;
    }

    // The shade of a pixel with attributes `pv`, taken at its first covered sample `qx`, `qy`.
    Color shade_at(const int64_t* pv, int qx, int qy) const {
        if (!(qx | qy))
            return Color{whole_shade_channel(pv[0]), whole_shade_channel(pv[1]), whole_shade_channel(pv[2]),
                         whole_shade_channel(pv[3])};
        auto channel = [&](int c) {
            return sampled_shade_channel(pv[c], low32(attrs.step[c]), low32(attrs.step_y[c]), qx, qy);
        };
        return Color{channel(0), channel(1), channel(2), channel(3)};
    }
    // The same, a whole pixel's four channels clamped side by side (see whole_shade): for a caller that
    // takes them side by side as well, stored whole or multiplied in four lanes. (Where the channels
    // are taken one by one, as a mix by the shade takes them, the table reads cost less.)
    Color shade_in_lanes(const int64_t* pv, int qx, int qy) const {
        if (!(qx | qy)) return whole_shade(pv);
        return shade_at(pv, qx, qy);
    }

    // The colour the combiner works out for pixel `px` with attributes `pv` and texture coordinates
    // `pt`, taken at its first covered sample `qx`, `qy`; sets the pixel's shade.
    Combined combine(int32_t px, const int64_t* pv, const int64_t* pt, int qx, int qy) {
        if constexpr (Shade) in.shade = shade_in_lanes(pv, qx, qy);
        if constexpr (Textured && Texels == SpanTexels::kMipLevels) {
            level_texels(pt, px, setup.reads_texel1, in);
            if (setup.reads_next_texel) {
                int64_t next[3];
                for (int k = 0; k < 3; ++k) next[k] = pt[k] + ahead * attrs.tex_dx[k];
                level_texels(next, px + ahead, false, setup.next);
                in.next_texel0 = setup.next.texel0;
            }
        } else if constexpr (Textured && Texels != SpanTexels::kAny) {
            filtered_texel(pt, in.texel0);
        } else if constexpr (Textured) {
            sample_pixel(st, setup.samplers, attrs, pt, coord(pt), px, setup.reads_texel1, setup.yuv, in);
            if (setup.reads_next_texel) {
                int64_t next[3];
                for (int k = 0; k < 3; ++k) next[k] = pt[k] + ahead * attrs.tex_dx[k];
                sample_pixel(st, setup.samplers, attrs, next, coord(next), px + ahead, false, setup.yuv, setup.next);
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
        const CombinerPlan& plan0 = setup.plan[0];
        const CombinerPlan& plan1 = setup.plan[1];
        // A first cycle whose A and B are one input passes D, already an input's 9 bits, unchanged.
        auto run_first = [](const CombinerPlan& p, bool d_only) {
            if (!d_only) return run_first_cycle(p);
            return Color{*p.rgb[3][0], *p.rgb[3][1], *p.rgb[3][2], *p.alpha[3]};
        };
        if (TwoCycle) in.combined = run_first(plan0, setup.d_only[0]);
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
            if (!TwoCycle) k.compare_a = c.a;
            c.r = combiner_clamp(*plan1.rgb[0][0]);
            c.g = combiner_clamp(*plan1.rgb[0][1]);
            c.b = combiner_clamp(*plan1.rgb[0][2]);
        }
        return k;
    }

    // The equation a lean or memory span's loop works out here: a product reading texel 0 without
    // texture coordinates (sampled once for the span) is left to the plans where the span's pixels
    // sample no texel, so that products of the shade and constants need no clamp.
    LeanEquation equation() const { return equation_of(setup); }
    static LeanEquation equation_of(const SpanSetup& setup) {
        // A blend of two mip levels where the LOD picks the span's tiles (see lod_blend_made).
        if (setup.lean_equation == LeanEquation::kLodBlend)
            return lod_blend_made() ? LeanEquation::kLodBlend : LeanEquation::kPlanned;
        // A mix by the shade where the span's loops are made for it (see shade_mix_made).
        if (setup.lean_equation == LeanEquation::kShadeMix)
            return shade_mix_made() ? LeanEquation::kShadeMix : LeanEquation::kPlanned;
        // A mix by texel 0 where the span's loops are made for it (see texel_mix_made).
        if (setup.lean_equation == LeanEquation::kTexelMix)
            return texel_mix_made() ? LeanEquation::kTexelMix : LeanEquation::kPlanned;
        const bool reads_texel = setup.product.v == ProductInput::kTexel0;
        return Textured != reads_texel ? LeanEquation::kPlanned : setup.lean_equation;
    }

    // The combiner's product in every channel (see ProductTerms), from the pixel's own values, for
    // pixel x with attributes `pv` and texture coordinates `pt` at its first covered sample `qx`,
    // `qy`; sets `shade_alpha`, the pixel's shade alpha.
    Color product(int32_t x, const int64_t* pv, const int64_t* pt, int qx, int qy, int32_t& shade_alpha) {
        // A texel of a loop made for its texels lies in 0 .. 255.
        constexpr bool kBytes = Textured && Texels != SpanTexels::kAny && Texels != SpanTexels::kMipLevels;
        Color shade, texel;
        own_inputs<kBytes>(x, pv, pt, qx, qy, shade, texel);
        const ProductTerms& p = setup.product;
        shade_alpha = shade.a;
        Color v = texel;
        if constexpr (!Textured) v = p.v == ProductInput::kShade ? shade : Color{256, 256, 256, 256};
        const Color f = p.factor_is_shade ? shade : p.factor;
        if constexpr (kBytes) return byte_product(v, f);
        // Two-cycle mode's second cycle clamps the first's sum, as one-cycle mode's cycle does.
        auto times = [](int32_t t, int32_t sh) {
            if constexpr (!Textured || (Texels != SpanTexels::kAny && Texels != SpanTexels::kMipLevels))
                return (t * sh + 0x80) >> 8;
            return TwoCycle ? combiner_clamp(first_cycle_channel(t, 0, sh, 0)) : combine_channel(t, 0, sh, 0);
        };
        return Color{times(v.r, f.r), times(v.g, f.g), times(v.b, f.b), times(v.a, f.a)};
    }
    // The pixel's own shade and texel 0 a product or a blend with a constant reads (see product).
    // (`InLanes`: the shade is taken side by side, see shade_in_lanes.)
    template <bool InLanes = false>
    void own_inputs(int32_t x, const int64_t* pv, const int64_t* pt, int qx, int qy, Color& shade, Color& texel) {
        shade = Color{};
        if constexpr (Shade) shade = InLanes ? shade_in_lanes(pv, qx, qy) : shade_at(pv, qx, qy);
        texel = Color{};
        if constexpr (Textured && Texels == SpanTexels::kMipLevels) {
            level_texels(pt, x, false, in);
            texel = in.texel0;
        } else if constexpr (Textured && Texels != SpanTexels::kAny) {
            filtered_texel(pt, texel);
        } else if constexpr (Textured) {
            sample_pixel(st, setup.samplers, attrs, pt, coord(pt), x, false, setup.yuv, in);
            texel = in.texel0;
        }
    }
    // `texel` blended with the state's constant (see ProductTerms, kWithConstant), by the pixel's shade `shade`
    // or a constant.
    Color texel_with_constant(const Color& texel, const Color& shade) const {
        const ProductTerms& p = setup.product;
        const Color f = p.colour_factor == ProductFactor::kShadeAlpha ? Color{shade.a, shade.a, shade.a, 0}
                        : p.colour_factor == ProductFactor::kShade    ? shade
                                                                      : p.factor;
        const int32_t alpha_v = p.alpha_v == ProductInput::kTexel0 ? texel.a : p.alpha_v == ProductInput::kShade ? shade.a : 256;
        const int32_t alpha_f = p.alpha_factor_is_shade ? shade.a : p.factor.a;
        // Two-cycle mode's second cycle clamps the first's sum, as one-cycle mode's cycle does.
        auto lerp = [](int32_t v, int32_t k, int32_t rounded_k, int32_t f) {
            if constexpr (Texels != SpanTexels::kAny && Texels != SpanTexels::kMipLevels) return ((v - k) * f + rounded_k) >> 8;
            return combine_channel(v, k, f, k);
        };
        return Color{lerp(texel.r, p.offset.r, p.rounded_offset.r, f.r), lerp(texel.g, p.offset.g, p.rounded_offset.g, f.g),
                     lerp(texel.b, p.offset.b, p.rounded_offset.b, f.b), lerp(alpha_v, p.offset.a, p.rounded_offset.a, alpha_f)};
    }

    // Whether the span's loops are made for a blend of two mip levels: textured two-cycle spans
    // whose tiles the LOD picks (each loop made adds to the unit's compile time).
    static constexpr bool lod_blend_made() { return TwoCycle && Textured && Texels == SpanTexels::kMipLevels; }
    // The two cycles' colour for a blend of the pixel's two mip levels (see LodBlendTerms), from its
    // texels, LOD fraction and shade, for pixel x with attributes `pv` and texture coordinates `pt`
    // at its first covered sample `qx`, `qy`; sets `shade_alpha`, the pixel's shade alpha.
    Color lod_blend(int32_t x, const int64_t* pv, const int64_t* pt, int qx, int qy, int32_t& shade_alpha) {
        Color shade{};
        if constexpr (Shade) shade = shade_at(pv, qx, qy);
        shade_alpha = shade.a;
        level_texels(pt, x, true, in);
        const LodBlendTerms& t = setup.lod_blend;
        const int32_t lod = in.lod_frac;
        const Color f = t.by_lod_fraction ? Color{lod, lod, lod, lod} : t.fraction;
        const Color t0 = in.texel0, t1 = in.texel1;
        const Color c{first_cycle_channel(t1.r, t0.r, f.r, t0.r), first_cycle_channel(t1.g, t0.g, f.g, t0.g),
                      first_cycle_channel(t1.b, t0.b, f.b, t0.b), first_cycle_channel(t1.a, t0.a, f.a, t0.a)};
        if (!t.times_shade)
            return Color{combiner_clamp(c.r), combiner_clamp(c.g), combiner_clamp(c.b), combiner_clamp(c.a)};
        return Color{combine_channel(c.r, 0, shade.r, 0), combine_channel(c.g, 0, shade.g, 0),
                     combine_channel(c.b, 0, shade.b, 0), combine_channel(c.a, 0, shade.a, 0)};
    }

    // Whether the span's loops are made for a mix of constants by the shade: untextured shaded spans
    // without depth (each loop made adds to the unit's compile time; the sets draw no such mix with depth).
    static constexpr bool shade_mix_made() { return !Textured && Shade && !Depth; }
    // The cycle's mix of constants by the shade (see ShadeMixTerms) for a pixel with attributes `pv`
    // at its first covered sample `qx`, `qy`; sets `shade_alpha`, the pixel's shade alpha.
    Color shade_mix(const int64_t* pv, int qx, int qy, int32_t& shade_alpha) const {
        const Color shade = shade_at(pv, qx, qy);
        shade_alpha = shade.a;
        return mix_by(shade);
    }
    // Whether the span's loops are made for a mix of constants by texel 0: textured, unshaded spans
    // without depth of the texels the menus sample, in one cycle blended over memory and in two
    // comparing the next pixel's alpha (each loop made adds to the unit's compile time).
    static constexpr bool texel_mix_made() {
        if (!Textured || Shade || Depth) return false;
        if (TwoCycle) return Texels == SpanTexels::kAny || Texels == SpanTexels::kIa16 || Texels == SpanTexels::kIa8;
        return Texels == SpanTexels::kAny || Texels == SpanTexels::kPalette8 || Texels == SpanTexels::kIa8 ||
               Texels == SpanTexels::kPointIa8;
    }
    // The cycle's mix of constants by `factor` (see ShadeMixTerms), the shade or texel 0.
    Color mix_by(const Color& factor) const {
        const ShadeMixTerms& t = setup.shade_mix;
        const Color f = t.colour_by_alpha ? Color{factor.a, factor.a, factor.a, factor.a} : factor;
        auto mix = [](int32_t difference, int32_t by, int32_t rounded_offset) {
            return combiner_clamp((difference * by + rounded_offset) >> 8);
        };
        return Color{mix(t.difference.r, f.r, t.rounded_offset.r), mix(t.difference.g, f.g, t.rounded_offset.g),
                     mix(t.difference.b, f.b, t.rounded_offset.b), mix(t.difference.a, factor.a, t.rounded_offset.a)};
    }

    // The combiner's colour by `Equation` (see LeanEquation); sets `shade_alpha`, the pixel's shade alpha.
    template <LeanEquation Equation>
    Combined combine_by(int32_t x, const int64_t* pv, const int64_t* pt, int qx, int qy, int32_t& shade_alpha) {
        if constexpr (Equation == LeanEquation::kPlanned) {
            const Combined k = combine(x, pv, pt, qx, qy);
            shade_alpha = in.shade.a;
            return k;
        } else if constexpr (Equation == LeanEquation::kProduct) {
            Combined k{product(x, pv, pt, qx, qy, shade_alpha)};
            k.compare_a = k.c.a;
            return k;
        } else if constexpr (Equation == LeanEquation::kLodBlend) {
            Combined k{lod_blend(x, pv, pt, qx, qy, shade_alpha)};
            k.compare_a = k.c.a;
            return k;
        } else if constexpr (Equation == LeanEquation::kShadeMix) {
            Combined k{shade_mix(pv, qx, qy, shade_alpha)};
            k.compare_a = k.c.a;
            return k;
        } else if constexpr (Equation == LeanEquation::kTexelMix) {
            Color shade, texel;
            own_inputs(x, pv, pt, qx, qy, shade, texel);
            shade_alpha = shade.a;
            Combined k{mix_by(texel)};
            k.compare_a = k.c.a;
            return k;
        } else {
            Color shade, texel;
            own_inputs(x, pv, pt, qx, qy, shade, texel);
            shade_alpha = shade.a;
            Combined k{texel_with_constant(texel, shade)};
            k.compare_a = k.c.a;
            return k;
        }
    }

    // Texel 0, texel 1 with `texel1`, and the LOD fraction of a pixel whose tiles the LOD picks, as
    // sample_pixel gives them. Texel 1 from texel 0's tile at the same coordinates is texel 0.
    void level_texels(const int64_t* pt, int32_t px, bool texel1, CombinerInputs& out) const {
        const TexCoord c = coord(pt);
        const LodChoice lod = pixel_lod(st, attrs, lod_plan, pt, c, px);
        out.lod_frac = lod.frac;
        const unsigned tile0 = lod.tile0 & 7, tile1 = lod.tile1 & 7;
        setup.samplers[tile0](st, c.s, c.t, out.texel0);
        if (!texel1) return;
        if (tile1 == tile0)
            out.texel1 = out.texel0;
        else
            setup.samplers[tile1](st, c.s, c.t, out.texel1);
    }

    // Texel 0 of a span whose loop is made for its texels (see SpanSetup::texel0_alone).
    void filtered_texel(const int64_t* pt, Color& out) const {
        const TexCoord c = coord(pt);
        const TileSampler& plan = span_sampler;
        const int32_t s = shift_quotient(c.s, plan.s.shifts, offsets_quotients);
        if constexpr (point_sampled(Texels))
            filter::point_shifted_as<span_texel_kind(Texels), span_index_size(Texels)>(st, plan, s, c.t, offsets_quotients, out);
        else
            filter::filter_shifted_as<span_texel_kind(Texels), span_index_size(Texels)>(st, plan, s, c.t, offsets_quotients,
                                                                                         out);
    }

    // The combiner's colour as it is handed on: its samples scaled by coverage times alpha, and
    // `alpha_dither` added to it and the compare's alpha (but for one-cycle mode's key alpha); false
    // when anti-aliasing then leaves it no sample to draw.
    bool coverage_alpha(Combined& k, int32_t alpha_dither, uint32_t& samples) const {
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
        // scaled product); otherwise the alpha dither is added to it and to the compare's alpha, but
        // not to one-cycle mode's key alpha.
        if (alpha_cvg_select) {
            c.a = std::min(cvg_times_alpha ? scaled : static_cast<int32_t>(samples * 32), 255);
            k.compare_a = c.a;
        } else {
            if (!(key && !TwoCycle)) {
                c.a = std::min(c.a + alpha_dither, 255);
                k.compare_a = std::min(k.compare_a + alpha_dither, 255);
            }
        }
        return true;
    }
    // Both, for a pixel worked out on its own.
    bool combine_at(int32_t px, int32_t alpha_dither, const int64_t* pv, const int64_t* pt, uint32_t& samples, int qx,
                    int qy, Color& c) {
        Combined k = combine(px, pv, pt, qx, qy);
        const bool drawn = coverage_alpha(k, alpha_dither, samples);
        c = k.c;
        return drawn;
    }
    // The combiner's colour through the kept ones, worked out by `Equation` (see LeanEquation).
    template <LeanEquation Equation = LeanEquation::kPlanned>
    Combined combine_kept(KeptCombined& kept, int32_t px, const int64_t* pv, const int64_t* pt, int qx, int qy) {
        for (const auto& k : kept.kept)
            if (k.x == px && k.qx == qx && k.qy == qy) {
                in.shade = k.shade;
                return k.c;
            }
        auto& k = kept.kept[kept.last ^= 1];
        if constexpr (Equation != LeanEquation::kPlanned) {
            // Past the combiner only the shade's alpha is read (the blender's), from `in` as the plans leave it.
            int32_t shade_alpha = 0;
            k.c = combine_by<Equation>(px, pv, pt, qx, qy, shade_alpha);
            in.shade = Color{0, 0, 0, shade_alpha};
        } else {
            k.c = combine(px, pv, pt, qx, qy);
        }
        k.x = px;
        k.qx = qx;
        k.qy = qy;
        k.shade = in.shade;
        return k.c;
    }

    // The alpha two-cycle mode's compare sees for pixel x of the span's pixels [x0, x1), with
    // attributes `pv` and texture coordinates `pt`: the next pixel's in drawing order (see
    // compare_next), through the kept combiners, with pixel x's alpha dither; 0 where coverage times
    // alpha leaves the next pixel no sample.
    template <LeanEquation Equation = LeanEquation::kPlanned>
    int32_t next_compared(KeptCombined& kept, int32_t x, int32_t x0_, int32_t x1_, const int64_t* pv, const int64_t* pt,
                          const LineCoverage* coverage, int32_t alpha_dither) {
        const int32_t next = x + ahead;
        int64_t nv[5], nt[3];
        for (int c = 0; c < 5; ++c) nv[c] = pv[c] + ahead * attrs.step[c];
        for (int c = 0; c < 3; ++c) nt[c] = pt[c] + ahead * attrs.tex_dx[c];
        // Its samples are counted whatever the pixels the span draws: without anti-aliasing a pixel
        // past them may still hold some.
        uint32_t next_samples = next < x0_ || next >= x1_ ? 0 : kFullCoverage;
        int nqx = 0, nqy = 0;
        if (coverage) next_samples = coverage->whole(next) ? kFullCoverage : coverage->count(next, nqx, nqy);
        Combined nc = combine_kept<Equation>(kept, next, nv, nt, nqx, nqy);
        return coverage_alpha(nc, alpha_dither, next_samples) ? nc.compare_a : 0;
    }

    int32_t alpha_dither(int32_t x) const {
        return m.alpha_dither_sel != 3 ? alpha_dither_value(m.alpha_dither_sel, m.rgb_dither_sel, x, dither_y) : 0;
    }
    // The alpha compare keeps a pixel whose alpha reaches the blend colour's, or the noise's with
    // dithered alpha.
    bool passes_alpha_compare(int32_t compared, int32_t x) const {
        if (!m.alpha_compare_en) return true;
        const uint32_t noise = setup.needs_noise ? pixel_noise(x, y) : 0;
        const int32_t threshold = m.dither_alpha_en ? static_cast<int32_t>((noise >> 8) & 0xFF) : st.blend.a;
        return compared >= threshold;
    }

    // The depth stage of pixel x, at its first covered sample `qx`, `qy`: its address and depth,
    // and with the compare whether it passes, how its slope weighs against memory's in the blender,
    // whether memory's surface lies hidden behind it, and its samples after the test.
    struct PixelDepth {
        uint32_t addr = 0, z = 0;
        // The blender's coverage shifts: without the compare, by the pixel's slope alone.
        int32_t shift_a = 0, shift_b = 0;
        bool memory_hidden = false;
        // The compare read memory's hidden bits, and they hold the pixel's slope code's low two
        // (see SpanDepth::hidden_stays): the write leaves them.
        bool hidden_same = false;
    };
    // What the stage shares across a span, worked out once: a loop keeps it as its own (so that
    // no write to memory makes it read the state again for each pixel).
    struct SpanDepth {
        uint32_t row_addr;             // the depth image's line
        uint32_t prim_z;               // the primitive's depth, where the pixels take it
        int32_t step, step_y;          // see depth_at
        uint32_t code_new;             // the pixel's slope code
        const CoverageShifts* shifts;  // by memory's slope code, against the pixel's
        int32_t shift_alone;
        uint8_t z_mode;
        bool source_prim, compare, update, antialias;
        // Nothing but the pixel's own depth write changes the hidden bits its compare read (the
        // colour image's bytes lie apart from the depth image's along the span).
        bool hidden_stays;

        // Pixel x through `depth_mem`, the depth image's view (see RdramInside).
        template <class Memory>
        bool test(const Memory& depth_mem, int32_t x, int64_t z, int qx, int qy, bool overflow, uint32_t& samples,
                  PixelDepth& d) const {
            d.shift_b = shift_alone;
            if constexpr (Depth) {
                d.addr = row_addr + static_cast<uint32_t>(x) * 2;
                d.z = source_prim ? prim_z : depth_at(z, step, step_y, qx, qy);
                if (compare) {
                    uint32_t code_mem = 0;
                    const uint32_t z_mem = read_depth(depth_mem, d.addr, code_mem);
                    const DepthResult r = depth_compare(z_mode, d.z, code_new, z_mem, code_mem, samples, overflow);
                    if (!r.pass) return false;
                    d.shift_a = shifts[code_mem].a;
                    d.shift_b = shifts[code_mem].b;
                    d.memory_hidden = r.memory_hidden;
                    d.hidden_same = hidden_stays && ((code_mem ^ code_new) & 3) == 0;
                    samples = r.coverage;
                    // Interpenetration can leave none: without anti-aliasing the pixel's sample point
                    // still draws it.
                    if (samples == 0 && antialias) return false;
                }
            }
            return true;
        }
        template <class Memory>
        void write(const Memory& depth_mem, const PixelDepth& d) const {
            if (!Depth || !update) return;
            if (d.hidden_same)
                write_depth_word(depth_mem, d.addr, d.z, code_new);
            else
                write_depth(depth_mem, d.addr, d.z, code_new);
        }
    };
    SpanDepth span_depth(bool hidden_stays = false) const {
        SpanDepth d{};
        d.shift_alone = coverage_shift_alone(code_new);
        d.code_new = static_cast<uint32_t>(code_new);
        d.shifts = coverage_shifts(code_new);
        if constexpr (Depth) {
            d.row_addr = (st.z_addr & ~1u) + static_cast<uint32_t>(static_cast<uint64_t>(y) * img.width * 2);
            d.prim_z = (uint32_t{st.prim_z} & kPrimDepthMask) << kPrimDepthShift;
            d.step = depth_step(low32(attrs.step[4]));
            d.step_y = depth_step(low32(attrs.step_y[4]));
            d.z_mode = m.z_mode;
            d.source_prim = m.z_source_prim;
            d.compare = m.z_compare_en;
            d.update = m.z_update_en;
            d.antialias = m.antialias_en;
            d.hidden_stays = hidden_stays && d.compare;
        }
        return d;
    }

    // The blender's output for a pixel of combined colour `c` at `addr`.
    Color blend(const Color& c, uint32_t addr, int32_t alpha_dither, int32_t shift_a, int32_t shift_b,
                Blend blend) const {
        return blend_over(c, reads_memory ? read_memory_color(mem, img, addr, image_read) : Color{}, alpha_dither,
                          shift_a, shift_b, blend);
    }
    // The same over memory's colour `memory` (none where the blender does not read it).
    Color blend_over(const Color& c, const Color& memory, int32_t alpha_dither, int32_t shift_a, int32_t shift_b,
                     Blend blend) const {
        BlenderInputs b;
        b.pixel = c;
        b.memory = memory;
        // The blender's shade alpha is dithered as the pixel's is.
        b.shade_alpha = std::min(in.shade.a + alpha_dither, 255);
        b.coverage_shift_a = static_cast<uint8_t>(shift_a);
        b.coverage_shift_b = static_cast<uint8_t>(shift_b);
        if (!TwoCycle) return run_blender_cycle(st, 0, blend, b, Color{});
        if constexpr (Lean) return run_blender_cycle(st, 1, blend, b, setup.forced_first.run(b));
        const Color first = run_blender_cycle(st, 0, Blend::kForced, b, Color{});
        return run_blender_cycle(st, 1, blend, b, first);
    }
};

// A span's pixels drawn plainly: each whole (or counted so) and written plainly (see
// plain_writes), so that the stages which would leave the combined colour and full coverage as
// they are are left out. A plain span's loop draws them (see plain_span.h). Most texture
// rectangles' lines are drawn so.
template <class Stages>
bool draws_plainly(const Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage) {
    return s.setup.plain_writes &&
           (!coverage || !s.setup.counts_samples || (coverage->full_x0 <= x0 && x1 <= coverage->full_x1));
}
template <class Stages, bool Textured, bool Shade>
void draw_plain_pixels(Stages& s, int32_t x0, int32_t x1) {
    const unsigned tile = Textured ? s.attrs.tile & 7u : SpanSetup::kNoTile;
    const TileSampler* sampler = Textured ? &s.setup.samplers[tile] : nullptr;
    int64_t v[5], tex[3];
    s.first_attributes(v, tex);
    const PlainSpan span{s.y, x0, x1, s.dither_y, v, tex, pixel_address(s.img, x0, s.y),
                         line_addresses_step(s.img, s.y, x0, x1)};
    PlainSpanLoop& loop = s.setup.plain_loops[tile][Shade];
    if (!loop) loop = plain_span_loop(s.st, sampler, Shade, plain_span_setup(s.setup, sampler));
    loop(s.mem, s.st, s.attrs, span, plain_span_setup(s.setup, sampler));
}

// The general loop: each pixel runs every stage its span's state asks for.
template <class Stages>
ZRV_FLATTEN [[gnu::noinline]] void draw_each_pixel(Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage,
                                                     ByteLine* bytes) {
    using Combined = typename Stages::Combined;
    const RdramView& mem = s.mem;
    const RenderState& st = s.st;
    const OtherModes& m = s.m;
    const ImageState& img = s.img;
    int64_t v[5], tex[3];
    s.first_attributes(v, tex);
    const bool compare_next = s.compare_next();
    typename Stages::KeptCombined kept;
    const LineCoverage* counted = s.counted(coverage);
    const typename Stages::SpanDepth span_depth = s.span_depth();
    for (int32_t x = x0; x < x1; ++x) {
        if (x != x0) s.step(v, tex);
        // A partly covered pixel takes its shade and depth at its first covered sample; its
        // texture coordinates stay the pixel's.
        uint32_t samples;
        int qx, qy;
        if (!s.pixel_samples(counted, x, samples, qx, qy)) continue;
        const int32_t alpha_dither = s.alpha_dither(x);
        int32_t compared = 0;
        if (compare_next) compared = s.next_compared(kept, x, x0, x1, v, tex, coverage, alpha_dither);
        Combined k = compare_next ? s.combine_kept(kept, x, v, tex, qx, qy) : s.combine(x, v, tex, qx, qy);
        if (!s.coverage_alpha(k, alpha_dither, samples)) continue;
        if (!compare_next) compared = k.compare_a;
        if (!s.passes_alpha_compare(compared, x)) continue;

        const uint32_t addr = pixel_address(img, x, s.y);
        const uint32_t stored = s.reads_coverage ? read_coverage(mem, img, addr) : 7;
        uint32_t memory_cvg = s.image_read ? stored : 7;
        // The pixel's samples and memory's (its stored value plus one) overflow a whole pixel: the
        // pixel then lies over another surface rather than completing memory's.
        const bool overflow = memory_cvg + samples > 7;
        typename Stages::PixelDepth depth;
        if (!span_depth.test(s.zmem, x, v[4], qx, qy, overflow, samples, depth)) continue;
        // Anti-aliasing draws a pixel over a hidden surface as if memory held no coverage; without
        // it the coverage stored still adds memory's.
        if (depth.memory_hidden && s.antialias) memory_cvg = 0;
        const Blend blend = s.force_blend                                       ? Blend::kForced
                            : s.antialias && !overflow && !depth.memory_hidden ? Blend::kAntialias
                                                                                 : Blend::kNone;
        const uint32_t new_cvg = coverage_to_store(m.cvg_dest, samples, memory_cvg, stored, blend != Blend::kNone);
        if (s.color_on_cvg && !overflow) {
            write_coverage(mem, img, addr, new_cvg);
        } else {
            const Color out = s.blend(k.c, addr, alpha_dither, depth.shift_a, depth.shift_b, blend);
            write_color(mem, st, addr, x, s.dither_y, out, new_cvg, bytes);
        }
        span_depth.write(s.zmem, depth);
    }
}

// A lean span's pixels (see lean_span): no stage reads memory, tests depth or compares the next
// pixel's alpha, so a pixel runs its samples, the combiner (by `Equation`), the alpha dither and
// compare, the blender's last cycle and the write. Memory's coverage, not read, counts as full: the
// pixel never blends with it and stores its own samples less one (or full with zap, or blending by
// force with the coverage clamped), as draw_each_pixel would.
// `Forced`: the last blender cycle blends by force (its loop made apart, as few spans do).
// `Colour`: RdramInside for a span whose bytes lie inside the memory, their addresses stepping from
// `first_addr` (see lean_span_inside), so that no write is checked; else RdramView.
template <LeanEquation Equation, bool Forced, class Stages, class Colour>
void draw_lean_pixels(Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage, const Colour mem,
                      uint32_t first_addr) {
    constexpr bool kInside = std::is_same_v<Colour, RdramInside>;
    constexpr bool kTwoCycle = Stages::kTwoCycle;
    const SpanSetup& setup = s.setup;
    const RenderState& st = s.st;
    const OtherModes& m = s.m;
    int64_t v[5], tex[3];
    s.first_attributes(v, tex);
    const LineCoverage* counted = s.counted(coverage);
    const bool full_coverage = m.cvg_dest == kCvgZap || (Forced && m.cvg_dest == kCvgClamp);
    const bool dithers_alpha = m.alpha_dither_sel != 3;
    // The blender's last cycle passes its pixel (two-cycle mode's first cycle's blend) or, by its
    // selector, the blend or the fog colour (memory's is not lean).
    const uint8_t last_sel = m.blend_m1a[kTwoCycle ? 1 : 0];
    const Color& fixed = last_sel == 2 ? st.blend : st.fog;
    const bool noise_dither = m.rgb_dither_sel == 2;
    const int8_t* dither_row = setup.dither_rows[s.dither_y & 3];
    const bool steps = kInside || line_addresses_step(s.img, s.y, x0, x1);
    if constexpr (!kInside) first_addr = pixel_address(s.img, x0, s.y);
    const uint32_t bytes = pixel_bytes(s.img);
    for (int32_t x = x0; x < x1; ++x) {
        if (x != x0) s.step(v, tex);
        uint32_t samples;
        int qx, qy;
        if (!s.pixel_samples(counted, x, samples, qx, qy)) continue;
        const int32_t alpha_dither = dithers_alpha ? s.alpha_dither(x) : 0;
        int32_t shade_alpha = 0;
        Color c = s.template combine_by<Equation>(x, v, tex, qx, qy, shade_alpha).c;
        c.a = std::min(c.a + alpha_dither, 255);
        if (!s.passes_alpha_compare(c.a, x)) continue;
        Color out = c;
        if constexpr (Forced) {
            // The last cycle blends by force: with memory's coverage counted full, a partly covered
            // pixel then stores full coverage when it clamps (memory's and its own overflow).
            BlenderInputs b;
            b.pixel = c;
            b.shade_alpha = std::min(shade_alpha + alpha_dither, 255);
            out = run_blender_cycle(st, kTwoCycle ? 1 : 0, Blend::kForced, b,
                                    kTwoCycle ? setup.forced_first.run(b) : Color{});
        } else if (last_sel != 0) {
            out = fixed;
        } else if constexpr (kTwoCycle) {
            BlenderInputs b;
            b.pixel = c;
            b.shade_alpha = std::min(shade_alpha + alpha_dither, 255);
            out = setup.forced_first.run(b);
        }
        const uint32_t addr = steps ? first_addr + static_cast<uint32_t>(x - x0) * bytes : pixel_address(s.img, x, s.y);
        const int32_t dither = noise_dither ? dither_value(2, x, s.dither_y) : dither_row[x & 3];
        // Every colour here lies in 0 .. 255: the combiner's clamped, the blender's 8 bits, the state's.
        write_wide_color<true>(mem, s.img, addr, dither, out, full_coverage ? 7 : samples - 1);
    }
}

// Whether span's line y lies in the lines and pixels its primitive found inside the memory (see
// PrimitiveSpans::hold), and the first byte of its pixels there.
inline bool span_held(const Span& span, int32_t y) {
    return span.held_y0 <= y && y <= span.held_y1 && span.held_x0 <= span.x0 && span.x0 < span.x1 &&
           span.x1 <= span.held_x1;
}
inline uint32_t held_first_byte(const ImageState& img, int32_t y, int32_t x0) {
    return image_base(img) + (static_cast<uint32_t>(y) * img.width + static_cast<uint32_t>(x0)) * pixel_bytes(img);
}
// Whether a lean span's colour bytes lie inside the memory, their addresses stepping along the line:
// held by its primitive, or checked on their own; sets the first.
template <class Stages>
[[gnu::always_inline]] inline bool lean_span_inside(const Stages& s, const Span& span, uint32_t& first) {
    if (span_held(span, s.y)) {
        first = held_first_byte(s.img, s.y, span.x0);
        return true;
    }
    uint32_t end = 0;
    return span_bytes_inside(s.mem, s.img, s.y, span.x0, span.x1, first, end);
}
template <class Stages>
void draw_lean_pixels(Stages& s, const Span& span) {
    const int32_t x0 = span.x0, x1 = span.x1;
    const LineCoverage* coverage = span.coverage;
    uint32_t first = 0;
    if (!lean_span_inside(s, span, first)) {
        // A span reaching outside the memory (seldom) checks each write, its pixels through the plans
        // (which every lean equation gives alike), their inputs cleared for them.
        s.clear_inputs();
        s.sample_origin();
        if (s.m.force_blend)
            draw_lean_pixels<LeanEquation::kPlanned, true>(s, x0, x1, coverage, s.mem, 0);
        else
            draw_lean_pixels<LeanEquation::kPlanned, false>(s, x0, x1, coverage, s.mem, 0);
        return;
    }
    const RdramInside mem{s.mem};
    if constexpr (Stages::lod_blend_made())
        if (s.equation() == LeanEquation::kLodBlend)
            return draw_lean_pixels<LeanEquation::kLodBlend, false>(s, x0, x1, coverage, mem, first);
    // (One cycle's: the sets draw no lean two-cycle mix.)
    if constexpr (Stages::shade_mix_made() && !Stages::kTwoCycle)
        if (s.equation() == LeanEquation::kShadeMix)
            return draw_lean_pixels<LeanEquation::kShadeMix, false>(s, x0, x1, coverage, mem, first);
    if (s.m.force_blend)
        draw_lean_pixels<LeanEquation::kPlanned, true>(s, x0, x1, coverage, mem, first);
    else if (s.equation() == LeanEquation::kProduct)
        draw_lean_pixels<LeanEquation::kProduct, false>(s, x0, x1, coverage, mem, first);
    else
        draw_lean_pixels<LeanEquation::kPlanned, false>(s, x0, x1, coverage, mem, first);
}

// A memory span's pixel word at `addr` (see draw_memory_pixels), read once for its colour (with
// `reads_colour`) and its coverage (with `reads_coverage`; else `stored` is left as it is).
template <class Colour>
[[gnu::always_inline]] inline void read_memory_pixel(const Colour& mem, uint32_t addr, bool wide, bool reads_coverage,
                                                     bool reads_colour, uint32_t& stored, Color& colour) {
    if (wide) {
        const uint32_t w = mem.load32(addr);
        if (reads_coverage) stored = coverage32(w);
        if (reads_colour) colour = memory_color32(w);
    } else {
        const uint16_t p = mem.load16(addr);
        if (reads_coverage) stored = coverage16(p, mem.load_hidden(addr));
        if (reads_colour) colour = memory_color16(p);
    }
}
// A memory span's pixel written, every colour in 0 .. 255. A 16-bit pixel whose hidden bits, read
// for its coverage (`stored`), hold the new coverage's low two already has its word alone written
// (nothing between the read and here writes them).
template <class Colour>
[[gnu::always_inline]] inline void write_memory_pixel(const Colour& mem, const ImageState& img, uint32_t addr, bool wide,
                                                      bool reads_coverage, uint32_t stored, uint32_t new_cvg,
                                                      int32_t dither, const Color& out) {
    if (!wide && reads_coverage && ((new_cvg ^ stored) & 3) == 0)
        mem.store16(addr, color16_word<true>(out, dither, new_cvg));
    else
        write_wide_color<true>(mem, img, addr, dither, out, new_cvg);
}

// A memory span's pixels (see memory_span): each runs its samples, the combiner, coverage times
// alpha or alpha from coverage, the alpha dither and compare, the depth test, memory's colour and
// coverage, the blender (or, short of a whole pixel, colour on coverage's write of the coverage
// alone) and the writes, as draw_each_pixel runs them, with what the state leaves out known: the
// blender's last cycle by `Blend` (see MemoryBlend), and with it whether anti-aliasing and memory
// reads may be on, at compile time; the dithers by row; the pixel's word read once for its colour
// and its coverage; the addresses stepped along the line, inside the memory (checked for the span:
// `Colour` and `Depth` are RdramInside views, taken by value so that their addresses stay in
// registers).
template <MemoryBlend Kind, LeanEquation Equation, bool CompareNext, class Stages, class Colour, class Depth>
ZRV_FLATTEN [[gnu::noinline]] void draw_memory_pixels(Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage,
                                                        const Colour mem, const Depth zmem, uint32_t first_addr,
                                                        bool depth_apart) {
    constexpr bool kTwoCycle = Stages::kTwoCycle;
    const SpanSetup& setup = s.setup;
    const RenderState& st = s.st;
    const OtherModes& m = s.m;
    const ImageState& img = s.img;
    int64_t v[5], tex[3];
    s.first_attributes(v, tex);
    const LineCoverage* counted = s.counted(coverage);
    const bool wide = img.size == kSize32;
    // What the blender's last cycle leaves on or off.
    const bool antialias = Kind == MemoryBlend::kCoverageWeighed || (Kind == MemoryBlend::kAny && m.antialias_en);
    const bool force_blend = Kind == MemoryBlend::kOverMemory || (Kind == MemoryBlend::kAny && m.force_blend);
    const bool blends_memory = Kind != MemoryBlend::kOpaque && setup.reads_memory;
    const bool reads_coverage = Kind != MemoryBlend::kOpaque && setup.reads_coverage;
    const bool image_read = Kind != MemoryBlend::kOpaque && m.image_read_en;
    const bool first_alone = setup.first_cycle_alone, color_on_cvg = Kind == MemoryBlend::kAny && m.color_on_cvg;
    const bool noise_alpha_dither = m.alpha_dither_sel == 2, noise_dither = m.rgb_dither_sel == 2;
    const int8_t* alpha_dither_row = setup.alpha_dither_rows[s.dither_y & 3];
    const int8_t* dither_row = setup.dither_rows[s.dither_y & 3];
    const uint32_t bytes = pixel_bytes(img);
    const typename Stages::SpanDepth span_depth = s.span_depth(depth_apart);
    typename Stages::KeptCombined kept;
    // Untextured, unshaded pixels that combine the same inputs (see SpanSetup::same_untextured_colour)
    // have their colour worked out once for the span (the menu's blended rectangles).
    // (One cycle's reads the noise alone: so tested, its loop compiles to fewer instructions.)
    const bool one_colour = !Stages::kTextured && !Stages::kShade && !CompareNext &&
                            (kTwoCycle ? setup.same_untextured_colour : !setup.needs_noise);
    int32_t span_shade_alpha = 0;
    typename Stages::Combined span_colour;
    if (one_colour) span_colour = s.template combine_by<Equation>(x0, v, tex, 0, 0, span_shade_alpha);
    for (int32_t x = x0; x < x1; ++x) {
        if (x != x0) s.step(v, tex);
        uint32_t samples;
        int qx, qy;
        if (!s.pixel_samples(counted, x, samples, qx, qy)) continue;
        const int32_t alpha_dither = noise_alpha_dither ? s.alpha_dither(x) : alpha_dither_row[x & 3];
        int32_t shade_alpha = 0, compared = 0;
        typename Stages::Combined k;
        if constexpr (CompareNext) {
            compared = s.template next_compared<Equation>(kept, x, x0, x1, v, tex, coverage, alpha_dither);
            k = s.template combine_kept<Equation>(kept, x, v, tex, qx, qy);
            shade_alpha = s.in.shade.a;
        } else if (one_colour) {
            k = span_colour;
            shade_alpha = span_shade_alpha;
        } else {
            k = s.template combine_by<Equation>(x, v, tex, qx, qy, shade_alpha);
        }
        if (!s.coverage_alpha(k, alpha_dither, samples)) continue;
        if (!s.passes_alpha_compare(CompareNext ? compared : k.compare_a, x)) continue;

        const uint32_t addr = first_addr + static_cast<uint32_t>(x - x0) * bytes;
        uint32_t stored = 7;
        BlenderInputs b;
        b.pixel = k.c;
        if (blends_memory || reads_coverage) {
            read_memory_pixel(mem, addr, wide, reads_coverage, blends_memory, stored, b.memory);
            if (blends_memory) b.memory.a = memory_alpha(image_read ? stored : 7);
        }
        uint32_t memory_cvg = image_read ? stored : 7;
        const bool overflow = memory_cvg + samples > 7;
        typename Stages::PixelDepth depth;
        if (!span_depth.test(zmem, x, v[4], qx, qy, overflow, samples, depth)) continue;
        if (antialias && depth.memory_hidden) memory_cvg = 0;
        const Blend blend = force_blend                                       ? Blend::kForced
                            : antialias && !overflow && !depth.memory_hidden ? Blend::kAntialias
                                                                               : Blend::kNone;
        const uint32_t new_cvg = coverage_to_store(m.cvg_dest, samples, memory_cvg, stored, blend != Blend::kNone);
        if (color_on_cvg && !overflow) {
            // Short of a whole pixel, colour on coverage keeps memory's colour: the coverage alone changes.
            write_coverage(s.mem, img, addr, new_cvg);
            span_depth.write(zmem, depth);
            continue;
        }
        // The blender, as SpanStages::blend runs it: the first cycle of two forced, the last by its
        // selectors, as constants where `Kind` knows them.
        b.shade_alpha = std::min(shade_alpha + alpha_dither, 255);
        b.coverage_shift_a = static_cast<uint8_t>(depth.shift_a);
        b.coverage_shift_b = static_cast<uint8_t>(depth.shift_b);
        Color first{};
        if constexpr (kTwoCycle)
            first = first_alone ? setup.forced_first.run(b) : run_blender_cycle(st, 0, Blend::kForced, b, Color{});
        constexpr int kLast = kTwoCycle ? 1 : 0;
        Color out;
        if constexpr (Kind == MemoryBlend::kCoverageWeighed)
            out = run_blender_cycle_as(st, kLast, blend, b, first, 0, 0, 1, 1);
        else if constexpr (Kind == MemoryBlend::kOverMemory)
            out = run_blender_cycle_as(st, kLast, blend, b, first, 0, 0, 1, 0);
        else if constexpr (Kind == MemoryBlend::kOpaque)
            out = run_blender_cycle_as(st, kLast, Blend::kNone, b, first, 0, 0, 0, 0);
        else
            out = run_blender_cycle(st, kLast, blend, b, first);
        const int32_t dither = noise_dither ? dither_value(2, x, s.dither_y) : dither_row[x & 3];
        // (Every colour here lies in 0 .. 255: the combiner's clamped, the blender's 8 bits, memory's.)
        write_memory_pixel(mem, img, addr, wide, reads_coverage, stored, new_cvg, dither, out);
        span_depth.write(zmem, depth);
    }
}
// Whether an untextured shaded span's loop (see SpanStages::shade_mix_made) is made for `Equation`
// with the blend `Kind`, comparing the next pixel's alpha or not: only for the shapes the sets draw in
// bulk (each loop made adds to the unit's compile time). Set 1's shaded category mixes by the shade
// with one cycle weighing memory by its coverage, and with one or two cycles and colour on coverage
// (the selectors' loop), two cycles' comparing the next pixel's alpha among them; and multiplies the
// shade by a constant with two cycles and colour on coverage.
constexpr bool shaded_memory_loop_made(bool two_cycle, MemoryBlend kind, bool compare_next, LeanEquation equation) {
    if (equation == LeanEquation::kShadeMix)
        return kind == MemoryBlend::kAny || (!two_cycle && !compare_next && kind == MemoryBlend::kCoverageWeighed);
    return equation == LeanEquation::kProduct && two_cycle && !compare_next && kind == MemoryBlend::kAny;
}

// An untextured, unshaded span of one colour blended by force over memory by its alpha (see
// MemoryBlend::kOverMemory), its pixels all whole and its depth untested: the menus' translucent
// rectangles. Everything but memory's colour and coverage is the same at every fourth pixel (the
// dither matrices' columns): the combiner, the alpha dither and compare, the first blender cycle of
// two and the last's weights are worked out once per column, and a pixel blends its column's
// weighed colour with memory's and writes it. False, drawing nothing, for a span that does not draw
// so: noise, coverage times alpha or alpha from coverage, a two-cycle first blender cycle reading
// memory, or a pixel short of whole.
template <class Stages, class Colour>
ZRV_FLATTEN [[gnu::noinline]] bool draw_colour_over_memory(Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage,
                                                             const Colour mem, uint32_t first_addr) {
    constexpr bool kTwoCycle = Stages::kTwoCycle;
    constexpr uint8_t kNoise = 2;
    const SpanSetup& setup = s.setup;
    const OtherModes& m = s.m;
    const bool one_colour = kTwoCycle ? setup.same_untextured_colour && setup.first_cycle_alone : !setup.needs_noise;
    if (!one_colour || m.cvg_times_alpha || m.alpha_cvg_select || m.alpha_dither_sel == kNoise || m.rgb_dither_sel == kNoise)
        return false;
    const LineCoverage* counted = s.counted(coverage);
    if (counted && (x0 < counted->full_x0 || counted->full_x1 < x1)) return false;
    int64_t v[5], tex[3];
    s.first_attributes(v, tex);
    int32_t shade_alpha = 0;
    const typename Stages::Combined k =
        s.equation() == LeanEquation::kProduct ? s.template combine_by<LeanEquation::kProduct>(x0, v, tex, 0, 0, shade_alpha)
                                               : s.template combine_by<LeanEquation::kPlanned>(x0, v, tex, 0, 0, shade_alpha);
    // By column: whether its pixels pass the alpha compare; the blender's P (the pixel's colour, or
    // the first cycle's blend of it) times A, and B as forced_blend adds it; or, for an opaque pixel,
    // P times 32 and B zero (the last cycle passes P unblended); and the colour dither. The weighed
    // colour's channels lie side by side in 16-bit fields (red, green, blue from bit 32 down), so that
    // one product weighs memory's three: each field's sum, at most 255 x 32, stays in its 16 bits.
    struct Column {
        bool drawn = false;
        uint64_t weighed = 0;
        uint32_t memory_weight = 0;
        int32_t dither = 0;
    } columns[4];
    auto fields = [](const Color& c) {
        return uint64_t{static_cast<uint32_t>(c.r)} << 32 | uint64_t{static_cast<uint32_t>(c.g)} << 16 |
               static_cast<uint32_t>(c.b);
    };
    for (int32_t i = 0; i < 4; ++i) {
        Column& c = columns[i];
        const int32_t alpha_dither = setup.alpha_dither_rows[s.dither_y & 3][i];
        c.drawn = s.passes_alpha_compare(std::min(k.compare_a + alpha_dither, 255), x0);
        BlenderInputs b;
        b.pixel = k.c;
        b.pixel.a = std::min(k.c.a + alpha_dither, 255);
        b.shade_alpha = std::min(shade_alpha + alpha_dither, 255);
        const Color p = kTwoCycle ? setup.forced_first.run(b) : b.pixel;
        const int32_t alpha = std::clamp(b.pixel.a, 0, 255), a = alpha == 255 ? 32 : alpha >> 3;
        c.weighed = fields(p) * static_cast<uint32_t>(a);
        c.memory_weight = static_cast<uint32_t>(32 - a);
        c.dither = setup.dither_rows[s.dither_y & 3][i];
    }
    const ImageState& img = s.img;
    const bool wide = img.size == kSize32, reads_coverage = setup.reads_coverage, image_read = m.image_read_en;
    const uint32_t bytes = pixel_bytes(img);
    for (int32_t x = x0; x < x1; ++x) {
        const Column& c = columns[x & 3];
        if (!c.drawn) continue;
        const uint32_t addr = first_addr + static_cast<uint32_t>(x - x0) * bytes;
        uint32_t stored = 7;
        Color memory;
        read_memory_pixel(mem, addr, wide, reads_coverage, true, stored, memory);
        const uint32_t new_cvg = coverage_to_store(m.cvg_dest, kFullCoverage, image_read ? stored : 7, stored, true);
        const uint64_t sum = c.weighed + fields(memory) * c.memory_weight;
        const Color out{static_cast<int32_t>((sum >> 37) & 0xFF), static_cast<int32_t>((sum >> 21) & 0xFF),
                        static_cast<int32_t>((sum >> 5) & 0xFF), 0};
        write_memory_pixel(mem, img, addr, wide, reads_coverage, stored, new_cvg, c.dither, out);
    }
    return true;
}

// Whether the span's colour and depth addresses all step along the line inside the memory (else the
// general loop draws it): sets its colour's first byte `first` and whether its colour bytes lie
// apart from its depth bytes (see SpanDepth::hidden_stays).
template <class Stages>
[[gnu::always_inline]] inline bool memory_span_inside(const Stages& s, int32_t x0, int32_t x1, uint32_t& first,
                                                      bool& depth_apart) {
    const ImageState& img = s.img;
    uint32_t end = 0;
    bool inside = span_bytes_inside(s.mem, img, s.y, x0, x1, first, end);
    depth_apart = false;
    if (Stages::kDepth && inside) {
        uint32_t z_first = 0, z_end = 0;
        inside = block_bytes_inside(s.zmem, s.st.z_addr & ~1u, img.width, 2, s.y, s.y, x0, x1, z_first, z_end);
        depth_apart = inside && depth_bytes_apart(s.mem, s.zmem, first, end, z_first, z_end);
    }
    return inside;
}

// The memory loop a span of `Stages` takes by its state's set-up and modes (the same for all of a
// primitive's spans): `visit`'s operator()<Kind, Equation, CompareNext>() for it. The common blends
// with either equation; any other the planned way (but for untextured shaded spans' equations, see
// any_blend).
template <class Stages, class Visit>
[[gnu::always_inline]] inline auto visit_memory_loop(const SpanSetup& setup, const OtherModes& m, Visit&& visit) {
    const LeanEquation equation = Stages::equation_of(setup);
    auto by_equation = [&]<MemoryBlend Kind>() {
        if constexpr (Stages::shade_mix_made() &&
                      shaded_memory_loop_made(Stages::kTwoCycle, Kind, false, LeanEquation::kShadeMix))
            if (equation == LeanEquation::kShadeMix)
                return visit.template operator()<Kind, LeanEquation::kShadeMix, false>();
        if constexpr (Stages::lod_blend_made())
            if (equation == LeanEquation::kLodBlend) return visit.template operator()<Kind, LeanEquation::kLodBlend, false>();
        if constexpr (Stages::texel_mix_made() && !Stages::kTwoCycle && Kind == MemoryBlend::kOverMemory)
            if (equation == LeanEquation::kTexelMix) return visit.template operator()<Kind, LeanEquation::kTexelMix, false>();
        if (equation == LeanEquation::kProduct) return visit.template operator()<Kind, LeanEquation::kProduct, false>();
        if (Stages::kTextured && equation == LeanEquation::kWithConstant)
            return visit.template operator()<Kind, Stages::kTextured ? LeanEquation::kWithConstant : LeanEquation::kPlanned,
                                             false>();
        return visit.template operator()<Kind, LeanEquation::kPlanned, false>();
    };
    // Two-cycle mode's compare of the next pixel's alpha, where it may differ from the pixel's own
    // (see SpanSetup::compares_own_alpha; an untextured, unshaded span's pixels of one colour compare
    // one alpha, where coverage leaves it alone): each pixel's combiner is worked out once and kept
    // for the next, by the loop of any selectors.
    const bool one_alpha = !Stages::kTextured && !Stages::kShade && setup.same_untextured_colour && !m.cvg_times_alpha &&
                           !m.alpha_cvg_select;
    // The selectors' loop by an untextured shaded span's equation, where one is made for it (see
    // shaded_memory_loop_made); else by the plans.
    auto any_blend = [&]<bool CompareNext>() {
        if constexpr (Stages::shade_mix_made() &&
                      shaded_memory_loop_made(Stages::kTwoCycle, MemoryBlend::kAny, CompareNext, LeanEquation::kShadeMix))
            if (equation == LeanEquation::kShadeMix)
                return visit.template operator()<MemoryBlend::kAny, LeanEquation::kShadeMix, CompareNext>();
        if constexpr (Stages::shade_mix_made() &&
                      shaded_memory_loop_made(Stages::kTwoCycle, MemoryBlend::kAny, CompareNext, LeanEquation::kProduct))
            if (equation == LeanEquation::kProduct)
                return visit.template operator()<MemoryBlend::kAny, LeanEquation::kProduct, CompareNext>();
        if constexpr (Stages::texel_mix_made() && Stages::kTwoCycle && CompareNext)
            if (equation == LeanEquation::kTexelMix)
                return visit.template operator()<MemoryBlend::kAny, LeanEquation::kTexelMix, true>();
        return visit.template operator()<MemoryBlend::kAny, LeanEquation::kPlanned, CompareNext>();
    };
    if constexpr (Stages::kTwoCycle)
        if (m.alpha_compare_en && !setup.compares_own_alpha && !one_alpha) return any_blend.template operator()<true>();
    switch (setup.memory_blend) {
    case MemoryBlend::kCoverageWeighed: return by_equation.template operator()<MemoryBlend::kCoverageWeighed>();
    case MemoryBlend::kOverMemory: return by_equation.template operator()<MemoryBlend::kOverMemory>();
    case MemoryBlend::kOpaque: return by_equation.template operator()<MemoryBlend::kOpaque>();
    case MemoryBlend::kAny: break;
    }
    return any_blend.template operator()<false>();
}

// A memory span inside the memory (see memory_span_inside) through the loop `visit_memory_loop`
// picks; an untextured, unshaded one of one colour blended over memory without depth first tries
// its own (see draw_colour_over_memory).
template <MemoryBlend Kind, LeanEquation Equation, bool CompareNext, class Stages>
[[gnu::always_inline]] inline void draw_memory_loop(Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage,
                                                    uint32_t first, bool depth_apart) {
    const RdramInside mem{s.mem}, zmem{s.zmem};
    if constexpr (Kind == MemoryBlend::kOverMemory && !Stages::kTextured && !Stages::kShade && !Stages::kDepth)
        if (draw_colour_over_memory(s, x0, x1, coverage, mem, first)) return;
    draw_memory_pixels<Kind, Equation, CompareNext>(s, x0, x1, coverage, mem, zmem, first, depth_apart);
}

template <class Stages>
void draw_memory_pixels(Stages& s, int32_t x0, int32_t x1, const LineCoverage* coverage) {
    uint32_t first = 0;
    bool depth_apart = false;
    if (!memory_span_inside(s, x0, x1, first, depth_apart)) {
        draw_each_pixel(s, x0, x1, coverage, nullptr);
        return;
    }
    visit_memory_loop<Stages>(s.setup, s.m, [&]<MemoryBlend Kind, LeanEquation Equation, bool CompareNext>() {
        draw_memory_loop<Kind, Equation, CompareNext>(s, x0, x1, coverage, first, depth_apart);
    });
}

// A memory span drawn by the loop its primitive's plan picked for it (see memory_span_loop): the
// spans of a small triangle are a few pixels each, and picking it for each cost a few dozen
// instructions.
// A span inside the lines and pixels its primitive found inside the memory (see PrimitiveSpans::hold)
// is not checked on its own.
template <class Stages, MemoryBlend Kind, LeanEquation Equation, bool CompareNext>
void draw_memory_span(const Span& span) {
    Stages s(span);
    const int32_t x0 = span.x0, x1 = span.x1;
    uint32_t first = 0;
    bool depth_apart = false;
    if (span_held(span, s.y)) {
        first = held_first_byte(s.img, s.y, x0);
        depth_apart = Stages::kDepth;
    } else if (!memory_span_inside(s, x0, x1, first, depth_apart)) {
        draw_each_pixel(s, x0, x1, span.coverage, nullptr);
        return;
    }
    draw_memory_loop<Kind, Equation, CompareNext>(s, x0, x1, span.coverage, first, depth_apart);
}

// An 8-bit line's pixels through the write buffer (see ByteLine): every pixel the pipeline works
// out, from the one holding the line's leftmost edge to the one holding its rightmost (the span's
// alone without a coverage). Out of line, with stages of its own: the span's loop keeps its own in
// registers.
template <class Stages>
[[gnu::noinline]] void finish_byte_line(const Span& span, const ByteLine& bytes) {
    Stages s(span);
    s.check_every_divide();  // its pixels may lie past the span's
    const ImageState& img = s.img;
    const LineCoverage* coverage = span.coverage;
    int64_t first_x = span.x0, last_x = int64_t{span.x1} - 1;
    if (coverage)
        for (int k = 0; k < 4; ++k)
            if (coverage->left[k] < coverage->right[k]) {
                first_x = std::min(first_x, coverage->left[k] >> 16);
                last_x = std::max(last_x, coverage->right[k] >> 16);
            }
    if (first_x > last_x) return;
    const uint32_t first = pixel_address(img, static_cast<int32_t>(first_x), s.y);
    const uint32_t last = pixel_address(img, static_cast<int32_t>(last_x), s.y);
    // A pixel the line did not write is coloured as it would be drawn, its shade taken at its first
    // covered sample; one with no sample inside is worked out as a whole one. Its samples overflow
    // memory's coverage, taken as full without image reads: only a forced blend blends it.
    auto work_out = [&](uint32_t addr) -> uint8_t {
        const int32_t x = static_cast<int32_t>(first_x + (addr - first));
        int64_t pv[5], pt[3];
        s.attributes_at(x, pv, pt);
        uint32_t samples = kFullCoverage;
        int qx = 0, qy = 0;
        if (coverage) samples = coverage->count(x, qx, qy);
        if (samples == 0) samples = kFullCoverage;
        const int32_t alpha_dither = s.alpha_dither(x);
        Color c;
        s.combine_at(x, alpha_dither, pv, pt, samples, qx, qy, c);
        const Blend blend = s.m.force_blend ? Blend::kForced : Blend::kNone;
        const Color out = s.blend(c, addr, alpha_dither, 0, coverage_shift_alone(s.code_new), blend);
        const int32_t dither = dither_value(s.m.rgb_dither_sel, x, s.dither_y);
        return static_cast<uint8_t>(dither::channel8(addr & 1 ? out.g : out.r, dither < 0 ? 7 : dither));
    };
    bytes.finish(s.mem, *s.mem.write_buffer, first, last, s.attrs.right_to_left, work_out);
}

// Pixels x0 <= x < x1 of a span in one- or two-cycle mode (see SpanStages): plainly, or each pixel
// through its every stage; an 8-bit line's then through the write buffer.
template <bool TwoCycle, bool Textured, bool Shade, bool Depth, bool Lean, SpanTexels Texels = SpanTexels::kAny>
ZRV_FLATTEN void draw_pixels(const Span& span) {
    using Stages = SpanStages<TwoCycle, Textured, Shade, Depth, Lean, Texels>;
    Stages s(span);
    const int32_t x0 = span.x0, x1 = span.x1;
    const LineCoverage* coverage = span.coverage;
    if (!TwoCycle && draws_plainly(s, x0, x1, coverage)) {
        draw_plain_pixels<Stages, Textured, Shade>(s, x0, x1);
        return;
    }
    const ImageState& img = s.img;
    if constexpr (Lean) {
        draw_lean_pixels(s, span);  // a lean image is of 16 or 32 bits
    } else if (s.setup.memory) {
        draw_memory_pixels(s, x0, x1, coverage);  // so is a memory span's
    } else if (img.size > kSize8) {
        draw_each_pixel(s, x0, x1, coverage, nullptr);
    } else {
        ByteLine bytes(img.size == kSize4 ? ByteLine::Kind::kFourBit : ByteLine::Kind::kEightBit);
        draw_each_pixel(s, x0, x1, coverage, &bytes);
        if (img.size == kSize8 && s.mem.write_buffer) finish_byte_line<Stages>(span, bytes);
    }
}

// A 16- or 32-bit fill of the pixels at [addr, end), `step` bytes each: the fill word covers two
// 16-bit pixels or one 32-bit one, so that each whole 8-byte block in memory takes the word twice
// and the hidden bits of its four halfwords in one byte (a halfword's from its own low bit).
void fill_line_blocks(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t end, uint32_t step,
                      uint32_t fill) {
    for (; addr < end && (addr & 7) != 0; addr += step) write_fill(mem, img, addr, fill);
    const uint8_t even = (fill >> 16) & 1 ? 3 : 0, odd = fill & 1 ? 3 : 0;
    const uint8_t hidden = static_cast<uint8_t>(even | odd << 2 | even << 4 | odd << 6);
    addr += mem.fill_blocks(addr, (end - addr) / 8, uint64_t{fill} << 32 | fill, hidden) * 8;
    for (; addr < end; addr += step) write_fill(mem, img, addr, fill);
}

// Fill mode's pixels [x0, x1) of line y. Where no address on the line is clamped (see
// pixel_address) they step along it rather than being worked out for each pixel.
void fill_line(const RdramView& mem, const ImageState& img, int32_t y, int32_t x0, int32_t x1, uint32_t fill) {
    if (x0 >= x1) return;
    if (line_addresses_step(img, y, x0, x1)) {
        const uint32_t step = pixel_bytes(img);
        uint32_t addr = pixel_address(img, x0, y);
        // (The end past the last pixel must not wrap round.)
        if ((img.size == kSize16 || img.size == kSize32) && addr <= 0xFFFFFFFFu - static_cast<uint32_t>(x1 - x0) * step)
            return fill_line_blocks(mem, img, addr, addr + static_cast<uint32_t>(x1 - x0) * step, step, fill);
        for (int32_t x = x0; x < x1; ++x, addr += step) write_fill(mem, img, addr, fill);
        return;
    }
    for (int32_t x = x0; x < x1; ++x) write_fill(mem, img, pixel_address(img, x, y), fill);
}

// Fill mode's pixels [x0, x1) of line y of an image upscaled by n (16-bit): the fill word's halves
// go to even and odd console pixels (the high half to even ones), each a block of n pixels. Where
// the line's addresses step, its 8-byte blocks are written whole, four pixels of their console
// pixels' halves each.
void fill_line_upscaled16(const RdramView& mem, const ImageState& img, int32_t y, int32_t x0, int32_t x1, uint32_t fill,
                          int32_t n) {
    auto half_of = [&](int32_t console_x) { return console_x & 1 ? fill & 0xFFFF : fill >> 16; };
    const uint32_t bytes = x0 < x1 ? static_cast<uint32_t>(x1 - x0) * 2 : 0;
    if (x0 < 0 || bytes == 0 || !line_addresses_step(img, y, x0, x1) || pixel_address(img, x0, y) > 0xFFFFFFFFu - bytes) {
        for (int32_t x = x0; x < x1;) {
            const int32_t console_x = x / n;
            // Left of 0 a block would straddle the division's rounding: one pixel at a time there.
            const int32_t block_end = x < 0 ? x + 1 : std::min(x1, (console_x + 1) * n);
            const uint32_t half = half_of(console_x);
            fill_line(mem, img, y, x, block_end, half | (half << 16));
            x = block_end;
        }
        return;
    }
    uint32_t addr = pixel_address(img, x0, y);
    const uint32_t end = addr + bytes;
    int32_t console_x = x0 / n, left = (console_x + 1) * n - x0;  // pixels left of the console pixel's block
    auto next_half = [&] {
        const uint32_t half = half_of(console_x);
        if (--left == 0) {
            ++console_x;
            left = n;
        }
        return half;
    };
    auto one_pixel = [&] {
        const uint32_t half = next_half();
        write_fill(mem, img, addr, half | (half << 16));
        addr += 2;
    };
    while (addr < end && (addr & 7) != 0) one_pixel();
    for (; end - addr >= 8 && mem.fits(addr, 8); addr += 8) {
        uint32_t halves[4];
        uint8_t hidden = 0;
        for (int k = 0; k < 4; ++k) {
            halves[k] = next_half();
            hidden |= static_cast<uint8_t>((halves[k] & 1 ? 3 : 0) << (2 * k));
        }
        // Each word holds its first pixel in its high half.
        const uint64_t block = uint64_t{halves[2] << 16 | halves[3]} << 32 | (halves[0] << 16 | halves[1]);
        mem.fill_blocks(addr, 1, block, hidden);
    }
    while (addr < end) one_pixel();
}

using DrawPixels = void (*)(const Span&);
// The loops of a span of one kind (see SpanStages): draw_pixels, which picks among them for each
// span; and, for a memory span, the one loop its state's set-up picks (see memory_span_loop), so
// that a primitive picks it once for its spans.
using PickMemoryLoop = DrawPixels (*)(const SpanSetup& setup, const OtherModes& m);
struct SpanLoops {
    DrawPixels draw;
    PickMemoryLoop memory;
};
template <class Stages>
DrawPixels memory_span_loop(const SpanSetup& setup, const OtherModes& m) {
    return visit_memory_loop<Stages>(setup, m, []<MemoryBlend Kind, LeanEquation Equation, bool CompareNext>() -> DrawPixels {
        return &draw_memory_span<Stages, Kind, Equation, CompareNext>;
    });
}
// (A lean span has no memory loop.)
template <bool Lean, class Stages>
constexpr PickMemoryLoop memory_loop_picker() {
    if constexpr (Lean)
        return nullptr;
    else
        return &memory_span_loop<Stages>;
}
template <bool TwoCycle, bool Textured, bool Shade, bool Depth, bool Lean, SpanTexels Texels = SpanTexels::kAny>
constexpr SpanLoops span_loops{&draw_pixels<TwoCycle, Textured, Shade, Depth, Lean, Texels>,
                               memory_loop_picker<Lean, SpanStages<TwoCycle, Textured, Shade, Depth, false, Texels>>()};
// A lean state has no depth.
template <bool TwoCycle, bool Textured, bool Shade>
[[gnu::always_inline]] inline const SpanLoops* draw_pixels_for(bool depth, bool lean) {
    return depth  ? &span_loops<TwoCycle, Textured, Shade, true, false>
           : lean ? &span_loops<TwoCycle, Textured, Shade, false, true>
                  : &span_loops<TwoCycle, Textured, Shade, false, false>;
}
template <bool TwoCycle, bool Textured>
[[gnu::always_inline]] inline const SpanLoops* draw_pixels_for(bool shade, bool depth, bool lean) {
    return shade ? draw_pixels_for<TwoCycle, Textured, true>(depth, lean)
                 : draw_pixels_for<TwoCycle, Textured, false>(depth, lean);
}
// Shaded triangles' spans filtering one tile get loops made for its texels; textured spans whose
// tiles the LOD picks, shaded or not, loops made for the LOD.
template <bool TwoCycle, SpanTexels Texels, bool Shade = true>
const SpanLoops* filtering_draw_pixels_for(bool depth, bool lean) {
    return depth  ? &span_loops<TwoCycle, true, Shade, true, false, Texels>
           : lean ? &span_loops<TwoCycle, true, Shade, false, true, Texels>
                  : &span_loops<TwoCycle, true, Shade, false, false, Texels>;
}
// Depth-tested spans of point-sampled or unshaded triangles get loops made for their texels only for
// the kinds and cycles the conformance sets draw most (each loop adds to the unit's compile time):
// measured on one thread (callgrind, bench_rdp_kit category), these spans' samples through the
// tile's sampler cost, in millions of instructions, unshaded: one cycle bilinear IA16 195 (set 2
// persp), 4-bit palette 40, RGBA32 24 (set 2 edge), point 8-bit palette 63, bilinear I4 48 (set 3
// persp); two cycles point 8-bit palette 86, bilinear I4 50, point I4 12 (set 3 persp), bilinear
// RGBA16 11 (set 2 edge); shaded, two cycles point RGBA16 27, 8-bit palette 25, RGBA32 17; one
// cycle bilinear IA8 24 (set 2 persp), point IA8 15, point 8-bit palette 7.
// (Shaded spans' other bilinear kinds have loops made with depth or without: see
// filtering_draw_pixels_for.)
constexpr bool depth_loop_made(bool two_cycle, bool shade, SpanTexels t) {
    using enum SpanTexels;
    if (shade)
        return two_cycle ? t == kPointRgba16 || t == kPointPalette8 || t == kPointRgba32
                         : t == kIa8 || t == kPointIa8 || t == kPointPalette8;
    return two_cycle ? t == kPointPalette8 || t == kI4 || t == kPointI4 || t == kRgba16
                     : t == kIa16 || t == kPalette4 || t == kRgba32 || t == kPointPalette8 || t == kI4;
}
// Spans without depth of unshaded primitives (texture rectangles, most of them) and of point-sampled
// triangles, the same way: their samples through the tile's sampler cost, unshaded, one cycle
// blended over memory: bilinear 8-bit palette 10 (set 2 menu), RGBA32 7, I8 4 (set 1 texrect), IA8
// 5, point IA8 10 (set 2 menu and edge); two cycles: bilinear IA8 6, IA16 5, 8-bit palette 4 (set 2
// menu), lean bilinear 4-bit palette 5 (set 1 texrect); shaded, blended over memory: two cycles
// point I4 10, one cycle point IA8 4 (set 2 edge). Lean ones are made apart (`lean`).
constexpr bool no_depth_loop_made(bool two_cycle, bool shade, bool lean, SpanTexels t) {
    using enum SpanTexels;
    if (lean) return two_cycle && !shade && t == kPalette4;
    if (shade) return two_cycle ? t == kPointI4 : t == kPointIa8;
    return two_cycle ? t == kIa8 || t == kIa16 || t == kPalette8
                     : t == kPalette8 || t == kRgba32 || t == kI8 || t == kIa8 || t == kPointIa8;
}
// The loop made for the span's texels, where one is (see depth_loop_made, no_depth_loop_made).
template <bool TwoCycle, bool Shade, SpanTexels Texels>
const SpanLoops* made_draw_pixels_for(bool depth, bool lean) {
    if constexpr (depth_loop_made(TwoCycle, Shade, Texels))
        if (depth) return &span_loops<TwoCycle, true, Shade, true, false, Texels>;
    if constexpr (no_depth_loop_made(TwoCycle, Shade, false, Texels))
        if (!depth && !lean) return &span_loops<TwoCycle, true, Shade, false, false, Texels>;
    if constexpr (no_depth_loop_made(TwoCycle, Shade, true, Texels))
        if (!depth && lean) return &span_loops<TwoCycle, true, Shade, false, true, Texels>;
    return nullptr;
}
template <bool TwoCycle, bool Shade>
const SpanLoops* made_draw_pixels_for(SpanTexels texels, bool depth, bool lean) {
    switch (texels) {
    case SpanTexels::kPalette4: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPalette4>(depth, lean);
    case SpanTexels::kPalette8: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPalette8>(depth, lean);
    case SpanTexels::kRgba16: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kRgba16>(depth, lean);
    case SpanTexels::kI4: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kI4>(depth, lean);
    case SpanTexels::kI8: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kI8>(depth, lean);
    case SpanTexels::kIa8: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kIa8>(depth, lean);
    case SpanTexels::kIa16: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kIa16>(depth, lean);
    case SpanTexels::kRgba32: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kRgba32>(depth, lean);
    case SpanTexels::kPointPalette8: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPointPalette8>(depth, lean);
    case SpanTexels::kPointRgba16: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPointRgba16>(depth, lean);
    case SpanTexels::kPointRgba32: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPointRgba32>(depth, lean);
    case SpanTexels::kPointIa8: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPointIa8>(depth, lean);
    case SpanTexels::kPointI4: return made_draw_pixels_for<TwoCycle, Shade, SpanTexels::kPointI4>(depth, lean);
    default: return nullptr;
    }
}
template <bool TwoCycle>
[[gnu::always_inline]] inline const SpanLoops* draw_pixels_for(bool textured, bool shade, bool depth, bool lean,
                                                           SpanTexels texels) {
    if (textured && texels == SpanTexels::kMipLevels)
        return shade ? filtering_draw_pixels_for<TwoCycle, SpanTexels::kMipLevels>(depth, lean)
                     : filtering_draw_pixels_for<TwoCycle, SpanTexels::kMipLevels, false>(depth, lean);
    if (textured && shade) {
        switch (texels) {
        case SpanTexels::kPalette4: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kPalette4>(depth, lean);
        case SpanTexels::kPalette8: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kPalette8>(depth, lean);
        case SpanTexels::kRgba16: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kRgba16>(depth, lean);
        case SpanTexels::kI4: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kI4>(depth, lean);
        case SpanTexels::kI8: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kI8>(depth, lean);
        case SpanTexels::kIa16: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kIa16>(depth, lean);
        case SpanTexels::kRgba32: return filtering_draw_pixels_for<TwoCycle, SpanTexels::kRgba32>(depth, lean);
        default: break;
        }
    }
    if (textured && texels != SpanTexels::kAny) {
        if (const SpanLoops* made = shade ? made_draw_pixels_for<TwoCycle, true>(texels, depth, lean)
                                          : made_draw_pixels_for<TwoCycle, false>(texels, depth, lean))
            return made;
    }
    return textured ? draw_pixels_for<TwoCycle, true>(shade, depth, lean)
                    : draw_pixels_for<TwoCycle, false>(shade, depth, lean);
}

// draw_span's work, for one span or for a primitive's every span: inline in both, so that a lone
// span (a rectangle's line) pays no more than before.
// What a primitive's spans share besides the span's shared part (which plan_spans sets, in place:
// a small triangle's copy of it cost a few dozen instructions): the pixels' loop, and whether long
// runs of whole pixels are split off.
struct PlannedSpans {
    DrawPixels draw = nullptr;
    bool split_runs = false;
};
[[gnu::always_inline]] inline PlannedSpans plan_spans(Span& span, const RdramView& mem, const RenderState& st,
                                                      const SpanAttributes& attrs) {
    const OtherModes& m = st.modes;
    PlannedSpans plan;
    span.mem = &mem;
    span.st = &st;
    span.attrs = &attrs;
    if (m.cycle_type >= kCopy) return plan;
    // What the state implies for every span is worked out once per state and thread: the spans of a
    // small triangle are a few pixels long. The samplers keep the texels they read last: a TMEM
    // changed since (a new version, or none to tell) plans them anew.
    SpanSetup& setup = zrv::per_thread<SpanSetup>();
    if (setup.serial != st.serial || st.serial == 0 || !st.tmem_version || setup.tmem_version != *st.tmem_version)
        prepare_span_setup(st, setup);
    span.setup = &setup;
    // A two-cycle state drawn as one cycle is drawn from the set-up's one-cycle form of it.
    if (setup.as_one_cycle) span.st = &setup.basis;
    const OtherModes& drawn = span.st->modes;
    span.dz = drawn.z_source_prim ? setup.prim_dz : attrs.depth ? round_depth_slope(attrs.depth_slope) : 1;
    span.zmem = span.st->depth_mem ? span.st->depth_mem : &mem;
    span.sampler = &setup.samplers[attrs.tile & 7];
    span.offsets_quotients =
        attrs.perspective && unshifted(span.sampler->s.shifts) && unshifted(span.sampler->t.shifts);
    span.dither_shift = span.st->scissor.field ? 1 : 0;
    const bool textured = attrs.texture && setup.reads_texture;
    const bool depth = drawn.z_compare_en || drawn.z_update_en;
    const SpanTexels texels = !textured               ? SpanTexels::kAny
                              : setup.texel0_alone  ? setup.span_texels[attrs.tile & 7]
                              : setup.mip_levels    ? SpanTexels::kMipLevels
                                                    : SpanTexels::kAny;
    const bool two_cycle = drawn.cycle_type == kTwoCycle;
    const SpanLoops* loops = two_cycle ? draw_pixels_for<true>(textured, attrs.shade, depth, setup.lean, texels)
                                       : draw_pixels_for<false>(textured, attrs.shade, depth, setup.lean, texels);
    // A memory span goes straight to its loop, but for one of one cycle that may draw plainly (see
    // draws_plainly), which draw_pixels tells span by span.
    plan.draw = loops->memory && setup.memory && (two_cycle || !setup.plain_writes) ? loops->memory(setup, drawn)
                                                                                     : loops->draw;
    plan.split_runs = setup.plain_writes && setup.counts_samples;
    return plan;
}

[[gnu::always_inline]] inline void draw_planned_span(const Span& span, DrawPixels draw, bool split_runs) {
    const RdramView& mem = *span.mem;
    const RenderState& st = *span.st;
    const ImageState& img = st.color;
    const OtherModes& m = st.modes;
    const int32_t y = span.y, x0 = span.x0, x1 = span.x1;
    if (m.cycle_type == kFill) {
        if (st.scale > 1 && img.size == kSize16) {
            fill_line_upscaled16(mem, img, y, x0, x1, st.fill_color, st.scale);
            return;
        }
        fill_line(mem, img, y, x0, x1, st.fill_color);
        if (img.size == kSize8 && mem.write_buffer && x0 < x1)
            mem.write_buffer->take_fill(pixel_address(img, x0, y), pixel_address(img, x1 - 1, y));
        return;
    }
    if (m.cycle_type == kCopy) return;  // copy mode draws texture rectangles only

    // In one-cycle mode each pixel is worked out on its own. A plainly written span with a long run
    // of whole pixels (a large triangle's, an upscaled one's) is drawn in three parts, so that the
    // run goes the plain way: the partly covered ends, and the run between them. The attributes
    // start each part where the whole span's would have stepped to (dx16 counts whole pixels).
    // The least run so split, measured on the race-like frame on one thread (bench_rdp_kit race):
    // split from 4, 8, 16 or 32 whole pixels, or never, it took 490, 492, 498, 511 and 522 million
    // instructions at 4x (callgrind) and at best 39.8, 38.5, 39.3, 41.2 and 42.2 ms; below 16 the
    // gain is within the noise, above it the plain loop misses runs it would take.
    const LineCoverage* coverage = span.coverage;
    if (split_runs && coverage && (span.dx16 & 0xFFFF) == 0) {
        const int32_t whole0 = std::clamp(coverage->full_x0, x0, x1), whole1 = std::clamp(coverage->full_x1, whole0, x1);
        if (whole1 - whole0 >= kLeastPlainRun && (whole0 > x0 || whole1 < x1)) {
            Span part = span;
            auto draw_part = [&](int32_t from, int32_t to) {
                if (from >= to) return;
                part.x0 = from;
                part.x1 = to;
                part.dx16 = span.dx16 + int64_t{from - x0} * 65536;
                draw(part);
            };
            draw_part(x0, whole0);
            draw_part(whole0, whole1);
            draw_part(whole1, x1);
            return;
        }
    }
    draw(span);
}

}  // namespace

PrimitiveSpans::PrimitiveSpans(const RdramView& mem, const RenderState& st, const SpanAttributes& attrs) {
    const PlannedSpans plan = plan_spans(span_, mem, st, attrs);
    draw_ = plan.draw;
    split_runs_ = plan.split_runs;
    straight_below_ = !draw_ ? 0 : split_runs_ ? kLeastPlainRun : INT32_MAX;
    memory_ = draw_ && (span_.setup->memory || span_.setup->lean);
}

void PrimitiveSpans::draw(int32_t y, int32_t x0, int32_t x1, int64_t dx16, const LineCoverage* coverage) {
    span_.y = y;
    span_.x0 = x0;
    span_.x1 = x1;
    span_.dx16 = dx16;
    span_.coverage = coverage;
    draw_planned_span(span_, draw_, split_runs_);
}

void PrimitiveSpans::hold_memory(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    const RenderState& st = *span_.st;
    const ImageState& img = st.color;
    uint32_t first = 0, end = 0;
    if (!block_bytes_inside(*span_.mem, image_base(img), img.width, pixel_bytes(img), y0, y1, x0, x1, first, end)) return;
    // A depth image's bytes apart from the colour's, as each span's would be (see memory_span_inside).
    if (st.modes.z_compare_en || st.modes.z_update_en) {
        uint32_t z_first = 0, z_end = 0;
        if (!block_bytes_inside(*span_.zmem, st.z_addr & ~1u, img.width, 2, y0, y1, x0, x1, z_first, z_end)) return;
        if (!depth_bytes_apart(*span_.mem, *span_.zmem, first, end, z_first, z_end)) return;
    }
    span_.held_y0 = y0;
    span_.held_y1 = y1;
    span_.held_x0 = x0;
    span_.held_x1 = x1;
}

void use_general_pixel_loop(bool on) { general_pixel_loop_only.store(on, std::memory_order_relaxed); }

void draw_span(const RdramView& mem, const RenderState& st, int32_t y, int32_t x0, int32_t x1,
               const SpanAttributes& attrs, int64_t dx16, const LineCoverage* coverage) {
    Span span;
    const PlannedSpans plan = plan_spans(span, mem, st, attrs);
    span.y = y;
    span.x0 = x0;
    span.x1 = x1;
    span.dx16 = dx16;
    span.coverage = coverage;
    draw_planned_span(span, plan.draw, plan.split_runs);
}

}  // namespace rdp

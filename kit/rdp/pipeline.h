#pragma once
// The RDP's inner map: the state the commands set, the primitives they queue, and one group of
// functions per pipeline stage (grouped under the file that defines them).
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <emmintrin.h>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "kit/rdp/rdp.h"
#include "kit/rdp/rdram_view.h"
#include "kit/rdp/texture_coords.h"

namespace rdp {

enum CycleType : uint8_t { kOneCycle = 0, kTwoCycle = 1, kCopy = 2, kFill = 3 };
enum PixelSize : uint8_t { kSize4 = 0, kSize8 = 1, kSize16 = 2, kSize32 = 3 };
enum ZMode : uint8_t { kZOpaque = 0, kZInterpenetrating = 1, kZTransparent = 2, kZDecal = 3 };
enum CvgDest : uint8_t { kCvgClamp = 0, kCvgWrap = 1, kCvgZap = 2, kCvgSave = 3 };

struct OtherModes {
    uint8_t cycle_type = kOneCycle;
    uint8_t rgb_dither_sel = 0;   // 0 magic square, 1 bayer, 2 noise, 3 none
    uint8_t alpha_dither_sel = 0;
    uint8_t sample_type = 0;      // 0 point, 1 bilinear (textures)
    uint8_t blend_m1a[2] = {}, blend_m1b[2] = {}, blend_m2a[2] = {}, blend_m2b[2] = {};
    bool force_blend = false;
    bool alpha_cvg_select = false;
    bool cvg_times_alpha = false;
    uint8_t z_mode = kZOpaque;
    uint8_t cvg_dest = kCvgClamp;
    bool color_on_cvg = false;
    bool image_read_en = false;
    bool z_update_en = false;
    bool z_compare_en = false;
    bool antialias_en = false;
    bool z_source_prim = false;
    bool dither_alpha_en = false;
    bool alpha_compare_en = false;
    // Texturing.
    bool persp_tex_en = false;
    bool detail_tex_en = false;
    bool sharpen_tex_en = false;
    bool tex_lod_en = false;
    bool en_tlut = false;
    bool tlut_type_ia = false;    // palette entries are IA16 rather than RGBA16
    bool mid_texel = false;       // bilinear averages four texels at the centre
    bool bi_lerp0 = false, bi_lerp1 = false;
    bool convert_one = false;
    bool key_en = false;
};

// A tile descriptor: where a texture sits in TMEM and how its coordinates wrap.
// Sizes are in 10.2 fixed point, line and tmem in 64-bit TMEM words.
struct TileDesc {
    uint8_t format = 0, size = 0;
    uint16_t line = 0, tmem = 0;
    uint8_t palette = 0;
    bool clamp_s = false, mirror_s = false, clamp_t = false, mirror_t = false;
    uint8_t mask_s = 0, shift_s = 0, mask_t = 0, shift_t = 0;
    uint16_t sl = 0, tl = 0, sh = 0, th = 0;
};

// The TMEM: 4 KB of bytes in the console's order (index = TMEM byte address). The low half holds
// textures; the high half palettes and the blue-alpha halves of 32-bit texels.
constexpr uint32_t kTmemSize = 4096;
constexpr uint32_t kTmemHalf = kTmemSize / 2;

// One cycle of the colour combiner: (A - B) x C + D for colour and alpha.
struct CombinerCycle {
    uint8_t rgb_a = 0, rgb_b = 0, rgb_c = 0, rgb_d = 0;
    uint8_t alpha_a = 0, alpha_b = 0, alpha_c = 0, alpha_d = 0;
};

struct Color {
    int32_t r = 0, g = 0, b = 0, a = 0;
};

struct ImageState {
    uint32_t addr = 0;
    uint8_t format = 0;
    uint8_t size = kSize16;
    uint32_t width = 1;  // pixels per row
};

// Edges in 10.2 fixed point (quarter pixels, quarter lines).
struct Scissor {
    int32_t xh = 0, yh = 0, xl = 0, yl = 0;
    bool field = false;
    bool keep_odd = false;
};

struct RenderState {
    uint64_t serial = 0;  // the batch snapshot's number, for per-thread caches of what it implies
    OtherModes modes;
    CombinerCycle combine[2];
    uint32_t fill_color = 0;
    Color prim, env, blend, fog;
    int32_t prim_lod_frac = 0;
    int32_t prim_min_level = 0;  // the least LOD, in 32nds of a texel a pixel
    uint16_t prim_z = 0, prim_dz = 0;
    int32_t k4 = 0, k5 = 0;
    Color key_center, key_scale;
    Color key_width;  // 4.8 fixed point: 0x100 is the whole range of a channel
    int32_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
    TileDesc tiles[8];
    // The TMEM the state's primitives read: the renderer's, or the copy a load left them when it
    // changed TMEM under a batch not yet drawn; and the version of what it holds now, which every
    // change to it renews (null: no version, nothing read from it is kept between spans).
    const uint8_t* tmem = nullptr;
    const uint64_t* tmem_version = nullptr;
    // Where the threads drawing the state share the palette decoded from that TMEM (none: each
    // decodes its own; see shared_palette).
    struct SharedPalette* shared_palette = nullptr;
    ImageState color;
    uint32_t z_addr = 0;
    Scissor scissor;
    // The upscaled pass draws at `scale` times the resolution, into images of its own: the depth
    // image then lives in a memory apart from the colour image's.
    uint8_t scale = 1;
    const RdramView* depth_mem = nullptr;
};

// Whether a line is left out by the scissor's field mode; the field is the console line's.
inline bool outside_field(const Scissor& sc, int32_t line, unsigned scale) {
    return sc.field && ((line / static_cast<int32_t>(scale)) & 1) != static_cast<int32_t>(sc.keep_odd);
}

// A triangle as the command gives it: y in s11.2, x and slopes in s15.16, attributes s15.16.
struct Triangle {
    bool left_major = false;
    bool shade = false;
    bool depth = false;
    int32_t yh = 0, ym = 0, yl = 0;
    int32_t xh = 0, dxhdy = 0, xm = 0, dxmdy = 0, xl = 0, dxldy = 0;
    int32_t rgba[4] = {}, drgba_dx[4] = {}, drgba_de[4] = {}, drgba_dy[4] = {};
    int32_t z = 0, dzdx = 0, dzde = 0, dzdy = 0;
    bool texture = false;
    uint8_t tile = 0, levels = 0;  // the first tile, and the mip levels past it
    // s, t and w: value, DvDx, DvDe and DvDy in s15.16 (s and t in s10.5 texels, w near 1.0 at 0x7FFF).
    int32_t stw[3] = {}, dstw_dx[3] = {}, dstw_de[3] = {}, dstw_dy[3] = {};
};

// A rectangle's corners in 10.2 fixed point.
struct Rectangle {
    int32_t xh = 0, yh = 0, xl = 0, yl = 0;
    // Texture rectangles: s and t at the top left in s10.5, steps in s5.10; flipped ones step s down
    // the lines and t along them.
    uint8_t tile = 0;
    bool flip = false;
    int32_t s = 0, t = 0, dsdx = 0, dtdy = 0;
};

struct Primitive {
    enum Kind : uint8_t { kTriangle, kFillRect, kTexRect } kind = kTriangle;
    uint32_t state = 0;  // index into the batch's state snapshots
    Triangle tri;
    Rectangle rect;
};

// The rows one job of the pool draws: bands of 8 lines dealt round `count` jobs.
struct Band {
    unsigned index = 0;
    unsigned count = 1;
    bool owns(int32_t line) const { return count == 1 || (static_cast<uint32_t>(line) >> 3) % count == index; }
    // The first line from `line` on that the band owns, so that a primitive's walk skips the other
    // bands' lines whole rather than testing each: at 4x a band owns one line in 32.
    int32_t first_owned(int32_t line) const {
        if (count == 1) return line;
        for (; line < 0; ++line)  // above the image: tested line by line
            if (owns(line)) return line;
        const uint32_t chunk = static_cast<uint32_t>(line) >> 3, r = chunk % count;
        if (r == index) return line;
        return static_cast<int32_t>(std::min<int64_t>((int64_t{chunk} + (index + count - r) % count) * 8, INT32_MAX));
    }
    // The band's next line after one it owns.
    int32_t next_owned(int32_t line) const {
        if (line == INT32_MAX) return line;  // the caller's loop ends there
        ++line;
        return (line & 7) != 0 && line > 0 ? line : first_owned(line);
    }
};

// band_bins.cpp: the first and last console lines a primitive may draw, inside its scissor; false
// when it draws none.
bool primitive_lines(const Primitive& p, const RenderState& st, int32_t& first, int32_t& last);
// The items (primitives, in order) each band of a pool pass draws: band b's are
// items[start[b] .. start[b + 1]), in the order they were added. An item is added with the lines it
// may draw; deal() then lists it under every band owning one of them.
struct BandBins {
    std::vector<int32_t> first_line, last_line;
    unsigned bands = 0;
    std::vector<uint32_t> start, items, fill;
    // The bands that draw anything, those with the most items first: a pass's jobs, so that no
    // thread is woken for an empty band and the longest bands are not left to the end.
    std::vector<uint32_t> busy;
    void clear();
    void add(int32_t first, int32_t last);
    void add_all();
    // A primitive of a native state, its lines at `scale` times the resolution.
    void add_lines(const Primitive& p, const RenderState& st, unsigned scale);
    void deal(unsigned count);
    // Whether item i reaches one of band `band`'s lines, the bands being `count`, as deal() lists it.
    bool reaches(size_t i, unsigned band, unsigned count) const;
    size_t size() const { return first_line.size(); }
};

// Zeroes a structure of plain values, all of whose members are zero when cleared, with 16-byte
// stores: the compiler clears one of a hundred bytes or more with a string instruction (rep stos)
// slow to start, and a small triangle's set-up cleared three (an eighth of the edge walker's
// cycles in the race-like frame).
template <class T>
inline void clear_plainly(T& v) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 16 == 0 && alignof(T) >= 16);
    auto* p = reinterpret_cast<__m128i*>(&v);
#pragma GCC unroll 32
    for (size_t i = 0; i < sizeof(T) / 16; ++i) _mm_store_si128(p + i, _mm_setzero_si128());
}

// Per-pixel values that interpolate across a span: shade r, g, b, a and z, in s15.16. All start at
// zero (false) but as set.
struct alignas(16) SpanAttributes {
    int64_t start[5];
    int64_t step[5];
    int64_t step_y[5];  // per line down, at a fixed x: to move to a sample's sub-scanline
    bool shade;
    bool depth;
    bool right_to_left;  // spans drawn from their right end (a triangle whose major edge is right)
    // The sum of DzDx's and DzDy's whole parts, a negative one taken as its ones' complement (one
    // less than its magnitude when its fraction is zero).
    uint32_t depth_slope;
    // s, t and w as the triangle gives them (s15.16), a step per pixel and per line.
    bool texture;
    bool perspective;
    uint8_t tile, levels;
    int64_t tex[3], tex_dx[3], tex_dy[3];
    // One-cycle LOD near the end of a long line takes other neighbours (see texture_lod.cpp): the
    // pixel the console's span for the line ends on, and s, t and w where the next line starts; set
    // by the edge walker where they apply.
    struct LodLineEnd {
        bool applies;
        int32_t last;
        int64_t next_start[3];
    } lod_end;

    SpanAttributes() { clear_plainly(*this); }
};

// texture_coords.h: texture_coord, shift_and_offset and wrap_texel, inline for the per-pixel path.

// texel_fetch.cpp: one texel of a tile, its coordinates already wrapped.
Color fetch_texel(const RenderState& st, const TileDesc& tile, uint32_t s, uint32_t t);

// texture_filter.cpp: a tile sampled at s10.5 coordinates, point sampled or bilinear, by a sampler
// planned once per state for the tile's wrap, texel format and filter.
struct TileSampler {
    struct Axis {
        uint8_t shift = 0, mask = 0;
        uint16_t origin = 0;
        bool clamp = false, mirror = false;
        int32_t max_texel = 0;
        // Worked out from the above once (see plan_axis): the shift as two with the origin, and
        // the mask's bit that mirrors and its bits kept.
        CoordShift shifts;
        uint32_t mirror_bit = 0, wrap_mask = 0;
    };
    // The texel is written to `out`: a colour returned by value would cross memory twice.
    using Function = void (*)(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, Color& out);
    uint8_t tile = 0;
    bool yuv = false;  // YUV texels: sampled by sample_yuv
    // Colour-indexed texels: the state's palette, each entry already decoded (see decode_palette).
    const Color* palette = nullptr;
    Axis s, t;
    // The tile's first row in TMEM and a row's length, in bytes: a filtered sample finds its two
    // rows from them without reading the tile.
    uint32_t row_start = 0, row_bytes = 0;
    Function function = nullptr;
    // Where both axes only wrap (neither clamps), the filter wraps its four texel coordinates side
    // by side: s, s + 1, t, t + 1, each lane with its axis's mirror bit and kept bits.
    bool wraps_both = false;
    uint32_t lane_mirror_bit[4] = {}, lane_wrap_mask[4] = {};
    // The last four texels the bilinear filter read, by their coordinates: magnified, and more so
    // upscaled, neighbouring pixels read the same four. A plan is made per state and thread, and made
    // anew when TMEM's version changes (a load under the same state), so what it keeps is TMEM's.
    // They are kept as the filter blends them (see TexelQuad in texture_filter.cpp): the four reds
    // and four greens in 16-bit lanes, then the blues and alphas.
    mutable uint64_t quad_key = ~uint64_t{0};
    mutable int16_t quad[16];
    // The last t coordinate sampled and its wrapped texels and fraction: along a texture
    // rectangle's line t does not change, nor across a magnified texture's rows.
    struct WrappedAxis {
        uint32_t i0 = 0, i1 = 0;
        int32_t frac = 0;
    };
    static constexpr int32_t kNoCoordinate = INT32_MIN;  // coordinates are saturated well inside
    mutable int32_t t_key = kNoCoordinate;
    mutable WrappedAxis t_wrapped;
    // Drops what the sampler keeps of the texels it read: the plan stays, TMEM's bytes have changed.
    void forget_texels() const {
        quad_key = ~uint64_t{0};
        t_key = kNoCoordinate;
    }
    void operator()(const RenderState& st, int32_t s_coord, int32_t t_coord, Color& out) const {
        function(st, *this, s_coord, t_coord, out);
    }
};
// A palette's 256 entries decoded as the state's mode reads them (RGBA5551 or IA88): a
// colour-indexed texel is then one look-up. Decoded again with the plan, when the state or the
// palette's version changes.
constexpr unsigned kPaletteEntries = 256;
using PaletteColors = std::array<Color, kPaletteEntries>;
void decode_palette(const RenderState& st, PaletteColors& out);
// shared_palette.cpp: a TMEM's palette decoded once for every thread that draws from it, rather than
// once per thread, state and band (256 entries: on the pool that was a tenth of the race-like
// frame's instructions). Keyed by the palette's version and the entries' format; `key` holds
// version << 2 | IA88 << 1 | decoded.
struct SharedPalette {
    std::atomic<uint64_t> key{0};
    // The version of the palette's bytes: TMEM's version after the last load that changed its high
    // half, where the palette lives. Loads of texels into the low half, and loads that write the
    // high half's bytes again as they were, leave it, and the palette decoded, as they were. Set
    // before any thread draws from the slot.
    uint64_t version = 0;
    PaletteColors colors;
};
// The state's palette, decoded: the shared one, decoded here if none is yet, or else (another
// thread decoding it, or another format of the same TMEM) into `own`.
const PaletteColors& shared_palette(const RenderState& st, PaletteColors& own);
// `palette`: the state's decoded palette, which a colour-indexed tile's sampler reads.
TileSampler plan_tile_sampler(const RenderState& st, unsigned tile, const PaletteColors& palette);
// Whether a tile's texels index the palette.
bool reads_palette(const RenderState& st, unsigned tile);
// A YUV tile's texel, unconverted (see texel::yuv16): filtered, or as a cycle that converts picks it.
Color sample_yuv(const RenderState& st, const TileSampler& plan, int32_t s, int32_t t, bool filter);
// texel_fetch.cpp: an unconverted YUV texel to RGB by SET_CONVERT's K0 .. K3; the result keeps nine
// bits, as the combiner reads its inputs (-128 .. 383), and the combiner's clamp takes it.
Color convert_yuv(const RenderState& st, const Color& raw);

// texture_lod.cpp: the tiles and LOD fraction of the pixel at x whose s, t and w are `v` (s15.16),
// its texture coordinates `c`.
struct LodChoice {
    unsigned tile0 = 0, tile1 = 1;
    int32_t frac = 0;
};
LodChoice pixel_lod(const RenderState& st, const SpanAttributes& a, const int64_t* v, TexCoord c, int32_t x);
// (texture_lod.h: the same from what a span's pixels share, worked out once for the span.)
// The least distance from a line's start pixel to the pixel its span ends on for one-cycle LOD to
// count the span as long (see texture_lod.cpp).
constexpr int64_t kLodLongSpan = 8;

// tmem.cpp: the loads.
struct TextureImage {
    uint32_t addr = 0;
    uint8_t format = 0, size = 0;
    uint32_t width = 1;
};
// Each returns whether it may have written TMEM's high half (the palette's): every 32-bit, YUV or
// palette load does, and a load of other texels whose rows reach or wrap past the low half's end.
bool load_tile(const RdramView& mem, const TextureImage& img, uint8_t* tmem, const TileDesc& tile);
bool load_block(const RdramView& mem, const TextureImage& img, uint8_t* tmem, const TileDesc& tile,
                uint32_t sl, uint32_t tl, uint32_t sh, uint32_t dxt);
bool load_tlut(const RdramView& mem, const TextureImage& img, uint8_t* tmem, const TileDesc& tile);
// The bytes of game memory a load reads, as offsets [first, end) from the texture image's address
// (a few more at most, never fewer); first == end when it reads none. The tile holds the load's
// corners as the command sets them.
struct LoadSpan {
    uint64_t first = 0, end = 0;
};
LoadSpan tile_load_span(const TextureImage& img, const TileDesc& tile);
LoadSpan block_load_span(const TextureImage& img, uint32_t sl, uint32_t tl, uint32_t sh);
LoadSpan tlut_load_span(const TextureImage& img, const TileDesc& tile);

// edge_walker.cpp (a triangle of the upscaled pass is first given in its own pixels: see upscaled_pass.cpp)
void draw_triangle(const RdramView& mem, const RenderState& st, const Triangle& tri, Band band);
// The first whole pixel at or right of x16 (s15.16).
inline int64_t first_pixel_at_or_after(int64_t x16) { return (x16 + 0xFFFF) >> 16; }

// A pixel's coverage: eight sample positions, two on each of its four sub-scanlines, staggered as
// a checkerboard: quarter pixels 0 and 2 on sub-scanlines 0 and 2, 1 and 3 on sub-scanlines 1 and 3.
constexpr uint32_t kFullCoverage = 8;
inline int64_t sample_offset(int sub_scanline, int i) { return (sub_scanline & 1) * 0x4000 + i * 0x8000; }

// One line of a triangle as the edge walker sees it: the edges on each sub-scanline (s15.16,
// already clipped by the scissor; left >= right where the sub-scanline lies outside), and the
// pixels [full_x0, full_x1) whose eight samples all lie inside. line_span also sets, for each
// sample position (two a sub-scanline, in scan order), the pixels [first, end) whose sample at
// that position lies inside: a pixel's coverage is then eight compares without a branch, made
// four at a time (held to 32 bits: see line_span).
struct alignas(16) LineCoverage {
    int64_t left[4], right[4];
    int32_t full_x0, full_x1;
    alignas(16) int32_t first[8], end[8];

    LineCoverage() { clear_plainly(*this); }

    bool whole(int32_t x) const { return x >= full_x0 && x < full_x1; }
    // The samples inside, and the first of them in scan order, as quarter pixels right and quarter
    // lines down from the pixel's top-left corner.
    uint32_t count(int32_t x, int& qx, int& qy) const {
        const __m128i at = _mm_set1_epi32(x);
        // Sample positions j .. j + 3 inside: first <= x < end.
        auto inside4 = [&](int j) {
            const __m128i f = _mm_load_si128(reinterpret_cast<const __m128i*>(first + j));
            const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(end + j));
            return static_cast<uint32_t>(
                _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpgt_epi32(f, at), _mm_cmpgt_epi32(e, at)))));
        };
        uint32_t inside = inside4(0) | inside4(4) << 4;
        qx = qy = 0;
        if (inside == 0) return 0;
        const int j = __builtin_ctz(inside);
        qy = j >> 1;
        qx = static_cast<int>(sample_offset(qy, j & 1) >> 14);
        // The bits set among eight.
        inside = inside - ((inside >> 1) & 0x55);
        inside = (inside & 0x33) + ((inside >> 2) & 0x33);
        return (inside + (inside >> 4)) & 0x0F;
    }
};

// The pixels [x0, x1) a line draws from its sub-scanlines' edges (`cov`, already clipped by the
// scissor; `valid` holds bit k for each sub-scanline k inside the primitive and the scissor), by the state's
// mode: fill mode whole pixels, anti-aliasing any sample inside, otherwise the one sample point.
// Also sets the coverage's whole pixels. False when the line draws nothing.
bool line_span(const RenderState& st, unsigned valid, LineCoverage& cov, int64_t& x0, int64_t& x1);

// rectangles.cpp
void draw_fill_rect(const RdramView& mem, const RenderState& st, const Rectangle& rect, Band band);
void draw_texture_rect(const RdramView& mem, const RenderState& st, const Rectangle& rect, Band band);
// draw_batch.cpp: a primitive of any kind, by the function for its kind.
void draw_primitive(const RdramView& mem, const RenderState& st, const Primitive& p, Band band);
// copy_mode.cpp: pixels [x0, x1) of one line of a texture rectangle in copy mode.
void draw_copy_line(const RdramView& mem, const RenderState& st, const Rectangle& rect, int32_t line, int32_t x0,
                    int32_t x1, bool last_line);

// pixel_pipeline.cpp: draws pixels x0 <= x < x1 of one line; the attributes' starts lie dx16
// (s15.16 pixels) left of x0. Without a line coverage every pixel is fully covered (rectangles).
void draw_span(const RdramView& mem, const RenderState& st, int32_t y, int32_t x0, int32_t x1,
               const SpanAttributes& attrs, int64_t dx16 = 0, const LineCoverage* coverage = nullptr);
// The spans of one primitive as draw_span draws them, with what they share worked out once (the
// state's set-up, the loop its pixels take, the pixels' depth slope): a small triangle's spans are
// a few pixels each. The attributes' starts may change between spans, their flags may not.
struct SpanSetup;
// One span as its pixels' loop takes it, by address: what the primitive's spans share, set once,
// and the line, pixels and coverage each span sets. (Nine arguments put four on the stack under
// the System V convention and five under Windows'; measured on Linux the record saves the walker's
// call three instructions a span and costs the loop's entry four loads, about even.)
struct Span {
    const RdramView* mem = nullptr;
    const RenderState* st = nullptr;
    const SpanAttributes* attrs = nullptr;
    SpanSetup* setup = nullptr;
    // The depth slope the pixels store and weigh memory's by: SET_PRIM_DEPTH's where the state takes
    // depth from it, else the primitive's (DzDx's and DzDy's whole parts rounded up to a power of
    // two), 1 without depth.
    uint32_t dz = 1;
    // What the pixels' stages take of the primitive and the state, found once for its spans rather
    // than by each (see plan_spans): the depth image's view, the tile a loop made for its texels
    // samples, whether its perspective quotients are offset alone (neither axis shifted), and the
    // dither matrices' line shift (one with the scissor keeping one field).
    const RdramView* zmem = nullptr;
    const TileSampler* sampler = nullptr;
    bool offsets_quotients = false;
    uint8_t dither_shift = 0;
    // Lines held_y0 ..= held_y1, pixels [held_x0, held_x1), where the primitive's colour bytes and
    // depth bytes lie inside the memory and apart (see PrimitiveSpans::hold): none unless held.
    int32_t held_y0 = 0, held_y1 = -1, held_x0 = 0, held_x1 = 0;
    int32_t y = 0, x0 = 0, x1 = 0;
    int64_t dx16 = 0;  // the attributes' starts lie this far (s15.16 pixels, whole ones) left of x0
    const LineCoverage* coverage = nullptr;
};
// A one-cycle span drawn plainly has its run of whole pixels split off and drawn the plain way from
// this many (the value measured: see draw_planned_span).
constexpr int32_t kLeastPlainRun = 16;
class PrimitiveSpans {
public:
    PrimitiveSpans(const RdramView& mem, const RenderState& st, const SpanAttributes& attrs);
    void draw(int32_t y, int32_t x0, int32_t x1, int64_t dx16, const LineCoverage* coverage);
    // The primitive's spans lie on lines y0 ..= y1, within pixels [x0, x1): where their memory or lean
    // spans' colour and depth bytes lie inside the memory there, each such span is drawn without a
    // check of its own (a small triangle's spans are a few pixels each).
    void hold(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
        if (memory_) hold_memory(y0, y1, x0, x1);
    }
    // The same, inline for a small triangle's spans: they are many, and most go straight to the
    // pixels' loop, a span too short to hold a run worth splitting off among them.
    void draw_inline(int32_t y, int32_t x0, int32_t x1, int64_t dx16, const LineCoverage* coverage) {
        if (int64_t{x1} - x0 < straight_below_) {
            span_.y = y;
            span_.x0 = x0;
            span_.x1 = x1;
            span_.dx16 = dx16;
            span_.coverage = coverage;
            draw_(span_);
        } else {
            draw(y, x0, x1, dx16, coverage);
        }
    }

private:
    using DrawPixels = void (*)(const Span&);
    Span span_;  // the shared part set, the rest that of the last span drawn
    DrawPixels draw_ = nullptr;
    bool split_runs_ = false;  // long runs of whole pixels are drawn apart, plainly
    bool memory_ = false;      // the spans go to a memory loop or a lean one (see hold)
    void hold_memory(int32_t y0, int32_t y1, int32_t x0, int32_t x1);
    // A span narrower than this goes to draw_ whole: none in fill or copy mode, every one where
    // runs are not split.
    int32_t straight_below_ = 0;
};

// combiner.cpp (the equation itself in pixel_stages.h)
struct CombinerInputs {
    Color combined;
    Color texel0, texel1;
    Color next_texel0;  // the next pixel's texel 0: two-cycle mode's second cycle reads it as texel 1
    Color shade;
    int32_t noise = 0;
    int32_t lod_frac = 0;
};
// One cycle's selectors resolved to its inputs' addresses; `in` must outlive the plan.
struct CombinerPlan {
    const int32_t* rgb[4][3];  // A, B, C, D by channel
    const int32_t* alpha[4];
    int32_t key_width[3];  // the key's widths, scaled to weigh against the sum (see chroma_key_alpha)
};
// With `next_texel1` the cycle's texel 1 is the next pixel's texel 0.
CombinerPlan plan_combiner_cycle(const RenderState& st, const CombinerCycle& cycle, const CombinerInputs& in,
                                 bool next_texel1 = false);
// The chroma key's alpha from the cycle's colour terms, (A - B) x C + D per channel with B the
// key's centre and C its scale: sixteen times the key width less the sum's magnitude (before the
// combiner's shift, kept to 17 bits), clamped to 0 .. 255, the least of the three.
int32_t chroma_key_alpha(const CombinerPlan& plan);
// Whether the cycles in use read texel 0, texel 1 or the LOD fraction.
bool combiner_reads_texture(const RenderState& st, bool two_cycle);
bool combiner_cycle_reads_texel1(const CombinerCycle& c);

// pixel_stages.h: the blender.
struct BlenderInputs {
    Color pixel;    // the combiner's output
    Color memory;   // the colour image's pixel, alpha = its coverage
    int32_t shade_alpha = 0;
    // Weighing memory by its coverage, the blender shifts both weights by how the pixel's depth
    // slope compares with memory's.
    uint8_t coverage_shift_a = 0, coverage_shift_b = 0;
};

// depth.cpp
uint16_t compress_depth(uint32_t z18);      // 14-bit floating form: exponent 3, mantissa 11
// The stored form's exponent counts the leading ones of the 18-bit depth: each has the mantissa's
// shift and the depth it starts from.
namespace depth_form {
struct Exponent {
    uint32_t shift;
    uint32_t base;
};
inline constexpr Exponent kExponents[8] = {{6, 0x00000}, {5, 0x20000}, {4, 0x30000}, {3, 0x38000},
                                           {2, 0x3C000}, {1, 0x3E000}, {0, 0x3F000}, {0, 0x3F800}};
constexpr uint32_t kStoredForms = 1u << 14;
constexpr uint32_t expand(uint32_t z14) {
    const Exponent& e = kExponents[(z14 >> 11) & 7];
    return ((z14 & 0x7FF) << e.shift) + e.base;
}
// Every stored form's depth, worked out once: each depth-tested pixel reads memory's, and a load
// costs it less than the exponent's shift and base.
struct Expansions {
    uint32_t z18[kStoredForms];
    constexpr Expansions() : z18() {
        for (uint32_t z14 = 0; z14 < kStoredForms; ++z14) z18[z14] = expand(z14);
    }
};
inline constexpr Expansions kExpansions{};
}  // namespace depth_form
inline uint32_t decompress_depth(uint16_t z14) { return depth_form::kExpansions.z18[z14 & (depth_form::kStoredForms - 1)]; }
// The 4-bit code of a slope: its log2 rounded down, at most 15. Per pixel: a bit scan.
constexpr uint32_t kMaxDepthSlopeCode = 15;
inline uint32_t depth_slope_code(uint32_t dz) {
    const uint32_t log2 = 31u - static_cast<uint32_t>(__builtin_clz(dz | 1u));
    return log2 < kMaxDepthSlopeCode ? log2 : kMaxDepthSlopeCode;
}
uint32_t round_depth_slope(uint32_t dz);     // to the power of two above its highest bit, 1 .. 0x8000
uint32_t primitive_depth_slope(uint32_t dz); // SET_PRIM_DEPTH's slope as a power of two, 1 .. 0x8000
struct DepthResult {
    bool pass = false;
    bool memory_hidden = false;  // the stored surface lies behind: its coverage no longer counts
    uint32_t coverage = 0;       // the pixel's samples after the test (interpenetration scales them)
};
// The slopes by their codes (depth_slope_code of the pixel's, as stored of memory's). `coverage` is
// the pixel's number of samples, 1 .. 8; `overflow` whether they and memory's coverage together
// overflow a whole pixel.
DepthResult depth_compare(uint8_t z_mode, uint32_t z_new, uint32_t code_new, uint32_t z_mem, uint32_t code_mem,
                          uint32_t coverage, bool overflow);
// A depth pixel: the compressed depth above the slope code's top two bits, its low two in the
// hidden bits; the depth comes back, and the code in `code` (as the compare takes it: no bit scan
// recovers it from a power of two). Through a checked view or one a span's loop checked once
// (RdramInside).
template <class Memory>
inline uint32_t read_depth(const Memory& mem, uint32_t addr, uint32_t& code) {
    const uint16_t word = mem.load16(addr);
    code = ((word & 3u) << 2) | mem.load_hidden(addr);
    return decompress_depth(static_cast<uint16_t>(word >> 2));
}
// `code`: the slope's (see depth_slope_code), as a span works it out once. The word alone
// (write_depth_word) where the hidden bits are known to hold the code's low two already.
inline uint16_t depth_word(uint32_t z18, uint32_t code) {
    return static_cast<uint16_t>((uint32_t{compress_depth(z18)} << 2) | (code >> 2));
}
template <class Memory>
inline void write_depth_word(const Memory& mem, uint32_t addr, uint32_t z18, uint32_t code) {
    mem.store16(addr, depth_word(z18, code));
}
template <class Memory>
inline void write_depth(const Memory& mem, uint32_t addr, uint32_t z18, uint32_t code) {
    write_depth_word(mem, addr, z18, code);
    mem.store_hidden(addr, static_cast<uint8_t>(code & 3));
}

// color_image.cpp (pixel_address, read_coverage, write_fill, write_color, dither_value, pack_rgb555
// and pixel_noise in pixel_stages.h)
Color read_memory_color(const RdramView& mem, const ImageState& img, uint32_t addr, bool image_read);
// The coverage to store for a pixel of `samples` (1 .. 8) over `memory` (0 .. 7, the stored value,
// one sample fewer than it stands for), as the coverage destination mode says: clamp adds the two
// and stops at full (7) when the pixel blends with memory, and otherwise stores the pixel's own
// (its samples less one); wrap adds them modulo eight, zap stores full, save keeps `stored`, the
// coverage in memory now.
inline uint32_t coverage_to_store(uint8_t cvg_dest, uint32_t samples, uint32_t memory, uint32_t stored, bool blend) {
    switch (cvg_dest) {
    case kCvgClamp: return !blend ? (samples - 1) & 7 : memory + samples < 7 ? memory + samples : 7;
    case kCvgWrap: return (memory + samples) & 7;
    case kCvgZap: return 7;
    default: return stored;
    }
}
// The coverage alone, the colour left as it is.
void write_coverage(const RdramView& mem, const ImageState& img, uint32_t addr, uint32_t stored_coverage);

// command_decode.cpp: decodes commands into state and queues primitives.
uint64_t next_state_serial();
class TilePool;
// A batch longer than this is drawn before more is queued, to bound its memory.
constexpr size_t kMaxBatchPrimitives = 4096;
// A batch that draws fewer pixels than this (as estimated_pixels counts them) is drawn on the
// caller's thread: handing it to the pool costs several microseconds (waking helpers, and each
// helper planning the batch's state for itself). Measured with bench_rdp_kit's one-rectangle
// batches (8 threads against 1, load 5-7, two runs each): a 32x32 batch took 6.4-14.3 us pooled
// against 4.6-4.7 alone, a 48x48 one 7.6-9.7 against 9.0-9.4, a 64x64 one (4,225 pixels as
// counted) 9.4-15.4 against 14.7-16.1; from 64x64 on the pool wins. The conformance sets still
// draw 972 of their 1,108 batches that may be split on the pool (1,076 at 1,024 pixels).
constexpr uint64_t kPooledBatchPixels = 4096;
uint64_t estimated_pixels(const Primitive& p, const RenderState& st);
// A batch keeps at most this many copies of TMEM (4 KB each) before a load draws it.
constexpr size_t kMaxTmemCopies = 1024;
// A copy of TMEM and the version of what it holds (the one the TMEM it copied had then).
struct TmemCopy {
    std::array<uint8_t, kTmemSize> bytes{};
    uint64_t version = 0;
    SharedPalette palette;
};
class Upscaler;
// streamed_batch.cpp: a batch the pool draws while the commands after it are still being decoded.
// Its primitives are published in order, each once its state and the TMEM it reads stay as they are
// until the batch is drawn; each band of rows takes the published primitives that reach it, in
// order, on whichever thread claims the band next, so each pixel is still written in command order.
class BatchStream {
public:
    BatchStream();
    ~BatchStream();
    bool active() const { return pool_ != nullptr; }
    // Starts the pool's helpers on the batch whose primitives and states lie at `primitives` and
    // `states`, which neither move nor change (those published) until finish(). With `all_watch`
    // every thread out of work watches for the next primitive (a pass that must follow at once, as
    // the upscaled one does, is held up by threads waking from sleep); else one at a time.
    void start(TilePool& pool, const RdramView& mem, const Primitive* primitives, const RenderState* states,
               bool all_watch = false);
    // Primitives [published(), count) may be drawn.
    void publish(uint32_t count);
    uint32_t published() const { return lines_.size(); }
    // Publishes up to `count`, draws beside the helpers until every band is done, and ends.
    void finish(uint32_t count);

private:
    struct Shared;
    void work(unsigned first_band);
    void wait_for_more(uint32_t seen);
    void wake_one_unless_watched();

    TilePool* pool_ = nullptr;
    RdramView mem_;
    const Primitive* primitives_ = nullptr;
    const RenderState* states_ = nullptr;
    unsigned bands_ = 0;
    bool all_watch_ = false;
    BandBins lines_;  // each published primitive's lines: the decoder's, read below the published count
    std::unique_ptr<Shared> shared_;
    std::function<void(unsigned)> job_;
};

class Renderer {
public:
    // With an upscaler every batch is drawn again at its scale after the native pass.
    Renderer(RdramView mem, TilePool* pool, Upscaler* upscaler = nullptr) : mem_(mem), pool_(pool), upscaler_(upscaler) {
        state_.tmem = tmem_;
        state_.tmem_version = &tmem_version_;
        state_.shared_palette = &palette_;
        palette_.version = tmem_version_;
        batch_.reserve(kMaxBatchPrimitives);
    }
    // A batch the pool draws as it comes is drawn to its end.
    ~Renderer() {
        if (stream_.active()) flush();
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    void command(const uint32_t* words, unsigned num_words);
    void set_point_textures(bool on) { point_textures_.store(on, std::memory_order_relaxed); }
    // Between batches only, with nothing queued: the upscaler to draw through from now on (or none).
    void set_upscaler(Upscaler* upscaler) { upscaler_ = upscaler; }
    // draw_batch.cpp: draws every queued primitive and empties the batch.
    void flush();

private:
    void queue(Primitive prim);
    void decode_triangle(const uint32_t* w, unsigned n);
    void texture_command(uint32_t op, const uint32_t* w, unsigned n);
    bool band_safe(const RenderState& st, const Primitive& p) const;
    void before_load(LoadSpan span);
    bool copy_tmem();
    void tmem_loaded(bool wrote_high_half);
    void stream_batch();
    bool batch_draws_into(uint64_t first, uint64_t end);
    void fold_write_ranges();

    RdramView mem_;
    TilePool* pool_;
    Upscaler* upscaler_;
    RenderState state_;
    TextureImage tex_image_;
    uint8_t tmem_[kTmemSize] = {};
    // The write buffer the console's 8-bit pixels pass through (see ByteLine), all clear at power-on.
    // Only a pass that draws a batch's every row in order may keep it: the native pass on one
    // thread, which alone is given it (batches drawing 8-bit images are never split into bands, and
    // the upscaled pass draws none). Fill, copy and one- and two-cycle modes leave in it what their
    // 8-bit lines put there; 4-, 16- and 32-bit images, whose pixels carry their ninth bits whole,
    // and SET_COLOR_IMAGE leave it as it is (no case shows otherwise).
    WriteBuffer write_buffer_;
    // Renewed (from next_state_serial) by every load: caches of texels keyed by a state's serial
    // check it too, so that none outlives the TMEM it copied.
    uint64_t tmem_version_ = next_state_serial();
    SharedPalette palette_;  // decoded from tmem_
    // TMEM's high half as it was when the palette's version was last renewed (see tmem_loaded).
    std::array<uint8_t, kTmemHalf> palette_bytes_{};
    bool state_changed_ = true;
    bool batch_band_safe_ = true;
    uint64_t batch_pixels_ = 0;  // estimated, counted up to kPooledBatchPixels
    std::atomic<bool> point_textures_{false};
    std::vector<RenderState> states_;
    std::vector<Primitive> batch_;
    // TMEM as it was for the batch's earlier primitives, the first tmem_copies_used_ in use; kept
    // between batches so that their room is not made anew.
    std::vector<std::unique_ptr<TmemCopy>> tmem_copies_;
    size_t tmem_copies_used_ = 0;
    // The palette slot the batch's last copy gave its states: the next copy's states share it
    // while the palette's version stays, so a palette is decoded once for the many copies of a
    // batch whose loads change only texels.
    SharedPalette* copies_palette_ = nullptr;
    BandBins bins_;  // the pooled pass's primitives by band, kept for their room
    BatchStream stream_;  // the batch, while the pool draws it as it comes
    // What the batch's states may write (see fold_write_ranges), the first states_folded_ taken in.
    struct WriteRange {
        uint64_t first, end;
    };
    std::vector<WriteRange> write_ranges_;
    size_t states_folded_ = 0;
    bool writes_past_end_ = false;
};

// tile_pool.cpp: runs job(0) .. job(count - 1) on the pool's threads, the caller's included; each
// thread takes the next job not yet taken, so a thread held up by the system slows no band but its own.
// One run at a time: a caller on another thread (a scan-out beside the worker) waits its turn.
class TilePool {
public:
    explicit TilePool(unsigned threads);
    ~TilePool();
    TilePool(const TilePool&) = delete;
    TilePool& operator=(const TilePool&) = delete;
    unsigned size() const { return count_; }
    void run(const std::function<void(unsigned)>& job, unsigned count);
    // A run the caller goes on beside: start() hands job(0) .. job(count - 1) (at most 65,535) to the
    // helpers and returns; finish() takes the jobs no helper has taken yet and waits for the rest.
    // Between the two the pool runs nothing else, and `job` must live on.
    void start(const std::function<void(unsigned)>& job, unsigned count);
    void finish();
    // The next run is followed closely by another: its helpers watch for that one rather than
    // sleep, however far apart the runs before it came.
    void expect_follow_up();

private:
    struct Shared;
    unsigned count_;
    std::unique_ptr<Shared> shared_;
    const std::function<void(unsigned)>* started_ = nullptr;  // one thread: the jobs finish() runs
    unsigned started_count_ = 0;
};

// upscaled_surfaces.cpp and upscaled_pass.cpp: the upscaled images and the pass that draws them.
//
// A surface is the upscaled copy of one image of game memory (a colour image, or a depth image,
// which the console clears by drawing it as a colour image): its pixels in the game memory's
// format, `scale` times as many each way, with hidden bits of their own. Beside it a shadow keeps
// the native bytes as the kit last left them, so that pixels game code wrote since can be told
// apart: they are taken up into the surface before it is drawn over, and shown natively at scan-out.
struct Surface {
    uint32_t addr = 0;   // native image: address, pixel size, width in pixels, rows
    uint8_t size = kSize16;
    uint32_t width = 0, rows = 0;
    unsigned scale = 1;  // upscaled pixels per console pixel, each way: the upscaler's scale for the width
    std::vector<uint8_t> bytes, hidden;  // upscaled pixels, words in host order like game memory
    uint32_t shadow_base = 0;            // the shadow's first game-memory word
    std::vector<uint8_t> shadow;
    uint64_t last_drawn = 0;
    bool color_this_frame = false, depth_this_frame = false;

    uint32_t bytes_per_pixel() const { return size == kSize32 ? 4 : 2; }
    uint32_t native_bytes() const { return rows * width * bytes_per_pixel(); }
    size_t footprint() const { return bytes.size() + hidden.size() + shadow.size(); }
    RdramView view() {
        return RdramView{bytes.data(), static_cast<uint32_t>(bytes.size()), hidden.data(),
                         static_cast<uint32_t>(hidden.size())};
    }
    RdramView shadow_view() { return RdramView{shadow.data(), static_cast<uint32_t>(shadow.size()), nullptr, 0}; }
    // Whether game memory still holds at native address `a` what the kit last wrote there.
    bool unchanged(const RdramView& mem, uint32_t a) const;
};

// Batches waiting for the upscaled pass hold this many primitives at most before it runs.
constexpr size_t kMaxPendingPrimitives = 65536;
// Upscaled images in all, unless the owner sets another bound.
constexpr size_t kDefaultUpscaledMemory = size_t{384} << 20;

class Upscaler {
public:
    Upscaler(RdramView native, TilePool* pool, unsigned scale, bool ss_readback, uint32_t full_scale_width = 0);
    ~Upscaler();
    unsigned scale() const { return active_ ? scale_ : 1; }
    // The scale of an image `width` console pixels wide (1: drawn natively only), see full_scale_width_.
    unsigned scale_for(uint32_t width) const;
    bool active() const { return active_; }
    void set_memory_limit(size_t bytes) { limit_ = bytes; }

    // Worker thread. Around each batch's native pass: before it, the surfaces the batch draws are
    // found or made and the pixels game code changed are noted; after it, the batch waits for the
    // upscaled pass, which run_pending draws, in order.
    void before_native(const std::vector<RenderState>& states, const std::vector<Primitive>& batch);
    // A batch the pool draws as it comes is taken a few primitives at a time, before the native pass
    // draws them: primitives [from, batch.size()) of the batch before_native (or the last call) saw.
    void take_primitives(const std::vector<RenderState>& states, const std::vector<Primitive>& batch, size_t from);
    // Whether the primitive must start a batch of its own, since its depth image's changes could not
    // be told from what the batch's native pass already drew: the first of the batch to use depth.
    bool needs_new_batch(const RenderState& st, const Primitive& p) const;
    // The job takes the batch's TMEM copies, the first `copies_used` of `tmem_copies`, leaving spare ones.
    void after_native(std::vector<RenderState>& states, std::vector<Primitive>& batch, bool band_safe,
                      std::vector<std::unique_ptr<TmemCopy>>& tmem_copies, size_t copies_used);
    void run_pending();
    // Frame end: with super-sampled read-back, each colour image drawn since the last frame end is
    // replaced in game memory by the box-filtered upscaled one.
    void frame_end();

    // Caller's thread, once every batch has been drawn: the surface that holds native address `a`.
    Surface* surface_at(uint32_t a, uint8_t size);
    std::vector<Surface*> surfaces();

private:
    struct Job;
    std::shared_ptr<Surface> surface_for(uint32_t addr, uint8_t size, uint32_t width, uint32_t rows);
    bool make_room(size_t bytes, const Surface* keep);
    void give_up();
    void drop_jobs();
    void take_up_changes(Surface& s, uint32_t row0, uint32_t row1, Job& job);
    void refresh_shadow(Surface& s, uint32_t row0, uint32_t row1);
    void prepare_job(Job& job);
    void bin_job(size_t k);
    std::unique_ptr<TmemCopy> spare_tmem();
    void draw_jobs(size_t first, size_t end, bool pooled);

    RdramView native_;
    TilePool* pool_;
    unsigned scale_;
    bool ss_readback_;
    // Images wider than this many console pixels (0: none) are drawn at half the scale for each
    // doubling of their width, so that none has longer upscaled lines than an image this wide at the
    // full scale. The cost of a frame and of its scan-out grows with its upscaled pixels: an owner that
    // chose the scale from a frame of this width keeps wider frames (a 640-pixel start-up screen
    // costs four times a 320-pixel race at the same scale) within what it measured.
    uint32_t full_scale_width_;
    bool active_ = true;
    std::atomic<size_t> limit_{kDefaultUpscaledMemory};
    size_t used_ = 0;
    uint64_t clock_ = 0;
    std::vector<std::shared_ptr<Surface>> surfaces_;
    std::vector<std::unique_ptr<Job>> pending_;
    // Batches and state lists of jobs drawn, kept with their room for the renderer's next batches.
    std::vector<std::vector<Primitive>> spare_batches_;
    std::vector<std::vector<RenderState>> spare_states_;
    std::vector<std::unique_ptr<TmemCopy>> spare_tmems_;  // TMEM copies of jobs drawn, for the renderer
    std::unique_ptr<Job> current_;
    bool batch_skipped_ = false;  // the batch being drawn natively has no upscaled job
    size_t pending_primitives_ = 0;
    // A pooled run's items by band: each a pending job's primitive, or its changes taken up.
    struct BinItem {
        uint32_t job, primitive;
    };
    static constexpr uint32_t kChangesItem = UINT32_MAX;
    BandBins bins_;
    std::vector<BinItem> bin_items_;
};

// A console pixel (its stored value and hidden bits) written over its whole block of a surface.
void replicate_pixel(Surface& s, unsigned scale, uint32_t x, uint32_t y, uint32_t value, uint8_t hidden0,
                     uint8_t hidden1);

// A triangle of the console's pixels given in pixels `scale` times smaller: the same edges and
// attributes, with the gradients per pixel and line divided by the scale.
Triangle scaled_triangle(const Triangle& t, unsigned scale);

// vi_scanout.cpp: the VI's filtered picture; false, with a size of 0 x 0 and `pixels` as they were,
// when the VI shows none. `previous` is the last picture given, for weaving interlaced fields; it may
// be `pixels` itself, the picture then written over the last one. With an upscaler the picture
// is its scale times larger, from its surfaces where game memory still holds the kit's pixels. With
// a pool a large picture is made in bands of lines, the same bytes. With `copy`, the picture goes
// into the room copy(pixels) gives as well, each line as soon as it is made.
bool scan_out(const RdramView& mem, const uint32_t* vi_regs, const ScanoutOptions& options, std::vector<RGBA>& pixels,
              unsigned& width, unsigned& height, const std::vector<RGBA>* previous, Upscaler* upscaler = nullptr,
              TilePool* pool = nullptr, const std::function<RGBA*(size_t)>* copy = nullptr);

}  // namespace rdp

#include "kit/rdp/pixel_stages.h"

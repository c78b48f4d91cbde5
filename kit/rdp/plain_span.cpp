// Plain spans (see plain_span.h). A pixel runs its texel, the combiner's one cycle, the alpha
// compare and the write of its colour with full coverage; the blender passes the colour through, or
// (Blends) runs its one cycle on the colour and the constant ones.
// What holds for the whole span (the dither matrices' row, the compare's threshold, the tile's
// descriptor and wrap, the combiner's D inputs) is read once before its pixels, into locals that
// the writes to the image cannot change.
#include "kit/rdp/plain_span.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "kit/threads/per_thread.h"
#include "kit/rdp/flatten.h"
#include "kit/rdp/bilinear_filter.h"
#include "kit/rdp/point_sampling.h"

namespace rdp {
namespace {

// A whole pixel stores full coverage: a 16-bit pixel its top bit as the colour's low bit, the other
// two as the pixel's hidden bits.
constexpr uint32_t kWholeStored = kFullCoverage - 1;
constexpr uint16_t kWholeLowBit = kWholeStored >> 2;
constexpr uint8_t kWholeHidden = kWholeStored & 3;
// The dither matrices repeat every four pixels; a threshold of 7 rounds no channel up (no dither).
constexpr int32_t kDitherColumns = 4;
constexpr int32_t kNoDitherThreshold = 7;
constexpr uint8_t kNoiseDither = 2;  // the dither selection that takes noise, for colour or alpha

// A 5-bit channel of an RGBA 5551 texel, expanded to 8 bits (its top bits repeated below) and
// dithered back to 5, by dither threshold: what a texel written as it is becomes in a 16-bit image.
struct Texel5Table {
    uint8_t value[8][32];
    constexpr Texel5Table() : value() {
        for (uint32_t threshold = 0; threshold < 8; ++threshold)
            for (uint32_t c = 0; c < 32; ++c) value[threshold][c] = dither::kChannel5.value[threshold][(c << 3) | (c >> 2)];
    }
};
constexpr Texel5Table kTexel5{};

// Eight pixels of a 16-bit line from RGBA 5551 texels written as they are (see the direct path of
// plain_span), the first at an address that starts an 8-byte block: lane i is the group's pixel i,
// and every group of a line starts at the same column of the dither matrices (groups step by
// eight pixels). Each channel is kTexel5's: 5 bits that round up (to at most 31) where their top
// two bits, the expanded channel's dropped ones, exceed the column's dither threshold.
class RgbaOctets {
public:
    static constexpr int32_t kPixels = 8;
    // By column of the dither matrices, a byte each (column 0 lowest): the dither thresholds, and
    // which columns keep a texel whose alpha bit is clear and which one whose bit is set.
    struct Columns {
        uint32_t thresholds = 0, keep_clear = 0, keep_set = 0;
    };
    RgbaOctets(const Columns& columns, int32_t first_x) {
        // Lane i takes column (first_x + i) mod 4: the bytes turned so that the first's is lowest.
        const int turn = (first_x & (kDitherColumns - 1)) * 8;
        auto turned = [&](uint32_t v) { return _mm_cvtsi32_si128(static_cast<int>(turn ? v >> turn | v << (32 - turn) : v)); };
        auto eight = [](__m128i four) { return _mm_unpacklo_epi64(four, four); };
        threshold_ = eight(_mm_unpacklo_epi8(turned(columns.thresholds), _mm_setzero_si128()));
        const __m128i clear = turned(columns.keep_clear), set = turned(columns.keep_set);
        keep_clear_ = eight(_mm_unpacklo_epi8(clear, clear));
        keep_set_ = eight(_mm_unpacklo_epi8(set, set));
        rounds_ = columns.thresholds != kNoDitherThreshold * 0x01010101u;
    }

    // Texels `raw` (eight, in TMEM's halfword order) to the pixels at `addr` and on, and their hidden bits.
    void write(const RdramView& mem, const uint16_t* raw, uint32_t addr) const {
        static_assert(kWholeLowBit == 1 && kWholeHidden == 3, "a whole pixel's coverage bits are all set");
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw));
        const __m128i one = _mm_set1_epi16(1), five_bits = _mm_set1_epi16(31);
        __m128i pixel = _mm_or_si128(p, one);  // no channel rounds: the texel with full coverage's bit
        if (rounds_) {
            auto channel = [&](__m128i c) {
                return _mm_min_epi16(_mm_sub_epi16(c, _mm_cmpgt_epi16(_mm_srli_epi16(c, 2), threshold_)), five_bits);
            };
            const __m128i r = channel(_mm_srli_epi16(p, 11)), g = channel(_mm_and_si128(_mm_srli_epi16(p, 6), five_bits)),
                          b = channel(_mm_and_si128(_mm_srli_epi16(p, 1), five_bits));
            pixel = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 6)),
                                 _mm_or_si128(_mm_slli_epi16(b, 1), one));
        }
        // The alpha compare by each texel's alpha bit.
        const __m128i alpha = _mm_cmpeq_epi16(_mm_and_si128(p, one), one);
        const __m128i keep = _mm_or_si128(_mm_and_si128(alpha, keep_set_), _mm_andnot_si128(alpha, keep_clear_));
        // Two bits a kept pixel, in address order: each block's byte of hidden bits, full.
        const uint32_t kept = static_cast<uint32_t>(_mm_movemask_epi8(keep));
        if (kept == 0) return;
        // Memory holds each word's two halfwords swapped (halfword a at a ^ 2).
        auto swapped = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1); };
        uint8_t* const at = mem.base + addr;
        __m128i out = swapped(pixel);
        if (kept != 0xFFFF) {
            const __m128i mask = swapped(keep);
            out = _mm_or_si128(_mm_and_si128(mask, out),
                               _mm_andnot_si128(mask, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out);
        if (kept & 0xFF) mem.set_hidden_bits(addr, static_cast<uint8_t>(kept));
        if (kept >> 8) mem.set_hidden_bits(addr + 8, static_cast<uint8_t>(kept >> 8));
    }

private:
    __m128i threshold_, keep_clear_, keep_set_;
    bool rounds_;
};
// The texels a line's groups take are read a chunk at a time, before they are written.
constexpr int32_t kTexelChunk = 64;
// A row read whole starts its first 64-bit word up to three texels early and ends a pair of words late.
constexpr int32_t kRowSlack = 8;

// 16-bit texels s .. s + n - 1 of a row (n at most a chunk), read a 64-bit word of TMEM at a time
// into `out` (kTexelChunk + kRowSlack halfwords): on an odd row each word's two halves swapped
// back, each halfword's bytes (high first in TMEM) turned to the host's order; the row wraps at
// TMEM's end as each texel's address does. Returns where texel s landed.
inline const uint16_t* texels_from_row16(const uint8_t* tmem, const texel::TexelRow& row, uint32_t s, int32_t n,
                                         uint16_t* out) {
    constexpr uint32_t kWords = kTmemSize / 8;
    const uint32_t first = row.start + s * 2, word = first / 8, skip = (first / 2) & 3;
    const uint32_t pairs = (skip + static_cast<uint32_t>(n) + 7) / 8;
    for (uint32_t k = 0; k < pairs; ++k) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tmem + ((word + 2 * k) % kWords) * 8));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tmem + ((word + 2 * k + 1) % kWords) * 8));
        __m128i v = _mm_unpacklo_epi64(lo, hi);
        if (row.swap) v = _mm_shuffle_epi32(v, 0xB1);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 8 * k), v);
    }
    return out + skip;
}

// A span's pixels that sample no texel.
struct NoTexels {
    static constexpr bool kSamples = false;
    static constexpr bool kRaw16 = false;
    NoTexels(const RenderState&, const SpanAttributes&, const PlainSpanSetup&, const PlainSpan&) {}
    void sample(Color&) {}
    void step() {}
};

// The texture coordinates of a span's pixels, stepped from its first.
class SpanCoords {
public:
    SpanCoords(const SpanAttributes& a, const int64_t* tex)
        : s_(tex[0]), t_(tex[1]), w_(tex[2]), ds_(a.tex_dx[0]), dt_(a.tex_dx[1]), dw_(a.tex_dx[2]),
          perspective_(a.perspective) {}
    TexCoord at() const { return texture_coord(perspective_, s_, t_, w_); }
    void step() {
        s_ += ds_;
        t_ += dt_;
        w_ += dw_;
    }

private:
    int64_t s_, t_, w_, ds_, dt_, dw_;
    bool perspective_;
};

// The s texels of a line of pixels whose s steps by a constant, without perspective: a texture
// rectangle's lines (unflipped) all start at the same s, so the texels are wrapped once for all of
// them and kept, per thread, by the coordinates and the axis that gave them. Texel is what `Wrap`
// makes of a coordinate: the point sample's texel, or the filter's two and their fraction.
template <class Texel, Texel (*Wrap)(const TileSampler::Axis&, int32_t)>
class AxisRun {
public:
    const Texel* texels(const TileSampler::Axis& axis, int64_t s, int64_t ds, int32_t count) {
        const bool same_axis = axis.shift == axis_.shift && axis.mask == axis_.mask && axis.origin == axis_.origin &&
                               axis.clamp == axis_.clamp && axis.mirror == axis_.mirror &&
                               axis.max_texel == axis_.max_texel;
        if (!same_axis || s != s_ || ds != ds_ || static_cast<size_t>(count) > texels_.size()) {
            axis_ = axis;
            s_ = s;
            ds_ = ds;
            texels_.resize(static_cast<size_t>(count));
            consecutive_ = true;
            for (Texel& texel : texels_) {
                texel = Wrap(axis, texture_coord(false, s, 0, 0).s);
                consecutive_ &= &texel == texels_.data() || follows((&texel)[-1], texel);
                s += ds;
            }
        }
        return texels_.data();
    }
    // Whether each texel of the run is the one after the last.
    bool consecutive() const { return consecutive_; }

private:
    static bool follows(uint32_t last, uint32_t texel) { return texel == last + 1; }
    static bool follows(const filter::Axis&, const filter::Axis&) { return false; }

    TileSampler::Axis axis_;
    int64_t s_ = 0, ds_ = 0;
    bool consecutive_ = false;
    std::vector<Texel> texels_;
};
// Wrapped point texels are under 2^10.
inline uint16_t point_s_texel(const TileSampler::Axis& axis, int32_t coord) {
    return static_cast<uint16_t>(point_texel(axis, coord));
}
using SRun = AxisRun<uint16_t, &point_s_texel>;
using FilterSRun = AxisRun<filter::Axis, &filter::wrap_axis>;

// The next pixel of a line: along its run of s texels where it has one, else by its coordinates.
template <class Texel>
void step_along(const Texel*& run, SpanCoords& coords) {
    if (run)
        ++run;
    else
        coords.step();
}

// Point-sampled texels of kind K: the one texel holding each pixel's coordinate, read on its row
// (worked out again only when the row changes). A line along which t does not change and s steps
// without perspective (a texture rectangle's) reads its s texels from the line's run.
template <TexelKind K>
class PointTexels {
public:
    static constexpr bool kSamples = true;
    // An RGBA 5551 texel can be handed on as it is read (see raw16).
    static constexpr bool kRaw16 = K == TexelKind::kRgba16;
    PointTexels(const RenderState& st, const SpanAttributes& a, const PlainSpanSetup& setup, const PlainSpan& span)
        : st_(st), plan_(*setup.sampler), tile_(st.tiles[plan_.tile]), s_axis_(plan_.s), t_axis_(plan_.t),
          coords_(a, span.tex) {
        if (!a.perspective && a.tex_dx[1] == 0) {
            SRun& run = zrv::per_thread<SRun>();
            run_ = run.texels(s_axis_, span.tex[0], a.tex_dx[0], span.x1 - span.x0);
            run_consecutive_ = run.consecutive();
            t_key_ = coords_.at().t;
            t_texel_ = point_texel(t_axis_, t_key_);
            row_ = texel::texel_row(tile_, t_texel_);
        }
    }
    void sample(Color& out) {
        const uint32_t s = s_texel();
        out = fetch_in_row<K>(st_, plan_, tile_, row_, s, t_texel_);
    }
    // The texel's halfword as TMEM holds it, undecoded; that of s texel `s` on the line's row.
    uint32_t raw16() {
        const uint32_t s = s_texel();
        return texel::read16(st_.tmem, texel::texel_byte(row_, s, kSize16));
    }
    // The line's run of s texels, if it has one, and its row.
    const uint16_t* run() const { return run_; }
    bool run_consecutive() const { return run_consecutive_; }
    texel::TexelRow row() const { return row_; }
    void step() { step_along(run_, coords_); }

private:
    // The pixel's s texel, its t texel and row brought up to date.
    uint32_t s_texel() {
        if (run_) return *run_;
        const TexCoord c = coords_.at();
        if (c.t != t_key_) {
            t_key_ = c.t;
            t_texel_ = point_texel(t_axis_, c.t);
            row_ = texel::texel_row(tile_, t_texel_);
        }
        return point_texel(s_axis_, c.s);
    }

    const RenderState& st_;
    const TileSampler& plan_;
    const TileDesc tile_;
    const TileSampler::Axis s_axis_, t_axis_;
    SpanCoords coords_;
    const uint16_t* run_ = nullptr;
    bool run_consecutive_ = false;  // each of the run's texels the one after the last
    int32_t t_key_ = TileSampler::kNoCoordinate;
    uint32_t t_texel_ = 0;
    texel::TexelRow row_;
};

// Bilinear texels of kind K (colour indexes of size IndexSize), the filter inline. A line along
// which t does not change and s steps without perspective (a texture rectangle's) wraps t once and
// takes its s texels and fractions from the line's run; the four texels are read again only when
// their quad changes (filter_quad keeps the last: a magnified texture's neighbouring pixels share it).
template <TexelKind K, int IndexSize>
class FilteredTexels {
public:
    static constexpr bool kSamples = true;
    static constexpr bool kRaw16 = false;
    FilteredTexels(const RenderState& st, const SpanAttributes& a, const PlainSpanSetup& setup, const PlainSpan& span)
        : st_(st), plan_(*setup.sampler), coords_(a, span.tex) {
        if (!a.perspective && a.tex_dx[1] == 0) {
            run_ = zrv::per_thread<FilterSRun>().texels(plan_.s, span.tex[0], a.tex_dx[0], span.x1 - span.x0);
            at_ = filter::wrap_axis(plan_.t, coords_.at().t);
        }
    }
    void sample(Color& out) {
        if (!run_) {
            const TexCoord c = coords_.at();
            filter::filter_as<K, IndexSize>(st_, plan_, c.s, c.t, out);
            return;
        }
        filter::filter_quad<K, IndexSize>(st_, plan_, *run_, at_, filter::quad_key(*run_, at_), out);
    }
    void step() { step_along(run_, coords_); }

private:
    const RenderState& st_;
    const TileSampler& plan_;
    SpanCoords coords_;
    const filter::Axis* run_ = nullptr;
    filter::Axis at_;
};

// Texels filtered otherwise: by the tile's sampler as planned.
class PlannedTexels {
public:
    static constexpr bool kSamples = true;
    static constexpr bool kRaw16 = false;
    PlannedTexels(const RenderState& st, const SpanAttributes& a, const PlainSpanSetup& setup, const PlainSpan& span)
        : st_(st), plan_(*setup.sampler), coords_(a, span.tex) {}
    void sample(Color& out) {
        const TexCoord c = coords_.at();
        plan_(st_, c.s, c.t, out);
    }
    void step() { coords_.step(); }

private:
    const RenderState& st_;
    const TileSampler& plan_;
    SpanCoords coords_;
};

// Texels no loop is made for: the pipeline's texture unit, per pixel, into the combiner's inputs
// (`sample` then fills texel 0 and the LOD fraction whatever it is handed).
class PipelineTexels {
public:
    static constexpr bool kSamples = true;
    static constexpr bool kRaw16 = false;
    PipelineTexels(const RenderState& st, const SpanAttributes& a, const PlainSpanSetup& setup, const PlainSpan& span)
        : st_(st), attrs_(a), setup_(setup), tex_{span.tex[0], span.tex[1], span.tex[2]}, x_(span.x0) {}
    void sample(Color&) { setup_.texture_unit(st_, setup_.samplers, attrs_, tex_, x_, setup_.yuv, setup_.in); }
    void step() {
        for (int c = 0; c < 3; ++c) tex_[c] += attrs_.tex_dx[c];
        ++x_;
    }

private:
    const RenderState& st_;
    const SpanAttributes& attrs_;
    const PlainSpanSetup& setup_;
    int64_t tex_[3];
    int32_t x_;
};

// A plain span's blender cycle where it does not pass the pixel (see plain_span's Blends), its
// selectors resolved once for the span. It sees the combined colour with the alpha dither added to
// its alpha, and the shade's alpha dithered alike. Unforced, it gives its P, a constant colour (a
// plain span's blender reads no memory); forced, it passes an opaque pixel's P where it weighs P by
// the pixel's alpha against 1 - A (the last cycle's rule), and blends any other as ForcedFirstCycle
// blends (one-cycle mode's cycle is the first). As run_blender_cycle per pixel, which read the
// selectors again for each (a tenth of set 1's texrect category).
class PlainBlender {
public:
    explicit PlainBlender(const RenderState& st)
        : fixed_p_(blender_color_input(st, 0, st.modes.blend_m1a[0], BlenderInputs{}, Color{})), cycle_(st),
          forced_(st.modes.force_blend),
          p_is_pixel_(st.modes.blend_m1a[0] == 0), passes_opaque_(st.modes.blend_m1b[0] == 0 && st.modes.blend_m2b[0] == 0) {}
    Color run(const Color& c, int32_t alpha_dither, int32_t shade_alpha) const {
        if (!forced_) return fixed_p_;
        BlenderInputs b;
        b.pixel = c;
        b.pixel.a = std::min(c.a + alpha_dither, 255);
        b.shade_alpha = std::min(shade_alpha + alpha_dither, 255);
        if (passes_opaque_ && b.pixel.a == 255) return p_is_pixel_ ? b.pixel : fixed_p_;
        return cycle_.run(b);
    }

private:
    Color fixed_p_;
    ForcedFirstCycle cycle_;
    bool forced_, p_is_pixel_, passes_opaque_;
};
// A span whose blender passes the pixel.
struct NoBlender {
    explicit NoBlender(const RenderState&) {}
    Color run(const Color& c, int32_t, int32_t) const { return c; }
};

std::atomic<PlainSpanHook> plain_span_hook{nullptr};

// TexelOnly: the combined colour is texel 0 itself (the cycle's D alone), which needs no clamp.
// PerPixel: the dithers, the alpha compare's threshold and the combiner's noise are worked out for
// each pixel (they may take noise), rather than read from the line's row of the dither matrices.
// Blends: the blender's cycle does not pass the combined colour through: it takes a constant
// colour, or blends by force with one (never with memory's).
template <class Texels, bool Shade, bool TexelOnly, bool PerPixel, bool Blends = false>
ZRV_FLATTEN void plain_span(const RdramView& mem, const RenderState& st, const SpanAttributes& attrs, const PlainSpan& span,
                const PlainSpanSetup& setup) {
    if (const PlainSpanHook hook = plain_span_hook.load(std::memory_order_relaxed))
        hook(PerPixel ? PlainLoopKind::kPerPixel : PlainLoopKind::kMadeForTexels);
    const OtherModes& m = st.modes;
    const ImageState img = st.color;
    const int32_t y = span.y, dither_y = span.dither_y;
    Texels texels(st, attrs, setup, span);

    // By column of the line's row of the dither matrices: the colour dither's rounding of each
    // channel to 5 bits, and the alpha dither.
    const uint8_t* channel5_row[kDitherColumns];
    int32_t alpha_row[kDitherColumns];
    if constexpr (!PerPixel)
        for (int32_t i = 0; i < kDitherColumns; ++i) {
            const int32_t d = dither_value(m.rgb_dither_sel, i, dither_y);
            channel5_row[i] = dither::kChannel5.value[d < 0 ? kNoDitherThreshold : d];
            alpha_row[i] = alpha_dither_value(m.alpha_dither_sel, m.rgb_dither_sel, i, dither_y);
        }
    auto channel5_at = [&](int32_t x) {
        if constexpr (PerPixel) {
            const int32_t d = dither_value(m.rgb_dither_sel, x, dither_y);
            return dither::kChannel5.value[d < 0 ? kNoDitherThreshold : d];
        }
        return channel5_row[x & (kDitherColumns - 1)];
    };
    auto alpha_dither_at = [&](int32_t x) {
        if constexpr (PerPixel) return alpha_dither_value(m.alpha_dither_sel, m.rgb_dither_sel, x, dither_y);
        return alpha_row[x & (kDitherColumns - 1)];
    };
    // The alpha compare keeps a pixel whose alpha, dithered, reaches the blend colour's alpha, or
    // with dithered alpha the noise's.
    const bool compare = m.alpha_compare_en;
    const int32_t blend_alpha = st.blend.a;
    auto threshold_at = [&](int32_t x) {
        if (PerPixel && m.dither_alpha_en)
            return static_cast<int32_t>(((setup.needs_noise ? pixel_noise(x, y) : 0) >> 8) & 0xFF);
        return blend_alpha;
    };

    CombinerInputs& in = setup.in;
    // A primitive without shade gives the combiner's shade input none: the inputs outlive the span,
    // and a lean span's loop leaves there what a shaded span of the state last put.
    if constexpr (!Shade && !TexelOnly) in.shade = Color{};
    const CombinerPlan& plan = setup.plan;
    const int32_t* const d[4] = {plan.rgb[3][0], plan.rgb[3][1], plan.rgb[3][2], plan.alpha[3]};
    const bool d_only = setup.d_only;
    int64_t shade[4] = {}, shade_step[4] = {};
    if constexpr (Shade)
        for (int c = 0; c < 4; ++c) {
            shade[c] = span.shade[c];
            shade_step[c] = attrs.step[c];
        }

    // A 16-bit line whose pixels all lie inside memory is written directly, and its pixels' hidden
    // bits a block of four at a time.
    const uint32_t pixel_bytes = img.size == kSize32 ? 4 : 2;  // plain spans write 16- or 32-bit images
    const bool direct = span.stepped && img.size == kSize16 &&
                        mem.fits(span.addr, static_cast<uint32_t>(span.x1 - span.x0) * pixel_bytes);
    uint32_t hidden_at = span.addr;
    uint8_t hidden_bits = 0;

    uint32_t addr = span.addr;
    auto next_pixel = [&] {
        addr += pixel_bytes;
        texels.step();
        if constexpr (Shade)
            for (int c = 0; c < 4; ++c) shade[c] += shade_step[c];
    };
    // The hidden bits of a pixel written directly, gathered by block.
    auto direct_hidden = [&] {
        if ((addr ^ hidden_at) >> 3) {
            mem.set_hidden_bits(hidden_at, hidden_bits);
            hidden_at = addr;
            hidden_bits = 0;
        }
        hidden_bits |= RdramView::hidden_in_block(addr, kWholeHidden);
    };
    // The blender's cycle, forced or not, where it does not pass the pixel (see PlainBlender).
    const std::conditional_t<Blends, PlainBlender, NoBlender> blender(st);
    auto blended = [&](const Color& c, int32_t x) {
        return blender.run(c, alpha_dither_at(x), Shade ? whole_shade_channel(shade[3]) : 0);
    };
    if constexpr (TexelOnly && Texels::kRaw16 && !PerPixel) {
        if (direct && !Blends) {
            // RGBA 5551 texels written as they are: a texel's alpha is 0 or 255, so whether it
            // passes the compare depends on its alpha bit and the column's alpha dither alone; each
            // channel goes from 5 bits to 5 bits through the dither at once.
            bool passes[kDitherColumns][2];
            const uint8_t* texel5_row[kDitherColumns];
            RgbaOctets::Columns columns;
            for (int32_t i = 0; i < kDitherColumns; ++i) {
                for (int bit = 0; bit < 2; ++bit)
                    passes[i][bit] = !compare || std::min((bit ? 255 : 0) + alpha_row[i], 255) >= blend_alpha;
                const int32_t d = dither_value(m.rgb_dither_sel, i, dither_y);
                const int32_t threshold = d < 0 ? kNoDitherThreshold : d;
                texel5_row[i] = kTexel5.value[threshold];
                columns.thresholds |= static_cast<uint32_t>(threshold) << (8 * i);
                columns.keep_clear |= (passes[i][0] ? 0xFFu : 0u) << (8 * i);
                columns.keep_set |= (passes[i][1] ? 0xFFu : 0u) << (8 * i);
            }
            // The pixels a group of eight at a time where their addresses start a block: each
            // channel rounds up where its dropped bits (a 5-bit channel expanded to 8 repeats its
            // top two bits below) exceed the column's dither value, and the two blocks' hidden bits
            // are the kept pixels' (see RgbaOctets).
            auto write_texels = [&](auto&& next_texel, auto&& next_chunk) {
                uint8_t* const image = mem.base;
                int32_t x = span.x0;
                auto write_one = [&](uint32_t p) {
                    const int32_t column = x & (kDitherColumns - 1);
                    if (!passes[column][p & 1]) return;
                    const uint8_t* texel5 = texel5_row[column];
                    const uint16_t pixel = static_cast<uint16_t>(texel5[p >> 11] << 11 | texel5[(p >> 6) & 31] << 6 |
                                                                 texel5[(p >> 1) & 31] << 1 | kWholeLowBit);
                    std::memcpy(image + (addr ^ 2), &pixel, 2);  // as store16_inside
                    direct_hidden();
                };
                for (; x < span.x1 && (addr & 7) != 0; ++x, addr += pixel_bytes) write_one(next_texel());
                if (span.x1 - x >= RgbaOctets::kPixels) {
                    if (hidden_bits) mem.set_hidden_bits(hidden_at, hidden_bits);
                    hidden_bits = 0;
                    const RgbaOctets octets(columns, x);
                    while (span.x1 - x >= RgbaOctets::kPixels) {
                        const int32_t n = std::min<int32_t>((span.x1 - x) & -RgbaOctets::kPixels, kTexelChunk);
                        const uint16_t* const raw = next_chunk(n);
                        for (int32_t i = 0; i < n; i += RgbaOctets::kPixels)
                            octets.write(mem, raw + i, addr + static_cast<uint32_t>(i) * pixel_bytes);
                        x += n;
                        addr += static_cast<uint32_t>(n) * pixel_bytes;
                    }
                    hidden_at = addr;
                }
                for (; x < span.x1; ++x, addr += pixel_bytes) write_one(next_texel());
            };
            // The texels of the next n pixels (a multiple of eight, at most a chunk), in `chunk`
            // or in TMEM's row as decoded into it.
            alignas(16) uint16_t chunk[kTexelChunk + kRowSlack];
            auto each_texel = [&](auto&& next_texel) {
                return [&, next_texel](int32_t n) mutable -> const uint16_t* {
                    for (int32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint16_t>(next_texel());
                    return chunk;
                };
            };
            if (const uint16_t* run = texels.run()) {
                // Kept in locals: the image's stores could otherwise change them, for the compiler.
                const uint8_t* const tmem = st.tmem;
                const texel::TexelRow row = texels.row();
                auto next_texel = [&] { return uint32_t{texel::read16(tmem, texel::texel_byte(row, *run++, kSize16))}; };
                if (texels.run_consecutive()) {
                    write_texels(next_texel, [&](int32_t n) {
                        const uint16_t* const raw = texels_from_row16(tmem, row, *run, n, chunk);
                        run += n;
                        return raw;
                    });
                } else {
                    write_texels(next_texel, each_texel(next_texel));
                }
            } else {
                auto next_texel = [&] {
                    const uint32_t p = texels.raw16();
                    texels.step();
                    return p;
                };
                write_texels(next_texel, each_texel(next_texel));
            }
            if (hidden_bits) mem.set_hidden_bits(hidden_at, hidden_bits);
            return;
        }
    }
    for (int32_t x = span.x0; x < span.x1; ++x, next_pixel()) {
        Color c;
        if constexpr (TexelOnly) {
            if constexpr (Texels::kSamples)
                texels.sample(c);
            else
                c = in.texel0;  // sampled once for the span
        } else {
            texels.sample(in.texel0);
            if constexpr (Shade)
                in.shade = Color{whole_shade_channel(shade[0]), whole_shade_channel(shade[1]),
                                 whole_shade_channel(shade[2]), whole_shade_channel(shade[3])};
            if constexpr (PerPixel) in.noise = setup.needs_noise ? static_cast<int32_t>(pixel_noise(x, y) & 0xFF) : 0;
            c = d_only ? Color{combiner_clamp(*d[0]), combiner_clamp(*d[1]), combiner_clamp(*d[2]), combiner_clamp(*d[3])}
                       : run_combiner(plan);
        }
        if (compare && std::min(c.a + alpha_dither_at(x), 255) < threshold_at(x)) continue;
        // (The blender's colours are bytes too: its constant ones, and its sums kept to 8 bits.)
        if constexpr (Blends) c = blended(c, x);
        if (!direct) {
            write_color(mem, st, span.stepped ? addr : pixel_address(img, x, y), x, dither_y, c, kWholeStored, nullptr);
            continue;
        }
        // r5 g5 b5 and the coverage's bit. The colour's channels lie in 0 .. 255 (the combiner
        // clamps its sums, and a texel's are bytes).
        const uint8_t* channel5 = channel5_at(x);
        const uint32_t r5 = channel5[static_cast<uint8_t>(c.r)], g5 = channel5[static_cast<uint8_t>(c.g)],
                       b5 = channel5[static_cast<uint8_t>(c.b)];
        mem.store16_inside(addr, static_cast<uint16_t>(r5 << 11 | g5 << 6 | b5 << 1 | kWholeLowBit));
        direct_hidden();
    }
    if (hidden_bits) mem.set_hidden_bits(hidden_at, hidden_bits);
}

// Bilinear spans get loops made for their texels only for the kinds and loops the sets draw (each
// loop adds to the unit's compile time). Measured on one thread (callgrind, bench_rdp_kit category),
// their samples through the tile's sampler cost, in millions of instructions: blended, RGBA32 9.9
// and I8 3.7 (set 1 texrect); lean, 4-bit palette 3.0 (set 1 texrect), 8-bit palette 4.3, I4 0.5,
// IA8 0.3 (set 2 menu); texel 0 alone, I4 3.4 (set 1 textured), 8-bit palette 0.5 (set 1 texrect).
// Shaded spans (triangles': a texture rectangle has no shade) keep the sampler: loops made for the
// race-like frame's (palettes, RGBA16) cost it more instructions than the call they save.
constexpr bool filtered_loop_made(bool shade, bool texel_only, bool blends, TexelKind k) {
    using enum TexelKind;
    if (shade) return false;
    if (blends) return k == kRgba32 || k == kI8;
    if (texel_only) return k == kPaletteRgba || k == kI4;
    return k == kPaletteRgba || k == kRgba32 || k == kI4 || k == kIa8;
}
template <TexelKind K, int IndexSize, bool Shade, bool TexelOnly, bool Blends>
PlainSpanLoop filtered_loop() {
    if constexpr (filtered_loop_made(Shade, TexelOnly, Blends, K))
        return &plain_span<FilteredTexels<K, IndexSize>, Shade, TexelOnly, false, Blends>;
    return nullptr;
}
template <bool Shade, bool TexelOnly, bool Blends>
PlainSpanLoop filtered_loop_for(const RenderState& st, const TileSampler& sampler) {
    constexpr int kTileSize = filter::kTileIndexSize;
    const TileDesc& tile = st.tiles[sampler.tile];
    switch (texel_kind(st, tile)) {
    case TexelKind::kPaletteRgba:
    case TexelKind::kPaletteIa:  // (every palette's entries are decoded alike)
        return tile.size == kSize4 ? filtered_loop<TexelKind::kPaletteRgba, kSize4, Shade, TexelOnly, Blends>()
                                   : filtered_loop<TexelKind::kPaletteRgba, kSize8, Shade, TexelOnly, Blends>();
    case TexelKind::kI4: return filtered_loop<TexelKind::kI4, kTileSize, Shade, TexelOnly, Blends>();
    case TexelKind::kIa8: return filtered_loop<TexelKind::kIa8, kTileSize, Shade, TexelOnly, Blends>();
    case TexelKind::kI8: return filtered_loop<TexelKind::kI8, kTileSize, Shade, TexelOnly, Blends>();
    case TexelKind::kRgba32: return filtered_loop<TexelKind::kRgba32, kTileSize, Shade, TexelOnly, Blends>();
    default: return nullptr;
    }
}

template <bool Shade, bool TexelOnly, bool Blends>
PlainSpanLoop loop_for(const RenderState& st, const TileSampler* sampler) {
    if (!sampler) return &plain_span<NoTexels, Shade, TexelOnly, false, Blends>;
    if (st.modes.sample_type != 0) {
        if (const PlainSpanLoop filtered = filtered_loop_for<Shade, TexelOnly, Blends>(st, *sampler)) return filtered;
        return &plain_span<PlannedTexels, Shade, TexelOnly, false, Blends>;
    }
    switch (texel_kind(st, st.tiles[sampler->tile])) {
    case TexelKind::kPaletteRgba: return &plain_span<PointTexels<TexelKind::kPaletteRgba>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kPaletteIa: return &plain_span<PointTexels<TexelKind::kPaletteIa>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kIa4: return &plain_span<PointTexels<TexelKind::kIa4>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kI4: return &plain_span<PointTexels<TexelKind::kI4>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kIa8: return &plain_span<PointTexels<TexelKind::kIa8>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kI8: return &plain_span<PointTexels<TexelKind::kI8>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kIa16: return &plain_span<PointTexels<TexelKind::kIa16>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kRgba16: return &plain_span<PointTexels<TexelKind::kRgba16>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kRgba32: return &plain_span<PointTexels<TexelKind::kRgba32>, Shade, TexelOnly, false, Blends>;
    case TexelKind::kYuv16: break;
    }
    return nullptr;
}

// The loop that works out per pixel what the made ones read once per span.
template <bool Blends>
PlainSpanLoop per_pixel_loop(const TileSampler* sampler, bool shade) {
    if (sampler)
        return shade ? &plain_span<PipelineTexels, true, false, true, Blends>
                     : &plain_span<PipelineTexels, false, false, true, Blends>;
    return shade ? &plain_span<NoTexels, true, false, true, Blends> : &plain_span<NoTexels, false, false, true, Blends>;
}

}  // namespace

PlainSpanLoop plain_span_loop(const RenderState& st, const TileSampler* sampler, bool shade, const PlainSpanSetup& setup) {
    const OtherModes& m = st.modes;
    const bool blends = m.force_blend || m.blend_m1a[0] != 0;
    // The alpha dither reaches the pixel through the alpha compare and the blender.
    const bool noise = setup.needs_noise || m.rgb_dither_sel == kNoiseDither ||
                       ((m.alpha_compare_en || blends) && m.alpha_dither_sel == kNoiseDither);
    if (setup.yuv || noise || (sampler && m.tex_lod_en))
        return blends ? per_pixel_loop<true>(sampler, shade) : per_pixel_loop<false>(sampler, shade);
    const CombinerPlan& p = setup.plan;
    const CombinerInputs& in = setup.in;
    const bool texel_only = setup.d_only && p.rgb[3][0] == &in.texel0.r && p.rgb[3][1] == &in.texel0.g &&
                            p.rgb[3][2] == &in.texel0.b && p.alpha[3] == &in.texel0.a;
    // A blending loop takes the combined colour as the combiner's cycle makes it, texel 0 alone too.
    PlainSpanLoop made = blends     ? (shade ? loop_for<true, false, true>(st, sampler) : loop_for<false, false, true>(st, sampler))
                         : texel_only ? loop_for<false, true, false>(st, sampler)
                         : shade      ? loop_for<true, false, false>(st, sampler)
                                      : loop_for<false, false, false>(st, sampler);
    if (made) return made;
    return blends ? per_pixel_loop<true>(sampler, shade) : per_pixel_loop<false>(sampler, shade);
}

void set_plain_span_hook(PlainSpanHook hook) { plain_span_hook.store(hook, std::memory_order_relaxed); }

}  // namespace rdp

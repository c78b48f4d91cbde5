// The edge walker: turns a triangle's edges into spans, one per line, from the edges' positions
// on the line's four sub-scanlines (quarter lines).
//
// The edges are evaluated on each sub-scanline s (y in quarter lines) as
//   major: XH + DxHDy x (s - y0) / 4, with y0 the first sub-scanline of YH's line,
//   minor: XM + DxMDy x (s - y0) / 4 above YM, XL + DxLDy x (s - YM) / 4 from YM down,
// and a sub-scanline counts when YH <= s < YL, it lies inside the scissor's y range and its edges
// do not both lie left of the scissor's left edge or both at or right of its right edge (a fill-mode
// line whose left edge lies on the scissor's right edge is thus not drawn). A sample position
// (see sample_offset) is inside when left <= x < right there, and inside the scissor's x range,
// taken to the quarter pixel. A pixel is drawn when one of its eight samples is inside; the
// number inside is its coverage. Each sample of a shared edge thus belongs to exactly one of the
// two triangles beside it, and their coverages add up to the whole pixel.
//
// Attributes are given at the major edge on YH's line and step by DvDe a line down it. Each line
// starts them at one whole pixel, the one holding the major edge on its outermost sub-scanline
// (line_attribute_starts), and they step across from there by DvDx: shade, s, t and w without its
// lowest five bits, depth with its whole slope.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <utility>

#include <emmintrin.h>

#include "kit/rdp/pipeline.h"
#include "kit/rdp/scissor_edges.h"

namespace rdp {
namespace {


// Keeps a span's distance from its attributes' pixel, in pixels, inside 64-bit arithmetic.
int64_t clamp_offset(int64_t v) { return std::clamp<int64_t>(v, -(int64_t{1} << 15), int64_t{1} << 15); }

// An edge's x on a sub-scanline keeps 12 integer bits, signed, above its 16 fraction bits: an edge
// more than 2048 pixels either way from 0 wraps round to the other side. The upscaled pass's pixels
// are `scale` times smaller, so its edges wrap as far out in the console's pixels.
constexpr int64_t kEdgeXRange = int64_t{2048} << 16;
int64_t edge_x(int64_t v, unsigned scale) {
    const uint64_t sign = static_cast<uint64_t>(kEdgeXRange) * scale;
    return static_cast<int64_t>(((static_cast<uint64_t>(v) & ((sign << 1) - 1)) ^ sign) - sign);
}

// One attribute's value where a line starts. The line's value on the major edge (the triangle's
// value plus DvDe for each line down) is taken to 1/128 of a unit; when the edge is latched on the
// line's sub-scanline k, k quarters of DvDe less DvDy (each to 1/128) move it along the edge down
// to that sub-scanline and back up at a fixed x; the edge's fraction of a pixel there, to 1/256,
// times DvDx to 1/256 (even), moves it back to the whole pixel the edge lies in. The result is kept
// to 1/64 of a unit.
constexpr unsigned kLineValueDropBits = 9;   // of 16 fraction bits: 1/128 kept
constexpr int64_t kSubScanlines = 4, kLastSubScanline = kSubScanlines - 1;
constexpr unsigned kEdgeFractionDropBits = 8;  // the edge's fraction and DvDx to 1/256
constexpr unsigned kStartDropBits = 10;        // the start to 1/64

// What of the attributes' starts holds for the whole triangle, one slot each for shade r, g, b, a,
// then z, then s, t, w: their values on the current line's major edge, DvDe, the move down to the
// latched sub-scanline, and DvDx as the edge's fraction weighs it. The starts are worked in 32 bits:
// the console's adders keep 32, and the sums' low bits (all a start keeps) depend on nothing above
// them, so stepping the line's value by DvDe, rather than multiplying it out, gives the same bits.
constexpr int kWalkedAttributes = 8;
constexpr int kShadeSlot = 0, kDepthSlot = 4, kTexSlot = 5;
struct alignas(16) TriangleWalk {
    bool latch_last;  // the major edge is latched on each line's last sub-scanline
    int64_t lines;    // the line, counted from YH's, that on_line holds
    // Worked four slots at a time (see line_attribute_starts); a slot not planned stays 0, as
    // its start then does.
    alignas(16) uint32_t on_line[kWalkedAttributes];
    alignas(16) uint32_t dvde[kWalkedAttributes];
    alignas(16) uint32_t down[kWalkedAttributes];
    alignas(16) uint32_t across[kWalkedAttributes];
    alignas(16) int32_t line_step[kWalkedAttributes];  // DvDe less DvDy, each to 1/128, in 1/128ths

    TriangleWalk() { clear_plainly(*this); }

    // Four slots from `first` on, those of `keep` planned.
    void plan(int first, __m128i keep, __m128i value, __m128i dvdx, __m128i dvde_, __m128i dvdy) {
        auto store = [&](void* to, __m128i v) {
            _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(keep, v));
        };
        const __m128i step = _mm_sub_epi32(_mm_srai_epi32(dvde_, kLineValueDropBits), _mm_srai_epi32(dvdy, kLineValueDropBits));
        store(line_step + first, step);
        store(on_line + first, value);
        store(dvde + first, dvde_);
        // Three quarters of the step, 384 times it in 1/128ths (exact).
        if (latch_last) store(down + first, _mm_add_epi32(_mm_slli_epi32(step, 8), _mm_slli_epi32(step, 7)));
        store(across + first, _mm_and_si128(_mm_srai_epi32(dvdx, kEdgeFractionDropBits), _mm_set1_epi32(~1)));
    }
    // The move of a slot's start down to sub-scanline k of its line: k quarters of its step.
    int64_t move_down(int slot, int64_t k) const {
        return int64_t{line_step[slot]} * k * ((int64_t{1} << kLineValueDropBits) / kSubScanlines);
    }
};
// The major edge is latched on a line's outermost sub-scanline: where its x lies furthest out (right
// for a right major edge, left for a left one). An edge that does not wrap round on the line moves
// one way, so that is its last sub-scanline when it leans outward going down, else its first; on an
// upright edge, whose four are alike, the last for a right major edge and the first for a left one.
bool latches_last(const Triangle& t) { return (t.dxhdy < 0) == t.left_major; }
TriangleWalk plan_walk(const Triangle& t) {
    TriangleWalk w;
    w.latch_last = latches_last(t);
    static_assert(kShadeSlot == 0 && kDepthSlot == 4 && kTexSlot == 5);
    auto four = [](const int32_t* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); };
    auto depth_and_tex = [](int32_t z, const int32_t* stw) { return _mm_setr_epi32(z, stw[0], stw[1], stw[2]); };
    if (t.shade)
        w.plan(kShadeSlot, _mm_set1_epi32(-1), four(t.rgba), four(t.drgba_dx), four(t.drgba_de), four(t.drgba_dy));
    if (t.depth || t.texture) {
        const int32_t tex = t.texture ? -1 : 0;
        w.plan(kDepthSlot, _mm_setr_epi32(t.depth ? -1 : 0, tex, tex, tex), depth_and_tex(t.z, t.stw),
               depth_and_tex(t.dzdx, t.dstw_dx), depth_and_tex(t.dzde, t.dstw_de), depth_and_tex(t.dzdy, t.dstw_dy));
    }
    return w;
}

// The sub-scanline of a line whose major edge wraps round past 2048 pixels (see edge_x) between
// its first and last: the outermost one as the wrapped positions lie, with a tie going as on an
// upright edge. Decided by fitting the third conformance set's persp_05, a huge triangle whose
// right major edge lies at 2039.5 on a line's first sub-scanline and wraps to -2045.5 on its
// second: the console starts that line at 2039.5, not at the wrapped last sub-scanline; on every
// line without a wrap the rule picks the lean's sub-scanline, so the first two sets' cases stand.
// The attributes' move down follows the sub-scanline taken (k quarters); that case draws the same
// bytes with the lean's three quarters, so it does not tell the two apart.
int outermost_sub_scanline(bool left_major, const int64_t (&edge)[kSubScanlines]) {
    int k = 0;
    for (int i = 1; i < kSubScanlines; ++i)
        if (left_major ? edge[i] < edge[k] : edge[i] >= edge[k]) k = i;
    return k;
}

// Four 32-bit lanes times one 32-bit value, to their low 32 bits (SSE2 multiplies two lanes at once).
inline __m128i times(__m128i v, uint32_t k) {
    const __m128i kk = _mm_set1_epi32(static_cast<int32_t>(k));
    const __m128i even = _mm_mul_epu32(v, kk), odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), kk);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
// Four 32-bit lanes times a value below 2^16, to their low 32 bits: each lane's low half times it
// whole, and its high half times it to 16 bits, moved up (SSE2 multiplies 16-bit lanes eight at once).
inline __m128i times_short(__m128i v, uint32_t k) {
    const __m128i kk = _mm_set1_epi16(static_cast<int16_t>(k));
    return _mm_add_epi32(_mm_mullo_epi16(v, kk), _mm_slli_epi32(_mm_mulhi_epu16(v, kk), 16));
}
// Four 32-bit lanes sign-extended into two pairs of 64-bit ones.
inline void store_widened(int64_t* out, __m128i v) {
    const __m128i sign = _mm_srai_epi32(v, 31);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(v, sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(v, sign));
}

// How a line's pixels are found (see span_of_samples): by the walk, those with any sample inside
// (anti-aliased) or those whose sample point lies inside (neither anti-aliased nor fill mode, nor an
// 8-bit image, which draws a line without pixels too); or after it, from the coverage.
enum class LinePixels : uint8_t { kFromCoverage, kAnySamples, kSamplePoint };

// What the walk works out of one line besides its coverage.
struct WalkedLine {
    unsigned valid;    // bit k: sub-scanline k holds edges
    int32_t x0, x1;    // the pixels the walk finds, but with LinePixels::kFromCoverage
    int32_t latched;   // unclipped: the major edge on the sub-scanline the line latches it on
};

// A triangle's edges on the four sub-scanlines of a line, one lane each (SSE2, 32 bits a lane).
// An edge's x wraps round at 2048 console pixels either way (see edge_x): 28 bits at 1x, one more
// each time the scale doubles (1, 2, 4 or 8: at most 31), so that the wrapped x is the low bits of
// the edge worked modulo 2^32, sign-extended, and everything after it (the scissor's edges, sample
// positions up to three quarters of a pixel left, the rounding up to whole pixels) fits in 32 bits.
struct LineEdges {
    uint32_t xh, xm, xl, qh, qm, ql;
    int32_t y0, ym;
    bool left_major;
    bool keep_edges;  // the coverage keeps the edges (see walk)
    int latched_lane;  // the sub-scanline a line latches the major edge on, where it does not wrap
    __m128i major_steps, upper_steps, lower_steps;  // 0, 1, 2 and 3 quarter steps
    __m128i wrap_shift;
    __m128i clip_left, clip_right;

    LineEdges(const Triangle& t, int64_t qh_, int64_t qm_, int64_t ql_, unsigned scale, int64_t clip_left_,
              int64_t clip_right_, bool keep_edges_)
        : xh(static_cast<uint32_t>(t.xh)), xm(static_cast<uint32_t>(t.xm)), xl(static_cast<uint32_t>(t.xl)),
          qh(static_cast<uint32_t>(qh_)), qm(static_cast<uint32_t>(qm_)), ql(static_cast<uint32_t>(ql_)),
          y0(t.yh & ~3), ym(t.ym), left_major(t.left_major), keep_edges(keep_edges_),
          latched_lane(latches_last(t) ? kLastSubScanline : 0) {
        auto steps = [](uint32_t q) {
            return _mm_setr_epi32(0, static_cast<int32_t>(q), static_cast<int32_t>(2 * q), static_cast<int32_t>(3 * q));
        };
        major_steps = steps(qh);
        upper_steps = steps(qm);
        lower_steps = steps(ql);
        const int doublings = std::min(__builtin_ctz(scale | 8), 3);
        wrap_shift = _mm_cvtsi32_si128(4 - doublings);
        clip_left = _mm_set1_epi32(static_cast<int32_t>(clip_left_));
        clip_right = _mm_set1_epi32(static_cast<int32_t>(clip_right_));
    }

    // An edge from x, stepped by q a sub-scanline, on the four sub-scanlines from d sub-scanlines
    // on, modulo 2^32: before it wraps round.
    static __m128i at(uint32_t x, uint32_t q, int32_t d, __m128i steps) {
        return _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x + q * static_cast<uint32_t>(d))), steps);
    }
    // Edges wrapped round (see edge_x).
    __m128i wrap(__m128i v) const { return _mm_sra_epi32(_mm_sll_epi32(v, wrap_shift), wrap_shift); }
    // The major edge on the four sub-scanlines of the line whose first is s0: as stepped, and wrapped.
    [[gnu::always_inline]] __m128i major_edge(int32_t s0, __m128i& stepped) const {
        stepped = at(xh, qh, s0 - y0, major_steps);
        return wrap(stepped);
    }

    // The line whose first sub-scanline is s0, its sub-scanlines k_first <= k < k_end inside the
    // triangle and the scissor's y range: sets the coverage's sample positions' pixels and whole
    // pixels, and its edges where they are kept (as line_span's sample_bounds would), and `line`
    // (its pixels as `Pixels` says: a walk that leaves them to the coverage holds fewer values).
    // False for a line the sample point leaves without pixels, found before anything is stored: a
    // fifth of the race-like frame's lines walked.
    // Without Clip the triangle's edges lie inside the scissor's x range on every sub-scanline
    // walked (see edges_stay_inside), which then neither clips them nor leaves any out.
    template <LinePixels Pixels, bool Clip>
    [[gnu::always_inline]] bool walk(int32_t s0, int32_t k_first, int32_t k_end, LineCoverage& cov,
                                     WalkedLine& line) const {
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        auto select = [](__m128i mask, __m128i a, __m128i b) {
            return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
        };
        __m128i stepped;
        const __m128i major = major_edge(s0, stepped);
        const __m128i above_ym = _mm_cmpgt_epi32(_mm_set1_epi32(ym - s0), lane);
        const __m128i minor = wrap(select(above_ym, at(xm, qm, s0 - y0, upper_steps), at(xl, ql, s0 - ym, lower_steps)));
        __m128i left = left_major ? major : minor, right = left_major ? minor : major;
        const __m128i in_range =
            _mm_andnot_si128(_mm_cmpgt_epi32(_mm_set1_epi32(k_first), lane), _mm_cmpgt_epi32(_mm_set1_epi32(k_end), lane));
        __m128i valid = in_range;
        if constexpr (Clip) {
            // The scissor's test (see both_edges_outside): both edges left of its left edge, or both
            // at or right of its right edge.
            const __m128i left_out = _mm_and_si128(_mm_cmpgt_epi32(clip_left, left), _mm_cmpgt_epi32(clip_left, right));
            const __m128i not_right_out = _mm_or_si128(_mm_cmpgt_epi32(clip_right, left), _mm_cmpgt_epi32(clip_right, right));
            valid = _mm_andnot_si128(left_out, _mm_and_si128(not_right_out, in_range));
            left = select(_mm_cmpgt_epi32(clip_left, left), clip_left, left);
            right = select(_mm_cmpgt_epi32(right, clip_right), clip_right, right);
        }
        // The sample tests see the edges to 15 fraction bits; a sub-scanline left out holds none.
        const __m128i keep = _mm_and_si128(valid, _mm_set1_epi32(~1));
        left = _mm_and_si128(left, keep);
        right = _mm_and_si128(right, keep);
        // Sample position i of sub-scanline k lies (k & 1) quarters and i halves of a pixel right.
        const __m128i offset0 = _mm_setr_epi32(0, 0x4000, 0, 0x4000), half = _mm_set1_epi32(0x8000);
        const __m128i round_up = _mm_set1_epi32(0xFFFF);
        auto pixels = [&](__m128i edge, __m128i offset) {
            return _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(edge, offset), round_up), 16);
        };
        const __m128i first0 = pixels(left, offset0), end0 = pixels(right, offset0);
        if constexpr (Pixels == LinePixels::kSamplePoint) {
            // The sample point is sub-scanline 0's first sample position (a sub-scanline left out
            // holds no edges, its first pixels at their ends).
            line.x0 = _mm_cvtsi128_si32(first0);
            line.x1 = _mm_cvtsi128_si32(end0);
            if (line.x0 >= line.x1) return false;
        }
        if (keep_edges) {
            store_widened(cov.left, left);
            store_widened(cov.right, right);
        }
        auto store_samples = [](int32_t* out, __m128i at0, __m128i at1) {
            _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(at0, at1));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(at0, at1));
        };
        const __m128i offset1 = _mm_add_epi32(offset0, half);
        const __m128i first1 = pixels(left, offset1), end1 = pixels(right, offset1);
        store_samples(cov.first, first0, first1);
        store_samples(cov.end, end0, end1);
        if constexpr (Pixels == LinePixels::kAnySamples) any_sample_pixels(first0, first1, end0, end1, line);
        const unsigned inside = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(valid)));
        line.valid = inside;
        if constexpr (!Clip) {
            // The edges do not wrap round (see edges_stay_inside): the line's attributes start
            // where the major edge lies as stepped (see attribute_starts_at).
            alignas(16) int32_t on_sub_scanline[kSubScanlines];
            _mm_store_si128(reinterpret_cast<__m128i*>(on_sub_scanline), stepped);
            line.latched = on_sub_scanline[latched_lane];
        }
        // The whole pixels (see whole_pixels): from the rightmost of the sub-scanlines' first
        // pixels to the leftmost of their ends, where all four hold edges; none otherwise.
        if (inside == 0xF) {
            // The pixels lie within 2^14 of 0 (the edges wrap at 2048 pixels, times the scale, at
            // most 8; the scissor lies inside): the first pixels and the ends, negated, fit 16-bit
            // lanes, whose largest of four SSE2 finds with two compares (it has none for 32 bits).
            __m128i v = _mm_packs_epi32(first0, _mm_sub_epi32(_mm_setzero_si128(), end1));
            v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
            v = _mm_max_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
            cov.full_x0 = static_cast<int16_t>(_mm_extract_epi16(v, 0));
            cov.full_x1 = std::max(cov.full_x0, -static_cast<int32_t>(static_cast<int16_t>(_mm_extract_epi16(v, 4))));
        } else {
            cov.full_x0 = cov.full_x1 = INT32_MIN;
        }
        return true;
    }

    // The pixels with any of their eight samples inside, as span_of_samples finds them: from the
    // leftmost first pixel to the rightmost end of the sample positions whose first lies before
    // their end. A sub-scanline left out has both edges at 0, its first pixels at their ends. The
    // pixels fit 16-bit lanes (see whole pixels in walk); a position with none inside takes the
    // least one, both for its first pixel negated and for its end, so that with none inside at all
    // the span is empty.
    [[gnu::always_inline]] static void any_sample_pixels(__m128i first0, __m128i first1, __m128i end0, __m128i end1,
                                                         WalkedLine& line) {
        const __m128i inside = _mm_packs_epi32(_mm_cmpgt_epi32(end0, first0), _mm_cmpgt_epi32(end1, first1));
        const __m128i least = _mm_set1_epi16(INT16_MIN);
        auto held = [&](__m128i v) { return _mm_or_si128(_mm_and_si128(inside, v), _mm_andnot_si128(inside, least)); };
        const __m128i zero = _mm_setzero_si128();
        __m128i firsts = held(_mm_packs_epi32(_mm_sub_epi32(zero, first0), _mm_sub_epi32(zero, first1)));
        __m128i ends = held(_mm_packs_epi32(end0, end1));
        // The largest of each eight: halves folded, then the two fours side by side folded twice.
        firsts = _mm_max_epi16(firsts, _mm_shuffle_epi32(firsts, _MM_SHUFFLE(1, 0, 3, 2)));
        ends = _mm_max_epi16(ends, _mm_shuffle_epi32(ends, _MM_SHUFFLE(1, 0, 3, 2)));
        __m128i v = _mm_unpacklo_epi64(firsts, ends);
        v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        v = _mm_max_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1)));
        line.x0 = -static_cast<int32_t>(static_cast<int16_t>(_mm_extract_epi16(v, 0)));
        line.x1 = static_cast<int16_t>(_mm_extract_epi16(v, 4));
    }
};

// The major edge on the sub-scanline a line latches it on: its outermost (see plan_walk), or where
// the edge wraps round on the line, the one outermost_sub_scanline picks; `down` then points at
// the attributes' move down to that one, worked out in `wrapped_down`.
[[gnu::always_inline]] inline int32_t wrapped_latch(const Triangle& t, const LineEdges& edges, const TriangleWalk& w,
                                                    int32_t line, uint32_t (&wrapped_down)[kWalkedAttributes],
                                                    const uint32_t*& down) {
    __m128i stepped;
    const __m128i major = edges.major_edge(line * kSubScanlines, stepped);
    alignas(16) int32_t on_sub_scanline[kSubScanlines];
    _mm_store_si128(reinterpret_cast<__m128i*>(on_sub_scanline), major);
    int32_t latched = on_sub_scanline[w.latch_last ? kLastSubScanline : 0];
    // The edge wraps round on the line where the wrap moves its first and last sub-scanlines'
    // positions apart (exact in 32 bits: three steps move the edge less than 2^31).
    const __m128i wrapped_by = _mm_sub_epi32(major, stepped);
    if (_mm_cvtsi128_si32(wrapped_by) != _mm_cvtsi128_si32(_mm_shuffle_epi32(wrapped_by, _MM_SHUFFLE(3, 3, 3, 3))))
        [[unlikely]] {
        int64_t edge[kSubScanlines];
        for (int k = 0; k < kSubScanlines; ++k) edge[k] = on_sub_scanline[k] & ~1;
        const int k = outermost_sub_scanline(t.left_major, edge);
        latched = on_sub_scanline[k];
        for (int c = 0; c < kWalkedAttributes; ++c) wrapped_down[c] = static_cast<uint32_t>(w.move_down(c, k));
        down = wrapped_down;
    }
    return latched;
}

// The attributes' starts of one line, all at one whole pixel: the one holding the major edge on
// the line's latched sub-scanline, `latched` (see wrapped_latch), to which `down` moves them.
// Returns that pixel. Lines come in order, so the walk steps down.
[[gnu::always_inline]] inline int64_t attribute_starts_at(TriangleWalk& w, int32_t latched, const uint32_t* down,
                                                          int32_t line, int32_t y0, SpanAttributes& attrs) {
    // The edge here is the walk's major edge without its lowest bit: its steps, a quarter of DxHDy
    // without its lowest three bits, are even.
    const int32_t edge = latched & ~1;
    const uint32_t xfrac = (static_cast<uint32_t>(edge) >> kEdgeFractionDropBits) & 0xFF;
    const int64_t lines = line - (y0 >> 2);
    const uint32_t moved = static_cast<uint32_t>(lines - w.lines);
    w.lines = lines;
    constexpr uint32_t kLineValueMask = ~((uint32_t{1} << kLineValueDropBits) - 1);
    constexpr uint32_t kStartMask = ~((uint32_t{1} << kStartDropBits) - 1);
    // Slots 0 .. 3 (shade) and 4 .. 7 (depth, s, t, w), four lanes each.
    __m128i start[2];
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        auto lanes = [&](const uint32_t* v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v + half * 4)); };
        __m128i& on_line = reinterpret_cast<__m128i&>(w.on_line[half * 4]);
        // Lines come one after another on one thread, or a band's eight.
        const __m128i dvde = lanes(w.dvde);
        on_line = _mm_add_epi32(on_line, moved == 1 ? dvde : times(dvde, moved));
        const __m128i at_pixel = _mm_sub_epi32(_mm_add_epi32(_mm_and_si128(on_line, _mm_set1_epi32(kLineValueMask)),
                                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + half * 4))),
                                               times_short(lanes(w.across), xfrac));
        start[half] = _mm_and_si128(at_pixel, _mm_set1_epi32(static_cast<int32_t>(kStartMask)));
    }
    // A slot the triangle does not have holds 0, as the start it leaves.
    static_assert(kShadeSlot == 0 && kDepthSlot == 4 && kTexSlot == 5);
    store_widened(attrs.start, start[0]);
    // Depth and s, then t and w, widened to 64 bits.
    const __m128i sign = _mm_srai_epi32(start[1], 31);
    const __m128i depth_s = _mm_unpacklo_epi32(start[1], sign);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&attrs.start[4]), depth_s);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&attrs.tex[0]), _mm_unpackhi_epi64(depth_s, depth_s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&attrs.tex[1]), _mm_unpackhi_epi32(start[1], sign));
    return edge >> 16;
}
// The same for a line whose major edge may wrap round.
[[gnu::always_inline]] inline int64_t line_attribute_starts(const Triangle& t, const LineEdges& edges, TriangleWalk& w,
                                                            int32_t line, int32_t y0, SpanAttributes& attrs) {
    const uint32_t* down = w.down;
    alignas(16) uint32_t wrapped_down[kWalkedAttributes];
    const int32_t latched = wrapped_latch(t, edges, w, line, wrapped_down, down);
    return attribute_starts_at(w, latched, down, line, y0, attrs);
}

// The console's span for a line ends on the pixel holding its minor edge's outermost point over
// the line's sub-scanlines (the edges as `cov` and `valid` give them, clipped by the scissor): the
// last pixel drawn, or one past it where the edge slants away. Where that pixel lies at least
// kLodLongSpan pixels from the line's start pixel `start_x` and the next line has a span, one-cycle
// LOD near it measures from the next line's start (see texture_lod.cpp), to which a copy of the
// walk is stepped on.
void plan_lod_line_end(const Triangle& t, const LineEdges& edges, TriangleWalk walk, int32_t line, int32_t y0, int64_t start_x,
                       unsigned valid, const LineCoverage& cov, bool next_line_spanned, SpanAttributes& attrs) {
    SpanAttributes::LodLineEnd& end = attrs.lod_end;
    int64_t left = INT64_MAX, right = INT64_MIN;
    for (int k = 0; k < 4; ++k) {
        if (!(valid >> k & 1)) continue;
        left = std::min(left, cov.left[k]);
        right = std::max(right, cov.right[k]);
    }
    const int64_t last = (attrs.right_to_left ? left : right) >> 16;
    end.applies = next_line_spanned && (attrs.right_to_left ? start_x - last : last - start_x) >= kLodLongSpan;
    if (!end.applies) return;
    end.last = static_cast<int32_t>(last);
    SpanAttributes next;
    line_attribute_starts(t, edges, walk, line + 1, y0, next);
    std::copy(next.tex, next.tex + 3, end.next_start);
}

// Whether a triangle's edges lie at or right of the scissor's left edge and left of its right edge
// (within 2048 pixels of 0, unwrapped: no scale wraps them there, see edge_x) on every sub-scanline
// from s_first to s_end, and its major edge on every sub-scanline of their lines. The scissor then
// clips none of the edges and leaves none of their sub-scanlines out, and the attributes' starts
// need not look for a wrap. An edge moves one way, so its ends on each of its stretches tell.
bool edges_stay_inside(const Triangle& t, int64_t qh, int64_t qm, int64_t ql, int32_t s_first, int32_t s_end,
                       int64_t clip_left, int64_t clip_right) {
    const int64_t least = std::max(clip_left, -kEdgeXRange), end = std::min(clip_right, kEdgeXRange);
    auto inside = [&](int64_t x, int64_t q, int32_t from, int32_t first, int32_t last) {
        const int64_t a = x + q * (first - from), b = x + q * (last - from);
        return std::min(a, b) >= least && std::max(a, b) < end;
    };
    const int32_t y0 = t.yh & ~3, last = s_end - 1;
    if (!inside(t.xh, qh, y0, s_first & ~kLastSubScanline, last | kLastSubScanline)) return false;
    if (s_first < t.ym && !inside(t.xm, qm, y0, s_first, std::min(t.ym, s_end) - 1)) return false;
    if (t.ym < s_end && !inside(t.xl, ql, t.ym, std::max(t.ym, s_first), last)) return false;
    return true;
}

// A pixel's x, to 32 bits.
inline int32_t pixel32(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); }
// The scissor clips a line's left edge to its left (at 0 or right of it) and its right edge to its
// right; only a sub-scanline whose edges cross keeps a left edge far right, or a right edge far
// left, of every pixel. Held to this far (2^30 pixels), the sample positions' pixels fit in 32 bits
// and stay as far from every pixel.
constexpr int64_t kFarEdge = int64_t{1} << 46;

// Each sample position's pixels: its sub-scanline's edges less its offset, to whole pixels. A
// sub-scanline left out holds no edges, so that none of its samples lies inside. `valid` holds bit
// k for each sub-scanline k that holds edges.
[[gnu::always_inline]] inline void sample_bounds(unsigned valid, LineCoverage& cov) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        if (!(valid >> k & 1)) cov.left[k] = cov.right[k] = 0;
        const int64_t left = std::min(cov.left[k], kFarEdge), right = std::max(cov.right[k], -kFarEdge);
        for (int i = 0; i < 2; ++i) {
            cov.first[k * 2 + i] = static_cast<int32_t>(first_pixel_at_or_after(left - sample_offset(k, i)));
            cov.end[k * 2 + i] = static_cast<int32_t>(first_pixel_at_or_after(right - sample_offset(k, i)));
        }
    }
}

// The rest of line_span's work, from the sample positions' pixels: inline for the triangle's walk,
// whose lines are many and short. The modes come as the walk read them once.
// `valid` holds bit k for each sub-scanline k that holds edges.
[[gnu::always_inline]] inline bool span_of_samples(uint8_t cycle_type, bool antialias, unsigned valid,
                                                   const LineCoverage& cov, int64_t& x0, int64_t& x1) {
    if (cycle_type == kFill) {
        // Fill mode takes whole pixels, from the one holding the leftmost edge to the one holding
        // the rightmost, both included.
        int64_t span_left = INT64_MAX, span_right = INT64_MIN;
        for (int k = 0; k < 4; ++k) {
            if (!(valid >> k & 1)) continue;
            span_left = std::min(span_left, cov.left[k]);
            span_right = std::max(span_right, cov.right[k]);
        }
        if (span_left == INT64_MAX) return false;
        x0 = span_left >> 16;
        x1 = (span_right >> 16) + 1;
    } else if (antialias) {
        // A pixel with any of its eight samples inside.
        x0 = INT64_MAX;
        x1 = INT64_MIN;
        for (int k = 0; k < 4; ++k) {
            if (!(valid >> k & 1)) continue;
            for (int i = 0; i < 2; ++i) {
                const int64_t a = cov.first[k * 2 + i], b = cov.end[k * 2 + i];
                if (a < b) {
                    x0 = std::min(x0, a);
                    x1 = std::max(x1, b);
                }
            }
        }
    } else {
        // Without anti-aliasing a pixel is drawn when its one sample point, its left edge on the
        // line's first sub-scanline (the first sample position), is inside.
        if (!(valid & 1)) return false;
        x0 = cov.first[0];
        x1 = cov.end[0];
    }
    return x0 < x1;
}

// The pixels whose eight samples all lie inside: the count needs no test there. (The triangle's walk
// works them out with its edges, see LineEdges.)
void whole_pixels(unsigned valid, LineCoverage& cov) {
    int64_t full0 = INT64_MIN, full1 = INT64_MAX;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        if (!(valid >> k & 1)) {
            full1 = full0;
            break;
        }
        full0 = std::max<int64_t>(full0, cov.first[k * 2]);
        full1 = std::min<int64_t>(full1, cov.end[k * 2 + 1]);
    }
    cov.full_x0 = pixel32(full0);
    cov.full_x1 = pixel32(std::max(full0, full1));
}

}  // namespace

bool line_span(const RenderState& st, unsigned valid, LineCoverage& cov, int64_t& x0, int64_t& x1) {
    sample_bounds(valid, cov);
    if (!span_of_samples(st.modes.cycle_type, st.modes.antialias_en, valid, cov, x0, x1)) return false;
    whole_pixels(valid, cov);
    return true;
}

void draw_triangle(const RdramView& mem, const RenderState& st, const Triangle& t, Band band) {
    const Scissor& sc = st.scissor;
    const int32_t y0 = t.yh & ~3;
    const int32_t s_first = std::max(t.yh, sc.yh);
    const int32_t s_end = std::min(t.yl, sc.yl);
    if (s_first >= s_end) return;
    // The scissor's x range in s15.16: its edges are in quarter pixels.
    const int64_t clip_left = int64_t{sc.xh} << 14, clip_right = int64_t{sc.xl} << 14;
    if (clip_left >= clip_right) return;
    const bool cycles = st.modes.cycle_type < kCopy;

    // Steps and flags hold for the whole triangle; the starts are set line by line.
    SpanAttributes attrs;
    attrs.right_to_left = !t.left_major;
    if (cycles) {
        attrs.shade = t.shade;
        attrs.depth = t.depth;
        // The shade steps across a line without the lowest five bits of its slope.
        for (int c = 0; c < 4 && t.shade; ++c) {
            attrs.step[c] = t.drgba_dx[c] & ~0x1F;
            attrs.step_y[c] = t.drgba_dy[c];
        }
        if (t.depth) {
            attrs.step[4] = t.dzdx;
            attrs.step_y[4] = t.dzdy;
            // The slope is the sum of the two steps' whole parts, a negative one taken as its
            // ones' complement (one less than its magnitude when the fraction is zero).
            auto whole = [](int32_t d) {
                const uint32_t w = (static_cast<uint32_t>(d) >> 16) & 0xFFFF;
                return w & 0x8000 ? ~w & 0x7FFF : w;
            };
            attrs.depth_slope = whole(t.dzdx) + whole(t.dzdy);
        }
        // An untextured triangle's tile still serves a combiner that reads texels.
        attrs.tile = t.tile;
        attrs.levels = t.levels;
        if (t.texture) {
            attrs.texture = true;
            attrs.perspective = st.modes.persp_tex_en;
            for (int c = 0; c < 3; ++c) {
                attrs.tex_dx[c] = t.dstw_dx[c] & ~0x1F;
                attrs.tex_dy[c] = t.dstw_dy[c];
            }
        }
    }

    TriangleWalk walk = cycles ? plan_walk(t) : TriangleWalk{};

    // The console steps an edge by a quarter of its slope per sub-scanline with the slope's lowest
    // three bits dropped (a shift, exact on a multiple of 8).
    const int64_t qh = (t.dxhdy & ~7) >> 2, qm = (t.dxmdy & ~7) >> 2, ql = (t.dxldy & ~7) >> 2;
    // What the lines read of the triangle and the state, held apart from the memory the spans write.
    const int64_t xh = t.xh, xm = t.xm, xl = t.xl;
    const int32_t ym = t.ym;
    const bool left_major = t.left_major;
    const unsigned scale = st.scale;
    const Scissor scissor = sc;
    const uint8_t cycle_type = st.modes.cycle_type;
    const bool antialias = st.modes.antialias_en;
    const bool buffered_bytes = cycles && st.color.size == kSize8;
    // Whether a line's pixels are those of its sample point alone, none when it has none.
    const bool sample_point_only = cycle_type != kFill && !antialias && !buffered_bytes;
    // One-cycle LOD near a line's end asks where the console's span ends and whether the next line
    // has a span: one of its sub-scanlines inside the triangle and the scissor (as the lines below
    // take them). The upscaled pass measures without them.
    const bool lod_line_ends = cycles && t.texture && st.modes.tex_lod_en && cycle_type == kOneCycle && scale == 1;
    auto line_spanned = [&](int32_t line) {
        if (outside_field(scissor, line, scale)) return false;
        for (int32_t s = std::max(line * 4, s_first); s < std::min(line * 4 + 4, s_end); ++s) {
            const int64_t major = edge_x(xh + qh * (s - y0), scale);
            const int64_t minor = edge_x(s < ym ? xm + qm * (s - y0) : xl + ql * (s - ym), scale);
            if ((left_major ? minor : major) >= clip_left && (left_major ? major : minor) <= clip_right) return true;
        }
        return false;
    };
    // Each line sets all of the coverage it reads: it is made once, not cleared for every line.
    LineCoverage cov;
    PrimitiveSpans spans(mem, st, attrs);
    if (cycles) spans.hold(s_first >> 2, (s_end - 1) >> 2, pixel32(clip_left >> 16), pixel32((clip_right + 0xFFFF) >> 16));
    // The edges stepped a quarter of their slopes a sub-scanline (exact: the slopes' lowest three
    // bits are dropped).
    // The edges themselves are read by fill mode's spans, by an 8-bit image's lines (see ByteLine) and
    // by one-cycle LOD near a line's end; the other spans read the sample positions' pixels alone.
    const bool keep_edges = cycle_type == kFill || buffered_bytes || lod_line_ends;
    const LineEdges edges(t, qh, qm, ql, scale, clip_left, clip_right, keep_edges);
    // Each of the walk's six forms inline: GCC otherwise leaves some out of line, and each triangle
    // then builds their captures (some 80 instructions).
    auto walk_lines = [&]<LinePixels Pixels, bool Clip>() __attribute__((always_inline)) {
        for (int32_t line = band.first_owned(s_first >> 2); line <= (s_end - 1) >> 2; line = band.next_owned(line)) {
            if (outside_field(scissor, line, scale)) continue;

            // Per sub-scanline: its edges, clipped by the scissor. A sub-scanline is left out when it
            // lies above or below the triangle or the scissor, or both its edges lie beyond one side of
            // the scissor.
            const int32_t s0 = line * 4;
            const int32_t k_first = std::max(s_first - s0, 0), k_end = std::min(s_end - s0, 4);
            // A line whose sample point's sub-scanline lies above the triangle or the scissor has no
            // pixel to draw (see span_of_samples).
            if (k_first > 0 && sample_point_only) continue;
            WalkedLine walked;
            if (!edges.walk<Pixels, Clip>(s0, k_first, k_end, cov, walked)) continue;
            const unsigned valid = walked.valid;
            int64_t x0, x1;
            bool spanned;
            if constexpr (Pixels != LinePixels::kFromCoverage) {
                x0 = walked.x0;
                x1 = walked.x1;
                spanned = x0 < x1;
            } else {
                spanned = span_of_samples(cycle_type, antialias, valid, cov, x0, x1);
            }
            if (!spanned) {
                // An 8-bit image's write buffer takes the pixels the pipeline works out on a line none
                // of whose samples lies inside (see ByteLine): such a line is drawn with no pixels.
                if (!buffered_bytes || valid == 0) continue;
                x0 = x1 = cov.left[__builtin_ctz(valid)] >> 16;
            }

            int64_t start_x = 0;
            if (cycles)
                start_x = Clip ? line_attribute_starts(t, edges, walk, line, y0, attrs)
                               : attribute_starts_at(walk, walked.latched, walk.down, line, y0, attrs);
            if (lod_line_ends)
                plan_lod_line_end(t, edges, walk, line, y0, start_x, valid, cov, line_spanned(line + 1), attrs);
            // Unclipped, the span and its start lie within the 2048 pixels either way the edges do.
            const int64_t dx = cycles ? (Clip ? clamp_offset(x0 - start_x) : x0 - start_x) * 65536 : 0;
            spans.draw_inline(line, static_cast<int32_t>(x0), static_cast<int32_t>(x1), dx, &cov);
        }
    };
    // Most triangles lie inside the scissor's x range: their lines skip its tests, and their
    // attributes' starts the look for a wrap.
    const bool clip = !edges_stay_inside(t, qh, qm, ql, s_first, s_end, clip_left, clip_right);
    if (cycle_type != kFill && antialias) {
        if (clip)
            walk_lines.template operator()<LinePixels::kAnySamples, true>();
        else
            walk_lines.template operator()<LinePixels::kAnySamples, false>();
    } else if (sample_point_only) {
        if (clip)
            walk_lines.template operator()<LinePixels::kSamplePoint, true>();
        else
            walk_lines.template operator()<LinePixels::kSamplePoint, false>();
    } else {
        if (clip)
            walk_lines.template operator()<LinePixels::kFromCoverage, true>();
        else
            walk_lines.template operator()<LinePixels::kFromCoverage, false>();
    }
}

}  // namespace rdp

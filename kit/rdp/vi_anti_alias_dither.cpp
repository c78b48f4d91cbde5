// Anti-aliasing (aa modes 0 and 1) and the dither filter, both from the fetched values: a partly
// covered pixel is anti-aliased against a background taken from six of its neighbours; every other
// pixel (with anti-aliasing off, every pixel) goes through the dither filter, each channel stepped
// towards its eight neighbours' top five bits. The fetch's edge columns (beside the picture's, which
// they only reach) and lines repeat outwards.
//
// The lower line of a pair of lines that the VI blends on two output lines in a row is filtered a
// second way for the second of them, as the console does: as if the line below it were that line
// itself. Anti-aliasing takes its own x - 2 and x + 2 in place of x - 1 and x + 1 of the line below
// (the other four neighbours as usual); the dither filter its own x - 1, x and x + 1 in place of the
// line below's.
//
// Four pixels a register (SSE2), eight where the processor has AVX2, the ends of a line four at a
// time from copies with the edge pixels repeated: every path gives the same bytes.
#include <immintrin.h>

#include "kit/rdp/vi_stages.h"

namespace rdp::vi {
namespace {

// Anti-aliasing blends in eighths, rounding to nearest: a pixel of coverage c keeps c + 1 of them.
constexpr int kEighthsShift = 3, kHalfEighth = 4, kEighths = 8;

// The anti-aliasing of a partly covered pixel. Its background comes from six neighbours: x - 1 and
// x + 1 on the lines above and below, x - 2 and x + 2 on its own line; a neighbour that is not fully
// covered counts as the pixel's own colour. Per channel, the second largest (hi) and the second
// smallest (lo) of the six bound the background, which is hi + lo - own clamped to [lo, hi]. The
// pixel keeps (cvg + 1) eighths of its own colour and takes the other 7 - cvg from the background,
// rounded to nearest. The six are ranked a byte a lane; the sum and the blend are taken in 16-bit
// lanes; the coverage byte is set back afterwards.
struct Offset {
    int dx, dy;
};
using Around = Offset[6];
constexpr Around kBackgroundNeighbours = {{-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}};
// The lower line of a pair blended a second time: its own line's x - 2 and x + 2 again for the line
// below's x - 1 and x + 1.
constexpr Around kBackgroundNeighboursAgain = {{-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-2, 0}, {2, 0}};

// Anti-aliasing over four pixels from x on, none within two pixels of an edge of the line: the
// partly covered ones take it, the others keep `kept`. The six neighbours are ranked a byte a lane (channels
// are 0 to 255, so unsigned bytes order them as the widened lanes do), and only the background and
// the blend, which overflow a byte, are widened to 16 bits. A neighbour is fully covered when its
// coverage byte, the top one of its 32-bit lane, is 7: the lane is then above 0x06FFFFFF.
inline __m128i spread_coverage(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
constexpr int32_t kBelowFullyCovered = (kFullyCovered << 24) - 1;

// Two widened pixels' background from their second largest and second smallest neighbours, and their
// blend with it.
inline __m128i blend_pair(__m128i c, __m128i second_hi, __m128i second_lo) {
    const __m128i background =
        _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(_mm_add_epi16(second_hi, second_lo), c), second_lo), second_hi);
    const __m128i keep = _mm_add_epi16(spread_coverage(c), _mm_set1_epi16(1));
    const __m128i blend =
        _mm_add_epi16(_mm_mullo_epi16(c, keep), _mm_mullo_epi16(background, _mm_sub_epi16(_mm_set1_epi16(kEighths), keep)));
    return _mm_srai_epi16(_mm_add_epi16(blend, _mm_set1_epi16(kHalfEighth)), kEighthsShift);
}

template <const Around& kAround>
inline __m128i anti_aliased4(const Px* const rows[3], uint32_t x, __m128i kept) {
    const __m128i own = load4(rows[1] + x), full_below = _mm_set1_epi32(kBelowFullyCovered);
    __m128i hi = _mm_setzero_si128(), second_hi = hi, lo = _mm_set1_epi8(-1), second_lo = lo;
    // Unrolled, so that each neighbour's line and offset are constants.
#pragma GCC unroll 6
    for (const Offset& o : kAround) {
        const __m128i q = load4(rows[o.dy + 1] + x + o.dx), covered = _mm_cmpgt_epi32(q, full_below);
        const __m128i v = _mm_or_si128(_mm_and_si128(covered, q), _mm_andnot_si128(covered, own));
        second_hi = _mm_max_epu8(second_hi, _mm_min_epu8(hi, v));
        hi = _mm_max_epu8(hi, v);
        second_lo = _mm_min_epu8(second_lo, _mm_max_epu8(lo, v));
        lo = _mm_min_epu8(lo, v);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i aa = _mm_packus_epi16(
        blend_pair(_mm_unpacklo_epi8(own, zero), _mm_unpacklo_epi8(second_hi, zero), _mm_unpacklo_epi8(second_lo, zero)),
        blend_pair(_mm_unpackhi_epi8(own, zero), _mm_unpackhi_epi8(second_hi, zero), _mm_unpackhi_epi8(second_lo, zero)));
    // Partly covered pixels' channels from anti-aliasing; coverage bytes always their own.
    const __m128i take = _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(kFullyCovered << 24), own), channel_bytes());
    return _mm_or_si128(_mm_and_si128(take, aa), _mm_andnot_si128(take, kept));
}

// The dither filter, which undoes the RDP's dither on flat colour: each channel steps up by one for
// every one of its eight neighbours whose top five bits are greater than its own top five bits, and
// down by one for every one whose are smaller. Neighbours count as fetched, whatever their coverage
// (before anti-aliasing). The steps stay within 0 to 255: a channel can only step towards values of
// other top five bits, and its own low three bits leave room for eight steps either way.
// The dither filter of the four pixels from x on, none of them at an edge of the line: a byte a lane,
// the top five bits compared as signed bytes (0 to 31), the steps added to the channel bytes alone.
inline __m128i dither_filtered4(const Px* const rows[3], uint32_t x) {
    const __m128i five_bits = _mm_set1_epi8(0x1F);
    auto top5 = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, kFiveBitShift), five_bits); };
    const __m128i centre = load4(rows[1] + x), own = top5(centre);
    __m128i step = _mm_setzero_si128();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const __m128i v = top5(load4(rows[dy + 1] + x + dx));
            // A comparison's true lanes are -1.
            step = _mm_add_epi8(_mm_sub_epi8(step, _mm_cmpgt_epi8(v, own)), _mm_cmpgt_epi8(own, v));
        }
    return _mm_add_epi8(centre, _mm_and_si128(step, channel_bytes()));
}

// The coverage bytes of four pixels below full, as a mask with a bit per byte.
inline int partly_covered4(__m128i v) {
    return _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(kFullyCovered))) & 0x8888;
}

// A run of a line's pixels through one filter: from x on, while the pixels and their neighbours lie
// inside the line; returns the first pixel left to the caller.
using FilterRun = uint32_t (*)(const Px* const rows[3], Px* out, uint32_t x, uint32_t w);

uint32_t dither_run(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    for (; x + 4 < w; x += 4) store4(out + x, dither_filtered4(rows, x));
    return x;
}

template <const Around& kAround>
uint32_t anti_alias_run(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    for (; x + 6 <= w; x += 4)
        if (partly_covered4(load4(rows[1] + x))) store4(out + x, anti_aliased4<kAround>(rows, x, load4(out + x)));
    return x;
}

#define ZRV_AVX2 __attribute__((target("avx2")))

ZRV_AVX2 inline __m256i top5_8(__m256i v) { return _mm256_and_si256(_mm256_srli_epi16(v, kFiveBitShift), _mm256_set1_epi8(0x1F)); }
ZRV_AVX2 inline __m256i load8(const Px* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// dither_run eight pixels a register, from the lines' top five bits worked out beforehand (`top5`, as
// top_five_bits gives them): each fetched line's are read by the three filtered lines around it. A
// neighbour's step is the sign of its top five bits less the pixel's own (0 to 31 both, so the
// difference fits a byte), which one instruction gives. The eight neighbours are written out, with no
// loop of offsets between the steps.
ZRV_AVX2 inline __m256i dither_step8(const Px* p, __m256i own) {
    return _mm256_sign_epi8(_mm256_set1_epi8(1), _mm256_sub_epi8(load8(p), own));
}

ZRV_AVX2 uint32_t dither_run_avx2(const Px* const rows[3], const Px* const top5[3], Px* out, uint32_t x, uint32_t w) {
    const __m256i channels = _mm256_set1_epi32(0x00FFFFFF);
    const Px *above = top5[0], *line = top5[1], *below = top5[2];
    for (; x + 8 < w; x += 8) {
        const __m256i own = load8(line + x);
        const __m256i up = _mm256_add_epi8(_mm256_add_epi8(dither_step8(above + x - 1, own), dither_step8(above + x, own)),
                                           dither_step8(above + x + 1, own));
        const __m256i down = _mm256_add_epi8(_mm256_add_epi8(dither_step8(below + x - 1, own), dither_step8(below + x, own)),
                                             dither_step8(below + x + 1, own));
        const __m256i beside = _mm256_add_epi8(dither_step8(line + x - 1, own), dither_step8(line + x + 1, own));
        const __m256i step = _mm256_add_epi8(_mm256_add_epi8(up, down), beside);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_add_epi8(load8(rows[1] + x), _mm256_and_si256(step, channels)));
    }
    _mm256_zeroupper();
    return dither_run(rows, out, x, w);
}

ZRV_AVX2 void top_five_bits_avx2(const Px* in, uint32_t w, Px* out) {
    uint32_t x = 0;
    for (; x + 8 <= w; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), top5_8(load8(in + x)));
    _mm256_zeroupper();
    for (; x < w; ++x)
        for (int c = 0; c < 4; ++c) reinterpret_cast<uint8_t*>(out + x)[c] = reinterpret_cast<const uint8_t*>(in + x)[c] >> kFiveBitShift;
}

// anti_aliased4 eight pixels a register.
ZRV_AVX2 inline __m256i spread_coverage8(__m256i v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }

ZRV_AVX2 inline __m256i blend_pairs_avx2(__m256i c, __m256i second_hi, __m256i second_lo) {
    const __m256i background = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_sub_epi16(_mm256_add_epi16(second_hi, second_lo), c), second_lo), second_hi);
    const __m256i keep = _mm256_add_epi16(spread_coverage8(c), _mm256_set1_epi16(1));
    const __m256i blend = _mm256_add_epi16(_mm256_mullo_epi16(c, keep),
                                           _mm256_mullo_epi16(background, _mm256_sub_epi16(_mm256_set1_epi16(kEighths), keep)));
    return _mm256_srai_epi16(_mm256_add_epi16(blend, _mm256_set1_epi16(kHalfEighth)), kEighthsShift);
}

// The anti-aliased channels of the eight pixels `own` from x on (their coverage bytes not meant).
template <const Around& kAround>
ZRV_AVX2 __m256i anti_aliased8_avx2(const Px* const rows[3], uint32_t x, __m256i own) {
    const __m256i full_below = _mm256_set1_epi32(kBelowFullyCovered);
    __m256i hi = _mm256_setzero_si256(), second_hi = hi, lo = _mm256_set1_epi8(-1), second_lo = lo;
    // Unrolled, so that each neighbour's line and offset are constants.
#pragma GCC unroll 6
    for (const Offset& o : kAround) {
        const __m256i q = load8(rows[o.dy + 1] + x + o.dx);
        const __m256i v = _mm256_blendv_epi8(own, q, _mm256_cmpgt_epi32(q, full_below));
        second_hi = _mm256_max_epu8(second_hi, _mm256_min_epu8(hi, v));
        hi = _mm256_max_epu8(hi, v);
        second_lo = _mm256_min_epu8(second_lo, _mm256_max_epu8(lo, v));
        lo = _mm256_min_epu8(lo, v);
    }
    // Unpacked and packed again within each 128-bit half, so the pixels keep their order.
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi16(
        blend_pairs_avx2(_mm256_unpacklo_epi8(own, zero), _mm256_unpacklo_epi8(second_hi, zero),
                         _mm256_unpacklo_epi8(second_lo, zero)),
        blend_pairs_avx2(_mm256_unpackhi_epi8(own, zero), _mm256_unpackhi_epi8(second_hi, zero),
                         _mm256_unpackhi_epi8(second_lo, zero)));
}

// anti_alias_run with anti_aliased8_avx2, and four at a time for the rest. Which groups of eight
// hold a partly covered pixel is noted first, a bit a group for up to 64 groups, and only those are
// visited: across an upscaled picture's edges such groups come and go too irregularly for a branch
// per group to be foreseen.
template <const Around& kAround>
ZRV_AVX2 uint32_t anti_alias_run_avx2(const Px* const rows[3], Px* out, uint32_t x, uint32_t w) {
    const __m256i fully_covered = _mm256_set1_epi32(kFullyCovered << 24), channels = _mm256_set1_epi32(0x00FFFFFF);
    constexpr uint32_t kGroups = 64;
    while (x + 10 <= w) {
        const uint32_t groups = std::min<uint32_t>(kGroups, (w - 10 - x) / 8 + 1);
        uint64_t partly_groups = 0;
        for (uint32_t g = 0; g < groups; ++g) {
            const __m256i partly = _mm256_cmpgt_epi32(fully_covered, load8(rows[1] + x + 8 * g));
            partly_groups |= uint64_t{_mm256_movemask_epi8(partly) != 0} << g;
        }
        for (; partly_groups != 0; partly_groups &= partly_groups - 1) {
            const uint32_t at = x + 8 * static_cast<uint32_t>(__builtin_ctzll(partly_groups));
            const __m256i own = load8(rows[1] + at);
            const __m256i take = _mm256_and_si256(_mm256_cmpgt_epi32(fully_covered, own), channels);
            const __m256i aa = anti_aliased8_avx2<kAround>(rows, at, own), kept = load8(out + at);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                                _mm256_or_si256(_mm256_and_si256(take, aa), _mm256_andnot_si256(take, kept)));
        }
        x += 8 * groups;
    }
    _mm256_zeroupper();
    return anti_alias_run<kAround>(rows, out, x, w);
}

#undef ZRV_AVX2

// The filters of the `count` pixels (at most four) from x on, wherever they lie: from copies of the
// three lines around them with the line's edge pixels repeated outwards, as the filters see them.
template <const Around& kAround>
void filter_few(const Px* const rows[3], Px* out, uint32_t x, uint32_t count, uint32_t w, bool anti_alias, bool dither) {
    // The pixels sit at kAt of the copies, which reach the three pixels the filters read on either side.
    constexpr uint32_t kAt = 4, kCopied = 12;
    Px copies[3][kCopied];
    for (int r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < kCopied; ++i)
            copies[r][i] = rows[r][std::clamp<int64_t>(int64_t{x} + i - kAt, 0, int64_t{w} - 1)];
    const Px* const around[3] = {copies[0], copies[1], copies[2]};
    __m128i filtered = dither ? dither_filtered4(around, kAt) : load4(around[1] + kAt);
    if (anti_alias && partly_covered4(load4(around[1] + kAt))) filtered = anti_aliased4<kAround>(around, kAt, filtered);
    Px four[4];
    store4(four, filtered);
    std::copy_n(four, count, out + x);
}

// One line's filters, rows[0] to rows[2] the lines above, its own and below, anti-aliasing against
// the background neighbours kAround; with both on, the dither filter takes the fully covered pixels
// and anti-aliasing the others. The runs take the line but its ends, which filter_few takes.
template <const Around& kAround>
void filter_line_as(const Px* const rows[3], const Px* const top5[3], Px* out, uint32_t w, bool anti_alias, bool dither,
                    bool wide) {
    if (w == 0) return;
    uint32_t end = w;
    if (dither) {
        end = std::min(end, wide && top5 ? dither_run_avx2(rows, top5, out, 1, w) : dither_run(rows, out, 1, w));
    } else {
        std::copy_n(rows[1], w, out);
    }
    if (anti_alias) {
        const FilterRun run = wide ? anti_alias_run_avx2<kAround> : anti_alias_run<kAround>;
        end = std::min(end, run(rows, out, 2, w));
    }
    // A run that never started leaves the line to filter_few from its first pixel.
    const uint32_t first = std::min(end, std::min(w, 2u));
    filter_few<kAround>(rows, out, 0, first, w, anti_alias, dither);
    for (uint32_t x = std::max(end, first); x < w; x += 4) filter_few<kAround>(rows, out, x, std::min(4u, w - x), w, anti_alias, dither);
}

}  // namespace

// Checked when first asked; the tests switch it off to see both paths give the same bytes.
namespace {
std::atomic<bool> wide_vectors_allowed{true};
}  // namespace

bool wide_vectors() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && wide_vectors_allowed.load(std::memory_order_relaxed);
}

void top_five_bits(const Px* in, uint32_t w, Px* out) { top_five_bits_avx2(in, w, out); }

void filter_line(const Px* const rows[3], const Px* const top5[3], uint32_t w, bool anti_alias, bool dither, bool again,
                 Px* out) {
    const bool wide = wide_vectors();
    if (!again) {
        filter_line_as<kBackgroundNeighbours>(rows, top5, out, w, anti_alias, dither, wide);
        return;
    }
    // The dither filter's lower neighbours from the line itself; anti-aliasing's from its neighbour
    // table.
    const Px* const own_below[3] = {rows[0], rows[1], rows[1]};
    if (!top5) {
        filter_line_as<kBackgroundNeighboursAgain>(own_below, nullptr, out, w, anti_alias, dither, wide);
        return;
    }
    const Px* const own_below_top5[3] = {top5[0], top5[1], top5[1]};
    filter_line_as<kBackgroundNeighboursAgain>(own_below, own_below_top5, out, w, anti_alias, dither, wide);
}

}  // namespace rdp::vi

namespace rdp {

void allow_wide_vectors(bool allowed) { vi::wide_vectors_allowed.store(allowed, std::memory_order_relaxed); }

}  // namespace rdp

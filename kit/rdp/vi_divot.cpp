// The divot filter (aa modes 0 and 1 only).
#include <immintrin.h>

#include "kit/rdp/vi_stages.h"

namespace rdp::vi {
namespace {

// The divot filter: where any of a pixel and its left and right neighbours is partly covered, each
// channel becomes the median of the three, as anti-aliasing and the dither filter left them. In
// place, from pixel x on, `left` the pixel before x as it was read: four pixels a step, the left
// neighbours from the step before as they were read, the right ones not reached yet.
void divot_from(Px* row, uint32_t x, uint32_t w, Px left) {
    const __m128i full = _mm_set1_epi32(kFullyCovered);
    // The top lane: the pixel left of the next step's first.
    __m128i before = _mm_set1_epi32(static_cast<int>(bits_of(left)));
    for (; x + 4 < w; x += 4) {
        const __m128i here = load4(row + x), right = load4(row + x + 1);
        const __m128i left4 = _mm_or_si128(_mm_slli_si128(here, 4), _mm_srli_si128(before, 12));
        before = here;
        const __m128i least = _mm_min_epu8(left4, here);
        const __m128i median = _mm_max_epu8(least, _mm_min_epu8(_mm_max_epu8(left4, here), right));
        const __m128i least_cvg = _mm_srli_epi32(_mm_min_epu8(least, right), 24);
        const __m128i take = _mm_and_si128(_mm_cmpgt_epi32(full, least_cvg), channel_bytes());
        store4(row + x, _mm_or_si128(_mm_and_si128(take, median), _mm_andnot_si128(take, here)));
    }
    left = px_of(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(before, 12))));
    for (; x < w; ++x) {
        const Px here = row[x];
        const Px& right = row[x + 1 < w ? x + 1 : x];
        if (std::min({left.cvg, here.cvg, right.cvg}) < kFullyCovered) {
            for (int c = 0; c < 3; ++c) {
                int32_t a = left.c[c], b = here.c[c], d = right.c[c];
                row[x].c[c] = static_cast<uint8_t>(std::max(std::min(a, b), std::min(std::max(a, b), d)));
            }
        }
        left = here;
    }
}

#define ZRV_AVX2 __attribute__((target("avx2")))

// divot_from eight pixels a register: the left neighbours are the pixels one lane up, the lowest
// lane's the step before's top one.
ZRV_AVX2 void divot_avx2(Px* row, uint32_t w) {
    const __m256i full = _mm256_set1_epi32(kFullyCovered), channels = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i up_a_lane = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    __m256i before = _mm256_set1_epi32(static_cast<int>(bits_of(row[0])));
    uint32_t x = 0;
    for (; x + 8 < w; x += 8) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + 1));
        const __m256i left = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(here, up_a_lane),
                                                _mm256_permutevar8x32_epi32(before, up_a_lane), 0x01);
        before = here;
        const __m256i least = _mm256_min_epu8(left, here);
        const __m256i median = _mm256_max_epu8(least, _mm256_min_epu8(_mm256_max_epu8(left, here), right));
        const __m256i least_cvg = _mm256_srli_epi32(_mm256_min_epu8(least, right), 24);
        const __m256i take = _mm256_and_si256(_mm256_cmpgt_epi32(full, least_cvg), channels);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x),
                            _mm256_or_si256(_mm256_and_si256(take, median), _mm256_andnot_si256(take, here)));
    }
    const Px left = px_of(static_cast<uint32_t>(_mm256_extract_epi32(before, 7)));
    _mm256_zeroupper();
    divot_from(row, x, w, left);
}

#undef ZRV_AVX2

}  // namespace

// The first pixel is its own left neighbour.
void divot_line(Px* row, uint32_t w) {
    if (w == 0) return;
    if (wide_vectors()) {
        divot_avx2(row, w);
        return;
    }
    divot_from(row, 0, w, row[0]);
}

}  // namespace rdp::vi

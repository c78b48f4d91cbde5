// The divot filter (aa modes 0 and 1 only).
#include "kit/rdp/vi_stages.h"

namespace rdp::vi {

// The divot filter: where any of a pixel and its left and right neighbours is partly covered, each
// channel becomes the median of the three, as anti-aliasing and the dither filter left them. In
// place, four pixels a step: the left neighbours come from the step before as they were read, the
// right ones are not reached yet.
void divot_line(Px* row, uint32_t w) {
    const __m128i full = _mm_set1_epi32(kFullyCovered);
    // The top lane: the pixel left of the next step's first (the first pixel is its own).
    __m128i before = _mm_set1_epi32(static_cast<int>(bits_of(row[0])));
    uint32_t x = 0;
    for (; x + 4 < w; x += 4) {
        const __m128i here = load4(row + x), right = load4(row + x + 1);
        const __m128i left = _mm_or_si128(_mm_slli_si128(here, 4), _mm_srli_si128(before, 12));
        before = here;
        const __m128i least = _mm_min_epu8(left, here);
        const __m128i median = _mm_max_epu8(least, _mm_min_epu8(_mm_max_epu8(left, here), right));
        const __m128i least_cvg = _mm_srli_epi32(_mm_min_epu8(least, right), 24);
        const __m128i take = _mm_and_si128(_mm_cmpgt_epi32(full, least_cvg), channel_bytes());
        store4(row + x, _mm_or_si128(_mm_and_si128(take, median), _mm_andnot_si128(take, here)));
    }
    Px left = px_of(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(before, 12))));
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

}  // namespace rdp::vi

// The VI's resampling: picture pixel (i, j) sampled at the offsets' fractions past fetched pixel
// (i, j) by bilinear interpolation with 5-bit fractions, or, with no fraction, the fetched pixel as
// it is. The picture keeps the fetch's size (the presenter scales it to the window).
#include "kit/rdp/vi_stages.h"

namespace rdp::vi {
namespace {

int32_t lerp5(int32_t a, int32_t b, uint32_t frac) { return a + (((b - a) * static_cast<int32_t>(frac) + 16) >> 5); }

// The same for 16-bit lanes: (b - a) x frac stays within +-255 x 31.
inline __m128i lerp5(__m128i a, __m128i b, __m128i frac) {
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), frac), _mm_set1_epi16(16)), 5));
}

// A picture line, resampled from the filtered lines r0 and r1 below it: bilinear between pixels x and
// x + 1 of both with `kBlended` (a fraction is not 0), else fetched pixel x as it is. Four pixels a step where
// none of them reaches past the fetched line's last pixel, which repeats outwards.
//
// The console blends down first, then across: the left pair of pixels and the right pair by the y
// fraction, then the two results by the x fraction, each step rounded on its own. (Across first
// rounds the middle step differently, by a step in a channel where both fractions are set.)
template <bool kBlended>
void resample_into(const Px* r0, const Px* r1, uint32_t fw, const Sampling& at, uint32_t w, RGBA* out) {
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kOpaque));
    uint32_t i = 0;
    if constexpr (kBlended) {
        const __m128i xf = _mm_set1_epi16(static_cast<int16_t>(at.xf)), yf = _mm_set1_epi16(static_cast<int16_t>(at.yf));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= w && uint64_t{i} + at.x0 + 4 < fw; i += 4) {
            const uint32_t x = i + at.x0;
            const __m128i a = load4(r0 + x), b = load4(r0 + x + 1), c = load4(r1 + x), d = load4(r1 + x + 1);
            auto half = [&](auto unpack) {
                return lerp5(lerp5(unpack(a, zero), unpack(c, zero), yf), lerp5(unpack(b, zero), unpack(d, zero), yf), xf);
            };
            const __m128i lo = half([](__m128i v, __m128i z) { return _mm_unpacklo_epi8(v, z); });
            const __m128i hi = half([](__m128i v, __m128i z) { return _mm_unpackhi_epi8(v, z); });
            store4(out + i, _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
        }
    } else {
        for (; i + 4 <= w && uint64_t{i} + at.x0 + 4 <= fw; i += 4)
            store4(out + i, _mm_or_si128(load4(r0 + i + at.x0), opaque));
    }
    for (; i < w; ++i) {
        const uint32_t x = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{i} + at.x0, fw - 1));
        uint32_t v;
        if constexpr (kBlended) {
            const uint32_t x1 = std::min(x + 1, fw - 1);
            uint8_t c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<uint8_t>(lerp5(lerp5(r0[x].c[k], r1[x].c[k], at.yf), lerp5(r0[x1].c[k], r1[x1].c[k], at.yf), at.xf));
            v = bits_of(make_px(c[0], c[1], c[2], 0));
        } else {
            v = bits_of(r0[x]);
        }
        std::memcpy(out + i, &v, 4);
        out[i].a = 255;
    }
}

}  // namespace

ResampleLine resample_line(bool blended) { return blended ? resample_into<true> : resample_into<false>; }

}  // namespace rdp::vi

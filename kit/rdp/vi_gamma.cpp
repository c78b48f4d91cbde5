// The VI's last stage: gamma, out = 2 x floor(sqrt(64 x v + d)), d a noise of 0 to 63 with gamma
// dither, else 0; gamma dither alone adds a noise bit to each channel.
#include <immintrin.h>

#include <cmath>

#include "kit/rdp/vi_stages.h"

namespace rdp::vi {
namespace {

// The noise's multipliers: a pixel's across the line and its line's.
constexpr uint32_t kAcross = 0x9E3779B1u, kDown = 0x85EBCA77u;

// The gamma dither's noise at a pixel: a byte per channel, of which the dither takes the low bits.
uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * kAcross ^ y * kDown;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// The low 32 bits of each lane's product (SSE2 multiplies only the even lanes at a time).
inline __m128i mullo32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// A channel as gamma puts it out: 2 x floor(sqrt(x)), x = 64 x v + d. Single precision holds every
// x (below 2^14) exactly, and its square root rounded to nearest never reaches the next whole
// number: below it by 1 / (2 x 128) at least, far more than a rounding step at 128 (2^-17). So the
// truncated root is the whole root, for one channel as for four lanes.
inline uint8_t gamma_of(uint32_t x) { return static_cast<uint8_t>(2 * static_cast<uint32_t>(std::sqrt(static_cast<float>(x)))); }

// Four lanes of x (32-bit) through gamma_of, as 32-bit lanes.
inline __m128i gamma4(__m128i x) { return _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(x))); }

// Gamma and its dither on pixels [x, w) of picture line j, from `in` (the line itself, or the
// filtered pixels it shows as they are) into `out`, opaque: each channel at its noise byte's dither
// bits with `kDithered`, then through gamma's root with `kGamma`, else only the noise added (at most
// 255). Four pixels a step: their noise (as `noise` gives it) and their twelve channels are worked
// out in registers, the line's end pixel by pixel.
static_assert(kGammaDitherLevels == 1 << 6, "gamma's root is taken of the channel shifted up by 6 bits, plus the dither");
template <bool kGamma, bool kDithered>
void tone_from(const void* in, RGBA* out, uint32_t x, uint32_t w, uint32_t j, uint32_t dither_mask) {
    auto tone = [&](uint8_t v, uint32_t d) {
        if constexpr (kGamma) return gamma_of(v * kGammaDitherLevels + d);
        return static_cast<uint8_t>(std::min(v + d, 255u));
    };
    auto tone_pixel = [&](RGBA& p, uint32_t d) {
        p.r = tone(p.r, d & dither_mask);
        p.g = tone(p.g, (d >> 8) & dither_mask);
        p.b = tone(p.b, (d >> 16) & dither_mask);
    };
    uint32_t i = x;
    const __m128i zero = _mm_setzero_si128(), mask = _mm_and_si128(_mm_set1_epi8(static_cast<char>(dither_mask)), channel_bytes());
    const __m128i row = _mm_set1_epi32(static_cast<int>(j * kDown)), step = _mm_set1_epi32(static_cast<int>(4 * kAcross));
    __m128i across = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x * kAcross)),
                                   _mm_setr_epi32(0, static_cast<int>(kAcross), static_cast<int>(2 * kAcross), static_cast<int>(3 * kAcross)));
    for (; i + 4 <= w; i += 4) {
        __m128i d = zero;
        if constexpr (kDithered) {
            __m128i h = _mm_xor_si128(across, row);
            h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
            h = mullo32(h, _mm_set1_epi32(0x2C1B3C6D));
            d = _mm_and_si128(_mm_xor_si128(h, _mm_srli_epi32(h, 12)), mask);
            across = _mm_add_epi32(across, step);
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const uint8_t*>(in) + 4 * i));
        __m128i toned;
        if constexpr (kGamma) {
            // Each channel's x in a 16-bit lane, then a 32-bit lane for the root; the alpha lanes
            // go through too and are put back after.
            const __m128i lo = _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(v, zero), 6), _mm_unpacklo_epi8(d, zero));
            const __m128i hi = _mm_add_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(v, zero), 6), _mm_unpackhi_epi8(d, zero));
            const __m128i roots_lo = _mm_packs_epi32(gamma4(_mm_unpacklo_epi16(lo, zero)), gamma4(_mm_unpackhi_epi16(lo, zero)));
            const __m128i roots_hi = _mm_packs_epi32(gamma4(_mm_unpacklo_epi16(hi, zero)), gamma4(_mm_unpackhi_epi16(hi, zero)));
            const __m128i roots = _mm_packus_epi16(roots_lo, roots_hi);
            toned = _mm_add_epi8(roots, roots);
        } else {
            toned = _mm_adds_epu8(v, d);
        }
        store4(out + i, _mm_or_si128(_mm_and_si128(channel_bytes(), toned), _mm_set1_epi32(static_cast<int>(kOpaque))));
    }
    for (; i < w; ++i) {
        RGBA p;
        std::memcpy(&p, static_cast<const uint8_t*>(in) + 4 * i, 4);
        p.a = 255;
        tone_pixel(p, kDithered ? noise(i, j) : 0);
        out[i] = p;
    }
}

template <bool kGamma, bool kDithered>
void tone_whole(const void* in, RGBA* out, uint32_t w, uint32_t j, uint32_t dither_mask) {
    tone_from<kGamma, kDithered>(in, out, 0, w, j, dither_mask);
}

#define ZRV_AVX2 __attribute__((target("avx2")))

ZRV_AVX2 inline __m256i gamma8(__m256i x) { return _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(x))); }

// tone_whole eight pixels a register: the square roots, which bound the stage, take half the
// steps. The lanes unpack and pack back within each half of the register, so each pixel keeps its
// place.
template <bool kGamma, bool kDithered>
ZRV_AVX2 void tone_whole_avx2(const void* in, RGBA* out, uint32_t w, uint32_t j, uint32_t dither_mask) {
    uint32_t i = 0;
    const __m256i zero = _mm256_setzero_si256(), channels = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i mask = _mm256_and_si256(_mm256_set1_epi8(static_cast<char>(dither_mask)), channels);
    const __m256i row = _mm256_set1_epi32(static_cast<int>(j * kDown)), step = _mm256_set1_epi32(static_cast<int>(8 * kAcross));
    __m256i across = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(kAcross)));
    for (; i + 8 <= w; i += 8) {
        __m256i d = zero;
        if constexpr (kDithered) {
            __m256i h = _mm256_xor_si256(across, row);
            h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
            h = _mm256_mullo_epi32(h, _mm256_set1_epi32(0x2C1B3C6D));
            d = _mm256_and_si256(_mm256_xor_si256(h, _mm256_srli_epi32(h, 12)), mask);
            across = _mm256_add_epi32(across, step);
        }
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(static_cast<const uint8_t*>(in) + 4 * i));
        __m256i toned;
        if constexpr (kGamma) {
            const __m256i lo = _mm256_add_epi16(_mm256_slli_epi16(_mm256_unpacklo_epi8(v, zero), 6), _mm256_unpacklo_epi8(d, zero));
            const __m256i hi = _mm256_add_epi16(_mm256_slli_epi16(_mm256_unpackhi_epi8(v, zero), 6), _mm256_unpackhi_epi8(d, zero));
            const __m256i roots_lo =
                _mm256_packs_epi32(gamma8(_mm256_unpacklo_epi16(lo, zero)), gamma8(_mm256_unpackhi_epi16(lo, zero)));
            const __m256i roots_hi =
                _mm256_packs_epi32(gamma8(_mm256_unpacklo_epi16(hi, zero)), gamma8(_mm256_unpackhi_epi16(hi, zero)));
            const __m256i roots = _mm256_packus_epi16(roots_lo, roots_hi);
            toned = _mm256_add_epi8(roots, roots);
        } else {
            toned = _mm256_adds_epu8(v, d);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_and_si256(channels, toned), _mm256_set1_epi32(static_cast<int>(kOpaque))));
    }
    _mm256_zeroupper();
    tone_from<kGamma, kDithered>(in, out, i, w, j, dither_mask);
}

#undef ZRV_AVX2

}  // namespace

ToneLine tone_line(bool gamma, bool dithered) {
    if (wide_vectors()) {
        if (gamma) return dithered ? tone_whole_avx2<true, true> : tone_whole_avx2<true, false>;
        return dithered ? tone_whole_avx2<false, true> : tone_whole_avx2<false, false>;
    }
    if (gamma) return dithered ? tone_whole<true, true> : tone_whole<true, false>;
    return dithered ? tone_whole<false, true> : tone_whole<false, false>;
}

}  // namespace rdp::vi

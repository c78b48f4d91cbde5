// The VI's last stage: gamma, out = 2 x floor(sqrt(64 x v + d)), d a noise of 0 to 63 with gamma
// dither, else 0; gamma dither alone adds a noise bit to each channel.
#include "kit/rdp/vi_stages.h"

namespace rdp::vi {
namespace {

// The gamma dither's noise at a pixel: a byte per channel, of which the dither takes the low bits.
uint32_t noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// The low 32 bits of each lane's product (SSE2 multiplies only the even lanes at a time).
inline __m128i mullo32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Gamma and its dither on picture line j, in place: each channel through the tone table, at its
// noise byte's dither bits with `kDithered`. Four pixels a step: their noise (as `noise` gives it)
// and the sixteen table entries are worked out in registers; the lookups themselves stay bytes.
static_assert(kGammaDitherLevels == 1 << 6, "a table entry is the channel shifted up by 6 bits, plus the dither");
template <bool kDithered>
void tone_in_place(RGBA* out, uint32_t w, uint32_t j, const uint8_t* tone, uint32_t dither_mask) {
    auto tone_pixel = [&](RGBA& p, uint32_t d) {
        p.r = tone[p.r * kGammaDitherLevels + (d & dither_mask)];
        p.g = tone[p.g * kGammaDitherLevels + ((d >> 8) & dither_mask)];
        p.b = tone[p.b * kGammaDitherLevels + ((d >> 16) & dither_mask)];
    };
    uint32_t i = 0;
    const __m128i zero = _mm_setzero_si128(), mask = _mm_set1_epi8(static_cast<char>(dither_mask));
    const __m128i row = _mm_set1_epi32(static_cast<int>(j * 0x85EBCA77u)), step = _mm_set1_epi32(static_cast<int>(4 * 0x9E3779B1u));
    __m128i across = _mm_setr_epi32(0, static_cast<int>(0x9E3779B1u), static_cast<int>(2 * 0x9E3779B1u),
                                    static_cast<int>(3 * 0x9E3779B1u));
    alignas(16) uint16_t entry[16];
    for (; i + 4 <= w; i += 4) {
        __m128i d = zero;
        if constexpr (kDithered) {
            __m128i h = _mm_xor_si128(across, row);
            h = _mm_xor_si128(h, _mm_srli_epi32(h, 15));
            h = mullo32(h, _mm_set1_epi32(0x2C1B3C6D));
            d = _mm_and_si128(_mm_xor_si128(h, _mm_srli_epi32(h, 12)), mask);
            across = _mm_add_epi32(across, step);
        }
        const __m128i v = load4(reinterpret_cast<const Px*>(out + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(entry),
                        _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(v, zero), 6), _mm_unpacklo_epi8(d, zero)));
        _mm_store_si128(reinterpret_cast<__m128i*>(entry + 8),
                        _mm_add_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(v, zero), 6), _mm_unpackhi_epi8(d, zero)));
        for (int k = 0; k < 4; ++k) {
            RGBA& p = out[i + k];
            p.r = tone[entry[4 * k]];
            p.g = tone[entry[4 * k + 1]];
            p.b = tone[entry[4 * k + 2]];
        }
    }
    for (; i < w; ++i) tone_pixel(out[i], kDithered ? noise(i, j) : 0);
}

}  // namespace

// A channel v as the VI puts it out, with the gamma dither's d, at entry v x 64 + d. Gamma: 2 x
// floor(sqrt(64 x v + d)), always even (255 shows as 254), d 0 to 63. Without gamma: v + d, at most
// 255, d 0 or 1. Both ways a lookup: the picture's last stage costs the same whichever is on.
const uint8_t* tone_table(bool gamma) {
    static const std::vector<uint8_t> tables = [] {
        std::vector<uint8_t> t(2 * 256 * kGammaDitherLevels);
        uint32_t root = 0;
        for (uint32_t i = 0; i < 256 * kGammaDitherLevels; ++i) {
            while ((root + 1) * (root + 1) <= i) ++root;
            t[i] = static_cast<uint8_t>(std::min(i / kGammaDitherLevels + i % kGammaDitherLevels, 255u));
            t[256 * kGammaDitherLevels + i] = static_cast<uint8_t>(2 * root);
        }
        return t;
    }();
    return tables.data() + (gamma ? 256 * kGammaDitherLevels : 0);
}

ToneLine tone_line(bool dithered) { return dithered ? tone_in_place<true> : tone_in_place<false>; }

}  // namespace rdp::vi

#pragma once
// Texture coordinates: the divide by w, the tile's shift and origin, and clamp, mirror and mask.
// Inline: every textured pixel runs them once or more.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace rdp {

// s and t of a pixel in s10.5 texels, after the divide by w when perspective.
struct TexCoord {
    int32_t s = 0, t = 0;
};

namespace coords {

// Coordinates keep a few bits past s10.5, so that hostile gradients neither overflow nor wrap
// back into the texture.
constexpr int64_t kCoordLimit = 0x1FFFF;

inline int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kCoordLimit - 1, kCoordLimit)); }

}  // namespace coords

namespace perspective {

// The reciprocal of w's whole part, normalised to 0x4000 .. 0x7FFF, is read from a table of 64
// points 0x100 apart (the six bits past the leading one pick the point) and stepped down towards
// the next point by the low eight bits, the step rounded up. The points
// are 2^20 / (64 + i) rounded to the nearest, save point 6 (14979.66 is kept as 14979), and the
// last one is 8192, the reciprocal of 0x8000: the console's table as its divides show it.
constexpr int kPointBits = 6;
constexpr int kStepBits = 8;
constexpr int32_t kNormalisedTop = 0x4000;  // a normalised w lies in [0x4000, 0x8000)
constexpr int32_t kReciprocalPoints[(1 << kPointBits) + 1] = {
    16384, 16132, 15888, 15650, 15420, 15197, 14979, 14769, 14564, 14364, 14170, 13981, 13797,
    13618, 13443, 13273, 13107, 12945, 12788, 12633, 12483, 12336, 12193, 12053, 11916, 11782,
    11651, 11523, 11398, 11275, 11155, 11038, 10923, 10810, 10700, 10592, 10486, 10382, 10280,
    10180, 10082, 9986,  9892,  9800,  9709,  9620,  9533,  9447,  9362,  9279,  9198,  9118,
    9039,  8962,  8886,  8812,  8738,  8666,  8595,  8525,  8456,  8389,  8322,  8257,  8192};
// The reciprocal of a normalised w.
constexpr int32_t normalised_reciprocal(int32_t normalised) {
    const int point = (normalised >> kStepBits) & ((1 << kPointBits) - 1);
    const int32_t fraction = normalised & ((1 << kStepBits) - 1);
    const int32_t slope = kReciprocalPoints[point] - kReciprocalPoints[point + 1];
    return kReciprocalPoints[point] - ((slope * fraction + (1 << kStepBits) - 1) >> kStepBits);
}
// The shift that normalises a whole part of w (1 .. 0x7FFF) into [0x4000, 0x8000).
constexpr int normalising_shift(int32_t w_whole) {
    return __builtin_clz(static_cast<uint32_t>(w_whole)) - __builtin_clz(uint32_t{kNormalisedTop});
}
constexpr int32_t kWholeParts = 0x8000;  // w's whole parts the divide takes are 1 .. 0x7FFF
// Every whole part's reciprocal, read at its normalised w and shifted back by the normalising shift
// (under 2^28), worked out so once: a pixel reads it by the whole part alone, with no bit scan.
struct ReciprocalTable {
    uint32_t scaled[kWholeParts];
    constexpr ReciprocalTable() : scaled() {
        for (int32_t w = 1; w < kWholeParts; ++w) {
            const int shift = normalising_shift(w);
            scaled[w] = static_cast<uint32_t>(normalised_reciprocal(w << shift)) << shift;
        }
    }
};
inline constexpr ReciprocalTable kReciprocals{};
// A point is 2^28 / w for a normalised w; the quotient s x 2^15 / w is then s x point, shifted
// right by 13 less the normalising shift (left, once w was normalised by 14, from 1): s times the
// point shifted left by the normalising shift, then right by 13 (rounded down either way).
constexpr int kQuotientShift = 13;
// The quotient is kept to the range of an s10.5 coordinate.
constexpr int64_t kQuotientMin = -0x8000, kQuotientMax = 0x7FFF;

}  // namespace perspective

// The whole (top 16-bit) part of an s15.16 attribute, which is all the divide reads.
inline int64_t whole_part(int64_t v) { return int64_t{static_cast<int16_t>(static_cast<uint32_t>(v) >> 16)}; }

// A w whose whole part is zero or negative lies at or behind the eye: the divide by it overflows.
inline bool divide_overflows(bool perspective, int64_t w) { return perspective && whole_part(w) <= 0; }

// s and t are s15.16 with their integer part in s10.5 texels; w is 1.0 at 0x8000 in its integer
// part (0x7FFF at the nearest). With perspective the coordinate is s / w in s10.5: the console
// divides only the whole parts of s, t and w, through the approximate reciprocal above, the
// product rounded down, so that whole-texel coordinates may land a 32nd of a texel low. The
// quotient is clamped to s10.5's range, and a divide that overflows (see divide_overflows) gives
// both coordinates the largest, whatever s and t.
inline TexCoord texture_coord(bool perspective, int64_t s, int64_t t, int64_t w) {
    using namespace perspective;
    if (!perspective) return TexCoord{coords::saturate(s >> 16), coords::saturate(t >> 16)};
    const int64_t w_whole = whole_part(w);
    if (w_whole <= 0) return TexCoord{static_cast<int32_t>(kQuotientMax), static_cast<int32_t>(kQuotientMax)};
    // (Under 2^28: s's 16 bits times it fit in 64.)
    const int64_t scaled = int64_t{kReciprocals.scaled[w_whole]};
    auto divide = [&](int64_t v) {
        const int64_t quotient = (whole_part(v) * scaled) >> kQuotientShift;
        return static_cast<int32_t>(std::clamp(quotient, kQuotientMin, kQuotientMax));
    };
    return TexCoord{divide(s), divide(t)};
}

// The divide of a run of pixels whose s, t and w step evenly from `first` to `last` (each s, t, w,
// s15.16): true where none of them overflows or is clamped, so that inside_texture_coord gives each
// what texture_coord does. Every value then lies inside 32 bits, its whole part its top bits; w's
// whole part stays at least 1; and the quotient's size is at most the largest whole part of s or t
// (at either end, as they step evenly) times the reciprocal of w's least whole part (the table's
// largest along the run: its reciprocals never rise with w), shifted by 13: under 2^28, that stays
// inside s10.5's range, -0x8000 .. 0x7FFF, rounded down either way.
inline bool quotients_inside(const int64_t* first, const int64_t* last) {
    using namespace perspective;
    // (Tested together, without a branch for each: most spans pass.)
    uint64_t outside = 0;
    for (int c = 0; c < 3; ++c)
        outside |= (static_cast<uint64_t>(first[c]) + 0x80000000u) | (static_cast<uint64_t>(last[c]) + 0x80000000u);
    const int64_t w_least = std::min(first[2], last[2]) >> 16;
    if ((outside >> 32) != 0 || w_least < 1) return false;
    auto largest = [](int64_t a, int64_t b) { return std::max(std::abs(a >> 16), std::abs(b >> 16)); };
    const int64_t top = std::max(largest(first[0], last[0]), largest(first[1], last[1]));
    return top * int64_t{kReciprocals.scaled[w_least]} < (int64_t{1} << 28);
}
// texture_coord's perspective divide for a pixel of a run quotients_inside has passed.
inline TexCoord inside_texture_coord(int64_t s, int64_t t, int64_t w) {
    using namespace perspective;
    const int64_t scaled = int64_t{kReciprocals.scaled[w >> 16]};
    return TexCoord{static_cast<int32_t>(((s >> 16) * scaled) >> kQuotientShift),
                    static_cast<int32_t>(((t >> 16) * scaled) >> kQuotientShift)};
}

// Shifts 1 to 10 divide, 11 to 15 multiply by 2^(16 - shift); the origin is in 10.2.
// The shift as one left and one right, either of them zero, so that a pixel takes both without a
// branch; and the origin in the coordinate's 32nds, as a tile's sampler keeps them.
struct CoordShift {
    uint8_t left = 0, right = 0;
    int32_t offset = 0;
};
inline CoordShift coord_shift(uint8_t shift, uint16_t origin) {
    const int32_t offset = int32_t{origin} << 3;
    return shift >= 11 ? CoordShift{static_cast<uint8_t>(16 - shift), 0, offset} : CoordShift{0, shift, offset};
}
inline int32_t shifted_coord(int32_t coord, CoordShift shift) {
    return static_cast<int32_t>(static_cast<uint32_t>(coord) << shift.left) >> shift.right;
}
// A coordinate a sampler sees is saturated (coords::saturate, or the divide's quotient, both
// within 2^17): shifted left by at most 5 and offset, it stays inside 32 bits.
inline int32_t shift_and_offset(int32_t coord, CoordShift shift) {
    constexpr int32_t kLow = static_cast<int32_t>(-coords::kCoordLimit - 1), kHigh = static_cast<int32_t>(coords::kCoordLimit);
    return std::clamp(shifted_coord(coord, shift) - shift.offset, kLow, kHigh);
}
// A perspective quotient (see texture_coord) on an axis without shift: shift_and_offset less its
// shift and clamp, which the quotient's range (s10.5's) less an origin of at most 0xFFF in 10.2
// never reaches. Most tiles are drawn unshifted: a span's pixels then skip both.
inline bool unshifted(CoordShift shift) { return (shift.left | shift.right) == 0; }
inline int32_t offset_quotient(int32_t quotient, CoordShift shift) { return quotient - shift.offset; }
// A coordinate shifted and offset, or, `offset_alone`, a quotient on an unshifted axis offset alone.
inline int32_t shift_quotient(int32_t coord, CoordShift shift, bool offset_alone) {
    return offset_alone ? offset_quotient(coord, shift) : shift_and_offset(coord, shift);
}
// Any coordinate.
inline int32_t shift_and_offset(int32_t coord, uint8_t shift, uint16_t origin) {
    const CoordShift s = coord_shift(shift, origin);
    return coords::saturate(int64_t{shifted_coord(coord, s)} - s.offset);
}

// Clamp to [0, max_texel], then, with a mask, mirror on every other repeat and keep the mask's bits.
inline uint32_t wrap_texel(int32_t texel, bool clamp, bool mirror, uint8_t mask, int32_t max_texel) {
    if (clamp) texel = std::clamp(texel, 0, max_texel);
    if (mask == 0) return static_cast<uint32_t>(std::clamp(texel, 0, max_texel));
    const unsigned bits = std::min<unsigned>(mask, 10);
    uint32_t v = static_cast<uint32_t>(texel);
    if (mirror && ((v >> bits) & 1)) v = ~v;
    return v & ((1u << bits) - 1);
}

}  // namespace rdp

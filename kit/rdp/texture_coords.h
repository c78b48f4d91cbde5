#pragma once
// Texture coordinates: the divide by w, the tile's shift and origin, and clamp, mirror and mask.
// Inline: every textured pixel runs them once or more.
#include <algorithm>
#include <cstdint>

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

// s and t are s15.16 with their integer part in s10.5 texels; w is 1.0 at 0x8000 in its integer
// part (0x7FFF at the nearest). With perspective the coordinate is s / w, rounded down.
inline TexCoord texture_coord(bool perspective, int64_t s, int64_t t, int64_t w) {
    if (!perspective) return TexCoord{coords::saturate(s >> 16), coords::saturate(t >> 16)};
    w = std::max<int64_t>(w, 1);  // w at or behind the eye: the largest coordinates
    // One reciprocal for both: a double holds the quotient well within the coordinate's last bit.
    const double scale = 32768.0 / static_cast<double>(w);
    auto divide = [scale](int64_t v) {
        // Rounded down by hand: floor() is a library call without SSE4.1.
        double q = std::clamp(static_cast<double>(v) * scale, -1e9, 1e9);
        int64_t i = static_cast<int64_t>(q);
        return coords::saturate(q < static_cast<double>(i) ? i - 1 : i);
    };
    return TexCoord{divide(s), divide(t)};
}

// Shifts 1 to 10 divide, 11 to 15 multiply by 2^(16 - shift); the origin is in 10.2.
inline int32_t shift_and_offset(int32_t coord, uint8_t shift, uint16_t origin) {
    int32_t v = coord;
    if (shift >= 11)
        v = static_cast<int32_t>(static_cast<uint32_t>(v) << (16 - shift));
    else if (shift > 0)
        v >>= shift;
    return coords::saturate(int64_t{v} - (int64_t{origin} << 3));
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

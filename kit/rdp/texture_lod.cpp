// Level of detail: the larger of a pixel's coordinate steps (texels per pixel, s10.5), raised to
// SET_PRIM_COLOR's minimum, picks the mip level, the tile `level` past the first, as the whole
// part of its log2 (level 0 below two texels a pixel); the fraction past that power of two is the
// combiner's LOD fraction, 0 to 255.
// - A level at or past the primitive's last (`levels`) keeps the last with a full fraction. This
//   is tested first: with no levels past the first (a texture rectangle has none) every pixel,
//   magnified or not, takes the first level so.
// - Otherwise magnified pixels (under a texel a pixel) stay on the first level: their fraction is
//   0 with texel 1 from the same tile, or with sharpen the step minus one (negative, to push past
//   the base texture), or with detail the step itself, texel 1 then coming from the next tile.
// - With detail the levels start one tile on: the detail texture is the first tile.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {

namespace {

constexpr int32_t kMaxLod = 0x7FFF;
constexpr int kOneTexelBits = 5;      // a step of one texel a pixel is 32 in s10.5
constexpr int32_t kOneTexel = 1 << kOneTexelBits;
constexpr int kFractionBits = 8;      // the LOD fraction, 0 .. 255
constexpr int32_t kFullFraction = 0xFF;
constexpr unsigned kMaxLevel = 10;

}  // namespace

LodChoice choose_lod(const RenderState& st, uint8_t base, uint8_t levels, int32_t lod) {
    const OtherModes& m = st.modes;
    LodChoice c;
    lod = std::clamp(lod, st.prim_min_level, kMaxLod);
    const unsigned detail = m.detail_tex_en ? 1 : 0;
    unsigned level = 0;  // floor(log2(lod / 32)), 0 when magnified
    while (level < kMaxLevel && (lod >> (kOneTexelBits + 1 + level)) != 0) ++level;
    if (level >= levels) {
        c.tile0 = c.tile1 = (base + levels + detail) & 7;
        c.frac = kFullFraction;
        return c;
    }
    if (lod < kOneTexel) {
        const int32_t step = lod << (kFractionBits - kOneTexelBits);  // the step as a fraction
        c.frac = m.sharpen_tex_en ? step - (1 << kFractionBits) : m.detail_tex_en ? step : 0;
        c.tile0 = base;
        c.tile1 = m.detail_tex_en || m.sharpen_tex_en ? base + 1u : base;
        return c;
    }
    c.tile0 = (base + level + detail) & 7;
    c.tile1 = (c.tile0 + 1) & 7;
    c.frac = std::min(((lod << (kFractionBits - kOneTexelBits)) >> level) - (1 << kFractionBits), kFullFraction);
    return c;
}

}  // namespace rdp

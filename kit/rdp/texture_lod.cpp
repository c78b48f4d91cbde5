// Level of detail: the larger of a pixel's coordinate steps (texels per pixel, s10.5) picks the
// mip level, the tile `level` past the first, as the whole part of its log2; the fraction past that
// power of two is the combiner's LOD fraction, 0 to 255. Past the last level the last is kept with
// a full fraction. Magnified pixels (under a texel a pixel) stay on the first level: their fraction
// is 0 with texel 1 from the same tile, or with sharpen the step minus one (negative, to push past
// the base texture), or with detail the step itself, the detail texture then being the first tile
// and the base the next one.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {

LodChoice choose_lod(const RenderState& st, uint8_t base, uint8_t levels, int32_t lod) {
    const OtherModes& m = st.modes;
    LodChoice c;
    lod = std::clamp(lod, 0, 0x7FFF);
    const unsigned detail = m.detail_tex_en ? 1 : 0;
    if (lod < 32) {
        c.frac = m.sharpen_tex_en ? lod * 8 - 256 : m.detail_tex_en ? lod * 8 : 0;
        c.tile0 = base;
        c.tile1 = m.detail_tex_en || m.sharpen_tex_en ? base + 1u : base;
        return c;
    }
    unsigned level = 0;
    while (level < 10 && (lod >> (6 + level)) != 0) ++level;  // floor(log2(lod / 32))
    if (level >= levels) {
        c.tile0 = c.tile1 = (base + levels + detail) & 7;
        c.frac = 0xFF;
        return c;
    }
    c.tile0 = (base + level + detail) & 7;
    c.tile1 = (c.tile0 + 1) & 7;
    c.frac = std::min(((lod << 3) >> level) - 256, 0xFF);
    return c;
}

}  // namespace rdp

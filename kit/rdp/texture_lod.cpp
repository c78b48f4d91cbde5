// Level of detail: how many texels a pixel steps (s10.5), measured between two texture coordinates
// near the pixel, picks the mip level and the combiner's LOD fraction.
//
// The measure is the larger of the differences in s and in t, a negative difference counting as
// its ones' complement (one less than its magnitude). Where the w of a coordinate measured from
// lies at or behind the eye (its divide overflows), the measure is the largest: the last level with
// a full fraction. Two-cycle floors crossing W = 0 show it; one-cycle mode is taken to do the same,
// which no case shows apart from its other rules. Upscaled pixels step a part of a console pixel's
// step: their neighbours are taken a console pixel away, so that the console's level is kept.
//
// The level is the whole part of the measure's log2 (level 0 below two texels a pixel), raised to
// SET_PRIM_COLOR's minimum; it picks the tile `level` past the first, and the fraction past that
// power of two is the LOD fraction, 0 to 255.
// - A level at or past the primitive's last (`levels`) keeps the last. This is tested first: with no
//   levels past the first (a texture rectangle has none) every pixel, magnified or not, takes the
//   first level so. Its fraction is full, but with sharpen or detail on it is the measure's eight
//   bits below the level found (not the last level's): (measure x 8 >> level) & 0xFF, so that 12
//   texels a pixel over two levels past the first give 128.
// - Otherwise magnified pixels (under a texel a pixel) stay on the first level: their fraction is
//   0 with texel 1 from the same tile, or with sharpen the step minus one (negative, to push past
//   the base texture), or with detail the step itself, texel 1 then coming from the next tile.
// - With detail the levels start one tile on: the detail texture is the first tile.
#include <algorithm>

#include "kit/rdp/flatten.h"
#include "kit/rdp/texture_lod.h"

namespace rdp {

namespace {

using namespace lod;

// The measure from coordinates `from` to `to` (s, t and w in s15.16).
int32_t lod_measure(bool perspective, const int64_t* from, const int64_t* to) {
    if (divide_overflows(perspective, from[2]) || divide_overflows(perspective, to[2])) return kMaxLod;
    const TexCoord a = texture_coord(perspective, from[0], from[1], from[2]);
    const TexCoord b = texture_coord(perspective, to[0], to[1], to[2]);
    return std::max(lod_step(b.s - a.s), lod_step(b.t - a.t));
}

// One-cycle mode measures a pixel from the next pixel in the span's drawing order to the one after
// it, with no vertical term: a quad stepping half a texel across and four down is on level 0.
// The console's span for a line ends on a pixel of its own (SpanAttributes::LodLineEnd, from the
// edge walker), which may lie past the last pixel drawn. When that span is long (its last pixel
// kLodLongSpan or more from the line's start pixel) and the next line has a span, its last two
// pixels measure otherwise:
// - its last pixel, from the next line's start pixel to the one after it;
// - the pixel before, from the next pixel (the span's last) back to the pixel before itself.
// Decided by fitting the conformance sets' one-cycle floors, whose lines' last two pixels it all
// explains: with the span's last pixel 7 from the start pixel they keep the usual pair, with 9 or
// more they take these (8 shows in no case); which pixel comes first in each pair shows in the
// ones' complement of a negative difference. A line whose next line has no sub-scanline inside the
// triangle and the scissor keeps the usual pairs to its end.
}  // namespace

int32_t one_cycle_lod_measure(const SpanAttributes& a, const LodPlan& plan, const int64_t* v, int32_t x) {
    const int64_t next = plan.next;
    const SpanAttributes::LodLineEnd& end = a.lod_end;
    const int64_t before_end = !end.applies ? 2 : a.right_to_left ? int64_t{x} - end.last : int64_t{end.last} - x;
    // Both coordinates step from `base` by whole pixels.
    const int64_t* base = v;
    int64_t from_pixels = next, to_pixels = 2 * next;
    if (before_end == 0) {
        base = end.next_start;
        from_pixels = 0;
        to_pixels = next;
    } else if (before_end == 1) {
        to_pixels = -next;
    }
    int64_t from[3], to[3];
    for (int k = 0; k < 3; ++k) {
        from[k] = base[k] + from_pixels * a.tex_dx[k];
        to[k] = base[k] + to_pixels * a.tex_dx[k];
    }
    return lod_measure(a.perspective, from, to);
}

// Flattened: the divides inline into it.
ZRV_FLATTEN LodChoice pixel_lod(const RenderState& st, const SpanAttributes& a, const int64_t* v, TexCoord c,
                                     int32_t x) {
    return pixel_lod(st, a, plan_lod(st, a), v, c, x);
}

}  // namespace rdp

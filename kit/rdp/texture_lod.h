#pragma once
// Level of detail (the rules are told in texture_lod.cpp): what a span's pixels share worked out once
// for the span, and the two-cycle measure and the choice of tiles inline, for the span loops made
// for the LOD (pixel_pipeline.cpp).
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {

// What the LOD of a span's pixels shares, worked out once for the span: the next pixel in drawing
// order and, from a pixel's s, t and w, the offsets to the neighbours it is measured against.
struct LodPlan {
    bool perspective = false, two_cycle = false;
    // Whether two-cycle mode's neighbours of the span's pixels divide inside (see quotients_inside).
    bool neighbours_inside = false;
    int64_t next = 1;
    int64_t across[3] = {}, below[3] = {};
};

namespace lod {

constexpr int32_t kMaxLod = 0x7FFF;
constexpr int kOneTexelBits = 5;      // a step of one texel a pixel is 32 in s10.5
constexpr int32_t kOneTexel = 1 << kOneTexelBits;
constexpr int kFractionBits = 8;      // the LOD fraction, 0 .. 255
constexpr int32_t kFullFraction = 0xFF;
constexpr unsigned kMaxLevel = 10;

// Two-cycle mode's line neighbour: s, t and w and their steps per line each kept to one fraction
// bit (half a unit) before the sum.
constexpr int64_t kLineNeighbourBits = ~((int64_t{1} << 15) - 1);

inline int32_t lod_step(int32_t d) { return d < 0 ? ~d : d; }

// Two-cycle mode measures from the pixel (at `v`, its coordinates `c`) to the next one in the span's
// drawing order, at the full step, and to the one a line down, and takes the larger. Both
// neighbours' offsets are the span's (see plan_lod).
inline int32_t two_cycle_lod(const LodPlan& plan, const int64_t* v, TexCoord c) {
    int64_t across[3], below[3];
    for (int k = 0; k < 3; ++k) {
        across[k] = v[k] + plan.across[k];
        below[k] = (v[k] & kLineNeighbourBits) + plan.below[k];
    }
    const bool p = plan.perspective;
    TexCoord cx, cy;
    if (plan.neighbours_inside) {
        cx = inside_texture_coord(across[0], across[1], across[2]);
        cy = inside_texture_coord(below[0], below[1], below[2]);
    } else {
        if (divide_overflows(p, v[2]) || divide_overflows(p, across[2]) || divide_overflows(p, below[2])) return kMaxLod;
        cx = texture_coord(p, across[0], across[1], across[2]);
        cy = texture_coord(p, below[0], below[1], below[2]);
    }
    return std::max(std::max(lod_step(cx.s - c.s), lod_step(cx.t - c.t)),
                    std::max(lod_step(cy.s - c.s), lod_step(cy.t - c.t)));
}

// The tiles and fraction for a measure `lod`.
inline LodChoice choose_lod(const RenderState& st, uint8_t base, uint8_t levels, int32_t lod) {
    const OtherModes& m = st.modes;
    LodChoice c;
    lod = std::clamp(lod, st.prim_min_level, kMaxLod);
    const unsigned detail = m.detail_tex_en ? 1 : 0;
    // floor(log2(lod / 32)), 0 below two texels a pixel, at most kMaxLevel: the measure's highest
    // bit past the two-texel one.
    const int32_t top = 31 - __builtin_clz(static_cast<uint32_t>(lod) | 1u);
    const unsigned level = static_cast<unsigned>(std::clamp(top - kOneTexelBits, 0, static_cast<int>(kMaxLevel)));
    if (level >= levels) {
        c.tile0 = c.tile1 = (base + levels + detail) & 7;
        c.frac = m.sharpen_tex_en || m.detail_tex_en ? ((lod << (kFractionBits - kOneTexelBits)) >> level) & 0xFF
                                                     : kFullFraction;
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

}  // namespace lod

inline LodPlan plan_lod(const RenderState& st, const SpanAttributes& a) {
    LodPlan plan;
    plan.perspective = a.perspective;
    plan.two_cycle = st.modes.cycle_type == kTwoCycle;
    plan.next = a.right_to_left ? -int64_t{st.scale} : int64_t{st.scale};
    for (int k = 0; k < 3; ++k) {
        plan.across[k] = plan.next * a.tex_dx[k];
        plan.below[k] = (a.tex_dy[k] * st.scale) & lod::kLineNeighbourBits;
    }
    return plan;
}

// Whether two-cycle mode's neighbours of a run of pixels from `first` to `last` (s, t and w, s15.16),
// whose own divides lie inside, divide inside as well: those across step as the pixels do, and those
// below, kept to a line's fraction bit, never step back, so that the runs' ends bound them. (The
// pixels' own w, inside, never overflows.)
inline bool lod_neighbours_inside(const LodPlan& plan, const int64_t* first, const int64_t* last) {
    int64_t across_first[3], across_last[3], below_first[3], below_last[3];
    for (int k = 0; k < 3; ++k) {
        across_first[k] = first[k] + plan.across[k];
        across_last[k] = last[k] + plan.across[k];
        below_first[k] = (first[k] & lod::kLineNeighbourBits) + plan.below[k];
        below_last[k] = (last[k] & lod::kLineNeighbourBits) + plan.below[k];
    }
    return plan.two_cycle && plan.perspective && quotients_inside(across_first, across_last) &&
           quotients_inside(below_first, below_last);
}

// One-cycle mode's measure (see texture_lod.cpp), out of line: it is rarer.
int32_t one_cycle_lod_measure(const SpanAttributes& a, const LodPlan& plan, const int64_t* v, int32_t x);

// The tiles and LOD fraction of the pixel at x whose s, t and w are `v` (s15.16), its texture
// coordinates `c`, as pixel_lod (pipeline.h) gives them.
inline LodChoice pixel_lod(const RenderState& st, const SpanAttributes& a, const LodPlan& plan, const int64_t* v,
                           TexCoord c, int32_t x) {
    const int32_t measure = plan.two_cycle ? lod::two_cycle_lod(plan, v, c) : one_cycle_lod_measure(a, plan, v, x);
    return lod::choose_lod(st, a.tile, a.levels, measure);
}

}  // namespace rdp

// The colour combiner: (A - B) x C + D per channel, C a fraction of 256, with the console's
// 9-bit clamp of the result.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

constexpr int32_t kOne = 0x100;

int32_t channel(const Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

// Inputs 0 to 5 are the same in every list but alpha C: combined, texel 0, texel 1, primitive,
// shade, environment.
const Color& common_source(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    const Color* sources[6] = {&in.combined, &in.texel0, &in.texel1, &st.prim, &in.shade, &st.env};
    return *sources[sel];
}

int32_t rgb_common(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    return channel(common_source(st, in, sel), i);
}

int32_t rgb_a(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return rgb_common(st, in, sel, i);
    return sel == 6 ? kOne : sel == 7 ? in.noise : 0;
}

int32_t rgb_b(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return rgb_common(st, in, sel, i);
    return sel == 6 ? channel(st.key_center, i) : sel == 7 ? st.k4 : 0;
}

int32_t rgb_c(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return rgb_common(st, in, sel, i);
    switch (sel) {
    case 6: return channel(st.key_scale, i);
    case 7: return in.combined.a;
    case 8: return in.texel0.a;
    case 9: return in.texel1.a;
    case 10: return st.prim.a;
    case 11: return in.shade.a;
    case 12: return st.env.a;
    case 13: return in.lod_frac;
    case 14: return st.prim_lod_frac;
    case 15: return st.k5;
    default: return 0;
    }
}

int32_t rgb_d(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return rgb_common(st, in, sel, i);
    return sel == 6 ? kOne : 0;
}

// Alpha A, B and D: the common six, one and zero; C has the level-of-detail fractions in place of
// combined and one.
int32_t alpha_common(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    return common_source(st, in, sel).a;
}

int32_t alpha_abd(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    if (sel < 6) return alpha_common(st, in, sel);
    return sel == 6 ? kOne : 0;
}

int32_t alpha_c(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    if (sel == 0) return in.lod_frac;
    if (sel < 6) return alpha_common(st, in, sel);
    return sel == 6 ? st.prim_lod_frac : 0;
}

int32_t combine(int32_t a, int32_t b, int32_t c, int32_t d) {
    return combiner_clamp(((a - b) * c + d * 256 + 0x80) >> 8);
}

}  // namespace

// The sum keeps 9 bits: 0x100 to 0x17F overflowed (255), 0x180 to 0x1FF went negative (0).
int32_t combiner_clamp(int32_t value) {
    int32_t v = value & 0x1FF;
    if (v & 0x100) return (v & 0x80) ? 0 : 255;
    return v;
}

bool combiner_reads_texture(const RenderState& st, bool two_cycle) {
    auto tex = [](uint8_t sel) { return sel == 1 || sel == 2; };
    for (int i = two_cycle ? 0 : 1; i < 2; ++i) {
        const CombinerCycle& c = st.combine[i];
        if (tex(c.rgb_a) || tex(c.rgb_b) || tex(c.rgb_c) || tex(c.rgb_d) || c.rgb_c == 8 || c.rgb_c == 9 ||
            c.rgb_c == 13 || tex(c.alpha_a) || tex(c.alpha_b) || tex(c.alpha_c) || tex(c.alpha_d) || c.alpha_c == 0)
            return true;
    }
    return false;
}

int32_t chroma_key_alpha(const RenderState& st, const CombinerCycle& cy, const CombinerInputs& in) {
    int32_t key = 255;
    for (int i = 0; i < 3; ++i) {
        int32_t product = (rgb_a(st, in, cy.rgb_a, i) - rgb_b(st, in, cy.rgb_b, i)) * rgb_c(st, in, cy.rgb_c, i);
        int32_t distance = (product < 0 ? -product : product) >> 8;
        key = std::min(key, channel(st.key_width, i) - distance);
    }
    return std::clamp(key, 0, 255);
}

Color run_combiner_cycle(const RenderState& st, const CombinerCycle& cy, const CombinerInputs& in) {
    int32_t out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = combine(rgb_a(st, in, cy.rgb_a, i), rgb_b(st, in, cy.rgb_b, i), rgb_c(st, in, cy.rgb_c, i),
                         rgb_d(st, in, cy.rgb_d, i));
    int32_t a = combine(alpha_abd(st, in, cy.alpha_a), alpha_abd(st, in, cy.alpha_b), alpha_c(st, in, cy.alpha_c),
                        alpha_abd(st, in, cy.alpha_d));
    return Color{out[0], out[1], out[2], a};
}

}  // namespace rdp

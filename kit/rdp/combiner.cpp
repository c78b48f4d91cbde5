// The colour combiner: (A - B) x C + D per channel, C a fraction of 256, with the console's
// 9-bit clamp of the result.
//
// A cycle's selectors are resolved once per span into pointers at its inputs (the pixel's inputs
// live in one CombinerInputs for the whole span), so a pixel costs four loads and the equation.
#include <algorithm>

#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

constexpr int32_t kOne = 0x100;
constexpr int32_t kZero = 0;
// The combiner's rounding, added to its sum before the shift by 8.
constexpr int32_t kCombinerRounding = 0x80;
// The key's widths (4.8) are weighed in sixteenths of the sum's 256ths: a width of 1.0 spans 16
// steps of the sum.
constexpr int32_t kKeyWidthScale = 16;
constexpr int32_t kKeyAlphaMax = 255;
// The key's sum keeps 17 bits: past them it wraps, read as signed.
constexpr int32_t kKeySumSign = 0x10000;
constexpr int32_t kKeySumMask = 0x1FFFF;
// A positive sum whose low four bits are 8 counts 16 less.
constexpr int32_t kKeyNibbleMask = 0xF, kKeyNibbleEight = 8, kKeyNibbleShortfall = 16;

const int32_t* channel(const Color& c, int i) { return i == 0 ? &c.r : i == 1 ? &c.g : i == 2 ? &c.b : &c.a; }

// Inputs 0 to 5 are the same in every list but alpha C: combined, texel 0, texel 1, primitive,
// shade, environment.
const Color* common_source(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    const Color* sources[6] = {&in.combined, &in.texel0, &in.texel1, &st.prim, &in.shade, &st.env};
    return sources[sel];
}

const int32_t* rgb_a(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return channel(*common_source(st, in, sel), i);
    return sel == 6 ? &kOne : sel == 7 ? &in.noise : &kZero;
}

const int32_t* rgb_b(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return channel(*common_source(st, in, sel), i);
    return sel == 6 ? channel(st.key_center, i) : sel == 7 ? &st.k4 : &kZero;
}

const int32_t* rgb_c(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return channel(*common_source(st, in, sel), i);
    switch (sel) {
    case 6: return channel(st.key_scale, i);
    case 7: return &in.combined.a;
    case 8: return &in.texel0.a;
    case 9: return &in.texel1.a;
    case 10: return &st.prim.a;
    case 11: return &in.shade.a;
    case 12: return &st.env.a;
    case 13: return &in.lod_frac;
    case 14: return &st.prim_lod_frac;
    case 15: return &st.k5;
    default: return &kZero;
    }
}

const int32_t* rgb_d(const RenderState& st, const CombinerInputs& in, uint8_t sel, int i) {
    if (sel < 6) return channel(*common_source(st, in, sel), i);
    return sel == 6 ? &kOne : &kZero;
}

// Alpha A, B and D: the common six, one and zero; C has the level-of-detail fractions in place of
// combined and one.
const int32_t* alpha_abd(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    if (sel < 6) return &common_source(st, in, sel)->a;
    return sel == 6 ? &kOne : &kZero;
}

const int32_t* alpha_c(const RenderState& st, const CombinerInputs& in, uint8_t sel) {
    if (sel == 0) return &in.lod_frac;
    if (sel < 6) return &common_source(st, in, sel)->a;
    return sel == 6 ? &st.prim_lod_frac : &kZero;
}

}  // namespace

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

bool combiner_cycle_reads_texel1(const CombinerCycle& c) {
    return c.rgb_a == 2 || c.rgb_b == 2 || c.rgb_c == 2 || c.rgb_d == 2 || c.rgb_c == 9 || c.alpha_a == 2 ||
           c.alpha_b == 2 || c.alpha_c == 2 || c.alpha_d == 2;
}

CombinerPlan plan_combiner_cycle(const RenderState& st, const CombinerCycle& cy, const CombinerInputs& in,
                                 bool next_texel1) {
    CombinerPlan p;
    for (int i = 0; i < 3; ++i) {
        p.rgb[0][i] = rgb_a(st, in, cy.rgb_a, i);
        p.rgb[1][i] = rgb_b(st, in, cy.rgb_b, i);
        p.rgb[2][i] = rgb_c(st, in, cy.rgb_c, i);
        p.rgb[3][i] = rgb_d(st, in, cy.rgb_d, i);
    }
    p.alpha[0] = alpha_abd(st, in, cy.alpha_a);
    p.alpha[1] = alpha_abd(st, in, cy.alpha_b);
    p.alpha[2] = alpha_c(st, in, cy.alpha_c);
    p.alpha[3] = alpha_abd(st, in, cy.alpha_d);
    for (int i = 0; i < 3; ++i) p.key_width[i] = *channel(st.key_width, i) * kKeyWidthScale;
    if (next_texel1) {
        // Texel 1's channels read the next pixel's texel 0 in their place.
        auto next = [&](const int32_t*& input) {
            for (int c = 0; c < 4; ++c)
                if (input == channel(in.texel1, c)) input = channel(in.next_texel0, c);
        };
        for (auto& term : p.rgb)
            for (const int32_t*& input : term) next(input);
        for (const int32_t*& input : p.alpha) next(input);
    }
    return p;
}

// Each channel weighs the magnitude of the cycle's whole sum (A - B) x C + D, rounded as the
// combiner rounds it but not yet shifted (in 256ths of a step) and kept to 17 bits, against its
// width (4.8) times 16: the width less that magnitude, clamped to 0 .. 255, so the key's alpha falls
// from opaque to clear within one step of the sum. A positive sum whose low four bits are 8 counts
// 16 less (set 3's key_yuv_04: a sum of 0x1048 against a width of 0x10C keys to 136, not 120). The
// key's alpha is the least of the three.
int32_t chroma_key_alpha(const CombinerPlan& p) {
    int32_t key = kKeyAlphaMax;
    for (int i = 0; i < 3; ++i) {
        int32_t sum = (*p.rgb[0][i] - *p.rgb[1][i]) * *p.rgb[2][i] + *p.rgb[3][i] * kOne + kCombinerRounding;
        sum = ((sum + kKeySumSign) & kKeySumMask) - kKeySumSign;
        const int32_t magnitude =
            sum < 0 ? -sum : (sum & kKeyNibbleMask) == kKeyNibbleEight ? sum - kKeyNibbleShortfall : sum;
        key = std::min(key, std::clamp(p.key_width[i] - magnitude, 0, kKeyAlphaMax));
    }
    return key;
}

}  // namespace rdp

// The blender: (P x A + M x B) / (A + B). A cycle the pixel pipeline does not blend (no
// force-blend, and no partly covered pixel to anti-alias) passes P through unblended. The first cycle of two-cycle mode always
// blends; its result is the second cycle's pixel input. One-cycle mode runs the first cycle.
// Alphas keep 8 bits here, finer than the console's 5, so the result is the exact equation's.
#include "kit/rdp/pipeline.h"

namespace rdp {
namespace {

Color color_input(const RenderState& st, int cycle, uint8_t sel, const BlenderInputs& in, const Color& previous) {
    switch (sel) {
    case 0: return cycle == 1 ? previous : in.pixel;
    case 1: return in.memory;
    case 2: return st.blend;
    default: return st.fog;
    }
}

}  // namespace

Color run_blender_cycle(const RenderState& st, int cycle, bool blend, const BlenderInputs& in, const Color& previous) {
    const OtherModes& m = st.modes;
    Color p = color_input(st, cycle, m.blend_m1a[cycle], in, previous);
    if (!blend) return p;
    int32_t a = 0;
    switch (m.blend_m1b[cycle]) {
    case 0: a = in.pixel.a; break;
    case 1: a = st.fog.a; break;
    case 2: a = in.shade_alpha; break;
    default: a = 0; break;
    }
    Color mem = color_input(st, cycle, m.blend_m2a[cycle], in, previous);
    int32_t b = 0;
    switch (m.blend_m2b[cycle]) {
    case 0: b = 255 - a; break;
    case 1: b = in.memory.a; break;
    case 2: b = 255; break;
    default: b = 0; break;
    }
    int32_t sum = a + b;
    if (sum == 0) return Color{0, 0, 0, in.pixel.a};
    // A + (1 - A), the usual case, divides by a constant the compiler turns into a multiply.
    if (sum == 255)
        return Color{(p.r * a + mem.r * b) / 255, (p.g * a + mem.g * b) / 255, (p.b * a + mem.b * b) / 255, in.pixel.a};
    return Color{(p.r * a + mem.r * b) / sum, (p.g * a + mem.g * b) / sum, (p.b * a + mem.b * b) / sum, in.pixel.a};
}

}  // namespace rdp

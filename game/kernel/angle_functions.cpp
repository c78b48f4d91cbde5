/*
 * Provides sine table building, arc tangent and power for game code, with arguments and results
 * passed in the emulated float registers. The arc tangent searches for an angle by its table sine,
 * so the table has to be built before it is used. Its constants and the table step are read from
 * game memory, not compiled in.
 */
#include "game/kernel/angle_functions.h"

#include "game/kernel/table_trig.h"
#include "game/module_lists.h"
#include "game/sdk/sdk_trig.h"

namespace zrv::game {

namespace {

constexpr uint32_t kSineTableStep = 0x8009A660;  // f32: angle between two table entries
constexpr uint32_t kAtan2Constants = 0x8009A668;  // f32 K1..K6

// Constants are numbered from 1, so i must not be 0.
float atan2_constant(const uint8_t* rdram, unsigned i) { return recomp::load_f32(rdram, kAtan2Constants + 4 * (i - 1)); }

}  // namespace

// Fills 257 entries: the loop writes 0 to 255, and the two ends are then set to exactly 0 and 1,
// free of rounding.
void build_sine_table(uint8_t* rdram, CpuContext* ctx) {
    const float step = recomp::load_f32(rdram, kSineTableStep);
    for (unsigned i = 0; i < 256; i++) {
        set_arg_f12(ctx, step * static_cast<float>(i));
        sin_f(rdram, ctx);
        recomp::store_f32(rdram, kSineTable + 4 * i, result_float(ctx));
    }
    recomp::store_f32(rdram, kSineTable, 0.0f);
    recomp::store_f32(rdram, kSineTable + 4 * 256, 1.0f);
}

void atan2_by_table(uint8_t* rdram, CpuContext* ctx) {
    float x = arg_f12(ctx);
    float y = arg_f14(ctx);
    float a = 0.0f;
    bool direct = true;
    // Fold into the first octant, collecting the angle of the folds.
    if (y < 0.0f) {
        x = -x;
        y = -y;
        a = atan2_constant(rdram, 1) + a;
    }
    if (x < 0.0f) {
        const float old_x = x;
        x = y;
        y = -old_x;
        a = atan2_constant(rdram, 2) + a;
    }
    if (y > x) {
        const float t = x;
        x = y;
        y = t;
        direct = false;
        a = atan2_constant(rdram, 3) + a;
    }
    set_arg_f12(ctx, x * x + y * y);
    sqrt_f(rdram, ctx);
    const float r = result_float(ctx);
    if (r == 0.0f) {
        return_f32(ctx, 0.0f);
        return;
    }
    // Bisection on the table sine.
    const float s = y / r;
    const float k5 = atan2_constant(rdram, 5);
    float theta = atan2_constant(rdram, 4);
    // The search starts at K4 and halves its step up to 16 times, stopping early once the sine is
    // within K5.
    float step = 0.5f * atan2_constant(rdram, 4);
    for (int i = 0; i < 16; i++) {
        set_arg_f12(ctx, theta);
        sin_from_table(rdram, ctx);
        const float v = result_float(ctx);
        if (v < s) {
            if (s - v < k5) break;
            theta = theta + step;
        } else if (v > s) {
            if (v - s < k5) break;
            theta = theta - step;
        } else {
            break;  // equal, or a NaN
        }
        step = step * 0.5f;
    }
    return_f32(ctx, direct ? a + theta : a + (atan2_constant(rdram, 6) - theta));
}

// Multiplies out the whole part of n and leaves the fraction to the series. For x = 1.5, n = 2.5:
// d = 2.25, m = 0.5, and the sum nears 1.2247, giving about 2.756. A whole n >= 1 never reaches
// the series; a negative n goes to it undivided.
void pow_series(uint8_t*, CpuContext* ctx) {
    const float x = arg_f12(ctx);
    const float n = arg_f14(ctx);
    float d = 1.0f;
    float m = n;
    if (m >= 1.0f) {
        do {
            m = m - 1.0f;
            d = d * x;
        } while (m >= 1.0f);
        if (m == 0.0f) {
            return_f32(ctx, d);
            return;
        }
    }
    if (n < 1.0f && n == 0.0f) {
        return_f32(ctx, 1.0f);
        return;
    }
    // Binomial series of (1 + e)^m, terms 1 to 30: converges only for 0 < x < 2.
    const float e = x - 1.0f;
    float term = e * m;
    float sum = 1.0f + term;
    for (int k = 2; k <= 30; k++) {
        term = term * (e * (m - static_cast<float>(k - 1)));
        term = term / static_cast<float>(k);
        sum = sum + term;
    }
    return_f32(ctx, d * sum);
}

namespace {
const GameFunction kAngleFunctions[] = {
    {0x80012D20, build_sine_table},
    {0x80012DB8, pow_series},
    {0x80014498, atan2_by_table},
};
}  // namespace

FunctionList angle_functions() { return kAngleFunctions; }

}  // namespace zrv::game

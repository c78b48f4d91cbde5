/*
 * Computes sine and cosine by folding the argument into a small remainder, evaluating an odd
 * polynomial in double and flipping the sign for odd reduction counts. The class of the float's
 * magnitude bits picks the path: direct, reduced, or a fixed result from game data. The
 * register-level entry points wrap these helpers, and the normalisation goes through the square
 * root entry, passing values in f12 and f0.
 */
#include "game/sdk/sdk_trig.h"

#include <bit>
#include <cmath>

#include "game/console_arith.h"
#include "game/module_lists.h"

namespace zrv::game {

namespace {

// Game data: polynomial tables (entry 0 unused, entries 1..4 the coefficients), reduction constants
// and the results for huge, infinite and NaN arguments.
constexpr uint32_t kSinPoly = 0x800A19A0;
constexpr uint32_t kSinReduceMul = 0x800A19C8;
constexpr uint32_t kSinReduceA = 0x800A19D0;
constexpr uint32_t kSinReduceB = 0x800A19D8;
constexpr uint32_t kSinHugeResult = 0x800A19E0;
constexpr uint32_t kCosPoly = 0x800A19F0;
constexpr uint32_t kCosReduceMul = 0x800A1A18;
constexpr uint32_t kCosReduceA = 0x800A1A20;
constexpr uint32_t kCosReduceB = 0x800A1A28;
constexpr uint32_t kCosHugeResult = 0x800A1A30;
constexpr uint32_t kTrigNanResult = 0x800A1AC0;

// Twice the biased exponent plus the top mantissa bit.
uint32_t magnitude_class(float x) { return (std::bit_cast<uint32_t>(x) >> 22) & 0x1FF; }

// Horner form of c1 + c2 z + c3 z² + c4 z³. Callers multiply it by the cube of the reduced
// argument and add that argument, so c1 belongs to the cubic term. Regrouping the operations can
// change the last bits.
double polynomial(const uint8_t* rdram, uint32_t table, double z) {
    const double c1 = recomp::load_f64(rdram, table + 8);
    const double c2 = recomp::load_f64(rdram, table + 16);
    const double c3 = recomp::load_f64(rdram, table + 24);
    const double c4 = recomp::load_f64(rdram, table + 32);
    return c1 + z * (c2 + z * (c3 + z * c4));
}

// Nearest integer, halves away from zero, as the SDK rounds its reduction count.
int32_t nearest_away(double y) { return y >= 0.0 ? trunc_to_s32(y + 0.5) : trunc_to_s32(y - 0.5); }

float sine(const uint8_t* rdram, float x) {
    const uint32_t k = magnitude_class(x);
    if (k < 255) {
        // Class 230 begins at 2^-12 and class 255 at 1.5. Below the first x is returned unchanged,
        // and between them no reduction is needed.
        if (k < 230) return x;
        const double d = x;
        const double z = d * d;
        return static_cast<float>(d + (z * d) * polynomial(rdram, kSinPoly, z));
    }
    // Class 310 is exponent 155, so this catches magnitudes from 2^28 up, along with infinities
    // and NaN (class 510 or 511), before the count is converted to an integer.
    if (k >= 310) return recomp::load_f32(rdram, std::isnan(x) ? kTrigNanResult : kSinHugeResult);
    const double d = x;
    const int32_t n = nearest_away(d * recomp::load_f64(rdram, kSinReduceMul));
    const double nd = n;
    // The multiple is removed in two steps, A before B; merging them into one product would round
    // differently.
    const double t = (d - nd * recomp::load_f64(rdram, kSinReduceA)) - nd * recomp::load_f64(rdram, kSinReduceB);
    const double z = t * t;
    const float r = static_cast<float>(t + (z * t) * polynomial(rdram, kSinPoly, z));
    return (n & 1) ? -r : r;
}

float cosine(const uint8_t* rdram, float x) {
    if (magnitude_class(x) >= 310) return recomp::load_f32(rdram, std::isnan(x) ? kTrigNanResult : kCosHugeResult);
    // Cosine is even, so the sign is dropped first.
    const float a = 0.0f < x ? x : -x;
    const double d = a;
    const double w = d * recomp::load_f64(rdram, kCosReduceMul) + 0.5;
    const int32_t n = nearest_away(w);
    // The half added to w is taken off again here. For x = 0, w is 0.5, n is 1 and m is 0.5, and
    // the odd n negates the result.
    const double m = static_cast<double>(n) - 0.5;
    const double t = (d - m * recomp::load_f64(rdram, kCosReduceA)) - m * recomp::load_f64(rdram, kCosReduceB);
    const double z = t * t;
    const float r = static_cast<float>(t + (z * t) * polynomial(rdram, kCosPoly, z));
    return (n & 1) ? -r : r;
}

}  // namespace

void sqrt_f(uint8_t*, CpuContext* ctx) { return_f32(ctx, std::sqrt(arg_f12(ctx))); }

void sin_f(uint8_t* rdram, CpuContext* ctx) { return_f32(ctx, sine(rdram, arg_f12(ctx))); }

void cos_f(uint8_t* rdram, CpuContext* ctx) { return_f32(ctx, cosine(rdram, arg_f12(ctx))); }

// All three coordinates are read before the first store. For (3, 0, 4) the sum is 25, the root 5
// and the factor 0.2. The call overwrites f12 and f0.
void normalize_xyz(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t px = arg_word(rdram, ctx, 0);
    const uint32_t py = arg_word(rdram, ctx, 1);
    const uint32_t pz = arg_word(rdram, ctx, 2);
    const float x = recomp::load_f32(rdram, px);
    const float y = recomp::load_f32(rdram, py);
    const float z = recomp::load_f32(rdram, pz);
    set_arg_f12(ctx, (x * x + y * y) + z * z);
    sqrt_f(rdram, ctx);
    // No guard: a zero vector gives an infinite factor and NaN components, as on the console.
    const float r = 1.0f / result_float(ctx);
    recomp::store_f32(rdram, px, x * r);
    recomp::store_f32(rdram, py, y * r);
    recomp::store_f32(rdram, pz, z * r);
}

namespace {
const GameFunction kSdkTrigFunctions[] = {
    {0x80070720, sqrt_f},
    {0x80071250, sin_f},
    {0x80071410, cos_f},
    {0x80077200, normalize_xyz},
};
}  // namespace

FunctionList sdk_trig_functions() { return kSdkTrigFunctions; }

}  // namespace zrv::game

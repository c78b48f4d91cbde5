#pragma once
// Integer division and float-to-integer conversion with the console CPU's results, for every case in
// which C++ would trap (division by zero, the most negative value divided by -1) or leave the result
// undefined (a float out of the integer's range, a NaN). Translated code uses these wherever the game
// divides or converts and the game itself does not check first.
//
// Division (the VR4300's DIV/DIVU/DDIV/DDIVU): by zero, a signed quotient is -1 for a dividend >= 0 and
// +1 for a negative one, an unsigned quotient has all bits set, and the remainder is the dividend.
// The most negative value divided by -1 gives itself with remainder 0.
//
// Conversion (TRUNC/ROUND/CVT/FLOOR/CEIL .W/.L): NaN and values outside the target's range give the
// architecture's invalid-operation result, the largest positive value (0x7FFFFFFF, 0x7FFFFFFFFFFFFFFF).
// Rounding to nearest breaks ties to even, as the game's default rounding mode does.
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/console_division.h"

namespace zrv::game {

// Division: the runtime's console-faithful helpers, under the same names in game code.
using recomp::div_s32;
using recomp::div_s64;
using recomp::div_u32;
using recomp::div_u64;
using recomp::rem_s32;
using recomp::rem_s64;
using recomp::rem_u32;
using recomp::rem_u64;

// The low word of a 32-bit product (MULT's LO), which wraps where C++ would overflow.
inline int32_t mul_s32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// Sum, difference and negation as ADDU and SUBU give them: they wrap where C++ would overflow.
inline int32_t add_s32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub_s32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t neg_s32(int32_t a) { return sub_s32(0, a); }

// ---- Float to integer ----
namespace detail {
// v already rounded to an integral value (or NaN / infinite).
inline int32_t integral_to_s32(double v) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}
inline int64_t integral_to_s64(double v) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}
// Nearest integral value, ties to even, independent of the host's rounding mode. v - trunc(v) is
// exact (same sign, smaller magnitude), so the tie test is too.
inline double round_half_even(double v) {
    if (!std::isfinite(v)) return v;
    const double whole = std::trunc(v);
    const double frac = std::fabs(v - whole);
    if (frac < 0.5) return whole;
    const double away = whole + (v < 0 ? -1.0 : 1.0);
    if (frac > 0.5) return away;
    return std::fmod(whole, 2.0) == 0.0 ? whole : away;
}
}  // namespace detail

// Floats widen to double exactly, so one set of functions serves single and double sources.
inline int32_t trunc_to_s32(double v) { return detail::integral_to_s32(std::trunc(v)); }
inline int32_t round_to_s32(double v) { return detail::integral_to_s32(detail::round_half_even(v)); }
inline int32_t floor_to_s32(double v) { return detail::integral_to_s32(std::floor(v)); }
inline int32_t ceil_to_s32(double v) { return detail::integral_to_s32(std::ceil(v)); }
inline int64_t trunc_to_s64(double v) { return detail::integral_to_s64(std::trunc(v)); }
inline int64_t round_to_s64(double v) { return detail::integral_to_s64(detail::round_half_even(v)); }
inline int64_t floor_to_s64(double v) { return detail::integral_to_s64(std::floor(v)); }
inline int64_t ceil_to_s64(double v) { return detail::integral_to_s64(std::ceil(v)); }

}  // namespace zrv::game

#pragma once
// Integer division as the console's CPU gives it, without host traps: a divisor of 0 gives quotient
// -1 (signed, dividend >= 0), +1 (signed, dividend < 0) or all ones (unsigned), with the dividend as
// remainder; the most negative value divided by -1 gives itself with remainder 0. 32- and 64-bit alike.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace recomp {

template <typename S>
constexpr S console_div_signed(S a, S b) {
    static_assert(std::is_signed_v<S>);
    if (b == 0) return a >= 0 ? S(-1) : S(1);
    if (b == S(-1) && a == std::numeric_limits<S>::min()) return a;
    return a / b;
}
template <typename S>
constexpr S console_rem_signed(S a, S b) {
    static_assert(std::is_signed_v<S>);
    if (b == 0) return a;
    if (b == S(-1)) return 0;
    return a % b;
}
template <typename U>
constexpr U console_div_unsigned(U a, U b) {
    static_assert(std::is_unsigned_v<U>);
    return b == 0 ? std::numeric_limits<U>::max() : a / b;
}
template <typename U>
constexpr U console_rem_unsigned(U a, U b) {
    static_assert(std::is_unsigned_v<U>);
    return b == 0 ? a : a % b;
}

constexpr int32_t div_s32(int32_t a, int32_t b) { return console_div_signed(a, b); }
constexpr int32_t rem_s32(int32_t a, int32_t b) { return console_rem_signed(a, b); }
constexpr uint32_t div_u32(uint32_t a, uint32_t b) { return console_div_unsigned(a, b); }
constexpr uint32_t rem_u32(uint32_t a, uint32_t b) { return console_rem_unsigned(a, b); }
constexpr int64_t div_s64(int64_t a, int64_t b) { return console_div_signed(a, b); }
constexpr int64_t rem_s64(int64_t a, int64_t b) { return console_rem_signed(a, b); }
constexpr uint64_t div_u64(uint64_t a, uint64_t b) { return console_div_unsigned(a, b); }
constexpr uint64_t rem_u64(uint64_t a, uint64_t b) { return console_rem_unsigned(a, b); }

}  // namespace recomp

/*
 * Divides signed 32-bit and 64-bit numbers and stores quotient and remainder in a caller's record,
 * whose address is returned. Both derive the remainder from the quotient by multiplying back.
 */
#include "game/sdk/sdk_divide.h"

#include <limits>

#include "game/module_lists.h"
#include "n64os/src/replacements/os_replacements.h"
#include "runtime/src/cpu_routines.h"

namespace zrv::game {

namespace {
// The console's trap instructions for a zero divisor and for the one overflowing quotient.
constexpr uint32_t kDivideByZeroBreak = 0x8007C634;
constexpr uint32_t kDivideOverflowBreak = 0x8007C64C;
}  // namespace

void divide_long(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    const int32_t dividend = arg_s32(rdram, ctx, 1);
    const int32_t divisor = arg_s32(rdram, ctx, 2);
    // Both trapped cases are undefined in C++, so they are tested before the division.
    if (divisor == 0) recomp::do_break(kDivideByZeroBreak);
    if (divisor == -1 && dividend == std::numeric_limits<int32_t>::min()) recomp::do_break(kDivideOverflowBreak);
    // Division truncates toward zero, so the remainder takes the dividend's sign: -7 by 2 stores
    // -3 and -1.
    const int32_t quotient = dividend / divisor;
    recomp::store_s32(rdram, record, quotient);
    recomp::store_s32(rdram, record + 4, dividend - divisor * quotient);
    return_u32_sign_extended(ctx, record);
}

void divide_long_long(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t record = arg_word(rdram, ctx, 0);
    // All arguments are read before the calls below, which reuse the same argument words. The
    // dividend starts at word 2 because 64-bit arguments sit on even words.
    const uint64_t dividend = arg_u64(rdram, ctx, 2);
    const uint64_t divisor = arg_u64(rdram, ctx, 4);
    // The quotient and the product come from the runtime's 64-bit entries, as the game calls them.
    set_arg_u64(rdram, ctx, 0, dividend);
    set_arg_u64(rdram, ctx, 2, divisor);
    n64os::__ll_div_recomp(rdram, ctx);
    const uint64_t quotient = result_u64(ctx);
    set_arg_u64(rdram, ctx, 0, divisor);
    set_arg_u64(rdram, ctx, 2, quotient);
    n64os::__ll_mul_recomp(rdram, ctx);
    recomp::store_u64(rdram, record, quotient);
    recomp::store_u64(rdram, record + 8, dividend - result_u64(ctx));
    return_u32_sign_extended(ctx, record);
}

namespace {
const GameFunction kSdkDivideFunctions[] = {
    {0x8007C520, divide_long_long},
    {0x8007C620, divide_long},
};
}  // namespace

FunctionList sdk_divide_functions() { return kSdkDivideFunctions; }

}  // namespace zrv::game

// The compiler's 64-bit arithmetic routines. Operands are (high << 32) | low of the low words of each
// register pair; division follows the console's results where the routines leave them open (a divisor
// of 0, the most negative value over -1) instead of trapping on the host.
#include "common/console_division.h"
#include "n64os/src/os_call.h"
#include "n64os/src/replacements/os_replacements.h"

namespace n64os {

namespace {
uint64_t operand_a(uint8_t* rdram, const recomp::CpuContext* ctx) { return arg_u64(rdram, ctx, 0); }
uint64_t operand_b(uint8_t* rdram, const recomp::CpuContext* ctx) { return arg_u64(rdram, ctx, 2); }
}  // namespace

void __ull_rem_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_u64(ctx, recomp::rem_u64(operand_a(rdram, ctx), operand_b(rdram, ctx)));
}

void __ull_div_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_u64(ctx, recomp::div_u64(operand_a(rdram, ctx), operand_b(rdram, ctx)));
}

void __ll_div_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    const auto a = static_cast<int64_t>(operand_a(rdram, ctx));
    const auto b = static_cast<int64_t>(operand_b(rdram, ctx));
    return_u64(ctx, static_cast<uint64_t>(recomp::div_s64(a, b)));
}

void __ll_mul_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    // Unsigned multiplication wraps: the low 64 bits of the product, signed or not.
    return_u64(ctx, operand_a(rdram, ctx) * operand_b(rdram, ctx));
}

void __ull_to_d_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_f64(ctx, static_cast<double>(operand_a(rdram, ctx)));
}

void __ull_to_f_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_f32(ctx, static_cast<float>(operand_a(rdram, ctx)));
}

}  // namespace n64os

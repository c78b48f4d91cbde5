// Shared empty and constant routines, and address translation.
#include "n64os/src/os_call.h"
#include "n64os/src/replacements/os_replacements.h"

namespace n64os {

void empty_function(uint8_t*, recomp::CpuContext*) {}
void no_op_recomp(uint8_t*, recomp::CpuContext*) {}
void return_zero_recomp(uint8_t*, recomp::CpuContext* ctx) { return_s32(ctx, 0); }
void return_one_recomp(uint8_t*, recomp::CpuContext* ctx) { return_s32(ctx, 1); }

uint32_t virtual_to_physical(uint32_t addr) {
    // The two direct-mapped segments (cached and uncached) both start at physical 0.
    if (addr >= 0x80000000u && addr <= 0xBFFFFFFFu) return addr & 0x1FFFFFFFu;
    return addr;
}

void osVirtualToPhysical_recomp(uint8_t* rdram, recomp::CpuContext* ctx) {
    return_u32_zero_extended(ctx, virtual_to_physical(arg_word(rdram, ctx, 0)));
}

}  // namespace n64os

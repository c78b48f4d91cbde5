/*
 * Reads its arguments from the emulated registers, works on game memory and returns results in v0,
 * with a table at the end binding each routine to its game address. The task translation also
 * reuses the argument registers to call the byte copy and the OS address conversion.
 */
#include "game/sdk/sdk_system.h"

#include "game/module_lists.h"
#include "game/sdk/sdk_mem_string.h"
#include "n64os/src/replacements/os_replacements.h"

namespace zrv::game {

namespace {
constexpr uint32_t kTaskSize = 64;
// Address fields of a graphics task record (0 means "none" and stays 0).
constexpr uint32_t kTaskAddressFields[] = {0x10, 0x18, 0x20, 0x28, 0x2C, 0x30, 0x38};
}  // namespace

void get_faulted_thread(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, recomp::load_u32(rdram, kFaultedThread));
}

void debug_print_stub(uint8_t* rdram, CpuContext* ctx) {
    // Variadic entry: the register arguments go to their home slots in the caller's area.
    const uint32_t sp = static_cast<uint32_t>(ctx->r29);
    for (unsigned n = 0; n < 4; n++) recomp::store_u32(rdram, sp + 4 * n, arg_word(rdram, ctx, n));
}

// Works on the copy, so the caller's record keeps its virtual addresses. There is one fixed copy,
// so a second call overwrites the first result.
void task_to_physical(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t task = arg_word(rdram, ctx, 0);
    set_arg(rdram, ctx, 0, task);
    set_arg(rdram, ctx, 1, kPhysicalTask);
    set_arg(rdram, ctx, 2, kTaskSize);
    // copy_bytes takes the source in a0 and the destination in a1.
    copy_bytes(rdram, ctx);
    for (uint32_t field : kTaskAddressFields) {
        const uint32_t addr = recomp::load_u32(rdram, kPhysicalTask + field);
        if (addr == 0) continue;
        set_arg(rdram, ctx, 0, addr);
        n64os::osVirtualToPhysical_recomp(rdram, ctx);
        recomp::store_u32(rdram, kPhysicalTask + field, result_u32(ctx));
    }
    // Each address conversion left its own result in v0, so the copy's address is set last.
    return_u32_sign_extended(ctx, kPhysicalTask);
}

namespace {
const GameFunction kSdkSystemFunctions[] = {
    {0x8006F620, debug_print_stub},
    {0x80071640, task_to_physical},
    {0x80074C30, get_faulted_thread},
};
}  // namespace

FunctionList sdk_system_functions() { return kSdkSystemFunctions; }

}  // namespace zrv::game

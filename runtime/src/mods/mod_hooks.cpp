/*
 * Holds the table of hook slots and runs one slot when generated code calls for it. Loading sizes
 * the table, then flags the return slots and registers mod functions, and sorts last, because the
 * sort direction depends on the flag. run_hook pushes a copy of the caller's registers on the
 * calling thread's stack and runs the slot's functions in order, putting the registers back after
 * each one. The recomphook getters read the top copy of that stack and leave their result in the
 * registers of the hook that called them.
 */
#include "runtime/src/mods/mod_hooks.h"

#include <algorithm>
#include <cstdio>

#include "kit/threads/per_thread.h"
#include "n64os/src/error_report.h"
#include "runtime/src/exports.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

namespace {

// Where the fatal report of a slot out of range says it comes from.
constexpr const char* kHooksSource = "runtime/src/mod_hooks";
constexpr int kHooksSourceLine = 34;

struct HookSlot {
    std::vector<HookEntry> entries;
    bool at_return = false;
};

std::vector<HookSlot> hook_slots;

// The registers each running hook slot was called with, innermost last; the bottom entry is all zero,
// so the getters read zero outside any hook.
struct HookReturnStack {
    std::vector<CpuContext> entries = std::vector<CpuContext>(1, CpuContext{});
};
std::vector<CpuContext>& hook_return_stack() { return zrv::per_thread<HookReturnStack>().entries; }

// The reference is good only until the next push or pop on this thread's stack, so the getters use
// it at once and never store it.
const CpuContext& saved() { return hook_return_stack().back(); }

// Keeps the low 32 bits in the sign-extended form a MIPS register holds: 0x80000000 becomes
// 0xFFFFFFFF80000000.
void recomphook_get_return_s32(uint8_t*, CpuContext* ctx) { ctx->r2 = sign_extend(uint32_t(saved().r2)); }
void recomphook_get_return_s16(uint8_t*, CpuContext* ctx) { ctx->r2 = gpr(int64_t(int16_t(saved().r2))); }
// Zero-extends where the s16 getter sign-extends: a low half of 0xFFFE reads as 65534 here and as
// -2 there.
void recomphook_get_return_u16(uint8_t*, CpuContext* ctx) { ctx->r2 = uint16_t(saved().r2); }
void recomphook_get_return_s8(uint8_t*, CpuContext* ctx) { ctx->r2 = gpr(int64_t(int8_t(saved().r2))); }
void recomphook_get_return_u8(uint8_t*, CpuContext* ctx) { ctx->r2 = uint8_t(saved().r2); }
// A 64-bit result comes back in the pair r2 and r3, a 32-bit word in each, so both words are
// copied and extended separately.
void recomphook_get_return_s64(uint8_t*, CpuContext* ctx) {
    ctx->r2 = sign_extend(uint32_t(saved().r2));
    ctx->r3 = sign_extend(uint32_t(saved().r3));
}
void recomphook_get_return_float(uint8_t*, CpuContext* ctx) { ctx->f0.u32l = saved().f0.u32l; }
void recomphook_get_return_double(uint8_t*, CpuContext* ctx) {
    ctx->f0.u32l = saved().f0.u32l;
    ctx->f1.u32l = saved().f1.u32l;
}

}  // namespace

// Positions 2, 0, 1 sort to 0, 1, 2, or to 2, 1, 0 when descending. Entries of one mod have equal
// keys, and std::sort promises no order among equals.
void sort_by_order_position(std::vector<HookEntry>& entries, const ModContext& context, bool descending) {
    std::sort(entries.begin(), entries.end(), [&](const HookEntry& a, const HookEntry& b) {
        const size_t ka = context.get_mod_order_position(a.mod_index);
        const size_t kb = context.get_mod_order_position(b.mod_index);
        return descending ? ka > kb : ka < kb;
    });
}

void resize_hook_slots(size_t count) { hook_slots.resize(count); }
// The slot is not range-checked here or in register_hook, so resize_hook_slots must already have
// made room for it.
void set_hook_slot_at_return(size_t slot, bool at_return) { hook_slots[slot].at_return = at_return; }
void register_hook(size_t slot, size_t mod_index, recomp_func_t* function) {
    hook_slots[slot].entries.push_back({mod_index, function});
}
void sort_hook_slots(const ModContext& context) {
    for (HookSlot& slot : hook_slots) sort_by_order_position(slot.entries, context, slot.at_return);
}
void clear_hook_slots() { hook_slots.clear(); }
size_t num_hook_slots() { return hook_slots.size(); }

void run_hook(uint8_t* rdram, CpuContext* ctx, size_t slot) {
    if (slot >= hook_slots.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", slot,
                    hook_slots.size());
        n64os::message_box("Encountered an error with loaded mods: hook slot out of bounds");
        n64os::quick_exit(kHooksSource, kHooksSourceLine, "run_hook", 1);
    }
    std::vector<CpuContext>& stack = hook_return_stack();
    stack.push_back(*ctx);
    // By position: hooks that run hooks of their own grow and shrink the stack meanwhile.
    const size_t top = stack.size() - 1;
    for (const HookEntry& entry : hook_slots[slot].entries) {
        // The function may change any register in ctx. The copy back afterwards keeps those
        // changes from the next hook and from the caller.
        entry.function(rdram, ctx);
        *ctx = stack[top];
    }
    stack.pop_back();
}

void register_hook_exports() {
    register_base_export("recomphook_get_return_s32", recomphook_get_return_s32);
    // The unsigned and pointer names share the signed getter, since a 32-bit value sits
    // sign-extended in its register whatever its type.
    register_base_export("recomphook_get_return_u32", recomphook_get_return_s32);
    register_base_export("recomphook_get_return_ptr", recomphook_get_return_s32);
    register_base_export("recomphook_get_return_s16", recomphook_get_return_s16);
    register_base_export("recomphook_get_return_u16", recomphook_get_return_u16);
    register_base_export("recomphook_get_return_s8", recomphook_get_return_s8);
    register_base_export("recomphook_get_return_u8", recomphook_get_return_u8);
    register_base_export("recomphook_get_return_s64", recomphook_get_return_s64);
    register_base_export("recomphook_get_return_u64", recomphook_get_return_s64);
    register_base_export("recomphook_get_return_float", recomphook_get_return_float);
    register_base_export("recomphook_get_return_double", recomphook_get_return_double);
}

}  // namespace recomp::mods

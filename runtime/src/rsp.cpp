/*
 * Runs RSP tasks by calling translated microcode on the host. The registered callback picks a
 * function for each task, and run_rsp_task fills dmem before calling it. Until set_rsp_callbacks
 * supplies a lookup, tasks fail.
 */
#include "runtime/src/rsp.h"

#include <cstdio>
#include <cstring>

#include "common/game_memory.h"

namespace recomp {

uint8_t dmem[kDmemSize];
uint16_t rsp_reciprocal_table[kRspTableSize];
uint16_t rsp_inverse_sqrt_table[kRspTableSize];

namespace {
RspCallbacks rsp_callbacks;
}

void set_rsp_callbacks(const RspCallbacks& callbacks) { rsp_callbacks = callbacks; }

void rsp_constants_init() {
    // For k = 0 the formula gives 0x20000, which 16 bits would cut to 0.
    rsp_reciprocal_table[0] = 0xFFFF;
    for (uint64_t k = 1; k < kRspTableSize; k++) {
        rsp_reciprocal_table[k] = static_cast<uint16_t>((((1ull << 34) / (512 + k)) + 1) >> 8);
    }
    for (uint64_t k = 0; k < kRspTableSize; k++) {
        const uint64_t a = (512 + k) >> (k & 1);
        // Finds the largest b with a * b * b below 2^44: k = 0 ends at b = 185363, stored as
        // 0x6A09.
        uint64_t b = 1ull << 17;
        while (a * (b + 1) * (b + 1) < (1ull << 44)) b++;
        rsp_inverse_sqrt_table[k] = static_cast<uint16_t>(b >> 1);
    }
}

bool run_rsp_task(uint8_t* rdram, const OSTask* task) {
    RspUcodeFunc* ucode = rsp_callbacks.get_rsp_microcode ? rsp_callbacks.get_rsp_microcode(task) : nullptr;
    if (ucode == nullptr) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task->type);
        return false;
    }
    std::memcpy(dmem + kDmemTaskSlot, task, sizeof(OSTask));
    const uint32_t data_phys = task->ucode_data & 0xFFFFF8u;
    // Ends at 0xF80, below the task slot at 0xFC0, so the task stays intact.
    for (uint32_t i = 0; i < kDmemDataBytes; i++) dmem_store_u8(i, load_u8(rdram, phys_to_addr(data_phys + i)));
    const uint32_t reason = ucode(rdram, task->ucode);
    if (reason == 1) return true;
    std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task->type, static_cast<int>(reason));
    return false;
}

}  // namespace recomp

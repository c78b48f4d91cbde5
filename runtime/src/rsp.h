#pragma once
// The runtime's side of the RSP: data memory, the reciprocal tables and the task runner.
#include <cstdint>

#include "common/os_task.h"

namespace recomp {

// A translated microcode: (rdram, game address of its text) -> exit reason; 1 is a normal break.
using RspUcodeFunc = uint32_t(uint8_t* rdram, uint32_t ucode_addr);

struct RspCallbacks {
    RspUcodeFunc* (*get_rsp_microcode)(const OSTask* task) = nullptr;
};

constexpr uint32_t kDmemSize = 0x1000;
constexpr uint32_t kDmemTaskSlot = 0xFC0;
constexpr uint32_t kDmemDataBytes = 0xF80;
constexpr int kRspTableSize = 512;

// Data memory holds words in host order: byte a lives at (a ^ 3).
extern uint8_t dmem[kDmemSize];
extern uint16_t rsp_reciprocal_table[kRspTableSize];
extern uint16_t rsp_inverse_sqrt_table[kRspTableSize];

inline uint8_t dmem_load_u8(uint32_t a) { return dmem[(a ^ 3) & (kDmemSize - 1)]; }
inline void dmem_store_u8(uint32_t a, uint8_t v) { dmem[(a ^ 3) & (kDmemSize - 1)] = v; }

void set_rsp_callbacks(const RspCallbacks& callbacks);
void rsp_constants_init();
bool run_rsp_task(uint8_t* rdram, const OSTask* task);

}  // namespace recomp

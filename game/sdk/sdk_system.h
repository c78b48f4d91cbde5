#pragma once
// Small SDK routines of the game image: the faulted-thread query, the game's own (silent) debug
// printf, and the graphics-task address translation.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kFaultedThread = 0x80099E64;  // u32 thread record, as the image loads it
constexpr uint32_t kPhysicalTask = 0x800E2260;   // 64-byte copy made by task_to_physical

void get_faulted_thread(uint8_t* rdram, CpuContext* ctx);  // -> v0 faulted_thread
void debug_print_stub(uint8_t* rdram, CpuContext* ctx);    // a0 format, a1.. arguments; prints nothing
void task_to_physical(uint8_t* rdram, CpuContext* ctx);    // a0 task record -> v0 its physical copy

}  // namespace zrv::game

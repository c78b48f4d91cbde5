#pragma once
// The runtime's replacements of console-library routines: host functions with the shape of a
// translated function, entered in the code-section table at the game addresses of the routines they
// replace (lists in game/os_library/). Each unpacks the console calling convention (os_call.h), calls
// its back end and writes the result back into the context.
//
// This header declares the entries whose back ends are the threads, message queues, 64-bit arithmetic
// and address translation, plus the shared empty and constant functions. Other back ends (events, VI,
// timers, controllers, audio, rumble, task start, cartridge and PI) declare theirs in their own header
// beside this one and list them in their own file under game/os_library/.
#include <cstdint>

#include "common/cpu_context.h"

namespace n64os {

// Shared by every entry of their kind (identical routines are folded into one host function).
// empty_function is also the runtime's and the shell's shared "do nothing" function.
void empty_function(uint8_t* rdram, recomp::CpuContext* ctx);
void no_op_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void return_zero_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void return_one_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

// Address translation: 0x80000000..0xBFFFFFFF masked with 0x1FFFFFFF, anything else unchanged.
uint32_t virtual_to_physical(uint32_t addr);
void osVirtualToPhysical_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

// Threads.
void osCreateThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osStartThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osStopThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osDestroyThread_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osSetThreadPri_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osGetThreadPri_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

// Message queues.
void osCreateMesgQueue_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osSendMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osJamMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osRecvMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

// The compiler's 64-bit arithmetic routines (operands a0:a1 and a2:a3, result v0:v1 or f0).
void __ull_rem_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void __ull_div_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void __ll_div_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void __ll_mul_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void __ull_to_d_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void __ull_to_f_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace n64os

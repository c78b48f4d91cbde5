#pragma once
// Replacement entries whose back ends are the event threads, the VI state, the task start and
// console time (code-section list in game/os_library/).
#include <cstdint>

#include "common/cpu_context.h"

namespace n64os {

void osSetEventMesg_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osViBlack_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osViSetMode_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osViSetSpecialFeatures_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osViSwapBuffer_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osViGetCurrentFramebuffer_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osViSetEvent_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osSpTaskStartGo_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

void osGetCount_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osGetTime_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osSetTimer_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace n64os

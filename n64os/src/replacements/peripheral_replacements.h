#pragma once
// Replacement entries whose back ends are the controller, rumble and audio front ends (code-section
// list in game/os_library/).
#include <cstdint>

#include "common/cpu_context.h"

namespace n64os {

void osContInit_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osContStartQuery_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osContGetQuery_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osContStartReadData_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osContGetReadData_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

void osMotorInit_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osMotorStart_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osMotorStop_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

void osAiSetNextBuffer_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osAiSetFrequency_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osAiGetLength_recomp(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace n64os

#pragma once
// A car's wheel effects once per race step: smoke and skid marks from each wheel's slide.
#include "game/abi.h"

namespace zrv::game {

void car_wheel_effects(uint8_t* rdram, CpuContext* ctx);    // a0 car
void wheel_lay_skid_mark(uint8_t* rdram, CpuContext* ctx);  // a0 WheelRecord

}  // namespace zrv::game

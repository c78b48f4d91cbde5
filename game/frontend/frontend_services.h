#pragma once
// Front-end functions that the kernel calls.
#include "game/abi.h"
#include "game/frontend/sprite.h"  // float_to_int_trunc

namespace zrv::game {

constexpr uint32_t kFrontEndEntry = 0x8004E8BC;  // the front end's first game state

void front_end_entry(uint8_t* rdram, CpuContext* ctx);  // a game state
void startup_screens(uint8_t* rdram, CpuContext* ctx);  // the boot-time screens, run once

}  // namespace zrv::game

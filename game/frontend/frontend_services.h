#pragma once
// Front-end functions that the kernel and the career call.
#include "game/abi.h"
#include "game/game_states.h"
#include "game/frontend/sprite.h"  // float_to_int_trunc

namespace zrv::game {

void startup_screens(uint8_t* rdram, CpuContext* ctx);  // the boot-time screens, run once
void str_copy_max12(uint8_t* rdram, CpuContext* ctx);   // a0 destination (13 bytes), a1 text

}  // namespace zrv::game

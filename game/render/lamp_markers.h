#pragma once
// Lamp markers: a glow's sprite placed at a projected point of the scene.
#include "game/abi.h"

namespace zrv::game {

// a0 GlowRecord, a1 address of the word holding the chain's last link address, a2 lamp position (Vec3).
void draw_lamp_marker(uint8_t* rdram, CpuContext* ctx);
// a0 car record: the markers of its lamps, behind its body chain.
void draw_car_lamp_markers(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

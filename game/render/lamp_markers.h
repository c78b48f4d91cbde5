#pragma once
// Lamp markers: a tiny filled rectangle at each lamp's projected point, drawn with the scene so that
// the glow can later count how much of it the scene left visible.
#include "game/abi.h"

namespace zrv::game {

// a0 GlowRecord, a1 address of the word holding the chain's last link address, a2 lamp position (Vec3).
void draw_lamp_marker(uint8_t* rdram, CpuContext* ctx);
// a0 car record: the markers of its lamps, behind its body chain.
void draw_car_lamp_markers(uint8_t* rdram, CpuContext* ctx);
// a0 output (f32 screen x, y in quarter pixels, then w), a1 point relative to the camera (Vec3);
// v0 1 when the point is in front of the camera and inside the view.
void project_point(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

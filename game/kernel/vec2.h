#pragma once
// Vec2 arithmetic, with the conventions of vec3.h.
#include "game/abi.h"

namespace zrv::game {

void vec2_copy(uint8_t* rdram, CpuContext* ctx);                 // a0 dst, a1 src
void vec2_set(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 x, a2 y
void vec2_negate_in_place(uint8_t* rdram, CpuContext* ctx);      // a0 v
void vec2_add_in_place(uint8_t* rdram, CpuContext* ctx);         // a0 a, a1 b
void vec2_add(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 a, a2 b
void vec2_add_scaled_in_place(uint8_t* rdram, CpuContext* ctx);  // a0 a, a1 b, a2 s
void vec2_add_scaled(uint8_t* rdram, CpuContext* ctx);           // a0 dst, a1 a, a2 b, a3 s
void vec2_sub_in_place(uint8_t* rdram, CpuContext* ctx);         // a0 a, a1 b
void vec2_sub(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 a, a2 b
void vec2_div_in_place(uint8_t* rdram, CpuContext* ctx);         // a0 v, a1 s
void vec2_scale_in_place(uint8_t* rdram, CpuContext* ctx);       // a0 v, a1 s
void vec2_scale(uint8_t* rdram, CpuContext* ctx);                // a0 dst, a1 v, a2 s
void vec2_dot(uint8_t* rdram, CpuContext* ctx);                  // a0 a, a1 b -> f0
void vec2_cross(uint8_t* rdram, CpuContext* ctx);                // a0 a, a1 b -> f0
void vec2_midpoint(uint8_t* rdram, CpuContext* ctx);             // a0 dst, a1 a, a2 b
void vec2_lerp(uint8_t* rdram, CpuContext* ctx);                 // a0 dst, a1 a, a2 b, a3 t
void vec2_direction(uint8_t* rdram, CpuContext* ctx);            // a0 dst, a1 a, a2 b
void vec2_normalize_in_place(uint8_t* rdram, CpuContext* ctx);   // a0 v
void vec2_normalize(uint8_t* rdram, CpuContext* ctx);            // a0 dst, a1 src
void vec2_distance(uint8_t* rdram, CpuContext* ctx);             // a0 a, a1 b -> f0
void vec2_length(uint8_t* rdram, CpuContext* ctx);               // a0 v -> f0
void vec2_length_sq(uint8_t* rdram, CpuContext* ctx);            // a0 v -> f0
void vec2_perp_ccw(uint8_t* rdram, CpuContext* ctx);             // a0 dst, a1 src
void vec2_perp_cw(uint8_t* rdram, CpuContext* ctx);              // a0 dst, a1 src

}  // namespace zrv::game

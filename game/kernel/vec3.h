#pragma once
// Vec3 arithmetic. dst, a, b, v and src are game addresses of Vec3s; s and t are floats passed as
// their bits in an argument word; float results in f0. All single precision, in the order written.
#include "game/abi.h"

namespace zrv::game {

void vec3_copy(uint8_t* rdram, CpuContext* ctx);                 // a0 dst, a1 src
void vec3_set(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 x, a2 y, a3 z
void vec3_negate_in_place(uint8_t* rdram, CpuContext* ctx);      // a0 v
void vec3_negate(uint8_t* rdram, CpuContext* ctx);               // a0 dst, a1 src
void vec3_length(uint8_t* rdram, CpuContext* ctx);               // a0 v -> f0
void vec3_length_sq(uint8_t* rdram, CpuContext* ctx);            // a0 v -> f0
void vec3_add_in_place(uint8_t* rdram, CpuContext* ctx);         // a0 a, a1 b
void vec3_add(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 a, a2 b
void vec3_add_scaled_in_place(uint8_t* rdram, CpuContext* ctx);  // a0 a, a1 b, a2 s
void vec3_add_scaled(uint8_t* rdram, CpuContext* ctx);           // a0 dst, a1 a, a2 b, a3 s
void vec3_dot(uint8_t* rdram, CpuContext* ctx);                  // a0 a, a1 b -> f0
void vec3_sub_in_place(uint8_t* rdram, CpuContext* ctx);         // a0 a, a1 b
void vec3_sub(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 a, a2 b
void vec3_div_in_place(uint8_t* rdram, CpuContext* ctx);         // a0 v, a1 s
void vec3_div(uint8_t* rdram, CpuContext* ctx);                  // a0 dst, a1 v, a2 s
void vec3_scale_in_place(uint8_t* rdram, CpuContext* ctx);       // a0 v, a1 s
void vec3_scale(uint8_t* rdram, CpuContext* ctx);                // a0 dst, a1 v, a2 s
void vec3_cross(uint8_t* rdram, CpuContext* ctx);                // a0 dst, a1 a, a2 b
void vec3_midpoint(uint8_t* rdram, CpuContext* ctx);             // a0 dst, a1 a, a2 b
void vec3_lerp(uint8_t* rdram, CpuContext* ctx);                 // a0 dst, a1 a, a2 b, a3 t
void vec3_distance(uint8_t* rdram, CpuContext* ctx);             // a0 a, a1 b -> f0
void vec3_distance_sq(uint8_t* rdram, CpuContext* ctx);          // a0 a, a1 b -> f0
void vec3_direction(uint8_t* rdram, CpuContext* ctx);            // a0 dst, a1 a, a2 b
void vec3_normalize_in_place(uint8_t* rdram, CpuContext* ctx);   // a0 v
void vec3_normalize(uint8_t* rdram, CpuContext* ctx);            // a0 dst, a1 src
// The shared square-root tail of the length and distance routines: f0 = sqrt(f0).
void vec_sqrt_tail(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

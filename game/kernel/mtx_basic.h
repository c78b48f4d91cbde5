#pragma once
// The game's own 4x4 matrix routines (Mtx44 and MtxFixed of math_types.h).
#include "game/abi.h"
#include "game/kernel/frame_allocators.h"

namespace zrv::game {

// Top of the per-frame pool that MtxFixed blocks are taken from (grows down).
using frame_pool::kFramePoolTop;

void mtx_float_to_fixed(uint8_t* rdram, CpuContext* ctx);            // a0 Mtx44 src, a1 MtxFixed dst
void mtx_float_to_fixed_alloc(uint8_t* rdram, CpuContext* ctx);      // a0 Mtx44 src -> v0 new MtxFixed
void vec3_from_fixed16(uint8_t* rdram, CpuContext* ctx);             // a0 Vec3 dst, a1 Fixed16Vec3 src
void mtx_scale_rotation(uint8_t* rdram, CpuContext* ctx);            // a0 m, a1 s
void mtx_transpose(uint8_t* rdram, CpuContext* ctx);                 // a0 dst, a1 src
void mtx_view_rotation_from_basis(uint8_t* rdram, CpuContext* ctx);  // a0 dst, a1 m
void mtx_z_rotation_from_matrix(uint8_t* rdram, CpuContext* ctx);    // a0 dst, a1 m, a2 s
void mtx_copy(uint8_t* rdram, CpuContext* ctx);                      // a0 dst, a1 src
void mtx_fixed_copy_translate(uint8_t* rdram, CpuContext* ctx);      // a0 dst, a1 src, a2 Fixed16Vec3
void mtx_identity(uint8_t* rdram, CpuContext* ctx);                  // a0 m
void fixed_max_if_zero(uint8_t* rdram, CpuContext* ctx);             // a0 word -> v0 0 or 0x7FFF0000

}  // namespace zrv::game

#pragma once
// The console SDK's matrix builders in float (Mtx44) and fixed-point (MtxFixed) form, concatenation,
// point transform and the conversions between the two forms. Float arguments after the first word
// travel as their bits in argument words (stack words from sp + 16 beyond a3).
#include "game/abi.h"

namespace zrv::game {

void mtx_identity_f(uint8_t* rdram, CpuContext* ctx);          // a0 Mtx44
void mtx_identity_fixed(uint8_t* rdram, CpuContext* ctx);      // a0 MtxFixed
void mtx_scale_f(uint8_t* rdram, CpuContext* ctx);             // a0 Mtx44, a1 sx, a2 sy, a3 sz
void mtx_scale_fixed(uint8_t* rdram, CpuContext* ctx);         // a0 MtxFixed, a1..a3 as above
void mtx_rotate_axis_f(uint8_t* rdram, CpuContext* ctx);       // a0 Mtx44, a1 angle, a2/a3/sp+16 axis
void mtx_rotate_axis_fixed(uint8_t* rdram, CpuContext* ctx);   // a0 MtxFixed, rest as above
void mtx_view_reflect_f(uint8_t* rdram, CpuContext* ctx);      // a0 Mtx44, a1 ReflectAxes, eye, target, up
void mtx_view_reflect_fixed(uint8_t* rdram, CpuContext* ctx);  // a0 MtxFixed, rest as above
void mtx_perspective_f(uint8_t* rdram, CpuContext* ctx);       // a0 Mtx44, a1 u16 norm or 0, fovy, aspect, near, far, scale
void mtx_perspective_fixed(uint8_t* rdram, CpuContext* ctx);   // a0 MtxFixed, rest as above
void mtx_concat_f(uint8_t* rdram, CpuContext* ctx);            // a0 A, a1 B, a2 out = A x B
void mtx_transform_point_f(uint8_t* rdram, CpuContext* ctx);   // a0 Mtx44, a1..a3 x y z, sp+16..24 result addresses
void mtx_fixed_from_float(uint8_t* rdram, CpuContext* ctx);    // a0 Mtx44 src, a1 MtxFixed dst
void mtx_float_from_fixed(uint8_t* rdram, CpuContext* ctx);    // a0 Mtx44 dst, a1 MtxFixed src

}  // namespace zrv::game

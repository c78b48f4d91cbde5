#pragma once
// The RSP's vector unit over `RspState`: eight 16-bit lanes per register, the 48-bit accumulator per
// lane, the flag registers VCO, VCC and VCE, and the divide unit. Each operation works lane by lane as
// the console's instruction does, including its element selection of vt, its accumulator write and the
// clamp of its read-out, so the microcode's arithmetic comes out bit for bit.
//
// Operands are register numbers (0..31). `e` is the instruction's element field for vt: 0 whole
// register, 2/3 pairs, 4..7 one lane per half, 8..15 one lane broadcast.
#include <cstdint>

#include "recomp/rsp/rsp_state.h"

namespace zrv::rsp::vu {

// The vt lane that element field `e` feeds into lane `lane`.
uint32_t element_lane(uint32_t e, uint32_t lane);

// The accumulator of one lane as a signed 48-bit value.
int64_t acc_get(const RspState& s, uint32_t lane);
void acc_set(RspState& s, uint32_t lane, int64_t value);

// Multiplies. F: fractional (s x t x 2; VMULF and VMULU add 0x8000 to round). L, M, N, H: the four
// partial products of a 32-bit multiply (low x low >> 16, signed x unsigned, unsigned x signed,
// signed x signed << 16). MUL/MUD set the accumulator, MAC/MAD add to it.
void vmulf(RspState& s, int vd, int vs, int vt, int e);
void vmulu(RspState& s, int vd, int vs, int vt, int e);
void vmacf(RspState& s, int vd, int vs, int vt, int e);
void vmacu(RspState& s, int vd, int vs, int vt, int e);
void vmudl(RspState& s, int vd, int vs, int vt, int e);
void vmudm(RspState& s, int vd, int vs, int vt, int e);
void vmudn(RspState& s, int vd, int vs, int vt, int e);
void vmudh(RspState& s, int vd, int vs, int vt, int e);
void vmadl(RspState& s, int vd, int vs, int vt, int e);
void vmadm(RspState& s, int vd, int vs, int vt, int e);
void vmadn(RspState& s, int vd, int vs, int vt, int e);
void vmadh(RspState& s, int vd, int vs, int vt, int e);

// Adds and subtracts. VADD/VSUB include the VCO carry and saturate; VADDC/VSUBC wrap and set VCO.
void vadd(RspState& s, int vd, int vs, int vt, int e);
void vsub(RspState& s, int vd, int vs, int vt, int e);
void vaddc(RspState& s, int vd, int vs, int vt, int e);
void vsubc(RspState& s, int vd, int vs, int vt, int e);
void vabs(RspState& s, int vd, int vs, int vt, int e);
// Bitwise NOR (all ones from v0, v0).
void vnor(RspState& s, int vd, int vs, int vt, int e);

// Selects: compares set VCC and pick vs or vt; VMRG picks under VCC; VCH and VCL are the clip
// compares (high half, then low half of a 32-bit value).
void vlt(RspState& s, int vd, int vs, int vt, int e);
void veq(RspState& s, int vd, int vs, int vt, int e);
void vne(RspState& s, int vd, int vs, int vt, int e);
void vge(RspState& s, int vd, int vs, int vt, int e);
void vmrg(RspState& s, int vd, int vs, int vt, int e);
void vch(RspState& s, int vd, int vs, int vt, int e);
void vcl(RspState& s, int vd, int vs, int vt, int e);

// Reads one accumulator part without clamping: e = 8 high, 9 middle, 10 low.
void vsar(RspState& s, int vd, int e);

// The divide unit: vd lane `de` gets the result of vt lane (e AND 7). The L forms take a 16-bit
// input, or the low half of a 32-bit one after an H form; the H forms load the high half of the
// next input and read out the high half of the last result.
void vrcp(RspState& s, int vd, int de, int vt, int e);
void vrcpl(RspState& s, int vd, int de, int vt, int e);
void vrcph(RspState& s, int vd, int de, int vt, int e);
void vrsq(RspState& s, int vd, int de, int vt, int e);
void vrsql(RspState& s, int vd, int de, int vt, int e);
void vrsqh(RspState& s, int vd, int de, int vt, int e);

// The divide unit's two functions of a 32-bit input, over the runtime's 512-entry tables.
int32_t reciprocal(int32_t input);
int32_t inverse_sqrt(int32_t input);

}  // namespace zrv::rsp::vu

#pragma once
// The RSP's register file and the microcode's view of data memory. DMEM itself is the runtime's
// (`recomp::dmem`, words in host order); these helpers read and write it in the RSP's big-endian
// address order, every address taken modulo 4 KB.
#include <cstdint>

#include "runtime/src/rsp.h"

namespace zrv::rsp {

struct RspState {
    uint32_t r[32];       // scalar registers; r[0] is kept 0
    int16_t v[32][8];     // vector registers, lane 0 first
    uint16_t acc_high[8];  // the 48-bit accumulator per lane, in three parts
    uint16_t acc_mid[8];
    uint16_t acc_low[8];
    uint16_t vco;  // carry (low 8) and not-equal (high 8)
    uint16_t vcc;  // compare (low 8) and its second half (high 8)
    uint8_t vce;
    int32_t div_in;
    int32_t div_out;
    bool div_double;  // the next reciprocal takes the high half set by the previous one
};

// Kept between tasks; touched only by the SP Task Thread.
extern RspState rsp_state;

constexpr uint32_t kDmemMask = recomp::kDmemSize - 1;

inline uint8_t dmem_u8(uint32_t a) { return recomp::dmem_load_u8(a); }
inline void dmem_set_u8(uint32_t a, uint8_t v) { recomp::dmem_store_u8(a, v); }
inline uint16_t dmem_u16(uint32_t a) { return static_cast<uint16_t>((dmem_u8(a) << 8) | dmem_u8(a + 1)); }
inline void dmem_set_u16(uint32_t a, uint16_t v) {
    dmem_set_u8(a, static_cast<uint8_t>(v >> 8));
    dmem_set_u8(a + 1, static_cast<uint8_t>(v));
}
inline uint32_t dmem_u32(uint32_t a) { return (static_cast<uint32_t>(dmem_u16(a)) << 16) | dmem_u16(a + 2); }
inline void dmem_set_u32(uint32_t a, uint32_t v) {
    dmem_set_u16(a, static_cast<uint16_t>(v >> 16));
    dmem_set_u16(a + 2, static_cast<uint16_t>(v));
}

}  // namespace zrv::rsp

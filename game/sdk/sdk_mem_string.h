#pragma once
// The console SDK's byte copy, clear and string routines (the formatter uses the string ones).
#include "game/abi.h"

namespace zrv::game {

void copy_bytes(uint8_t* rdram, CpuContext* ctx);         // a0 src, a1 dst, a2 count -> v0 dst; overlap-safe
void copy_bytes_simple(uint8_t* rdram, CpuContext* ctx);  // a0 dst, a1 src, a2 count -> v0 dst; front to back
void zero_bytes(uint8_t* rdram, CpuContext* ctx);         // a0 addr, a1 count
void str_length(uint8_t* rdram, CpuContext* ctx);         // a0 string -> v0 length
void str_find_char(uint8_t* rdram, CpuContext* ctx);      // a0 string, a1 char -> v0 address or 0

}  // namespace zrv::game

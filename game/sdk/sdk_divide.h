#pragma once
// Division with quotient and remainder records, as the formatter's number conversions use them.
//   QuotRem32: s32 quotient at +0, s32 remainder at +4
//   QuotRem64: s64 quotient at +0, s64 remainder at +8 (high words first)
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kQuotRem32Size = 8;
constexpr uint32_t kQuotRem64Size = 16;

void divide_long(uint8_t* rdram, CpuContext* ctx);       // a0 QuotRem32, a1 dividend, a2 divisor -> v0 a0
void divide_long_long(uint8_t* rdram, CpuContext* ctx);  // a0 QuotRem64, a2:a3 dividend, sp+16:20 divisor -> v0 a0

}  // namespace zrv::game

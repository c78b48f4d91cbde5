#pragma once
// The formatter's number conversions into the FormatSpec's text.
#include "game/abi.h"

namespace zrv::game {

void format_integer(uint8_t* rdram, CpuContext* ctx);       // a0 FormatSpec, a1 conversion
void format_float(uint8_t* rdram, CpuContext* ctx);         // a0 FormatSpec, a1 conversion
// s0 FormatSpec, s1 significant digits, s2 decimal exponent (s16), s3 digit count (s16), s4 conversion
void format_float_digits(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

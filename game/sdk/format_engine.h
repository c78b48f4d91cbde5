#pragma once
// The console SDK's printf engine as the game image carries it: format_to_buffer builds menu texts in
// game memory; format_engine walks the format and hands the pieces to an output routine called by its
// game address; format_field and the number converters (format_numbers.h) fill a FormatSpec.
#include "game/abi.h"

namespace zrv::game {

void format_to_buffer(uint8_t* rdram, CpuContext* ctx);      // a0 buffer, a1 format, a2.. arguments -> v0 length
void format_out_to_buffer(uint8_t* rdram, CpuContext* ctx);  // a0 dst, a1 chars, a2 count -> v0 dst + count
void format_engine(uint8_t* rdram, CpuContext* ctx);         // a0 output routine, a1 dest, a2 format, a3 arg pointer -> v0 count
void format_field(uint8_t* rdram, CpuContext* ctx);          // s0 FormatSpec, a1 conversion, a2 &arg pointer, a3 text buffer

}  // namespace zrv::game

#pragma once
// The six-channel music sequencer: song start and reset, one tick, the row tick and the other ticks'
// effects, and the unpacking of a packed pattern row.
#include "game/abi.h"

namespace zrv::game {

void song_start(uint8_t* rdram, CpuContext* ctx);
void song_reset(uint8_t* rdram, CpuContext* ctx);
void sequencer_tick(uint8_t* rdram, CpuContext* ctx);
void sequencer_row(uint8_t* rdram, CpuContext* ctx);
void sequencer_tick_effects(uint8_t* rdram, CpuContext* ctx);  // a0 tick 1..speed-1
void pattern_row_unpack(uint8_t* rdram, CpuContext* ctx);      // a0 packed row; v0 the address after it

}  // namespace zrv::game

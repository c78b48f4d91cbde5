#pragma once
// The game's controller reading: pad records bound to ports, reads started and collected on the
// serial interface, and the hand-over of a prepared input snapshot.
#include "game/abi.h"

namespace zrv::game {

void input_block_bind(uint8_t* rdram, CpuContext* ctx);      // a0 InputBlock: binds its four pad records to ports 0..3
void start_pad_read(uint8_t* rdram, CpuContext* ctx);        // starts a controller read on the serial interface
void read_and_map_pads(uint8_t* rdram, CpuContext* ctx);     // a0 InputBlock: collects the read and maps the pads
void apply_input_snapshot(uint8_t* rdram, CpuContext* ctx);  // a0 InputBlock, a1 snapshot block

}  // namespace zrv::game

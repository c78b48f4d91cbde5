#pragma once
// The signals through which the CPU waits for vertex batches that the signal processor transforms in
// the middle of a frame: one signal command per batch in the transform list, one break message per
// signal on the signal queue, one wait per message in the order they were written.
#include "game/abi.h"

namespace zrv::game {

void init_rsp_signal_queue(uint8_t* rdram, CpuContext* ctx);
void reset_rsp_signal_count(uint8_t* rdram, CpuContext* ctx);
void emit_rsp_signal(uint8_t* rdram, CpuContext* ctx);
void wait_rsp_signal(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

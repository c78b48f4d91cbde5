#pragma once
// The kernel's DMA relay thread: passes the completion of every PI transfer on to pi_dma_queue.
#include "game/abi.h"

namespace zrv::game {

void dma_done_thread(uint8_t* rdram, CpuContext* ctx);  // thread argument (not read); never returns

}  // namespace zrv::game

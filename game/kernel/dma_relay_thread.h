#pragma once
// The kernel's DMA relay thread: collects the completion of every PI transfer that the DMA code starts
// and passes it on to pi_dma_queue, where the DMA waits take it.
#include "game/abi.h"
#include "game/kernel/kernel_layout.h"

namespace zrv::game {

using kernel_layout::kEventMesgToken;
constexpr uint32_t kDmaDoneThreadEntry = kernel_layout::kDmaDoneThread.entry;
constexpr uint32_t kDmaMarkDoneLabel = 0x8009A050;  // game text passed to the profiler mark

void dma_done_thread(uint8_t* rdram, CpuContext* ctx);  // thread argument (not read); never returns

}  // namespace zrv::game

#pragma once
// The kernel's DMA relay thread: collects the completion of every PI transfer that the DMA code starts
// and passes it on to pi_dma_queue, where the DMA waits take it.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kEventMesgToken = 0x800AAAC8;  // its address is the message of every relay send
constexpr uint32_t kDmaDoneThreadEntry = 0x80001930;
constexpr uint32_t kDmaMarkDoneLabel = 0x8009A050;  // game text passed to the profiler mark

void dma_done_thread(uint8_t* rdram, CpuContext* ctx);  // thread argument (not read); never returns

}  // namespace zrv::game

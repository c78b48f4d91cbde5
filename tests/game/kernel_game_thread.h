#pragma once
// Running kernel code where it runs in the game: on a game thread under the runtime's scheduler,
// beside an idle thread, with the DMA relay thread started as the kernel starts it. For use inside a
// child process (zrv::test::run_in_child): the threads live until the process ends.
#include <cstdint>
#include <functional>
#include <span>

#include "common/cpu_context.h"
#include "tests/kit/test_code_table.h"

namespace zrv::test {

using GameBody = std::function<void(uint8_t* rdram, recomp::CpuContext* ctx)>;

// Game memory, a registered game and a code table with the kernel's relay entry, then `body` as a
// game thread of priority 10. Returns the game memory once the body has returned; nullptr when it did
// not return within `timeout_s`. `extra` enters more functions in the code table (thread entries).
uint8_t* run_game_body(const GameBody& body, double timeout_s = 30.0, std::span<const TestFunction> extra = {});

// What start_system_threads does for DMA: creates pi_dma_queue and starts the relay thread (priority
// 60), which creates the reply queue and blocks in its first receive before this returns.
void start_dma_relay(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace zrv::test

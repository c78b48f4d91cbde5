#pragma once
// Running sound-driver code on a game thread under the real runtime, with a cartridge image in place,
// pi_dma_queue created and the loader started (its entry in the code table), inside a child process.
#include <cstdint>
#include <vector>

#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

// Runs `body` in a child process; expects it to finish and every expectation in it to pass.
// Without `start_loader` the loader's entry is in the code table but the body starts it (as the
// driver's start does).
void run_sound_case(const std::vector<uint8_t>& rom, const GameBody& body, bool start_loader = true);
// Runs `body` in a child process that ends after `seconds` whether or not the body finished.
ProcessResult run_sound_child(const std::vector<uint8_t>& rom, const GameBody& body, double seconds,
                              bool start_loader = true);

// A game-side call from the body's thread, with a stack area below the body's own.
inline Call game_call(uint8_t* rdram, recomp::CpuContext* ctx) {
    return Call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
}

}  // namespace zrv::test

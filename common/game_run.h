#pragma once
// What the console OS layer's threads ask of the runtime about the game's run: whether a game has
// started, whether it has exited, and the body that every game thread runs. The runtime defines them.
#include <atomic>
#include <cstdint>

namespace recomp {

bool is_game_started();

// The body of every game thread, on the thread's own host thread: a fresh context with sp and a0 set,
// the current game's thread-create callback, then the entry function found by its game address.
void run_game_entry(uint8_t* rdram, uint32_t entry, uint64_t sp, uint64_t arg);

// The game-exited flag polled by the runtime's long-running threads; nothing sets it in this system.
extern std::atomic<bool> game_exited;

}  // namespace recomp

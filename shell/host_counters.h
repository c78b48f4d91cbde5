#pragma once
// Counters and pointers that the shell's callbacks keep and that the log clock, the audio output,
// the RDP glue, the run monitor and the memory watch read from other threads.
#include <atomic>
#include <cstdint>

namespace zrv::shell {

extern std::atomic<uint64_t> vi_counter;           // VI retraces seen by the VI callback
extern std::atomic<uint64_t> gfx_task_count;       // graphics tasks that reached the renderer
extern std::atomic<uint64_t> screen_update_count;  // screen updates the renderer was asked for
extern std::atomic<uint8_t*> rdram_base_ptr;       // game memory, null until the game's init callback
extern std::atomic<uint16_t> player1_buttons;      // the button word last returned for port 0

uint64_t vi_count();
// The runtime's VI callback: one more retrace.
void vi_callback();

}  // namespace zrv::shell

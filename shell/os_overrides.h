#pragma once
// The shell's own versions of console-library calls that the translated game makes at its call sites:
// each does the host's extra work and then continues with the runtime's version, so the game sees
// the same results. Also the host-side senders of the SP, SP_BREAK and DP messages that the game
// registered, and the wait for the running task's SIG0.
#include <atomic>
#include <cstdint>

#include "common/cpu_context.h"

namespace zrv::shell {

// The console's event numbers the shell remembers.
constexpr uint32_t kEventSp = 4;
constexpr uint32_t kEventDp = 9;
constexpr uint32_t kEventSpBreak = 11;
constexpr int kEventCount = 16;

// Queue and message the game last registered per event; queue 0: not registered.
extern std::atomic<uint32_t> event_queue_table[kEventCount];
extern std::atomic<uint32_t> event_message_table[kEventCount];

// Remembers the queue and message of events 4, 9 and 11 (message first, so a sender racing with a
// re-registration pairs at worst the new message with the old queue) and prints the "[evt]" line;
// any other event is left alone.
void remember_event_message(uint32_t event, uint32_t queue, uint32_t message);

// Host threads: queue the remembered message of SP, SP_BREAK or DP; false while the game has not
// registered that event.
bool send_sp_event();
bool send_sp_break_event();
bool send_dp_event();

// Polls for SIG0 up to `count` times, 1 ms apart, and once more; true as soon as a poll took it.
bool wait_for_sig0(int count);

// Graphics tasks are routed to the translated microcode as type 0x1001 while it is on; the word
// stays rewritten in the task record.
void route_graphics_task(uint8_t* rdram, uint32_t task);

// The game's entry address as a register holds it.
uint64_t game_entry_address();

// Game-facing calls (rdram, context), arguments in a0..a2 as the game passed them.
void osViSetEvent(uint8_t* rdram, recomp::CpuContext* ctx);
void osSetEventMesg(uint8_t* rdram, recomp::CpuContext* ctx);
void osSpTaskLoad(uint8_t* rdram, recomp::CpuContext* ctx);
void osSpTaskStartGo(uint8_t* rdram, recomp::CpuContext* ctx);
void osSpTaskYield(uint8_t* rdram, recomp::CpuContext* ctx);
void osViSwapBuffer(uint8_t* rdram, recomp::CpuContext* ctx);
// Also the code-section entry of the library's PIO read.
void osPiReadIo_recomp(uint8_t* rdram, recomp::CpuContext* ctx);
void osPfsPlugPattern(uint8_t* rdram, recomp::CpuContext* ctx);

}  // namespace zrv::shell

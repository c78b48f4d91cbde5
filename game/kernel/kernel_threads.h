#pragma once
// The kernel's boot and threads: the entry, the idle and main threads, the relay threads that turn
// console events into messages on the kernel's queues, the fault thread and the one-time game set-up.
#include "game/abi.h"
#include "game/game_entry.h"

namespace zrv::game {

void boot_main(uint8_t* rdram, CpuContext* ctx);
void idle_thread_main(uint8_t* rdram, CpuContext* ctx);  // never returns
void main_thread_main(uint8_t* rdram, CpuContext* ctx);  // never returns
void start_system_threads(uint8_t* rdram, CpuContext* ctx);
void create_sp_done_queue(uint8_t* rdram, CpuContext* ctx);
void create_dp_done_queue(uint8_t* rdram, CpuContext* ctx);
void wait_sp_done(uint8_t* rdram, CpuContext* ctx);
void wait_dp_done(uint8_t* rdram, CpuContext* ctx);
void sp_event_thread(uint8_t* rdram, CpuContext* ctx);
void dp_event_thread(uint8_t* rdram, CpuContext* ctx);
void vi_retrace_thread(uint8_t* rdram, CpuContext* ctx);
void prenmi_thread(uint8_t* rdram, CpuContext* ctx);
void fault_thread_start(uint8_t* rdram, CpuContext* ctx);
void fault_thread(uint8_t* rdram, CpuContext* ctx);
void game_init(uint8_t* rdram, CpuContext* ctx);
void noop_one_arg(uint8_t* rdram, CpuContext* ctx);  // a0 one word, kept in the caller's first argument slot

// What the pre-reset paths do to the sound: both volumes 0, every sound stopped, the audio work
// area cleared.
void silence_for_reset(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

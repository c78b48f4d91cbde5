#pragma once
// What the shell does on the runtime's threads before game code runs: the game's init callback (once,
// on the start thread, when game memory exists) and the naming of each new game thread.
#include <cstdint>
#include <string>

#include "common/cpu_context.h"

namespace zrv::shell {

// Console memory size word that the game reads.
constexpr uint32_t kMemSizeWord = 0x80000318u;

// Flush-to-zero and denormals-are-zero on the calling thread, as the console's float unit behaves.
void set_console_float_mode();

void on_game_init(uint8_t* rdram, recomp::CpuContext* ctx);

// "zrv thread <id>"; also sets the console float mode and, unless ZRV_NO_PRIO is set, raises the
// calling game thread to above-normal priority.
void game_thread_name_callback(std::string& name, uint8_t* rdram, uint32_t thread);

}  // namespace zrv::shell

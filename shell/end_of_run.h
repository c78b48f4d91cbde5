#pragma once
// Where the run monitor meets the rest of the program: the counters and flags it reads, and the
// end-of-run reports of the other subsystems in their order.
#include <cstdint>

namespace zrv::shell {

uint64_t monitored_vi_count();
uint64_t monitored_task_count();
uint64_t monitored_screen_updates();
uint8_t* monitored_game_memory();
uint16_t monitored_player1_buttons();
bool monitored_window_closed();

// Renderer summary, RSP statistics (with the translated microcode on), RDP back-end statistics, audio
// shutdown (with its WAV file), CPU report, pak report, and the window's end in play mode.
void print_end_of_run_reports();

}  // namespace zrv::shell

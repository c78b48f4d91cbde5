/*
 * Gives the run monitor plain functions over the shell's atomics and the other subsystems, and
 * closes a run by calling their reports one after another. The counters are read with relaxed
 * loads, so each is a valid value but together they are no snapshot of one moment.
 */
#include "shell/end_of_run.h"

#include <algorithm>

#include "audio/audio_output.h"
#include "input/pak/pak_image.h"
#include "recomp/rsp/rsp_host.h"
#include "shell/host_counters.h"
#include "shell/options.h"
#include "shell/runtime_callback_set.h"
#include "shell/system_report.h"
#include "video/rdp_vk.h"
#include "video/window.h"

namespace zrv::shell {

uint64_t monitored_vi_count() { return vi_counter.load(std::memory_order_relaxed); }

uint64_t monitored_task_count() {
    // The larger of the two counts, not their sum: 10 and 7 give 10.
    return std::max(zrv::rsp::lle_task_count(), gfx_task_count.load(std::memory_order_relaxed));
}

uint64_t monitored_screen_updates() { return screen_update_count.load(std::memory_order_relaxed); }

// Null until on_game_init has stored the pointer, so callers must check it.
uint8_t* monitored_game_memory() { return rdram_base_ptr.load(std::memory_order_acquire); }

uint16_t monitored_player1_buttons() { return player1_buttons.load(std::memory_order_relaxed); }

bool monitored_window_closed() { return zrv::video::window_quit_requested(); }

void print_end_of_run_reports() {
    if (zrv::video::NullRenderer* renderer = null_renderer.load()) renderer->print_summary();
    if (lle_enabled) zrv::rsp::print_rsp_stats();
    zrv::video::rdp_vk_print_stats();
    zrv::audio::audio_output_shutdown();
    cpu_report();
    zrv::pak::pak_shutdown_report();
    if (play_mode) zrv::video::window_stop();
}

}  // namespace zrv::shell

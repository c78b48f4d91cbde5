#pragma once
// The in-race menus, the race overlay and the race-end results as the race loop and its frame call
// them. None takes an argument.
#include "game/abi.h"

namespace zrv::game {

void race_sync_paused_flag(uint8_t* rdram, CpuContext* ctx);  // v0 the pause flag now in force
void race_music_update(uint8_t* rdram, CpuContext* ctx);
void racemenu_main(uint8_t* rdram, CpuContext* ctx);
void racemenu_handle_page_input(uint8_t* rdram, CpuContext* ctx);
void racemenu_draw(uint8_t* rdram, CpuContext* ctx);
void race_overlay_draw(uint8_t* rdram, CpuContext* ctx);
void racemenu_apply_pending_adjust(uint8_t* rdram, CpuContext* ctx);
// Rounds the race_results times, updates the course records and opens the results page.
void race_finish_open_results(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

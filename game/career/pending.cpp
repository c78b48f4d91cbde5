// Stand-ins for career functions that are not built yet; each goes when its real body is built.
#include "game/career/race_menu_services.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// None of them is reached by its game address today.
FunctionList career_pending_functions() { return {}; }

// No in-race menu exists: its pause request is whatever the race set, and it neither plays music nor
// draws anything.
void race_sync_paused_flag(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] race_sync_paused_flag");
    const int32_t request = recomp::load_s32(rdram, race_globals::kMenuPauseRequest);
    recomp::store_s32(rdram, race_globals::kPaused, request);
    return_s32(ctx, request);
}
void race_music_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] race_music_update"); }
void racemenu_main(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_main"); }
void racemenu_handle_page_input(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_handle_page_input"); }
void racemenu_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_draw"); }
void race_overlay_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] race_overlay_draw"); }
void racemenu_apply_pending_adjust(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_apply_pending_adjust"); }
// The results page counts as open and its player as having chosen to go on: the race leaves through
// the exit fade to the state the race named.
void race_finish_open_results(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] race_finish_open_results");
    recomp::store_s32(rdram, race_globals::kMenuState, 1);
    start_race_exit_fade(rdram, ctx);
}

}  // namespace zrv::game

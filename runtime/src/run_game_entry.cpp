/*
 * Runs a translated game function on a fresh context, after the game's optional hook has had the
 * chance to change the registers set here.
 */
#include "runtime/src/overlays.h"
#include "runtime/src/recomp.h"

namespace recomp {

void run_game_entry(uint8_t* rdram, uint32_t entry, uint64_t sp, uint64_t arg) {
    const std::optional<GameEntry> game = find_game(get_current_game_id());
    CpuContext ctx;
    reset_context(&ctx);
    ctx.r29 = sp;
    ctx.r4 = arg;
    if (game && game->thread_create_callback != nullptr) game->thread_create_callback(rdram, &ctx);
    get_function(static_cast<int32_t>(entry))(rdram, &ctx);
}

}  // namespace recomp

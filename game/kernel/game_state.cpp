/*
 * Keeps three game function addresses in game memory, the current state and two callbacks, and
 * runs the state loop; the callbacks are only stored here, for the frame code to run.
 */
#include "game/kernel/game_state.h"

#include "game/module_lists.h"

namespace zrv::game {

using recomp::load_u32;
using recomp::store_u32;

void run_game_states(uint8_t* rdram, CpuContext* ctx) {
    // The address is loaded again on each pass, so a change made by set_game_state takes effect
    // only once the running state returns.
    for (;;) call_by_address(rdram, ctx, load_u32(rdram, kGameStateFn));
}

void set_game_state(uint8_t* rdram, CpuContext* ctx) { store_u32(rdram, kGameStateFn, arg_word(rdram, ctx, 0)); }

void is_game_state(uint8_t* rdram, CpuContext* ctx) {
    return_s32(ctx, arg_word(rdram, ctx, 0) == load_u32(rdram, kGameStateFn) ? 1 : 0);
}

void set_pre_submit_callback(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, kPreSubmitCallback, arg_word(rdram, ctx, 0));
}

void set_post_frame_callback(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, kPostFrameCallback, arg_word(rdram, ctx, 0));
}

namespace {
const GameFunction kGameStateFunctions[] = {
    {0x80001D1C, set_pre_submit_callback},
    {0x80001D34, set_post_frame_callback},
    {0x80001D4C, is_game_state},
    {0x80001D70, set_game_state},
    {0x80001D88, run_game_states},
};
}  // namespace

FunctionList game_state_functions() { return kGameStateFunctions; }

}  // namespace zrv::game

#pragma once
// The game-state loop: the main thread calls the current state's function again and again; a state
// names its successor with set_game_state before it returns. Also the frame callbacks handed to the
// renderer's frame code and the frame end.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kPreSubmitCallback = 0x8007D840;  // u32: game function run once before the next task
constexpr uint32_t kPostFrameCallback = 0x8007D844;  // u32: game function run once by the next frame end
constexpr uint32_t kGameStateFn = 0x8007D848;        // u32: game address of the current game state

void run_game_states(uint8_t* rdram, CpuContext* ctx);          // never returns
void set_game_state(uint8_t* rdram, CpuContext* ctx);           // a0 state function
void is_game_state(uint8_t* rdram, CpuContext* ctx);            // a0 state function; v0 1 when it is the current one
void set_pre_submit_callback(uint8_t* rdram, CpuContext* ctx);  // a0 game function or 0
void set_post_frame_callback(uint8_t* rdram, CpuContext* ctx);  // a0 game function or 0

}  // namespace zrv::game

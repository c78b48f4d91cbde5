#pragma once
// The race as a game state: the loop that runs one race step per input snapshot and draws one frame
// per displayed frame, the race step with its stages over all cars, the frame drawing, and the calls
// they make into the race's other modules.
#include "game/abi.h"
#include "game/race/car_particles.h"  // car_particles_init, car_particles_step
#include "game/race/race_globals.h"
#include "game/race/race_services.h"  // start_race_exit_fade
#include "game/race/wall_contacts.h"   // wall_window_update, car_collision_pass
#include "game/race/wheel_effects.h"   // car_wheel_effects

namespace zrv::game {

constexpr uint32_t kRaceLoopState = 0x8000C560;     // race_loop, installed by the race set-up
constexpr uint32_t kRacePostFrame = 0x8000A240;     // race_post_frame, reached through the frame end

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// race_loop.cpp
ZRV_GAME_FN(race_loop);
ZRV_GAME_FN(set_race_next_state);      // a0 game-state function
ZRV_GAME_FN(all_players_finished);     // v0 1 when every counted player's car has finished

// track_anim_walkers.cpp: each takes the elapsed seconds in f12.
ZRV_GAME_FN(track_update_anim_streams);
ZRV_GAME_FN(track_animate_objects);
ZRV_GAME_FN(track_update_cycle_tables);

// race_step.cpp
ZRV_GAME_FN(race_step);                // a0 input block

// race_frame.cpp
ZRV_GAME_FN(race_render_frame);
ZRV_GAME_FN(race_post_frame);
ZRV_GAME_FN(mtx_rotate_axis_vec);      // a0 Mtx44, a1 angle (float bits), a2 axis Vec3

// car_dynamics_step.cpp (the rest of the dynamics: game/race/car_dynamics.h)
ZRV_GAME_FN(dynamics_step_counter_tick);
ZRV_GAME_FN(car_dynamics_step);        // a0 car

// ai_driver.cpp (the rest of the AI: game/race/ai_driver.h)
ZRV_GAME_FN(ai_step_all);

// player_input_drive.cpp and car_pose_update.cpp (the rest of the car control: game/race/car_control.h)
ZRV_GAME_FN(player_drive_input);       // a0 input block (not read), a1 pad record, a2 car
ZRV_GAME_FN(car_post_dynamics);        // a0 car

// demo_control.cpp and countdown.cpp (the rest of the race's start: game/race/race_start.h)
ZRV_GAME_FN(race_input_frame);         // a0 input block; v0 1 to skip this frame's step
ZRV_GAME_FN(race_demo_controls);       // a0 input block
ZRV_GAME_FN(countdown_update);
ZRV_GAME_FN(countdown_sound_step);
ZRV_GAME_FN(countdown_draw);

#undef ZRV_GAME_FN

}  // namespace zrv::game

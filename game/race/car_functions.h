#pragma once
// The car record's own functions: one-time and per-race initialisation with the grid placement, and
// the per-frame car steps around the vehicle dynamics. Each takes the CarRecord in a0 unless noted.
#include "game/abi.h"
#include "game/race/surface_tracker.h"

namespace zrv::game {

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)

// car_record_init.cpp
ZRV_GAME_FN(car_record_init);          // once at game start
ZRV_GAME_FN(car_race_init);            // per race
ZRV_GAME_FN(car_race_place);
ZRV_GAME_FN(car_place_on_grid);        // a0 Mtx44, a1 grid slot
ZRV_GAME_FN(car_reset_motion_history);
ZRV_GAME_FN(car_init_body_state);
ZRV_GAME_FN(wheel_race_reset);         // a0 WheelRecord
ZRV_GAME_FN(wheel_clear_skid_state);   // a0 WheelRecord
ZRV_GAME_FN(car_set_setup_value);      // a1 grid slot
ZRV_GAME_FN(car_struct_init);

// car_steps.cpp
ZRV_GAME_FN(car_save_prev_matrix);
ZRV_GAME_FN(car_set_lights);           // a1 value
ZRV_GAME_FN(car_set_display_flag);     // a1 value
ZRV_GAME_FN(car_track_query);
ZRV_GAME_FN(car_update_pose);
ZRV_GAME_FN(car_update_velocity);
ZRV_GAME_FN(car_advance_wheel_spin);
ZRV_GAME_FN(car_update_wheel_matrices);
ZRV_GAME_FN(car_find_path_position);
ZRV_GAME_FN(car_update_lamp_level);
ZRV_GAME_FN(car_translate_scaled);     // a1 Vec3, a2 scale (float bits)
ZRV_GAME_FN(car_rotate_axis);          // a1 angle (float bits), a2 axis Vec3
ZRV_GAME_FN(car_rotate_about_up);      // a1 angle (float bits)
ZRV_GAME_FN(car_rotate_about_left);
ZRV_GAME_FN(car_rotate_about_forward);

// car_render_prep.cpp
ZRV_GAME_FN(car_prepare_render);       // a1 light direction Vec3, a2 want_outline

// car_dynamics_setup.cpp
ZRV_GAME_FN(car_dynamics_init);        // a0 CarBody, a1 Mtx44, a2 spec index

// Calls into modules not built yet (game/race/pending.cpp).
ZRV_GAME_FN(ai_car_init);              // a0 CarRecord

#undef ZRV_GAME_FN

}  // namespace zrv::game

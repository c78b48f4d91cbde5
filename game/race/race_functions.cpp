/*
 * Binds 32-bit game addresses to the C++ functions that answer for them: race progress, track
 * surface and ground contact, and the set-up and pose of the car records. race_functions hands the
 * table out as a FunctionList and does nothing more, so no function is called and no state is kept
 * here. The race step, the frame drawing and the loop itself are bound separately, in the list
 * that race_loop_functions returns.
 */
#include "game/module_lists.h"
#include "game/race/body_axes.h"
#include "game/race/car_functions.h"
#include "game/race/ground_contact.h"
#include "game/race/ground_slots.h"
#include "game/race/race_progress.h"
#include "game/race/relocation.h"

namespace zrv::game {

namespace {

// Each entry gives the address first and its function second. The addresses rise from entry to
// entry and none occurs twice, which makes a new entry easy to place and a clash easy to see. None
// of them occurs in the race loop's table either.
const GameFunction kRaceFunctions[] = {
    {0x80007550u, car_add_frame_time},
    {0x8000759Cu, race_add_frame_time},
    {0x80007608u, car_check_line_crossings},
    {0x80007764u, car_progress_init},
    {0x800077ACu, car_update_track_distance},
    {0x800079D4u, rank_by_gap},
    {0x80007AB8u, rank_by_distance},
    {0x80007BB8u, car_update_ranks},
    {0x80007BFCu, car_check_lap_complete},
    {0x80007E34u, race_course_init},
    {0x80007FACu, car_crossed_marker},
    {0x80007FE4u, car_has_finished},
    {0x800097E0u, surface_tracker_clear},
    {0x800097F8u, surface_tracker_reset},
    {0x80009824u, surface_tracker_init},
    {0x80009844u, track_surface_walk},
    {0x8000A1C0u, track_query_movement},
    {0x80019D10u, vec3_rotate_by_mtx},
    {0x80019D98u, vec3_unrotate_by_mtx},
    {0x8001BB7Cu, wheel_ground_raycast},
    {0x8001DFD0u, body_apply_contact_impulse},
    {0x8001E1ECu, body_ground_contact},
    {0x8001E368u, ground_find_triangle},
    {0x8002FCF0u, reloc_ptr_nonnull},
    {0x8002FD08u, reloc_ptr},
    {0x8002FF40u, car_record_init},
    {0x8002FFD4u, wheel_clear_skid_state},
    {0x8002FFE8u, wheel_race_reset},
    {0x8003003Cu, car_init_body_state},
    {0x8003007Cu, car_reset_motion_history},
    {0x800300DCu, car_race_place},
    {0x80030124u, car_race_init},
    {0x800301E4u, car_set_setup_value},
    {0x800301F0u, car_set_lights},
    {0x8003021Cu, car_update_lamp_level},
    {0x800302B4u, car_set_display_flag},
    {0x800302E0u, car_update_pose},
    {0x800303C8u, car_update_velocity},
    {0x800304A8u, car_advance_wheel_spin},
    {0x80030528u, car_update_wheel_matrices},
    {0x8003062Cu, car_prepare_render},
    {0x800308A4u, car_save_prev_matrix},
    {0x800308CCu, car_track_query},
    {0x80030900u, car_translate_scaled},
    {0x8003092Cu, car_rotate_axis},
    {0x80030984u, car_rotate_about_up},
    {0x800309ACu, car_rotate_about_left},
    {0x800309D4u, car_rotate_about_forward},
    {0x800309FCu, car_find_path_position},
    {0x80030AB0u, car_struct_init},
    {0x80031920u, car_place_on_grid},
};

}  // namespace

// The table has static storage, so a list that refers to it stays valid for the whole run.
FunctionList race_functions() { return kRaceFunctions; }

}  // namespace zrv::game

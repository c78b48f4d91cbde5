#include "game/module_lists.h"
#include "game/race/car_control.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"

namespace zrv::game {

namespace {

const GameFunction kCarControlFunctions[] = {
    {0x80016650u, rev_limit_driven_wheels},
    {0x80016780u, car_update_gear},
    {0x80016910u, acos_by_doubling},
    {0x80016B90u, player_update_steering},
    {0x80016DF8u, player_drive_input},
    {0x80017164u, car_update_wheel_poses},
    {0x800173A8u, car_post_dynamics},
    {0x80017530u, engine_drive_torque},
    {0x80017720u, tyre_load_stiffness},
    {0x80018080u, tyre_apply_force},
    {0x80018438u, wheel_spin_accel},
    {0x80018650u, wheel_contact_velocity},
    {0x80018754u, tyre_spin_ratio},
    {0x800187FCu, tyre_forces},
    {0x800364A0u, car_dynamics_init},
};

}  // namespace

FunctionList car_control_functions() { return kCarControlFunctions; }

}  // namespace zrv::game

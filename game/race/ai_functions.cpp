/*
 * Pairs 32-bit addresses with the functions registered under them, in ascending address order, and
 * hands the table out through a single accessor. The array has static storage, so the list
 * returned can refer to it for the whole run.
 */
#include "game/module_lists.h"
#include "game/race/ai_driver.h"
#include "game/race/car_functions.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"

namespace zrv::game {

namespace {

const GameFunction kAiFunctions[] = {
    {0x800040E0u, ai_step_all},
    {0x80004240u, init_spline_basis},
    {0x8000440Cu, line_nearest_point},
    {0x800044D8u, point_line_distance},
    {0x800045F4u, follower_init},
    {0x80004894u, follower_sample},
    {0x800049A8u, follower_advance},
    {0x80004AACu, move_toward},
    {0x80004B68u, ai_apply_controls},
    {0x80004FF8u, ai_race_init},
    {0x80005114u, ai_car_init},
    {0x800053B8u, ai_traffic_check},
    {0x80005CA8u, ai_side_clear},
    {0x80005DE4u, ai_car_in_cone},
    {0x80005EDCu, ai_drive_car},
    {0x80007448u, line_lateral_offset},
};

}  // namespace

FunctionList ai_functions() { return kAiFunctions; }

}  // namespace zrv::game

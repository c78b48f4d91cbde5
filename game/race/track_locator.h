#pragma once
// The loaded track as the nearest-path search reaches it: track_state and the racing path's node
// table. The search starts from the car's tracker (game/race/surface_tracker.h) and the collision
// mesh records (game/race/surface_mesh.h).
#include <cstdint>

#include "game/race/track_state.h"

namespace zrv::game {

namespace track_data {
constexpr uint32_t path_nodes = 0x4C;  // address of the table of PathNode addresses, by node number
}  // namespace track_data

}  // namespace zrv::game

#pragma once
// The course map texture of the loaded layout, kept in the TrackState.
#include "game/abi.h"

namespace zrv::game {

namespace track_map {
constexpr uint32_t kTexelTable = 0x80090940;  // map_texel_lut: 16 bytes, texel per 2 x 2 pattern
constexpr int32_t kSmallMapGameMode = 4;       // this game mode draws the map smaller
}  // namespace track_map

void track_map_build(uint8_t* rdram, CpuContext* ctx);  // a0 TrackState

}  // namespace zrv::game

#pragma once
// Track loading: the layout's parts in the TrackData buffer, their chains and the reversal that turns
// every direction-dependent structure of the loaded track around.
#include "game/abi.h"

namespace zrv::game {

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)
// track_section_chain.cpp
ZRV_GAME_FN(section_chain_measure);  // a0 section part table: start distances and the lap length

// track_reversal.cpp
ZRV_GAME_FN(track_toggle_reverse);  // a0 TrackState
ZRV_GAME_FN(track_reverse);         // a0 TrackData: the parts, then the two start grids exchanged
ZRV_GAME_FN(track_reverse_parts);   // a0 TrackData
ZRV_GAME_FN(surface_mesh_reverse);          // a0 collision-mesh part table
ZRV_GAME_FN(surface_section_reverse_refs);  // a0 SurfaceSection
ZRV_GAME_FN(track_ref_reverse);             // a0 section reference
ZRV_GAME_FN(section_chain_reverse);         // a0 section part table
ZRV_GAME_FN(section_reverse_points);        // a0 TrackSection
ZRV_GAME_FN(racing_line_reverse);           // a0 racing-line part table
ZRV_GAME_FN(racing_line_node_reverse);      // a0 RacingLineNode
ZRV_GAME_FN(paths_reverse);                 // a0 path part table
ZRV_GAME_FN(path_reverse);                  // a0 TrackPath
ZRV_GAME_FN(point_list_reverse);            // a0 point list
ZRV_GAME_FN(marker_list_reverse);           // a0 marker list (TrackData + 0xDC)
ZRV_GAME_FN(shot_list_reverse);             // a0 shot list (TrackData + 0xE8)
#undef ZRV_GAME_FN

}  // namespace zrv::game

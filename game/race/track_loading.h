#pragma once
// Track loading: the layout's parts in the TrackData buffer, their chains and the reversal that turns
// every direction-dependent structure of the loaded track around.
#include <string>

#include "game/abi.h"

namespace zrv::game {

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)
// track_model_load.cpp
ZRV_GAME_FN(heap_alloc_buffer);        // a0 two-word record, a1 size: the block and its size
ZRV_GAME_FN(track_model_load);         // a0 TrackState, a1 track 0..12; v0 1
ZRV_GAME_FN(track_model_load_def);     // a0 TrackState, a1 TrackDef; v0 1
ZRV_GAME_FN(track_parts_rebase_rom);   // a0 TrackData, a1 cartridge address
ZRV_GAME_FN(anim_stream_rebase_rom);   // a0 animated-stream entry, a1 cartridge address
ZRV_GAME_FN(track_marker_list_build);  // a0 marker list, a1 cursor, a2 layout; v0 the cursor
ZRV_GAME_FN(track_shot_list_load);     // a0 shot list, a1 cursor, a2 layout; v0 the cursor

// track_layout_load.cpp
ZRV_GAME_FN(track_load);        // a0 TrackState, a1 layout
ZRV_GAME_FN(track_load_parts);  // a0 TrackData, a1 cursor, a2 layout; v0 the new cursor

// track_runtime_reset.cpp
ZRV_GAME_FN(track_reset_runtime_state);  // a0 TrackState: skid marks, animated streams and cycle tables restarted

// track_part_loaders.cpp: each takes (part table, cursor, layout) and returns the new cursor.
ZRV_GAME_FN(surface_mesh_load);
ZRV_GAME_FN(view_sets_load);
ZRV_GAME_FN(track_sections_load);  // with the chain's measurement and the wall edge lists
ZRV_GAME_FN(racing_lines_load);
ZRV_GAME_FN(paths_load);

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

// The wall edge lists of the loaded section chain, built from `cursor` on (wall_edge_lists.cpp);
// returns the new cursor, or 0 when the layout can have none, with the reason in `fault`: the lists
// would not fit in the TrackData buffer or a point's 16-bit word, or the mesh names a vertex, table
// entry, section or segment that does not exist.
uint32_t build_wall_edge_lists(uint8_t* rdram, CpuContext* ctx, uint32_t data, uint32_t cursor, int32_t layout, std::string* fault);

// Whether [start, end) lies inside the TrackData buffer of track_state; a layout load stops at the
// first write that would not (track_part_loaders.cpp).
bool fits_track_buffer(const uint8_t* rdram, uint32_t start, uint32_t end);
// Starts a layout load with every part allowed to load.
void track_layout_load_begin();

// Game data and words the model load reads or writes.
namespace track_model {
constexpr uint32_t kTrackDefRom = 0x14;          // TrackDef: cartridge address of the compressed model
constexpr uint32_t kLightOffset = 0x800B3840;    // Vec3 track_light_offset
constexpr float kLightOffsetScale = -500.0f;
constexpr uint32_t kLightRecordDirection = 0x10;  // Vec3 in the light record
constexpr uint32_t kLightLowering = 0x8009C60C;  // f32 taken off the light's z before it is normalised again
constexpr uint32_t kInflateArenaBytes = 0x20000;
constexpr uint32_t kLayoutBits = 0x8007EF4C;     // model_render_flags + 4: bit n = layout n loaded
}  // namespace track_model

// The marker list at TrackData + 0xDC: the layout's ring and the model's array of markers.
namespace marker_list {
constexpr uint32_t kHead = 0x00;
constexpr uint32_t kMarkers = 0x04;  // 44-byte TrackMarkers
constexpr uint32_t kCount = 0x08;
constexpr uint32_t kMarkerBytes = 44;
constexpr uint32_t kExcludedLayouts = 0x28;  // u16 in a marker: bit n set = not in layout n
}  // namespace marker_list

}  // namespace zrv::game

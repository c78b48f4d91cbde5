// A layout load: the parts the layout uses into the TrackData buffer behind the model, the object
// nodes' animation tracks, the renderer's layout bit, the reversal when the track runs backwards, and
// the course map.
#include "game/call_args.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_map.h"
#include "game/race/track_state.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;

namespace {

// Object node (40 bytes) and its 32-byte animation tracks.
namespace object_node {
constexpr uint32_t kIdentifier = 0x10;
constexpr uint32_t kTracks = 0x14;
constexpr uint32_t kTrackCount = 0x18;
constexpr uint32_t kSelectedTrack = 0x20;
constexpr uint32_t kTrackBytes = 32;
constexpr uint32_t kTrackIdentifier = 0x18;
}  // namespace object_node

// A node gets the address of the first of its tracks whose identifier equals its own, not an index
// into the table.
void select_object_tracks(uint8_t* rdram, uint32_t data) {
    namespace on = object_node;
    for (int32_t i = 0; i < load_s32(rdram, data + track_data::kObjectNodeCount); i++) {
        const uint32_t node = load_u32(rdram, data + track_data::kObjectNodes) + track_entry_bytes::kObjectNode * static_cast<uint32_t>(i);
        // Cleared before the search, so a node with no match or no tracks does not keep an earlier
        // selection.
        store_u32(rdram, node + on::kSelectedTrack, 0);
        const uint32_t tracks = load_u32(rdram, node + on::kTracks);
        for (int32_t k = 0; k < load_s32(rdram, node + on::kTrackCount); k++) {
            const uint32_t track = tracks + on::kTrackBytes * static_cast<uint32_t>(k);
            if (load_s32(rdram, track + on::kTrackIdentifier) == load_s32(rdram, node + on::kIdentifier)) {
                store_u32(rdram, node + on::kSelectedTrack, track);
                break;
            }
        }
    }
}

}  // namespace

// The model must be in the buffer already: its size word gives the place right behind it where the
// parts start. A later layout starts there again and unpacks over these parts.
void track_load(uint8_t* rdram, CpuContext* ctx) {
    namespace ts = track_state;
    const uint32_t state = arg_word(rdram, ctx, 0), layout = arg_word(rdram, ctx, 1);
    store_u32(rdram, state + ts::kLayoutCopy, layout);
    const uint32_t data = load_u32(rdram, state + ts::kData);
    call_game(rdram, ctx, track_load_parts, data, data + load_u32(rdram, data + track_data::kModelBytes), layout);
    const uint32_t bits = load_u32(rdram, track_model::kLayoutBits);
    // Bits 4 to 15 are kept and the low four replaced, so 0x0012 with layout 2 becomes 0x0014. A
    // layout of 4 to 15 would set a bit that the next load does not clear.
    store_u32(rdram, track_model::kLayoutBits, (bits & 0xFFF0u) | (1u << layout));
    store_u32(rdram, state + ts::kLayout, layout);
    // The parts come in unreversed, so they are turned after each load while the flag is set. The
    // map follows because it reads the section ring and the first marker.
    if (load_s32(rdram, state + ts::kReversed) != 0) call_game(rdram, ctx, track_reverse_parts, data);
    call_game(rdram, ctx, track_map_build, state);
}

void track_load_parts(uint8_t* rdram, CpuContext* ctx) {
    namespace td = track_data;
    const uint32_t data = arg_word(rdram, ctx, 0);
    uint32_t cursor = arg_word(rdram, ctx, 1);
    const uint32_t layout = arg_word(rdram, ctx, 2);
    // Lifts a stop left by an earlier load; otherwise the part loaders would only empty their item
    // tables.
    track_layout_load_begin();
    // Each loader starts where the one before it ended, so the returned cursor is taken up
    // straight after the call.
    const auto load = [&](recomp::recomp_func_t* loader, uint32_t part) {
        call_game(rdram, ctx, loader, data + part, cursor, layout);
        cursor = result_u32(ctx);
    };
    // The collision mesh goes before the sections, whose loader also builds the wall edge lists
    // from that mesh.
    load(surface_mesh_load, td::kSurfaceParts);
    load(view_sets_load, td::kViewSetParts);
    load(track_sections_load, td::kSectionParts);
    for (uint32_t k = 0; k < td::kRacingLines; k++) load(racing_lines_load, td::kRacingLineParts + td::kRacingLinePartBytes * k);
    load(paths_load, td::kPathParts);
    load(track_marker_list_build, td::kMarkerList);
    load(track_shot_list_load, td::kShotList);
    select_object_tracks(rdram, data);
    return_u32_sign_extended(ctx, cursor);
}

}  // namespace zrv::game

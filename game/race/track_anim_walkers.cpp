// The loaded track's three tables of animated things, each advanced by the time the frame's race
// steps covered. The count is read again after every entry, as an entry's step may change it.
#include "game/call_args.h"
#include "game/kernel/keyframe_tracks.h"
#include "game/race/race_loop.h"
#include "game/render/renderer_services.h"

namespace zrv::game {

namespace {

struct TrackTable {
    uint32_t table;  // TrackData word: the table's address
    uint32_t count;  // TrackData word: its entries
    uint32_t entry_bytes;
};
constexpr TrackTable kAnimStreams{0x16C, 0x170, 48};
constexpr TrackTable kObjects{0x2FC, 0x300, 40};
constexpr TrackTable kCycleTables{0x380, 0x37C, 16};

void walk_track_table(uint8_t* rdram, CpuContext* ctx, const TrackTable& t, recomp::recomp_func_t* step) {
    const float elapsed = arg_f12(ctx);
    const uint32_t track = recomp::load_u32(rdram, car_data::kTrackState);
    for (int32_t k = 0; k < recomp::load_s32(rdram, track + t.count); k++) {
        const uint32_t entry = recomp::load_u32(rdram, track + t.table) + t.entry_bytes * static_cast<uint32_t>(k);
        call_game(rdram, ctx, step, entry, elapsed);
    }
}

}  // namespace

void track_update_anim_streams(uint8_t* rdram, CpuContext* ctx) {
    walk_track_table(rdram, ctx, kAnimStreams, anim_stream_update);
}
void track_animate_objects(uint8_t* rdram, CpuContext* ctx) {
    walk_track_table(rdram, ctx, kObjects, animate_object_tracks);
}
void track_update_cycle_tables(uint8_t* rdram, CpuContext* ctx) {
    walk_track_table(rdram, ctx, kCycleTables, cycle_table_update);
}

}  // namespace zrv::game

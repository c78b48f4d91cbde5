// A loaded track's moving parts back at their start for a new race: an empty skid-mark pool,
// every animated stream and every cycle table at time 0.
#include "game/call_args.h"
#include "game/kernel/keyframe_tracks.h"
#include "game/module_lists.h"
#include "game/race/skid_marks.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "game/render/track_drawing.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;

void track_reset_runtime_state(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, skid_pool_init, state + track_state::kSkidMarks);
    // The TrackData and its counts are read again for every entry, as the resets could move them.
    const auto data = [&] { return load_u32(rdram, state + track_state::kData); };
    for (int32_t i = 0; i < load_s32(rdram, data() + track_data::kAnimStreamCount); i++) {
        call_game(rdram, ctx, anim_track_reset,
                  load_u32(rdram, data() + track_data::kAnimStreams) + track_entry_bytes::kAnimStream * static_cast<uint32_t>(i));
    }
    for (int32_t i = 0; i < load_s32(rdram, data() + track_data::kCycleTableCount); i++) {
        call_game(rdram, ctx, anim_clock_reset,
                  load_u32(rdram, data() + track_data::kCycleTables) + track_entry_bytes::kCycleTable * static_cast<uint32_t>(i));
    }
}

namespace {
const GameFunction kTrackRuntimeResetFunctions[] = {
    {0x80031A14u, track_reset_runtime_state},
};
}  // namespace

FunctionList track_runtime_reset_functions() { return kTrackRuntimeResetFunctions; }

}  // namespace zrv::game

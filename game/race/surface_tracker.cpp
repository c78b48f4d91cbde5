// A tracker starts lost with its complete-scan flag set, so that the first query searches the whole
// mesh once; later lost queries scan within their budget from the resume indices.
#include "game/race/surface_tracker.h"

#include "game/call_args.h"

namespace zrv::game {

void surface_tracker_clear(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t tracker = arg_word(rdram, ctx, 0);
    for (uint32_t field : {surface_tracker::kTriangle, surface_tracker::kSection, surface_tracker::kResumeTriangle,
                           surface_tracker::kResumeSection}) {
        recomp::store_u32(rdram, tracker + field, 0);
    }
}

void surface_tracker_reset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t tracker = arg_word(rdram, ctx, 0);
    call_game(rdram, ctx, surface_tracker_clear, tracker);
    recomp::store_u32(rdram, tracker + surface_tracker::kCompleteScan, 1);
}

void surface_tracker_init(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, surface_tracker_reset, arg_word(rdram, ctx, 0));
}

}  // namespace zrv::game

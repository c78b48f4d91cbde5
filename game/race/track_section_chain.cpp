// The section chain's measurement: each section's own lengths, its start distance along the chain and
// the chain's total, the lap length.
#include "game/call_args.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/geometry/path_records.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"

namespace zrv::game {

void section_chain_measure(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t part = arg_word(rdram, ctx, 0);
    const uint32_t head = recomp::load_u32(rdram, part + track_part::kChainHead);
    if (head == 0) {
        recomp::store_f32(rdram, part + track_part::kChainLength, 1.0f);
        return;
    }
    float total = 0.0f;
    uint32_t section = head;
    do {
        call_game(rdram, ctx, path_chain_node_measure, section);
        recomp::store_f32(rdram, section + path_node::start_distance, total);
        total = total + recomp::load_f32(rdram, section + path_node::total_length);
        section = path_node_next(rdram, section);
    } while (section != head);
    recomp::store_f32(rdram, part + track_part::kChainLength, total);
}

}  // namespace zrv::game

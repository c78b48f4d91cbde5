// A car's smoke in a view: in the 3D pass its positions are queued for the signal processor, with a
// draw item; in the overlay pass, once the processor has signalled, each live particle becomes a
// screen-aligned textured quad in the ordering-table bucket of its depth.
#include "game/call_args.h"
#include "game/console_arith.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/math_types.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/race/car_particles.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_layout.h"
#include "game/render/ordering_chains.h"
#include "game/render/prim_blocks.h"
#include "game/render/rsp_signals.h"
#include "game/render/track_drawing.h"
#include "game/render/transform_queue.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace dlw = display_list_words;
namespace smoke_tables = particle_tables;
namespace sv = screen_vertex;
using recomp::load_f32;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u16;
using recomp::store_u32;

namespace {

constexpr uint32_t kSlotScaleShift = 2;            // the view scales 1/32 units; particles are in 1/128
constexpr int32_t kNearestDepth = 64;
constexpr int32_t kBucketBase = 40;
// State block and quad are carved as one piece, so a particle gets both or neither, and no quad is
// ever chained without its state.
constexpr uint32_t kSmokeBytes = prim_block::kQuadBytes + dl::kStateBlockBytes;
constexpr uint32_t kHalfWidthBit = 1;
// Texture coordinates of the corners (x0, y0), (x1, y0), (x0, y1), (x1, y1), and the depth word.
constexpr uint32_t kCornerTexture[4] = {0x00000400, 0x04000400, 0x00000000, 0x04000000};
constexpr uint32_t kSmokeDepthWord = 0x0000F000;

// The mask keeps a negative y from spilling its sign bits into the x half: x = 1, y = -1 gives
// 0x0001FFFF.
uint32_t xy_word(int32_t x, int32_t y) { return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) & 0xFFFF); }

}  // namespace

// Leaves early, with nothing queued, when no particle is live or the view matrix helper declines
// the origin. Otherwise it queues a draw item, hangs the particle node on it, and queues the
// node's points for transformation; draw_ordered_primitive_list later picks up both payload words.
void draw_car_attachment(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t set = arg_word(rdram, ctx, 0);
    if (load_s32(rdram, set + car_particles::kLiveCount) == 0) return;
    GameStackFrame frame(ctx, 0x50);
    const uint32_t m = frame.at(0x10);
    if (!view_matrix_near_origin(rdram, ctx, m, set + car_particles::kOrigin)) return;
    // Quarters the matrix diagonal to go from 1/32 to 1/128 units: a fraction of 0x0800 becomes
    // 0x0200. The integer halves are not shifted, so this relies on them being 0.
    for (unsigned j : {0u, 5u, 10u}) store_u16(rdram, m + mtx_fixed_frac(j), static_cast<uint16_t>(load_u16(rdram, m + mtx_fixed_frac(j)) >> kSlotScaleShift));
    const uint32_t item = queue_item_with_matrix(rdram, ctx, particle_item::kDrawType, m);

    call_game(rdram, ctx, frame_alloc_section_node, set);
    const uint32_t node = result_u32(ctx);
    store_u32(rdram, item + draw_item::kPayload + particle_item::kNode, node);
    store_u32(rdram, item + draw_item::kPayload + particle_item::kTableSet, smoke_tables::kTableSet);
    call_game(rdram, ctx, queue_vertex_transform, node);
    // The signal must follow the transform in the queue, since the overlay pass takes its arrival
    // to mean that the points are ready.
    call_game(rdram, ctx, emit_rsp_signal);
}

void draw_ordered_primitive_list(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t payload = arg_word(rdram, ctx, 0);
    // Nothing may read the node's points before this wait returns: their positions, depths and
    // alpha are results of the queued transform.
    call_game(rdram, ctx, wait_rsp_signal);
    call_game(rdram, ctx, emit_ordered_primitives, load_u32(rdram, payload + particle_item::kNode), load_u32(rdram, dlw::kOtableBuckets),
              load_u32(rdram, dlw::kOtableBucketCount) - 1, load_u32(rdram, payload + particle_item::kTableSet));
}

// Walks the particle slots, pairing each state with the transformed point of the same index, and
// chains a state block and a quad for each visible one. The third argument is the last valid
// bucket index, not the bucket count.
void emit_ordered_primitives(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t node = arg_word(rdram, ctx, 0);
    const uint32_t tails = arg_word(rdram, ctx, 1);
    const int32_t last_bucket = arg_s32(rdram, ctx, 2);
    const StateTables tables(rdram, arg_word(rdram, ctx, 3));

    const uint32_t camera = load_u32(rdram, view_pass::kDrawCamera);
    const int32_t viewport_scale = load_s16(rdram, load_u32(rdram, view_pass::kDrawViewport) + 2);
    const float fov_cot = load_f32(rdram, camera + camera::kFovCot);
    // The integer product cannot overflow: a signed times an unsigned 16-bit value stays within 32
    // signed bits even at the extremes.
    const int32_t sy = trunc_to_s32(fov_cot * static_cast<float>(viewport_scale * load_u16(rdram, view_pass::kPerspNorm)));
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    const int32_t sx = (load_u32(rdram, mode + video_mode_words::kModeVariant) & kHalfWidthBit) != 0 ? sy >> 1 : sy;

    const uint32_t set = load_u32(rdram, node + particle_node::kSet);
    const uint32_t points = load_u32(rdram, node + particle_node::kPoints);
    const uint32_t pool = load_u32(rdram, set + car_particles::kPool);
    const uint32_t states = load_u32(rdram, pool + particle_pool::kStates);
    // A particle's blocks must stay clear of the main list growing toward them: past it they would
    // overwrite commands of this frame, so emitting stops at the first one that does not fit.
    BlockCarver area(rdram, load_u32(rdram, frame_pool::kDlBlockTop));
    // Empty slots have points too, so k must advance over them to keep both arrays in step.
    for (int32_t k = 0; k < load_s32(rdram, pool + particle_pool::kSlotCount); k++) {
        const uint32_t e = states + particle_state::kBytes * static_cast<uint32_t>(k);
        const uint32_t p = points + sv::kBytes * static_cast<uint32_t>(k);
        const int32_t size = load_s16(rdram, e + particle_state::kSize);
        const int32_t z = load_s16(rdram, p + sv::kViewZ);
        if (size == 0 || z < kNearestDepth) continue;
        // A depth of 64 lands in bucket 46, and 1000 in (3000 >> 5) + 40 = 133. Particles beyond
        // the last bucket are dropped, not clamped, and this happens before the carve so that they
        // use no space.
        const int32_t b = ((z * 3) >> 5) + kBucketBase;
        if (b > last_bucket) continue;
        const uint32_t state_block = area.carve(kSmokeBytes);
        if (state_block == 0) break;
        const uint32_t quad = state_block + dl::kStateBlockBytes;
        // The cells run from far to near: with last_bucket 255, bucket 133 uses cell 122 and
        // bucket 255 uses cell 0. The two checks above keep the index within the table.
        const uint32_t cell = tails + 4 * static_cast<uint32_t>(last_bucket - b);
        append_to_chain(rdram, cell, quad, prim_block::kQuadType);

        const int32_t factor = load_s32(rdram, p + sv::kInverseDepth);
        // The products are formed unsigned so that a large one wraps instead of being undefined,
        // then shifted as signed. Size 64 with factor 65536 gives half = 2; with sy = 40960 that
        // makes hy = 20, and hx = 10 when the mode halves sx.
        const int32_t half = static_cast<int32_t>(static_cast<uint32_t>(size) * static_cast<uint32_t>(factor)) >> 21;
        const int32_t hx = static_cast<int32_t>(static_cast<uint32_t>(sx) * static_cast<uint32_t>(half)) >> 12;
        const int32_t hy = static_cast<int32_t>(static_cast<uint32_t>(sy) * static_cast<uint32_t>(half)) >> 12;
        const int32_t x0 = load_s16(rdram, p) - hx, x1 = x0 + 2 * hx;
        const int32_t y0 = load_s16(rdram, p + 2) - hy, y1 = y0 + 2 * hy;
        write_state_words(rdram, quad, tables.of(rdram, load_u8(rdram, e + particle_state::kAge)));
        // Red, green and blue come from the particle's state, but alpha comes from its transformed
        // point.
        const uint32_t colour = static_cast<uint32_t>(load_u8(rdram, e + particle_state::kRed)) << 24 |
                                static_cast<uint32_t>(load_u8(rdram, e + particle_state::kGreen)) << 16 |
                                static_cast<uint32_t>(load_u8(rdram, e + particle_state::kBlue)) << 8 | load_u8(rdram, p + sv::kAlpha);
        const int32_t xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
        // xs, ys and kCornerTexture share one corner order; changing it in one array alone would
        // twist the quad or its texture.
        for (uint32_t c = 0; c < 4; c++) write_slot(rdram, quad, c, {xy_word(xs[c], ys[c]), colour, kCornerTexture[c], kSmokeDepthWord});

        append_to_chain(rdram, cell, state_block, dl::kStateBlockType);
        // Writing starts at offset 4 so that word 0 stays as append_to_chain left it.
        store_u32(rdram, state_block + 4, smoke_tables::kQuadState);
        store_u32(rdram, state_block + 8, 0);
        store_u32(rdram, state_block + 12, 0);
    }
    // Blocks are carved downward, so rounding down to 16 bytes moves away from those just written:
    // 0x1238 becomes 0x1230. The new top is stored even after an overflow, because the particles
    // already chained still need their blocks.
    const uint32_t top = area.top() & ~15u;
    store_u32(rdram, frame_pool::kDlBlockTop, top);
    if (area.full() || top <= area.floor()) {
        set_arg(rdram, ctx, 0, smoke_tables::kOverflowText);
        shell::debug_print(rdram, ctx);
    }
}

namespace {
// Pairs each routine with the game address that stands for it.
const GameFunction kParticleDrawingFunctions[] = {
    {0x80009094u, draw_ordered_primitive_list},
    {0x800090DCu, emit_ordered_primitives},
    {0x800093D8u, draw_car_attachment},
};
}  // namespace

FunctionList particle_drawing_functions() { return kParticleDrawingFunctions; }

}  // namespace zrv::game

// Faces in mesh order onto one chain, drawn as a whole at one depth: no sorting, no facing test and
// no clipping, only faces beyond one clip plane with all their vertices are left out.
#include "game/call_args.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/frame_clock.h"
#include "game/module_lists.h"
#include "game/race/track_locator.h"
#include "game/render/display_list_format.h"
#include "game/render/lamp_markers.h"
#include "game/render/mesh_emitters.h"
#include "game/render/ordering_chains.h"
#include "game/render/prim_blocks.h"
#include "game/render/rsp_signals.h"
#include "game/render/view_words.h"
#include "game/render/state_block_writer.h"

namespace zrv::game {

namespace dlw = display_list_words;
using recomp::load_s16;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;

namespace {
constexpr uint32_t kFarMeshStateBlock = 0x8007EEA0;  // state block of the game image
constexpr uint32_t kTrackDrawList = 0x800B3840;      // the view light's camera-relative position
constexpr uint32_t kTrackStateTables = 0x11C;        // state-table record inside the track record
constexpr uint32_t kViewGlowPresetBit = 0x2;         // preset word bit: the view's own glow in one-player races
constexpr uint32_t kPresetFlags = 0x14;
constexpr uint32_t kFogColourOp = dl::kPrimColor | 0x1700;  // the colour the far mesh's state block blends with
}  // namespace

void emit_face_blocks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t instance = arg_word(rdram, ctx, 0);
    const uint32_t cell = arg_word(rdram, ctx, 1);
    const uint32_t tables = arg_word(rdram, ctx, 2);
    const uint32_t mesh = load_u32(rdram, load_u32(rdram, instance + model_instance::kMeshWord));
    const uint32_t faces = load_u32(rdram, mesh + mesh_record::kFaces);
    const int32_t count = static_cast<int32_t>(load_u32(rdram, mesh + mesh_record::kFaceCount));
    if (count < 1) return;
    const uint32_t texture_words = load_u32(rdram, mesh + mesh_record::kTextureWords);
    const uint32_t vertices = load_u32(rdram, instance + model_instance::kScreenVertices);
    uint32_t tail = load_u32(rdram, cell);
    BlockCarver area(rdram, load_u32(rdram, frame_pool::kDlBlockTop));
    const StateTables state(rdram, tables);

    for (int32_t f = 0; f < count; f++) {
        const uint32_t face = faces + mesh_face::kBytes * static_cast<uint32_t>(f);
        const bool quad = load_s16(rdram, face + mesh_face::kVertex + 6) >= 0;
        const uint32_t n = quad ? 4 : 3;
        uint32_t v[4];
        uint8_t outside = 0xFF;
        for (uint32_t k = 0; k < n; k++) {
            v[k] = vertices + screen_vertex::kBytes * static_cast<uint32_t>(load_s16(rdram, face + mesh_face::kVertex + 2 * k));
            outside &= load_u8(rdram, v[k] + screen_vertex::kOutcode);
        }
        if (outside != 0) continue;
        const uint32_t block = area.carve(quad ? prim_block::kQuadBytes : prim_block::kTriangleBytes);
        if (block == 0) break;
        // Slots take the first two vertices swapped: (second, first, third[, fourth]).
        static constexpr uint32_t kSlotOrder[4] = {1, 0, 2, 3};
        for (uint32_t s = 0; s < n; s++) {
            const uint32_t k = kSlotOrder[s];
            const uint32_t depth = load_u32(rdram, v[k] + screen_vertex::kInverseDepth);
            const uint32_t texture = load_u32(rdram, texture_words + 4 * load_u16(rdram, face + mesh_face::kTextureIndex + 2 * k));
            write_slot(rdram, block, s, {load_u32(rdram, v[k] + screen_vertex::kXY), depth, texture, depth});
        }
        write_state_words(rdram, block, state.of(rdram, load_u8(rdram, face + mesh_face::kStateIndex)));
        store_u32(rdram, tail, dl::link_tag(block, quad ? prim_block::kQuadType : prim_block::kTriangleType));
        tail = block;
    }
    store_u32(rdram, frame_pool::kDlBlockTop, area.top());
    store_u32(rdram, tail, dl::kEmptyChain);
    store_u32(rdram, cell, tail);
    if (area.full()) report_block_area_full(rdram, ctx);
}

// The far scenery goes first in the view's first bucket, behind a block that sets the fog colour
// with the view's final fog density turned into opacity.
void emit_far_mesh(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t state = arg_word(rdram, ctx, 0);
    const uint32_t instance_word = arg_word(rdram, ctx, 1);
    const uint32_t view = load_u32(rdram, view_words::kCurrentView);
    const uint32_t fog = view + view_words::kFogColour;
    const uint32_t colour = static_cast<uint32_t>(load_u8(rdram, fog)) << 24 | static_cast<uint32_t>(load_u8(rdram, fog + 1)) << 16 |
                            static_cast<uint32_t>(load_u8(rdram, fog + 2)) << 8 | (255u - load_u8(rdram, fog + 3));
    StateBlockWriter colour_block(rdram, ctx, 2);
    colour_block.word(kFogColourOp, colour);
    colour_block.word(dl::kEndBlock, 0);
    bool placed = false;
    if (colour_block.ok()) {
        call_game(rdram, ctx, ot_append_state_bucket, 0u, kFarMeshStateBlock, colour_block.block(), 0u);
        placed = result_u32(ctx) != 0;
    }
    wait_rsp_signal(rdram, ctx);
    // Without room for its colour block (or the entry that links it) the far mesh is not drawn: its
    // faces would find no room either.
    if (!placed) return;
    const uint32_t buckets = load_u32(rdram, dlw::kOtableBuckets);
    call_game(rdram, ctx, emit_face_blocks, load_u32(rdram, instance_word), buckets,
              load_u32(rdram, state) + kTrackStateTables);
    const uint32_t preset = load_u32(rdram, render_preset::kSelected + 4);
    if (load_u32(rdram, view + view_words::kOwnFlip) == 0 && recomp::load_s32(rdram, view_words::kViewCount) == 2 &&
        (load_u32(rdram, preset + kPresetFlags) & kViewGlowPresetBit) != 0) {
        call_game(rdram, ctx, draw_lamp_marker, view + view_words::kViewGlow, buckets, kTrackDrawList);
    }
}

void draw_far_mesh(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, emit_far_mesh, track_state::kAddress, arg_word(rdram, ctx, 0));
}

namespace {
const GameFunction kFaceBlockFunctions[] = {
    {0x80025410, emit_face_blocks},
    {0x800255E0, draw_far_mesh},
    {0x80025608, emit_far_mesh},
};
}  // namespace

FunctionList face_block_functions() { return kFaceBlockFunctions; }

}  // namespace zrv::game

// Every face of a mesh into the ordering-table bucket of its depth, after the mask, outcode and
// facing tests; faces that cross a clip plane go through the clipper. Faces of one bucket are drawn
// in the order they are emitted.
#include "game/call_args.h"
#include "game/kernel/frame_allocators.h"
#include "game/module_lists.h"
#include "game/race/track_locator.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_emitters.h"
#include "game/render/ordering_chains.h"
#include "game/render/polygon_clipper.h"
#include "game/render/rsp_signals.h"
#include "game/render/view_words.h"
#include "shell/debug_print.h"

namespace zrv::game {

namespace dlw = display_list_words;
namespace sv = screen_vertex;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;

namespace {
constexpr uint32_t kBlockAreaFullText = 0x8009AB70;  // game text
constexpr uint32_t kTrackObjectStateTables = 0xF4;   // state-table record inside the track record
constexpr uint32_t kKeptFaceMaskBits = 0x80FF;       // of the view's face mask; an item adds its own
constexpr int32_t kDepthShift = 5;

// One corner of a face: the address of its transformed vertex, and its screen position, which is
// read only once the face has passed the outcode test.
struct Vertex {
    uint32_t at;
    int32_t x, y;
};
}  // namespace

void report_block_area_full(uint8_t* rdram, CpuContext* ctx) {
    set_arg(rdram, ctx, 0, kBlockAreaFullText);
    shell::debug_print(rdram, ctx);
}

// Takes the mesh instance, the bucket array, the highest bucket index and the state tables. Facing
// flip, face mask and alpha copy come from global switches, so a drawer must set them before the
// call. The instance's screen vertices must already be transformed, which is why the drawers wait
// for a signal first.
void emit_sorted_mesh(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t instance = arg_word(rdram, ctx, 0);
    const uint32_t cells = arg_word(rdram, ctx, 1);
    const int32_t maxb = arg_s32(rdram, ctx, 2);
    const uint32_t tables = arg_word(rdram, ctx, 3);
    const int32_t flip = load_s32(rdram, render_switches::kBackfaceFlip);
    const uint32_t mask = load_u32(rdram, render_switches::kFaceMask);
    const bool copy_alpha = load_u32(rdram, render_switches::kAlphaCopy) != 0;
    // Two loads, because the instance holds the address of a word that in turn holds the mesh
    // address.
    const uint32_t mesh = load_u32(rdram, load_u32(rdram, instance + model_instance::kMeshWord));
    const uint32_t faces = load_u32(rdram, mesh + mesh_record::kFaces);
    const uint32_t count = load_u32(rdram, mesh + mesh_record::kFaceCount);
    const uint32_t texture_words = load_u32(rdram, mesh + mesh_record::kTextureWords);
    const uint32_t colour_words = load_u32(rdram, mesh + mesh_record::kColourWords);
    const uint32_t vertices = load_u32(rdram, instance + model_instance::kScreenVertices);
    BlockCarver area(rdram, load_u32(rdram, frame_pool::kDlBlockTop));
    const StateTables state(rdram, tables);

    for (uint32_t f = 0; f < count && !area.full(); f++) {
        const uint32_t face = faces + mesh_face::kBytes * f;
        // One bit shared with the view's mask is enough to leave the face out.
        if ((load_u16(rdram, face + mesh_face::kMaskBits) & mask) != 0) continue;
        // A negative fourth vertex index marks a triangle, so that index must not be used before
        // this test.
        const bool quad = load_s16(rdram, face + mesh_face::kVertex + 6) >= 0;
        const uint32_t n = quad ? 4 : 3;
        Vertex v[4];
        uint8_t all = 0xFF, any = 0;
        int32_t z[4];
        for (uint32_t k = 0; k < n; k++) {
            v[k].at = vertices + sv::kBytes * static_cast<uint32_t>(load_s16(rdram, face + mesh_face::kVertex + 2 * k));
            const uint8_t out = load_u8(rdram, v[k].at + sv::kOutcode);
            all &= out;
            any |= out;
        }
        // A bit left in the AND means that every corner lies outside the same plane, so nothing
        // can be visible. Outcodes 1, 1, 3 leave 1 and drop the face; 1, 2, 0 leave 0, but their
        // OR of 3 sends it to the clipper.
        if (all != 0) continue;
        for (uint32_t k = 0; k < n; k++) {
            v[k].x = load_s16(rdram, v[k].at + sv::kXY);
            v[k].y = load_s16(rdram, v[k].at + sv::kXY + 2);
            z[k] = load_s16(rdram, v[k].at + sv::kViewZ);
        }
        // A quad's second and fourth depths count half, so both shapes sum to three depths and
        // sort on one scale: corners all at 100 give 300 either way.
        const int32_t depth_sum = quad ? ((z[1] + z[3]) >> 1) + z[0] + z[2] : z[0] + z[1] + z[2];
        // A sum of 300 shifts down to 9, and a bias of 2 makes it 7. A positive bias therefore
        // sorts the face as if it were nearer.
        const int32_t d = (depth_sum >> kDepthShift) - load_s16(rdram, face + mesh_face::kDepthBias);
        if (d > maxb) continue;
        // Buckets run backwards from the depth: with maxb = 255, depth 7 goes to bucket 248.
        // Negative depths share the last bucket with depth 0, and depths beyond maxb were dropped
        // above, so the index stays within the table.
        const uint32_t cell = cells + 4 * static_cast<uint32_t>(d < 0 ? maxb : maxb - d);
        // A nonzero result ends the work on this face. On 0 it carries on through the facing test
        // and is emitted whole.
        if (any != 0 && clip_and_emit(rdram, ctx, instance, cell, tables, area, face) != 0) continue;

        // The slots' vertex positions in the face, and the block's type.
        static constexpr uint32_t kTriangle[3] = {0, 1, 2}, kQuad[4] = {1, 0, 2, 3}, kOtherHalf[3] = {0, 2, 3};
        const uint32_t* order = kTriangle;
        uint32_t slots = 3;
        if (!quad) {
            if (!faces_camera(screen_cross(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y), flip)) continue;
        } else {
            const Vertex &A = v[0], &B = v[1], &C = v[2], &D = v[3];
            // The quad is split along its A-C diagonal and each half is tested alone, since a bent
            // quad can have one half facing away. Both triples keep the winding of A, B, C, D, so
            // one flip value serves both.
            const bool acd = faces_camera(screen_cross(D.x, D.y, A.x, A.y, C.x, C.y), flip);
            const bool abc = faces_camera(screen_cross(B.x, B.y, C.x, C.y, A.x, A.y), flip);
            if (!acd) {
                // With only A, B, C facing the camera, the default triangle order already names
                // the right corners.
                if (!abc) continue;
            } else if (abc) {
                // With both halves visible one quad block does the work of two triangles; its
                // slots take the corners as B, A, C, D.
                order = kQuad;
                slots = 4;
            } else {
                order = kOtherHalf;
            }
        }
        const uint32_t block = area.carve(slots == 4 ? prim_block::kQuadBytes : prim_block::kTriangleBytes);
        // No room for this block: the loop ends before anything is linked, so the chain holds only
        // complete blocks.
        if (block == 0) break;
        for (uint32_t s = 0; s < slots; s++) {
            const uint32_t k = order[s];
            // Colour and texture are chosen per corner through index lists in the face, so they
            // follow k, the corner's place in the face, and not the slot number s.
            uint32_t colour = load_u32(rdram, colour_words + 4 * load_u16(rdram, face + mesh_face::kColourIndex + 2 * k));
            // Replaces only the low byte: colour 0x80604020 with vertex alpha 0xFF becomes
            // 0x806040FF.
            if (copy_alpha) colour = (colour & ~0xFFu) | load_u8(rdram, v[k].at + sv::kAlpha);
            const uint32_t texture = load_u32(rdram, texture_words + 4 * load_u16(rdram, face + mesh_face::kTextureIndex + 2 * k));
            write_slot(rdram, block, s,
                       {load_u32(rdram, v[k].at + sv::kXY), colour, texture, load_u32(rdram, v[k].at + sv::kInverseDepth)});
        }
        write_state_words(rdram, block, state.of(rdram, load_u8(rdram, face + mesh_face::kStateIndex)));
        // The type passed here must match the size carved above, as both depend on the same slot
        // count.
        append_to_chain(rdram, cell, block, slots == 4 ? prim_block::kQuadType : prim_block::kTriangleType);
    }
    // Rounded down to 16 bytes and stored, so that the next user of the area starts below the
    // blocks made here.
    const uint32_t top = area.top() & ~15u;
    store_u32(rdram, frame_pool::kDlBlockTop, top);
    if (area.full() || area.floor() >= top) report_block_area_full(rdram, ctx);
    // Alpha copy is back on after each mesh. A drawer that wants it off has to clear it before
    // every call, not once for several meshes.
    store_u32(rdram, render_switches::kAlphaCopy, 1);
}

namespace {
// Every drawer emits into the whole ordering table of the view being drawn.
void emit_into_table(uint8_t* rdram, CpuContext* ctx, uint32_t instance, uint32_t tables) {
    // The emitter expects the highest index and not the count, so a table of 256 buckets passes
    // 255.
    const uint32_t last = load_u32(rdram, dlw::kOtableBucketCount) - 1;
    call_game(rdram, ctx, emit_sorted_mesh, instance, load_u32(rdram, dlw::kOtableBuckets), last, tables);
}
void add_item_face_mask(uint8_t* rdram, uint32_t bits) {
    // Clears the bits of the previous item before adding the new ones. A mask of 0x8103 keeps
    // 0x8003, and an item's 0x0200 makes it 0x8203.
    store_u32(rdram, render_switches::kFaceMask, (load_u32(rdram, render_switches::kFaceMask) & kKeptFaceMaskBits) | bits);
}
}  // namespace

void draw_mesh_item(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t item = arg_word(rdram, ctx, 0);
    // A single wait covers the main mesh and its sub-parts; emit_mesh_item_parts does not wait
    // again.
    wait_rsp_signal(rdram, ctx);
    add_item_face_mask(rdram, load_u32(rdram, item + mesh_item::kFaceMask));
    call_game(rdram, ctx, emit_mesh_item_parts, load_u32(rdram, item + mesh_item::kModel), item);
}

// Sub-parts (signs, barriers) are left out of inset views.
void emit_mesh_item_parts(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t model = arg_word(rdram, ctx, 0), item = arg_word(rdram, ctx, 1);
    const uint32_t tables = load_u32(rdram, item + mesh_item::kStateTables);
    emit_into_table(rdram, ctx, load_u32(rdram, item + mesh_item::kInstance), tables);
    const uint32_t view = load_u32(rdram, view_words::kCurrentView);
    const uint32_t parts = load_u8(rdram, model + mesh_item::kModelPartCount);
    // The main mesh is already emitted at this point, so a view with its own flip, or the switch
    // at 0, leaves out only the sub-parts.
    if (load_u32(rdram, view + view_words::kOwnFlip) != 0 || load_u32(rdram, render_switches::kModelPartSwitch) == 0) return;
    const uint32_t array = load_u32(rdram, item + mesh_item::kParts);
    for (uint32_t i = 0; i < parts; i++) emit_into_table(rdram, ctx, array + mesh_item::kPartBytes * i, tables);
}

// A mark's faces use a window of the third state table, moved for the call and moved back.
void draw_track_mark_item(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t item = arg_word(rdram, ctx, 0);
    wait_rsp_signal(rdram, ctx);
    // Set just before the mesh is emitted, because emit_sorted_mesh turns the switch on again when
    // it ends.
    store_u32(rdram, render_switches::kAlphaCopy, load_u32(rdram, item + track_mark_item::kAlphaCopy));
    const uint32_t tables = load_u32(rdram, item + track_mark_item::kStateTables);
    const uint32_t third = tables + 8;
    // The offset counts 4-byte entries, so 3 moves the table's start by 12 bytes.
    const uint32_t shift = 4 * load_u32(rdram, item + track_mark_item::kThirdTableOffset);
    store_u32(rdram, third, load_u32(rdram, third) + shift);
    emit_into_table(rdram, ctx, load_u32(rdram, item + track_mark_item::kInstance), tables);
    // The record in memory itself was changed; without this step the shift would carry over to the
    // next user of the same tables.
    store_u32(rdram, third, load_u32(rdram, third) - shift);
}

void draw_object_node_item(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t item = arg_word(rdram, ctx, 0);
    // This drawer only sets the mask; the wait comes in emit_object_node_mesh, so adding one here
    // would take a second message for the same item.
    add_item_face_mask(rdram, load_u32(rdram, item + object_node_item::kFaceMask));
    call_game(rdram, ctx, emit_object_node_mesh, load_u32(rdram, item), item);
}

void emit_object_node_mesh(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t item = arg_word(rdram, ctx, 1);
    wait_rsp_signal(rdram, ctx);
    // Object nodes carry no state tables in their item; they use the record at a fixed offset
    // inside the current track.
    const uint32_t track = load_u32(rdram, track_state::kAddress);
    emit_into_table(rdram, ctx, load_u32(rdram, item + object_node_item::kInstance), track + kTrackObjectStateTables);
}

namespace {
const GameFunction kSortedMeshFunctions[] = {
    {0x80025730, draw_track_mark_item},
    {0x800257C0, draw_object_node_item},
    {0x80025800, emit_object_node_mesh},
    {0x8002703C, emit_sorted_mesh},
    {0x80027800, draw_mesh_item},
    {0x8002784C, emit_mesh_item_parts},
};
}  // namespace

FunctionList sorted_mesh_functions() { return kSortedMeshFunctions; }

}  // namespace zrv::game

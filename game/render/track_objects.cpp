// Placed track objects: one mesh per object whose vertex ranges (parts) are placed by the nodes of a
// tree. The signal processor composes every node's matrices with their parent's (load, product, write
// back), so the CPU only builds each node's own float matrices.
#include "game/call_args.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/geometry/geometry.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/render/camera_math.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_emitters.h"
#include "game/render/rsp_signals.h"
#include "game/render/track_drawing.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"
#include "game/sound/sound_services.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

namespace on = object_node;
namespace tp = track_pass;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u16;
using recomp::load_u32;
using recomp::store_u32;

namespace {

constexpr float kObjectRangeSquared = 384.0f * 384.0f;
// Vertices are stored in 1/32 units. Only part matrices carry this factor; a node's own matrix
// leaves it out, since its children's parts apply it themselves and it would otherwise build up
// with depth.
constexpr float kVertexScale = 1.0f / 32.0f;
// The microcode's vertex batch: 104 six-byte vertices in at 0x440, 16-byte results out at 0x030.
constexpr uint32_t kBatch = 104;
// Both areas end at 0x6B0 for a full batch: 104 * 6 = 624 bytes from 0x440 and 104 * 16 = 1664
// bytes from 0x030. The results overlay the input, and result i ends no later than vertex i does;
// with a 105th vertex that would no longer hold.
constexpr uint32_t kVertexIn = 0x440, kResultOut = 0x030;
constexpr uint32_t kVertexBytes = 6, kResultBytes = 16;
// kVertexIn in the upper half and kResultOut in the lower; change the three together.
constexpr uint32_t kTransformOperands = 0x440030;
// Traversal frame: node, its part matrices, its own matrix, the child being walked.
constexpr uint32_t kFrameBytes = 16;
constexpr uint32_t kFrameNode = 0x0, kFrameParts = 0x4, kFrameOwn = 0x8, kFrameChild = 0xC;
constexpr uint32_t kStackFrames = (tp::kObjectStackEnd - tp::kObjectStack) / kFrameBytes;

recomp::CappedWarning warn_deep_tree(1);

// Multiplies the stored matrix by the base in the kMtxObject slot and writes the product over it.
// The signal processor does this when it runs the list, so until then memory holds the node's
// matrix without its parents.
void compose_with_base(uint8_t* rdram, uint32_t matrix) {
    dl::append_transform(rdram, dl::load_matrix(dl::kMtxProduct), dl::addr24(matrix));
    dl::append_transform(rdram, dl::product_first(dl::kMtxProduct), dl::product_second(dl::kMtxObject, dl::kMtxProduct));
    dl::append_transform(rdram, dl::store_matrix(dl::kMtxProduct), dl::addr24(matrix));
}
// The base shares the kMtxObject slot with the matrix that vertices are drawn with, so it has to
// be loaded again after any vertex work before the next compose_with_base.
void load_base(uint8_t* rdram, uint32_t matrix) {
    dl::append_transform(rdram, dl::load_matrix(dl::kMtxObject), dl::addr24(matrix));
}

// Transfers start on a multiple of four vertices (an 8-byte boundary); the leading extra results of
// the first batch are not written back.
void transform_part_vertices(uint8_t* rdram, uint32_t vertices, uint32_t results, uint32_t first, uint32_t count) {
    if (count == 0) return;
    // Example: first 6 and count 200 give lead 2, index 4, left 202. The first batch reads
    // vertices 4 to 107 and writes results 6 to 107; the second reads and writes 108 to 205. Since
    // 104 is a multiple of four, later batches start aligned and need no skip.
    const uint32_t lead = first & 3;
    uint32_t index = first - lead;
    uint32_t left = lead + count;
    uint32_t skip = lead;
    while (left > 0) {
        const uint32_t n = left < kBatch ? left : kBatch;
        dl::append_transform(rdram, dl::dma(dl::kDmaIn, dl::whole_units(kVertexBytes * n), kVertexIn),
                             dl::addr24(vertices + kVertexBytes * index));
        dl::append_transform(rdram, dl::kTransformVertices, (n - 1) << 24 | kTransformOperands);
        // The skipped results were computed with this part's matrix but belong to vertices before
        // its range; writing them could overwrite a neighbouring part's results.
        dl::append_transform(rdram, dl::dma(dl::kDmaOut, kResultBytes * (n - skip), kResultOut + kResultBytes * skip),
                             dl::addr24(results + kResultBytes * (index + skip)));
        index += n;
        left -= n;
        skip = 0;
    }
}

struct TreeFrame {
    uint32_t node, parts, own, child;
};
TreeFrame read_tree_frame(const uint8_t* rdram, uint32_t depth) {
    const uint32_t at = tp::kObjectStack + kFrameBytes * depth;
    return {load_u32(rdram, at + kFrameNode), load_u32(rdram, at + kFrameParts), load_u32(rdram, at + kFrameOwn),
            load_u32(rdram, at + kFrameChild)};
}
void write_tree_frame(uint8_t* rdram, uint32_t depth, const TreeFrame& f) {
    const uint32_t at = tp::kObjectStack + kFrameBytes * depth;
    store_u32(rdram, at + kFrameNode, f.node);
    store_u32(rdram, at + kFrameParts, f.parts);
    store_u32(rdram, at + kFrameOwn, f.own);
    store_u32(rdram, at + kFrameChild, f.child);
}
uint32_t child_of(const uint8_t* rdram, uint32_t node, uint32_t i) { return load_u32(rdram, load_u32(rdram, node + on::kChildren) + 4 * i); }

}  // namespace

void queue_track_object(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t entry = arg_word(rdram, ctx, 0);
    const uint32_t root = load_u32(rdram, entry + object_entry::kRoot);
    const uint32_t cam = load_u32(rdram, view_pass::kDrawCamera);
    const Vec3 p = load_vec3(rdram, root + on::kPosition);
    const Vec3 d = camera_math::sub(p, load_vec3(rdram, cam + camera::kPosition));
    if (camera_math::dot(d, d) >= kObjectRangeSquared) return;
    const uint32_t sound = load_u32(rdram, entry + object_entry::kSound);
    if (sound != 0) {
        // The sound takes the root's current position before it is added, so it follows an object
        // that moves.
        store_vec3(rdram, sound + object_entry::kSoundPosition, p);
        call_game(rdram, ctx, sound_source_add, sound);
    }
    call_game(rdram, ctx, frame_alloc_draw_item, draw_item::kObject);
    const uint32_t item = result_u32(ctx);
    call_game(rdram, ctx, draw_queue_append, load_u32(rdram, views::kCurrentView), item);
    const uint32_t payload = item + draw_item::kPayload;
    // One bit per detail level: level 0 gives 0x100, level 2 gives 0x400, level 6 gives 0x4000.
    store_u32(rdram, payload + object_node_item::kFaceMask, 0x100u << track_detail_level(rdram, p));
    call_game(rdram, ctx, frame_alloc_object_node, entry);
    const uint32_t instance = result_u32(ctx);
    store_u32(rdram, payload + object_node_item::kInstance, instance);
    call_game(rdram, ctx, transform_object_tree, instance, root);
    store_u32(rdram, payload, entry);
    emit_rsp_signal(rdram, ctx);
}

// Walks the tree depth first, parent before children, with an explicit stack in game memory. For a
// node it appends the part matrices, the own matrix if there are children, then the vertex work,
// all composed on the parent's matrix in the base slot. Neither this nor queue_track_object loads
// the view-projection slot, so it must already hold the view's matrix.
void transform_object_tree(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t instance = arg_word(rdram, ctx, 0);
    uint32_t node = arg_word(rdram, ctx, 1);
    const uint32_t mesh = load_u32(rdram, load_u32(rdram, instance + model_instance::kMeshWord));
    const uint32_t vertices = load_u32(rdram, mesh + mesh_record::kVertices);
    // One result per mesh vertex, shared by the whole tree: a part's vertex range indexes both
    // arrays.
    call_game(rdram, ctx, frame_alloc_vertices, load_u32(rdram, mesh + mesh_record::kVertexCount));
    const uint32_t results = result_u32(ctx);
    store_u32(rdram, instance + model_instance::kScreenVertices, results);

    // Base: camera-relative, as every drawer's matrices are.
    const uint32_t scratch = tp::kObjectScratch;
    const uint32_t cam = load_u32(rdram, view_pass::kDrawCamera);
    call_game(rdram, ctx, mtx_identity, scratch);
    // Byte 48 is element 12, the start of the translation row.
    store_vec3(rdram, scratch + 48, camera_math::neg(load_vec3(rdram, cam + camera::kPosition)));
    call_game(rdram, ctx, frame_alloc_mtx_from_float, scratch);
    load_base(rdram, result_u32(ctx));

    GameStackFrame frame(ctx, outgoing_area_size(6));
    uint32_t depth = 0;
    for (;;) {
        const uint32_t parts = load_u32(rdram, node + on::kParts);
        const uint32_t n = static_cast<uint32_t>(load_s32(rdram, node + on::kPartCount));
        const float scale = load_f32(rdram, node + on::kScale);
        call_game(rdram, ctx, frame_alloc_mtx_array, n);
        const uint32_t p = result_u32(ctx);
        for (uint32_t j = 0; j < n; j++) {
            const float factor = load_f32(rdram, parts + on::kPartBytes * j + 4);
            call_game(rdram, ctx, mtx_from_scale_rot_trans_scaled, scratch, scale * kVertexScale, node + on::kPivot,
                      node + on::kAngles, node + on::kPosition, factor);
            call_game(rdram, ctx, mtx_float_to_fixed, scratch, p + kMtxFixedSize * j);
            // Has to happen in this loop: the vertex loop below replaces the parent's matrix in
            // the base slot.
            compose_with_base(rdram, p + kMtxFixedSize * j);
        }
        const int32_t children = load_s32(rdram, node + on::kChildCount);
        uint32_t own = 0;
        if (children > 0) {
            call_game(rdram, ctx, mtx_from_scale_rot_trans, scratch, scale, node + on::kPivot, node + on::kAngles,
                      node + on::kPosition);
            call_game(rdram, ctx, frame_alloc_mtx_from_float, scratch);
            own = result_u32(ctx);
            compose_with_base(rdram, own);
        }
        for (uint32_t j = 0; j < n; j++) {
            load_base(rdram, p + kMtxFixedSize * j);
            dl::append_transform(rdram, dl::product_first(dl::kMtxObject), dl::product_second(dl::kMtxViewProjection, dl::kMtxProduct));
            const uint32_t part = parts + on::kPartBytes * j;
            transform_part_vertices(rdram, vertices, results, load_u16(rdram, part), load_u16(rdram, part + 2));
        }

        // A tree nested deeper than the stack holds is cut: the node's children are left out.
        if (children > 0 && depth == kStackFrames) {
            warn_deep_tree("[pista] objeto com mais de %u niveis de nos; os filhos do ultimo ficam de fora\n", kStackFrames);
        } else if (children > 0) {
            // Child 0 is entered at once; the frame remembers it so that the way back goes on with
            // child 1.
            write_tree_frame(rdram, depth++, {node, p, own, 0});
            load_base(rdram, own);
            node = child_of(rdram, node, 0);
            continue;
        }
        bool next = false;
        // Goes back up to the nearest ancestor with a child left. With three children, child 0 or
        // 1 leads on to the next; after child 2 the test 3 < 3 fails and the frame is dropped. An
        // empty stack means the whole tree is done.
        while (depth > 0) {
            TreeFrame f = read_tree_frame(rdram, --depth);
            if (static_cast<int32_t>(f.child + 1) < load_s32(rdram, f.node + on::kChildCount)) {
                f.child++;
                write_tree_frame(rdram, depth++, f);
                // The subtree just finished left other matrices in the base slot.
                load_base(rdram, f.own);
                node = child_of(rdram, f.node, f.child);
                next = true;
                break;
            }
        }
        if (!next) return;
    }
}

namespace {
const GameFunction kTrackObjectFunctions[] = {
    {0x800224F0, queue_track_object},
    {0x80022660, transform_object_tree},
};
}  // namespace

FunctionList track_object_functions() { return kTrackObjectFunctions; }

}  // namespace zrv::game

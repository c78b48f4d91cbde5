// Batch sizes follow the microcode's DMEM areas: 104 vertices (624 bytes in at 0x440, 1,664 out at
// 0x030) and 128 normals (384 bytes in at 0x030, 512 out at 0x430). Transfers are whole 8-byte units.
#include "game/render/transform_queue.h"

#include <algorithm>
#include <cstdlib>

#include "game/call_args.h"
#include "game/kernel/frame_allocators.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"

namespace zrv::game {

namespace dlw = display_list_words;
using recomp::load_s16;
using recomp::load_u32;
using recomp::store_s16;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// One kind of batched transform: where the mesh keeps its array and count, the pool block that
// receives the results, and the DMEM areas and command of one batch.
struct BatchedTransform {
    uint32_t array_word, count_word, result_word;
    recomp::recomp_func_t* allocator;  // takes the result block for n elements
    uint32_t batch;
    uint32_t in_bytes, in_dmem;
    uint32_t command, operands;  // command words; the element count - 1 goes into bits 31-24 of the second
    uint32_t out_bytes, out_dmem;
};
constexpr BatchedTransform kVertexTransform{
    mesh_record::kVertices, mesh_record::kVertexCount, model_instance::kScreenVertices, frame_alloc_vertices,
    104, 6, 0x440, dl::kTransformVertices, 0x440030, 16, 0x030};
// Colour results go to DMEM 0x230, which the game never reads.
constexpr BatchedTransform kNormalTransform{
    mesh_record::kNormals, mesh_record::kNormalCount, model_instance::kReflection, frame_alloc_words,
    128, 3, 0x030, dl::kTransformNormals, 0x230430, 4, 0x430};

using dl::dma;
using dl::whole_units;

uint32_t mesh_of(const uint8_t* rdram, uint32_t instance) {
    return load_u32(rdram, load_u32(rdram, instance + model_instance::kMeshWord));
}

void queue_batches(uint8_t* rdram, CpuContext* ctx, const BatchedTransform& t) {
    const uint32_t instance = arg_word(rdram, ctx, 0);
    const uint32_t mesh = mesh_of(rdram, instance);
    uint32_t n = load_u32(rdram, mesh + t.count_word);
    if (n == 0) return;
    call_game(rdram, ctx, t.allocator, n);
    uint32_t dst = result_u32(ctx);
    store_u32(rdram, instance + t.result_word, dst);
    uint32_t src = load_u32(rdram, mesh + t.array_word);
    while (n > 0) {
        const uint32_t k = std::min(n, t.batch);
        dl::append_transform(rdram, dma(dl::kDmaIn, whole_units(t.in_bytes * k), t.in_dmem), dl::addr24(src));
        dl::append_transform(rdram, t.command, (k - 1) << 24 | t.operands);
        dl::append_transform(rdram, dma(dl::kDmaOut, whole_units(t.out_bytes * k), t.out_dmem), dl::addr24(dst));
        src += t.in_bytes * k;
        dst += t.out_bytes * k;
        n -= k;
    }
}

}  // namespace

void queue_vertex_transform(uint8_t* rdram, CpuContext* ctx) { queue_batches(rdram, ctx, kVertexTransform); }
void queue_reflection_transform(uint8_t* rdram, CpuContext* ctx) { queue_batches(rdram, ctx, kNormalTransform); }

// Screen units are quarter pixels; a negative width mirrors the view and keeps it centred.
void set_viewport(uint8_t* rdram, CpuContext* ctx) {
    constexpr int16_t kViewportZ = 511;
    constexpr int16_t kScaleLane3 = 85;
    const int32_t x = arg_s32(rdram, ctx, 0), y = arg_s32(rdram, ctx, 1);
    const int32_t w = arg_s32(rdram, ctx, 2), h = arg_s32(rdram, ctx, 3);
    frame_alloc_16(rdram, ctx);
    const uint32_t vp = result_u32(ctx);
    const int32_t values[8] = {2 * w, -2 * h, kViewportZ, kScaleLane3, 4 * x + 2 * std::abs(w), 4 * y + 2 * h,
                               kViewportZ, 0};
    for (uint32_t i = 0; i < 8; i++) store_s16(rdram, vp + 2 * i, static_cast<int16_t>(values[i]));
    store_u32(rdram, dlw::kCurrentViewport, vp);
    dl::append_transform(rdram, dl::kLoadViewport, dl::addr24(vp));
    store_s32(rdram, dlw::kViewportZScale, load_s16(rdram, vp + 4));
    store_s32(rdram, dlw::kViewportZOffset, load_s16(rdram, vp + 0xC));
}

// The coordinates come back centred on 0x200; the second is spread by four linear segments that
// meet within a few units.
void prepare_reflection_coords(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t instance = arg_word(rdram, ctx, 0);
    const uint32_t n = load_u32(rdram, mesh_of(rdram, instance) + mesh_record::kNormalCount);
    const uint32_t coords = load_u32(rdram, instance + model_instance::kReflection);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t at = coords + 4 * i;
        const int32_t h0 = load_s16(rdram, at);
        const int32_t h1 = load_s16(rdram, at + 2);
        const int32_t d = h1 - 0x200;
        int32_t mapped;
        if (h1 < 0x261) {
            mapped = (d * 0x260) >> 8;
        } else if (h1 < 0x2B5) {
            mapped = (d * 0x2BE - 0x23A6) >> 8;
        } else if (h1 < 0x2EC) {
            mapped = (d * 0x430 - 0x12950) >> 8;
        } else {
            mapped = (d * 0xB85 - 0x7EB70) >> 8;
        }
        store_s16(rdram, at, static_cast<int16_t>(h0 - 0x200));
        store_s16(rdram, at + 2, static_cast<int16_t>(mapped));
    }
}

namespace {
const GameFunction kTransformQueueFunctions[] = {
    {0x80023BC0, queue_vertex_transform},
    {0x80023CFC, queue_reflection_transform},
    {0x80023E40, set_viewport},
    {0x80027930, prepare_reflection_coords},
};
}  // namespace

FunctionList transform_queue_functions() { return kTransformQueueFunctions; }

}  // namespace zrv::game

// The marks the cars leave on the track, drawn within 128 units of the camera in one-player layouts
// only, fading through a window of their state table as they age.
#include "game/call_args.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/math_types.h"
#include "game/kernel/mem_string.h"
#include "game/kernel/mtx_basic.h"
#include "game/module_lists.h"
#include "game/render/display_list_format.h"
#include "game/render/mesh_emitters.h"
#include "game/render/rsp_signals.h"
#include "game/render/track_drawing.h"
#include "game/render/transform_queue.h"
#include "game/render/view_layout.h"
#include "game/render/view_records.h"

namespace zrv::game {

namespace tm = track_mark;
using recomp::load_s16;
using recomp::load_s32;
using recomp::load_u32;
using recomp::store_u32;

namespace {
constexpr int32_t kMarkRangeSquared = 128 * 128;  // whole units of the view's scale
// The fade offset is 31 minus the age in whole 64-frame steps, in unsigned arithmetic, so ages
// must stay under 2048. Ages 0 to 63 give 31, age 130 gives 29.
constexpr uint32_t kFadeSteps = 31;
constexpr uint32_t kAgeShift = 6;  // one step per 64 frames
}  // namespace

// Writes the view matrix moved to origin into m and measures the distance from that matrix, so m
// is filled even when the answer is false. build_segment_matrices stores the matrix read here and
// has to run first for the view.
bool view_matrix_near_origin(uint8_t* rdram, CpuContext* ctx, uint32_t m, uint32_t origin) {
    call_game(rdram, ctx, mtx_fixed_copy_translate, m, load_u32(rdram, track_pass::kViewMatrix), origin);
    // Three squares of 16-bit values pass the 32-bit range far from the camera: summed in 64 bits.
    int64_t distance_sq = 0;
    // Elements 12 to 14 are the translation. Only their integer halves count, so fractions round
    // down: an offset of (128, 0, 0) squares to 16384 and is still near, (128, 1, 0) is not.
    for (unsigned j = 12; j < 15; j++) {
        const int64_t whole = load_s16(rdram, m + mtx_fixed_int(j));
        distance_sq += whole * whole;
    }
    return distance_sq <= kMarkRangeSquared;
}

uint32_t queue_item_with_matrix(uint8_t* rdram, CpuContext* ctx, uint32_t kind, uint32_t m) {
    call_game(rdram, ctx, frame_alloc_draw_item, kind);
    const uint32_t item = result_u32(ctx);
    call_game(rdram, ctx, draw_queue_append, load_u32(rdram, views::kCurrentView), item);
    // The transform list keeps only the matrix's address, and the caller's m may sit in a stack
    // frame that is released on return, so a copy goes into frame memory.
    frame_alloc_mtx(rdram, ctx);
    const uint32_t matrix = result_u32(ctx);
    call_game(rdram, ctx, mem_copy, matrix, m, kMtxFixedSize);
    dl::append_transform(rdram, dl::kLoadViewProjection, dl::addr24(load_u32(rdram, view_pass::kFixedViewProj)));
    dl::append_transform(rdram, dl::load_matrix(dl::kMtxObject), dl::addr24(matrix));
    dl::append_transform(rdram, dl::product_first(dl::kMtxObject), dl::product_second(dl::kMtxViewProjection, dl::kMtxProduct));
    return item;
}

void draw_track_marks(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t marks = arg_word(rdram, ctx, 0) + tm::kFirstOffset;
    const uint32_t view = load_u32(rdram, views::kCurrentView);
    // Returning before the ageing loop also stops the ages while the layout or either switch keeps
    // marks off.
    if (load_u32(rdram, view + view::kOwnFlip) != 0 || load_s32(rdram, views::kViewCount) != 2) return;
    if (load_u32(rdram, track_pass::kMarkSwitch) == 0 || load_u32(rdram, track_pass::kDetailSwitch) == 0) return;
    // Ages move once per frame, whatever the number of views.
    if (view == views::record(0)) {
        for (uint32_t k = 0; k < tm::kCount; k++) {
            const uint32_t age = marks + tm::kBytes * k + tm::kAge;
            // An age of zero stays zero, so such a mark does not fade until something else makes
            // it nonzero. From then on it counts up without a cap, and draw_track_mark drops it at
            // kMaxAge.
            if (load_u32(rdram, age) != 0) store_u32(rdram, age, load_u32(rdram, age) + 1);
        }
    }
    for (uint32_t k = 0; k < tm::kCount; k++) {
        const uint32_t mark = marks + tm::kBytes * k;
        if (load_u32(rdram, mark + tm::kFaceCount) != 0) call_game(rdram, ctx, draw_track_mark, mark);
    }
}

void draw_track_mark(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t mark = arg_word(rdram, ctx, 0);
    const uint32_t age = load_u32(rdram, mark + tm::kAge);
    // Age and range are checked before anything is allocated, so a rejected mark leaves no item in
    // the queue.
    if (age >= tm::kMaxAge) return;
    GameStackFrame frame(ctx, 0x50);
    const uint32_t t = frame.at(0x10);
    if (!view_matrix_near_origin(rdram, ctx, t, mark + tm::kPosition)) return;
    const uint32_t item = queue_item_with_matrix(rdram, ctx, draw_item::kTrackMark, t);

    const uint32_t payload = item + draw_item::kPayload;
    call_game(rdram, ctx, frame_alloc_draw_node, mark);
    const uint32_t instance = result_u32(ctx);
    store_u32(rdram, payload + track_mark_item::kInstance, instance);
    store_u32(rdram, payload + track_mark_item::kStateTables, track_pass::kMarkStateBlock);
    store_u32(rdram, payload + track_mark_item::kAlphaCopy, 0);
    store_u32(rdram, payload + track_mark_item::kThirdTableOffset, kFadeSteps - (age >> kAgeShift));
    // Uses the object-by-view product that queue_item_with_matrix appended just before; no other
    // matrix may be loaded in between.
    call_game(rdram, ctx, queue_vertex_transform, instance);
    emit_rsp_signal(rdram, ctx);
}

namespace {
const GameFunction kTrackMarkFunctions[] = {
    {0x80023934, draw_track_mark},
    {0x80023ABC, draw_track_marks},
};
}  // namespace

FunctionList track_mark_functions() { return kTrackMarkFunctions; }

}  // namespace zrv::game

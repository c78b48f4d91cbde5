/*
 * Records coloured time marks per track into the page now being recorded, while the other page
 * holds the finished frame. A mark's colour applies from its time until the next mark, so
 * prof_frame_flip closes each track and carries its colour into the new page.
 */
#include "game/kernel/profiler.h"

#include "game/module_lists.h"
#include "n64os/src/console_time.h"

namespace zrv::game {

using namespace profiler;
using recomp::load_u32;
using recomp::store_u32;

namespace {

uint32_t current_page(const uint8_t* rdram) { return load_u32(rdram, kPage); }

// Appends a mark; at 126 counted marks every further one overwrites mark 126.
void append_mark(uint8_t* rdram, uint32_t track, uint32_t fill) {
    // The index is the old count, so the slot is filled after the count moves on. The unsigned
    // tick difference stays right when the count register wraps: 0x10 - 0xFFFFFFF0 is 0x20.
    const uint32_t page = current_page(rdram);
    const uint32_t n = load_u32(rdram, count_word(page, track));
    if (n < kMaxCount) store_u32(rdram, count_word(page, track), n + 1);
    store_u32(rdram, mark_fill(page, track, n), fill);
    store_u32(rdram, mark_ticks(page, track, n), n64os::osGetCount() - load_u32(rdram, kFrameStart));
}

uint32_t current_color(const uint8_t* rdram, uint32_t track) {
    const uint32_t page = current_page(rdram);
    // Count times 8 from the track base lands on the fill word of mark count - 1, since fills sit
    // 8 bytes past mark n's offset.
    return load_u32(rdram, track_base(page, track) + load_u32(rdram, count_word(page, track)) * 8);
}

}  // namespace

void prof_mark(uint8_t* rdram, CpuContext* ctx) {
    append_mark(rdram, arg_word(rdram, ctx, 0),
                fill_word(arg_word(rdram, ctx, 1), arg_word(rdram, ctx, 2), arg_word(rdram, ctx, 3)));
}

void prof_current_color(uint8_t* rdram, CpuContext* ctx) {
    return_u32_sign_extended(ctx, current_color(rdram, arg_word(rdram, ctx, 0)));
}

void prof_mark_word(uint8_t* rdram, CpuContext* ctx) {
    append_mark(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1));
}

void prof_frame_flip(uint8_t* rdram, CpuContext*) {
    uint32_t saved[kTracks];
    for (uint32_t t = 0; t < kTracks; t++) {
        // Saved before the closing magenta mark is added, which would otherwise become the current
        // colour.
        saved[t] = current_color(rdram, t);
        append_mark(rdram, t, fill_word(255, 0, 255));
    }
    const uint32_t page = current_page(rdram) ^ 1u;
    store_u32(rdram, kPage, page);
    store_u32(rdram, kFrameStart, n64os::osGetCount());
    for (uint32_t t = 0; t < kTracks; t++) {
        // Mark 0 at tick 0 continues the old colour, so a stage running across the swap stays
        // visible.
        store_u32(rdram, count_word(page, t), 1);
        store_u32(rdram, mark_ticks(page, t, 0), 0);
        store_u32(rdram, mark_fill(page, t, 0), saved[t]);
    }
}

void call_prof_mark(uint8_t* rdram, CpuContext* ctx, uint32_t track, uint32_t r, uint32_t g, uint32_t b, uint32_t label) {
    // The fifth argument travels on the game stack, so room for five words is reserved before the
    // arguments are set.
    GameStackFrame frame(ctx, outgoing_area_size(5));
    set_arg(rdram, ctx, 0, track);
    set_arg(rdram, ctx, 1, r);
    set_arg(rdram, ctx, 2, g);
    set_arg(rdram, ctx, 3, b);
    set_arg(rdram, ctx, 4, label);
    prof_mark(rdram, ctx);
}

namespace {
const GameFunction kProfilerFunctions[] = {
    {0x8002AC60, prof_mark},
    {0x8002AD30, prof_current_color},
    {0x8002AD88, prof_mark_word},
    {0x8002AE50, prof_frame_flip},
    {0x8002AF88, prof_draw_bars},
};
}  // namespace

FunctionList profiler_functions() { return kProfilerFunctions; }

}  // namespace zrv::game

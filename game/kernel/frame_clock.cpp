/*
 * Keeps a 64-bit clock in count-register ticks and writes it, with the time since the previous
 * update, into the input block. The block's own copy of the clock also decides whether an update
 * is the first one. Selecting a render preset is separate and shares no state with the clock.
 */
#include "game/kernel/frame_clock.h"

#include "game/kernel/input_records.h"
#include "game/module_lists.h"
#include "n64os/src/console_time.h"

namespace zrv::game {

using namespace frame_clock;
using recomp::load_u32;
using recomp::load_u64;
using recomp::store_u32;
using recomp::store_u64;

void update_frame_clock(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    const uint64_t step = load_u64(rdram, kFixedStep);
    uint64_t clock = load_u64(rdram, kClock);
    if (step != 0) {
        clock += step;
        // The count is saved even with a fixed step, so a later change to measured time does not
        // add the whole stretch in between.
        store_u32(rdram, kLastCount, n64os::osGetCount());
    } else {
        const uint32_t count = n64os::osGetCount();
        if (load_u32(rdram, block + input_block::kClockHi) != 0 || load_u32(rdram, block + input_block::kClockLo) != 0) {
            // The 32-bit unsigned difference stays right when the counter wraps: from 0xFFFFFFF0
            // to 0x10 is 0x20 ticks.
            clock += static_cast<uint32_t>(count - load_u32(rdram, kLastCount));
        } else {
            clock = count;  // the first update starts the clock at the count register
        }
        store_u32(rdram, kLastCount, count);
    }
    store_u64(rdram, kClock, clock);
    // One tick at 46.875 MHz lasts 64/3 ns, so 781250 ticks give 16666666. Multiplying first keeps
    // the fraction until the final division.
    const uint64_t nanoseconds = (clock - load_u64(rdram, kClockPrev)) * 64 / 3;
    recomp::store_f32(rdram, block + input_block::kFrameSeconds,
                      static_cast<float>(nanoseconds) / recomp::load_f32(rdram, kDivisor));
    store_u32(rdram, block + input_block::kClockHi, static_cast<uint32_t>(clock >> 32));
    store_u32(rdram, block + input_block::kClockLo, static_cast<uint32_t>(clock));
    store_u64(rdram, kClockPrev, clock);
}

void reset_frame_clock(uint8_t* rdram, CpuContext*) {
    store_u64(rdram, kClock, 0);
    store_u64(rdram, kClockPrev, 0);
    store_u32(rdram, kLastCount, 0);
}

void select_render_preset(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t n = arg_word(rdram, ctx, 0);
    store_u32(rdram, render_preset::kSelected, n);
    store_u32(rdram, render_preset::kSelected + 4, render_preset::kTable + n * render_preset::kRecordBytes);
}

namespace {
const GameFunction kFrameClockFunctions[] = {
    {0x8002BB00, select_render_preset},
    {0x8002C080, reset_frame_clock},
    {0x8002C0B8, update_frame_clock},
};
}  // namespace

FunctionList frame_clock_functions() { return kFrameClockFunctions; }

}  // namespace zrv::game

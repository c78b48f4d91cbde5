/*
 * Turns a race progress event into one line of debug text, choosing the format together with the
 * car field whose time it shows, then filling in car index, lap count and time.
 */
#include "game/race/progress_messages.h"

#include "game/race/car_record.h"
#include "game/race/debug_text.h"

namespace zrv::game {

namespace {

namespace cp = car_progress;

struct EventLine {
    const char* format;  // car index, lap count, then a time in seconds
    uint32_t time;       // car field holding the time
};

EventLine line_of(progress_event event) {
    switch (event) {
        case progress_event::kBestLap: return {"carro %d volta %d: melhor volta %.2f s", cp::kBestLap};
        case progress_event::kFinish: return {"carro %d chegou com %d voltas em %.2f s", cp::kTotalTime};
        case progress_event::kLap: break;
    }
    return {"carro %d volta %d: tempo total %.2f s", cp::kTotalTime};
}

}  // namespace

void print_progress(uint8_t* rdram, CpuContext* ctx, progress_event event, uint32_t car) {
    const EventLine line = line_of(event);
    // Six argument words are reserved: the double must start on an even word, so it takes words 4
    // and 5 and word 3 stays unused.
    debug_print_text(rdram, ctx, line.format, 6, [&] {
        set_arg(rdram, ctx, 1, (car - kCarRecords) / kCarRecordBytes);
        set_arg(rdram, ctx, 2, recomp::load_u32(rdram, car + cp::kLapCount));
        set_arg_u64(rdram, ctx, 4, double_bits(recomp::load_f32(rdram, car + line.time)));
    });
}

}  // namespace zrv::game

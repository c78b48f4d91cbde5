// The texts go onto the game stack for the call, as the debug print reads its format from game memory.
#include "game/race/progress_messages.h"

#include <cstring>

#include "game/race/car_record.h"
#include "shell/debug_print.h"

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
    const uint32_t text_bytes = (static_cast<uint32_t>(std::strlen(line.format)) + 1 + 7) & ~7u;
    const uint32_t outgoing = outgoing_area_size(6);
    GameStackFrame frame(ctx, outgoing + text_bytes);
    const uint32_t format = frame.at(outgoing);
    recomp::copy_to_game(rdram, format, reinterpret_cast<const uint8_t*>(line.format), std::strlen(line.format) + 1);
    double seconds = recomp::load_f32(rdram, car + line.time);
    uint64_t bits;
    std::memcpy(&bits, &seconds, 8);
    set_arg(rdram, ctx, 0, format);
    set_arg(rdram, ctx, 1, (car - kCarRecords) / kCarRecordBytes);
    set_arg(rdram, ctx, 2, recomp::load_u32(rdram, car + cp::kLapCount));
    set_arg_u64(rdram, ctx, 4, bits);  // a double takes the next even word pair
    shell::debug_print(rdram, ctx);
}

}  // namespace zrv::game

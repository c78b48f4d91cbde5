#include "game/sound/sound_os_calls.h"

#include <cstdarg>
#include <cstdio>

#include "game/kernel/kernel_os_calls.h"
#include "shell/debug_print.h"
#include "shell/queue_call_tracking.h"

namespace zrv::game {

void sound_receive(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out) {
    // Only one game thread runs at a time, so the skip seen here is the one the wrapper will take.
    for (;;) {
        const bool skipped = shell::skip_next_receive != 0;
        os_recv(rdram, ctx, queue, out, kBlock);
        if (!skipped) return;
    }
}

bool sound_try_receive(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out) {
    for (;;) {
        const bool skipped = shell::skip_next_receive != 0;
        const int32_t taken = os_recv(rdram, ctx, queue, out, kNoBlock);
        if (!skipped) return taken == 0;
    }
}

void sound_debug_line(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    shell::debug_print_line(shell::debug_clock_seconds(), text);
}

}  // namespace zrv::game

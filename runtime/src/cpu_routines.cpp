#include "runtime/src/cpu_routines.h"

#include <cstdio>

#include "n64os/src/host/host_os.h"

namespace recomp {

void cop0_status_write(CpuContext* ctx, uint32_t value) {
    uint32_t changed = value ^ ctx->status;
    if (changed & kStatusFR) {
        const uint32_t fr = (value >> 26) & 1;
        // FR clear: odd singles are the high halves of the even slots. FR set: each has its own slot.
        ctx->f_odd = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx->f0) + 4 + fr * 4);
        ctx->fr_mode = static_cast<uint8_t>(fr);
        changed &= ~kStatusFR;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        n64os::host::exit_now(1);
    }
    ctx->status = value;
}

uint32_t cop0_status_read(CpuContext* ctx) { return ctx->status; }

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    n64os::host::exit_now(1);
}

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    n64os::host::exit_now(1);
}

}  // namespace recomp

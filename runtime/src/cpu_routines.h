#pragma once
// Host routines that translated code (and recompiled mod code) calls directly.
#include <cstdint>

#include "common/cpu_context.h"

namespace recomp {

constexpr uint32_t kStatusFR = 0x04000000u;

void cop0_status_write(CpuContext* ctx, uint32_t value);
uint32_t cop0_status_read(CpuContext* ctx);
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
[[noreturn]] void do_break(uint32_t vram);

}  // namespace recomp

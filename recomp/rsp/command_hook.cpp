// Counts every stream command the microcode runs, by stream and opcode byte, and on request slows
// the microcode down before each one.
#include <chrono>

#include "recomp/rsp/rsp_stats.h"
#include "recomp/rsp/rsp_switches.h"

namespace zrv::rsp {

RspStats rsp_stats;
uint64_t ucode_commands_a[256];
uint64_t ucode_commands_b[256];

namespace {

int64_t performance_counter_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HookClock hook_clock = performance_counter_ns;

// A spin rather than a sleep: a sleep's granularity is far coarser than one command.
void spin_for(int64_t ns) {
    const int64_t start = hook_clock();
    while (hook_clock() - start < ns) {
    }
}

}  // namespace

void set_hook_clock(HookClock clock) { hook_clock = clock ? clock : performance_counter_ns; }

void ucode_command_hook(uint32_t fetch_site, uint32_t first_word) {
    if (rsp_switches.slow_ns > 0) spin_for(rsp_switches.slow_ns);
    if (fetch_site == kFetchSiteA) ucode_commands_a[first_word >> 24]++;
    else if (fetch_site == kFetchSiteB) ucode_commands_b[first_word >> 24]++;
}

}  // namespace zrv::rsp

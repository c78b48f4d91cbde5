#pragma once
// The game's debug print: every debug printf call of the translated game lands here with the format
// in a0 and its arguments in a1..a3 and on the game stack, and prints one "[dbg" line. At most 150
// lines are printed in any one whole second of the debug clock; the rest of that second is counted
// and reported once, before the first line of a later second.
#include <cstdint>
#include <string>

#include "common/cpu_context.h"

namespace zrv::shell {

void debug_print(uint8_t* rdram, recomp::CpuContext* ctx);

// The message as the console's printf would format it from the variable arguments of a call
// (format address in a0), without its trailing line breaks.
std::string format_debug_message(const uint8_t* rdram, const recomp::CpuContext* ctx);

// Seconds of the debug clock: since program start on the monotonic clock, whatever log clock the
// other lines use.
double debug_clock_seconds();

// Prints one formatted message stamped `seconds` under the per-second limit.
void debug_print_line(double seconds, const std::string& text);

}  // namespace zrv::shell

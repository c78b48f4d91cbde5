#pragma once
// The debug lines of race progress: a lap completed, a new best lap, a car finished.
#include "game/abi.h"

namespace zrv::game {

enum class progress_event { kLap, kBestLap, kFinish };

// Prints the event's line for the car through the debug print (car index, lap count, the time).
void print_progress(uint8_t* rdram, CpuContext* ctx, progress_event event, uint32_t car);

}  // namespace zrv::game

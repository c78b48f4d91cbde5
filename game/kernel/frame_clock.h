#pragma once
// The 64-bit frame clock in count-register ticks and the frame time that the input block carries, and
// the render preset selection.
#include "game/abi.h"

namespace zrv::game {

namespace frame_clock {
constexpr uint32_t kFixedStep = 0x8007FDF0;  // u64: ticks per update instead of the measured time; 0 = measure
constexpr uint32_t kClock = 0x8007FDF8;      // u64
constexpr uint32_t kClockPrev = 0x8007FE00;  // u64
constexpr uint32_t kLastCount = 0x8007FE08;  // u32
constexpr uint32_t kDivisor = 0x8009AC50;    // f32 of the game image: nanoseconds per second as the game counts
}  // namespace frame_clock

namespace render_preset {
constexpr uint32_t kSelected = 0x8007FD50;  // u32 index, u32 record address
constexpr uint32_t kTable = 0x8007FD5C;     // 24-byte records of the game image
constexpr uint32_t kRecordBytes = 24;
}  // namespace render_preset

void update_frame_clock(uint8_t* rdram, CpuContext* ctx);  // a0 input block
void reset_frame_clock(uint8_t* rdram, CpuContext* ctx);
void select_render_preset(uint8_t* rdram, CpuContext* ctx);  // a0 n

}  // namespace zrv::game

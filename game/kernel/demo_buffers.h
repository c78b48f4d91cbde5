#pragma once
// The two demo buffers, reserved once below the heap top.
#include "game/abi.h"

namespace zrv::game {

namespace demo_buffers {
constexpr uint32_t kDemoBuffer = 0x8007DD00;    // u32: first demo buffer
constexpr uint32_t kDemoBuffer2 = 0x8007DD04;   // u32: second demo buffer, right after the first
constexpr uint32_t kBufferBytes = 14256;
}  // namespace demo_buffers

void demo_reserve_buffers(uint8_t* rdram, CpuContext* ctx);  // a0 heap top; v0 the new top

}  // namespace zrv::game

#pragma once
// The frame end: wait for the display processor, swap framebuffers on the video interface, apply a
// new video mode, pace the frame to the retrace (two retraces a frame, one with 60 Hz on).
#include "game/abi.h"

namespace zrv::game {

void wait_frame_and_swap(uint8_t* rdram, CpuContext* ctx);
void wait_vi_retrace(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

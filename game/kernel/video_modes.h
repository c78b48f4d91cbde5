#pragma once
// The nine video modes and the routines that select them and blank the screen.
#include "game/abi.h"

namespace zrv::game {

void init_video_modes(uint8_t* rdram, CpuContext* ctx);
void get_video_mode_record(uint8_t* rdram, CpuContext* ctx);    // a0 n; v0 record
void set_video_mode_record(uint8_t* rdram, CpuContext* ctx);    // a0 record
void select_video_mode(uint8_t* rdram, CpuContext* ctx);        // a0 n
void is_video_mode_pending(uint8_t* rdram, CpuContext* ctx);    // a0 record; v0 0 or 1
void is_video_mode_pending_n(uint8_t* rdram, CpuContext* ctx);  // a0 n; v0 0 or 1
void change_video_mode(uint8_t* rdram, CpuContext* ctx);        // a0 n
void set_layout_video_mode(uint8_t* rdram, CpuContext* ctx);    // a0 n
void screen_blank_on(uint8_t* rdram, CpuContext* ctx);
void screen_blank_off(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

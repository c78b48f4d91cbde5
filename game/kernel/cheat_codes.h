#pragma once
// Cheat codes: every change of a pad's buttons goes into a 32-entry history, which is compared with each
// sequence of the game's cheat table; a match runs the entry's effect handler through the function lookup.
#include "game/abi.h"
#include "game/race/race_loop.h"

namespace zrv::game {

namespace cheat {
constexpr uint32_t kTable = 0x8007DC48;  // 8-byte entries: handler, sequence (0 ends the table)
constexpr uint16_t kSequenceEnd = 0xFFFF;

// Switches the effects set.
constexpr uint32_t kRenderBit = 0x8007D7FC;
constexpr uint32_t kCarDrawB = 0x8007D808;
constexpr uint32_t kFullClear = 0x8007D824;
constexpr uint32_t kGreyCars = 0x8007DF7C;
constexpr uint32_t kScreenFlashLevel = race_globals::kScreenFlashLevel;
constexpr uint32_t kCarDrawC = 0x8007E8D0;
constexpr uint32_t kTrackLodLimit = 0x8007E930;

constexpr uint32_t kCameraOffset = 0x8007DAD4;  // Vec3 of the game image
constexpr uint32_t kRaceLoopState = game::kRaceLoopState;
}  // namespace cheat

void detect_cheat_codes(uint8_t* rdram, CpuContext* ctx);  // a0 PadRecord

// Effect handlers, a0 the PadRecord (not read).
void cheat_code_unlock_second_set(uint8_t* rdram, CpuContext* ctx);
void cheat_code_unlock_first_set(uint8_t* rdram, CpuContext* ctx);
void cheat_code_unlock_second_series(uint8_t* rdram, CpuContext* ctx);
void cheat_code_unlock_first_series(uint8_t* rdram, CpuContext* ctx);
void cheat_code_unlock_all_courses(uint8_t* rdram, CpuContext* ctx);
void cheat_code_toggle_option_c(uint8_t* rdram, CpuContext* ctx);
void cheat_code_toggle_option_b(uint8_t* rdram, CpuContext* ctx);
void cheat_code_enable_option_a(uint8_t* rdram, CpuContext* ctx);
void cheat_code_unlock_car34(uint8_t* rdram, CpuContext* ctx);
void cheat_code_unlock_car16(uint8_t* rdram, CpuContext* ctx);
void cheat_code_toggle_track_option(uint8_t* rdram, CpuContext* ctx);
void cheat_code_noop(uint8_t* rdram, CpuContext* ctx);
void cheat_code_render_bit(uint8_t* rdram, CpuContext* ctx);
void cheat_code_camera_preset(uint8_t* rdram, CpuContext* ctx);
void cheat_code_view_word(uint8_t* rdram, CpuContext* ctx);
void cheat_code_full_clear(uint8_t* rdram, CpuContext* ctx);
void cheat_code_grey_cars(uint8_t* rdram, CpuContext* ctx);
void cheat_code_car_draw_b(uint8_t* rdram, CpuContext* ctx);
void cheat_code_track_lod(uint8_t* rdram, CpuContext* ctx);
void cheat_code_car_draw_c(uint8_t* rdram, CpuContext* ctx);
void cheat_code_flash_level(uint8_t* rdram, CpuContext* ctx);
void cheat_code_ai(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

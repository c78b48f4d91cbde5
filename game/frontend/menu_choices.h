#pragma once
// What confirming a menu row records (the race set-ups, the career's choices, the Controller Pak
// operations) and where it leads, and how going back restores the previous screen's cursor and views.
// a0 is the menu controller in each.
#include "game/abi.h"

namespace zrv::game {

void menu_ctl_confirm(uint8_t* rdram, CpuContext* ctx);         // v0 the screen the choice leads to
void menu_choice_action(uint8_t* rdram, CpuContext* ctx);       // a1 the chosen entry's screen
void menu_ctl_prepare_back(uint8_t* rdram, CpuContext* ctx);    // a1 the screen to go back to
void menu_ctl_get_entry_flag(uint8_t* rdram, CpuContext* ctx);  // v0 the change style of the last choice

// The menu's button handlers (a0 the front-end context), entered at the addresses of menu_handler.
void menu_on_confirm(uint8_t* rdram, CpuContext* ctx);
void menu_on_back(uint8_t* rdram, CpuContext* ctx);
void menu_on_start(uint8_t* rdram, CpuContext* ctx);
void menu_on_z(uint8_t* rdram, CpuContext* ctx);
void menu_on_r(uint8_t* rdram, CpuContext* ctx);
void menu_on_up(uint8_t* rdram, CpuContext* ctx);
void menu_on_down(uint8_t* rdram, CpuContext* ctx);
void menu_on_left(uint8_t* rdram, CpuContext* ctx);
void menu_on_right(uint8_t* rdram, CpuContext* ctx);
void menu_on_c_left(uint8_t* rdram, CpuContext* ctx);
void menu_on_c_right(uint8_t* rdram, CpuContext* ctx);
void menu_on_c_up(uint8_t* rdram, CpuContext* ctx);
void menu_on_c_down(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

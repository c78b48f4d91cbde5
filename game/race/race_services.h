#pragma once
// Race functions that the kernel calls.
#include "game/abi.h"
#include "game/race/car_functions.h"
#include "game/race/car_record.h"

namespace zrv::game {

void init_spline_basis(uint8_t* rdram, CpuContext* ctx);

// Rumble, run by the controller thread under its pass lock.
void rumble_init(uint8_t* rdram, CpuContext* ctx);
void rumble_update_pak_flags(uint8_t* rdram, CpuContext* ctx);  // a0 controller status records
void rumble_probe_paks(uint8_t* rdram, CpuContext* ctx);        // a0 controller status records
void rumble_update(uint8_t* rdram, CpuContext* ctx);
void rumble_request_stop_all(uint8_t* rdram, CpuContext* ctx);
void car_refresh_palettes(uint8_t* rdram, CpuContext* ctx);  // a0 car record
void start_race_exit_fade(uint8_t* rdram, CpuContext* ctx);
// A car's attached object in the current view (a0 attachment), and the drawer of its queue item (a0 payload).
void draw_car_attachment(uint8_t* rdram, CpuContext* ctx);
void draw_ordered_primitive_list(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

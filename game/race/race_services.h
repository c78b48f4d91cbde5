#pragma once
// Race functions that the kernel calls.
#include "game/abi.h"
#include "game/race/car_functions.h"
#include "game/race/car_particles.h"  // draw_car_attachment, draw_ordered_primitive_list
#include "game/race/car_record.h"

namespace zrv::game {

void init_spline_basis(uint8_t* rdram, CpuContext* ctx);

// Rumble, run by the controller thread under its pass lock.
void rumble_init(uint8_t* rdram, CpuContext* ctx);
void rumble_update_pak_flags(uint8_t* rdram, CpuContext* ctx);  // a0 controller status records
void rumble_probe_paks(uint8_t* rdram, CpuContext* ctx);        // a0 controller status records
void rumble_update(uint8_t* rdram, CpuContext* ctx);
void rumble_request_stop_all(uint8_t* rdram, CpuContext* ctx);
// A player's car reports its frame's sound event: a0 view pair, a1 effect kind, a2 strength, a3 speed
// (float bits).
void rumble_car_event(uint8_t* rdram, CpuContext* ctx);
void car_refresh_palettes(uint8_t* rdram, CpuContext* ctx);  // a0 car record
void start_race_exit_fade(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

#pragma once
// The drawers that the view passes run: the track, object and car passes of the world pass, which
// queue transform work and draw-queue items, and the overlay pass's drawers of car items, the glows
// and the race HUD.
#include "game/abi.h"

namespace zrv::game {

// World pass: a0 track_state (the track cell state for the marks), an object entry, a car record.
void queue_far_mesh(uint8_t* rdram, CpuContext* ctx);
void draw_track_sections(uint8_t* rdram, CpuContext* ctx);
void draw_track_marks(uint8_t* rdram, CpuContext* ctx);
void queue_track_object(uint8_t* rdram, CpuContext* ctx);
void draw_car(uint8_t* rdram, CpuContext* ctx);

// Overlay pass: a0 the item's payload.
void draw_car_model_node(uint8_t* rdram, CpuContext* ctx);
void flush_deferred_cars_node(uint8_t* rdram, CpuContext* ctx);
void deferred_cars_reset(uint8_t* rdram, CpuContext* ctx);
void draw_race_hud(uint8_t* rdram, CpuContext* ctx);  // the HUD of current_view

}  // namespace zrv::game

#pragma once
// The three views that the menu controller carries beside its rows: the 3D car preview, the info
// panel and the page view. Each gets its record (inside the controller) in a0.
#include "game/abi.h"

namespace zrv::game {

// CarPreview: the words the menus read.
namespace car_preview {
constexpr uint32_t kState = 0x158;  // s32, a CarPreviewState
}  // namespace car_preview

enum CarPreviewState : int32_t {
    kPreviewZoomIn = 0,
    kPreviewSlide = 1,
    kPreviewZoomOut = 2,
    kPreviewSettled = 3,
    kPreviewParked = 4,
};

// Car preview; car_preview_place_cars is declared with the shell in front_end_context.h.
void car_preview_init(uint8_t* rdram, CpuContext* ctx);
void car_preview_update(uint8_t* rdram, CpuContext* ctx);
void car_preview_request_car(uint8_t* rdram, CpuContext* ctx);  // a1 CareerCar, a2 1 next / 0 previous, a3 force
void car_preview_show_car(uint8_t* rdram, CpuContext* ctx);     // a1 CareerCar
void car_preview_set_car(uint8_t* rdram, CpuContext* ctx);      // a1 CareerCar, a2 force
void car_preview_on_choice(uint8_t* rdram, CpuContext* ctx);    // a1 screen being entered
void car_preview_get_state(uint8_t* rdram, CpuContext* ctx);
void car_preview_is_moving(uint8_t* rdram, CpuContext* ctx);    // v0 1 unless settled or parked
void car_preview_set_variant(uint8_t* rdram, CpuContext* ctx);  // a1 variant

// Info panel.
void info_panel_alloc(uint8_t* rdram, CpuContext* ctx);
void info_panel_load(uint8_t* rdram, CpuContext* ctx);   // a1 screen
void info_panel_init(uint8_t* rdram, CpuContext* ctx);
void info_panel_build(uint8_t* rdram, CpuContext* ctx);  // a1 row: the series index on screen 21
void info_panel_draw(uint8_t* rdram, CpuContext* ctx);
void info_panel_update(uint8_t* rdram, CpuContext* ctx);
void info_panel_set_state(uint8_t* rdram, CpuContext* ctx);  // a1 motion state
void info_panel_scroll_down(uint8_t* rdram, CpuContext* ctx);
void info_panel_scroll_up(uint8_t* rdram, CpuContext* ctx);

// Page view.
void page_view_load_assets(uint8_t* rdram, CpuContext* ctx);
void page_view_enter(uint8_t* rdram, CpuContext* ctx);
void page_view_build(uint8_t* rdram, CpuContext* ctx);  // a1 build value
void page_view_update(uint8_t* rdram, CpuContext* ctx);
void page_view_draw(uint8_t* rdram, CpuContext* ctx);
void page_view_next(uint8_t* rdram, CpuContext* ctx);
void page_view_prev(uint8_t* rdram, CpuContext* ctx);
void page_view_set_state(uint8_t* rdram, CpuContext* ctx);  // a1 state
void page_view_get_index(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

#pragma once
// The view records: defaults, setters, the per-view draw queue, and the viewport layout that turns
// a requested screen layout into a video mode, the number of views and each view's rectangle.
// "view" is the address of a view record.
#include "game/abi.h"

namespace zrv::game {

void view_init(uint8_t* rdram, CpuContext* ctx);  // a0 view
void init_all_views(uint8_t* rdram, CpuContext* ctx);
void view_set_rect(uint8_t* rdram, CpuContext* ctx);              // a0 view, a1 x, a2 y, a3 w, sp+16 h
void view_set_projection_scale(uint8_t* rdram, CpuContext* ctx);  // a0 view, a1 depth scale
void view_set_enabled(uint8_t* rdram, CpuContext* ctx);           // a0 view, a1 flag
void view_set_inset(uint8_t* rdram, CpuContext* ctx);             // a0 view, a1 flag
void view_set_background_color(uint8_t* rdram, CpuContext* ctx);  // a0 view, a1 r, a2 g, a3 b
void view_update_flip(uint8_t* rdram, CpuContext* ctx);           // a0 view
void view_set_flip(uint8_t* rdram, CpuContext* ctx);              // a0 view, a1 flag
void view_set_mirror_mode(uint8_t* rdram, CpuContext* ctx);       // a0 view, a1 flag
void set_views_mirror_mode(uint8_t* rdram, CpuContext* ctx);      // a0 flag
void view_set_active_camera(uint8_t* rdram, CpuContext* ctx);     // a0 view, a1 camera
void draw_queue_reset(uint8_t* rdram, CpuContext* ctx);           // a0 view
void draw_queue_append(uint8_t* rdram, CpuContext* ctx);          // a0 view, a1 item
void set_view_layout_request(uint8_t* rdram, CpuContext* ctx);    // a0 layout, a1 split
void invalidate_view_layout(uint8_t* rdram, CpuContext* ctx);
void layout_viewports(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

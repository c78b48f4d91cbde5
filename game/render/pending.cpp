// Stand-ins for renderer functions that kernel code already calls; each goes when its real body is built.
#include "game/render/glow_services.h"
#include "game/render/lamp_markers.h"
#include "game/race/car_record.h"
#include "game/render/renderer_services.h"
#include "game/render/scene_drawers.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// Views start without glows; the glow scale stays as it is.
void view_init_glows(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] view_init_glows"); }
void set_glow_screen_scale(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] set_glow_screen_scale"); }
// The far scenery's view glow is left out.
void draw_lamp_marker(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_lamp_marker"); }
void draw_glow(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_glow"); }

// Views show neither track nor cars: nothing is queued, so the overlay pass places no table.
void queue_far_mesh(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] queue_far_mesh"); }
void draw_track_sections(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_track_sections"); }
void draw_track_marks(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_track_marks"); }
void queue_track_object(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] queue_track_object"); }
void draw_car(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car"); }
void draw_car_model_node(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_model_node"); }
void deferred_cars_reset(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] deferred_cars_reset"); }
void flush_deferred_cars_node(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] flush_deferred_cars_node"); }

// Cars keep the palettes they were loaded with; track objects stand still.
void update_car_colors(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] update_car_colors"); }
void animate_object_tracks(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] animate_object_tracks"); }

// Counts the change so that it can be seen; the palettes are rebuilt by nothing yet.
void car_mark_appearance_changed(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] car_mark_appearance_changed");
    const uint32_t counter = arg_word(rdram, ctx, 0) + car_record::kAppearanceCounter;
    recomp::store_u32(rdram, counter, recomp::load_u32(rdram, counter) + 1);
}

// Track objects stay as loaded: nothing draws or animates them yet.
void relocate_object_node(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] relocate_object_node"); }

}  // namespace zrv::game

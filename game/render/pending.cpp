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

// Cars show no lamps.
void draw_car_lamp_markers(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_lamp_markers"); }

// Cars keep the palettes they were loaded with.
void update_car_colors(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] update_car_colors"); }

// Counts the change so that it can be seen; the palettes are rebuilt by nothing yet.
void car_mark_appearance_changed(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] car_mark_appearance_changed");
    const uint32_t counter = arg_word(rdram, ctx, 0) + car_record::kAppearanceCounter;
    recomp::store_u32(rdram, counter, recomp::load_u32(rdram, counter) + 1);
}

// A scene starts without its effect resources: nothing draws effects yet.
void load_effect_resources(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] load_effect_resources"); }

}  // namespace zrv::game

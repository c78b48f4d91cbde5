// Stand-ins for race functions that kernel code already calls; each goes when its real body is built.
#include "game/race/car_dynamics.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"
#include "game/race/track_loading.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// No racing lines are built.
void init_spline_basis(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] init_spline_basis"); }
// A loaded track keeps its cell tables and animation tracks as the load left them.
void track_reset_runtime_state(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] track_reset_runtime_state"); }
// No motor is ever started.
void rumble_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_init"); }
void rumble_update_pak_flags(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_update_pak_flags"); }
void rumble_probe_paks(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_probe_paks"); }
void rumble_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_update"); }
void rumble_request_stop_all(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_request_stop_all"); }
// Cars carry no attachments.
void draw_car_attachment(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_attachment"); }
void draw_ordered_primitive_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_ordered_primitive_list"); }

// A finished car is marked AI-driven but no driver state is built.
void ai_car_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_car_init"); }

// Pads are neither recorded nor played back, and no step is skipped.
void race_input_frame(uint8_t*, CpuContext* ctx) {
    ZRV_PENDING("[pendente] race_input_frame");
    return_s32(ctx, 0);
}
void race_demo_controls(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] race_demo_controls"); }
// The countdown neither runs nor shows; its running word stays as the set-up left it.
void countdown_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] countdown_update"); }
void countdown_sound_step(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] countdown_sound_step"); }
void countdown_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] countdown_draw"); }
// No AI driver steers its car, and no car lays marks or smoke.
void ai_step_all(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_step_all"); }
void car_wheel_effects(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_wheel_effects"); }
void car_particles_step(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_particles_step"); }

}  // namespace zrv::game

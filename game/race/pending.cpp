// Stand-ins for race functions that kernel code already calls; each goes when its real body is built.
#include "game/race/car_dynamics.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// No racing lines are built.
void init_spline_basis(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] init_spline_basis"); }
// No motor is ever started.
void rumble_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_init"); }
void rumble_update_pak_flags(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_update_pak_flags"); }
void rumble_probe_paks(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_probe_paks"); }
void rumble_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_update"); }
void rumble_request_stop_all(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] rumble_request_stop_all"); }
// Cars carry no attachments.
void draw_car_attachment(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_attachment"); }
void draw_ordered_primitive_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_ordered_primitive_list"); }

// The body is left unset: nothing steps the dynamics yet.
void car_dynamics_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_dynamics_init"); }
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
// Nobody drives and nothing moves: the cars keep their place, without wall or car contacts, marks or
// smoke.
void ai_step_all(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_step_all"); }
void player_drive_input(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] player_drive_input"); }
void car_post_dynamics(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_post_dynamics"); }
void wall_window_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] wall_window_update"); }
void car_collision_pass(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_collision_pass"); }
void car_wheel_effects(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_wheel_effects"); }
void car_particles_step(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_particles_step"); }

// Tyres without grip: no force, no spin acceleration.
void wheel_contact_velocity(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] wheel_contact_velocity");
    recomp::store_f32(rdram, arg_word(rdram, ctx, 0), 0.0f);
    recomp::store_f32(rdram, arg_word(rdram, ctx, 1), 0.0f);
}
void tyre_forces(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] tyre_forces");
    recomp::store_f32(rdram, arg_word(rdram, ctx, 0), 0.0f);
    recomp::store_f32(rdram, arg_word(rdram, ctx, 1), 0.0f);
}
void tyre_apply_force(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] tyre_apply_force"); }
void wheel_spin_accel(uint8_t*, CpuContext* ctx) {
    ZRV_PENDING("[pendente] wheel_spin_accel");
    return_f32(ctx, 0.0f);
}
// No wall touches a car.
void wall_find_contact(uint8_t*, CpuContext* ctx) {
    ZRV_PENDING("[pendente] wall_find_contact");
    return_s32(ctx, 0);
}
void wall_edge_classify(uint8_t*, CpuContext* ctx) {
    ZRV_PENDING("[pendente] wall_edge_classify");
    return_s32(ctx, 0);
}
void wall_impact_response(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] wall_impact_response"); }

}  // namespace zrv::game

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
// Cars carry no attachments.
void draw_car_attachment(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_attachment"); }
void draw_ordered_primitive_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_ordered_primitive_list"); }

// A finished car is marked AI-driven but no driver state is built.
void ai_car_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_car_init"); }

// No particle set or AI driver is prepared.
void car_particles_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_particles_init"); }
void ai_race_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_race_init"); }
// No AI driver steers its car, and no car lays marks or smoke.
void ai_step_all(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_step_all"); }
void car_wheel_effects(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_wheel_effects"); }
void car_particles_step(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_particles_step"); }

}  // namespace zrv::game

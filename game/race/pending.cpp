// Stand-ins for race functions that kernel code already calls; each goes when its real body is built.
#include "game/race/car_dynamics.h"
#include "game/race/race_loop.h"
#include "game/race/race_services.h"
#include "game/race/track_loading.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// A loaded track keeps its cell tables and animation tracks as the load left them.
void track_reset_runtime_state(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] track_reset_runtime_state"); }
// Cars carry no attachments.
void draw_car_attachment(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_attachment"); }
void draw_ordered_primitive_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_ordered_primitive_list"); }
// No particle set is prepared, and no car lays marks or smoke.
void car_particles_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_particles_init"); }
void car_wheel_effects(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_wheel_effects"); }
void car_particles_step(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_particles_step"); }

}  // namespace zrv::game

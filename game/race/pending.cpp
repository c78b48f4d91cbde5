// Stand-ins for race functions that kernel code already calls; each goes when its real body is built.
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
void car_refresh_palettes(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_refresh_palettes"); }
// No fade starts: the race goes on.
void start_race_exit_fade(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] start_race_exit_fade"); }
// Cars carry no attachments.
void draw_car_attachment(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_car_attachment"); }
void draw_ordered_primitive_list(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] draw_ordered_primitive_list"); }

// The body is left unset: nothing steps the dynamics yet.
void car_dynamics_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_dynamics_init"); }
// A finished car is marked AI-driven but no driver state is built.
void ai_car_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] ai_car_init"); }

}  // namespace zrv::game

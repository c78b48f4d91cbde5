// Stand-ins for career functions that kernel code already calls; each goes when its real body is built.
#include "game/career/career_cheats.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

void cheat_unlock_second_set(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_second_set"); }
void cheat_unlock_first_set(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_first_set"); }
void cheat_unlock_second_series(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_second_series"); }
void cheat_unlock_first_series(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_first_series"); }
void cheat_unlock_all_courses(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_all_courses"); }
void cheat_toggle_option_c(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_toggle_option_c"); }
void cheat_toggle_option_b(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_toggle_option_b"); }
void cheat_enable_option_a(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_enable_option_a"); }
void cheat_unlock_car34(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_car34"); }
void cheat_unlock_car16(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_unlock_car16"); }
void cheat_toggle_track_option(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_toggle_track_option"); }
void cheat_noop(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] cheat_noop"); }

}  // namespace zrv::game

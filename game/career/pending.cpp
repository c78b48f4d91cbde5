// Stand-ins for career functions that are not built yet; each goes when its real body is built.
#include "game/career/race_menu.h"
#include "game/career/race_menu_services.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// None of them is reached by its game address today.
FunctionList career_pending_functions() { return {}; }

// No result page is built and no song changes; the race overlay draws nothing and the race music
// stays as it is.
void race_music_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] race_music_update"); }
void race_overlay_draw(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] race_overlay_draw"); }
void racemenu_create_widgets(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_create_widgets"); }
void race_music_request_song(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] race_music_request_song"); }
void racemenu_page_versus(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_versus"); }
void racemenu_page_summary(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_summary"); }
void racemenu_page_standings(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_standings"); }
void racemenu_page_points(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_points"); }
void racemenu_page_series_standings(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_series_standings"); }
void racemenu_page_awards(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_awards"); }
void racemenu_page_rank_up(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] racemenu_page_rank_up"); }

}  // namespace zrv::game

// Stand-ins for sound functions that kernel and renderer code already call; each goes when its real
// body is built.
#include "game/sound/sound_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// Silence: no sound driver runs.
void sound_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_init"); }
void stop_all_sounds(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] stop_all_sounds"); }

}  // namespace zrv::game

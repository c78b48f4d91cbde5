// Stand-ins for sound functions that race code already calls; each goes when its real body is built.
#include "game/sound/sound_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// No sound sources: nothing drawn near a camera is heard.
void sound_sources_begin(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_sources_begin"); }
void sound_sources_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_sources_update"); }

}  // namespace zrv::game

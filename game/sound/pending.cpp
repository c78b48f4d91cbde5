// Stand-ins for sound functions that race code already calls; each goes when its real body is built.
#include "game/sound/sound_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// No sound sources: nothing drawn near a camera is heard.
void sound_sources_begin(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_sources_begin"); }
void sound_sources_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_sources_update"); }
void sound_source_add(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_source_add"); }
// Cars near a camera are not heard either.
void car_engine_sound(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_engine_sound"); }
void car_sound_release(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] car_sound_release"); }

}  // namespace zrv::game

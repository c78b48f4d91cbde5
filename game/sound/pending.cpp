// Stand-ins for sound functions that kernel and renderer code already call; each goes when its real
// body is built.
#include "game/sound/sound_services.h"
#include "n64os/src/pending_report.h"

namespace zrv::game {

// Silence: no sound driver runs.
void sound_init(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_init"); }
void stop_all_sounds(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] stop_all_sounds"); }
// No audio commands: the main list goes on where it was.
void audio_cmdlist_build(uint8_t* rdram, CpuContext* ctx) {
    ZRV_PENDING("[pendente] audio_cmdlist_build");
    return_u32_sign_extended(ctx, arg_word(rdram, ctx, 0));
}
void audio_frame_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] audio_frame_update"); }
void sound_slots_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_slots_update"); }
void sound_sources_begin(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_sources_begin"); }
void sound_sources_update(uint8_t*, CpuContext*) { ZRV_PENDING("[pendente] sound_sources_update"); }

}  // namespace zrv::game

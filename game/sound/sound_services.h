#pragma once
// Sound functions and words that the kernel and the renderer call and write.
#include "game/abi.h"
#include "game/sound/sound_layout.h"

namespace zrv::game {

using sound_layout::kMusicVolume;
using sound_layout::kSfxVolume;

void sound_init(uint8_t* rdram, CpuContext* ctx);
void stop_all_sounds(uint8_t* rdram, CpuContext* ctx);
// a0 main-list write position: appends the frame's audio commands there; v0 the new position.
void audio_cmdlist_build(uint8_t* rdram, CpuContext* ctx);
void audio_frame_update(uint8_t* rdram, CpuContext* ctx);
// The race's per-frame sound work: the slots, and the sources collected around the views' passes.
void sound_slots_update(uint8_t* rdram, CpuContext* ctx);
void sound_sources_begin(uint8_t* rdram, CpuContext* ctx);
void sound_sources_update(uint8_t* rdram, CpuContext* ctx);
void sound_source_add(uint8_t* rdram, CpuContext* ctx);  // a0 20-byte sound-source record
void car_engine_sound(uint8_t* rdram, CpuContext* ctx);   // a0 car record near the view's camera
void car_sound_release(uint8_t* rdram, CpuContext* ctx);  // a0 car record

}  // namespace zrv::game

#pragma once
// Sound functions and words that the kernel calls and writes.
#include "game/abi.h"

namespace zrv::game {

constexpr uint32_t kMusicVolume = 0x800927A4;  // u32
constexpr uint32_t kSfxVolume = 0x8009297C;    // u32

void sound_init(uint8_t* rdram, CpuContext* ctx);
void stop_all_sounds(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

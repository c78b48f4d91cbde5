#pragma once
// The words the console's boot code leaves in low memory for the game (read by the game's library).
#include <cstdint>

#include "common/game_memory.h"
#include "runtime/src/rom.h"

namespace recomp::boot_words {

constexpr uint32_t kTvType = 0x80000300u;      // 1: NTSC
constexpr uint32_t kRomBase = 0x80000308u;     // the cartridge's uncached base
constexpr uint32_t kResetType = 0x8000030Cu;   // 0: cold reset
constexpr uint32_t kMemorySize = 0x80000318u;  // bytes of memory the game may use

constexpr uint32_t kNtsc = 1;
constexpr uint32_t kColdReset = 0;
constexpr uint32_t kBootMemorySize = 0x800000u;  // the game's init callback lowers it to 4 MB

inline void write(uint8_t* rdram) {
    store_u32(rdram, kTvType, kNtsc);
    store_u32(rdram, kRomBase, kCartUncachedBase);
    store_u32(rdram, kResetType, kColdReset);
    store_u32(rdram, kMemorySize, kBootMemorySize);
}

}  // namespace recomp::boot_words

#pragma once
// The console's peripheral interface (PI): DMA between game memory and the cartridge bus (the
// cartridge image, read only, and the cartridge save memory). Every transfer completes at once and
// then posts the console's completion message from the PI.
#include <cstdint>

#include "common/cpu_context.h"

namespace recomp {

// Physical PI regions.
constexpr uint32_t kPiSavePhysBase = 0x08000000u;  // cartridge save memory
constexpr uint32_t kPiCartPhysBase = 0x10000000u;  // cartridge image

// Direction 0 reads from the device into game memory; any other value writes to the device.
void do_dma(uint8_t* rdram, uint32_t mq, uint64_t ram_addr, uint32_t phys_addr, uint32_t count, uint32_t direction);

// Replacements of the console library's PI calls.
// a2 direction, a3 device address; on the stack: RAM address (sp + 0x10), count (+0x14), queue (+0x18).
void osPiStartDma_recomp(uint8_t* rdram, CpuContext* ctx);
// Must never be reached: reports and ends the program.
void osEPiRawStartDma_recomp(uint8_t* rdram, CpuContext* ctx);

}  // namespace recomp

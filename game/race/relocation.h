#pragma once
// Relocation of loaded data: pointers inside a loaded block are stored as offsets from the block's
// start (the load base) and become game addresses by adding it, once per load.
#include <cstdint>

#include "game/abi.h"

namespace zrv::game {

// (address of a word, base): adds the base unless the word is 0 (a null link stays null);
// v0 = the word's previous value.
void reloc_ptr_nonnull(uint8_t* rdram, CpuContext* ctx);
// (address of a word, base): adds the base whatever the word holds.
void reloc_ptr(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game

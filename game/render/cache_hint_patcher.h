#pragma once
// Rewrites marker instructions of the block-writing loops in game memory once at boot: placeholder
// words become cache instructions that claim the lines of the block about to be written, and the
// stores after a marker take its register as their base. The host code of those loops runs the same
// with either form of the words.
#include "game/abi.h"

namespace zrv::game {

void patch_cache_hints(uint8_t* rdram, CpuContext* ctx);  // a0 routine start
// code_patch_renderers (renderer_services.h) patches the three loops at boot.

}  // namespace zrv::game

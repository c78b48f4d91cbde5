// Stand-ins for the parts of the mod system not built yet: no mod is ever loaded, and the mod heap only
// records where it would begin. The mod system's own sources replace this file.
#include <cstdio>

#include "n64os/src/pending_report.h"
#include "runtime/src/game_memory.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

namespace {
uint32_t heap_offset = 0;
}

std::pair<std::string, std::string> ModContext::get_mod_import(size_t, size_t) const {
    ZRV_PENDING("[pendente] get_mod_import");
    return {};
}

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry&, const std::string&, uint8_t*, uint32_t,
                                                       uint32_t& bytes_used) {
    ZRV_PENDING("[pendente] load_mods");
    bytes_used = 0;
    return {};
}

void configure_mips_decoder() { ZRV_PENDING("[pendente] configure_mips_decoder"); }

void init_heap(uint8_t*, uint32_t address) {
    ZRV_PENDING("[pendente] init_heap");
    heap_offset = ((address + 15u) & ~15u) - kGameMemoryBase;
    std::printf("Initializing recomp heap at offset 0x%08X with size 0x%08X\n", heap_offset,
                static_cast<uint32_t>(kGameMemoryCommit) - heap_offset);
    std::fflush(stdout);
}

void register_heap_exports() { ZRV_PENDING("[pendente] register_heap_exports"); }
void register_config_exports() { ZRV_PENDING("[pendente] register_config_exports"); }
void register_hook_exports() { ZRV_PENDING("[pendente] register_hook_exports"); }

}  // namespace recomp::mods

// Stand-ins for the parts of the mod system not built yet: no mod is ever loaded. The mod system's own
// sources replace this file.
#include <cstdio>

#include "n64os/src/pending_report.h"
#include "runtime/src/game_memory.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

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

}  // namespace recomp::mods

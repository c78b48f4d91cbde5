#pragma once
// Texts the game hands over by address (messages, formats). The address comes from game data, so the
// read is bounded by the usable game memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/game_memory.h"

namespace recomp {

// A NUL-ended text at a game address, at most `max_bytes` long. Reading stops at the end of the usable
// game memory, so a wild address gives a short text instead of a fault.
inline std::string load_game_string(const uint8_t* rdram, uint32_t addr, size_t max_bytes) {
    std::string s;
    for (size_t i = 0; i < max_bytes; i++) {
        const uint32_t a = addr + static_cast<uint32_t>(i);
        if (mem_offset(a) >= kGameMemoryCommit) break;
        const char c = static_cast<char>(load_u8(rdram, a));
        if (c == 0) break;
        s += c;
    }
    return s;
}

}  // namespace recomp

#pragma once
// Debug lines of the race code whose format text is ours: the text is copied onto the game stack for
// the call, since the debug print reads its format from game memory.
#include <cstring>

#include "game/abi.h"
#include "shell/debug_print.h"

namespace zrv::game {

// `words` argument words in all; set_args() fills words 1 on (word 0 is the format).
template <class SetArgs>
void debug_print_text(uint8_t* rdram, CpuContext* ctx, const char* format, unsigned words, SetArgs set_args) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(format)) + 1;
    const uint32_t outgoing = outgoing_area_size(words);
    GameStackFrame frame(ctx, outgoing + ((length + 7) & ~7u));
    recomp::copy_to_game(rdram, frame.at(outgoing), reinterpret_cast<const uint8_t*>(format), length);
    set_arg(rdram, ctx, 0, frame.at(outgoing));
    set_args();
    shell::debug_print(rdram, ctx);
}

// A float passed to the variadic print travels as a double in an even word pair.
inline uint64_t double_bits(float value) {
    const double d = value;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

}  // namespace zrv::game

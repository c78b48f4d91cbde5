#pragma once
// One-line calls of game functions whose arguments are all words: pointers and integers, and floats
// that follow an integer argument (which travel as their bit pattern in their word). Word n goes to
// a0..a3, or to the caller's outgoing area at sp + 4n, which the caller must own (a GameStackFrame of
// at least outgoing_area_size(n) bytes). A callee taking a leading float (f12) uses call_game_f12.
#include <concepts>
#include <cstdint>
#include <cstring>

#include "game/abi.h"

namespace zrv::game {

namespace detail {
inline uint32_t argument_word(uint32_t word) { return word; }
inline uint32_t argument_word(int32_t word) { return static_cast<uint32_t>(word); }
inline uint32_t argument_word(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
}  // namespace detail

template <class... Args>
    requires((std::same_as<Args, uint32_t> || std::same_as<Args, int32_t> || std::same_as<Args, float>) && ...)
inline void call_game(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, Args... args) {
    unsigned n = 0;
    ((set_arg(rdram, ctx, n++, detail::argument_word(args))), ...);
    fn(rdram, ctx);
}

// The same, for a callee whose integer result (v0) the caller wants.
template <class... Args>
inline uint32_t call_game_u32(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, Args... args) {
    call_game(rdram, ctx, fn, args...);
    return result_u32(ctx);
}

// A callee whose one argument is a float in f12; returns its f0 result.
inline float call_game_f12(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn, float x) {
    set_arg_f12(ctx, x);
    fn(rdram, ctx);
    return result_float(ctx);
}

}  // namespace zrv::game

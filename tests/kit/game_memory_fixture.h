#pragma once
// Game memory and call helpers for tests of translated code and runtime functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "common/cpu_context.h"
#include "common/game_memory.h"

namespace zrv::test {

// Game memory laid out as the runtime lays it out: 4 GB reserved, the first 512 MB usable.
class GameMemory {
public:
    GameMemory();
    ~GameMemory();
    GameMemory(const GameMemory&) = delete;
    GameMemory& operator=(const GameMemory&) = delete;
    uint8_t* rdram() const { return rdram_; }

private:
    uint8_t* rdram_;
};

// A fresh context with the game stack pointer at `stack_top`, ready for a call in the console's
// calling convention: word arguments fill a0..a3 and then the stack slots from sp + 16.
class Call {
public:
    explicit Call(uint8_t* rdram, uint32_t stack_top = 0x80380000u);
    Call& arg(uint32_t word);
    Call& arg_ptr(uint32_t addr) { return arg(addr); }
    Call& arg_f12(float f);  // leading float arguments travel in f12, then f14
    Call& arg_f14(float f);
    Call& arg_float_bits(float f);  // a float after an integer travels as its bits in the next slot
    Call& arg_u64(uint64_t v);      // register pair (or stack pair), high word first, even-aligned
    // Runs the function and checks that sp and the callee-saved registers came back unchanged.
    Call& run(recomp::recomp_func_t* fn);
    uint32_t v0() const { return static_cast<uint32_t>(ctx.r2); }
    uint64_t v0v1() const { return (static_cast<uint64_t>(static_cast<uint32_t>(ctx.r2)) << 32) | static_cast<uint32_t>(ctx.r3); }
    float f0() const { return ctx.f0.fl; }
    double d0() const { return ctx.f0.d; }

    recomp::CpuContext ctx;

private:
    uint8_t* rdram_;
    unsigned slot_ = 0;
};

// Fills game memory from a list of words starting at addr.
void poke_words(uint8_t* rdram, uint32_t addr, std::initializer_list<uint32_t> words);
// Writes a NUL-terminated string into game memory (with the byte swizzle).
void poke_string(uint8_t* rdram, uint32_t addr, const char* text);
std::string peek_string(const uint8_t* rdram, uint32_t addr);

// Sets flush-to-zero and denormals-are-zero as game threads run, for float comparisons.
void set_game_float_mode();

}  // namespace zrv::test

#pragma once
// How a translated game function is written. Every game function of this project follows the same
// pattern; new modules copy it (game/kernel/mem_string.cpp is the model).
//
//   1. Signature `void name(uint8_t* rdram, recomp::CpuContext* ctx)`, under the game's name for the
//      function, declared in the module's header (game/<subsystem>/<module>.h) so that other game code
//      calls it directly.
//   2. Read arguments once at the top with the helpers below (`arg_word(rdram, ctx, n)` is argument word
//      n: a0..a3, then the caller's stack area at sp + 16, sp + 20 ...; a float after an integer comes as
//      its bits in its word with `arg_float`; a leading float is `arg_f12`, a second one `arg_f14`;
//      a 64-bit value is a pair of words, high word first, starting at an even word). Keep locals in C++
//      variables; reach game memory only through common/game_memory.h and the record accessors.
//   3. Write the result with `return_*` (v0 sign-extended, v0:v1, f0). Leave sp, s0..s7, fp and ra as they came:
//      a function that passes arguments in s registers (a few SDK routines do) keeps a `SavedRegisters`.
//   4. To call another game function, put its arguments into ctx with `set_arg` / `set_arg_f12` ...,
//      call it by name, read its result with `result_*`. Arguments beyond the fourth need an outgoing
//      area: open a `GameStackFrame` of `outgoing_area_size(n)` bytes first and write them there.
//      Calls through a game address go through `call_by_address` (the runtime's get_function).
//   5. Records the game keeps on its own stack (a message queue, a format record) live in a
//      `GameStackFrame` too, so that code reaching them by address finds them in game memory.
//   6. Integer division and float-to-integer conversion go through game/console_arith.h, which gives
//      the console CPU's results where C++ would trap or leave them undefined.
//   7. Enter every function at its game address in the module's list (`kMyModuleFunctions[]`, returned
//      by `my_module_functions()`), declared in game/module_lists.h and named once in
//      game/module_lists.cpp.
//   8. A call into a subsystem not built yet calls the real function by its real name; its stand-in
//      body lives in that subsystem's pending.cpp and announces itself once with
//      ZRV_PENDING("[pendente] <name>") (n64os/src/pending_report.h).
//   Game data (constants, tables, texts) is read from game memory at its game address on every use,
//   never copied into the program; tests seed what they need.
#include <cstdint>
#include <cstring>

#include "common/cpu_context.h"
#include "common/game_memory.h"
#include "n64os/src/os_call.h"
#include "runtime/src/overlays.h"

namespace zrv::game {

using recomp::CpuContext;

// ---- Argument words and results: the console calling convention as the runtime's replacements read
// it (n64os/src/os_call.h), plus what game code needs beyond it ----

using n64os::arg_s32;
using n64os::arg_u64;
using n64os::arg_word;  // argument word n: a0..a3, then sp + 16, sp + 20 ...
using n64os::return_f32;
using n64os::return_f64;
using n64os::return_s32;
using n64os::return_u32_sign_extended;
using n64os::return_u64;

inline int64_t arg_s64(const uint8_t* rdram, const CpuContext* ctx, unsigned n) {
    return static_cast<int64_t>(arg_u64(rdram, ctx, n));
}
// A float that follows an integer argument travels as its bit pattern in its word.
inline float arg_float(const uint8_t* rdram, const CpuContext* ctx, unsigned n) {
    const uint32_t bits = arg_word(rdram, ctx, n);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// Leading float arguments: the first in f12, the second in f14 (doubles take the whole slot).
inline float arg_f12(const CpuContext* ctx) { return ctx->f12.fl; }
inline float arg_f14(const CpuContext* ctx) { return ctx->f14.fl; }
inline double arg_d12(const CpuContext* ctx) { return ctx->f12.d; }
inline double arg_d14(const CpuContext* ctx) { return ctx->f14.d; }

// Results of a callee.
inline uint32_t result_u32(const CpuContext* ctx) { return static_cast<uint32_t>(ctx->r2); }
inline int32_t result_s32(const CpuContext* ctx) { return static_cast<int32_t>(ctx->r2); }
inline uint64_t result_u64(const CpuContext* ctx) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r2)) << 32) | static_cast<uint32_t>(ctx->r3);
}
inline float result_float(const CpuContext* ctx) { return ctx->f0.fl; }
inline double result_double(const CpuContext* ctx) { return ctx->f0.d; }

// ---- Passing arguments to a callee ----

// Argument word n of the next call: a register for n < 4, else the outgoing area at sp + 4n, which
// the caller must own (a GameStackFrame of outgoing_area_size()).
inline void set_arg(uint8_t* rdram, CpuContext* ctx, unsigned n, uint32_t word) {
    if (n < 4) {
        recomp::gpr_at(ctx, 4 + n) = recomp::sign_extend(word);
    } else {
        recomp::store_u32(rdram, static_cast<uint32_t>(ctx->r29) + 4 * n, word);
    }
}
inline void set_arg_float(uint8_t* rdram, CpuContext* ctx, unsigned n, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    set_arg(rdram, ctx, n, bits);
}
inline void set_arg_u64(uint8_t* rdram, CpuContext* ctx, unsigned n, uint64_t v) {
    set_arg(rdram, ctx, n, static_cast<uint32_t>(v >> 32));
    set_arg(rdram, ctx, n + 1, static_cast<uint32_t>(v));
}
inline void set_arg_f12(CpuContext* ctx, float f) { ctx->f12.fl = f; }
inline void set_arg_f14(CpuContext* ctx, float f) { ctx->f14.fl = f; }
inline void set_arg_d12(CpuContext* ctx, double d) { ctx->f12.d = d; }
inline void set_arg_d14(CpuContext* ctx, double d) { ctx->f14.d = d; }

// Bytes of outgoing argument area for a call with `words` argument words: the 16-byte home area of
// a0..a3 is always reserved (callees may store their register arguments there), 8-byte multiple.
constexpr uint32_t outgoing_area_size(unsigned words) {
    const uint32_t bytes = (words < 4 ? 4u : words) * 4u;
    return (bytes + 7u) & ~7u;
}

// Calls the game function at a game address (a function pointer held by the game, a thread entry).
inline void call_by_address(uint8_t* rdram, CpuContext* ctx, uint32_t addr) {
    recomp::get_function(static_cast<int32_t>(addr))(rdram, ctx);
}

// ---- Game-stack frames ----

// Moves the game stack pointer down by `size` bytes (a multiple of 8) for as long as it lives and
// back when it ends, also when a game thread is unwound through it.
class GameStackFrame {
public:
    GameStackFrame(CpuContext* ctx, uint32_t size) : ctx_(ctx), saved_sp_(ctx->r29) {
        ctx_->r29 = recomp::sign_extend(static_cast<uint32_t>(saved_sp_) - size);
    }
    ~GameStackFrame() { ctx_->r29 = saved_sp_; }
    GameStackFrame(const GameStackFrame&) = delete;
    GameStackFrame& operator=(const GameStackFrame&) = delete;
    // Game address of byte `offset` of the frame (offset 0 is the new sp).
    uint32_t at(uint32_t offset) const { return static_cast<uint32_t>(ctx_->r29) + offset; }
    uint32_t sp() const { return static_cast<uint32_t>(ctx_->r29); }
    // The caller's sp: its argument area starts here (home words at +0..+15, stack words from +16).
    uint32_t caller_sp() const { return static_cast<uint32_t>(saved_sp_); }

private:
    CpuContext* ctx_;
    recomp::gpr saved_sp_;
};

// Keeps s0..s7 as they were on entry for a function that hands arguments to a callee in them.
class SavedRegisters {
public:
    explicit SavedRegisters(CpuContext* ctx) : ctx_(ctx) {
        for (unsigned i = 0; i < 8; i++) saved_[i] = recomp::gpr_at(ctx_, 16 + i);
    }
    ~SavedRegisters() {
        for (unsigned i = 0; i < 8; i++) recomp::gpr_at(ctx_, 16 + i) = saved_[i];
    }
    SavedRegisters(const SavedRegisters&) = delete;
    SavedRegisters& operator=(const SavedRegisters&) = delete;

private:
    CpuContext* ctx_;
    recomp::gpr saved_[8];
};

}  // namespace zrv::game

/*
 * Provides game memory and drives translated functions as a console caller would. A Call collects
 * arguments by slot, runs the function on its context, and leaves the results in that context.
 * Slots are never reset, so each call with arguments needs a fresh Call.
 */
#include "tests/kit/game_memory_fixture.h"

#include <xmmintrin.h>
#include <pmmintrin.h>

#include <cstring>
#include <stdexcept>

#include "n64os/src/host/host_os.h"

namespace zrv::test {

GameMemory::GameMemory() {
    rdram_ = static_cast<uint8_t*>(n64os::host::reserve_address_space(recomp::kGameMemoryReserve));
    if (!rdram_ || !n64os::host::commit_memory(rdram_, recomp::kGameMemoryCommit)) {
        throw std::runtime_error("game memory could not be reserved");
    }
}

GameMemory::~GameMemory() { n64os::host::release_address_space(rdram_, recomp::kGameMemoryReserve); }

Call::Call(uint8_t* rdram, uint32_t stack_top) : rdram_(rdram) {
    recomp::reset_context(&ctx);
    ctx.r29 = recomp::sign_extend(stack_top);
}

Call& Call::arg(uint32_t word) {
    // Slots 0 to 3 are r4 to r7. Slot 4 lands at sp + 16, above the space the convention reserves
    // for the register arguments.
    if (slot_ < 4) {
        recomp::gpr_at(&ctx, 4 + slot_) = recomp::sign_extend(word);
    } else {
        recomp::store_u32(rdram_, static_cast<uint32_t>(ctx.r29) + slot_ * 4, word);
    }
    slot_++;
    return *this;
}

Call& Call::arg_f12(float f) {
    ctx.f12.fl = f;
    // The float still uses up a slot, so an integer after one float goes to r5, not r4.
    slot_++;
    return *this;
}

Call& Call::arg_f14(float f) {
    ctx.f14.fl = f;
    slot_++;
    return *this;
}

Call& Call::arg_float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return arg(bits);
}

Call& Call::arg_u64(uint64_t v) {
    // After one word argument, slot 1 is skipped: the high word goes to r6 and the low word to r7.
    if (slot_ & 1) slot_++;
    arg(static_cast<uint32_t>(v >> 32));
    return arg(static_cast<uint32_t>(v));
}

Call& Call::run(recomp::recomp_func_t* fn) {
    // Copied after the arguments are set, so the checks compare against the state at entry.
    const recomp::CpuContext before = ctx;
    fn(rdram_, &ctx);
    EXPECT_EQ(ctx.r29, before.r29) << "sp not restored";
    EXPECT_EQ(ctx.r31, before.r31) << "ra not restored";
    EXPECT_EQ(ctx.r30, before.r30) << "fp not restored";
    for (unsigned r = 16; r <= 23; r++) {
        EXPECT_EQ(recomp::gpr_at(&ctx, r), recomp::gpr_at(const_cast<recomp::CpuContext*>(&before), r))
            << "s" << (r - 16) << " not restored";
    }
    return *this;
}

void poke_words(uint8_t* rdram, uint32_t addr, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        recomp::store_u32(rdram, addr, w);
        addr += 4;
    }
}

void poke_string(uint8_t* rdram, uint32_t addr, const char* text) {
    // The extra byte copies the terminator, which peek_string needs to stop.
    recomp::copy_to_game(rdram, addr, reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1);
}

std::string peek_string(const uint8_t* rdram, uint32_t addr) {
    std::string s;
    for (uint8_t c; (c = recomp::load_u8(rdram, addr)) != 0; addr++) s += static_cast<char>(c);
    return s;
}

void set_game_float_mode() {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

}  // namespace zrv::test

/*
 * Turns the offsets stored in loaded data into addresses by adding the load base to a word in
 * place, so running it twice on one word would shift that word twice.
 */
#include "game/race/relocation.h"

#include "game/call_args.h"

namespace zrv::game {

void reloc_ptr_nonnull(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t word = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    const uint32_t old = recomp::load_u32(rdram, word);
    if (old != 0) recomp::store_u32(rdram, word, old + base);
    return_u32_sign_extended(ctx, old);
}

void reloc_ptr(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t word = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    recomp::store_u32(rdram, word, recomp::load_u32(rdram, word) + base);
}

}  // namespace zrv::game

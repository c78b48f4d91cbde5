#include "game/kernel/random.h"

#include "game/module_lists.h"

namespace zrv::game {

void random_seed(uint8_t* rdram, CpuContext* ctx) { recomp::store_u32(rdram, kRandomState, arg_word(rdram, ctx, 0)); }

void random_next(uint8_t* rdram, CpuContext* ctx) {
    // The low word of the product, masked to 27 bits: the seed's upper bits vanish at the first draw.
    const uint32_t state = (recomp::load_u32(rdram, kRandomState) * 16807u) & 0x7FFFFFFu;
    recomp::store_u32(rdram, kRandomState, state);
    return_u32_sign_extended(ctx, state);
}

namespace {
const GameFunction kRandomFunctions[] = {
    {0x80015108, random_seed},
    {0x80015118, random_next},
};
}  // namespace

FunctionList random_functions() { return kRandomFunctions; }

}  // namespace zrv::game

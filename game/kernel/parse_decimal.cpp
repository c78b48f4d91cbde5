/*
 * Turns the run of ASCII digits at the start of a text in game memory into an unsigned number.
 */
#include "game/kernel/parse_decimal.h"

#include "game/module_lists.h"

namespace zrv::game {

void parse_decimal(uint8_t* rdram, CpuContext* ctx) {
    uint32_t addr = arg_word(rdram, ctx, 0);
    uint32_t value = 0;
    // "12a" gives 12, a text without a leading digit gives 0, and large values wrap at 32 bits.
    for (uint8_t c; (c = recomp::load_u8(rdram, addr)) >= '0' && c <= '9'; addr++) value = value * 10 + (c - '0');
    return_u32_sign_extended(ctx, value);
}

namespace {
const GameFunction kParseDecimalFunctions[] = {
    {0x800026E0, parse_decimal},
};
}  // namespace

FunctionList parse_decimal_functions() { return kParseDecimalFunctions; }

}  // namespace zrv::game

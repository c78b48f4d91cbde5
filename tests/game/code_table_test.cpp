/*
 * Checks that game functions are found under their game addresses and work when called through
 * that lookup. Both tests first register the code table, then set up the overlays and load the
 * code section, since lookups go through what was loaded. One test compares every listed function
 * with the lookup's answer; the other passes arguments in registers, on the stack and in a float
 * register.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/abi.h"
#include "game/code_table.h"
#include "game/module_lists.h"
#include "runtime/src/overlays.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

void load_game_code() {
    register_code_table();
    recomp::init_overlays();
    recomp::load_overlays(kCodeRomAddr, static_cast<int32_t>(kCodeRamAddr), 0x100000);
}

recomp::recomp_func_t* at(uint32_t addr) { return recomp::get_function(static_cast<int32_t>(addr)); }

}  // namespace

TEST(GameCodeTable, EveryListedFunctionResolvesAtItsGameAddress) {
    load_game_code();
    size_t listed = 0;
    for (FunctionList list : all_module_lists()) {
        for (const GameFunction& f : list) {
            EXPECT_EQ(at(f.addr), f.func) << std::hex << f.addr;
            EXPECT_GE(f.addr, kCodeRamAddr);
            EXPECT_LT(f.addr, kCodeRamAddr + kCodeSize);
            listed++;
        }
    }
    // An address in two lists would be counted twice here.
    EXPECT_EQ(code_section()->num_funcs, listed) << "an address is listed twice";
}

TEST(GameCodeTable, CallsThroughTheLookupWithRegisterAndStackArguments) {
    load_game_code();
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    zrv::test::set_game_float_mode();

    // mem_set (0x80019E28): three register arguments.
    Call(rdram).arg(0x80100003u).arg(0x1AB).arg(5).run(at(0x80019E28));
    // Only the low byte of 0x1AB is stored. The start is unaligned, and five bytes from ...03 end
    // at ...07, so ...08 must stay zero.
    EXPECT_EQ(recomp::load_u8(rdram, 0x80100003u), 0xAB);
    EXPECT_EQ(recomp::load_u8(rdram, 0x80100007u), 0xAB);
    EXPECT_EQ(recomp::load_u8(rdram, 0x80100008u), 0x00);

    // mtx_transform_point_f (0x80071040): x, y, z as bits in a1..a3, result addresses on the stack.
    Call(rdram).arg(0x80100100u).run(at(0x80077390));  // mtx_identity_f
    recomp::store_f32(rdram, 0x80100100u + 48, 10.0f);    // translation x
    Call(rdram)
        .arg(0x80100100u).arg_float_bits(1.0f).arg_float_bits(2.0f).arg_float_bits(3.0f)
        .arg(0x80100200u).arg(0x80100204u).arg(0x80100208u)
        .run(at(0x80071040));
    EXPECT_EQ(recomp::load_f32(rdram, 0x80100200u), 11.0f);
    EXPECT_EQ(recomp::load_f32(rdram, 0x80100204u), 2.0f);
    EXPECT_EQ(recomp::load_f32(rdram, 0x80100208u), 3.0f);

    // random_seed / random_next (0x80015108 / 0x80015118): a0 in, v0 out.
    Call(rdram).arg(1545439).run(at(0x80015108));
    // The seed passes between the two calls through game memory, since each Call is built anew.
    EXPECT_EQ(Call(rdram).run(at(0x80015118)).v0(), 70171769u);

    // sin_from_table (0x8001A620): the float argument in f12, the result in f0.
    recomp::store_f32(rdram, 0x800B0EB0 + 4 * 256, 1.0f);
    EXPECT_EQ(Call(rdram).arg_f12(1.5707964f).run(at(0x8001A620)).f0(), 1.0f);
}

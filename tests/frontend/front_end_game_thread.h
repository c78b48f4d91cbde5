#pragma once
// Front-end code that loads from the cartridge runs on a game thread, in a child process: an image
// whose resources from 0x9B0000 on are all empty and whose team texts are blank, the shell's fonts and texts, the main heap, the
// decompressor's arena and the formatter's game data, with the team pictures pointing at an empty
// resource.
#include <functional>
#include <vector>

#include "game/frontend/frontend_words.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "tests/frontend/shell_fixture.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

constexpr uint32_t kFrontEndEmptyResources = 0x9B0000;
constexpr size_t kFrontEndTestRomSize = 0xA80000;

// A call from the game thread's body, on a stack below the body's own.
inline uint32_t front_end_thread_call(uint8_t* rdram, recomp::CpuContext* ctx, recomp::recomp_func_t* fn,
                                      std::initializer_list<uint32_t> args = {}) {
    Call c = game_call(rdram, ctx);
    for (uint32_t a : args) c.arg(a);
    return c.run(fn).v0();
}

inline void run_front_end_case(const GameBody& body) {
    SyntheticRom rom(kFrontEndTestRomSize);
    rom.put_bytes(kFrontEndEmptyResources, std::vector<uint8_t>(kFrontEndTestRomSize - kFrontEndEmptyResources, 0));
    rom.put_bytes(game::frontend_words::kMessageArea, std::vector<uint8_t>(game::frontend_words::kMessageAreaEnd - game::frontend_words::kMessageArea, 0));
    run_kernel_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        install_shell_fonts(rdram);
        install_menu_texts(rdram);
        recomp::store_s32(rdram, game::frontend_words::kSeriesSetSelector, 1);
        poke_string(rdram, game::inflate_arena::kZlibVersionText, "1.1.4");
        seed_format_data(rdram);
        for (uint32_t w = 0; w < 4 * 15; w++) recomp::store_u32(rdram, game::frontend_words::kTeamBadgeImages + 4 * w, kFrontEndEmptyResources);
        front_end_thread_call(rdram, ctx, game::heap_init);
        front_end_thread_call(rdram, ctx, game::heap_reset);
        front_end_thread_call(rdram, ctx, game::set_inflate_arena, {0x80600000u, 0x20000u});
        body(rdram, ctx);
    }, format_engine_entries());
}

}  // namespace zrv::test

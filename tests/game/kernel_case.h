#pragma once
// One case of kernel code on a game thread beside the kernel's DMA relay, in a child process (the
// scheduler lives as long as the process), with a cartridge image in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/game_memory.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "game/module_lists.h"
#include "game/render/display_list_words.h"
#include "runtime/src/rom.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

namespace zrv::test {

// A game-side call from the body's thread, with a stack area below the body's own.
inline Call game_call(uint8_t* rdram, recomp::CpuContext* ctx) {
    return Call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
}

inline std::vector<uint8_t> game_bytes(const uint8_t* rdram, uint32_t addr, size_t n) {
    std::vector<uint8_t> out(n);
    recomp::copy_from_game(rdram, addr, out.data(), n);
    return out;
}

// The loader's buffers as boot and the front end set them up, and the game's zlib version text; the
// transform-list buffer is where resumable loads inflate.
inline void prepare_compressed_loader(uint8_t* rdram, recomp::CpuContext* ctx, uint32_t transform_list) {
    poke_string(rdram, game::inflate_arena::kZlibVersionText, "1.1.4");
    game_call(rdram, ctx).run(game::heap_init);
    game_call(rdram, ctx).run(game::heap_reset);
    game_call(rdram, ctx).run(game::alloc_stream_buffer);
    recomp::store_u32(rdram, game::display_list_words::kTransformListBuffer, transform_list);
}

// The printf engine's routines as code-table entries: formatted texts reach their buffer through its
// output routine, which the formatter calls by address.
inline std::vector<TestFunction> format_engine_entries() {
    std::vector<TestFunction> out;
    for (const game::GameFunction& f : game::format_engine_functions()) out.push_back({f.addr, f.func});
    return out;
}

// Runs `body` on a game thread with the relay started and the cartridge image in place; returns what
// the child printed with its exit. `extra` enters functions that the body's code calls by address.
inline ProcessResult run_kernel_case(const std::vector<uint8_t>& rom, const GameBody& body, std::span<const TestFunction> extra = {}) {
    auto r = run_in_child([&] {
        recomp::set_rom_contents(std::vector<uint8_t>(rom));
        uint8_t* rdram = run_game_body([&](uint8_t* rdram, recomp::CpuContext* ctx) {
            start_dma_relay(rdram, ctx);
            body(rdram, ctx);
        }, 30.0, extra);
        if (rdram == nullptr) {
            ADD_FAILURE() << "the game thread did not finish";
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out);
    return r;
}

}  // namespace zrv::test

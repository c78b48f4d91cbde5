/*
 * Installs a cartridge image and runs a test body on a game thread, with the DMA relay and
 * optionally the loader started first. Both entry points do this in a child process; one asserts a
 * clean finish within 30 seconds, the other returns the child's result for the caller to judge.
 */
#include "tests/sound/sound_game_thread.h"

#include <gtest/gtest.h>

#include "game/sound/audio_loader.h"
#include "game/sound/sound_layout.h"
#include <cstdio>

#include "runtime/src/rom.h"

namespace zrv::test {

namespace {

uint8_t* run_body(const std::vector<uint8_t>& rom, const GameBody& body, double seconds, bool start_loader) {
    // A copy is handed over, so the caller's image stays available for comparison with what was
    // loaded.
    recomp::set_rom_contents(std::vector<uint8_t>(rom));
    const TestFunction extra[] = {{zrv::game::sound_layout::kLoaderThreadEntry, zrv::game::audio_loader_thread}};
    return run_game_body(
        [&](uint8_t* rdram, recomp::CpuContext* ctx) {
            start_dma_relay(rdram, ctx);
            if (start_loader) game_call(rdram, ctx).run(zrv::game::audio_loader_start);
            body(rdram, ctx);
        },
        seconds, extra);
}

}  // namespace

void run_sound_case(const std::vector<uint8_t>& rom, const GameBody& body, bool start_loader) {
    auto r = run_in_child([&] {
        if (run_body(rom, body, 30.0, start_loader) == nullptr) {
            ADD_FAILURE() << "the game thread did not finish";
            return 2;
        }
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out) << r.output;
}

ProcessResult run_sound_child(const std::vector<uint8_t>& rom, const GameBody& body, double seconds, bool start_loader) {
    return run_in_child([&] {
        run_body(rom, body, seconds, start_loader);
        std::fflush(stdout);
        return 0;
    });
}

}  // namespace zrv::test

// Demo recordings loaded from a synthetic cartridge image by the kernel's compressed loader, run on a
// game thread beside the DMA relay (in a child process: the scheduler lives as long as the process).
#include <gtest/gtest.h>

#include <vector>

#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/career/race_setup.h"
#include "game/career/race_setup_builders.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/inflate_arena.h"
#include "game/kernel/main_heap.h"
#include "runtime/src/rom.h"
#include "tests/kit/compressed_resource.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using zrv::test::Call;

namespace {

// Builds two compressed recordings, places them in a synthetic cartridge and checks that each demo
// loader unpacks its own one and copies the matching preset. The parent makes the image; the child
// installs it, starts the DMA relay, prepares heap and inflate arena, and then runs both loaders
// in turn. Both unpack to the same buffer, so each result is checked before the next load replaces
// it.
constexpr uint32_t kAttract2 = 0x9A3470;
constexpr uint32_t kStored3 = 0x9A8B50;
constexpr uint32_t kRecording = 0x80700000u;  // clear of the harness threads

std::vector<uint8_t> game_bytes(const uint8_t* rdram, uint32_t addr, size_t n) {
    std::vector<uint8_t> out(n);
    recomp::copy_from_game(rdram, addr, out.data(), n);
    return out;
}

// The offset given here must be the one the bytes are later put at. Different seeds give different
// contents, so loading the wrong recording is noticed.
zrv::test::CompressedResource recording(uint32_t seed, uint32_t offset) {
    return zrv::test::make_compressed_resource({zrv::test::make_piece(3000, seed, false)}, offset);
}

}  // namespace

TEST(DemoLoad, AttractDemosAndStoredPresetsLoadTheirRecordingAndSetUp) {
    const auto attract = recording(3, kAttract2);
    const auto stored = recording(5, kStored3);
    // The image must reach past the later recording: from 0x9A8B50 to 0x9B0000 there are 29872
    // bytes for it.
    zrv::test::SyntheticRom rom(0x9B0000);
    rom.put_bytes(kAttract2, attract.bytes);
    rom.put_bytes(kStored3, stored.bytes);
    const std::vector<uint8_t> rom_bytes = rom.big_endian();

    auto r = zrv::test::run_in_child([&] {
        recomp::set_rom_contents(std::vector<uint8_t>(rom_bytes));
        uint8_t* done = zrv::test::run_game_body([&](uint8_t* rdram, recomp::CpuContext* ctx) {
            zrv::test::start_dma_relay(rdram, ctx);
            // Calls get a stack 0x400 bytes below the thread's own pointer, which keeps their
            // frames off those of the running body.
            const auto call = [&](recomp::recomp_func_t* fn, std::initializer_list<uint32_t> args) {
                Call c(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u);
                for (uint32_t a : args) c.arg(a);
                c.run(fn);
            };
            // zlib refuses to start when the first character of the version text differs from its
            // own, so the text must be in memory before a load.
            zrv::test::poke_string(rdram, inflate_arena::kZlibVersionText, "1.1.4");
            call(heap_init, {});
            call(heap_reset, {});
            call(alloc_stream_buffer, {});
            call(set_inflate_arena, {0x80600000u, 0x20000});
            recomp::store_u32(rdram, demo_buffers::kDemoBuffer, kRecording);
            // Presets 1 and 5 told apart by their words.
            for (uint32_t off = 0; off < race_setup::kBytes; off += 4) {
                // Each word is its preset's base plus its offset, so a value read back names both
                // the preset and the field.
                recomp::store_u32(rdram, game_tables::kDemoPresets + race_setup::kBytes * 1 + off, 0x100 + off);
                recomp::store_u32(rdram, game_tables::kDemoPresets + race_setup::kBytes * 5 + off, 0x500 + off);
            }

            call(load_attract_demo, {kCareerState, 2});
            EXPECT_EQ(game_bytes(rdram, kRecording, attract.unpacked.size()), attract.unpacked);
            EXPECT_EQ(recomp::load_u32(rdram, race_setup::kCurrent + race_setup::kTrack), 0x100u + race_setup::kTrack);
            // The preset's own word here was 0x100 plus the offset, so the 1 shows that the
            // attract loader overrides it. The stored preset below keeps its word.
            EXPECT_EQ(recomp::load_u32(rdram, race_setup::kCurrent + race_setup::kReplay), 1u);
            EXPECT_EQ(recomp::load_u8(rdram, kCareerState + career::kDemoFlag), 1);

            // Number 3 uses preset 5 and fills kNext, while the attract demo 2 used preset 1 and
            // filled kCurrent.
            call(load_demo_preset, {kCareerState, 3});
            EXPECT_EQ(game_bytes(rdram, kRecording, stored.unpacked.size()), stored.unpacked);
            EXPECT_EQ(recomp::load_u32(rdram, race_setup::kNext + race_setup::kTrack), 0x500u + race_setup::kTrack);
            EXPECT_EQ(recomp::load_u32(rdram, race_setup::kNext + race_setup::kReplay), 0x500u + race_setup::kReplay);
        });
        if (done == nullptr) {
            ADD_FAILURE() << "the game thread did not finish";
            return 2;
        }
        // Failures noted in the child do not count in the parent, so they travel as the exit code:
        // 1 for a failed check, 2 for an unfinished thread.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out);
}

/*
 * Drives the cartridge DMA code with a synthetic ROM and a real game message queue, then checks
 * the bytes in game memory and the messages posted. The target is picked by physical address: ROM,
 * save memory, or an unknown region that gives a warning. Apart from the check of the game's
 * function table, the tests run in a child process, because some of the calls end the program; the
 * parent then judges the exit code and the printed text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/game_memory.h"
#include "game/code_table.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/message_queue.h"
#include "runtime/src/pi.h"
#include "runtime/src/recomp.h"
#include "runtime/src/rom.h"
#include "runtime/src/save.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/kit/temp_folder.h"

using namespace recomp;
using zrv::test::Call;

namespace {

constexpr uint32_t kQueue = 0x80300000u;
constexpr uint32_t kQueueSlots = 0x80300100u;
constexpr uint32_t kBuffer = 0x80200000u;

// A game message queue with room for eight messages, and the messages the PI posted to it.
struct PiBench {
    // The ROM is handed over as a copy, so rom stays available for comparing bytes afterwards. The
    // queue has to exist before the first DMA, which posts its completion there.
    PiBench() {
        set_rom_contents(std::vector<uint8_t>(rom.big_endian()));
        n64os::osCreateMesgQueue(mem.rdram(), kQueue, kQueueSlots, 8);
    }
    // Messages posted from outside the game reach its queue only when dequeue_external_messages
    // runs, so that comes first. The ring is then read without removing anything, so a second call
    // returns the same messages plus new ones. With first 6, three valid messages and 8 slots, it
    // reads slots 6, 7 and 0.
    std::vector<uint32_t> delivered() {
        n64os::dequeue_external_messages(mem.rdram());
        n64os::MesgQueueRecord q(mem.rdram(), kQueue);
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < q.valid_count(); i++) out.push_back(q.slot((q.first() + i) % q.msg_count()));
        return out;
    }
    zrv::test::GameMemory mem;
    zrv::test::SyntheticRom rom{0x4000};
};

}  // namespace

TEST(PiDma, StartDmaReadsTheCartridgeAndPostsOneMessage) {
    auto r = zrv::test::run_in_child([] {
        PiBench pi;
        Call call(pi.mem.rdram());
        // A value other than zero, so the 0 checked after the call must come from the call itself.
        call.ctx.r2 = 77;
        // The cartridge address is given as the plain offset 0x1000, not as 0x10001000, and has to
        // reach the same ROM bytes. The last argument is the queue for the completion message.
        call.arg(0x80400000u).arg(0).arg(0).arg(0x00001000u).arg(kBuffer).arg(0x2000).arg(kQueue);
        call.run(osPiStartDma_recomp);
        EXPECT_EQ(call.ctx.r2, 0u);
        for (uint32_t i = 0; i < 0x2000; i++) {
            // Stops at the first wrong byte, so that a shifted copy gives one failure and not
            // thousands.
            if (load_u8(pi.mem.rdram(), kBuffer + i) != pi.rom.big_endian()[0x1000 + i]) {
                ADD_FAILURE() << "byte " << i;
                break;
            }
        }
        EXPECT_EQ(pi.delivered(), std::vector<uint32_t>{0});
        EXPECT_EQ(pi.delivered(), std::vector<uint32_t>{0});  // and no second one
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(PiDma, UnknownRegionsOnlyWarn) {
    auto r = zrv::test::run_in_child([] {
        PiBench pi;
        // The last argument is the direction: 0 reads from the device into game memory, 1 writes
        // to it. An unknown region posts no message in either direction.
        do_dma(pi.mem.rdram(), kQueue, kBuffer, 0x04000000u, 16, 0);
        do_dma(pi.mem.rdram(), kQueue, kBuffer, 0x05000000u, 16, 1);
        EXPECT_TRUE(pi.delivered().empty());
        // The ROM region is known but cannot be written, and this throws where an unknown region
        // only warns.
        EXPECT_THROW(do_dma(pi.mem.rdram(), kQueue, kBuffer, 0x10001000u, 16, 1), std::runtime_error);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[WARN] PI DMA read from unknown region, phys address 0x04000000"), std::string::npos);
    EXPECT_NE(r.output.find("[WARN] PI DMA write to unknown region, phys address 0x05000000"), std::string::npos);
}

TEST(PiDma, SaveRegionReachesTheSaveImage) {
    auto r = zrv::test::run_in_child([] {
        PiBench pi;
        zrv::test::TempFolder dir;
        set_config_path(dir.path());
        GameEntry e;
        e.display_name = "Zarvane";
        e.game_id = "zrv";
        register_game(e);
        set_current_game("zrv", "");
        set_save_type(kSaveSram);
        // Saving starts after the data folder, the game and the save type are set, since together
        // they decide which save file and image size are used.
        start_saving(pi.mem.rdram());
        zrv::test::poke_words(pi.mem.rdram(), kBuffer, {0x11223344u, 0x55667788u});
        do_dma(pi.mem.rdram(), kQueue, kBuffer, 0x08000100u, 8, 1);
        // Starts 4 bytes before the earlier write to show that offsets are kept exactly:
        // 0x080000FC to 0x080000FF are still zero in a new image, so the two words written at
        // 0x08000100 arrive at buffer offsets 4 and 8.
        do_dma(pi.mem.rdram(), kQueue, kBuffer + 0x100, 0x080000FCu, 16, 0);
        EXPECT_EQ(load_u32(pi.mem.rdram(), kBuffer + 0x100), 0u);
        EXPECT_EQ(load_u32(pi.mem.rdram(), kBuffer + 0x104), 0x11223344u);
        EXPECT_EQ(load_u32(pi.mem.rdram(), kBuffer + 0x108), 0x55667788u);
        // A save transfer posts its completion message in both directions, so two transfers give
        // two.
        EXPECT_EQ(pi.delivered(), (std::vector<uint32_t>{0, 0}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(PiDma, SaveRegionWithoutCartridgeSaveMemoryIsFatal) {
    for (uint32_t direction : {0u, 1u}) {
        auto r = zrv::test::run_in_child([direction] {
            PiBench pi;
            set_save_type(kSaveNone);
            do_dma(pi.mem.rdram(), kQueue, kBuffer, kPiSavePhysBase, 16, direction);
            // Reached only if the DMA returns, and then the parent's check for exit code 1 fails.
            return 0;
        });
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("Attempted to use SRAM saving with other save type"), std::string::npos) << r.output;
        // Reads and writes stop at different places in the code, so the reported location proves
        // that the check for this direction fired.
        EXPECT_NE(r.output.find(direction ? "runtime/src/pi:299" : "runtime/src/pi:282"), std::string::npos) << r.output;
    }
}

TEST(PiDma, RawStartDmaMustNeverRun) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        Call(mem.rdram()).run(osEPiRawStartDma_recomp);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Stub `osEPiRawStartDma_recomp` function called!"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Function osEPiRawStartDma_recomp, at file runtime/src/pi:398"), std::string::npos);
}

TEST(PiDma, CartridgeEntriesSitAtTheirGameAddresses) {
    const SectionTableEntry* section = zrv::game::code_section();
    const std::pair<uint32_t, recomp_func_t*> expected[] = {
        {0x8006fd60, osPiStartDma_recomp},
        {0x80076570, osCartRomInit_recomp},
        {0x80076910, osEPiRawStartDma_recomp},
    };
    for (const auto& [addr, fn] : expected) {
        int found = 0;
        // Goes through the whole table without stopping at a match, so a duplicate entry fails the
        // test just as a missing one does.
        for (uint64_t i = 0; i < section->num_funcs; i++) {
            const FuncEntry& f = section->funcs[i];
            // Table offsets are relative to the start of the section, so the game address is
            // reduced by ram_addr before comparing.
            if (f.offset != addr - section->ram_addr) continue;
            found++;
            EXPECT_EQ(f.func, fn) << std::hex << addr;
            EXPECT_EQ(f.rom_size, 0u) << std::hex << addr;
        }
        EXPECT_EQ(found, 1) << std::hex << addr;
    }
}

/*
 * Exercises the RSP's DMA, its COP0 registers and the sp_status word by direct calls, without
 * running microcode. The RDP tests place commands in game memory and write DPC_START and DPC_END;
 * the commands are read during the END write, so the fake back end can be drained right after it.
 * Status, DPC state, DMEM and counters are shared by the whole process, so tests that depend on
 * the status set it first, and counters are compared with a value read beforehand. The last test
 * puts several threads on the status word.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/game_memory.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/rsp_stats.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using zrv::test::EventRecorder;
using zrv::test::FakeRdpBackEnd;
using zrv::test::split_records;

namespace {

constexpr uint32_t kRdpAddr = 0x80200000u;

// Paints DMEM with one value so that bytes a transfer must leave alone can be told from those it
// wrote.
void fill_dmem(uint8_t v) {
    for (uint32_t a = 0; a < recomp::kDmemSize; a++) dmem_set_u8(a, v);
}

// Publishes [from, to) with a DPC_START at `from` first.
void publish(uint8_t* rdram, uint32_t from, uint32_t to) {
    // START has to come first: the END write takes up the pending start and moves DPC_CURRENT
    // there. END alone carries on from the previous range, which the cut triangle test relies on.
    rsp_write_cop0(rdram, kCop0DpcStart, from);
    rsp_write_cop0(rdram, kCop0DpcEnd, to);
}

}  // namespace

TEST(RspDma, RowsSkipAndInstructionMemory) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    // The pattern repeats after 256 bytes, so address 0x100 + k holds k and the expected values
    // can be read off the address.
    for (uint32_t i = 0; i < 0x200; i++) recomp::store_u8(rdram, 0x80000000u + i, static_cast<uint8_t>(i));

    // One row of 256 bytes.
    fill_dmem(0xEE);
    // The length field holds bytes - 1, so 0xFF fills 0x400..0x4FF and 0x500 keeps its paint.
    rsp_dma(rdram, 0, 0x400, 0x000, 0xFF);
    EXPECT_EQ(dmem_u8(0x400), 0x00);
    EXPECT_EQ(dmem_u8(0x4FF), 0xFF);
    EXPECT_EQ(dmem_u8(0x500), 0xEE);

    // Two rows of 8 bytes with a skip of 8: 0x100..0x107 and 0x110..0x117 land back to back.
    fill_dmem(0xEE);
    // 0x00801007 splits into skip 0x008, rows - 1 = 0x01 and bytes - 1 = 0x007. The skip applies
    // to game memory alone: the second row starts at 0x100 + 8 + 8 = 0x110, while DMEM goes on at
    // 0x048.
    rsp_dma(rdram, 0, 0x040, 0x100, 0x00801007);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(dmem_u8(0x040 + i), 0x00 + i);
        EXPECT_EQ(dmem_u8(0x048 + i), 0x10 + i);
    }
    EXPECT_EQ(dmem_u8(0x050), 0xEE);

    // DMEM to game memory, wrapping at the end of DMEM.
    for (uint32_t i = 0; i < 16; i++) dmem_set_u8(0xFF8 + i, static_cast<uint8_t>(0xA0 + i));
    // The source starts 8 bytes before the end of DMEM, so the second half comes from 0x000
    // onwards, not from instruction memory at 0x1000.
    rsp_dma(rdram, 1, 0xFF8, 0x300, 0x00F);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(recomp::load_u8(rdram, 0x80000300u + i), 0xA0 + i);

    // Instruction memory does not exist: nothing moves, the transfer is counted as ignored.
    fill_dmem(0xEE);
    const uint64_t ignored = rsp_stats.imem_dmas_ignored.load();
    const uint64_t reads = rsp_stats.dma_reads.load();
    // Bit 12 of the RSP address selects instruction memory. Folding 0x1000 back onto DMEM would
    // overwrite 0x000, which is the byte checked.
    rsp_dma(rdram, 0, 0x1000, 0x000, 0xFF);
    EXPECT_EQ(dmem_u8(0x000), 0xEE);
    EXPECT_EQ(rsp_stats.imem_dmas_ignored.load(), ignored + 1);
    EXPECT_EQ(rsp_stats.dma_reads.load(), reads);
}

TEST(RspRegisters, DpcStatusStartValidAndEmptyPublish) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    FakeRdpBackEnd back_end;
    rsp_write_cop0(rdram, kCop0DpcStatus, 1);
    rsp_write_cop0(rdram, kCop0DpcStart, kRdpAddr);
    // 0x400 is the start-valid bit. The END write clears it even when start equals end, so an
    // empty range still moves DPC_CURRENT but forwards no list.
    EXPECT_EQ(rsp_read_cop0(rdram, kCop0DpcStatus), 0x480u);
    rsp_write_cop0(rdram, kCop0DpcEnd, kRdpAddr);
    EXPECT_EQ(rsp_read_cop0(rdram, kCop0DpcStatus), 0x080u);
    EXPECT_EQ(rsp_read_cop0(rdram, kCop0DpcCurrent), kRdpAddr & 0xFFFFFF);
    EXPECT_TRUE(back_end.take_lists().empty());
    // Status writes are commands, not values: 2 sets bit 0 and 1 clears it.
    rsp_write_cop0(rdram, kCop0DpcStatus, 2);
    EXPECT_EQ(rsp_read_cop0(rdram, kCop0DpcStatus), 0x081u);
    rsp_write_cop0(rdram, kCop0DpcStatus, 1);
    const uint32_t clock = rsp_read_cop0(rdram, kCop0DpcClock);
    // Reading the clock is what advances it, by one each time.
    EXPECT_EQ(rsp_read_cop0(rdram, kCop0DpcClock), clock + 1);
}

TEST(RspRegisters, TriangleCutByDpcEndIsForwardedOnceWhole) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    FakeRdpBackEnd back_end;
    // Shade+texture+Z triangle, 176 bytes: YL = 40 in word 0, YM = 20 and YH = 10 in word 1.
    std::vector<uint32_t> triangle(44);
    // Distinct words make a missing or doubled one visible once the two parts are joined.
    for (uint32_t i = 0; i < 44; i++) triangle[i] = 0x1000 + i;
    triangle[0] = 0xCF000000u | 40u;
    // YH <= YM <= YL (10, 20, 40) is the order that lets the triangle count as ordered.
    triangle[1] = (20u << 16) | 10u;
    for (uint32_t i = 0; i < 44; i++) recomp::store_u32(rdram, kRdpAddr + 4 * i, triangle[i]);
    const uint64_t triangles = rsp_stats.triangles.load();
    const uint64_t ordered = rsp_stats.triangles_ordered.load();

    // 100 bytes hold 25 of the 44 words. An incomplete command is held back, neither forwarded nor
    // counted, until the rest is published.
    publish(rdram, kRdpAddr, kRdpAddr + 100);
    EXPECT_TRUE(back_end.take_lists().empty());
    EXPECT_EQ(rsp_stats.triangles.load(), triangles);
    // Without a new DPC_START this range joins the earlier one. The list then has 45 words: the
    // count 44 and the command itself.
    rsp_write_cop0(rdram, kCop0DpcEnd, kRdpAddr + 176);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 45u);
    EXPECT_EQ(lists[0][0], 44u);
    EXPECT_EQ(std::vector<uint32_t>(lists[0].begin() + 1, lists[0].end()), triangle);
    EXPECT_EQ(rsp_stats.triangles.load(), triangles + 1);
    EXPECT_EQ(rsp_stats.triangles_ordered.load(), ordered + 1);
    EXPECT_EQ(dpc.current.load(), (kRdpAddr + 176) & 0xFFFFFF);
}

TEST(RspRegisters, LengthsUnknownOpcodesAndColorImage) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    FakeRdpBackEnd back_end;
    // Texture rectangle (16), an opcode without a known length (taken as 8), Set Color Image.
    zrv::test::write_commands(rdram, kRdpAddr, {{0xE4000000u, 1}, {2, 3}, {0xC1000000u, 4},
                                                {0xFF10013Fu, 0x80300000u}});
    const uint64_t unknown = rsp_stats.rdp_unknown_length.load();
    publish(rdram, kRdpAddr, kRdpAddr + 32);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 1u);
    const auto records = split_records(lists[0]);
    // The rectangle takes 16 bytes and so swallows {2, 3}; cut into 8-byte commands, the 32 bytes
    // would give four records.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<uint32_t>{0xE4000000u, 1, 2, 3}));
    EXPECT_EQ(records[1], (std::vector<uint32_t>{0xC1000000u, 4}));
    EXPECT_EQ(rsp_stats.rdp_unknown_length.load(), unknown + 1);
    // 0xFF10013F carries width - 1 in its low bits (0x13F = 319) and size code 2 in bits 19 and
    // 20, meaning 16 bits per pixel. The address loses its 0x80 prefix.
    const ColorImage image = last_color_image();
    EXPECT_EQ(image.address, 0x300000u);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.bits, 16u);
}

TEST(RspRegisters, SyncFullSendsTheDpMessageOnlyWithoutBackEnd) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    EventRecorder events(rdram);
    zrv::test::write_commands(rdram, kRdpAddr, {{0xE9000000u, 0}});
    publish(rdram, kRdpAddr, kRdpAddr + 8);
    EXPECT_EQ(events.take(), std::vector<uint32_t>{EventRecorder::kDp});
    {
        // The back end exists just inside this scope, so the publish above ran without one and had
        // to send the DP message itself.
        FakeRdpBackEnd back_end;
        publish(rdram, kRdpAddr, kRdpAddr + 8);
        EXPECT_TRUE(events.take().empty()) << "the RDP thread sends it once the GPU has finished";
        EXPECT_EQ(back_end.take_lists().size(), 1u);
    }
}

TEST(RspRegisters, StatusWriteRaisesSpBreakOrSpMessage) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    EventRecorder events(rdram);
    sp_status = kSpStatusSig1 | kSpStatusSig2;
    const uint64_t interrupts = rsp_stats.sp_interrupts.load();
    const uint64_t breaks = rsp_stats.sp_breaks_delivered.load();
    // Bit 4 raises the interrupt, bits 11 and 13 clear SIG1 and SIG2, and bit 16 is the set bit of
    // SIG3, which is still expected to read 0 once the write returns. With SIG1 and SIG2 both
    // clear the interrupt counts as a break.
    rsp_write_cop0(rdram, kCop0SpStatus, 0x12810);
    EXPECT_EQ(sp_status.load() & (kSpStatusSig1 | kSpStatusSig2 | kSpStatusSig3), 0u);
    EXPECT_EQ(rsp_stats.sp_interrupts.load(), interrupts + 1);
    EXPECT_EQ(rsp_stats.sp_breaks_delivered.load(), breaks + 1);
    EXPECT_EQ(events.take(), std::vector<uint32_t>{EventRecorder::kSpBreak});

    // With SIG2 set by the same write the interrupt is the task's SP message.
    rsp_write_cop0(rdram, kCop0SpStatus, 0x4010);
    EXPECT_EQ(events.take(), std::vector<uint32_t>{EventRecorder::kSp});
    EXPECT_EQ(rsp_stats.sp_breaks_delivered.load(), breaks + 1);

    // Set and clear pairs: halt set, SIG7 set, then broke and SIG7 cleared.
    sp_status = kSpStatusBroke;
    // Signal n is cleared by bit 9 + 2n, set by bit 10 + 2n and read at bit 7 + n. For SIG7 that
    // gives 23, 24 and 14.
    rsp_write_cop0(rdram, kCop0SpStatus, (1u << 1) | (1u << 24));
    EXPECT_EQ(sp_status.load(), kSpStatusHalt | kSpStatusBroke | (1u << 14));
    rsp_write_cop0(rdram, kCop0SpStatus, (1u << 2) | (1u << 23));
    EXPECT_EQ(sp_status.load(), kSpStatusHalt);
}

TEST(RspRegisters, SpinDetectorYieldsThenSleepsUntilTheValueChanges) {
    zrv::test::GameMemory mem;
    // Static, so the lambdas can count without a capture; statics keep their values if the test is
    // repeated, hence the reset on the next line.
    static int yields, sleeps;
    yields = sleeps = 0;
    set_rsp_waits({[] { yields++; }, [](uint32_t) { sleeps++; }});
    sp_status = kSpStatusHalt;
    reset_spin_detector();
    // The first read only records the value. Repeats 1 to 200 do nothing, repeats 201 to 20000
    // yield and the next one sleeps: 202 reads give one yield, and 20002 reads give 19800 yields
    // and one sleep.
    for (int i = 0; i < 202; i++) rsp_read_cop0(mem.rdram(), kCop0SpStatus);
    EXPECT_EQ(yields, 1);
    for (int i = 202; i < 20002; i++) rsp_read_cop0(mem.rdram(), kCop0SpStatus);
    EXPECT_EQ(yields, 19800);
    EXPECT_EQ(sleeps, 1);
    sp_status = kSpStatusHalt | kSpStatusSig0;  // a new value starts counting again
    rsp_read_cop0(mem.rdram(), kCop0SpStatus);
    rsp_read_cop0(mem.rdram(), kCop0SpStatus);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(yields, 19800);
    // The wait hooks outlive the test, so the counting ones are taken out again.
    set_rsp_waits({});
    sp_status = kSpStatusHalt;
}

TEST(SpStatus, TakeSig0OnceAndNoSignalLostBetweenThreads) {
    sp_status = kSpStatusHalt;
    sp_status_set_sig0();
    EXPECT_TRUE(sp_status_take_sig0());
    EXPECT_FALSE(sp_status_take_sig0());

    // One thread signals, one takes, a third flips another bit throughout: every signal is taken
    // exactly once and no update of the shared word is lost.
    constexpr int kSignals = 2000;
    std::atomic<bool> stop{false};
    // SIG1 shares the word with SIG0, so a set or take made of a separate load and store could
    // overwrite this thread's change or be overwritten by it.
    std::thread flipper([&] {
        while (!stop.load()) {
            sp_status.fetch_or(kSpStatusSig1);
            sp_status.fetch_and(~kSpStatusSig1);
        }
    });
    std::thread setter([&] {
        for (int i = 0; i < kSignals; i++) {
            // SIG0 is a single bit and cannot count, so the setter waits until it is taken; two
            // sets in a row would merge and the loop below would never reach kSignals.
            sp_status_set_sig0();
            while (sp_status.load() & kSpStatusSig0) std::this_thread::yield();
        }
    });
    int taken = 0;
    while (taken < kSignals) {
        if (sp_status_take_sig0()) taken++;
    }
    // The setter is joined first so that the flipper interferes up to the last signal. The flipper
    // finishes its round with the clear, so SIG1 is 0 again when the final value is compared.
    setter.join();
    stop.store(true);
    flipper.join();
    EXPECT_EQ(taken, kSignals);
    EXPECT_FALSE(sp_status_take_sig0());
    EXPECT_EQ(sp_status.load(), kSpStatusHalt);
}

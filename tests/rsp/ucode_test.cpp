/*
 * Runs graphics tasks through the translated microcode and checks DMEM, the SP status, the command
 * counters and the output to the RDP and the game. The fixture places the microcode image; a test
 * adds the task record and two command lists, then starts the task. SIG0 decides when the
 * transform list may run, so tests raise it beforehand, raise it from a second thread, or request
 * a quit instead. Status, counters and the quit flag outlive a test, so counters are compared with
 * earlier readings and the flag is put back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "common/game_memory.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_io.h"
#include "recomp/rsp/rsp_state.h"
#include "recomp/rsp/rsp_stats.h"
#include "shell/run_monitor.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using namespace zrv::test;

namespace {

// The command word in a transform list. EventRecorder::kSpBreak is something else: the message the
// game's queue receives for it.
constexpr uint32_t kSpBreak = 0x12000000u;
// The second word of this command carries the block's game address without its top byte.
constexpr uint32_t kRunBlockCmd = 0x0E000000u;

class Ucode : public testing::Test {
protected:
    void SetUp() override {
        // Starts from a halted RSP with no signal pending. A SIG0 left over from another test
        // would release the wait too early.
        sp_status = kSpStatusHalt;
        image.write(rdram);
    }
    void TearDown() override { sp_status = kSpStatusHalt; }

    GameMemory mem;
    // Initialised from mem, so it has to stay declared after it.
    uint8_t* rdram = mem.rdram();
    UcodeImage image;
};

// Sets SIG0 from another thread after `delay`, first noting the SP_BREAKs delivered until then.
std::thread late_sig0(std::chrono::milliseconds delay, uint64_t& breaks_before) {
    // The thread writes through the reference, so the variable must outlive it and may be read
    // only after join().
    return std::thread([delay, &breaks_before] {
        std::this_thread::sleep_for(delay);
        // Read before the signal is raised; afterwards the microcode may already be delivering
        // breaks of its own.
        breaks_before = rsp_stats.sp_breaks_delivered.load();
        sp_status_set_sig0();
    });
}

}  // namespace

TEST_F(Ucode, EntryLaysOutDmemAndLeavesTheRspHaltedAndBroken) {
    // The microcode data ends where the cleared area starts; stale bytes there are cleared.
    for (uint32_t a = 0xF10; a < 0xFC0; a++) dmem_set_u8(a, 0x5A);
    write_task(rdram);
    write_commands(rdram, kMainListAddr, {{kEndA, 0}});
    write_commands(rdram, kTransformListAddr, {{kEndB, 0}});
    sp_status_set_sig0();  // before the task: survives the entry and is taken at the first fetch
    const uint64_t tasks = lle_task_count();
    EXPECT_EQ(run_graphics_task(rdram), kUcodeFinished);
    EXPECT_EQ(lle_task_count(), tasks + 1);
    for (uint32_t a = 0xF10; a < 0xFC0; a++) ASSERT_EQ(dmem_u8(a), 0) << std::hex << a;
    EXPECT_EQ(dmem_u32(0xFC0), 1u);
    // The task record is at 0xFC0, and 0xFD8 is its word 6, the address of the microcode's data.
    EXPECT_EQ(dmem_u32(0xFD8), kUcodeDataAddr);
    // Stream opcodes are even and table entries are two bytes, so the opcode itself is the offset
    // into the table at 0xBB0.
    EXPECT_EQ(dmem_u16(0xBB0 + 0x02), kEndOfStreamA);
    EXPECT_EQ(sp_status.load() & (kSpStatusHalt | kSpStatusBroke), kSpStatusHalt | kSpStatusBroke);
    EXPECT_EQ(sp_status.load() & kSpStatusSig0, 0u);
    EXPECT_NE(sp_status.load() & kSpStatusSig2, 0u);
    EXPECT_EQ(dmem_u8(0x940), 1) << "SIG0 taken at the first fetch";
    EXPECT_EQ(dmem_u8(0x941), 0xFF);
}

TEST_F(Ucode, MainListWaitsForSig0ThenRunsTheTransformList) {
    // Must exist before the task runs: it marks the RDP ready, and it empties the queue of older
    // lists.
    FakeRdpBackEnd back_end;
    EventRecorder events(rdram);
    write_task(rdram);
    // The last command only ends the block. The RDP is therefore expected to get three records,
    // not four.
    write_commands(rdram, kBlockAddr, {{0xE7000000u, 0}, {0xED000000u, 0x005003C0u}, {0xF7000000u, 0xFFFEFFFEu},
                                       {0xDF000000u, 0}});
    write_commands(rdram, kMainListAddr, {{kRunBlockCmd, kBlockAddr & 0xFFFFFF}, {kEndA, 0}});
    write_commands(rdram, kTransformListAddr, {{kSpBreak, 0}, {kSpBreak, 0}, {kEndB, 0}});
    const uint64_t breaks = rsp_stats.sp_breaks_delivered.load();
    uint64_t breaks_before_sig0 = 0;
    std::thread signaller = late_sig0(std::chrono::milliseconds(20), breaks_before_sig0);
    const uint32_t exit_code = run_graphics_task(rdram);
    signaller.join();

    EXPECT_EQ(exit_code, kUcodeFinished);
    // No break was delivered during the 20 ms before SIG0, although the transform list opens with
    // two of them. So that list had not started.
    EXPECT_EQ(breaks_before_sig0, breaks);
    EXPECT_EQ(rsp_stats.sp_breaks_delivered.load(), breaks + 2);
    EXPECT_EQ(events.take(), (std::vector<uint32_t>{EventRecorder::kSpBreak, EventRecorder::kSpBreak}));
    EXPECT_NE(sp_status.load() & kSpStatusSig2, 0u);
    const auto lists = back_end.take_lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(split_records(lists[0]), (std::vector<std::vector<uint32_t>>{
                                           {0xE7000000u, 0}, {0xED000000u, 0x005003C0u}, {0xF7000000u, 0xFFFEFFFEu}}));
}

TEST_F(Ucode, EmptyMainListWithLateSig0RunsTheWholeTransformList) {
    write_task(rdram);
    write_commands(rdram, kMainListAddr, {{kEndA, 0}});
    // Opcode 0x06 stores the second word at the DMEM address in the first: 0x06000034 writes to
    // 0x034. The store behind the end command would show up at 0x03C, which is cleared below.
    write_commands(rdram, kTransformListAddr, {{0x06000034u, 0x11111111u}, {0x06000038u, 0x22222222u}, {kEndB, 0},
                                               {0x0600003Cu, 0x33333333u}});
    dmem_set_u32(0x03C, 0);
    const uint64_t b_ends = ucode_commands_b[0x1A];
    uint64_t unused = 0;
    std::thread signaller = late_sig0(std::chrono::milliseconds(20), unused);
    EXPECT_EQ(run_graphics_task(rdram), kUcodeFinished);
    signaller.join();
    EXPECT_EQ(dmem_u32(0x034), 0x11111111u);
    EXPECT_EQ(dmem_u32(0x038), 0x22222222u);
    EXPECT_EQ(dmem_u32(0x03C), 0u) << "nothing after the end command runs";
    EXPECT_EQ(ucode_commands_b[0x1A], b_ends + 1);
}

TEST_F(Ucode, TheWaitForSig0GivesUpWhenTheProgramIsQuitting) {
    write_task(rdram);
    write_commands(rdram, kMainListAddr, {{kEndA, 0}});
    write_commands(rdram, kTransformListAddr, {{0x06000034u, 0x11111111u}, {kEndB, 0}});
    dmem_set_u32(0x034, 0);
    // SIG0 is never raised here, so only the quit flag can end the wait.
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zrv::shell::quit_requested.store(1);
    });
    testing::internal::CaptureStdout();
    const uint32_t exit_code = run_graphics_task(rdram);
    const std::string out = testing::internal::GetCapturedStdout();
    quitter.join();
    // Reset before the checks: a flag left at 1 would end the waits of later tests as well.
    zrv::shell::quit_requested.store(0);
    EXPECT_EQ(exit_code, kUcodeFinished);
    EXPECT_EQ(out, "[rsp] o programa esta saindo: tarefa encerrada sem esperar o SIG0\n");
    EXPECT_EQ(dmem_u32(0x034), 0u) << "the transform list never ran";
    EXPECT_NE(sp_status.load() & kSpStatusSig2, 0u);
}

// The wait after raising SP_BREAK: the host clears SIG3 with the interrupt, but a SIG3 that stayed set
// must not hold the SP Task thread when the program quits.
TEST_F(Ucode, TheWaitForSig3GivesUpWhenTheProgramIsQuitting) {
    const char* line = "[rsp] o programa esta saindo: tarefa encerrada sem esperar o SIG3\n";
    // The third argument is the state waited for, here the bit being clear. The call returns true
    // once that holds, and false if the quit came first.
    EXPECT_TRUE(wait_for_signal(rdram, kSpStatusSig3, false, line)) << "SIG3 clear: no wait";
    // Nothing in this test clears the bit again, so the wait can end only through the quit
    // request.
    sp_status.fetch_or(kSpStatusSig3);
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zrv::shell::quit_requested.store(1);
    });
    testing::internal::CaptureStdout();
    const bool cleared = wait_for_signal(rdram, kSpStatusSig3, false, line);
    const std::string out = testing::internal::GetCapturedStdout();
    quitter.join();
    zrv::shell::quit_requested.store(0);
    EXPECT_FALSE(cleared);
    EXPECT_EQ(out, line);
}

TEST_F(Ucode, StreamsLongerThanOnePieceAreRefilled) {
    // 40 stores in each stream, past the 256-byte pieces; SIG0 is there from the start, so the
    // transform list runs at the end of the main list.
    for (uint32_t i = 0; i < 40; i++) {
        // Commands are 8 bytes, so from i = 32 on they lie beyond the first 256 bytes. The main
        // list writes 0x030 to 0x0CF and the transform list 0x100 to 0x19F, so neither hides the
        // other's stores.
        write_commands(rdram, kMainListAddr + 8 * i, {{0x06000000u | (0x030 + 4 * i), 0xA0000000u + i}});
        write_commands(rdram, kTransformListAddr + 8 * i, {{0x06000000u | (0x100 + 4 * i), 0xB0000000u + i}});
    }
    write_commands(rdram, kMainListAddr + 8 * 40, {{kEndA, 0}});
    write_commands(rdram, kTransformListAddr + 8 * 40, {{kEndB, 0}});
    write_task(rdram);
    const uint64_t stores_a = ucode_commands_a[0x06];
    const uint64_t stores_b = ucode_commands_b[0x06];
    sp_status_set_sig0();
    ASSERT_EQ(run_graphics_task(rdram), kUcodeFinished);
    for (uint32_t i = 0; i < 40; i++) {
        EXPECT_EQ(dmem_u32(0x030 + 4 * i), 0xA0000000u + i);
        EXPECT_EQ(dmem_u32(0x100 + 4 * i), 0xB0000000u + i);
    }
    // Exactly 40 more on each side shows that no command was skipped or run twice where a new
    // piece was loaded.
    EXPECT_EQ(ucode_commands_a[0x06], stores_a + 40);
    EXPECT_EQ(ucode_commands_b[0x06], stores_b + 40);
}

TEST_F(Ucode, YieldPointInsideTheMainListRunsTheTransformListAndResumes) {
    // A primitive chain of one flush-only block reaches its yield point after that primitive.
    write_task(rdram);
    write_commands(rdram, kBlockAddr, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
    write_commands(rdram, kMainListAddr,
                   {{0x10000000u | (kBlockAddr & 0xFFFFF0u), 0}, {0x06000040u, 0xAAAA0001u}, {kEndA, 0}});
    write_commands(rdram, kTransformListAddr, {{0x06000044u, 0xBBBB0001u}, {kEndB, 0}});
    // Raised in advance, so the signal is already there when the chain reaches its yield point.
    sp_status_set_sig0();
    ASSERT_EQ(run_graphics_task(rdram), kUcodeFinished);
    EXPECT_EQ(dmem_u32(0x044), 0xBBBB0001u);
    EXPECT_EQ(dmem_u32(0x040), 0xAAAA0001u) << "the main list went on after the transform list";
    // The resume address kept at 0xF00 tells the two cases apart: the switch came after the
    // primitive, not at the end of the main list.
    EXPECT_EQ(dmem_u16(0xF00), kYieldAfterPrimitive);
    EXPECT_EQ(dmem_u8(0x940), 0xFF);
    EXPECT_EQ(dmem_u8(0x941), 0);
    EXPECT_EQ(rsp_state.r[15], 0x00FFFFF0u) << "the link mask";
    for (int lane = 0; lane < 8; lane++) EXPECT_EQ(rsp_state.v[30][lane], 0x7F00) << "v0 + v31 lane 6";
}

// In 0x0400F000 the field 0x00F is the length less one, so 16 bytes, and the low 12 bits are DMEM
// address 0x000. Bit 0x00800000 turns the copy around, from DMEM to game memory.
TEST_F(Ucode, DmaCommandMovesBothWays) {
    write_task(rdram);
    for (uint32_t i = 0; i < 16; i++) recomp::store_u8(rdram, 0x80160000u + i, static_cast<uint8_t>(0x30 + i));
    // 16 bytes to DMEM 0x000 (a viewport load), then those 16 bytes back out elsewhere.
    write_commands(rdram, kMainListAddr, {{0x0400F000u, 0x160000u}, {0x0480F000u, 0x160100u}, {kEndA, 0}});
    write_commands(rdram, kTransformListAddr, {{kEndB, 0}});
    sp_status_set_sig0();
    ASSERT_EQ(run_graphics_task(rdram), kUcodeFinished);
    // DMEM is the only path between the two game addresses, so matching bytes prove both
    // directions.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(recomp::load_u8(rdram, 0x80160100u + i), 0x30 + i);
}

TEST_F(Ucode, UnhandledJumpTargetEndsTheTaskWithTheReport) {
    image.set_stream_handler(0x16, 0x1234);
    // SetUp has already copied the unchanged image to game memory, so the edited one must be
    // written again.
    image.write(rdram);
    write_task(rdram);
    write_commands(rdram, kMainListAddr, {{0x16000000u, 0xCAFE0000u}, {kEndA, 0}});
    testing::internal::CaptureStderr();
    const uint32_t exit_code = run_graphics_task(rdram);
    // The report names a line of the translated source. It is replaced by N so that the comparison
    // survives changes to that file.
    const std::string text = std::regex_replace(testing::internal::GetCapturedStderr(), std::regex(":[0-9]+\\]"), ":N]");
    EXPECT_EQ(exit_code, kUcodeUnhandledJump);
    // r28 and r27 show the command that failed. r30 is 0x100 past the start of the main list, one
    // 256-byte piece on, while r17 still points at the start of the transform list. Unused
    // registers read zero because run_graphics_task clears them.
    EXPECT_EQ(text,
              "Unhandled jump target 0x1234 in microcode zrv_ucode, coming from [recomp/rsp/RecompiledUcode/zrv_ucode:N]\n"
              "Register dump: r0  = 00000000 r1  = 00000840 r2  = 00000000 r3  = 00000000 r4  = 00000000 r5  = 00000000 r6  = 00000000 r7  = 00000000\n"
              "               r8  = 00000000 r9  = 00000000 r10 = 00000000 r11 = 00000000 r12 = 00000000 r13 = 00000000 r14 = 00000000 r15 = 00000000\n"
              "               r16 = 00000000 r17 = 80120000 r18 = 00000000 r19 = 00000000 r20 = 00000000 r21 = 00000000 r22 = 80130000 r23 = 00000000\n"
              "               r24 = 00000000 r25 = 00000000 r26 = 000010F8 r27 = CAFE0000 r28 = 16000000 r29 = FFFFFF08 r30 = 80110100 r31 = 000010F0\n");
    EXPECT_EQ(sp_status.load() & (kSpStatusHalt | kSpStatusBroke), kSpStatusHalt | kSpStatusBroke);
}

/*
 * Checks the shell's own versions of several N64 system calls: task routing, task load and yield,
 * event messages, the pak query and cartridge reads. Game functions are called through a small
 * helper that sets up argument registers and returns v0, and their effects are read back from
 * emulated memory or from the shared RSP status. Event messages pass through an external queue
 * first and reach the game's queue when that is drained. The event test runs in a child because
 * registrations are process-wide and their log lines are checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/message_queue.h"
#include "recomp/rsp/rsp_host.h"
#include "runtime/src/rom.h"
#include "shell/os_overrides.h"
#include "shell/options.h"
#include "tests/kit/child_process.h"
#include "tests/shell/shell_test_util.h"
#include "tests/kit/game_memory_fixture.h"

using zrv::test::Call;

namespace {
constexpr uint32_t kTask = 0x80200000u;
}

TEST(OsOverrides, GraphicsTasksAreRoutedToTheMicrocodeOnlyWhileItIsOn) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    const uint8_t saved = zrv::shell::lle_enabled;
    struct Case {
        uint8_t lle;
        uint32_t type;
        uint32_t after;
    };
    // With the microcode on, type 1 gains the 0x1000 bit and becomes 0x1001. A task already marked
    // stays as it is, so routing it twice does no harm. Type 2 isn't a graphics task and is left
    // alone, as is type 1 when the microcode is off.
    for (const Case c : {Case{1, 1, 0x1001}, Case{1, 0x1001, 0x1001}, Case{1, 2, 2}, Case{0, 1, 1}}) {
        zrv::shell::lle_enabled = c.lle;
        recomp::store_u32(rdram, kTask, c.type);
        zrv::shell::route_graphics_task(rdram, kTask);
        EXPECT_EQ(recomp::load_u32(rdram, kTask), c.after) << "lle " << int(c.lle) << " type " << c.type;
    }
    zrv::shell::lle_enabled = saved;
}

TEST(OsOverrides, TaskLoadAndYieldSetTheStatusBitsAndTheWaitTakesSig0) {
    zrv::test::GameMemory mem;
    // Starts with the three signals and bit 0 set. The load has to clear the signals left by an
    // earlier task, set the interrupt-on-break bit and keep bit 0.
    zrv::rsp::sp_status = zrv::rsp::kSpStatusSig0 | zrv::rsp::kSpStatusSig1 | zrv::rsp::kSpStatusSig2 | 1u;
    Call(mem.rdram()).arg(kTask).run(zrv::shell::osSpTaskLoad);
    EXPECT_EQ(zrv::rsp::sp_status.load(), zrv::rsp::kSpStatusIntrBreak | 1u);

    // The load cleared SIG0, so both waits end without it. After the yield has set it, even a wait
    // of 0 succeeds.
    EXPECT_FALSE(zrv::shell::wait_for_sig0(0));
    EXPECT_FALSE(zrv::shell::wait_for_sig0(3));
    Call(mem.rdram()).run(zrv::shell::osSpTaskYield);
    EXPECT_TRUE(zrv::shell::wait_for_sig0(0));
    EXPECT_EQ(zrv::rsp::sp_status.load() & zrv::rsp::kSpStatusSig0, 0u) << "the wait consumes SIG0";
    zrv::rsp::sp_status = zrv::rsp::kSpStatusHalt;
}

TEST(OsOverrides, SendersQueueTheRegisteredMessageOnlyAfterRegistration) {
    auto r = zrv::test::run_in_child([] {
        zrv::test::GameMemory mem;
        uint8_t* rdram = mem.rdram();
        // Nothing is registered yet, so each sender must refuse and return false.
        if (zrv::shell::send_dp_event() || zrv::shell::send_sp_event() || zrv::shell::send_sp_break_event()) return 2;
        zrv::shell::remember_event_message(12, 0x80300000u, 5);  // CPU fault: not remembered, no line
        if (zrv::shell::event_queue_table[12].load() != 0) return 3;
        // A game thread's queue receives what the host sends once DP is registered.
        const uint32_t queue = 0x80300000u;
        const uint32_t slots = 0x80300100u;
        n64os::osCreateMesgQueue(rdram, queue, slots, 4);
        zrv::shell::remember_event_message(zrv::shell::kEventDp, queue, 0x99);
        zrv::shell::remember_event_message(zrv::shell::kEventSp, queue, 0x44);
        if (!zrv::shell::send_dp_event() || !zrv::shell::send_sp_event()) return 4;
        // Registration counts per event: DP and SP are known by now, yet SP_BREAK still has no
        // message to send.
        if (zrv::shell::send_sp_break_event()) return 5;
        // The senders just put their messages on the external queue. This call moves them into the
        // game's queue record, in sending order, so slot 0 holds DP's message and slot 1 SP's.
        n64os::dequeue_external_messages(rdram);
        const n64os::MesgQueueRecord record(rdram, queue);
        if (record.valid_count() != 2 || record.slot(0) != 0x99 || record.slot(1) != 0x44) return 6;
        return 0;
    });
    const std::string out = zrv::test::plain_lines(r.output);
    EXPECT_EQ(r.exit_code, 0) << out;
    EXPECT_NE(out.find("[evt] osSetEventMesg(DP, fila=0x80300000, msg=0x00000099)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[evt] osSetEventMesg(SP, fila=0x80300000, msg=0x00000044)\n"), std::string::npos);
    EXPECT_EQ(out.find("osSetEventMesg(SP_BREAK"), std::string::npos);
}

TEST(OsOverrides, PlugPatternAndPioReadComeFromTheHost) {
    zrv::test::GameMemory mem;
    uint8_t* rdram = mem.rdram();
    // A stale non-zero byte, so the zero read afterwards must have been written by the call.
    recomp::store_u8(rdram, 0x80200010u, 0x77);
    const uint32_t v0 = Call(rdram).arg(0x80300000u).arg(0x80200010u).run(zrv::shell::osPfsPlugPattern).v0();
    EXPECT_EQ(v0, 0u);
    EXPECT_EQ(recomp::load_u8(rdram, 0x80200010u), 0u);  // no pak loaded
    Call none(rdram);
    // r2 is v0, the return register. Filling it first proves that the call sets it to 0, here with
    // a null address for the pattern.
    none.ctx.r2 = 0x55;
    none.arg(0x80300000u).arg(0).run(zrv::shell::osPfsPlugPattern);
    EXPECT_EQ(none.v0(), 0u);

    std::vector<uint8_t> image(0x2000, 0);
    image[0x1000] = 0x12;
    image[0x1001] = 0x34;
    image[0x1002] = 0x56;
    image[0x1003] = 0x78;
    recomp::set_rom_contents(std::move(image));
    // Any segment of the PI address reaches the cartridge.
    const uint32_t pio = Call(rdram).arg(0xB0001000u).arg(0x80200020u).run(zrv::shell::osPiReadIo_recomp).v0();
    EXPECT_EQ(pio, 0u);
    EXPECT_EQ(recomp::load_u32(rdram, 0x80200020u), 0x12345678u);
    // The 32-bit address 0x80000400 is sign-extended, as the 64-bit MIPS registers hold it.
    EXPECT_EQ(zrv::shell::game_entry_address(), 0xFFFFFFFF80000400ull);
}

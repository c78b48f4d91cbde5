// The serial-interface read of the pads, on a game thread (each case in a child process).
#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "n64os/src/events.h"
#include "n64os/src/message_queue.h"
#include "tests/game/kernel_game_thread.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using recomp::load_u32;
using zrv::test::Call;

TEST(PadRead, AReadStartedEarlyIsCollectedWithoutASecondStart) {
    auto r = zrv::test::run_in_child([] {
        uint8_t* rdram = zrv::test::run_game_body([](uint8_t* rdram, recomp::CpuContext* ctx) {
            using namespace input_words;
            // The queue has room for one message and is tied to the serial event before the first
            // read, because a read is answered through it.
            n64os::osCreateMesgQueue(rdram, kSiQueue, 0x8007D744u, 1);
            n64os::set_event_message(5, kSiQueue, 0);
            // Each routine gets a stack 0x400 bytes below the thread's own pointer, so its frames
            // do not overwrite those of the body that is running.
            auto call = [&](recomp::recomp_func_t* fn) { Call(rdram, static_cast<uint32_t>(ctx->r29) - 0x400u).run(fn); };
            call(start_pad_read);
            EXPECT_EQ(load_u32(rdram, kPadReadPending), 1u);
            EXPECT_EQ(load_u32(rdram, kSerialUseCount), 1u);
            // Collects the pending read. Starting another one here would raise the use count a
            // second time, and one answer could not bring it back to 0.
            call(read_pads);
            EXPECT_EQ(load_u32(rdram, kPadReadPending), 0u);
            EXPECT_EQ(load_u32(rdram, kSerialUseCount), 0u);
            call(read_pads);  // a read of its own: started, answered, collected
            EXPECT_EQ(load_u32(rdram, kSerialUseCount), 0u);
            // A message left over would be taken by the next read as its own answer.
            EXPECT_EQ(n64os::MesgQueueRecord(rdram, kSiQueue).valid_count(), 0);
            call(serial_use_end);  // underflow: reported, the count stays
            EXPECT_EQ(load_u32(rdram, kSerialUseCount), 0u);
            EXPECT_EQ(load_u32(rdram, kFaultMessage), kSerialUnderflowText);
        });
        return rdram != nullptr ? 0 : 2;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

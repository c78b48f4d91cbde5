// Messages from host threads through the external queue, with the shell's keep-when-full flags.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "n64os/src/concurrent_queue.h"
#include "n64os/src/external_messages.h"
#include "n64os/src/message_queue.h"
#include "tests/kit/child_process.h"
#include "tests/n64os/drain_messages.h"
#include "tests/n64os/game_threads_fixture.h"

namespace zrv::test {
namespace {

moodycamel::LightweightSemaphore main_waiting;

void external_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);  // the target
    os.create_queue(1, 1);  // go signal from the host
    os.send(0, 100, 1);     // now full
    main_waiting.signal();
    os.recv_blocking(1);
    // The VI message was dropped at the full queue; the SP message waited; queue 0 was ignored.
    note(std::to_string(os.recv_blocking(0)));
    note(std::to_string(os.recv_blocking(0)));
    note("then " + std::to_string(os.recv(0, scratch_word(0), 0)));
    main_waiting.signal();
    os.recv_blocking(1);
    // A host thread's send_message keeps nothing: 600 met a full queue.
    note(std::to_string(os.recv_blocking(0)));
    note("then " + std::to_string(os.recv(0, scratch_word(0), 0)));
    finish_scenario();
}

TEST(ExternalMessages, KeepWhenFullPerSource) {
    ProcessResult r = run_in_child([] {
        uint8_t* rdram = start_scenario({external_main});
        n64os::set_message_source_flags({1, 1, 1, 0, 0, 0, 1});
        start_first_thread(rdram, 10);
        if (!main_waiting.wait(10'000'000)) return 2;
        n64os::enqueue_external_message(queue_record(0), 200, false, n64os::MessageSource::VI);
        n64os::enqueue_external_message(queue_record(0), 300, false, n64os::MessageSource::SP);
        n64os::enqueue_external_message(0, 400, false, n64os::MessageSource::SP);
        n64os::enqueue_external_message(queue_record(1), 1, false, n64os::MessageSource::Timer);
        if (!main_waiting.wait(10'000'000)) {
            ADD_FAILURE() << "main did not come back; trace: " << testing::PrintToString(trace());
            return 3;
        }
        // A host thread that is not game-side: its sends go through the external queue.
        std::thread host([rdram] {
            EXPECT_EQ(n64os::send_message(rdram, queue_record(0), 500, 1), 0);
            EXPECT_EQ(n64os::send_message(rdram, queue_record(0), 600, 1), 0);
            n64os::enqueue_external_message(queue_record(1), 2, false, n64os::MessageSource::DP);
        });
        host.join();
        if (!wait_for_finish()) {
            ADD_FAILURE() << "no finish; trace: " << testing::PrintToString(trace());
            return 2;
        }
        EXPECT_EQ(trace(), (std::vector<std::string>{"100", "300", "then -1", "500", "then -1"}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// A jam through the external queue lands in front.
void jam_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 4);
    os.create_queue(1, 1);
    os.send(0, 1, 1);
    main_waiting.signal();
    os.recv_blocking(1);
    std::string order;
    for (int i = 0; i < 2; i++) order += std::to_string(os.recv_blocking(0));
    note(order);
    finish_scenario();
}

TEST(ExternalMessages, JamLandsInFront) {
    ProcessResult r = run_in_child([] {
        uint8_t* rdram = start_scenario({jam_main});
        n64os::set_message_source_flags({1, 1, 1, 0, 0, 0, 1});
        start_first_thread(rdram, 10);
        if (!main_waiting.wait(10'000'000)) return 2;
        n64os::enqueue_external_message(queue_record(0), 2, true, n64os::MessageSource::SI);
        n64os::enqueue_external_message(queue_record(1), 1, false, n64os::MessageSource::SI);
        if (!wait_for_finish()) return 2;
        EXPECT_EQ(trace(), (std::vector<std::string>{"21"}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// Only the idle thread runs while a kept message waits for room: it tries the message again at every
// turn, never blocking or sleeping on it, and delivers it once room is made.
void held_back_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    os.create_queue(1, 1);
    os.send(0, 100, 1);
    main_waiting.signal();
    os.recv_blocking(1);
    note(std::to_string(os.recv_blocking(0)));
    note(std::to_string(os.recv_blocking(0)));
    finish_scenario();
}

TEST(ExternalMessages, TheIdleLoopRetriesAHeldBackMessageAtEveryTurn) {
    ProcessResult r = run_in_child([] {
        uint8_t* rdram = start_scenario({held_back_main});
        n64os::set_message_source_flags({1, 1, 1, 0, 0, 0, 1});
        start_first_thread(rdram, 10);
        if (!main_waiting.wait(10'000'000)) return 2;
        const uint64_t before = n64os::held_back_attempts();
        n64os::enqueue_external_message(queue_record(0), 300, false, n64os::MessageSource::SP);
        // A loop that slept or waited for another message between tries would stay far below this.
        const bool retried = wait_until([&] { return n64os::held_back_attempts() - before >= 1000; },
                                        std::chrono::milliseconds(10'000));
        EXPECT_TRUE(retried) << n64os::held_back_attempts() - before << " tries";
        n64os::enqueue_external_message(queue_record(1), 1, false, n64os::MessageSource::Timer);
        if (!wait_for_finish()) return 3;
        EXPECT_EQ(trace(), (std::vector<std::string>{"100", "300"}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
}  // namespace zrv::test

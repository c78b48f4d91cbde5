// Message queues between game threads, through the replacement entries, one scenario per child.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/message_queue.h"
#include "tests/kit/child_process.h"
#include "tests/n64os/game_threads_fixture.h"

namespace zrv::test {
namespace {

// --- Ring order: jams in front (two jams come out in reverse), full and empty without blocking,
// a receive that discards. ---
void ring_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 4);
    os.send(0, 1, 0);
    os.send(0, 2, 0);
    os.jam(0, 3, 0);
    os.jam(0, 4, 0);
    note("full send " + std::to_string(os.send(0, 9, 0)) + " jam " + std::to_string(os.jam(0, 9, 0)));
    std::string order;
    for (int i = 0; i < 4; i++) order += std::to_string(os.recv_blocking(0));
    note(order);
    note("empty " + std::to_string(os.recv(0, scratch_word(0), 0)));
    os.send(0, 5, 1);
    os.send(0, 6, 1);
    recomp::store_u32(rdram, scratch_word(1), 0xAAAAu);
    note("discard " + std::to_string(os.recv(0, 0, 1)));
    EXPECT_EQ(recomp::load_u32(rdram, scratch_word(1)), 0xAAAAu);
    note("then " + std::to_string(os.recv_blocking(0)));
    finish_scenario();
}

TEST(MessageQueue, JamSendAndDiscardingReceive) {
    expect_scenario({ring_main}, 10, {"full send -1 jam -1", "4312", "empty -1", "discard 0", "then 6"});
}

// --- Wakes: one receiver per message, the last of equals that blocked first; a woken receiver of
// higher priority runs at once, one of equal priority when the sender blocks. ---
void receiver(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    const uint32_t id = static_cast<uint32_t>(ctx->r4);
    const uint32_t m = os.recv_blocking(0);
    note("R" + std::to_string(id) + " got " + std::to_string(m));
    os.recv_blocking(1);  // parked for good
}
void helper(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.send(2, 1, 1);  // wakes main, which outranks this thread
    note("H done");
    finish_scenario();
}
void wake_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    os.create_queue(1, 1);
    os.create_queue(2, 1);
    os.create_thread(1, 11, 1, 1, 15);
    os.start_thread(1);  // runs and blocks on queue 0
    os.create_thread(2, 12, 1, 2, 15);
    os.start_thread(2);  // blocks too, ahead of R1
    os.send(0, 100, 1);
    note("main");
    EXPECT_EQ(recomp::load_u32(rdram, queue_record(0) + n64os::os_mesg_queue::kMtQueue), thread_record(1));
    os.send(0, 200, 1);
    os.create_thread(3, 13, 1, 3, 10);
    os.start_thread(3);  // equal: waits
    os.create_thread(4, 14, 2, 0, 5);
    os.start_thread(4);
    os.recv_blocking(2);  // R3 runs and blocks on queue 0, then the helper wakes main
    os.send(0, 300, 1);   // R3 is equal: main goes on
    note("main after equal send");
    os.recv_blocking(1);
}

TEST(MessageQueue, OneWakePerMessageByPriority) {
    expect_scenario({wake_main, receiver, helper}, 10,
                 {"R2 got 100", "main", "R1 got 200", "main after equal send", "R3 got 300", "H done"});
}

// --- A sender blocked on a full queue is woken when a receiver takes a message. ---
void blocked_sender(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.send(0, 2, 1);  // full: blocks
    note("sender placed 2");
}
void full_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    os.send(0, 1, 1);
    os.create_thread(1, 2, 1, 0, 20);
    os.start_thread(1);
    note("main takes " + std::to_string(os.recv_blocking(0)));  // the sender runs at once
    note("main takes " + std::to_string(os.recv_blocking(0)));
    finish_scenario();
}

TEST(MessageQueue, FullQueueBlocksSenderUntilTaken) {
    expect_scenario({full_main, blocked_sender}, 10, {"sender placed 2", "main takes 1", "main takes 2"});
}

}  // namespace
}  // namespace zrv::test

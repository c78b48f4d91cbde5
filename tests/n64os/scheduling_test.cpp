// Scheduling of game threads through the replacement entries, one scenario per child process (the
// scheduler's state lives for the whole process; a deadlock fails the test by its time-out).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/game_memory.h"
#include "n64os/src/message_queue.h"
#include "n64os/src/thread_record.h"
#include "n64os/src/threads.h"
#include "tests/kit/child_process.h"
#include "tests/n64os/game_threads_fixture.h"

namespace zrv::test {
namespace {

// --- Equal priority does not switch; a higher one switches at once; the pre-empted starter goes
// back ahead of its equals. ---
void eq_low(uint8_t*, recomp::CpuContext*) { note("B"); finish_scenario(); }
void eq_high(uint8_t*, recomp::CpuContext*) { note("C"); }
void eq_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    note("A1");
    os.create_thread(1, 2, 1, 0, 10);
    os.start_thread(1);  // equal: A goes on
    note("A2");
    os.create_thread(2, 3, 2, 0, 20);
    os.start_thread(2);  // higher: C runs at once, then A (ahead of B)
    note("A3");
    os.recv_blocking(0);  // nothing will come: B runs
}

TEST(Scheduling, EqualPriorityDoesNotSwitchHigherSwitchesAtOnce) {
    expect_scenario({eq_main, eq_low, eq_high}, 10, {"A1", "A2", "C", "A3", "B"});
}

// --- Of two threads inserted at equal priority, the later runs first. ---
void order_first(uint8_t*, recomp::CpuContext*) { note("first"); finish_scenario(); }
void order_second(uint8_t*, recomp::CpuContext*) { note("second"); }
void order_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    os.create_thread(1, 2, 1, 0, 10);
    os.create_thread(2, 3, 2, 0, 10);
    os.start_thread(1);
    os.start_thread(2);
    note("main");
    os.recv_blocking(0);
}

TEST(Scheduling, LaterOfEqualsRunsFirst) {
    expect_scenario({order_main, order_first, order_second}, 20, {"main", "second", "first"});
}

// --- Priority changes: lowering oneself below the head yields at once; raising a ready thread
// above the caller switches to it; setting the same value runs no check. ---
void pri_worker(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    note("worker pri " + std::to_string(os.get_pri(0)));
}
void pri_other(uint8_t*, recomp::CpuContext*) { note("other"); finish_scenario(); }
void pri_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_thread(1, 2, 1, 0, 10);
    os.start_thread(1);
    os.set_pri(thread_record(1), 10);  // unchanged
    note("main");
    os.set_pri(thread_record(1), 30);  // ready thread raised above the caller
    note("main again");
    os.create_thread(2, 3, 2, 0, 15);
    os.start_thread(2);
    os.set_pri(0, 5);  // below the head: yields at once
}

TEST(Scheduling, PriorityChangesPreemptAtOnce) {
    expect_scenario({pri_main, pri_worker, pri_other}, 20, {"main", "worker pri 30", "main again", "other"});
}

// --- Stopping: the caller waits until started again; another thread is left alone. ---
void stop_self(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    note("stopping");
    os.stop_thread(0);
    note("restarted");
    finish_scenario();
}
void stop_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    os.create_thread(1, 2, 1, 0, 20);
    os.start_thread(1);
    note("main");
    os.create_thread(2, 3, 1, 0, 1);
    os.stop_thread(thread_record(2));  // another thread: nothing happens
    note("main goes on");
    os.start_thread(1);
}

TEST(Scheduling, StopSelfWaitsUntilStarted) {
    expect_scenario({stop_main, stop_self}, 10, {"stopping", "main", "main goes on", "restarted"});
}

// --- Destroying: a created thread never runs; a destroyed thread's host thread leaves; a thread
// destroying itself hands over. ---
void destroy_never(uint8_t*, recomp::CpuContext*) { note("never runs"); }
void destroy_self(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    note("self");
    os.destroy_thread(0);
    note("after self-destroy");
}
void destroy_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_thread(1, 2, 1, 0, 20);
    os.destroy_thread(thread_record(1));
    EXPECT_EQ(n64os::ThreadRecord(rdram, thread_record(1)).context(), nullptr);
    os.create_thread(2, 3, 2, 0, 20);
    os.start_thread(2);
    note("main");
    EXPECT_EQ(n64os::ThreadRecord(rdram, thread_record(2)).context(), nullptr);
    finish_scenario();
}

TEST(Scheduling, DestroyedThreadsNeverRunAgain) {
    expect_scenario({destroy_main, destroy_never, destroy_self}, 10, {"self", "main"});
}

// --- osSetThreadPri on a stopped or a destroyed thread must leave the lists intact. ---
void mend_stopped(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.stop_thread(0);
    note("stopped one restarted");
    finish_scenario();
}
void mend_blocked(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.recv_blocking(1);
    note("destroyed one woke");
}
void mend_main(uint8_t* rdram, recomp::CpuContext* ctx) {
    GameCalls os(rdram, ctx);
    os.create_queue(0, 1);
    os.create_queue(1, 2);
    // A thread that stopped itself: started once (state 1), in no list.
    os.create_thread(1, 2, 1, 0, 20);
    os.start_thread(1);
    os.set_pri(thread_record(1), 30);
    os.set_pri(thread_record(1), 5);
    EXPECT_EQ(n64os::thread_queue_peek(rdram, n64os::kRunningQueue), thread_record(kIdleThread));
    EXPECT_EQ(n64os::ThreadRecord(rdram, thread_record(kIdleThread)).next(), 0u);
    // A thread destroyed while blocked on a queue keeps that queue's list as its own.
    os.create_thread(2, 3, 2, 0, 20);
    os.start_thread(2);
    os.destroy_thread(thread_record(2));
    os.set_pri(thread_record(2), 40);
    EXPECT_EQ(recomp::load_u32(rdram, queue_record(1) + n64os::os_mesg_queue::kMtQueue), 0u);
    EXPECT_EQ(os.send(1, 7, 0), 0);  // wakes nobody
    EXPECT_EQ(os.recv(1, scratch_word(0), 0), 0);
    EXPECT_EQ(recomp::load_u32(rdram, scratch_word(0)), 7u);
    note("main");
    os.start_thread(1);  // priority 5: runs when main blocks
    note("main before block");
    os.recv_blocking(0);
}

TEST(Scheduling, SetPriorityOnStoppedOrDestroyedThreadKeepsListsIntact) {
    expect_scenario({mend_main, mend_stopped, mend_blocked}, 10, {"main", "main before block", "stopped one restarted"});
}

// --- A new thread's context: a0 = its argument, sp = its stack top - 16, the rest zero; the record
// as created. Setting the priority a thread already has runs no pre-emption check. ---
void ctx_entry(uint8_t* rdram, recomp::CpuContext* ctx) {
    EXPECT_EQ(ctx->r4, recomp::sign_extend(0x80123456u));
    EXPECT_EQ(ctx->r29, recomp::sign_extend(stack_top(0) - 16));
    for (unsigned r = 0; r < 32; r++) {
        if (r != 4 && r != 29) {
            EXPECT_EQ(recomp::gpr_at(ctx, r), 0u) << "r" << r;
        }
    }
    const n64os::ThreadRecord self(rdram, thread_record(0));
    EXPECT_EQ(self.id(), 1);
    EXPECT_EQ(self.sp(), stack_top(0) - 16);
    EXPECT_EQ(self.state(), 1);
    EXPECT_EQ(n64os::get_current_thread(), thread_record(0));
    EXPECT_TRUE(n64os::is_game_thread());
    GameCalls os(rdram, ctx);
    note("main 1");
    os.set_pri(0, 10);  // unchanged: the waiting higher thread stays waiting
    note("main 2");
    os.set_pri(0, 11);
    note("main 3");
    finish_scenario();
}
void ctx_high(uint8_t*, recomp::CpuContext*) { note("high"); }

TEST(Scheduling, NewThreadContextAndUnchangedPriority) {
    ProcessResult r = run_in_child([] {
        uint8_t* rdram = start_scenario({ctx_entry, ctx_high});
        n64os::set_main_thread();
        GameCalls host(rdram, 0x80380000u);
        host.create_thread(kIdleThread, 0, kIdleThread, 0, 0);
        n64os::schedule_running_thread(rdram, thread_record(kIdleThread));
        // A higher thread already waits in the running queue when the first one starts.
        host.create_thread(1, 2, 1, 0, 30);
        n64os::schedule_running_thread(rdram, thread_record(1));
        host.create_thread(0, 1, 0, 0x80123456u, 10);
        host.start_thread(0);
        if (!wait_for_finish()) return 2;
        EXPECT_EQ(trace(), (std::vector<std::string>{"main 1", "main 2", "high", "main 3"}));
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

// --- The last thread ending with nothing ready ends the run. ---
void lonely(uint8_t*, recomp::CpuContext*) { note("lonely"); }

TEST(Scheduling, NoThreadsLeftEndsTheRun) {
    ProcessResult r = run_in_child([] {
        uint8_t* rdram = start_scenario({lonely});
        start_first_thread(rdram, 10, false);
        wait_for_finish(10.0);
        return 0;
    });
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.output.find("No threads left to run!"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace zrv::test

/*
 * Prepares and drives runs of game threads. start_scenario has to come first, since it registers
 * the functions behind the entry addresses that start_first_thread gives its threads. Game code
 * then makes its calls through GameCalls, logs with note and ends with finish_scenario, which
 * releases the host thread waiting to compare the trace. Nothing here resets the trace or the
 * finish signal, so each scenario needs a process of its own.
 */
#include "tests/n64os/game_threads_fixture.h"

#include <gtest/gtest.h>

#include "common/game_memory.h"
#include "n64os/src/concurrent_queue.h"
#include "n64os/src/replacements/os_replacements.h"
#include "n64os/src/threads.h"
#include "runtime/src/recomp.h"
#include "tests/kit/child_process.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/test_code_table.h"

namespace zrv::test {

namespace {
std::mutex trace_mutex;
std::vector<std::string> events;
moodycamel::LightweightSemaphore finished;
// Stack for calls made by the host thread, which has no game context; it lies above the idle
// thread's stack, whose top is 0x8033C000.
constexpr uint32_t kHostSp = 0x80380000u;

void idle_entry(uint8_t* rdram, recomp::CpuContext*) { n64os::idle_loop(rdram); }
}  // namespace

uint8_t* start_scenario(std::initializer_list<recomp::recomp_func_t*> entries) {
    // Game threads may still be parked when the child ends, so the memory is never given back.
    auto* memory = new GameMemory();
    recomp::GameEntry game;
    game.display_name = "Threads test";
    game.game_id = "threads-test";
    recomp::register_game(game);
    recomp::set_current_game(game.game_id, "");
    std::vector<TestFunction> table;
    int i = 0;
    for (recomp::recomp_func_t* fn : entries) table.push_back({entry_address(i++), fn});
    // The idle function takes index 15, address 0x800010F0, so a scenario can pass at most 15
    // entries before one lands on the same address.
    table.push_back({entry_address(kIdleThread), idle_entry});
    install_test_functions(std::span<const TestFunction>(table));
    return memory->rdram();
}

void start_first_thread(uint8_t* rdram, int32_t priority, bool with_idle) {
    n64os::set_main_thread();
    GameCalls host(rdram, kHostSp);
    if (with_idle) {
        host.create_thread(kIdleThread, 0, kIdleThread, 0, 0);
        // No game thread runs yet, so the start thread may still touch the lists.
        n64os::schedule_running_thread(rdram, thread_record(kIdleThread));
    }
    host.create_thread(0, 1, 0, 0, priority);
    host.start_thread(0);
}

// Calls run 0x100 bytes below the caller's sp so they do not overwrite its frame: an sp of
// 0x80300000 gives 0x802FFF00. The cast keeps the low 32 bits of the 64-bit register, which are
// the game address.
GameCalls::GameCalls(uint8_t* rdram, const recomp::CpuContext* caller)
    : rdram_(rdram), sp_(static_cast<uint32_t>(caller->r29) - 0x100u) {}
GameCalls::GameCalls(uint8_t* rdram, uint32_t sp) : rdram_(rdram), sp_(sp) {}

// Small indices stand for the record, entry and stack addresses. Under the MIPS o32 convention the
// fifth and sixth arguments, stack and priority, travel on the stack, so sp_ must point at free
// game memory.
void GameCalls::create_thread(int i, int id, int entry, uint32_t arg, int32_t priority) {
    Call(rdram_, sp_)
        .arg(thread_record(i)).arg(static_cast<uint32_t>(id)).arg(entry_address(entry)).arg(arg)
        .arg(stack_top(i)).arg(static_cast<uint32_t>(priority))
        .run(n64os::osCreateThread_recomp);
}
void GameCalls::start_thread(int i) { Call(rdram_, sp_).arg(thread_record(i)).run(n64os::osStartThread_recomp); }
void GameCalls::stop_thread(uint32_t t) { Call(rdram_, sp_).arg(t).run(n64os::osStopThread_recomp); }
void GameCalls::destroy_thread(uint32_t t) { Call(rdram_, sp_).arg(t).run(n64os::osDestroyThread_recomp); }
void GameCalls::set_pri(uint32_t t, int32_t priority) {
    Call(rdram_, sp_).arg(t).arg(static_cast<uint32_t>(priority)).run(n64os::osSetThreadPri_recomp);
}
int32_t GameCalls::get_pri(uint32_t t) {
    return static_cast<int32_t>(Call(rdram_, sp_).arg(t).run(n64os::osGetThreadPri_recomp).v0());
}
void GameCalls::create_queue(int i, int32_t capacity) {
    Call(rdram_, sp_).arg(queue_record(i)).arg(queue_array(i)).arg(static_cast<uint32_t>(capacity))
        .run(n64os::osCreateMesgQueue_recomp);
}
int32_t GameCalls::send(int q, uint32_t msg, int32_t flag) {
    return static_cast<int32_t>(Call(rdram_, sp_).arg(queue_record(q)).arg(msg).arg(static_cast<uint32_t>(flag))
                                    .run(n64os::osSendMesg_recomp).v0());
}
int32_t GameCalls::jam(int q, uint32_t msg, int32_t flag) {
    return static_cast<int32_t>(Call(rdram_, sp_).arg(queue_record(q)).arg(msg).arg(static_cast<uint32_t>(flag))
                                    .run(n64os::osJamMesg_recomp).v0());
}
// The result is read as signed, so an empty queue without blocking shows as -1, not 0xFFFFFFFF.
int32_t GameCalls::recv(int q, uint32_t out, int32_t flag) {
    return static_cast<int32_t>(Call(rdram_, sp_).arg(queue_record(q)).arg(out).arg(static_cast<uint32_t>(flag))
                                    .run(n64os::osRecvMesg_recomp).v0());
}
uint32_t GameCalls::recv_blocking(int q) {
    // The word lies in the calling thread's own stack, so threads blocked at the same time do not
    // share a slot.
    const uint32_t out = sp_ - 0x10u;
    EXPECT_EQ(recv(q, out, 1), 0);
    return recomp::load_u32(rdram_, out);
}

void note(const std::string& event) {
    std::lock_guard lock(trace_mutex);
    events.push_back(event);
}

std::vector<std::string> trace() {
    std::lock_guard lock(trace_mutex);
    // Returns a copy made under the lock, so a timed-out test can print the trace while game
    // threads may still add to it.
    return events;
}

void finish_scenario() { finished.signal(); }

// The semaphore counts in microseconds, so 10 seconds is 10,000,000. It remembers a signal, so a
// scenario that finishes before this wait begins is not missed.
bool wait_for_finish(double seconds) { return finished.wait(static_cast<int64_t>(seconds * 1e6)); }

void expect_scenario(std::initializer_list<recomp::recomp_func_t*> entries, int32_t priority,
                     const std::vector<std::string>& expected) {
    ProcessResult r = run_in_child([&] {
        uint8_t* rdram = start_scenario(entries);
        start_first_thread(rdram, priority);
        if (!wait_for_finish()) {
            ADD_FAILURE() << "scenario did not finish; trace: " << testing::PrintToString(trace());
            return 2;
        }
        EXPECT_EQ(trace(), expected);
        return 0;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(r.timed_out);
}

}  // namespace zrv::test

#pragma once
// Scenarios of game threads for tests: a runtime set up in a child process, thread records, queues and
// stacks at fixed test addresses, entry functions registered at test addresses, and calls into the
// replacement entries made as translated game code makes them.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/cpu_context.h"

namespace zrv::test {

// Addresses of the test's records in game memory.
constexpr uint32_t thread_record(int i) { return 0x80200000u + 0x200u * static_cast<uint32_t>(i); }
constexpr uint32_t queue_record(int i) { return 0x80210000u + 0x20u * static_cast<uint32_t>(i); }
constexpr uint32_t queue_array(int i) { return 0x80211000u + 0x40u * static_cast<uint32_t>(i); }
constexpr uint32_t stack_top(int i) { return 0x80300000u + 0x4000u * static_cast<uint32_t>(i); }
constexpr uint32_t scratch_word(int i) { return 0x80212000u + 4u * static_cast<uint32_t>(i); }
constexpr uint32_t entry_address(int i) { return 0x80001000u + 0x10u * static_cast<uint32_t>(i); }

// Game memory, a registered and selected test game, and these functions at entry_address(0), (1), ...
// Lives for the rest of the (child) process. Returns the game-memory base.
uint8_t* start_scenario(std::initializer_list<recomp::recomp_func_t*> entries);

// The idle thread of a scenario: record kIdleThread, priority 0, the runtime's idle loop.
constexpr int kIdleThread = 15;
// From the calling host thread, as the runtime's start thread does: readies the idle thread (unless
// not wanted), then creates thread 0 running entry 0 at `priority` and starts it directly.
void start_first_thread(uint8_t* rdram, int32_t priority, bool with_idle = true);

// Calls of game code into the replacement entries, with the stack below the caller's sp.
class GameCalls {
public:
    GameCalls(uint8_t* rdram, const recomp::CpuContext* caller);
    GameCalls(uint8_t* rdram, uint32_t sp);  // from a host thread
    void create_thread(int i, int id, int entry, uint32_t arg, int32_t priority);
    void start_thread(int i);
    void stop_thread(uint32_t t);
    void destroy_thread(uint32_t t);
    void set_pri(uint32_t t, int32_t priority);
    int32_t get_pri(uint32_t t);
    void create_queue(int i, int32_t capacity);
    int32_t send(int q, uint32_t msg, int32_t flag);
    int32_t jam(int q, uint32_t msg, int32_t flag);
    int32_t recv(int q, uint32_t out, int32_t flag);
    uint32_t recv_blocking(int q);  // the message, through a word of the caller's stack

private:
    uint8_t* rdram_;
    uint32_t sp_;
};

// What the scenario's threads did, in order; only one game thread runs at a time, and the host test
// thread reads it after `finish_scenario` was called.
void note(const std::string& event);
std::vector<std::string> trace();
// Game side: the scenario is over. Host side: waits for that, at most `seconds`.
void finish_scenario();
bool wait_for_finish(double seconds = 10.0);

// Runs a scenario in a child process: entry 0 starts as thread 0 at `priority` beside the idle
// thread, and the trace must come out as `expected`.
void expect_scenario(std::initializer_list<recomp::recomp_func_t*> entries, int32_t priority,
                     const std::vector<std::string>& expected);

}  // namespace zrv::test
